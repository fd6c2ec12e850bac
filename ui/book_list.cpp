// Columns, styles and events of the book list.
#include "ui/book_list.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <utility>

namespace {

// Draws each cell with a grid line on its right and bottom edge, without the
// hover highlight some styles add, and without a focus frame around one cell
// of the row: the whole row is the list's unit.
class GridDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain(option);
        plain.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, plain, index);
        painter->save();
        painter->setPen(
            QPen(option.palette.color(QPalette::Midlight), 1, Qt::SolidLine, Qt::FlatCap));
        // Along the middle of the cell's last column and row of pixels, so
        // that the line fills them on a screen of any whole scale.
        const QRectF r = option.rect;
        painter->drawLine(QPointF(r.right() - 0.5, r.top()), QPointF(r.right() - 0.5, r.bottom()));
        painter->drawLine(QPointF(r.left(), r.bottom() - 0.5),
                          QPointF(r.right(), r.bottom() - 0.5));
        painter->restore();
    }
};

// The headings. Their texts never change and their font and style hardly
// ever, but the table asks for their size again after every insertion of
// rows, and measuring seven CJK headings each time cost more than the rows.
// So the size is measured once and again only when font or style change.
class Headings : public QHeaderView {
  public:
    explicit Headings(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

    QSize sizeHint() const override {
        if (!size_.isValid()) {
            size_ = QHeaderView::sizeHint();
        }
        return size_;
    }

  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            size_ = QSize();
        }
        return QHeaderView::event(event);
    }

  private:
    mutable QSize size_;
};

}  // namespace

BookListView::BookListView(QWidget* parent) : QTableView(parent), rows_(new BookListModel(this)) {
    setModel(rows_);
    setHorizontalHeader(new Headings(this));

    QHeaderView* head = horizontalHeader();
    head->setStretchLastSection(false);
    head->setSectionsMovable(true);
    head->setFirstSectionMovable(true);
    head->setSectionsClickable(false);
    head->setSortIndicatorShown(false);
    head->setHighlightSections(false);
    for (const BookListColumn& column : BookListColumns) {
        head->resizeSection(static_cast<int>(column.column), column.width);
    }
    // No row headings; rows are one line high.
    QHeaderView* rowHeadings = verticalHeader();
    rowHeadings->hide();
    rowHeadings->setSectionResizeMode(QHeaderView::Fixed);
    rowHeadings->setMinimumSectionSize(1);
    FitRowHeight();

    setShowGrid(false);  // the delegate draws the grid lines
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(ScrollPerPixel);
    setSortingEnabled(false);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setMouseTracking(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    // A new current row scrolls through CurrentRowMoved and EnsureVisible,
    // not by the view itself on top.
    setAutoScroll(false);
    setItemDelegate(new GridDelegate(this));

    // The selected row stays highlighted when the focus is elsewhere.
    QPalette colours = palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    }
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (current.isValid() && current.row() != previous.row()) {
                    emit CurrentRowMoved(current.row());
                }
            });
}

void BookListView::FitRowHeight() {
    QStyleOptionViewItem cell;
    initViewItemOption(&cell);
    cell.features |= QStyleOptionViewItem::HasDisplay;
    cell.text = QStringLiteral("Ag测");
    const QSize line = style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), this);
    verticalHeader()->setDefaultSectionSize(line.height());
}

int BookListView::RowCount() {
    InsertArrivedRows();
    return rows_->rowCount();
}

int BookListView::AddRow() {
    InsertArrivedRows();
    const int row = rows_->rowCount();
    rows_->AppendRows(std::vector<BookListModel::Row>(1));
    return row;
}

void BookListView::AddRowWithCells(BookListModel::Row cells, bool select) {
    AddArrivingRow(std::move(cells), select);
    InsertArrivedRows();
}

void BookListView::AddArrivingRow(BookListModel::Row cells, bool select) {
    if (select) {
        selectArriving_ = static_cast<int>(arriving_.size());
    }
    arriving_.push_back(std::move(cells));
}

void BookListView::InsertArrivedRows() {
    if (arriving_.empty()) {
        return;
    }
    // Taken first: what the selection sets off may come back here.
    std::vector<BookListModel::Row> arrived = std::move(arriving_);
    arriving_.clear();
    const int select = selectArriving_;
    selectArriving_ = -1;
    const int first = rows_->rowCount();
    for (std::size_t i = 0; i < arrived.size(); ++i) {
        arrived[i][static_cast<int>(BookColumn::Number)] =
            QString::number(first + static_cast<int>(i) + 1);
    }
    rows_->AppendRows(std::move(arrived));
    if (select >= 0) {
        SelectRow(first + select);
    }
}

bool BookListView::HasRow(int row) {
    InsertArrivedRows();
    return rows_->HasRow(row);
}

int BookListView::SelectedRow() {
    InsertArrivedRows();
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void BookListView::SelectRow(int row) {
    if (row < 0) {
        InsertArrivedRows();
        clearSelection();
        return;
    }
    if (!HasRow(row)) {
        return;
    }
    // Moving the current row raises CurrentRowMoved, whose handler scrolls;
    // scrolling here as well covers a row that was current already.
    selectionModel()->setCurrentIndex(
        rows_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EnsureVisible(row);
}

void BookListView::EnsureVisible(int row) {
    if (HasRow(row)) {
        scrollTo(rows_->index(row, 0), QAbstractItemView::EnsureVisible);
    }
}

void BookListView::DeleteRow(int row) {
    InsertArrivedRows();
    rows_->RemoveRow(row);
}

void BookListView::Clear() {
    InsertArrivedRows();
    rows_->Clear();
}

void BookListView::SetCell(int row, BookColumn column, const QString& text) {
    InsertArrivedRows();
    rows_->SetCell(row, column, text);
}

QString BookListView::Cell(int row, BookColumn column) {
    InsertArrivedRows();
    return rows_->Cell(row, column);
}

void BookListView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        FitRowHeight();
    }
}

void BookListView::mousePressEvent(QMouseEvent* event) {
    // A right press on empty space keeps the selected row; the view would clear it.
    if (event->button() == Qt::RightButton && !indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void BookListView::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        emit RightClicked(event->globalPosition().toPoint());
    }
}
