// The record of a book: what a book folder holds, kept in the folder itself,
// so that an update fetches only what is missing, and the shelf and the
// exports know the book without asking the site.
//
// The file: ".book-record" in the book folder (hidden: its name begins with
// a dot; no chapter file has it, for theirs end in ".txt"). UTF-8 text, LF
// line ends, one line per chapter, fields separated by a tab:
//
//   novel-downloader book record 1
//   book	1001	《鬼吹灯之沙海古城》	夜行书生	www.hxnovel.test	3
//   chapter	100100001	第一章 初入江湖	第一章 初入江湖.txt
//   chapter	100100002	第二章 风雨欲来
//   chapter	100100003	第三章 夜探古墓
//   saved	3	第三章 夜探古墓.txt
//
// - Line 1 names the format and its version; any other first line (a later
//   version's included) makes the record untrusted.
// - Line 2: the book's id, its name as the list shows it ("《" + title +
//   "》"), its author, the site's book host (which with the id names the
//   book), and the number of chapter lines that follow.
// - Then one "chapter" line per chapter, in the order of the book's index
//   page when the record was last written whole: the chapter id and the
//   title of its index link, then the name of its file in the book folder,
//   empty while the chapter is not saved. Ids may repeat: an index page may
//   link one chapter twice, and each link is a chapter of its own.
// - Then any number of "saved" lines, appended as chapters are saved, each
//   written only once the chapter's file is whole under its name: the
//   chapter's position among the chapter lines (from 1) and its file's name.
//   A later line for a position overrides an earlier one.
// - A last line that does not end in LF was cut short by a kill: it is left
//   out, as if never written. Anything else that does not read as above
//   (a count that does not match, an unknown line, a bad escape, a file name
//   that is no chapter file's) makes the whole record untrusted.
//
// Fields escape "\" as "\\", a tab as "\t", LF as "\n", CR as "\r", and any
// other control character, or a byte of the site's text that is no GBK
// character, as "\xHH" (the byte kept as it came). Everything else is the
// UTF-8 form of the GBK text.
//
// The record is written whole (a temporary file renamed over the name) when
// a download starts and when an update starts, then only appended to: one
// line a chapter, a constant cost however long the book.
#pragma once

#include <string_view>
#include <vector>

#include "text/files.h"
#include "text/text.h"

// The record's path in a book folder (GBK, '\' as the separator).
Text BookRecordPath(std::string_view bookFolder);

// One chapter as the record lists it; texts in GBK.
struct RecordedChapter {
    Text id;
    Text title;     // as the index link shows it
    Text fileName;  // the chapter's file in the book folder; empty when not saved
};

struct BookRecord {
    Text bookId;
    Text name;  // "《" + title + "》"
    Text author;
    Text bookHost;
    std::vector<RecordedChapter> chapters;  // in the record's order
};

enum class RecordRead {
    Trusted,    // read whole; the record holds what it says
    Missing,    // the folder has no record
    Untrusted,  // there is one, but it cannot be read as a record of this format
};

// Reads the record of the book folder into record (emptied first; filled
// only when Trusted). savedLines, when given, receives the number of "saved"
// lines read: what a rewrite would fold into the chapter lines.
RecordRead ReadBookRecord(std::string_view bookFolder, BookRecord& record,
                          int* savedLines = nullptr);

// Writes a book folder's record: whole once, then a line per chapter saved.
class BookRecordWriter {
  public:
    BookRecordWriter() = default;
    ~BookRecordWriter();
    BookRecordWriter(const BookRecordWriter&) = delete;
    BookRecordWriter& operator=(const BookRecordWriter&) = delete;

    // Writes record whole as the folder's record, in place of any there, and
    // keeps it open for Saved; false when it could not be written (then the
    // folder keeps the record it had, and Saved does nothing).
    bool Begin(std::string_view bookFolder, const BookRecord& record);
    // Appends that the chapter at position (from 1, in the record's order)
    // is saved as fileName. Call it only once the file is whole.
    bool Saved(int position, std::string_view fileName);

  private:
    FileHandle file_ = InvalidFile;
};

// The record's text for record, as Begin writes it (UTF-8).
std::string BookRecordText(const BookRecord& record);
