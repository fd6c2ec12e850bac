// The window operations on the Qt window: what the jobs and the handlers call
// to change MainWindow. Texts arrive and leave as GBK and are converted at the
// widgets. Called on the window thread, an operation acts at once. Called on
// a job thread, a change is queued for the window thread and returns at once,
// and an operation with an answer waits for it behind the job's changes, or
// for the job's stop (see ui/window_thread.h).
#pragma once

#include "site/window_operations.h"

class JobCalls;
class MainWindow;

class QtWindowOperations final : public WindowOperations {
  public:
    // Made on the window thread; window must outlive every job that calls
    // these operations.
    explicit QtWindowOperations(MainWindow& window);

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
    bool AskYesNo(const Text& text) override;

    JobInputs ReadJobInputs() override;

    // On the job thread, after the job's last call: its last changes show
    // at once, not a frame later.
    void JobEnded();
    // On the window thread, once the job that queued them has ended: applies
    // the changes it left queued.
    void ApplyQueuedChanges();
    // On the window thread: true when no call of a job waits to be applied.
    bool NothingQueued();

  private:
    MainWindow& window_;
    JobCalls* calls_;  // a child of the window
};
