// Output and job runs of the command line. A job runs on its own thread as in
// the window; this thread waits on a signalfd for SIGINT and SIGTERM (blocked
// meanwhile, so the job thread and whatever it starts inherit the block) and
// on an eventfd the job writes as it ends. The wait wakes for nothing else,
// except for the progress line on a terminal.
#include "cli/session.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "text/books_folder.h"
#include "text/codec.h"
#include "text/files.h"
#include "text/unique_fd.h"

namespace {

// Poll timeout while progress is redrawn: with neither descriptor ready, the line is redrawn about
// five times a second. Without a redraw, the poll passes -1 and waits with no timeout.
constexpr int ProgressRedrawMs = 200;

// The blocking and the signalfd must name the same set. A signal in the set that is not blocked
// gets its default action, which ends the process before the signalfd can be read.
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// Written by the job as it ends, however it ends.
class EndNotice {
  public:
    explicit EndNotice(int fd) : fd_(fd) {}
    // Runs when the body returns and also when an exception leaves it, so the eventfd counter
    // always becomes nonzero and wakes RunJob's poll. A failed write is ignored.
    ~EndNotice() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
    }
    EndNotice(const EndNotice&) = delete;
    EndNotice& operator=(const EndNotice&) = delete;

  private:
    // Not owned. It is RunJob's eventfd `ended`, which is declared before the JobThread and so is
    // destroyed after it.
    int fd_;
};

}  // namespace

StopSignalsBlocked::StopSignalsBlocked() {
    // The old mask is kept, so the destructor restores it exactly: a signal that was blocked
    // before stays blocked.
    const sigset_t signals = StopSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, &previous_);
}

StopSignalsBlocked::~StopSignalsBlocked() {
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

Session::Session(const Settings& settings, Terminal terminal, bool quiet)
    : settings_(settings), terminal_(terminal), quiet_(quiet) {
    const sigset_t signals = StopSignals();
    // Nonblocking, so TakeSignal's read returns at once when no signal is pending. On failure -1
    // stays in signals_, and TakeSignal and RunJob both check for it.
    signals_ = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

Session::~Session() {
    if (signals_ >= 0) {
        ::close(signals_);
    }
}

bool Session::TakeSignal() {
    signalfd_siginfo info{};
    // Only the first signal is read. After that, later signals stay pending, and SIGINT then
    // SIGTERM still reports SIGINT.
    if (stopSignal_ == 0 && signals_ >= 0 && ::read(signals_, &info, sizeof info) == sizeof info) {
        stopSignal_ = static_cast<int>(info.ssi_signo);
    }
    return stopSignal_ != 0;
}

int Session::StopSignal() {
    // Reads the descriptor first, so a signal that came while no job ran is seen too.
    TakeSignal();
    return stopSignal_;
}

Text Session::BooksFolder(const std::string& folderOption) const {
    if (!folderOption.empty()) {
        std::error_code error;
        // Turns the option from the locale's encoding into UTF-8 so std::filesystem can take it.
        const std::filesystem::path given(GbkToUtf8(LocaleToGbk(folderOption)));
        std::string absolute = std::filesystem::absolute(given, error).lexically_normal().string();
        // Drops trailing slashes but keeps a lone "/". From /home/u, the option "books/"
        // normalizes to "/home/u/books/" and comes out as "/home/u/books".
        while (absolute.size() > 1 && absolute.back() == '/') {
            absolute.pop_back();
        }
        return error ? Text() : Utf8ToGbk(absolute);
    }
    if (!settings_.booksFolder.empty()) {
        return Utf8ToGbk(settings_.booksFolder);
    }
    return ::BooksFolder(ProgramDirectory());
}

void Session::Print(const Text& line) {
    Line(terminal_.out, line);
}

void Session::Report(const Text& line) {
    if (!quiet_) {
        Line(terminal_.err, line);
    }
}

void Session::Error(const Text& line) {
    Line(terminal_.err, line);
}

void Session::Line(std::ostream& stream, const Text& line) {
    // The progress line sits on standard error, so it is erased there even when this line goes to
    // standard output. Otherwise the line would start after the progress text.
    if (progressShown_) {
        terminal_.err << "\r\033[K" << std::flush;
        progressShown_ = false;
    }
    // The flush keeps standard output and standard error in the order they were written.
    stream << GbkToLocale(line) << '\n' << std::flush;
}

void Session::DrawProgress(const Text& line) {
    // Erasing after the text clears the tail that a longer earlier line left behind.
    terminal_.err << '\r' << GbkToLocale(line) << "\033[K" << std::flush;
    progressShown_ = true;
}

Session::JobEnd Session::RunJob(JobThread::Body body, WindowOperations& window, JobState& state,
                                const Text& booksFolder, const std::function<Text()>& progress) {
    const UniqueFd ended(::eventfd(0, EFD_CLOEXEC));
    // Without either descriptor, nothing runs, and the result is signal 0 with started false.
    if (signals_ < 0 || ended.get() < 0) {
        return {0, false};
    }
    if (TakeSignal()) {
        return {stopSignal_, true};
    }
    // Progress is redrawn only on a terminal, without --quiet, and when a progress function was
    // given.
    const bool redraw = terminal_.errIsTerminal && !quiet_ && progress;
    JobEnd end;
    try {
        JobThread job(
            [&body, fd = ended.get()](JobContext& context) {
                // Made before the body runs, so the end notice follows every way the body can
                // finish.
                const EndNotice notice(fd);
                body(context);
            },
            window, state, booksFolder);
        for (;;) {
            // Rebuilt on every pass, so revents start at zero.
            std::array<pollfd, 2> ready{{{ended.get(), POLLIN, 0}, {signals_, POLLIN, 0}}};
            const int polled = ::poll(ready.data(), ready.size(), redraw ? ProgressRedrawMs : -1);
            // EINTR goes around the loop again; any other poll error leaves it.
            if (polled < 0 && errno != EINTR) {
                break;
            }
            // The signal is checked before the end notice, so when both are ready in one wake the
            // run reports the signal.
            if (ready[1].revents != 0 && TakeSignal()) {
                end.signal = stopSignal_;
                job.Stop();
                break;
            }
            if (ready[0].revents != 0) {
                break;
            }
            if (redraw) {
                DrawProgress(progress());
            }
        }
    } catch (const std::system_error&) {
        end.started = false;
    }
    // Clears a leftover progress line, so the subcommand's next output starts at the beginning of
    // the line.
    if (progressShown_) {
        terminal_.err << "\r\033[K" << std::flush;
        progressShown_ = false;
    }
    return end;
}

double PerSecond(int count, std::chrono::steady_clock::time_point start) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // No elapsed time gives 0 instead of a division by zero. For example, 150 chapters in 3
    // seconds gives 50.
    return seconds > 0 ? count / seconds : 0;
}
