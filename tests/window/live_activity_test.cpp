// Every live activity's state on screen at once: the TNC's, the receiver log's and sharing's
// indicators beside the status line, each current whatever the others do. A TNC stand-in on
// loopback TCP sends frames while a SiDS stand-in on 127.0.0.1 takes them, then fails; sharing
// that cannot run (no station, an outbox that cannot be opened) is not shown as on.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <memory>

#include "network/outbox.h"
#include "scripted_dialogs.h"
#include "settings/settings.h"
#include "test_tnc.h"
#include "tools/http_stand_in.h"
#include "tools/kiss_log_writer.h"
#include "window/activity_indicator.h"
#include "window/form1.h"
#include "window/network_menu.h"

using veskar1::tools::ByteVector;
using veskar1::tools::HttpRequest;
using veskar1::tools::HttpStandIn;
using veskar1::tools::ScriptedAnswer;
using veskar1::tools::TestTnc;
using veskar1::window::ActivityIndicator;
using veskar1::window::ActivityLevel;
using veskar1::window::Form1;

namespace {

constexpr int kWaitMs = 15000;

ByteVector Frames(int count) {
  ByteVector all;
  for (int i = 0; i < count; ++i) {
    veskar1::Values v{};
    v[2] = i;  // the packet counter: each frame differs
    const ByteVector f = veskar1::tools::KissFrame(veskar1::tools::EncodeTelemetryPayload(v));
    all.insert(all.end(), f.begin(), f.end());
  }
  return all;
}

std::string Station(const HttpStandIn* server) {
  std::string settings = "LATITUDE=40.4\nLONGITUDE=-3.7\nNORAD_ID=99999\n";
  if (server != nullptr) {
    settings += "CALLSIGN=EA4XYZ\nSIDS_URL=" + server->Url("/api/telemetry/") + "\n";
  }
  return settings;
}

}  // namespace

class LiveActivityTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> home_;
  std::unique_ptr<Form1> form_;
  ScriptedDialogs* dialogs_ = nullptr;

  void MakeForm(const std::string& settings) {
    veskar1::window::WindowOptions options;
    options.settings = veskar1::ParseSettings(settings);
    options.settings.log_path = home_->filePath("logs").toStdString();
    std::filesystem::create_directories(options.settings.log_path);
    form_ = std::make_unique<Form1>(options);
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs_ = scripted.get();
    form_->SetDialogs(std::move(scripted));
    form_->show();
  }
  ActivityIndicator* Indicator(const char* name) const {
    auto* indicator = form_->findChild<ActivityIndicator*>(name);
    if (indicator == nullptr) qFatal("no indicator %s", name);
    return indicator;
  }
  // What the indicator shows whole (on hover, when the window is too narrow for it), or ""
  // while it is hidden.
  QString Shown(const char* name) const {
    ActivityIndicator* indicator = Indicator(name);
    return indicator->isVisible() ? indicator->toolTip().section('\n', 0, 0) : QString();
  }
  QAction* Share() const { return form_->findChild<QAction*>("MenuFileShare"); }
  QString OutboxPath() const { return home_->filePath("data/veskar1-decoder/outbox.sqlite"); }
  // The outbox's counts, read on a connection of the test's own.
  QString OutboxCounts() const {
    std::string error;
    const auto outbox = veskar1::Outbox::Open(OutboxPath().toStdString(), error);
    if (outbox == nullptr) return QString::fromStdString(error);
    const veskar1::OutboxTally tally = outbox->LastTally();
    return QString("%1 shared, %2 waiting").arg(tally.shared).arg(tally.waiting);
  }
  bool Connect(TestTnc& tnc) {
    dialogs_->tnc_answers.push_back(tnc.Choice());
    form_->findChild<QAction*>("MenuFileConnect")->trigger();
    return tnc.Accept();
  }

 private slots:
  void init() {
    home_ = std::make_unique<QTemporaryDir>();  // an outbox and settings of each test's own
    qputenv("XDG_CONFIG_HOME", home_->filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home_->filePath("data").toLocal8Bit());
  }
  void cleanup() { form_.reset(); }

  // The SiDS server fails during live reception: sharing's indicator says so, in amber, while
  // the TNC's still says connected and the receiver log's counts the frames written; the
  // counts shown are the outbox's own.
  void ASharingFailureShowsBesideTheConnectedTnc() {
    constexpr int kTaken = 4;
    std::atomic<bool> failing{false};
    HttpStandIn server([&failing](const HttpRequest&, int) {
      ScriptedAnswer a;
      a.status = failing ? 500 : 201;
      return a;
    });
    MakeForm(Station(&server));
    form_->Network()->SetSharing(true);
    QVERIFY(form_->Network()->Sharing());
    TestTnc tnc(kWaitMs);
    QVERIFY(Connect(tnc));
    tnc.Send(Frames(kTaken));
    QTRY_COMPARE_WITH_TIMEOUT(Shown("SharingActivity"),
                              QString("Sharing: %1 shared, 0 waiting").arg(kTaken), kWaitMs);
    QCOMPARE(Indicator("SharingActivity")->State().level, ActivityLevel::kFine);

    failing = true;
    tnc.Send(Frames(3));
    QTRY_VERIFY_WITH_TIMEOUT(Shown("SharingActivity").startsWith("Sharing: failing \u2014 HTTP 500"),
                             kWaitMs);
    QCOMPARE(Indicator("SharingActivity")->State().level, ActivityLevel::kBehind);
    QVERIFY(Shown("SharingActivity").endsWith("; " + OutboxCounts()));
    QCOMPARE(OutboxCounts(), QString("%1 shared, 3 waiting").arg(kTaken));
    const QString tnc_shown = Shown("SourceActivity");
    QVERIFY2(tnc_shown.startsWith("TNC: connected " + tnc.Address() + ", "), qPrintable(tnc_shown));
    QCOMPARE(Indicator("SourceActivity")->State().level, ActivityLevel::kFine);
    // Every frame written, counted as it comes (not as at the connection).
    QTRY_VERIFY_WITH_TIMEOUT(
        Shown("LogActivity").startsWith(QString("Receiver log: %1 frames in ").arg(kTaken + 3)),
        kWaitMs);
    // A window wide enough shows each whole, the report beside them.
    form_->resize(2400, form_->height());
    for (const char* name : {"SourceActivity", "LogActivity", "SharingActivity"}) {
      QTRY_COMPARE_WITH_TIMEOUT(Indicator(name)->text(), Shown(name), kWaitMs);
    }
    // The status line goes on reporting the connection.
    QTRY_VERIFY_WITH_TIMEOUT(
        form_->findChild<QLineEdit*>("Text4")->text().startsWith("Connected to "), kWaitMs);

    // The server answers again: the indicator follows, the counts still the outbox's.
    failing = false;
    QTRY_COMPARE_WITH_TIMEOUT(Shown("SharingActivity"),
                              QString("Sharing: %1 shared, 0 waiting").arg(kTaken + 3), 60000);
    QCOMPARE(OutboxCounts(), QString("%1 shared, 0 waiting").arg(kTaken + 3));
  }

  // Sharing asked for that cannot run is not shown as on: the item unticked, the indicator red
  // with the reason; the wish is kept for when it can.
  void SharingThatCannotRunIsNotShownAsOn_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("why");
    QTest::newRow("CALLSIGN missing") << "no station" << "Not sharing: CALLSIGN is not set";
    QTest::newRow("outbox cannot be opened") << "outbox is a folder" << "Not sharing: ";
  }
  void SharingThatCannotRunIsNotShownAsOn() {
    QFETCH(QString, fault);
    QFETCH(QString, why);
    HttpStandIn server([](const HttpRequest&, int) { return ScriptedAnswer{}; });
    if (fault == "outbox is a folder") {
      std::filesystem::create_directories(OutboxPath().toStdString() + "/x");
    }
    // Ticked in an earlier run: the window turns it on by itself.
    MakeForm(Station(fault == "no station" ? nullptr : &server));
    Share()->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(!Share()->isChecked(), kWaitMs);
    QVERIFY(!form_->Network()->Sharing());
    QVERIFY2(Shown("SharingActivity").startsWith(why), qPrintable(Shown("SharingActivity")));
    QCOMPARE(Indicator("SharingActivity")->State().level, ActivityLevel::kFailed);

    // A live session's report does not hide it.
    TestTnc tnc(kWaitMs);
    QVERIFY(Connect(tnc));
    QTRY_VERIFY_WITH_TIMEOUT(Shown("SourceActivity").startsWith("TNC: connected"), kWaitMs);
    QVERIFY(Shown("SharingActivity").startsWith(why));
    QVERIFY(!Share()->isChecked());
  }

  // A window without a live session or sharing shows no indicator: the report has the line.
  void NothingLiveShowsNoIndicator() {
    MakeForm(Station(nullptr));
    for (const char* name : {"SourceActivity", "LogActivity", "SharingActivity"}) {
      QCOMPARE(Shown(name), QString());
    }
  }
};

QTEST_MAIN(LiveActivityTest)
#include "live_activity_test.moc"
