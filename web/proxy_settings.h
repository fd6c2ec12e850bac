// Which proxy carries a request. The fetch decides it for each request it
// sends, because the request's first line depends on it: a request through an
// HTTP proxy names the whole URL, any other names the path alone.
//
// The machine's proxy settings are the standard variables, read the way
// libcurl reads them: http_proxy for http (never HTTP_PROXY), https_proxy or
// HTTPS_PROXY for https, else all_proxy or ALL_PROXY; a host that no_proxy
// (or NO_PROXY) lists goes direct. A variable set to nothing counts as unset.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

// The proxy ("host:port", or a URL) for a request to host over scheme ("http"
// or "https"); empty for a direct connection. named is the fetch's Proxy:
// left out, direct; supplied and empty, the machine's settings; otherwise
// that server, for http alone.
std::string ProxyFor(std::string_view scheme, std::string_view host,
                     const std::optional<Text>& named);

// True when the no_proxy list names host: "*" names every host; an entry names
// a host name and every name under it ("example.com" and ".example.com" both
// name "www.example.com", never "badexample.com"), letters in either case; an
// entry for an IP address names that address, or with "/bits" its network.
// Entries are separated by commas or blanks.
bool NoProxyListsHost(std::string_view noProxy, std::string_view host);

// True for a proxy that speaks HTTP: one written without a scheme (whatever
// its host name), with http:// or with https://. False for a SOCKS proxy
// (socks4://, socks5h://, ...).
bool IsHttpProxy(std::string_view proxy);
