// The window's network commands against servers the test starts on 127.0.0.1: File > Share
// Frames with SatNOGS DB (kept per user, offering the open logs) and File > Download from
// SatNOGS DB..., whose dump opens as a log.
#include <QAction>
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
  std::unique_ptr<Form1> form_;

  void MakeForm(const HttpStandIn& server) {
    veskar1::window::WindowOptions options;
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

    QTemporaryDir dir;
    tools::ByteVector log;
    for (int i = 0; i < 3; ++i) {
      tools::AppendKissFrame(log, tools::BinaryTimestampContent(1797137700000 + i * 1000));
      tools::AppendKissFrame(log, tools::EncodeTelemetryPayload({}));
    }
    const QString path = dir.filePath("pass.kss");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(log.data()), static_cast<qint64>(log.size()));
    file.close();
    QSignalSpy loaded(&form_->Progress(), &veskar1::window::LoadProgress::Finished);
    form_->LoadFiles({path});
    QVERIFY(loaded.wait(kWaitMs));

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
};

QTEST_MAIN(NetworkWindowTest)
#include "network_window_test.moc"
