// The proxy choice, from the caller's Proxy or the machine's variables.
#include "web/proxy_settings.h"

#include <arpa/inet.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// The value of the first of the variables that is set; one set to nothing
// counts as unset, as libcurl counts it. nullopt when none is set.
std::optional<std::string> FirstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return std::string(value);
        }
    }
    return std::nullopt;
}

std::string MachineProxy(std::string_view scheme) {
    // HTTP_PROXY in capitals is never read: a web server sets it from a
    // request's "Proxy:" header when it runs a program.
    const std::optional<std::string> own =
        scheme == "https" ? FirstSet({"https_proxy", "HTTPS_PROXY"}) : FirstSet({"http_proxy"});
    return own.value_or(FirstSet({"all_proxy", "ALL_PROXY"}).value_or(""));
}

// An IPv4 or IPv6 address in network order, with its length in bytes (0 when
// text is no address).
struct Address {
    std::array<unsigned char, 16> bytes{};
    std::size_t length = 0;
};

Address ParseAddress(std::string_view text) {
    Address address;
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    const std::string zeroEnded(text);
    if (::inet_pton(AF_INET, zeroEnded.c_str(), address.bytes.data()) == 1) {
        address.length = 4;
    } else if (::inet_pton(AF_INET6, zeroEnded.c_str(), address.bytes.data()) == 1) {
        address.length = 16;
    }
    return address;
}

// Whether host lies in the network "address" or "address/bits".
bool InNetwork(const Address& host, std::string_view entry) {
    const std::size_t slash = entry.find('/');
    const Address network = ParseAddress(entry.substr(0, slash));
    if (network.length != host.length) {
        return false;
    }
    std::size_t bits = host.length * 8;
    if (slash != std::string_view::npos) {
        const std::string count(entry.substr(slash + 1));
        char* end = nullptr;
        const unsigned long n = std::strtoul(count.c_str(), &end, 10);
        if (count.empty() || *end != '\0' || n > bits) {
            return false;
        }
        bits = n;
    }
    const std::size_t whole = bits / 8;
    if (std::memcmp(host.bytes.data(), network.bytes.data(), whole) != 0) {
        return false;
    }
    const unsigned rest = bits % 8;
    const unsigned mask = (0xFFu << (8 - rest)) & 0xFFu;
    return rest == 0 || ((host.bytes[whole] ^ network.bytes[whole]) & mask) == 0;
}

bool NamesHost(std::string_view entry, std::string_view host) {
    if (entry.ends_with('.')) {
        entry.remove_suffix(1);
    }
    if (entry.starts_with('.')) {
        entry.remove_prefix(1);
    }
    if (entry.empty() || entry.size() > host.size()) {
        return false;
    }
    const std::size_t cut = host.size() - entry.size();
    return ToLowerText(host.substr(cut)) == ToLowerText(entry) &&
           (cut == 0 || host[cut - 1] == '.');
}

}  // namespace

bool NoProxyListsHost(std::string_view noProxy, std::string_view host) {
    if (noProxy == "*") {
        return true;
    }
    if (host.empty()) {
        return false;
    }
    const Address address = ParseAddress(host);
    if (address.length == 0 && host.ends_with('.')) {
        host.remove_suffix(1);
    }
    constexpr std::string_view Separators = ", \t";
    std::size_t at = noProxy.find_first_not_of(Separators);
    while (at != std::string_view::npos) {
        const std::size_t end = noProxy.find_first_of(Separators, at);
        const std::string_view entry = noProxy.substr(at, end - at);
        if (address.length != 0 ? InNetwork(address, entry) : NamesHost(entry, host)) {
            return true;
        }
        at = noProxy.find_first_not_of(Separators, end);
    }
    return false;
}

bool IsHttpProxy(std::string_view proxy) {
    const std::size_t separator = proxy.find("://");
    if (separator == std::string_view::npos) {
        return true;
    }
    const Text scheme = ToLowerText(proxy.substr(0, separator));
    return scheme == "http" || scheme == "https";
}

std::string ProxyFor(std::string_view scheme, std::string_view host,
                     const std::optional<Text>& named) {
    if (!named) {
        return {};
    }
    if (!named->empty()) {
        return scheme == "http" ? *named : std::string();
    }
    const std::string proxy = MachineProxy(scheme);
    if (proxy.empty() || NoProxyListsHost(FirstSet({"no_proxy", "NO_PROXY"}).value_or(""), host)) {
        return {};
    }
    return proxy;
}
