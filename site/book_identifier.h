// The identifier an EPUB export carries: the same book of the same site gets
// the same one on every export, so that a reader's library replaces the book
// instead of adding a second copy.
#pragma once

#include <string>
#include <string_view>

// "urn:uuid:" and the name-based (SHA-1, version 5) UUID of the book's address
// "http://" + bookHost + "/" + bookId + ".html" in the URL namespace. The
// host and the id are taken as their bytes stand. Empty only when libuuid
// does not know the URL namespace.
std::string BookIdentifier(std::string_view bookHost, std::string_view bookId);
