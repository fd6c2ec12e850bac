// BookList: the report list of found books, a view of BookListModel. Seven
// columns, whole-row single selection that stays highlighted without the
// focus, grid lines, headings that can be dragged into another order (cells
// keep their column index), no sorting and no editing.
//
// A table view, not a tree view: a tree view lays out all its rows again
// after every row added, so a category walk that adds a row per book and
// scrolls to it slowed down with every row; a table adds rows in constant time.
//
// Rows that a job adds with their cells arrive one by one while the window
// thread works through the job's queue, and go into the list together when
// the batch is done (InsertArrivedRows): one insertion, one selection and one
// scroll for the batch, however many books it holds. Every other operation
// below inserts the arrived rows first, so it sees the list as the job left it.
#pragma once

#include <QTableView>

#include <vector>

#include "site/window_operations.h"
#include "ui/book_list_model.h"

class BookListView : public QTableView {
    Q_OBJECT

  public:
    explicit BookListView(QWidget* parent = nullptr);

    int RowCount();
    // Appends a row of empty cells and returns its index.
    int AddRow();
    // Appends a row with its cells; its No. cell shows its number (index + 1).
    // When select, it becomes the selected row, as SelectRow makes it.
    void AddRowWithCells(BookListModel::Row cells, bool select);
    // The same row, held back until InsertArrivedRows.
    void AddArrivingRow(BookListModel::Row cells, bool select);
    // Puts the rows that arrived into the list in one step, numbered, then
    // selects the last of them that asked to be selected.
    void InsertArrivedRows();

    bool HasRow(int row);
    // Index of the selected row; -1 when none is selected.
    int SelectedRow();
    // row >= 0: the only selected row and the current one, scrolled into
    // view; row < 0: no row selected. A row that does not exist changes nothing.
    void SelectRow(int row);
    // Scrolls so that the whole row is visible; a row that does not exist is ignored.
    void EnsureVisible(int row);
    // Removes the row; the rows after it move up. A row that does not exist is ignored.
    void DeleteRow(int row);
    // Removes every row; the headings stay.
    void Clear();

    // Sets one cell; a row or column that does not exist is ignored. The cell
    // keeps the whole text and shows at most MaxShownLength characters.
    void SetCell(int row, BookColumn column, const QString& text);
    // The whole text of a cell; empty for a row or column that does not exist.
    QString Cell(int row, BookColumn column);

  signals:
    // The right mouse button was released over the rows or the empty space
    // below them, after the list selected the row under the pointer.
    void RightClicked(const QPoint& globalPos);
    // The current row (the one with the focus mark) became another row.
    void CurrentRowMoved(int row);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // Every row is as high as one line of the list's font in a cell.
    void FitRowHeight();

    BookListModel* rows_;
    std::vector<BookListModel::Row> arriving_;
    int selectArriving_ = -1;  // index in arriving_ of the last row to select
};
