// Each operation converts its texts on the calling thread, then reads or
// changes the controls on the window thread.
#include "ui/window_operations_qt.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "text/codec.h"
#include "ui/book_list.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/progress_bar.h"
#include "ui/window_thread.h"

namespace {

QString ToQString(const Text& text) {
    return QString::fromStdString(GbkToUtf8(text));
}

Text ToText(const QString& text) {
    return Utf8ToGbk(text.toStdString());
}

using Kind = ChangeTarget::Kind;

}  // namespace

QtWindowOperations::QtWindowOperations(MainWindow& window)
    : window_(window), calls_(new JobCalls(&window)) {
    // Rows a job sends through ListAddRowWithCells come as AddArrivingRow calls; this hook has the
    // list insert the arrived rows after each batch, together rather than one by one.
    calls_->AfterEachBatch([list = window.BookList()] { list->InsertArrivedRows(); });
}

void QtWindowOperations::SetStatusText(const Text& text) {
    // The Status target folds changes: three texts queued back to back become one call that shows
    // only the third.
    ChangeOnWindowThread(calls_, {Kind::Status},
                         [w = &window_, s = ToQString(text)] { w->SetStatusText(s); });
}

void QtWindowOperations::SetProgress(int v) {
    // Progress folds the same way: only the last position queued in a run is applied.
    ChangeOnWindowThread(calls_, {Kind::Progress},
                         [w = &window_, v] { w->ProgressBar()->SetStoredPosition(v); });
}

int QtWindowOperations::GetProgress() {
    // Reads the position the bar stores, as last set by SetProgress.
    return AnswerOnWindowThread(calls_, 0,
                                [w = &window_] { return w->ProgressBar()->StoredPosition(); });
}

void QtWindowOperations::SetTimerPeriod(JobTimer timer, int ms) {
    // A negative period counts as 0, which stops the timer; a timer at 100 ms given 50 stops and
    // restarts at 50, and given 100 it is left alone. The empty target never folds, so each period
    // queued is applied in order.
    ChangeOnWindowThread(calls_, {}, [w = &window_, timer, ms = std::max(ms, 0)] {
        QTimer* t = w->Timer(timer);
        const int current = t->isActive() ? t->interval() : 0;
        // The same period again leaves a running timer in its rhythm.
        if (ms == current) {
            return;
        }
        t->stop();
        if (ms > 0) {
            t->start(ms);
        }
    });
}

int QtWindowOperations::ListAddRow() {
    return AnswerOnWindowThread(calls_, -1, [list = window_.BookList()] { return list->AddRow(); });
}

void QtWindowOperations::ListAddRowWithCells(const BookRow& row, RowSelection selection) {
    // Cells are converted before the thread is chosen, so the queued call carries ready QStrings.
    BookListModel::Row cells;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        cells[c] = ToQString(row.cells[c]);
    }
    BookListView* list = window_.BookList();
    const bool select = selection == RowSelection::SelectNewRow;
    // On the window thread the row goes in at once; from a job it is queued as an arriving row,
    // never folded, and placed by the hook set in the constructor.
    if (calls_->OnWindowThread()) {
        list->AddRowWithCells(std::move(cells), select);
    } else {
        calls_->QueueChange({}, [list, cells = std::move(cells), select]() mutable {
            list->AddArrivingRow(std::move(cells), select);
        });
    }
}

void QtWindowOperations::ListSetCell(int row, BookColumn column, const Text& text) {
    // The target holds row and column: two writes to one cell back to back leave only the second,
    // while a write to another cell between them keeps both.
    ChangeOnWindowThread(calls_, {Kind::Cell, row, static_cast<int>(column)},
                         [w = &window_, row, column, s = ToQString(text)] {
                             w->BookList()->SetCell(row, column, s);
                         });
}

Text QtWindowOperations::ListGetCell(int row, BookColumn column) {
    // The fallback is an empty QString, which converts to empty text.
    return ToText(AnswerOnWindowThread(calls_, QString(), [w = &window_, row, column] {
        return w->BookList()->Cell(row, column);
    }));
}

int QtWindowOperations::ListSelectedRow() {
    // The fallback, -1, is also what callers read as no selected row.
    return AnswerOnWindowThread(calls_, -1,
                                [w = &window_] { return w->BookList()->SelectedRow(); });
}

void QtWindowOperations::ListSelectRow(int row) {
    ChangeOnWindowThread(calls_, {}, [w = &window_, row] { w->BookList()->SelectRow(row); });
}

void QtWindowOperations::ListDeleteRow(int row) {
    ChangeOnWindowThread(calls_, {}, [list = window_.BookList(), row] { list->DeleteRow(row); });
}

void QtWindowOperations::ListClear() {
    ChangeOnWindowThread(calls_, {}, [list = window_.BookList()] { list->Clear(); });
}

void QtWindowOperations::ListEnsureVisible(int row) {
    ChangeOnWindowThread(calls_, {}, [w = &window_, row] { w->BookList()->EnsureVisible(row); });
}

void QtWindowOperations::SetMenuItemEnabled(MenuItem item, bool enabled) {
    ChangeOnWindowThread(
        calls_, {}, [w = &window_, item, enabled] { w->MenuAction(item)->setEnabled(enabled); });
}

void QtWindowOperations::ShowMessage(const Text& text) {
    ShowBox(&window_, calls_, BoxKind::Message, ToQString(text));
}

void QtWindowOperations::ShowInfo(const Text& text) {
    ShowBox(&window_, calls_, BoxKind::Info, ToQString(text));
}

bool QtWindowOperations::AskYesNo(const Text& text) {
    return ShowBox(&window_, calls_, BoxKind::Question, ToQString(text));
}

JobInputs QtWindowOperations::ReadJobInputs() {
    struct Read {
        bool byName = false, byId = false, byCategory = false;
        QString name, id, pages, category;
    };
    // All controls are read in one window-thread call, so the radios and texts form one snapshot;
    // conversion to GBK follows on the calling thread.
    const Read read = AnswerOnWindowThread(calls_, Read{}, [w = &window_] {
        return Read{w->ByNameRadio()->isChecked(),
                    w->ByIdRadio()->isChecked(),
                    w->ByCategoryRadio()->isChecked(),
                    w->NameBox()->text(),
                    w->IdBox()->text(),
                    w->PageBox()->text(),
                    w->CategoryCombo()->currentText()};
    });
    return JobInputs{read.byName,     read.byId,          read.byCategory,      ToText(read.name),
                     ToText(read.id), ToText(read.pages), ToText(read.category)};
}

void QtWindowOperations::JobEnded() {
    calls_->JobEnded();
}

void QtWindowOperations::ApplyQueuedChanges() {
    // Apply(false) runs the whole queue without the time slice that Woken and FrameEnded keep.
    calls_->ApplyAll();
}

bool QtWindowOperations::NothingQueued() {
    // Read under the queue's lock.
    return calls_->Empty();
}
