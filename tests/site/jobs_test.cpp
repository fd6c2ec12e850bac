// The two jobs and their control against the sample site on loopback, with a
// recording window and a temporary program folder.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "site/catalogue_job.h"
#include "site/download_job.h"
#include "site/page_parsers.h"
#include "site/site_profile.h"
#include "tests/support/exfat_mount.h"
#include "tests/support/fake_window.h"
#include "tests/support/lacking_file_systems.h"
#include "tests/support/lock_holder.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_until.h"
#include "text/codec.h"
#include "text/files.h"
#include "text/missing_file_calls.h"
#include "tools/sample-site/sample_site.h"
#include "tools/sample-site/site_content.h"
#include "web/url.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string U(std::string_view gbk) {
    return GbkToUtf8(gbk);
}

// Root passes every permission check. While this lives, the calling thread
// and the job threads it starts do not: a folder without write permission
// refuses them as it refuses a user.
class PermissionChecksApply {
  public:
    PermissionChecksApply() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        ::syscall(SYS_capset, &header_, reduced);
    }
    ~PermissionChecksApply() { ::syscall(SYS_capset, &header_, saved_); }
    PermissionChecksApply(const PermissionChecksApply&) = delete;
    PermissionChecksApply& operator=(const PermissionChecksApply&) = delete;

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};

class JobsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(site_.Start());
        sample_site::UseAsHttpProxy(site_.BaseUrl());
        std::ofstream(root_ / "outside.txt") << "keep";
    }
    void TearDown() override { job_.reset(); }

    void Start(JobThread::Body body) {
        job_ = std::make_unique<JobThread>(std::move(body), window_, state_,
                                           Utf8ToGbk(programDir_.string()));
    }
    // Runs a job to its end (a generous bound, for slow machines).
    void Run(JobThread::Body body) {
        Start(std::move(body));
        WaitUntil([&] { return job_->Finished(); });
        ASSERT_TRUE(job_->Finished());
    }

    void SearchById(std::string id) {
        window_.inputs = {};
        window_.inputs.byId = true;
        window_.inputs.id = id;
    }
    // A row as the catalogue job leaves it, selected.
    void ListBook(int id) {
        const auto book = sample_site::FindBook(std::to_string(id));
        ASSERT_TRUE(book.has_value()) << id;
        window_.AddRow({"1", book->Id, U(BookNameOf(book->Name)), U(book->Author),
                        std::to_string(book->Chapters)});
        window_.Select(window_.Rows() - 1);
    }
    fs::path BookFolder(int id) const {
        const auto book = sample_site::FindBook(std::to_string(id));
        return programDir_ / U(SafeName(BookNameOf(book->Name)));
    }
    static std::set<std::string> Files(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    // Every path under the temporary root, to show nothing was written outside.
    std::set<std::string> Tree() const {
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            paths.insert(fs::relative(entry.path(), root_).string());
        }
        return paths;
    }
    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The path of chapter n of a book, and its page as the site renders it.
    static std::string ChapterPath(int id, int n) {
        return "/book" + std::to_string(id) + "_" + sample_site::ChapterId(id, n) + ".html";
    }
    static Text ChapterPageText(int id, int n) {
        return sample_site::RenderPage(sample_site::SiteHost::Book, ChapterPath(id, n)).Body;
    }
    // A download of a book with titles that several chapters share into
    // books, and a download again: both whole, nothing left beside them.
    void DownloadTwiceInto(const fs::path& books, const std::string& what) {
        programDir_ = books;
        const int id = sample_site::special::SharedTitles;
        const int chapters = sample_site::FindBook(std::to_string(id))->Chapters;
        ListBook(id);
        for (const std::deque<bool>& answers : {std::deque<bool>{false}, {true, false}}) {
            window_.ScriptAnswers(answers);
            Run(DownloadJob);
            EXPECT_EQ(window_.Cell(window_.Rows() - 1, BookColumn::DownloadStatus), "下载完成")
                << what;
            EXPECT_EQ(static_cast<int>(Files(BookFolder(id)).size()), chapters) << what;
            EXPECT_EQ(Files(books), std::set<std::string>{BookFolder(id).filename().string()})
                << what;
        }
    }
    std::vector<std::string> RequestedTargets() const {
        std::vector<std::string> targets;
        for (const auto& request : site_.Requests()) {
            targets.push_back(request.Target);
        }
        return targets;
    }

    sample_site::SampleSite site_;
    FakeWindow window_;
    JobState state_;
    const Sandbox sandbox_{std::string("jobs_test_") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    const fs::path root_ = sandbox_.Root();
    // Where the books go; a test may point it elsewhere.
    fs::path programDir_ = sandbox_.Folder("program");
    std::unique_ptr<JobThread> job_;
};

TEST_F(JobsTest, ByIdAddsOneSelectedRow) {
    SearchById("1001");
    window_.SetTimer(JobTimer::Fetch, 100);
    Run(CatalogueJob);
    const auto book = sample_site::FindBook("1001");
    ASSERT_EQ(window_.Rows(), 1);
    EXPECT_EQ(window_.Cell(0, BookColumn::Number), "1");
    EXPECT_EQ(window_.Cell(0, BookColumn::BookId), "1001");
    EXPECT_EQ(window_.Cell(0, BookColumn::BookName), "《" + U(book->Name) + "》");
    EXPECT_EQ(window_.Cell(0, BookColumn::Author), U(book->Author));
    EXPECT_EQ(window_.Cell(0, BookColumn::ChapterCount), std::to_string(book->Chapters));
    EXPECT_EQ(window_.Cell(0, BookColumn::Downloaded), "");
    EXPECT_EQ(window_.Selected(), 0);
    EXPECT_EQ(window_.Status(), "状态：获取完成");
    EXPECT_EQ(window_.Progress(), 100);
    EXPECT_EQ(state_.DoneCount, 1);
    EXPECT_EQ(state_.TotalCount, 1);
    EXPECT_EQ(state_.ChapterIds.Count(), book->Chapters);
    EXPECT_EQ(state_.ChapterIds.Item(1), sample_site::ChapterId(1001, 1));
    // One fetch only: the index page serves both the name and the chapters.
    EXPECT_EQ(site_.Requests().size(), 1u);
}

TEST_F(JobsTest, ByIdFailureEnds) {
    // The no-data page, a page that is no index page, and a page that could
    // not be fetched at all: no row, "获取失败", the fetch timer stopped.
    site_.AddRoute("/book777_novel.html", [](const sample_site::RecordedRequest&) {
        sample_site::Reply reply;
        reply.Body = "<html>maintenance</html>";
        return reply;
    });
    for (const char* id : {"9999", "777", "12x"}) {
        window_.SetTimer(JobTimer::Fetch, 100);
        SearchById(id);
        if (std::string(id) == "12x") {
            ::setenv("http_proxy", "http://127.0.0.1:1", 1);  // refused
        }
        Run(CatalogueJob);
        EXPECT_EQ(window_.Rows(), 0) << id;
        EXPECT_EQ(window_.Status(), "状态：获取失败") << id;
        EXPECT_EQ(window_.TimerPeriod(JobTimer::Fetch), 0) << id;
        EXPECT_EQ(window_.Progress(), 100) << id;
    }
}

TEST_F(JobsTest, ByNameListsEveryHitInOrder) {
    window_.inputs.byName = true;
    window_.inputs.name = Gbk("鬼吹灯");
    Run(CatalogueJob);
    ASSERT_EQ(window_.Rows(), 7);
    EXPECT_EQ(state_.TotalCount, 7);
    EXPECT_EQ(state_.DoneCount, 7);
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(window_.Cell(row, BookColumn::Number), std::to_string(row + 1));
        const auto book = sample_site::FindBook(window_.Cell(row, BookColumn::BookId));
        ASSERT_TRUE(book.has_value()) << window_.Cell(row, BookColumn::BookId);
        EXPECT_EQ(window_.Cell(row, BookColumn::BookName), "《" + U(book->Name) + "》");
        EXPECT_EQ(window_.Cell(row, BookColumn::Author), U(book->Author));
        EXPECT_EQ(window_.Cell(row, BookColumn::ChapterCount), std::to_string(book->Chapters));
    }
    EXPECT_EQ(window_.Selected(), 6);
    EXPECT_EQ(window_.Status(), "状态：获取完成");
    // The search request carries the percent-encoded GBK name.
    EXPECT_NE(RequestedTargets().front().find("query=%B9%ED%B4%B5%B5%C6&iftitle=1"),
              std::string::npos);
    EXPECT_EQ(site_.Requests().size(), 8u);

    window_.inputs.name = Gbk("没有这本书");
    Run(CatalogueJob);
    EXPECT_EQ(window_.Status(), "状态：获取失败");
    EXPECT_EQ(window_.Rows(), 7);  // the job adds nothing; the handler clears the list
}

TEST_F(JobsTest, ByCategoryWalksPagesAndKeepsTheSlug) {
    window_.inputs.byCategory = true;
    window_.inputs.category = Gbk("都市情感");
    window_.inputs.pages = "2";
    Run(CatalogueJob);
    EXPECT_EQ(state_.TotalCount, 60);
    EXPECT_EQ(state_.CategorySlug, "dushi_");
    EXPECT_EQ(state_.DoneCount, window_.Rows());
    EXPECT_GT(window_.Rows(), 30);
    const auto targets = RequestedTargets();
    EXPECT_EQ(targets.front(), "http://www.hxnovel.test/dushi_novel_9_1.html");
    EXPECT_EQ(
        std::count(targets.begin(), targets.end(), "http://www.hxnovel.test/dushi_novel_9_2.html"),
        1);
    for (int row = 0; row < window_.Rows(); ++row) {
        const auto book = sample_site::FindBook(window_.Cell(row, BookColumn::BookId));
        ASSERT_TRUE(book.has_value());
        EXPECT_EQ(book->Slug, "dushi_");
        EXPECT_EQ(window_.Cell(row, BookColumn::Author), U(book->Author));
    }
    EXPECT_EQ(window_.Status(), "状态：获取完成");

    // A caption that is not in the table walks the category of the last walk;
    // a page count of 0 walks nothing.
    site_.ClearRequests();
    window_.inputs.category = "";
    window_.inputs.pages = "1";
    Run(CatalogueJob);
    EXPECT_EQ(RequestedTargets().front(), "http://www.hxnovel.test/dushi_novel_9_1.html");
    site_.ClearRequests();
    window_.inputs.pages = Gbk("零");
    Run(CatalogueJob);
    EXPECT_TRUE(site_.Requests().empty());
    EXPECT_EQ(state_.TotalCount, 0);
    EXPECT_EQ(window_.Status(), "状态：获取完成");
}

TEST_F(JobsTest, ByCategoryFailsOnlyWhenNoListingPageCame) {
    window_.inputs.byCategory = true;
    window_.inputs.category = Gbk("都市情感");
    window_.inputs.pages = "2";
    // A listing page that holds no book still came: the walk ends as usual.
    site_.AddRoute("/dushi_novel_9_1.html", [](const sample_site::RecordedRequest&) {
        sample_site::Reply reply;
        reply.Body = "<html>no books today</html>";
        return reply;
    });
    site_.AddRoute("/dushi_novel_9_2.html", [](const sample_site::RecordedRequest&) {
        sample_site::Reply reply;
        reply.Body = "";
        return reply;
    });
    window_.SetTimer(JobTimer::Fetch, 100);
    Run(CatalogueJob);
    EXPECT_EQ(window_.Rows(), 0);
    EXPECT_EQ(window_.Status(), "状态：获取完成");

    // Not one listing page came: the site is unreachable.
    ::setenv("http_proxy", "http://127.0.0.1:1", 1);  // refused
    window_.SetTimer(JobTimer::Fetch, 100);
    Run(CatalogueJob);
    EXPECT_EQ(window_.Rows(), 0);
    EXPECT_EQ(window_.Status(), "状态：获取失败");
    EXPECT_EQ(window_.TimerPeriod(JobTimer::Fetch), 0);
    EXPECT_EQ(window_.Progress(), 100);
}

TEST_F(JobsTest, DownloadWritesEveryChapter) {
    ListBook(1002);
    window_.SetMenu(MenuItem::DownloadSelected, false);
    window_.SetMenu(MenuItem::DeleteSelected, false);
    window_.ScriptAnswers({false});
    Run(DownloadJob);
    const auto book = sample_site::FindBook("1002");
    const fs::path folder = BookFolder(1002);
    ASSERT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(static_cast<int>(Files(folder).size()), book->Chapters);
    EXPECT_EQ(window_.Cell(0, BookColumn::Downloaded), std::to_string(book->Chapters));
    EXPECT_EQ(window_.Cell(0, BookColumn::DownloadStatus), "下载完成");
    EXPECT_EQ(window_.Status(), "状态：下载完成");
    EXPECT_EQ(window_.Progress(), 100);
    EXPECT_EQ(window_.TimerPeriod(JobTimer::Download), 0);
    EXPECT_TRUE(window_.MenuEnabled(MenuItem::DownloadSelected));
    EXPECT_TRUE(window_.MenuEnabled(MenuItem::DeleteSelected));
    ASSERT_EQ(window_.Questions().size(), 1u);
    EXPECT_EQ(window_.Questions()[0],
              window_.Cell(0, BookColumn::BookName) + " 下载完成，是否查看？");

    // Column 5 counted 1, 2, 3, ... as the chapters were saved.
    int expected = 1;
    for (const std::string& entry : window_.Log()) {
        if (entry.rfind("ListSetCell 0 5 ", 0) == 0) {
            EXPECT_EQ(entry, "ListSetCell 0 5 " + std::to_string(expected++));
        }
    }
    EXPECT_EQ(expected, book->Chapters + 1);

    // A chapter file holds the cleaned content as GBK bytes, no BOM.
    const auto page = sample_site::RenderPage(
        sample_site::SiteHost::Book, "/book1002_" + sample_site::ChapterId(1002, 7) + ".html");
    const ChapterPage chapter = ParseChapterPage(page.Body);
    std::ifstream in(folder / (U(chapter.title) + ".txt"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes, CleanChapterText(chapter.content));
    EXPECT_EQ(bytes.rfind("    ", 0), 0u);
    EXPECT_EQ(bytes.find("<p>"), std::string::npos);
    EXPECT_EQ(bytes.find("<P>"), std::string::npos);  // chapter 7 writes one in capitals
}

TEST_F(JobsTest, ChaptersSharingATitleGetTheirOwnFiles) {
    ListBook(9001);
    window_.ScriptAnswers({false});
    Run(DownloadJob);
    const auto files = Files(BookFolder(9001));
    const auto book = sample_site::FindBook("9001");
    EXPECT_EQ(static_cast<int>(files.size()), book->Chapters);
    EXPECT_TRUE(files.count("第二章 重逢.txt"));
    EXPECT_TRUE(files.count("番外.txt"));
    int stamped = 0;
    for (const std::string& name : files) {
        if (name.rfind("番外_", 0) == 0 || name.rfind("第二章 重逢_", 0) == 0) {
            ++stamped;
            // title + "_" + 13 digits of milliseconds (+ "_n" within one millisecond)
            EXPECT_GE(name.size(), std::string("番外_").size() + 13 + 4) << name;
        }
    }
    EXPECT_EQ(stamped, 3);
}

TEST_F(JobsTest, DownloadAgainYesReplacesAndNoKeeps) {
    ListBook(1003);
    window_.ScriptAnswers({false});
    Run(DownloadJob);
    const fs::path folder = BookFolder(1003);
    std::ofstream(folder / "earlier.txt") << "earlier";
    const auto before = Files(folder);

    // No: nothing changes on disk; both columns read "已下载".
    window_.SetProgress(0);
    window_.SetStatusText(Gbk("状态：准备就绪"));
    window_.ScriptAnswers({false});
    Run(DownloadJob);
    EXPECT_EQ(Files(folder), before);
    EXPECT_EQ(window_.Cell(0, BookColumn::Downloaded), "已下载");
    EXPECT_EQ(window_.Cell(0, BookColumn::DownloadStatus), "已下载");
    EXPECT_EQ(window_.Progress(), 100);
    EXPECT_EQ(window_.Status(), "状态：准备就绪");
    EXPECT_EQ(window_.Questions().back(),
              window_.Cell(0, BookColumn::BookName) + " 已存在，是否重新下载？");

    // Yes: the earlier files are gone, the book is there again.
    window_.ScriptAnswers({true, false});
    Run(DownloadJob);
    EXPECT_FALSE(fs::exists(folder / "earlier.txt"));
    EXPECT_EQ(Files(folder).size(), before.size() - 1);
    EXPECT_EQ(window_.Cell(0, BookColumn::DownloadStatus), "下载完成");
}

TEST_F(JobsTest, TheFolderForBooksIsMadeWhenTheFirstBookNeedsIt) {
    // Where no folder for books can be named or made, nothing is fetched or
    // written and the user is told; the folder is made only in a home that
    // exists (the environment's odd cases are in the books folder's tests).
    const fs::path home = sandbox_.Folder("home");
    std::ofstream(home / "file") << "x";
    struct Case {
        const char* what;
        fs::path books;
        fs::path home;
        bool made;
    };
    const Case cases[] = {
        {"no folder for books could be named", "", home, false},
        {"home does not exist", root_ / "nohome/x/Downloads/小说下载器", root_ / "nohome/x", false},
        {"a file stands where a folder should", home / "file/小说下载器", home, false},
        {"the download folder in an existing home", home / "Downloads/小说下载器", home, true},
    };
    for (const Case& c : cases) {
        const ScopedEnv caseHome("HOME", c.home.string());
        programDir_ = c.books;
        ListBook(1002);
        site_.ClearRequests();
        window_.ScriptAnswers({false});
        Run(DownloadJob);
        const int row = window_.Rows() - 1;
        if (c.made) {
            EXPECT_EQ(window_.Cell(row, BookColumn::DownloadStatus), "下载完成") << c.what;
            EXPECT_EQ(Files(BookFolder(1002)).size(),
                      static_cast<std::size_t>(sample_site::FindBook("1002")->Chapters));
            continue;
        }
        EXPECT_EQ(window_.Cell(row, BookColumn::DownloadStatus), "下载失败") << c.what;
        EXPECT_EQ(window_.Status(), "状态：找不到保存图书的文件夹") << c.what;
        EXPECT_TRUE(site_.Requests().empty()) << c.what;
        EXPECT_TRUE(window_.MenuEnabled(MenuItem::DownloadSelected)) << c.what;
    }
    EXPECT_FALSE(fs::exists(root_ / "nohome"));
    EXPECT_EQ(Files(home), (std::set<std::string>{"Downloads", "file"}));
}

TEST_F(JobsTest, DownloadAgainLosesNothingTheDiskRefusesToDelete) {
    ListBook(1003);
    const fs::path folder = BookFolder(1003);
    const std::string name = folder.filename().string();
    fs::create_directories(folder / "kept");
    std::ofstream(folder / "第一章.txt") << "earlier";
    std::ofstream(folder / "kept" / "note.txt") << "the user's";
    const auto readAndEnter = fs::perms::owner_read | fs::perms::owner_exec;
    fs::permissions(folder / "kept", readAndEnter);  // note.txt cannot be deleted
    const auto downloadWithPermissionChecks = [this] {
        const PermissionChecksApply checks;
        Run(DownloadJob);
    };

    // The old book cannot be moved aside: nothing changes on disk.
    fs::permissions(programDir_, readAndEnter);
    window_.ScriptAnswers({true});
    downloadWithPermissionChecks();
    fs::permissions(programDir_, fs::perms::owner_all);
    EXPECT_EQ(Files(programDir_), std::set<std::string>{name});
    EXPECT_EQ(Files(folder), (std::set<std::string>{"kept", "第一章.txt"}));
    EXPECT_EQ(window_.Cell(0, BookColumn::DownloadStatus), "下载失败");
    EXPECT_EQ(window_.Status(), "状态：下载失败");

    // It moves aside; what cannot be deleted of it stays there under a name
    // that says what it is, and the new book is whole in a folder that held
    // nothing when its first chapter came.
    const auto book = sample_site::FindBook("1003");
    std::atomic<int> filesAtFirstChapter = -1;
    const std::string firstChapter =
        U(UrlPath(ChapterUrl(book->Id, sample_site::ChapterId(1003, 1))));
    site_.AddRoute(firstChapter, [&](const sample_site::RecordedRequest&) {
        filesAtFirstChapter = static_cast<int>(Files(folder).size());
        sample_site::Reply reply;
        reply.Body = sample_site::RenderPage(sample_site::SiteHost::Book, firstChapter).Body;
        return reply;
    });
    window_.ScriptAnswers({true, false});
    downloadWithPermissionChecks();
    const std::string aside = "待删除的旧版" + name;
    EXPECT_EQ(Files(programDir_), (std::set<std::string>{name, aside}));
    EXPECT_EQ(Files(programDir_ / aside), std::set<std::string>{"kept"});
    EXPECT_EQ(Files(programDir_ / aside / "kept"), std::set<std::string>{"note.txt"});
    EXPECT_EQ(filesAtFirstChapter, 0);
    EXPECT_EQ(static_cast<int>(Files(folder).size()), book->Chapters);
    EXPECT_EQ(window_.Cell(0, BookColumn::DownloadStatus), "下载完成");

    // Again, while that one still waits: the next moves aside beside it, not
    // into it, and goes whole.
    window_.ScriptAnswers({true, false});
    downloadWithPermissionChecks();
    EXPECT_EQ(Files(programDir_), (std::set<std::string>{name, aside}));
    EXPECT_EQ(Files(programDir_ / aside), std::set<std::string>{"kept"});
    EXPECT_EQ(static_cast<int>(Files(folder).size()), book->Chapters);
    EXPECT_EQ(window_.Cell(0, BookColumn::DownloadStatus), "下载完成");
    fs::permissions(programDir_ / aside / "kept", fs::perms::owner_all);
}

TEST_F(JobsTest, AFailingSiteNeverDestroysABookOnDisk) {
    // The book is on disk; its index page now lists no chapter.
    ListBook(9017);
    const fs::path folder = BookFolder(9017);
    fs::create_directories(folder);
    std::ofstream(folder / "第一章.txt") << "saved earlier";
    window_.SetMenu(MenuItem::DownloadSelected, false);
    window_.ScriptAnswers({true});
    Run(DownloadJob);
    EXPECT_EQ(Files(folder), std::set<std::string>{"第一章.txt"});
    EXPECT_EQ(window_.Cell(0, BookColumn::DownloadStatus), "下载失败");
    EXPECT_EQ(window_.Status(), "状态：下载失败");
    EXPECT_EQ(window_.TimerPeriod(JobTimer::Download), 0);
    EXPECT_TRUE(window_.MenuEnabled(MenuItem::DownloadSelected));
    EXPECT_EQ(window_.Questions().size(), 1u);  // no offer to open the folder

    // Fresh download of an index page that cannot be fetched: no folder at all.
    ListBook(1004);
    ::setenv("http_proxy", "http://127.0.0.1:1", 1);
    Run(DownloadJob);
    EXPECT_FALSE(fs::exists(BookFolder(1004)));
    EXPECT_EQ(window_.Cell(1, BookColumn::DownloadStatus), "下载失败");
}

TEST_F(JobsTest, AFailedChapterLeavesNoFileAndIsNotCounted) {
    ListBook(9015);  // chapter 2 lacks the content marker
    window_.ScriptAnswers({false});
    Run(DownloadJob);
    const auto book = sample_site::FindBook("9015");
    const auto files = Files(BookFolder(9015));
    EXPECT_EQ(static_cast<int>(files.size()), book->Chapters - 1);
    EXPECT_EQ(state_.DoneCount, book->Chapters - 1);
    EXPECT_EQ(window_.Cell(0, BookColumn::Downloaded), std::to_string(book->Chapters - 1));
    EXPECT_EQ(window_.Cell(0, BookColumn::DownloadStatus), "下载未完成");
    EXPECT_EQ(window_.Status(), "状态：下载未完成");
    EXPECT_EQ(window_.Questions().back(),
              window_.Cell(0, BookColumn::BookName) + " 下载未完成（缺1章），是否查看？");
    EXPECT_EQ(window_.Progress(), (book->Chapters - 1) * 100 / book->Chapters);
    for (const std::string& name : files) {
        EXPECT_NE(name, ".txt");
        EXPECT_EQ(name.find(".part"), std::string::npos);
    }
}

TEST_F(JobsTest, OpeningTheFolderSaysWhenItCannot) {
    // xdg-open as a script of the test's, found through PATH; none at all
    // for the first case.
    const fs::path bin = sandbox_.Folder("bin");
    struct Case {
        const char* name;
        const char* script;  // nullptr: no xdg-open
        bool box;
    };
    for (const Case& c :
         {Case{"missing", nullptr, true}, Case{"fails", "#!/bin/sh\nexit 3\n", true},
          Case{"opens", "#!/bin/sh\nprintf %s \"$1\" > \"$0.opened\"\n", false}}) {
        fs::remove(bin / "xdg-open");
        if (c.script != nullptr) {
            std::ofstream(bin / "xdg-open") << c.script;
            fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        }
        fs::remove_all(BookFolder(1003));
        ListBook(1003);
        window_.ScriptAnswers({true});
        const std::size_t logged = window_.Log().size();
        {
            const ScopedEnv path("PATH", bin.string());
            Run(DownloadJob);
        }
        const auto log = window_.Log();
        const std::string box = "ShowMessage 无法打开文件夹：" + BookFolder(1003).string();
        EXPECT_EQ(std::count(log.begin() + static_cast<std::ptrdiff_t>(logged), log.end(), box),
                  c.box ? 1 : 0)
            << c.name;
        EXPECT_EQ(window_.Status(), "状态：下载完成") << c.name;
        if (!c.box) {
            std::ifstream in(bin / "xdg-open.opened");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                      BookFolder(1003).string());
        }
    }
}

TEST_F(JobsTest, RequestsKeepTheirPauseAndAStopEndsIt) {
    struct SiteRestored {
        ~SiteRestored() { UseSite(SiteSettings{}); }
    } restored;
    // When the index page and the first two chapters were asked for.
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> asked;
    for (const std::string& target :
         {U(UrlPath(BookIndexUrl("1003"))),
          U(UrlPath(ChapterUrl("1003", sample_site::ChapterId(1003, 1)))),
          U(UrlPath(ChapterUrl("1003", sample_site::ChapterId(1003, 2))))}) {
        site_.AddRoute(target, [&, target](const sample_site::RecordedRequest&) {
            {
                std::lock_guard lock(mutex);
                asked.push_back(std::chrono::steady_clock::now());
            }
            sample_site::Reply reply;
            reply.Body = sample_site::RenderPage(sample_site::SiteHost::Book, target).Body;
            return reply;
        });
    }
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return asked.size();
    };
    SiteSettings site;
    site.requestPause = 200ms;
    UseSite(site);
    ListBook(1003);
    window_.ScriptAnswers({false});
    Start(DownloadJob);
    ASSERT_TRUE(WaitUntil([&] { return count() == 3; }));
    job_->Stop();
    {
        std::lock_guard lock(mutex);
        // Each request starts a pause after the one before it ended.
        EXPECT_GE(asked[1] - asked[0], 200ms);
        EXPECT_GE(asked[2] - asked[1], 200ms);
    }
    EXPECT_EQ(state_.DoneCount, static_cast<int>(Files(BookFolder(1003)).size()));

    // A stop ends a pause at once; a pause that kept the job would hold this
    // stop for a minute.
    site.requestPause = 60s;
    UseSite(site);
    site_.ClearRequests();
    fs::remove_all(BookFolder(1003));
    state_.LastRequestEnd = {};
    window_.ScriptAnswers({false});
    Start(DownloadJob);
    ASSERT_TRUE(WaitUntil([&] { return site_.Requests().size() == 1; }));
    const auto stopAsked = std::chrono::steady_clock::now();
    job_->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, 30s);
    EXPECT_EQ(site_.Requests().size(), 1u);
}

TEST_F(JobsTest, UnsafeTitlesStayInsideTheBookFolder) {
    const auto before = Tree();
    for (int id : {9002, 9003, 9016}) {
        ListBook(id);
        window_.ScriptAnswers({false});
        Run(DownloadJob);
        const fs::path folder = BookFolder(id);
        ASSERT_TRUE(fs::is_directory(folder)) << id;
        EXPECT_EQ(folder.parent_path(), programDir_);
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            EXPECT_EQ(entry.path().parent_path(), folder) << entry.path();
            EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        }
    }
    // Outside the program folder nothing appeared or went.
    std::set<std::string> outside;
    for (const std::string& path : Tree()) {
        if (path.rfind("program", 0) != 0) {
            outside.insert(path);
        }
    }
    std::set<std::string> outsideBefore;
    for (const std::string& path : before) {
        if (path.rfind("program", 0) != 0) {
            outsideBefore.insert(path);
        }
    }
    EXPECT_EQ(outside, outsideBefore);
}

TEST_F(JobsTest, StopEndsAFetchThatNeverAnswers) {
    SearchById("9005");
    Start(CatalogueJob);
    ASSERT_TRUE(WaitUntil([&] { return !site_.Requests().empty(); }));
    const auto logBefore = window_.Log();
    job_->Stop();
    EXPECT_TRUE(job_->Finished());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(window_.Log(), logBefore);
    EXPECT_EQ(window_.Rows(), 0);
}

TEST_F(JobsTest, AJobLearnsWhatBecameOfAFetch) {
    FetchOutcome missing;
    FetchOutcome found;
    Text page;
    Run([&](JobContext& job) {
        job.Fetch(site_.BaseUrl() + "/no-such-page.html", missing);
        page = job.Fetch(BookIndexUrl("1001"), found);
    });
    EXPECT_EQ(missing.Failure, FetchFailure::ErrorStatus);
    EXPECT_EQ(missing.HttpStatus, 404);
    EXPECT_EQ(found.Failure, FetchFailure::None);
    EXPECT_EQ(found.HttpStatus, 200);
    EXPECT_NE(page, "");
}

TEST_F(JobsTest, StopClosesAnOpenQuestion) {
    ListBook(1005);
    fs::create_directories(BookFolder(1005));
    Start(DownloadJob);
    window_.WaitForOpenQuestion();
    job_->Stop();
    EXPECT_FALSE(window_.QuestionOpen());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(window_.Log().back(),
              "AskYesNo " + window_.Cell(0, BookColumn::BookName) + " 已存在，是否重新下载？");
    EXPECT_TRUE(fs::is_directory(BookFolder(1005)));
}

TEST_F(JobsTest, PausesNestAndStopEndsAPausedJob) {
    ListBook(9004);  // slow chapters
    window_.ScriptAnswers({false});
    Start(DownloadJob);
    ASSERT_TRUE(WaitUntil([&] { return state_.DoneCount >= 1; }));
    job_->Pause();
    job_->Pause();
    std::this_thread::sleep_for(1500ms);  // a chapter under way may still finish
    const int halted = state_.DoneCount;
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(state_.DoneCount, halted);
    job_->Resume();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(state_.DoneCount, halted);  // one pause is left
    job_->Resume();
    ASSERT_TRUE(WaitUntil([&] { return state_.DoneCount > halted; }));

    // Stop while paused: the job ends and records nothing more.
    job_->Pause();
    std::this_thread::sleep_for(1s);
    const auto files = Files(BookFolder(9004));
    const auto log = window_.Log();
    job_->Stop();
    EXPECT_TRUE(job_->Finished());
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(window_.Log(), log);
    EXPECT_EQ(Files(BookFolder(9004)), files);
    job_->Resume();  // nothing happens to an ended job

    // A new job starts unpaused.
    ListBook(1006);
    window_.ScriptAnswers({false});
    Run(DownloadJob);
    EXPECT_EQ(window_.Cell(1, BookColumn::DownloadStatus), "下载完成");
}

// The site answers a chapter with another chapter's page (a connection out of
// step with its requests, or the site itself): every file holds its own
// chapter, or the chapter is counted missing.
TEST_F(JobsTest, APageOfAnotherChapterIsNeverSaved) {
    const int id = 1003;  // 30 chapters: all on the one kept connection
    const int chapters = sample_site::FindBook("1003")->Chapters;
    std::atomic<int> kept = 0;  // the connection the job's own fetches keep
    std::atomic<int> thirdAsked = 0;
    struct Case {
        const char* what;
        // The chapter whose page goes out for chapter n on a connection.
        std::function<int(int n, int connection)> answer;
        std::set<int> missing;
        std::function<int(int n)> requests;  // for chapter n
    };
    const auto onceMoreForTheThird = [](int n) { return n == 3 ? 2 : 1; };
    const Case cases[] = {
        {"the third chapter's first answer is the second's page",
         [&](int n, int) { return n == 3 && thirdAsked++ == 0 ? 2 : n; },
         {},
         onceMoreForTheThird},
        {"the third chapter is always answered with the second's page",
         [](int n, int) { return n == 3 ? 2 : n; },
         {3},
         onceMoreForTheThird},
        {"from the third on, the kept connection answers with the page before",
         [&](int n, int connection) { return n >= 3 && connection == kept ? n - 1 : n; },
         {},
         onceMoreForTheThird},
    };
    std::atomic<const Case*> current = nullptr;
    for (int n = 1; n <= chapters; ++n) {
        site_.AddRoute(ChapterPath(id, n), [&, n](const sample_site::RecordedRequest& request) {
            if (n == 1) {
                kept = request.Connection;
            }
            sample_site::Reply reply;
            reply.Body = ChapterPageText(id, current.load()->answer(n, request.Connection));
            return reply;
        });
    }
    for (const Case& c : cases) {
        current = &c;
        fs::remove_all(BookFolder(id));
        site_.ClearRequests();
        ListBook(id);
        window_.ScriptAnswers({false});
        Run(DownloadJob);
        const fs::path folder = BookFolder(id);
        EXPECT_EQ(Files(folder).size(), static_cast<std::size_t>(chapters) - c.missing.size())
            << c.what;
        for (int n = 1; n <= chapters; ++n) {
            const ChapterPage page = ParseChapterPage(ChapterPageText(id, n));
            const fs::path file = folder / (U(SafeName(page.title)) + ".txt");
            if (c.missing.contains(n)) {
                EXPECT_FALSE(fs::exists(file)) << c.what << " " << n;
            } else {
                EXPECT_EQ(Read(file), CleanChapterText(page.content)) << c.what << " " << n;
            }
            EXPECT_EQ(site_.RequestCount(ChapterPath(id, n)), c.requests(n)) << c.what << " " << n;
        }
        // A page asked for once more came on a connection of its own.
        std::map<std::string, std::multiset<int>> connections;
        for (const auto& request : site_.Requests()) {
            connections[request.Target].insert(request.Connection);
        }
        for (const auto& [target, used] : connections) {
            EXPECT_EQ(std::set<int>(used.begin(), used.end()).size(), used.size())
                << c.what << " " << target;
        }
        EXPECT_EQ(window_.Cell(window_.Rows() - 1, BookColumn::DownloadStatus),
                  c.missing.empty() ? "下载完成" : "下载未完成")
            << c.what;
    }
}

// Index titles that only differ from the pages' (shortened there), and titles
// that several chapters share, are in step: one request per chapter.
TEST_F(JobsTest, TitlesThatMerelyDifferCostNoExtraRequest) {
    for (const int id :
         {sample_site::special::ShortIndexTitles, sample_site::special::SharedTitles}) {
        const int chapters = sample_site::FindBook(std::to_string(id))->Chapters;
        ListBook(id);
        site_.ClearRequests();
        window_.ScriptAnswers({false});
        Run(DownloadJob);
        EXPECT_EQ(window_.Cell(window_.Rows() - 1, BookColumn::DownloadStatus), "下载完成") << id;
        EXPECT_EQ(static_cast<int>(Files(BookFolder(id)).size()), chapters) << id;
        for (int n = 1; n <= chapters; ++n) {
            EXPECT_EQ(site_.RequestCount(ChapterPath(id, n)), 1) << id << " " << n;
        }
        if (id == sample_site::special::ShortIndexTitles) {
            // Its index did give other titles than its pages.
            EXPECT_EQ(U(state_.ChapterTitles.Item(1)), "第一章");
            EXPECT_EQ(U(ParseChapterPage(ChapterPageText(id, 1)).title).rfind("第一章 ", 0), 0u);
        }
    }
}

// A download and a download again where the file system lacks the calls the
// writes prefer: each call refused alone, and all three as FUSE exFAT and FAT
// refuse them.
TEST_F(JobsTest, DownloadsWhereTheFileSystemLacksCalls) {
    for (const LackingFileSystem& lacking : LackingFileSystems) {
        const ScopedMissingFileCalls missing(lacking.missing);
        DownloadTwiceInto(sandbox_.Folder(lacking.what), lacking.what);
    }
}

TEST_F(JobsTest, DownloadsOnFuseExfat) {
    const ExfatMount exfat(root_);
    if (!exfat.Mounted()) {
        GTEST_SKIP() << "no FUSE exFAT mount: " << exfat.WhyNot();
    }
    fs::create_directories(exfat.Folder() / "books");
    DownloadTwiceInto(exfat.Folder() / "books", "FUSE exFAT");
}

// Download again keeps the book the user had until the new one holds every
// chapter: back under its name when nothing new was saved, aside (and said
// so) when only part was.
TEST_F(JobsTest, DownloadAgainKeepsTheOldCopyUntilTheNewOneIsWhole) {
    const int id = 1003;
    const int chapters = sample_site::FindBook("1003")->Chapters;
    ListBook(id);
    const fs::path folder = BookFolder(id);
    const std::string name = folder.filename().string();
    const std::string aside = "待删除的旧版" + name;
    fs::create_directories(folder);
    std::ofstream(folder / "第一章.txt") << "the user's";
    std::atomic<int> failFrom = 1;  // chapters from this one on fail
    for (int n = 1; n <= chapters; ++n) {
        site_.AddRoute(ChapterPath(id, n), [&, n](const sample_site::RecordedRequest&) {
            sample_site::Reply reply;
            reply.Status = n >= failFrom ? 500 : 200;
            reply.Body = n >= failFrom ? "" : ChapterPageText(id, n);
            return reply;
        });
    }

    // Nothing new saved: the old one is back, as it was.
    window_.ScriptAnswers({true, false});
    Run(DownloadJob);
    EXPECT_EQ(Files(programDir_), std::set<std::string>{name});
    EXPECT_EQ(Files(folder), std::set<std::string>{"第一章.txt"});
    EXPECT_EQ(Read(folder / "第一章.txt"), "the user's");
    EXPECT_EQ(window_.Cell(0, BookColumn::DownloadStatus), "下载未完成");
    EXPECT_EQ(window_.Status(), "状态：下载未完成");

    // All but the last chapter: the old one waits aside, and the end says where.
    failFrom = chapters;
    window_.ScriptAnswers({true, false});
    Run(DownloadJob);
    EXPECT_EQ(Files(programDir_), (std::set<std::string>{name, aside}));
    EXPECT_EQ(Files(programDir_ / aside), std::set<std::string>{"第一章.txt"});
    EXPECT_EQ(Read(programDir_ / aside / "第一章.txt"), "the user's");
    EXPECT_EQ(static_cast<int>(Files(folder).size()), chapters - 1);
    EXPECT_EQ(window_.Cell(0, BookColumn::DownloadStatus), "下载未完成");
    EXPECT_EQ(window_.Status(), "状态：下载未完成，旧版保留为“" + aside + "”");
    EXPECT_EQ(window_.Questions().back(), name + " 下载未完成（缺1章），是否查看？");
}

// A download again that is stopped settles the old copy by what it saved.
TEST_F(JobsTest, AStoppedDownloadAgainKeepsTheOldCopy) {
    const int id = sample_site::special::Slow;
    ListBook(id);
    const fs::path folder = BookFolder(id);
    const std::string name = folder.filename().string();
    fs::create_directories(folder);
    std::ofstream(folder / "第一章.txt") << "the user's";

    // Stopped before the first chapter came: the old one is back.
    window_.ScriptAnswers({true});
    Start(DownloadJob);
    ASSERT_TRUE(WaitUntil([&] { return site_.RequestCount(ChapterPath(id, 1)) == 1; }));
    job_->Stop();
    ASSERT_EQ(state_.DoneCount, 0);
    EXPECT_EQ(Files(programDir_), std::set<std::string>{name});
    EXPECT_EQ(Files(folder), std::set<std::string>{"第一章.txt"});

    // Stopped after one: it waits aside.
    window_.ScriptAnswers({true});
    Start(DownloadJob);
    ASSERT_TRUE(WaitUntil([&] { return state_.DoneCount >= 1; }));
    job_->Stop();
    const std::string aside = "待删除的旧版" + name;
    EXPECT_EQ(Files(programDir_), (std::set<std::string>{name, aside}));
    EXPECT_EQ(Files(programDir_ / aside), std::set<std::string>{"第一章.txt"});
    EXPECT_EQ(static_cast<int>(Files(folder).size()), state_.DoneCount.load());
}

// A book folder that is a symbolic link: download again removes the link
// itself once the new folder holds the book; what it pointed to stays.
TEST_F(JobsTest, DownloadAgainOfABookFolderThatIsALink) {
    const int id = 1004;
    ListBook(id);
    const fs::path elsewhere = sandbox_.Folder("elsewhere/book");
    std::ofstream(elsewhere / "第一章.txt") << "the user's";
    fs::create_directory_symlink(elsewhere, BookFolder(id));
    window_.ScriptAnswers({true, false});
    Run(DownloadJob);
    EXPECT_EQ(window_.Cell(0, BookColumn::DownloadStatus), "下载完成");
    EXPECT_EQ(Files(programDir_), std::set<std::string>{BookFolder(id).filename().string()});
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(BookFolder(id))));
    EXPECT_EQ(static_cast<int>(Files(BookFolder(id)).size()),
              sample_site::FindBook("1004")->Chapters);
    EXPECT_EQ(Files(elsewhere), std::set<std::string>{"第一章.txt"});
    EXPECT_EQ(Read(elsewhere / "第一章.txt"), "the user's");
}

// Two programs on one book: the second finds the book busy and leaves it
// alone; once the first has gone, even killed, the book is free.
TEST_F(JobsTest, ABookAnotherProcessWritesIsLeftAlone) {
    const int id = 1005;
    ListBook(id);
    const fs::path folder = BookFolder(id);
    fs::create_directories(folder);
    std::ofstream(folder / "第一章.txt") << "the user's";
    LockHolder other(HOLD_BOOK_LOCK, programDir_, folder.filename());
    ASSERT_EQ(other.Said(), "held");

    site_.ClearRequests();
    Run(DownloadJob);
    EXPECT_EQ(window_.Cell(0, BookColumn::DownloadStatus), "正被占用");
    EXPECT_EQ(window_.Status(), "状态：这本书正由另一个程序下载或更新，请稍后再试");
    EXPECT_TRUE(window_.Questions().empty());
    EXPECT_TRUE(site_.Requests().empty());
    EXPECT_TRUE(window_.MenuEnabled(MenuItem::DownloadSelected));
    EXPECT_EQ(Files(folder), std::set<std::string>{"第一章.txt"});

    other.Kill();
    window_.ScriptAnswers({true, false});
    Run(DownloadJob);
    EXPECT_EQ(window_.Cell(0, BookColumn::DownloadStatus), "下载完成");
    EXPECT_EQ(static_cast<int>(Files(folder).size()), sample_site::FindBook("1005")->Chapters);
    EXPECT_EQ(Files(programDir_), std::set<std::string>{folder.filename().string()});
}

}  // namespace
