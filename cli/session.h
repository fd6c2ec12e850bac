// What a subcommand works with: the settings, standard output and standard
// error, and the running of a job to its end. Texts reach the terminal only
// through here, where GBK becomes the locale's encoding.
#pragma once

#include <signal.h>

#include <chrono>
#include <functional>
#include <iosfwd>

#include "site/job_control.h"
#include "site/settings.h"

// Where a run writes: standard output, standard error, and whether standard
// error is a terminal (then progress is one line redrawn in place).
struct Terminal {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;
};

// Made while SIGINT and SIGTERM are blocked on every thread of the program
// (StopSignalsBlocked): the session takes them from a signalfd.
class Session {
  public:
    Session(const Settings& settings, Terminal terminal, bool quiet);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // SIGINT or SIGTERM once one has come (it stops the run), else 0.
    int StopSignal();

    const Settings& Options() const { return settings_; }
    // The folder the book folders go in (GBK): the folder given on the command
    // line (in the locale's encoding, relative to the current folder), else the
    // settings' books-folder, else the rule of BooksFolder; empty when none
    // can be named.
    Text BooksFolder(const std::string& folderOption = {}) const;

    // A line of the command's result on standard output.
    void Print(const Text& line);
    // A line about how things went on standard error, unless --quiet.
    void Report(const Text& line);
    // An error on standard error, --quiet or not.
    void Error(const Text& line);

    // How a job ended: by itself (signal 0), or stopped by SIGINT or SIGTERM.
    struct JobEnd {
        int signal = 0;
        bool started = true;  // false when no thread could be made for it
    };
    // Runs body on a job thread against window until it ends, or until SIGINT
    // or SIGTERM stops it as StopJob does (the job has run its last line when
    // this returns); after a stop signal, no job starts. Meanwhile, on a
    // terminal, progress() is redrawn in place.
    JobEnd RunJob(JobThread::Body body, WindowOperations& window, JobState& state,
                  const Text& booksFolder, const std::function<Text()>& progress);

  private:
    void Line(std::ostream& stream, const Text& line);
    void DrawProgress(const Text& line);

    // Takes a stop signal that has come; true when there is one.
    bool TakeSignal();

    const Settings& settings_;
    Terminal terminal_;
    bool quiet_;
    bool progressShown_ = false;
    int signals_;  // a signalfd of SIGINT and SIGTERM
    int stopSignal_ = 0;
};

// SIGINT and SIGTERM blocked on the calling thread while it lives, and so on
// every thread started meanwhile; made before the first thread of a run.
class StopSignalsBlocked {
  public:
    StopSignalsBlocked();
    ~StopSignalsBlocked();
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

  private:
    sigset_t previous_{};
};

// Chapters (or rows) a second since start, for the progress line.
double PerSecond(int count, std::chrono::steady_clock::time_point start);
