// For tests: a file system that lacks calls the file operations prefer, as
// the FUSE exFAT and FAT file systems of USB sticks and memory cards do. They
// refuse a file without a name (O_TMPFILE: EOPNOTSUPP), a rename that may not
// replace (RENAME_NOREPLACE: EINVAL) and hard links (EPERM); the file
// operations of files.h then take their other roads.
#pragma once

struct MissingFileCalls {
    bool unnamedFiles = false;
    bool renameNoReplace = false;
    bool hardLinks = false;
};

// While it lives, every file operation of the process finds these calls
// refused. One at a time; make it before the threads that write start.
class ScopedMissingFileCalls {
  public:
    explicit ScopedMissingFileCalls(MissingFileCalls missing);
    ~ScopedMissingFileCalls();
    ScopedMissingFileCalls(const ScopedMissingFileCalls&) = delete;
    ScopedMissingFileCalls& operator=(const ScopedMissingFileCalls&) = delete;
};
