// EPUB exports of the sample site's books, saved as a download saves them,
// checked by epubcheck: no error and no warning. One book a test, so that
// ctest runs the slow checker (Java) for several books at once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "saved_book.h"
#include "site/book_export.h"
#include "tests/support/sandbox.h"
#include "text/codec.h"
#include "text/files.h"
#include "tools/sample-site/site_content.h"

namespace {

// Debian's epubcheck package puts it here. Its check of the reading order
// recurses once per chapter, past Java's usual stack at 10,000 chapters; the
// serial collector keeps it at a third of the memory, no slower.
constexpr const char* EpubCheck =
    "java -Xss64m -XX:+UseSerialGC -jar /usr/share/java/epubcheck.jar";

struct Book {
    const char* what;
    int id;
    int missing;  // chapters the download could not save
};

// The book with missing chapters: 9015's second chapter page lacks its content
// marker, as 9003's third lacks its end.
constexpr std::array Books = {
    Book{"ordinary", 1001, 0},
    Book{"repeated titles", sample_site::special::SharedTitles, 0},
    Book{"path characters", sample_site::special::PathCharacters, 0},
    Book{"invalid GBK", sample_site::special::InvalidGbk, 1},
    Book{"missing chapters", sample_site::special::MissingContentMarker, 1},
    Book{"control characters in titles", sample_site::special::LongAndControlTitles, 0},
    Book{"10,000 chapters", sample_site::special::TenThousandChapters, 0},
    Book{"no chapters", sample_site::special::NoChapters, 0},
};

struct Checked {
    int status = -1;
    std::string output;
};

Checked Check(const std::string& epub) {
    Checked checked;
    const std::string command = std::string(EpubCheck) + " '" + epub + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return checked;
    }
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        checked.output.append(buffer, n);
    }
    const int status = pclose(pipe);
    checked.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return checked;
}

class EpubCheckTest : public ::testing::TestWithParam<Book> {};

TEST_P(EpubCheckTest, NoErrorNoWarning) {
    const Book& b = GetParam();
    SCOPED_TRACE(b.what);
    const Sandbox sandbox("epub_check_test_" + std::to_string(b.id));
    const Text root = Utf8ToGbk(sandbox.Root().string());
    const BookToExport book = saved_book::SaveSampleBook(b.id, root);
    ASSERT_FALSE(book.bookId.empty());
    // The target's name is the sandbox's own: the book's name may hold any
    // character, and the export's name is not what epubcheck reads.
    const Text target = JoinTexts({root, "\\", ExportFileName(book.name, ExportFormat::Epub)});
    const ExportResult result = ExportBook(book, {.format = ExportFormat::Epub, .target = target});
    ASSERT_EQ(result.status, ExportStatus::Done);
    EXPECT_EQ(result.missingChapters, b.missing);
    // epubcheck gets a plain name: what it prints is about the book, not the path.
    const std::string plain = (sandbox.Root() / "book.epub").string();
    ASSERT_TRUE(RenameNoReplace(target, Utf8ToGbk(plain)));
    const Checked checked = Check(plain);
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(checked.output.find("No errors or warnings detected"), std::string::npos)
        << checked.output;
}

INSTANTIATE_TEST_SUITE_P(SampleSiteBooks, EpubCheckTest, ::testing::ValuesIn(Books),
                         [](const ::testing::TestParamInfo<Book>& info) {
                             return "Book" + std::to_string(info.param.id);
                         });

}  // namespace
