// The page parsers: every marker pair of the site profile applied to its page.
#include "site/page_parsers.h"

#include <optional>

#include "site/site_profile.h"
#include "text/text_between.h"
#include "web/job_stop.h"

namespace {

Text First(std::string_view text, const MarkerPair& markers) {
    return TextBetween(text, markers.left, markers.right);
}

// Pages come whole into a job; a stop of the job cuts a long page short.
void Every(std::string_view text, const MarkerPair& markers, TextList& list) {
    AllTextsBetween(text, markers.left, markers.right, list, CurrentJobStop());
}

// The title in piece (a chapter link from after its id marker up to the next
// tag) when it is the link of id: id, then ".html" as ChapterIdMarkers reads
// it (its full stop any character but a line feed, its letters in any case);
// none when it is not. A link's title follows the rest of its tag; a piece
// that is no link has an empty one.
std::optional<Text> LinkTitle(std::string_view piece, std::string_view id) {
    if (!piece.starts_with(id)) {
        return std::nullopt;
    }
    std::string_view rest = piece.substr(id.size());
    const std::size_t stop = !rest.empty() && IsLeadByte(rest[0]) && rest.size() > 1 ? 2 : 1;
    if (rest.empty() || rest[0] == '\n' || rest.size() < stop + 4 ||
        ToLowerText(rest.substr(stop, 4)) != "html") {
        return std::nullopt;
    }
    rest.remove_prefix(stop + 4);
    const std::size_t tagEnd = rest.find('>');
    if (!rest.starts_with('"') || tagEnd == std::string_view::npos) {
        return Text();
    }
    return Text(rest.substr(tagEnd + 1));
}

// Whether the left marker occurs and a right marker follows it.
bool Found(std::string_view text, const MarkerPair& markers) {
    const int left = FindText(text, markers.left, 1, true);
    return left != -1 && FindText(text, markers.right, left + TextLength(markers.left), true) != -1;
}

}  // namespace

SearchResultPage ParseSearchResultPage(std::string_view page) {
    SearchResultPage result;
    result.hitCountText = First(page, Markers().hitCount);
    Every(page, Markers().resultEntry, result.entries);
    return result;
}

FoundBook ParseResultEntry(std::string_view entry) {
    const SiteMarkers& m = Markers();
    return {.bookId = First(entry, m.resultBookId),
            .title = First(entry, m.resultTitle),
            .author = First(entry, m.resultAuthor),
            .authorId = {}};
}

BookIndexPage ParseBookIndexPage(std::string_view page) {
    const SiteMarkers& m = Markers();
    return {.title = First(page, m.indexTitle),
            .author = First(page, m.indexAuthor),
            .titleFound = Found(page, m.indexTitle),
            .noData = FindText(page, NoDataSign()) != -1};
}

void ChapterIdsOf(std::string_view indexPage, std::string_view bookId, TextList& ids) {
    Every(indexPage, ChapterIdMarkers(bookId), ids);
}

void ChapterTitlesOf(std::string_view indexPage, std::string_view bookId, const TextList& ids,
                     TextList& titles) {
    titles.Clear();
    // From each id's marker to the next tag: the id, ".html", the rest of the
    // link's tag and its text. This walk goes on after the tag where the ids'
    // walk goes on after ".html", so the two find the same markers exactly
    // when each piece begins with its id: a marker inside a tag or a title
    // would leave one piece short.
    TextList pieces;
    Every(indexPage, {ChapterIdMarkers(bookId).left, "<"}, pieces);
    TextList found;
    for (int i = 1; pieces.Count() == ids.Count() && i <= ids.Count(); ++i) {
        const std::optional<Text> title = LinkTitle(pieces.Item(i), ids.Item(i));
        if (!title) {
            break;
        }
        found.Append(*title);
    }
    const bool paired = found.Count() == ids.Count();
    for (int i = 1; i <= ids.Count(); ++i) {
        titles.Append(paired ? found.Item(i) : Text());
    }
}

void ListingEntries(std::string_view page, TextList& entries) {
    Every(page, Markers().listingEntry, entries);
}

FoundBook ParseListingEntry(std::string_view entry) {
    FoundBook book;
    book.bookId = First(entry, Markers().listingBookId);
    book.title = First(entry, ListingTitleMarkers(book.bookId));
    book.authorId = First(entry, Markers().listingAuthorId);
    // The author's title attribute follows the author link. Searched in the
    // whole entry, the marker authorId + `.html" title="` would also match the
    // book's own link whenever the book id ends in the author id, and give
    // the book's title as the author. Without an author link the whole entry
    // is searched, so the author is the title of its first ".html" link.
    const int authorLink = FindText(entry, Markers().listingAuthorId.left, 1, true);
    const std::string_view authorPart =
        authorLink == -1 ? entry : entry.substr(static_cast<std::size_t>(authorLink - 1));
    book.author = First(authorPart, ListingAuthorMarkers(book.authorId));
    return book;
}

ChapterPage ParseChapterPage(std::string_view page) {
    const SiteMarkers& m = Markers();
    return {.title = First(page, m.chapterTitle),
            .content = First(page, m.chapterContent),
            .contentFound = Found(page, m.chapterContent)};
}
