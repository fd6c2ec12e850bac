// The one road from a job thread to the window thread: one queue of a job's
// calls per window, which the window thread works through in order.
//
// A change (a text, a cell, the progress, a timer, a menu item) is queued and
// the job goes on at once. A call that gives an answer (a read, a new row, a
// message box) is queued behind the job's earlier changes, and the job waits
// until the window thread has answered it or until the job is asked to stop;
// so every answer sees every change the job made before it. Nothing is ever
// blocking-queued: the window thread may itself be waiting for this very job
// to stop. An answer whose job has been asked to stop is skipped; a change
// stays queued until it is applied, also after the stop (job control decides
// whether a job still calls, see site/job_control.h).
//
// The window thread applies the calls in batches. An answer wakes it at once;
// a change wakes it only when it has not been busy with the queue lately:
// while changes keep coming it looks at the queue once a frame, or when the
// job's next answer comes, instead of being woken for each. A change of the
// status text, the progress or a cell right after one to the same is folded
// into it. The queue holds at most MaxQueued calls: a job that finds it full
// waits for room or for its stop.
//
// After each batch the window thread hands the window what came of it (the
// book list puts the rows a job added into the list in one step), so what
// the window paints it paints once per batch; while changes keep coming that
// is once a frame. This frame is the one pace of the window's repaints.
//
// Made on the window thread as a child of the window, so that it goes with
// the window; calls still queued then are dropped, and the jobs waiting for
// them go on. The window must outlive the jobs that call it: job control
// stops a job before the window goes.
#pragma once

#include <QObject>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "web/job_stop.h"

namespace window_thread_detail {

// What a job's call waits on.
class Waiter {
  public:
    // The call has given its answer.
    void MarkAnswered();
    // The call is gone, answered or dropped; wakes the job either way.
    void MarkGone();
    // True when the call answered; false when it was dropped or the stop came first.
    bool Wait(const std::stop_token& stop);

  private:
    std::mutex mutex_;
    std::condition_variable_any woken_;
    bool answered_ = false;
    bool gone_ = false;
};

// Lives as long as some copy of the queued call (or of what it handed the
// answer on to, such as a message box); its end releases the job even when
// the call is dropped without running.
class Ticket {
  public:
    explicit Ticket(std::shared_ptr<Waiter> waiter) : waiter_(std::move(waiter)) {}
    ~Ticket() { waiter_->MarkGone(); }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    void MarkAnswered() { waiter_->MarkAnswered(); }

  private:
    std::shared_ptr<Waiter> waiter_;
};

}  // namespace window_thread_detail

// Handed to a call that answers a job; MarkAnswered() once the answer is set.
using Reply = std::shared_ptr<window_thread_detail::Ticket>;

// What a change sets, for folding: a change right after another of the same
// target replaces it. Targets that are not folded are Other.
struct ChangeTarget {
    enum class Kind { Other, Status, Progress, Cell };
    Kind kind = Kind::Other;
    int row = 0;
    int column = 0;
    bool operator==(const ChangeTarget&) const = default;
};

class JobCalls : public QObject {
  public:
    // Calls a job may have queued before it waits for room.
    static constexpr std::size_t MaxQueued = 4096;
    // How often the window thread looks at the queue while changes keep
    // coming: 25 pictures a second look smooth, and cost the window little.
    static constexpr int FrameMs = 40;

    explicit JobCalls(QObject* window);
    ~JobCalls() override;

    // From a job thread: queues the change and returns, at once unless the
    // queue is full. (The window thread may queue one behind a job's calls;
    // it never waits.)
    void QueueChange(ChangeTarget target, std::function<void()> change);

    // From a job thread: queues answer behind the job's changes and waits
    // until it has called MarkAnswered() on its reply, or for the job's stop.
    // True when it answered; false when the stop came first (a call reached
    // after the stop is skipped) or the window went.
    bool Await(std::function<void(Reply)> answer);

    // From a job thread that has made its last call: the window thread
    // applies what is queued now, not at the end of its frame.
    void JobEnded();

    // On the window thread: runs settle at the end of every batch of calls applied.
    void AfterEachBatch(std::function<void()> settle) { settle_ = std::move(settle); }

    // On the window thread: applies every call queued so far, at once.
    void ApplyAll();
    // On the window thread: true when no call is queued.
    bool Empty();

    // Where a job's call of a window operation goes.
    bool OnWindowThread() const { return QThread::currentThread() == thread(); }

  private:
    struct Call {
        ChangeTarget target;
        std::function<void()> run;
        bool answer = false;
    };
    // A job thread waits while the queue is full, unless target folds into
    // the last call; the lock is held.
    void WaitForRoom(std::unique_lock<std::mutex>& lock, const ChangeTarget& target);
    // Queues call and wakes the window thread when it must; the lock is held.
    void Queue(std::unique_lock<std::mutex>& lock, Call call);
    // Whether a change of target would replace the last queued call; the lock is held.
    bool FoldsIntoLast(const ChangeTarget& target) const;
    void Wake();
    // Window thread: applies what is queued, for at most one slice of its time
    // when sliced; true when it applied anything.
    bool Apply(bool sliced);
    void Woken();
    void FrameEnded();

    std::mutex mutex_;
    std::condition_variable_any room_;
    std::vector<Call> calls_;
    bool wakePosted_ = false;  // a Woken() is on its way to the window thread
    bool watching_ = false;    // the frame timer looks at the queue
    bool closed_ = false;      // the window is going: calls are dropped
    // Window thread only: room for the next batch, the frame timer, and what
    // ends a batch.
    std::vector<Call> spare_;
    QTimer frame_;
    std::function<void()> settle_;
};

// Runs fn on the window thread for the calling job, or at once on the window
// thread, and returns its result; fallback when the job was stopped first or
// the window went.
template <class R, class Fn>
R AnswerOnWindowThread(JobCalls* calls, R fallback, Fn fn) {
    if (calls->OnWindowThread()) {
        return fn();
    }
    // Shared: a stopped job may return while the window thread still holds the call.
    auto result = std::make_shared<R>(fallback);
    const bool answered = calls->Await([result, fn = std::move(fn)](const Reply& reply) mutable {
        *result = fn();
        reply->MarkAnswered();
    });
    return answered ? *result : fallback;
}

// Applies change at once on the window thread, or queues it from a job thread.
template <class Fn>
void ChangeOnWindowThread(JobCalls* calls, ChangeTarget target, Fn change) {
    if (calls->OnWindowThread()) {
        change();
    } else {
        calls->QueueChange(target, std::move(change));
    }
}
