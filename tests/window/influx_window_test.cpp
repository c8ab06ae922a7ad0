// File ▸ Send to InfluxDB: the records shown become points that reach a stand-in InfluxDB on
// loopback, each once; settings that cannot name the points untick the item and say why.
#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "tests/window/session_records.h"
#include "tools/http_stand_in.h"
#include "window/form1.h"
#include "window/influx_menu.h"

using veskar1::tools::HttpStandIn;
using veskar1::tools::ScriptedAnswer;
using veskar1::window::Form1;

namespace {

// One point per record shown, so the first test waits for exactly this many point lines.
constexpr int kRecords = 45;

// Point lines in the bodies the server took.
int PointsReceived(const HttpStandIn& server) {
  // Counts '\n' across every request body taken so far, so a point line is counted only if it ends
  // with a newline.
  int points = 0;
  for (const auto& request : server.Requests()) {
    points += static_cast<int>(std::count(request.body.begin(), request.body.end(), '\n'));
  }
  return points;
}

}  // namespace

class InfluxWindowTest : public QObject {
  Q_OBJECT

 private:
  // initTestCase points XDG_DATA_HOME at this temporary folder, so whatever the window stores
  // under its data home lands there.
  QTemporaryDir home_;

 private slots:
  void initTestCase() { qputenv("XDG_DATA_HOME", home_.filePath("data").toLocal8Bit()); }

  void RecordsShownArriveAsPoints() {
    HttpStandIn server([](const veskar1::tools::HttpRequest&, int) {
      ScriptedAnswer answer;
      answer.status = 204;
      return answer;
    });
    Form1 form;
    veskar1::testing::ShowGeneratedRecords(form, kRecords);
    veskar1::Settings settings;
    settings.callsign = "OE1XYZ";
    settings.norad_id = "99001";
    settings.influx_url = server.Url("");
    settings.influx_db = "sat";
    form.Influx().SetSettings(settings);
    auto* item = form.findChild<QAction*>("MenuFileInflux");
    QVERIFY(item != nullptr && item->isCheckable());
    item->setChecked(true);
    QVERIFY(form.Influx().Sending());
    // Polls for up to 20000 ms until the point lines equal kRecords.
    QTRY_COMPARE_WITH_TIMEOUT(PointsReceived(server), kRecords, 20000);
    const auto requests = server.Requests();
    // The database name travels in the request target, and each point line starts with the NORAD
    // id followed by a comma.
    QVERIFY(requests.front().target.find("db=sat") != std::string::npos);
    QVERIFY(requests.front().body.starts_with("99001,"));
    item->setChecked(false);
    QVERIFY(!form.Influx().Sending());
  }

  void SettingsWithoutAStationUntickTheItem() {
    Form1 form;
    veskar1::testing::ShowGeneratedRecords(form, kRecords);
    // No settings are given here, so there is no station; the handler keeps the last reason the
    // menu sends.
    QString status;
    connect(&form.Influx(), &veskar1::window::InfluxMenu::StatusChanged,
            [&status](const QString& text) { status = text; });
    auto* item = form.findChild<QAction*>("MenuFileInflux");
    item->setChecked(true);
    // Checked right after the tick: the item unticks before setChecked returns.
    QVERIFY(!item->isChecked());
    QVERIFY(!form.Influx().Sending());
    QVERIFY2(status.startsWith("Not sending to InfluxDB: "), qPrintable(status));
  }
};

QTEST_MAIN(InfluxWindowTest)
#include "influx_window_test.moc"
