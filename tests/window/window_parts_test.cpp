// The parts of the window without the main window: each is built over a session of its own, fed
// a load or records, and its reports are read from its signals. The load's progress and outcome,
// the status line's parts, the exports' guards, the analysis controller's limits and steps, the
// record scroller's moves and "Go to".
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

#include "scripted_dialogs.h"
#include "tests/window/generated_records.h"
#include "tools/kiss_log_writer.h"
#include "views/mission_views.h"
#include "window/analysis_controller.h"
#include "window/export_commands.h"
#include "window/load_progress.h"
#include "window/orbit_state.h"
#include "window/qt_convert.h"
#include "window/record_scroller.h"
#include "window/record_session.h"
#include "window/side_window_place.h"
#include "window/status_line.h"
#include "window/trend_chart.h"
#include "window/view_pacer.h"

using veskar1::ExportFile;
using veskar1::window::AnalysisController;
using veskar1::window::ExportCommands;
using veskar1::window::LoadProgress;
using veskar1::window::OrbitState;
using veskar1::window::RecordScroller;
using veskar1::window::RecordSession;
using veskar1::window::StatusLine;
using veskar1::window::ToPath;
using veskar1::window::TrendChart;
using veskar1::window::UserDialogs;
using veskar1::window::ViewPacer;

Q_DECLARE_METATYPE(veskar1::ExportFile)

namespace {

constexpr int kWaitMs = 10000;

// The texts a part sent with its Status signal, in order.
QStringList Reports(const QSignalSpy& spy) {
  QStringList texts;
  for (const QList<QVariant>& call : spy) texts << call.front().toString();
  return texts;
}

}  // namespace

class WindowPartsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<RecordSession> session_;
  std::unique_ptr<ViewPacer> pacer_;
  std::unique_ptr<UserDialogs> dialogs_;
  ScriptedDialogs* scripted_ = nullptr;

  QString Log(const QString& name, std::int64_t frames) {
    const QString path = dir_->filePath(name);
    veskar1::tools::GeneratorOptions options;
    options.frames = frames;
    const auto result = veskar1::tools::WriteGeneratedLog(ToPath(path), options);
    if (!result.ok()) qFatal("%s", result.error.c_str());
    return path;
  }
  // Loads paths into the session, as the window's Open does, and waits for its end.
  bool Load(const QStringList& paths) {
    QSignalSpy ended(session_.get(), &RecordSession::LoadEnded);
    session_->StartLoad(paths);
    return ended.wait(kWaitMs);
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    window_ = std::make_unique<QWidget>();
    session_ = std::make_unique<RecordSession>();
    pacer_ = std::make_unique<ViewPacer>(*session_);
    auto scripted = std::make_unique<ScriptedDialogs>();
    scripted_ = scripted.get();
    dialogs_ = std::move(scripted);
  }
  void cleanup() {
    pacer_.reset();
    session_.reset();
    window_.reset();
    dir_.reset();
  }

  // ---- Where the records table and the lists open ----

  // Beside the main window where the screen has room for them whole (right first, then left),
  // else narrowed into the wider side while useful, else in the screen's lower right corner, clear of the panel at the main window's top left;
  // always within the screen.
  void SideWindowsOpenBesideTheMainWindow_data() {
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("side");
    QTest::addColumn<QRect>("frame");
    const QRect hd(0, 0, 1920, 1050);
    QTest::newRow("room on the right") << QRect(0, 0, 740, 840) << hd << QSize(900, 500)
                                       << QRect(740, 0, 900, 500);
    QTest::newRow("room on the left only") << QRect(1000, 100, 740, 840) << hd << QSize(900, 500)
                                           << QRect(100, 100, 900, 500);
    QTest::newRow("low on the screen") << QRect(0, 800, 740, 840) << hd << QSize(900, 500)
                                       << QRect(740, 550, 900, 500);
    QTest::newRow("centred: narrowed on the right")
        << QRect(593, 100, 734, 840) << hd << QSize(900, 500) << QRect(1327, 100, 593, 500);
    QTest::newRow("narrowed on the left") << QRect(1000, 100, 734, 840) << QRect(0, 0, 1800, 1050)
                                          << QSize(1200, 500) << QRect(0, 100, 1000, 500);
    QTest::newRow("maximized") << QRect(0, 0, 1366, 740) << QRect(0, 0, 1366, 740)
                               << QSize(900, 500) << QRect(466, 240, 900, 500);
    QTest::newRow("larger than the screen") << QRect(0, 0, 1366, 740) << QRect(0, 0, 1366, 740)
                                            << QSize(2000, 900) << QRect(0, 0, 1366, 740);
    QTest::newRow("second screen") << QRect(2000, 0, 740, 840) << QRect(1920, 0, 1920, 1050)
                                   << QSize(900, 500) << QRect(2740, 0, 900, 500);
  }
  void SideWindowsOpenBesideTheMainWindow() {
    QFETCH(QRect, main);
    QFETCH(QRect, screen);
    QFETCH(QSize, side);
    QFETCH(QRect, frame);
    QCOMPARE(veskar1::window::SideFrame(main, screen, side), frame);
  }

  // ---- The load's progress ----

  // The status line names the file being read, then the outcome once the views show the last
  // records; Open waits until then.
  void LoadProgressNamesTheFileAndTellsTheOutcome() {
    TrendChart chart(window_.get());
    LoadProgress progress(*session_, *pacer_, chart, window_.get());
    QSignalSpy status(&progress, &LoadProgress::Status);
    QSignalSpy finished(&progress, &LoadProgress::Finished);
    QSignalSpy failed(&progress, &LoadProgress::Failed);
    const QString a = Log("a.kss", 30), b = Log("b.kss", 20);
    session_->StartLoad({a, b});
    progress.Started();
    QVERIFY(progress.Loading());
    QVERIFY(finished.wait(kWaitMs));
    QVERIFY(!progress.Loading());
    QVERIFY(failed.isEmpty());
    const QStringList texts = Reports(status);
    QCOMPARE(texts.front(), QString("Loading a.kss"));
    QCOMPARE(texts.back(), QString("%1 records loaded from 2 files").arg(session_->Published()));
    QCOMPARE(pacer_->ShownCount(), session_->Published());  // the views caught up at the end
  }

  // A file that cannot be read is named on the status line and in a message box.
  void LoadProgressListsTheFailures() {
    TrendChart chart(window_.get());
    LoadProgress progress(*session_, *pacer_, chart, window_.get());
    QSignalSpy status(&progress, &LoadProgress::Status);
    QSignalSpy failed(&progress, &LoadProgress::Failed);
    QSignalSpy finished(&progress, &LoadProgress::Finished);
    session_->StartLoad({dir_->filePath("missing.kss"), Log("a.kss", 10)});
    progress.Started();
    QVERIFY(finished.wait(kWaitMs));
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.front().front().toString().contains("missing.kss"),
             qPrintable(failed.front().front().toString()));
    QVERIFY(Reports(status).back().contains("missing.kss"));
  }

  // ---- The status line ----

  void StatusLineJoinsTheReportAndTheRecordsPart_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("shown");
    QTest::newRow("report alone") << "Loading a.kss"
                                  << ""
                                  << "Loading a.kss";
    QTest::newRow("part alone") << ""
                                << "1 value out of limits"
                                << "1 value out of limits";
    QTest::newRow("both") << "a.csv written"
                          << "all values within limits"
                          << "a.csv written   |   all values within limits";
  }
  void StatusLineJoinsTheReportAndTheRecordsPart() {
    QFETCH(QString, message);
    QFETCH(QString, part);
    QFETCH(QString, shown);
    StatusLine line(*session_, window_.get());
    line.resize(2000, 20);
    line.SetRecordPart([part] { return StatusLine::RecordPart{part, false}; });
    line.SetMessage(message);
    QCOMPARE(line.text(), shown);
    QVERIFY(line.toolTip().isEmpty());
  }

  // A long report loses its middle, the tool tip holds it whole; red comes and goes with the
  // record's part.
  void StatusLineElidesAndTurnsRed() {
    StatusLine line(*session_, window_.get());
    line.resize(200, 20);
    const QColor designed = line.palette().color(QPalette::Text);
    bool red = true;
    line.SetRecordPart([&red] { return StatusLine::RecordPart{QString(), red}; });
    const QString whole = "/a/rather/long/path/of/folders/to/the/log/read/day.csv written";
    line.SetMessage(whole);
    QVERIFY(line.InRed());
    QCOMPARE(line.palette().color(QPalette::Text), QColor(Qt::red));
    QCOMPARE(line.toolTip(), whole);
    QVERIFY(line.text().startsWith("/a/"));
    QVERIFY(line.text().endsWith("written"));
    red = false;
    line.Show();
    QCOMPARE(line.palette().color(QPalette::Text), designed);
  }

  // ---- The exports ----

  // Each guard of the one export plan, worded by the window; Write CSV File with nothing loaded
  // leaves no trace.
  void ExportsRefuseWhatThePlanRefuses_data() {
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<ExportFile>("file");
    QTest::addColumn<qint64>("record");
    QTest::addColumn<QStringList>("reports");
    QTest::newRow("csv, nothing loaded") << false << ExportFile::kCsv << qint64{1} << QStringList{};
    QTest::newRow("report, nothing loaded")
        << false << ExportFile::kReport << qint64{1} << QStringList{"no input file"};
    QTest::newRow("passes, nothing loaded")
        << false << ExportFile::kPasses << qint64{1} << QStringList{"no input file"};
    QTest::newRow("report of no record")
        << true << ExportFile::kReport << qint64{0} << QStringList{"no record to report"};
    QTest::newRow("alarms without limits") << true << ExportFile::kAlarms << qint64{1}
                                           << QStringList{"no limits loaded (File > Load Limits)"};
    QTest::newRow("magnetometer file")
        << true << ExportFile::kMag << qint64{1} << QStringList{"%1/a_mag.csv written"};
  }
  void ExportsRefuseWhatThePlanRefuses() {
    QFETCH(bool, loaded);
    QFETCH(ExportFile, file);
    QFETCH(qint64, record);
    QFETCH(QStringList, reports);
    if (loaded) QVERIFY(Load({Log("a.kss", 10)}));
    veskar1::AnalysisViews analysis(session_->Records());
    OrbitState orbit;
    ExportCommands exports(*session_, analysis, orbit, ".", dialogs_, window_.get());
    QSignalSpy status(&exports, &ExportCommands::Status);
    exports.Write(file, record);
    for (QString& text : reports) text = text.arg(dir_->path());
    QCOMPARE(Reports(status), reports);
    QVERIFY(scripted_->errors.isEmpty());
  }

  // A target that is one of the logs read is refused in a message box as well.
  void ExportOntoALogIsRefusedInAMessageBox() {
    const QString log = Log("a.kss", 10);
    QVERIFY(Load({log}));
    const QString csv = dir_->filePath("a.csv");
    QVERIFY(QFile::copy(log, csv));
    session_->AddFiles({csv});
    veskar1::AnalysisViews analysis(session_->Records());
    OrbitState orbit;
    ExportCommands exports(*session_, analysis, orbit, ".", dialogs_, window_.get());
    QSignalSpy status(&exports, &ExportCommands::Status);
    exports.Write(ExportFile::kCsv, 1);
    QCOMPARE(scripted_->errors.size(), 1);
    QVERIFY2(scripted_->errors.front().contains("one of the logs read"),
             qPrintable(scripted_->errors.front()));
    QCOMPARE(Reports(status).size(), 1);
  }

  // ---- The analysis controller ----

  // Limits judge the records announced; stepping past the last pass says so.
  void AnalysisControllerLoadsLimitsAndSteps() {
    QVERIFY(Load({Log("a.kss", 40)}));
    std::int64_t shown = 1;
    veskar1::RecordTimes times(session_->Records());
    const veskar1::TimeAxis axis(times);
    AnalysisController analysis(*session_, times, axis, ".", dialogs_, window_.get(),
                                [&shown] { return shown; });
    QSignalSpy status(&analysis, &AnalysisController::Status);
    QSignalSpy changed(&analysis, &AnalysisController::Changed);
    const QString limits = dir_->filePath("limits.txt");
    QFile file(limits);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("16; 50; 100; 300; 400\n");
    file.close();
    QVERIFY(analysis.LoadLimits(limits, true));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(Reports(status).back(), QString("1 limits loaded from limits.txt"));
    veskar1::window::ViewUpdate update;
    update.count = session_->Published();
    update.generation = session_->Generation();
    update.fresh = true;
    analysis.Follow(update);
    QCOMPARE(analysis.Views().Analysis().Count(), session_->Published());
    QVERIFY(!analysis.StatusPart(1, false).text.isEmpty());
    QVERIFY(analysis.StatusPart(0, false).text.isEmpty());  // no record: no part
    shown = session_->Published();
    analysis.StepPass(+1);
    QCOMPARE(Reports(status).back(), QString("no pass after this one"));
    QVERIFY(!analysis.LoadLimits(dir_->filePath("none.txt"), true));
    QCOMPARE(scripted_->errors.size(), 1);
  }

  // ---- The record scroller ----

  void ScrollerMovesWithinTheRecordsShown() {
    QWidget client;
    veskar1::MissionViews mission(session_->Records());
    session_->AppendRecords(
        [](veskar1::RecordStore& store) { veskar1::testing::FillStore(store, 30); });
    RecordScroller scroller(*session_, mission, *pacer_, &client, &client);
    QSignalSpy shown(&scroller, &RecordScroller::RecordShown);
    QSignalSpy status(&scroller, &RecordScroller::Status);
    veskar1::window::ViewUpdate update;
    update.count = 20;  // the store holds more than was shown
    update.generation = session_->Generation();
    update.fresh = true;
    mission.Follow(update.count, true);
    scroller.Follow(update);
    scroller.MoveTo(99);
    QCOMPARE(scroller.Shown(), 20);
    QCOMPARE(shown.back().front().toLongLong(), 20);
    scroller.Step(veskar1::StepKey::kHome);
    QCOMPARE(scroller.Shown(), 1);
    QVERIFY(!scroller.GoToText("25"));
    QCOMPARE(Reports(status).back(), QString("record 25 is not shown yet"));
    QVERIFY(scroller.GoToText("12"));
    QCOMPARE(scroller.Shown(), 12);
  }
};

QTEST_MAIN(WindowPartsTest)
#include "window_parts_test.moc"
