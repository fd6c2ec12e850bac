// The temporary file of an export and its rename into place.
#include "site/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "text/files.h"

ExportFile::ExportFile(const Text& target) : target_(::NativePath(target)) {
    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    // A short name of its own, whatever the target's length: a name of 255
    // bytes with a suffix added would be one the folder cannot hold. Hidden,
    // as a file no reader should open half-written.
    temporary_ = folder + ".export-XXXXXX";
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        temporary_.clear();
        return;
    }
    // mkostemp makes the file for its owner alone; an export is a file like
    // the chapter files.
    ::fchmod(fd_, 0644);
}

ExportFile::~ExportFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!committed_ && !temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

bool ExportFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool ExportFile::Commit() {
    if (fd_ < 0) {
        return false;
    }
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    committed_ = closed && std::rename(temporary_.c_str(), target_.c_str()) == 0;
    return committed_;
}
