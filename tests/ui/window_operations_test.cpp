// The window operations: their edge cases on the window thread, and calls from
// a job thread (order, answers behind changes, stop, a full queue, questions
// that leave the window usable).
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "site/job_control.h"
#include "tests/support/box_answerer.h"
#include "text/codec.h"
#include "ui/book_list.h"
#include "ui/main_window.h"
#include "ui/progress_bar.h"
#include "ui/window_controller.h"
#include "ui/window_operations_qt.h"
#include "ui/window_thread.h"
#include "web/job_stop.h"

namespace {

// A job on a thread of its own, bound to its stop token like a real job.
class Job {
  public:
    explicit Job(std::function<void()> body)
        : thread_([this, body = std::move(body)](std::stop_token stop) {
              ScopedJobStop bound(stop);
              body();
              done_ = true;
          }) {}

    bool Done() const { return done_; }
    void Stop() { thread_.request_stop(); }

    // Waits without running the window thread's events, so only the job's own
    // wake-up (not a call the window thread ran or dropped) can end the wait.
    bool DoneWithoutEvents(std::chrono::seconds limit = std::chrono::seconds(10)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done_ && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done_;
    }

  private:
    std::atomic<bool> done_{false};
    std::jthread thread_;  // last: joins (after a stop request) before done_ goes
};

// A click that comes as the window system's does, so that a modal window
// can hold it back (a click sent to the widget itself would pass).
void ClickThroughTheWindowSystem(QWidget* widget) {
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(window, widget->rect().center()));
}

// Counts the paint events of one widget.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }
};

// A job that changes one cell and the status text, in turn, until it is
// stopped; made counts the pairs it has made. Neither folds into the other,
// so the queue fills while the window thread runs no events.
void StartFlood(WindowController& controller, std::atomic<int>& made) {
    controller.Operations().ListAddRow();
    controller.StartJobThread([&made](JobContext& job) {
        for (int i = 0;; ++i) {
            job.Window().ListSetCell(0, BookColumn::Downloaded, NumberToText(i));
            job.Window().SetStatusText(NumberToText(i));
            made = i;
        }
    });
}

// Waits, running no events, until the flooding job stands still: it waits for room.
bool FloodWaitsForRoom(const std::atomic<int>& made) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int seen = -2;
    while (std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (made == seen && seen >= 0) {
            return true;
        }
        seen = made;
    }
    return false;
}

}  // namespace

class WindowOperationsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        window_ = std::make_unique<MainWindow>();
        ops_ = std::make_unique<QtWindowOperations>(*window_);
    }
    void cleanup() {
        // A failed check may leave a box open; the next test must not find it.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(w) != nullptr) {
                delete w;
            }
        }
        ops_.reset();
        window_.reset();
    }

    void progressIsStoredClampedAndShownClamped_data();
    void progressIsStoredClampedAndShownClamped();
    void timerPeriods();
    void rowsAndCells();
    void selectRowMakesOneSelectedCurrentAndVisible();
    void movedHeadingKeepsColumnIndex();
    void statusMenuAndJobInputs();
    void jobCallsTakeEffectInOrder();
    void anAnswerSeesEveryChangeQueuedBeforeIt();
    void aJobsRowsComeWithTheirCellsInOneInsertion();
    void rowsKeepTheirCellsAroundOtherChangesOfTheRows();
    void aBusyJobsChangesArePaintedOncePerFrame();
    void stoppedJobsAnswersReturnAtOnceAndAreSkipped();
    void stopAppliesWhatTheJobQueuedAndNothingLater();
    void closingTheWindowWithAFullQueue();
    void callsQueuedWhenTheWindowGoesAreDropped();
    void aJobCallingWithoutPauseLeavesTheWindowItsEvents();
    void questionFromJobLeavesTheWindowUsable_data();
    void questionFromJobLeavesTheWindowUsable();
    void stopClosesTheOpenQuestion();
    void messagesFromJob_data();
    void messagesFromJob();
    void aWindowThreadBoxBlocksOnlyTheWindow();

  private:
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<QtWindowOperations> ops_;
};

void WindowOperationsTest::progressIsStoredClampedAndShownClamped_data() {
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::newRow("in range") << 42 << 42 << 42;
    QTest::newRow("full") << 100 << 100 << 100;
    QTest::newRow("above the bar") << 150 << 150 << 100;
    QTest::newRow("negative") << -5 << 0 << 0;
    QTest::newRow("above 32767") << 40000 << 32767 << 100;
}

void WindowOperationsTest::progressIsStoredClampedAndShownClamped() {
    QFETCH(int, set);
    QFETCH(int, stored);
    QFETCH(int, shown);
    ops_->SetProgress(37);
    ops_->SetProgress(set);
    QCOMPARE(ops_->GetProgress(), stored);
    QCOMPARE(window_->ProgressBar()->value(), shown);
}

void WindowOperationsTest::timerPeriods() {
    QTimer* fetch = window_->FetchTimer();
    QTimer* download = window_->DownloadTimer();

    ops_->SetTimerPeriod(JobTimer::Fetch, -3);
    ops_->SetTimerPeriod(JobTimer::Fetch, 0);
    QVERIFY(!fetch->isActive());

    ops_->SetTimerPeriod(JobTimer::Fetch, 10000);
    QVERIFY(fetch->isActive());
    QCOMPARE(fetch->interval(), 10000);
    QVERIFY(!download->isActive());

    // The same period again keeps the rhythm: no restart, so less time remains.
    QTest::qWait(500);
    ops_->SetTimerPeriod(JobTimer::Fetch, 10000);
    QVERIFY2(fetch->remainingTime() <= 9600, qPrintable(QString::number(fetch->remainingTime())));

    // Another period restarts it, the first tick a full period away.
    ops_->SetTimerPeriod(JobTimer::Fetch, 20000);
    QCOMPARE(fetch->interval(), 20000);
    QVERIFY(fetch->remainingTime() > 19000);

    ops_->SetTimerPeriod(JobTimer::Fetch, -1);
    QVERIFY(!fetch->isActive());

    QSignalSpy ticks(window_.get(), &MainWindow::DownloadTimerTicked);
    ops_->SetTimerPeriod(JobTimer::Download, 10);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, 10000);
    ops_->SetTimerPeriod(JobTimer::Download, 0);
    QVERIFY(!download->isActive());
}

void WindowOperationsTest::rowsAndCells() {
    BookListView* list = window_->BookList();
    QCOMPARE(ops_->ListAddRow(), 0);
    QCOMPARE(ops_->ListAddRow(), 1);
    QCOMPARE(ops_->ListAddRow(), 2);
    QCOMPARE(ops_->ListAddRow(), 3);

    const Text name = Gbk("《鬼吹灯》");
    ops_->ListSetCell(1, BookColumn::BookName, name);
    ops_->ListSetCell(3, BookColumn::DownloadStatus, Gbk("下载完成"));
    QCOMPARE(list->model()->index(1, 2).data().toString(), QStringLiteral("《鬼吹灯》"));
    QCOMPARE(ops_->ListGetCell(1, BookColumn::BookName), name);
    QCOMPARE(ops_->ListGetCell(3, BookColumn::DownloadStatus), Gbk("下载完成"));
    // A huge cell from the site is kept whole but shown cut short.
    const Text longCell(100000, 'x');
    ops_->ListSetCell(0, BookColumn::Downloaded, longCell);
    QCOMPARE(ops_->ListGetCell(0, BookColumn::Downloaded), longCell);
    QCOMPARE(list->model()->index(0, 5).data().toString().size(), MaxShownLength);

    // Rows and columns that do not exist: nothing changes, reads are empty.
    const auto cells = [list] {
        QStringList all;
        for (int r = 0; r < list->RowCount(); ++r) {
            for (int c = 0; c < list->model()->columnCount(); ++c) {
                all << list->model()->index(r, c).data().toString();
            }
        }
        return all;
    };
    const QStringList before = cells();
    const std::pair<int, int> missing[] = {{4, 0}, {-1, 2}, {1, 7}, {1, -1}, {100, 100}};
    for (const auto& [row, c] : missing) {
        const auto column = static_cast<BookColumn>(c);
        ops_->ListSetCell(row, column, "x");
        QCOMPARE(ops_->ListGetCell(row, column), Text());
    }
    QCOMPARE(list->model()->columnCount(), 7);
    QCOMPARE(cells(), before);

    ops_->ListDeleteRow(0);
    ops_->ListDeleteRow(3);
    ops_->ListDeleteRow(-1);
    QCOMPARE(list->RowCount(), 3);
    QCOMPARE(ops_->ListGetCell(0, BookColumn::BookName), name);

    ops_->ListClear();
    QCOMPARE(list->RowCount(), 0);
    QCOMPARE(ops_->ListAddRow(), 0);
}

void WindowOperationsTest::selectRowMakesOneSelectedCurrentAndVisible() {
    BookListView* list = window_->BookList();
    for (int i = 0; i < 60; ++i) {
        ops_->ListAddRow();
    }
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QSignalSpy focused(window_.get(), &MainWindow::BookListRowFocused);
    const auto visible = [list](int row) {
        return list->viewport()->rect().contains(list->visualRect(list->model()->index(row, 0)));
    };

    ops_->ListSelectRow(3);
    ops_->ListSelectRow(55);
    QCOMPARE(ops_->ListSelectedRow(), 55);
    QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(list->currentIndex().row(), 55);
    // The list scrolls at the latest at the end of its painting frame.
    QTRY_VERIFY(visible(55));
    QCOMPARE(focused.size(), 2);
    QCOMPARE(focused.last().at(0).toInt(), 55);

    // Already current: selected again, but the focus does not move.
    list->scrollToTop();
    ops_->ListSelectRow(-1);
    QCOMPARE(ops_->ListSelectedRow(), -1);
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
    ops_->ListSelectRow(55);
    QCOMPARE(ops_->ListSelectedRow(), 55);
    QCOMPARE(focused.size(), 2);
    QTRY_VERIFY(visible(55));

    ops_->ListSelectRow(60);
    QCOMPARE(ops_->ListSelectedRow(), 55);

    list->scrollToTop();
    QVERIFY(!visible(59));
    ops_->ListEnsureVisible(59);
    QTRY_VERIFY(visible(59));
    ops_->ListEnsureVisible(60);
    ops_->ListEnsureVisible(-1);
}

void WindowOperationsTest::movedHeadingKeepsColumnIndex() {
    QHeaderView* header = window_->BookList()->horizontalHeader();
    header->moveSection(3, 0);  // 作者 to the front
    QCOMPARE(header->logicalIndex(0), 3);
    ops_->ListAddRow();
    ops_->ListSetCell(0, BookColumn::Author, Gbk("天下霸唱"));
    QCOMPARE(window_->BookList()->model()->index(0, 3).data().toString(),
             QStringLiteral("天下霸唱"));
    QCOMPARE(window_->BookList()->model()->index(0, 0).data().toString(), QString());
    QCOMPARE(ops_->ListGetCell(0, BookColumn::Author), Gbk("天下霸唱"));
}

void WindowOperationsTest::statusMenuAndJobInputs() {
    ops_->SetStatusText(Text(100000, 'x'));
    QCOMPARE(window_->StatusText().size(), 259);
    ops_->SetStatusText(Gbk("状态：正在获取  0/0（0%）"));
    QCOMPARE(window_->StatusText(), QStringLiteral("状态：正在获取  0/0（0%）"));

    ops_->SetMenuItemEnabled(MenuItem::DownloadSelected, false);
    ops_->SetMenuItemEnabled(MenuItem::DeleteSelected, false);
    QVERIFY(!window_->MenuAction(MenuItem::DownloadSelected)->isEnabled());
    QVERIFY(!window_->MenuAction(MenuItem::DeleteSelected)->isEnabled());
    QVERIFY(window_->MenuAction(MenuItem::Pause)->isEnabled());
    ops_->SetMenuItemEnabled(MenuItem::DownloadSelected, true);
    QVERIFY(window_->MenuAction(MenuItem::DownloadSelected)->isEnabled());

    JobInputs opening = ops_->ReadJobInputs();
    QVERIFY(opening.byName && !opening.byId && !opening.byCategory);
    QCOMPARE(opening.name, Gbk("例：鬼吹灯"));
    QCOMPARE(opening.id, Gbk("例：16112"));
    QCOMPARE(opening.pages, Text("1"));
    QCOMPARE(opening.category, Gbk("最新更新"));

    window_->ByCategoryRadio()->setChecked(true);
    window_->PageBox()->setText(QStringLiteral("3"));
    window_->CategoryCombo()->setCurrentIndex(9);
    const JobInputs changed = ops_->ReadJobInputs();
    QVERIFY(!changed.byName && !changed.byId && changed.byCategory);
    QCOMPARE(changed.pages, Text("3"));
    QCOMPARE(changed.category, Gbk("军事小说"));
}

void WindowOperationsTest::jobCallsTakeEffectInOrder() {
    constexpr int Rows = 30;
    std::vector<int> added;
    std::vector<Text> readBack;
    int progress = -1;
    JobInputs inputs;
    window_->IdBox()->setText(QStringLiteral("16112"));
    Job job([&] {
        for (int i = 0; i < Rows; ++i) {
            const int row = ops_->ListAddRow();
            added.push_back(row);
            ops_->ListSetCell(row, BookColumn::BookId, NumberToText(i));
            readBack.push_back(ops_->ListGetCell(row, BookColumn::BookId));
            ops_->ListSelectRow(row);
        }
        ops_->SetProgress(77);
        progress = ops_->GetProgress();
        ops_->SetStatusText(Gbk("状态：获取完成"));
        inputs = ops_->ReadJobInputs();
    });
    QTRY_VERIFY_WITH_TIMEOUT(job.Done(), 20000);

    QCOMPARE(window_->BookList()->RowCount(), Rows);
    QCOMPARE(int(added.size()), Rows);
    for (int i = 0; i < Rows; ++i) {
        QCOMPARE(added[i], i);
        QCOMPARE(readBack[i], NumberToText(i));
        QCOMPARE(window_->BookList()->model()->index(i, 1).data().toString(), QString::number(i));
    }
    QCOMPARE(ops_->ListSelectedRow(), Rows - 1);
    QCOMPARE(progress, 77);
    QCOMPARE(window_->StatusText(), QStringLiteral("状态：获取完成"));
    QCOMPARE(inputs.id, Text("16112"));
}

void WindowOperationsTest::anAnswerSeesEveryChangeQueuedBeforeIt() {
    constexpr int Rows = 1000;
    for (int i = 0; i < Rows; ++i) {
        ops_->ListAddRow();
    }
    std::atomic<bool> queued{false};
    int progress = -1;
    std::vector<Text> cells;
    Job job([&] {
        // Three thousand changes that do not fold, queued while the window
        // thread runs no events.
        for (int i = 0; i < Rows; ++i) {
            ops_->ListSetCell(i, BookColumn::BookId, NumberToText(i));
            ops_->SetProgress(i);
            ops_->SetStatusText(NumberToText(i));
        }
        // A run of one cell folds into its last change; a row deleted between
        // two changes of the same cell keeps them apart.
        ops_->ListSetCell(5, BookColumn::Downloaded, Gbk("甲"));
        ops_->ListSetCell(5, BookColumn::Downloaded, Gbk("乙"));
        ops_->ListSetCell(7, BookColumn::Downloaded, Gbk("旧"));
        ops_->ListDeleteRow(7);
        ops_->ListSetCell(7, BookColumn::Downloaded, Gbk("新"));
        queued = true;
        progress = ops_->GetProgress();
        for (int row : {0, 6, 7, Rows - 2}) {
            cells.push_back(ops_->ListGetCell(row, BookColumn::BookId));
        }
        for (int row : {5, 6, 7, 8}) {
            cells.push_back(ops_->ListGetCell(row, BookColumn::Downloaded));
        }
    });
    while (!queued) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QTRY_VERIFY_WITH_TIMEOUT(job.Done(), 60000);
    QCOMPARE(progress, Rows - 1);
    const std::vector<Text> expected = {"0",       "6",    "8",       NumberToText(Rows - 1),
                                        Gbk("乙"), Text(), Gbk("新"), Text()};
    QCOMPARE(cells, expected);
    QCOMPARE(window_->StatusText(), QString::number(Rows - 1));
    QCOMPARE(window_->BookList()->RowCount(), Rows - 1);
}

void WindowOperationsTest::aJobsRowsComeWithTheirCellsInOneInsertion() {
    ops_->ListAddRow();
    ops_->ListAddRow();
    QSignalSpy insertions(window_->BookList()->model(), &QAbstractItemModel::rowsInserted);
    Job job([&] {
        for (int i = 0; i < 3; ++i) {
            BookRow row;
            row[BookColumn::Number] = "99";  // the list numbers its rows itself
            row[BookColumn::BookId] = NumberToText(i);
            row[BookColumn::Author] = Gbk("天下霸唱");
            ops_->ListAddRowWithCells(
                row, i == 1 ? RowSelection::SelectNewRow : RowSelection::Unchanged);
        }
    });
    // The window thread runs no events, yet the job goes on: a row is a change.
    QVERIFY(job.DoneWithoutEvents());
    QCOMPARE(window_->BookList()->model()->rowCount(), 2);
    // Queued while the window thread was away, the three go in together.
    QTRY_COMPARE(window_->BookList()->RowCount(), 5);
    QCOMPARE(insertions.size(), 1);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(ops_->ListGetCell(2 + i, BookColumn::Number), NumberToText(3 + i));
        QCOMPARE(ops_->ListGetCell(2 + i, BookColumn::BookId), NumberToText(i));
        QCOMPARE(ops_->ListGetCell(2 + i, BookColumn::Author), Gbk("天下霸唱"));
    }
    QCOMPARE(ops_->ListSelectedRow(), 3);

    // On the window thread the row is there at once.
    BookRow row;
    row[BookColumn::BookName] = Gbk("《鬼吹灯》");
    ops_->ListAddRowWithCells(row, RowSelection::SelectNewRow);
    QCOMPARE(window_->BookList()->model()->rowCount(), 6);
    QCOMPARE(ops_->ListSelectedRow(), 5);
    QCOMPARE(ops_->ListGetCell(5, BookColumn::Number), Text("6"));
}

void WindowOperationsTest::rowsKeepTheirCellsAroundOtherChangesOfTheRows() {
    for (const char* name : {"p0", "p1", "p2"}) {
        ops_->ListSetCell(ops_->ListAddRow(), BookColumn::BookName, name);
    }
    std::atomic<bool> firstQueued{false};
    std::atomic<bool> windowDeleted{false};
    Job job([&] {
        const auto add = [this](const char* name) {
            BookRow row;
            row[BookColumn::BookName] = name;
            ops_->ListAddRowWithCells(row, RowSelection::SelectNewRow);
        };
        add("A");
        firstQueued = true;
        while (!windowDeleted) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        add("B");
        ops_->ListDeleteRow(0);
        add("C");
    });
    while (!firstQueued) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The window thread deletes a row while the job's new row is still queued.
    ops_->ListDeleteRow(1);
    QCOMPARE(window_->BookList()->RowCount(), 2);
    windowDeleted = true;
    QTRY_VERIFY(job.Done());
    QTRY_COMPARE(window_->BookList()->RowCount(), 4);
    QStringList names;
    QStringList numbers;
    for (int row = 0; row < 4; ++row) {
        names << window_->BookList()->Cell(row, BookColumn::BookName);
        numbers << window_->BookList()->Cell(row, BookColumn::Number);
    }
    QCOMPARE(names, (QStringList{"p2", "A", "B", "C"}));
    // Each numbered as the row it was when it went in.
    QCOMPARE(numbers, (QStringList{"", "3", "4", "4"}));
    QCOMPARE(ops_->ListSelectedRow(), 3);
}

void WindowOperationsTest::aBusyJobsChangesArePaintedOncePerFrame() {
    BookListView* list = window_->BookList();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    PaintCounter paints(list->viewport());
    QSignalSpy insertions(list->model(), &QAbstractItemModel::rowsInserted);
    QTest::qWait(3 * JobCalls::FrameMs);
    paints.count = 0;

    // Rows as a walk adds them, then a count as a download raises it.
    constexpr int Rows = 200;
    QElapsedTimer clock;
    clock.start();
    Job job([&] {
        for (int i = 0; i < Rows; ++i) {
            BookRow row;
            row[BookColumn::BookId] = NumberToText(i);
            ops_->ListAddRowWithCells(row, RowSelection::SelectNewRow);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < Rows; ++i) {
            ops_->ListSetCell(Rows - 1, BookColumn::Downloaded, NumberToText(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(job.Done(), 60000);
    const qint64 busyMs = clock.elapsed();
    // The first change shows at once, later ones at most once a frame, the
    // rows of a frame in one insertion.
    const qint64 frames = busyMs / JobCalls::FrameMs + 2;
    QVERIFY2(paints.count <= frames,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paints.count).arg(busyMs)));
    QVERIFY2(
        insertions.size() <= frames,
        qPrintable(QStringLiteral("%1 insertions in %2 ms").arg(insertions.size()).arg(busyMs)));

    // Everything shows in the end.
    QTRY_COMPARE(list->RowCount(), Rows);
    QTRY_COMPARE(list->Cell(Rows - 1, BookColumn::Downloaded), QString::number(Rows - 1));
    QCOMPARE(list->SelectedRow(), Rows - 1);
    const int before = paints.count;
    Job last([&] { ops_->ListSetCell(Rows - 1, BookColumn::DownloadStatus, "last"); });
    QTRY_VERIFY(paints.count > before);
    QCOMPARE(list->Cell(Rows - 1, BookColumn::DownloadStatus), QStringLiteral("last"));
}

void WindowOperationsTest::stoppedJobsAnswersReturnAtOnceAndAreSkipped() {
    std::atomic<bool> calling{false};
    int first = 0;
    int second = 0;
    Job job([&] {
        ops_->SetStatusText(Gbk("状态：获取完成"));
        calling = true;
        first = ops_->ListAddRow();  // waits: the window thread is busy below
        second = ops_->ListAddRow();
    });
    // Keep the window thread from running events while the job queues its calls.
    while (!calling) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    job.Stop();
    QVERIFY(job.DoneWithoutEvents());
    QCOMPARE(first, -1);
    QCOMPARE(second, -1);

    // The change queued before the stop is applied; the answer nobody waits
    // for is skipped.
    QTRY_COMPARE(window_->StatusText(), QStringLiteral("状态：获取完成"));
    QTest::qWait(50);
    QCOMPARE(window_->BookList()->RowCount(), 0);
}

void WindowOperationsTest::stopAppliesWhatTheJobQueuedAndNothingLater() {
    ops_.reset();
    WindowController controller(*window_, Text());
    std::atomic<int> made{-1};
    StartFlood(controller, made);
    // The queue is bounded: the job waits for room.
    QVERIFY(FloodWaitsForRoom(made));
    QVERIFY2(made < static_cast<int>(JobCalls::MaxQueued), qPrintable(QString::number(made)));
    QCOMPARE(window_->BookList()->Cell(0, BookColumn::Downloaded), QString());

    controller.StopJob();
    // Everything queued shows: up to the change the job made as the stop came.
    const int last = made;
    const QString cell = window_->BookList()->Cell(0, BookColumn::Downloaded);
    const QString status = window_->StatusText();
    const QStringList madeOrNext = {QString::number(last), QString::number(last + 1)};
    QVERIFY2(madeOrNext.contains(cell), qPrintable(cell + " after " + QString::number(last)));
    QVERIFY2(madeOrNext.contains(status), qPrintable(status + " after " + QString::number(last)));
    // And nothing of the job comes later.
    QTest::qWait(200);
    QCOMPARE(made.load(), last);
    QCOMPARE(window_->BookList()->Cell(0, BookColumn::Downloaded), cell);
    QCOMPARE(window_->StatusText(), status);
}

void WindowOperationsTest::closingTheWindowWithAFullQueue() {
    ops_.reset();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    auto controller = std::make_unique<WindowController>(*window_, Text());
    std::atomic<int> made{-1};
    StartFlood(*controller, made);
    QVERIFY(FloodWaitsForRoom(made));
    const std::shared_ptr<JobThread> job = window_->Jobs().WorkerThread;
    // The window closes with the queue full; the window and the controller
    // go at once, as at the end of the program.
    QElapsedTimer clock;
    clock.start();
    window_->close();
    QVERIFY(job->Finished());
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    controller.reset();
    window_.reset();
    QTest::qWait(50);
}

void WindowOperationsTest::callsQueuedWhenTheWindowGoesAreDropped() {
    std::atomic<bool> calling{false};
    std::atomic<int> progress{-1};
    ops_->SetProgress(7);
    Job job([&] {
        calling = true;
        progress = ops_->GetProgress();  // queued; the window thread runs no events
    });
    while (!calling) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QVERIFY(!job.Done());
    // The window goes with the call still queued: the job is released, the
    // call never runs.
    window_.reset();
    QVERIFY(job.DoneWithoutEvents());
    QCOMPARE(progress.load(), 0);
    ops_.reset();
    QTest::qWait(20);
}

void WindowOperationsTest::aJobCallingWithoutPauseLeavesTheWindowItsEvents() {
    // The window thread runs a job's calls back to back while they come, but
    // not for so long that its timers stop ticking.
    std::atomic<int> ticks{0};
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    timer.start(10);
    std::atomic<long> calls{0};
    Job job([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ticks < 5 && std::chrono::steady_clock::now() < giveUp) {
            ops_->GetProgress();
            ++calls;
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(job.Done(), 30000);
    QVERIFY2(ticks >= 5, qPrintable(QStringLiteral("%1 ticks in %2 calls").arg(ticks).arg(calls)));
}

void WindowOperationsTest::questionFromJobLeavesTheWindowUsable_data() {
    QTest::addColumn<QMessageBox::StandardButton>("button");
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << QMessageBox::Yes << true;
    QTest::newRow("no") << QMessageBox::No << false;
}

void WindowOperationsTest::questionFromJobLeavesTheWindowUsable() {
    QFETCH(QMessageBox::StandardButton, button);
    QFETCH(bool, answer);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));

    std::atomic<bool> result{!answer};
    Job job([&] { result = ops_->AskYesNo(Gbk("是否同时删除文件？<b>")); });
    QMessageBox* box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = OpenBox()) != nullptr, 10000);
    QCOMPARE(box->windowTitle(), QStringLiteral("信息："));
    QCOMPARE(box->text(), QStringLiteral("是否同时删除文件？<b>"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->icon(), QMessageBox::Question);
    QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    QVERIFY(!(box->windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QVERIFY(box->parentWidget() == nullptr);

    // Neither Escape nor a close request answers the question.
    QTest::keyClick(box, Qt::Key_Escape);
    box->close();
    QTest::qWait(50);
    QVERIFY(box->isVisible());
    QVERIFY(!job.Done());

    // The window takes clicks and its timers tick while the job waits.
    QSignalSpy fetches(window_.get(), &MainWindow::FetchButtonClicked);
    QSignalSpy ticks(window_.get(), &MainWindow::FetchTimerTicked);
    QTest::mouseClick(window_->FetchButton(), Qt::LeftButton);
    QCOMPARE(fetches.size(), 1);
    ops_->SetTimerPeriod(JobTimer::Fetch, 10);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, 10000);
    ops_->ListAddRow();
    QCOMPARE(window_->BookList()->RowCount(), 1);

    QTest::mouseClick(box->button(button), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(job.Done(), 10000);
    QCOMPARE(result.load(), answer);
    QTRY_VERIFY(OpenBox() == nullptr);
}

void WindowOperationsTest::stopClosesTheOpenQuestion() {
    std::atomic<bool> result{true};
    std::atomic<bool> after{false};
    Job job([&] {
        result = ops_->AskYesNo(Gbk("是否重新下载？"));
        ops_->ListAddRow();
        after = true;
    });
    QPointer<QMessageBox> box;
    QTRY_VERIFY_WITH_TIMEOUT((box = OpenBox()) != nullptr, 10000);
    job.Stop();
    QVERIFY(job.DoneWithoutEvents());
    QVERIFY(!result);
    QVERIFY(after);
    QTRY_VERIFY_WITH_TIMEOUT(box.isNull() || !box->isVisible(), 10000);
    QCOMPARE(window_->BookList()->RowCount(), 0);
}

void WindowOperationsTest::messagesFromJob_data() {
    QTest::addColumn<bool>("info");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::newRow("ShowMessage") << false << QMessageBox::NoIcon;
    QTest::newRow("ShowInfo") << true << QMessageBox::Information;
}

void WindowOperationsTest::messagesFromJob() {
    QFETCH(bool, info);
    QFETCH(QMessageBox::Icon, icon);
    const Text text = Gbk("删除文件成功！");
    Job job([&] { info ? ops_->ShowInfo(text) : ops_->ShowMessage(text); });
    QMessageBox* box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = OpenBox()) != nullptr, 10000);
    QCOMPARE(box->windowTitle(), QStringLiteral("信息："));
    QCOMPARE(box->text(), QStringLiteral("删除文件成功！"));
    QCOMPARE(box->icon(), icon);
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
    QTest::qWait(50);
    QVERIFY(!job.Done());
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(job.Done(), 10000);
}

void WindowOperationsTest::aWindowThreadBoxBlocksOnlyTheWindow() {
    ops_.reset();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    WindowController controller(*window_, Text());
    std::atomic<int> answer{-1};
    controller.StartJobThread([&answer](JobContext& job) {
        answer = job.Window().AskYesNo(Gbk("《鬼吹灯》 已存在，是否重新下载？")) ? 1 : 0;
        job.Window().ListAddRow();
    });
    QMessageBox* question = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((question = OpenBox()) != nullptr, 10000);

    // Fetch with an empty name box: the handler's message opens on the
    // window thread and its own event loop runs the checks below.
    window_->NameBox()->clear();
    QSignalSpy fetches(window_.get(), &MainWindow::FetchButtonClicked);
    QStringList seen;
    QTimer::singleShot(50, this, [&] {
        QMessageBox* message = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w);
                box && box != question && box->isVisible()) {
                message = box;
            }
        }
        if (message == nullptr) {
            seen << "no message";
            return;
        }
        seen << message->text();
        if (message->windowModality() == Qt::WindowModal &&
            message->parentWidget() == window_.get()) {
            seen << "modal for the window";
        }
        // The window takes no click meanwhile; the job's question does.
        ClickThroughTheWindowSystem(window_->FetchButton());
        ClickThroughTheWindowSystem(question->button(QMessageBox::Yes));
        if (QTest::qWaitFor([&] { return window_->BookList()->RowCount() == 1; }, 10000)) {
            seen << "answered, and the job went on";
        }
        QTest::mouseClick(message->button(QMessageBox::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(window_->FetchButton(), Qt::LeftButton);
    QCOMPARE(seen, (QStringList{QStringLiteral("请填写图书名"), "modal for the window",
                                "answered, and the job went on"}));
    QCOMPARE(answer.load(), 1);
    QCOMPARE(fetches.size(), 1);
}

QTEST_MAIN(WindowOperationsTest)
#include "window_operations_test.moc"
