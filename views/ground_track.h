// What the map draws, free of widgets: the ground track of the records (one point per timestamp,
// computed once and kept, extended as records come), the day/night terminator, the station's
// horizon circle and the track of a predicted pass.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orbit/record_orbit.h"
#include "views/coastlines.h"
#include "views/record_time.h"

namespace veskar1 {

// Where the satellite was at the time of one run of records (records under one timestamp share
// one point).
struct TrackPoint {
  double t = 0;            // seconds since 1970
  std::uint32_t run = 0;   // its run in the RecordTimes
  float lat = 0, lon = 0;  // degrees, longitude -180..180
  float altitude_km = 0;
  float sunlit = 1;  // SunlitFraction: 0 umbra, 1 full sun
};

// The runs a track has yet to take in: their times, copied so that their points can be worked out
// on another thread (ComputeTrackPoints) and taken in on the track's own (GroundTrack::Take).
struct TrackWork {
  std::shared_ptr<const OrbitInputs> inputs;  // without the station: no look angles to compute
  std::uint64_t round = 0;                    // the track's round it was cut for
  std::size_t first_run = 0;
  std::vector<std::int64_t> times_ms;  // of runs first_run.., RecordTimes::kNoTime: none
  bool Empty() const { return times_ms.empty(); }
};

// The points of work's runs; any thread.
std::vector<TrackPoint> ComputeTrackPoints(const TrackWork& work);

// The track of records 1..times.Count(): a point for each timed run the orbit reaches.
// Use from one thread (the work's points may be computed on another).
class GroundTrack {
 public:
  // Takes in the runs since the last call; starts again when the runs were reset or the inputs
  // changed (null inputs: no points).
  void Update(const RecordTimes& times, std::shared_ptr<const OrbitInputs> inputs);
  // As Update, but hands the runs to take in back as work (empty when there are none).
  TrackWork Pending(const RecordTimes& times, std::shared_ptr<const OrbitInputs> inputs);
  // Takes in work's points; false (nothing taken) when the track started again or took in those
  // runs since the work was cut.
  bool Take(const TrackWork& work, std::vector<TrackPoint> points);
  std::span<const TrackPoint> Points() const { return points_; }
  // The point of record n's run, or none (untimed, beyond the orbit, not taken in).
  std::optional<std::size_t> PointOf(const RecordTimes& times, std::int64_t n) const;
  // The points of the runs holding records first..last: [begin, end).
  std::pair<std::size_t, std::size_t> PointsOf(const RecordTimes& times, std::int64_t first,
                                               std::int64_t last) const;

 private:
  std::shared_ptr<const OrbitInputs> inputs_;
  std::shared_ptr<const OrbitInputs> unlocated_;  // the inputs without the station
  std::optional<std::uint64_t> generation_;
  std::uint64_t round_ = 0;  // counts the starts again
  std::size_t runs_taken_ = 0;
  std::vector<TrackPoint> points_;
};

// How the Sun lights the satellite, as the map colours its track.
enum class Lighting { kUmbra, kPenumbra, kSunlit };
Lighting LightingOf(double sunlit);

// The point on the ground with the Sun at its zenith at t.
LonLat SubsolarPoint(UnixSeconds t);
// The latitude of the terminator (the Sun on the horizon) at a longitude, for the subsolar point.
double TerminatorLatitude(double lon_deg, LonLat subsolar);

// The Earth's central angle, degrees, between a station and the ground points of a satellite at
// altitude_km seen at elevation_deg (on a spherical Earth of the equatorial radius): the radius of
// the circle on the ground within which the satellite stands above that elevation.
double HorizonRadiusDeg(double altitude_km, double elevation_deg);
// points points on the circle of radius_deg (central angle) around centre, longitudes -180..180.
std::vector<LonLat> GroundCircle(LonLat centre, double radius_deg, int points);

// The ground track from `from` to `to` at every step_s seconds (and at `to`).
std::vector<LonLat> TrackBetween(const OrbitInputs& inputs, UnixSeconds from, UnixSeconds to,
                                 double step_s);

}  // namespace veskar1
