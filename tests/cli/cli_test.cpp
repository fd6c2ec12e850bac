// The command line against the sample site: each subcommand's main road, the
// exit statuses, settings that point at other hosts or are bad, progress on
// a terminal, and the program itself stopped by SIGINT and SIGTERM in the
// middle of a download with no display.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "cli/command_line.h"
#include "site/site_profile.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_until.h"
#include "text/codec.h"
#include "text/files.h"
#include "tools/sample-site/sample_site.h"
#include "tools/sample-site/site_content.h"

// The process's environment; Child copies it for the spawned program, leaving out the display
// variables.
extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What one run of the program left behind: its exit status, and everything it wrote to standard
// output and to standard error. status stays -1 until a run sets it.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Splits on '\n' with getline, so a final newline adds no empty element. For example, "a\nb\n"
// gives {"a", "b"} and "" gives an empty vector, which lets tests count printed lines exactly.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// "《name》" of a book of the sample site, in UTF-8.
std::string NameOf(int id) {
    // Dereferences the lookup without checking it, so id must be a book the sample site has. The
    // name is converted from GBK, which makes it match both the printed lines and the folder a
    // download creates.
    return GbkToUtf8(BookNameOf(sample_site::FindBook(std::to_string(id))->Name));
}

int ChaptersOf(int id) {
    return sample_site::FindBook(std::to_string(id))->Chapters;
}

class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every request the program makes for the default hosts goes to site_ through this proxy.
        // A test that starts another site points the proxy at that site itself.
        ASSERT_TRUE(site_.Start());
        sample_site::UseAsHttpProxy(site_.BaseUrl());
    }
    // Run calls the program inside this process, so site settings a run applied would otherwise
    // remain for the next test. Putting the default SiteSettings back here prevents that.
    void TearDown() override { UseSite(SiteSettings{}); }

    // RunProgram in this process; a test that opens the window fails.
    Outcome Run(std::vector<std::string> args, bool terminal = false) {
        // The program name comes first, as argv[0]. Each pointer in argv points into args, which
        // lives until RunProgram returns.
        args.insert(args.begin(), "novel-downloader");
        std::vector<const char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(arg.c_str());
        }
        std::ostringstream out, err;
        Outcome outcome;
        // The two string streams and the terminal flag become the program's output. The callback
        // stands for opening the window: it records a failure and returns 99, so the run also
        // reports a wrong status.
        outcome.status =
            RunProgram(static_cast<int>(argv.size()), argv.data(), {out, err, terminal},
                       [](const Settings&, const std::vector<SettingsProblem>&) {
                           ADD_FAILURE() << "the window was opened";
                           return 99;
                       });
        outcome.out = out.str();
        outcome.err = err.str();
        return outcome;
    }
    std::set<std::string> Files(const fs::path& folder) const {
        std::set<std::string> names;
        std::error_code error;
        // Lists only the direct entries of folder. A folder that does not exist sets error and
        // gives an empty set instead of throwing, so a test can count the chapters of a book not
        // yet written.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; ++it) {
            names.insert(it->path().filename().string());
        }
        return names;
    }
    std::string WriteSettings(const std::string& text) const {
        const fs::path path = sandbox_.Root() / "settings.ini";
        // Overwrites settings.ini in the sandbox root and returns its path for --config. The
        // temporary stream is flushed and closed at the end of the statement, before the path is
        // used.
        std::ofstream(path) << text;
        return path.string();
    }

    sample_site::SampleSite site_;
    // The sandbox is named after the current test, so each test gets its own folder. books_ and
    // configHome_ are built from sandbox_, which works only because sandbox_ is declared before
    // them.
    const Sandbox sandbox_{std::string("cli_test_") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    const fs::path books_ = sandbox_.Root() / "books";
    // No settings file of the user's reaches a test.
    const ScopedEnv configHome_{"XDG_CONFIG_HOME", sandbox_.Folder("config").string()};
};

TEST_F(CommandLineTest, SearchPrintsOneLinePerBook) {
    // Seven books match this name. The order of the lines is not fixed, so each line is checked
    // against its book in the catalogue: id, name, author and chapter count, separated by tabs.
    const Outcome byName = Run({"search", "鬼吹灯"});
    EXPECT_EQ(byName.status, 0) << byName.err;
    const auto lines = Lines(byName.out);
    ASSERT_EQ(lines.size(), 7u);
    for (const std::string& line : lines) {
        // The id is the text before the first tab. A line with no tab gives npos, substr then
        // takes the whole line, and the has_value check fails on it.
        const std::string id = line.substr(0, line.find('\t'));
        const auto book = sample_site::FindBook(id);
        ASSERT_TRUE(book.has_value()) << line;
        EXPECT_EQ(line, id + "\t" + GbkToUtf8(BookNameOf(book->Name)) + "\t" +
                            GbkToUtf8(book->Author) + "\t" + std::to_string(book->Chapters));
    }

    const Outcome byId = Run({"search", "--id", "1001"});
    EXPECT_EQ(byId.status, 0);
    EXPECT_EQ(byId.out, "1001\t" + NameOf(1001) + "\t" +
                            GbkToUtf8(sample_site::FindBook("1001")->Author) + "\t" +
                            std::to_string(ChaptersOf(1001)) + "\n");

    // Reads two pages of the category. At least 31 lines must come back, and each listed book must
    // belong to that category, identified by its slug.
    const Outcome byCategory = Run({"search", "--category", "都市情感", "--pages", "2"});
    EXPECT_EQ(byCategory.status, 0);
    const auto listed = Lines(byCategory.out);
    EXPECT_GT(listed.size(), 30u);
    for (const std::string& line : listed) {
        EXPECT_EQ(sample_site::FindBook(line.substr(0, line.find('\t')))->Slug, "dushi_") << line;
    }
}

TEST_F(CommandLineTest, DownloadKeepsABookOnDiskUnlessToldToReplaceIt) {
    const std::string folder = books_.string();
    const Outcome first = Run({"download", "1001", "--folder", folder});
    EXPECT_EQ(first.status, 0) << first.err;
    const fs::path book = books_ / NameOf(1001);
    // A download creates a folder named after the book under --folder, with one file per chapter.
    EXPECT_EQ(static_cast<int>(Files(book).size()), ChaptersOf(1001));
    // Not a terminal: one line for the book as it ends.
    ASSERT_EQ(Lines(first.err).size(), 1u) << first.err;
    EXPECT_TRUE(first.err.starts_with(NameOf(1001) + " " + std::to_string(ChaptersOf(1001)) + "/" +
                                      std::to_string(ChaptersOf(1001)) + " 章 100% "))
        << first.err;
    EXPECT_TRUE(first.err.ends_with(" 下载完成\n")) << first.err;

    const Outcome list = Run({"list", "--folder", folder});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, NameOf(1001) + "\n");

    // On disk already: kept, and only the index page is asked for.
    std::ofstream(book / "mine.txt") << "the reader's note";
    // The request count below must cover only the second run.
    site_.ClearRequests();
    const Outcome again = Run({"download", "1001", "--folder", folder, "--quiet"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "");  // --quiet: errors only
    EXPECT_EQ(site_.Requests().size(), 1u);
    EXPECT_TRUE(fs::exists(book / "mine.txt"));

    // --replace removes what is already in the book's folder, including the reader's own file, and
    // downloads again, so the folder ends with exactly one file per chapter.
    const Outcome replaced = Run({"download", "1001", "--folder", folder, "--replace"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_FALSE(fs::exists(book / "mine.txt"));
    EXPECT_EQ(static_cast<int>(Files(book).size()), ChaptersOf(1001));

    // The settings' books folder, when no --folder is given.
    const fs::path other = sandbox_.Root() / "other";
    // --set works both before and after the subcommand, as these two runs show.
    EXPECT_EQ(Run({"--set", "books-folder=" + other.string(), "download", "1002"}).status, 0);
    EXPECT_EQ(static_cast<int>(Files(other / NameOf(1002)).size()), ChaptersOf(1002));
    EXPECT_EQ(Run({"list", "--set", "books-folder=" + other.string()}).out, NameOf(1002) + "\n");
}

TEST_F(CommandLineTest, ExitStatuses) {
    const std::string folder = books_.string();
    // Each case holds the arguments, the expected exit status, and text that must appear in
    // standard output or standard error. The statuses seen are 0 for success, 1 for bad usage, 2
    // for a fetch or download failure, and 3 for a download missing chapters. The three-book case
    // gives 2, so a failure outranks a missing chapter.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    for (const Case& c : std::vector<Case>{
             {{"download", "1002", "--folder", folder}, 0, " 下载完成"},
             {{"download", "99999", "--folder", folder}, 2, "图书ID 99999：获取失败"},
             {{"download", "9017", "--folder", folder}, 2, " 下载失败"},
             {{"download", "9015", "--folder", folder}, 3, " 下载未完成（缺1章）"},
             {{"download", "1003", "99999", "9015", "--folder", folder}, 2, "获取失败"},
             {{"search", "没有这本书"}, 2, "获取失败"},
             {{"--bogus"}, 1, "--bogus"},
             {{"bogus"}, 1, "bogus"},
             {{"search"}, 1, "search: "},
             {{"search", "鬼吹灯", "--id", "1001"}, 1, "excludes"},
             {{"search", "--pages", "2"}, 1, "--category"},
             {{"search", "--category", "言情小说"}, 1, "没有这个类别：言情小说"},
             {{"download"}, 1, "ID"},
             {{"download", "12a"}, 1, "12a"},
             {{"download", "1001", "--folder", "a\\b"}, 1, "backslash"},
             {{"--version"}, 0, "novel-downloader 1.0.0\n"},
             {{"download", "--help"}, 0, "--replace"},
         }) {
        const Outcome run = Run(c.args);
        std::string args;
        // The arguments joined with spaces name the failing case in the messages.
        for (const std::string& arg : c.args) {
            args += arg + " ";
        }
        EXPECT_EQ(run.status, c.status) << args << run.err;
        const std::string said = run.out + run.err;  // help and version go to standard output
        EXPECT_NE(said.find(c.said), std::string::npos) << args << "said: " << said;
    }
}

TEST_F(CommandLineTest, SettingsPointTheRequestsAtOtherHosts) {
    // A second sample site that answers to other host names, with the proxy pointed at it. From
    // here on, site_ should receive nothing, as the last check confirms.
    sample_site::SiteOptions options;
    options.BookHost = "books.example.test";
    options.SearchHost = "find.example.test";
    sample_site::SampleSite moved(options);
    ASSERT_TRUE(moved.Start());
    sample_site::UseAsHttpProxy(moved.BaseUrl());
    const std::string config = WriteSettings(
        "book-host = books.example.test\nsearch-host = find.example.test\npause-ms = 1\n");

    const Outcome search = Run({"--config", config, "search", "鬼吹灯"});
    EXPECT_EQ(search.status, 0) << search.err;
    EXPECT_EQ(Lines(search.out).size(), 7u);
    const Outcome download =
        Run({"download", "1003", "--config", config, "--folder", books_.string()});
    EXPECT_EQ(download.status, 0) << download.err;
    EXPECT_EQ(static_cast<int>(Files(books_ / NameOf(1003)).size()), ChaptersOf(1003));

    const auto requests = moved.Requests();
    ASSERT_FALSE(requests.empty());
    // The search request comes first. It goes to the search host, with an absolute target as sent
    // to a proxy. Every later request, from both the search and the download, goes to the book
    // host.
    EXPECT_EQ(requests.front().Header("Host"), "find.example.test");
    EXPECT_EQ(requests.front().Target.rfind("http://find.example.test/searchresultnet.aspx?", 0),
              0u);
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].Header("Host"), "books.example.test") << requests[i].Target;
    }

    // The site's name is part of the chapter pages' end marker: with another
    // one no chapter's text is found.
    const Outcome renamed = Run({"--config", config, "--set", "site-name=别的小说网", "download",
                                 "1003", "--replace", "--folder", books_.string()});
    // Status 3: the download finished with chapters missing.
    EXPECT_EQ(renamed.status, 3) << renamed.err;
    EXPECT_TRUE(site_.Requests().empty());  // the default hosts' site heard nothing
}

TEST_F(CommandLineTest, BadSettingsStopTheRunBeforeAnyRequest) {
    // Two bad lines and one good one. Each bad line is reported as path:line: key: message, and
    // the good search-host line produces nothing. The run stops with status 1 before any request
    // is made and before the books folder is created.
    const std::string config =
        WriteSettings("pause-ms = -1\nbook-host = a b\nsearch-host = ok.test\n");
    const Outcome run = Run({"--config", config, "download", "1001", "--folder", books_.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err), (std::vector<std::string>{
                                  config + ":1: pause-ms: 须是 0 到 60000 之间的整数（毫秒）",
                                  config + ":2: book-host: 须是主机名（可带 :端口），只含字母、"
                                           "数字、点、连字符和下划线，不能含空格或斜杠"}));
    EXPECT_TRUE(site_.Requests().empty());
    EXPECT_FALSE(fs::exists(books_));

    const std::string missing = (sandbox_.Root() / "none.ini").string();
    // A --config naming a missing file is also status 1, with a single line.
    const Outcome named = Run({"--config", missing, "list"});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, missing + ": 文件不存在\n");

    // With no subcommand the window gets the problems and the good values.
    std::vector<SettingsProblem> given;
    Settings taken;
    // With no subcommand, bad settings do not end the run. The window callback gets the settings
    // and the list of problems, and its return value becomes the status.
    const char* argv[] = {"novel-downloader", "--config", config.c_str()};
    std::ostringstream out, err;
    EXPECT_EQ(
        RunProgram(3, argv, {out, err, false},
                   [&](const Settings& settings, const std::vector<SettingsProblem>& problems) {
                       taken = settings;
                       given = problems;
                       return 0;
                   }),
        0);
    // Both problems reach the window. The bad book-host falls back to BookHost, the bad pause-ms
    // leaves a pause of 0 ms, and the good search-host is used.
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given[1].key, "book-host");
    EXPECT_EQ(taken.site.bookHost, BookHost);
    EXPECT_EQ(taken.site.searchHost, "ok.test");
    EXPECT_EQ(taken.site.requestPause, 0ms);
}

TEST_F(CommandLineTest, OnATerminalProgressIsOneLineRedrawn) {
    // The slow book: its index page takes 1.5 s, its chapters 0.3 s each.
    const Outcome run = Run({"download", "9004", "--folder", books_.string()}, true);
    EXPECT_EQ(run.status, 0) << run.err;
    // On a terminal, each progress line starts with '\r' to return to the start of the line and
    // ends with ESC [K to clear the rest of it, so a shorter redraw leaves nothing from a longer
    // one behind.
    EXPECT_NE(run.err.find("\r图书ID 9004：正在获取\033[K"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\r" + NameOf(9004) + " "), std::string::npos) << run.err;
    // The redrawn line is cleared before the book's last line.
    const std::string last = NameOf(9004) + " 10/10 章 100% ";
    const std::size_t at = run.err.rfind(last);
    ASSERT_NE(at, std::string::npos) << run.err;
    // The four characters just before the final line are '\r', ESC, '[' and 'K'.
    EXPECT_EQ(run.err.substr(at - 4, 4), "\r\033[K");
    EXPECT_TRUE(run.err.ends_with(" 下载完成\n"));
    // The only '\n' is the last character, so every redraw before it used '\r' alone.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);  // one line in all
}

// The program itself as a child process, with no display to reach: standard
// output and standard error in two pipes, the exit status.
class Child {
  public:
    // Copies the environment without DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM. env keeps the
    // strings that envp points into, and both must live until posix_spawn returns.
    explicit Child(const std::vector<std::string>& args) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
                !entry.starts_with("QT_QPA_PLATFORM=")) {
                env.push_back(entry);
            }
        }
        // argv[0] is the program's path. The const_cast is there because posix_spawn takes arrays
        // of char*, even though POSIX says it does not modify them.
        std::vector<char*> envp, argv{const_cast<char*>(NOVEL_PROGRAM)};
        for (std::string& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) {
            return;
        }
        // In the child, standard output and standard error become the write ends of the two pipes,
        // and the read ends are closed so that only the parent holds them.
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        ::posix_spawn_file_actions_addclose(&actions, out[0]);
        ::posix_spawn_file_actions_addclose(&actions, err[0]);
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        // A spawned process inherits the caller's signal mask. Setting an empty mask lets SIGINT
        // and SIGTERM reach the child, whatever this test process has blocked.
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        if (::posix_spawn(&pid_, NOVEL_PROGRAM, &actions, &attributes, argv.data(), envp.data()) !=
            0) {
            pid_ = -1;
        }
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Child() {
        // A child that is still running, because Wait was never called, is killed and reaped here.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // Waits for the end; the exit status (128 + a signal that killed it).
    Outcome Wait() {
        Outcome outcome;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // pid_ is cleared after reaping, so the destructor never kills a process id that has
        // already been reaped.
        pid_ = -1;
        // Reports the status as a shell would. For example, SIGINT (2) gives 130 and SIGTERM (15)
        // gives 143, the values the signal test expects.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = ReadAll(out_);
        outcome.err = ReadAll(err_);
        return outcome;
    }

  private:
    static std::string ReadAll(int fd) {
        std::string text;
        char buffer[4096];
        // Reads until end of file (0) or an error (-1), appending each chunk.
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

TEST_F(CommandLineTest, TheProgramRunsWithoutADisplayAndStopsOnASignal) {
    Child search({"search", "--id", "1001"});
    ASSERT_TRUE(search.Started());
    const Outcome found = search.Wait();
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_TRUE(found.out.starts_with("1001\t" + NameOf(1001) + "\t")) << found.out;

    // Stopped in the middle of the slow book, while its chapters come: the
    // chapters reported are the files on disk, every one of them whole.
    const fs::path book = books_ / NameOf(9004);
    // Each signal is paired with the status it should produce: 128 plus the signal's number.
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        fs::remove_all(book);
        Child download({"download", "9004", "--folder", books_.string()});
        ASSERT_TRUE(download.Started());
        // WaitUntil polls until at least one chapter file exists, so the signal arrives while
        // chapters are still being saved.
        ASSERT_TRUE(WaitUntil([&] { return !Files(book).empty(); }));
        download.Signal(signal);
        const Outcome stopped = download.Wait();
        EXPECT_EQ(stopped.status, status) << stopped.err;
        const auto files = Files(book);
        // The count in the final line must equal the number of files on disk. There must be fewer
        // than 10, and each must be a non-empty .txt file, so no partly written chapter remains.
        const std::string reported = NameOf(9004) + " " + std::to_string(files.size()) + "/10 章 ";
        EXPECT_TRUE(stopped.err.starts_with(reported)) << stopped.err;
        EXPECT_TRUE(stopped.err.ends_with(" 已停止\n")) << stopped.err;
        EXPECT_LT(files.size(), 10u);
        for (const std::string& name : files) {
            EXPECT_TRUE(name.ends_with(".txt")) << name;
            EXPECT_GT(fs::file_size(book / name), 0u) << name;
        }
    }
}

}  // namespace
