// The settings file: every key taken from a good file, each kind of bad line
// reported with its file, line and key while that key keeps its value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "site/settings.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class SettingsTest : public ::testing::Test {
  protected:
    std::string Write(const std::string& bytes) {
        const fs::path path = sandbox_.Root() / "settings.ini";
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    const Sandbox sandbox_{"settings_test"};
};

TEST_F(SettingsTest, AGoodFileSetsEveryKey) {
    const std::string path = Write(
        "\xEF\xBB\xBF# the site at its new address\r\n"
        "book-host = books.example.net:8080\r\n"
        "\n"
        "  ; another comment\n"
        "search-host=find.example.net\n"
        "site-name = 新小说网\n"
        "pause-ms = 250\n"
        "books-folder = /srv/小说/\n");
    Settings settings;
    std::vector<SettingsProblem> problems;
    ReadSettingsFile(path, true, settings, problems);
    EXPECT_TRUE(problems.empty()) << DescribeProblem(problems.front());
    EXPECT_EQ(settings.site.bookHost, "books.example.net:8080");
    EXPECT_EQ(settings.site.searchHost, "find.example.net");
    EXPECT_EQ(settings.site.siteName, "新小说网");
    EXPECT_EQ(settings.site.requestPause, 250ms);
    EXPECT_EQ(settings.booksFolder, "/srv/小说");

    // --set overrides one key for the run; a bad one is reported as --set.
    SetSetting("pause-ms=0", settings, problems);
    SetSetting("book-host=a b", settings, problems);
    EXPECT_EQ(settings.site.requestPause, 0ms);
    EXPECT_EQ(settings.site.bookHost, "books.example.net:8080");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].source, "--set");
    EXPECT_EQ(problems[0].key, "book-host");

    // A books folder under the home folder.
    {
        const ScopedEnv home("HOME", "/home/reader");
        SetSetting("books-folder = ~/小说", settings, problems);
    }
    EXPECT_EQ(settings.booksFolder, "/home/reader/小说");
}

TEST_F(SettingsTest, EachBadLineIsReportedAndItsKeyKeepsItsValue) {
    struct Case {
        const char* line;
        const char* key;  // as reported; "" for a line without one
    };
    // Each bad line follows a good one and precedes another: both are taken.
    for (const Case& c : {
             Case{"book-host = two words", "book-host"},
             Case{"book-host = host/path", "book-host"},
             Case{"book-host =", "book-host"},
             Case{"search-host = example.net:99999", "search-host"},
             Case{"search-host = http://example.net", "search-host"},
             Case{"pause-ms = -5", "pause-ms"},
             Case{"pause-ms = soon", "pause-ms"},
             Case{"pause-ms = 60001", "pause-ms"},
             Case{"books-folder = books", "books-folder"},
             Case{"books-folder = /a\\b", "books-folder"},
             Case{"site-name =", "site-name"},
             Case{"site-name = \xF0\x9F\x93\x9A", "site-name"},  // no GBK for it
             Case{"colour = blue", "colour"},
             Case{"just words", ""},
             Case{"= value", ""},
             Case{"[site]", ""},
             Case{"book-host = \xFF\xFE", "book-host"},  // not UTF-8
             Case{"\xFF\xFE", ""},
         }) {
        const std::string path =
            Write(std::string("pause-ms = 7\n") + c.line + "\nsite-name = 别的网\n");
        Settings settings;
        std::vector<SettingsProblem> problems;
        ReadSettingsFile(path, false, settings, problems);
        ASSERT_EQ(problems.size(), 1u) << c.line;
        EXPECT_EQ(problems[0].source, path) << c.line;
        EXPECT_EQ(problems[0].line, 2) << c.line;
        EXPECT_EQ(problems[0].key, c.key) << c.line;
        const std::string said = DescribeProblem(problems[0]);
        EXPECT_EQ(said.rfind(path + ":2: " + (*c.key != '\0' ? std::string(c.key) + ": " : ""), 0),
                  0u)
            << said;
        // The bad key kept its default, the good lines around it were taken.
        const Settings defaults;
        EXPECT_EQ(settings.site.bookHost, defaults.site.bookHost) << c.line;
        EXPECT_EQ(settings.site.searchHost, defaults.site.searchHost) << c.line;
        EXPECT_EQ(settings.booksFolder, defaults.booksFolder) << c.line;
        EXPECT_EQ(settings.site.requestPause, 7ms) << c.line;
        EXPECT_EQ(settings.site.siteName, "别的网") << c.line;
    }
}

TEST_F(SettingsTest, AMissingFileIsEveryDefaultUnlessItWasNamed) {
    const std::string missing = (sandbox_.Root() / "none.ini").string();
    Settings settings;
    std::vector<SettingsProblem> problems;
    ReadSettingsFile(missing, false, settings, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(settings.site.bookHost, BookHost);
    EXPECT_EQ(settings.site.searchHost, SearchHost);
    EXPECT_EQ(settings.site.siteName, SiteName);
    EXPECT_EQ(settings.site.requestPause, 0ms);
    EXPECT_EQ(settings.booksFolder, "");

    // Named on the command line, or not a file: reported for the whole file.
    ReadSettingsFile(missing, true, settings, problems);
    ReadSettingsFile(sandbox_.Root().string(), false, settings, problems);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(DescribeProblem(problems[0]), missing + ": 文件不存在");
    EXPECT_EQ(problems[1].line, 0);
    EXPECT_EQ(problems[1].source, sandbox_.Root().string());
}

TEST(SettingsPath, FollowsTheBaseDirectorySpecification) {
    const ScopedEnv home("HOME", "/home/reader");
    {
        const ScopedEnv configHome("XDG_CONFIG_HOME", "/etc/reader");
        EXPECT_EQ(DefaultSettingsPath(), "/etc/reader/novel-downloader/settings.ini");
    }
    {
        // Ignored, as the base directory specification says.
        const ScopedEnv configHome("XDG_CONFIG_HOME", "relative");
        EXPECT_EQ(DefaultSettingsPath(), "/home/reader/.config/novel-downloader/settings.ini");
    }
    const ScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(DefaultSettingsPath(), "/home/reader/.config/novel-downloader/settings.ini");
}

}  // namespace
