// The window as it opens, and the events its controls raise.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "ui/book_list.h"
#include "ui/main_window.h"
#include "ui/progress_bar.h"
#include "ui/status_bar.h"

namespace {

// Returns the text a control displays, trying button, line edit, label and drop-down in that
// order; any other widget, such as the list, progress bar or status bar, gives an empty string,
// which is why their layout rows expect "".
QString ShownText(const QWidget* w) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        return button->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
        return edit->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        return label->text();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        return combo->currentText();
    }
    return {};
}

}  // namespace

// QtTest runs each private slot as a test; init builds a fresh MainWindow before every test
// function and every data row, and cleanup destroys it afterwards, so no test sees state left by
// another.
class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { window_ = std::make_unique<MainWindow>(); }
    void cleanup() { window_.reset(); }

    void controlsOpenInPlace_data();
    void controlsOpenInPlace();
    void windowIsFixedCentredAndTitled();
    void opensWithItsColoursAndChoices();
    void bookListColumnsAndStyles();
    void progressBarLiesOverStatusPaneZero();
    void listMenuItemsAndPopup();
    void idBoxFiltersTypingButNotPasting();
    void editBoxLosesFocusBeforeTheButtonClick();
    void radiosRaiseClickAlsoWhenChecked();
    void rightClickSelectsTheRowUnderThePointer();
    void rowFocusEventOnlyWhenTheCurrentRowMoves();
    void listRowsAndHeadingsFollowTheFont();
    void closingRaisesClosed();
    void controlsSpeakTheirNamesAndRoles_data();
    void controlsSpeakTheirNamesAndRoles();
    void bookListSpeaksItsColumnsAndStatusItsText();
    void keepsItsColoursOnADarkTheme();
    void carriesTheIconAndTakesTextOfAnyLength();

  private:
    // Input tests call this before sending clicks or keys, because those need the window active. A
    // failing QVERIFY here returns only from this helper, but the failure is still recorded for
    // the calling test.
    void ShowAndActivate() {
        window_->show();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }

    std::unique_ptr<MainWindow> window_;
};

// Each row's tag is a control's object name and the test finds the control by that tag, so
// renaming a control means renaming its row; geometry is relative to the window because the
// control must be a direct child.
void MainWindowTest::controlsOpenInPlace_data() {
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("tabStop");
    // Empty family: the default interface font, not set on the control.
    QTest::addColumn<QString>("family");
    // pixelSize is only compared when family is non-empty; rows with an empty family pass 0, which
    // is ignored.
    QTest::addColumn<int>("pixelSize");

    const QString yaHei = QStringLiteral("微软雅黑");
    QTest::newRow("按钮1") << QRect(8, 8, 104, 48) << "获取" << true << true << yaHei << 16;
    QTest::newRow("单选框1") << QRect(136, 8, 133, 24) << "根据图书名搜索：" << true << true
                             << yaHei << 14;
    QTest::newRow("单选框2") << QRect(136, 32, 136, 24) << "根据图书ID搜索：" << true << true
                             << yaHei << 14;
    QTest::newRow("编辑框2") << QRect(272, 10, 104, 20) << "例：鬼吹灯" << true << true << yaHei
                             << 12;
    QTest::newRow("编辑框1") << QRect(272, 34, 104, 20) << "例：16112" << true << true << "Verdana"
                             << 12;
    QTest::newRow("单选框3") << QRect(384, 8, 120, 24) << "根据类别搜索：" << true << true << yaHei
                             << 14;
    QTest::newRow("组合框1") << QRect(512, 8, 96, 20) << "最新更新" << true << true << yaHei << 12;
    QTest::newRow("标签2") << QRect(391, 35, 56, 24) << "-------→" << true << false << "" << 0;
    QTest::newRow("标签1") << QRect(453, 34, 123, 24) << "搜索：           页" << true << false
                           << yaHei << 14;
    // The page box is the only row that opens disabled.
    QTest::newRow("编辑框3") << QRect(499, 37, 32, 20) << "1" << false << true << yaHei << 12;
    QTest::newRow("标签3") << QRect(560, 35, 56, 24) << "←-------" << true << false << "" << 0;
    QTest::newRow("超级列表框1") << QRect(8, 64, 616, 232) << "" << true << true << yaHei << 16;
    // The progress bar (y 302, height 18) and the status bar (y 298, height 22) both end at y 320,
    // the window's height; the bar covers the status bar's first 430 pixels.
    QTest::newRow("进度条1") << QRect(0, 302, 430, 18) << "" << true << false << "" << 0;
    QTest::newRow("状态条1") << QRect(0, 298, 630, 22) << "" << true << false << "" << 0;
}

void MainWindowTest::controlsOpenInPlace() {
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(bool, tabStop);
    QFETCH(QString, family);
    QFETCH(int, pixelSize);

    // findChild searches the whole tree, so the parentWidget check next rules out a control nested
    // inside another widget.
    const auto* control = window_->findChild<QWidget*>(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(control != nullptr);
    QCOMPARE(control->parentWidget(), window_.get());
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(ShownText(control), text);
    QCOMPARE(control->isEnabled(), enabled);
    // isHidden rather than isVisible, because the window is never shown here and isVisible would
    // be false for every child.
    QVERIFY(!control->isHidden());
    // Only the Tab bit is tested, so both tab-only and strong focus count as a tab stop; labels,
    // progress bar and status bar must have neither.
    QCOMPARE(bool(control->focusPolicy() & Qt::TabFocus), tabStop);
    if (family.isEmpty()) {
        // An empty family means the control inherits its font: WA_SetFont is set only when setFont
        // was called on that widget itself.
        QVERIFY(!control->testAttribute(Qt::WA_SetFont));
    } else {
        // value(0) gives an empty string when no family is listed, so the comparison fails instead
        // of reading past the list.
        QCOMPARE(control->font().families().value(0), family);
        QCOMPARE(control->font().pixelSize(), pixelSize);
        QCOMPARE(control->font().weight(), QFont::Normal);
        QVERIFY(!control->font().italic() && !control->font().underline());
    }
}

// The window is shown and exposed first, since its frame geometry and placement are only known
// once the window system has mapped it.
void MainWindowTest::windowIsFixedCentredAndTitled() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QCOMPARE(window_->windowTitle(), QStringLiteral("小说下载器【Vellori】"));
    QCOMPARE(window_->size(), QSize(630, 320));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    const Qt::WindowFlags flags = window_->windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);

    const QRect screen = window_->screen()->geometry();
    const QRect frame = window_->frameGeometry();
    // The frame must sit in the middle of its screen: for a 1920-wide screen and a 646-wide frame,
    // left = 0 + (1920 - 646) / 2 = 637; integer division rounds odd spare widths down.
    QCOMPARE(frame.left(), screen.left() + (screen.width() - frame.width()) / 2);
    QCOMPARE(frame.top(), screen.top() + (screen.height() - frame.height()) / 2);
}

// Checks the state straight after construction, without showing the window.
void MainWindowTest::opensWithItsColoursAndChoices() {
    MainWindow& w = *window_;
    QVERIFY(w.ByNameRadio()->isChecked());
    QVERIFY(!w.ByIdRadio()->isChecked());
    QVERIFY(!w.ByCategoryRadio()->isChecked());

    // BoxTextColour is a static helper; both search boxes open holding their example text in grey.
    QCOMPARE(MainWindow::BoxTextColour(w.NameBox()), QColor(192, 192, 192));
    QCOMPARE(MainWindow::BoxTextColour(w.IdBox()), QColor(192, 192, 192));
    // Disabled, the page box still shows its magenta.
    QCOMPARE(w.PageBox()->palette().color(QPalette::Disabled, QPalette::Text), QColor(255, 0, 255));
    QCOMPARE(w.PageBox()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(w.NameBox()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

    // The colour read back must be the one just set, so the setter and getter must use the same
    // palette entry.
    MainWindow::SetBoxTextColour(w.NameBox(), QColor(0, 136, 255));
    QCOMPARE(MainWindow::BoxTextColour(w.NameBox()), QColor(0, 136, 255));
    w.SetPageBoxEnabled(true);
    QVERIFY(w.PageBox()->isEnabled());

    QComboBox* combo = w.CategoryCombo();
    QVERIFY(!combo->isEditable());
    // The captions must match the drop-down's items one for one and in order.
    const QStringList captions = {"最新更新", "玄幻奇幻", "都市情感", "悬疑小说", "科幻小说",
                                  "网游小说", "武侠仙侠", "惊悚小说", "历史小说", "军事小说"};
    QCOMPARE(combo->count(), captions.size());
    for (int i = 0; i < combo->count(); ++i) {
        QCOMPARE(combo->itemText(i), captions[i]);
    }
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->palette().color(QPalette::Text), QColor(0, 0, 255));
    QCOMPARE(combo->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
    // At least as many visible items as entries, so the popup shows all ten without scrolling.
    QVERIFY(combo->maxVisibleItems() >= combo->count());

    // StatusText is the status pane's text, while pane 0, which lies under the progress bar, stays
    // empty.
    QCOMPARE(w.StatusText(), QStringLiteral("状态：准备就绪"));
    QCOMPARE(w.StatusBar()->Pane(0)->text(), QString());
    QCOMPARE(w.ProgressBar()->minimum(), 0);
    QCOMPARE(w.ProgressBar()->maximum(), 100);
    QCOMPARE(w.ProgressBar()->value(), 0);

    // Both timers are found by object name elsewhere and must be idle until something starts them.
    QCOMPARE(w.FetchTimer()->objectName(), QStringLiteral("时钟1"));
    QCOMPARE(w.DownloadTimer()->objectName(), QStringLiteral("时钟2"));
    QVERIFY(!w.FetchTimer()->isActive());
    QVERIFY(!w.DownloadTimer()->isActive());
    QVERIFY(!w.FetchButton()->isDefault() && !w.FetchButton()->autoDefault());
}

// One table drives both the heading checks and the new-row checks below, so a column change is
// made in one place.
void MainWindowTest::bookListColumnsAndStyles() {
    BookListView* list = window_->BookList();
    struct Column {
        const char* heading;
        int width;
        Qt::Alignment alignment;
    };
    const Column columns[] = {{"No.", 50, Qt::AlignLeft},         {"图书ID", 80, Qt::AlignHCenter},
                              {"图书名", 130, Qt::AlignHCenter},  {"作者", 70, Qt::AlignHCenter},
                              {"章节数", 80, Qt::AlignHCenter},   {"已下载", 80, Qt::AlignHCenter},
                              {"下载状态", 100, Qt::AlignHCenter}};
    // Seven columns and no rows when the window opens.
    QCOMPARE(list->model()->columnCount(), 7);
    QCOMPARE(list->RowCount(), 0);
    for (int c = 0; c < 7; ++c) {
        QCOMPARE(list->model()->headerData(c, Qt::Horizontal).toString(),
                 QString::fromUtf8(columns[c].heading));
        QCOMPARE(list->horizontalHeader()->sectionSize(c), columns[c].width);
        // Only the horizontal alignment bits are compared, so any vertical alignment passes; only
        // the No. column is left-aligned.
        QCOMPARE(Qt::Alignment(
                     list->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt()) &
                     Qt::AlignHorizontal_Mask,
                 columns[c].alignment);
    }
    // A new row's cells line up under their headings and cannot be edited.
    const int row = list->AddRow();
    for (int c = 0; c < 7; ++c) {
        const QModelIndex cell = list->model()->index(row, c);
        QCOMPARE(Qt::Alignment(cell.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask,
                 columns[c].alignment);
        // Cells also lack the editable flag, on top of the NoEditTriggers setting checked below.
        QVERIFY(!(cell.flags() & Qt::ItemIsEditable));
    }

    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!list->isSortingEnabled());
    QVERIFY(list->verticalHeader()->isHidden());  // nothing before the first column
    QHeaderView* head = list->horizontalHeader();
    // Headings, the first included, can be dragged to reorder columns, but clicking them does
    // nothing, so the list never sorts on click.
    QVERIFY(head->sectionsMovable() && head->isFirstSectionMovable());
    QVERIFY(!head->sectionsClickable());
    QVERIFY(!head->stretchLastSection());
    // Inactive highlight colours equal the active ones, so the selected row looks the same when
    // the window loses focus.
    const QPalette colours = list->palette();
    QCOMPARE(colours.color(QPalette::Inactive, QPalette::Highlight),
             colours.color(QPalette::Active, QPalette::Highlight));
    QCOMPARE(colours.color(QPalette::Inactive, QPalette::HighlightedText),
             colours.color(QPalette::Active, QPalette::HighlightedText));
}

// Shown first, because the status bar and its panes only get their final geometry once laid out.
void MainWindowTest::progressBarLiesOverStatusPaneZero() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    PanedStatusBar* bar = window_->StatusBar();
    // Docked at the bottom over the whole width, panes ending at 430 and 630.
    QCOMPARE(bar->geometry().bottom(), MainWindow::ClientHeight - 1);
    QCOMPARE(bar->width(), MainWindow::ClientWidth);
    // right() + 1 gives the exclusive end: pane 0 covers x 0 to 429, so right() + 1 is 430.
    QCOMPARE(bar->Pane(0)->geometry().right() + 1, 430);
    QCOMPARE(bar->Pane(1)->geometry().right() + 1, 630);
    QCOMPARE(bar->Pane(1)->geometry().bottom(), bar->height() - 1);

    // Pane geometry is in status bar coordinates; mapping its top-left into the window lets it be
    // compared with the progress bar, whose geometry is relative to the window.
    const QRect pane0(bar->mapTo(window_.get(), bar->Pane(0)->geometry().topLeft()),
                      bar->Pane(0)->size());
    const QRect progress = window_->ProgressBar()->geometry();
    QVERIFY(pane0.contains(progress.center()));
    // childAt returns the topmost child at a point, so the progress bar must be stacked above the
    // status bar and its pane.
    QCOMPARE(window_->childAt(progress.center()), window_->ProgressBar());
    // The second pane must not be covered by anything.
    QCOMPARE(window_->childAt(bar->mapTo(window_.get(), bar->Pane(1)->geometry().center())),
             bar->Pane(1));
}

void MainWindowTest::listMenuItemsAndPopup() {
    QMenu* menu = window_->ListMenu();
    QCOMPARE(menu->objectName(), QStringLiteral("菜单"));
    QVERIFY(menu->isHidden());
    const QList<QAction*> actions = menu->actions();
    // The empty caption at index 2 is the separator.
    const QStringList captions = {"删除选中", "下载选中", "", "暂停", "继续"};
    QCOMPARE(actions.size(), captions.size());
    for (int i = 0; i < actions.size(); ++i) {
        QCOMPARE(actions[i]->isSeparator(), i == 2);
        QCOMPARE(actions[i]->text(), captions[i]);
        QVERIFY(actions[i]->isEnabled());
        QVERIFY(!actions[i]->isCheckable());
        QVERIFY(actions[i]->shortcut().isEmpty());
    }

    // Each MenuItem maps to its action's position in the menu, skipping the separator at 2.
    const MenuItem items[] = {MenuItem::DeleteSelected, MenuItem::DownloadSelected, MenuItem::Pause,
                              MenuItem::Continue};
    const int positions[] = {0, 1, 3, 4};
    QSignalSpy chosen(window_.get(), &MainWindow::MenuItemChosen);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(window_->MenuAction(items[i]), actions[positions[i]]);
        // The count is checked right after each trigger with no waiting, so MenuItemChosen must be
        // emitted synchronously.
        actions[positions[i]]->trigger();
        QCOMPARE(chosen.size(), i + 1);
        QCOMPARE(chosen.last().at(0).value<MenuItem>(), items[i]);
    }

    ShowAndActivate();
    // A point inside the window, in global coordinates, as a right click on the list would give.
    const QPoint pointer = window_->mapToGlobal(QPoint(200, 150));
    window_->PopupListMenu(pointer);
    QTRY_VERIFY(menu->isVisible());
    // The menu opens 3 pixels right of and below the pointer.
    QCOMPARE(menu->pos(), pointer + QPoint(3, 3));
    // Either mouse button chooses an item.
    QTest::mouseClick(menu, Qt::RightButton, {}, menu->actionGeometry(actions[1]).center());
    QTRY_VERIFY(!menu->isVisible());
    // Five emissions: the four triggers above plus this click.
    QCOMPARE(chosen.size(), 5);
    QCOMPARE(chosen.last().at(0).value<MenuItem>(), MenuItem::DownloadSelected);
}

void MainWindowTest::idBoxFiltersTypingButNotPasting() {
    QLineEdit* box = window_->IdBox();
    box->clear();
    // Digits and '-' are kept while the letter and '.' are dropped, so "1a-2." becomes "1-2".
    QTest::keyClicks(box, "1a-2.");
    QCOMPARE(box->text(), QStringLiteral("1-2"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QStringLiteral("1-"));

    // Pasting skips the filter: "x.9" lands after "1-", giving "1-x.9".
    QApplication::clipboard()->setText(QStringLiteral("x.9"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("1-x.9"));

    // setText is not filtered either, so the example text with its non-digits stays as set.
    box->setText(QStringLiteral("例：16112"));
    QCOMPARE(box->text(), QStringLiteral("例：16112"));

    // The name box takes anything.
    window_->NameBox()->clear();
    QTest::keyClicks(window_->NameBox(), "a.1");
    QCOMPARE(window_->NameBox()->text(), QStringLiteral("a.1"));
}

void MainWindowTest::editBoxLosesFocusBeforeTheButtonClick() {
    ShowAndActivate();
    QStringList events;
    const auto record = [&](const char* name, auto signal) {
        // Each connection appends the event's name to the list when the window emits it, so the
        // list records the order of events.
        connect(window_.get(), signal, this, [&events, name] { events << name; });
    };
    record("name in", &MainWindow::NameBoxFocusIn);
    record("name out", &MainWindow::NameBoxFocusOut);
    record("id in", &MainWindow::IdBoxFocusIn);
    record("id out", &MainWindow::IdBoxFocusOut);
    record("fetch", &MainWindow::FetchButtonClicked);

    QTest::mouseClick(window_->NameBox(), Qt::LeftButton);
    QTest::mouseClick(window_->FetchButton(), Qt::LeftButton);
    QTest::mouseClick(window_->IdBox(), Qt::LeftButton);
    QTest::mouseClick(window_->BookList()->viewport(), Qt::LeftButton);
    // Clicking Fetch takes focus from the name box, so "name out" must come before "fetch";
    // clicking the list takes focus from the id box, raising the final "id out".
    QCOMPARE(events, QStringList({"name in", "name out", "fetch", "id in", "id out"}));
}

// The radios raise their click events on every click, even when nothing changes.
void MainWindowTest::radiosRaiseClickAlsoWhenChecked() {
    QSignalSpy byName(window_.get(), &MainWindow::ByNameRadioClicked);
    QSignalSpy byId(window_.get(), &MainWindow::ByIdRadioClicked);
    QSignalSpy byCategory(window_.get(), &MainWindow::ByCategoryRadioClicked);

    // The name radio is already checked, yet clicking it still raises one event and leaves it
    // checked.
    QTest::mouseClick(window_->ByNameRadio(), Qt::LeftButton);
    QCOMPARE(byName.size(), 1);
    QVERIFY(window_->ByNameRadio()->isChecked());

    QTest::mouseClick(window_->ByCategoryRadio(), Qt::LeftButton);
    // After the category and then the id radio are clicked, only the id radio is checked: checking
    // one clears the other two.
    QTest::mouseClick(window_->ByIdRadio(), Qt::LeftButton);
    QCOMPARE(byCategory.size(), 1);
    QCOMPARE(byId.size(), 1);
    QVERIFY(window_->ByIdRadio()->isChecked());
    QVERIFY(!window_->ByNameRadio()->isChecked() && !window_->ByCategoryRadio()->isChecked());
}

void MainWindowTest::rightClickSelectsTheRowUnderThePointer() {
    BookListView* list = window_->BookList();
    for (int i = 0; i < 3; ++i) {
        // Three rows whose book-name cells hold "0", "1" and "2".
        list->SetCell(list->AddRow(), BookColumn::BookName, QString::number(i));
    }
    ShowAndActivate();
    QSignalSpy rightClicks(window_.get(), &MainWindow::BookListRightClicked);

    // Centre of row 1's cell in column 2, in viewport coordinates.
    const QPoint onRow1 = list->visualRect(list->model()->index(1, 2)).center();
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, onRow1);
    QCOMPARE(list->SelectedRow(), 1);
    QCOMPARE(list->currentIndex().row(), 1);
    QCOMPARE(rightClicks.size(), 1);
    // The event carries the click point in global coordinates, ready for placing the popup menu.
    QCOMPARE(rightClicks.last().at(0).toPoint(), list->viewport()->mapToGlobal(onRow1));

    // Below the last row: the event still comes, the selection stays.
    const QPoint empty(20, list->viewport()->height() - 5);
    // Confirms the point lies below every row, so the click really hits empty space.
    QVERIFY(!list->indexAt(empty).isValid());
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, empty);
    QCOMPARE(rightClicks.size(), 2);
    QCOMPARE(list->SelectedRow(), 1);

    // A left click raises no right-click event.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onRow1);
    QCOMPARE(rightClicks.size(), 2);
}

void MainWindowTest::rowFocusEventOnlyWhenTheCurrentRowMoves() {
    BookListView* list = window_->BookList();
    for (int i = 0; i < 3; ++i) {
        list->AddRow();
    }
    ShowAndActivate();
    QSignalSpy focused(window_.get(), &MainWindow::BookListRowFocused);

    // The first click moves the current row from none to row 0: one event carrying 0.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 2)).center());
    QCOMPARE(focused.size(), 1);
    QCOMPARE(focused.last().at(0).toInt(), 0);

    // The same row again, or a selection change that leaves the current row: nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 2)).center());
    // clearSelection leaves the current index where it is, so no event follows.
    list->clearSelection();
    QCOMPARE(focused.size(), 1);

    // The list has focus from the clicks, so Down moves the current row to 1 and raises the event
    // with 1.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(focused.size(), 2);
    QCOMPARE(focused.last().at(0).toInt(), 1);
}

void MainWindowTest::listRowsAndHeadingsFollowTheFont() {
    BookListView* list = window_->BookList();
    list->SetCell(list->AddRow(), BookColumn::BookName, QStringLiteral("《鬼吹灯》"));
    ShowAndActivate();
    // Measured after showing, because row and heading heights are only settled once the list is
    // laid out.
    const int rowHeight = list->rowHeight(0);
    const int headingHeight = list->horizontalHeader()->height();
    // A row holds one line of the list's font.
    QVERIFY(rowHeight >= list->fontMetrics().height());

    QFont larger = list->font();
    // The list's font is pixel-sized (16 px in the layout table), so doubling gives 32 px.
    larger.setPixelSize(larger.pixelSize() * 2);
    list->setFont(larger);
    // QTRY waits for the font change to reach the header; once it has grown, the row height is
    // checked directly.
    QTRY_VERIFY(list->horizontalHeader()->height() > headingHeight);
    QVERIFY(list->rowHeight(0) > rowHeight);
    QVERIFY(list->rowHeight(0) >= QFontMetrics(larger).height());
    // A row added after the change gets the same new height as the existing one.
    QCOMPARE(list->rowHeight(list->AddRow()), list->rowHeight(0));
}

void MainWindowTest::closingRaisesClosed() {
    window_->show();
    QSignalSpy closed(window_.get(), &MainWindow::Closed);
    // close() returns true once the close is accepted, and Closed must be raised exactly once.
    QVERIFY(window_->close());
    QCOMPARE(closed.size(), 1);
}

// The tag is the object name again; "MainWindow" stands for the window itself.
void MainWindowTest::controlsSpeakTheirNamesAndRoles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");

    // A control that shows text is read by it (the drop-down by its entry);
    // the others are named after the radio button or label beside them.
    QTest::newRow("MainWindow") << "小说下载器【Vellori】" << QAccessible::Window;
    QTest::newRow("按钮1") << "获取" << QAccessible::Button;
    QTest::newRow("单选框1") << "根据图书名搜索：" << QAccessible::RadioButton;
    QTest::newRow("单选框2") << "根据图书ID搜索：" << QAccessible::RadioButton;
    QTest::newRow("单选框3") << "根据类别搜索：" << QAccessible::RadioButton;
    QTest::newRow("编辑框2") << "根据图书名搜索" << QAccessible::EditableText;
    QTest::newRow("编辑框1") << "根据图书ID搜索" << QAccessible::EditableText;
    QTest::newRow("编辑框3") << "搜索页数" << QAccessible::EditableText;
    QTest::newRow("组合框1") << "最新更新" << QAccessible::ComboBox;
    QTest::newRow("标签1") << "搜索：           页" << QAccessible::StaticText;
    QTest::newRow("超级列表框1") << "图书列表" << QAccessible::Table;
    QTest::newRow("进度条1") << "进度" << QAccessible::ProgressBar;
    // The status bar itself has an empty name; its text is read through its pane instead.
    QTest::newRow("状态条1") << "" << QAccessible::StatusBar;
}

void MainWindowTest::controlsSpeakTheirNamesAndRoles() {
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);
    const QString formName = QString::fromUtf8(QTest::currentDataTag());
    // findChild only searches children, so the tag matching the window's own object name selects
    // the window.
    QWidget* control =
        formName == window_->objectName() ? window_.get() : window_->findChild<QWidget*>(formName);
    QVERIFY(control != nullptr);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(control);
    QVERIFY(spoken != nullptr);
    QCOMPARE(spoken->text(QAccessible::Name), name);
    QCOMPARE(spoken->role(), role);
}

void MainWindowTest::bookListSpeaksItsColumnsAndStatusItsText() {
    BookListView* list = window_->BookList();
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(list)->tableInterface();
    QVERIFY(table != nullptr);
    // The accessible table exposes one column per book column.
    QCOMPARE(table->columnCount(), BookColumnCount);
    for (int c = 0; c < BookColumnCount; ++c) {
        // Each column's description is its heading text.
        QCOMPARE(table->columnDescription(c),
                 list->model()->headerData(c, Qt::Horizontal).toString());
    }

    QAccessibleInterface* pane =
        QAccessible::queryAccessibleInterface(window_->StatusBar()->Pane(1));
    // The status pane reads as static text, and its name must follow SetStatusText at once,
    // without waiting.
    QCOMPARE(pane->role(), QAccessible::StaticText);
    QCOMPARE(pane->text(QAccessible::Name), QStringLiteral("状态：准备就绪"));
    window_->SetStatusText(QStringLiteral("状态：正在获取..."));
    QCOMPARE(pane->text(QAccessible::Name), QStringLiteral("状态：正在获取..."));

    // The drop-down's accessible name follows its current entry; index 3 is the fourth caption.
    window_->CategoryCombo()->setCurrentIndex(3);
    QCOMPARE(
        QAccessible::queryAccessibleInterface(window_->CategoryCombo())->text(QAccessible::Name),
        QStringLiteral("悬疑小说"));
}

void MainWindowTest::keepsItsColoursOnADarkTheme() {
    // A dark desktop theme, set while one window is open and before another opens.
    const QPalette before = QApplication::palette();
    // The two-colour QPalette constructor takes button and window colours and derives the other
    // roles from them; the lines below then darken the bases, lighten the text and set a blue
    // highlight.
    QPalette dark(QColor(53, 53, 53), QColor(53, 53, 53));
    for (const auto role : {QPalette::Base, QPalette::AlternateBase}) {
        dark.setColor(role, QColor(35, 38, 41));
    }
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(role, QColor(239, 240, 241));
    }
    dark.setColor(QPalette::Highlight, QColor(61, 174, 233));
    QApplication::setPalette(dark);
    // Delivers the palette change to the window that is already open before the second window is
    // built, so both windows are checked after the theme change.
    QCoreApplication::sendPostedEvents();
    MainWindow opened;

    const QColor face(240, 240, 240);
    struct Colour {
        const char* control;
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        QColor laidOut;
    };
    // Each entry names a control, a colour group and role, and the colour it must keep whatever
    // the desktop theme.
    const Colour colours[] = {
        {"MainWindow", QPalette::Active, QPalette::Window, face},
        {"按钮1", QPalette::Active, QPalette::Button, face},
        {"按钮1", QPalette::Active, QPalette::ButtonText, Qt::black},
        {"单选框1", QPalette::Active, QPalette::WindowText, Qt::black},
        {"单选框2", QPalette::Active, QPalette::WindowText, Qt::black},
        {"单选框3", QPalette::Active, QPalette::WindowText, Qt::black},
        {"单选框3", QPalette::Active, QPalette::Window, face},
        {"编辑框2", QPalette::Active, QPalette::Base, Qt::white},
        {"编辑框2", QPalette::Active, QPalette::Text, QColor(192, 192, 192)},
        {"编辑框1", QPalette::Active, QPalette::Base, Qt::white},
        {"编辑框1", QPalette::Active, QPalette::Text, QColor(192, 192, 192)},
        {"编辑框3", QPalette::Disabled, QPalette::Base, Qt::white},
        {"编辑框3", QPalette::Disabled, QPalette::Text, QColor(255, 0, 255)},
        {"组合框1", QPalette::Active, QPalette::Base, Qt::white},
        {"组合框1", QPalette::Active, QPalette::Text, QColor(0, 0, 255)},
        {"标签1", QPalette::Active, QPalette::WindowText, Qt::black},
        {"标签2", QPalette::Active, QPalette::WindowText, Qt::black},
        {"标签3", QPalette::Active, QPalette::WindowText, Qt::black},
        {"超级列表框1", QPalette::Active, QPalette::Base, Qt::white},
        {"超级列表框1", QPalette::Active, QPalette::Text, Qt::black},
        {"状态条1", QPalette::Active, QPalette::WindowText, Qt::black},
        {"菜单", QPalette::Active, QPalette::Window, face},
    };
    // Both the window open during the change and the one built after it must show the same
    // colours.
    for (MainWindow* w : {window_.get(), &opened}) {
        for (const Colour& c : colours) {
            const QString name = QString::fromUtf8(c.control);
            const QWidget* control = name == w->objectName() ? w : w->findChild<QWidget*>(name);
            QVERIFY2(control != nullptr, c.control);
            // On failure the message gives the control's name and its actual colour.
            QVERIFY2(control->palette().color(c.group, c.role) == c.laidOut,
                     qPrintable(name + " " + control->palette().color(c.group, c.role).name()));
        }
        // The status pane's text must stay black as well.
        QCOMPARE(w->StatusBar()->Pane(1)->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
    // Restores the application palette for the tests that follow.
    QApplication::setPalette(before);
}

void MainWindowTest::carriesTheIconAndTakesTextOfAnyLength() {
    const QIcon icon = window_->windowIcon();
    QVERIFY(!icon.isNull());
    // Drawn at each size, not scaled from one.
    QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
    // Both the smallest and largest sizes must be present in the icon itself.
    QVERIFY(icon.availableSizes().contains(QSize(256, 256)));

    // Qt's boxes cut text at 32,767 characters unless told otherwise.
    const QString pasted(100000, QLatin1Char('7'));
    // 100000 characters go into each box, and all three must keep every one.
    for (QLineEdit* box : {window_->NameBox(), window_->IdBox(), window_->PageBox()}) {
        box->setText(pasted);
        QCOMPARE(box->text().size(), pasted.size());
    }
    window_->IdBox()->clear();
    // Pasting the long text into the filtered id box must keep all of it too.
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(window_->IdBox(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(window_->IdBox()->text().size(), pasted.size());
}

// QTEST_MAIN creates the QApplication and runs every private slot; the moc include is needed
// because this Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
