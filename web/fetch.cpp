// The page fetch on libcurl. Each call owns one easy handle, closed before it
// returns, and runs it in the calling thread's multi handle, so that a stop
// from the window thread wakes the wait at once (curl_multi_wakeup from a stop
// callback).
//
// The multi handle lives as long as its thread and keeps what libcurl caches
// between transfers: idle connections and DNS answers. So consecutive fetches
// from one site (or through one proxy) reuse one kept-alive connection, as the
// platform transport the program was written for does. It is one per thread
// rather than one share handle for all, because libcurl's shared connection
// cache is not safe across threads and both the job thread and the window
// thread may fetch. libcurl closes a connection whose transfer was cut short
// (stopped, reset, refused for its size, timed out) instead of keeping it,
// and retries a request that finds a kept connection closed by the server
// before any byte of the answer came.
//
// libcurl's cookie engine and content decoding stay off: the request carries
// exactly the lines built here, and the body comes back as the server sent it.
// The fetch follows redirects itself, so that it chooses each request's proxy
// (a named proxy serves http alone) and the first request's target: the path
// and query exactly as the URL writes them, which libcurl would re-encode.
#include "web/fetch.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_between.h"
#include "web/cookies.h"
#include "web/job_stop.h"
#include "web/proxy_settings.h"
#include "web/url.h"

namespace {

// Transport limits.
constexpr long ConnectTimeoutSeconds = 60;
constexpr long IdleTimeoutSeconds = 30;  // a transfer that receives nothing this long ends
constexpr long MaxRedirects = 20;
// The raw header block must fit this buffer together with a terminating zero.
constexpr int RawHeaderBufferBytes = 5000;
// Response header bytes over the whole fetch (redirects included); a server
// that sends more is cut off rather than read forever.
constexpr std::size_t MaxHeaderBytes = 1024 * 1024;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Keeps the easy handle in the multi handle; takes it out before either closes.
class Attachment {
  public:
    Attachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        attached_ = curl_multi_add_handle(multi, easy) == CURLM_OK;
    }
    ~Attachment() {
        if (attached_) {
            curl_multi_remove_handle(multi_, easy_);
        }
    }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    bool Attached() const { return attached_; }

  private:
    CURLM* multi_;
    CURL* easy_;
    bool attached_ = false;
};

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The calling thread's multi handle, made on its first fetch. It ends with its
// thread, closing the connections it kept.
CURLM* ThreadMulti() {
    thread_local MultiHandle multi;
    if (!multi) {
        multi.reset(curl_multi_init());
    }
    return multi.get();
}

// The blanks libcurl skips around a header value.
bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// What the transfer callbacks collect.
struct Response {
    ByteBuffer body;
    bool bodyTooLarge = false;
    std::vector<std::string> headerLines;  // of the latest response only
    std::size_t headerBytes = 0;
};

// The callbacks run inside libcurl's C code: nothing may be thrown through it.
size_t OnBody(char* data, size_t size, size_t count, void* user) noexcept {
    auto& response = *static_cast<Response*>(user);
    const size_t n = size * count;
    if (n > MaxBodyBytes - response.body.size()) {
        response.bodyTooLarge = true;
        return 0;  // anything short of n ends the transfer
    }
    try {
        response.body.insert(response.body.end(), data, data + n);
    } catch (...) {
        return 0;
    }
    return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) noexcept {
    auto& response = *static_cast<Response*>(user);
    const size_t n = size * count;
    response.headerBytes += n;
    if (response.headerBytes > MaxHeaderBytes) {
        return 0;
    }
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    // Each status line starts a new response (a redirect, an interim 100, a
    // proxy's answer to CONNECT): only the last one is reported.
    if (line.starts_with("HTTP/")) {
        response.headerLines.clear();
        response.body.clear();
    }
    if (!line.empty()) {
        try {
            response.headerLines.emplace_back(line);
        } catch (...) {
            return 0;
        }
    }
    return n;
}

// The agent: the rest of the caller's User-Agent line, else the default.
Text AgentFrom(const Text& headers) {
    constexpr std::string_view Name = "User-Agent:";
    const int at = FindText(headers, Name, 1, true);
    if (at == -1) {
        return Text(DefaultUserAgent);
    }
    const Text rest = TextMid(headers, at + TextLength(Name), TextLength(headers));
    const int end = FindText(rest, "\r\n");
    const Text agent = TrimSpaces(end == -1 ? rest : TextLeft(rest, end - 1));
    return agent.empty() ? Text(DefaultUserAgent) : agent;
}

// Adds each default line whose name the caller's block lacks (names found
// with regard to case), then the Cookie line.
void AddDefaultHeaderLines(const Text& url, const Text& cookies, Text& headers) {
    if (FindText(headers, "Referer:") == -1) {
        headers = headers.empty() ? "Referer: " + url : headers + "\r\nReferer: " + url;
    }
    if (FindText(headers, "Accept:") == -1) {
        headers += "\r\nAccept: */*";
    }
    if (FindText(headers, "Accept-Language:") == -1) {
        headers += "\r\nAccept-Language: zh-cn";
    }
    if (FindText(headers, "Content-Type:") == -1) {
        headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    if (!cookies.empty()) {
        headers += "\r\nCookie: " + cookies;
    }
}

bool IsHostByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// One request of a fetch: the first to the caller's URL, each further one to
// where a redirect points.
struct Request {
    std::string url;     // what libcurl connects by: scheme://host:port/path
    std::string scheme;  // "http" or "https"
    std::string host;
    int port = 0;
    // The request line's target: the first request's path and query exactly
    // as the URL writes them. Empty after a redirect, whose target libcurl
    // writes as it does for any URL it parses.
    std::string target;
};

// The first request: scheme, host and port as the URL decomposition reads
// them, and the path exactly as written. Nothing when the URL names no usable
// host or port, or its path holds a byte no request line may carry.
std::optional<Request> FirstRequest(const Text& url) {
    Request request;
    request.host = UrlHost(url);
    request.port = UrlPort(url);
    if (request.host.empty() || request.port < 1 || request.port > 65535) {
        return std::nullopt;
    }
    for (const unsigned char c : request.host) {
        if (!IsHostByte(c)) {
            return std::nullopt;
        }
    }
    request.scheme = ToLowerText(TextLeft(url, 5)) == "https" ? "https" : "http";
    const Text path = UrlPath(url);
    request.url = request.scheme + "://" + request.host + ":" + std::to_string(request.port) + path;
    if (request.url.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    // libcurl's parser turns away blanks and control bytes, which would end
    // the request line early.
    UrlHandle check(curl_url());
    if (!check || curl_url_set(check.get(), CURLUPART_URL, request.url.c_str(), CURLU_PATH_AS_IS) !=
                      CURLUE_OK) {
        return std::nullopt;
    }
    // No request carries the fragment.
    request.target = path.substr(0, path.find('#'));
    return request;
}

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) {
        return {};
    }
    std::string out(text);
    curl_free(text);
    return out;
}

// Where a redirect from request points, resolved as libcurl resolves a
// Location it follows (blanks and bytes above 127 of a relative location
// percent-encoded). Nothing when it names no http or https address.
std::optional<Request> RedirectedRequest(const Request& from, const std::string& location) {
    UrlHandle url(curl_url());
    if (!url ||
        curl_url_set(url.get(), CURLUPART_URL, from.url.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS) != CURLUE_OK) {
        return std::nullopt;
    }
    Request request;
    request.url = UrlPart(url.get(), CURLUPART_URL, 0);
    request.scheme = ToLowerText(UrlPart(url.get(), CURLUPART_SCHEME, 0));
    request.host = ToLowerText(UrlPart(url.get(), CURLUPART_HOST, 0));
    request.port = std::atoi(UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
    if (request.url.empty() || (request.scheme != "http" && request.scheme != "https")) {
        return std::nullopt;
    }
    return request;
}

// The Location of a redirect as libcurl reads one: the first Location line
// with a value, in an answer of status 300 to 399. Empty for any other answer.
std::string RedirectLocationOf(CURL* easy, const Response& response) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 300 || status > 399) {
        return {};
    }
    constexpr std::string_view Name = "location:";
    for (const std::string& line : response.headerLines) {
        if (ToLowerText(TextLeft(line, TextLength(Name))) == Name) {
            const std::size_t begin = line.find_first_not_of(" \t", Name.size());
            const std::size_t end = line.find_last_not_of(" \t");
            if (begin != std::string::npos) {
                return line.substr(begin, end + 1 - begin);
            }
        }
    }
    return {};
}

// The header block's lines as libcurl takes them. libcurl reads "Name:" with
// nothing after it as "leave the line out", so a line with a blank value goes
// as "Name;", libcurl's way to send an empty line; a blank agent line carries
// the agent the fetch chose instead. After a redirect to another host the
// caller's Host line gives way to libcurl's, and the Cookie and Authorization
// lines go no further than the first request's scheme, host and port, as when
// libcurl follows a redirect itself.
HeaderList RequestLines(const TextList& block, const Text& agent, bool sameHost, bool sameOrigin) {
    curl_slist* list = nullptr;
    auto append = [&list](const std::string& line) {
        if (curl_slist* grown = curl_slist_append(list, line.c_str())) {
            list = grown;
            return true;
        }
        return false;
    };
    bool ok = true;
    for (const Text& line : block.Items()) {
        const std::size_t colon = line.find(':');
        const Text name = line.substr(0, colon);
        const Text lowerName = ToLowerText(name);
        if ((!sameHost && lowerName == "host") ||
            (!sameOrigin && (lowerName == "cookie" || lowerName == "authorization"))) {
            continue;
        }
        if (colon != std::string::npos && colon > 0 &&
            IsBlank(std::string_view(line).substr(colon + 1))) {
            ok = ok && append(lowerName == "user-agent" ? "User-Agent: " + agent : name + ";");
        } else {
            ok = ok && append(line);
        }
    }
    // Empty values keep libcurl from adding lines of its own.
    ok = ok && append("Expect:") && append("Proxy-Connection:");
    HeaderList owned(list);
    return ok ? std::move(owned) : HeaderList{};
}

enum class Outcome { Done, Failed, Stopped };

Outcome RunTransfer(CURLM* multi, CURL* easy, const std::stop_token& stop) {
    // Registered before the first wait, so a stop at any later moment wakes it.
    std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
    for (;;) {
        if (stop.stop_requested()) {
            return Outcome::Stopped;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            return Outcome::Failed;
        }
        if (running == 0) {
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            return Outcome::Failed;
        }
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            return message->data.result == CURLE_OK ? Outcome::Done : Outcome::Failed;
        }
    }
    return Outcome::Failed;
}

// The Set-Cookie value up to its first ";" (or the end of the line).
Text CookieFromLine(const Text& line) {
    constexpr std::string_view Name = "Set-Cookie:";
    const int at = FindText(line, Name, 1, true);
    if (at == -1) {
        return {};
    }
    const Text rest = TextMid(line, at + TextLength(Name), TextLength(line));
    const int semicolon = FindText(rest, ";");
    return TrimSpaces(semicolon == -1 ? rest : TextLeft(rest, semicolon - 1));
}

void ReportResponse(const Response& response, FetchOptions& io) {
    Text block;
    for (const std::string& line : response.headerLines) {
        if (!block.empty()) {
            block += "\r\n";
        }
        block += line;
    }
    block = block.substr(0, block.find('\0'));
    const bool fits = !block.empty() && TextLength(block) + 1 <= RawHeaderBufferBytes;
    io.RawHeaders = fits ? block : BlankText(RawHeaderBufferBytes);

    io.NewCookies.clear();
    const TextList responseLines = SplitText(io.RawHeaders, "\r\n");
    for (const Text& line : responseLines.Items()) {
        if (FindText(line, "Location:") != -1) {
            io.RedirectLocation = HeaderValue(line);
        }
        if (FindText(line, "Set-Cookie") != -1) {
            // A line that yields no cookie adds no empty entry.
            const Text cookie = CookieFromLine(line);
            if (!cookie.empty()) {
                io.NewCookies += cookie + "; ";
            }
        }
    }
    io.NewCookies = TextLeft(io.NewCookies, TextLength(io.NewCookies) - 2);
    if (io.RedirectLocation.empty()) {
        io.RedirectLocation = io.RawHeaders;
    }
    MergeCookies(io.Cookies, io.NewCookies);
}

// The method of one request: the fetch's own, or GET without a body once a
// redirect of status 301, 302 or 303 has turned a request with a body into
// one without, as libcurl does when it follows.
void SetMethod(CURL* easy, const FetchOptions& io, bool sendsBody) {
    if (!sendsBody) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
        return;
    }
    static const char NoBody[] = "";
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(io.PostBytes.size()));
    curl_easy_setopt(
        easy, CURLOPT_POSTFIELDS,
        io.PostBytes.empty() ? NoBody : reinterpret_cast<const char*>(io.PostBytes.data()));
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, io.Method != 1 ? "GET" : nullptr);
}

bool DropsTheBody(CURL* easy) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status == 301 || status == 302 || status == 303;
}

}  // namespace

ByteBuffer FetchBytes(const Text& url, FetchOptions& io) {
    const std::stop_token stop = CurrentJobStop();
    if (stop.stop_requested()) {
        return {};
    }
    InitCurlOnce();

    const bool post = io.Method != 0;
    const Text agent = AgentFrom(io.ExtraHeaders);
    const std::optional<Request> first = FirstRequest(url);
    if (!first) {
        return {};
    }
    CURLM* multi = ThreadMulti();
    EasyHandle easy(curl_easy_init());
    if (multi == nullptr || !easy) {
        return {};
    }

    AddDefaultHeaderLines(url, io.Cookies, io.ExtraHeaders);
    const TextList block = SplitText(io.ExtraHeaders, "\r\n");
    if (post && io.PostBytes.empty()) {
        io.PostBytes = TextToBytes(io.PostText);
    }

    Response response;
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, IdleTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxBodyBytes));
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &response);
    // Each request's proxy is chosen below; libcurl must not apply no_proxy
    // to it again.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");

    Request request = *first;
    bool sendsBody = post;
    HeaderList lines;
    Outcome outcome = Outcome::Failed;
    for (int redirects = 0;; ++redirects) {
        const bool sameHost = request.host == first->host;
        lines = RequestLines(
            block, agent, sameHost,
            sameHost && request.port == first->port && request.scheme == first->scheme);
        if (!lines) {
            return {};
        }
        const std::string proxy = ProxyFor(request.scheme, request.host, io.Proxy);
        // Through an HTTP proxy an http request names the whole URL, which
        // libcurl writes with the path as it stands; any other request names
        // the target alone.
        const bool wholeUrl = !proxy.empty() && request.scheme == "http" && IsHttpProxy(proxy);
        curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(h, CURLOPT_REQUEST_TARGET,
                         wholeUrl || request.target.empty() ? nullptr : request.target.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, lines.get());
        SetMethod(h, io, sendsBody);
        {
            Attachment attachment(multi, h);
            outcome = attachment.Attached() ? RunTransfer(multi, h, stop) : Outcome::Failed;
        }
        if (outcome != Outcome::Done || io.NoRedirect) {
            break;
        }
        const std::string location = RedirectLocationOf(h, response);
        if (location.empty()) {
            break;
        }
        std::optional<Request> next = RedirectedRequest(request, location);
        if (redirects == MaxRedirects || !next) {
            outcome = Outcome::Failed;
            break;
        }
        sendsBody = sendsBody && !DropsTheBody(h);
        request = std::move(*next);
    }
    if (outcome == Outcome::Stopped) {
        return {};
    }
    ReportResponse(response, io);
    // A body cut short, refused for its size or never received is no page: the
    // caller gets the empty value rather than part of one.
    if (outcome != Outcome::Done || response.bodyTooLarge) {
        return {};
    }
    return std::move(response.body);
}

Text FetchPage(const Text& url, FetchOptions& io) {
    const std::optional<Text> proxy = io.Proxy;
    if (!io.Proxy) {
        io.Proxy.emplace();
    }
    const ByteBuffer body = FetchBytes(url, io);
    io.Proxy = proxy;
    return BytesToText(body);
}

Text FetchPage(const Text& url) {
    FetchOptions io;
    return FetchPage(url, io);
}
