// A chapter file's text read for an export: whatever the site left in it,
// the paragraphs are valid UTF-8 that XML can carry, one line each, and once
// escaped hold no markup at all.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "site/chapter_text.h"

namespace {

// The length of the valid UTF-8 character at text[i], 0 when there is none.
std::size_t Utf8CharAt(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is
    // 4. For example, 0xE4 >> 4 is 14, so 3. A continuation byte or 0xF8 and above gives 0.
    const std::size_t n = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
    if (n == 0 || i + n > text.size()) {
        return 0;
    }
    // Keeps the payload bits of the lead byte: 0x7F >> n is 0x1F for 2 bytes, 0x0F for 3 and 0x07
    // for 4.
    std::uint32_t code = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (t & 0x3F);
    }
    // The smallest code each length may carry. For example, C0 80 decodes to 0, which is below
    // 0x80, so this overlong form is refused.
    constexpr std::uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Tab plus the XML 1.0 character ranges without LF, CR and DEL. This leaves out the surrogates
    // D800 to DFFF, FFFE and FFFF, and anything above 0x10FFFF.
    const bool xml = code == '\t' || (code >= 0x20 && code != 0x7F && code <= 0xD7FF) ||
                     (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    return code >= Least[n] && xml ? n : 0;
}

// A line must be nonempty, be all valid characters, have no space or tab at either end, and once
// escaped must contain no < > or ".
void CheckLine(std::string_view input, std::string_view line) {
    FUZZ_CHECK(!line.empty(), fuzz::Show(input));
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t n = Utf8CharAt(line, i);
        FUZZ_CHECK(n != 0, fuzz::Show(line) + " from " + fuzz::Show(input));
        i += n;
    }
    FUZZ_CHECK(
        line.front() != ' ' && line.back() != ' ' && line.front() != '\t' && line.back() != '\t',
        fuzz::Show(line));
    const std::string escaped = XmlEscaped(line);
    FUZZ_CHECK(escaped.find_first_of("<>\"") == std::string::npos, fuzz::Show(escaped));
    // Every & must begin one of the four entities. A bare & or a numeric reference fails.
    for (std::size_t at = escaped.find('&'); at != std::string::npos;
         at = escaped.find('&', at + 1)) {
        const std::string_view rest = std::string_view(escaped).substr(at);
        FUZZ_CHECK(rest.starts_with("&amp;") || rest.starts_with("&lt;") ||
                       rest.starts_with("&gt;") || rest.starts_with("&quot;"),
                   fuzz::Show(escaped));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const std::string& paragraph : ChapterParagraphs(input)) {
        CheckLine(input, paragraph);
    }
    // The title meets the same checks, and in addition it may hold no tab.
    const std::string title = OneLineText(input);
    if (!title.empty()) {
        CheckLine(input, title);
        FUZZ_CHECK(title.find('\t') == std::string::npos, fuzz::Show(title));
    }
    return 0;
}
