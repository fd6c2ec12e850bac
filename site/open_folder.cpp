// xdg-open runs in a background shell that the shell we start leaves behind
// at once, so the file manager outlives nothing of ours and leaves no child
// to reap. That background shell writes xdg-open's exit status into a pipe,
// which is read here until the verdict comes, the wait is over or the job is
// asked to stop (an eventfd that the stop writes ends the poll).
#include "site/open_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <stop_token>
#include <string>

#include "text/files.h"
#include "text/unique_fd.h"
#include "web/job_stop.h"

extern char** environ;

namespace {

// xdg-open that fails (no file manager, no desktop) does so well within
// this; one that is still running after it has found something to run.
constexpr std::chrono::milliseconds VerdictWait(3000);

// Starts the shell with its standard output on the pipe; false when it could
// not be started. It ends at once, and is reaped here.
bool StartOpener(const std::string& folder, int statusOut) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, statusOut, STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A job thread may block signals (the command line takes SIGINT and
    // SIGTERM on a thread of its own); the file manager must not inherit that.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    // The path goes in as an argument, never as shell text.
    const char* argv[] = {"/bin/sh", "-c",           "(xdg-open \"$1\" >/dev/null 2>&1; echo $?) &",
                          "sh",      folder.c_str(), nullptr};
    pid_t pid = 0;
    const bool started = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes,
                                       const_cast<char**>(argv), environ) == 0;
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (started) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return started;
}

}  // namespace

bool OpenFolderInShell(std::string_view path) {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        return false;
    }
    UniqueFd statusIn(fds[0]);
    UniqueFd statusOut(fds[1]);
    UniqueFd stopped(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (stopped.get() < 0 || !StartOpener(NativePath(path), statusOut.get())) {
        return false;
    }
    statusOut.reset();  // so that the pipe ends when the background shell does

    const std::stop_callback onStop(CurrentJobStop(), [fd = stopped.get()] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    });
    const auto deadline = std::chrono::steady_clock::now() + VerdictWait;
    std::string status;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return true;
        }
        std::array<pollfd, 2> ready{{{statusIn.get(), POLLIN, 0}, {stopped.get(), POLLIN, 0}}};
        const int polled = ::poll(ready.data(), ready.size(), static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR) {
            return true;
        }
        if (ready[1].revents != 0) {
            return true;
        }
        if (ready[0].revents == 0) {
            continue;
        }
        char buffer[16];
        const ssize_t n = ::read(statusIn.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || status.size() > 8) {
            break;
        }
        status.append(buffer, static_cast<std::size_t>(n));
    }
    // "0" and a line end when xdg-open succeeded; 127 when it is missing.
    return status == "0\n";
}
