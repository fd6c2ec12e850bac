// TextBetween is a plain search over GBK bytes; AllTextsBetween goes through
// the pattern engine, so only the nine characters EscapeForPattern escapes are
// literal in its markers. Markers that the engine would read as plain
// characters and full stops (as all of the site's are) are cut without it, by
// a scan that finds what the engine would find: compiling a pattern costs more
// than the scan of a book's index page.
#include "text/text_between.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/regex_matcher.h"

namespace {

Text ResolveQuotes(std::string_view marker) {
    return ReplaceText(marker, QuotePlaceholder, "\"", 1, Unlimited, true);
}

unsigned char FoldAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// One character of a marker as the pattern engine reads it: itself (ASCII
// letters without case, a double-byte character exactly), or, for a full
// stop, any character but a line feed.
struct MarkerChar {
    enum class Kind { Ascii, Double, LoneLead, Any };
    Kind kind = Kind::Any;
    unsigned char first = 0;  // folded when ASCII
    unsigned char second = 0;
};

// The characters of an escaped marker, when the engine reads each of them as
// a character or as a full stop; false for a marker that holds more pattern
// (^ $ | a backslash before a letter or digit, ...) or nothing.
bool PlainChars(std::string_view escaped, std::vector<MarkerChar>& chars) {
    using Kind = MarkerChar::Kind;
    const auto* p = reinterpret_cast<const unsigned char*>(escaped.data());
    const std::size_t n = escaped.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c >= 0x80) {
            if (i + 1 < n) {
                chars.push_back({Kind::Double, c, p[i + 1]});
                i += 2;
            } else {
                chars.push_back({Kind::LoneLead, c});
                ++i;
            }
        } else if (c == '\\') {
            // Before any ASCII character but a letter or digit, a backslash
            // makes it literal.
            if (i + 1 >= n || p[i + 1] >= 0x80 || std::isalnum(p[i + 1]) != 0) {
                return false;
            }
            chars.push_back({Kind::Ascii, FoldAscii(p[i + 1])});
            i += 2;
        } else if (c == '.') {
            chars.push_back({Kind::Any});
            ++i;
        } else if (std::strchr("^$|()[]{}?*+", c) != nullptr) {
            return false;
        } else {
            chars.push_back({Kind::Ascii, FoldAscii(c)});
            ++i;
        }
    }
    return !chars.empty();
}

// Scans a GBK text by characters, as the engine's code units see it.
class CharScan {
  public:
    CharScan(std::string_view text, const std::stop_token& stop)
        : p_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()), stop_(stop) {}

    // Bytes of the character that starts at i: a lead byte with a byte after
    // it starts a double-byte character.
    std::size_t Length(std::size_t i) const { return p_[i] >= 0x80 && i + 1 < n_ ? 2 : 1; }

    // Where marker ends when it begins at the character start i; npos when it
    // does not begin there.
    std::size_t MatchAt(const std::vector<MarkerChar>& marker, std::size_t i) const {
        using Kind = MarkerChar::Kind;
        for (const MarkerChar& c : marker) {
            if (i >= n_) {
                return Npos;
            }
            const unsigned char b = p_[i];
            switch (c.kind) {
                case Kind::Ascii:
                    if (b >= 0x80 || FoldAscii(b) != c.first) {
                        return Npos;
                    }
                    ++i;
                    break;
                case Kind::Any:
                    if (b == '\n') {
                        return Npos;
                    }
                    i += Length(i);
                    break;
                case Kind::Double:
                    if (b != c.first || i + 1 >= n_ || p_[i + 1] != c.second) {
                        return Npos;
                    }
                    i += 2;
                    break;
                case Kind::LoneLead:
                    if (b != c.first || i + 1 != n_) {
                        return Npos;
                    }
                    ++i;
                    break;
            }
        }
        return i;
    }

    // The first character start at or after from where marker begins; npos
    // when none, or when the stop came. The marker begins with an ASCII
    // character, whose bytes are looked for first.
    std::size_t Find(const std::vector<MarkerChar>& marker, std::size_t from) {
        const unsigned char lower = marker.front().first;
        const unsigned char upper =
            lower >= 'a' && lower <= 'z' ? static_cast<unsigned char>(lower - 'a' + 'A') : lower;
        for (std::size_t at = from; !StopDue(at);) {
            at = std::min(Next(lower, nextLower_, at), Next(upper, nextUpper_, at));
            if (at >= n_) {
                break;
            }
            if (Starts(at) && MatchAt(marker, at) != Npos) {
                return at;
            }
            ++at;
        }
        return Npos;
    }

    // The first character start at or after from where marker begins, trying
    // each character in turn (an item is short); npos when none, or when the
    // stop came.
    std::size_t FindNear(const std::vector<MarkerChar>& marker, std::size_t from) {
        for (std::size_t i = from; i < n_ && !StopDue(i); i += Length(i)) {
            if (MatchAt(marker, i) != Npos) {
                return i;
            }
        }
        return Npos;
    }

    static constexpr std::size_t Npos = std::string_view::npos;

  private:
    // The next byte b at or after i; next remembers the last answer, so that
    // no stretch of the text is searched twice.
    std::size_t Next(unsigned char b, std::size_t& next, std::size_t i) const {
        if (i >= n_) {
            return n_;
        }
        if (next == Npos || next < i) {
            const void* found = std::memchr(p_ + i, b, n_ - i);
            next = found == nullptr
                       ? n_
                       : static_cast<std::size_t>(static_cast<const unsigned char*>(found) - p_);
        }
        return next;
    }

    // Whether a character starts at i. The byte after an ASCII byte always
    // starts one (the ASCII byte was a character or the second byte of one);
    // after a run of bytes of 0x80 and above, which pair up from its start,
    // only when the run is even.
    bool Starts(std::size_t i) const {
        std::size_t run = 0;
        while (run < i && p_[i - run - 1] >= 0x80) {
            ++run;
        }
        return run % 2 == 0;
    }

    // Looks at the stop request once for each megabyte the scan gets further.
    bool StopDue(std::size_t i) {
        if (i < nextStopCheck_) {
            return false;
        }
        nextStopCheck_ = i + (std::size_t{1} << 20);
        return stop_.stop_requested();
    }

    const unsigned char* p_;
    std::size_t n_;
    const std::stop_token& stop_;
    std::size_t nextLower_ = Npos;
    std::size_t nextUpper_ = Npos;
    std::size_t nextStopCheck_ = std::size_t{1} << 20;
};

// Cuts the items as the engine would for the pattern left + a lazy group +
// right, when both escaped markers are plain and begin with an ASCII character; false
// (and list untouched) otherwise.
bool CutPlain(std::string_view text, std::string_view left, std::string_view right, TextList& list,
              const std::stop_token& stop) {
    std::vector<MarkerChar> l;
    std::vector<MarkerChar> r;
    if (!PlainChars(left, l) || !PlainChars(right, r) ||
        l.front().kind != MarkerChar::Kind::Ascii) {
        return false;
    }
    CharScan scan(text, stop);
    std::size_t from = 0;
    while (!stop.stop_requested()) {
        // The leftmost left marker with a right marker after it: when the
        // first left marker has none, no later one has.
        const std::size_t leftAt = scan.Find(l, from);
        if (leftAt == CharScan::Npos) {
            break;
        }
        const std::size_t itemBegin = scan.MatchAt(l, leftAt);
        const std::size_t rightAt = scan.FindNear(r, itemBegin);
        if (rightAt == CharScan::Npos) {
            break;
        }
        list.Append(Text(text.substr(itemBegin, rightAt - itemBegin)));
        from = scan.MatchAt(r, rightAt);
    }
    return true;
}

}  // namespace

Text TextBetween(std::string_view text, std::string_view left, std::string_view right, int start,
                 bool caseSensitive) {
    const Text l = ResolveQuotes(left);
    const Text r = ResolveQuotes(right);
    const int leftPos = FindText(text, l, start, !caseSensitive);
    if (leftPos == -1) {
        return {};
    }
    const int d = leftPos + TextLength(l);
    const int rightPos = FindText(text, r, d, !caseSensitive);
    if (rightPos == -1) {
        return {};
    }
    return TextMid(text, d, rightPos - d);
}

Text ReplacePairs(std::string_view text, std::initializer_list<ReplacePair> pairs) {
    Text out(text);
    for (const ReplacePair& pair : pairs) {
        if (!pair.find.empty()) {
            out = ReplaceText(out, pair.find, pair.replacement, 1, Unlimited, false);
        }
    }
    return out;
}

Text EscapeForPattern(std::string_view marker) {
    const Text first = ReplacePairs(
        marker, {{"?", "\\?"}, {"*", "\\*"}, {"+", "\\+"}, {"[", "\\["}, {"]", "\\]"}});
    return ReplacePairs(
        first, {{"(", "\\("}, {")", "\\)"}, {"{", "\\{"}, {"}", "\\}"}, {QuotePlaceholder, "\""}});
}

void AllTextsBetween(std::string_view text, std::string_view left, std::string_view right,
                     TextList& list) {
    AllTextsBetween(text, left, right, list, std::stop_token());
}

void AllTextsBetween(std::string_view text, std::string_view left, std::string_view right,
                     TextList& list, const std::stop_token& stop) {
    list.Clear();
    const Text escapedLeft = EscapeForPattern(left);
    const Text escapedRight = EscapeForPattern(right);
    if (CutPlain(text, escapedLeft, escapedRight, list, stop)) {
        return;
    }
    RegexMatcher matcher;
    const Text pattern = JoinTexts({escapedLeft, "([\\s|\\S]*?)", escapedRight});
    matcher.Search(pattern, text, stop);
    const int count = matcher.MatchCount();
    for (int i = 1; i <= count; ++i) {
        list.Append(matcher.SubMatchText(i, 1));
    }
}
