// Name-based UUIDs through libuuid, which stays inside this file.
#include "site/book_identifier.h"

#include <uuid/uuid.h>

std::string BookIdentifier(std::string_view bookHost, std::string_view bookId) {
    std::string address = "http://";
    address.append(bookHost).append("/").append(bookId).append(".html");
    const uuid_t* urlNamespace = uuid_get_template("url");
    // libuuid returns null for a namespace it does not know.
    if (urlNamespace == nullptr) {
        return {};
    }
    uuid_t id;
    uuid_generate_sha1(id, *urlNamespace, address.data(), address.size());
    // 36 characters of UUID text plus the terminating NUL.
    char text[37];
    uuid_unparse_lower(id, text);
    return std::string("urn:uuid:") + text;
}
