// The whole program through the real window (offscreen) against the sample
// site on loopback: fetch, right click, download, delete, the timers, the
// placeholders, stopping and closing.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "site/download_job.h"
#include "site/job_control.h"
#include "site/site_profile.h"
#include "tests/support/box_answerer.h"
#include "tests/support/program_on_sample_site.h"
#include "text/codec.h"
#include "text/files.h"
#include "tools/sample-site/sample_site.h"
#include "tools/sample-site/site_content.h"
#include "ui/book_list.h"
#include "ui/main_window.h"
#include "ui/window_controller.h"

namespace fs = std::filesystem;

namespace {

// Converts GBK bytes from the sample site's data to a QString by way of UTF-8, so expected values
// can be compared with the list's cells.
QString U(std::string_view gbk) {
    return QString::fromStdString(GbkToUtf8(gbk));
}

}  // namespace

// Each test slot gets a fresh program on a fresh sample site from init and drops it in cleanup, so
// no rows, files or jobs carry over from one test to the next.
class ProgramTest : public QObject {
    Q_OBJECT

  private slots:
    // QTest runs this before every test slot; if Start fails, QVERIFY ends the slot before the
    // cached pointers are used.
    void init() {
        program_ = std::make_unique<ProgramOnSampleSite>();
        QVERIFY(program_->Start("program_test"));
        site_ = program_->Site();
        root_ = program_->Root();
        window_ = program_->Window();
        controller_ = program_->Controller();
    }
    // Runs after every slot; the raw pointers cached in init dangle from here until the next init
    // refills them.
    void cleanup() { program_.reset(); }

    void fetchByIdDownloadAndDelete() {
        QTest::mouseClick(window_->ByIdRadio(), Qt::LeftButton);
        window_->IdBox()->setText("1001");
        QTest::mouseClick(window_->FetchButton(), Qt::LeftButton);
        BookListView* list = window_->BookList();
        // The fetch runs on a job thread, so QTRY keeps the event loop running and polls for up to
        // 20 s until the status text arrives.
        QTRY_COMPARE_WITH_TIMEOUT(window_->StatusText(), QStringLiteral("状态：获取完成"), 20000);
        QCOMPARE(list->RowCount(), 1);
        const auto book = sample_site::FindBook("1001");
        QCOMPARE(list->Cell(0, BookColumn::BookName), U(BookNameOf(book->Name)));
        QCOMPARE(list->SelectedRow(), 0);
        // The fetch timer is stopped only once the job has ended, so this waits rather than
        // checking at once.
        QTRY_VERIFY(!window_->FetchTimer()->isActive());

        // Right click on the row, then 下载选中 from the popup.
        const QRect rowRect = list->visualRect(list->model()->index(0, 2));
        // The click lands in the middle of row 0, column 2, in viewport coordinates, which is
        // where the list opens its popup menu.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, rowRect.center());
        QTRY_VERIFY(window_->ListMenu()->isVisible());
        auto no = std::make_unique<BoxAnswerer>(QMessageBox::No);
        window_->MenuAction(MenuItem::DownloadSelected)->trigger();
        window_->ListMenu()->close();
        // The item is disabled as soon as it is triggered, while the download is still running.
        QVERIFY(!window_->MenuAction(MenuItem::DownloadSelected)->isEnabled());
        // The book's text is the only box the download raises, and it asks whether to view the
        // book; No leaves the window as it is.
        QTRY_VERIFY_WITH_TIMEOUT(!no->Texts().isEmpty(), 30000);
        QCOMPARE(no->Texts(),
                 QStringList{U(BookNameOf(book->Name)) + QStringLiteral(" 下载完成，是否查看？")});
        no.reset();
        QTRY_COMPARE(window_->StatusText(), QStringLiteral("状态：下载完成"));
        QCOMPARE(list->Cell(0, BookColumn::DownloadStatus), QStringLiteral("下载完成"));
        QCOMPARE(list->Cell(0, BookColumn::Downloaded), QString::number(book->Chapters));
        // The job enables the two items last, after the status text.
        QTRY_VERIFY(window_->MenuAction(MenuItem::DownloadSelected)->isEnabled());
        QTRY_VERIFY(window_->MenuAction(MenuItem::DeleteSelected)->isEnabled());
        // The folder name is SafeName applied to the GBK book name, converted to UTF-8 only for
        // the filesystem path.
        const fs::path folder = root_ / GbkToUtf8(SafeName(BookNameOf(book->Name)));
        // The download must leave one file per chapter, so the number of directory entries equals
        // the chapter count.
        QCOMPARE(static_cast<int>(std::distance(fs::directory_iterator(folder), {})),
                 book->Chapters);

        // 删除选中, answering No: the row goes, the folder stays.
        {
            // The answerer lives only in this block; it says No to the question and OK to the
            // confirmation, and records both texts in order.
            BoxAnswerer keep(QMessageBox::No);
            window_->MenuAction(MenuItem::DeleteSelected)->trigger();
            QCOMPARE(keep.Texts(), (QStringList{QStringLiteral("是否同时删除文件？"),
                                                QStringLiteral("删除记录成功！")}));
        }
        QCOMPARE(list->RowCount(), 0);
        QVERIFY(fs::is_directory(folder));

        // Fetch it again and delete with Yes: the folder goes too.
        QTest::mouseClick(window_->FetchButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(list->RowCount(), 1, 20000);
        QTRY_COMPARE(window_->StatusText(), QStringLiteral("状态：获取完成"));
        // Makes row 0 current again so that the delete action has a row to work on.
        list->setCurrentIndex(list->model()->index(0, 2));
        {
            BoxAnswerer yes(QMessageBox::Yes);
            window_->MenuAction(MenuItem::DeleteSelected)->trigger();
            QCOMPARE(yes.Texts(), (QStringList{QStringLiteral("是否同时删除文件？"),
                                               QStringLiteral("删除文件成功！")}));
        }
        // Answering Yes removes the folder along with the row.
        QVERIFY(!fs::exists(folder));
        QCOMPARE(list->RowCount(), 0);
    }

    void searchByNameAndCategoryFillTheList() {
        window_->NameBox()->setText(QStringLiteral("鬼吹灯"));
        QTest::mouseClick(window_->FetchButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window_->StatusText(), QStringLiteral("状态：获取完成"), 20000);
        // The name search finds seven books, and the last row added stays selected: row 6,
        // numbered "7" because numbers start at 1.
        QCOMPARE(window_->BookList()->RowCount(), 7);
        QCOMPARE(window_->BookList()->SelectedRow(), 6);
        QCOMPARE(window_->BookList()->Cell(6, BookColumn::Number), QStringLiteral("7"));

        QTest::mouseClick(window_->ByCategoryRadio(), Qt::LeftButton);
        QVERIFY(window_->PageBox()->isEnabled());
        window_->CategoryCombo()->setCurrentIndex(2);  // 都市情感
        window_->PageBox()->setText("1");
        QTest::mouseClick(window_->FetchButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window_->StatusText(), QStringLiteral("状态：获取完成"), 20000);
        // Thirty rows and not thirty-seven: a new fetch clears the list before it adds rows.
        QCOMPARE(window_->BookList()->RowCount(), 30);  // the old rows went first
        QCOMPARE(window_->BookList()->Cell(0, BookColumn::Number), QStringLiteral("1"));
        QTest::mouseClick(window_->ByNameRadio(), Qt::LeftButton);
        QVERIFY(!window_->PageBox()->isEnabled());
    }

    // The user deletes rows while a walk of 100 listing pages adds 3,000:
    // every row left holds one book's own cells.
    void deletionsDuringAWalkLeaveEachRowItsOwnBook() {
        constexpr int Pages = 100;
        for (int page = 1; page <= Pages; ++page) {
            const std::string body = sample_site::LongWalkListingPage(
                page, Pages, sample_site::LastBookId - sample_site::FirstBookId + 1);
            site_->AddRoute("/novel_9_" + std::to_string(page) + ".html",
                            [body](const sample_site::RecordedRequest&) {
                                sample_site::Reply reply;
                                reply.Body = body;
                                return reply;
                            });
        }
        QTest::mouseClick(window_->ByCategoryRadio(), Qt::LeftButton);
        window_->CategoryCombo()->setCurrentIndex(0);  // 最新更新
        window_->PageBox()->setText(QString::number(Pages));

        // A random row goes at a random moment, 0 to 2 ms after the last.
        BookListView* list = window_->BookList();
        // Seeded from the device, so each run deletes at different moments and rows.
        std::mt19937 random(std::random_device{}());
        int deleted = 0;
        QTimer deleter;
        deleter.setSingleShot(true);
        deleter.setTimerType(Qt::PreciseTimer);
        // The single-shot timer restarts itself after every firing, which gives a chain of
        // deletions 0, 1 or 2 ms apart (random() % 3).
        connect(&deleter, &QTimer::timeout, this, [&] {
            if (const int rows = list->RowCount(); rows > 0) {
                // Deletes through the same operations the window uses, on the window thread, while
                // the job is still queuing new rows.
                controller_->Operations().ListDeleteRow(static_cast<int>(random() % rows));
                ++deleted;
            }
            deleter.start(static_cast<int>(random() % 3));
        });
        QTest::mouseClick(window_->FetchButton(), Qt::LeftButton);
        deleter.start(0);
        // The walk of 100 pages may take minutes, so the limit is ten minutes.
        QTRY_VERIFY_WITH_TIMEOUT(controller_->JobSettled(), 600000);
        // Stopped before the checks, so the row count no longer changes.
        deleter.stop();
        QTRY_COMPARE(window_->StatusText(), QStringLiteral("状态：获取完成"));

        const int rows = list->RowCount();
        // Each deletion removes exactly one row: with 40 deletions, Pages * BooksPerListingPage -
        // 40 rows remain.
        QCOMPARE(rows + deleted, Pages * BooksPerListingPage);
        // Fewer than 10 deletions would hardly overlap the walk, so the test demands at least that
        // many.
        QVERIFY2(deleted >= 10, qPrintable(QString::number(deleted)));
        for (int row = 0; row < rows; ++row) {
            const QString id = list->Cell(row, BookColumn::BookId);
            // Every cell is checked against the book named by the row's id, so a row cannot carry
            // cells that belong to another book.
            const auto book = sample_site::FindBook(id.toStdString());
            QVERIFY2(book.has_value(),
                     qPrintable(QStringLiteral("row %1: id %2").arg(row).arg(id)));
            QCOMPARE(list->Cell(row, BookColumn::BookName), U(BookNameOf(book->Name)));
            QCOMPARE(list->Cell(row, BookColumn::Author), U(book->Author));
            QCOMPARE(list->Cell(row, BookColumn::ChapterCount), QString::number(book->Chapters));
            // Numbered as the row it was when it came; deletions since moved it up.
            const int number = list->Cell(row, BookColumn::Number).toInt();
            QVERIFY2(number > row && number <= Pages * BooksPerListingPage,
                     qPrintable(QStringLiteral("row %1: No. %2").arg(row).arg(number)));
        }
    }

    void emptyBoxesAskForInputAndPlaceholdersComeAndGo() {
        QLineEdit* name = window_->NameBox();
        // Only a really empty box is refused.
        name->setText(QString());
        {
            BoxAnswerer ok(QMessageBox::Ok);
            QTest::mouseClick(window_->FetchButton(), Qt::LeftButton);
            QCOMPARE(ok.Texts(), QStringList{QStringLiteral("请填写图书名")});
        }
        // A refused fetch starts no job, so the status stays at ready.
        QCOMPARE(window_->StatusText(), QStringLiteral("状态：准备就绪"));

        // Focus empties a box that shows its example; leaving it empty brings
        // the grey example back, before a click of the button is handled: the
        // example is then searched for like any text.
        name->setText(QStringLiteral("例：鬼吹灯"));
        // The grey colour marks the text as the example rather than typed text.
        MainWindow::SetBoxTextColour(name, QColor(192, 192, 192));
        window_->activateWindow();
        // Focus events come only to an active window, so the window is activated before the focus
        // checks.
        QVERIFY(QTest::qWaitForWindowActive(window_));
        name->setFocus();
        QTRY_VERIFY(name->hasFocus());
        QCOMPARE(name->text(), QString());
        // Focus removed the example and switched the box to the typing colour.
        QCOMPARE(MainWindow::BoxTextColour(name), QColor(0, 136, 255));
        // The click takes focus from the box first, so the example comes back before the click is
        // handled and is what gets searched for.
        QTest::mouseClick(window_->FetchButton(), Qt::LeftButton);
        QCOMPARE(name->text(), QStringLiteral("例：鬼吹灯"));
        QCOMPARE(MainWindow::BoxTextColour(name), QColor(192, 192, 192));
        QTRY_COMPARE_WITH_TIMEOUT(window_->StatusText(), QStringLiteral("状态：获取失败"), 20000);
        // The first request the site saw must carry this escaped byte sequence, which shows the
        // example text was sent as the search.
        QVERIFY(site_->Requests().front().Target.find("%C0%FD%A3%BA%B9%ED%B4%B5%B5%C6") !=
                std::string::npos);

        // A typed text equal to the example keeps its colour and is not cleared.
        name->setFocus();
        QTRY_VERIFY(name->hasFocus());
        // Inserted as if typed, so the box holds typed text that happens to equal the example.
        name->insert(QStringLiteral("例：鬼吹灯"));  // as typed: keyClicks takes ASCII only
        window_->IdBox()->setFocus();
        QTRY_VERIFY(window_->IdBox()->hasFocus());
        // Focusing the id box cleared that box's own example.
        QCOMPARE(window_->IdBox()->text(), QString());
        name->setFocus();
        QTRY_VERIFY(name->hasFocus());
        QCOMPARE(name->text(), QStringLiteral("例：鬼吹灯"));
        // Typed text keeps the typing colour even though it equals the example, so the box goes by
        // how the text got there, not by what it says.
        QCOMPARE(MainWindow::BoxTextColour(name), QColor(0, 136, 255));
    }

    void progressTickPercentages() {
        JobState& state = window_->Jobs();
        const Text running = Utf8ToGbk("状态：正在获取  ");
        const Text done = Utf8ToGbk("状态：获取完成");
        // The timer is started first so that the third tick can be seen stopping it.
        window_->FetchTimer()->start(100);
        state.TotalCount = 100;
        state.DoneCount = 29;
        controller_->ProgressTick(JobTimer::Fetch, running, done);
        // With 29 of 100 done, the tick stores and shows 28, not 29.
        QCOMPARE(controller_->Operations().GetProgress(), 28);
        QCOMPARE(window_->StatusText(), QStringLiteral("状态：正在获取  29/100（28%）"));
        QVERIFY(window_->FetchTimer()->isActive());
        state.TotalCount = 0;
        state.DoneCount = 0;
        // With 0 of 0 done, the tick shows 0/0 (0%) and does not divide by zero.
        controller_->ProgressTick(JobTimer::Fetch, running, done);
        QCOMPARE(window_->StatusText(), QStringLiteral("状态：正在获取  0/0（0%）"));
        state.TotalCount = 30;
        state.DoneCount = 31;
        // With 31 of 30 done, it stores 103, shows the finished text and stops the timer.
        controller_->ProgressTick(JobTimer::Fetch, running, done);
        QCOMPARE(controller_->Operations().GetProgress(), 103);
        QCOMPARE(window_->StatusText(), QStringLiteral("状态：获取完成"));
        QVERIFY(!window_->FetchTimer()->isActive());

        // A job that filled a row and then counted it: the tick shows the row
        // with the count, even before the window thread got to the queue.
        controller_->Operations().ListClear();
        controller_->Operations().ListAddRow();
        // The lambda runs on the job thread, so its cell change is only queued for the window
        // thread.
        controller_->StartJobThread([](JobContext& job) {
            job.Window().ListSetCell(0, BookColumn::BookId, "1002");
            job.State().TotalCount = 2;
            job.State().DoneCount = 1;
        });
        // Sleeps without running events, so the queued change has not been applied when the tick
        // runs; the tick applies it first.
        while (!window_->Jobs().WorkerThread->Finished()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // no events meanwhile
        }
        controller_->ProgressTick(JobTimer::Fetch, running, done);
        QCOMPARE(window_->StatusText(), QStringLiteral("状态：正在获取  1/2（50%）"));
        QCOMPARE(window_->BookList()->Cell(0, BookColumn::BookId), QStringLiteral("1002"));

        // A job that failed stopped the timer and said so; a tick that was
        // due as it ended applies that and writes no count over it.
        window_->FetchTimer()->start(100);
        controller_->StartJobThread([](JobContext& job) {
            job.State().TotalCount = 1;
            job.State().DoneCount = 0;
            job.Window().SetTimerPeriod(JobTimer::Fetch, 0);
            job.Window().SetProgress(100);
            job.Window().SetStatusText(Utf8ToGbk("状态：获取失败"));
        });
        while (!window_->Jobs().WorkerThread->Finished()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // no events meanwhile
        }
        // The tick applies the job's queued stop, progress and status, and writes no count of 0/1
        // over them.
        controller_->ProgressTick(JobTimer::Fetch, running, done);
        QCOMPARE(window_->StatusText(), QStringLiteral("状态：获取失败"));
        QCOMPARE(controller_->Operations().GetProgress(), 100);
    }

    void stopEndsAHangingFetchAndTheWindowStaysUsable() {
        QTest::mouseClick(window_->ByIdRadio(), Qt::LeftButton);
        // The site never answers a request for this id, so the fetch hangs until it is stopped.
        window_->IdBox()->setText(QString::number(sample_site::special::NeverAnswers));
        QTest::mouseClick(window_->FetchButton(), Qt::LeftButton);
        QTRY_VERIFY(!site_->Requests().empty());
        // The window keeps ticking while the page never comes.
        QTRY_COMPARE(window_->StatusText(), QStringLiteral("状态：正在获取  0/1（0%）"));
        QElapsedTimer clock;
        clock.start();
        // StopJob must return within 2 s, without waiting for the page, and the worker thread must
        // have finished by then.
        controller_->StopJob();
        QVERIFY2(clock.elapsed() < 2000, "StopJob waited for the page");
        QVERIFY(window_->Jobs().WorkerThread->Finished());
        // A new fetch runs at once.
        window_->IdBox()->setText("1002");
        QTest::mouseClick(window_->FetchButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window_->StatusText(), QStringLiteral("状态：获取完成"), 20000);
        QCOMPARE(window_->BookList()->Cell(0, BookColumn::BookId), QStringLiteral("1002"));
    }

    // Stopped in the middle of a download, at different moments: the row
    // counts exactly the chapter files on disk, and still says 正在下载...
    void aStoppedDownloadCountsTheFilesOnDisk() {
        // A book of 2000 chapters keeps the download busy across all the delays tried below.
        const int id = sample_site::special::TwoThousandChapters;
        QTest::mouseClick(window_->ByIdRadio(), Qt::LeftButton);
        window_->IdBox()->setText(QString::number(id));
        QTest::mouseClick(window_->FetchButton(), Qt::LeftButton);
        BookListView* list = window_->BookList();
        QTRY_COMPARE_WITH_TIMEOUT(window_->StatusText(), QStringLiteral("状态：获取完成"), 20000);
        // The cell text is turned back into GBK for SafeName, which gives the same folder the
        // download writes to.
        const fs::path folder =
            root_ /
            GbkToUtf8(SafeName(Utf8ToGbk(list->Cell(0, BookColumn::BookName).toStdString())));
        const int chapters = list->Cell(0, BookColumn::ChapterCount).toInt();
        QCOMPARE(chapters, 2000);
        int counted = 0;
        // Stops at growing delays, so they fall before, between and during chapter writes.
        for (int delayMs : {10, 30, 60, 90, 130, 180, 240, 320}) {
            // Each round starts from an empty folder and an empty count, so what is compared is
            // this round's work alone.
            fs::remove_all(folder);
            list->SetCell(0, BookColumn::Downloaded, QString());
            controller_->DownloadCommand();
            QTest::qWait(delayMs);
            controller_->StopJob();
            const int files = fs::exists(folder)
                                  ? static_cast<int>(std::distance(fs::directory_iterator(folder),
                                                                   fs::directory_iterator()))
                                  : 0;
            const QString count = list->Cell(0, BookColumn::Downloaded);
            // An empty cell means no chapter was counted and is taken as 0.
            QCOMPARE(count.isEmpty() ? 0 : count.toInt(), files);
            // A fast machine may end the whole book before the latest stops.
            if (files > 0 && files < chapters) {
                QCOMPARE(list->Cell(0, BookColumn::DownloadStatus), QStringLiteral("正在下载..."));
            }
            counted += files;
        }
        // At least one of the stops must have come after a chapter file was written.
        QVERIFY2(counted > 0, "no stop came after a chapter");
    }

    void closingTheWindowEndsAPausedJob() {
        QTest::mouseClick(window_->ByIdRadio(), Qt::LeftButton);
        window_->IdBox()->setText(QString::number(sample_site::special::Slow));
        QTest::mouseClick(window_->FetchButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window_->StatusText(), QStringLiteral("状态：获取完成"), 20000);
        window_->MenuAction(MenuItem::DownloadSelected)->trigger();
        // Waits for the first counted chapter, so the job is in the middle of the download when it
        // is paused.
        QTRY_VERIFY_WITH_TIMEOUT(!window_->BookList()->Cell(0, BookColumn::Downloaded).isEmpty(),
                                 20000);
        window_->MenuAction(MenuItem::Pause)->trigger();
        window_->MenuAction(MenuItem::Pause)->trigger();
        QElapsedTimer clock;
        clock.start();
        // Closing must end the paused job within 2 s, and the worker thread must have finished
        // when close returns.
        window_->close();
        QVERIFY(window_->Jobs().WorkerThread->Finished());
        QVERIFY2(clock.elapsed() < 2000, "closing waited for the paused job");
    }

  private:
    // Owns the site, the window and the controller; the other four members are borrowed from it
    // and reset along with it.
    std::unique_ptr<ProgramOnSampleSite> program_;
    sample_site::SampleSite* site_ = nullptr;
    fs::path root_;
    MainWindow* window_ = nullptr;
    WindowController* controller_ = nullptr;
};

// Creates the application object and runs the private slots in order, with init and cleanup around
// each one.
QTEST_MAIN(ProgramTest)
#include "program_test.moc"
