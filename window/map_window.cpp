// The map's drawing: equirectangular (x from longitude, y from latitude), the track thinned to
// one line per pixel and lighting however many records fall there.
#include "window/map_window.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QThread>
#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "views/mission_views.h"
#include "window/orbit_state.h"
#include "window/record_scroller.h"
#include "window/trend_chart.h"
#include "window/view_pacer.h"

namespace veskar1::window {
namespace {

constexpr QSize kOpeningSize(960, 540);
constexpr int kMargin = 8;
const QColor kOcean(0xdc, 0xe8, 0xf2);
const QColor kCoast(0x5a, 0x6e, 0x5a);
const QColor kGrid(0xb4, 0xc4, 0xd2);
const QColor kNight(0, 0, 0x30, 70);
const QColor kStation(0xc0, 0x20, 0x20);
const QColor kPassTrack(0x30, 0x30, 0x30);
const QColor kMarker(0xff, 0x20, 0xff);
const QColor kNote(0x20, 0x20, 0x20);
// The track is drawn two pixels wide (at its place, and one pixel right and one down) while it
// takes fewer lines than this; a track of more lines covers its part of the map anyway, and is
// drawn one pixel wide, at a third of the cost.
constexpr QPoint kTrackPasses[] = {{0, 0}, {1, 0}, {0, 1}};
constexpr std::size_t kWideTrackLines = 20000;
constexpr int kMarkerRadius = 6;
constexpr int kStationSize = 5;
constexpr double kGridStepDeg = 30;
// Track points further apart in time than this are not joined: the records between them, if
// any, were not heard, and a straight line would cross the map where the satellite never was.
constexpr double kTrackJoinSeconds = 120;
// Beyond this many pixels from the track a click shows no record.
constexpr int kClickReach = 12;
// The horizon circle's points and the terminator's step.
constexpr int kCirclePoints = 181;
constexpr double kTerminatorStepDeg = 2;
// The next pass is looked for this far ahead of the time shown, and drawn at this step.
constexpr double kPassSearchSeconds = 2 * kSecondsPerDay;
constexpr double kPassTrackStepSeconds = 10;
// Without a track point, the horizon circle is drawn for the height of the elements' mean motion.
constexpr double kEarthGmKm3S2 = 398600.4418;

double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// The altitude, km, of a circular orbit of the element set's mean motion.
double MeanAltitudeKm(const ElementSet& set) {
  const double period_s = kSecondsPerDay / set.mean_motion;
  const double a = std::cbrt(kEarthGmKm3S2 * std::pow(period_s / (2 * std::numbers::pi), 2));
  return a - kWgs84EquatorialRadiusKm;
}

}  // namespace

MapWindow::MapWindow(const MapSources& sources, std::string coastline_file, QWidget* parent)
    : QWidget(parent, Qt::Window), sources_(sources), coastline_file_(std::move(coastline_file)) {
  setObjectName("MapWindow");
  setWindowTitle("Map");
  resize(kOpeningSize);
  setFocusPolicy(Qt::StrongFocus);  // the keys that step through the records
  // Everything the map shows is read when it is drawn: each change asks for a redraw.
  const auto redraw = [this] {
    if (isVisible()) update();
  };
  connect(&sources_.pacer, &ViewPacer::Refresh, this, redraw);
  connect(&sources_.scroller, &RecordScroller::RecordShown, this, redraw);
  connect(&sources_.chart, &TrendChart::RangeDrawn, this, redraw);
  connect(&sources_.orbit, &OrbitState::Changed, this, redraw);
}

MapWindow::~MapWindow() {
  if (track_thread_ == nullptr) return;
  track_thread_->wait();
  delete track_thread_;
}

void MapWindow::Open() {
  if (!placed_) {
    placed_ = true;
    if (place_) place_(this);
  }
  show();
  raise();
  activateWindow();
}

QColor MapWindow::ColourOf(Lighting lighting) {
  static const std::array<QColor, 3> kColours = {QColor(0x10, 0x20, 0x80),   // umbra
                                                 QColor(0xe0, 0x70, 0x00),   // penumbra
                                                 QColor(0xf0, 0xc8, 0x00)};  // sunlit
  return kColours[static_cast<std::size_t>(lighting)];
}

QColor MapWindow::MarkerColour() { return kMarker; }

QString MapWindow::NoteText() const {
  QStringList notes;
  if (sources_.orbit.Inputs() == nullptr) notes << QString::fromUtf8(kNoElementsNote);
  if (track_thread_ != nullptr) notes << QString::fromUtf8(kTrackPendingNote);
  if (coastlines_ && !coastlines_->note.empty()) {
    notes << QString::fromStdString(coastlines_->note);
  }
  return notes.join('\n');
}

QRectF MapWindow::MapRect() const {
  const double w = std::max(1, width() - 2 * kMargin), h = std::max(1, height() - 2 * kMargin);
  const double map_w = std::min(w, 2 * h), map_h = map_w / 2;
  return QRectF((width() - map_w) / 2, (height() - map_h) / 2, map_w, map_h);
}

QPointF MapWindow::ToPixel(double lat_deg, double lon_deg) const {
  const QRectF map = MapRect();
  return {map.left() + (lon_deg + 180) / 360 * map.width(),
          map.top() + (90 - lat_deg) / 180 * map.height()};
}

const GroundTrack& MapWindow::Track() {
  track_.Update(sources_.mission.Times(), sources_.orbit.Shared());
  return track_;
}

void MapWindow::FollowTrack() {
  if (track_thread_ != nullptr) return;  // its end looks again
  TrackWork work = track_.Pending(sources_.mission.Times(), sources_.orbit.Shared());
  if (work.Empty()) return;
  if (work.times_ms.size() <= kRunsWorkedOutAtOnce) {
    track_.Take(work, ComputeTrackPoints(work));
    return;
  }
  auto cut = std::make_shared<const TrackWork>(std::move(work));
  auto points = std::make_shared<std::vector<TrackPoint>>();
  track_thread_ = QThread::create([cut, points] { *points = ComputeTrackPoints(*cut); });
  connect(track_thread_, &QThread::finished, this, [this, cut, points] {
    track_thread_->deleteLater();
    track_thread_ = nullptr;
    // Stale (new elements, the records cleared, or taken in at once meanwhile): nothing taken,
    // and the next draw cuts the work again.
    if (track_.Take(*cut, std::move(*points))) emit TrackGrew();
    update();
  });
  track_thread_->start(QThread::LowPriority);
}

UnixSeconds MapWindow::TimeShown() const {
  const RecordTimes& times = sources_.mission.Times();
  const std::int64_t n = sources_.scroller.Shown();
  if (n >= 1 && n <= times.Count()) {
    if (const std::optional<std::int64_t> ms = times.Time(n)) return *ms / 1000.0;
  }
  return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

template <typename F>
void MapWindow::ForEachVisible(F&& f) const {
  const std::span<const TrackPoint> points = track_.Points();
  const QCPRange range = sources_.chart.VisibleRange();
  if (sources_.chart.TimeAxisShown()) {
    for (const TrackPoint& point : points) {
      if (point.t >= range.lower && point.t <= range.upper) f(point);
    }
    return;
  }
  const auto [begin, end] =
      track_.PointsOf(sources_.mission.Times(), static_cast<std::int64_t>(std::ceil(range.lower)),
                      static_cast<std::int64_t>(std::floor(range.upper)));
  for (std::size_t i = begin; i < end; ++i) f(points[i]);
}

std::optional<QPointF> MapWindow::MarkerPoint() const {
  const std::optional<std::size_t> i =
      track_.PointOf(sources_.mission.Times(), sources_.scroller.Shown());
  if (!i) return std::nullopt;
  const TrackPoint& point = track_.Points()[*i];
  return ToPixel(point.lat, point.lon);
}

std::int64_t MapWindow::RecordAt(const QPoint& pos) const {
  double best = kClickReach * kClickReach;
  const TrackPoint* nearest = nullptr;
  ForEachVisible([&](const TrackPoint& point) {
    const QPointF d = ToPixel(point.lat, point.lon) - QPointF(pos);
    const double distance = QPointF::dotProduct(d, d);
    if (distance <= best) {
      best = distance;
      nearest = &point;
    }
  });
  return nearest ? sources_.mission.Times().Runs()[nearest->run].first : 0;
}

void MapWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    if (const std::int64_t n = RecordAt(e->position().toPoint()); n > 0) emit RecordClicked(n);
  }
  QWidget::mousePressEvent(e);
}

void MapWindow::keyPressEvent(QKeyEvent* e) {
  static constexpr std::pair<int, StepKey> kKeys[] = {
      {Qt::Key_Left, StepKey::kLeft},     {Qt::Key_Right, StepKey::kRight},
      {Qt::Key_PageUp, StepKey::kPageUp}, {Qt::Key_PageDown, StepKey::kPageDown},
      {Qt::Key_Home, StepKey::kHome},     {Qt::Key_End, StepKey::kEnd}};
  if (e->modifiers() == Qt::NoModifier) {
    for (const auto& [key, step] : kKeys) {
      if (e->key() == key) {
        emit StepPressed(step);
        return;
      }
    }
  }
  QWidget::keyPressEvent(e);
}

void MapWindow::paintEvent(QPaintEvent*) {
  if (!coastlines_) coastlines_ = ReadCoastlines(coastline_file_);
  FollowTrack();
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const QRectF map = MapRect();
  p.fillRect(map, kOcean);
  const UnixSeconds t = TimeShown();
  DrawNight(p, map, t);
  DrawCoastlines(p, map);
  DrawGrid(p, map);
  horizon_.clear();
  if (sources_.orbit.Inputs() != nullptr) {
    DrawStation(p, map, t);
    DrawTrack(p, map);
    DrawMarker(p);
  }
  DrawNote(p);
}

void MapWindow::DrawNight(QPainter& p, const QRectF& map, UnixSeconds t) const {
  const LonLat sun = SubsolarPoint(t);
  QPolygonF night;
  for (double lon = -180; lon <= 180; lon += kTerminatorStepDeg) {
    night << ToPixel(TerminatorLatitude(lon, sun), lon);
  }
  const double night_pole = sun.lat > 0 ? -90 : 90;
  night << ToPixel(night_pole, 180) << ToPixel(night_pole, -180);
  p.save();
  p.setClipRect(map);
  p.setPen(Qt::NoPen);
  p.setBrush(kNight);
  p.drawPolygon(night);
  p.restore();
}

void MapWindow::DrawGrid(QPainter& p, const QRectF& map) const {
  p.setPen(QPen(kGrid, 0, Qt::DotLine));
  for (double lon = -180 + kGridStepDeg; lon < 180; lon += kGridStepDeg) {
    p.drawLine(ToPixel(90, lon), ToPixel(-90, lon));
  }
  for (double lat = -90 + kGridStepDeg; lat < 90; lat += kGridStepDeg) {
    p.drawLine(ToPixel(lat, -180), ToPixel(lat, 180));
  }
  p.setPen(QPen(kGrid, 0));
  p.setBrush(Qt::NoBrush);
  p.drawRect(map);
}

void MapWindow::DrawCoastlines(QPainter& p, const QRectF& map) {
  p.setPen(QPen(kCoast, 0));
  for (const std::vector<LonLat>& line : coastlines_->lines) DrawGroundLine(p, map, line);
}

void MapWindow::DrawGroundLine(QPainter& p, const QRectF&, const std::vector<LonLat>& line) const {
  QPolygonF part;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (i > 0 && std::abs(line[i].lon - line[i - 1].lon) > 180) {
      p.drawPolyline(part);
      part.clear();
    }
    part << ToPixel(line[i].lat, line[i].lon);
  }
  p.drawPolyline(part);
}

void MapWindow::DrawTrack(QPainter& p, const QRectF& map) {
  // The pixels of the map, each point at the pixel nearest ToPixel's place for it.
  const QRect pixels = map.toAlignedRect();
  const int w = pixels.width(), h = pixels.height();
  seen_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  std::array<std::vector<QLine>, 3> lines;
  std::array<std::vector<QPoint>, 3> dots;
  const double x_scale = map.width() / 360.0, y_scale = map.height() / 180.0;
  const double x0 = map.left() - pixels.left(), y0 = map.top() - pixels.top();
  const TrackPoint* previous = nullptr;
  QPoint previous_px;
  std::size_t previous_cell = 0;
  ForEachVisible([&](const TrackPoint& point) {
    // Both at least 0 after the clamp: adding a half and truncating rounds them.
    const QPoint px(static_cast<int>(Clamp(x0 + (point.lon + 180) * x_scale, 0, w - 1) + 0.5),
                    static_cast<int>(Clamp(y0 + (90 - point.lat) * y_scale, 0, h - 1) + 0.5));
    const std::size_t cell = static_cast<std::size_t>(px.y()) * static_cast<std::size_t>(w) +
                             static_cast<std::size_t>(px.x());
    const auto lighting = static_cast<std::size_t>(LightingOf(point.sunlit));
    const auto bit = static_cast<std::uint8_t>(1u << lighting);
    const bool joined = previous != nullptr && point.t - previous->t <= kTrackJoinSeconds &&
                        std::abs(point.lon - previous->lon) <= 180;
    // A line whose both ends are drawn in its colour already, a pixel or two apart, adds nothing
    // a pixel wide: the records of many passes over one place cost no more than one pass.
    const QPoint step = px - previous_px;
    const bool short_step = std::abs(step.x()) <= 2 && std::abs(step.y()) <= 2;
    if (joined && px != previous_px) {
      if (!(short_step && (seen_[cell] & bit) && (seen_[previous_cell] & bit))) {
        lines[lighting].emplace_back(previous_px + pixels.topLeft(), px + pixels.topLeft());
        seen_[cell] |= bit;
        seen_[previous_cell] |= bit;
      }
    } else if (!(seen_[cell] & bit)) {
      dots[lighting].push_back(px + pixels.topLeft());
      seen_[cell] |= bit;
    }
    previous = &point;
    previous_px = px;
    previous_cell = cell;
  });
  // The penumbra last: its few points a pass would otherwise hide under their neighbours' lines.
  // Two pixels wide as three one-pixel passes: Qt strokes one-pixel lines on a fast path, wider
  // ones through its general stroker at several times the cost.
  std::size_t drawn = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) drawn += lines[k].size() + dots[k].size();
  const std::span<const QPoint> passes(kTrackPasses, drawn < kWideTrackLines ? 3 : 1);
  for (const Lighting lighting : {Lighting::kSunlit, Lighting::kUmbra, Lighting::kPenumbra}) {
    const auto k = static_cast<std::size_t>(lighting);
    p.setPen(QPen(ColourOf(lighting), 0));
    for (const QPoint& shift : passes) {
      p.save();
      p.translate(shift);
      p.drawLines(lines[k].data(), static_cast<int>(lines[k].size()));
      p.drawPoints(dots[k].data(), static_cast<int>(dots[k].size()));
      p.restore();
    }
  }
}

const std::vector<LonLat>& MapWindow::NextPassTrack(UnixSeconds t) {
  const OrbitInputs* inputs = sources_.orbit.Inputs();
  if (pass_.inputs == inputs && pass_.from <= t && t < pass_.until) return pass_.track;
  pass_ = {inputs, t, t + kPassSearchSeconds, {}};
  const OrbitStation& station = inputs->station;
  for (const PredictedPass& pass : PredictPasses(
           inputs->history, station.place, station.min_elevation_deg, t, t + kPassSearchSeconds)) {
    if (pass.los <= t) continue;
    pass_.until = pass.los;
    pass_.track = TrackBetween(*inputs, pass.aos, pass.los, kPassTrackStepSeconds);
    break;
  }
  return pass_.track;
}

void MapWindow::DrawStation(QPainter& p, const QRectF& map, UnixSeconds t) {
  const OrbitInputs& inputs = *sources_.orbit.Inputs();
  if (!inputs.station.located) return;
  // The circle for the satellite's height at the record shown, else at its elements' mean motion.
  double altitude_km = 0;
  if (const std::optional<std::size_t> i =
          track_.PointOf(sources_.mission.Times(), sources_.scroller.Shown())) {
    altitude_km = track_.Points()[*i].altitude_km;
  } else if (const ElementSet* set = inputs.history.Nearest(t)) {
    altitude_km = MeanAltitudeKm(*set);
  }
  const Geodetic& place = inputs.station.place;
  const LonLat centre{static_cast<float>(place.longitude_deg),
                      static_cast<float>(place.latitude_deg)};
  horizon_ = GroundCircle(centre, HorizonRadiusDeg(altitude_km, inputs.station.min_elevation_deg),
                          kCirclePoints);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(kStation, 1));
  DrawGroundLine(p, map, horizon_);
  p.setPen(QPen(kPassTrack, 1.5, Qt::DashLine));
  DrawGroundLine(p, map, NextPassTrack(t));
  const QPointF at = ToPixel(place.latitude_deg, place.longitude_deg);
  p.setPen(QPen(kStation, 2));
  p.drawLine(at - QPointF(kStationSize, kStationSize), at + QPointF(kStationSize, kStationSize));
  p.drawLine(at - QPointF(kStationSize, -kStationSize), at + QPointF(kStationSize, -kStationSize));
  p.setRenderHint(QPainter::Antialiasing, false);
}

void MapWindow::DrawMarker(QPainter& p) const {
  const std::optional<QPointF> at = MarkerPoint();
  if (!at) return;
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(Qt::black, 1.5));
  p.setBrush(kMarker);
  p.drawEllipse(*at, kMarkerRadius, kMarkerRadius);
  p.setBrush(Qt::NoBrush);
  p.setRenderHint(QPainter::Antialiasing, false);
}

void MapWindow::DrawNote(QPainter& p) const {
  const QString note = NoteText();
  if (note.isEmpty()) return;
  p.setPen(kNote);
  p.drawText(MapRect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, note);
}

}  // namespace veskar1::window
