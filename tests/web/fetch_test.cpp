// The page fetch against the sample site on a loopback port: what goes on the
// wire, what comes back, and how failures and stops end.
#include "web/fetch.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <tuple>

#include "site/site_hosts.h"
#include "tests/support/proxy_variables.h"
#include "tests/web/raw_server.h"
#include "text/codec.h"
#include "text/text_between.h"
#include "tools/sample-site/sample_site.h"
#include "tools/sample-site/site_content.h"
#include "web/job_stop.h"
#include "web/proxy_settings.h"

namespace {

using namespace std::chrono_literals;
using sample_site::RecordedRequest;
using sample_site::Reply;
using sample_site::SampleSite;
using sample_site::SiteOptions;

// The default lines that follow the Referer line when the caller gives no header lines and no
// cookies. Tests build the expected block as "Referer: " + url + this tail. It starts with CRLF to
// join onto the Referer line and has no trailing CRLF, because SentHeaders carries none.
const Text DefaultBlockTail =
    "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";

// Checks the condition first, so one that already holds returns at once. Otherwise it polls every
// millisecond for up to 10 s and returns false when time runs out, so callers can ASSERT on it
// rather than hang.
bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A loopback port that nothing listens on.
int ClosedPort() {
    // Binding gives a free loopback port. Closing the socket leaves that port with no listener, so
    // a connect to it is refused.
    const auto [sock, port] = raw_server::BoundSocket();
    ::close(sock);
    return port;
}

// Counts the distinct connections that served the requests. For example, four requests that all
// carry connection 1 give a set of size 1.
std::set<int> ConnectionsOf(const std::vector<RecordedRequest>& requests) {
    std::set<int> connections;
    for (const RecordedRequest& request : requests) {
        connections.insert(request.Connection);
    }
    return connections;
}

// Each test gets a fresh SampleSite on its own loopback port. Environment settings made during a
// test are undone by the next SetUp.
class FetchTest : public testing::Test {
  protected:
    void SetUp() override {
        // The machine's proxy settings must not reroute the loopback fetches.
        ClearProxyVariables();
        // ASSERT here ends the test before any fetch if the site cannot start.
        ASSERT_TRUE(site.Start());
    }

    // The path must begin with "/", since it is appended to BaseUrl as it stands.
    Text Url(std::string_view path) const { return site.BaseUrl() + std::string(path); }
    std::string Port() const { return std::to_string(site.Port()); }

    // Each call reads the site's requests anew. When none were recorded, it returns a default
    // RecordedRequest instead of calling front() on an empty vector, so a failed count check does
    // not also crash the test.
    RecordedRequest OnlyRequest() const {
        const std::vector<RecordedRequest> requests = site.Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? RecordedRequest{} : requests.front();
    }

    // The reply is captured by value, so the route keeps answering after the caller's argument is
    // gone.
    void Serve(std::string path, Reply reply) {
        site.AddRoute(std::move(path), [reply](const RecordedRequest&) { return reply; });
    }

    // Through the site as a named proxy, the machine's proxy, or direct.
    enum class Route { Direct, Named, Machine };
    // Named points Proxy at the site itself, so the site serves as the proxy. Machine points
    // http_proxy at the site and sets Proxy to an empty Text, which follows the environment.
    // Direct leaves Proxy untouched, which goes direct even when http_proxy is set.
    FetchRequest Through(Route route) {
        FetchRequest request;
        if (route == Route::Named) {
            request.Proxy = "127.0.0.1:" + Port();
        } else if (route == Route::Machine) {
            ::setenv("http_proxy", site.BaseUrl().c_str(), 1);
            request.Proxy = Text();
        }
        return request;
    }

    // One site per test; the routes and recorded requests of one test never reach another.
    SampleSite site;
};

TEST_F(FetchTest, PlainFetchSendsExactlyTheDefaultRequest) {
    const Text url = Url("/book1001_novel.html");
    FetchResult result;
    // An empty FetchRequest selects every default: GET, no extra lines, no cookies, no proxy.
    const Text page = FetchPage(url, {}, result);

    EXPECT_EQ(TextBetween(page, "<title>", Utf8ToGbk("章节目录")),
              sample_site::FindBook("1001")->Name);
    // With no caller lines, the Referer is the fetched URL itself, followed by the default tail.
    const Text block = "Referer: " + url + DefaultBlockTail;
    EXPECT_EQ(result.SentHeaders, block);
    EXPECT_EQ(result.Outcome.Failure, FetchFailure::None);
    EXPECT_EQ(result.Outcome.HttpStatus, 200);
    // An exact match on the whole head proves the order is request line, Host with its port,
    // User-Agent, then the block. It also proves that nothing else is added.
    EXPECT_EQ(OnlyRequest().Head, "GET /book1001_novel.html HTTP/1.1\r\nHost: 127.0.0.1:" + Port() +
                                      "\r\nUser-Agent: " + std::string(DefaultUserAgent) + "\r\n" +
                                      block + "\r\n");
    EXPECT_TRUE(OnlyRequest().Body.empty());
}

TEST_F(FetchTest, HostIsLowerCaseAndThePathKeepsItsCase) {
    // A mixed-case host, path and query, with an escape in the query.
    const Text url = "http://LocalHost:" + Port() + "/Book1001_Novel.HTML?Q=A%20B";
    FetchPage(url);
    const RecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.Target, "/Book1001_Novel.HTML?Q=A%20B");
    // Only the host is lowered. The Referer keeps the URL exactly as given, upper-case host
    // included.
    EXPECT_EQ(request.Header("Host"), "localhost:" + Port());
    EXPECT_EQ(request.Header("Referer"), url);
}

// One caller setting and what it should produce. extraIn goes to ExtraHeaders, cookiesIn to
// Cookies, blockAfter is the expected SentHeaders, and agent is the User-Agent value the site
// should see.
struct HeaderCase {
    std::string_view extraIn;
    std::string_view cookiesIn;
    std::string_view blockAfter;  // "{url}" stands for the URL
    std::string_view agent;
};

TEST_F(FetchTest, CallerHeaderLinesAndDefaults) {
    const HeaderCase cases[] = {
        // The caller's Accept stays first and no second Accept is added.
        {"Accept: text/html", "",
         "Accept: text/html\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\nContent-Type: "
         "application/x-www-form-urlencoded",
         DefaultUserAgent},
        // Names are looked for with regard to case: a Referer line is still added.
        {"referer: x", "",
         "referer: x\r\nReferer: {url}\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: "
         "application/x-www-form-urlencoded",
         DefaultUserAgent},
        // ... while the agent is looked for without: this line sets it.
        {"user-agent: Foo\r\nAccept: */*", "",
         "user-agent: Foo\r\nAccept: */*\r\nReferer: {url}\r\nAccept-Language: "
         "zh-cn\r\nContent-Type: application/x-www-form-urlencoded",
         "Foo"},
        // Cookies go last, after the default lines.
        {"", "a=1",
         "Referer: {url}\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: "
         "application/x-www-form-urlencoded\r\nCookie: a=1",
         DefaultUserAgent},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.extraIn);
        // Cleared per case so OnlyRequest sees just this case's request.
        site.ClearRequests();
        const Text url = Url("/book1001_novel.html");
        FetchRequest given;
        given.ExtraHeaders = c.extraIn;
        given.Cookies = c.cookiesIn;
        FetchResult result;
        FetchPage(url, given, result);

        // Puts the fetched URL where blockAfter holds the placeholder.
        const Text block = ReplaceText(c.blockAfter, "{url}", url);
        EXPECT_EQ(result.SentHeaders, block);

        // On the wire: Host, the agent unless the block has one, then the
        // block line by line, and nothing else.
        const RecordedRequest request = OnlyRequest();
        // Exactly one User-Agent line goes out, even when the caller's block carries one.
        EXPECT_EQ(request.HeaderCount("User-Agent"), 1);
        EXPECT_EQ(request.Header("User-Agent"), c.agent);
        // The lower-case pattern is the one the third case's "user-agent: Foo" line uses.
        const bool agentInBlock = FindText(block, "user-agent:", 1, true) != -1;
        // The count is Host, plus the agent when the block lacks one, plus each block line. In the
        // first case the block has four lines and no agent, giving 1 + 1 + 4 = 6.
        EXPECT_EQ(request.Headers.size(),
                  1u + (agentInBlock ? 0u : 1u) +
                      static_cast<std::size_t>(SplitText(block, "\r\n").Count()));
        // The block closes the head, joined to the line before it by CRLF.
        EXPECT_TRUE(request.Head.ends_with("\r\n" + block + "\r\n"));
    }
}

TEST_F(FetchTest, CookiesSetByTheResponseAreCapturedAndMerged) {
    // Three cookies are set, two of them with attributes. uid is also among the caller's cookies.
    Serve("/login", Reply{200,
                          {{"Set-Cookie", "sid=abc; path=/"},
                           {"Set-Cookie", "uid=7; path=/"},
                           {"Set-Cookie", "theme=dark"}},
                          "ok"});
    FetchRequest request;
    request.Cookies = "uid=1; lang=zh cn";
    FetchResult result;
    EXPECT_EQ(FetchPage(Url("/login"), request, result), "ok");
    // NewCookies holds just the name=value pairs of this response, joined by ";" with no space and
    // with attributes dropped.
    EXPECT_EQ(result.NewCookies, "sid=abc;uid=7;theme=dark");
    // In the merge, the new cookies come first and a caller cookie with the same name is replaced
    // (uid=1 gives way to uid=7). The remaining caller cookie follows with its inner space
    // removed: "zh cn" becomes "zhcn". Entries are joined by "; ".
    EXPECT_EQ(result.Cookies, "sid=abc; uid=7; theme=dark; lang=zhcn");
    // The request itself carried the caller's text unchanged, space included.
    EXPECT_EQ(OnlyRequest().Header("Cookie"), "uid=1; lang=zh cn");

    // A caller that keeps the merged text sends it along next time.
    site.ClearRequests();
    FetchRequest next;
    next.Cookies = result.Cookies;
    FetchResult nextResult;
    FetchPage(Url("/book1001_novel.html"), next, nextResult);
    EXPECT_EQ(OnlyRequest().Header("Cookie"), "sid=abc; uid=7; theme=dark; lang=zhcn");
    // The page sets no cookie, so NewCookies is empty even though cookies were sent.
    EXPECT_EQ(nextResult.NewCookies, "");
}

TEST_F(FetchTest, RedirectsAreFollowedUnlessNoRedirect) {
    Serve("/moved", Reply{302, {{"Location", "/book1001_novel.html"}}, "moved here"});
    const Text url = Url("/moved");

    FetchRequest noRedirect;
    noRedirect.NoRedirect = true;
    FetchResult held;
    EXPECT_EQ(FetchPage(url, noRedirect, held), "moved here");
    EXPECT_EQ(held.Outcome.HttpStatus, 302);
    // With NoRedirect, the body, the status and the Location value all come from the 302 itself,
    // and only one request is made.
    EXPECT_EQ(held.RedirectLocation, "/book1001_novel.html");
    EXPECT_TRUE(held.RawHeaders.starts_with("HTTP/1.1 302 Found\r\n"));
    EXPECT_NE(FindText(held.RawHeaders, "\r\nLocation: /book1001_novel.html"), -1);
    EXPECT_EQ(site.Requests().size(), 1u);

    site.ClearRequests();
    FetchResult followed;
    const Text page = FetchPage(url, {}, followed);
    EXPECT_NE(FindText(page, Utf8ToGbk("章节目录")), -1);
    // Body and headers are those of the last response, which has no Location.
    EXPECT_TRUE(followed.RawHeaders.starts_with("HTTP/1.1 200 OK\r\n"));
    // The final response has no Location line, so RedirectLocation falls back to the whole header
    // block.
    EXPECT_EQ(followed.RedirectLocation, followed.RawHeaders);
    const std::vector<RecordedRequest> requests = site.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Target, "/book1001_novel.html");
    // The followed request names the URL that redirected as its Referer.
    EXPECT_EQ(requests[1].Header("Referer"), url);
}

TEST_F(FetchTest, ARedirectKeepsTheTransportRules) {
    // A body goes no further than a 301, 302 or 303; the Cookie line no
    // further than the first host and port.
    struct Case {
        int status;
        std::string location;
        int method;
        bool bodyFollows;
        bool cookieFollows;
    };
    const std::string elsewhere = "http://localhost:" + Port() + "/book1001_novel.html";
    // A method of 1 sends POST, as in the POST test below. The 301 case starts from method 0 and
    // must still arrive as a GET without a body.
    const Case cases[] = {
        {302, "/book1001_novel.html", 1, false, true},
        {303, "/book1001_novel.html", 1, false, true},
        {307, "/book1001_novel.html", 1, true, true},
        {308, elsewhere, 1, true, false},
        {301, elsewhere, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.location);
        site.ClearRequests();
        // The case's index makes a distinct route for each case, because routes added to the
        // shared site persist across iterations.
        const std::string moved = "/moved" + std::to_string(&c - cases);
        Serve(moved, Reply{c.status, {{"Location", c.location}}, ""});
        FetchRequest request;
        request.Method = c.method;
        request.PostText = "k=v";
        request.Cookies = "a=1";
        FetchResult result;
        // The redirect target is a real page, so a non-empty result shows the redirect was
        // followed.
        EXPECT_NE(FetchPage(Url(moved), request, result), "");
        const std::vector<RecordedRequest> requests = site.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].Method, c.bodyFollows ? "POST" : "GET");
        EXPECT_EQ(requests[1].Body, c.bodyFollows ? "k=v" : "");
        EXPECT_EQ(requests[1].HeaderCount("Cookie"), c.cookieFollows ? 1 : 0);
        EXPECT_EQ(requests[1].Header("Referer"), Url(moved));
    }
}

TEST_F(FetchTest, WithoutALocationLineRedirectLocationIsTheHeaderBlock) {
    FetchResult result;
    FetchPage(Url("/book1001_novel.html"), {}, result);
    EXPECT_TRUE(result.RawHeaders.starts_with("HTTP/1.1 200 OK\r\n"));
    // The block is kept without its final CRLF.
    EXPECT_FALSE(result.RawHeaders.ends_with("\r\n"));
    EXPECT_EQ(result.RedirectLocation, result.RawHeaders);
}

TEST_F(FetchTest, BodyBytesAndPageText) {
    Serve("/nul", Reply{200, {}, std::string("abc\0def", 7)});
    // FetchBytes returns all 7 bytes, the NUL included.
    const ByteBuffer bytes = FetchBytes(Url("/nul"), {}).Body;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("abc\0def", 7));
    // As text the page ends at the NUL, leaving "abc".
    EXPECT_EQ(FetchPage(Url("/nul")), "abc");

    // An error page is a page like any other.
    FetchResult missing;
    // A 404 still returns its body as the page; only the outcome marks the error.
    const Text page = FetchPage(Url("/no-such-page.html"), {}, missing);
    EXPECT_NE(FindText(page, "404 Not Found"), -1);
    EXPECT_TRUE(missing.RawHeaders.starts_with("HTTP/1.1 404 Not Found\r\n"));
}

TEST_F(FetchTest, TheOutcomeTellsTheStatusAndRetryAfterOfTheLastAnswer) {
    const Text date = "Wed, 21 Oct 2026 07:28:00 GMT";
    // The value is padded with spaces; the outcome should hold it trimmed to "7".
    Serve("/busy", Reply{503, {{"Retry-After", "  7 "}}, "busy"});
    // The lower-case header name must still be found, and a date value is kept as text.
    Serve("/slow-down", Reply{429, {{"retry-after", date}}, "later"});
    // The redirect carries its own Retry-After, but the outcome must report the final answer's 503
    // and "7" instead.
    Serve("/moved", Reply{302, {{"Location", "/busy"}, {"Retry-After", "1"}}, ""});
    struct Case {
        const char* path;
        FetchFailure failure;
        int status;
        Text retryAfter;
        Text page;
    };
    // An empty page field means only that some page came back, without checking its text.
    const Case cases[] = {
        {"/book1001_novel.html", FetchFailure::None, 200, "", ""},
        {"/no-such-page.html", FetchFailure::ErrorStatus, 404, "", ""},
        {"/busy", FetchFailure::ErrorStatus, 503, "7", "busy"},
        {"/slow-down", FetchFailure::ErrorStatus, 429, date, "later"},
        {"/moved", FetchFailure::ErrorStatus, 503, "7", "busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FetchOutcome outcome;
        const Text page = FetchPage(Url(c.path), outcome);
        EXPECT_EQ(outcome.Failure, c.failure);
        EXPECT_EQ(outcome.HttpStatus, c.status);
        EXPECT_EQ(outcome.RetryAfter, c.retryAfter);
        EXPECT_FALSE(page.empty());
        if (!c.page.empty()) {
            EXPECT_EQ(page, c.page);
        }
    }
}

TEST_F(FetchTest, RawHeadersMustFitFiveThousandBytes) {
    // The rest of the block is about 120 bytes; a header of 4000 fits, one of
    // 5000 does not.
    Serve("/fits", Reply{200, {{"X-Pad", std::string(4000, 'p')}}, "body"});
    // The oversized block also has a Location line, which must be ignored along with the rest of
    // it.
    Serve("/too-long", Reply{200, {{"X-Pad", std::string(5000, 'p')}, {"Location", "/x"}}, "body"});

    FetchResult fits;
    EXPECT_EQ(FetchPage(Url("/fits"), {}, fits), "body");
    EXPECT_NE(FindText(fits.RawHeaders, "X-Pad: " + std::string(4000, 'p')), -1);

    FetchResult tooLong;
    EXPECT_EQ(FetchPage(Url("/too-long"), {}, tooLong), "body");
    // Over the limit, RawHeaders and RedirectLocation both become BlankText(5000), yet the body is
    // still returned.
    EXPECT_EQ(tooLong.RawHeaders, BlankText(5000));
    EXPECT_EQ(tooLong.RedirectLocation, BlankText(5000));
}

TEST_F(FetchTest, PostSendsTheBodyWithoutExpect) {
    // Above a megabyte libcurl would otherwise ask "Expect: 100-continue".
    const Text postText = "a=1&b=" + std::string(1500 * 1024, 'x');
    FetchRequest post;
    post.Method = 1;
    post.PostText = postText;
    FetchBytes(Url("/book1001_novel.html"), post);

    const RecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Body, postText);
    EXPECT_EQ(request.HeaderCount("Expect"), 0);
    // The default block's Content-Type is the only one; the POST adds no second one.
    EXPECT_EQ(request.HeaderCount("Content-Type"), 1);
    EXPECT_EQ(request.Header("Content-Length"), std::to_string(postText.size()));

    // PostBytes, when given, wins over PostText; other methods send GET with it.
    site.ClearRequests();
    FetchRequest other;
    // A method value other than 0 and 1. It goes out as GET but still carries the body.
    other.Method = 2;
    other.PostText = "ignored";
    // When both are set, the bytes are sent and the text is ignored.
    other.PostBytes = TextToBytes("k=v");
    FetchBytes(Url("/book1001_novel.html"), other);
    EXPECT_EQ(OnlyRequest().Method, "GET");
    EXPECT_EQ(OnlyRequest().Body, "k=v");
}

TEST_F(FetchTest, ProxyLeftOutSuppliedEmptyOrNamed) {
    // LeftOut never touches Proxy, SuppliedEmpty sets it to an empty Text, and Named gives the
    // site's address.
    enum class Call { LeftOut, SuppliedEmpty, Named };
    struct ProxyCase {
        const char* name;
        bool environment;  // http_proxy names the site
        const char* noProxy;
        Call call;
        bool proxied;
    };
    const ProxyCase cases[] = {
        {"left out goes direct despite http_proxy", true, nullptr, Call::LeftOut, false},
        {"supplied empty follows http_proxy", true, nullptr, Call::SuppliedEmpty, true},
        {"supplied empty honours no_proxy", true, "127.0.0.1", Call::SuppliedEmpty, false},
        {"supplied empty without settings goes direct", false, nullptr, Call::SuppliedEmpty, false},
        {"named proxy", false, nullptr, Call::Named, true},
        {"named proxy ignores no_proxy", true, "127.0.0.1", Call::Named, true},
    };
    const Text url = Url("/book1001_novel.html");
    for (const ProxyCase& c : cases) {
        SCOPED_TRACE(c.name);
        site.ClearRequests();
        // Both variables are set or removed for every case, because settings from the previous
        // iteration would otherwise carry over.
        c.environment ? ::setenv("http_proxy", site.BaseUrl().c_str(), 1)
                      : ::unsetenv("http_proxy");
        c.noProxy ? ::setenv("no_proxy", c.noProxy, 1) : ::unsetenv("no_proxy");

        FetchRequest request;
        if (c.call == Call::SuppliedEmpty) {
            request.Proxy = Text();
        } else if (c.call == Call::Named) {
            request.Proxy = "127.0.0.1:" + Port();
        }
        EXPECT_FALSE(FetchBytes(url, request).Body.empty());
        // A proxied request names the full URL as its target; a direct one names only the path.
        EXPECT_EQ(OnlyRequest().Target, c.proxied ? url : Text("/book1001_novel.html"));
    }
}

TEST_F(FetchTest, ProxyVariablesAreReadAsLibcurlReadsThem) {
    // An empty variable counts as unset; a proxy without a scheme speaks HTTP,
    // whatever its name.
    const std::string here = "127.0.0.1:" + Port();
    // This name resolves to loopback, so a fetch through it still reaches the site.
    const std::string named = "socks.localhost:" + Port();  // libcurl's loopback name
    struct Case {
        std::vector<std::pair<const char*, std::string>> variables;
        std::string proxy;  // chosen for an http request to the site's address
    };
    const Case cases[] = {
        {{{"http_proxy", ""}, {"all_proxy", here}}, here},
        {{{"http_proxy", ""}, {"all_proxy", ""}, {"ALL_PROXY", here}}, here},
        {{{"http_proxy", named}}, named},
        {{{"http_proxy", "http://" + here}}, "http://" + here},
        {{{"http_proxy", here}, {"no_proxy", ""}, {"NO_PROXY", "127.0.0.1"}}, ""},
        {{{"http_proxy", here}, {"no_proxy", "other.test"}, {"NO_PROXY", "127.0.0.1"}}, here},
        {{{"https_proxy", here}, {"HTTP_PROXY", here}}, ""},
    };
    const Text url = Url("/book1001_novel.html");
    for (const Case& c : cases) {
        // Each case starts from no proxy variables, so only its own settings apply.
        ClearProxyVariables();
        std::string trace;
        for (const auto& [name, value] : c.variables) {
            ::setenv(name, value.c_str(), 1);
            trace += std::string(name) + "=" + value + " ";
        }
        SCOPED_TRACE(trace);
        site.ClearRequests();
        EXPECT_EQ(ProxyFor("http", "127.0.0.1", Text()), c.proxy);
        EXPECT_NE(FetchPage(url), "");
        // Through an HTTP proxy the request line names the whole URL.
        EXPECT_EQ(OnlyRequest().Target, c.proxy.empty() ? Text("/book1001_novel.html") : url);
    }
    // Clears the variables so no setting outlives the test.
    ClearProxyVariables();
}

TEST_F(FetchTest, FetchPageReachesTheSiteThroughHttpProxy) {
    ::setenv("http_proxy", site.BaseUrl().c_str(), 1);
    // The URL names one of the site's host names with no port. It can only be reached through the
    // site acting as the http_proxy.
    const Text url = "http://" + std::string(BookHost) + "/book1001_novel.html";
    const Text page = FetchPage(url);
    // The author is read from the page to show the proxied fetch returned the real book page.
    EXPECT_EQ(TextBetween(page, "var myauthor=\"", "\""), sample_site::FindBook("1001")->Author);
    // The default port stays out of Host, and libcurl adds no proxy lines.
    EXPECT_EQ(OnlyRequest().Head, "GET " + url + " HTTP/1.1\r\nHost: " + std::string(BookHost) +
                                      "\r\nUser-Agent: " + std::string(DefaultUserAgent) +
                                      "\r\nReferer: " + url + DefaultBlockTail + "\r\n");
}

TEST_F(FetchTest, FailedFetchesReturnEmpty) {
    // A redirect to a non-HTTP scheme, which must end the fetch as BadRedirect.
    Serve("/to-file", Reply{302, {{"Location", "file:///etc/hostname"}}, "no"});
    using namespace sample_site::special;
    using enum FetchFailure;
    const std::tuple<const char*, Text, FetchFailure> cases[] = {
        {"connection refused", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/",
         CouldNotConnect},
        {"TLS to a plain server", "HTTPS://127.0.0.1:" + Port() + "/book1001_novel.html",
         CouldNotConnect},
        {"redirect loop", Url("/book" + std::to_string(RedirectLoop) + "_novel.html"), BadRedirect},
        {"reset in the middle of the body",
         Url("/book" + std::to_string(ResetIndex) + "_novel.html"), Broken},
        {"64 MiB + 1 byte with a length",
         Url("/book" + std::to_string(HugeWithLength) + "_novel.html"), TooLarge},
        {"64 MiB + 1 byte chunked", Url("/book" + std::to_string(HugeChunked) + "_novel.html"),
         TooLarge},
        {"redirect to a file", Url("/to-file"), BadRedirect},
    };
    for (const auto& [name, url, failure] : cases) {
        SCOPED_TRACE(name);
        FetchOutcome outcome;
        // Every failure returns an empty page, whatever its kind.
        EXPECT_EQ(FetchPage(url, outcome), "");
        EXPECT_EQ(outcome.Failure, failure);
    }
}

TEST_F(FetchTest, ALineBreakInALineThatGoesOutSendsNothing) {
    // A CR, LF or NUL would make a header line of its own, or end one early.
    struct Case {
        const char* name;
        Text url;
        Text headers;
        Text cookies;
    };
    const Text page = Url("/book1001_novel.html");
    const Case cases[] = {
        {"LF in the path", Url("/book1001_novel.html\nX-Evil: 1"), "", ""},
        {"CR LF before the scheme", "x\r\nX-Evil: 1\r\n" + page, "", ""},
        {"NUL in the URL", page + std::string("\0x", 2), "", ""},
        {"bare CR in a header line", page, "X-A: 1\rX-Evil: 1", ""},
        {"bare LF in a header line", page, "Accept: text/html\nX-Evil: 1", ""},
        {"NUL in a header line", page, std::string("X-A: 1\0X-Evil: 1", 16), ""},
        {"a blank line's lone CR", page, "X-A: 1\r\n\r", ""},
        {"CR LF in the cookies", page, "", "a=1\r\nX-Evil: 1"},
        {"LF in the cookies", page, "", "a=1\nX-Evil: 1"},
        {"NUL in the cookies", page, "", std::string("a=1\0b=2", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchRequest request;
        request.ExtraHeaders = c.headers;
        request.Cookies = c.cookies;
        const FetchResult result = FetchBytes(c.url, request);
        EXPECT_TRUE(result.Body.empty());
        EXPECT_EQ(result.SentHeaders, "");
        EXPECT_EQ(result.Outcome.Failure, FetchFailure::RefusedRequest);
    }
    // None of the refused cases reached the site at all.
    EXPECT_TRUE(site.Requests().empty());
    // A block of lines separated by CRLF is no line break.
    FetchRequest lines;
    lines.ExtraHeaders = "X-A: 1\r\nX-B: 2";
    // Two lines joined by CRLF are sent as two ordinary header lines.
    EXPECT_FALSE(FetchBytes(page, lines).Body.empty());
    EXPECT_EQ(OnlyRequest().Header("X-B"), "2");
}

TEST_F(FetchTest, CookiesSetByARedirectGoOnTheNextRequest) {
    // A 307 that sets a cookie and redirects.
    Serve("/hop", Reply{307, {{"Set-Cookie", "hop=307; path=/"}, {"Location", "/landing"}}, ""});
    Serve("/landing", Reply{200, {{"Set-Cookie", "last=1"}}, "landed"});
    // Pairs of the cookies the caller sends and the Cookie line expected on the request after the
    // redirect. The redirect's hop=307 replaces the caller's hop=old and goes first.
    const std::pair<Text, Text> cases[] = {
        // cookies sent, then the Cookie line of the request after the redirect
        {"", "hop=307"},
        {"a=1; hop=old", "hop=307; a=1"},
    };
    for (const auto& [sent, next] : cases) {
        SCOPED_TRACE(sent);
        site.ClearRequests();
        FetchRequest request;
        request.Cookies = sent;
        FetchResult result;
        EXPECT_EQ(FetchPage(Url("/hop"), request, result), "landed");
        const std::vector<RecordedRequest> requests = site.Requests();
        ASSERT_EQ(requests.size(), 2u);
        // The first request carries a Cookie line only when the caller gave cookies.
        EXPECT_EQ(requests[0].HeaderCount("Cookie"), sent.empty() ? 0 : 1);
        EXPECT_EQ(requests[1].Header("Cookie"), next);
        // NewCookies holds only the final response's cookie, not the redirect's.
        EXPECT_EQ(result.NewCookies, "last=1");
        // The merged text puts the final response's cookie ahead of what went on the last request.
        EXPECT_EQ(result.Cookies, "last=1; " + next);
    }
}

TEST_F(FetchTest, AnIdleConnectionThatHoldsBytesIsNeverReused) {
    // Whatever comes on a kept connection between two requests answers
    // neither of them: the next request goes on a new connection.
    struct Case {
        const char* name;
        std::string bytes;
        bool closes;
    };
    const Case cases[] = {
        {"a stray answer", raw_server::Page("stray"), false},
        {"a 408 before the server closes",
         "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::condition_variable changed;
        bool go = false;
        bool sent = false;
        // The handler serves each page at once. For /1 it then waits until the test allows, sends
        // this case's stray bytes on the same connection, shuts it down in the closing case, and
        // reports that the bytes went out.
        raw_server::RawServer server([&](int sock, const std::string& target, int) {
            if (!raw_server::Send(sock, raw_server::Page("page " + target)) || target != "/1") {
                return true;
            }
            // Once the first page has been taken, the bytes come on its idle
            // connection.
            std::unique_lock lock(mutex);
            changed.wait_for(lock, 10s, [&] { return go; });
            raw_server::Send(sock, c.bytes);
            if (c.closes) {
                ::shutdown(sock, SHUT_RDWR);
            }
            sent = true;
            changed.notify_all();
            return !c.closes;
        });
        // This returns before any stray bytes exist, because the handler holds them back until go
        // is set below.
        EXPECT_EQ(FetchPage(server.Url("/1")), "page /1");
        {
            std::unique_lock lock(mutex);
            go = true;
            changed.notify_all();
            // Waits, under the same mutex the handler uses, until the stray bytes have been sent.
            // A false return means the handler never got that far.
            ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return sent; }));
        }
        // Let the bytes and the close reach the idle connection.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(FetchPage(server.Url("/2")), "page /2");
        // The second page came on a new connection, not on the one holding the stray bytes.
        EXPECT_EQ(server.Connections(), 2);
    }
}

TEST_F(FetchTest, AfterAPageOutOfStepTheNextPagesGoOnANewConnection) {
    // The first connection is one answer behind (a site or a proxy sent one
    // answer twice on it): each request there gets the answer to the one
    // before. Asked for again there, a page comes right, but the next page is
    // wrong again; the caller that sees another page's answer (the download
    // job, by its title) closes the kept connections and asks once more.
    std::atomic<int> requests = 0;
    std::string owed = "/stray";  // touched by the first connection's thread alone
    raw_server::RawServer server([&](int sock, const std::string& target, int connection) {
        ++requests;
        // On the first connection, std::exchange answers with the previously owed target and
        // stores the current one. /c1 therefore gets "page /stray", and each later request there
        // would get its predecessor's page.
        const std::string answer = connection == 1 ? std::exchange(owed, target) : target;
        return raw_server::Send(sock, raw_server::Page("page " + answer));
    });
    for (int n = 1; n <= 30; ++n) {
        const std::string path = "/c" + std::to_string(n);
        Text page = FetchPage(server.Url(path));
        if (page != "page " + path) {
            // Closing the kept connections makes the retry open a new one, and every later page
            // stays on it.
            CloseKeptConnections();
            page = FetchPage(server.Url(path));
        }
        EXPECT_EQ(page, "page " + path);
    }
    // That is thirty pages plus the one retry of /c1.
    EXPECT_EQ(requests, 31);
    EXPECT_EQ(server.Connections(), 2);
}

TEST_F(FetchTest, APageThatTricklesEndsAtItsDeadlineOrAtAStop) {
    // A byte every 50 ms never lets the transfer go idle; the whole page
    // would take 5 s.
    std::atomic<int> requests = 0;
    raw_server::RawServer server([&](int sock, const std::string&, int) {
        ++requests;
        // Headers come at once, so the status is known even when the body never completes.
        if (!raw_server::Send(sock, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n")) {
            return false;
        }
        for (int n = 0; n < 100; ++n) {
            std::this_thread::sleep_for(50ms);
            if (!raw_server::Send(sock, "x")) {
                return false;
            }
        }
        return true;
    });
    FetchRequest request;
    request.Deadline = 300ms;
    // A 300 ms Deadline ends the 5 s transfer early, even though bytes keep arriving.
    const FetchResult result = FetchBytes(server.Url("/trickle"), request);
    EXPECT_TRUE(result.Body.empty());
    EXPECT_EQ(result.Outcome.Failure, FetchFailure::TimedOut);
    // The 200 from the headers stays in the outcome of a fetch that timed out.
    EXPECT_EQ(result.Outcome.HttpStatus, 200);

    std::stop_source stop;
    FetchOutcome outcome;
    // Starting from a non-empty value shows that FetchPage really returned and assigned "".
    Text page = "not returned";
    std::thread job([&] {
        // Binds the stop token to this thread's fetches for the life of the scope.
        ScopedJobStop bind(stop.get_token());
        page = FetchPage(server.Url("/trickle"), outcome);
    });
    // Waits until the second trickle has started, so the stop lands mid-transfer.
    ASSERT_TRUE(WaitUntil([&] { return requests == 2; }));
    stop.request_stop();
    job.join();
    EXPECT_EQ(page, "");
    EXPECT_EQ(outcome.Failure, FetchFailure::Stopped);
}

TEST_F(FetchTest, ARedirectLoopEndsAfterTwentyRedirects) {
    const Text url =
        Url("/book" + std::to_string(sample_site::special::RedirectLoop) + "_novel.html");
    EXPECT_EQ(FetchPage(url), "");
    // That is the first request plus twenty followed redirects; then the fetch gives up with an
    // empty page.
    EXPECT_EQ(site.Requests().size(), 21u);
}

TEST_F(FetchTest, ARefusedConnectionLeavesTheBlankHeaderBlock) {
    FetchRequest request;
    request.Cookies = "a=1; b=2";
    const FetchResult result =
        FetchBytes("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", request);
    EXPECT_TRUE(result.Body.empty());
    // A refused connection leaves BlankText(5000) in both fields, unlike a refused request, which
    // leaves them empty.
    EXPECT_EQ(result.RawHeaders, BlankText(5000));
    EXPECT_EQ(result.RedirectLocation, BlankText(5000));
    EXPECT_EQ(result.NewCookies, "");
    // No response came, so Cookies keeps the caller's text unchanged and NewCookies is empty.
    EXPECT_EQ(result.Cookies, "a=1; b=2");
    EXPECT_EQ(result.Outcome.HttpStatus, 0);
}

TEST_F(FetchTest, UnusableUrlsMakeNoRequestAndWriteNothing) {
    // An empty URL, port 0, a port above 65535, a space in the host, and a space in the path.
    for (const Text& url : {Text(), Text("http://127.0.0.1:0/"), Text("http://127.0.0.1:70000/"),
                            Text("http://a b/"), Text("http://127.0.0.1:" + Port() + "/a b")}) {
        SCOPED_TRACE(url);
        FetchRequest request;
        // Header lines are given to show that the block is not even built for an unusable URL.
        request.ExtraHeaders = "Accept: text/html";
        const FetchResult result = FetchBytes(url, request);
        EXPECT_TRUE(result.Body.empty());
        EXPECT_EQ(result.SentHeaders, "");
        EXPECT_EQ(result.RawHeaders, "");
        EXPECT_EQ(result.Outcome.Failure, FetchFailure::RefusedRequest);
    }
    EXPECT_TRUE(site.Requests().empty());
}

TEST_F(FetchTest, ABodyOfExactlySixtyFourMebibytesIsAccepted) {
    const ByteBuffer body =
        FetchBytes(Url("/book" + std::to_string(sample_site::special::AtBodyLimit) + "_novel.html"),
                   {})
            .Body;
    // A body of exactly the limit is kept whole, while one byte more fails as TooLarge.
    EXPECT_EQ(body.size(), MaxBodyBytes);
}

TEST_F(FetchTest, AStopEndsAFetchThatWaitsForAnswer) {
    const Text url =
        Url("/book" + std::to_string(sample_site::special::NeverAnswers) + "_novel.html");
    std::stop_source stop;
    Text page = "not returned";
    FetchOutcome outcome;
    std::thread job([&] {
        ScopedJobStop bind(stop.get_token());
        page = FetchPage(url, outcome);
    });
    // The site holds the request without answering.
    ASSERT_TRUE(WaitUntil([&] { return !site.Requests().empty(); }));
    // Timing starts at the stop request, so it measures how fast the stop ends the wait.
    const auto stopped = std::chrono::steady_clock::now();
    stop.request_stop();
    job.join();
    const auto took = std::chrono::steady_clock::now() - stopped;
    EXPECT_EQ(page, "");
    EXPECT_EQ(outcome.Failure, FetchFailure::Stopped);
    // Without the stop it would wait 30 s for the idle time-out; the bound
    // leaves room for a slow machine (the real figure is in bench_fetch).
    EXPECT_LT(took, 5s);
}

TEST_F(FetchTest, TheRequestLineCarriesThePathAsWritten) {
    // GBK bytes and escapes in either case go out as they stand; the fragment
    // stays behind.
    const std::string path = "/\xB9\xED/%b9%ED/./x?q=\xB9\xED&r=%B9";
    for (const Route route : {Route::Direct, Route::Named, Route::Machine}) {
        // The route is traced as a number, since the enum has no text form.
        SCOPED_TRACE(static_cast<int>(route));
        site.ClearRequests();
        // The "#top" fragment is appended here and must not reach the request line.
        FetchBytes(Url(path + "#top"), Through(route));
        EXPECT_EQ(OnlyRequest().Target, route == Route::Direct ? path : site.BaseUrl() + path);
    }
}

TEST_F(FetchTest, HeaderLinesWithABlankValue) {
    // A blank agent is the default agent; any other blank line goes as it is.
    FetchRequest given;
    // A blank User-Agent, a header with nothing after the colon, and one with only a space after
    // it.
    given.ExtraHeaders = "User-Agent: \r\nX-Empty:\r\nX-Blank: ";
    FetchBytes(Url("/book1001_novel.html"), given);
    const RecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.HeaderCount("User-Agent"), 1);
    EXPECT_EQ(request.Header("User-Agent"), DefaultUserAgent);
    EXPECT_EQ(request.HeaderCount("X-Empty"), 1);
    EXPECT_EQ(request.HeaderCount("X-Blank"), 1);
    // The empty value goes out exactly as written, with no space added after the colon.
    EXPECT_NE(request.Head.find("\r\nX-Empty:\r\n"), std::string::npos);
}

TEST_F(FetchTest, ANamedProxyServesHttpAlone) {
    // A redirect to https leaves the proxy and goes straight to the server.
    const auto [tls, tlsPort] = raw_server::BoundSocket();
    ::listen(tls, 1);
    std::atomic<bool> reached = false;
    // A bare listener on another port stands in as the https server. It accepts one connection
    // within 10 s and closes it, which fails the TLS handshake, so the body is empty.
    std::thread server([&, tls = tls] {
        pollfd p{tls, POLLIN, 0};
        if (::poll(&p, 1, 10000) > 0) {
            ::close(::accept(tls, nullptr, nullptr));
            reached = true;
        }
    });
    Serve("/to-https",
          Reply{302, {{"Location", "https://127.0.0.1:" + std::to_string(tlsPort) + "/x"}}, ""});
    EXPECT_TRUE(FetchBytes(Url("/to-https"), Through(Route::Named)).Body.empty());
    server.join();
    ::close(tls);
    EXPECT_TRUE(reached);
    // The site, acting as proxy, saw only the first GET; the https hop went straight to the
    // listener.
    EXPECT_EQ(OnlyRequest().Method, "GET");
}

TEST_F(FetchTest, ConsecutiveFetchesShareOneKeptConnection) {
    // Through a proxy, the two hosts of the site share it too; a redirect
    // takes it as well.
    for (const Route route : {Route::Direct, Route::Named, Route::Machine}) {
        SCOPED_TRACE(static_cast<int>(route));
        site.ClearRequests();
        const bool direct = route == Route::Direct;
        // Through a proxy, the book and search pages use the site's two host names; directly, both
        // use the site's own address.
        const Text book = direct ? site.BaseUrl() : "http://" + std::string(BookHost);
        const Text search = direct ? site.BaseUrl() : "http://" + std::string(SearchHost);
        for (const Text& url :
             {book + "/book1001_novel.html",
              search + "/searchresultnet.aspx?query=%B9%ED&iftitle=1", book + "/book1002.html"}) {
            EXPECT_FALSE(FetchBytes(url, Through(route)).Body.empty()) << url;
        }
        const std::vector<RecordedRequest> requests = site.Requests();
        // Three fetches make four requests; the extra one is the redirect that the comment above
        // says shares the connection.
        EXPECT_EQ(requests.size(), 4u);
        EXPECT_EQ(ConnectionsOf(requests).size(), 1u);
    }
}

TEST_F(FetchTest, AConnectionTheSiteEndsCostsNoPage) {
    struct Case {
        const char* name;
        SiteOptions options;
        std::chrono::milliseconds pause;
    };
    // Three ways the site can end connections: close after each response, drop a connection as
    // soon as it is reused, or drop idle ones after 50 ms.
    const Case cases[] = {
        {"answers with Connection: close", {.CloseAfterEachResponse = true}, 0ms},
        {"drops a connection as it is reused", {.DropReusedConnections = true}, 0ms},
        {"drops idle connections after 50 ms", {.IdleLimit = 50ms}, 300ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleSite ending(c.options);
        ASSERT_TRUE(ending.Start());
        for (int n = 1; n <= 3; ++n) {
            // The pause comes before the second and third fetches, long enough for the 50 ms idle
            // limit to drop the kept connection.
            std::this_thread::sleep_for(n > 1 ? c.pause : 0ms);
            FetchRequest request;
            // The third fetch is a POST, so a resent request must carry its body too.
            request.Method = n == 3 ? 1 : 0;
            request.PostText = "k=v";
            EXPECT_FALSE(
                FetchBytes(ending.BaseUrl() + "/book100" + std::to_string(n) + "_novel.html",
                           request)
                    .Body.empty());
        }
        const std::vector<RecordedRequest> requests = ending.Requests();
        ASSERT_EQ(requests.size(), 3u);
        // Each fetch ended on its own connection, yet none of the three pages was lost.
        EXPECT_EQ(ConnectionsOf(requests).size(), 3u);
        EXPECT_EQ(requests[2].Body, "k=v");
    }
}

TEST_F(FetchTest, ACutTransferLeavesNoConnectionBehind) {
    using namespace sample_site::special;
    for (const int cut : {ResetIndex, HugeWithLength, NeverAnswers}) {
        SCOPED_TRACE(cut);
        site.ClearRequests();
        // This fetch leaves a kept connection for the cut fetch to reuse.
        EXPECT_NE(FetchPage(Url("/book1001_novel.html")), "");
        std::stop_source stop;
        // Only NeverAnswers needs a stop: once the cut request is recorded, the stop is requested.
        // The other cuts end by themselves, and the thread exits at once.
        std::thread stopper([&] {
            if (cut == NeverAnswers && WaitUntil([&] { return site.Requests().size() == 2; })) {
                stop.request_stop();
            }
        });
        {
            const ScopedJobStop bind(stop.get_token());
            EXPECT_EQ(FetchPage(Url("/book" + std::to_string(cut) + "_novel.html")), "");
        }
        stopper.join();
        EXPECT_NE(FetchPage(Url("/book1002_novel.html")), "");

        const std::vector<RecordedRequest> requests = site.Requests();
        ASSERT_EQ(requests.size(), 3u);
        // The cut fetch reused the first connection, and the fetch after it opened a new one, so
        // no half-used connection was kept.
        EXPECT_EQ(requests[1].Connection, requests[0].Connection);
        EXPECT_NE(requests[2].Connection, requests[1].Connection);
    }
}

TEST_F(FetchTest, AFetchOfAStoppedJobMakesNoRequest) {
    std::stop_source stop;
    // The stop is requested before the binding, so the fetch starts out stopped.
    stop.request_stop();
    ScopedJobStop bind(stop.get_token());
    const FetchResult result = FetchBytes(Url("/book1001_novel.html"), {});
    EXPECT_TRUE(result.Body.empty());
    // A stopped fetch builds no header block and sends nothing.
    EXPECT_EQ(result.SentHeaders, "");
    EXPECT_EQ(result.Outcome.Failure, FetchFailure::Stopped);
    EXPECT_TRUE(site.Requests().empty());
}

}  // namespace
