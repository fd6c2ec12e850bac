// Another process that holds the lock of a book folder: it runs
// tests/support/hold_book_lock.cpp, and is killed, as a crash would end it,
// when the object goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

extern char** environ;

class LockHolder {
  public:
    // Starts program (hold_book_lock) on the book folder bookFolderName in
    // the folder books.
    LockHolder(const char* program, const std::filesystem::path& books,
               const std::filesystem::path& bookFolderName) {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const std::string booksText = books.string();
        const std::string nameText = bookFolderName.string();
        const char* argv[] = {program, booksText.c_str(), nameText.c_str(), nullptr};
        if (::posix_spawn(&pid_, program, &actions, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            pid_ = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        output_ = output[0];
    }
    ~LockHolder() {
        Kill();
        ::close(input_);
        ::close(output_);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Its first line: "held" once it holds the lock.
    std::string Said() const {
        std::string line;
        char c = 0;
        while (::read(output_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    // Kills it, as a crash would end it, and waits for it.
    void Kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};
