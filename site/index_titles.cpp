// Index titles against page titles.
#include "site/index_titles.h"

IndexTitles::IndexTitles(const TextList& titles) {
    for (const Text& title : titles.Items()) {
        titles_.Append(TrimSpaces(title));
        if (!titles_.Items().back().empty()) {
            all_.insert(titles_.Items().back());
        }
    }
}

bool IndexTitles::BelongsElsewhere(int i, std::string_view pageTitle) const {
    const Text title = TrimSpaces(pageTitle);
    return !title.empty() && title != titles_.Item(i) && all_.contains(title);
}
