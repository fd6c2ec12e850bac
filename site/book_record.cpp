// Reading and writing the record of a book. The record is built and read as
// GBK with its escapes, and crosses to UTF-8 in one conversion of the whole
// text: an escape is ASCII, and no GBK trail byte is a tab or a line end, so
// the fields and lines are where they were.
#include "site/book_record.h"

#include <charconv>

#include "text/codec.h"

namespace {

constexpr std::string_view RecordName = ".book-record";
constexpr std::string_view Header = "novel-downloader book record 1";
// Far beyond any book's record (10,000 chapters take about 600 KB); a bigger
// file is no record of ours.
constexpr std::size_t MaxRecordBytes = 64u << 20;
// No index page lists more chapters than this.
constexpr int MostChapters = 10'000'000;

constexpr char HexDigits[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, std::string_view gbk) {
    for (std::size_t i = 0; i < gbk.size();) {
        const auto c = static_cast<unsigned char>(gbk[i]);
        if (IsLeadByte(c) && i + 1 < gbk.size() &&
            IsGbkPair(c, static_cast<unsigned char>(gbk[i + 1]))) {
            out.append(gbk.substr(i, 2));
            i += 2;
            continue;
        }
        ++i;
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    out += "\\x";
                    out += HexDigits[c >> 4];
                    out += HexDigits[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The field's GBK text; false on an escape this format does not write.
bool Unescape(std::string_view field, Text& out) {
    out.clear();
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size();) {
        const auto c = static_cast<unsigned char>(field[i]);
        // A trail byte may be 0x5C: a character is copied whole.
        if (IsLeadByte(c) && i + 1 < field.size()) {
            out.append(field.substr(i, 2));
            i += 2;
            continue;
        }
        if (c != '\\') {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (i + 1 >= field.size()) {
            return false;
        }
        const char kind = field[i + 1];
        i += 2;
        switch (kind) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 'x': {
                const int high = i + 1 < field.size() ? HexValue(field[i]) : -1;
                const int low = high >= 0 ? HexValue(field[i + 1]) : -1;
                if (low < 0 || (high == 0 && low == 0)) {
                    return false;  // a Text holds no zero byte
                }
                out += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

// The fields of a line, split at its tabs.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// A count or position in plain decimal digits, 0 to MostChapters.
bool ReadNumber(std::string_view digits, int& value) {
    if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) {
        return false;
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && value >= 0 &&
           value <= MostChapters;
}

// A name the download job could have given a chapter file: one harmless
// path component ending in ".txt".
bool IsChapterFileName(const Text& name) {
    return name.size() > 4 && name.ends_with(".txt") && SafeName(name) == name;
}

class RecordParser {
  public:
    explicit RecordParser(BookRecord& record) : record_(record) {}

    // One whole line (without its LF); false when it breaks the format.
    bool Line(std::string_view line) {
        ++lineNumber_;
        if (lineNumber_ == 1) {
            return line == Header;
        }
        const std::vector<std::string_view> fields = Fields(line);
        if (lineNumber_ == 2) {
            return BookLine(fields);
        }
        if (static_cast<int>(record_.chapters.size()) < chapters_) {
            return ChapterLine(fields);
        }
        return SavedLine(fields);
    }

    // Every line the header and the book line announce is there.
    bool Whole() const {
        return lineNumber_ >= 2 && static_cast<int>(record_.chapters.size()) == chapters_;
    }
    int SavedLines() const { return savedLines_; }

  private:
    bool BookLine(const std::vector<std::string_view>& fields) {
        return fields.size() == 6 && fields[0] == "book" && Unescape(fields[1], record_.bookId) &&
               Unescape(fields[2], record_.name) && Unescape(fields[3], record_.author) &&
               Unescape(fields[4], record_.bookHost) && ReadNumber(fields[5], chapters_);
    }

    bool ChapterLine(const std::vector<std::string_view>& fields) {
        RecordedChapter chapter;
        if (fields.size() != 4 || fields[0] != "chapter" || !Unescape(fields[1], chapter.id) ||
            !Unescape(fields[2], chapter.title) || !Unescape(fields[3], chapter.fileName) ||
            (!chapter.fileName.empty() && !IsChapterFileName(chapter.fileName))) {
            return false;
        }
        record_.chapters.push_back(std::move(chapter));
        return true;
    }

    bool SavedLine(const std::vector<std::string_view>& fields) {
        int position = 0;
        Text fileName;
        if (fields.size() != 3 || fields[0] != "saved" || !ReadNumber(fields[1], position) ||
            position < 1 || position > chapters_ || !Unescape(fields[2], fileName) ||
            !IsChapterFileName(fileName)) {
            return false;
        }
        record_.chapters[static_cast<std::size_t>(position - 1)].fileName = std::move(fileName);
        ++savedLines_;
        return true;
    }

    BookRecord& record_;
    int lineNumber_ = 0;
    int chapters_ = 0;
    int savedLines_ = 0;
};

std::string SavedLineText(int position, std::string_view fileName) {
    std::string line = "saved\t" + std::to_string(position) + "\t";
    AppendEscaped(line, fileName);
    line += '\n';
    return GbkToUtf8(line);
}

}  // namespace

Text BookRecordPath(std::string_view bookFolder) {
    return JoinTexts({bookFolder, "\\", RecordName});
}

RecordRead ReadBookRecord(std::string_view bookFolder, BookRecord& record, int* savedLines) {
    record = BookRecord();
    if (savedLines != nullptr) {
        *savedLines = 0;
    }
    const Text path = BookRecordPath(bookFolder);
    std::string utf8;
    if (!ReadWholeFile(path, utf8, MaxRecordBytes)) {
        return FileExists(path) ? RecordRead::Untrusted : RecordRead::Missing;
    }
    // A last line without its LF was cut short: as if never written.
    utf8.resize(utf8.rfind('\n') == std::string::npos ? 0 : utf8.rfind('\n') + 1);
    if (!IsValidUtf8(utf8)) {
        return RecordRead::Untrusted;
    }
    const Text gbk = Utf8ToGbk(utf8);
    BookRecord read;
    RecordParser parser(read);
    std::string_view rest = gbk;
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
        if (!parser.Line(rest.substr(0, end))) {
            return RecordRead::Untrusted;
        }
        rest.remove_prefix(end + 1);
    }
    if (!parser.Whole()) {
        return RecordRead::Untrusted;
    }
    record = std::move(read);
    if (savedLines != nullptr) {
        *savedLines = parser.SavedLines();
    }
    return RecordRead::Trusted;
}

std::string BookRecordText(const BookRecord& record) {
    std::string gbk(Header);
    gbk += "\nbook\t";
    for (const Text* field : {&record.bookId, &record.name, &record.author, &record.bookHost}) {
        AppendEscaped(gbk, *field);
        gbk += '\t';
    }
    gbk += std::to_string(record.chapters.size());
    gbk += '\n';
    for (const RecordedChapter& chapter : record.chapters) {
        gbk += "chapter\t";
        AppendEscaped(gbk, chapter.id);
        gbk += '\t';
        AppendEscaped(gbk, chapter.title);
        gbk += '\t';
        AppendEscaped(gbk, chapter.fileName);
        gbk += '\n';
    }
    // Every byte that is no GBK character is escaped by now: the conversion
    // is exact.
    return GbkToUtf8(gbk);
}

BookRecordWriter::~BookRecordWriter() {
    CloseFile(file_);
}

bool BookRecordWriter::Begin(std::string_view bookFolder, const BookRecord& record) {
    CloseFile(file_);
    file_ = InvalidFile;
    const Text path = BookRecordPath(bookFolder);
    if (!ReplaceFileWhole(path, BookRecordText(record))) {
        return false;
    }
    file_ = OpenFileToAppend(path);
    return file_ != InvalidFile;
}

bool BookRecordWriter::Saved(int position, std::string_view fileName) {
    // One write of one short line: a kill comes before it or after it.
    return file_ != InvalidFile && WriteToFile(file_, SavedLineText(position, fileName));
}
