// The book list's rows and what the views read of them.
#include "ui/book_list_model.h"

#include <iterator>
#include <utility>

namespace {

// Valid column indexes run from 0 to BookColumnCount - 1; SetCell and Cell check a BookColumn cast
// to int against this range, as data and headerData check the index's column.
bool IsColumn(int column) {
    return column >= 0 && column < BookColumnCount;
}

}  // namespace

// A flat table: only the invisible root has rows, so a valid parent has none.
int BookListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BookListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : BookColumnCount;
}

QVariant BookListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !HasRow(index.row()) || !IsColumn(index.column())) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            // Only the shown text is cut: a 300-character name displays its first 259 characters,
            // while Cell still returns all 300.
            return rows_[index.row()][index.column()].left(MaxShownLength);
        case Qt::TextAlignmentRole:
            return static_cast<int>(BookListColumns[index.column()].alignment);
        default:
            return {};
    }
}

QVariant BookListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headings and sections outside the column table go to the base class; only the seven
    // horizontal headings come from BookListColumns.
    if (orientation != Qt::Horizontal || !IsColumn(section)) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromUtf8(BookListColumns[section].heading);
        case Qt::TextAlignmentRole:
            return static_cast<int>(BookListColumns[section].alignment);
        default:
            return {};
    }
}

Qt::ItemFlags BookListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void BookListModel::AppendRows(std::vector<Row> rows) {
    // Returning early keeps beginInsertRows from getting a range whose last row is before its
    // first.
    if (rows.empty()) {
        return;
    }
    const int first = static_cast<int>(rows_.size());
    // The new rows take the indexes after the last one: with 5 rows and 3 appended, the views hear
    // of rows 5 to 7 in a single signal.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    endInsertRows();
}

void BookListModel::SetCell(int row, BookColumn column, const QString& text) {
    const int c = static_cast<int>(column);
    if (!HasRow(row) || !IsColumn(c)) {
        return;
    }
    rows_[row][c] = text;
    const QModelIndex changed = index(row, c);
    // Only this cell's display text is reported as changed, so the views repaint just that cell.
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

QString BookListModel::Cell(int row, BookColumn column) const {
    const int c = static_cast<int>(column);
    return HasRow(row) && IsColumn(c) ? rows_[row][c] : QString();
}

void BookListModel::RemoveRow(int row) {
    if (!HasRow(row)) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void BookListModel::Clear() {
    // An empty list would give the removal range 0 to -1, so nothing is signalled.
    if (rows_.empty()) {
        return;
    }
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(rows_.size()) - 1);
    rows_.clear();
    endRemoveRows();
}
