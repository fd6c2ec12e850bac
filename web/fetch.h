// The page fetch: the program's only road to the network. A request
// description goes in unchanged and a result comes back: one HTTP/1.1 request
// per call (and one more per redirect followed), no page kept between calls,
// nothing thrown. What outlives a call is the idle connection: the fetches of
// one thread reuse a kept-alive connection to the same server or proxy, as
// long as nothing has come on it since its last answer.
//
// A fetch runs on a job thread and watches that job's stop token
// (CurrentJobStop, web/job_stop.h): a stop ends it at once, with no page.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "text/text.h"

// The agent text sent when the caller's header lines name none: a desktop
// browser of the years the site was built in (Internet Explorer 9 on Windows
// 7, with the .NET runtimes it listed). A site that chooses its pages by the
// agent then serves the desktop pages in GBK that the site profile's markers
// are cut from, rather than a mobile page or a refusal of agents it does not
// know. Kept byte for byte: it is the agent the site has always seen from
// this program.
inline constexpr std::string_view DefaultUserAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; Zelq; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; .NET CLR 3.5.21022)";

// Bodies above this size are refused.
inline constexpr std::size_t MaxBodyBytes = 64u * 1024 * 1024;

// How long a page may take from its request to its last byte, redirects
// included. The transport ends a transfer that receives nothing for 30 s, but
// a site that trickles a byte now and then would keep a page coming for ever.
inline constexpr std::chrono::milliseconds PageDeadline = std::chrono::seconds(120);

// A request description: everything a fetch takes besides the URL. It is only
// read. A default-constructed value is "every parameter left out".
struct FetchRequest {
    // 0 GET, 1 POST; any other value sends GET with the body of a POST.
    int Method = 0;
    // The body to send when PostBytes is empty and Method is not 0.
    Text PostText;
    // The body to send when Method is not 0.
    ByteBuffer PostBytes;
    // Sent in a Cookie line when not empty.
    Text Cookies;
    // The caller's request header lines, separated by CRLF.
    Text ExtraHeaders;
    // true leaves redirects unfollowed.
    bool NoRedirect = false;
    // The proxy server for http URLs ("host:port"). Left out (nullopt): a
    // direct connection. Supplied and empty: the machine's own proxy settings
    // (the http_proxy and no_proxy variables, web/proxy_settings.h), else
    // direct.
    std::optional<Text> Proxy;
    // The page's deadline, counted from the call.
    std::chrono::milliseconds Deadline = PageDeadline;
};

// Why a fetch brought no page, or an error page.
enum class FetchFailure {
    None,  // a whole answer came, with a status below 400
    // Nothing was sent: no usable host or port, or a CR, LF or NUL in the
    // URL (anywhere in it), in a header line or in the cookies.
    RefusedRequest,
    // No connection to the server or the proxy: a name that does not
    // resolve, a refused or unreachable address, a failed TLS handshake.
    CouldNotConnect,
    // No connection within 60 s, nothing received for 30 s, or the page's
    // deadline passed.
    TimedOut,
    // The connection broke in the middle of an answer, or what came was no
    // HTTP answer.
    Broken,
    // A body above MaxBodyBytes, or a header block above a mebibyte.
    TooLarge,
    // More than 20 redirects, or one to an address that is not http or https.
    BadRedirect,
    // A whole answer of status 400 or above: its page still comes back, as
    // any page does.
    ErrorStatus,
    // The job was stopped.
    Stopped,
};

// What became of a fetch: what a job reads to wait on a busy site (429 or
// 503 with Retry-After) or to say why a page failed.
struct FetchOutcome {
    FetchFailure Failure = FetchFailure::None;
    // The status of the answer to the last request sent; 0 when none came.
    int HttpStatus = 0;
    // The value of that answer's Retry-After line (seconds or a date, as
    // sent), trimmed; empty without one.
    Text RetryAfter;
};

// What a fetch gives back.
struct FetchResult {
    // The body of the last answer, every byte as received; empty when the
    // fetch failed (an ErrorStatus answer keeps its body) or was stopped.
    ByteBuffer Body;
    FetchOutcome Outcome;
    // The cookies sent, merged (MergeCookies) with those each answer set,
    // redirects' included.
    Text Cookies;
    // The cookies the last answer set, joined by ";", without spaces.
    Text NewCookies;
    // The header block of the first request: the caller's lines and the
    // default ones, then the Cookie line. Empty when nothing was sent.
    Text SentHeaders;
    // The value of the last answer's Location line; without one, RawHeaders.
    Text RedirectLocation;
    // The status line and header lines of the last answer, joined by CRLF;
    // 5000 spaces when none came or when they took 5000 bytes or more.
    // Empty when nothing was sent.
    Text RawHeaders;
};

// One fetch, steps and all: the request checked, each hop set up and run, the
// next hop chosen, the result reported.
FetchResult FetchBytes(const Text& url, const FetchRequest& request);

// FetchBytes with a Proxy left out handed on supplied and empty; the body as
// text up to its first zero byte. result is the whole of FetchBytes's.
Text FetchPage(const Text& url, const FetchRequest& request, FetchResult& result);

// The fetch every job makes: GET with the default header lines, the machine's
// proxy settings, redirects followed. An empty text when no page came (an
// error page comes back like any page).
Text FetchPage(const Text& url);

// The same fetch, telling what became of it: the HTTP status of the last
// answer, its Retry-After, and why no page came.
Text FetchPage(const Text& url, FetchOutcome& outcome);

// Closes the connections the calling thread keeps, so that its next fetch
// opens a new one. For a page that came out of step (another page's answer,
// a site or proxy having sent one answer twice): asked for again on the same
// connection, it would meet the answers still owed there.
void CloseKeptConnections();
