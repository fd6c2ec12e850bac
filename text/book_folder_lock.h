// One writer per book folder, across the processes of this program: a job
// that writes a book folder holds its lock, and another job, in this program
// or in another, finds the book busy and leaves it alone.
//
// The lock is an flock on a hidden file beside the book folder, named after
// it, so it stays with the book while its folder is moved aside and made anew;
// the kernel releases it when its process ends, however it ends, so a killed
// run blocks nothing. The file goes when the lock is let go.
#pragma once

#include <string>
#include <string_view>

class BookFolderLock {
  public:
    // Takes the lock of the book folder at bookFolder (GBK, '\' as separator,
    // as the jobs build it) if no one holds it; never waits.
    explicit BookFolderLock(std::string_view bookFolder);
    // Lets the lock go.
    ~BookFolderLock();
    BookFolderLock(const BookFolderLock&) = delete;
    BookFolderLock& operator=(const BookFolderLock&) = delete;

    // Another job holds it.
    bool Busy() const { return busy_; }
    // This one holds it. Neither held nor busy: the lock file could not be
    // made (no folder to write in) or the file system has no locks.
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
    bool busy_ = false;
    std::string lockPath_;  // as the kernel sees it
};
