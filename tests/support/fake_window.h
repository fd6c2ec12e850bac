// A recording stand-in for the window: it keeps the list, the status text,
// the progress, the timers and the menu states as the Qt window would, logs
// every change in order, and answers questions from a script or, when the
// script is empty, waits until the test answers or the job is stopped. Like
// the Qt window it applies every change it is given, and gives a job that
// has been asked to stop no answer.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/no_op_window.h"
#include "text/codec.h"
#include "web/job_stop.h"

// Every public member takes mutex_ before touching state, so the test thread and a job thread may
// call in at once; Record is only ever called with that lock held.
class FakeWindow : public NoOpWindow {
  public:
    // Read by ReadJobInputs under the lock, but written directly without it, so set it before the
    // job starts.
    JobInputs inputs;

    // Call log in UTF-8, one entry per call, e.g. "SetStatusText 状态：获取完成".
    std::vector<std::string> Log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    std::string Status() const {
        std::lock_guard lock(mutex_);
        return status_;
    }
    int Rows() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(rows_.size());
    }
    // Cell text in UTF-8.
    std::string Cell(int row, BookColumn column) const {
        std::lock_guard lock(mutex_);
        const int c = static_cast<int>(column);
        return ValidCell(row, c) ? GbkToUtf8(rows_[row][c]) : std::string();
    }
    int Selected() const {
        std::lock_guard lock(mutex_);
        return selected_;
    }
    int Progress() const {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    int TimerPeriod(JobTimer timer) const {
        std::lock_guard lock(mutex_);
        return timer == JobTimer::Fetch ? fetchTimer_ : downloadTimer_;
    }
    bool MenuEnabled(MenuItem item) const {
        std::lock_guard lock(mutex_);
        return menu_[static_cast<int>(item)];
    }
    // Questions asked so far, in UTF-8.
    std::vector<std::string> Questions() const {
        std::lock_guard lock(mutex_);
        return questions_;
    }

    // A row as a job would leave it; cells in UTF-8.
    void AddRow(std::vector<std::string> cells) {
        std::lock_guard lock(mutex_);
        // A row always gets BookColumnCount cells: cells past that are dropped and missing ones
        // stay empty.
        std::vector<Text> row(BookColumnCount);
        for (std::size_t i = 0; i < cells.size() && i < row.size(); ++i) {
            row[i] = Utf8ToGbk(cells[i]);
        }
        rows_.push_back(std::move(row));
    }
    void Select(int row) {
        std::lock_guard lock(mutex_);
        selected_ = row;
    }
    // The test-side setters (AddRow, Select, SetTimer, SetMenu) change state without a log entry,
    // so a test can arrange a starting state that Log() does not show.
    void SetTimer(JobTimer timer, int ms) {
        std::lock_guard lock(mutex_);
        (timer == JobTimer::Fetch ? fetchTimer_ : downloadTimer_) = ms;
    }
    void SetMenu(MenuItem item, bool enabled) {
        std::lock_guard lock(mutex_);
        menu_[static_cast<int>(item)] = enabled;
    }

    // Answers for the next questions, in order.
    void ScriptAnswers(std::deque<bool> answers) {
        std::lock_guard lock(mutex_);
        scripted_ = std::move(answers);
    }
    // Answers the question a job waits on (when the script was empty).
    void Answer(bool yes) {
        {
            std::lock_guard lock(mutex_);
            answer_ = yes;
        }
        // Wakes the wait in AskYesNo, whose condition is answer_.has_value(). AskYesNo resets
        // answer_ when it opens a question, so an answer given before the question opens is lost.
        changed_.notify_all();
    }
    // Blocks until a question waits for the test's answer.
    void WaitForOpenQuestion() {
        std::unique_lock lock(mutex_);
        // Woken by the notify in AskYesNo once questionOpen_ is set.
        changed_.wait(lock, [&] { return questionOpen_; });
    }
    bool QuestionOpen() const {
        std::lock_guard lock(mutex_);
        return questionOpen_;
    }

    void SetStatusText(const Text& text) override {
        std::lock_guard lock(mutex_);
        status_ = GbkToUtf8(text);
        Record("SetStatusText " + status_);
    }
    void SetProgress(int v) override {
        std::lock_guard lock(mutex_);
        // The stored value is clamped to 0..32767 while the log keeps the value as given:
        // SetProgress(40000) logs "SetProgress 40000" and Progress() then returns 32767.
        progress_ = v < 0 ? 0 : (v > 32767 ? 32767 : v);
        Record("SetProgress " + std::to_string(v));
    }
    int GetProgress() override {
        std::lock_guard lock(mutex_);
        // A stopped job reads 0, not the stored progress.
        return Stopped() ? 0 : progress_;
    }
    void SetTimerPeriod(JobTimer timer, int ms) override {
        std::lock_guard lock(mutex_);
        (timer == JobTimer::Fetch ? fetchTimer_ : downloadTimer_) = ms < 0 ? 0 : ms;
        Record(std::string(timer == JobTimer::Fetch ? "FetchTimer " : "DownloadTimer ") +
               std::to_string(ms));
    }
    int ListAddRow() override {
        std::lock_guard lock(mutex_);
        // When stopped, no row is added or logged and -1 stands for no row.
        if (Stopped()) {
            return -1;
        }
        rows_.emplace_back(BookColumnCount);
        Record("ListAddRow");
        return static_cast<int>(rows_.size()) - 1;
    }
    void ListAddRowWithCells(const BookRow& row, RowSelection selection) override {
        std::lock_guard lock(mutex_);
        const int index = static_cast<int>(rows_.size());
        // Unlike ListAddRow, this adds the row even for a stopped job. The number cell is
        // overwritten with the one-based index, so the third row (index 2) shows "3".
        rows_.emplace_back(row.cells.begin(), row.cells.end());
        rows_.back()[static_cast<int>(BookColumn::Number)] = std::to_string(index + 1);
        std::string entry = "ListAddRowWithCells " + std::to_string(index);
        for (const Text& cell : rows_.back()) {
            entry += " " + GbkToUtf8(cell);
        }
        if (selection == RowSelection::SelectNewRow) {
            selected_ = index;
            entry += " selected";
        }
        Record(std::move(entry));
    }
    void ListSetCell(int row, BookColumn column, const Text& text) override {
        std::lock_guard lock(mutex_);
        const int c = static_cast<int>(column);
        // Logged before the bounds check, so a write to a cell that does not exist still appears
        // in the log though it changes nothing.
        Record("ListSetCell " + std::to_string(row) + " " + std::to_string(c) + " " +
               GbkToUtf8(text));
        if (ValidCell(row, c)) {
            rows_[row][c] = text;
        }
    }
    Text ListGetCell(int row, BookColumn column) override {
        std::lock_guard lock(mutex_);
        const int c = static_cast<int>(column);
        return !Stopped() && ValidCell(row, c) ? rows_[row][c] : Text();
    }
    int ListSelectedRow() override {
        std::lock_guard lock(mutex_);
        return Stopped() ? -1 : selected_;
    }
    void ListSelectRow(int row) override {
        std::lock_guard lock(mutex_);
        Record("ListSelectRow " + std::to_string(row));
        // A row at or past the row count leaves the selection as it was (the call is still
        // logged); any negative row clears it to -1.
        if (row < static_cast<int>(rows_.size())) {
            selected_ = row < 0 ? -1 : row;
        }
    }
    void ListDeleteRow(int row) override {
        std::lock_guard lock(mutex_);
        if (row < 0 || row >= static_cast<int>(rows_.size())) {
            return;
        }
        // Out-of-range deletes returned above without a log entry. The selection follows the rows:
        // deleting the selected row clears it, and deleting one above it moves it up, e.g.
        // selected 3, delete 1, selected becomes 2.
        Record("ListDeleteRow " + std::to_string(row));
        rows_.erase(rows_.begin() + row);
        if (selected_ == row) {
            selected_ = -1;
        } else if (selected_ > row) {
            --selected_;
        }
    }
    void ListClear() override {
        std::lock_guard lock(mutex_);
        Record("ListClear");
        rows_.clear();
        selected_ = -1;
    }
    void ListEnsureVisible(int row) override {
        std::lock_guard lock(mutex_);
        Record("ListEnsureVisible " + std::to_string(row));
    }
    void SetMenuItemEnabled(MenuItem item, bool enabled) override {
        std::lock_guard lock(mutex_);
        menu_[static_cast<int>(item)] = enabled;
        Record("SetMenuItemEnabled " + std::to_string(static_cast<int>(item)) +
               (enabled ? " on" : " off"));
    }
    void ShowMessage(const Text& text) override {
        std::lock_guard lock(mutex_);
        // Messages for a stopped job are dropped and not logged.
        if (!Stopped()) {
            Record("ShowMessage " + GbkToUtf8(text));
        }
    }
    void ShowInfo(const Text& text) override {
        std::lock_guard lock(mutex_);
        if (!Stopped()) {
            Record("ShowInfo " + GbkToUtf8(text));
        }
    }
    bool AskYesNo(const Text& text) override {
        std::unique_lock lock(mutex_);
        if (Stopped()) {
            return false;
        }
        const std::string question = GbkToUtf8(text);
        questions_.push_back(question);
        Record("AskYesNo " + question);
        // Scripted answers are used first, one per question in order, and never open a question,
        // so questionOpen_ stays false and WaitForOpenQuestion would keep waiting.
        if (!scripted_.empty()) {
            const bool yes = scripted_.front();
            scripted_.pop_front();
            return yes;
        }
        // Wait for the test, or for the job's stop, which closes the question.
        questionOpen_ = true;
        answer_.reset();
        changed_.notify_all();
        // The wait ends when the test answers or when this job's stop is requested. In both cases
        // the question closes, and a stopped job gets false even if an answer came in.
        const std::stop_token stop = CurrentJobStop();
        changed_.wait(lock, stop, [&] { return answer_.has_value(); });
        questionOpen_ = false;
        return answer_.value_or(false) && !stop.stop_requested();
    }
    JobInputs ReadJobInputs() override {
        std::lock_guard lock(mutex_);
        return inputs;
    }

  private:
    // Bounds check that lets Cell, ListSetCell and ListGetCell ignore bad rows or columns instead
    // of indexing out of range.
    bool ValidCell(int row, int column) const {
        return row >= 0 && row < static_cast<int>(rows_.size()) && column >= 0 &&
               column < BookColumnCount;
    }
    // Nobody waits for the answer of a stopped job.
    static bool Stopped() { return JobStopRequested(); }
    void Record(std::string entry) { log_.push_back(std::move(entry)); }

    mutable std::mutex mutex_;
    // condition_variable_any rather than condition_variable, because AskYesNo's wait also takes a
    // stop_token.
    std::condition_variable_any changed_;
    std::vector<std::string> log_;
    std::vector<std::vector<Text>> rows_;
    std::string status_;
    int selected_ = -1;
    int progress_ = 0;
    int fetchTimer_ = 0;
    int downloadTimer_ = 0;
    // One flag per menu item, indexed by the item's integer value; all four start enabled.
    bool menu_[4] = {true, true, true, true};
    std::deque<bool> scripted_;
    // Empty while a question waits; Answer fills it and AskYesNo resets it as each unscripted
    // question opens.
    std::optional<bool> answer_;
    bool questionOpen_ = false;
    std::vector<std::string> questions_;
};
