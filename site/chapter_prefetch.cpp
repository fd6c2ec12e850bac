// The prefetch thread and the hand-over of what it made. Each side wakes the
// other only when it waits: the thread, once it has run a whole batch ahead,
// rests until half of it has been taken, so that the two threads do not meet
// at every chapter.
#include "site/chapter_prefetch.h"

#include <pthread.h>

namespace {

// How far the thread may run ahead: chapters and bytes waiting. One chapter
// always may wait, however long it is.
constexpr std::size_t MostChaptersAhead = 16;
constexpr std::size_t MostBytesAhead = 8u << 20;

}  // namespace

ChapterPrefetch::ChapterPrefetch(int count, Maker maker)
    : count_(count),
      maker_(std::move(maker)),
      thread_([this](std::stop_token stop) { Run(std::move(stop)); }) {
    // Named, so that a profile or a debugger tells it from the job's thread.
    ::pthread_setname_np(thread_.native_handle(), "export-read");
}

ChapterPrefetch::~ChapterPrefetch() {
    thread_.request_stop();
    thread_.join();
}

bool ChapterPrefetch::Full() const {
    return !ready_.empty() && (ready_.size() >= MostChaptersAhead || readyBytes_ >= MostBytesAhead);
}

bool ChapterPrefetch::HalfTaken() const {
    return ready_.size() <= MostChaptersAhead / 2 && readyBytes_ <= MostBytesAhead / 2;
}

void ChapterPrefetch::Run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (true) {
        if (next_ >= count_ || Full()) {
            resting_ = true;
            changed_.wait(lock, stop, [&] { return next_ < count_ && HalfTaken(); });
            resting_ = false;
        }
        if (stop.stop_requested()) {
            return;
        }
        const int i = next_++;
        making_ = i;
        lock.unlock();
        Made made;
        try {
            made = maker_(i);
        } catch (...) {
            made.failure = std::current_exception();
        }
        lock.lock();
        making_ = -1;
        // A restart while it was made: it is no longer wanted.
        if (next_ == i + 1) {
            readyBytes_ += made.bytes.size();
            ready_.emplace_back(i, std::move(made));
        }
        if (waiting_) {
            changed_.notify_all();
        }
    }
}

ChapterPrefetch::Made ChapterPrefetch::Take(int i) {
    if (i < 0 || i >= count_) {
        return {.read = Read::Unreadable, .bytes = {}, .failure = {}};
    }
    std::unique_lock lock(mutex_);
    while (true) {
        while (!ready_.empty() && ready_.front().first < i) {
            readyBytes_ -= ready_.front().second.bytes.size();
            ready_.pop_front();
        }
        if (!ready_.empty() && ready_.front().first == i) {
            Made made = std::move(ready_.front().second);
            readyBytes_ -= made.bytes.size();
            ready_.pop_front();
            if (resting_ && HalfTaken()) {
                changed_.notify_all();
            }
            if (made.failure != nullptr) {
                std::rethrow_exception(made.failure);
            }
            return made;
        }
        // Chapters are made in order: unless i is being made or comes next,
        // it would not come at all, and the thread starts again at i.
        const bool coming = making_ == i || (ready_.empty() && next_ == i);
        if (!coming) {
            ready_.clear();
            readyBytes_ = 0;
            next_ = i;
        }
        changed_.notify_all();
        waiting_ = true;
        changed_.wait(lock);
        waiting_ = false;
    }
}
