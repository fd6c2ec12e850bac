// The file an export is written into: a new file beside the target, under a
// temporary name, that takes the target's name only when it is whole. An
// export cut short, by a stop, a failure or an exception, leaves nothing.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

class ExportFile {
  public:
    // A new empty file in the target's folder (target: GBK, '\' as the
    // separator, as the file layer takes it). Ok() says whether it was made.
    explicit ExportFile(const Text& target);
    // Removes the file unless it was committed.
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    bool Ok() const { return fd_ >= 0; }
    // The temporary file as the kernel names it.
    const std::string& NativePath() const { return temporary_; }
    // Appends bytes to the file.
    bool Write(std::string_view bytes);
    // Closes the file and gives it the target's name, replacing a file of
    // that name; false, and nothing is left, when that fails.
    bool Commit();

  private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
};
