// Reading a chapter's text in one pass over its UTF-8 form. A tag is found in
// the text as it stands and an entity is decoded into plain characters, so
// that "&lt;b&gt;" stays the text "<b>" and never becomes a tag.
#include "site/chapter_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "text/codec.h"

namespace {

constexpr std::size_t NotFound = std::string_view::npos;

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view lowerPrefix) {
    if (at > text.size() || text.size() - at < lowerPrefix.size()) {
        return false;
    }
    for (std::size_t k = 0; k < lowerPrefix.size(); ++k) {
        if (Lower(text[at + k]) != lowerPrefix[k]) {
            return false;
        }
    }
    return true;
}

// The first place at or after `from` where a needle occurs, for a reader
// that only moves forward: a result stays good for every later `from` up to
// it, and "none" stays good for ever. A text of a thousand "<a" without a
// '>' is then searched once, not a thousand times.
class ForwardSearch {
  public:
    explicit ForwardSearch(std::string lowerNeedle) : needle_(std::move(lowerNeedle)) {}

    std::size_t From(std::string_view text, std::size_t from) {
        if (searched_ && (found_ == NotFound || found_ >= from)) {
            return found_;
        }
        searched_ = true;
        found_ = NotFound;
        for (std::size_t at = from; at + needle_.size() <= text.size(); ++at) {
            if (StartsWithNoCase(text, at, needle_)) {
                found_ = at;
                break;
            }
        }
        return found_;
    }

  private:
    std::string needle_;
    bool searched_ = false;
    std::size_t found_ = NotFound;
};

void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// What an XML document may hold, less the control characters a reader would
// show as boxes; tab, CR and LF count as spaces here.
bool IsTextCharacter(std::uint32_t c) {
    return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F) ||
           (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The named entities a site's text carries.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 14> NamedEntities = {{
    {"nbsp", 0xA0},
    {"amp", '&'},
    {"lt", '<'},
    {"gt", '>'},
    {"quot", '"'},
    {"apos", '\''},
    {"hellip", 0x2026},
    {"mdash", 0x2014},
    {"ndash", 0x2013},
    {"ldquo", 0x201C},
    {"rdquo", 0x201D},
    {"lsquo", 0x2018},
    {"rsquo", 0x2019},
    {"middot", 0xB7},
}};

struct Entity {
    std::uint32_t character = 0;
    std::size_t length = 0;  // 0: no entity, the '&' is plain text
};

// The entity that starts at text[0], an '&'. A number that names no
// character XML may hold stands for U+FFFD.
Entity EntityAt(std::string_view text) {
    constexpr std::size_t LongestEntity = 12;  // "&#x0010FFFF;"
    const std::size_t semicolon = text.substr(0, LongestEntity).find(';');
    if (semicolon == NotFound) {
        return {};
    }
    const std::string_view body = text.substr(1, semicolon - 1);
    if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty()) {
            return {};
        }
        std::uint32_t value = 0;
        for (const char d : digits) {
            std::uint32_t digit = 0;
            if (IsAsciiDigit(d)) {
                digit = static_cast<std::uint32_t>(d - '0');
            } else if (hex && Lower(d) >= 'a' && Lower(d) <= 'f') {
                digit = static_cast<std::uint32_t>(Lower(d) - 'a' + 10);
            } else {
                return {};
            }
            // Past the last code point it stays past it, without overflow.
            value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
        }
        return {IsTextCharacter(value) ? value : 0xFFFD, semicolon + 1};
    }
    for (const auto& [name, value] : NamedEntities) {
        if (body == name) {
            return {value, semicolon + 1};
        }
    }
    return {};
}

class ParagraphReader {
  public:
    explicit ParagraphReader(std::string_view utf8) : text_(utf8) {}

    std::vector<std::string> Read() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '\r' || c == '\n') {
                EndParagraph();
                ++at_;
            } else if (c == '<' && Tag()) {
                continue;
            } else if (c == '&' && DecodeEntity()) {
                continue;
            } else {
                // The other control characters are dropped; every byte from
                // 0x80 up belongs to a valid UTF-8 character, as the codec
                // wrote it.
                const auto byte = static_cast<unsigned char>(c);
                if ((byte >= 0x20 && byte != 0x7F) || c == '\t') {
                    current_.push_back(c);
                }
                ++at_;
            }
        }
        EndParagraph();
        return std::move(paragraphs_);
    }

  private:
    // A tag, a comment or a declaration at '<': dropped, or a paragraph break
    // for a <br>. False when the '<' starts none of them and is plain text.
    bool Tag() {
        const std::size_t next = at_ + 1;
        if (next >= text_.size()) {
            return false;
        }
        if (StartsWithNoCase(text_, next, "!--")) {
            const std::size_t end = commentEnd_.From(text_, next + 3);
            if (end != NotFound) {
                at_ = end + 3;
                return true;
            }
        }
        const bool closing = text_[next] == '/';
        const std::size_t nameStart = closing ? next + 1 : next;
        const bool markup = (nameStart < text_.size() && IsAsciiLetter(text_[nameStart])) ||
                            (!closing && (text_[next] == '!' || text_[next] == '?'));
        if (!markup) {
            return false;
        }
        const std::size_t close = tagEnd_.From(text_, next);
        if (close == NotFound) {
            return false;
        }
        std::size_t nameEnd = nameStart;
        while (nameEnd < close && (IsAsciiLetter(text_[nameEnd]) || IsAsciiDigit(text_[nameEnd]))) {
            ++nameEnd;
        }
        std::string name;
        for (std::size_t k = nameStart; k < nameEnd; ++k) {
            name.push_back(Lower(text_[k]));
        }
        at_ = close + 1;
        if (name == "br") {
            EndParagraph();
        } else if (!closing && text_[close - 1] != '/' && (name == "script" || name == "style")) {
            // What such an element holds is code, never text. Without its end
            // tag only the tag itself goes, so that no text is lost.
            ForwardSearch& endTag = name == "script" ? scriptEnd_ : styleEnd_;
            const std::size_t end = endTag.From(text_, at_);
            if (end != NotFound) {
                const std::size_t endClose = tagEnd_.From(text_, end);
                at_ = endClose == NotFound ? text_.size() : endClose + 1;
            }
        }
        return true;
    }

    bool DecodeEntity() {
        const Entity entity = EntityAt(text_.substr(at_));
        if (entity.length == 0) {
            return false;
        }
        // A line break written as a number is a space: lines are the file's own.
        const bool lineBreak = entity.character == '\r' || entity.character == '\n';
        AppendUtf8(current_, lineBreak ? ' ' : entity.character);
        at_ += entity.length;
        return true;
    }

    void EndParagraph() {
        static constexpr std::array<std::string_view, 4> Spaces = {" ", "\t", "\xE3\x80\x80",
                                                                   "\xC2\xA0"};
        std::string_view p = current_;
        for (bool cut = true; cut && !p.empty();) {
            cut = false;
            for (const std::string_view space : Spaces) {
                if (p.starts_with(space)) {
                    p.remove_prefix(space.size());
                    cut = true;
                }
                if (p.ends_with(space)) {
                    p.remove_suffix(space.size());
                    cut = true;
                }
            }
        }
        if (!p.empty()) {
            paragraphs_.emplace_back(p);
        }
        current_.clear();
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string current_;
    std::vector<std::string> paragraphs_;
    ForwardSearch tagEnd_{">"};
    ForwardSearch commentEnd_{"-->"};
    ForwardSearch scriptEnd_{"</script"};
    ForwardSearch styleEnd_{"</style"};
};

}  // namespace

std::vector<std::string> ChapterParagraphs(std::string_view gbk) {
    const std::string utf8 = GbkToUtf8(gbk);
    return ParagraphReader(utf8).Read();
}

std::string OneLineText(std::string_view gbk) {
    std::string line;
    for (const std::string& part : ChapterParagraphs(gbk)) {
        if (!line.empty()) {
            line.push_back(' ');
        }
        line += part;
    }
    std::replace(line.begin(), line.end(), '\t', ' ');
    return line;
}

std::string XmlEscaped(std::string_view utf8) {
    std::string out;
    AppendXmlEscaped(out, utf8);
    return out;
}

void AppendXmlEscaped(std::string& out, std::string_view utf8) {
    out.reserve(out.size() + utf8.size() + utf8.size() / 8);
    while (!utf8.empty()) {
        const std::size_t special = utf8.find_first_of("&<>\"");
        out.append(utf8.substr(0, special));
        if (special == std::string_view::npos) {
            return;
        }
        switch (utf8[special]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += "&quot;";
        }
        utf8.remove_prefix(special + 1);
    }
}
