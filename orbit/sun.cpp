// The Sun by the Astronomical Almanac's low-precision formulae, and the Earth's shadow.
#include "orbit/sun.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace veskar1 {

namespace {

constexpr double kJ2000JulianDate = 2451545.0;

// The Astronomical Almanac's low-precision Sun (good to 0.01° between 1950 and 2050), angles in
// degrees and n in days from J2000:
//   mean longitude L = 280.460 + 0.9856474 n, mean anomaly g = 357.528 + 0.9856003 n,
//   ecliptic longitude λ = L + 1.915 sin g + 0.020 sin 2g (latitude 0),
//   obliquity ε = 23.439 - 0.0000004 n, distance R = 1.00014 - 0.01671 cos g - 0.00014 cos 2g AU.
// λ includes the aberration and nutation in longitude, so the direction is the apparent one, on
// the true equator of date. The formulae take n in TT; UTC lags TT by about 69 s, 0.0008° of the
// Sun's motion, which is far inside the formulae's own error.
// TEME shares the true equator of date and differs from it only by the equation of the
// equinoxes (under 0.005° in right ascension), also inside that error, so the result is taken
// as TEME.
constexpr double kMeanLongitudeDeg = 280.460;
constexpr double kMeanLongitudeDegPerDay = 0.9856474;
constexpr double kMeanAnomalyDeg = 357.528;
constexpr double kMeanAnomalyDegPerDay = 0.9856003;
constexpr double kEquationOfCentre1Deg = 1.915;
constexpr double kEquationOfCentre2Deg = 0.020;
constexpr double kObliquityDeg = 23.439;
constexpr double kObliquityDegPerDay = -0.0000004;
constexpr double kDistance0Au = 1.00014;
constexpr double kDistance1Au = -0.01671;
constexpr double kDistance2Au = -0.00014;

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }

// The area two discs of radii a and b with centres c apart have in common.
double OverlapArea(double a, double b, double c) {
  if (c >= a + b) return 0.0;
  if (c <= std::abs(a - b)) {
    const double smaller = std::min(a, b);
    return std::numbers::pi * smaller * smaller;
  }
  // x: the distance from the centre of disc a to the chord through both crossing points.
  const double x = (c * c + a * a - b * b) / (2.0 * c);
  const double half_chord = std::sqrt(std::max(0.0, a * a - x * x));
  return a * a * std::acos(std::clamp(x / a, -1.0, 1.0)) +
         b * b * std::acos(std::clamp((c - x) / b, -1.0, 1.0)) - c * half_chord;
}

}  // namespace

Vec3 SunPosition(UnixSeconds t) {
  const double n = JulianDate(t) - kJ2000JulianDate;
  const double mean_longitude = kMeanLongitudeDeg + kMeanLongitudeDegPerDay * n;
  const double g = (kMeanAnomalyDeg + kMeanAnomalyDegPerDay * n) / kDegreesPerRadian;
  const double lambda = (mean_longitude + kEquationOfCentre1Deg * std::sin(g) +
                         kEquationOfCentre2Deg * std::sin(2.0 * g)) /
                        kDegreesPerRadian;
  const double epsilon = (kObliquityDeg + kObliquityDegPerDay * n) / kDegreesPerRadian;
  const double distance_km =
      (kDistance0Au + kDistance1Au * std::cos(g) + kDistance2Au * std::cos(2.0 * g)) *
      kAstronomicalUnitKm;
  return {distance_km * std::cos(lambda), distance_km * std::cos(epsilon) * std::sin(lambda),
          distance_km * std::sin(epsilon) * std::sin(lambda)};
}

double SunlitFraction(const Vec3& satellite_km, const Vec3& sun_km) {
  const Vec3 to_sun = {sun_km[0] - satellite_km[0], sun_km[1] - satellite_km[1],
                       sun_km[2] - satellite_km[2]};
  const double sun_distance = Norm(to_sun);
  const double earth_distance = Norm(satellite_km);
  if (earth_distance <= kWgs84EquatorialRadiusKm) return 0.0;  // inside the Earth: no light
  // The apparent radii of the two discs from the satellite, and the angle between their centres
  // (the Earth's centre lies along -satellite_km). The discs are taken as flat circles of those
  // angular radii, the cone's geometry for a spherical Earth of the equatorial radius.
  const double sun_radius = std::asin(kSunRadiusKm / sun_distance);
  const double earth_radius = std::asin(kWgs84EquatorialRadiusKm / earth_distance);
  const double cos_separation = -Dot(satellite_km, to_sun) / (earth_distance * sun_distance);
  const double separation = std::acos(std::clamp(cos_separation, -1.0, 1.0));
  const double covered = OverlapArea(sun_radius, earth_radius, separation);
  return std::clamp(1.0 - covered / (std::numbers::pi * sun_radius * sun_radius), 0.0, 1.0);
}

}  // namespace veskar1
