// The settings file, read once at start by the window and by the command line:
// the site's two hosts and its name, the pause between two requests, and the
// folder the book folders go in. Every key has a default (today's behaviour),
// so a missing file means every default. A line that cannot be taken is a
// problem reported with the file, the line and the key; its key keeps its
// value. Nothing here writes the file.
//
//   # comment
//   book-host = www.example.net
//   search-host = search.example.net
//   site-name = 幻侠小说网
//   pause-ms = 500
//   books-folder = ~/小说
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "site/site_profile.h"

struct Settings {
    SiteSettings site;
    // Where the book folders go: UTF-8, absolute, no trailing slash; empty:
    // the rule of BooksFolder (text/books_folder.h).
    std::string booksFolder;
};

// A line of a settings file, a file as a whole, or a --set, that was not taken.
struct SettingsProblem {
    std::string source;  // the file's path, or "--set"
    int line = 0;        // from 1; 0 for the file as a whole and for --set
    std::string key;     // empty when there is none
    std::string reason;  // UTF-8, in the program's own voice
};

// "source:line: key: reason", without the parts a problem does not have.
std::string DescribeProblem(const SettingsProblem& problem);

// $XDG_CONFIG_HOME/novel-downloader/settings.ini, else
// ~/.config/novel-downloader/settings.ini; empty when no home can be found.
std::string DefaultSettingsPath();

// Takes every good line of the file at path into settings. A missing file is
// a problem only when it must exist (a file the user named).
void ReadSettingsFile(const std::string& path, bool mustExist, Settings& settings,
                      std::vector<SettingsProblem>& problems);

// Takes one "key=value", as the command line's --set gives it.
void SetSetting(std::string_view assignment, Settings& settings,
                std::vector<SettingsProblem>& problems);
