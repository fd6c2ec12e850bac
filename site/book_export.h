// Exporting a downloaded book as one file a reader opens: an EPUB 3 book or
// one UTF-8 text file, in Simplified or Traditional Chinese. The chapter
// files are read in the book's order and never changed; the export is
// written beside its target under a temporary name and takes the target's
// name only when it is whole.
#pragma once

#include <functional>
#include <stop_token>
#include <vector>

#include "text/text.h"

// One chapter as the book lists it. Texts are GBK, as everywhere in the
// program; the path is GBK with '\' as the separator, as the file layer takes
// it, and empty for a chapter that is listed but was never saved.
struct ExportChapter {
    Text title;
    Text path;
};

struct BookToExport {
    Text bookId;
    Text name;  // as shown: "《" + title + "》"
    Text author;
    Text bookHost;                        // the site's book host, which with the id names the book
    std::vector<ExportChapter> chapters;  // in the order of the book's index
};

enum class ExportFormat { Epub, Text };
enum class ChineseScript { Simplified, Traditional };

struct ExportOptions {
    ExportFormat format = ExportFormat::Epub;
    ChineseScript script = ChineseScript::Simplified;
    Text target;  // the file to write (GBK, '\'); a file there is replaced
};

enum class ExportStatus {
    Done,               // the file is in place
    Stopped,            // the stop came first; no file was written
    ChapterUnreadable,  // a chapter file is there but cannot be read (failedPath)
    CannotWrite,        // the target could not be written (failedPath)
    NoTraditional,      // OpenCC's configuration could not be loaded
};

struct ExportResult {
    ExportStatus status = ExportStatus::Done;
    // Chapters listed but not on disk: each kept its place with one line
    // "（本章缺失）".
    int missingChapters = 0;
    Text failedPath;
};

// Called after each chapter with the chapters done and the total, on the
// exporting thread. It may wait (a pause). An exception it throws (a job's
// checkpoint on a stop) ends the export, which then leaves no file, and
// passes on.
using ExportProgress = std::function<void(int done, int total)>;

// Writes the book into options.target. Nothing is left of an export that
// does not end Done; a file that was at the target stays as it was.
ExportResult ExportBook(const BookToExport& book, const ExportOptions& options,
                        const ExportProgress& progress = {}, std::stop_token stop = {});

// The default name of an export's file: the book's name as shown, made a
// harmless file name, and ".epub" or ".txt": 《书名》.epub.
Text ExportFileName(std::string_view bookName, ExportFormat format);

// What the end of an export tells the user, in the window's voice (GBK,
// without "状态："): 导出完成, 导出完成（缺N章）, 导出已停止 or why it failed.
Text ExportEndText(const ExportResult& result);
