// Checks the subcommands share for their arguments (the parser's own types:
// include only where options are added).
#pragma once

#include <CLI/CLI.hpp>

#include <algorithm>
#include <string>

// A book id of the site: decimal digits.
inline CLI::Validator BookIdCheck() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            const bool digits =
                !value.empty() && std::all_of(value.begin(), value.end(),
                                              [](char c) { return c >= '0' && c <= '9'; });
            return digits ? std::string() : "a book id is decimal digits: " + value;
        },
        "ID");
}

// A folder as the program can name it: its paths use '\' as the separator.
inline CLI::Validator FolderCheck() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            return value.empty() || value.find('\\') != std::string::npos
                       ? "a folder without a backslash in its name: " + value
                       : std::string();
        },
        "DIR");
}
