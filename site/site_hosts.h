// The novel site as the program knows it unless the settings name another
// address: its two host names (the book host serves book index, listing and
// chapter pages, the search host the search result page) and its name as its
// chapter pages sign it. Shared by the site profile and the sample site, so
// that both name the same site by default.
#pragma once

#include <string_view>

inline constexpr std::string_view BookHost = "www.hxnovel.test";
inline constexpr std::string_view SearchHost = "search.hxnovel.test";
// UTF-8, as the settings file writes it.
inline constexpr std::string_view SiteName = "幻侠小说网";
