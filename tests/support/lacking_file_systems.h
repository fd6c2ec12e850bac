// File systems that lack calls the writes prefer, as the tests make them:
// each call refused alone, and all three as FUSE exFAT and FAT refuse them.
#pragma once

#include "text/missing_file_calls.h"

struct LackingFileSystem {
    const char* what;
    MissingFileCalls missing;
};

inline constexpr LackingFileSystem LackingFileSystems[] = {
    {"no unnamed files", {.unnamedFiles = true}},
    {"no rename that refuses to replace", {.renameNoReplace = true}},
    {"no hard links", {.hardLinks = true}},
    {"none of the three", {true, true, true}},
};
