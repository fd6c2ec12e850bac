// A chapter file's text as a reader shows it: GBK lines, with whatever of
// the site's HTML survived the download's clean-up, become plain UTF-8
// paragraphs. Entities are decoded, <br> in any form breaks a paragraph, any
// other markup is dropped (a <script> or <style> with everything inside it),
// bytes that are no GBK character become U+FFFD, and characters XML cannot
// carry go. Nothing of the site's markup reaches an export as markup.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Every line and every <br> ends a paragraph; spaces (ASCII, full-width and
// no-break) at either end of a paragraph are cut, and a paragraph left empty
// is no paragraph. The files' four leading spaces go with them.
std::vector<std::string> ChapterParagraphs(std::string_view gbk);

// A title or a name on one line, read as the paragraphs are and joined with
// single spaces; tabs become spaces. Empty when nothing readable is left.
std::string OneLineText(std::string_view gbk);

// UTF-8 text escaped for XML content and attribute values: & < > and ".
std::string XmlEscaped(std::string_view utf8);
// The same, appended to out.
void AppendXmlEscaped(std::string& out, std::string_view utf8);
