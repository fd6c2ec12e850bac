// The archive of an EPUB export. The mimetype comes first and is stored, so
// that a reader knows the file by its first bytes; each chapter's document is
// made only when the archive writes it.
#include "site/epub_export.h"

#include <ctime>
#include <optional>
#include <vector>

#include "site/epub_documents.h"
#include "site/export_source.h"
#include "site/zip_writer.h"

namespace {

// Now, as the package document's dcterms:modified writes it.
std::string ModifiedNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

bool WriteEpub(ExportSource& book, std::string_view identifier, const std::string& nativePath) {
    // The documents other than the chapters are made first and kept until
    // the archive is written: the writer holds them by reference.
    static constexpr std::string_view Mimetype = "application/epub+zip";
    const std::string container = ContainerDocument();
    const std::string package = PackageDocument(book, identifier, ModifiedNow());
    const std::string navigation = NavigationDocument(book);
    const std::string titlePage = TitlePage(book);
    const std::string folder(EpubFolder);

    ZipWriter zip(nativePath);
    bool added = zip.AddStored("mimetype", Mimetype) &&
                 zip.AddDeflated("META-INF/container.xml", container) &&
                 zip.AddDeflated(folder + "content.opf", package) &&
                 zip.AddDeflated(folder + "nav.xhtml", navigation) &&
                 zip.AddDeflated(folder + "style.css", StyleSheet()) &&
                 zip.AddDeflated(folder + "title.xhtml", titlePage);
    for (int i = 0; added && i < book.ChapterCount(); ++i) {
        added = zip.AddProduced(folder + ChapterFileName(i), [&book, i](std::string& bytes) {
            std::optional<std::string> document = book.Chapter(i);
            if (!document) {
                return false;
            }
            bytes = std::move(*document);
            return true;
        });
    }
    if (!added) {
        return false;
    }
    book.Start([&book](int i, const std::vector<std::string>& paragraphs) {
        return ChapterDocument(book.Language(), book.ChapterTitle(i), paragraphs);
    });
    return zip.Close();
}
