// The window operations of the command line: a book list kept in memory, the
// job's status text, and questions answered from the command's options. It
// shows nothing; the command reads what the job left in it and writes it out.
// Texts stay GBK here: the command converts them at the terminal.
#pragma once

#include <mutex>
#include <vector>

#include "site/window_operations.h"

class ConsoleWindow final : public WindowOperations {
  public:
    using Row = BookRow;

    explicit ConsoleWindow(JobInputs inputs = {}, bool replace = false);

    // What the job left: every row, the selected one (-1 for none), the last
    // status text, and the messages it showed.
    std::vector<Row> Rows() const;
    int SelectedRow() const;
    Text Cell(int row, BookColumn column) const;
    Text Status() const;
    std::vector<Text> Messages() const;
    // How the question "… 已存在，是否重新下载？" was answered, if it was asked.
    bool AskedToReplace() const;

    void SetStatusText(const Text& text) override;
    void SetProgress(int v) override;
    int GetProgress() override;
    void SetTimerPeriod(JobTimer timer, int ms) override;
    int ListAddRow() override;
    void ListAddRowWithCells(const BookRow& row, RowSelection selection) override;
    void ListSetCell(int row, BookColumn column, const Text& text) override;
    Text ListGetCell(int row, BookColumn column) override;
    int ListSelectedRow() override;
    void ListSelectRow(int row) override;
    void ListDeleteRow(int row) override;
    void ListClear() override;
    void ListEnsureVisible(int row) override;
    void SetMenuItemEnabled(MenuItem item, bool enabled) override;
    void ShowMessage(const Text& text) override;
    void ShowInfo(const Text& text) override;
    // Yes only to the question whether to replace a book on disk, and only
    // with --replace; No to every other (never open a file manager).
    bool AskYesNo(const Text& text) override;
    JobInputs ReadJobInputs() override;

  private:
    bool ValidCell(int row, BookColumn column) const;

    // The job writes, the command reads while it draws progress.
    mutable std::mutex mutex_;
    const JobInputs inputs_;
    const bool replace_;
    std::vector<Row> rows_;
    int selected_ = -1;
    int progress_ = 0;
    Text status_;
    std::vector<Text> messages_;
    bool askedToReplace_ = false;
};
