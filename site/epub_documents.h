// The documents inside an EPUB export, as UTF-8 XML: the container, the
// package document, the navigation document, the title page, one document
// per chapter and the style sheet. Every XHTML document carries lang and
// xml:lang, and paragraphs take their two-character indent from the style
// sheet, as Chinese books are set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class ExportSource;

// The book's file names inside the archive's content folder.
inline constexpr std::string_view EpubFolder = "OEBPS/";
std::string ChapterFileName(int i);  // chapter i (0-based): "c00001.xhtml"

std::string ContainerDocument();
// identifier: "urn:uuid:..."; modified: "YYYY-MM-DDThh:mm:ssZ".
std::string PackageDocument(const ExportSource& book, std::string_view identifier,
                            std::string_view modified);
std::string NavigationDocument(const ExportSource& book);
std::string TitlePage(const ExportSource& book);
std::string ChapterDocument(std::string_view language, std::string_view title,
                            const std::vector<std::string>& paragraphs);
std::string_view StyleSheet();
