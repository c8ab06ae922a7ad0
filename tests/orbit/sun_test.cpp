// The Sun's place by the low-precision almanac, and the Earth's shadow.
#include "orbit/sun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace veskar1 {
namespace {

// TT - UTC in 1992 (32.184 s + 27 leap seconds), to put a dynamical time into UTC.
constexpr double kTtMinusUtc1992 = 59.184;

struct SunCase {
  const char* name;
  UnixSeconds utc;
  double right_ascension_deg;
  double declination_deg;
  double distance_au;  // 0: not checked
};

TEST(SunPosition, AgreesWithAlmanacWithinAHundredthOfADegree) {
  const SunCase cases[] = {
      // Meeus, Astronomical Algorithms, example 25.a: 1992-10-13 0h TD, apparent place.
      {"meeus_25a", UnixTimeOf(1992, 10, 13, 0, 0, 0) - kTtMinusUtc1992, 198.38083, -7.78507,
       0.99766},
      // The March equinox of 2000 (07:35 UT) and the June solstice (01:48 UT).
      {"equinox_2000", UnixTimeOf(2000, 3, 20, 7, 35, 0), 0.0, 0.0, 0},
      {"solstice_2000", UnixTimeOf(2000, 6, 21, 1, 48, 0), 90.0, 23.4377, 0},
  };
  for (const SunCase& c : cases) {
    const Vec3 sun = SunPosition(c.utc);
    const double distance = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    double ra = std::atan2(sun[1], sun[0]) * kDegreesPerRadian;
    const double ra_error = std::remainder(ra - c.right_ascension_deg, 360.0);
    EXPECT_NEAR(ra_error, 0.0, 0.01) << c.name;
    EXPECT_NEAR(std::asin(sun[2] / distance) * kDegreesPerRadian, c.declination_deg, 0.01)
        << c.name;
    if (c.distance_au > 0) {
      EXPECT_NEAR(distance / kAstronomicalUnitKm, c.distance_au, 1e-4) << c.name;
    }
  }
}

// The Sun far along +x; the satellite in low orbit (7000 km from the centre) in the x-y plane, its
// angle from local midnight being the angle between the Earth's centre and the Sun as it sees them.
const Vec3 kSun = {kAstronomicalUnitKm, 0.0, 0.0};
constexpr double kOrbitRadiusKm = 7000.0;

Vec3 OnOrbit(double angle_from_midnight_deg) {
  const double a = angle_from_midnight_deg / kDegreesPerRadian;
  return {-kOrbitRadiusKm * std::cos(a), kOrbitRadiusKm * std::sin(a), 0.0};
}

struct ShadowCase {
  const char* name;
  Vec3 satellite_km;
  double fraction;
  double tolerance;
};

TEST(SunlitFraction, NightDayAndBetween) {
  // The satellite's view of the Earth's limb at 7000 km: the limb crosses the Sun's centre when
  // the angle from the Earth's centre to the Sun is the Earth's apparent radius, asin(a / r).
  const double limb_deg = std::asin(kWgs84EquatorialRadiusKm / kOrbitRadiusKm) * kDegreesPerRadian;
  // Seen from 3 million km behind the Earth, the Earth is smaller than the Sun: a ring of sun
  // around it, the share left being 1 - (Earth's radius / Sun's radius)², angles taken.
  const double far = 3.0e6;
  const double ring_earth = std::asin(kWgs84EquatorialRadiusKm / far);
  const double ring_sun = std::asin(kSunRadiusKm / (kAstronomicalUnitKm + far));
  const ShadowCase cases[] = {
      {"midnight", OnOrbit(0.0), 0.0, 0.0},
      {"deep_in_umbra", OnOrbit(40.0), 0.0, 0.0},
      {"noon", OnOrbit(180.0), 1.0, 0.0},
      {"dawn_terminator_above_limb", OnOrbit(90.0), 1.0, 0.0},
      {"over_the_pole_behind_earth", {-1000.0, 0.0, kOrbitRadiusKm}, 1.0, 0.0},
      // The limb cuts the Sun's disc almost through its middle.
      {"limb_through_the_suns_centre", OnOrbit(limb_deg), 0.5, 0.01},
      {"ring_beyond_the_umbra",
       {-far, 0.0, 0.0},
       1.0 - (ring_earth * ring_earth) / (ring_sun * ring_sun),
       1e-9},
  };
  for (const ShadowCase& c : cases) {
    EXPECT_NEAR(SunlitFraction(c.satellite_km, kSun), c.fraction, c.tolerance) << c.name;
  }
}

// Across the penumbra the fraction climbs steadily from 0 to 1, through a band about as wide as
// the Sun's apparent diameter (0.53°) seen along the orbit.
TEST(SunlitFraction, GrowsSteadilyAcrossThePenumbra) {
  const double limb_deg = std::asin(kWgs84EquatorialRadiusKm / kOrbitRadiusKm) * kDegreesPerRadian;
  std::vector<double> fractions;
  for (double angle = limb_deg - 1.0; angle <= limb_deg + 1.0; angle += 0.001) {
    fractions.push_back(SunlitFraction(OnOrbit(angle), kSun));
  }
  ASSERT_EQ(fractions.front(), 0.0);
  ASSERT_EQ(fractions.back(), 1.0);
  int in_penumbra = 0;
  for (std::size_t i = 1; i < fractions.size(); ++i) {
    ASSERT_GE(fractions[i], fractions[i - 1]) << "step " << i;
    // No jump: a step of 0.001° moves the limb by under a two-hundredth of the Sun's diameter.
    ASSERT_LT(fractions[i] - fractions[i - 1], 0.01) << "step " << i;
    if (fractions[i] > 0.0 && fractions[i] < 1.0) ++in_penumbra;
  }
  EXPECT_NEAR(in_penumbra * 0.001, 0.53, 0.05);
}

}  // namespace
}  // namespace veskar1
