// The prefetch thread of the exports: chapters handed over in order, made
// again when asked for out of order, never far ahead, and what the maker
// throws thrown where the chapter is taken.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "site/chapter_prefetch.h"

namespace {

using namespace std::chrono_literals;

ChapterPrefetch::Made Numbered(int i) {
    return {.read = ChapterPrefetch::Read::Saved, .bytes = std::to_string(i), .failure = {}};
}

TEST(ChapterPrefetchTest, InOrderAndOutOfOrder) {
    ChapterPrefetch prefetch(100, Numbered);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(prefetch.Take(i).bytes, std::to_string(i));
    }
    // Back to a chapter already taken, then far ahead, then on from there.
    EXPECT_EQ(prefetch.Take(3).bytes, "3");
    EXPECT_EQ(prefetch.Take(90).bytes, "90");
    EXPECT_EQ(prefetch.Take(91).bytes, "91");
    EXPECT_EQ(prefetch.Take(99).bytes, "99");
    EXPECT_EQ(prefetch.Take(100).read, ChapterPrefetch::Read::Unreadable);
}

TEST(ChapterPrefetchTest, RunsOnlyABatchAhead) {
    std::atomic<int> made{0};
    ChapterPrefetch prefetch(10000, [&](int i) {
        ++made;
        return Numbered(i);
    });
    EXPECT_EQ(prefetch.Take(0).bytes, "0");
    std::this_thread::sleep_for(100ms);
    // Sixteen wait, and one may be in the making.
    EXPECT_LE(made.load(), 1 + 16 + 1);
}

TEST(ChapterPrefetchTest, WhatTheMakerThrowsComesOutOfTake) {
    ChapterPrefetch prefetch(5, [](int i) {
        if (i == 2) {
            throw std::runtime_error("no memory");
        }
        return Numbered(i);
    });
    EXPECT_EQ(prefetch.Take(1).bytes, "1");
    EXPECT_THROW(prefetch.Take(2), std::runtime_error);
    EXPECT_EQ(prefetch.Take(3).bytes, "3");
}

}  // namespace
