// A file descriptor that closes itself when it goes: the owner of every
// descriptor the program opens and keeps for a while.
#pragma once

#include <unistd.h>

#include <utility>

class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    // Hands the descriptor over; this one owns none afterwards.
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor now (and owns fd instead).
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_;
};
