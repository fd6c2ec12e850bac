// Where the book folders go. Run from a folder of the user's own (the build
// tree, a folder they unpacked the program into), they go beside the program.
// Installed in a system folder, or in a folder that is not the user's, they go
// in the user's download folder, subfolder 小说下载器, made when the first book
// needs it. Never in a system folder, even for root, who can write them all.
#pragma once

#include <string_view>

#include "text/text.h"

// The folder the book folders go in (GBK, no trailing separator), for a
// program whose file lies in programFolder (GBK, as ProgramDirectory gives
// it). Download folder: what `xdg-user-dir DOWNLOAD` names, else ~/Downloads.
// Empty only when no folder of the user's can be named at all. Makes nothing.
Text BooksFolder(std::string_view programFolder);

// The folder of the book of this name (GBK, as the list shows it, 《》 and
// all) in booksFolder: booksFolder + "\\" + SafeName(bookName). The download
// job writes the book there, and the delete command and the shelf find it there.
Text BookFolderPath(std::string_view booksFolder, std::string_view bookName);

// Makes the folder the book folders go in: the folder itself where its parent
// exists, and the parents it lacks only inside the user's existing home
// folder (the download folder); never the home folder or anything above it.
// True when the absolute path names a folder afterwards; an empty or relative
// path gives false.
bool CreateFolderPath(std::string_view path);
