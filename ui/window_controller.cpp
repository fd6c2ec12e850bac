// Handlers, timers and job control of the main window.
#include "ui/window_controller.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <system_error>

#include "site/catalogue_job.h"
#include "site/download_job.h"
#include "text/books_folder.h"
#include "text/codec.h"
#include "text/files.h"
#include "ui/edit_boxes.h"

// operations_ drives the same window, so the handlers and the jobs change it through one queue of
// window calls.
WindowController::WindowController(MainWindow& window, Text programDirectory)
    : window_(window), operations_(window), programDirectory_(std::move(programDirectory)) {
    ConnectEvents();
}

WindowController::~WindowController() {
    // Stops the worker and applies what it queued while operations_ and the window it changes
    // still exist.
    StopJob();
}

void WindowController::ConnectEvents() {
    connect(&window_, &MainWindow::FetchButtonClicked, this, &WindowController::FetchCommand);
    // Only the category search uses the page box; each click sets its state again, even a click on
    // the radio that was already checked.
    connect(&window_, &MainWindow::ByNameRadioClicked, this,
            [this] { window_.SetPageBoxEnabled(false); });
    connect(&window_, &MainWindow::ByIdRadioClicked, this,
            [this] { window_.SetPageBoxEnabled(false); });
    connect(&window_, &MainWindow::ByCategoryRadioClicked, this,
            [this] { window_.SetPageBoxEnabled(true); });
    // The name and ID boxes show a grey example while empty and unfocused: focus clears it, and
    // leaving focus puts it back.
    connect(&window_, &MainWindow::NameBoxFocusIn, this,
            [this] { ExampleOff(window_.NameBox(), NameBoxExample); });
    connect(&window_, &MainWindow::NameBoxFocusOut, this,
            [this] { ExampleOn(window_.NameBox(), NameBoxExample); });
    connect(&window_, &MainWindow::IdBoxFocusIn, this,
            [this] { ExampleOff(window_.IdBox(), IdBoxExample); });
    connect(&window_, &MainWindow::IdBoxFocusOut, this,
            [this] { ExampleOn(window_.IdBox(), IdBoxExample); });
    connect(&window_, &MainWindow::BookListRightClicked, this,
            [this](const QPoint& pointer) { window_.PopupListMenu(pointer); });
    // The signalled row is not used: the selected row is read back from the list and scrolled into
    // view.
    connect(&window_, &MainWindow::BookListRowFocused, this,
            [this](int) { operations_.ListEnsureVisible(operations_.ListSelectedRow()); });
    connect(&window_, &MainWindow::MenuItemChosen, this, [this](MenuItem item) {
        switch (item) {
            case MenuItem::DeleteSelected:
                DeleteCommand();
                break;
            case MenuItem::DownloadSelected:
                DownloadCommand();
                break;
            case MenuItem::Pause:
                PauseJob();
                break;
            case MenuItem::Continue:
                ResumeJob();
                break;
        }
    });
    connect(&window_, &MainWindow::FetchTimerTicked, this, [this] {
        ProgressTick(JobTimer::Fetch, Gbk("状态：正在获取  "), Gbk("状态：获取完成"));
    });
    connect(&window_, &MainWindow::DownloadTimerTicked, this, [this] {
        ProgressTick(JobTimer::Download, Gbk("状态：正在下载  "), Gbk("状态：下载完成"));
    });
    // Closing the window ends the job with it, before the window goes.
    connect(&window_, &MainWindow::Closed, this, &WindowController::StopJob);
}

void WindowController::StartJobThread(JobThread::Body job) {
    StopJob();
    JobState& state = window_.Jobs();
    try {
        // Runs on the job thread: once the job returns, JobEnded wakes the window thread so the
        // last changes show at once.
        JobThread::Body body = [this, job = std::move(job)](JobContext& context) {
            job(context);
            operations_.JobEnded();
        };
        state.WorkerThread =
            std::make_shared<JobThread>(std::move(body), operations_, state, programDirectory_);
    } catch (const std::system_error&) {
        // No thread could be made: no job runs, and nothing says so.
        state.WorkerThread.reset();
    }
}

void WindowController::StopJob() {
    // Stop is asked of the worker, whether it is running or paused; with no worker, only the queue
    // is applied.
    if (auto& worker = window_.Jobs().WorkerThread) {
        worker->Stop();
    }
    // What the job queued before it stopped shows now, and nothing of it later.
    operations_.ApplyQueuedChanges();
}

bool WindowController::JobSettled() {
    const auto& worker = window_.Jobs().WorkerThread;
    // A finished job with, say, ten rows still queued is not settled until the window thread has
    // applied them.
    return (worker == nullptr || worker->Finished()) && operations_.NothingQueued();
}

void WindowController::PauseJob() {
    if (auto& worker = window_.Jobs().WorkerThread) {
        worker->Pause();
    }
}

void WindowController::ResumeJob() {
    if (auto& worker = window_.Jobs().WorkerThread) {
        worker->Resume();
    }
}

void WindowController::FetchCommand() {
    const JobInputs inputs = operations_.ReadJobInputs();
    // An empty name or ID shows a message and starts nothing; a job that is already running goes
    // on.
    if (inputs.byName && inputs.name.empty()) {
        operations_.ShowMessage(Gbk("请填写图书名"));
        return;
    }
    if (inputs.byId && inputs.id.empty()) {
        operations_.ShowMessage(Gbk("请填写图书ID"));
        return;
    }
    // Stopping before the reset applies the old job's queued changes now, so none of them lands on
    // the cleared list or the zeroed counts.
    StopJob();
    operations_.SetMenuItemEnabled(MenuItem::DownloadSelected, true);
    operations_.SetMenuItemEnabled(MenuItem::DeleteSelected, true);
    operations_.SetProgress(0);
    // The download timer stops and the fetch timer ticks every 100 ms; a fetch timer already at
    // 100 ms keeps its rhythm.
    operations_.SetTimerPeriod(JobTimer::Download, 0);
    operations_.SetTimerPeriod(JobTimer::Fetch, 100);
    operations_.ListClear();
    JobState& state = window_.Jobs();
    state.TotalCount = 0;
    state.DoneCount = 0;
    operations_.SetStatusText(Gbk("状态：正在获取..."));
    StartJobThread(CatalogueJob);
}

void WindowController::DownloadCommand() {
    const int row = operations_.ListSelectedRow();
    // Nothing happens without a selected row (-1), or when the selected row's book name is empty.
    if (row == -1 || operations_.ListGetCell(row, BookColumn::BookName).empty()) {
        return;
    }
    StopJob();
    operations_.SetTimerPeriod(JobTimer::Fetch, 0);
    JobState& state = window_.Jobs();
    state.TotalCount = 0;
    state.DoneCount = 0;
    // Download and delete stay disabled during the download; FetchCommand enables them again.
    operations_.SetMenuItemEnabled(MenuItem::DownloadSelected, false);
    operations_.SetMenuItemEnabled(MenuItem::DeleteSelected, false);
    StartJobThread(DownloadJob);
}

void WindowController::DeleteCommand() {
    const int row = operations_.ListSelectedRow();
    if (row == -1) {
        return;
    }
    const Text name = operations_.ListGetCell(row, BookColumn::BookName);
    if (name.empty()) {
        return;
    }
    // With no folder for books, there is no book folder either.
    const Text folder = BookFolderPath(programDirectory_, name);
    // The record goes in any case; this message stays when there is no program directory, no
    // folder, or the answer is No.
    Text message = Gbk("删除记录成功！");
    if (!programDirectory_.empty() && FolderExists(folder) &&
        operations_.AskYesNo(Gbk("是否同时删除文件？"))) {
        message = DeleteFolderTree(folder) ? Gbk("删除文件成功！") : Gbk("删除文件失败！");
    }
    // The row chosen before the question, whatever a job selected meanwhile.
    operations_.ListDeleteRow(row);
    operations_.ShowInfo(message);
}

void WindowController::ProgressTick(JobTimer timer, const Text& runningText, const Text& doneText) {
    // A job counts a row or a chapter after it has queued what shows it: the
    // count shown here never runs ahead of the list.
    const bool ticking = window_.Timer(timer)->isActive();
    operations_.ApplyQueuedChanges();
    // The job's last changes stopped this timer and said how the job ended
    // ("状态：获取失败"): a tick that was already due writes no count over them.
    if (ticking && !window_.Timer(timer)->isActive()) {
        return;
    }
    const JobState& state = window_.Jobs();
    // The percentage is stored in the progress bar and read back, so the text shows the value the
    // bar holds.
    operations_.SetProgress(DonePercent(state));
    operations_.SetStatusText(JoinTexts({runningText, NumberToText(state.DoneCount.load()), "/",
                                         NumberToText(state.TotalCount.load()), Gbk("（"),
                                         NumberToText(operations_.GetProgress()), Gbk("%）")}));
    // At 100% or more the done text replaces the count and the timer stops, so no later tick
    // writes over it.
    if (operations_.GetProgress() >= 100) {
        operations_.SetStatusText(doneText);
        operations_.SetTimerPeriod(timer, 0);
    }
}

void WindowController::ExampleOff(QLineEdit* box, const QString& example) {
    // Both text and colour must match: a user who typed exactly the example text keeps it, since
    // it is in the typed colour.
    if (box->text() == example && MainWindow::BoxTextColour(box) == ExampleColour) {
        box->clear();
        MainWindow::SetBoxTextColour(box, TypedColour);
    }
}

void WindowController::ExampleOn(QLineEdit* box, const QString& example) {
    // Only an empty box gets the example; typed text stays when focus leaves.
    if (box->text().isEmpty()) {
        box->setText(example);
        MainWindow::SetBoxTextColour(box, ExampleColour);
    }
}
