// View ▸ Map: the marker on the record shown, a click on the track, the track's colours against
// the orbit's own sunlight, the horizon circle against the station's look angles, the note
// without elements.
#include "window/map_window.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <memory>

#include "orbit/frames.h"
#include "orbit/record_orbit.h"
#include "tests/orbit/low_orbit.h"
#include "tests/window/session_records.h"
#include "tools/kiss_log_writer.h"
#include "views/record_time.h"
#include "window/form1.h"
#include "window/trend_chart.h"

using veskar1::Geodetic;
using veskar1::OrbitInputs;
using veskar1::UnixSeconds;
using veskar1::window::Form1;
using veskar1::window::MapWindow;

namespace {

// A low sun-synchronous orbit whose plane holds the Sun's direction at the start of May 2024:
// each revolution passes through the Earth's shadow.
const UnixSeconds kStart = veskar1::UnixTimeOf(2024, 5, 1, 0, 0, 0);
constexpr double kRecordStepSeconds = 10;
constexpr int kRecords = 600;  // 100 minutes: a little over a revolution

veskar1::ElementSet Elements() { return veskar1::testing::LowOrbitSet(kStart, 38); }

std::shared_ptr<const OrbitInputs> Inputs(Geodetic place = {50, 10, 0}, double min_elevation = 10) {
  auto inputs = std::make_shared<OrbitInputs>();
  inputs->history = veskar1::ElementHistory({Elements()});
  inputs->station.located = true;
  inputs->station.place = place;
  inputs->station.min_elevation_deg = min_elevation;
  return inputs;
}

// count records, one a timestamp, every kRecordStepSeconds from kStart.
void FillTimed(veskar1::RecordStore& store, int count) {
  for (int i = 0; i < count; ++i) {
    const auto ms = static_cast<std::uint64_t>((kStart + i * kRecordStepSeconds) * 1000);
    store.SetTimestamp(veskar1::tools::UtcText(ms));
    veskar1::Values values;
    veskar1::testing::GeneratedValues(i + 1, values);
    veskar1::testing::AppendValues(store, values);
  }
}
void FillMission(veskar1::RecordStore& store) { FillTimed(store, kRecords); }

}  // namespace

class MapWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Form1> form_;
  std::shared_ptr<const OrbitInputs> inputs_;

  MapWindow& Map() { return form_->Map(); }
  // Record n's time, read from the store as the window reads it.
  UnixSeconds TimeOf(std::int64_t n) const {
    veskar1::RecordTimes times(form_->Session().Records());
    times.Update();
    return static_cast<double>(*times.Time(n)) / 1000;
  }
  // The orbit's own point at record n.
  veskar1::OrbitPoint CorePoint(std::int64_t n) const {
    veskar1::OrbitTracker tracker(*inputs_);
    return *tracker.At(TimeOf(n));
  }
  QPointF PixelOf(const veskar1::OrbitPoint& point) {
    return Map().ToPixel(point.sub_point.latitude_deg, point.sub_point.longitude_deg);
  }
  // The map as drawn now.
  QImage Drawn() { return Map().grab().toImage(); }
  QColor DrawnAt(const QImage& image, QPointF at) {
    return image.pixelColor(at.toPoint() * image.devicePixelRatio());
  }

  void OpenMapOver(std::shared_ptr<const OrbitInputs> inputs) {
    inputs_ = std::move(inputs);
    form_->Orbit().Set(inputs_);
    veskar1::testing::ShowRecords(*form_, FillMission);
    form_->Scroller().MoveTo(1);
    Map().Open();
    QVERIFY(QTest::qWaitForWindowExposed(&Map()));
  }

 private slots:
  void init() {
    form_ = std::make_unique<Form1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void NoteSaysHowToGetElements() {
    Map().Open();
    QVERIFY(QTest::qWaitForWindowExposed(&Map()));
    veskar1::testing::ShowRecords(*form_, FillMission);
    Drawn();
    QVERIFY2(Map().NoteText().contains("File ▸ Load Elements…") &&
                 Map().NoteText().contains("File ▸ Fetch Elements from SatNOGS DB"),
             qPrintable(Map().NoteText()));
    QVERIFY(Map().Track().Points().empty());
    form_->Orbit().Set(Inputs());
    Drawn();
    QVERIFY(!Map().NoteText().contains("Load Elements"));
    QCOMPARE(Map().Track().Points().size(), std::size_t{kRecords});
    form_->Orbit().Set(nullptr);
    QVERIFY(Map().NoteText().contains("Load Elements"));
    QVERIFY(Map().Track().Points().empty());
  }

  // Wherever the record shown is chosen, the marker is drawn at the orbit's point for it.
  void MarkerFollowsTheRecordShown() {
    OpenMapOver(Inputs());
    auto check = [&](std::int64_t n) {
      QCOMPARE(form_->Scroller().Shown(), n);
      const std::optional<QPointF> marker = Map().MarkerPoint();
      QVERIFY(marker.has_value());
      const QPointF expected = PixelOf(CorePoint(n));
      QVERIFY2(std::hypot(marker->x() - expected.x(), marker->y() - expected.y()) < 0.5,
               qPrintable(QString("record %1").arg(n)));
      QCOMPARE(DrawnAt(Drawn(), *marker), MapWindow::MarkerColour());
    };
    check(1);
    form_->Scroller().MoveTo(250);
    check(250);
    form_->Scroller().Step(veskar1::StepKey::kRight);
    check(251);
    form_->Scroller().Step(veskar1::StepKey::kEnd);
    check(kRecords);
    // The keys step through the records on the map as in the main window.
    QTest::keyClick(&Map(), Qt::Key_Home);
    check(1);
    QTest::keyClick(&Map(), Qt::Key_Right);
    check(2);
  }

  // A click near the track shows the record nearest it among the records in the chart's view.
  void ClickNearTheTrackShowsTheNearestRecord() {
    OpenMapOver(Inputs());
    Drawn();
    const QPointF at = PixelOf(CorePoint(431));
    QTest::mouseClick(&Map(), Qt::LeftButton, {}, at.toPoint());
    QCOMPARE(form_->Scroller().Shown(), std::int64_t{431});
    // Far from the track nothing moves.
    const QPoint empty = (at + QPointF(0, Map().height() / 3.0)).toPoint();
    QCOMPARE(Map().RecordAt(empty), std::int64_t{0});
    QTest::mouseClick(&Map(), Qt::LeftButton, {}, empty);
    QCOMPARE(form_->Scroller().Shown(), std::int64_t{431});
    // Records outside the chart's view are not on the map.
    veskar1::window::TrendChart* chart = form_->Chart().Chart();
    chart->xAxis->setRange(1, 200);
    chart->replot();
    QCOMPARE(Map().RecordAt(at.toPoint()), std::int64_t{0});
    QVERIFY(Map().RecordAt(PixelOf(CorePoint(150)).toPoint()) > 0);
  }

  // Every point of the track is drawn in the colour of the orbit's own sunlit fraction there
  // (points between two others of the same light, so that no neighbour's line covers them, and
  // the penumbra's, drawn last).
  void TrackColoursFollowTheSunlight() {
    OpenMapOver(Inputs());
    form_->Scroller().MoveTo(kRecords);  // the marker out of the way of the first records
    const QImage image = Drawn();
    const QPointF station = Map().ToPixel(50, 10);
    const QPointF marker = *Map().MarkerPoint();
    int checked[3] = {0, 0, 0};
    for (std::int64_t n = 2; n < kRecords - 30; ++n) {
      const veskar1::OrbitPoint point = CorePoint(n);
      const veskar1::Lighting lighting = veskar1::LightingOf(point.sunlit);
      const bool inside = veskar1::LightingOf(CorePoint(n - 1).sunlit) == lighting &&
                          veskar1::LightingOf(CorePoint(n + 1).sunlit) == lighting;
      const QPointF at = PixelOf(point);
      const auto far = [&](QPointF p) { return std::hypot(at.x() - p.x(), at.y() - p.y()) > 15; };
      if ((!inside && lighting != veskar1::Lighting::kPenumbra) || !far(station) || !far(marker)) {
        continue;
      }
      QCOMPARE(DrawnAt(image, at), MapWindow::ColourOf(lighting));
      ++checked[static_cast<int>(lighting)];
    }
    QVERIFY2(checked[0] > 10 && checked[1] > 0 && checked[2] > 10,
             "the fixture crosses the shadow");
    qInfo("umbra %d, penumbra %d, sunlit %d points checked", checked[0], checked[1], checked[2]);
  }

  // From every point of the horizon circle the satellite, at its altitude at the record shown,
  // stands at the station's minimum elevation.
  void HorizonCircleIsWhereTheSatelliteRisesAboveTheMinimum_data() {
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("min_elevation");
    QTest::newRow("mid latitude, 10°") << 50.0 << 10.0 << 10.0;
    QTest::newRow("equator, horizon") << 0.0 << -60.0 << 0.0;
    QTest::newRow("far north, 30°") << 75.0 << 100.0 << 30.0;
    QTest::newRow("by the date line") << -35.0 << 178.0 << 5.0;
  }
  void HorizonCircleIsWhereTheSatelliteRisesAboveTheMinimum() {
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, min_elevation);
    const Geodetic station{latitude, longitude, 0};
    OpenMapOver(Inputs(station, min_elevation));
    form_->Scroller().MoveTo(300);
    Drawn();
    const double altitude_km = CorePoint(300).sub_point.altitude_m / 1000;
    QVERIFY(!Map().HorizonCircle().empty());
    double worst = 0;
    for (const veskar1::LonLat& p : Map().HorizonCircle()) {
      const veskar1::Vec3 satellite =
          veskar1::EarthFixedFromGeodetic({p.lat, p.lon, altitude_km * 1000});
      const double elevation = veskar1::LookFrom(station, {satellite, {}}).elevation_deg;
      worst = std::max(worst, std::abs(elevation - min_elevation));
    }
    // The circle is drawn on a sphere; the look angles are taken on the ellipsoid.
    QVERIFY2(worst < 0.5, qPrintable(QString::number(worst)));
  }

  // A mission's track is worked out on a thread while the map shows a note; elements changed
  // meanwhile throw that work away, and the track is the new elements' in the end.
  void ManyRunsAreWorkedOutOffTheWindowsThread() {
    constexpr int kMany = static_cast<int>(MapWindow::kRunsWorkedOutAtOnce) + 5000;
    inputs_ = Inputs();
    form_->Orbit().Set(inputs_);
    veskar1::testing::ShowRecords(*form_,
                                  [](veskar1::RecordStore& store) { FillTimed(store, kMany); });
    Map().Open();
    QVERIFY(QTest::qWaitForWindowExposed(&Map()));
    QSignalSpy grew(&Map(), &MapWindow::TrackGrew);
    Map().repaint();
    QVERIFY(Map().TrackPending());
    QVERIFY2(Map().NoteText().contains("Working out the ground track"),
             qPrintable(Map().NoteText()));
    // New elements while the thread works: its points are of the old ones.
    const auto moved = Inputs({-30, 150, 0});
    form_->Orbit().Set(moved);
    inputs_ = moved;
    QTRY_VERIFY_WITH_TIMEOUT(!Map().TrackPending() && grew.count() >= 1 &&
                                 !Map().NoteText().contains("Working out"),
                             60000);
    const veskar1::GroundTrack& track = Map().Track();
    QCOMPARE(track.Points().size(), std::size_t{kMany});
    for (const std::int64_t n : {std::int64_t{1}, std::int64_t{kMany / 2}, std::int64_t{kMany}}) {
      const veskar1::TrackPoint& point = track.Points()[static_cast<std::size_t>(n - 1)];
      const veskar1::OrbitPoint core = CorePoint(n);
      QCOMPARE(point.lat, static_cast<float>(core.sub_point.latitude_deg));
      QCOMPARE(point.lon, static_cast<float>(core.sub_point.longitude_deg));
    }
  }
};

QTEST_MAIN(MapWindowTest)
#include "map_window_test.moc"
