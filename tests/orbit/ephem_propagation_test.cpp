// Our propagator, frames, Sun and shadow together against PyEphem's own (tools/orbit_reference.py):
// the same four element sets, propagated to the same times, seen from the same station.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "orbit/frames.h"
#include "orbit/sgp4.h"
#include "orbit/sun.h"
#include "tests/orbit/ephem_fixtures.h"

namespace veskar1 {
namespace {

using testing::EphemRow;
using testing::kEphemStation;
using testing::ReadEphemSets;
using testing::ReadEphemTable;

// The agreement asked of two independent propagators and almanacs, in degrees. ephem's deep-space
// branch is the 1980 one, before the revision ours follows (checked to millimetres against the
// revised verification set): for the Molniya-type set it differs from ours by up to 0.2° of
// sub-satellite point, exactly as python3-sgp4 (the revision's reference code) differs from it.
// The geostationary set, far from its resonance's sensitive terms, still agrees closely.
struct Agreement {
  const char* set;
  double sub_satellite_deg;
  double look_deg;
};
constexpr Agreement kAgreements[] = {
    {"LOW", 0.01, 0.05}, {"ISS", 0.01, 0.05}, {"GEO", 0.01, 0.05}, {"MOLNIYA", 0.25, 0.15}};

const Agreement& AgreementFor(const std::string& set) {
  for (const Agreement& a : kAgreements) {
    if (set == a.set) return a;
  }
  ADD_FAILURE() << "no agreement for " << set;
  return kAgreements[0];
}
// ephem's shadow is a plain cylinder, ours a cone with a penumbra: near a crossing they may
// disagree for this long.
constexpr double kShadowCrossingSeconds = 10.0;

double Apart(double a_deg, double b_deg) { return std::abs(std::remainder(a_deg - b_deg, 360.0)); }

struct Seen {
  Geodetic below;
  LookAngles look;
  double sunlit = 1;
};

Seen SeenAt(const Sgp4& orbit, UnixSeconds t) {
  const Sgp4Result at = orbit.AtTime(t);
  EXPECT_EQ(at.error, Sgp4Error::kNone) << t;
  const StateVector fixed = EarthFixedFromTeme(at.state, t);
  return {GeodeticFromEarthFixed(fixed.r_km), LookFrom(kEphemStation, fixed),
          SunlitFraction(at.state.r_km, SunPosition(t))};
}

TEST(EphemPropagation, SubSatellitePointLookAnglesAndShadowAgree) {
  const std::map<std::string, ElementSet> sets = ReadEphemSets();
  ASSERT_EQ(sets.size(), 4u);
  const std::vector<EphemRow> rows = ReadEphemTable();
  ASSERT_FALSE(rows.empty());
  double worst_place = 0, worst_look = 0;
  std::string worst_place_at, worst_look_at;
  for (const EphemRow& row : rows) {
    const Sgp4 orbit(sets.at(row.set));
    const Seen seen = SeenAt(orbit, row.t);
    const std::string where = row.set + " at " + std::to_string(row.t);
    const Agreement& agreement = AgreementFor(row.set);
    // Longitude counts less towards the poles.
    const double place = std::max(Apart(seen.below.latitude_deg, row.sub_satellite.latitude_deg),
                                  Apart(seen.below.longitude_deg, row.sub_satellite.longitude_deg) *
                                      std::cos(row.sub_satellite.latitude_deg / kDegreesPerRadian));
    EXPECT_LE(place, agreement.sub_satellite_deg) << where;
    if (row.set != "MOLNIYA" && place > worst_place) worst_place = place, worst_place_at = where;
    const double look = std::max(Apart(seen.look.elevation_deg, row.look.elevation_deg),
                                 Apart(seen.look.azimuth_deg, row.look.azimuth_deg) *
                                     std::cos(row.look.elevation_deg / kDegreesPerRadian));
    EXPECT_LE(look, agreement.look_deg) << where;
    if (row.set != "MOLNIYA" && look > worst_look) worst_look = look, worst_look_at = where;
    const bool eclipsed = seen.sunlit < 0.5;
    if (eclipsed != row.eclipsed) {
      // Only next to a crossing of the shadow's edge.
      const bool before = SeenAt(orbit, row.t - kShadowCrossingSeconds).sunlit < 0.5;
      const bool after = SeenAt(orbit, row.t + kShadowCrossingSeconds).sunlit < 0.5;
      EXPECT_TRUE(before != eclipsed || after != eclipsed) << where << ": eclipsed " << eclipsed;
    }
  }
  std::cout << "near-earth and geostationary: worst sub-satellite point " << worst_place << " deg ("
            << worst_place_at << "), worst look angle " << worst_look << " deg (" << worst_look_at
            << ")\n";
}

}  // namespace
}  // namespace veskar1
