// Exports of small books written by hand and of sample-site books saved as a
// download saves them: the bytes of a text export, the documents inside an
// EPUB, 繁體, missing chapters, and exports cut short, which leave nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "saved_book.h"
#include "site/book_export.h"
#include "site/book_identifier.h"
#include "site/traditional_chinese.h"
#include "tests/support/sandbox.h"
#include "text/codec.h"
#include "text/files.h"
#include "zip_entries.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes, with no line-ending translation.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool Holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

class BookExportTest : public ::testing::Test {
  protected:
    // A GBK path in the sandbox, as the file layer takes it.
    Text InSandbox(std::string_view utf8Name) const {
        // The file layer takes GBK paths with '\\' between parts. This builds one from the sandbox
        // root and a UTF-8 name, and Native turns it back into a path for std::filesystem.
        return JoinTexts({Utf8ToGbk(root_.string()), "\\", Gbk(utf8Name)});
    }
    fs::path Native(const Text& path) const { return fs::path(NativePath(path)); }
    // Lists everything under the sandbox, recursively, relative to the root. Comparing before and
    // after shows that an export left no extra file, not even inside a folder.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            names.insert(fs::relative(entry.path(), root_).string());
        }
        return names;
    }
    // Three chapters: the first holds what a site's text may carry, the
    // second was listed and never saved, the third's file is gone.
    BookToExport SmallBook() const {
        // The first chapter's file has HTML entities, tags, a script, a byte 0xFF that GBK cannot
        // decode, and CRLF lines indented with four spaces.
        const Text first = InSandbox("第一章.txt");
        WriteWholeFile(first,
                       TextToBytes("    " + Gbk("甲&amp;乙&nbsp;&lt;丙&gt;&#20320;&#x597D;") +
                                   "\r\n    " + Gbk("上<br/>下<script>alert('x')</script>") +
                                   "\r\n    " + Gbk("乱") + "\xFF" + Gbk("码") + "\r\n"));
        // bookHost and bookId are the inputs from which the EPUB identifier is made.
        return {.bookId = "1001",
                .name = Gbk("《小书》"),
                .author = Gbk("某人"),
                .bookHost = "www.hxnovel.test",
                .chapters = {{Gbk("第一章 <开始>"), first},
                             {Gbk("第二章 未存"), {}},
                             {Gbk("第三章 已删"), InSandbox("第三章.txt")}}};
    }

    const Sandbox sandbox_{std::string("book_export_test_") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    const fs::path root_ = sandbox_.Root();
};

TEST_F(BookExportTest, TextExportBytes) {
    const BookToExport book = SmallBook();
    const Text target = InSandbox("《小书》.txt");
    std::vector<std::pair<int, int>> progress;
    const ExportResult result =
        ExportBook(book, {.format = ExportFormat::Text, .target = target},
                   [&](int done, int total) { progress.emplace_back(done, total); });
    EXPECT_EQ(result.status, ExportStatus::Done);
    // Two chapters are missing, the second and the third. Progress is still reported for every
    // chapter, once each, from 1 of 3 to 3 of 3.
    EXPECT_EQ(result.missingChapters, 2);
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    // The book name comes first, then the author line, then a blank line before each chapter. In
    // the text, entities are decoded, &nbsp; becomes U+00A0, <br/> starts a new line, and the
    // script is removed along with its content. Each four-space indent becomes two ideographic
    // spaces, the bad byte becomes U+FFFD, and lines end with LF.
    EXPECT_EQ(ReadAll(Native(target)),
              "《小书》\n"
              "作者：某人\n"
              "\n"
              "第一章 <开始>\n"
              "　　甲&乙\u00A0<丙>你好\n"
              "　　上\n"
              "　　下\n"
              "　　乱\uFFFD码\n"
              "\n"
              "第二章 未存\n"
              "　　（本章缺失）\n"
              "\n"
              "第三章 已删\n"
              "　　（本章缺失）\n");
    EXPECT_EQ(ExportEndText(result), Gbk("导出完成（缺2章）"));
}

TEST_F(BookExportTest, EpubDocuments) {
    const BookToExport book = SmallBook();
    const Text target = InSandbox("《小书》.epub");
    const ExportResult result = ExportBook(book, {.format = ExportFormat::Epub, .target = target});
    EXPECT_EQ(result.status, ExportStatus::Done);
    EXPECT_EQ(result.missingChapters, 2);
    // The written EPUB gets permissions 0644.
    EXPECT_EQ(fs::status(Native(target)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);

    const std::vector<ZipEntry> entries = ZipEntries(Native(target).string());
    std::vector<std::string> names;
    for (const ZipEntry& entry : entries) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "mimetype", "META-INF/container.xml", "OEBPS/content.opf",
                         "OEBPS/nav.xhtml", "OEBPS/style.css", "OEBPS/title.xhtml",
                         "OEBPS/c00001.xhtml", "OEBPS/c00002.xhtml", "OEBPS/c00003.xhtml"}));
    ASSERT_FALSE(entries.empty());
    // The mimetype entry comes first and is stored uncompressed, as the EPUB container format
    // requires.
    EXPECT_TRUE(entries[0].stored);
    EXPECT_EQ(entries[0].bytes, "application/epub+zip");

    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE html>\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"zh-CN\" xml:lang=\"zh-CN\">\n"
        "<head>\n";
    const std::string style = "<link rel=\"stylesheet\" href=\"style.css\"/>\n";
    // In the XHTML, the decoded text is escaped again: '&' becomes &amp; and '<' becomes &lt;, in
    // the title, the heading and the paragraphs. Each line of text becomes its own <p>.
    EXPECT_EQ(EntryBytes(entries, "OEBPS/c00001.xhtml"),
              head + "<title>第一章 &lt;开始&gt;</title>\n" + style +
                  "</head>\n"
                  "<body>\n"
                  "<h2>第一章 &lt;开始&gt;</h2>\n"
                  "<p>甲&amp;乙\u00A0&lt;丙&gt;你好</p>\n"
                  "<p>上</p>\n"
                  "<p>下</p>\n"
                  "<p>乱\uFFFD码</p>\n"
                  "</body>\n"
                  "</html>\n");
    EXPECT_EQ(EntryBytes(entries, "OEBPS/c00002.xhtml"),
              head + "<title>第二章 未存</title>\n" + style +
                  "</head>\n<body>\n<h2>第二章 未存</h2>\n<p>（本章缺失）</p>\n</body>\n</html>\n");
    EXPECT_TRUE(Holds(EntryBytes(entries, "OEBPS/c00003.xhtml"), "<p>（本章缺失）</p>"));

    const std::string nav = EntryBytes(entries, "OEBPS/nav.xhtml");
    EXPECT_TRUE(Holds(nav,
                      "<ol>\n"
                      "<li><a href=\"c00001.xhtml\">第一章 &lt;开始&gt;</a></li>\n"
                      "<li><a href=\"c00002.xhtml\">第二章 未存</a></li>\n"
                      "<li><a href=\"c00003.xhtml\">第三章 已删</a></li>\n"
                      "</ol>"))
        << nav;
    const std::string opf = EntryBytes(entries, "OEBPS/content.opf");
    // The identifier is the one BookIdentifier gives for this host and id. The modified date is
    // checked only for its leading "20". The spine lists the title page, then the chapters in
    // order.
    for (const char* part :
         {"<dc:identifier id=\"book-id\">urn:uuid:eb27cb9f-bf95-5259-9e0b-7c7264e9b1a8"
          "</dc:identifier>",
          "<dc:title>小书</dc:title>", "<dc:creator>某人</dc:creator>",
          "<dc:language>zh-CN</dc:language>", "<meta property=\"dcterms:modified\">20",
          "<itemref idref=\"title-page\"/>\n<itemref idref=\"c1\"/>\n<itemref idref=\"c2\"/>\n"
          "<itemref idref=\"c3\"/>\n</spine>"}) {
        EXPECT_TRUE(Holds(opf, part)) << part << "\n" << opf;
    }
    EXPECT_TRUE(Holds(EntryBytes(entries, "OEBPS/style.css"), "text-indent: 2em"));
    EXPECT_TRUE(Holds(EntryBytes(entries, "OEBPS/title.xhtml"), "<h1>小书</h1>"));
}

TEST_F(BookExportTest, IdentifierNamesTheBookOfTheSite) {
    // Python's uuid.uuid5(uuid.NAMESPACE_URL, "http://www.hxnovel.test/1001.html").
    EXPECT_EQ(BookIdentifier("www.hxnovel.test", "1001"),
              "urn:uuid:eb27cb9f-bf95-5259-9e0b-7c7264e9b1a8");
    // A different id or a different host gives a different identifier.
    EXPECT_NE(BookIdentifier("www.hxnovel.test", "1002"),
              BookIdentifier("www.hxnovel.test", "1001"));
    EXPECT_NE(BookIdentifier("other.test", "1001"), BookIdentifier("www.hxnovel.test", "1001"));
}

TEST(TraditionalChineseTest, TaiwanCharactersAuthorsWords) {
    const TraditionalChinese traditional;
    ASSERT_TRUE(traditional.Ok());
    // s2tw: 裡 as Taiwan writes it (s2t gives 裏), and 网络 stays 網絡 (s2twp
    // would put the Taiwanese word 網路); line breaks stay.
    EXPECT_EQ(traditional.Convert("鬼吹灯\n里屋的网络"), "鬼吹燈\n裡屋的網絡");
}

TEST_F(BookExportTest, TraditionalChinese) {
    // Book 1001's name holds 鬼吹灯.
    const BookToExport book = saved_book::SaveSampleBook(1001, Utf8ToGbk(root_.string()));
    ASSERT_TRUE(Holds(GbkToUtf8(book.name), "鬼吹灯"));
    const Text text = InSandbox("繁體.txt");
    const Text epub = InSandbox("繁體.epub");
    for (const auto& [format, target] :
         {std::pair{ExportFormat::Text, text}, std::pair{ExportFormat::Epub, epub}}) {
        const ExportResult result = ExportBook(
            book, {.format = format, .script = ChineseScript::Traditional, .target = target});
        EXPECT_EQ(result.status, ExportStatus::Done);
    }
    const std::string txt = ReadAll(Native(text));
    EXPECT_TRUE(Holds(txt, "鬼吹燈")) << txt.substr(0, 200);
    EXPECT_FALSE(Holds(txt, "鬼吹灯"));

    const std::vector<ZipEntry> entries = ZipEntries(Native(epub).string());
    const std::string opf = EntryBytes(entries, "OEBPS/content.opf");
    EXPECT_TRUE(Holds(opf, "<dc:language>zh-TW</dc:language>")) << opf;
    EXPECT_TRUE(Holds(opf, "鬼吹燈")) << opf;
    EXPECT_TRUE(Holds(EntryBytes(entries, "OEBPS/nav.xhtml"), "<h1>目錄</h1>"));
    EXPECT_TRUE(
        Holds(EntryBytes(entries, "OEBPS/c00001.xhtml"), "lang=\"zh-TW\" xml:lang=\"zh-TW\""));
    // No entry in the archive still holds the simplified name.
    for (const ZipEntry& entry : entries) {
        EXPECT_FALSE(Holds(entry.bytes, "鬼吹灯")) << entry.name;
    }
}

TEST_F(BookExportTest, ExportCutShortLeavesNothing) {
    const BookToExport book = saved_book::SaveSampleBook(1001, Utf8ToGbk(root_.string()));
    ASSERT_GE(book.chapters.size(), 3u);
    const Text target = InSandbox("《书》.out");
    // The export already at the target must survive every stopped or failed export below.
    std::ofstream(Native(target)) << "the export before";
    const std::set<std::string> before = Files();

    for (const ExportFormat format : {ExportFormat::Epub, ExportFormat::Text}) {
        SCOPED_TRACE(format == ExportFormat::Epub ? "epub" : "txt");
        // A stop during the third chapter.
        std::stop_source stop;
        const ExportResult stopped = ExportBook(
            book, {.format = format, .target = target},
            [&](int done, int) {
                if (done == 3) {
                    stop.request_stop();
                }
            },
            stop.get_token());
        // A stop requested from inside the progress callback ends the export with the status
        // Stopped.
        EXPECT_EQ(stopped.status, ExportStatus::Stopped);
        EXPECT_EQ(ExportEndText(stopped), Gbk("导出已停止"));
        // A stop after the last chapter, before the file takes its name.
        std::stop_source late;
        // Here the stop is requested only after the last chapter, while the finished file would be
        // given its name. The export still ends as Stopped.
        const int total = static_cast<int>(book.chapters.size());
        EXPECT_EQ(ExportBook(
                      book, {.format = format, .target = target},
                      [&](int done, int) {
                          if (done == total) {
                              late.request_stop();
                          }
                      },
                      late.get_token())
                      .status,
                  ExportStatus::Stopped);
        // A job's checkpoint ends the job by an exception: it passes through.
        EXPECT_THROW(ExportBook(book, {.format = format, .target = target},
                                [](int done, int) {
                                    if (done == 2) {
                                        throw std::runtime_error("stopped");
                                    }
                                }),
                     std::runtime_error);
        EXPECT_EQ(Files(), before);
        EXPECT_EQ(ReadAll(Native(target)), "the export before");
    }
}

TEST_F(BookExportTest, FailuresSayWhatAndLeaveNothing) {
    BookToExport book = SmallBook();
    // A folder where a chapter file should be: there, and unreadable.
    const Text folder = InSandbox("第三章.txt");
    ASSERT_TRUE(CreateFolder(folder));
    const Text target = InSandbox("out.epub");
    const std::set<std::string> before = Files();
    for (const ExportFormat format : {ExportFormat::Epub, ExportFormat::Text}) {
        const ExportResult unreadable = ExportBook(book, {.format = format, .target = target});
        EXPECT_EQ(unreadable.status, ExportStatus::ChapterUnreadable);
        EXPECT_EQ(unreadable.failedPath, folder);
        EXPECT_EQ(Files(), before);

        // A target inside a folder that does not exist gives CannotWrite. The end text names that
        // path.
        const Text nowhere = InSandbox("无此文件夹\\out.epub");
        const ExportResult unwritable = ExportBook(book, {.format = format, .target = nowhere});
        EXPECT_EQ(unwritable.status, ExportStatus::CannotWrite);
        EXPECT_EQ(unwritable.failedPath, nowhere);
        EXPECT_EQ(ExportEndText(unwritable), Gbk("导出失败：无法写入 ") + nowhere);
    }
}

TEST(ExportFileNameTest, NameAsShownMadeHarmless) {
    EXPECT_EQ(ExportFileName(Gbk("《鬼吹灯》"), ExportFormat::Epub), Gbk("《鬼吹灯》.epub"));
    // '/' and ':' in the name become '_'.
    EXPECT_EQ(ExportFileName(Gbk("《甲/乙:丙》"), ExportFormat::Text), Gbk("《甲_乙_丙》.txt"));
    // A long name is cut so that the name with its suffix fits in 255 bytes.
    const Text name = ExportFileName(Gbk("《") + Text(300, 'a') + Gbk("》"), ExportFormat::Epub);
    EXPECT_LE(GbkToUtf8(name).size(), 255u);
    EXPECT_TRUE(name.ends_with(".epub"));
}

}  // namespace
