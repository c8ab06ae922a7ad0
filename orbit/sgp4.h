// The SGP4/SDP4 propagator: where a satellite is, in the TEME frame, minutes after the epoch of
// its mean elements. Hoots and Roehrich, Spacetrack Report No. 3 (1980), as revised by Vallado,
// Crawford, Hujsak and Kelso, "Revisiting Spacetrack Report #3" (AIAA 2006-6753), with the WGS-72
// constants. Periods of 225 minutes or more take the deep-space branch (SDP4): the Sun's and the
// Moon's periodics and the 12- and 24-hour resonances of the geopotential.
#pragma once

#include <array>

#include "orbit/element_set.h"
#include "orbit/frames.h"

namespace veskar1 {

// Position (km) and velocity (km/s) in the True Equator, Mean Equinox frame of the propagator.
using TemeState = StateVector;

// What went wrong, as the revised report numbers it (5 is no longer used).
enum class Sgp4Error {
  kNone = 0,
  kMeanElements = 1,  // mean eccentricity out of range, or semi-major axis below 0.95 radii
  kMeanMotion = 2,    // mean motion not positive
  kPerturbedEccentricity = 3,  // the lunar-solar periodics took the eccentricity out of [0, 1]
  kSemiLatusRectum = 4,        // negative semi-latus rectum
  kDecayed = 6,                // below the Earth's surface: the state is given but is not real
};

struct Sgp4Result {
  Sgp4Error error = Sgp4Error::kNone;
  TemeState state;
};

class Sgp4 {
 public:
  explicit Sgp4(const ElementSet& elements);

  // The error found at the epoch itself; every time then reports it.
  Sgp4Error InitError() const { return init_error_; }
  // Thread-safe and allocation-free. The resonance integration restarts from the epoch at each
  // call (the state it carries is no member), so a call costs more the farther from the epoch a
  // resonant orbit is asked for. Times that are not finite, or more than kMaxMinutes from the
  // epoch, report kMeanElements.
  Sgp4Result At(double minutes_since_epoch) const;
  Sgp4Result AtTime(UnixSeconds t) const;
  const ElementSet& Elements() const { return elements_; }

  // About 190 years: beyond it the drag polynomials mean nothing and the resonance integration
  // would take too long.
  static constexpr double kMaxMinutes = 1.0e8;

  // The periodic terms one third body (the Sun or the Moon) adds, and its mean anomaly at epoch.
  struct BodyPeriodics {
    double e2 = 0, e3 = 0, i2 = 0, i3 = 0, l2 = 0, l3 = 0, l4 = 0;
    double gh2 = 0, gh3 = 0, gh4 = 0, h2 = 0, h3 = 0;
    double mean_anomaly = 0;
  };
  // The secular rates of the deep-space terms and the resonance, set up at the epoch.
  struct DeepSpace {
    BodyPeriodics sun, moon;
    double dedt = 0, didt = 0, dmdt = 0, domdt = 0, dnodt = 0;
    int resonance = 0;  // 0 none, 1 one day (synchronous), 2 half a day (12 hours, eccentric)
    double gsto = 0;    // Greenwich sidereal time at epoch, rad
    double xfact = 0, xlamo = 0;
    double del1 = 0, del2 = 0, del3 = 0;  // synchronous
    std::array<double, 10> d{};           // half-day: d2201 d2211 d3210 d3222 d4410 d4422
                                          // d5220 d5232 d5421 d5433
  };

 private:
  void Initialize();
  void InitializeDeepSpace(double cosio, double sinio, double eccsq, double xpidot);
  // The deep-space secular terms and resonance at time t; updates the mean elements given.
  void DeepSecular(double t, double& em, double& argpm, double& inclm, double& mm, double& nm,
                   double& nodem) const;
  // The lunar-solar periodics at time t, applied to the elements given.
  void DeepPeriodics(double t, double& ep, double& inclp, double& nodep, double& argpp,
                     double& mp) const;

  ElementSet elements_;
  Sgp4Error init_error_ = Sgp4Error::kNone;
  bool deep_space_ = false;
  bool simple_drag_ = false;  // perigee below 220 km, or deep space: the shorter drag equations

  // Mean elements at epoch (radians, Earth radii, radians per minute).
  double ecco_ = 0, inclo_ = 0, nodeo_ = 0, argpo_ = 0, mo_ = 0, bstar_ = 0;
  double no_ = 0;          // the mean motion with the Kozai form undone (Brouwer's)
  double ao_ = 0;          // its semi-major axis, Earth radii
  double epoch_days_ = 0;  // days since 1949-12-31T00:00 UTC

  // Near-earth coefficients.
  double aycof_ = 0, con41_ = 0, cc1_ = 0, cc4_ = 0, cc5_ = 0, d2_ = 0, d3_ = 0, d4_ = 0;
  double delmo_ = 0, eta_ = 0, argpdot_ = 0, omgcof_ = 0, sinmao_ = 0, t2cof_ = 0, t3cof_ = 0;
  double t4cof_ = 0, t5cof_ = 0, x1mth2_ = 0, x7thm1_ = 0, mdot_ = 0, nodedot_ = 0, xlcof_ = 0;
  double xmcof_ = 0, nodecf_ = 0;

  DeepSpace deep_;
};

}  // namespace veskar1
