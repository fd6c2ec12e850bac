// The XML of an EPUB export. Every text of the book passes XmlEscaped; the
// rest is fixed markup of ours.
#include "site/epub_documents.h"

#include <cstdio>

#include "site/chapter_text.h"
#include "site/export_source.h"

namespace {

// The start of an XHTML document up to its <body>, in the book's language;
// the navigation document also names the namespace of epub:type.
std::string XhtmlHead(std::string_view language, std::string_view title,
                      bool epubNamespace = false) {
    // Only the title is escaped here; language goes in as given, and the callers pass the book's
    // language code, which ExportSource sets to "zh-TW" or "zh-CN".
    std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE html>\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"";
    // Only the navigation document uses an epub: attribute (epub:type="toc"), so only it asks for
    // the namespace.
    if (epubNamespace) {
        head += " xmlns:epub=\"http://www.idpf.org/2007/ops\"";
    }
    // The same code goes into lang and xml:lang, so XHTML and XML readers see one language.
    head.append(" lang=\"").append(language).append("\" xml:lang=\"").append(language);
    head += "\">\n<head>\n<title>";
    AppendXmlEscaped(head, title);
    // The head stops after </head>: each caller opens its own <body>, which lets the title page
    // give it a class.
    head +=
        "</title>\n"
        "<link rel=\"stylesheet\" href=\"style.css\"/>\n"
        "</head>\n";
    return head;
}

// The closing for every document built on XhtmlHead; each caller closes its own content before
// appending it.
constexpr std::string_view XhtmlFoot = "</body>\n</html>\n";

}  // namespace

// The 0-based index becomes a 1-based, five-digit number: i = 0 gives "c00001.xhtml" and i = 41
// gives "c00042.xhtml". Up to chapter 99999 the names have one width and sort in chapter order;
// past that snprintf writes more digits, still far below 32 bytes.
std::string ChapterFileName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "c%05d.xhtml", i + 1);
    return name;
}

// The rootfile path must match where WriteEpub stores the package: EpubFolder "OEBPS/" plus
// "content.opf".
std::string ContainerDocument() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
           "<rootfiles>\n"
           "<rootfile full-path=\"OEBPS/content.opf\" "
           "media-type=\"application/oebps-package+xml\"/>\n"
           "</rootfiles>\n"
           "</container>\n";
}

std::string PackageDocument(const ExportSource& book, std::string_view identifier,
                            std::string_view modified) {
    std::string opf =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
        "unique-identifier=\"book-id\" xml:lang=\"";
    opf.append(book.Language()).append("\">\n");
    opf += "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n";
    // identifier and modified go in unescaped, in the forms the header gives; the title and author
    // pass XmlEscaped.
    opf.append("<dc:identifier id=\"book-id\">").append(identifier).append("</dc:identifier>\n");
    opf += "<dc:title>" + XmlEscaped(book.Title()) + "</dc:title>\n";
    // A book without an author gets no dc:creator at all rather than an empty one.
    if (!book.Author().empty()) {
        opf += "<dc:creator>" + XmlEscaped(book.Author()) + "</dc:creator>\n";
    }
    opf.append("<dc:language>").append(book.Language()).append("</dc:language>\n");
    opf.append("<meta property=\"dcterms:modified\">").append(modified).append("</meta>\n");
    opf += "</metadata>\n<manifest>\n";
    opf +=
        "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
        "properties=\"nav\"/>\n"
        "<item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n"
        "<item id=\"title-page\" href=\"title.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
    // Manifest ids count from 1 like the file names: i = 0 gives id "c1" with href "c00001.xhtml",
    // and the spine below refers to the same ids.
    for (int i = 0; i < book.ChapterCount(); ++i) {
        opf.append("<item id=\"c").append(std::to_string(i + 1)).append("\" href=\"");
        opf.append(ChapterFileName(i)).append("\" media-type=\"application/xhtml+xml\"/>\n");
    }
    // The reading order is the title page, then the chapters by index; nav and style are in the
    // manifest but not in the spine.
    opf += "</manifest>\n<spine>\n<itemref idref=\"title-page\"/>\n";
    for (int i = 0; i < book.ChapterCount(); ++i) {
        opf.append("<itemref idref=\"c").append(std::to_string(i + 1)).append("\"/>\n");
    }
    opf += "</spine>\n</package>\n";
    return opf;
}

std::string NavigationDocument(const ExportSource& book) {
    std::string nav = XhtmlHead(book.Language(), book.ContentsHeading(), true);
    nav += "<body>\n<nav epub:type=\"toc\" id=\"toc\">\n<h1>" + XmlEscaped(book.ContentsHeading()) +
           "</h1>\n<ol>\n";
    for (int i = 0; i < book.ChapterCount(); ++i) {
        // The hrefs are bare file names because nav.xhtml and the chapter files share the OEBPS
        // folder.
        nav.append("<li><a href=\"").append(ChapterFileName(i)).append("\">");
        AppendXmlEscaped(nav, book.ChapterTitle(i));
        nav += "</a></li>\n";
    }
    // A list without an entry is no table of contents: a book without
    // chapters lists its title page.
    if (book.ChapterCount() == 0) {
        nav += "<li><a href=\"title.xhtml\">";
        AppendXmlEscaped(nav, book.Title());
        nav += "</a></li>\n";
    }
    nav += "</ol>\n</nav>\n";
    nav += XhtmlFoot;
    return nav;
}

std::string TitlePage(const ExportSource& book) {
    std::string page = XhtmlHead(book.Language(), book.Title());
    // The title-page class selects the style sheet's rules that push the heading down 30% and
    // centre the author without an indent.
    page += "<body class=\"title-page\">\n<h1>" + XmlEscaped(book.Title()) + "</h1>\n";
    if (!book.Author().empty()) {
        page += "<p class=\"author\">" + XmlEscaped(book.Author()) + "</p>\n";
    }
    page += XhtmlFoot;
    return page;
}

// Takes the language and title instead of the ExportSource, so the render callback can build any
// chapter from its paragraphs alone; an empty paragraph list yields a page with just the heading.
std::string ChapterDocument(std::string_view language, std::string_view title,
                            const std::vector<std::string>& paragraphs) {
    std::string page = XhtmlHead(language, title);
    page += "<body>\n<h2>";
    AppendXmlEscaped(page, title);
    page += "</h2>\n";
    for (const std::string& p : paragraphs) {
        page += "<p>";
        AppendXmlEscaped(page, p);
        page += "</p>\n";
    }
    page += XhtmlFoot;
    return page;
}

std::string_view StyleSheet() {
    // The first-line indent of two characters takes the place of the chapter
    // files' four leading spaces, which the export cuts.
    return "body { margin: 0 1em; line-height: 1.6; }\n"
           "h1, h2 { text-align: center; margin: 1em 0; }\n"
           "p { text-indent: 2em; margin: 0 0 0.4em 0; }\n"
           ".title-page h1 { margin-top: 30%; }\n"
           ".title-page .author { text-indent: 0; text-align: center; }\n";
}
