// The book as one EPUB 3 file.
#pragma once

#include <string>
#include <string_view>

class ExportSource;

// Writes the EPUB into the file at nativePath, replacing what is there.
// False when it could not be written, or when the source failed (stopped, a
// chapter unreadable): the source then says why. identifier: "urn:uuid:...".
bool WriteEpub(ExportSource& book, std::string_view identifier, const std::string& nativePath);
