// The process environment in the tests: a variable set for the life of an
// object, and the proxy variables cleared, so that the machine's own proxy
// settings cannot reroute a test's fetches on loopback.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Sets an environment variable for the life of the object; the old value
// (or its absence) comes back after.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Unsets every variable that names a proxy or the hosts that go without one,
// in both spellings.
inline void ClearProxyVariables() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        ::unsetenv(name);
    }
}
