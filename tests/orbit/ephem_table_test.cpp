// Our frames, look angles and shadow against PyEphem's table (tools/orbit_reference.py), with the
// satellite placed where ephem put it: these checks need no propagator.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "orbit/frames.h"
#include "orbit/sun.h"
#include "tests/orbit/ephem_fixtures.h"

namespace veskar1 {
namespace {

using testing::EphemRow;
using testing::kEphemStation;
using testing::ReadEphemTable;

double AngleBetween(double a_deg, double b_deg) { return std::remainder(a_deg - b_deg, 360.0); }

// ephem places its observer on its own figure of the Earth and keeps heights in single
// precision, so the two agree to some tens of metres, not to the millimetre: at most 80 m in
// range (at geostationary height), 0.003° in elevation and 0.0014° in azimuth when written.
TEST(EphemTable, LookAnglesFromTheSameSubSatellitePoint) {
  const std::vector<EphemRow> rows = ReadEphemTable();
  ASSERT_FALSE(rows.empty()) << VESKAR1_ORBIT_FIXTURES;
  for (const EphemRow& row : rows) {
    const Vec3 r = EarthFixedFromGeodetic(row.sub_satellite);
    const LookAngles look = LookFrom(kEphemStation, {r, {0.0, 0.0, 0.0}});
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
