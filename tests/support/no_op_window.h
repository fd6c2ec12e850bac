// A window that shows nothing, reads as empty and answers No: the base of the
// tests' recording window and of the benchmarks' windows, which override only
// what they look at.
#pragma once

#include "site/window_operations.h"

class NoOpWindow : public WindowOperations {
  public:
    void SetStatusText(const Text&) override {}
    void SetProgress(int) override {}
    int GetProgress() override { return 0; }
    void SetTimerPeriod(JobTimer, int) override {}
    int ListAddRow() override { return -1; }
    void ListAddRowWithCells(const BookRow&, RowSelection) override {}
    void ListSetCell(int, BookColumn, const Text&) override {}
    Text ListGetCell(int, BookColumn) override { return {}; }
    int ListSelectedRow() override { return -1; }
    void ListSelectRow(int) override {}
    void ListDeleteRow(int) override {}
    void ListClear() override {}
    void ListEnsureVisible(int) override {}
    void SetMenuItemEnabled(MenuItem, bool) override {}
    void ShowMessage(const Text&) override {}
    void ShowInfo(const Text&) override {}
    bool AskYesNo(const Text&) override { return false; }
    JobInputs ReadJobInputs() override { return {}; }
};
