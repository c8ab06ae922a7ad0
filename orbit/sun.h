// The Sun from the Earth by a low-precision almanac, and how much of it a satellite sees past the
// Earth: the Earth's shadow as a cone with umbra and penumbra.
#pragma once

#include "orbit/element_set.h"
#include "orbit/frames.h"

namespace veskar1 {

inline constexpr double kAstronomicalUnitKm = 149597870.7;
inline constexpr double kSunRadiusKm = 696000.0;

// The Sun's geocentric position, km, in the equatorial frame of date the propagator's TEME uses.
Vec3 SunPosition(UnixSeconds t);

// The fraction of the Sun's disc a satellite at r_km sees past the Earth (both positions
// geocentric, km, in one inertial frame): 0 in the umbra, 1 in full sun, and in the penumbra the
// share of the disc left uncovered, growing steadily as the satellite leaves the shadow.
double SunlitFraction(const Vec3& satellite_km, const Vec3& sun_km);

}  // namespace veskar1
