// The text file of an export, written chapter by chapter.
#include "site/text_export.h"

#include <string>

#include "site/export_file.h"
#include "site/export_source.h"

namespace {

constexpr std::string_view Indent = "\u3000\u3000";

}  // namespace

bool WriteTextBook(ExportSource& book, ExportFile& file) {
    // The author line appears only when there is an author. A failed head write stops before any
    // chapter is asked for.
    std::string head = book.Name() + "\n";
    if (!book.Author().empty()) {
        head += book.AuthorLabel() + book.Author() + "\n";
    }
    if (!file.Write(head)) {
        return false;
    }
    // Chapter i's text is a blank line, its title, then one indented line per paragraph. That
    // leading LF puts the blank line between chapters.
    book.Start([&book](int i, const std::vector<std::string>& paragraphs) {
        std::string chapter = "\n" + book.ChapterTitle(i) + "\n";
        for (const std::string& p : paragraphs) {
            chapter.append(Indent).append(p).append("\n");
        }
        return chapter;
    });
    for (int i = 0; i < book.ChapterCount(); ++i) {
        const std::optional<std::string> chapter = book.Chapter(i);
        if (!chapter || !file.Write(*chapter)) {
            return false;
        }
    }
    return true;
}
