// Running one job on a thread of its own, and stopping, pausing and resuming
// it from the window thread.
//
// A job reaches the outside world only through its JobContext: the window
// (through a guard that waits while the job is paused), the network (Fetch),
// and the disk, where it writes only after a Checkpoint(). Every wait of a job
// wakes on a stop, and once the job has been asked to stop the guard ends it
// on the spot: its next call does not return into the job's code, and so the
// job queues no window change after it has seen the stop. After Stop()
// returns, the job has run its last line; what it queued for the window
// before that is the window's to apply.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "site/job_state.h"
#include "site/window_operations.h"
#include "web/fetch.h"

class JobContext;

class JobThread {
  public:
    using Body = std::function<void(JobContext&)>;

    // Starts body on a new thread, unpaused. The window, the state and the
    // program folder must outlive the thread.
    JobThread(Body body, WindowOperations& window, JobState& state, Text programDirectory);
    // Stops the job and waits for its thread.
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // Asks the job to stop, wakes whatever it waits for (a page, a window
    // operation, a question, a pause) and returns once the job's thread has
    // ended. Nothing happens when the job has ended already.
    void Stop();
    // Pauses nest: each Pause needs its own Resume.
    void Pause();
    void Resume();
    bool Finished() const;

  private:
    struct Control;
    std::shared_ptr<Control> control_;
    std::jthread thread_;
};

// What a running job may touch.
class JobContext {
  public:
    JobContext(WindowOperations& window, JobState& state, Text programDirectory,
               std::function<void()> checkpoint, std::stop_token stop);
    ~JobContext();

    // The window, guarded: each call first waits while the job is paused, and
    // the job ends at the call once it has been asked to stop.
    WindowOperations& Window() { return *window_; }
    JobState& State() { return state_; }
    // The folder the book folders go in.
    const Text& ProgramDirectory() const { return programDirectory_; }

    // FetchPage, after waiting out a pause; a stop ends the job here.
    Text Fetch(const Text& url);
    // The same, telling what became of the fetch: the last answer's HTTP
    // status, its Retry-After, and why no page came (web/fetch.h).
    Text Fetch(const Text& url, FetchOutcome& outcome);
    // Fetch on a connection of its own, never one that an earlier fetch of
    // the job kept: for a page that came out of step with its request.
    Text FetchOnNewConnection(const Text& url);
    // Waits while paused; a stop ends the job here. Call before every write.
    void Checkpoint();

    // Runs step to its end whatever comes meanwhile: a stop or a pause asked
    // for during it takes effect at its end. For what must not be parted,
    // such as a chapter file written and the count that shows it. A step
    // makes no fetch and waits for no answer.
    template <class Step>
    auto Unbroken(Step step) {
        struct Inside {
            int& depth;
            explicit Inside(int& d) : depth(d) { ++depth; }
            ~Inside() { --depth; }
        } inside(unbroken_);
        return step();
    }

  private:
    class GuardedWindow;
    JobState& state_;
    Text programDirectory_;
    std::function<void()> checkpoint_;
    int unbroken_ = 0;  // steps being run by Unbroken
    std::stop_token stop_;
    std::unique_ptr<WindowOperations> window_;  // a GuardedWindow
};
