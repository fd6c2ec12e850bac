// The book as one UTF-8 text file with LF line ends: the name and the author
// at the top, then each chapter's title on a line of its own before its
// paragraphs, a blank line between chapters. Each paragraph is one line,
// indented by two full-width spaces as Chinese text files are.
#pragma once

class ExportFile;
class ExportSource;

// False when a write failed, or when the source failed (it then says why).
bool WriteTextBook(ExportSource& book, ExportFile& file);
