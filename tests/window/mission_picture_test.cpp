// Renders the main window on the time axis with two values compared, beside the records table, to
// a PNG in the build folder (mission.png, the picture kept as docs/mission.png), to be looked at.
#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "tests/window/session_records.h"
#include "window/form1.h"
#include "window/records_table.h"
#include "window/trend_chart.h"

namespace {

// Three passes of 300 records, a pass every 100 minutes (a timestamp a minute inside a pass).
void FillPasses(veskar1::RecordStore& store) {
  char stamp[40];
  for (int pass = 0; pass < 3; ++pass) {
    for (int r = 0; r < 300; ++r) {
      const std::int64_t n = store.RecordCount() + 1;
      if (r % veskar1::testing::kRecordsPerTimestamp == 0) {
        const int minutes = 9 * 60 + 41 + pass * 100 + r / veskar1::testing::kRecordsPerTimestamp;
        std::snprintf(stamp, sizeof stamp, "2013-12-01 %02d:%02d:00.000 UTC", minutes / 60,
                      minutes % 60);
        store.SetTimestamp(stamp);
      }
      veskar1::Values values;
      veskar1::testing::GeneratedValues(n, values);
      veskar1::testing::AppendValues(store, values);
    }
  }
}

}  // namespace

class MissionPictureTest : public QObject {
  Q_OBJECT

 private slots:
  void RendersTimeAxisAndTable() {
    veskar1::window::Form1 form;
    veskar1::testing::ShowRecords(form, FillPasses);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Chart().SelectValue(16);
    form.Chart().CompareValue(17);
    form.Chart().SetTimeAxis(true);
    form.findChild<QScrollBar*>("HScroll1")->setValue(412);
    form.TableView().Show();
    auto* table = form.TableView().Table();
    table->resize(form.width(), 260);
    QVERIFY(QTest::qWaitForWindowExposed(table));
    form.findChild<veskar1::window::TrendChart*>("MSChart1")->replot();
    const QPixmap window = form.grab();
    const QPixmap rows = table->grab();
    QImage picture(window.width(), window.height() + rows.height(), QImage::Format_RGB32);
    picture.setDevicePixelRatio(window.devicePixelRatio());
    picture.fill(Qt::white);
    {
      QPainter painter(&picture);
      painter.drawPixmap(0, 0, window);
      painter.drawPixmap(0, form.height(), rows);
    }
    QVERIFY(picture.save(QDir(QCoreApplication::applicationDirPath()).filePath("mission.png")));
  }
};

QTEST_MAIN(MissionPictureTest)
#include "mission_picture_test.moc"
