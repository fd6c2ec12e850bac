// The export of a book: the temporary file, the form, and how it ended.
#include "site/book_export.h"

#include "site/book_identifier.h"
#include "site/epub_export.h"
#include "site/export_file.h"
#include "site/export_source.h"
#include "site/text_export.h"
#include "text/codec.h"
#include "text/files.h"

namespace {

ExportResult Failed(ExportStatus status, Text path = {}) {
    // The missing count is zero; the path is given only for statuses that name a file.
    return {.status = status, .missingChapters = 0, .failedPath = std::move(path)};
}

}  // namespace

ExportResult ExportBook(const BookToExport& book, const ExportOptions& options,
                        const ExportProgress& progress, std::stop_token stop) {
    ExportSource source(book, options.script, progress, stop);
    // A source that is not Ok is reported as NoTraditional.
    if (!source.Ok()) {
        return Failed(ExportStatus::NoTraditional);
    }
    ExportFile file(options.target);
    // A target that cannot be opened is reported with the target's own path.
    if (!file.Ok()) {
        return Failed(ExportStatus::CannotWrite, options.target);
    }
    const bool written =
        options.format == ExportFormat::Epub
            ? WriteEpub(source, BookIdentifier(book.bookHost, book.bookId), file.NativePath())
            : WriteTextBook(source, file);
    // A failure the source recorded while the writer read chapters is reported ahead of the
    // writer's own result.
    if (source.Failure() != ExportStatus::Done) {
        return Failed(source.Failure(), source.FailedPath());
    }
    // A stop that comes after the last chapter still leaves no file.
    if (stop.stop_requested()) {
        return Failed(ExportStatus::Stopped);
    }
    // Commit comes only after every earlier check has passed. On any earlier return, the export is
    // never committed.
    if (!written || !file.Commit()) {
        return Failed(ExportStatus::CannotWrite, options.target);
    }
    return {
        .status = ExportStatus::Done, .missingChapters = source.MissingCount(), .failedPath = {}};
}

Text ExportFileName(std::string_view bookName, ExportFormat format) {
    const std::string_view suffix = format == ExportFormat::Epub ? ".epub" : ".txt";
    // The suffix length, 5 for ".epub" and 4 for ".txt", is passed to SafeName along with the
    // name.
    return SafeName(bookName, static_cast<int>(suffix.size())) + Text(suffix);
}

Text ExportEndText(const ExportResult& result) {
    switch (result.status) {
        case ExportStatus::Done:
            // For example, 3 missing chapters gives 导出完成（缺3章）.
            return result.missingChapters == 0
                       ? Gbk("导出完成")
                       : JoinTexts({Gbk("导出完成（缺"), NumberToText(result.missingChapters),
                                    Gbk("章）")});
        case ExportStatus::Stopped:
            return Gbk("导出已停止");
        case ExportStatus::ChapterUnreadable:
            return JoinTexts({Gbk("导出失败：无法读取 "), result.failedPath});
        case ExportStatus::CannotWrite:
            return JoinTexts({Gbk("导出失败：无法写入 "), result.failedPath});
        case ExportStatus::NoTraditional:
            return Gbk("导出失败：无法转换为繁體");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}
