// The program's only conversions between GBK (code page 936) and Unicode:
// at the widgets, for file-system names and at the command line's terminal.
// File contents never pass here.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

// A byte that does not start a valid character becomes U+FFFD and the walk
// goes on with the next byte, so the output never holds a character that the
// input did not spell out (a lone lead byte cannot swallow a following '/').
std::string GbkToUtf8(std::string_view gbk);

// A character that GBK cannot write becomes '?'.
Text Utf8ToGbk(std::string_view utf8);

// The program's own texts are written in UTF-8 source; Gbk("状态：") is the
// GBK text the site, the window and the disk see.
inline Text Gbk(std::string_view utf8) {
    return Utf8ToGbk(utf8);
}

// True when every lead byte is followed by as many continuation bytes as it
// announces (overlong forms and surrogates are not looked for).
bool IsValidUtf8(std::string_view text);

// True when lead and trail form a character that GBK defines.
bool IsGbkPair(unsigned char lead, unsigned char trail);

// The command line's edge: GBK to the character set of the locale (LC_CTYPE as
// setlocale left it), and back. The C and POSIX locales count as UTF-8: a cron
// job runs in them, and their ASCII could write no Chinese at all. A character
// the other side cannot write becomes '?'.
std::string GbkToLocale(std::string_view gbk);
Text LocaleToGbk(std::string_view text);
