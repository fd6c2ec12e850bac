// The window's behaviour: the handlers of MainWindow's events, the two
// progress timers and the control of the one job that may run at a time.
// Everything here runs on the window thread.
#pragma once

#include <QObject>

#include "site/job_control.h"
#include "ui/main_window.h"
#include "ui/window_operations_qt.h"

class WindowController : public QObject {
    Q_OBJECT

  public:
    // Book folders go in programDirectory (GBK, no trailing separator).
    WindowController(MainWindow& window, Text programDirectory);
    // Stops a running job, paused or not.
    ~WindowController() override;

    WindowOperations& Operations() { return operations_; }

    // Job control; each does nothing when no job runs. StopJob applies what
    // the job queued for the window before it stopped.
    void StartJobThread(JobThread::Body job);
    void StopJob();
    void PauseJob();
    void ResumeJob();
    // True once the last job has ended and the window shows all it did.
    bool JobSettled();

    // The commands, as the controls' events run them.
    void FetchCommand();
    void DownloadCommand();
    void DeleteCommand();
    void ProgressTick(JobTimer timer, const Text& runningText, const Text& doneText);

  private:
    void ConnectEvents();
    void ExampleOff(QLineEdit* box, const QString& example);
    void ExampleOn(QLineEdit* box, const QString& example);

    MainWindow& window_;
    QtWindowOperations operations_;
    Text programDirectory_;
};
