/*
 * Turns an element history into orbit points at single instants and compares a heard pass with the
 * predicted one. OrbitTracker::At propagates to TEME, rotates into the Earth-fixed frame for the
 * sub-point, and adds look angles and Doppler only for a located station; it caches just the last
 * instant. CompareHeardPass reads elevations through a tracker and calls PredictPasses over a
 * margin-widened window.
 */
#include "orbit/record_orbit.h"

#include <algorithm>
#include <cmath>

#include "orbit/sun.h"

namespace veskar1 {

std::optional<OrbitPoint> OrbitTracker::At(UnixSeconds t) {
  // A repeated time returns the cached result, even a cached none; a NaN never equals itself, so
  // it always reaches the finiteness check below.
  if (last_t_ && *last_t_ == t) return last_;
  last_t_ = t;
  // Cleared before the early returns, so a failing time is cached as none rather than as the
  // previous point.
  last_.reset();
  if (!std::isfinite(t)) return last_;
  const std::optional<TemeState> teme = propagator_.At(t);
  if (!teme) return last_;
  OrbitPoint point;
  const StateVector fixed = EarthFixedFromTeme(*teme, t);
  point.sub_point = GeodeticFromEarthFixed(fixed.r_km);
  point.sunlit = SunlitFraction(teme->r_km, SunPosition(t));
  if (station_.located) {
    point.look = frame_.Look(fixed);
    if (station_.downlink_hz) {
      point.doppler_hz = DopplerShiftHz(point.look->range_rate_km_s, *station_.downlink_hz);
    }
  }
  last_ = point;
  return last_;
}

HeardAgainstPredicted CompareHeardPass(const OrbitInputs& inputs, UnixSeconds first,
                                       UnixSeconds last) {
  HeardAgainstPredicted result;
  if (!inputs.station.located || !(first <= last)) return result;
  OrbitTracker tracker(inputs);
  auto elevation = [&](UnixSeconds t) -> std::optional<double> {
    const std::optional<OrbitPoint> point = tracker.At(t);
    if (!point || !point->look) return std::nullopt;
    return point->look->elevation_deg;
  };
  result.first_elevation_deg = elevation(first);
  result.last_elevation_deg = elevation(last);
  const std::vector<PredictedPass> passes =
      PredictPasses(inputs.history, inputs.station.place, inputs.station.min_elevation_deg,
                    first - kHeardPassMarginSeconds, last + kHeardPassMarginSeconds);
  // Starting below zero lets a pass that only touches the heard interval (overlap 0) still win,
  // which is how a single record with first == last finds its pass; ties keep the earlier pass.
  double best_overlap = -1;
  for (const PredictedPass& pass : passes) {
    const double overlap = std::min(pass.los, last) - std::max(pass.aos, first);
    if (overlap >= 0 && overlap > best_overlap) {
      best_overlap = overlap;
      result.predicted = pass;
    }
  }
  if (result.predicted && result.predicted->los > result.predicted->aos) {
    // Example: records 300 s apart in a predicted 600 s pass give 0.5.
    result.heard_fraction = (last - first) / (result.predicted->los - result.predicted->aos);
  }
  return result;
}

}  // namespace veskar1
