// The queue of a job's calls to the window, and the window thread's batches.
#include "ui/window_thread.h"

#include <QMetaObject>

#include <chrono>
#include <iterator>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// The longest the window thread applies a job's calls before its own events
// (input, painting, timers) get their turn.
constexpr auto LongestBatch = std::chrono::milliseconds(10);

}  // namespace

namespace window_thread_detail {

void Waiter::MarkAnswered() {
    {
        std::lock_guard lock(mutex_);
        answered_ = true;
        gone_ = true;
    }
    woken_.notify_all();
}

void Waiter::MarkGone() {
    {
        std::lock_guard lock(mutex_);
        gone_ = true;
    }
    woken_.notify_all();
}

bool Waiter::Wait(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    woken_.wait(lock, stop, [&] { return gone_; });
    return answered_;
}

}  // namespace window_thread_detail

JobCalls::JobCalls(QObject* window) : QObject(window) {
    frame_.setInterval(FrameMs);
    connect(&frame_, &QTimer::timeout, this, &JobCalls::FrameEnded);
}

JobCalls::~JobCalls() {
    std::vector<Call> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(calls_);
    }
    room_.notify_all();
    // Dropping the calls releases the jobs that wait for their answers.
}

void JobCalls::WaitForRoom(std::unique_lock<std::mutex>& lock, const ChangeTarget& target) {
    if (calls_.size() >= MaxQueued && !FoldsIntoLast(target) && !OnWindowThread()) {
        // The job outruns the window: it waits until the window thread has
        // taken the queue, unless it is asked to stop, when its change still
        // goes in (job control ends the job at its next call).
        Wake();
        room_.wait(lock, CurrentJobStop(), [&] { return calls_.size() < MaxQueued || closed_; });
    }
}

void JobCalls::QueueChange(ChangeTarget target, std::function<void()> change) {
    std::unique_lock lock(mutex_);
    WaitForRoom(lock, target);
    Queue(lock, Call{target, std::move(change)});
}

void JobCalls::JobEnded() {
    std::lock_guard lock(mutex_);
    if (!calls_.empty()) {
        Wake();
    }
}

bool JobCalls::Await(std::function<void(Reply)> answer) {
    using namespace window_thread_detail;
    const std::stop_token stop = CurrentJobStop();
    if (stop.stop_requested()) {
        return false;
    }
    auto waiter = std::make_shared<Waiter>();
    {
        std::unique_lock lock(mutex_);
        Queue(lock, Call{{},
                         [reply = std::make_shared<Ticket>(waiter), stop,
                          answer = std::move(answer)]() mutable {
                             // Nobody waits for the answer of a stopped job.
                             if (!stop.stop_requested()) {
                                 answer(reply);
                             }
                         },
                         true});
    }
    return waiter->Wait(stop);
}

void JobCalls::Queue(std::unique_lock<std::mutex>& lock, Call call) {
    if (closed_) {
        lock.unlock();  // the call goes, and releases its job, outside the lock
        return;
    }
    const bool answer = call.answer;
    if (FoldsIntoLast(call.target)) {
        // Only the last of a run of changes to one target shows.
        calls_.back().run = std::move(call.run);
    } else {
        calls_.push_back(std::move(call));
    }
    // While the frame timer looks at the queue, a change waits for it (or for
    // the job's next answer); an answer never waits.
    if (answer || !watching_) {
        Wake();
    }
}

bool JobCalls::FoldsIntoLast(const ChangeTarget& target) const {
    return target.kind != ChangeTarget::Kind::Other && !calls_.empty() &&
           calls_.back().target == target;
}

void JobCalls::Wake() {
    if (wakePosted_ || closed_) {
        return;
    }
    wakePosted_ = true;
    // Posted under the lock, so that the destructor, which takes it first, cannot
    // come between.
    QMetaObject::invokeMethod(this, &JobCalls::Woken, Qt::QueuedConnection);
}

void JobCalls::Woken() {
    {
        std::lock_guard lock(mutex_);
        wakePosted_ = false;
    }
    if (Apply(true) && !frame_.isActive()) {
        // Changes are coming: look at the queue once a frame rather than be
        // woken for every one.
        {
            std::lock_guard lock(mutex_);
            watching_ = true;
        }
        frame_.start();
    }
}

void JobCalls::FrameEnded() {
    if (Apply(true)) {
        return;
    }
    std::lock_guard lock(mutex_);
    // Checked under the lock: a change queued from now on wakes the window thread.
    if (calls_.empty()) {
        watching_ = false;
        frame_.stop();
    }
}

void JobCalls::ApplyAll() {
    Apply(false);
}

bool JobCalls::Empty() {
    std::lock_guard lock(mutex_);
    return calls_.empty();
}

bool JobCalls::Apply(bool sliced) {
    Q_ASSERT(OnWindowThread());
    const Clock::time_point sliceEnd = Clock::now() + LongestBatch;
    // The room of the last batch, so that the queue does not grow its own anew.
    std::vector<Call> batch = std::move(spare_);
    bool applied = false;
    bool sliceEnded = false;
    while (!sliceEnded) {
        batch.clear();
        {
            std::lock_guard lock(mutex_);
            batch.swap(calls_);
        }
        if (batch.empty()) {
            break;
        }
        room_.notify_all();
        applied = true;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            batch[i].run();
            // Gone once run: a job waiting for its answer goes on now.
            batch[i].run = nullptr;
            if (sliced && i + 1 < batch.size() && Clock::now() >= sliceEnd) {
                // The window's own events first; the rest of the batch comes
                // next, before anything queued meanwhile.
                std::lock_guard lock(mutex_);
                calls_.insert(calls_.begin(), std::make_move_iterator(batch.begin() + i + 1),
                              std::make_move_iterator(batch.end()));
                Wake();
                sliceEnded = true;
                break;
            }
        }
    }
    batch.clear();
    spare_ = std::move(batch);
    if (applied && settle_) {
        settle_();
    }
    return applied;
}
