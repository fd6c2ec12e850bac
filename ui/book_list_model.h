// The rows of the book list as plain data, seven texts a row, and the one
// table of its columns. The view (ui/book_list.h) only shows them.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <cstddef>
#include <vector>

#include "site/window_operations.h"

// A column of the book list: the BookColumn it shows, its heading (UTF-8), its
// width in pixels, and how its heading and its cells are aligned.
struct BookListColumn {
    BookColumn column;
    const char* heading;
    int width;
    Qt::Alignment alignment;
};

inline constexpr std::array<BookListColumn, BookColumnCount> BookListColumns = {{
    {BookColumn::Number, "No.", 50, Qt::AlignLeft | Qt::AlignVCenter},
    {BookColumn::BookId, "图书ID", 80, Qt::AlignHCenter | Qt::AlignVCenter},
    {BookColumn::BookName, "图书名", 130, Qt::AlignHCenter | Qt::AlignVCenter},
    {BookColumn::Author, "作者", 70, Qt::AlignHCenter | Qt::AlignVCenter},
    {BookColumn::ChapterCount, "章节数", 80, Qt::AlignHCenter | Qt::AlignVCenter},
    {BookColumn::Downloaded, "已下载", 80, Qt::AlignHCenter | Qt::AlignVCenter},
    {BookColumn::DownloadStatus, "下载状态", 100, Qt::AlignHCenter | Qt::AlignVCenter},
}};

// A column's index in the list is the value of its BookColumn.
constexpr bool ColumnsInEnumOrder() {
    for (std::size_t i = 0; i < BookListColumns.size(); ++i) {
        if (static_cast<std::size_t>(BookListColumns[i].column) != i) {
            return false;
        }
    }
    return true;
}
static_assert(ColumnsInEnumOrder(), "BookListColumns must list every BookColumn in its order");

// The most characters a cell of the list or the status pane shows of its
// text; the whole text is kept. A name from the site may be of any length,
// and a shown text is measured and elided on every repaint. 259 is what a
// cell of the report list on the desktop the window was designed for shows
// (a buffer of 260 characters, less its end mark): far more than a column
// or the pane has room for, so no text a person could read is lost.
inline constexpr int MaxShownLength = 259;

class BookListModel : public QAbstractTableModel {
  public:
    using Row = std::array<QString, BookColumnCount>;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // The display text is the cell's text cut to MaxShownLength.
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Selectable, never editable.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    bool HasRow(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }
    // Appends the rows in one step: the views hear of them once.
    void AppendRows(std::vector<Row> rows);
    // A row or column that does not exist is ignored, and reads as empty.
    void SetCell(int row, BookColumn column, const QString& text);
    QString Cell(int row, BookColumn column) const;
    // The rows after it move up; a row that does not exist is ignored.
    void RemoveRow(int row);
    void Clear();

  private:
    std::vector<Row> rows_;
};
