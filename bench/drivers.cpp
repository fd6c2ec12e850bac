// The runs the pipeline benchmark times.
#include "bench/drivers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>

#include <fstream>
#include <functional>
#include <latch>

#include "site/catalogue_job.h"
#include "site/download_job.h"
#include "site/job_control.h"
#include "site/site_profile.h"
#include "tests/support/no_op_window.h"
#include "text/books_folder.h"
#include "text/codec.h"
#include "text/files.h"
#include "tools/sample-site/site_content.h"
#include "ui/book_list.h"
#include "ui/main_window.h"
#include "ui/window_controller.h"

namespace bench {
namespace {

// Its one row, selected, is the book to download.
class BookWindow final : public NoOpWindow {
  public:
    // Keeps its own copy of the book, so the caller's ListedBook may go away while the job runs.
    explicit BookWindow(const ListedBook& book) : book_(book) {}

    // Only row 0 has cells, and only its id and name; every other row or column reads as empty
    // Text, so the job sees a one-book list.
    Text ListGetCell(int row, BookColumn column) override {
        if (row != 0) {
            return {};
        }
        return column == BookColumn::BookId     ? book_.id
               : column == BookColumn::BookName ? book_.name
                                                : Text();
    }
    // Row 0 is always the selection, matching the single row ListGetCell serves.
    int ListSelectedRow() override { return 0; }

  private:
    ListedBook book_;
};

// Gives a catalogue job its inputs and counts the rows it adds.
class CatalogueWindow final : public NoOpWindow {
  public:
    CatalogueWindow(JobInputs inputs, std::vector<Clock::time_point>& rows)
        : inputs_(std::move(inputs)), rows_(rows) {}

    // Each added row is reduced to the moment it arrived; rows_ refers to the caller's vector,
    // which must outlive the window.
    void ListAddRowWithCells(const BookRow&, RowSelection) override {
        rows_.push_back(Clock::now());
    }
    JobInputs ReadJobInputs() override { return inputs_; }

  private:
    JobInputs inputs_;
    std::vector<Clock::time_point>& rows_;
};

// A 10 ms timer on the window thread that keeps the longest gap between ticks.
class TickProbe {
  public:
    TickProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        // The lambda is tied to timer_, a member, so Qt drops the connection when the probe is
        // destroyed.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            // Ticks at 0, 10 and 35 ms leave longest_ at 25 ms.
            longest_ = std::max(longest_, MillisBetween(last_, now));
            last_ = now;
        });
    }
    void Start() {
        // Both fields are reset, so one probe can be started again without carrying over an
        // earlier gap.
        longest_ = 0;
        last_ = Clock::now();
        timer_.start(10);
    }
    // The longest gap, the one still open included.
    double Stop() {
        timer_.stop();
        // A stall still going on at Stop has had no tick to close it, so the open gap up to now is
        // counted too.
        return std::max(longest_, MillisBetween(last_, Clock::now()));
    }

  private:
    QTimer timer_;
    Clock::time_point last_;
    double longest_ = 0;
};

}  // namespace

// An id the sample site does not know gives an empty book with 0 chapters.
ListedBook SiteBook(int id) {
    const std::optional<sample_site::BookFacts> facts = sample_site::FindBook(std::to_string(id));
    if (!facts) {
        return {};
    }
    return {facts->Id, BookNameOf(facts->Name), facts->Chapters};
}

Text BookFolder(const Text& programDirectory, const ListedBook& book) {
    return BookFolderPath(programDirectory, book.name);
}

std::string NativeFolder(const Text& programDirectory, const ListedBook& book) {
    return NativePath(BookFolder(programDirectory, book));
}

DownloadRun HeadlessDownload(const Text& programDirectory, const ListedBook& book) {
    // Emptied first so the files counted afterwards are this run's only.
    DeleteFolderTree(BookFolder(programDirectory, book));
    BookWindow window(book);
    JobState state;
    InitialiseJobState(state);
    // The job thread counts the latch down after setting end, and this thread waits on it, so end
    // is set before it is read.
    std::latch ended(1);
    Clock::time_point end;
    // Process CPU time, so the job thread and every other thread are included.
    const double cpu = ProcessCpuMs();
    const Clock::time_point start = Clock::now();
    {
        // The inner block ends the JobThread's lifetime before the files are counted and the
        // folder removed.
        JobThread job(
            [&](JobContext& context) {
                DownloadJob(context);
                // Taken inside the job thread right after DownloadJob returns, so the thread's
                // teardown is not in the time.
                end = Clock::now();
                ended.count_down();
            },
            window, state, programDirectory);
        ended.wait();
    }
    DownloadRun run{MillisBetween(start, end), CountFiles(NativeFolder(programDirectory, book)),
                    ProcessCpuMs() - cpu};
    DeleteFolderTree(BookFolder(programDirectory, book));
    ReleaseJobState(state);
    return run;
}

namespace {

// CatalogueJob with the inputs given and a window that does nothing but
// count the rows.
HeadlessWalkRun HeadlessCatalogue(const JobInputs& inputs, std::size_t rowsExpected) {
    HeadlessWalkRun run;
    // Reserved so push_back in ListAddRowWithCells does not reallocate in the middle of the timed
    // walk; a search passes 0.
    run.rows.reserve(rowsExpected);
    CatalogueWindow window(inputs, run.rows);
    JobState state;
    InitialiseJobState(state);
    std::latch ended(1);
    const double cpu = ProcessCpuMs();
    run.start = Clock::now();
    {
        JobThread job(
            [&](JobContext& context) {
                // No end time is kept here: callers take the walk's end from the last row's
                // timestamp.
                CatalogueJob(context);
                ended.count_down();
            },
            window, state, Text());
        ended.wait();
    }
    // Taken after the JobThread's block, so its teardown counts in the CPU time.
    run.cpuMs = ProcessCpuMs() - cpu;
    ReleaseJobState(state);
    return run;
}

}  // namespace

HeadlessWalkRun HeadlessWalk(int pages) {
    JobInputs inputs;
    inputs.byCategory = true;
    inputs.pages = NumberToText(pages);
    inputs.category = Utf8ToGbk("最新更新");
    return HeadlessCatalogue(inputs, static_cast<std::size_t>(pages) * BooksPerListingPage);
}

HeadlessWalkRun HeadlessSearch(const Text& name) {
    JobInputs inputs;
    inputs.byName = true;
    inputs.name = name;
    return HeadlessCatalogue(inputs, 0);
}

// Each url line is followed by its output line, and curl takes them as pairs; the index page goes
// to index1.html to indexN.html and chapter n to n.html, so each fetch is a file of its own: 2,000
// chapters with indexPages 2 make 2,002 files.
void WriteCurlConfig(const std::string& path, const ListedBook& book,
                     const std::string& outputFolder, int indexPages) {
    std::ofstream config(path);
    // sample_site::ChapterId needs the numeric id; std::stoi throws if book.id is not a number.
    const int id = std::stoi(book.id);
    for (int n = 1; n <= indexPages; ++n) {
        config << "url = \"" << BookIndexUrl(book.id) << "\"\n"
               << "output = \"" << outputFolder << "/index" << n << ".html\"\n";
    }
    for (int n = 1; n <= book.chapters; ++n) {
        config << "url = \"" << ChapterUrl(book.id, sample_site::ChapterId(id, n)) << "\"\n"
               << "output = \"" << outputFolder << "/" << n << ".html\"\n";
    }
}

DownloadRun CurlDownload(const std::string& proxyUrl, const std::string& configPath,
                         const std::string& outputFolder) {
    DeleteFolderTree(outputFolder);
    // Recreated empty, so CountFiles sees only this curl run's files.
    CreateFolder(outputFolder);
    const Clock::time_point start = Clock::now();
    double cpu = 0;
    const int status = RunProcess(
        {"curl", "--silent", "--show-error", "--proxy", proxyUrl, "--config", configPath}, {},
        &cpu);
    const double ms = MillisBetween(start, Clock::now());
    // A non-zero exit from curl makes files -1, which matches no chapter count and so fails the
    // callers' file checks.
    DownloadRun run{ms, status == 0 ? CountFiles(outputFolder) : -1, cpu};
    DeleteFolderTree(outputFolder);
    return run;
}

// controller_ is given programDirectory_ by reference; the members are declared in this order, so
// the Text exists before the controller that holds it.
WindowDriver::WindowDriver(Text programDirectory)
    : programDirectory_(std::move(programDirectory)),
      window_(std::make_unique<MainWindow>()),
      controller_(std::make_unique<WindowController>(*window_, programDirectory_)) {
    window_->show();
    // An application-wide filter sees every object's events, which is how it catches message boxes
    // the controller opens and paints of the list's viewport.
    QCoreApplication::instance()->installEventFilter(this);
    // Lets the window show and paint before anything is measured.
    Wait(50);
}

WindowDriver::~WindowDriver() {
    QCoreApplication::instance()->removeEventFilter(this);
    // The controller goes first because it was built on *window_.
    controller_.reset();
    window_.reset();
}

bool WindowDriver::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == window_->BookList()->viewport()) {
        ++listPaints_;
    }
    if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched); box != nullptr) {
            // Taken when the box shows, before it is answered; Download's ms ends here.
            questionAt_ = Clock::now();
            questionText_ = box->text();
            questionSeen_ = true;
            // Quitting the running RunUntil loop lets it test done() at once instead of at the
            // next 20 ms poll.
            if (loop_ != nullptr) {
                loop_->quit();
            }
            // Answer once the box is up, as a user would.
            QTimer::singleShot(0, box, [box] {
                if (QAbstractButton* no = box->button(QMessageBox::No)) {
                    no->click();
                } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                    ok->click();
                }
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

// A nested event loop: timers, queued calls and paints keep running while it waits.
void WindowDriver::Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// done() is tested before exec, so no loop runs when it already holds, and once more at the end,
// so a timeout returns false.
bool WindowDriver::RunUntil(const std::function<bool()>& done, int timeoutMs) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || Clock::now() > until) {
            loop.quit();
        }
    });
    // Seldom: the poll runs on the window thread it measures.
    poll.start(20);
    // Published for eventFilter, and cleared again before the local loop goes out of scope.
    loop_ = &loop;
    if (!done()) {
        loop.exec();
    }
    loop_ = nullptr;
    return done();
}

bool WindowDriver::JobFinished() {
    return controller_->JobSettled();
}

// Goes through WindowOperations, the same calls a job makes.
void WindowDriver::ListBook(const ListedBook& book) {
    WindowOperations& window = controller_->Operations();
    window.ListClear();
    const int row = window.ListAddRow();
    window.ListSetCell(row, BookColumn::Number, "1");
    window.ListSetCell(row, BookColumn::BookId, book.id);
    window.ListSetCell(row, BookColumn::BookName, book.name);
    window.ListSetCell(row, BookColumn::ChapterCount, NumberToText(book.chapters));
    window.ListSelectRow(row);
}

WindowDriver::TimedDownload WindowDriver::Download(const ListedBook& book, bool bothTimers,
                                                   bool probeTicks) {
    const Text folder = BookFolder(programDirectory_, book);
    DeleteFolderTree(folder);
    ListBook(book);
    // Reset before the command so the values read afterwards belong to this run.
    questionSeen_ = false;
    listPaints_ = 0;
    TickProbe probe;
    if (probeTicks) {
        probe.Start();
    }
    const double cpu = ProcessCpuMs();
    // This is the window thread, so the figure is that thread's own CPU time.
    const double windowCpu = ThreadCpuMs();
    const Clock::time_point start = Clock::now();
    controller_->DownloadCommand();
    // Set after the command and set back to 0 at the end of the run.
    if (bothTimers) {
        controller_->Operations().SetTimerPeriod(JobTimer::Fetch, 100);
    }
    TimedDownload run;
    RunUntil([this] { return questionSeen_; }, 600000);
    run.ms = MillisBetween(start, questionAt_);
    run.cpuMs = ProcessCpuMs() - cpu;
    run.windowCpuMs = ThreadCpuMs() - windowCpu;
    if (probeTicks) {
        run.longestGapMs = probe.Stop();
    }
    run.listPaints = listPaints_;
    // asked holds only if the question's text ends with the completion question; any other text
    // leaves it false.
    run.asked = questionSeen_ && questionText_.endsWith(QStringLiteral(" 下载完成，是否查看？"));
    // After the answer the job still winds down; files are counted only once it has settled.
    RunUntil([this] { return JobFinished(); }, 60000);
    controller_->Operations().SetTimerPeriod(JobTimer::Fetch, 0);
    run.files = CountFiles(NativeFolder(programDirectory_, book));
    DeleteFolderTree(folder);
    return run;
}

WindowDriver::TimedWalk WindowDriver::CategoryWalk(int pages) {
    controller_->Operations().ListClear();
    window_->ByCategoryRadio()->setChecked(true);
    window_->SetPageBoxEnabled(true);
    window_->CategoryCombo()->setCurrentIndex(0);  // 最新更新
    window_->PageBox()->setText(QString::number(pages));

    TimedWalk walk;
    walk.rows.reserve(static_cast<std::size_t>(pages) * BooksPerListingPage);
    // this is the connection's context and walk is captured by reference, so the connection has to
    // be cut before walk is returned.
    const QMetaObject::Connection counting =
        QObject::connect(window_->BookList()->model(), &QAbstractItemModel::rowsInserted, this,
                         [&walk](const QModelIndex&, int first, int last) {
                             const Clock::time_point now = Clock::now();
                             // One signal may insert several rows; each gets the same timestamp,
                             // so rows holds one entry per row.
                             for (int r = first; r <= last; ++r) {
                                 walk.rows.push_back(now);
                             }
                         });
    const double cpu = ProcessCpuMs();
    const double windowCpu = ThreadCpuMs();
    walk.start = Clock::now();
    controller_->FetchCommand();
    const QString done = QStringLiteral("状态：获取完成");
    // Both must hold: the job settled and the status line showing completion.
    RunUntil([&] { return JobFinished() && window_->StatusText() == done; }, 600000);
    walk.cpuMs = ProcessCpuMs() - cpu;
    walk.windowCpuMs = ThreadCpuMs() - windowCpu;
    QObject::disconnect(counting);
    // complete needs that status text and exactly pages × BooksPerListingPage rows.
    walk.complete = window_->StatusText() == done &&
                    window_->BookList()->RowCount() == pages * BooksPerListingPage;
    controller_->Operations().ListClear();
    return walk;
}

bool WindowDriver::FetchById(const Text& id) {
    window_->ByIdRadio()->setChecked(true);
    // The id is GBK text; the line edit takes UTF-8.
    window_->IdBox()->setText(QString::fromStdString(GbkToUtf8(id)));
    controller_->FetchCommand();
    return RunUntil([this] { return JobFinished(); }, 600000);
}

double WindowDriver::StopDuringDownload(const ListedBook& book, int delayMs) {
    const Text folder = BookFolder(programDirectory_, book);
    DeleteFolderTree(folder);
    ListBook(book);
    controller_->DownloadCommand();
    // Lets the download run for delayMs; only the StopJob call after it is timed.
    Wait(delayMs);
    const Clock::time_point start = Clock::now();
    controller_->StopJob();
    const double ms = MillisBetween(start, Clock::now());
    DeleteFolderTree(folder);
    return ms;
}

double WindowDriver::StopDuringHangingFetch(int delayMs) {
    window_->ByIdRadio()->setChecked(true);
    // The sample site's book whose index page never answers, so the fetch hangs until stopped.
    window_->IdBox()->setText(QString::number(sample_site::special::NeverAnswers));
    controller_->FetchCommand();
    Wait(delayMs);
    const Clock::time_point start = Clock::now();
    controller_->StopJob();
    return MillisBetween(start, Clock::now());
}

WindowDriver::RoundTrips WindowDriver::TimeRoundTrips(int n) {
    // Row 0 must exist for ListSetCell to change.
    ListBook(SiteBook(sample_site::FirstBookId));
    RoundTrips trips;
    // Makes n calls on a fresh job thread; start and end are written there and read only after
    // RunUntil has seen the job settle. 2,000 calls over 500 ms give 0.25 ms per call.
    auto time = [&](std::function<void(WindowOperations&, int)> call) {
        Clock::time_point start;
        Clock::time_point end;
        controller_->StartJobThread([&](JobContext& job) {
            start = Clock::now();
            for (int i = 1; i <= n; ++i) {
                call(job.Window(), i);
            }
            end = Clock::now();
        });
        RunUntil([this] { return JobFinished(); }, 600000);
        return MillisBetween(start, end) / n;
    };
    trips.setCellMs = time([](WindowOperations& window, int i) {
        window.ListSetCell(0, BookColumn::Downloaded, NumberToText(i));
    });
    trips.readMs = time([](WindowOperations& window, int) { window.GetProgress(); });
    controller_->Operations().ListClear();
    return trips;
}

// The same probe with nothing running: the machine's own stalls over ms milliseconds.
double WindowDriver::IdleLongestGap(int ms) {
    TickProbe probe;
    probe.Start();
    Wait(ms);
    return probe.Stop();
}

}  // namespace bench
