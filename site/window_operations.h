// The one road from the jobs to the window. The jobs see only this interface;
// the Qt window implements it (and tests use a recording fake). Texts cross it
// as GBK; rows of the book list are 0-based.
//
// Every operation may be called from the window thread or from a job thread.
// Called from a job thread, an operation that only changes the window is
// queued and returns at once; one that gives an answer (the reads, ListAddRow,
// the message boxes, the job's inputs) gives what the window thread answers
// once it has carried out every call the job made before it and then this
// one (the job waits for it). A job's calls take effect in the order it made
// them. An answer that the job is asked to stop waiting for returns at once
// without effect (-1, 0, false or the empty text); the changes the job made
// before stay queued.
#pragma once

#include <array>
#include <cstddef>

#include "text/text.h"

enum class JobTimer { Fetch, Download };

enum class MenuItem { DeleteSelected, DownloadSelected, Pause, Continue };

// The seven columns of the book list, in their order (0 to 6).
enum class BookColumn {
    Number,          // No.
    BookId,          // 图书ID
    BookName,        // 图书名
    Author,          // 作者
    ChapterCount,    // 章节数
    Downloaded,      // 已下载
    DownloadStatus,  // 下载状态
};
inline constexpr int BookColumnCount = static_cast<int>(BookColumn::DownloadStatus) + 1;

// The texts of one row of the book list, by column.
struct BookRow {
    std::array<Text, BookColumnCount> cells;

    Text& operator[](BookColumn column) { return cells[static_cast<std::size_t>(column)]; }
    const Text& operator[](BookColumn column) const {
        return cells[static_cast<std::size_t>(column)];
    }
};

// Whether a row added with its cells becomes the selected row.
enum class RowSelection { Unchanged, SelectNewRow };

// What a job reads from the controls when it starts.
struct JobInputs {
    bool byName = false;
    bool byId = false;
    bool byCategory = false;
    Text name;      // NameBox
    Text id;        // IdBox
    Text pages;     // PageBox
    Text category;  // caption of CategoryCombo's current item; empty when none
};

class WindowOperations {
  public:
    virtual ~WindowOperations() = default;

    virtual void SetStatusText(const Text& text) = 0;
    // Stores v clamped to 0..32767; the bar shows it clamped to 0..100.
    virtual void SetProgress(int v) = 0;
    virtual int GetProgress() = 0;
    // A negative period counts as 0 (stopped); the current period changes nothing.
    virtual void SetTimerPeriod(JobTimer timer, int ms) = 0;

    // Appends an empty row and returns its index; -1 when none could be added.
    virtual int ListAddRow() = 0;
    // Appends a row that holds its cells from the start: no other change of
    // the list can come between the row and its cells. Its No. cell shows the
    // row's number (its index + 1), whatever row holds there: a job cannot
    // know the index before the row is there. SelectNewRow then makes it the
    // selected row, as ListSelectRow would. A change: a job does not wait for it.
    virtual void ListAddRowWithCells(const BookRow& row, RowSelection selection) = 0;
    // A row or column that does not exist is ignored, and reads as empty.
    virtual void ListSetCell(int row, BookColumn column, const Text& text) = 0;
    virtual Text ListGetCell(int row, BookColumn column) = 0;
    virtual int ListSelectedRow() = 0;
    // row >= 0: the only selected row, and the current one; row < 0: no selection.
    virtual void ListSelectRow(int row) = 0;
    virtual void ListDeleteRow(int row) = 0;
    virtual void ListClear() = 0;
    virtual void ListEnsureVisible(int row) = 0;

    virtual void SetMenuItemEnabled(MenuItem item, bool enabled) = 0;

    // Message boxes captioned "信息：". From a job thread they block only that job.
    virtual void ShowMessage(const Text& text) = 0;
    virtual void ShowInfo(const Text& text) = 0;
    virtual bool AskYesNo(const Text& text) = 0;

    virtual JobInputs ReadJobInputs() = 0;
};
