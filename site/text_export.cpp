// The text file of an export, written chapter by chapter.
#include "site/text_export.h"

#include <string>

#include "site/export_file.h"
#include "site/export_source.h"

namespace {

constexpr std::string_view Indent = "\u3000\u3000";

}  // namespace

bool WriteTextBook(ExportSource& book, ExportFile& file) {
    std::string head = book.Name() + "\n";
    if (!book.Author().empty()) {
        head += book.AuthorLabel() + book.Author() + "\n";
    }
    if (!file.Write(head)) {
        return false;
    }
    std::string chapter;
    for (int i = 0; i < book.ChapterCount(); ++i) {
        const auto paragraphs = book.Paragraphs(i);
        if (!paragraphs) {
            return false;
        }
        chapter.assign("\n").append(book.ChapterTitle(i)).append("\n");
        for (const std::string& p : *paragraphs) {
            chapter.append(Indent).append(p).append("\n");
        }
        if (!file.Write(chapter)) {
            return false;
        }
    }
    return true;
}
