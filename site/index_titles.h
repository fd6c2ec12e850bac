// The chapter titles of a book's index page, to tell a chapter page that
// belongs to another chapter of the book: an answer out of step with its
// request (a connection that held an earlier answer, a site that serves the
// wrong page). A page whose title merely differs from its index title (a site
// that shortens its titles there) matches no other chapter and is in step;
// so is a page that shares its own chapter's title with other chapters.
#pragma once

#include <string_view>
#include <unordered_set>

#include "text/text.h"

class IndexTitles {
  public:
    // titles as ChapterTitlesOf gives them, beside the chapter ids; the
    // list must outlive this.
    explicit IndexTitles(const TextList& titles);
    IndexTitles(TextList&&) = delete;

    // True when pageTitle is not the index title of chapter i (1-based) but
    // that of another chapter. Spaces around a title do not count; an empty
    // title tells nothing.
    bool BelongsElsewhere(int i, std::string_view pageTitle) const;

  private:
    const TextList& titles_;
    std::unordered_set<Text> all_;  // without their spaces
};
