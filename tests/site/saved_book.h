// A book of the sample site on disk as a download leaves it, without the
// network: each chapter page comes from the sample site's generator, is cut
// by the program's own parser, cleaned as the download job cleans it and
// written as it writes it (one GBK file per chapter, named after its title,
// never over another). A chapter whose content cannot be cut is listed and
// not saved, as the download job leaves it. Also gives the description an
// export takes. For the export tests and the export benchmark.
#pragma once

#include <string>

#include "site/book_export.h"
#include "site/page_parsers.h"
#include "site/site_hosts.h"
#include "site/site_profile.h"
#include "text/books_folder.h"
#include "text/files.h"
#include "tools/sample-site/site_content.h"

namespace saved_book {

// Writes book id into a folder named as the download job names it inside
// parent (GBK, an existing folder); the book's description, empty for a book
// the sample site does not have.
inline BookToExport SaveSampleBook(int id, const Text& parent) {
    const auto facts = sample_site::FindBook(std::to_string(id));
    if (!facts) {
        return {};
    }
    BookToExport book{.bookId = facts->Id,
                      .name = BookNameOf(facts->Name),
                      .author = facts->Author,
                      .bookHost = Text(BookHost),
                      .chapters = {}};
    const Text folder = JoinTexts({parent, "\\", SafeName(book.name)});
    CreateFolder(folder);
    for (int n = 1; n <= facts->Chapters; ++n) {
        const std::string target =
            "/book" + facts->Id + "_" + sample_site::ChapterId(id, n) + ".html";
        const Text page = sample_site::RenderPage(sample_site::SiteHost::Book, target).Body;
        const ChapterPage chapter = ParseChapterPage(page);
        ExportChapter listed{.title = chapter.title, .path = {}};
        if (chapter.contentFound) {
            // Room for "_" and a counter and ".txt", as the download keeps.
            const Text stem = JoinTexts({folder, "\\", SafeName(chapter.title, 29)});
            Text path = stem + ".txt";
            for (int k = 2; FileExists(path); ++k) {
                path = JoinTexts({stem, "_", NumberToText(k), ".txt"});
            }
            if (WriteNewFileWhole(path, TextToBytes(CleanChapterText(chapter.content)))) {
                listed.path = path;
            }
        }
        book.chapters.push_back(std::move(listed));
    }
    return book;
}

}  // namespace saved_book
