// The page fetch on libcurl, in five steps: check the request, set up one hop
// (its target and proxy), run it, choose the next hop, report.
//
// Each thread that fetches keeps one easy handle, with the options that never
// change set once, and one multi handle to run it in, so that a stop from the
// window thread wakes the wait at once (curl_multi_wakeup from a stop
// callback). The multi handle keeps what libcurl caches between transfers:
// idle connections and DNS answers. So consecutive fetches from one site (or
// through one proxy) reuse one kept-alive connection. They are one per thread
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
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "web/cookies.h"
#include "web/fetch_lines.h"
#include "web/job_stop.h"
#include "web/proxy_settings.h"
#include "web/url.h"

namespace {

// Transport limits.
constexpr long ConnectTimeoutSeconds = 60;
constexpr long IdleTimeoutSeconds = 30;  // a transfer that receives nothing this long ends
constexpr int MaxRedirects = 20;
// Response header bytes over one hop; a server that sends more is cut off
// rather than read forever.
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

// What the transfer callbacks collect of one hop.
struct Response {
    ByteBuffer body;
    bool tooLarge = false;
    std::vector<std::string> headerLines;  // of the latest answer only
    std::size_t headerBytes = 0;
};

// The callbacks run inside libcurl's C code: nothing may be thrown through it.
size_t OnBody(char* data, size_t size, size_t count, void* user) noexcept {
    auto& response = *static_cast<Response*>(user);
    const size_t n = size * count;
    if (n > MaxBodyBytes - response.body.size()) {
        response.tooLarge = true;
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
        response.tooLarge = true;
        return 0;
    }
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    // Each status line starts a new answer (an interim 100, a proxy's answer
    // to CONNECT): only the last one is reported.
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

// The calling thread's easy handle and the multi handle it runs in, made on
// its first fetch. They end with their thread, closing the connections kept.
class Transport {
  public:
    // Nothing when libcurl could not make its handles.
    static Transport* OfThisThread() {
        thread_local Transport transport;
        return transport.multi_ && transport.easy_ ? &transport : nullptr;
    }
    CURL* Easy() const { return easy_.get(); }
    CURLM* Multi() const { return multi_.get(); }

    // Between two fetches every connection libcurl keeps is idle, and a byte
    // on one belongs to no request: a stray or repeated answer, or a 408 sent
    // before the server closed it. libcurl would reuse such a connection and
    // read those bytes as the next page's answer (it only looks for a close
    // when nothing is waiting), so every later page of a download would be
    // the one before it. libcurl has no call that closes one kept connection:
    // when any holds bytes, or its peer has closed it, the whole cache goes
    // (curl_multi_cleanup closes every connection it kept) and the request
    // opens a new one.
    void DropStaleConnections() {
        std::vector<pollfd> idle;
        for (const curl_socket_t sock : sockets_) {
            idle.push_back(pollfd{sock, POLLIN, 0});
        }
        if (!idle.empty() && ::poll(idle.data(), idle.size(), 0) > 0) {
            CloseKeptConnections();
        }
    }
    void CloseKeptConnections() { multi_.reset(curl_multi_init()); }

  private:
    Transport() {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi_.reset(curl_multi_init());
        easy_.reset(curl_easy_init());
        if (CURL* h = easy_.get()) {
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
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
            curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
            // Each request's proxy is chosen here; libcurl must not apply
            // no_proxy to it again.
            curl_easy_setopt(h, CURLOPT_NOPROXY, "");
            curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, OnSocketOpened);
            curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, this);
            curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, OnSocketClosing);
            curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
        }
    }

    // The connection sockets libcurl opens and closes, followed so that the
    // idle ones can be looked at before each request.
    static int OnSocketOpened(void* self, curl_socket_t sock, curlsocktype purpose) noexcept {
        if (purpose == CURLSOCKTYPE_IPCXN) {
            try {
                static_cast<Transport*>(self)->sockets_.push_back(sock);
            } catch (...) {
                return CURL_SOCKOPT_ERROR;
            }
        }
        return CURL_SOCKOPT_OK;
    }
    static int OnSocketClosing(void* self, curl_socket_t sock) noexcept {
        std::vector<curl_socket_t>& sockets = static_cast<Transport*>(self)->sockets_;
        sockets.erase(std::remove(sockets.begin(), sockets.end(), sock), sockets.end());
        return ::close(sock);
    }

    // Declared first: the multi handle closes its connections through
    // OnSocketClosing as it ends.
    std::vector<curl_socket_t> sockets_;
    MultiHandle multi_;
    EasyHandle easy_;
};

// Keeps the easy handle in the multi handle while one hop runs.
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

// One request of a fetch: the first to the caller's URL, each further one to
// where a redirect points.
struct Hop {
    std::string url;     // what libcurl connects by: scheme://host:port/path
    std::string scheme;  // "http" or "https"
    std::string host;
    int port = 0;
    // The request line's target: the first request's path and query exactly
    // as the URL writes them. Empty after a redirect, whose target libcurl
    // writes as it does for any URL it parses.
    std::string target;
    bool sendsBody = false;
    Text cookies;  // the Cookie line's value
};

// A request that passed the check, with what every hop of it sends.
struct CheckedRequest {
    Hop first;
    Text agent;
    Text block;  // the header block without its Cookie line
    ByteBuffer body;
};

bool IsHostByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// The blanks libcurl skips around a header value.
bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// Step 1, the check: the first hop's scheme, host and port as the URL
// decomposition reads them, and its path exactly as written. Nothing when the
// URL names no usable host or port, its path holds a byte no request line may
// carry, or a line break would reach the wire.
std::optional<CheckedRequest> CheckRequest(const Text& url, const FetchRequest& request) {
    // The Referer line carries the whole URL, text before its scheme included.
    if (HasLineBreak(url) || HasStrayLineBreak(request.ExtraHeaders) ||
        HasLineBreak(request.Cookies)) {
        return std::nullopt;
    }
    Hop first;
    first.host = UrlHost(url);
    first.port = UrlPort(url);
    if (first.host.empty() || first.port < 1 || first.port > 65535) {
        return std::nullopt;
    }
    for (const unsigned char c : first.host) {
        if (!IsHostByte(c)) {
            return std::nullopt;
        }
    }
    first.scheme = ToLowerText(TextLeft(url, 5)) == "https" ? "https" : "http";
    const Text path = UrlPath(url);
    first.url = first.scheme + "://" + first.host + ":" + std::to_string(first.port) + path;
    // libcurl's parser turns away blanks and control bytes, which would end
    // the request line early.
    UrlHandle check(curl_url());
    if (!check || curl_url_set(check.get(), CURLUPART_URL, first.url.c_str(), CURLU_PATH_AS_IS) !=
                      CURLUE_OK) {
        return std::nullopt;
    }
    // No request carries the fragment.
    first.target = path.substr(0, path.find('#'));
    first.sendsBody = request.Method != 0;
    first.cookies = request.Cookies;

    CheckedRequest checked{std::move(first), AgentFrom(request.ExtraHeaders),
                           WithDefaultLines(url, request.ExtraHeaders), request.PostBytes};
    if (checked.first.sendsBody && checked.body.empty()) {
        checked.body = TextToBytes(request.PostText);
    }
    return checked;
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

// The method of one hop: the fetch's own, or GET without a body once a
// redirect of status 301, 302 or 303 has turned a request with a body into
// one without, as libcurl does when it follows.
void SetMethod(CURL* easy, int method, const ByteBuffer& body, bool sendsBody) {
    if (!sendsBody) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
        return;
    }
    static const char NoBody[] = "";
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                     body.empty() ? NoBody : reinterpret_cast<const char*>(body.data()));
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method != 1 ? "GET" : nullptr);
}

// Step 2, one hop's set-up: its target, proxy, header lines, method and the
// time left of the page's deadline. The lines must outlive the hop. False
// when they could not be made.
bool SetUpHop(CURL* easy, const Hop& hop, const CheckedRequest& checked,
              const FetchRequest& request, std::chrono::milliseconds timeLeft, HeaderList& lines) {
    const bool sameHost = hop.host == checked.first.host;
    const bool sameOrigin =
        sameHost && hop.port == checked.first.port && hop.scheme == checked.first.scheme;
    lines = RequestLines(SplitText(WithCookieLine(checked.block, hop.cookies), "\r\n"),
                         checked.agent, sameHost, sameOrigin);
    if (!lines) {
        return false;
    }
    const std::string proxy = ProxyFor(hop.scheme, hop.host, request.Proxy);
    // Through an HTTP proxy an http request names the whole URL, which
    // libcurl writes with the path as it stands; any other request names
    // the target alone.
    const bool wholeUrl = !proxy.empty() && hop.scheme == "http" && IsHttpProxy(proxy);
    curl_easy_setopt(easy, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET,
                     wholeUrl || hop.target.empty() ? nullptr : hop.target.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, lines.get());
    SetMethod(easy, request.Method, checked.body, hop.sendsBody);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeLeft.count()));
    return true;
}

FetchFailure FailureOf(CURLcode code, const Response& response) {
    switch (code) {
        case CURLE_OK:
            return FetchFailure::None;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
            return FetchFailure::CouldNotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return FetchFailure::TimedOut;
        case CURLE_FILESIZE_EXCEEDED:
            return FetchFailure::TooLarge;
        default:
            return response.tooLarge ? FetchFailure::TooLarge : FetchFailure::Broken;
    }
}

// Step 3, running one hop until its answer has come whole, it failed, or the
// job was stopped.
FetchFailure RunHop(Transport& transport, const std::stop_token& stop, const Response& response) {
    transport.DropStaleConnections();
    CURLM* multi = transport.Multi();
    CURL* easy = transport.Easy();
    const Attachment attachment(multi, easy);
    if (!attachment.Attached()) {
        return FetchFailure::Broken;
    }
    // Registered before the first wait, so a stop at any later moment wakes it.
    const std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
    for (;;) {
        if (stop.stop_requested()) {
            return FetchFailure::Stopped;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            return FetchFailure::Broken;
        }
        if (running == 0) {
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            return FetchFailure::Broken;
        }
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            return FailureOf(message->data.result, response);
        }
    }
    return FetchFailure::Broken;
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

// Where a redirect from hop points, resolved as libcurl resolves a Location it
// follows (blanks and bytes above 127 of a relative location
// percent-encoded). Nothing when it names no http or https address.
std::optional<Hop> RedirectedHop(const Hop& from, const std::string& location) {
    UrlHandle url(curl_url());
    if (!url ||
        curl_url_set(url.get(), CURLUPART_URL, from.url.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS) != CURLUE_OK) {
        return std::nullopt;
    }
    Hop hop;
    hop.url = UrlPart(url.get(), CURLUPART_URL, 0);
    hop.scheme = ToLowerText(UrlPart(url.get(), CURLUPART_SCHEME, 0));
    hop.host = ToLowerText(UrlPart(url.get(), CURLUPART_HOST, 0));
    hop.port = std::atoi(UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
    if (hop.url.empty() || (hop.scheme != "http" && hop.scheme != "https")) {
        return std::nullopt;
    }
    return hop;
}

// The Location of a redirect as libcurl reads one: the first Location line
// with a value, in an answer of status 300 to 399. Empty for any other answer.
std::string RedirectLocationOf(long status, const Response& response) {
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

// What choosing the next hop decided.
struct NextHop {
    std::optional<Hop> hop;  // nothing: the fetch ends here
    FetchFailure failure = FetchFailure::None;
};

// Step 4, the next hop: where the answer of a whole hop redirects to, with the
// cookies that answer set, unless redirects are left unfollowed or there have
// been too many.
NextHop ChooseNextHop(const Hop& hop, long status, const Response& response, int redirects,
                      const FetchRequest& request) {
    if (request.NoRedirect) {
        return {};
    }
    const std::string location = RedirectLocationOf(status, response);
    if (location.empty()) {
        return {};
    }
    std::optional<Hop> next = RedirectedHop(hop, location);
    if (redirects == MaxRedirects || !next) {
        return {std::nullopt, FetchFailure::BadRedirect};
    }
    next->sendsBody = hop.sendsBody && status != 301 && status != 302 && status != 303;
    // The cookies a redirect sets go on the next request, as a browser sends
    // them.
    next->cookies = hop.cookies;
    Text newCookies = ReadAnswerLines(response.headerLines).NewCookies;
    if (!newCookies.empty()) {
        MergeCookies(next->cookies, newCookies);
    }
    return {std::move(next), FetchFailure::None};
}

// Step 5, the report: the last answer's lines, status and cookies, and the
// body when the fetch brought a page.
void Report(const CheckedRequest& checked, const Hop& last, long status, FetchFailure failure,
            Response& response, FetchResult& result) {
    const AnswerLines answer = ReadAnswerLines(response.headerLines);
    result.SentHeaders = WithCookieLine(checked.block, checked.first.cookies);
    result.RawHeaders = answer.RawHeaders;
    result.RedirectLocation = answer.Location.empty() ? answer.RawHeaders : answer.Location;
    result.NewCookies = answer.NewCookies;
    result.Cookies = last.cookies;
    MergeCookies(result.Cookies, result.NewCookies);

    result.Outcome.HttpStatus = static_cast<int>(status);
    result.Outcome.RetryAfter = answer.RetryAfter;
    result.Outcome.Failure =
        failure == FetchFailure::None && status >= 400 ? FetchFailure::ErrorStatus : failure;
    // A body cut short, refused for its size or never received is no page: the
    // caller gets the empty value rather than part of one.
    if (failure == FetchFailure::None) {
        result.Body = std::move(response.body);
    }
}

// Leaves the easy handle pointing at nothing of a fetch that has ended.
struct Unbind {
    CURL* easy;
    ~Unbind() {
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
    }
};

}  // namespace

FetchResult FetchBytes(const Text& url, const FetchRequest& request) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + request.Deadline;
    FetchResult result;
    const std::stop_token stop = CurrentJobStop();
    if (stop.stop_requested()) {
        result.Outcome.Failure = FetchFailure::Stopped;
        return result;
    }
    const std::optional<CheckedRequest> checked = CheckRequest(url, request);
    if (!checked) {
        result.Outcome.Failure = FetchFailure::RefusedRequest;
        return result;
    }
    Transport* transport = Transport::OfThisThread();
    if (transport == nullptr) {
        result.Outcome.Failure = FetchFailure::Broken;
        return result;
    }
    CURL* easy = transport->Easy();
    const Unbind unbind{easy};
    Response response;
    curl_easy_setopt(easy, CURLOPT_USERAGENT, checked->agent.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &response);

    Hop hop = checked->first;
    HeaderList lines;
    long status = 0;
    FetchFailure failure = FetchFailure::None;
    for (int redirects = 0;; ++redirects) {
        response = Response();
        status = 0;
        const auto timeLeft = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (timeLeft.count() <= 0) {
            failure = FetchFailure::TimedOut;
            break;
        }
        if (!SetUpHop(easy, hop, *checked, request, timeLeft, lines)) {
            failure = FetchFailure::Broken;
            break;
        }
        failure = RunHop(*transport, stop, response);
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (failure != FetchFailure::None) {
            break;
        }
        NextHop next = ChooseNextHop(hop, status, response, redirects, request);
        if (!next.hop) {
            failure = next.failure;
            break;
        }
        hop = std::move(*next.hop);
    }
    Report(*checked, hop, status, failure, response, result);
    return result;
}

Text FetchPage(const Text& url, const FetchRequest& request, FetchResult& result) {
    if (request.Proxy) {
        result = FetchBytes(url, request);
    } else {
        FetchRequest supplied = request;
        supplied.Proxy.emplace();
        result = FetchBytes(url, supplied);
    }
    return BytesToText(result.Body);
}

Text FetchPage(const Text& url, FetchOutcome& outcome) {
    FetchRequest request;
    request.Proxy.emplace();
    FetchResult result = FetchBytes(url, request);
    outcome = std::move(result.Outcome);
    return BytesToText(result.Body);
}

void CloseKeptConnections() {
    if (Transport* transport = Transport::OfThisThread()) {
        transport->CloseKeptConnections();
    }
}

Text FetchPage(const Text& url) {
    FetchOutcome outcome;
    return FetchPage(url, outcome);
}
