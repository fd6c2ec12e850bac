// The book folder lock on Linux: flock on "." + folder name + ".lock" in the
// folder the book folders go in.
#include "text/book_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "text/files.h"

namespace {

// Room for the "." and ".lock" around the folder's name.
constexpr int LockNameRoom = 6;

std::string LockPathOf(std::string_view bookFolder) {
    const int separator = FindTextLast(bookFolder, "\\");
    if (separator < 2 || separator == TextLength(bookFolder)) {
        return {};
    }
    const Text parent = TextLeft(bookFolder, separator - 1);
    const Text name = TextMid(bookFolder, separator + 1, TextLength(bookFolder));
    return NativePath(JoinTexts({parent, "\\.", SafeName(name, LockNameRoom), ".lock"}));
}

bool SameFile(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

BookFolderLock::BookFolderLock(std::string_view bookFolder) : lockPath_(LockPathOf(bookFolder)) {
    if (lockPath_.empty()) {
        return;
    }
    // A holder that lets go removes the file: a lock taken on the file it
    // removed locks nothing, so look again at what the name holds. Each
    // round is another holder letting go; a few are plenty.
    for (int round = 0; round < 16; ++round) {
        const int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            return;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            busy_ = errno == EWOULDBLOCK;
            ::close(fd);
            return;
        }
        if (SameFile(fd, lockPath_)) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
}

BookFolderLock::~BookFolderLock() {
    if (fd_ >= 0) {
        // Removed while still held: whoever opened it meanwhile gets its
        // lock only now, and then finds that the name no longer holds it.
        ::unlink(lockPath_.c_str());
        ::close(fd_);
    }
}
