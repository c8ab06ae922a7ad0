// View ▸ Map: a window of its own with an equirectangular map of the world: the coastlines, the
// night side for the time of the record shown, the ground track of the records in the chart's
// view coloured by the Sun's light, the record shown as a marker, the station with its horizon
// circle and the next predicted pass's track dashed. A click near the track shows the nearest
// record; the keys step through the records as in the main window. The track's points are computed
// once per element set and records (views/ground_track.h) and only thinned to the pixels at each
// redraw.
#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "views/coastlines.h"
#include "views/ground_track.h"
#include "views/record_navigation.h"

class QPainter;
class QThread;

namespace veskar1 {
class MissionViews;
}

namespace veskar1::window {

class OrbitState;
class RecordScroller;
class TrendChart;
class ViewPacer;

// What the map shows and follows.
struct MapSources {
  MissionViews& mission;  // the records' times
  const ViewPacer& pacer;
  const OrbitState& orbit;
  const TrendChart& chart;  // its visible range
  const RecordScroller& scroller;
};

// The map's note without elements.
inline constexpr char kNoElementsNote[] =
    "No orbital elements: File ▸ Load Elements… or File ▸ Fetch Elements from SatNOGS DB";

// The map's note while a thread works out the track.
inline constexpr char kTrackPendingNote[] = "Working out the ground track…";

class MapWindow : public QWidget {
  Q_OBJECT

 public:
  // coastline_file: the shapefile of the coastlines, read the first time the map is drawn.
  MapWindow(const MapSources& sources, std::string coastline_file = kCoastlineFile,
            QWidget* parent = nullptr);
  ~MapWindow() override;

  // Runs of records up to this many are taken into the track as the map is drawn; more (a mission
  // loaded, new elements over it) are worked out on a thread of their own while the map shows
  // the track so far.
  static constexpr std::size_t kRunsWorkedOutAtOnce = 20000;

  // Opens (or raises) the map; place places it as it first opens.
  void Open();
  void SetPlace(std::function<void(QWidget*)> place) { place_ = std::move(place); }

  // The colour of the track where the satellite is so lit.
  static QColor ColourOf(Lighting lighting);
  // The fill of the record shown's marker.
  static QColor MarkerColour();
  // The note shown over the map (without elements, without coastlines), else empty.
  QString NoteText() const;
  // Where a ground point is drawn, in the window's coordinates.
  QPointF ToPixel(double lat_deg, double lon_deg) const;
  // The marker's place: the record shown's ground point, if it has one.
  std::optional<QPointF> MarkerPoint() const;
  // The horizon circle as last drawn (empty without a located station).
  const std::vector<LonLat>& HorizonCircle() const { return horizon_; }
  // The record whose track point is nearest pos and within reach of a click, else 0.
  std::int64_t RecordAt(const QPoint& pos) const;
  // The track brought up to the records and elements now in force, at once.
  const GroundTrack& Track();
  // A thread is working out track points.
  bool TrackPending() const { return track_thread_ != nullptr; }

 signals:
  // The user clicked near the track at record n.
  void RecordClicked(qint64 n);
  // A key that steps through the records (as in the main window) was pressed on the map.
  void StepPressed(veskar1::StepKey key);
  // Track points worked out on their thread were taken in.
  void TrackGrew();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  // Takes the runs since the last draw into the track: at once when they are few, else on the
  // track's thread.
  void FollowTrack();
  // The largest rectangle of twice its height's width in the window, with a margin.
  QRectF MapRect() const;
  // The time the night side and the next pass are drawn for: the record shown's, else now.
  UnixSeconds TimeShown() const;
  // Calls f(const TrackPoint&) for each track point of the records in the chart's view.
  template <typename F>
  void ForEachVisible(F&& f) const;
  void DrawNight(QPainter& p, const QRectF& map, UnixSeconds t) const;
  void DrawGrid(QPainter& p, const QRectF& map) const;
  void DrawCoastlines(QPainter& p, const QRectF& map);
  void DrawTrack(QPainter& p, const QRectF& map);
  void DrawStation(QPainter& p, const QRectF& map, UnixSeconds t);
  void DrawMarker(QPainter& p) const;
  void DrawNote(QPainter& p) const;
  // A polyline on the map, broken where it crosses the date line.
  void DrawGroundLine(QPainter& p, const QRectF& map, const std::vector<LonLat>& line) const;
  // The next pass's track after t, computed when t leaves the pass it was computed for.
  const std::vector<LonLat>& NextPassTrack(UnixSeconds t);

  MapSources sources_;
  std::string coastline_file_;
  std::optional<Coastlines> coastlines_;  // read on first draw
  GroundTrack track_;
  QThread* track_thread_ = nullptr;
  std::function<void(QWidget*)> place_;
  bool placed_ = false;
  std::vector<LonLat> horizon_;
  // The next pass drawn, valid for times in [from, until) with these inputs.
  struct PassCache {
    const OrbitInputs* inputs = nullptr;
    UnixSeconds from = 0, until = 0;
    std::vector<LonLat> track;
  } pass_;
  std::vector<std::uint8_t> seen_;  // per pixel of the map, the lightings drawn there
};

}  // namespace veskar1::window
