// The Earth's frames: sidereal time, the propagator's inertial frame (TEME) turned into the
// Earth-fixed one, geodetic places on the WGS-84 ellipsoid, and the satellite as the station
// sees it (azimuth, elevation, range, range rate, Doppler shift).
#pragma once

#include <array>
#include <numbers>

#include "orbit/element_set.h"

namespace veskar1 {

using Vec3 = std::array<double, 3>;

// WGS-84.
inline constexpr double kWgs84EquatorialRadiusKm = 6378.137;
inline constexpr double kWgs84Flattening = 1.0 / 298.257223563;
// The Earth's rotation rate, radians per second of UT1 (the length of day's variations ignored).
inline constexpr double kEarthRotationRadPerSecond = 7.292115146706979e-5;
inline constexpr double kSpeedOfLightKmPerSecond = 299792.458;

inline constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// A place by geodetic latitude (north positive), longitude (east positive) and height above the
// ellipsoid.
struct Geodetic {
  double latitude_deg = 0;
  double longitude_deg = 0;
  double altitude_m = 0;
};

// Position (km) and velocity (km/s) in one frame.
struct StateVector {
  Vec3 r_km{};
  Vec3 v_km_s{};
};

// The satellite from a station: azimuth clockwise from true north (0..360), elevation above the
// geometric horizon (no refraction), range, and range rate (positive while it recedes).
struct LookAngles {
  double azimuth_deg = 0;
  double elevation_deg = 0;
  double range_km = 0;
  double range_rate_km_s = 0;
};

// Greenwich mean sidereal time (IAU 1982), radians in [0, 2π), with UT1 taken as UTC (they differ
// by under 0.9 s, 0.004° of rotation).
double GreenwichMeanSiderealTime(UnixSeconds t);

// TEME to the Earth-fixed frame by the rotation through GMST, polar motion ignored. The velocity
// is the one seen in the rotating frame: the Earth's rotation is taken out.
StateVector EarthFixedFromTeme(const StateVector& teme, UnixSeconds t);

// The Earth-fixed position (km) of a geodetic place, and back.
Vec3 EarthFixedFromGeodetic(const Geodetic& place);
Geodetic GeodeticFromEarthFixed(const Vec3& r_km);

// The satellite (Earth-fixed state) as seen from a station on the ground.
LookAngles LookFrom(const Geodetic& station, const StateVector& satellite_earth_fixed);

// LookFrom for one station at many times: the station's place and directions worked out once.
class StationFrame {
 public:
  explicit StationFrame(const Geodetic& station);
  LookAngles Look(const StateVector& satellite_earth_fixed) const;

 private:
  Vec3 site_;
  double sin_lat_, cos_lat_, sin_lon_, cos_lon_;
};

// The shift of a downlink's frequency at the station, Hz: positive while the satellite approaches.
double DopplerShiftHz(double range_rate_km_s, double downlink_hz);

}  // namespace veskar1
