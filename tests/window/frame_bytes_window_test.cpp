// View ▸ Frame Bytes: the hex rows of a known frame, what hovering a byte of two values names, the
// highlight following the value chosen on the chart and by a click on a byte, the window following
// the record shown and letting go of the records when they are emptied.
#include "window/frame_bytes_window.h"

#include <QAction>
#include <QScreen>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTest>
#include <memory>

#include "decoder/catalogue.h"
#include "tests/window/session_records.h"
#include "views/frame_bytes.h"
#include "window/form1.h"
#include "window/qt_convert.h"

using veskar1::window::Form1;
using veskar1::window::FrameBytesWindow;

namespace {

// Record n holds operational mode 'A', boot counter 0x1234 + n, fpe plan load 10 and fpe plan
// modified 3 (byte 36 is 3A), a battery voltage of 7440 mV (10 1D) and a magnetic delta X.
veskar1::Values KnownValues(int n) {
  veskar1::Values v{};
  v[veskar1::kOperationalMode] = 0x41;
  v[veskar1::kBootCounter] = 0x1234 + n;
  v[veskar1::kFpePlanLoad] = 0xA;
  v[veskar1::kFpePlanModified] = 0x30;
  v[veskar1::kBatteryVoltage] = 7440;
  v[veskar1::kMagneticDeltaX] = -1500;
  return v;
}

void FillKnown(veskar1::RecordStore& store) {
  for (int n = 1; n <= 3; ++n) veskar1::testing::AppendValues(store, KnownValues(n));
}

}  // namespace

class FrameBytesWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Form1> form_;

  FrameBytesWindow& Bytes() { return form_->FrameBytes(); }
  // Opens the window as the menu does.
  void OpenFromTheMenu() {
    form_->findChild<QAction*>("MnuViewFrameBytes")->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&Bytes()));
  }

 private slots:
  void init() {
    form_ = std::make_unique<Form1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    veskar1::testing::ShowRecords(*form_, FillKnown);
    form_->Scroller().MoveTo(1);
  }
  void cleanup() { form_.reset(); }

  void MenuItemAndKey() {
    auto* action = form_->findChild<QAction*>("MnuViewFrameBytes");
    QVERIFY(action != nullptr);
    QCOMPARE(action->text().remove('&'), QString("Frame Bytes"));
    QCOMPARE(action->shortcut(), QKeySequence("Ctrl+B"));
    QVERIFY(!Bytes().isVisible());
    QTest::keyClick(form_.get(), Qt::Key_B, Qt::ControlModifier);
    QVERIFY(QTest::qWaitForWindowExposed(&Bytes()));
    QCOMPARE(Bytes().Record(), std::int64_t{1});
  }

  // It opens whole on the screen, at the size its bytes need: it is placed at that size.
  void OpensWholeOnTheScreen() {
    OpenFromTheMenu();
    const QRect screen = Bytes().screen()->availableGeometry();
    QVERIFY2(screen.contains(Bytes().geometry()), qPrintable(QString("%1,%2 %3x%4")
                                                                 .arg(Bytes().x())
                                                                 .arg(Bytes().y())
                                                                 .arg(Bytes().width())
                                                                 .arg(Bytes().height())));
    auto* grid = Bytes().findChild<QTableWidget*>("FrameBytesGrid");
    QVERIFY(Bytes().width() >= grid->width());
  }

  // The grid shows the frame as the core's rows do, from the record's own bytes.
  void HexRowsOfAKnownFrame() {
    OpenFromTheMenu();
    QCOMPARE(Bytes().RowText(0),
             QString("  0  -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --                  "));
    QCOMPARE(Bytes().RowText(1),
             QString(" 16  -- -- 41 35 12 00 00 00 00 00 00 00 00 00 00 00    A5............"));
    QCOMPARE(Bytes().HexCell(36)->text(), QString("3A"));
    QCOMPARE(Bytes().AsciiCell(36)->text(), QString(":"));
    const veskar1::Bytes fields = form_->Session().Records().Fields(1);
    for (int row = 0; row < veskar1::kFrameRows; ++row) {
      QCOMPARE(Bytes().RowText(row), veskar1::window::ToQString(veskar1::HexRowText(fields, row)));
    }
  }

  // Hovering a byte that two values share names both with their bits, on the hex and the ASCII.
  void HoverOfAByteOfTwoValues() {
    OpenFromTheMenu();
    const QString tip = Bytes().HexCell(36)->toolTip();
    QVERIFY2(tip.startsWith("offset 36: 3A = 0011 1010"), qPrintable(tip));
    QVERIFY2(tip.contains("fpe plan load: bits 0-3"), qPrintable(tip));
    QVERIFY2(tip.contains("fpe plan modified: bits 4-7"), qPrintable(tip));
    QCOMPARE(Bytes().AsciiCell(36)->toolTip(), tip);
    QVERIFY2(Bytes().HexCell(42)->toolTip().contains("battery voltage: byte 2 of 2"),
             qPrintable(Bytes().HexCell(42)->toolTip()));
    QVERIFY(Bytes().HexCell(5)->toolTip().contains("not kept"));
  }

  // The value chosen on the chart (or the panel, which chooses through it) has its bytes
  // highlighted, an 8-byte field its unread bytes apart, a flag its bits on the line below.
  void HighlightFollowsTheChosenValue() {
    OpenFromTheMenu();
    form_->Chart().SelectValue(veskar1::kBatteryVoltage);
    QCOMPARE(Bytes().Chosen(), veskar1::kBatteryVoltage);
    for (int offset = 38; offset < 46; ++offset) {
      QCOMPARE(Bytes().Highlighted(offset), offset == 41 || offset == 42);
    }
    QVERIFY(Bytes().AsciiCell(42)->background().color() == FrameBytesWindow::ReadColour());
    QCOMPARE(Bytes().ChosenText(), QString("battery voltage: offsets 41-42, 10 1D"));

    form_->Chart().SelectValue(veskar1::kMagneticDeltaX);
    for (int offset = 77; offset < 85; ++offset) {
      QCOMPARE(Bytes().Highlighted(offset), offset < 81);
      if (offset >= 81) {
        QCOMPARE(Bytes().HexCell(offset)->background().color(), FrameBytesWindow::UnreadColour());
      }
    }
    QVERIFY(!Bytes().Highlighted(41));

    form_->Chart().SelectValue(veskar1::kFpePlanModified);
    QVERIFY(Bytes().Highlighted(36));
    QCOMPARE(Bytes().ChosenText(),
             QString("fpe plan modified: offset 36, bits 4-7 of 3A = [0011] 1010"));

    // A click on a byte chooses its value for the chart; on a byte of two, the other one next.
    QTableWidget* grid = Bytes().findChild<QTableWidget*>("FrameBytesGrid");
    auto click = [&](int offset) {
      const QTableWidgetItem* cell = Bytes().HexCell(offset);
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(cell).center());
    };
    click(42);
    QCOMPARE(form_->Chart().SelectedValue(), veskar1::kBatteryVoltage);
    QCOMPARE(Bytes().Chosen(), veskar1::kBatteryVoltage);
    click(36);
    QCOMPARE(form_->Chart().SelectedValue(), veskar1::kFpePlanLoad);
    QCOMPARE(Bytes().ChosenText(),
             QString("fpe plan load: offset 36, bits 0-3 of 3A = 0011 [1010]"));
    click(36);
    QCOMPARE(form_->Chart().SelectedValue(), veskar1::kFpePlanModified);
  }

  // The window shows the record shown wherever it is chosen, and nothing once the records go.
  void FollowsTheRecordShown() {
    OpenFromTheMenu();
    form_->Chart().SelectValue(veskar1::kBootCounter);
    form_->Scroller().MoveTo(3);
    QCOMPARE(Bytes().Record(), std::int64_t{3});
    QCOMPARE(Bytes().HexCell(19)->text(), QString("37"));
    QVERIFY(Bytes().windowTitle().contains("record 3"));
    QCOMPARE(Bytes().ChosenText(), QString("boot counter: offsets 19-20, 37 12"));
    form_->Scroller().Step(veskar1::StepKey::kLeft);
    QCOMPARE(Bytes().HexCell(19)->text(), QString("36"));
    // Closed, it is filled again as it opens on the record shown then.
    Bytes().close();
    form_->Scroller().MoveTo(1);
    OpenFromTheMenu();
    QCOMPARE(Bytes().HexCell(19)->text(), QString("35"));
    // The records emptied: nothing of them is shown any more.
    form_->Session().StartNewRun();
    QCOMPARE(Bytes().Record(), std::int64_t{0});
    QCOMPARE(Bytes().HexCell(19)->text(), QString());
    QCOMPARE(Bytes().HexCell(19)->toolTip(), QString());
    QCOMPARE(Bytes().ChosenText(), QString());
  }
};

QTEST_MAIN(FrameBytesWindowTest)
#include "frame_bytes_window_test.moc"
