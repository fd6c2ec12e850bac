// The other process of the tests of the book folder lock: takes the lock of
// one book folder, says whether it holds it, and keeps it until its input
// ends or it is killed.
//
//     hold_book_lock BOOKS_FOLDER BOOK_FOLDER_NAME    (both UTF-8)
#include <unistd.h>

#include <cstdio>

#include "text/book_folder_lock.h"
#include "text/codec.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: hold_book_lock BOOKS_FOLDER BOOK_FOLDER_NAME\n", stderr);
        return 2;
    }
    const BookFolderLock lock(Utf8ToGbk(argv[1]) + "\\" + Utf8ToGbk(argv[2]));
    std::puts(lock.Held() ? "held" : "not held");
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
