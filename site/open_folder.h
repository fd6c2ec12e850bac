// Opening a book folder in the desktop's file manager, as the download job
// offers when a book ends.
#pragma once

#include <string_view>

// Runs xdg-open on the folder and waits a little for its verdict, or for the
// job's stop. False when xdg-open is missing or says it failed; true when it
// opened the folder, is still at it after the wait (a file manager it runs in
// the foreground), or the job was asked to stop meanwhile. Nothing of it
// outlives the call in this process: no child is left to reap.
bool OpenFolderInShell(std::string_view path);
