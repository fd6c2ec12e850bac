// The proxy variables cleared, so that the machine's own proxy settings
// cannot reroute a test's fetches on loopback.
#pragma once

#include <cstdlib>

// Unsets every variable that names a proxy or the hosts that go without one,
// in both spellings.
inline void ClearProxyVariables() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        ::unsetenv(name);
    }
}
