// Tests of limits, alarms and passes in the window: the colours of boxes and table cells, the
// status line's count, the alarms and passes lists and what a click on them shows, stepping from
// pass to pass, bad limits files, and the alarms and passes files equal to the batch tool's.
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "orbit/element_files.h"
#include "views/record_table.h"
#include "tests/window/scripted_dialogs.h"
#include "tools/kiss_log_writer.h"
#include "window/analysis_lists.h"
#include "window/form1.h"
#include "window/qt_convert.h"
#include "window/records_table.h"
#include "window/trend_chart.h"
#include "window/value_box.h"

using veskar1::LimitState;
using veskar1::Values;
using veskar1::window::AlarmRows;
using veskar1::window::AnalysisList;
using veskar1::window::Form1;
using veskar1::window::FromPath;
using veskar1::window::kRedLimitColour;
using veskar1::window::kValueHighlight;
using veskar1::window::kYellowLimitColour;
using veskar1::window::ToPath;

namespace {

constexpr int kLimited = 16;  // the value the fixture's limits judge
constexpr int kBootCounter = 1, kPacketCounter = 2;

// Red below 50, yellow below 100, yellow from 300, red from 400.
constexpr char kLimitsText[] = "# test limits\n16; 50; 100; 300; 400\n";

// Two passes an hour and a half apart, then two records without a usable time. Value 16 goes
// yellow and red in pass 1 and red low in pass 2; pass 2's packet counter skips two frames.
struct FixtureRecord {
  int pass;  // 0, 1; 2: no time
  double reading;
  int packet_counter;
};
constexpr FixtureRecord kFixture[] = {
    {0, 200, 1},  {0, 350, 2},  {0, 450, 3},  {0, 200, 4},   // records 1-4
    {1, 200, 10}, {1, 40, 11},  {1, 200, 14}, {1, 200, 15},  // records 5-8
    {2, 200, 16}, {2, 200, 17},                              // records 9-10
};
// A low orbit that passes over the station at the fixture's first pass.
constexpr char kLowOrbitSet[] =
    "VESKAR-1\n"
    "1 99001U 13901A   13335.37500000  .00002100  00000-0  10564-3 0  9995\n"
    "2 99001  97.4500  55.1234 0011200  84.3000 275.9000 15.21000000 12347\n";
constexpr double kStationLatitude = 30, kStationLongitude = 20;
const char* const kStamps[] = {"2013-12-01 09:41:00.000 UTC", "2013-12-01 11:11:00.000 UTC",
                               "no time"};

// The KISS log of fixture records first..last (1-based), each after its pass's timestamp frame
// when the pass begins or with the first record written.
veskar1::tools::ByteVector FixtureLog(int first = 1, int last = std::size(kFixture)) {
  veskar1::tools::ByteVector log;
  int pass = -1;
  for (int n = first; n <= last; ++n) {
    const FixtureRecord& r = kFixture[n - 1];
    if (r.pass != pass) {
      pass = r.pass;
      veskar1::tools::AppendKissFrame(log, veskar1::tools::TimestampTextContent(kStamps[pass]));
    }
    Values v{};
    v[kBootCounter] = 5;
    v[kPacketCounter] = r.packet_counter;
    v[kLimited] = r.reading;
    veskar1::tools::AppendKissFrame(log, veskar1::tools::EncodeTelemetryPayload(v));
  }
  return log;
}

void WriteFile(const QString& path, const std::string& bytes) {
  std::ofstream out(ToPath(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

}  // namespace

class LimitsWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Form1> form_;
  ScriptedDialogs* dialogs_ = nullptr;
  QString log_, limits_;

  QLineEdit* Status() const { return form_->findChild<QLineEdit*>("Text4"); }
  veskar1::window::StatusLine* StatusBar() const {
    return form_->findChild<veskar1::window::StatusLine*>("Text4");
  }
  // The status line's whole text: a long one is elided on show and whole in its tool tip.
  QString StatusWhole() const {
    return Status()->toolTip().isEmpty() ? Status()->text() : Status()->toolTip();
  }
  veskar1::window::ValueBox* Box(int i) const {
    return form_->findChild<veskar1::window::ValueBox*>(QString("Text1_%1").arg(i));
  }
  QColor BoxColour(int i) const { return Box(i)->palette().color(QPalette::Base); }
  void Trigger(const char* action) {
    QAction* a = form_->findChild<QAction*>(action);
    QVERIFY2(a != nullptr, action);
    a->trigger();
  }
  void LoadFixture() {
    form_->Commands().LoadFiles({log_});
    QVERIFY(WaitForLoad(*form_));
  }
  QString Cell(AnalysisList* list, int row, int column) const {
    return list->Model()->index(row, column).data().toString();
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    log_ = dir_->filePath("pass.kss");
    limits_ = dir_->filePath("limits.txt");
    const auto log = FixtureLog();
    WriteFile(log_, std::string(log.begin(), log.end()));
    WriteFile(limits_, kLimitsText);
    form_ = ShownFormWithScriptedDialogs(&dialogs_);
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    LoadFixture();
    QVERIFY(form_->Analysis().LoadLimits(limits_, true));
  }
  void cleanup() {
    form_.reset();
    dir_.reset();
  }

  // ---- Colours and the status line's count ----

  void BoxCellAndStatusFollowTheState_data() {
    QTest::addColumn<int>("record");
    QTest::addColumn<QColor>("colour");  // invalid: the designed look
    QTest::addColumn<QString>("count");
    QTest::newRow("green") << 1 << QColor() << "all values within limits";
    QTest::newRow("yellow high") << 2 << kYellowLimitColour << "1 value out of limits";
    QTest::newRow("red high") << 3 << kRedLimitColour << "1 value out of limits";
    QTest::newRow("back to green") << 4 << QColor() << "all values within limits";
    QTest::newRow("red low") << 6 << kRedLimitColour << "1 value out of limits";
    QTest::newRow("no time, judged still") << 9 << QColor() << "all values within limits";
  }
  void BoxCellAndStatusFollowTheState() {
    QFETCH(int, record);
    QFETCH(QColor, colour);
    QFETCH(QString, count);
    form_->TableView().Show();
    form_->Scroller().MoveTo(record);
    QCOMPARE(BoxColour(kLimited), colour.isValid() ? colour : QColor(Qt::white));
    QCOMPARE(BoxColour(kLimited + 1), QColor(Qt::white));  // a value without limits
    const QModelIndex cell = form_->TableView().Table()->Model()->index(
        record - 1, veskar1::kFirstValueColumn + kLimited);
    QCOMPARE(cell.data(Qt::BackgroundRole).value<QColor>(), colour);
    QVERIFY(!form_->TableView()
                 .Table()
                 ->Model()
                 ->index(record - 1, veskar1::kFirstValueColumn + kLimited + 1)
                 .data(Qt::BackgroundRole)
                 .isValid());
    QVERIFY2(Status()->text().endsWith(count), qPrintable(Status()->text()));
  }

  // The selected value keeps its highlight within limits; out of them the alarm colour wins. The
  // highlight is never mistaken for a limit's colour: its hue stands far from both.
  void SelectedBoxShowsHighlightOrAlarm() {
    constexpr int kFarHues = 90;  // degrees apart on the colour wheel
    for (const QColor& limit : {kYellowLimitColour, kRedLimitColour}) {
      const int apart = std::abs(kValueHighlight.hue() - limit.hue());
      QVERIFY(std::min(apart, 360 - apart) >= kFarHues);
    }
    form_->Chart().SelectValue(kLimited);
    form_->Scroller().MoveTo(1);
    QCOMPARE(BoxColour(kLimited), kValueHighlight);
    form_->Scroller().MoveTo(3);
    QCOMPARE(BoxColour(kLimited), kRedLimitColour);
    form_->Chart().SelectValue(kLimited + 1);  // the highlight moves: value 16 stays red
    QCOMPARE(BoxColour(kLimited), kRedLimitColour);
    form_->Scroller().MoveTo(4);
    QCOMPARE(BoxColour(kLimited), QColor(Qt::white));
  }

  void ChartDrawsTheLimitsOfPlottedValues() {
    form_->Chart().SelectValue(kLimited);
    QCOMPARE(form_->findChild<veskar1::window::TrendChart*>("MSChart1")->LimitLineCount(), 4);
    form_->Chart().SelectValue(kLimited + 1);
    QCOMPARE(form_->findChild<veskar1::window::TrendChart*>("MSChart1")->LimitLineCount(), 0);
  }

  // Limits loaded while a load runs judge the records the window has been told of, not those the
  // worker has put in the store since: the next announcement brings the rest.
  void LimitsDuringALoadJudgeTheRecordsAnnounced() {
    const QString first = dir_->filePath("first.kss"), second = dir_->filePath("second.kss");
    const auto log_a = FixtureLog(1, 4), log_b = FixtureLog(5, 10);
    WriteFile(first, std::string(log_a.begin(), log_a.end()));
    WriteFile(second, std::string(log_b.begin(), log_b.end()));
    WorkerGate gate;
    HoldLoadAt(*form_, gate);
    form_->Commands().LoadFiles({first, second});
    QVERIFY(gate.WaitForArrival(1));  // after the first file
    QTRY_COMPARE(form_->Session().Published(), 4);
    QTRY_COMPARE(form_->Analysis().Views().Analysis().Count(), 4);
    gate.PassUpTo(1);
    QVERIFY(gate.WaitForArrival(2));  // the second file is in the store, not yet announced
    QCOMPARE(form_->Session().Records().RecordCount(), 10);
    QVERIFY(form_->Analysis().LoadLimits(limits_, false));
    QCOMPARE(form_->Analysis().Views().Analysis().Count(), 4);
    QCOMPARE(AlarmRows(form_->Analysis().Views()), 3);  // pass 1's yellow, red and green again
    gate.Open();
    QVERIFY(WaitForLoad(*form_));
    QCOMPARE(form_->Analysis().Views().Analysis().Count(), 10);
    QCOMPARE(AlarmRows(form_->Analysis().Views()), 5);
  }

  // ---- Limits files ----

  void BadLinesAreNamedAndGoodOnesApply() {
    WriteFile(limits_, "16; 50; 100; 300; 400\n17; low; ; ; \n");
    dialogs_->errors.clear();
    QVERIFY(form_->Analysis().LoadLimits(limits_, true));
    QCOMPARE(dialogs_->errors.size(), 1);
    // Named by file and line, as the core words it.
    const QString problem = "limits.txt:2: red low is not a number";
    QVERIFY2(dialogs_->errors.front().endsWith(problem), qPrintable(dialogs_->errors.front()));
    QVERIFY2(StatusWhole().contains(problem), qPrintable(StatusWhole()));
    form_->Scroller().MoveTo(3);
    QCOMPARE(BoxColour(kLimited), kRedLimitColour);
  }

  void UnreadableFileKeepsTheLimitsInForce() {
    dialogs_->errors.clear();
    QVERIFY(!form_->Analysis().LoadLimits(dir_->filePath("missing.txt"), true));
    QCOMPARE(dialogs_->errors.size(), 1);
    QVERIFY(dialogs_->errors.front().contains("missing.txt"));
    form_->Scroller().MoveTo(3);
    QCOMPARE(BoxColour(kLimited), kRedLimitColour);
  }

  // New limits judge the records on show again: the alarms list follows.
  void NewLimitsJudgeAgain() {
    form_->Analysis().ShowAlarms();
    QCOMPARE(form_->Analysis().AlarmsView()->Model()->rowCount(), 5);
    WriteFile(limits_, "16; ; ; 300; \n");  // only yellow high
    QVERIFY(form_->Analysis().LoadLimits(limits_, false));
    QCOMPARE(form_->Analysis().AlarmsView()->Model()->rowCount(),
             2);  // 2 yellow (3 stays), 4 green; no low
    form_->Scroller().MoveTo(6);
    QCOMPARE(BoxColour(kLimited), QColor(Qt::white));
  }

  void LimitsFromTheSettingsFile() {
    veskar1::window::WindowOptions options;
    options.settings.limits_file = ToPath(limits_).string();
    Form1 form(options);
    QCOMPARE(form.Analysis().Views().Limits().limits.size(), std::size_t{1});
    QVERIFY2(
        form.findChild<QLineEdit*>("Text4")->text().startsWith("1 limits loaded from limits.txt"),
        qPrintable(form.findChild<QLineEdit*>("Text4")->text()));
  }

  // ---- The alarms list ----

  void AlarmsListsEveryChangeAndAClickShowsItsRecord() {
    Trigger("MnuViewAlarms");
    AnalysisList* list = form_->Analysis().AlarmsView();
    QVERIFY(list != nullptr && list->isVisible());
    const QStringList expected[] = {
        {"2", "2013-12-01 09:41:00.000 UTC", "YELLOW_HIGH", "300"},
        {"3", "2013-12-01 09:41:00.000 UTC", "RED_HIGH", "400"},
        {"4", "2013-12-01 09:41:00.000 UTC", "GREEN", ""},
        {"6", "2013-12-01 11:11:00.000 UTC", "RED_LOW", "50"},
        {"7", "2013-12-01 11:11:00.000 UTC", "GREEN", ""},
    };
    QCOMPARE(list->Model()->rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
      const QStringList got = {Cell(list, row, 0), Cell(list, row, 1), Cell(list, row, 4),
                               Cell(list, row, 5)};
      QCOMPARE(got, expected[row]);
      QCOMPARE(Cell(list, row, 2),
               veskar1::window::ToQString(veskar1::kCatalogue[kLimited].caption).trimmed());
    }
    QVERIFY(QTest::qWaitForWindowExposed(list));
    // Opening the list and giving it the keyboard shows no record of its own accord.
    form_->Scroller().MoveTo(9);
    list->activateWindow();
    list->View()->setFocus();
    QApplication::processEvents();
    QCOMPARE(form_->Scroller().Shown(), 9);
    const QRect rect = list->View()->visualRect(list->Model()->index(3, 0));
    QTest::mouseClick(list->View()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(form_->Scroller().Shown(), 6);
    // A click on the row already current shows its record again.
    form_->Scroller().MoveTo(1);
    QTest::mouseClick(list->View()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(form_->Scroller().Shown(), 6);
  }

  // ---- The passes list and stepping ----

  void PassesListShowsTheFirstFields() {
    Trigger("MnuViewPasses");
    AnalysisList* list = form_->Analysis().PassesView();
    QVERIFY(list != nullptr);
    QCOMPARE(list->Model()->rowCount(), 2);
    const QStringList expected[] = {
        {"1", "2013-12-01T09:41:00.000Z", "2013-12-01T09:41:00.000Z", "0.000", "4", "0", "0", "0",
         "1", "1"},
        {"2", "2013-12-01T11:11:00.000Z", "2013-12-01T11:11:00.000Z", "0.000", "4", "1", "2", "0",
         "1", "0"},
    };
    for (int row = 0; row < 2; ++row) {
      QStringList got;
      for (int c = 0; c < 10; ++c) got << Cell(list, row, c);
      QCOMPARE(got, expected[row]);
    }
  }

  // Choosing a pass shows its first record and puts it across the time axis.
  void ChoosingAPassZoomsTheTimeAxis() {
    Trigger("MnuViewPasses");
    AnalysisList* list = form_->Analysis().PassesView();
    QVERIFY(QTest::qWaitForWindowExposed(list));
    const QRect rect = list->View()->visualRect(list->Model()->index(1, 0));
    QTest::mouseClick(list->View()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(form_->Scroller().Shown(), 5);
    QVERIFY(form_->Chart().TimeAxisShown());
    const QCPRange range =
        form_->findChild<veskar1::window::TrendChart*>("MSChart1")->VisibleRange();
    const double pass2 = QDateTime(QDate(2013, 12, 1), QTime(11, 11), Qt::UTC).toSecsSinceEpoch();
    QVERIFY(range.contains(pass2));
    QVERIFY(!range.contains(pass2 - 3600));  // pass 1 is out of view
  }

  void StepsFromPassToPass_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("shown");  // the record shown after the step
    QTest::newRow("next from the first") << 2 << +1 << 5;
    QTest::newRow("previous from the second") << 7 << -1 << 1;
    QTest::newRow("none before the first") << 3 << -1 << 3;
    QTest::newRow("none after the last") << 6 << +1 << 6;
    QTest::newRow("from untimed back to the last") << 10 << -1 << 5;
    QTest::newRow("from untimed, none after") << 10 << +1 << 10;
  }
  void StepsFromPassToPass() {
    QFETCH(int, from);
    QFETCH(int, step);
    QFETCH(int, shown);
    form_->Scroller().MoveTo(from);
    form_->activateWindow();
    QTest::keyClick(form_.get(), step < 0 ? Qt::Key_PageUp : Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(form_->Scroller().Shown(), shown);
    if (shown == from)
      QVERIFY2(Status()->text().startsWith("no pass"), qPrintable(Status()->text()));
  }

  // ---- Live reception ----

  // A followed log whose newest record has a value in red turns the status line red until a
  // record without red is shown; silence longer than STALE_MINUTES is told with its start.
  void LiveRedAndStale() {
    const QString followed = dir_->filePath("rx.kss");
    const auto first = FixtureLog(1, 3);  // record 3 is RED_HIGH
    WriteFile(followed, std::string(first.begin(), first.end()));
    Trigger("MenuFileClose");  // a session appends to the records shown: start from none
    dialogs_->follow_answers.push_back(followed);
    Trigger("MenuFileFollow");
    QTRY_COMPARE_WITH_TIMEOUT(form_->Scroller().Shown(), 3, 10000);
    QVERIFY(StatusBar()->InRed());
    QCOMPARE(Status()->palette().color(QPalette::Text), QColor(Qt::red));
    QCOMPARE(BoxColour(kLimited), kRedLimitColour);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    form_->Analysis().CheckStale(now + 19 * 60'000);  // the default 20 minutes not yet over
    QVERIFY2(!StatusWhole().startsWith("nothing heard"), qPrintable(StatusWhole()));
    form_->Analysis().CheckStale(now + 21 * 60'000);
    QVERIFY2(StatusWhole().startsWith("nothing heard since " +
                                      QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd")),
             qPrintable(StatusWhole()));
    const auto more = FixtureLog(4, 4);  // back to green
    std::ofstream(ToPath(followed), std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(more.data()),
               static_cast<std::streamsize>(more.size()));
    QTRY_COMPARE_WITH_TIMEOUT(form_->Scroller().Shown(), 4, 10000);
    QVERIFY(!StatusBar()->InRed());
    QVERIFY(Status()->palette().color(QPalette::Text) != QColor(Qt::red));
    Trigger("MenuFileDisconnect");
    form_->Analysis().CheckStale(now + 60 * 60'000);  // no longer receiving: never stale
    QVERIFY2(!StatusWhole().startsWith("nothing heard"), qPrintable(StatusWhole()));
  }

  // ---- The files ----

  void FilesNeedALogAndLimits() {
    form_ = ShownFormWithScriptedDialogs(&dialogs_);
    Trigger("WritePassesFile");
    QCOMPARE(Status()->text(), QString("no input file"));
    LoadFixture();
    Trigger("WriteAlarmsFile");
    QVERIFY2(Status()->text().startsWith("no limits loaded"), qPrintable(Status()->text()));
    QVERIFY(!QFile::exists(dir_->filePath("pass_alarms.csv")));
  }

  // The window writes what the batch tool writes for the same log and limits, named alike.
  void FilesEqualTheBatchTools() {
    Trigger("WriteAlarmsFile");
    QVERIFY2(StatusWhole().contains("pass_alarms.csv written"), qPrintable(StatusWhole()));
    Trigger("WritePassesFile");
    QVERIFY2(StatusWhole().contains("pass_passes.csv written"), qPrintable(StatusWhole()));
    const QString out = dir_->filePath("cli");
    QVERIFY(QDir().mkpath(out));
    QProcess cli;
    cli.start(VESKAR1_CLI,
              {"--alarms", "--passes", "--limits", limits_, "--output-dir", out, log_});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    for (const char* name : {"pass_alarms.csv", "pass_passes.csv"}) {
      const QByteArray window = ReadAll(dir_->filePath(name));
      QCOMPARE(window, ReadAll(QDir(out).filePath(name)));
      QVERIFY(window.contains("\r\n"));
    }
    QVERIFY(ReadAll(dir_->filePath("pass_alarms.csv")).contains("\r\n6;"));
  }

  // With elements, the passes file compares each heard pass with the predicted one, and Export
  // Records' table gains the orbit's columns, both as the batch tool writes them for the same
  // elements and station.
  void FilesWithElementsEqualTheBatchTools() {
    const QString elements = dir_->filePath("veskar1.tle");
    WriteFile(elements, kLowOrbitSet);
    std::string error;
    auto inputs = std::make_shared<veskar1::OrbitInputs>();
    inputs->history = veskar1::ElementHistory(veskar1::ReadElementFile(ToPath(elements), error).sets);
    QVERIFY2(error.empty(), error.c_str());
    inputs->station.located = true;
    inputs->station.place = {kStationLatitude, kStationLongitude, 0};
    form_->Orbit().Set(inputs);
    Trigger("WritePassesFile");
    QVERIFY2(StatusWhole().contains("pass_passes.csv written"), qPrintable(StatusWhole()));
    const QString table = dir_->filePath("window_table.csv");
    veskar1::window::ExportRecordsChoice all;
    all.path = table;
    dialogs_->export_answers.push_back(all);
    Trigger("MenuFileExportRecords");
    QVERIFY2(QFile::exists(table), qPrintable(StatusWhole()));

    const QString out = dir_->filePath("cli");
    const QString config = dir_->filePath("config");
    QVERIFY(QDir().mkpath(out) && QDir().mkpath(config + "/veskar1-decoder"));
    WriteFile(config + "/veskar1-decoder/conf.ini",
              QString("LATITUDE=%1\nLONGITUDE=%2\n").arg(kStationLatitude).arg(kStationLongitude)
                  .toStdString());
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config);
    environment.insert("XDG_DATA_HOME", dir_->filePath("data"));
    cli.setProcessEnvironment(environment);
    cli.start(VESKAR1_CLI, {"--passes", "--table", "--limits", limits_, "--elements", elements,
                          "--output-dir", out, log_});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    const QByteArray passes = ReadAll(dir_->filePath("pass_passes.csv"));
    QCOMPARE(passes, ReadAll(QDir(out).filePath("pass_passes.csv")));
    QVERIFY2(passes.contains("heard_fraction"), passes.constData());
    QCOMPARE(ReadAll(table), ReadAll(QDir(out).filePath("pass_table.csv")));
    QVERIFY(ReadAll(table).contains("elevation_deg"));
  }

  // A log that was read is never replaced by an export: the user is told in a message box.
  void FilesNeverReplaceALogRead() {
    const QString log_as_target = dir_->filePath("pass_alarms.csv");
    QVERIFY(QFile::copy(log_, log_as_target));
    const QByteArray before = ReadAll(log_as_target);
    form_->Commands().LoadFiles({log_as_target, log_});  // named after the last: pass_alarms.csv
    QVERIFY(WaitForLoad(*form_));
    dialogs_->errors.clear();
    Trigger("WriteAlarmsFile");
    QCOMPARE(dialogs_->errors.size(), 1);
    QCOMPARE(ReadAll(log_as_target), before);
  }
};

QTEST_MAIN(LimitsWindowTest)
#include "limits_window_test.moc"
