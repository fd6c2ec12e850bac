// The record of a book: what is written reads back byte for byte, a line is
// appended per chapter saved, a torn last line is left out, and a record
// that does not read as one is untrusted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "site/book_record.h"
#include "tests/support/sandbox.h"
#include "text/codec.h"
#include "text/files.h"

namespace fs = std::filesystem;

namespace {

class BookRecordTest : public ::testing::Test {
  protected:
    std::string ReadRecordFile() const {
        std::ifstream in(folder_ / ".book-record", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void WriteRecordFile(const std::string& utf8) const {
        std::ofstream(folder_ / ".book-record", std::ios::binary) << utf8;
    }
    void AppendRecordFile(const std::string& utf8) const {
        std::ofstream(folder_ / ".book-record", std::ios::binary | std::ios::app) << utf8;
    }
    RecordRead Read(BookRecord& record, int* saved = nullptr) const {
        return ReadBookRecord(gbkFolder_, record, saved);
    }

    // Three chapters, the second linked twice as a site's index may link it.
    static BookRecord Small() {
        return {.bookId = "1001",
                .name = Gbk("《书》"),
                .author = Gbk("作者"),
                .bookHost = "www.hxnovel.test",
                .chapters = {{"11", Gbk("第一章"), Gbk("第一章.txt")},
                             {"12", Gbk("第二章"), ""},
                             {"12", Gbk("第二章"), ""}}};
    }

    const Sandbox sandbox_{std::string("book_record_test_") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    const fs::path folder_ = sandbox_.Folder(u8"《书》");
    const Text gbkFolder_ = Utf8ToGbk(folder_.string());
};

bool operator==(const RecordedChapter& a, const RecordedChapter& b) {
    return a.id == b.id && a.title == b.title && a.fileName == b.fileName;
}

void ExpectSame(const BookRecord& a, const BookRecord& b) {
    EXPECT_EQ(a.bookId, b.bookId);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.author, b.author);
    EXPECT_EQ(a.bookHost, b.bookHost);
    ASSERT_EQ(a.chapters.size(), b.chapters.size());
    for (std::size_t i = 0; i < a.chapters.size(); ++i) {
        EXPECT_TRUE(a.chapters[i] == b.chapters[i]) << "chapter " << i + 1;
    }
}

// What the site may put in a title comes back byte for byte: tabs, line
// ends, backslashes, control characters, a character whose trail byte is
// '\' (淺), bytes that are no GBK character; and the file reads as UTF-8
// text, one line per chapter.
TEST_F(BookRecordTest, WhatIsWrittenReadsBackByteForByte) {
    BookRecord record = Small();
    record.name = Gbk("《坏字节") + "\x81\x20" + Gbk("测试》");
    record.author = "a\\b\tc";
    record.chapters.push_back({"13", Gbk("第四章 控制") + "\x01\x1F\t\x7F" + "\r\n" + Gbk("换行"),
                               Gbk("第四章 控制__.txt")});
    record.chapters.push_back({"14\\x41", Gbk("第五章 ") + "\x9C\x5C" + "\xFF\xFF\x80", ""});
    record.chapters.push_back({"", "", ""});

    BookRecordWriter writer;
    ASSERT_TRUE(writer.Begin(gbkFolder_, record));
    BookRecord read;
    int saved = -1;
    ASSERT_EQ(Read(read, &saved), RecordRead::Trusted);
    ExpectSame(read, record);
    EXPECT_EQ(saved, 0);

    const std::string text = ReadRecordFile();
    EXPECT_TRUE(IsValidUtf8(text));
    EXPECT_TRUE(
        text.starts_with("novel-downloader book record 1\nbook\t1001\t《坏字节\\x81 测试》\t"))
        << text;
    EXPECT_NE(text.find("chapter\t14\\\\x41\t第五章 淺\\xFF\\xFF\\x80\t\n"), std::string::npos)
        << text;
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
              2 + record.chapters.size());
    // Written whole under its name: no temporary file beside it.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::set<std::string>{".book-record"});
}

// A chapter saved costs one line at the end of the file, whatever came
// before; the last line for a position counts. A line cut short by a kill is
// left out; the lines before it count.
TEST_F(BookRecordTest, SavedChaptersAreAppendedAndATornLineIsLeftOut) {
    BookRecordWriter writer;
    ASSERT_TRUE(writer.Begin(gbkFolder_, Small()));
    const std::string whole = ReadRecordFile();
    ASSERT_TRUE(writer.Saved(3, Gbk("第二章_1700000000000.txt")));
    ASSERT_TRUE(writer.Saved(2, Gbk("第二章.txt")));
    const std::string appended = ReadRecordFile();
    EXPECT_EQ(appended, whole + "saved\t3\t第二章_1700000000000.txt\nsaved\t2\t第二章.txt\n");

    AppendRecordFile("saved\t1\tothe");  // torn
    BookRecord read;
    int saved = 0;
    ASSERT_EQ(Read(read, &saved), RecordRead::Trusted);
    EXPECT_EQ(saved, 2);
    ASSERT_EQ(read.chapters.size(), 3u);
    EXPECT_EQ(read.chapters[0].fileName, Gbk("第一章.txt"));
    EXPECT_EQ(read.chapters[1].fileName, Gbk("第二章.txt"));
    EXPECT_EQ(read.chapters[2].fileName, Gbk("第二章_1700000000000.txt"));

    // A record written whole again starts from what it is given.
    BookRecord folded = read;
    ASSERT_TRUE(writer.Begin(gbkFolder_, folded));
    ASSERT_EQ(Read(read, &saved), RecordRead::Trusted);
    EXPECT_EQ(saved, 0);
    ExpectSame(read, folded);
}

TEST_F(BookRecordTest, ARecordThatDoesNotReadAsOneIsUntrusted) {
    BookRecord read;
    EXPECT_EQ(Read(read), RecordRead::Missing);

    const std::string header = "novel-downloader book record 1\n";
    const std::string book = "book\t1\t《书》\t作者\twww.hxnovel.test\t2\n";
    const std::string chapters = "chapter\t11\t第一章\t第一章.txt\nchapter\t12\t第二章\t\n";
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"a later version", "novel-downloader book record 2\n" + book + chapters},
        {"no header", book + chapters},
        {"fewer chapter lines than the book line says", header + book + "chapter\t11\t第一章\t\n"},
        {"a chapter line short of a field",
         header + book + "chapter\t11\t第一章\nchapter\t12\t第二章\t\n"},
        {"an unknown line", header + book + chapters + "note\thello\n"},
        {"a blank line", header + book + chapters + "\n"},
        {"an escape this format does not write",
         header + book + "chapter\t11\t第\\q章\t\nchapter\t12\t第二章\t\n"},
        {"an escape of a zero byte",
         header + book + "chapter\t11\t\\x00\t\nchapter\t12\t第二章\t\n"},
        {"position 0", header + book + chapters + "saved\t0\ta.txt\n"},
        {"a position past the list", header + book + chapters + "saved\t3\ta.txt\n"},
        {"a file outside the folder", header + book + chapters + "saved\t2\t../a.txt\n"},
        {"a file in a subfolder",
         header + book + "chapter\t11\t第一章\tx/第一章.txt\nchapter\t12\t第二章\t\n"},
        {"a backslash in a file name", header + book + chapters + "saved\t2\ta\\\\b.txt\n"},
        {"a file that is no chapter file", header + book + chapters + "saved\t2\tnotes.doc\n"},
        {"bytes that are no UTF-8", header + book + chapters + "saved\t2\t\xFF\xFE.txt\n"},
        {"a negative count", header + "book\t1\t《书》\t作者\th\t-2\n" + chapters},
    };
    for (const auto& [what, text] : cases) {
        WriteRecordFile(text);
        EXPECT_EQ(Read(read), RecordRead::Untrusted) << what;
        EXPECT_TRUE(read.chapters.empty()) << what;
    }
    WriteRecordFile(header + book + chapters);
    EXPECT_EQ(Read(read), RecordRead::Trusted);
    fs::remove(folder_ / ".book-record");
    fs::create_directory(folder_ / ".book-record");
    EXPECT_EQ(Read(read), RecordRead::Untrusted) << "a folder in its place";
}

}  // namespace
