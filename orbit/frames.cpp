// The Earth's frames: sidereal time, TEME to Earth-fixed, geodetic places and the station's view.
#include "orbit/frames.h"

#include <cmath>
#include <numbers>

namespace veskar1 {

namespace {

constexpr double kJ2000JulianDate = 2451545.0;
constexpr double kDaysPerJulianCentury = 36525.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kEccentricitySquared = kWgs84Flattening * (2.0 - kWgs84Flattening);

// The IAU 1982 expression in degrees, with the day count kept apart from the centuries so that
// the large linear term keeps its precision: 280.46061837° + 360.98564736629° d + 0.000387933° T²
// - T³ / 38710000°, d days of UT1 from J2000, T = d / 36525.
constexpr double kGmstAtJ2000Deg = 280.46061837;
constexpr double kGmstDegPerDay = 360.98564736629;
constexpr double kGmstT2Deg = 0.000387933;
constexpr double kGmstT3Divisor = 38710000.0;

// Latitude iterations stop once a step is below this (radians): 1e-13 rad is under a micrometre.
constexpr double kLatitudeTolerance = 1e-13;
constexpr int kMaxLatitudeIterations = 20;
constexpr double kMetresPerKm = 1000.0;

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }

// The radius of curvature in the prime vertical at a geodetic latitude, km.
double PrimeVerticalRadius(double sin_latitude) {
  return kWgs84EquatorialRadiusKm /
         std::sqrt(1.0 - kEccentricitySquared * sin_latitude * sin_latitude);
}

}  // namespace

double GreenwichMeanSiderealTime(UnixSeconds t) {
  const double days = JulianDate(t) - kJ2000JulianDate;
  const double centuries = days / kDaysPerJulianCentury;
  const double degrees = kGmstAtJ2000Deg + kGmstDegPerDay * days +
                         kGmstT2Deg * centuries * centuries -
                         centuries * centuries * centuries / kGmstT3Divisor;
  double radians = std::fmod(degrees, 360.0) / kDegreesPerRadian;
  if (radians < 0) radians += kTwoPi;
  return radians;
}

StateVector EarthFixedFromTeme(const StateVector& teme, UnixSeconds t) {
  const double theta = GreenwichMeanSiderealTime(t);
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  StateVector fixed;
  fixed.r_km = {c * teme.r_km[0] + s * teme.r_km[1], -s * teme.r_km[0] + c * teme.r_km[1],
                teme.r_km[2]};
  // v_fixed = R v_teme - ω × r_fixed, ω along z.
  fixed.v_km_s = {
      c * teme.v_km_s[0] + s * teme.v_km_s[1] + kEarthRotationRadPerSecond * fixed.r_km[1],
      -s * teme.v_km_s[0] + c * teme.v_km_s[1] - kEarthRotationRadPerSecond * fixed.r_km[0],
      teme.v_km_s[2]};
  return fixed;
}

Vec3 EarthFixedFromGeodetic(const Geodetic& place) {
  const double lat = place.latitude_deg / kDegreesPerRadian;
  const double lon = place.longitude_deg / kDegreesPerRadian;
  const double h = place.altitude_m / kMetresPerKm;
  const double n = PrimeVerticalRadius(std::sin(lat));
  const double across = (n + h) * std::cos(lat);
  return {across * std::cos(lon), across * std::sin(lon),
          (n * (1.0 - kEccentricitySquared) + h) * std::sin(lat)};
}

Geodetic GeodeticFromEarthFixed(const Vec3& r_km) {
  const double p = std::hypot(r_km[0], r_km[1]);
  const double z = r_km[2];
  // Fixed-point iteration on φ = atan2(z + e² N sin φ, p), started from Bowring's closed form,
  // which is already within the tolerance near the Earth, so one step confirms it; farther out
  // the iteration contracts by about e² per step. atan2 keeps it sound on the axis (p = 0).
  constexpr double a = kWgs84EquatorialRadiusKm;
  constexpr double b = a * (1.0 - kWgs84Flattening);
  constexpr double second_eccentricity_squared = (a * a - b * b) / (b * b);
  const double beta = std::atan2(z * a, p * b);  // the parametric latitude's first guess
  const double sin_beta = std::sin(beta), cos_beta = std::cos(beta);
  double lat = std::atan2(z + second_eccentricity_squared * b * sin_beta * sin_beta * sin_beta,
                          p - kEccentricitySquared * a * cos_beta * cos_beta * cos_beta);
  for (int i = 0; i < kMaxLatitudeIterations; ++i) {
    const double sin_lat = std::sin(lat);
    const double next =
        std::atan2(z + kEccentricitySquared * PrimeVerticalRadius(sin_lat) * sin_lat, p);
    const double step = std::abs(next - lat);
    lat = next;
    if (step < kLatitudeTolerance) break;
  }
  const double sin_lat = std::sin(lat);
  const double cos_lat = std::cos(lat);
  // The height along the normal, a form that holds at the poles as well as at the equator:
  // h = p cos φ + z sin φ - a² / N.
  const double n = PrimeVerticalRadius(sin_lat);
  const double h_km =
      p * cos_lat + z * sin_lat - kWgs84EquatorialRadiusKm * kWgs84EquatorialRadiusKm / n;
  Geodetic place;
  place.latitude_deg = lat * kDegreesPerRadian;
  place.longitude_deg = (p == 0.0 ? 0.0 : std::atan2(r_km[1], r_km[0])) * kDegreesPerRadian;
  place.altitude_m = h_km * kMetresPerKm;
  return place;
}

StationFrame::StationFrame(const Geodetic& station) : site_(EarthFixedFromGeodetic(station)) {
  const double lat = station.latitude_deg / kDegreesPerRadian;
  const double lon = station.longitude_deg / kDegreesPerRadian;
  sin_lat_ = std::sin(lat);
  cos_lat_ = std::cos(lat);
  sin_lon_ = std::sin(lon);
  cos_lon_ = std::cos(lon);
}

LookAngles LookFrom(const Geodetic& station, const StateVector& satellite_earth_fixed) {
  return StationFrame(station).Look(satellite_earth_fixed);
}

LookAngles StationFrame::Look(const StateVector& satellite_earth_fixed) const {
  const Vec3& site = site_;
  const Vec3 rho = {satellite_earth_fixed.r_km[0] - site[0],
                    satellite_earth_fixed.r_km[1] - site[1],
                    satellite_earth_fixed.r_km[2] - site[2]};
  const double sin_lat = sin_lat_, cos_lat = cos_lat_;
  const double sin_lon = sin_lon_, cos_lon = cos_lon_;
  // East, north and up at the station, up along the ellipsoid's normal.
  const double east = -sin_lon * rho[0] + cos_lon * rho[1];
  const double north = -sin_lat * cos_lon * rho[0] - sin_lat * sin_lon * rho[1] + cos_lat * rho[2];
  const double up = cos_lat * cos_lon * rho[0] + cos_lat * sin_lon * rho[1] + sin_lat * rho[2];

  LookAngles look;
  look.range_km = Norm(rho);
  double azimuth = std::atan2(east, north) * kDegreesPerRadian;
  if (azimuth < 0) azimuth += 360.0;
  look.azimuth_deg = azimuth;
  look.elevation_deg = std::atan2(up, std::hypot(east, north)) * kDegreesPerRadian;
  // The station is still in the Earth-fixed frame, so the rate is the satellite's velocity along
  // the line of sight.
  look.range_rate_km_s =
      look.range_km > 0 ? Dot(rho, satellite_earth_fixed.v_km_s) / look.range_km : 0.0;
  return look;
}

double DopplerShiftHz(double range_rate_km_s, double downlink_hz) {
  return -range_rate_km_s / kSpeedOfLightKmPerSecond * downlink_hz;
}

}  // namespace veskar1
