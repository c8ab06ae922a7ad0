// The window's network commands against servers the test starts on 127.0.0.1: File > Share
// Frames with SatNOGS DB (kept per user, offering the open logs; stopped by an answer that
// blames the address; never holding the window while the outbox is locked) and File > Download
// from SatNOGS DB..., whose dump opens as a log.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "scripted_dialogs.h"
#include "settings/settings.h"
#include "tools/http_stand_in.h"
#include "tools/kiss_log_writer.h"
#include "tools/outbox_lock.h"
#include "network/outbox.h"
#include "window/form1.h"
#include "window/network_menu.h"
#include "window/qt_convert.h"

using veskar1::window::Form1;
using veskar1::window::FromPath;
using veskar1::tools::HttpRequest;
using veskar1::tools::HttpStandIn;
using veskar1::tools::ScriptedAnswer;
namespace tools = veskar1::tools;

namespace {

constexpr int kWaitMs = 15000;

ScriptedAnswer Answer(int status, std::string body = {}) {
  ScriptedAnswer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

std::string Hex(const tools::ByteVector& content) {
  std::string hex;
  for (std::size_t i = 1; i < content.size(); ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", content[i]);
    hex += b;
  }
  return hex;
}

}  // namespace

class NetworkWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  QTemporaryDir logs_;
  std::unique_ptr<Form1> form_;

  void MakeForm(const HttpStandIn& server, std::filesystem::path element_history = {}) {
    veskar1::window::WindowOptions options;
    options.element_history = std::move(element_history);
    options.settings = veskar1::ParseSettings(
        "CALLSIGN=EA4XYZ\nLATITUDE=40.4\nLONGITUDE=-3.7\nNORAD_ID=99999\nSIDS_URL=" +
        server.Url("/api/telemetry/") + "\nSATNOGS_DB_URL=" + server.Url("") + "\n");
    form_ = std::make_unique<Form1>(options);
    form_->SetDialogs(std::make_unique<ScriptedDialogs>());
    form_->show();
  }
  QString Status() const {
    auto* line = form_->findChild<QLineEdit*>("Text4");
    return line->toolTip().isEmpty() ? line->text() : line->toolTip();
  }
  QAction* Share() const { return form_->findChild<QAction*>("MenuFileShare"); }
  // Writes a log of `frames` frames a second apart from first_ms.
  QString WriteLog(std::int64_t first_ms, int frames) {
    tools::ByteVector log;
    for (int i = 0; i < frames; ++i) {
      tools::AppendKissFrame(log, tools::BinaryTimestampContent(first_ms + i * 1000));
      tools::AppendKissFrame(log, tools::EncodeTelemetryPayload({}));
    }
    const QString path = logs_.filePath(QString::number(first_ms) + ".kss");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(reinterpret_cast<const char*>(log.data()), static_cast<qint64>(log.size()));
    return path;
  }
  // Loads a log of `frames` frames a second apart from first_ms.
  void LoadLog(std::int64_t first_ms, int frames) {
    const QString path = WriteLog(first_ms, frames);
    QVERIFY(!path.isEmpty());
    QSignalSpy loaded(&form_->Progress(), &veskar1::window::LoadProgress::Finished);
    form_->Commands().LoadFiles({path});
    QVERIFY(loaded.wait(kWaitMs));
  }
  static QString OutboxPath() {
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/veskar1-decoder/outbox.sqlite";
  }
  // The outbox's waiting frames, counted on a connection of the test's own.
  std::int64_t Waiting() const {
    std::string error;
    const auto outbox = veskar1::Outbox::Open(OutboxPath().toStdString(), error);
    return outbox != nullptr ? outbox->WaitingCount(error).value_or(-1) : -1;
  }

 private slots:
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", home_.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home_.filePath("data").toLocal8Bit());
  }
  void cleanup() {
    if (form_ != nullptr && Share() != nullptr) Share()->setChecked(false);  // not kept for the next
    form_.reset();
    qunsetenv("SATNOGS_DB_TOKEN");
  }

  void SharingIsKeptPerUserAndOffersTheOpenLogs() {
    HttpStandIn server([](const HttpRequest&, int) { return Answer(201); });
    MakeForm(server);
    QVERIFY(Share() != nullptr && Share()->isCheckable() && !Share()->isChecked());
    QVERIFY(form_->findChild<QAction*>("MenuFileDownload") != nullptr);

    LoadLog(1797137700000, 3);

    QStringList asked;
    form_->Network()->confirm = [&asked](const QString& question) {
      asked << question;
      return true;
    };
    Share()->trigger();
    QCOMPARE(asked, QStringList{"Share the frames of the log open with SatNOGS DB?"});
    QTRY_COMPARE_WITH_TIMEOUT(server.Requests().size(), std::size_t{3}, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QString("SatNOGS DB: shared 3, waiting 0"), kWaitMs);

    // A new window starts sharing again by itself.
    form_.reset();
    MakeForm(server);
    QTRY_VERIFY_WITH_TIMEOUT(Share()->isChecked(), kWaitMs);
    QVERIFY(form_->Network()->Sharing());
  }

  void SharingWithoutAStationSaysWhy() {
    veskar1::window::WindowOptions options;
    form_ = std::make_unique<Form1>(options);
    form_->Network()->SetSharing(true);
    QVERIFY(!form_->Network()->Sharing());
    QCOMPARE(Status(), QString("Not sharing: CALLSIGN is not set (sharing frames needs it)"));
  }

  // The Download dialog is wide enough for its whole title, in the bold face title bars use, and
  // the title bar's icon and three buttons, each at least a line of text wide.
  void DownloadDialogShowsItsWholeTitle() {
    HttpStandIn server([](const HttpRequest&, int) { return Answer(200, "[]"); });
    MakeForm(server);
    int title_width = 0, dialog_width = 0, line = 0;
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (dialog == nullptr) return;
      QFont bold = dialog->font();
      bold.setBold(true);
      title_width = QFontMetrics(bold).horizontalAdvance(dialog->windowTitle());
      line = QFontMetrics(bold).height();
      dialog_width = dialog->width();
      qobject_cast<QDialog*>(dialog)->reject();
    });
    form_->findChild<QAction*>("MenuFileDownload")->trigger();
    QVERIFY(title_width > 0);
    constexpr int kIconAndButtons = 4;
    QVERIFY2(dialog_width >= title_width + kIconAndButtons * line,
             qPrintable(QString("%1 for a title %2 wide").arg(dialog_width).arg(title_width)));
  }

  // The dialog's times are checked as the batch tool checks them, before anything is asked.
  void DownloadRefusesBadRanges_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("status");
    const QString not_a_time =
        "\"%1\" is not a UTC date or date-time such as 2026-12-01 or 2026-12-01T06:00:00";
    QTest::newRow("not a date") << "yesterday"
                                << "2026-12-02" << not_a_time.arg("yesterday");
    QTest::newRow("blank inside") << "2026-12-01 06:00"
                                  << "2026-12-02" << not_a_time.arg("2026-12-01 06:00");
    QTest::newRow("from after to") << "2026-12-02"
                                   << "2026-12-01"
                                   << "FROM 2026-12-02 is later than TO 2026-12-01";
  }
  // File ▸ Fetch Elements from SatNOGS DB: the sets go to the history on a job's thread, the
  // status line says what was added, and the orbit reads the history at once.
  void FetchElementsAddsToTheHistoryAndTheOrbitFollows() {
    HttpStandIn server([](const HttpRequest&, int) {
      return Answer(200,
                    "[{\"tle0\": \"VESKAR-1\", \"tle1\": \"1 99999U 24901A   24122.00000000  "
                    ".00002100  00000-0  10564-3 0  9994\", \"tle2\": \"2 99999  97.4500  "
                    "55.1234 0011200  84.3000 275.9000 15.21000000 12343\", \"updated\": "
                    "\"2024-05-01T00:00:00Z\"}]");
    });
    const std::filesystem::path history =
        veskar1::window::ToPath(home_.filePath("data/veskar1-decoder/veskar1_elements.txt"));
    MakeForm(server, history);
    QCOMPARE(form_->Orbit().Inputs(), nullptr);
    QAction* fetch = form_->findChild<QAction*>("MenuFileFetchElements");
    QVERIFY(fetch != nullptr);
    QSignalSpy fetched(form_->Network(), &veskar1::window::NetworkMenu::ElementsFetched);
    fetch->trigger();
    QVERIFY(fetched.wait(kWaitMs));
    QCOMPARE(fetched.at(0).at(0).toBool(), true);
    QCOMPARE(fetched.at(0).at(1).toULongLong(), 1ull);
    QCOMPARE(Status(), QString("SatNOGS DB: 1 element sets, 1 added, 0 already held"));
    QCOMPARE(server.Requests().at(0).target, std::string("/api/tle/?norad_cat_id=99999"));
    QVERIFY(form_->Orbit().Inputs() != nullptr);
    QCOMPARE(form_->Orbit().File(), history);

    // Again: nothing new, the history's bytes as they were.
    const QByteArray before = [&] {
      QFile file(veskar1::window::FromPath(history));
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    fetch->trigger();
    QVERIFY(fetched.wait(kWaitMs));
    QCOMPARE(Status(), QString("SatNOGS DB: 1 element sets, 0 added, 1 already held"));
    QFile file(veskar1::window::FromPath(history));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
  }

  // A server that refuses, and a window without a history's place: said, nothing changed.
  void FetchElementsFailuresAreSaid() {
    HttpStandIn server([](const HttpRequest&, int) { return Answer(404, "{\"detail\": \"Not found.\"}"); });
    MakeForm(server, veskar1::window::ToPath(home_.filePath("data/h.txt")));
    QSignalSpy fetched(form_->Network(), &veskar1::window::NetworkMenu::ElementsFetched);
    form_->Network()->FetchElements();
    QVERIFY(fetched.wait(kWaitMs));
    QCOMPARE(fetched.at(0).at(0).toBool(), false);
    QVERIFY2(Status().startsWith("Elements not fetched: ") && Status().contains("404"),
             qPrintable(Status()));
    QCOMPARE(form_->Orbit().Inputs(), nullptr);

    MakeForm(server);  // no history's place
    QSignalSpy refused(form_->Network(), &veskar1::window::NetworkMenu::ElementsFetched);
    form_->Network()->FetchElements();
    QCOMPARE(refused.count(), 1);
    QVERIFY2(Status().contains("no user data folder"), qPrintable(Status()));
  }

  void DownloadRefusesBadRanges() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, status);
    HttpStandIn server([](const HttpRequest&, int) { return Answer(200, "[]"); });
    MakeForm(server);
    qputenv("SATNOGS_DB_TOKEN", "window-token");
    QSignalSpy finished(form_->Network(), &veskar1::window::NetworkMenu::DownloadFinished);
    form_->Network()->Download(from, to);
    QCOMPARE(finished.count(), 1);  // said at once
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(Status(), status);
    QTest::qWait(100);
    QCOMPARE(server.Requests().size(), std::size_t{0});
  }

  void DownloadOpensTheDumpAsALog() {
    HttpStandIn server([](const HttpRequest& request, int) {
      if (request.headers.count("authorization") == 0 ||
          request.headers.at("authorization") != "Token window-token") {
        return Answer(401);
      }
      return Answer(200, "[{\"frame\":\"" + Hex(tools::EncodeTelemetryPayload({})) +
                             "\",\"timestamp\":\"2026-12-01T10:00:00Z\"},{\"frame\":\"" +
                             Hex(tools::EncodeTelemetryPayload({})) +
                             "\",\"timestamp\":\"2026-12-01T10:00:05Z\"}]");
    });
    MakeForm(server);
    QSignalSpy finished(form_->Network(), &veskar1::window::NetworkMenu::DownloadFinished);
    form_->Network()->Download("2026-12-01", "2026-12-02");
    QCOMPARE(finished.count(), 1);  // said at once: nothing is asked of the server
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(server.Requests().size(), std::size_t{0});
    QCOMPARE(Status(), QString("Not downloaded: no API token: set SATNOGS_DB_TOKEN or "
                               "SATNOGS_TOKEN_FILE (a file only you may read)"));

    qputenv("SATNOGS_DB_TOKEN", "wrong");
    form_->Network()->Download("2026-12-01", "2026-12-02");
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kWaitMs);
    QCOMPARE(finished.at(1).at(0).toBool(), false);
    QCOMPARE(Status(), QString("SatNOGS DB refused the token (401)"));

    qputenv("SATNOGS_DB_TOKEN", "window-token");
    QSignalSpy loaded(&form_->Progress(), &veskar1::window::LoadProgress::Finished);
    form_->Network()->Download("2026-12-01", "2026-12-02");
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, kWaitMs);
    QCOMPARE(finished.at(2).at(0).toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, kWaitMs);
    QCOMPARE(form_->Session().Records().RecordCount(), std::int64_t{2});
    QVERIFY(form_->Session().CurrentFile().endsWith("veskar1_satnogs_2026-12-01_2026-12-02.txt"));
  }

  // Last, as they leave frames waiting in the outbox they share with the tests above.

  // A server that has moved (or an address that was never right) is not the frames' fault:
  // sharing stops and says what to check, and the frames wait for the address put right.
  void AMovedServerStopsSharingAndKeepsTheFrames() {
    HttpStandIn server([](const HttpRequest&, int) { return Answer(404, "<html>"); });
    MakeForm(server);
    LoadLog(1797140000000, 3);
    form_->Network()->confirm = [](const QString&) { return true; };
    Share()->trigger();
    // The outbox's own counts: the first test's three frames are in it, shared.
    QTRY_COMPARE_WITH_TIMEOUT(
        Status(),
        "SatNOGS DB: shared 3, waiting 3; sending stopped: HTTP 404 (not found) from SIDS_URL " +
            QString::fromStdString(server.Url("/api/telemetry/")) +
            ": no telemetry service at this address; check the SIDS_URL setting; the frames keep "
            "waiting",
        kWaitMs);
    QTest::qWait(300);
    QCOMPARE(server.Requests().size(), std::size_t{1});
  }

  // Another program holds the outbox while an answer is to be marked: the sending thread waits
  // for the database, and the window's thread reads the counts without waiting for it.
  void ALockedOutboxNeverHoldsTheWindow() {
    HttpStandIn server([](const HttpRequest&, int) {
      ScriptedAnswer a = Answer(201);
      a.delay = std::chrono::milliseconds(300);
      return a;
    });
    MakeForm(server);
    LoadLog(1797150000000, 2);
    form_->Network()->confirm = [](const QString&) { return true; };
    Share()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!server.Requests().empty(), kWaitMs);
    tools::OutboxLock lock(home_.filePath("data/veskar1-decoder/outbox.sqlite").toStdString(),
                           std::chrono::seconds(9));
    QVERIFY(lock.Ok());
    QTest::qWait(600);  // the answer has come: the sender waits for the lock to mark it
    const QString text = form_->Network()->StatusText();
    QVERIFY2(!lock.Released(), "the window's thread waited for the outbox");
    QVERIFY(text.startsWith("SatNOGS DB: shared "));
    lock.Release();
    QTRY_COMPARE_WITH_TIMEOUT(server.Requests().size(), std::size_t{5}, kWaitMs);  // 3 + 2
  }

  // Sharing turned off while another program holds the outbox: the window's thread neither
  // closes the outbox nor waits for its lock (it once waited the whole busy time-out to give
  // back the sender's claims).
  void TurningSharingOffBesideALockedOutboxNeverHoldsTheWindow() {
    HttpStandIn server([](const HttpRequest&, int) {
      ScriptedAnswer a = Answer(201);
      a.delay = std::chrono::milliseconds(300);
      return a;
    });
    MakeForm(server);
    LoadLog(1797160000000, 2);
    form_->Network()->confirm = [](const QString&) { return true; };
    Share()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!server.Requests().empty(), kWaitMs);
    tools::OutboxLock lock(OutboxPath().toStdString(), std::chrono::seconds(9));
    QVERIFY(lock.Ok());
    QTest::qWait(600);  // the answer has come: the sender waits for the lock to mark it
    Share()->setChecked(false);
    QVERIFY2(!lock.Released(), "the window's thread waited for the outbox");
    lock.Release();
    QVERIFY(Waiting() > 0);  // the frame answered while locked waits, to be sent again
  }

  // The window closed while a big log is queued for sharing: the queueing stops with it, and
  // sharing the log again queues every frame once (nothing lost, nothing twice).
  void ClosingTheWindowWhileQueueingStopsItAndLosesNothing() {
    constexpr int kFrames = 300'000;
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());  // an outbox of its own
    HttpStandIn server([](const HttpRequest&, int) { return Answer(404); });  // nothing sent
    MakeForm(server);
    const QString log = WriteLog(1797200000000, kFrames);
    QVERIFY(!log.isEmpty());
    form_->Network()->SetSharing(true);
    form_->Network()->ShareLogs({log});
    QVERIFY(form_->Network()->QueueingLogs());
    QTRY_VERIFY_WITH_TIMEOUT(Waiting() > 0, kWaitMs);
    QVERIFY(form_->Network()->QueueingLogs());
    form_.reset();
    const std::int64_t queued_at_close = Waiting();
    QVERIFY2(queued_at_close < kFrames, "the queueing went on to the end of the log");

    MakeForm(server);
    form_->Network()->SetSharing(true);
    QSignalSpy queued(form_->Network(), &veskar1::window::NetworkMenu::LogsQueued);
    form_->Network()->ShareLogs({log});
    QVERIFY(queued.wait(60'000));
    QCOMPARE(Waiting(), std::int64_t{kFrames});
    form_.reset();
    qputenv("XDG_DATA_HOME", home_.filePath("data").toLocal8Bit());
  }

  // The window closed during a download from a server slow to answer: the download ends with
  // it, long before the answer, and leaves no dump.
  void ClosingTheWindowDuringADownloadEndsIt() {
    HttpStandIn server([](const HttpRequest&, int) {
      ScriptedAnswer a = Answer(200, "[]");
      a.delay = std::chrono::seconds(30);
      return a;
    });
    MakeForm(server);
    qputenv("SATNOGS_DB_TOKEN", "window-token");
    form_->Network()->Download("2026-11-01", "2026-11-02");
    QTRY_VERIFY_WITH_TIMEOUT(!server.Requests().empty(), kWaitMs);
    QElapsedTimer closing;
    closing.start();
    form_.reset();
    QVERIFY2(closing.elapsed() < 10'000, "the window waited for the server's answer");
    QVERIFY(!QFile::exists(
        home_.filePath("data/veskar1-decoder/satnogs/veskar1_satnogs_2026-11-01_2026-11-02.txt")));
  }
};

QTEST_MAIN(NetworkWindowTest)
#include "network_window_test.moc"
