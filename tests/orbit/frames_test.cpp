// Sidereal time, TEME to Earth-fixed, geodetic places and the station's view.
#include "orbit/frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace veskar1 {
namespace {

constexpr double kPolarRadiusKm = kWgs84EquatorialRadiusKm * (1.0 - kWgs84Flattening);

double Degrees(double radians) { return radians * kDegreesPerRadian; }

struct GmstCase {
  const char* name;
  UnixSeconds ut1;
  double gmst_deg;
};

TEST(SiderealTime, AgreesWithPublishedValues) {
  const GmstCase cases[] = {
      // Vallado, Fundamentals of Astrodynamics, example 3-5.
      // Before J2000, so the day count is negative and the angle is brought back into [0, 360).
      {"vallado_1992_08_20", UnixTimeOf(1992, 8, 20, 12, 14, 0), 152.578788},
      // At J2000 the expression's constant term is the whole of it.
      {"j2000", UnixTimeOf(2000, 1, 1, 12, 0, 0), 280.46061837},
  };
  for (const GmstCase& c : cases) {
    EXPECT_NEAR(Degrees(GreenwichMeanSiderealTime(c.ut1)), c.gmst_deg, 1e-4) << c.name;
  }
}

// Vallado's example 3-15 (2004-04-06 07:51:28.386009 UTC, UT1 - UTC = -0.4399619 s): TEME to the
// pseudo-Earth-fixed frame, which is ours since polar motion is ignored.
TEST(TemeToEarthFixed, AgreesWithValladoExample) {
  const UnixSeconds ut1 = UnixTimeOf(2004, 4, 6, 7, 51, 28.386009 - 0.4399619);
  const StateVector teme{{5094.18016210, 6127.64465950, 6380.34453270},
                         {-4.746131487, 0.785818041, 5.531931288}};
  const StateVector fixed = EarthFixedFromTeme(teme, ut1);
  const Vec3 r_expected = {-1033.47503130, 7901.30558560, 6380.34453270};
  const Vec3 v_expected = {-3.225636520, -2.872451450, 5.531924446};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(fixed.r_km[i], r_expected[i], 1e-3) << "r" << i;
    EXPECT_NEAR(fixed.v_km_s[i], v_expected[i], 1e-5) << "v" << i;
  }
}

// A geostationary satellite is still in the Earth-fixed frame, over the longitude it was placed
// at: this catches a rotation the wrong way round and a rotation term of the wrong sign.
TEST(TemeToEarthFixed, GeostationarySatelliteStandsStill) {
  const double radius_km = 42164.0;
  const double speed = kEarthRotationRadPerSecond * radius_km;
  const UnixSeconds t = UnixTimeOf(2026, 12, 13, 21, 0, 0);
  const double longitude = 30.0 / kDegreesPerRadian;
  const double inertial_angle = GreenwichMeanSiderealTime(t) + longitude;
  const StateVector teme{
      {radius_km * std::cos(inertial_angle), radius_km * std::sin(inertial_angle), 0.0},
      {-speed * std::sin(inertial_angle), speed * std::cos(inertial_angle), 0.0}};
  const StateVector fixed = EarthFixedFromTeme(teme, t);
  EXPECT_NEAR(fixed.r_km[0], radius_km * std::cos(longitude), 1e-6);
  EXPECT_NEAR(fixed.r_km[1], radius_km * std::sin(longitude), 1e-6);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(fixed.v_km_s[i], 0.0, 1e-9) << "v" << i;
}

struct PlaceCase {
  const char* name;
  Geodetic place;
};

class GeodeticRoundTrip : public testing::TestWithParam<PlaceCase> {};

TEST_P(GeodeticRoundTrip, ComesBackWithinAMillimetre) {
  const Geodetic& place = GetParam().place;
  const Geodetic back = GeodeticFromEarthFixed(EarthFixedFromGeodetic(place));
  // 1e-9° of latitude is 0.1 mm on the ground.
  EXPECT_NEAR(back.latitude_deg, place.latitude_deg, 1e-9);
  EXPECT_NEAR(back.altitude_m, place.altitude_m, 1e-3);
  if (std::abs(place.latitude_deg) < 90.0) {
    EXPECT_NEAR(back.longitude_deg, place.longitude_deg, 1e-9);
  }
}

const PlaceCase kPlaces[] = {
    {"equator_sea_level", {0.0, 0.0, 0.0}},
    {"equator_west_low_orbit", {0.0, -75.0, 400e3}},
    {"north_pole", {90.0, 0.0, 0.0}},
    {"south_pole_high", {-90.0, 0.0, 2000e3}},
    {"near_pole", {89.999, 120.0, 650.0}},
    {"madrid", {40.4, -3.7, 650.0}},
    {"below_the_ellipsoid", {31.5, 35.5, -430.0}},
    {"mid_latitude_low_orbit", {-51.6, 170.0, 420e3}},
    {"molniya_apogee", {63.4, 60.0, 39800e3}},
    {"geostationary", {0.0, 179.0, 35786e3}},
    {"high_latitude_geostationary_height", {45.0, -120.0, 35786e3}},
};

INSTANTIATE_TEST_SUITE_P(Wgs84, GeodeticRoundTrip, testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// Fixed points of the ellipsoid: the equatorial and polar radii, which a wrong flattening or a
// geocentric latitude would miss.
TEST(Geodetic, EllipsoidAxes) {
  const Vec3 equator = EarthFixedFromGeodetic({0.0, 90.0, 1000.0});
  EXPECT_NEAR(equator[0], 0.0, 1e-9);
  EXPECT_NEAR(equator[1], kWgs84EquatorialRadiusKm + 1.0, 1e-9);
  EXPECT_NEAR(equator[2], 0.0, 1e-9);
  const Vec3 pole = EarthFixedFromGeodetic({-90.0, 0.0, 0.0});
  EXPECT_NEAR(pole[2], -6356.752314245, 1e-6);

  const Geodetic above_pole = GeodeticFromEarthFixed({0.0, 0.0, kPolarRadiusKm + 500.0});
  EXPECT_DOUBLE_EQ(above_pole.latitude_deg, 90.0);
  EXPECT_NEAR(above_pole.altitude_m, 500e3, 1e-3);
  // At 45° the geodetic latitude of a point on the surface exceeds its geocentric one by 0.19°.
  const Geodetic surface = GeodeticFromEarthFixed(EarthFixedFromGeodetic({45.0, 10.0, 0.0}));
  EXPECT_NEAR(surface.latitude_deg, 45.0, 1e-9);
  const Vec3 r = EarthFixedFromGeodetic({45.0, 0.0, 0.0});
  EXPECT_NEAR(Degrees(std::atan2(r[2], r[0])), 44.8076, 1e-4);
}

struct LookCase {
  const char* name;
  Geodetic station;
  Vec3 satellite_km;
  double azimuth_deg;  // negative: not checked (straight overhead)
  double elevation_deg;
  double range_km;
};

const double kA = kWgs84EquatorialRadiusKm;

TEST(LookAngles, WorkedByHand) {
  const Geodetic equator{0.0, 0.0, 0.0};
  const Vec3 over_45n = EarthFixedFromGeodetic({45.0, 90.0, 500e3});
  const LookCase cases[] = {
      {"overhead_at_equator", equator, {kA + 500.0, 0.0, 0.0}, -1, 90.0, 500.0},
      {"east_on_horizon", equator, {kA, 1000.0, 0.0}, 90.0, 0.0, 1000.0},
      {"north_on_horizon", equator, {kA, 0.0, 1000.0}, 0.0, 0.0, 1000.0},
      {"west_on_horizon", equator, {kA, -1000.0, 0.0}, 270.0, 0.0, 1000.0},
      {"south_at_45", equator, {kA + 1000.0, 0.0, -1000.0}, 180.0, 45.0, 1000.0 * std::sqrt(2.0)},
      {"below_horizon_east",
       equator,
       {kA - 100.0, 100.0, 0.0},
       90.0,
       -45.0,
       100.0 * std::sqrt(2.0)},
      // Overhead along the ellipsoid's normal, not the radius: 0.19° apart at 45°.
      {"overhead_at_45n_500m", {45.0, 90.0, 500.0}, over_45n, -1, 90.0, 499.5},
  };
  for (const LookCase& c : cases) {
    const LookAngles look = LookFrom(c.station, {c.satellite_km, {0.0, 0.0, 0.0}});
    EXPECT_NEAR(look.elevation_deg, c.elevation_deg, 1e-7) << c.name;
    EXPECT_NEAR(look.range_km, c.range_km, 1e-7) << c.name;
    if (c.azimuth_deg >= 0) {
      EXPECT_NEAR(look.azimuth_deg, c.azimuth_deg, 1e-7) << c.name;
    }
  }
}

struct RateCase {
  const char* name;
  Vec3 velocity_km_s;
  double range_rate_km_s;
  double doppler_hz;  // at 437 MHz
};

// The satellite is straight overhead an equatorial station, 500 km up.
TEST(LookAngles, RangeRateAndDopplerSign) {
  constexpr double kDownlinkHz = 437e6;
  const RateCase cases[] = {
      {"climbing_away", {1.0, 0.0, 0.0}, 1.0, -437e6 / kSpeedOfLightKmPerSecond},
      {"falling_toward", {-7.0, 0.0, 0.0}, -7.0, 7.0 * 437e6 / kSpeedOfLightKmPerSecond},
      {"across_the_line_of_sight", {0.0, 7.5, 1.0}, 0.0, 0.0},
  };
  for (const RateCase& c : cases) {
    const LookAngles look = LookFrom({0.0, 0.0, 0.0}, {{kA + 500.0, 0.0, 0.0}, c.velocity_km_s});
    EXPECT_NEAR(look.range_rate_km_s, c.range_rate_km_s, 1e-12) << c.name;
    EXPECT_NEAR(DopplerShiftHz(look.range_rate_km_s, kDownlinkHz), c.doppler_hz, 1e-6) << c.name;
  }
  // Approaching at 7 km/s lifts a 437 MHz downlink by about 10.2 kHz.
  EXPECT_NEAR(DopplerShiftHz(-7.0, kDownlinkHz), 10204.0, 1.0);
}

}  // namespace
}  // namespace veskar1
