// Clock, program folder and the file operations of the downloads. Paths are
// GBK with '\' as the separator; each call converts the path to UTF-8 first
// and only then turns '\' into '/' (a GBK trail byte can be 0x5C).
#pragma once

#include <vector>

#include "text/text.h"

// Milliseconds since 1970-01-01 00:00:00 UTC in plain decimal digits.
Text NowMillisText();

// True exactly when a probe file TEMP.TMP can be created inside the folder.
bool FolderExists(std::string_view path);

// The folder that holds the program file, without a trailing separator.
Text ProgramDirectory();

bool CreateFolder(std::string_view path);
// Removes the folder and everything in it, never following a symbolic link
// out of the tree; refuses an empty path, the root and a relative path. True
// when the folder went.
bool DeleteFolderTree(std::string_view path);
bool FileExists(std::string_view path);
bool WriteWholeFile(std::string_view path, const ByteBuffer& bytes);
// Writes bytes under a temporary name in the same folder, then gives the file
// its name, unless a file of that name exists: then false and nothing is left.
// On a file system that can neither rename without replacing nor link (FUSE
// exFAT, FAT), the name is looked at just before the rename: the caller keeps
// other writers of the folder out (BookFolderLock).
bool WriteNewFileWhole(std::string_view path, const ByteBuffer& bytes);

// Writes bytes under a temporary name in the same folder, then gives the file
// its name in one step, over a file of that name: whoever reads the name,
// even after a kill at any moment, finds the earlier file or this one whole.
bool ReplaceFileWhole(std::string_view path, std::string_view bytes);
// The whole file into bytes; false when it cannot be read, is no regular
// file or holds more than maxBytes.
bool ReadWholeFile(std::string_view path, std::string& bytes, std::size_t maxBytes);

// One entry of a folder: its name (GBK) and whether it is a folder itself (a
// symbolic link is not, whatever it points to).
struct FolderEntry {
    Text name;
    bool isFolder = false;
};
// The entries of the folder, without "." and ".."; false when it cannot be read.
bool ListFolder(std::string_view path, std::vector<FolderEntry>& entries);

using FileHandle = int;
inline constexpr FileHandle InvalidFile = -1;
FileHandle OpenNewFile(std::string_view path);
// Opens a file that exists for writing at its end: each write lands after
// everything written before, whoever wrote it.
FileHandle OpenFileToAppend(std::string_view path);
bool WriteToFile(FileHandle handle, const ByteBuffer& bytes);
bool WriteToFile(FileHandle handle, std::string_view bytes);
void CloseFile(FileHandle handle);
// Removes a file, or a symbolic link itself; never a folder.
bool RemoveFile(std::string_view path);
// Removes a folder only when it is empty.
bool RemoveEmptyFolder(std::string_view path);
// Gives a file or folder a new path on the same file system in one step;
// false, and nothing changes, when the new path exists or the move fails.
bool RenameNoReplace(std::string_view from, std::string_view to);

// The path as the kernel sees it: UTF-8, with '/' as the separator.
std::string NativePath(std::string_view path);

// One harmless path component made from a name of the site: \ / : * ? " < > |
// and control characters become '_', bytes that are no GBK character become
// '_', trailing dots and spaces are cut, a name of only dots or spaces becomes
// "_", and the name is cut at a character boundary so that its UTF-8 form,
// plus reservedBytes for a suffix the caller adds, fits in 255 bytes.
Text SafeName(std::string_view name, int reservedBytes = 0);
