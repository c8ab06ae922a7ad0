// The passes of a satellite over a station: when it rises above a chosen elevation (AOS), when it
// is highest (TCA), when it sets again (LOS), and where.
#pragma once

#include <vector>

#include "orbit/element_files.h"
#include "orbit/frames.h"

namespace veskar1 {

struct PredictedPass {
  UnixSeconds aos = 0, tca = 0, los = 0;
  double max_elevation_deg = 0;
  double aos_azimuth_deg = 0, los_azimuth_deg = 0;
  double sunlit_at_tca = 0;  // SunlitFraction of the satellite at TCA
};

// AOS and LOS are found to within this, seconds; TCA to within about the same.
inline constexpr double kPassTimeToleranceSeconds = 0.1;

// The passes above min_elevation_deg (geometric, no refraction) between from and to, in time
// order, each instant propagated from the history's set nearest it. A pass already in progress at
// `from` has its AOS at `from`, one still in progress at `to` its LOS at `to` (so a satellite
// that never sets gives one pass the length of the window). A pass shorter than a second may be
// missed. Empty when the history is empty or to <= from.
std::vector<PredictedPass> PredictPasses(const ElementHistory& history, const Geodetic& station,
                                         double min_elevation_deg, UnixSeconds from,
                                         UnixSeconds to);

}  // namespace veskar1
