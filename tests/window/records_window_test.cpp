// The records table over more records than the rows it shows Qt at once: a window of 50 rows over
// 1,000 records, so that every way of moving through the table has to slide the window.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <memory>
#include <vector>

#include "tests/window/session_records.h"
#include "views/record_table.h"
#include "window/form1.h"
#include "window/records_table.h"

using veskar1::window::Form1;
using veskar1::window::RecordsTable;

namespace {

constexpr int kSmallWindow = 50;
constexpr std::int64_t kRecords = 1000;

// The record number a view shows in the row at height y of its viewport, or 0 where no row is.
std::int64_t RecordAt(const QTableView* view, int y) {
  const int row = view->rowAt(y);
  if (row < 0) return 0;
  return view->model()->data(view->model()->index(row, veskar1::kRecordColumn)).toLongLong();
}

std::int64_t TopRecord(const QTableView* view) { return RecordAt(view, 0); }

std::int64_t BottomRecord(const QTableView* view) {
  for (int y = view->viewport()->height() - 1; y >= 0; --y) {
    if (const std::int64_t n = RecordAt(view, y); n > 0) return n;
  }
  return 0;
}

}  // namespace

class RecordsWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Form1> form_;

  RecordsTable* Table() const { return form_->TableView().Table(); }
  QTableView* View() const { return Table()->View(); }
  QScrollBar* Scroller() const { return form_->findChild<QScrollBar*>("HScroll1"); }

  // The frozen number and timestamp columns show the records the values beside them belong to.
  void CheckFrozenAligned() {
    QCOMPARE(TopRecord(Table()->FrozenView()), TopRecord(View()));
    QCOMPARE(BottomRecord(Table()->FrozenView()), BottomRecord(View()));
    const int middle = View()->viewport()->height() / 2;
    QCOMPARE(RecordAt(Table()->FrozenView(), middle), RecordAt(View(), middle));
  }
  // The view shows consecutive records from the scroll bar's value on (at the end, the last row
  // is aligned to the bottom, so the top row may be cut).
  void CheckShownFromScrollBar() {
    const std::int64_t first_whole = RecordAt(View(), RowHeight() - 1);
    QCOMPARE(first_whole, Table()->ScrollBar()->value() + 1);
    QCOMPARE(RecordAt(View(), View()->rowViewportPosition(View()->rowAt(RowHeight() - 1)) +
                                  3 * RowHeight()),
             first_whole + 3);
  }
  int RowHeight() const { return View()->rowHeight(0); }
  // The row the view shows record n in, scrolled into view first.
  QPoint RowCentre(std::int64_t n) const {
    const int row = Table()->Model()->RowOfRecord(n);
    return View()->visualRect(View()->model()->index(row, veskar1::kFirstValueColumn)).center();
  }

 private slots:
  void init() {
    form_ = std::make_unique<Form1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    veskar1::testing::ShowGeneratedRecords(*form_, kRecords);
    form_->TableView().Show();
    Table()->SetWindowRows(kSmallWindow);
    QVERIFY(QTest::qWaitForWindowExposed(Table()));
    QCOMPARE(View()->model()->rowCount(), kSmallWindow);
    QVERIFY2(Table()->ScrollBar()->pageStep() < kSmallWindow / 2,
             "the test needs a page well under the window");
  }
  void cleanup() { form_.reset(); }

  void EndAndStartReachedEveryWay_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("scroll bar dragged") << "bar";
    QTest::newRow("scroll bar paged") << "page";
    QTest::newRow("PageDown and PageUp keys") << "keys";
    QTest::newRow("Ctrl+End and Ctrl+Home") << "ends";
    QTest::newRow("mouse wheel") << "wheel";
  }
  void EndAndStartReachedEveryWay() {
    QFETCH(QString, way);
    QScrollBar* bar = Table()->ScrollBar();
    View()->setFocus();
    auto go = [&](bool down) {
      if (way == "bar") {
        bar->setValue(down ? bar->maximum() : 0);
      } else if (way == "page") {
        for (int i = 0; i < 200; ++i) {
          bar->triggerAction(down ? QAbstractSlider::SliderPageStepAdd
                                  : QAbstractSlider::SliderPageStepSub);
        }
      } else if (way == "keys") {
        for (int i = 0; i < 200; ++i) {
          QTest::keyClick(View(), down ? Qt::Key_PageDown : Qt::Key_PageUp);
        }
      } else if (way == "ends") {
        QTest::keyClick(View(), down ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
      } else {
        for (int i = 0; i < 400; ++i) {
          const QPoint at = View()->viewport()->rect().center();
          QWheelEvent wheel(at, View()->viewport()->mapToGlobal(at), QPoint(),
                            QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                            Qt::NoScrollPhase, false);
          QApplication::sendEvent(View()->viewport(), &wheel);
        }
      }
    };
    go(true);
    QCOMPARE(BottomRecord(View()), kRecords);
    QCOMPARE(bar->value(), bar->maximum());
    CheckFrozenAligned();
    CheckShownFromScrollBar();
    if (way == "keys" || way == "ends") {
      QCOMPARE(Table()->SelectedRecords(), std::vector<std::int64_t>{kRecords});
      QCOMPARE(Scroller()->value(), kRecords);  // the panel shows the record the keys reached
    }
    go(false);
    QCOMPARE(TopRecord(View()), 1);
    QCOMPARE(bar->value(), 0);
    CheckFrozenAligned();
    if (way == "keys" || way == "ends") QCOMPARE(Scroller()->value(), 1);
  }

  // Every position of the scroll bar shows the records it stands for, in both views.
  void FrozenColumnsStayAligned() {
    QScrollBar* bar = Table()->ScrollBar();
    for (int top : {0, 1, 13, 40, 49, 50, 51, 300, 777, 960, bar->maximum() - 1, bar->maximum()}) {
      bar->setValue(top);
      CheckFrozenAligned();
      CheckShownFromScrollBar();
    }
  }

  void ShowRecordShowsAndSelectsIt_data() {
    QTest::addColumn<int>("record");
    QTest::newRow("far") << 777;
    QTest::newRow("first") << 1;
    QTest::newRow("last") << 1000;
    QTest::newRow("just past the window") << kSmallWindow + 1;
  }
  void ShowRecordShowsAndSelectsIt() {
    QFETCH(int, record);
    Scroller()->setValue(record == 1 ? 500 : 1);  // away from it first
    Scroller()->setValue(record);  // the panel moves on, as "Go to" and live reception do
    QCOMPARE(Table()->SelectedRecords(), std::vector<std::int64_t>{record});
    QVERIFY(TopRecord(View()) <= record && record <= BottomRecord(View()));
    QCOMPARE(View()->model()->data(View()->currentIndex().siblingAtColumn(0)).toLongLong(), record);
    CheckFrozenAligned();
    CheckShownFromScrollBar();
  }

  // A click far from the start shows that record on the panel; Ctrl+C and File > Export Records
  // take the selected records, also once the table has scrolled far away from them.
  void ClickAndCopyNearTheFarEnd() {
    Table()->ScrollToRecord(990);
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, RowCentre(995));
    QCOMPARE(Scroller()->value(), 995);
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowCentre(997));
    const std::vector<std::int64_t> chosen = {995, 996, 997};
    QCOMPARE(Table()->SelectedRecords(), chosen);
    QCOMPARE(Table()->SelectedRows(), (std::vector<int>{994, 995, 996}));
    const QString expected =
        QString::fromStdString(veskar1::ShownRowsText(form_->Session().Records(), chosen, "."));
    QTest::keyClick(View(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), expected);
    QApplication::clipboard()->clear();

    Table()->ScrollBar()->setValue(0);  // the window slides back to the start
    QCOMPARE(Table()->Model()->RowOfRecord(995), -1);
    QCOMPARE(Table()->SelectedRecords(), chosen);
    QTest::keyClick(View(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), expected);
    // And back again: the rows are selected in the view as they were.
    Table()->ScrollToRecord(996);
    QVERIFY(View()->selectionModel()->isRowSelected(Table()->Model()->RowOfRecord(996)));
    QVERIFY(!View()->selectionModel()->isRowSelected(Table()->Model()->RowOfRecord(994)));
    // A new click elsewhere forgets the old selection.
    Table()->ScrollBar()->setValue(0);
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, RowCentre(3));
    QCOMPARE(Table()->SelectedRecords(), std::vector<std::int64_t>{3});
    QCOMPARE(Scroller()->value(), 3);
    // Ctrl+A selects every record, not only the rows shown, wherever the window is.
    Table()->ScrollToRecord(500);
    QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier);
    const std::vector<std::int64_t> all = Table()->SelectedRecords();
    QCOMPARE(all.size(), std::size_t{kRecords});
    QCOMPARE(all.front(), 1);
    QCOMPARE(all.back(), kRecords);
  }

  // Ctrl+click adds or removes one row and keeps the rest; Shift+click and Ctrl+Shift+click extend
  // from the last row clicked; in the values and in the frozen number and timestamp columns alike,
  // also with part of the selection outside the rows shown.
  void ClicksWithModifiersSelectAsTablesDo_data() {
    QTest::addColumn<int>("column");
    QTest::newRow("a value") << veskar1::kFirstValueColumn + 3;
    QTest::newRow("the record number") << veskar1::kRecordColumn;
    QTest::newRow("the timestamp") << veskar1::kTimestampColumn;
  }
  void ClicksWithModifiersSelectAsTablesDo() {
    QFETCH(int, column);
    auto click = [&](std::int64_t n, Qt::KeyboardModifiers keys) {
      QTableView* view = column < veskar1::kFirstValueColumn ? Table()->FrozenView() : View();
      const QModelIndex index = view->model()->index(Table()->Model()->RowOfRecord(n), column);
      QTest::mouseClick(view->viewport(), Qt::LeftButton, keys, view->visualRect(index).center());
    };
    using Records = std::vector<std::int64_t>;
    Table()->ScrollToRecord(995);
    click(995, {});
    Table()->ScrollToRecord(5);  // 995 now lies outside the rows shown
    QCOMPARE(Table()->Model()->RowOfRecord(995), -1);
    click(5, Qt::ControlModifier);
    QCOMPARE(Table()->SelectedRecords(), (Records{5, 995}));
    QCOMPARE(Scroller()->value(), 5);  // the panel shows the record clicked
    click(8, Qt::ControlModifier);
    QCOMPARE(Table()->SelectedRecords(), (Records{5, 8, 995}));
    click(5, Qt::ControlModifier);  // a second Ctrl+click removes the row
    QCOMPARE(Table()->SelectedRecords(), (Records{8, 995}));
    click(11, Qt::ControlModifier | Qt::ShiftModifier);  // from the row last clicked, 5
    QCOMPARE(Table()->SelectedRecords(), (Records{5, 6, 7, 8, 9, 10, 11, 995}));
    click(3, {});
    click(6, Qt::ShiftModifier);
    QCOMPARE(Table()->SelectedRecords(), (Records{3, 4, 5, 6}));
    QCOMPARE(Scroller()->value(), 6);
  }

  // No cell is cut: records at the ends of every field's range, and the record number of ten
  // million records, fit their columns whole with the style's margins.
  void CellsAreNeverCut() {
    veskar1::RecordStore store;
    for (double v : {-1e12, 1e12, 0.0}) {
      veskar1::Values values{};
      values.fill(v);
      veskar1::testing::AppendValues(store, values);
    }
    RecordsTable table(store, ",");
    table.Follow(store.RecordCount(), true);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const QTableView* view = table.View();
    const QFontMetrics metrics = view->fontMetrics();
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    auto fits = [&](int column, const QString& text) {
      const int needed = metrics.horizontalAdvance(text) + margins;
      if (needed > view->columnWidth(column)) {
        qWarning() << text << "needs" << needed << "in" << view->columnWidth(column);
        return false;
      }
      return true;
    };
    QVERIFY(fits(veskar1::kRecordColumn, "10000000"));
    for (int row = 0; row < store.RecordCount(); ++row) {
      for (int column = 0; column < veskar1::kTableColumnCount; ++column) {
        QVERIFY(fits(column, view->model()->index(row, column).data().toString()));
      }
    }
  }

  // Records that come in appear at the end of the table, also once it shows a full window.
  void FollowedRecordsAppearAtTheEnd_data() {
    QTest::addColumn<int>("window");
    QTest::newRow("window full before") << kSmallWindow;
    QTest::newRow("window holds them all") << 2000;
  }
  void FollowedRecordsAppearAtTheEnd() {
    QFETCH(int, window);
    Table()->SetWindowRows(window);
    QScrollBar* bar = Table()->ScrollBar();
    const int maximum = bar->maximum();
    form_->Session().AppendRecords(
        [](veskar1::RecordStore& store) { veskar1::testing::FillStore(store, 20); });
    Table()->Follow(kRecords + 20, false);
    QCOMPARE(bar->maximum(), maximum + 20);
    bar->setValue(bar->maximum());
    QCOMPARE(BottomRecord(View()), kRecords + 20);
    CheckFrozenAligned();
  }

  // A store smaller than the window shows row r as record r + 1; growing past the window, the
  // rows stop at its size and the scroll bar reaches the newest record.
  void SmallStoreGrowsPastTheWindow() {
    veskar1::RecordStore store;
    veskar1::testing::FillStore(store, 30);
    RecordsTable table(store, ".", nullptr, kSmallWindow);
    table.Follow(30, true);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QCOMPARE(table.Model()->rowCount(), 30);
    QCOMPARE(table.Model()->RecordOfRow(29), 30);
    veskar1::testing::FillStore(store, 40);
    table.Follow(70, false);
    QCOMPARE(table.Model()->rowCount(), kSmallWindow);
    table.ScrollBar()->setValue(table.ScrollBar()->maximum());
    QCOMPARE(BottomRecord(table.View()), 70);
    QCOMPARE(BottomRecord(table.FrozenView()), 70);
    table.Follow(0, true);  // a new load empties the store
    QCOMPARE(table.Model()->rowCount(), 0);
    QCOMPARE(table.ScrollBar()->maximum(), 0);
  }
};

QTEST_MAIN(RecordsWindowTest)
#include "records_window_test.moc"
