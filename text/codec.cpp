// GBK <-> UTF-8 through glibc iconv ("CP936"). The walk follows the program's
// own character rule (a byte of 0x80 or above leads a two-byte character), so
// the codec and the text operations always agree on where characters are.
#include "text/codec.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

class Iconv {
  public:
    Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) {
            iconv_close(handle_);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of in as it can and appends it to out; returns the
    // number of input bytes consumed and leaves errno as iconv left it.
    std::size_t Convert(std::string_view in, std::string& out) {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // a fresh start
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        std::array<char, 4096> buffer;
        errno = 0;
        while (srcLeft > 0) {
            char* dst = buffer.data();
            std::size_t dstLeft = buffer.size();
            const std::size_t rc = iconv(handle_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer.data(), buffer.size() - dstLeft);
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                break;
            }
        }
        return in.size() - srcLeft;
    }

  private:
    iconv_t handle_;
};

// Which lead/trail pairs code page 936 defines, read once from iconv.
const std::bitset<65536>& DefinedPairs() {
    static std::bitset<65536> pairs;
    static std::once_flag once;
    std::call_once(once, [] {
        Iconv cd("UTF-8", "CP936");
        if (!cd.ok()) {
            return;
        }
        std::string out;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) {
                    continue;
                }
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                out.clear();
                if (cd.Convert(std::string_view(pair, 2), out) == 2 && !out.empty()) {
                    pairs.set(lead * 256 + trail);
                }
            }
        }
    });
    return pairs;
}

constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD

// One converter each way per thread, opened at its first use: opening one
// costs more than converting a cell's text.
Iconv& ToUtf8() {
    thread_local Iconv cd("UTF-8", "CP936");
    return cd;
}

Iconv& ToGbk() {
    thread_local Iconv cd("CP936", "UTF-8");
    return cd;
}

// Bytes in a broken or unwritable UTF-8 sequence starting at text[0].
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto c = static_cast<unsigned char>(text[0]);
    std::size_t skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    for (std::size_t k = 1; k < skip; ++k) {
        if (k >= text.size() || (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) {
            return k;
        }
    }
    return std::min(skip, text.size());
}

// Converts in whole: what cd cannot convert becomes one '?' per sequence of
// skip bytes.
std::string ConvertLossy(Iconv& cd, std::string_view in, std::size_t (*skip)(std::string_view)) {
    std::string out;
    out.reserve(in.size());
    while (cd.ok() && !in.empty()) {
        in.remove_prefix(cd.Convert(in, out));
        if (in.empty()) {
            break;
        }
        out.push_back('?');
        in.remove_prefix(skip(in));
    }
    return out;
}

// The locale's character set, the C and POSIX locales' ASCII read as UTF-8.
std::string LocaleCharset() {
    const char* charset = ::nl_langinfo(CODESET);
    if (charset == nullptr || charset[0] == '\0' || std::strcmp(charset, "ANSI_X3.4-1968") == 0 ||
        std::strcmp(charset, "ASCII") == 0) {
        return "UTF-8";
    }
    return charset;
}

bool IsUtf8(const std::string& charset) {
    return charset == "UTF-8" || charset == "utf8" || charset == "UTF8";
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t extra = c < 0x80                ? 0
                                  : c >= 0xC2 && c < 0xE0 ? 1
                                  : c >= 0xE0 && c < 0xF0 ? 2
                                  : c >= 0xF0 && c < 0xF5 ? 3
                                                          : 4;
        if (extra == 4 || i + extra >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

bool IsGbkPair(unsigned char lead, unsigned char trail) {
    return DefinedPairs().test(lead * 256u + trail);
}

std::string GbkToUtf8(std::string_view gbk) {
    if (IsAscii(gbk)) {
        return std::string(gbk);
    }
    std::string out;
    out.reserve(gbk.size() * 3 / 2);
    Iconv& cd = ToUtf8();
    std::size_t runStart = 0;  // start of the run of valid characters not yet converted
    auto flush = [&](std::size_t end) {
        if (end > runStart && cd.ok()) {
            cd.Convert(gbk.substr(runStart, end - runStart), out);
        }
    };
    std::size_t i = 0;
    while (i < gbk.size()) {
        const auto c = static_cast<unsigned char>(gbk[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 < gbk.size() && IsGbkPair(c, static_cast<unsigned char>(gbk[i + 1]))) {
            i += 2;
            continue;
        }
        flush(i);
        out.append(Replacement);
        ++i;
        runStart = i;
    }
    flush(gbk.size());
    return out;
}

Text Utf8ToGbk(std::string_view utf8) {
    if (IsAscii(utf8)) {
        // GBK text holds no zero byte.
        Text out(utf8);
        std::erase(out, '\0');
        return out;
    }
    Text out;
    out.reserve(utf8.size());
    Iconv& cd = ToGbk();
    if (!cd.ok()) {
        return out;
    }
    while (!utf8.empty()) {
        const std::size_t used = cd.Convert(utf8, out);
        utf8.remove_prefix(used);
        if (utf8.empty()) {
            break;
        }
        // A character GBK cannot write, or a broken UTF-8 sequence: one '?'
        // for the whole sequence.
        out.push_back('?');
        utf8.remove_prefix(Utf8SequenceLength(utf8));
    }
    // GBK text holds no zero byte.
    std::erase(out, '\0');
    return out;
}

std::string GbkToLocale(std::string_view gbk) {
    const std::string utf8 = GbkToUtf8(gbk);
    const std::string charset = LocaleCharset();
    if (IsUtf8(charset) || IsAscii(utf8)) {
        return utf8;
    }
    Iconv cd(charset.c_str(), "UTF-8");
    return ConvertLossy(cd, utf8, Utf8SequenceLength);
}

Text LocaleToGbk(std::string_view text) {
    const std::string charset = LocaleCharset();
    if (IsUtf8(charset) || IsAscii(text)) {
        return Utf8ToGbk(text);
    }
    Iconv cd("UTF-8", charset.c_str());
    return Utf8ToGbk(ConvertLossy(cd, text, [](std::string_view) -> std::size_t { return 1; }));
}
