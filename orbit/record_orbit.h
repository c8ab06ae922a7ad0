// Where the satellite was at one instant and how the station saw it: the sub-satellite point,
// the sunlight, and from a located station the look angles and the downlink's Doppler shift. What
// a table row, a report line or a heard pass needs of the orbit.
#pragma once

#include <optional>
#include <vector>

#include "orbit/element_files.h"
#include "orbit/frames.h"
#include "orbit/history_propagator.h"
#include "orbit/pass_prediction.h"

namespace veskar1 {

// The station as the orbit sees it.
struct OrbitStation {
  bool located = false;  // without a place there are no look angles
  Geodetic place;
  double min_elevation_deg = 0;
  std::optional<double> downlink_hz;
};

// Everything a computation of the orbit needs: the element history and the station.
struct OrbitInputs {
  ElementHistory history{std::vector<ElementSet>{}};
  OrbitStation station;
};

struct OrbitPoint {
  Geodetic sub_point;  // geodetic latitude and longitude (-180..180), altitude in metres
  double sunlit = 1;   // SunlitFraction: 0 umbra, 1 full sun
  std::optional<LookAngles> look;       // from a located station
  std::optional<double> doppler_hz;     // from a located station with a downlink
};

// Points at any times, the propagator kept between calls (fast when the times are close or
// repeated, as a log's records are).
class OrbitTracker {
 public:
  explicit OrbitTracker(const OrbitInputs& inputs)
      : station_(inputs.station), frame_(inputs.station.place), propagator_(inputs.history) {}

  // None when the history is empty, t is no finite time or the propagator fails there
  // (decayed, eccentricity out of range).
  std::optional<OrbitPoint> At(UnixSeconds t);

 private:
  const OrbitStation& station_;
  StationFrame frame_;
  HistoryPropagator propagator_;
  std::optional<UnixSeconds> last_t_;
  std::optional<OrbitPoint> last_;
};

// A heard pass (the times of its first and last record) against the prediction.
struct HeardAgainstPredicted {
  std::optional<PredictedPass> predicted;  // the predicted pass it falls in, if any
  std::optional<double> first_elevation_deg, last_elevation_deg;  // at the records heard
  // Heard duration / predicted duration above the station's minimum elevation; over 1 when the
  // station heard the satellite below it.
  std::optional<double> heard_fraction;
};

// How far before and after a heard pass the prediction looks for the pass it falls in: more
// than any low orbit's pass lasts.
inline constexpr double kHeardPassMarginSeconds = 3 * 3600;

// The predicted pass over a located station that overlaps [first, last] the most (a single
// record: the one holding it), with the elevations at first and last; nothing predicted when
// none does or the station has no place.
HeardAgainstPredicted CompareHeardPass(const OrbitInputs& inputs, UnixSeconds first,
                                       UnixSeconds last);

}  // namespace veskar1
