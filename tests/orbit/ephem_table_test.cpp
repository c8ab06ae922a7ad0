// Our frames, look angles and shadow against PyEphem's table (tools/orbit_reference.py), with the
// satellite placed where ephem put it: these checks need no propagator.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orbit/frames.h"
#include "orbit/sun.h"

namespace veskar1 {
namespace {

// The station the table was made for.
const Geodetic kStation{40.4, -3.7, 650.0};

struct EphemRow {
  std::string set;
  UnixSeconds t = 0;
  double sublat_geocentric_deg = 0;
  Geodetic sub_satellite;  // geodetic latitude, longitude, height
  LookAngles look;
  bool eclipsed = false;
};

std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  return fields;
}

std::vector<EphemRow> ReadEphemTable() {
  std::ifstream in(std::string(VESKAR1_ORBIT_FIXTURES) + "/ephem_reference.csv");
  std::vector<EphemRow> rows;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    const std::vector<std::string> f = SplitCsv(line);
    if (f.size() != 12) continue;
    EphemRow row;
    row.set = f[0];
    row.t = std::stod(f[2]);
    row.sublat_geocentric_deg = std::stod(f[3]);
    row.sub_satellite = {std::stod(f[4]), std::stod(f[5]), std::stod(f[6]) * 1000.0};
    row.look = {std::stod(f[7]), std::stod(f[8]), std::stod(f[9]), std::stod(f[10])};
    row.eclipsed = f[11] == "1";
    rows.push_back(row);
  }
  return rows;
}

double AngleBetween(double a_deg, double b_deg) { return std::remainder(a_deg - b_deg, 360.0); }

// ephem places its observer on its own figure of the Earth and keeps heights in single
// precision, so the two agree to some tens of metres, not to the millimetre: at most 80 m in
// range (at geostationary height), 0.003° in elevation and 0.0014° in azimuth when written.
TEST(EphemTable, LookAnglesFromTheSameSubSatellitePoint) {
  const std::vector<EphemRow> rows = ReadEphemTable();
  ASSERT_FALSE(rows.empty()) << VESKAR1_ORBIT_FIXTURES;
  for (const EphemRow& row : rows) {
    const Vec3 r = EarthFixedFromGeodetic(row.sub_satellite);
    const LookAngles look = LookFrom(kStation, {r, {0.0, 0.0, 0.0}});
    const std::string where = row.set + " " + std::to_string(row.t);
    EXPECT_NEAR(look.range_km, row.look.range_km, 0.1) << where;
    EXPECT_NEAR(look.elevation_deg, row.look.elevation_deg, 0.005) << where;
    EXPECT_NEAR(AngleBetween(look.azimuth_deg, row.look.azimuth_deg), 0.0, 0.005) << where;
    // ephem's sublat is geocentric: ours, from the same point, must agree with it.
    EXPECT_NEAR(std::atan2(r[2], std::hypot(r[0], r[1])) * kDegreesPerRadian,
                row.sublat_geocentric_deg, 1e-5)
        << where;
  }
}

// ephem's eclipsed flag against our shadow cone, the Sun turned into the Earth-fixed frame with
// the satellite. Only the penumbra may disagree, where ephem's line falls inside our band.
TEST(EphemTable, ShadowAgreesOutsideThePenumbra) {
  int eclipsed_rows = 0;
  for (const EphemRow& row : ReadEphemTable()) {
    const Vec3 r = EarthFixedFromGeodetic(row.sub_satellite);
    const Vec3 sun = EarthFixedFromTeme({SunPosition(row.t), {0.0, 0.0, 0.0}}, row.t).r_km;
    const double fraction = SunlitFraction(r, sun);
    const std::string where = row.set + " " + std::to_string(row.t);
    if (row.eclipsed) {
      ++eclipsed_rows;
      EXPECT_LT(fraction, 1.0) << where;
    } else {
      EXPECT_GT(fraction, 0.0) << where;
    }
  }
  EXPECT_GT(eclipsed_rows, 0);  // the table holds night-side rows to check
}

}  // namespace
}  // namespace veskar1
