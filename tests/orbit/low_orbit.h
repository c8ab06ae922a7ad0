// A sun-synchronous low orbit, as a cubesat's, for tests and benchmarks that need a satellite and
// a station: each chooses the epoch (near its records' times) and, where the Sun's place in the
// orbit's plane matters, the right ascension of the ascending node.
#pragma once

#include <memory>

#include "orbit/record_orbit.h"

namespace veskar1::testing {

inline constexpr double kLowOrbitRaanDeg = 55.1234;
// A station in central Europe, 520 m up, listening from 5° above the horizon.
inline constexpr Geodetic kLowOrbitStation{48.15, 11.58, 520};
inline constexpr double kLowOrbitStationMinElevationDeg = 5;

inline ElementSet LowOrbitSet(UnixSeconds epoch, double raan_deg = kLowOrbitRaanDeg) {
  ElementSet set;
  set.name = "VESKAR-1";
  set.norad_id = 99001;
  set.epoch = epoch;
  set.mean_motion = 15.21;
  set.eccentricity = 0.00112;
  set.inclination = 97.45;
  set.raan = raan_deg;
  set.arg_of_perigee = 84.3;
  set.mean_anomaly = 275.9;
  set.bstar = 1.0564e-4;
  return set;
}

// The set with the station (located or not).
inline OrbitInputs LowOrbitInputs(UnixSeconds epoch, bool located = true) {
  OrbitInputs inputs;
  inputs.history = ElementHistory({LowOrbitSet(epoch)});
  inputs.station.located = located;
  inputs.station.place = kLowOrbitStation;
  inputs.station.min_elevation_deg = kLowOrbitStationMinElevationDeg;
  return inputs;
}

}  // namespace veskar1::testing
