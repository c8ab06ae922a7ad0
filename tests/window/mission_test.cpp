// Tests of the window for a whole mission: the client that grows, arranges itself for a short
// screen and scrolls only on one too small, keyboard steps anywhere in the window, tool tips, the
// records table, "Go to", the time axis with its passes and left-out records, several values on
// the chart and the statistics under it.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "decoder/display_text.h"
#include "export/writers.h"
#include "tests/window/session_records.h"
#include "views/record_table.h"
#include "window/form1.h"
#include "window/records_table.h"
#include "window/trend_chart.h"
#include "window/window_fit.h"

using veskar1::RecordStore;
using veskar1::window::Arrangement;
using veskar1::StepKey;
using veskar1::Values;
using veskar1::ChartForm;
using veskar1::window::Form1;
using veskar1::window::RecordsTable;
using veskar1::window::TrendChart;

// Registers Arrangement with Qt's meta-type system so it can serve as a QTest data column and be
// read back with QFETCH in the arrangement tables below.
Q_DECLARE_METATYPE(veskar1::window::Arrangement)

namespace {

// Two passes an hour and a half apart, 4 records each, value 16 = 100 * pass + record in pass;
// then 2 records under a timestamp without a usable time.
void FillTwoPasses(RecordStore& store) {
  // Ninety minutes apart: 09:41 and 11:11 are 5400 seconds apart, the same gap as between the two
  // x values the time-axis test expects, 1385890860 and 1385896260.
  const char* stamps[] = {"2013-12-01 09:41:00.000 UTC", "2013-12-01 11:11:00.000 UTC"};
  for (int pass = 0; pass < 2; ++pass) {
    store.SetTimestamp(stamps[pass]);
    for (int r = 0; r < 4; ++r) {
      // Zero-initialised, so only values 16 and 17 differ between records. Value 16 runs 100 to
      // 103 in the first pass and 200 to 203 in the second, which gives the minimum, maximum and
      // mean the statistics test expects.
      Values v{};
      v[16] = 100 * (pass + 1) + r;
      v[17] = r;
      veskar1::testing::AppendValues(store, v);
    }
  }
  // Records 9 and 10 have no usable time. The time axis leaves them out, so left_out is 2, but the
  // record axis keeps them, so the statistics of the whole load reach 999.
  store.SetTimestamp("no time");
  for (int r = 0; r < 2; ++r) {
    Values v{};
    v[16] = 999;
    veskar1::testing::AppendValues(store, v);
  }
}

}  // namespace

// Each slot gets its own shown, exposed Form1 from init, and cleanup destroys it. No state is
// carried from one test to the next, and any records come from that slot's own Load calls.
class MissionTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Form1> form_;

  // Looks a control up by object name anywhere under the form. qFatal ends the whole run with the
  // name, rather than letting a renamed control surface later as a null dereference.
  template <typename T>
  T* Find(const QString& name) const {
    T* w = form_->findChild<T*>(name);
    if (w == nullptr) qFatal("no control %s", qPrintable(name));
    return w;
  }
  TrendChart* Chart() const { return Find<TrendChart>("MSChart1"); }
  QScrollBar* Scroller() const { return Find<QScrollBar>("HScroll1"); }
  // The central widget must be a QScrollArea; qobject_cast gives null otherwise. Client then
  // static_casts the area's widget to ElasticClient without a check.
  QScrollArea* ClientArea() const { return qobject_cast<QScrollArea*>(form_->centralWidget()); }
  veskar1::window::ElasticClient* Client() const {
    return static_cast<veskar1::window::ElasticClient*>(ClientArea()->widget());
  }
  // A second Load adds to the records already shown rather than replacing them:
  // TableFollowsTheStore sees 30 rows grow to 45.
  void Load(std::int64_t count) { veskar1::testing::ShowGeneratedRecords(*form_, count); }
  void LoadTwoPasses() { veskar1::testing::ShowRecords(*form_, FillTwoPasses); }

 private slots:
  void init() {
    form_ = std::make_unique<Form1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  // ---- The chart keeps no column of its own ----

  // At 1M records the chart holds only its points; its tool tip reads the store.
  void ChartDrawsFromSummariesWithoutAColumn() {
    // A million records is the scale at which one double per record would already be 8 MB.
    constexpr std::int64_t kCount = 1'000'000;
    Load(kCount);
    // Filled straight from the store for records 1 to kCount, so column[776] is record 777's
    // value, the one the tool tip must show.
    std::vector<double> column(static_cast<std::size_t>(kCount));
    form_->Session().Records().ValueColumn(16, 1, kCount, column.data());
    form_->Chart().SelectValue(16);
    // 256 KiB is about a thirtieth of the 8 MB a full column of doubles would take. The chart can
    // only stay under it by keeping summary points rather than the records.
    QVERIFY2(Chart()->DataBytes() < 256 * 1024, qPrintable(QString::number(Chart()->DataBytes())));
    // The tool tip reads the store.
    QVERIFY(Chart()->ToolTipText(777).contains(
        QString::fromStdString(veskar1::FormatPlainNumber(column[776], "."))));
  }

  // Records that come for a load already shown keep the value the user chose (value 5 leads
  // only after the Open or Reload itself).
  void NewRecordsOfALoadKeepTheChosenValue() {
    Load(100);
    // An Open or Reload puts kValueAfterLoad on the chart. The append below must not do so again.
    QCOMPARE(form_->Chart().SelectedValue(), veskar1::window::kValueAfterLoad);
    form_->Chart().SelectValue(12);
    form_->Session().AppendRecords(
        [](veskar1::RecordStore& store) { veskar1::testing::FillStore(store, 50); });
    // QTRY_COMPARE runs the event loop until the chart has taken in all 150 records, or the
    // timeout is reached.
    QTRY_COMPARE(Chart()->RecordCount(), std::int64_t{150});
    QCOMPARE(form_->Chart().SelectedValue(), 12);
    QCOMPARE(Chart()->ValueIndex(), 12);
  }

  // ---- Fits the screen ----

  void ExtraRoomGoesToTheChart() {
    auto* frame = Find<QGroupBox>("Frame1");
    const QRect group = Find<QGroupBox>("Group_EPS")->geometry();
    const QRect box = Find<QLineEdit>("Text1_16")->geometry();
    const QSize chart = Chart()->size();
    const QRect frame_before = frame->geometry();
    const QPoint scroller = Scroller()->pos();
    const QPoint bars = Find<QCheckBox>("Check1")->pos();
    const QPoint s_button = Find<QPushButton>("Command1")->pos();
    // The window grows by 200 by 150 from its opening size, and all of it is meant to go to the
    // frame and the chart inside it.
    form_->resize(form_->size() + QSize(200, 150));
    QTRY_COMPARE(frame->size(), frame_before.size() + QSize(200, 150));
    QCOMPARE(frame->pos(), frame_before.topLeft());
    QCOMPARE(Chart()->size(), chart + QSize(200, 150));
    // The status line has two thirds of the extra width, the scroller the rest.
    QCOMPARE(Scroller()->pos(), scroller + QPoint(133, 150));
    // Check1 keeps its place against the bottom-right corner, and Command1 only against the bottom
    // edge.
    QCOMPARE(Find<QCheckBox>("Check1")->pos(), bars + QPoint(200, 150));
    QCOMPARE(Find<QPushButton>("Command1")->pos(), s_button + QPoint(0, 150));
    QCOMPARE(Find<QGroupBox>("Group_EPS")->geometry(), group);
    QCOMPARE(Find<QLineEdit>("Text1_16")->geometry(), box);
  }

  void SmallWindowScrollsItsClient() {
    auto* area = qobject_cast<QScrollArea*>(form_->centralWidget());
    QVERIFY(area != nullptr);
    const QSize designed = area->widget()->size();
    // 600 by 500 is smaller than the designed room in both directions, so both scroll bars must
    // get a range.
    form_->resize(600, 500);
    QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
    QVERIFY(area->horizontalScrollBar()->maximum() > 0);
    // The client is not squeezed: every control keeps its designed place and the area scrolls over
    // it.
    QCOMPARE(area->widget()->size(), designed);  // every control keeps its place, and scrolls
    QVERIFY(form_->menuBar()->isVisible());
  }

  // The client's room (the window less its menu bar) in, the arrangement out. The sizes at
  // either side of a row's limit are the window's designed sizes in pixels.
  void ArrangementForTheRoom_data() {
    QTest::addColumn<QSize>("room");
    QTest::addColumn<Arrangement>("arrangement");
    QTest::addColumn<bool>("fits");
    // The rows are grouped around limits one pixel apart. 731 by 815 fits while 731 by 814
    // scrolls, 1254 wide still has the chart beside while 1253 falls back to four columns, and 720
    // high holds four columns while 719 scrolls.
    QTest::newRow("designed size") << QSize(731, 815) << Arrangement::kDesigned << true;
    QTest::newRow("larger, too narrow for the others: designed, grown")
        << QSize(900, 1000) << Arrangement::kDesigned << true;
    QTest::newRow("wide enough for four columns, whose chart is the larger")
        << QSize(1100, 900) << Arrangement::kPanelWide << true;
    QTest::newRow("all three fit, the four columns' chart the largest")
        << QSize(1500, 1100) << Arrangement::kPanelWide << true;
    QTest::newRow("1920 x 1080 maximized: the chart beside, the largest")
        << QSize(1920, 1010) << Arrangement::kChartBeside << true;
    QTest::newRow("a pixel short, too narrow for the others: scrolls")
        << QSize(731, 814) << Arrangement::kDesigned << false;
    QTest::newRow("1366 x 768 maximized: chart beside the panel")
        << QSize(1366, 722) << Arrangement::kChartBeside << true;
    QTest::newRow("just wide enough for a chart 500 wide beside")
        << QSize(1254, 722) << Arrangement::kChartBeside << true;
    QTest::newRow("a pixel narrower: the panel in four columns")
        << QSize(1253, 722) << Arrangement::kPanelWide << true;
    QTest::newRow("1600 x 1200 at 150 %: the panel in four columns")
        << QSize(1066, 738) << Arrangement::kPanelWide << true;
    QTest::newRow("four columns, the chart just 250 high")
        << QSize(1000, 720) << Arrangement::kPanelWide << true;
    QTest::newRow("a pixel lower: scrolls") << QSize(1000, 719) << Arrangement::kDesigned << false;
    QTest::newRow("wide but too short for the panel: scrolls")
        << QSize(1920, 480) << Arrangement::kDesigned << false;
    QTest::newRow("800 x 600: scrolls") << QSize(800, 560) << Arrangement::kDesigned << false;
  }
  void ArrangementForTheRoom() {
    QFETCH(QSize, room);
    QFETCH(Arrangement, arrangement);
    QFETCH(bool, fits);
    // Plan is asked of the room alone, so no window is resized and each row is checked in
    // isolation.
    const veskar1::window::ClientPlan plan = Client()->Plan(room);
    QCOMPARE(plan.arrangement, arrangement);
    QCOMPARE(plan.fits, fits);
  }

  // In each arrangement every part of the window shows whole, apart from the others, without a
  // scroll bar, and the chart keeps its smallest readable size.
  void EverythingShowsWithoutScrolling_data() {
    QTest::addColumn<QSize>("room");
    QTest::addColumn<Arrangement>("arrangement");
    QTest::newRow("1366 x 768") << QSize(1366, 722) << Arrangement::kChartBeside;
    QTest::newRow("chart beside, just wide enough")
        << QSize(1254, 500) << Arrangement::kChartBeside;
    QTest::newRow("1600 x 1200 at 150 %") << QSize(1066, 738) << Arrangement::kPanelWide;
    QTest::newRow("four columns, just high enough") << QSize(1000, 720) << Arrangement::kPanelWide;
    QTest::newRow("1920 x 1080") << QSize(1920, 1010) << Arrangement::kChartBeside;
    QTest::newRow("larger than designed") << QSize(900, 1000) << Arrangement::kDesigned;
  }
  void EverythingShowsWithoutScrolling() {
    QFETCH(QSize, room);
    QFETCH(Arrangement, arrangement);
    Load(50);
    // Measured at the opening size, before the resize, as the distance from the scroller's
    // bottom-right corner to the client's.
    const QPoint scroller_corner =
        QPoint(Client()->width(), Client()->height()) - Scroller()->geometry().bottomRight();
    const int designed_width = Client()->width();
    const int scroller_width = Scroller()->width();
    // The difference between the form and its scroll area is added back, so the client receives
    // exactly the room under test.
    const QSize chrome = form_->size() - ClientArea()->size();  // the menu bar
    form_->resize(room + chrome);
    // Waited for, since the form's new size reaches the client only once the event loop has run
    // the layout.
    QTRY_COMPARE(Client()->size(), room);
    QCOMPARE(Client()->Current(), arrangement);
    QVERIFY(!ClientArea()->horizontalScrollBar()->isVisible());
    QVERIFY(!ClientArea()->verticalScrollBar()->isVisible());
    QList<QWidget*> parts;
    for (QGroupBox* group : form_->findChildren<QGroupBox*>(QRegularExpression("^Group_"))) {
      parts << group;
    }
    // Checking the count keeps a missing or renamed group from silently dropping out of the
    // overlap checks below.
    QCOMPARE(parts.size(), veskar1::kGroupCount);
    for (const char* name : {"Frame1", "Command1", "Text4", "Text2", "HScroll1"}) {
      parts << Find<QWidget>(name);
    }
    const QRect client(QPoint(0, 0), room);
    // Every pair of parts is compared, so each part must be visible, lie wholly inside the client
    // and overlap no other part.
    for (QWidget* a : parts) {
      QVERIFY2(a->isVisible(), qPrintable(a->objectName()));
      QVERIFY2(client.contains(a->geometry()), qPrintable(a->objectName()));
      for (QWidget* b : parts) {
        QVERIFY2(a == b || !a->geometry().intersects(b->geometry()),
                 qPrintable(a->objectName() + " covers " + b->objectName()));
      }
    }
    auto* frame = Find<QGroupBox>("Frame1");
    QVERIFY(frame->rect().contains(Chart()->geometry()));
    // 500 by 250 is the smallest chart still counted as readable. It is also the chart size the
    // arrangement limits above are built around.
    QVERIFY2(Chart()->width() >= 500 && Chart()->height() >= 250,
             qPrintable(QString("%1 x %2").arg(Chart()->width()).arg(Chart()->height())));
    // The scroller takes a third of the width beyond the design, and keeps its designed distance
    // from the client's bottom right corner.
    const int growth = room.width() - designed_width;
    // Integer division splits the growth. For a growth of 635, the status line takes 635 * 2 / 3 =
    // 423 and the scroller 212.
    QCOMPARE(Scroller()->width(), scroller_width + growth - growth * 2 / 3);
    QCOMPARE(QPoint(room.width(), room.height()) - Scroller()->geometry().bottomRight(),
             scroller_corner);
  }

  void OpeningSize_data() {
    QTest::addColumn<QSize>("room");
    QTest::addColumn<QSize>("expected");
    // The designed size is used when the room holds it in both directions, and otherwise the whole
    // room. A room too narrow but tall therefore gets its full 1100 of height.
    QTest::newRow("large screen: designed") << QSize(1904, 1040) << QSize(731, 840);
    QTest::newRow("just large enough: designed") << QSize(731, 840) << QSize(731, 840);
    QTest::newRow("1366 x 768: all the room") << QSize(1350, 728) << QSize(1350, 728);
    QTest::newRow("narrow: all the room") << QSize(700, 1100) << QSize(700, 1100);
  }
  void OpeningSize() {
    QFETCH(QSize, room);
    QFETCH(QSize, expected);
    QCOMPARE(veskar1::window::OpeningSize(QSize(731, 840), room), expected);
  }

  void PlaceInside_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");
    const QMargins frame(4, 30, 4, 4);
    // A 731 x 834 window framed by 4, 30, 4, 4.
    QTest::newRow("large screen: centred, designed size")
        << QRect(0, 0, 1920, 1080) << QRect(594, 136, 731, 834);
    // At 768 high the window shrinks to 768 - 34 = 734, so that the 30-pixel title bar starts at
    // the screen's top edge. x is 313 + 4 = 317.
    QTest::newRow("1366 x 768: full height, title bar on screen")
        << QRect(0, 0, 1366, 768) << QRect(317, 30, 731, 734);
    // Same case with a panel above: y starts at 40 + 30, and the height is 728 - 34 = 694.
    QTest::newRow("panel at the top") << QRect(0, 40, 1366, 728) << QRect(317, 70, 731, 694);
    // At 640 wide the window shrinks to 640 - 8 = 632 and keeps its 4-pixel frame on screen. y is
    // 166 + 30 = 196.
    QTest::newRow("narrow") << QRect(0, 0, 640, 1200) << QRect(4, 196, 632, 834);
  }
  void PlaceInside() {
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    QCOMPARE(veskar1::window::PlaceInside(available, QSize(731, 834), QMargins(4, 30, 4, 4)),
             expected);
  }

  // ---- Small things ----

  void KeysStepAnywhereButInATextField_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    // Every row starts at record 12 of 57. Right and Left step by one, Page Down and Page Up by
    // ten, End and Home go to 57 and 1. In a free text field Right moves the text cursor, so the
    // record stays 12.
    QTest::newRow("right on a value box") << "Text1_16" << int(Qt::Key_Right) << 13;
    QTest::newRow("left on the chart") << "MSChart1" << int(Qt::Key_Left) << 11;
    QTest::newRow("page down on an option") << "Option1_3" << int(Qt::Key_PageDown) << 22;
    QTest::newRow("page up on B") << "Check1" << int(Qt::Key_PageUp) << 2;
    QTest::newRow("end on the scroller") << "HScroll1" << int(Qt::Key_End) << 57;
    QTest::newRow("home on the scroller") << "HScroll1" << int(Qt::Key_Home) << 1;
    QTest::newRow("not in a text field") << "Typing" << int(Qt::Key_Right) << 12;
  }
  void KeysStepAnywhereButInATextField() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, expected);
    // A free text field made for the test. It is a child of the central widget and is deleted with
    // the form in cleanup.
    auto* typing = new QLineEdit(form_->centralWidget());
    typing->setObjectName("Typing");
    typing->show();
    Load(57);
    Scroller()->setValue(12);
    QWidget* target = Find<QWidget>(focus);
    // Strong focus lets controls such as the chart or a check box take keyboard focus, so the key
    // reaches them.
    target->setFocusPolicy(Qt::StrongFocus);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(Scroller()->value(), expected);
    // Value 2, the packet counter, equals the record number in generated records, so the box shows
    // the record that was stepped to.
    QCOMPARE(Find<QLineEdit>("Text1_2")->text(), QString::number(expected));
  }

  void SteppingKeepsInsideTheRecords() {
    Load(5);
    Scroller()->setValue(5);
    // Stepping clamps to the loaded range: Right on the last record stays at 5, and Page Up from 5
    // stops at 1 instead of going to -5.
    form_->Scroller().Step(StepKey::kRight);
    QCOMPARE(Scroller()->value(), 5);
    form_->Scroller().Step(StepKey::kPageUp);
    QCOMPARE(Scroller()->value(), 1);
  }

  void ToolTips_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tip");
    QTest::newRow("B") << "Check1"
                       << "bars / line";
    QTest::newRow("S") << "Command1"
                       << "save a picture of the window";
    QTest::newRow("value with unit") << "Text1_16"
                                     << "battery voltage (mV)";
    QTest::newRow("value without unit") << "Text1_2"
                                        << "packet counter";
    // Record 3's OBC epoch is 1714521600 + 90 s.
    QTest::newRow("OBC epoch as UTC") << "Text1_9"
                                      << "OBC epoch\n2024-05-01 00:01:30 UTC";
    QTest::newRow("caption") << "Label1_16"
                             << "battery voltage (mV)";
  }
  void ToolTips() {
    QFETCH(QString, name);
    QFETCH(QString, tip);
    Load(5);
    // The tips are read while record 3 is shown, since the OBC epoch tip carries that record's
    // time.
    Scroller()->setValue(3);
    QCOMPARE(Find<QWidget>(name)->toolTip(), tip);
  }

  void InfoIsAToolWindowOfTheMainWindow() {
    Find<QAction>("MnuInfo")->trigger();
    auto* info = Find<QWidget>("Info");
    QCOMPARE(info->parentWidget(), form_.get());
    QVERIFY(info->windowFlags() & Qt::Tool);
    QVERIFY(info->isWindow());
  }

  void UptimeShowsWhole() {
    auto* uptime = Find<veskar1::window::ValueBox>("Text3");
    uptime->setText("42692d 08:22:51");
    // The text is a long uptime that must fit the box's width. The cursor at 0 keeps its start in
    // view rather than its end.
    QVERIFY(uptime->Fits("42692d 08:22:51"));
    QCOMPARE(uptime->cursorPosition(), 0);
  }

  void ValueBoxesDoNotOverlap() {
    // Boxes are compared only within one group, since different groups are checked apart by
    // EverythingShowsWithoutScrolling.
    for (QGroupBox* group : form_->findChildren<QGroupBox*>(QRegularExpression("^Group_"))) {
      const auto boxes = group->findChildren<QLineEdit*>(QRegularExpression("^Text1_"));
      for (QLineEdit* a : boxes) {
        for (QLineEdit* b : boxes) {
          if (a != b)
            QVERIFY2(!a->geometry().intersects(b->geometry()), qPrintable(a->objectName()));
        }
      }
    }
  }

  void ClickOnCaptionOrBoxSelects_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("caption") << "Label1_17";
    QTest::newRow("box") << "Text1_17";
  }
  void ClickOnCaptionOrBoxSelects() {
    QFETCH(QString, name);
    Load(20);
    // A click on either the caption or the box selects value 17 three ways: in the chart form, on
    // the radio button and on the chart.
    QTest::mouseClick(Find<QWidget>(name), Qt::LeftButton);
    QCOMPARE(form_->Chart().SelectedValue(), 17);
    QVERIFY(Find<QRadioButton>("Option1_17")->isChecked());
    QCOMPARE(Chart()->ValueIndex(), 17);
  }

  // ---- Records table and Go to ----

  void TableFollowsTheStore() {
    Load(30);
    Find<QAction>("MnuViewTable")->trigger();
    RecordsTable* table = form_->TableView().Table();
    QVERIFY(table != nullptr);
    auto* model = table->Model();
    QCOMPARE(model->rowCount(), 30);
    // Column 0 holds the record number, column 1 the timestamp, and value k sits at column 2 + k.
    // Row 11 is therefore record 12.
    QCOMPARE(model->columnCount(), veskar1::kTableColumnCount);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("Record"));
    QCOMPARE(model->headerData(2 + 16, Qt::Horizontal).toString(), QString("battery voltage\nmV"));
    QCOMPARE(model->data(model->index(11, 0)).toString(), QString("12"));
    QCOMPARE(model->data(model->index(11, 1)).toString(),
             QString::fromStdString(
                 std::string(veskar1::ShownTimestamp(form_->Session().Records().Timestamp(12)))));
    QCOMPARE(model->data(model->index(11, 2 + 2)).toString(), QString("12"));  // packet counter
    Load(15);
    // The model follows the store: the 15 extra records appear as rows without the table being
    // reopened.
    QCOMPARE(model->rowCount(), 45);
  }

  // Every header line fits its column whole; the record number and timestamp stay at the left
  // when the values scroll right, and move up and down with the rows.
  void TableHeadersWholeAndFirstColumnsFrozen() {
    Load(300);
    form_->TableView().Show();
    RecordsTable* table = form_->TableView().Table();
    QVERIFY(QTest::qWaitForWindowExposed(table));
    QTableView* view = table->View();
    const QFontMetrics header(view->horizontalHeader()->font());
    for (int c = 0; c < veskar1::kTableColumnCount; ++c) {
      for (const QString& line : veskar1::window::ColumnHeaderText(c).split('\n')) {
        // Each line of a two-line header is measured on its own, with strict room to spare.
        QVERIFY2(header.horizontalAdvance(line) < view->columnWidth(c), qPrintable(line));
      }
    }
    QTableView* frozen = table->FrozenView();
    // The view is scrolled to the far right and down, so that the frozen columns can only match if
    // they track the view's rows.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    view->verticalScrollBar()->setValue(100);
    QVERIFY(frozen->isVisible());
    QCOMPARE(frozen->geometry().topLeft(), QPoint(view->frameWidth(), view->frameWidth()));
    QCOMPARE(frozen->width(), view->columnWidth(0) + view->columnWidth(1));
    QCOMPARE(frozen->horizontalHeader()->height(), view->horizontalHeader()->height());
    QCOMPARE(frozen->columnAt(1), veskar1::kRecordColumn);
    // The frozen view covers exactly the record and timestamp columns. Just inside its right edge
    // lies the timestamp column, and beyond it the main view shows a value column more than 30
    // columns in.
    QCOMPARE(frozen->columnAt(frozen->width() - 2), veskar1::kTimestampColumn);
    QVERIFY(view->columnAt(frozen->width()) > veskar1::kFirstValueColumn + 30);
    QVERIFY(view->rowAt(0) > 50);
    QCOMPARE(frozen->rowAt(0), view->rowAt(0));
    QCOMPARE(frozen->rowAt(view->viewport()->height() - 1),
             view->rowAt(view->viewport()->height() - 1));
    // A click on a frozen cell selects that record.
    const int row = view->rowAt(0) + 2;
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {},
                      frozen->visualRect(frozen->model()->index(row, 0)).center());
    // Rows count from 0 and records from 1, so the clicked row selects record row + 1.
    QCOMPARE(Scroller()->value(), row + 1);
  }

  void TableRowShowsItsRecordAndScrollerSelectsRow() {
    Load(30);
    form_->TableView().Show();
    QTableView* view = form_->TableView().Table()->View();
    // Row 19 is record 20, both on the scroller and at the chart's marker. The other way, record 7
    // makes row 6 current.
    view->selectRow(19);
    QCOMPARE(Scroller()->value(), 20);
    QCOMPARE(Chart()->MarkerX(), 20.0);
    Scroller()->setValue(7);
    QCOMPARE(view->currentIndex().row(), 6);
  }

  // Ctrl+C copies what the table shows ("nominal", "&hAB"), record number and timestamp first,
  // tab-separated under a header line.
  void CopyGivesTheShownRows() {
    Load(30);
    form_->TableView().Show();
    QTableView* view = form_->TableView().Table()->View();
    view->selectRow(4);
    // Rows 4 and 2 are selected in that order. The copy holds records 3 and 5 in record order,
    // matching the expected rows.
    view->selectionModel()->select(view->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const std::int64_t rows[] = {3, 5};
    const QString copied = QApplication::clipboard()->text();
    QCOMPARE(copied,
             QString::fromStdString(veskar1::ShownRowsText(form_->Session().Records(), rows, ".")));
    // The copy uses Windows line ends, so it is split on "\r\n".
    const QStringList lines = copied.split("\r\n");
    QVERIFY2(lines[0].startsWith("Record\tTimestamp\toperational mode\t"), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith("3\t2024-05-01 00:00:01.000 UTC\tnominal\t17\t3\t"),
             qPrintable(lines[1]));
    QVERIFY2(lines[1].contains("\t&hAB\t"), qPrintable(lines[1]));
  }

  void GoTo_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("status");
    QTest::newRow("number") << "25" << 25 << "";
    QTest::newRow("hash number") << "#7" << 7 << "";
    // A timestamp a minute for 10 records: 00:02 is record 21's.
    QTest::newRow("time") << "2024-05-01 00:02" << 21 << "";
    QTest::newRow("time between stamps") << "2024-05-01 00:01:30" << 21 << "";
    // Text that reads as no record, or as a time after the last record, leaves the scroller on
    // record 3 and puts a message in the status line. The test only checks that the message is
    // there, not its text.
    QTest::newRow("rubbish") << "tomorrow" << 3 << "?";
    QTest::newRow("after the last") << "2030-01-01" << 3 << "?";
  }
  void GoTo() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    QFETCH(QString, status);
    Load(40);
    Scroller()->setValue(3);
    // The status line is cleared first, so its emptiness afterwards reflects this GoTo alone.
    form_->SetStatus("");
    QCOMPARE(form_->Scroller().GoToText(text), status.isEmpty());
    QCOMPARE(Scroller()->value(), expected);
    QCOMPARE(Find<QLineEdit>("Text4")->text().isEmpty(), status.isEmpty());
  }

  // ---- Time axis ----

  void TimeAxisKeepsPassesApartAndLeavesUntimedOut() {
    LoadTwoPasses();
    form_->Chart().SelectValue(16);
    QVERIFY(!form_->Chart().TimeAxisShown());
    QVERIFY(!Chart()->TimeAxisShown());
    Find<QAction>("MnuViewTimeAxis")->trigger();
    QVERIFY(Chart()->TimeAxisShown());
    QVERIFY(qSharedPointerDynamicCast<QCPAxisTickerDateTime>(Chart()->xAxis->ticker()));
    const veskar1::ChartPoints& points = Chart()->SeriesPoints(0);
    // A new line starts wherever the gap between timestamps breaks the series, which gives one
    // line per pass.
    QCOMPARE(points.starts.size(), std::size_t{2});  // two passes, two lines
    QCOMPARE(points.left_out, std::int64_t{2});
    // A pass under one timestamp stands at one x: its lowest and highest value there.
    QCOMPARE(points.x, (std::vector<double>{1385890860, 1385890860, 1385896260, 1385896260}));
    // Each pass collapses to two points at its timestamp, its minimum and its maximum: 100 and
    // 103, then 200 and 203.
    QCOMPARE(points.y, (std::vector<double>{100, 103, 200, 203}));
    QVERIFY(form_->Chart().StatisticsText().startsWith("2 records without a usable time left out"));
    // The marker follows the record in both axes.
    Scroller()->setValue(5);
    // Record 5 stands at the second pass's time on the time axis, and at x = 5 on the record axis.
    QCOMPARE(Chart()->MarkerX(), 1385896260.0);
    form_->Chart().SetTimeAxis(false);
    QCOMPARE(Chart()->MarkerX(), 5.0);
    QVERIFY(!form_->Chart().StatisticsText().contains("left out"));
  }

  // The time axis's labels follow the span shown: dates over a week, minutes over an hour,
  // seconds over a minute; never the same text side by side.
  void TimeTicksAdaptToTheSpan_data() {
    QTest::addColumn<double>("span");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("a week") << 7.0 * 86400 << R"(\d\d-\d\d\n(\d{4}|\d\d:\d\d))";
    QTest::newRow("an hour") << 3600.0 << R"(\d\d:\d\d)";
    QTest::newRow("a minute") << 60.0 << R"(\d\d:\d\d:\d\d)";
  }
  void TimeTicksAdaptToTheSpan() {
    QFETCH(double, span);
    QFETCH(QString, pattern);
    // At ten records a minute, 100000 records span 10000 minutes, close to 6.9 days, so a
    // week-wide span is about the whole load.
    Load(100000);  // ten records a minute: some 7 days
    form_->Chart().SetTimeAxis(true);
    const QCPRange all = Chart()->VisibleRange();
    // Centring the span keeps it inside the loaded time for all three rows.
    Chart()->xAxis->setRange(all.center() - span / 2, all.center() + span / 2);
    const QMap<double, QString> ticks = Chart()->TickLabels();
    QVERIFY(ticks.size() >= 3);
    const QRegularExpression form(QRegularExpression::anchoredPattern(pattern));
    QString before;
    for (const QString& label : ticks) {
      // Empty labels are skipped. Each non-empty label must match the span's form and differ from
      // the one before it.
      if (label.isEmpty()) continue;
      QVERIFY2(form.match(label).hasMatch(), qPrintable(label));
      QVERIFY2(label != before, qPrintable(label));
      before = label;
    }
  }

  void ClickOnTheTimeAxisMovesToTheRecord() {
    LoadTwoPasses();
    form_->Chart().SetTimeAxis(true);
    const double x = 1385896260.0;  // record 5, the second pass's first
    // The pixel of record 5's time, taken halfway down the plot area.
    const QPoint at(static_cast<int>(Chart()->xAxis->coordToPixel(x)),
                    Chart()->axisRect()->center().y());
    QCOMPARE(Chart()->RecordAt(at), std::int64_t{5});
    QTest::mouseClick(Chart(), Qt::LeftButton, {}, at);
    QCOMPARE(Scroller()->value(), 5);
  }

  // ---- Several values ----

  void CtrlClickComparesUpToFour() {
    Load(100);
    form_->Chart().SelectValue(16);
    // Value 16 is already charted, so the three Ctrl-clicks bring the chart to four values.
    // Option1_2 would be a fifth and is not added.
    for (const char* name : {"Option1_17", "Label1_28", "Text1_37", "Option1_2"}) {
      QTest::mouseClick(Find<QWidget>(name), Qt::LeftButton, Qt::ControlModifier);
    }
    QCOMPARE(form_->Chart().ChartedValues(), (std::vector<int>{16, 17, 28, 37}));
    QCOMPARE(Chart()->SeriesCount(), 4);
    QVERIFY(Chart()->legend->visible());
    QCOMPARE(Chart()->SeriesAxis(1)->label(), QString("system current (mA)"));
    // The radio buttons keep marking the primary value, 16, while others are compared.
    QVERIFY(Find<QRadioButton>("Option1_16")->isChecked());
    QVERIFY(!Find<QRadioButton>("Option1_17")->isChecked());
    QCOMPARE(form_->Chart().StatisticsText().count("mean"), 4);
    // A plain click selects one value and leaves the comparison.
    QTest::mouseClick(Find<QWidget>("Label1_28"), Qt::LeftButton);
    QCOMPARE(form_->Chart().ChartedValues(), std::vector<int>{28});
    QCOMPARE(Chart()->SeriesCount(), 1);
    QVERIFY(!Chart()->legend->visible());
  }

  void StatisticsOfTheVisibleRange() {
    LoadTwoPasses();
    form_->Chart().SelectValue(16);
    // Over all ten records: (406 + 806 + 2 * 999) / 10 = 321.
    QCOMPARE(form_->Chart().StatisticsText(),
             QString("battery voltage: min 100  max 999  mean 321"));
    // Records 1 to 5 lie in this range: (406 + 200) / 5 = 121.2, and the 999s drop out of the
    // maximum.
    Chart()->xAxis->setRange(0.5, 5.5);  // the first pass and the second's first record
    QCOMPARE(form_->Chart().StatisticsText(),
             QString("battery voltage: min 100  max 200  mean 121.2"));
    QCOMPARE(Find<QLabel>("ChartStatistics")->text(), form_->Chart().StatisticsText());
  }
};

// QTEST_MAIN creates the QApplication and runs every private slot, with init before and cleanup
// after each.
QTEST_MAIN(MissionTest)
#include "mission_test.moc"
