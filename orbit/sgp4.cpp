// The SGP4/SDP4 propagator, after the revised Spacetrack Report #3. The names of the mean
// quantities follow the report's (em, inclm, nodem, argpm, mm, nm at time t; the o suffix at
// epoch; the p suffix once the lunar-solar periodics are added), so it can be read beside it.
#include "orbit/sgp4.h"

#include <cmath>
#include <numbers>

namespace veskar1 {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDegree = kPi / 180.0;
constexpr double kTwoThirds = 2.0 / 3.0;

// WGS-72, as the element sets are fitted with.
constexpr double kMuKm3S2 = 398600.8;
constexpr double kEarthRadiusKm = 6378.135;
// sqrt(mu) in Earth radii^1.5 per minute: 60 / sqrt(radius^3 / mu), as a constant so that no
// static initialization order can see it unset.
constexpr double kXke = 0.07436691613317342;
// Converts xke back to mu: xke^2 in radii^3 per minute^2, times the radius cubed, over 3600 s^2
// per minute^2, in km^3/s^2; the assert keeps the literal consistent with kMuKm3S2.
constexpr double kMuOfXke = kXke * kXke * kEarthRadiusKm * kEarthRadiusKm * kEarthRadiusKm / 3600.0;
static_assert(kMuOfXke > kMuKm3S2 - 1e-6 && kMuOfXke < kMuKm3S2 + 1e-6);
constexpr double kJ2 = 0.001082616;
constexpr double kJ3 = -0.00000253881;
constexpr double kJ4 = -0.00000165597;
constexpr double kJ3OverJ2 = kJ3 / kJ2;
// Internal velocities are in Earth radii per 1/xke minutes; this factor, R * xke / 60, turns them
// into km/s.
constexpr double kVelocityKmS = kEarthRadiusKm * kXke / 60.0;

// The atmosphere's density function: its reference height and the (q0 - s)^4 term.
constexpr double kDensityS = 78.0 / kEarthRadiusKm + 1.0;
constexpr double kDensityQms24 = 1.880279159015271e-09;  // ((120 - 78) / radius)^4
constexpr double kSimpleDragPerigeeKm = 220.0;
// Below this perigee the density reference height follows the perigee; below kVeryLowPerigeeKm it
// is held at 20 km.
constexpr double kLowPerigeeKm = 156.0;
constexpr double kVeryLowPerigeeKm = 98.0;
constexpr double kDeepSpacePeriodMinutes = 225.0;
constexpr double kSmallEccentricity = 1.0e-4;    // below it the drag terms that divide by e drop
constexpr double kNearPolarTolerance = 1.5e-12;  // keeps 1 + cos i from being a divisor of zero
constexpr double kMinEccentricity = 1.0e-6;
constexpr double kKeplerTolerance = 1.0e-12;
constexpr int kKeplerIterations = 10;

// The Sun and the Moon as the deep-space terms see them: mean motion (rad/min), eccentricity,
// and the c1 coefficient of their pull.
struct ThirdBody {
  double mean_motion;
  double eccentricity;
  double c1;
};
constexpr ThirdBody kSun = {1.19459e-5, 0.01675, 2.9864797e-6};
constexpr ThirdBody kMoon = {1.5835218e-4, 0.05490, 4.7968065e-7};
// The ecliptic's inclination to the equator and the Sun's argument of perigee, as cos and sin.
constexpr double kSunCosI = 0.91744867, kSunSinI = 0.39785416;
constexpr double kSunCosG = 0.1945905, kSunSinG = -0.98088458;
// Inclinations within this of 0 or 180 degrees drop the node rate of the lunar-solar terms.
constexpr double kEquatorialInclination = 5.2359877e-2;

// Resonances: the mean motion bands (rad/min) and the Earth's rotation rate (rad/min).
constexpr double kSynchronousLow = 0.0034906585, kSynchronousHigh = 0.0052359877;
constexpr double kHalfDayLow = 8.26e-3, kHalfDayHigh = 9.24e-3, kHalfDayMinEccentricity = 0.5;
constexpr double kEarthRotation = 4.37526908801129966e-3;
constexpr double kIntegrationStep = 720.0;  // minutes
// Half the step squared: the coefficient of the second derivative in the Taylor steps of
// DeepSecular.
constexpr double kIntegrationStep2 = kIntegrationStep * kIntegrationStep / 2.0;

// Greenwich mean sidereal time (IAU 1982) of a UT1 Julian date, rad. This is the "improved"
// sidereal time of the revised report rather than the AFSPC formula from 1970-based days; the
// verification set gives the same worst differences with either.
double GreenwichSiderealTime(double julian_date) {
  // Julian centuries since JD 2451545.0 (J2000.0).
  const double centuries = (julian_date - 2451545.0) / 36525.0;
  const double seconds = -6.2e-6 * centuries * centuries * centuries +
                         0.093104 * centuries * centuries +
                         (876600.0 * 3600.0 + 8640184.812866) * centuries + 67310.54841;
  // The polynomial gives sidereal time in seconds of time; 240 seconds make one degree (86400 /
  // 360), so this yields radians. fmod keeps the sign of its argument, hence the wrap on the next
  // line into [0, 2 pi).
  double angle = std::fmod(seconds * kDegree / 240.0, kTwoPi);
  return angle < 0 ? angle + kTwoPi : angle;
}

// The terms of one third body's pull, from the orientation of its orbit (dscom of the report).
struct BodyTerms {
  double s1, s2, s3, s4, s5, s6, s7;
  double z1, z2, z3, z11, z12, z13, z21, z22, z23, z31, z32, z33;
};

struct Orientation {
  double cosg, sing, cosi, sini, cosh, sinh;
};

// Builds the direction cosines a1..a10 of the body's orbit against the satellite's plane, rotates
// them by the satellite's argument of perigee into x1..x8, and forms the z and s coefficients that
// both PeriodicsOf and the secular rates in InitializeDeepSpace read.
BodyTerms TermsOf(const Orientation& o, double c1, double nm, double em, double cosim, double sinim,
                  double cosomm, double sinomm) {
  const double emsq = em * em;
  const double betasq = 1.0 - emsq;
  const double rtemsq = std::sqrt(betasq);
  const double a1 = o.cosg * o.cosh + o.sing * o.cosi * o.sinh;
  const double a3 = -o.sing * o.cosh + o.cosg * o.cosi * o.sinh;
  const double a7 = -o.cosg * o.sinh + o.sing * o.cosi * o.cosh;
  const double a8 = o.sing * o.sini;
  const double a9 = o.sing * o.sinh + o.cosg * o.cosi * o.cosh;
  const double a10 = o.cosg * o.sini;
  const double a2 = cosim * a7 + sinim * a8;
  const double a4 = cosim * a9 + sinim * a10;
  const double a5 = -sinim * a7 + cosim * a8;
  const double a6 = -sinim * a9 + cosim * a10;

  const double x1 = a1 * cosomm + a2 * sinomm;
  const double x2 = a3 * cosomm + a4 * sinomm;
  const double x3 = -a1 * sinomm + a2 * cosomm;
  const double x4 = -a3 * sinomm + a4 * cosomm;
  const double x5 = a5 * sinomm;
  const double x6 = a6 * sinomm;
  const double x7 = a5 * cosomm;
  const double x8 = a6 * cosomm;

  BodyTerms b{};
  b.z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
  b.z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
  b.z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
  b.z1 = 3.0 * (a1 * a1 + a2 * a2) + b.z31 * emsq;
  b.z2 = 6.0 * (a1 * a3 + a2 * a4) + b.z32 * emsq;
  b.z3 = 3.0 * (a3 * a3 + a4 * a4) + b.z33 * emsq;
  b.z11 = -6.0 * a1 * a5 + emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
  b.z12 =
      -6.0 * (a1 * a6 + a3 * a5) + emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
  b.z13 = -6.0 * a3 * a6 + emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
  b.z21 = 6.0 * a2 * a5 + emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
  b.z22 =
      6.0 * (a4 * a5 + a2 * a6) + emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
  b.z23 = 6.0 * a4 * a6 + emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
  // The second pass on z1..z3 needs the first-pass values set above and must stay after them; the
  // z11..z23 lines do not read z1..z3, so their order does not matter.
  b.z1 = b.z1 + b.z1 + betasq * b.z31;
  b.z2 = b.z2 + b.z2 + betasq * b.z32;
  b.z3 = b.z3 + b.z3 + betasq * b.z33;
  // Scaled by the satellite's Brouwer mean motion nm, so a larger nm gives weaker third-body
  // terms.
  b.s3 = c1 / nm;
  b.s2 = -0.5 * b.s3 / rtemsq;
  b.s4 = b.s3 * rtemsq;
  b.s1 = -15.0 * em * b.s4;
  b.s5 = x1 * x3 + x2 * x4;
  b.s6 = x2 * x3 + x1 * x4;
  b.s7 = x2 * x4 - x1 * x3;
  return b;
}

// e2..h3 multiply the f2 and f3 terms of AddPeriodics; l4 and gh4 multiply sin zf and carry the
// body's own eccentricity, while emsq is the satellite's.
Sgp4::BodyPeriodics PeriodicsOf(const BodyTerms& b, double eccentricity, double emsq,
                                double mean_anomaly) {
  Sgp4::BodyPeriodics p;
  p.e2 = 2.0 * b.s1 * b.s6;
  p.e3 = 2.0 * b.s1 * b.s7;
  p.i2 = 2.0 * b.s2 * b.z12;
  p.i3 = 2.0 * b.s2 * (b.z13 - b.z11);
  p.l2 = -2.0 * b.s3 * b.z2;
  p.l3 = -2.0 * b.s3 * (b.z3 - b.z1);
  p.l4 = -2.0 * b.s3 * (-21.0 - 9.0 * emsq) * eccentricity;
  p.gh2 = 2.0 * b.s4 * b.z32;
  p.gh3 = 2.0 * b.s4 * (b.z33 - b.z31);
  p.gh4 = -18.0 * b.s4 * eccentricity;
  p.h2 = -2.0 * b.s2 * b.z22;
  p.h3 = -2.0 * b.s2 * (b.z23 - b.z21);
  p.mean_anomaly = mean_anomaly;
  return p;
}

// The periodics of one body at time t: eccentricity, inclination, mean longitude, argument of
// perigee plus node, node (the latter before division by sin i).
struct PeriodicSums {
  double e = 0, i = 0, l = 0, gh = 0, h = 0;
};

void AddPeriodics(const Sgp4::BodyPeriodics& p, const ThirdBody& body, double t,
                  PeriodicSums& sums) {
  const double zm = p.mean_anomaly + body.mean_motion * t;
  // First-order equation of the centre: the body's true anomaly from its mean anomaly zm, t
  // minutes after epoch.
  const double zf = zm + 2.0 * body.eccentricity * std::sin(zm);
  const double sinzf = std::sin(zf);
  const double f2 = 0.5 * sinzf * sinzf - 0.25;
  const double f3 = -0.5 * sinzf * std::cos(zf);
  sums.e += p.e2 * f2 + p.e3 * f3;
  sums.i += p.i2 * f2 + p.i3 * f3;
  sums.l += p.l2 * f2 + p.l3 * f3 + p.l4 * sinzf;
  sums.gh += p.gh2 * f2 + p.gh3 * f3 + p.gh4 * sinzf;
  sums.h += p.h2 * f2 + p.h3 * f3;
}

bool NearlyEquatorial(double inclination) {
  return inclination < kEquatorialInclination || inclination > kPi - kEquatorialInclination;
}

// The coefficients of the long-period terms of J3, which divide by 1 + cos i.
double LongPeriodL(double sini, double cosi) {
  // When 1 + cos i comes within the tolerance of zero (inclination near 180 degrees) the positive
  // tolerance is used instead, so the coefficient grows large but stays finite.
  const double divisor =
      std::fabs(cosi + 1.0) > kNearPolarTolerance ? 1.0 + cosi : kNearPolarTolerance;
  return -0.25 * kJ3OverJ2 * sini * (3.0 + 5.0 * cosi) / divisor;
}

}  // namespace

// Any failure found while initializing is stored in init_error_, and At returns it before doing
// any work.
Sgp4::Sgp4(const ElementSet& elements) : elements_(elements) { Initialize(); }

void Sgp4::Initialize() {
  const ElementSet& e = elements_;
  ecco_ = e.eccentricity;
  inclo_ = e.inclination * kDegree;
  nodeo_ = e.raan * kDegree;
  argpo_ = e.arg_of_perigee * kDegree;
  mo_ = e.mean_anomaly * kDegree;
  bstar_ = e.bstar;
  // Days counted from Julian date 2433281.5, the origin the deep-space terms use;
  // InitializeDeepSpace adds it back for sidereal time.
  epoch_days_ = e.epoch / kSecondsPerDay + (kUnixEpochJulianDate - 2433281.5);
  // Revolutions per day to radians per minute.
  const double no_kozai = e.mean_motion * kTwoPi / kMinutesPerDay;

  const bool finite = std::isfinite(ecco_) && std::isfinite(inclo_) && std::isfinite(nodeo_) &&
                      std::isfinite(argpo_) && std::isfinite(mo_) && std::isfinite(bstar_) &&
                      std::isfinite(epoch_days_) && std::isfinite(no_kozai);
  // Non-finite inputs and eccentricities outside [0, 1) stop initialization here, before any
  // square root of 1 - e^2.
  if (!finite || ecco_ < 0.0 || ecco_ >= 1.0) {
    init_error_ = Sgp4Error::kMeanElements;
    return;
  }
  if (!(no_kozai > 0.0)) {
    init_error_ = Sgp4Error::kMeanMotion;
    return;
  }

  // Brouwer's mean motion and semi-major axis from the Kozai mean motion.
  const double eccsq = ecco_ * ecco_;
  const double omeosq = 1.0 - eccsq;
  const double rteosq = std::sqrt(omeosq);
  const double cosio = std::cos(inclo_);
  const double sinio = std::sin(inclo_);
  const double cosio2 = cosio * cosio;
  // Kepler's third law in canonical units, a = (xke / n)^(2/3). Example: 15 rev/day gives n =
  // 0.06545 rad/min and ak about 1.089 radii, about 6945 km; one J2 correction then turns the
  // Kozai motion into Brouwer's no_.
  const double ak = std::pow(kXke / no_kozai, kTwoThirds);
  const double d1 = 0.75 * kJ2 * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
  double del = d1 / (ak * ak);
  const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
  del = d1 / (adel * adel);
  no_ = no_kozai / (1.0 + del);
  ao_ = std::pow(kXke / no_, kTwoThirds);
  const double ao = ao_;
  const double po = ao * omeosq;
  const double con42 = 1.0 - 5.0 * cosio2;
  // Works out to 3 cos^2 i - 1, the same form the deep-space branch of At recomputes from the
  // perturbed inclination.
  con41_ = -con42 - cosio2 - cosio2;
  const double posq = po * po;
  const double rp = ao * (1.0 - ecco_);

  // Perigee radius below 220 km above the surface switches to the shorter drag series; deep-space
  // orbits set it too further down.
  simple_drag_ = rp < kSimpleDragPerigeeKm / kEarthRadiusKm + 1.0;
  double sfour = kDensityS;
  double qzms24 = kDensityQms24;
  const double perigee_km = (rp - 1.0) * kEarthRadiusKm;
  // Example: a 130 km perigee gives s = 52 km and qzms24 = ((120 - 52) / R)^4; below 98 km s stays
  // at 20 km. sfour then becomes a radius in Earth radii like kDensityS.
  if (perigee_km < kLowPerigeeKm) {
    sfour = perigee_km < kVeryLowPerigeeKm ? 20.0 : perigee_km - 78.0;
    qzms24 = std::pow((120.0 - sfour) / kEarthRadiusKm, 4);
    sfour = sfour / kEarthRadiusKm + 1.0;
  }
  const double pinvsq = 1.0 / posq;
  const double tsi = 1.0 / (ao - sfour);
  eta_ = ao * ecco_ * tsi;
  const double etasq = eta_ * eta_;
  const double eeta = ecco_ * eta_;
  const double psisq = std::fabs(1.0 - etasq);
  const double coef = qzms24 * std::pow(tsi, 4);
  const double coef1 = coef / std::pow(psisq, 3.5);
  const double cc2 = coef1 * no_ *
                     (ao * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                      0.375 * kJ2 * tsi / psisq * con41_ * (8.0 + 3.0 * etasq * (8.0 + etasq)));
  cc1_ = bstar_ * cc2;
  // Divides by e, so it is zero for near-circular orbits; xmcof_ below is dropped for the same
  // reason.
  const double cc3 =
      ecco_ > kSmallEccentricity ? -2.0 * coef * tsi * kJ3OverJ2 * no_ * sinio / ecco_ : 0.0;
  x1mth2_ = 1.0 - cosio2;
  cc4_ = 2.0 * no_ * coef1 * ao * omeosq *
         (eta_ * (2.0 + 0.5 * etasq) + ecco_ * (0.5 + 2.0 * etasq) -
          kJ2 * tsi / (ao * psisq) *
              (-3.0 * con41_ * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
               0.75 * x1mth2_ * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * argpo_)));
  cc5_ = 2.0 * coef1 * ao * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);
  const double cosio4 = cosio2 * cosio2;
  const double temp1 = 1.5 * kJ2 * pinvsq * no_;
  const double temp2 = 0.5 * temp1 * kJ2 * pinvsq;
  const double temp3 = -0.46875 * kJ4 * pinvsq * pinvsq * no_;
  mdot_ = no_ + 0.5 * temp1 * rteosq * con41_ +
          0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
  argpdot_ = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
             temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
  const double xhdot1 = -temp1 * cosio;
  nodedot_ =
      xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * cosio;
  const double xpidot = argpdot_ + nodedot_;
  omgcof_ = bstar_ * cc3 * std::cos(argpo_);
  xmcof_ = ecco_ > kSmallEccentricity ? -kTwoThirds * coef * bstar_ / eeta : 0.0;
  nodecf_ = 3.5 * omeosq * xhdot1 * cc1_;
  t2cof_ = 1.5 * cc1_;
  xlcof_ = LongPeriodL(sinio, cosio);
  aycof_ = -0.5 * kJ3OverJ2 * sinio;
  // (1 + eta cos M)^3 at epoch; At subtracts it, so the drag correction to the mean anomaly is
  // zero at t = 0.
  delmo_ = std::pow(1.0 + eta_ * std::cos(mo_), 3);
  sinmao_ = std::sin(mo_);
  x7thm1_ = 7.0 * cosio2 - 1.0;

  // Orbits of period 2 pi / no_ of at least 225 minutes get the lunar-solar terms. Example: a
  // 12-hour orbit, no_ about 0.0087 rad/min, has a 720 minute period and goes deep.
  if (kTwoPi / no_ >= kDeepSpacePeriodMinutes) {
    deep_space_ = true;
    simple_drag_ = true;
    InitializeDeepSpace(cosio, sinio, eccsq, xpidot);
  }

  // The higher-order drag coefficients d2..d4 and t3..t5 are only read by At when simple_drag_ is
  // false.
  if (!simple_drag_) {
    const double cc1sq = cc1_ * cc1_;
    d2_ = 4.0 * ao * tsi * cc1sq;
    const double temp = d2_ * tsi * cc1_ / 3.0;
    d3_ = (17.0 * ao + sfour) * temp;
    d4_ = 0.5 * temp * ao * tsi * (221.0 * ao + 31.0 * sfour) * cc1_;
    t3cof_ = d2_ + 2.0 * cc1sq;
    t4cof_ = 0.25 * (3.0 * d3_ + cc1_ * (12.0 * d2_ + 10.0 * cc1sq));
    t5cof_ = 0.2 *
             (3.0 * d4_ + 12.0 * cc1_ * d3_ + 6.0 * d2_ * d2_ + 15.0 * cc1sq * (2.0 * d2_ + cc1sq));
  }

  // Runs the whole propagation once at epoch; whatever error it reports becomes init_error_, which
  // every later At returns.
  init_error_ = At(0.0).error;
}

void Sgp4::InitializeDeepSpace(double cosio, double sinio, double eccsq, double xpidot) {
  DeepSpace& ds = deep_;
  // Sidereal time at epoch, reused by the resonance terms and by DeepSecular to find theta at any
  // t.
  ds.gsto = GreenwichSiderealTime(epoch_days_ + 2433281.5);

  // Where the Moon's orbit lies at epoch.
  const double day = epoch_days_ + 18261.5;  // days since 1900-01-00 12h
  const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * day, kTwoPi);
  const double stem = std::sin(xnodce);
  const double ctem = std::cos(xnodce);
  const double zcosil = 0.91375164 - 0.03568096 * ctem;
  const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
  const double zsinhl = 0.089683511 * stem / zsinil;
  const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
  const double gam = 5.8351514 + 0.0019443680 * day;
  // 0.39785416 and 0.91744867 are the same sin and cos of the ecliptic inclination as kSunSinI and
  // kSunCosI.
  double zx = 0.39785416 * stem / zsinil;
  const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
  zx = gam + std::atan2(zx, zy) - xnodce;

  const double snodm = std::sin(nodeo_);
  const double cnodm = std::cos(nodeo_);
  const double sinomm = std::sin(argpo_);
  const double cosomm = std::cos(argpo_);
  // The Sun's orbit orientation is fixed; the Moon's node enters through the angle-difference
  // formulas for cos and sin of the satellite's node minus the Moon's.
  const Orientation sun_orientation = {kSunCosG, kSunSinG, kSunCosI, kSunSinI, cnodm, snodm};
  const Orientation moon_orientation = {std::cos(zx),
                                        std::sin(zx),
                                        zcosil,
                                        zsinil,
                                        zcoshl * cnodm + zsinhl * snodm,
                                        snodm * zcoshl - cnodm * zsinhl};
  const BodyTerms sun = TermsOf(sun_orientation, kSun.c1, no_, ecco_, cosio, sinio, cosomm, sinomm);
  const BodyTerms moon =
      TermsOf(moon_orientation, kMoon.c1, no_, ecco_, cosio, sinio, cosomm, sinomm);
  const double emsq = eccsq;
  // Each body's mean anomaly at epoch, wrapped to one turn; AddPeriodics advances it by the body's
  // mean motion.
  ds.sun =
      PeriodicsOf(sun, kSun.eccentricity, emsq, std::fmod(6.2565837 + 0.017201977 * day, kTwoPi));
  ds.moon = PeriodicsOf(moon, kMoon.eccentricity, emsq,
                        std::fmod(4.7199672 + 0.22997150 * day - gam, kTwoPi));

  // The secular rates the Sun and the Moon add.
  const bool equatorial = NearlyEquatorial(inclo_);
  ds.dedt = ds.didt = ds.dmdt = ds.domdt = ds.dnodt = 0.0;
  // Sums both bodies' secular contributions into the rates that DeepSecular applies linearly in t.
  for (const auto& [b, body] : {std::pair{sun, kSun}, std::pair{moon, kMoon}}) {
    const double zn = body.mean_motion;
    ds.dedt += b.s1 * zn * b.s5;
    ds.didt += b.s2 * zn * (b.z11 + b.z13);
    ds.dmdt += -zn * b.s3 * (b.z1 + b.z3 - 14.0 - 6.0 * emsq);
    // Near-equatorial orbits drop the node term; at i = 0 or 180 degrees sinio is zero, but sh is
    // already zero there, so skipping the division loses nothing.
    double sh = equatorial ? 0.0 : -zn * b.s2 * (b.z21 + b.z23);
    if (sinio != 0.0) sh /= sinio;
    ds.domdt += b.s4 * zn * (b.z31 + b.z33 - 6.0) - cosio * sh;
    ds.dnodt += sh;
  }

  // The resonances of the geopotential.
  const double nm = no_;
  const double em = ecco_;
  ds.resonance = 0;
  // The two bands do not overlap, so at most one test succeeds. Example: a geostationary orbit,
  // about 0.0044 rad/min, falls in the first; a half-day orbit with e of 0.7, about 0.0087
  // rad/min, in the second.
  if (nm > kSynchronousLow && nm < kSynchronousHigh) ds.resonance = 1;
  if (nm >= kHalfDayLow && nm <= kHalfDayHigh && em >= kHalfDayMinEccentricity) {
    ds.resonance = 2;
  }
  if (ds.resonance == 0) return;

  const double theta = ds.gsto;
  // The inverse of the semi-major axis in Earth radii, since a = (xke / n)^(2/3).
  const double aonv = std::pow(nm / kXke, kTwoThirds);
  if (ds.resonance == 2) {
    constexpr double root22 = 1.7891679e-6, root32 = 3.7393792e-7, root44 = 7.3636953e-9;
    constexpr double root52 = 1.1428639e-7, root54 = 2.1765803e-9;
    const double cosisq = cosio * cosio;
    const double eoc = em * emsq;
    const double g201 = -0.306 - (em - 0.64) * 0.440;
    double g211, g310, g322, g410, g422, g520, g521, g532, g533;
    // The fitted polynomials in e change at 0.65, at 0.715 for g520 and at 0.7 for g521, g532 and
    // g533.
    if (em <= 0.65) {
      g211 = 3.616 - 13.2470 * em + 16.2900 * emsq;
      g310 = -19.302 + 117.3900 * em - 228.4190 * emsq + 156.5910 * eoc;
      g322 = -18.9068 + 109.7927 * em - 214.6334 * emsq + 146.5816 * eoc;
      g410 = -41.122 + 242.6940 * em - 471.0940 * emsq + 313.9530 * eoc;
      g422 = -146.407 + 841.8800 * em - 1629.014 * emsq + 1083.4350 * eoc;
      g520 = -532.114 + 3017.977 * em - 5740.032 * emsq + 3708.2760 * eoc;
    } else {
      g211 = -72.099 + 331.819 * em - 508.738 * emsq + 266.724 * eoc;
      g310 = -346.844 + 1582.851 * em - 2415.925 * emsq + 1246.113 * eoc;
      g322 = -342.585 + 1554.908 * em - 2366.899 * emsq + 1215.972 * eoc;
      g410 = -1052.797 + 4758.686 * em - 7193.992 * emsq + 3651.957 * eoc;
      g422 = -3581.690 + 16178.110 * em - 24462.770 * emsq + 12422.520 * eoc;
      g520 = em > 0.715 ? -5149.66 + 29936.92 * em - 54087.36 * emsq + 31324.56 * eoc
                        : 1464.74 - 4664.75 * em + 3763.64 * emsq;
    }
    if (em < 0.7) {
      g533 = -919.22770 + 4988.6100 * em - 9064.7700 * emsq + 5542.21 * eoc;
      g521 = -822.71072 + 4568.6173 * em - 8491.4146 * emsq + 5337.524 * eoc;
      g532 = -853.66600 + 4690.2500 * em - 8624.7700 * emsq + 5341.4 * eoc;
    } else {
      g533 = -37995.780 + 161616.52 * em - 229838.20 * emsq + 109377.94 * eoc;
      g521 = -51752.104 + 218913.95 * em - 309468.16 * emsq + 146349.42 * eoc;
      g532 = -40023.880 + 170470.89 * em - 242699.48 * emsq + 115605.82 * eoc;
    }
    const double sini2 = sinio * sinio;
    const double f220 = 0.75 * (1.0 + 2.0 * cosio + cosisq);
    const double f221 = 1.5 * sini2;
    const double f321 = 1.875 * sinio * (1.0 - 2.0 * cosio - 3.0 * cosisq);
    const double f322 = -1.875 * sinio * (1.0 + 2.0 * cosio - 3.0 * cosisq);
    const double f441 = 35.0 * sini2 * f220;
    const double f442 = 39.3750 * sini2 * sini2;
    const double f522 = 9.84375 * sinio *
                        (sini2 * (1.0 - 2.0 * cosio - 5.0 * cosisq) +
                         0.33333333 * (-2.0 + 4.0 * cosio + 6.0 * cosisq));
    const double f523 = sinio * (4.92187512 * sini2 * (-2.0 - 4.0 * cosio + 10.0 * cosisq) +
                                 6.56250012 * (1.0 + 2.0 * cosio - 3.0 * cosisq));
    const double f542 =
        29.53125 * sinio * (2.0 - 8.0 * cosio + cosisq * (-12.0 + 8.0 * cosio + 10.0 * cosisq));
    const double f543 =
        29.53125 * sinio * (-2.0 - 8.0 * cosio + cosisq * (12.0 + 8.0 * cosio - 10.0 * cosisq));
    // temp1 gains a factor of aonv for each higher harmonic, so d[0]..d[9] fall off with powers of
    // 1/a.
    double temp1 = 3.0 * nm * nm * aonv * aonv;
    double temp = temp1 * root22;
    ds.d[0] = temp * f220 * g201;
    ds.d[1] = temp * f221 * g211;
    temp1 *= aonv;
    temp = temp1 * root32;
    ds.d[2] = temp * f321 * g310;
    ds.d[3] = temp * f322 * g322;
    temp1 *= aonv;
    temp = 2.0 * temp1 * root44;
    ds.d[4] = temp * f441 * g410;
    ds.d[5] = temp * f442 * g422;
    temp1 *= aonv;
    temp = temp1 * root52;
    ds.d[6] = temp * f522 * g520;
    ds.d[7] = temp * f523 * g532;
    temp = 2.0 * temp1 * root54;
    ds.d[8] = temp * f542 * g521;
    ds.d[9] = temp * f543 * g533;
    // The resonance angle at epoch, M + 2 node - 2 theta for the half-day band; xfact is its rate
    // minus no_, so DeepSecular's xldot = xni + xfact.
    ds.xlamo = std::fmod(mo_ + nodeo_ + nodeo_ - theta - theta, kTwoPi);
    ds.xfact = mdot_ + ds.dmdt + 2.0 * (nodedot_ + ds.dnodt - kEarthRotation) - no_;
  } else {
    constexpr double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7;
    const double g200 = 1.0 + emsq * (-2.5 + 0.8125 * emsq);
    const double g310 = 1.0 + 2.0 * emsq;
    const double g300 = 1.0 + emsq * (-6.0 + 6.60937 * emsq);
    const double f220 = 0.75 * (1.0 + cosio) * (1.0 + cosio);
    const double f311 = 0.9375 * sinio * sinio * (1.0 + 3.0 * cosio) - 0.75 * (1.0 + cosio);
    const double f330 = 1.875 * (1.0 + cosio) * (1.0 + cosio) * (1.0 + cosio);
    const double del1 = 3.0 * nm * nm * aonv * aonv;
    ds.del2 = 2.0 * del1 * f220 * g200 * q22;
    ds.del3 = 3.0 * del1 * f330 * g300 * q33 * aonv;
    ds.del1 = del1 * f311 * g310 * q31 * aonv;
    // For the synchronous band the angle is M + node + argp - theta.
    ds.xlamo = std::fmod(mo_ + nodeo_ + argpo_ - theta, kTwoPi);
    ds.xfact = mdot_ + xpidot - kEarthRotation + ds.dmdt + ds.domdt + ds.dnodt - no_;
  }
}

// Lunar-solar secular rates are added linearly; resonant orbits are then integrated from the epoch
// on every call, so the cost grows with |t|.
void Sgp4::DeepSecular(double t, double& em, double& argpm, double& inclm, double& mm, double& nm,
                       double& nodem) const {
  const DeepSpace& ds = deep_;
  em += ds.dedt * t;
  inclm += ds.didt * t;
  argpm += ds.domdt * t;
  nodem += ds.dnodt * t;
  mm += ds.dmdt * t;
  if (ds.resonance == 0) return;

  // The fixed-step integration of the resonance from the epoch: the mean longitude xli and the
  // mean motion xni, with their first and second rates.
  constexpr double fasx2 = 0.13130908, fasx4 = 2.8843198, fasx6 = 0.37448087;
  constexpr double g22 = 5.7686396, g32 = 0.95240898, g44 = 1.8014998, g52 = 1.0508330;
  constexpr double g54 = 4.4108898;
  // Sidereal time at t, needed to turn the integrated resonance angle back into a mean anomaly.
  const double theta = std::fmod(ds.gsto + t * kEarthRotation, kTwoPi);
  const double delt = t > 0.0 ? kIntegrationStep : -kIntegrationStep;
  double atime = 0.0;
  double xli = ds.xlamo;
  double xni = no_;
  double xndt = 0, xldot = 0, xnddt = 0, ft = 0;
  for (;;) {
    if (ds.resonance == 1) {
      xndt = ds.del1 * std::sin(xli - fasx2) + ds.del2 * std::sin(2.0 * (xli - fasx4)) +
             ds.del3 * std::sin(3.0 * (xli - fasx6));
      xnddt = ds.del1 * std::cos(xli - fasx2) + 2.0 * ds.del2 * std::cos(2.0 * (xli - fasx4)) +
              3.0 * ds.del3 * std::cos(3.0 * (xli - fasx6));
    } else {
      // The argument of perigee here advances only at the gravity rate argpdot_, from the epoch
      // value.
      const double xomi = argpo_ + argpdot_ * atime;
      const double x2omi = xomi + xomi;
      const double x2li = xli + xli;
      const auto& d = ds.d;
      xndt = d[0] * std::sin(x2omi + xli - g22) + d[1] * std::sin(xli - g22) +
             d[2] * std::sin(xomi + xli - g32) + d[3] * std::sin(-xomi + xli - g32) +
             d[4] * std::sin(x2omi + x2li - g44) + d[5] * std::sin(x2li - g44) +
             d[6] * std::sin(xomi + xli - g52) + d[7] * std::sin(-xomi + xli - g52) +
             d[8] * std::sin(xomi + x2li - g54) + d[9] * std::sin(-xomi + x2li - g54);
      xnddt = d[0] * std::cos(x2omi + xli - g22) + d[1] * std::cos(xli - g22) +
              d[2] * std::cos(xomi + xli - g32) + d[3] * std::cos(-xomi + xli - g32) +
              d[6] * std::cos(xomi + xli - g52) + d[7] * std::cos(-xomi + xli - g52) +
              2.0 * (d[4] * std::cos(x2omi + x2li - g44) + d[5] * std::cos(x2li - g44) +
                     d[8] * std::cos(xomi + x2li - g54) + d[9] * std::cos(-xomi + x2li - g54));
    }
    xldot = xni + ds.xfact;
    // Chain rule: xnddt held the derivative of xndt with respect to xli, and xli changes at xldot.
    xnddt *= xldot;
    // The test comes before the step, so the loop stops at the last whole step within one step of
    // t. Example: t = 2000 min steps to 720 and 1440, then ft = 560; t = 0 gives ft = 0 at once.
    if (std::fabs(t - atime) < kIntegrationStep) {
      ft = t - atime;
      break;
    }
    // Second-order Taylor steps of both the angle and the mean motion.
    xli += xldot * delt + xndt * kIntegrationStep2;
    xni += xndt * delt + xnddt * kIntegrationStep2;
    atime += delt;
  }
  nm = xni + xndt * ft + xnddt * ft * ft * 0.5;
  const double xl = xli + xldot * ft + xndt * ft * ft * 0.5;
  // Undoes the combination that set xlamo, with the current node, perigee and sidereal time.
  mm = ds.resonance == 1 ? xl - nodem - argpm + theta : xl - 2.0 * nodem + 2.0 * theta;
}

// Inclinations of at least 0.2 rad take the direct form, which divides by sin i; lower ones go
// through Lyddane's form so a small sin i is never a divisor.
void Sgp4::DeepPeriodics(double t, double& ep, double& inclp, double& nodep, double& argpp,
                         double& mp) const {
  PeriodicSums p;
  AddPeriodics(deep_.sun, kSun, t, p);
  AddPeriodics(deep_.moon, kMoon, t, p);
  inclp += p.i;
  ep += p.e;
  const double sinip = std::sin(inclp);
  const double cosip = std::cos(inclp);
  if (inclp >= 0.2) {
    const double ph = p.h / sinip;
    argpp += p.gh - cosip * ph;
    nodep += ph;
    mp += p.l;
    return;
  }
  // Low inclinations: Lyddane's form, through the node's direction cosines.
  const double sinop = std::sin(nodep);
  const double cosop = std::cos(nodep);
  const double alfdp = sinip * sinop + p.h * cosop + p.i * cosip * sinop;
  const double betdp = sinip * cosop - p.h * sinop + p.i * cosip * cosop;
  // A negative node stays negative here: the AFSPC-compatible mode would add 2 pi.
  nodep = std::fmod(nodep, kTwoPi);
  // Mean longitude including the periodics, kept so the argument of perigee can be recovered once
  // the node changes.
  const double xls = mp + argpp + cosip * nodep + p.l + p.gh - p.i * nodep * sinip;
  const double xnoh = nodep;
  nodep = std::atan2(alfdp, betdp);
  // Keeps the new node on the old node's branch. Example: old 6.2, atan2 gives -0.05; the gap
  // exceeds pi and the new node is smaller, so 2 pi is added to give about 6.23.
  if (std::fabs(xnoh - nodep) > kPi) nodep += nodep < xnoh ? kTwoPi : -kTwoPi;
  mp += p.l;
  argpp = xls - mp - cosip * nodep;
}

// Unix seconds to minutes since this set's epoch.
Sgp4Result Sgp4::AtTime(UnixSeconds t) const { return At((t - elements_.epoch) / 60.0); }

Sgp4Result Sgp4::At(double minutes_since_epoch) const {
  Sgp4Result result;
  if (init_error_ != Sgp4Error::kNone) {
    result.error = init_error_;
    return result;
  }
  const double t = minutes_since_epoch;
  // The negated comparison also rejects a NaN time.
  if (!(std::fabs(t) <= kMaxMinutes)) {
    result.error = Sgp4Error::kMeanElements;
    return result;
  }

  // Secular gravity and drag.
  const double xmdf = mo_ + mdot_ * t;
  const double argpdf = argpo_ + argpdot_ * t;
  const double nodedf = nodeo_ + nodedot_ * t;
  double argpm = argpdf;
  double mm = xmdf;
  const double t2 = t * t;
  // The node gains a drag term quadratic in t; tempa, tempe and templ gather the drag changes to
  // the semi-major axis, the eccentricity and the mean longitude.
  double nodem = nodedf + nodecf_ * t2;
  double tempa = 1.0 - cc1_ * t;
  double tempe = bstar_ * cc4_ * t;
  double templ = t2cof_ * t2;
  if (!simple_drag_) {
    const double delomg = omgcof_ * t;
    const double delmtemp = 1.0 + eta_ * std::cos(xmdf);
    const double delm = xmcof_ * (delmtemp * delmtemp * delmtemp - delmo_);
    const double temp = delomg + delm;
    mm = xmdf + temp;
    argpm = argpdf - temp;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    tempa = tempa - d2_ * t2 - d3_ * t3 - d4_ * t4;
    tempe = tempe + bstar_ * cc5_ * (std::sin(mm) - sinmao_);
    templ = templ + t3cof_ * t3 + t4 * (t4cof_ + t * t5cof_);
  }
  double nm = no_;
  double em = ecco_;
  double inclm = inclo_;
  if (deep_space_) DeepSecular(t, em, argpm, inclm, mm, nm, nodem);

  // Only the resonance integration changes nm, so this fails for near-Earth orbits only if no_
  // itself is not positive.
  if (nm <= 0.0) {
    result.error = Sgp4Error::kMeanMotion;
    return result;
  }
  // Near the Earth nm is still no_, whose semi-major axis was found at the epoch.
  const double am = (deep_space_ ? std::pow(kXke / nm, kTwoThirds) : ao_) * tempa * tempa;
  // The mean motion follows the drag-shrunk axis by Kepler's third law: with tempa = 0.999, am
  // falls by about 0.2 percent and nm rises about 0.3 percent.
  nm = kXke / (am * std::sqrt(am));
  em -= tempe;
  // Rejects hyperbolic or clearly negative eccentricity and axes under 0.95 Earth radii; small
  // negative e is clamped next.
  if (em >= 1.0 || em < -0.001 || am < 0.95) {
    result.error = Sgp4Error::kMeanElements;
    return result;
  }
  if (em < kMinEccentricity) em = kMinEccentricity;
  mm += no_ * templ;
  // Wrapping the mean longitude and then deriving mm from it keeps mm consistent with the wrapped
  // node and perigee; fmod keeps signs, so these may be negative.
  double xlm = mm + argpm + nodem;
  nodem = std::fmod(nodem, kTwoPi);
  argpm = std::fmod(argpm, kTwoPi);
  xlm = std::fmod(xlm, kTwoPi);
  mm = std::fmod(xlm - argpm - nodem, kTwoPi);

  // Lunar-solar periodics.
  double ep = em;
  double xincp = inclm;
  double argpp = argpm;
  double nodep = nodem;
  double mp = mm;
  double aycof = aycof_;
  double xlcof = xlcof_;
  double con41 = con41_;
  double x1mth2 = x1mth2_;
  double x7thm1 = x7thm1_;
  double sinip, cosip;
  if (deep_space_) {
    DeepPeriodics(t, ep, xincp, nodep, argpp, mp);
    // A negative inclination describes the same orbit as its opposite with the node turned by pi
    // and the perigee turned back by pi.
    if (xincp < 0.0) {
      xincp = -xincp;
      nodep += kPi;
      argpp -= kPi;
    }
    if (ep < 0.0 || ep > 1.0) {
      result.error = Sgp4Error::kPerturbedEccentricity;
      return result;
    }
    sinip = std::sin(xincp);
    cosip = std::cos(xincp);
    // Deep-space orbits recompute the inclination coefficients from the perturbed inclination;
    // near-Earth ones keep the epoch values.
    aycof = -0.5 * kJ3OverJ2 * sinip;
    xlcof = LongPeriodL(sinip, cosip);
    const double cosisq = cosip * cosip;
    con41 = 3.0 * cosisq - 1.0;
    x1mth2 = 1.0 - cosisq;
    x7thm1 = 7.0 * cosisq - 1.0;
  } else {
    sinip = std::sin(xincp);
    cosip = std::cos(xincp);
  }

  // Long-period periodics.
  const double axnl = ep * std::cos(argpp);
  double temp = 1.0 / (am * (1.0 - ep * ep));
  const double aynl = ep * std::sin(argpp) + temp * aycof;
  const double xl = mp + argpp + nodep + temp * xlcof * axnl;

  // Kepler's equation, in the elements of Lyddane's form.
  const double u = std::fmod(xl - nodep, kTwoPi);
  double eo1 = u;
  double sineo1 = 0, coseo1 = 0;
  double step = 1.0;
  // Newton's method on E + argp, from the guess u; at most ten iterations, ending when a step
  // falls below 1e-12.
  for (int i = 0; i < kKeplerIterations && std::fabs(step) >= kKeplerTolerance; ++i) {
    sineo1 = std::sin(eo1);
    coseo1 = std::cos(eo1);
    step = (u - aynl * coseo1 + axnl * sineo1 - eo1) / (1.0 - coseo1 * axnl - sineo1 * aynl);
    // Clamping the step at 0.95 rad stops Newton's method overshooting where the derivative is
    // small, as at high eccentricity.
    if (std::fabs(step) >= 0.95) step = step > 0.0 ? 0.95 : -0.95;
    eo1 += step;
  }

  // Short-period periodics.
  const double ecose = axnl * coseo1 + aynl * sineo1;
  const double esine = axnl * sineo1 - aynl * coseo1;
  const double el2 = axnl * axnl + aynl * aynl;
  const double pl = am * (1.0 - el2);
  // A negative semi-latus rectum would make the square roots below undefined.
  if (pl < 0.0) {
    result.error = Sgp4Error::kSemiLatusRectum;
    return result;
  }
  const double rl = am * (1.0 - ecose);
  const double rdotl = std::sqrt(am) * esine / rl;
  const double rvdotl = std::sqrt(pl) / rl;
  const double betal = std::sqrt(1.0 - el2);
  temp = esine / (1.0 + betal);
  const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
  const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
  double su = std::atan2(sinu, cosu);
  // Double-angle values from the uncorrected argument of latitude, before the J2 correction on the
  // next lines.
  const double sin2u = (cosu + cosu) * sinu;
  const double cos2u = 1.0 - 2.0 * sinu * sinu;
  temp = 1.0 / pl;
  const double temp1 = 0.5 * kJ2 * temp;
  const double temp2 = temp1 * temp;
  // J2 short-period corrections to the radius, argument of latitude, node, inclination and the
  // radial and transverse velocities.
  const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
  su -= 0.25 * temp2 * x7thm1 * sin2u;
  const double xnode = nodep + 1.5 * temp2 * cosip * sin2u;
  const double xinc = xincp + 1.5 * temp2 * cosip * sinip * cos2u;
  const double mvt = rdotl - nm * temp1 * x1mth2 * sin2u / kXke;
  const double rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + 1.5 * con41) / kXke;

  // The orientation: u towards the satellite, v along its track.
  const double sinsu = std::sin(su);
  const double cossu = std::cos(su);
  const double snod = std::sin(xnode);
  const double cnod = std::cos(xnode);
  const double sini = std::sin(xinc);
  const double cosi = std::cos(xinc);
  const double xmx = -snod * cosi;
  const double xmy = cnod * cosi;
  // uv is the unit vector towards the satellite and vv the unit vector along its track.
  const std::array<double, 3> uv = {xmx * sinsu + cnod * cossu, xmy * sinsu + snod * cossu,
                                    sini * sinsu};
  const std::array<double, 3> vv = {xmx * cossu - cnod * sinsu, xmy * cossu - snod * sinsu,
                                    sini * cossu};
  for (int k = 0; k < 3; ++k) {
    result.state.r_km[k] = mrt * uv[k] * kEarthRadiusKm;
    result.state.v_km_s[k] = (mvt * uv[k] + rvdot * vv[k]) * kVelocityKmS;
  }
  // A radius below one Earth radius marks the result decayed, but the state computed above is
  // still returned with it.
  if (mrt < 1.0) result.error = Sgp4Error::kDecayed;
  return result;
}

}  // namespace veskar1
