// Tests of the main window: captions and units, the record view, the scroller, the selection
// across groups, the chart caption and form, chart labels, binning, mouse use and Exit.
#include "window/form1.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "decoder/display_text.h"
#include "tests/window/session_records.h"
#include "views/mission_views.h"
#include "window/chart_view.h"
#include "window/status_line.h"
#include "window/trend_chart.h"
#include "window/twips.h"

using veskar1::ChartForm;
using veskar1::Values;
using veskar1::window::Form1;
using veskar1::window::TrendChart;

namespace {

// SelectionAcrossGroups expects this colour as the base of the selected value's box only; every
// other box must be white.
const QColor kHighlight(204, 228, 255);  // the selected value's pale blue

// A record whose values are all 0 except the one under test.
Values ValuesWith(int index, double value) {
  // Value-initialisation zeroes every entry. So ValuesWith(16, 7400.0), the "plain" row, gives a
  // record whose box 16 shows 7400 and whose other values are all 0.
  Values v{};
  v[index] = value;
  return v;
}

}  // namespace

// init gives each slot a fresh, shown window and cleanup destroys it, so no selection, records or
// options carry from one test to the next.
class Form1Test : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Form1> form_;

  // Looks a control up by object name. A missing name stops the whole run with qFatal instead of
  // returning null into a later dereference.
  template <typename T>
  T* Find(const QString& name) const {
    T* w = form_->findChild<T*>(name);
    if (w == nullptr) qFatal("no control %s", qPrintable(name));
    return w;
  }
  // Box(16), for example, is the line edit named "Text1_16".
  QLineEdit* Box(int i) const { return Find<QLineEdit>(QString("Text1_%1").arg(i)); }
  TrendChart* Chart() const { return Find<TrendChart>("MSChart1"); }
  // Appends generated records to what the window already holds; LoadKeepsScrollerPosition loads
  // 20, then 10, and sees 30.
  void Load(std::int64_t count) { veskar1::testing::ShowGeneratedRecords(*form_, count); }

 private slots:
  // Waiting until the window is exposed means the geometry, visibility and font-fitting checks see
  // the laid-out window.
  void init() {
    form_ = std::make_unique<Form1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void WindowFrame() {
    QCOMPARE(form_->windowTitle(), QString("VESKAR-1 Telemetry Decoder (N0CALL)"));
    // Resizable, and at the designed size the client has its designed size.
    QVERIFY(form_->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(!form_->windowIcon().isNull());
    QCOMPARE(form_->centralWidget()->size(), QSize(731, 815));
  }

  void MenuItems_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::newRow("open") << "MenuFileOpen"
                          << "Open" << QKeySequence("Ctrl+O");
    QTest::newRow("exit") << "MenuFileExit"
                          << "Exit" << QKeySequence("Ctrl+Q");
    QTest::newRow("csv") << "WriteCSVFile"
                         << "Write CSV File" << QKeySequence();
    QTest::newRow("tlm") << "WriteTLMFile"
                         << "Write TLM File" << QKeySequence();
    QTest::newRow("mag") << "MnuWriteMagFile"
                         << "Write Mag File" << QKeySequence();
    QTest::newRow("info") << "MnuInfo"
                          << "Info" << QKeySequence();
  }
  // The '&' is removed so the mnemonic marker does not count. An empty QKeySequence in a row means
  // the item must have no shortcut.
  void MenuItems() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QKeySequence, shortcut);
    auto* action = Find<QAction>(name);
    QCOMPARE(action->text().remove('&'), text);
    QCOMPARE(action->shortcut(), shortcut);
  }

  void Menus() {
    QCOMPARE(Find<QMenu>("MnuFile")->title().remove('&'), QString("File"));
    QCOMPARE(Find<QMenu>("MnuSettings")->title().remove('&'), QString("TLM File"));
  }

  // Alt and a letter reach one item only: in the menu bar and in every menu and submenu, no two
  // items share a mnemonic.
  void MnemonicsUniqueInEachMenu() {
    // The letter after a single '&' ("&&" is a literal ampersand), lower-cased; none without.
    auto mnemonic = [](const QString& text) -> QChar {
      // Stops one short of the end because a final '&' has no letter after it. For "&&", the extra
      // ++i skips the second '&'. So "Save && &Quit" passes the pair at index 5 and returns 'q'
      // from index 9.
      for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] != '&') return text[i + 1].toLower();
        ++i;
      }
      return {};
    };
    QStringList clashes;
    // This is a std::function so it can call itself for submenus. Each call has its own map, so
    // equal letters in different menus do not clash. A submenu's title is checked among its
    // parent's items, and its own items in a new map.
    std::function<void(const QString&, const QList<QAction*>&)> check =
        [&](const QString& where, const QList<QAction*>& actions) {
          QMap<QChar, QString> taken;
          for (QAction* action : actions) {
            if (action->isSeparator()) continue;
            const QString text = action->menu() ? action->menu()->title() : action->text();
            if (const QChar key = mnemonic(text); !key.isNull()) {
              if (taken.contains(key)) {
                clashes << QString("%1: \"%2\" and \"%3\" share Alt+%4")
                               .arg(where, taken[key], text, key);
              }
              // The latest text replaces the earlier one, so a third item with the same letter is
              // reported against the second.
              taken[key] = text;
            }
            if (action->menu()) check(action->menu()->title(), action->menu()->actions());
          }
        };
    const QList<QAction*> bar = form_->menuBar()->actions();
    // Requires a populated menu bar, so an empty walk cannot pass the test trivially.
    QVERIFY(bar.size() >= 4);
    check("the menu bar", bar);
    QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join("; ")));
  }

  // A note on a gesture that did nothing gives way by itself; a report stays until the next.
  void NotesGiveWayReportsStay() {
    Load(10);
    auto* status = Find<veskar1::window::StatusLine>("Text4");
    // A 50 ms note keeps the test short. The fade must happen within 20 lifetimes, that is 1 s.
    constexpr int kShortNoteMs = 50;
    status->SetNoteMs(kShortNoteMs);
    // Asks to compare kMaxCharted + 1 values (16 through 16 + kMaxCharted). That is one more than
    // the chart takes, so the last request leaves the note.
    for (int i = 16; i <= 16 + veskar1::kMaxCharted; ++i) form_->Chart().CompareValue(i);
    QVERIFY2(status->text().contains("at most 4 values share the chart"),
             qPrintable(status->text()));
    QTRY_VERIFY_WITH_TIMEOUT(!status->text().contains("at most"), 20 * kShortNoteMs);
    // A report replaces a note at once and does not fade.
    form_->Chart().CompareValue(30);
    QVERIFY(status->text().contains("at most"));
    form_->SetStatus("t.csv written");
    // Four note lifetimes would have cleared a note, so the report still being there shows that
    // reports do not fade.
    QTest::qWait(4 * kShortNoteMs);
    QVERIFY2(status->text().contains("t.csv written"), qPrintable(status->text()));
  }

  void CaptionsAfterStart_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("unit_shown");
    QTest::newRow("0 mode") << 0 << "operational mode "
                            << "" << false;
    QTest::newRow("16 battery") << 16 << "battery voltage   "
                                << "mV" << true;
    QTest::newRow("5 valid cmd") << 5 << "valid cmd counter"
                                 << "" << false;
    QTest::newRow("32 flight plan") << 32 << "flight plan status"
                                    << "" << false;
    QTest::newRow("52 payload B") << 52 << "payload status B  "
                                  << "rec" << true;
  }
  // Runs on the just-opened window: no records, so every box is empty and the scroller is
  // disabled. Comparing the size as well as the text makes the padding blanks count; "battery
  // voltage   " is 15 letters and 3 blanks.
  void CaptionsAfterStart() {
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(QString, unit);
    QFETCH(bool, unit_shown);
    const QString n = QString::number(index);
    QCOMPARE(Find<QLabel>("Label1_" + n)->text(), caption);
    QCOMPARE(Find<QLabel>("Label1_" + n)->text().size(), caption.size());
    QCOMPARE(Find<QLabel>("Label2_" + n)->text(), unit);
    QCOMPARE(Find<QLabel>("Label2_" + n)->isVisible(), unit_shown);
    QVERIFY(Box(index)->text().isEmpty());
    QVERIFY(!Find<QScrollBar>("HScroll1")->isEnabled());
  }

  // The text is measured trimmed, so the padding blanks kept by CaptionsAfterStart do not count
  // against the label's width.
  void CaptionsFitTheirLabels() {
    for (int i = 0; i < veskar1::kValueCount; ++i) {
      auto* label = Find<QLabel>(QString("Label1_%1").arg(i));
      QVERIFY2(label->fontMetrics().horizontalAdvance(label->text().trimmed()) <= label->width(),
               qPrintable(QString("%1: %2 px in %3 px at %4 pt")
                              .arg(label->text())
                              .arg(label->fontMetrics().horizontalAdvance(label->text().trimmed()))
                              .arg(label->width())
                              .arg(label->font().pointSizeF())));
    }
  }

  void BarCheckBoxShowsItsText() {
    auto* check = Find<QCheckBox>("Check1");
    // A size hint within the width means the text is not cut. The geometry inside the parent's
    // rect means the container does not clip the box.
    QVERIFY(check->sizeHint().width() <= check->width());
    QVERIFY(check->parentWidget()->rect().contains(check->geometry()));
  }

  // The record counter shows its whole text, for every count a log can hold; the largest counts
  // go through the same fitting as the window's own, without filling gigabytes of records.
  void RecordCounterFits_data() {
    // Rows with loaded true go through Load, which leaves record 1 shown ("#0 / 0" when empty).
    // The others call ShowFitted on PositionText(count, count) directly, so ten million records
    // never have to exist.
    QTest::addColumn<qint64>("count");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("text");
    QTest::newRow("no records") << qint64{0} << true << "#0 / 0";
    QTest::newRow("130 records") << qint64{130} << true << "#1 / 130";
    QTest::newRow("130 records, last shown") << qint64{130} << false << "#130 / 130";
    QTest::newRow("1,000,000 records") << qint64{1000000} << false << "#1000000 / 1000000";
    QTest::newRow("10,000,000 records") << qint64{10000000} << false << "#10000000 / 10000000";
  }
  void RecordCounterFits() {
    QFETCH(qint64, count);
    QFETCH(bool, loaded);
    QFETCH(QString, text);
    auto* counter = Find<QLineEdit>("Text2");
    if (loaded) {
      Load(count);
    } else {
      veskar1::window::ShowFitted(counter, veskar1::window::PositionText(count, count),
                                  form_->font());
    }
    QCOMPARE(counter->text(), text);
    const int advance = counter->fontMetrics().horizontalAdvance(text);
    QVERIFY2(
        advance <= counter->contentsRect().width(),
        qPrintable(QString("%1 px in %2 px").arg(advance).arg(counter->contentsRect().width())));
    // Still readable, and beside its neighbours rather than over them.
    QVERIFY(counter->font().pointSizeF() >= 6);
    // Fitting may not widen or move the box: its right edge stays at Px(8400 + 975). So a long
    // count has to fit within the same width, with the font kept at 6 pt or more.
    QCOMPARE(counter->geometry().right() + 1, veskar1::window::Px(8400 + 975));  // as designed
    QVERIFY(!counter->geometry().intersects(Find<QLineEdit>("Text4")->geometry()));
  }

  void ShowRecord_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("point");  // the decimal point main.cpp gives the window
    QTest::newRow("mode nominal") << 0 << 4.0 << "nominal"
                                  << "";
    QTest::newRow("mode unlisted shows number") << 0 << 7.0 << "7"
                                                << "";
    QTest::newRow("hash hex") << 4 << 171.0 << "&hAB"
                              << "";
    QTest::newRow("flag true") << 11 << 80.0 << "True"
                               << "";
    QTest::newRow("flag false") << 10 << 0.0 << "False"
                                << "";
    QTest::newRow("power point") << 14 << 2.0 << "SW settable"
                                 << "";
    QTest::newRow("negative two decimals") << 28 << -101.55 << "-101.55"
                                           << ".";
    QTest::newRow("decimal comma") << 28 << -101.55 << "-101,55"
                                   << ",";
    QTest::newRow("two decimals padded") << 41 << 39.5 << "39.50"
                                         << ".";
    QTest::newRow("padded with a comma") << 41 << 39.5 << "39,50"
                                         << ",";
    QTest::newRow("flight plan") << 32 << 5.0 << "err invalid time"
                                 << "";
    QTest::newRow("adcs mode") << 35 << 2.0 << "detumbling"
                               << "";
    QTest::newRow("magnetometer") << 36 << 1.0 << "OBC"
                                  << "";
    QTest::newRow("plain") << 16 << 7400.0 << "7400"
                           << "";
    QTest::newRow("epoch fits") << 9 << 4294967295.0 << "4294967295"
                                << "";
    QTest::newRow("magnetic field fits") << 37 << -65536.0 << "-65536"
                                         << "";
  }
  void ShowRecord() {
    QFETCH(int, index);
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(QString, point);
    // An empty point keeps the window from init. Otherwise the window is replaced by one built
    // with that decimal point, so -101.55 shows as "-101,55" with ",". The reassignment destroys
    // the old window.
    if (!point.isEmpty()) {
      veskar1::window::WindowOptions options;
      options.decimal_point = point.toStdString();
      form_ = std::make_unique<Form1>(options);
      form_->show();
    }
    // The callback fills the store and the window then shows it. The single record appended is the
    // one the panel shows.
    veskar1::testing::ShowRecords(*form_, [&](veskar1::RecordStore& store) {
      veskar1::testing::AppendValues(store, ValuesWith(index, value));
    });
    QCOMPARE(Box(index)->text(), text);
    // The boxes named Text1_ are cast to ValueBox to ask whether the text fits uncut, for example
    // all ten digits of 4294967295 in box 9.
    auto* box = static_cast<veskar1::window::ValueBox*>(Box(index));
    QVERIFY2(box->Fits(text), "the value box cuts its text");
  }

  void Uptime_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0d 00:00:00";
    QTest::newRow("minute") << 60.0 << "0d 00:01:00";
    QTest::newRow("day") << 86400.0 << "1d 00:00:00";
    QTest::newRow("mixed") << 90061.0 << "1d 01:01:01";
  }
  // Value 3 holds seconds, shown in Text3 as days and h:m:s. 90061 = 86400 + 3600 + 60 + 1 gives
  // "1d 01:01:01".
  void Uptime() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    veskar1::testing::ShowRecords(*form_, [&](veskar1::RecordStore& store) {
      veskar1::testing::AppendValues(store, ValuesWith(3, seconds));
    });
    QCOMPARE(Find<QLineEdit>("Text3")->text(), text);
  }

  // Record 1 carries the timestamp and record 2 an empty one. Label5 shows record 1's timestamp
  // without the leading tab. Moving to record 2 empties the label, and its mode 3 shows as "safe".
  void TimestampAndEmptyTimestamp() {
    veskar1::testing::ShowRecords(*form_, [](veskar1::RecordStore& store) {
      // As the reader keeps a text timestamp: led by the KISS command byte, a tab.
      store.SetTimestamp("\t2024-05-01 12:34:56.000 UTC");
      veskar1::testing::AppendValues(store, ValuesWith(0, 4));
      store.SetTimestamp("");
      veskar1::testing::AppendValues(store, ValuesWith(0, 3));
    });
    QCOMPARE(Find<QLabel>("Label5")->text(), QString("2024-05-01 12:34:56.000 UTC"));
    Find<QScrollBar>("HScroll1")->setValue(2);
    QCOMPARE(Find<QLabel>("Label5")->text(), QString());
    QCOMPARE(Box(0)->text(), QString("safe"));
  }

  // With three records, record numbers 4 and 0 are out of range. Box 2 must keep record 2's text
  // rather than change or clear.
  void ViewShowsOnlyLoadedRecords() {
    Load(3);
    form_->Panel().ShowRecord(2);
    const QString before = Box(2)->text();
    form_->Panel().ShowRecord(4);
    form_->Panel().ShowRecord(0);
    QCOMPARE(Box(2)->text(), before);
  }

  // With 57 records a page is 10 (1 → 11, 30 → 20). End goes to 57, Home to 1, and Right at 57
  // stays put.
  void ScrollerKeys_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("right") << 1 << int(Qt::Key_Right) << 2;
    QTest::newRow("left") << 12 << int(Qt::Key_Left) << 11;
    QTest::newRow("page down") << 1 << int(Qt::Key_PageDown) << 11;
    QTest::newRow("page up") << 30 << int(Qt::Key_PageUp) << 20;
    QTest::newRow("end") << 1 << int(Qt::Key_End) << 57;
    QTest::newRow("home") << 40 << int(Qt::Key_Home) << 1;
    QTest::newRow("right at end") << 57 << int(Qt::Key_Right) << 57;
  }
  void ScrollerKeys() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    Load(57);
    auto* scroller = Find<QScrollBar>("HScroll1");
    QVERIFY(scroller->isEnabled());
    scroller->setValue(start);
    scroller->setFocus();
    QTest::keyClick(scroller, Qt::Key(key));
    QCOMPARE(scroller->value(), expected);
    QCOMPARE(Find<QLineEdit>("Text2")->text(), QString("#%1 / 57").arg(expected));
    // Value 2 of a generated record is its number: the panel follows the scroller.
    QCOMPARE(Box(2)->text(), QString::number(expected));
  }

  // Adding 10 records to 20 keeps record 12 shown, with the count now 30. Value 5 stays the
  // chart's choice, captioned in Frame1.
  void LoadKeepsScrollerPosition() {
    Load(20);
    Find<QScrollBar>("HScroll1")->setValue(12);
    Load(10);
    QCOMPARE(Find<QLineEdit>("Text2")->text(), QString("#12 / 30"));
    QCOMPARE(form_->Chart().SelectedValue(), 5);
    QCOMPARE(Find<QGroupBox>("Frame1")->title(), QString("valid cmd counter"));
  }

  // The radio buttons sit in separate group boxes, yet choosing 7 after 20 must leave only 7
  // checked and only box 7 highlighted, over all kValueCount values.
  void SelectionAcrossGroups() {
    Load(5);
    QTest::mouseClick(Find<QRadioButton>("Option1_20"), Qt::LeftButton);
    QCOMPARE(form_->Chart().SelectedValue(), 20);
    QTest::mouseClick(Find<QRadioButton>("Option1_7"), Qt::LeftButton);
    QCOMPARE(form_->Chart().SelectedValue(), 7);
    for (int i = 0; i < veskar1::kValueCount; ++i) {
      const bool selected = i == 7;
      QCOMPARE(Find<QRadioButton>(QString("Option1_%1").arg(i))->isChecked(), selected);
      QCOMPARE(Box(i)->palette().color(QPalette::Base), selected ? kHighlight : QColor(Qt::white));
    }
    QCOMPARE(Chart()->ValueIndex(), 7);
  }

  void Frame1Caption_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::newRow("no unit keeps trailing blank") << 0 << "operational mode ";
    QTest::newRow("unit after trailing blanks") << 16 << "battery voltage    (mV)";
    QTest::newRow("temperature") << 28 << "antenna 0 temp     (C)";
    QTest::newRow("rec") << 52 << "payload status B   (rec)";
  }
  // With a unit, the title is the padded caption, a blank and the unit in brackets: "battery
  // voltage   " becomes "battery voltage    (mV)". Without a unit, the caption is kept as it is,
  // trailing blank included.
  void Frame1Caption() {
    QFETCH(int, index);
    QFETCH(QString, caption);
    form_->Chart().SelectValue(index);
    QCOMPARE(Find<QGroupBox>("Frame1")->title(), caption);
  }

  // Bars are the default, with series setting 1; the line uses 100. plottable(0) is the bars and
  // graph(0) the line. Only one is visible at a time, and switching keeps value 16 and all 50
  // points.
  void BarLineSwitch() {
    Load(50);
    form_->Chart().SelectValue(16);
    auto* check = Find<QCheckBox>("Check1");
    QVERIFY(check->isChecked());
    QCOMPARE(Chart()->Form(), ChartForm::kBars);
    QCOMPARE(Chart()->SeriesSetting(), 1.0f);
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(Chart()->Form(), ChartForm::kLine);
    QCOMPARE(Chart()->SeriesSetting(), 100.0f);
    QVERIFY(Chart()->graph(0)->visible());
    QVERIFY(!Chart()->plottable(0)->visible());  // the bars
    QCOMPARE(Chart()->ValueIndex(), 16);
    QCOMPARE(Chart()->graph(0)->dataCount(), 50);
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(Chart()->Form(), ChartForm::kBars);
    QCOMPARE(Chart()->SeriesSetting(), 1.0f);
    QVERIFY(Chart()->plottable(0)->visible());
    QVERIFY(!Chart()->graph(0)->visible());
  }

  void ChartLabels_data() {
    QTest::addColumn<QString>("timestamp");
    QTest::addColumn<QString>("label");
    QTest::newRow("time of day") << "2024-05-01 12:34:56.000 UTC"
                                 << "12:34";
    QTest::newRow("empty gives number") << ""
                                        << "3";
    QTest::newRow("short prefix gives number") << "12:00 UTC"
                                               << "3";
    QTest::newRow("no UTC gives number") << "2024-05-01 12:34:56"
                                         << "3";
  }
  // FillStore adds two records and the third carries the timestamp, so key 3 is the label under
  // test. Only a full date-time ending in " UTC" gives hh:mm ("12:34"); anything shorter or
  // without UTC gives the record number.
  void ChartLabels() {
    QFETCH(QString, timestamp);
    QFETCH(QString, label);
    veskar1::testing::ShowRecords(*form_, [&](veskar1::RecordStore& store) {
      veskar1::testing::FillStore(store, 2);
      store.SetTimestamp(timestamp.toStdString());
      veskar1::testing::AppendValues(store, ValuesWith(5, 9));
    });
    const auto ticks = Chart()->TickLabels();
    QCOMPARE(ticks.size(), 3);  // few records: every one is labelled
    QCOMPARE(ticks.value(3), label);
  }

  void ManyRecordsGetTenToTwentyLabels() {
    // With 100000 records, labels are thinned to between 10 and 20 rather than one per record.
    Load(100000);
    const int count = Chart()->TickLabels().size();
    QVERIFY2(count >= 10 && count <= 20, qPrintable(QString::number(count)));
  }

  void BinningKeepsEveryExtreme_data() {
    QTest::addColumn<bool>("bars");
    QTest::newRow("bars") << true;
    QTest::newRow("line") << false;
  }
  // The check box is set before loading, to choose bars or line. Among 100000 values of 10, record
  // 54321 holds 1e6 and record 777 holds -5. Binning must reduce the points to about two per pixel
  // column, plus 4, yet keep both extremes.
  void BinningKeepsEveryExtreme() {
    QFETCH(bool, bars);
    Find<QCheckBox>("Check1")->setChecked(bars);
    veskar1::testing::ShowRecords(*form_, [](veskar1::RecordStore& store) {
      for (std::int64_t n = 1; n <= 100000; ++n) {
        Values v;
        veskar1::testing::GeneratedValues(n, v);
        v[37] = n == 54321 ? 1e6 : n == 777 ? -5 : 10;
        veskar1::testing::AppendValues(store, v);
      }
    });
    form_->Chart().SelectValue(37);
    const auto& points = Chart()->Points();
    QVERIFY(points.bin_rows > 1);
    QVERIFY(points.x.size() <= 2 * static_cast<std::size_t>(Chart()->axisRect()->width()) + 4);
    QCOMPARE(*std::max_element(points.y.begin(), points.y.end()), 1e6);
    QCOMPARE(*std::min_element(points.y.begin(), points.y.end()), -5.0);
  }

  // RecordAt maps the axis-centre pixel to a record. Clicking there must move the scroller to that
  // same record, whose tooltip begins with "#" and its number.
  void ClickMovesScroller() {
    Load(40);
    TrendChart* chart = Chart();
    const QPoint at = chart->axisRect()->rect().center();
    const std::int64_t n = chart->RecordAt(at);
    QVERIFY(n >= 1 && n <= 40);
    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(Find<QScrollBar>("HScroll1")->value(), static_cast<int>(n));
    QVERIFY(chart->ToolTipText(n).startsWith(QString("#%1").arg(n)));
  }

  // An angle delta of 600 is five wheel notches and must zoom in. The range must stay within half
  // a record past each end (0.5 to 1000.5). A double click restores that whole range.
  void WheelZoomsAndDoubleClickShowsAll() {
    Load(1000);
    TrendChart* chart = Chart();
    const QPoint at = chart->axisRect()->rect().center();
    QWheelEvent wheel(at, chart->mapToGlobal(at), QPoint(), QPoint(0, 120 * 5), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &wheel);
    const QCPRange zoomed = chart->xAxis->range();
    QVERIFY(zoomed.size() < 999);
    QVERIFY(zoomed.lower >= 0.5 && zoomed.upper <= 1000.5);
    const auto ticks = chart->TickLabels();
    QVERIFY(ticks.size() >= 10 && ticks.size() <= 21);
    QVERIFY(zoomed.contains(ticks.firstKey()) && zoomed.contains(ticks.lastKey()));
    QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(chart->xAxis->range().lower, 0.5);
    QCOMPARE(chart->xAxis->range().upper, 1000.5);
  }

  // Exit must also close a second top-level window that the form does not own, not only the form.
  void ExitClosesEveryWindow() {
    QWidget other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    Find<QAction>("MenuFileExit")->trigger();
    QVERIFY(!form_->isVisible());
    QVERIFY(!other.isVisible());
  }
};

// QTEST_MAIN supplies main and runs every private slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"
