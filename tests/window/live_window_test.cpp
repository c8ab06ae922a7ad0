// Tests of live reception in the window: a TNC stand-in on loopback TCP sends frames (whole, byte
// by byte, joined, among garbage), drops the connection or is not there; Disconnect, a new
// Connect, closing the window and Open during a session; a followed file that grows and is
// truncated; the receiver log and the exports named after it; a SatNOGS dump through Open; the
// Connect dialog and its remembered choice.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "decoder/display_text.h"
#include "loading/log_files.h"
#include "scripted_dialogs.h"
#include "test_tnc.h"
#include "sources/receiver_log.h"
#include "tools/kiss_log_writer.h"
#include "tools/loopback_listener.h"
#include "window/form1.h"
#include "window/records_table.h"
#include "window/live_choice.h"
#include "window/live_connect_dialog.h"
#include "window/live_controller.h"
#include "window/qt_convert.h"
#include "window/trend_chart.h"

using veskar1::tools::ByteVector;
using veskar1::window::ConnectDialog;
using veskar1::window::Form1;
using veskar1::window::FromPath;
using veskar1::window::TncChoice;
using TestTnc = veskar1::tools::TestTnc;
using veskar1::window::ToPath;
using veskar1::window::TrendChart;

namespace {

constexpr int kWaitMs = 10000;
constexpr int kPacketCounter = 2;  // the value each test frame numbers itself by

// A telemetry frame, KISS-framed, whose packet counter is counter.
ByteVector Frame(int counter) {
  veskar1::Values v{};
  v[kPacketCounter] = counter;
  return veskar1::tools::KissFrame(veskar1::tools::EncodeTelemetryPayload(v));
}

ByteVector Frames(int first, int last) {
  ByteVector all;
  for (int i = first; i <= last; ++i) {
    const ByteVector f = Frame(i);
    all.insert(all.end(), f.begin(), f.end());
  }
  return all;
}

QString CounterText(int counter) {
  return veskar1::window::ToQString(veskar1::DisplayText(kPacketCounter, counter, "."));
}

std::int64_t RecordsIn(const std::filesystem::path& path) {
  veskar1::RecordStore store;
  veskar1::LoadLogFile(path, store);
  return store.RecordCount();
}

void WriteBytes(const std::filesystem::path& path, const ByteVector& bytes, bool append) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

class LiveWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;  // the per-user folders: settings and data
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Form1> form_;
  ScriptedDialogs* dialogs_ = nullptr;

  std::filesystem::path LogDir() const { return ToPath(dir_->filePath("logs")); }
  // The receiver log a frame arriving now goes to.
  std::filesystem::path DayLog() const {
    return LogDir() / veskar1::DailyLogName(veskar1::NowMs());
  }
  void MakeForm(const std::string& log_path) {
    veskar1::window::WindowOptions options;
    options.settings.log_path = log_path;
    form_ = std::make_unique<Form1>(options);
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs_ = scripted.get();
    form_->SetDialogs(std::move(scripted));
    form_->show();
  }
  template <typename T>
  T* Find(const QString& name) const {
    T* w = form_->findChild<T*>(name);
    if (w == nullptr) qFatal("no control %s", qPrintable(name));
    return w;
  }
  QString Status() const {
    auto* line = Find<QLineEdit>("Text4");
    return line->toolTip().isEmpty() ? line->text() : line->toolTip();
  }
  veskar1::window::StatusLine* StatusBar() const {
    return Find<veskar1::window::StatusLine>("Text4");
  }
  QString Position() const { return Find<QLineEdit>("Text2")->text(); }
  QString Counter() const {
    return Find<QLineEdit>(QString("Text1_%1").arg(kPacketCounter))->text();
  }
  QScrollBar* Scroller() const { return Find<QScrollBar>("HScroll1"); }
  void Trigger(const char* action) { Find<QAction>(action)->trigger(); }
  // Connects the window to tnc through the File menu and accepts the connection.
  bool Connect(TestTnc& tnc) {
    dialogs_->tnc_answers.push_back(tnc.Choice());
    Trigger("MenuFileConnect");
    return tnc.Accept();
  }

 private slots:
  void initTestCase() {
    // QSettings and QStandardPaths read these: nothing of the test lands in the user's folders.
    qputenv("XDG_CONFIG_HOME", home_.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home_.filePath("data").toLocal8Bit());
  }
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    std::filesystem::create_directories(LogDir());
    MakeForm(LogDir().string());
  }
  void cleanup() { form_.reset(); }

  // ---- A TNC over TCP ------------------------------------------------------------------------

  void FramesReachThePanel_data() {
    QTest::addColumn<QString>("delivery");
    QTest::newRow("one frame per write") << "frames";
    QTest::newRow("byte by byte") << "bytes";
    QTest::newRow("all frames in one write") << "joined";
    // Bytes outside frames, a frame too short to be telemetry and an unknown command byte: the
    // deframer and the log reader skip them; the frames around them still count.
    QTest::newRow("garbage from the TNC") << "garbage";
  }
  void FramesReachThePanel() {
    QFETCH(QString, delivery);
    TestTnc tnc;
    QVERIFY(Connect(tnc));
    if (delivery == "frames") {
      for (int i = 1; i <= 3; ++i) tnc.Send(Frame(i));
    } else if (delivery == "bytes") {
      tnc.SendByteByByte(Frames(1, 3));
    } else if (delivery == "joined") {
      tnc.Send(Frames(1, 3));
    } else {
      tnc.Send({'j', 'u', 'n', 'k', 0xDB, 0xDC});
      tnc.Send(Frame(1));
      tnc.Send({0xC0, 0x00, 0x01, 0x02, 0xC0, 0xC0, 0x0F, 0x55, 0xC0, 0xFF, 0xFE});
      tnc.Send(Frames(2, 3));
    }
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#3 / 3"), kWaitMs);
    QCOMPARE(Counter(), CounterText(3));
    const QString connected = "Connected to " + tnc.Address() + ", 3 records, last ";
    QTRY_VERIFY2_WITH_TIMEOUT(Status().startsWith(connected), qPrintable(Status()), kWaitMs);
    QVERIFY2(Status().endsWith(" UTC"), qPrintable(Status()));
    // The receiver log holds every frame and opens to the same records.
    QCOMPARE(RecordsIn(DayLog()), 3);
  }

  void FollowsTheNewestRecordOnlyFromTheLast() {
    TestTnc tnc;
    QVERIFY(Connect(tnc));
    tnc.Send(Frames(1, 3));
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#3 / 3"), kWaitMs);
    // The user goes back to record 1 and chooses another value: both hold while records come.
    Scroller()->setValue(1);
    form_->Chart().SelectValue(12);
    tnc.Send(Frames(4, 5));
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#1 / 5"), kWaitMs);
    QCOMPARE(Counter(), CounterText(1));
    QCOMPARE(form_->Chart().SelectedValue(), 12);
    // Back on the last record, the view follows again.
    Scroller()->setValue(5);
    tnc.Send(Frame(6));
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#6 / 6"), kWaitMs);
    QCOMPARE(Counter(), CounterText(6));
    QCOMPARE(form_->Chart().SelectedValue(), 12);
    QTRY_COMPARE_WITH_TIMEOUT(Find<TrendChart>("MSChart1")->RecordCount(), std::int64_t{6},
                              kWaitMs);
    QCOMPARE(Find<TrendChart>("MSChart1")->ValueIndex(), 12);
  }

  // The records table's selection stays on the record the panel shows while records come.
  void TableSelectionFollowsTheShownRecord() {
    TestTnc tnc;
    QVERIFY(Connect(tnc));
    form_->TableView().Show();
    QTableView* view = form_->TableView().Table()->View();
    tnc.Send(Frames(1, 3));
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#3 / 3"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(view->currentIndex().row(), 2, kWaitMs);
    tnc.Send(Frames(4, 5));
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#5 / 5"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(view->currentIndex().row(), 4, kWaitMs);
    QCOMPARE(form_->TableView().Table()->SelectedRows(), std::vector<int>{4});
  }

  // The user's zoom holds while records come, unless it shows the end: then it moves with the end
  // at its span; a view of everything keeps showing everything. With one value and with a
  // compared one (which used to show all on every refresh).
  void ChartZoomHoldsOrFollowsTheEnd_data() {
    QTest::addColumn<bool>("compared");
    QTest::newRow("one value") << false;
    QTest::newRow("two values") << true;
  }
  void ChartZoomHoldsOrFollowsTheEnd() {
    QFETCH(bool, compared);
    auto* chart = Find<TrendChart>("MSChart1");
    TestTnc tnc;
    QVERIFY(Connect(tnc));
    tnc.Send(Frames(1, 40));
    QTRY_COMPARE_WITH_TIMEOUT(chart->RecordCount(), std::int64_t{40}, kWaitMs);
    if (compared) form_->Chart().CompareValue(17);
    chart->xAxis->setRange(5, 15);
    tnc.Send(Frames(41, 50));
    QTRY_COMPARE_WITH_TIMEOUT(chart->RecordCount(), std::int64_t{50}, kWaitMs);
    QCOMPARE(chart->VisibleRange().lower, 5.0);
    QCOMPARE(chart->VisibleRange().upper, 15.0);
    if (compared) QCOMPARE(chart->SeriesCount(), 2);
    chart->xAxis->setRange(30, 50.5);  // up to the end
    tnc.Send(Frames(51, 60));
    QTRY_COMPARE_WITH_TIMEOUT(chart->RecordCount(), std::int64_t{60}, kWaitMs);
    QCOMPARE(chart->VisibleRange().lower, 40.0);
    QCOMPARE(chart->VisibleRange().upper, 60.5);
    chart->ShowAll();
    tnc.Send(Frames(61, 70));
    QTRY_COMPARE_WITH_TIMEOUT(chart->RecordCount(), std::int64_t{70}, kWaitMs);
    QCOMPARE(chart->VisibleRange().lower, 0.5);
    QCOMPARE(chart->VisibleRange().upper, 70.5);
  }

  // A burst of records, one every 20 ms for about 1.2 s: the panel follows each refresh, the
  // chart is drawn at most 4 times a second and ends with every record.
  void ChartRedrawsAtMostFourTimesASecond() {
    auto* chart = Find<TrendChart>("MSChart1");
    TestTnc tnc;
    QVERIFY(Connect(tnc));
    tnc.Send(Frame(1));
    QTRY_COMPARE_WITH_TIMEOUT(chart->RecordCount(), std::int64_t{1}, kWaitMs);
    QTest::qWait(300);  // the chart's turn has come again
    const int before = chart->Redraws();
    QElapsedTimer burst;
    burst.start();
    constexpr int kFrames = 60;
    for (int i = 2; i <= kFrames + 1; ++i) {
      tnc.Send(Frame(i));
      QTest::qWait(20);
    }
    QTRY_COMPARE_WITH_TIMEOUT(chart->RecordCount(), std::int64_t{kFrames + 1}, kWaitMs);
    const qint64 elapsed = burst.elapsed();
    const int redraws = chart->Redraws() - before;
    QVERIFY2(redraws <= 1 + static_cast<int>(elapsed / 250),
             qPrintable(QString("%1 redraws in %2 ms").arg(redraws).arg(elapsed)));
    QVERIFY(redraws >= 2);  // it did follow during the burst
    // The panel keeps its own 100 ms rhythm: it may show the last record a moment after the chart.
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#%1 / %1").arg(kFrames + 1), kWaitMs);
  }

  void LostConnectionIsRetriedKeepingTheRecords() {
    TestTnc tnc;
    QVERIFY(Connect(tnc));
    tnc.Send(Frames(1, 2));
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#2 / 2"), kWaitMs);
    tnc.Drop();  // the peer vanishes
    QTRY_VERIFY2_WITH_TIMEOUT(
        Status().startsWith("Connection lost, retrying in 1 s; 2 records, last "),
        qPrintable(Status()), kWaitMs);
    QVERIFY(Find<QAction>("MenuFileDisconnect")->isEnabled());
    QVERIFY(tnc.Accept());  // the retry
    tnc.Send(Frame(3));
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#3 / 3"), kWaitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(Status().startsWith("Connected to " + tnc.Address() + ", 3 records"),
                              qPrintable(Status()), kWaitMs);
  }

  void TncNotThereKeepsRetrying() {
    TestTnc tnc;
    tnc.StopListening();
    dialogs_->tnc_answers.push_back(tnc.Choice());
    Trigger("MenuFileConnect");
    QTRY_VERIFY2_WITH_TIMEOUT(Status().startsWith("Cannot connect to " + tnc.Address() + ": "),
                              qPrintable(Status()), kWaitMs);
    QVERIFY2(Status().endsWith("; retrying in 1 s"), qPrintable(Status()));
    QVERIFY(Find<QAction>("MenuFileDisconnect")->isEnabled());
    Trigger("MenuFileDisconnect");
    QCOMPARE(Status(), "Disconnected from " + tnc.Address());
    QVERIFY(!Find<QAction>("MenuFileDisconnect")->isEnabled());
  }

  void RetryIsCountedDown() {
    TestTnc tnc;
    tnc.StopListening();
    dialogs_->tnc_answers.push_back(tnc.Choice());
    Trigger("MenuFileConnect");
    // 1 s, then 2 s told each second: "2 s", then "1 s".
    QTRY_VERIFY2_WITH_TIMEOUT(Status().endsWith("; retrying in 2 s"), qPrintable(Status()),
                              kWaitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(Status().endsWith("; retrying in 1 s"), qPrintable(Status()),
                              kWaitMs);
    Trigger("MenuFileDisconnect");
  }

  void DisconnectWhileConnectingToATncThatNeverAnswers() {
    veskar1::tools::UnansweringListener silent;
    TncChoice choice;
    choice.address = QString("127.0.0.1:%1").arg(silent.port());
    dialogs_->tnc_answers.push_back(choice);
    Trigger("MenuFileConnect");
    QTRY_VERIFY2_WITH_TIMEOUT(Status().startsWith("Connecting to " + choice.address),
                              qPrintable(Status()), kWaitMs);
    QTest::qWait(100);  // inside the connection attempt
    Trigger("MenuFileDisconnect");
    QCOMPARE(Status(), "Disconnected from " + choice.address);
  }

  void DisconnectStopsAndExportsAreNamedAfterTheReceiverLog() {
    TestTnc tnc;
    QVERIFY(Connect(tnc));
    tnc.Send(Frames(1, 2));
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#2 / 2"), kWaitMs);
    // An export during the session: named after the receiver log, which it never replaces.
    const QString log = FromPath(DayLog());
    QCOMPARE(form_->Session().CurrentFile(), log);
    Trigger("WriteCSVFile");
    const std::filesystem::path csv = std::filesystem::path(DayLog()).replace_extension(".csv");
    QVERIFY2(std::filesystem::exists(csv), qPrintable(Status()));
    QCOMPARE(RecordsIn(DayLog()), 2);

    Trigger("MenuFileDisconnect");
    QVERIFY(tnc.PeerClosed());
    QVERIFY2(Status().startsWith("Disconnected from " + tnc.Address() + ", 2 records, last "),
             qPrintable(Status()));
    QVERIFY(!Find<QAction>("MenuFileDisconnect")->isEnabled());
    QCOMPARE(Position(), QString("#2 / 2"));
    QCOMPARE(form_->Session().CurrentFile(), log);
    // Reload reads the receiver log back: the same records.
    Trigger("MenuFileReload");
    QVERIFY(WaitForLoad(*form_));
    QCOMPARE(form_->Session().Records().RecordCount(), 2);
  }

  void NewConnectReplacesTheOldSource() {
    TestTnc first, second;
    QVERIFY(Connect(first));
    first.Send(Frames(1, 2));
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#2 / 2"), kWaitMs);
    QVERIFY(Connect(second));
    QVERIFY(first.PeerClosed());
    second.Send(Frame(7));
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#3 / 3"), kWaitMs);
    QCOMPARE(Counter(), CounterText(7));
    QTRY_VERIFY2_WITH_TIMEOUT(Status().startsWith("Connected to " + second.Address()),
                              qPrintable(Status()), kWaitMs);
  }

  // Connect after Disconnect keeps the records shown and appends the new ones; File > Close
  // empties the window (asking first while a source runs), and Open starts afresh.
  void ReconnectAppendsAndCloseEmpties() {
    TestTnc tnc;
    QVERIFY(Connect(tnc));
    tnc.Send(Frames(1, 2));
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#2 / 2"), kWaitMs);
    Trigger("MenuFileDisconnect");
    QVERIFY(tnc.PeerClosed());
    QCOMPARE(Position(), QString("#2 / 2"));
    TestTnc again;
    QVERIFY(Connect(again));
    again.Send(Frame(3));
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#3 / 3"), kWaitMs);
    QCOMPARE(Counter(), CounterText(3));
    QCOMPARE(form_->Session().Records().Value(1, kPacketCounter), 1.0);

    dialogs_->confirm = false;
    Trigger("MenuFileClose");
    QCOMPARE(dialogs_->questions.size(), 1);
    QCOMPARE(form_->Session().Records().RecordCount(), 3);
    dialogs_->confirm = true;
    Trigger("MenuFileClose");
    QVERIFY(again.PeerClosed());
    QCOMPARE(form_->Session().Records().RecordCount(), 0);
    QCOMPARE(Position(), QString("#0 / 0"));
    QCOMPARE(Counter(), QString());
    QVERIFY(form_->Session().Files().isEmpty());
    // A session after Close starts from nothing.
    TestTnc third;
    QVERIFY(Connect(third));
    third.Send(Frame(9));
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#1 / 1"), kWaitMs);
  }

  void ClosingTheWindowStopsTheSource() {
    TestTnc tnc;
    QVERIFY(Connect(tnc));
    tnc.Send(Frame(1));
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#1 / 1"), kWaitMs);
    form_->close();
    QVERIFY(tnc.PeerClosed());
    QVERIFY(!form_->Session().Live().running);
    QCOMPARE(RecordsIn(DayLog()), 1);
  }

  void OpenAsksToDisconnectFirst() {
    TestTnc tnc;
    QVERIFY(Connect(tnc));
    tnc.Send(Frame(1));
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#1 / 1"), kWaitMs);
    const QString file = dir_->filePath("other.kss");
    WriteBytes(ToPath(file), Frames(1, 4), false);
    // No: the session goes on and no file dialog opens.
    dialogs_->confirm = false;
    Trigger("MenuFileOpen");
    QCOMPARE(dialogs_->questions, QStringList{"Stop receiving from " + tnc.Address() + " first?"});
    QCOMPARE(dialogs_->asked, 0);
    QVERIFY(form_->Session().Live().running);
    // Yes: disconnected, then the file loads.
    dialogs_->confirm = true;
    dialogs_->answers.push_back(QStringList{file});
    Trigger("MenuFileOpen");
    QVERIFY(tnc.PeerClosed());
    QVERIFY(WaitForLoad(*form_));
    QCOMPARE(form_->Session().Records().RecordCount(), 4);
    QCOMPARE(form_->Session().CurrentFile(), file);
  }

  void NotLoggingIsShownAndDecodingGoesOn() {
    MakeForm(dir_->filePath("no such folder").toStdString());
    const QColor normal = Find<QLineEdit>("Text4")->palette().color(QPalette::Base);
    TestTnc tnc;
    QVERIFY(Connect(tnc));
    tnc.Send(Frame(1));
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#1 / 1"), kWaitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(Status().contains("; Not logging: "), qPrintable(Status()), kWaitMs);
    QVERIFY2(Status().startsWith("Connected to " + tnc.Address() + ", 1 record, last "),
             qPrintable(Status()));
    // A warning that stays: amber, with an icon, after any other report on the line.
    auto* line = Find<QLineEdit>("Text4");
    QVERIFY(StatusBar()->NotLoggingShown());
    QVERIFY(line->findChild<QAction*>("NotLoggingIcon") != nullptr);
    QVERIFY(line->palette().color(QPalette::Base) != normal);
    form_->SetStatus("something else happened");
    QVERIFY2(Status().startsWith("something else happened; Not logging: "), qPrintable(Status()));
    // Logging resumes once the folder is there: the warning goes.
    QVERIFY(QDir().mkpath(dir_->filePath("no such folder")));
    tnc.Send(Frame(2));
    QTRY_VERIFY_WITH_TIMEOUT(!StatusBar()->NotLoggingShown(), kWaitMs);
    QVERIFY2(!Status().contains("Not logging"), qPrintable(Status()));
    QCOMPARE(line->palette().color(QPalette::Base), normal);
    QVERIFY(line->findChild<QAction*>("NotLoggingIcon") == nullptr);
  }

  // Disconnected, the warning goes with the session.
  void NotLoggingWarningEndsWithTheSession() {
    MakeForm(dir_->filePath("no such folder").toStdString());
    TestTnc tnc;
    QVERIFY(Connect(tnc));
    tnc.Send(Frame(1));
    QTRY_VERIFY_WITH_TIMEOUT(StatusBar()->NotLoggingShown(), kWaitMs);
    Trigger("MenuFileDisconnect");
    QVERIFY(!StatusBar()->NotLoggingShown());
    QVERIFY2(!Status().contains("Not logging"), qPrintable(Status()));
  }

  void ReceiverLogFolderIsTheBatchToolsWithoutLogPath() {
    MakeForm("");
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("veskar1-decoder");  // as main.cpp names the program
    const std::filesystem::path folder = form_->Session().LogFolder();
    QCoreApplication::setApplicationName(name);
    QCOMPARE(FromPath(folder), FromPath(veskar1::DefaultReceiverLogFolder()));
  }

  // ---- The Connect dialog's choice -----------------------------------------------------------

  void ConnectRemembersTheLastChoiceInUserSettings() {
    const QString settings_folder = home_.filePath("config/veskar1-decoder");
    // A choice that cannot be used is refused before anything starts, and not remembered.
    TncChoice no_port;
    no_port.address = "localhost";
    dialogs_->tnc_answers.push_back(no_port);
    Trigger("MenuFileConnect");
    QCOMPARE(dialogs_->errors.size(), 1);
    QVERIFY(!form_->Session().Live().running);
    // A serial device that is not there: retried like an adapter unplugged.
    TncChoice serial;
    serial.kind = TncChoice::Kind::kSerial;
    serial.device = dir_->filePath("ttyNONE");
    serial.baud = 19200;
    dialogs_->tnc_answers.push_back(serial);
    Trigger("MenuFileConnect");
    QTRY_VERIFY2_WITH_TIMEOUT(Status().startsWith("Cannot open " + serial.device + ": "),
                              qPrintable(Status()), kWaitMs);
    Trigger("MenuFileConnect");  // cancelled
    QCOMPARE(dialogs_->tnc_offered.size(), 3u);
    QCOMPARE(dialogs_->tnc_offered[1], dialogs_->tnc_offered[0]);
    QCOMPARE(dialogs_->tnc_offered[2], serial);
    QVERIFY(QFile::exists(settings_folder + "/live.ini"));
    QVERIFY(!QFile::exists(settings_folder + "/conf.ini"));
  }

  void ConnectDialogChecksTheChoice() {
    TncChoice last;
    last.address = "radio.local:8100";
    ConnectDialog dialog(last);
    auto* ok = dialog.findChild<QDialogButtonBox*>("Buttons")->button(QDialogButtonBox::Ok);
    auto* address = dialog.findChild<QLineEdit*>("TncAddress");
    QCOMPARE(dialog.Choice(), last);
    QVERIFY(ok->isEnabled());
    address->setText("radio.local");
    QVERIFY(!ok->isEnabled());
    QVERIFY(!dialog.findChild<QLabel*>("ConnectProblem")->text().isEmpty());
    dialog.findChild<QRadioButton*>("SerialOption")->setChecked(true);
    dialog.findChild<QComboBox*>("SerialDevice")->setCurrentText("/dev/ttyACM0");
    dialog.findChild<QComboBox*>("SerialSpeed")->setCurrentText("1200");
    QVERIFY(ok->isEnabled());
    QCOMPARE(dialog.Choice().Text(), QString("/dev/ttyACM0:1200"));
  }

  void ChoiceSurvivesTheSettingsFile() {
    QSettings settings(QDir(dir_->path()).filePath("live.ini"), QSettings::IniFormat);
    TncChoice serial;
    serial.kind = TncChoice::Kind::kSerial;
    serial.device = "/dev/ttyUSB3";
    serial.baud = 38400;
    veskar1::window::SaveTncChoice(settings, serial);
    QCOMPARE(veskar1::window::LoadTncChoice(settings), serial);
    settings.setValue("tnc/baud", "fast");  // a hand-edited value: the default instead
    QCOMPARE(veskar1::window::LoadTncChoice(settings).baud, TncChoice().baud);
  }

  // ---- A followed log and a frame dump -------------------------------------------------------

  void FollowedFileGrowsAndIsReadAgainWhenTruncated() {
    const std::filesystem::path file = ToPath(dir_->filePath("rx.kss"));
    WriteBytes(file, Frames(1, 3), false);
    dialogs_->follow_answers.push_back(FromPath(file));
    Trigger("MenuFileFollow");
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#3 / 3"), kWaitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(Status().startsWith("Following " + FromPath(file) + ", 3 records"),
                              qPrintable(Status()), kWaitMs);
    QCOMPARE(form_->Session().CurrentFile(), FromPath(file));
    WriteBytes(file, Frames(4, 5), true);
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#5 / 5"), kWaitMs);
    QCOMPARE(Counter(), CounterText(5));
    // Truncated and written anew: read again from its start, the earlier records kept.
    WriteBytes(file, Frame(9), false);
    QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#6 / 6"), kWaitMs);
    QCOMPARE(Counter(), CounterText(9));
    QTRY_VERIFY2_WITH_TIMEOUT(Status().contains("was truncated; reading it again from its start"),
                              qPrintable(Status()), kWaitMs);
    Trigger("MenuFileDisconnect");
    QCOMPARE(Status(), "Stopped following " + FromPath(file) + ", 6 records");
  }

  void FollowingAMissingFileFails() {
    const QString file = dir_->filePath("none.kss");
    dialogs_->follow_answers.push_back(file);
    Trigger("MenuFileFollow");
    QTRY_VERIFY2_WITH_TIMEOUT(Status().contains("cannot open"), qPrintable(Status()), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!Find<QAction>("MenuFileDisconnect")->isEnabled(), kWaitMs);
  }

  // Follow Log… on what is no regular file, at the start or swapped in later: the follow ends
  // with the reason (never a frozen window), keeping the records read.
  void FollowRefusesWhatIsNoRegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("records");
    QTest::newRow("a FIFO") << "fifo" << 0;
    QTest::newRow("a link to a device") << "device" << 0;
    QTest::newRow("a folder") << "folder" << 0;
    QTest::newRow("a log swapped for a FIFO") << "swapped" << 3;
  }
  void FollowRefusesWhatIsNoRegularFile() {
    QFETCH(QString, kind);
    QFETCH(int, records);
    const std::filesystem::path file = ToPath(dir_->filePath("rx.kss"));
    if (kind == "fifo") {
      QCOMPARE(mkfifo(file.c_str(), 0600), 0);
    } else if (kind == "device") {
      std::filesystem::create_symlink("/dev/zero", file);
    } else if (kind == "folder") {
      std::filesystem::create_directory(file);
    } else {
      WriteBytes(file, Frames(1, 3), false);
    }
    dialogs_->follow_answers.push_back(FromPath(file));
    Trigger("MenuFileFollow");
    if (kind == "swapped") {
      QTRY_COMPARE_WITH_TIMEOUT(Position(), QString("#3 / 3"), kWaitMs);
      const std::filesystem::path fifo = ToPath(dir_->filePath("fifo"));
      QCOMPARE(mkfifo(fifo.c_str(), 0600), 0);
      std::filesystem::rename(fifo, file);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(
        Status().startsWith(FromPath(file) + ": cannot follow: not a regular file"),
        qPrintable(Status()), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!Find<QAction>("MenuFileDisconnect")->isEnabled(), kWaitMs);
    QCOMPARE(form_->Session().Records().RecordCount(), records);
  }

  void FrameDumpOpens() {
    // Two frames as the SatNOGS database gives them (AX.25 in hex, no command byte) and a line
    // that is not a frame.
    QByteArray dump;
    for (int i = 1; i <= 2; ++i) {
      const ByteVector content = veskar1::tools::EncodeTelemetryPayload([i] {
        veskar1::Values v{};
        v[kPacketCounter] = i;
        return v;
      }());
      const QByteArray hex = QByteArray(reinterpret_cast<const char*>(content.data()) + 1,
                                        static_cast<qsizetype>(content.size() - 1))
                                 .toHex()
                                 .toUpper();
      dump += QString("2024-03-05 14:03:1%1|").arg(i).toLatin1() + hex + "\n";
      if (i == 1) dump += "2024-03-05 14:03:11|not hex\n";
    }
    const QString path = dir_->filePath("dump.txt");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(dump);
    f.close();
    dialogs_->answers.push_back(QStringList{path});
    Trigger("MenuFileOpen");
    QVERIFY(WaitForLoad(*form_));
    QCOMPARE(form_->Session().Records().RecordCount(), 2);
    QCOMPARE(Position(), QString("#1 / 2"));
    QCOMPARE(Find<QLabel>("Label5")->text(), QString("2024-03-05 14:03:11.000 UTC"));
    Scroller()->setValue(2);
    QCOMPARE(Counter(), CounterText(2));
    QCOMPARE(Find<QLabel>("Label5")->text(), QString("2024-03-05 14:03:12.000 UTC"));
  }
};

QTEST_MAIN(LiveWindowTest)
#include "live_window_test.moc"
