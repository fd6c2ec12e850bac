// The lock that keeps a second job out of a book folder; the jobs' test shows
// it between two processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "tests/support/sandbox.h"
#include "text/book_folder_lock.h"
#include "text/codec.h"

namespace fs = std::filesystem;

namespace {

TEST(BookFolderLockTest, OneHolderPerBookUntilItLetsGo) {
    const Sandbox sandbox("book_folder_lock_test");
    const Text books = Utf8ToGbk(sandbox.Root().string());
    const Text book = books + Gbk("\\《鬼吹灯》");

    std::optional<BookFolderLock> first(std::in_place, book);
    EXPECT_TRUE(first->Held());
    EXPECT_FALSE(first->Busy());
    // Another job of this process is kept out as another program would be;
    // the book folder need not exist yet.
    const BookFolderLock second(book);
    EXPECT_TRUE(second.Busy());
    EXPECT_FALSE(second.Held());
    const BookFolderLock otherBook(books + Gbk("\\《鬼吹灯外传》"));
    EXPECT_TRUE(otherBook.Held());

    // Let go, it leaves no file behind, and the next job takes it.
    first.reset();
    EXPECT_EQ(std::distance(fs::directory_iterator(sandbox.Root()), fs::directory_iterator()), 1);
    const BookFolderLock third(book);
    EXPECT_TRUE(third.Held());

    // No folder to put the lock in: neither held nor busy.
    const BookFolderLock nowhere(books + Gbk("\\没有\\《鬼吹灯》"));
    EXPECT_FALSE(nowhere.Held());
    EXPECT_FALSE(nowhere.Busy());
}

}  // namespace
