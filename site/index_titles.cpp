// Index titles against page titles.
#include "site/index_titles.h"

#include <utility>

// Empty titles stay out of the set, and titles shared by several chapters collapse into one entry.
IndexTitles::IndexTitles(const TextList& titles) : titles_(titles) {
    for (const Text& title : titles.Items()) {
        if (Text trimmed = TrimSpaces(title); !trimmed.empty()) {
            all_.insert(std::move(trimmed));
        }
    }
}

bool IndexTitles::BelongsElsewhere(int i, std::string_view pageTitle) const {
    const Text title = TrimSpaces(pageTitle);
    // With index titles "A" and "B", a page titled " B " gives true for chapter 1 and false for
    // chapter 2.
    return !title.empty() && title != TrimSpaces(titles_.Item(i)) && all_.contains(title);
}
