// PyEphem's reference for the orbit tests (tools/orbit_reference.py wrote it once into
// tests/orbit/fixtures/): its four element sets, where it put each satellite at a list of times as
// seen from one station, and its passes over that station.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "orbit/element_set.h"
#include "orbit/frames.h"

namespace veskar1::testing {

// The station the tables were made for.
inline const Geodetic kEphemStation{40.4, -3.7, 650.0};

// A row of ephem_reference.csv.
struct EphemRow {
  std::string set;
  UnixSeconds t = 0;
  double sublat_geocentric_deg = 0;
  Geodetic sub_satellite;  // geodetic latitude, longitude, height
  LookAngles look;
  bool eclipsed = false;
};

// A row of ephem_passes.csv.
struct EphemPass {
  std::string set;
  UnixSeconds aos = 0, tca = 0, los = 0;
  double max_elevation_deg = 0;
};

// The element sets by name (LOW, ISS, MOLNIYA, GEO).
std::map<std::string, ElementSet> ReadEphemSets();
std::vector<EphemRow> ReadEphemTable();
std::vector<EphemPass> ReadEphemPasses();

}  // namespace veskar1::testing
