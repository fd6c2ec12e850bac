// Where the book folders go: beside the program in a folder of the user's own,
// otherwise in the user's download folder; never in a system folder.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "text/books_folder.h"
#include "text/codec.h"
#include "text/files.h"

namespace fs = std::filesystem;

namespace {

class BooksFolderTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::remove_all(inSystemTree_); }
    void TearDown() override { fs::remove_all(inSystemTree_); }

    // An xdg-user-dir on PATH that runs the given shell lines.
    void XdgUserDir(const std::string& lines) const {
        const fs::path script = root_ / "bin" / "xdg-user-dir";
        std::ofstream(script) << "#!/bin/sh\n" << lines << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    // BooksFolder for a program in folder, as the kernel spells the answer.
    static std::string Books(const std::string& folder) {
        return NativePath(BooksFolder(Utf8ToGbk(folder)));
    }
    std::string InDownloads() const { return (root_ / "home/Downloads/小说下载器").string(); }
    // Every path under the test's folder, relative to it.
    std::set<std::string> Tree() const {
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            paths.insert(fs::relative(entry.path(), root_).string());
        }
        return paths;
    }

    static std::string TestName() {
        return std::string("books_folder_test_") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    const Sandbox sandbox_{TestName()};
    const fs::path root_ = sandbox_.Root();
    // A folder the user owns inside a system tree stands for an installed program's.
    const fs::path inSystemTree_ =
        fs::path("/var/tmp") / (TestName() + "_" + std::to_string(::getpid()));
    const ScopedEnv home_{"HOME", sandbox_.Folder("home").string()};
    // Only the test's own xdg-user-dir, if it writes one, is found.
    const ScopedEnv path_{"PATH", sandbox_.Folder("bin").string()};
};

TEST_F(BooksFolderTest, BesideTheProgramOnlyInAFolderOfTheUsersOwn) {
    struct Case {
        const char* what;
        std::function<fs::path()> programFolder;
        bool beside;
    };
    const Case cases[] = {
        {"a folder of the user's (a build tree, an unpacked folder)",
         [&] {
             fs::create_directories(root_ / "unpacked");
             return root_ / "unpacked";
         },
         true},
        // Root owns and can write /usr/bin; it is a system folder all the same.
        {"a system folder, even for root", [] { return fs::path("/usr/bin"); }, false},
        {"a folder of the user's inside a system tree",
         [&] {
             fs::create_directories(inSystemTree_);
             return inSystemTree_;
         },
         false},
        // Root can write anything, so for root the folder is another's; any
        // other user is refused by a folder they cannot write.
        {"a folder that is not the user's",
         [&] {
             const fs::path theirs = root_ / "theirs";
             fs::create_directories(theirs);
             if (::geteuid() == 0) {
                 EXPECT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
             } else {
                 fs::permissions(theirs, fs::perms::owner_read | fs::perms::owner_exec);
             }
             return theirs;
         },
         false},
        {"a folder that does not exist", [&] { return root_ / "missing"; }, false},
        {"no program folder at all", [] { return fs::path(); }, false},
    };
    for (const Case& c : cases) {
        const fs::path folder = c.programFolder();
        EXPECT_EQ(Books(folder.string()), c.beside ? folder.string() : InDownloads()) << c.what;
    }
    // The download folder is made when the first book needs it, not before.
    EXPECT_FALSE(fs::exists(root_ / "home/Downloads"));
}

TEST_F(BooksFolderTest, TheDownloadFolderIsXdgUserDirsElseDownloads) {
    const std::string home = (root_ / "home").string();
    struct Case {
        const char* what;
        std::string xdgUserDir;  // shell lines; empty: not installed
        std::string expected;
    };
    const Case cases[] = {
        {"the folder xdg-user-dir names", "echo '" + home + "/下载'", home + "/下载/小说下载器"},
        {"no xdg-user-dir", "", InDownloads()},
        {"no download folder set: it names home", "echo '" + home + "'", InDownloads()},
        {"it fails", "echo /elsewhere; exit 1", InDownloads()},
        {"a relative folder", "echo Downloads", InDownloads()},
        {"a system folder", "echo /usr/share", InDownloads()},
        {"a folder GBK cannot name", "echo '" + home + "/다운로드'", InDownloads()},
    };
    for (const Case& c : cases) {
        fs::remove(root_ / "bin/xdg-user-dir");
        if (!c.xdgUserDir.empty()) {
            XdgUserDir(c.xdgUserDir);
        }
        EXPECT_EQ(Books("/usr/bin"), c.expected) << c.what;
    }

    // A home in a system tree leaves no folder at all: the jobs then write nothing.
    const ScopedEnv systemHome("HOME", "/");
    fs::remove(root_ / "bin/xdg-user-dir");
    EXPECT_EQ(BooksFolder(Gbk("/usr/bin")), "");
}

// Odd environments: the books folder named, and what making it makes. The
// folder itself is made where its parent is, the parents it lacks only inside
// an existing home; never the home or anything above it.
TEST_F(BooksFolderTest, OddEnvironments) {
    const std::string home = (root_ / "home").string();
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    const std::string fromPasswd = std::string(entry->pw_dir) + "/Downloads/小说下载器";
    const std::string stick = (root_ / "media/usb").string();
    fs::create_directories(stick);
    std::ofstream(root_ / "home/file") << "x";
    struct Case {
        const char* what;
        std::optional<std::string> home;  // nullopt: unset
        std::string xdgUserDir;           // shell lines; empty: not installed
        std::string expected;             // "": no folder for books at all
        std::set<std::string> made;       // by CreateFolderPath, under the test's folder
    };
    const Case cases[] = {
        {"xdg-user-dir prints two lines",
         home,
         "printf '%s\\n%s\\n' '" + home + "/下载' /elsewhere",
         home + "/下载/小说下载器",
         {"home/下载", "home/下载/小说下载器"}},
        {"xdg-user-dir names a file",
         home,
         "echo '" + home + "/file'",
         home + "/file/小说下载器",
         {}},
        {"xdg-user-dir names a missing folder outside home (a stick not plugged in)",
         home,
         "echo '" + stick + "/Downloads'",
         stick + "/Downloads/小说下载器",
         {}},
        {"home without a download folder",
         home,
         "",
         InDownloads(),
         {"home/Downloads", "home/Downloads/小说下载器"}},
        {"home does not exist",
         (root_ / "missing/x").string(),
         "",
         (root_ / "missing/x/Downloads/小说下载器").string(),
         {}},
        {"home is the root", "/", "", "", {}},
        // The account's home, as the C library's programs take it; looked
        // at, but nothing is made there.
        {"home unset", std::nullopt, "", fromPasswd, {}},
        {"home relative", "home", "", fromPasswd, {}},
    };
    for (const Case& c : cases) {
        fs::remove(root_ / "bin/xdg-user-dir");
        if (!c.xdgUserDir.empty()) {
            XdgUserDir(c.xdgUserDir);
        }
        const ScopedEnv caseHome("HOME", c.home);
        const Text books = BooksFolder(Gbk("/usr/bin"));
        EXPECT_EQ(NativePath(books), c.expected) << c.what;
        if (c.expected == fromPasswd) {
            continue;
        }
        const std::set<std::string> before = Tree();
        EXPECT_EQ(CreateFolderPath(books), !c.made.empty()) << c.what;
        std::set<std::string> made;
        for (const std::string& path : Tree()) {
            if (!before.contains(path)) {
                made.insert(path);
            }
        }
        EXPECT_EQ(made, c.made) << c.what;
        if (!made.empty()) {
            fs::remove_all(root_ / *made.begin());
        }
    }
}

TEST_F(BooksFolderTest, CreateFolderPathMakesTheMissingParents) {
    const Text deep = Utf8ToGbk((root_ / "home").string()) + Gbk("\\下载\\小说下载器");
    EXPECT_TRUE(CreateFolderPath(deep));
    EXPECT_TRUE(fs::is_directory(root_ / "home/下载/小说下载器"));
    EXPECT_TRUE(CreateFolderPath(deep));  // there already
    std::ofstream(root_ / "home/file") << "x";
    EXPECT_FALSE(CreateFolderPath(Utf8ToGbk((root_ / "home/file/sub").string())));
    EXPECT_FALSE(CreateFolderPath(""));
    EXPECT_FALSE(CreateFolderPath("relative\\folder"));
    EXPECT_FALSE(fs::exists("relative"));
}

TEST(BookFolderPathTest, TheBookFolderLiesDirectlyInTheBooksFolder) {
    struct Case {
        const char* name;      // as the list shows it, UTF-8
        const char* expected;  // the folder's own name, UTF-8
    };
    const Case cases[] = {
        {"《鬼吹灯》", "《鬼吹灯》"},
        {"《../上/下》", "《.._上_下》"},
        {"..", "_"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BookFolderPath(Gbk("/书\\books"), Utf8ToGbk(c.name)),
                  Gbk("/书\\books\\") + Utf8ToGbk(c.expected))
            << c.name;
    }
}

}  // namespace
