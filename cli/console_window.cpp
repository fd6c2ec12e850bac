// The command line's book list and answers.
#include "cli/console_window.h"

#include <algorithm>

#include "text/codec.h"

ConsoleWindow::ConsoleWindow(JobInputs inputs, bool replace)
    : inputs_(std::move(inputs)), replace_(replace) {}

// Returns a copy taken under the lock, so the command can read the rows while the job thread is
// still adding or changing them.
std::vector<ConsoleWindow::Row> ConsoleWindow::Rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

int ConsoleWindow::SelectedRow() const {
    std::lock_guard lock(mutex_);
    return selected_;
}

Text ConsoleWindow::Cell(int row, BookColumn column) const {
    std::lock_guard lock(mutex_);
    return ValidCell(row, column) ? rows_[row][column] : Text();
}

Text ConsoleWindow::Status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::vector<Text> ConsoleWindow::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

bool ConsoleWindow::AskedToReplace() const {
    std::lock_guard lock(mutex_);
    return askedToReplace_;
}

void ConsoleWindow::SetStatusText(const Text& text) {
    std::lock_guard lock(mutex_);
    status_ = text;
}

void ConsoleWindow::SetProgress(int v) {
    std::lock_guard lock(mutex_);
    // The progress is kept within 0 to 32767: 40000 is stored as 32767, and -5 as 0.
    progress_ = std::clamp(v, 0, 32767);
}

int ConsoleWindow::GetProgress() {
    std::lock_guard lock(mutex_);
    return progress_;
}

void ConsoleWindow::SetTimerPeriod(JobTimer, int) {}

// Returns the index of the new empty row, so the first call on an empty list returns 0.
int ConsoleWindow::ListAddRow() {
    std::lock_guard lock(mutex_);
    rows_.emplace_back();
    return static_cast<int>(rows_.size()) - 1;
}

void ConsoleWindow::ListAddRowWithCells(const BookRow& row, RowSelection selection) {
    std::lock_guard lock(mutex_);
    rows_.push_back(row);
    // The Number cell is overwritten with the row's 1-based position, whatever the given row held:
    // the third row added gets "3".
    rows_.back()[BookColumn::Number] = NumberToText(static_cast<int>(rows_.size()));
    if (selection == RowSelection::SelectNewRow) {
        selected_ = static_cast<int>(rows_.size()) - 1;
    }
}

void ConsoleWindow::ListSetCell(int row, BookColumn column, const Text& text) {
    std::lock_guard lock(mutex_);
    if (ValidCell(row, column)) {
        rows_[row][column] = text;
    }
}

Text ConsoleWindow::ListGetCell(int row, BookColumn column) {
    return Cell(row, column);
}

int ConsoleWindow::ListSelectedRow() {
    return SelectedRow();
}

void ConsoleWindow::ListSelectRow(int row) {
    std::lock_guard lock(mutex_);
    // Any negative row clears the selection to -1. A row at or past the end leaves the selection
    // as it was.
    if (row < static_cast<int>(rows_.size())) {
        selected_ = row < 0 ? -1 : row;
    }
}

void ConsoleWindow::ListDeleteRow(int row) {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    rows_.erase(rows_.begin() + row);
    // Deleting the selected row clears the selection. Deleting a row above it moves the index
    // down, so it still names the same book: with row 5 selected, deleting row 2 leaves 4.
    if (selected_ == row) {
        selected_ = -1;
    } else if (selected_ > row) {
        --selected_;
    }
}

void ConsoleWindow::ListClear() {
    std::lock_guard lock(mutex_);
    rows_.clear();
    selected_ = -1;
}

void ConsoleWindow::ListEnsureVisible(int) {}

void ConsoleWindow::SetMenuItemEnabled(MenuItem, bool) {}

void ConsoleWindow::ShowMessage(const Text& text) {
    std::lock_guard lock(mutex_);
    messages_.push_back(text);
}

void ConsoleWindow::ShowInfo(const Text& text) {
    ShowMessage(text);
}

bool ConsoleWindow::AskYesNo(const Text& text) {
    // Only a question whose text ends with this GBK suffix gets replace_ as its answer, and it is
    // noted in askedToReplace_. Every other question is answered No.
    static const Text replaceQuestion = Gbk(" 已存在，是否重新下载？");
    std::lock_guard lock(mutex_);
    if (text.ends_with(replaceQuestion)) {
        askedToReplace_ = true;
        return replace_;
    }
    return false;
}

JobInputs ConsoleWindow::ReadJobInputs() {
    return inputs_;
}

// Callers must already hold mutex_. Out-of-range reads give an empty Text, and out-of-range writes
// are dropped.
bool ConsoleWindow::ValidCell(int row, BookColumn column) const {
    const int c = static_cast<int>(column);
    return row >= 0 && row < static_cast<int>(rows_.size()) && c >= 0 && c < BookColumnCount;
}
