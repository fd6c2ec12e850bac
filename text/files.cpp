// Clock, program folder and file operations on Linux. Callers hand in GBK
// paths with '\' as the separator, the way the rest of the program builds
// them; NativePath turns them into what the kernel takes.
#include "text/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <utility>

#include "text/codec.h"
#include "text/missing_file_calls.h"
#include "text/unique_fd.h"

namespace {

// The calls a test has made the file system lack (missing_file_calls.h); none
// outside the tests.
enum MissingCall : unsigned { UnnamedFiles = 1, RenameNoReplaceCall = 2, HardLinks = 4 };
std::atomic<unsigned> missingCalls{0};

bool Lacks(MissingCall call) {
    return (missingCalls.load(std::memory_order_relaxed) & call) != 0;
}

// The three calls that some file systems lack, each failing as they fail.
int OpenUnnamed(const std::string& folder) {
    if (Lacks(UnnamedFiles)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
}

int RenameWithoutReplacing(const char* from, const char* to) {
    if (Lacks(RenameNoReplaceCall)) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int HardLink(const char* from, const char* to, int flags) {
    if (Lacks(HardLinks)) {
        errno = EPERM;
        return -1;
    }
    return ::linkat(AT_FDCWD, from, AT_FDCWD, to, flags);
}

// Whether anything, a dangling link included, has this name; what cannot be
// looked at counts as there.
bool NameTaken(const std::string& native) {
    struct stat st {};
    return ::lstat(native.c_str(), &st) == 0 || errno != ENOENT;
}

using Fd = UniqueFd;

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const ByteBuffer& bytes) {
    return WriteAll(fd,
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Empties the folder open as dirFd, never following a symbolic link: a link
// is removed as a link. Takes ownership of dirFd.
bool EmptyFolder(int dirFd, int depth) {
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return false;
    }
    bool ok = true;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int child =
                ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || depth > 256 || !EmptyFolder(child, depth + 1)) {
                if (child >= 0 && depth > 256) {
                    ::close(child);
                }
                ok = false;
                continue;
            }
            ok = ::unlinkat(dirFd, entry->d_name, AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = ::unlinkat(dirFd, entry->d_name, 0) == 0 && ok;
        }
    }
    ::closedir(dir);
    return ok;
}

// Size of the character at i under the lead-byte rule.
std::size_t CharSizeAt(std::string_view t, std::size_t i) {
    return (static_cast<unsigned char>(t[i]) >= 0x80 && i + 1 < t.size()) ? 2 : 1;
}

}  // namespace

std::string NativePath(std::string_view path) {
    // Convert first: a GBK trail byte can be 0x5C, which is no separator.
    std::string native = GbkToUtf8(path);
    for (char& c : native) {
        if (c == '\\') {
            c = '/';
        }
    }
    return native;
}

Text NowMillisText() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

bool FolderExists(std::string_view path) {
    if (TrimSpaces(path).empty()) {
        return false;
    }
    // A folder counts only when a file can be made in it: the download job
    // asks whether it may write a book there, and a folder it cannot write
    // into is as good as none. TEMP.TMP is a name no book folder gives its
    // chapters (theirs end in .txt), and its three bytes are only a mark:
    // the probe goes at once, and only its making counts (see below).
    const Text probe = JoinTexts({path, "\\TEMP.TMP"});
    const std::string native = NativePath(probe);
    // A file of that name that is already there belongs to someone: leave it.
    const Fd fd(::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        return errno == EEXIST && ::access(NativePath(path).c_str(), W_OK) == 0;
    }
    // The folder exists once the probe is made; whether its bytes could be
    // written (a full disk) says nothing about the folder.
    WriteAll(fd.get(), ByteBuffer{0x02, 0x03, 0x04});
    const bool exists = FileExists(probe);
    ::unlink(native.c_str());
    return exists;
}

Text ProgramDirectory() {
    std::string exe(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0) {
        return {};
    }
    exe.resize(static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    exe.resize(slash == std::string::npos ? 0 : slash);
    return Utf8ToGbk(exe);
}

bool CreateFolder(std::string_view path) {
    return !path.empty() && ::mkdir(NativePath(path).c_str(), 0755) == 0;
}

bool DeleteFolderTree(std::string_view path) {
    while (!path.empty() && path.front() == ' ') {
        path.remove_prefix(1);
    }
    std::string native = NativePath(path);
    while (!native.empty() && native.back() == '/') {
        native.pop_back();
    }
    // An empty path and the root ("/" is empty by now) delete nothing, and
    // nor does a relative path: the program's folders are always absolute,
    // and a relative one would name a folder wherever the program was started.
    if (native.empty() || native.front() != '/') {
        return false;
    }
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    EmptyFolder(fd, 0);
    return ::rmdir(native.c_str()) == 0;
}

bool FileExists(std::string_view path) {
    struct stat st {};
    return !path.empty() && ::lstat(NativePath(path).c_str(), &st) == 0;
}

bool WriteWholeFile(std::string_view path, const ByteBuffer& bytes) {
    if (path.empty()) {
        return false;
    }
    Fd fd(::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        return false;
    }
    const bool written = WriteAll(fd.get(), bytes);
    return ::close(fd.release()) == 0 && written;
}

namespace {

enum class Written { Yes, No, NotThisWay };

// Writes bytes into a file without a name in folder and then gives it its
// name: one entry added to the folder, where a named temporary file costs
// three. NotThisWay where the file system or the kernel has no unnamed files.
Written WriteUnnamedThenLink(const std::string& folder, const std::string& native,
                             const ByteBuffer& bytes) {
    const Fd fd(OpenUnnamed(folder));
    if (fd.get() < 0) {
        return Written::NotThisWay;
    }
    ::fchmod(fd.get(), 0644);
    if (!WriteAll(fd.get(), bytes)) {
        return Written::No;
    }
    // The name appears only now, with the whole file, and never over another.
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    if (HardLink(self.c_str(), native.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return Written::Yes;
    }
    return errno == EEXIST ? Written::No : Written::NotThisWay;
}

// Gives the whole file at temp its final name, never over another file; the
// temporary name is gone either way.
bool NameWholeFile(const std::string& temp, const std::string& native) {
    if (RenameWithoutReplacing(temp.c_str(), native.c_str()) == 0) {
        return true;
    }
    bool named = false;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system that cannot refuse to replace: a hard link can.
        if (HardLink(temp.c_str(), native.c_str(), 0) == 0) {
            named = true;
        } else if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) {
            // Nor links (FUSE exFAT, FAT): look just before the rename. Only
            // another writer of this program could come between the two, and
            // the lock on the book folder keeps it out.
            if (!NameTaken(native) && ::rename(temp.c_str(), native.c_str()) == 0) {
                return true;
            }
        }
    }
    ::unlink(temp.c_str());
    return named;
}

}  // namespace

bool WriteNewFileWhole(std::string_view path, const ByteBuffer& bytes) {
    if (path.empty()) {
        return false;
    }
    const std::string native = NativePath(path);
    const std::size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
    if (const Written written = WriteUnnamedThenLink(folder, native, bytes);
        written != Written::NotThisWay) {
        return written == Written::Yes;
    }
    std::string temp = folder + ".part-XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return false;
    }
    ::fchmod(fd.get(), 0644);
    const bool written = WriteAll(fd.get(), bytes);
    if (::close(fd.release()) != 0 || !written) {
        ::unlink(temp.c_str());
        return false;
    }
    return NameWholeFile(temp, native);
}

bool ReplaceFileWhole(std::string_view path, std::string_view bytes) {
    if (path.empty()) {
        return false;
    }
    const std::string native = NativePath(path);
    const std::size_t slash = native.rfind('/');
    std::string temp =
        (slash == std::string::npos ? std::string() : native.substr(0, slash + 1)) + ".part-XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return false;
    }
    ::fchmod(fd.get(), 0644);
    const bool written = WriteAll(fd.get(), bytes);
    if (::close(fd.release()) != 0 || !written || ::rename(temp.c_str(), native.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool ReadWholeFile(std::string_view path, std::string& bytes, std::size_t maxBytes) {
    bytes.clear();
    if (path.empty()) {
        return false;
    }
    const Fd fd(::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        return false;
    }
    // The size it had when opened, and more if it grows meanwhile, up to the cap.
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > maxBytes) {
                bytes.clear();
                return false;
            }
            bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            bytes.clear();
            return false;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return true;
}

bool ListFolder(std::string_view path, std::vector<FolderEntry>& entries) {
    entries.clear();
    if (path.empty()) {
        return false;
    }
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder =
                ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({Utf8ToGbk(name), isFolder});
    }
    ::closedir(dir);
    return true;
}

FileHandle OpenFileToAppend(std::string_view path) {
    if (path.empty()) {
        return InvalidFile;
    }
    const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    return fd < 0 ? InvalidFile : fd;
}

bool WriteToFile(FileHandle handle, std::string_view bytes) {
    return handle != InvalidFile && WriteAll(handle, bytes);
}

FileHandle OpenNewFile(std::string_view path) {
    if (path.empty()) {
        return InvalidFile;
    }
    const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd < 0 ? InvalidFile : fd;
}

bool WriteToFile(FileHandle handle, const ByteBuffer& bytes) {
    return handle != InvalidFile && WriteAll(handle, bytes);
}

void CloseFile(FileHandle handle) {
    if (handle != InvalidFile) {
        ::close(handle);
    }
}

bool RemoveFile(std::string_view path) {
    return !path.empty() && ::unlink(NativePath(path).c_str()) == 0;
}

bool RemoveEmptyFolder(std::string_view path) {
    return !path.empty() && ::rmdir(NativePath(path).c_str()) == 0;
}

bool RenameNoReplace(std::string_view from, std::string_view to) {
    if (from.empty() || to.empty()) {
        return false;
    }
    const std::string source = NativePath(from);
    const std::string target = NativePath(to);
    if (RenameWithoutReplacing(source.c_str(), target.c_str()) == 0) {
        return true;
    }
    // A file system that cannot refuse to replace: look first.
    if ((errno == EINVAL || errno == ENOSYS) && !FileExists(to)) {
        return ::rename(source.c_str(), target.c_str()) == 0;
    }
    return false;
}

ScopedMissingFileCalls::ScopedMissingFileCalls(MissingFileCalls missing) {
    missingCalls = (missing.unnamedFiles ? UnnamedFiles : 0u) |
                   (missing.renameNoReplace ? RenameNoReplaceCall : 0u) |
                   (missing.hardLinks ? HardLinks : 0u);
}

ScopedMissingFileCalls::~ScopedMissingFileCalls() {
    missingCalls = 0;
}

Text SafeName(std::string_view name, int reservedBytes) {
    static constexpr std::string_view Forbidden = "\\/:*?\"<>|";
    const std::size_t limit =
        reservedBytes >= 255 ? 1 : static_cast<std::size_t>(255 - reservedBytes);
    Text out;
    std::size_t utf8Size = 0;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        Text piece;
        std::size_t pieceUtf8 = 1;
        std::size_t step = 1;
        if (c < 0x80) {
            const bool bad = c < 0x20 || c == 0x7F ||
                             Forbidden.find(static_cast<char>(c)) != std::string_view::npos;
            piece.assign(1, bad ? '_' : static_cast<char>(c));
        } else if (CharSizeAt(name, i) == 2 &&
                   IsGbkPair(c, static_cast<unsigned char>(name[i + 1]))) {
            piece.assign(name.substr(i, 2));
            pieceUtf8 = 3;  // no GBK character needs more than three UTF-8 bytes
            step = 2;
        } else {
            // Not a character of GBK: its lead byte becomes '_' and the walk goes
            // on with the next byte, as the codec does.
            piece.assign(1, '_');
        }
        if (utf8Size + pieceUtf8 > limit) {
            break;
        }
        out += piece;
        utf8Size += pieceUtf8;
        i += step;
    }
    // Trailing dots and spaces go; a name of nothing else becomes "_".
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) {
        out.pop_back();
    }
    return out.empty() ? Text("_") : out;
}
