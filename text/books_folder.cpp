// The rule for the folder the book folders go in, on Linux.
#include "text/books_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "text/codec.h"
#include "text/files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Where the system and installed software live. Root owns and can write every
// one of them, so for root only this list tells a system folder from its own.
constexpr std::array<std::string_view, 12> SystemTrees = {
    "/bin",    "/boot", "/etc",  "/lib",  "/lib32", "/lib64",
    "/libx32", "/opt",  "/sbin", "/snap", "/usr",   "/var",
};

bool IsSystemFolder(const std::string& native) {
    std::error_code error;
    const fs::path real = fs::weakly_canonical(native, error);
    if (error || !real.is_absolute() || real == real.root_path()) {
        return true;
    }
    return std::any_of(SystemTrees.begin(), SystemTrees.end(), [&real](std::string_view tree) {
        const fs::path top(tree);
        return std::mismatch(top.begin(), top.end(), real.begin(), real.end()).first == top.end();
    });
}

// The user's own folder: an existing folder the user owns and can write, and
// no system folder.
bool IsUsersOwnFolder(const std::string& native) {
    struct stat st {};
    if (native.empty() || ::stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    return st.st_uid == ::geteuid() &&
           ::faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) == 0 && !IsSystemFolder(native);
}

// The program's paths are GBK with '\' as separator: a folder whose name GBK
// cannot write, or that holds a '\', cannot be named by them.
bool Nameable(const std::string& native) {
    return NativePath(Utf8ToGbk(native)) == native;
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return WithoutTrailingSlashes(home);
    }
    if (const passwd* entry = ::getpwuid(::geteuid());
        entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
        return WithoutTrailingSlashes(entry->pw_dir);
    }
    return {};
}

// The first line of what `xdg-user-dir DOWNLOAD` prints; empty when it is not
// installed or fails.
std::string XdgDownloadFolder() {
    std::array<int, 2> pipeFds{};
    if (::pipe2(pipeFds.data(), O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"xdg-user-dir", "DOWNLOAD", nullptr};
    pid_t pid = 0;
    const bool spawned =
        ::posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);

    std::string out;
    if (spawned) {
        // A small script; should it hang, the window still opens soon.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        bool whole = false;
        while (!whole && out.size() < 65536) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{pipeFds[0], POLLIN, 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long>(0, left.count())));
            if (polled < 0 && errno == EINTR) {
                continue;
            }
            if (polled <= 0) {
                break;
            }
            char buffer[4096];
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            whole = n <= 0;
            if (n > 0) {
                out.append(buffer, static_cast<std::size_t>(n));
            }
        }
        if (!whole) {
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            out.clear();
        }
    }
    ::close(pipeFds[0]);
    // Its answer is one line: whatever follows is no part of a folder's name.
    out.resize(std::min(out.find_first_of("\r\n"), out.size()));
    return out;
}

// Whether an existing folder is the user's existing home folder or lies in it.
bool InsideHome(const fs::path& folder) {
    const std::string home = HomeFolder();
    std::error_code error;
    if (home.empty() || !fs::is_directory(home, error) || IsSystemFolder(home)) {
        return false;
    }
    std::error_code folderError;
    const fs::path realHome = fs::canonical(home, error);
    const fs::path real = fs::canonical(folder, folderError);
    return !error && !folderError &&
           std::mismatch(realHome.begin(), realHome.end(), real.begin(), real.end()).first ==
               realHome.end();
}

// The user's download folder, which need not exist yet; empty when none can
// be named.
std::string DownloadFolder() {
    const std::string home = HomeFolder();
    const auto usable = [&home](const std::string& folder) {
        return !folder.empty() && folder.front() == '/' && folder != home && Nameable(folder) &&
               !IsSystemFolder(folder);
    };
    // xdg-user-dir names the home folder itself when no download folder is set.
    const std::string named = WithoutTrailingSlashes(XdgDownloadFolder());
    if (usable(named)) {
        return named;
    }
    if (home.empty() || IsSystemFolder(home)) {
        return {};
    }
    const std::string fallback = home + "/Downloads";
    return usable(fallback) ? fallback : std::string();
}

}  // namespace

Text BooksFolder(std::string_view programFolder) {
    if (IsUsersOwnFolder(NativePath(programFolder))) {
        return Text(programFolder);
    }
    const std::string downloads = DownloadFolder();
    if (downloads.empty()) {
        return {};
    }
    return JoinTexts({Utf8ToGbk(downloads), "\\", Gbk("小说下载器")});
}

bool CreateFolderPath(std::string_view path) {
    const fs::path native = WithoutTrailingSlashes(NativePath(path));
    if (!native.is_absolute()) {
        return false;
    }
    std::error_code error;
    if (fs::is_directory(native, error)) {
        return true;
    }
    fs::path existing = native.parent_path();
    while (!fs::exists(fs::symlink_status(existing, error)) && existing != existing.root_path()) {
        existing = existing.parent_path();
    }
    // The folder itself is made where its parent is; the parents it lacks
    // only inside the user's own home. A missing home is an odd environment,
    // not a folder to make (root could make it anywhere), and a missing
    // folder outside home may be that of a stick not plugged in, whose
    // mount point lies on the system disk.
    if (!fs::is_directory(existing, error) ||
        (existing != native.parent_path() && !InsideHome(existing))) {
        return false;
    }
    fs::create_directories(native, error);
    return fs::is_directory(native, error);
}

Text BookFolderPath(std::string_view booksFolder, std::string_view bookName) {
    return JoinTexts({booksFolder, "\\", SafeName(bookName)});
}
