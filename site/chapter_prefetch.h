// Makes the chapters of an export on a thread of its own, a few chapters
// ahead of the one being written, so that reading and converting the text
// overlap with compressing it. What waits ahead is bounded in chapters and
// in bytes: the book is streamed, never held whole.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class ChapterPrefetch {
  public:
    enum class Read { Saved, Missing, Unreadable, Unconverted };
    struct Made {
        Read read = Read::Saved;
        std::string bytes;
        std::exception_ptr failure;  // what the maker threw, thrown again by Take
    };
    // Makes chapter i (0-based); runs on the prefetch thread only.
    using Maker = std::function<Made(int i)>;

    // Starts making chapters 0 to count - 1 in order.
    ChapterPrefetch(int count, Maker maker);
    // Stops the thread after the chapter it is making.
    ~ChapterPrefetch();
    ChapterPrefetch(const ChapterPrefetch&) = delete;
    ChapterPrefetch& operator=(const ChapterPrefetch&) = delete;

    // Chapter i, waiting until it is made. Asked for in order, each is made
    // once; asked for out of order, the thread starts again at i. An
    // exception the maker threw for it is thrown here.
    Made Take(int i);

  private:
    void Run(std::stop_token stop);
    bool Full() const;
    bool HalfTaken() const;

    const int count_;
    Maker maker_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    int next_ = 0;                            // the chapter the thread makes next
    int making_ = -1;                         // the chapter being made, -1 when none
    std::deque<std::pair<int, Made>> ready_;  // in order of their chapters
    std::size_t readyBytes_ = 0;
    bool resting_ = false;  // the thread waits for room or for a restart
    bool waiting_ = false;  // Take waits for a chapter
    std::jthread thread_;   // last: it starts once every field is there
};
