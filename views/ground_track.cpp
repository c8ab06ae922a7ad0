/*
 * Works out what the map draws from records and orbit inputs. GroundTrack keeps one point per
 * timed run, sorted by run, and grows it in steps: Pending cuts the runs not yet taken in as
 * TrackWork, ComputeTrackPoints propagates them on any thread, and Take appends the result only if
 * the track has not started again since. New inputs, a new times generation or fewer runs restart
 * the track, and the round counter makes any work still in flight stale. The free functions do the
 * spherical geometry for the Sun, the terminator, horizon circles and pass tracks.
 */
#include "views/ground_track.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orbit/frames.h"
#include "orbit/sun.h"

namespace veskar1 {
namespace {

constexpr double kMsPerSecond = 1000.0;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
// Below this the terminator's formula divides by nothing: the Sun is taken a little off the
// equator (the terminator then runs along a meridian pair, within a pixel of where it is).
constexpr double kLeastSubsolarLatDeg = 1e-3;

// std::fmod keeps the sign of its first argument, hence the added 360: 190 gives fmod(370, 360) =
// 10, so -170; -190 gives -10, then 350, so 170. The result lies in [-180, 180).
double WrapLongitude(double lon_deg) {
  double wrapped = std::fmod(lon_deg + 180.0, 360.0);
  if (wrapped < 0) wrapped += 360.0;
  return wrapped - 180.0;
}

}  // namespace

// Untimed runs and times the tracker cannot reach get no point, so runs can be missing. The run
// number first_run + i keeps points ascending by run, which the binary searches of PointOf and
// PointsOf rely on.
std::vector<TrackPoint> ComputeTrackPoints(const TrackWork& work) {
  std::vector<TrackPoint> points;
  if (work.inputs == nullptr) return points;
  OrbitTracker tracker(*work.inputs);
  for (std::size_t i = 0; i < work.times_ms.size(); ++i) {
    if (work.times_ms[i] == RecordTimes::kNoTime) continue;
    const UnixSeconds t = static_cast<double>(work.times_ms[i]) / kMsPerSecond;
    const std::optional<OrbitPoint> point = tracker.At(t);
    if (!point) continue;
    points.push_back({t, static_cast<std::uint32_t>(work.first_run + i),
                      static_cast<float>(point->sub_point.latitude_deg),
                      static_cast<float>(point->sub_point.longitude_deg),
                      static_cast<float>(point->sub_point.altitude_m / 1000.0),
                      static_cast<float>(point->sunlit)});
  }
  return points;
}

TrackWork GroundTrack::Pending(const RecordTimes& times,
                               std::shared_ptr<const OrbitInputs> inputs) {
  // Inputs are compared by pointer, so an equal copy under a new pointer also restarts the track.
  // Fewer runs than already taken means the times were cut back.
  if (inputs != inputs_ || generation_ != times.Generation() || times.Runs().size() < runs_taken_) {
    inputs_ = std::move(inputs);
    generation_ = times.Generation();
    // A new round makes Take refuse any work cut before this restart.
    ++round_;
    runs_taken_ = 0;
    points_.clear();
    unlocated_.reset();
    if (inputs_) {
      // The copy drops the station, so the tracker has no look angles to compute.
      auto unlocated = std::make_shared<OrbitInputs>(*inputs_);
      unlocated->station = OrbitStation{};
      unlocated_ = std::move(unlocated);
    }
  }
  const std::span<const RecordTimes::Run> runs = times.Runs();
  TrackWork work{unlocated_, round_, runs_taken_, {}};
  if (unlocated_ == nullptr) {
    // With no inputs the runs count as taken, so the empty work leads to no later catch-up.
    runs_taken_ = runs.size();
    return work;
  }
  work.times_ms.reserve(runs.size() - runs_taken_);
  for (std::size_t r = runs_taken_; r < runs.size(); ++r) work.times_ms.push_back(runs[r].time);
  return work;
}

bool GroundTrack::Take(const TrackWork& work, std::vector<TrackPoint> points) {
  // Work is refused if it comes from an earlier round, does not start where the track now stands
  // (taken already or out of order), or was cut for other inputs.
  if (work.round != round_ || work.first_run != runs_taken_ || work.inputs != unlocated_) {
    return false;
  }
  points_.insert(points_.end(), points.begin(), points.end());
  // This advances past all of the work's runs, including those that got no point, so they are not
  // asked for again.
  runs_taken_ = work.first_run + work.times_ms.size();
  return true;
}

void GroundTrack::Update(const RecordTimes& times, std::shared_ptr<const OrbitInputs> inputs) {
  const TrackWork work = Pending(times, std::move(inputs));
  if (!work.Empty()) Take(work, ComputeTrackPoints(work));
}

std::optional<std::size_t> GroundTrack::PointOf(const RecordTimes& times, std::int64_t n) const {
  if (n < 1 || n > times.Count()) return std::nullopt;
  const auto run = static_cast<std::uint32_t>(times.RunOf(n));
  const auto it = std::lower_bound(points_.begin(), points_.end(), run,
                                   [](const TrackPoint& p, std::uint32_t r) { return p.run < r; });
  // A run can have no point, so landing on a later run's point means none.
  if (it == points_.end() || it->run != run) return std::nullopt;
  return static_cast<std::size_t>(it - points_.begin());
}

std::pair<std::size_t, std::size_t> GroundTrack::PointsOf(const RecordTimes& times,
                                                          std::int64_t first,
                                                          std::int64_t last) const {
  first = std::max<std::int64_t>(first, 1);
  last = std::min(last, times.Count());
  if (first > last) return {0, 0};
  const auto first_run = static_cast<std::uint32_t>(times.RunOf(first));
  const auto last_run = static_cast<std::uint32_t>(times.RunOf(last));
  const auto by_run = [](const TrackPoint& p, std::uint32_t r) { return p.run < r; };
  const auto begin = std::lower_bound(points_.begin(), points_.end(), first_run, by_run);
  // end is the first point of a run after last_run. Records 5..9 in runs 2..4 give the points of
  // runs 2, 3 and 4.
  const auto end = std::lower_bound(begin, points_.end(), last_run + 1, by_run);
  return {static_cast<std::size_t>(begin - points_.begin()),
          static_cast<std::size_t>(end - points_.begin())};
}

Lighting LightingOf(double sunlit) {
  if (sunlit <= 0) return Lighting::kUmbra;
  return sunlit >= 1 ? Lighting::kSunlit : Lighting::kPenumbra;
}

LonLat SubsolarPoint(UnixSeconds t) {
  // The Sun's position is taken with zero velocity, turned into Earth-fixed axes, and read as a
  // geocentric latitude and a longitude.
  const Vec3 sun = EarthFixedFromTeme({SunPosition(t), {}}, t).r_km;
  const double lat = std::atan2(sun[2], std::hypot(sun[0], sun[1])) * kDegreesPerRadian;
  const double lon = std::atan2(sun[1], sun[0]) * kDegreesPerRadian;
  return {static_cast<float>(lon), static_cast<float>(lat)};
}

double TerminatorLatitude(double lon_deg, LonLat subsolar) {
  double sun_lat = subsolar.lat;
  if (std::abs(sun_lat) < kLeastSubsolarLatDeg) {
    sun_lat = sun_lat < 0 ? -kLeastSubsolarLatDeg : kLeastSubsolarLatDeg;
  }
  // The points 90° from the subsolar point: cos(lat) cos(sun_lat) cos(dlon) + sin(lat)
  // sin(sun_lat) = 0.
  const double dlon = (lon_deg - subsolar.lon) * kRadiansPerDegree;
  // This solves for tan(lat) = -cos(dlon) / tan(sun_lat). With the Sun at 20° N, 0° E, longitude 0
  // gives atan(-1/tan 20°) = -70°, which is 90° south of the subsolar point.
  return std::atan(-std::cos(dlon) / std::tan(sun_lat * kRadiansPerDegree)) * kDegreesPerRadian;
}

double HorizonRadiusDeg(double altitude_km, double elevation_deg) {
  const double e = elevation_deg * kRadiansPerDegree;
  const double r = kWgs84EquatorialRadiusKm;
  // The triangle of the Earth's centre, the station and the satellite: the angle at the
  // satellite is asin(r cos e / (r + h)), and the three add to 180°.
  const double at_satellite = std::asin(std::clamp(r * std::cos(e) / (r + altitude_km), -1.0, 1.0));
  return std::max(0.0, (std::numbers::pi / 2 - e - at_satellite) * kDegreesPerRadian);
}

std::vector<LonLat> GroundCircle(LonLat centre, double radius_deg, int points) {
  std::vector<LonLat> circle;
  if (points < 2) return circle;
  circle.reserve(static_cast<std::size_t>(points));
  const double lat0 = centre.lat * kRadiansPerDegree, lon0 = centre.lon * kRadiansPerDegree;
  const double d = radius_deg * kRadiansPerDegree;
  for (int i = 0; i < points; ++i) {
    // Dividing by points - 1 makes the last bearing 2π, so the last point repeats the first and
    // closes the ring; this is why fewer than 2 points give nothing.
    const double bearing = 2 * std::numbers::pi * i / (points - 1);
    const double lat =
        std::asin(std::sin(lat0) * std::cos(d) + std::cos(lat0) * std::sin(d) * std::cos(bearing));
    const double lon = lon0 + std::atan2(std::sin(bearing) * std::sin(d) * std::cos(lat0),
                                         std::cos(d) - std::sin(lat0) * std::sin(lat));
    circle.push_back({static_cast<float>(WrapLongitude(lon * kDegreesPerRadian)),
                      static_cast<float>(lat * kDegreesPerRadian)});
  }
  return circle;
}

std::vector<LonLat> TrackBetween(const OrbitInputs& inputs, UnixSeconds from, UnixSeconds to,
                                 double step_s) {
  std::vector<LonLat> track;
  // The negated tests also turn away NaN arguments.
  if (!(step_s > 0) || !(from <= to)) return track;
  OrbitInputs unlocated = inputs;
  unlocated.station = OrbitStation{};
  OrbitTracker tracker(unlocated);
  // The step is clamped to `to`, so the last sample falls exactly on it: from 0 to 25 in steps of
  // 10 samples at 0, 10, 20 and 25.
  for (UnixSeconds t = from;; t = std::min(t + step_s, to)) {
    if (const std::optional<OrbitPoint> point = tracker.At(t)) {
      track.push_back({static_cast<float>(point->sub_point.longitude_deg),
                       static_cast<float>(point->sub_point.latitude_deg)});
    }
    if (t >= to) break;
  }
  return track;
}

}  // namespace veskar1
