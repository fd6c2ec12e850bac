// The proxy choice: the no_proxy list and which variable names the proxy.
#include "web/proxy_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/proxy_variables.h"

namespace {

// Each case pairs a no_proxy list with a host. The table shows several rules: matching ignores
// case and a trailing dot, and a bare or dot-led domain covers its subdomains. "*" covers every
// host, while a "*." prefix matches nothing. Entries split on commas or spaces, and empty ones are
// skipped. An address matches exactly, or by a CIDR prefix whose length is valid, so "/33" fails.
// A name never matches an address, even "localhost" against 127.0.0.1.
TEST(ProxySettingsTest, NoProxyList) {
    struct Case {
        std::string_view list;
        std::string_view host;
        bool listed;
    };
    const Case cases[] = {
        {"*", "www.hxnovel.test", true},
        {"hxnovel.test", "www.hxnovel.test", true},
        {".hxnovel.test", "www.hxnovel.test", true},
        {"HXNOVEL.test.", "www.hxnovel.test.", true},
        {"novel.test", "www.hxnovel.test", false},
        {"www.hxnovel.test.cn", "www.hxnovel.test", false},
        {"a.test, ,b.test,hxnovel.test", "search.hxnovel.test", true},
        {"a.test b.test", "b.test", true},
        {"*.hxnovel.test", "www.hxnovel.test", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.0/8", "127.0.0.1", true},
        {"10.0.0.0/8", "127.0.0.1", false},
        {"127.0.0.1/33", "127.0.0.1", false},
        {"127.0.0", "127.0.0.1", false},
        {"::1", "[::1]", true},
        {"localhost", "127.0.0.1", false},
        {"", "127.0.0.1", false},
    };
    // The streamed list and host name the failing case, since one loop checks them all.
    for (const Case& c : cases) {
        EXPECT_EQ(NoProxyListsHost(c.list, c.host), c.listed) << c.list << " / " << c.host;
    }
}

// ProxyFor's third argument picks the source. nullopt means no proxy. A given Text is used as it
// is, but only for http. An empty Text, here called machine, means the environment variables are
// read.
TEST(ProxySettingsTest, WhichProxyCarriesARequest) {
    // Clearing the variables first keeps values already in the environment from changing the
    // expected results.
    ClearProxyVariables();
    const std::optional<Text> machine = Text();
    EXPECT_EQ(ProxyFor("http", "h.test", std::nullopt), "");
    EXPECT_EQ(ProxyFor("http", "h.test", Text("p:1")), "p:1");
    EXPECT_EQ(ProxyFor("https", "h.test", Text("p:1")), "");
    EXPECT_EQ(ProxyFor("http", "h.test", machine), "");

    // HTTP_PROXY in capitals is never read; the others fall back on all_proxy.
    ::setenv("HTTP_PROXY", "upper:1", 1);
    ::setenv("HTTPS_PROXY", "secure:1", 1);
    ::setenv("ALL_PROXY", "all:1", 1);
    // With http_proxy unset and HTTP_PROXY ignored, http falls back to ALL_PROXY, while https
    // takes HTTPS_PROXY ahead of ALL_PROXY.
    EXPECT_EQ(ProxyFor("http", "h.test", machine), "all:1");
    EXPECT_EQ(ProxyFor("https", "h.test", machine), "secure:1");
    ::setenv("http_proxy", "lower:1", 1);
    EXPECT_EQ(ProxyFor("http", "h.test", machine), "lower:1");
    // Set to nothing: unset, so all_proxy serves.
    ::setenv("http_proxy", "", 1);
    EXPECT_EQ(ProxyFor("http", "h.test", machine), "all:1");

    ::setenv("NO_PROXY", "h.test", 1);
    // NO_PROXY in capitals is honoured for proxies taken from the environment: h.test gets none,
    // while other.test keeps HTTPS_PROXY.
    EXPECT_EQ(ProxyFor("https", "h.test", machine), "");
    EXPECT_EQ(ProxyFor("https", "other.test", machine), "secure:1");
    // A named proxy never looks at no_proxy.
    EXPECT_EQ(ProxyFor("http", "h.test", Text("p:1")), "p:1");

    // Unsets what this test set, so later tests in the same process start without these variables.
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "NO_PROXY"}) {
        ::unsetenv(name);
    }
    // A bare host:port or an http or https scheme counts as an HTTP proxy. A socks scheme, in any
    // case, does not, but "socks" inside a host name does not count against it.
    EXPECT_TRUE(IsHttpProxy("p:1"));
    EXPECT_TRUE(IsHttpProxy("socksproxy.example:8080"));
    EXPECT_TRUE(IsHttpProxy("https://p:1"));
    EXPECT_FALSE(IsHttpProxy("SOCKS5h://p:1"));
    EXPECT_FALSE(IsHttpProxy("socks4://p:1"));
}

}  // namespace
