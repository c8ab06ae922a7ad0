// The propagator's own behaviour beyond the verification set: bad elements and times come back
// as error values, never as a hang or a state made of NaN, and a call depends on nothing but
// its time.
#include "orbit/sgp4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace veskar1 {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A low orbit with ordinary drag (DELTA 1 DEB of the verification set, 377 km perigee).
ElementSet LowOrbit() {
  ElementSet e;
  e.epoch = EpochFromYearDay(6, 176.82412014);
  e.mean_motion = 15.56387291;
  e.eccentricity = 0.0030035;
  e.inclination = 58.0579;
  e.raan = 54.0425;
  e.arg_of_perigee = 139.1568;
  e.mean_anomaly = 221.1854;
  e.bstar = 0.12808e-3;
  return e;
}

// A 12-hour resonant Molniya orbit (MOLNIYA 2-14 of the verification set).
ElementSet Molniya() {
  ElementSet e;
  e.epoch = EpochFromYearDay(6, 176.33215444);
  e.mean_motion = 2.00491383;
  e.eccentricity = 0.6877146;
  e.inclination = 64.1586;
  e.raan = 279.0717;
  e.arg_of_perigee = 264.7651;
  e.mean_anomaly = 20.2257;
  e.bstar = 0.11873e-3;
  return e;
}

// A rocket stage coming down within the hour (MINOTAUR R/B, perigee below the surface).
ElementSet Decaying() {
  ElementSet e;
  e.epoch = EpochFromYearDay(5, 333.02012661);
  e.mean_motion = 16.46015938;
  e.eccentricity = 0.0303955;
  e.inclination = 96.4736;
  e.raan = 157.9986;
  e.arg_of_perigee = 244.0492;
  e.mean_anomaly = 110.6523;
  e.bstar = 0.24476e-3;
  return e;
}

struct BadElementsCase {
  const char* what;
  void (*spoil)(ElementSet&);
  Sgp4Error expected;
};

TEST(Sgp4, BadElementsAreReportedAtEveryTime) {
  const BadElementsCase cases[] = {
      {"eccentricity NaN", [](ElementSet& e) { e.eccentricity = kNaN; }, Sgp4Error::kMeanElements},
      {"eccentricity 1", [](ElementSet& e) { e.eccentricity = 1.0; }, Sgp4Error::kMeanElements},
      {"eccentricity negative", [](ElementSet& e) { e.eccentricity = -0.1; },
       Sgp4Error::kMeanElements},
      {"inclination NaN", [](ElementSet& e) { e.inclination = kNaN; }, Sgp4Error::kMeanElements},
      {"node infinite", [](ElementSet& e) { e.raan = kInf; }, Sgp4Error::kMeanElements},
      {"bstar infinite", [](ElementSet& e) { e.bstar = -kInf; }, Sgp4Error::kMeanElements},
      {"epoch NaN", [](ElementSet& e) { e.epoch = kNaN; }, Sgp4Error::kMeanElements},
      {"mean motion NaN", [](ElementSet& e) { e.mean_motion = kNaN; }, Sgp4Error::kMeanElements},
      {"mean motion infinite", [](ElementSet& e) { e.mean_motion = kInf; },
       Sgp4Error::kMeanElements},
      {"mean motion 0", [](ElementSet& e) { e.mean_motion = 0.0; }, Sgp4Error::kMeanMotion},
      {"mean motion negative", [](ElementSet& e) { e.mean_motion = -15.0; },
       Sgp4Error::kMeanMotion},
      // An orbit far inside the Earth: semi-major axis below 0.95 radii.
      {"mean motion huge", [](ElementSet& e) { e.mean_motion = 1.0e6; }, Sgp4Error::kMeanElements},
      // A period of a century: the Sun's and the Moon's terms, divided by the mean motion,
      // throw the eccentricity out at the epoch itself.
      {"mean motion tiny", [](ElementSet& e) { e.mean_motion = 1.0e-5; },
       Sgp4Error::kPerturbedEccentricity},
  };
  for (const BadElementsCase& c : cases) {
    SCOPED_TRACE(c.what);
    ElementSet elements = LowOrbit();
    c.spoil(elements);
    const Sgp4 sgp4(elements);
    EXPECT_EQ(sgp4.InitError(), c.expected);
    for (const double minutes : {0.0, 90.0, -90.0}) {
      EXPECT_EQ(sgp4.At(minutes).error, c.expected) << minutes << " min";
    }
  }
}

TEST(Sgp4, TimesOutOfReachAreReported) {
  const double times[] = {kNaN, kInf, -kInf, Sgp4::kMaxMinutes * 1.5, -Sgp4::kMaxMinutes * 1.5};
  for (const ElementSet& elements : {LowOrbit(), Molniya()}) {
    const Sgp4 sgp4(elements);
    ASSERT_EQ(sgp4.InitError(), Sgp4Error::kNone);
    for (const double t : times) {
      EXPECT_EQ(sgp4.At(t).error, Sgp4Error::kMeanElements) << elements.mean_motion << " " << t;
    }
  }
  // At the limit the resonance integration still ends (some 140,000 steps) with a number.
  const Sgp4Result far = Sgp4(Molniya()).At(Sgp4::kMaxMinutes);
  if (far.error == Sgp4Error::kNone) {
    EXPECT_TRUE(std::isfinite(far.state.r_km[0]));
  }
}

TEST(Sgp4, DecayedStateIsStillGiven) {
  const Sgp4 sgp4(Decaying());
  ASSERT_EQ(sgp4.At(50.0).error, Sgp4Error::kNone);
  const Sgp4Result down = sgp4.At(60.0);
  EXPECT_EQ(down.error, Sgp4Error::kDecayed);
  const double r = std::hypot(down.state.r_km[0], down.state.r_km[1], down.state.r_km[2]);
  EXPECT_GT(r, 0.0);
  EXPECT_LT(r, 6378.135);
}

// The resonance integration runs from the epoch at every call: the order of the calls, or
// another object, changes nothing.
TEST(Sgp4, ResultsDependOnlyOnTheTime) {
  const Sgp4 sgp4(Molniya());
  const Sgp4Result first = sgp4.At(2880.0);
  const Sgp4Result back = sgp4.At(-1440.0);
  const Sgp4Result again = sgp4.At(2880.0);
  const Sgp4Result fresh = Sgp4(Molniya()).At(-1440.0);
  EXPECT_EQ(first.state.r_km, again.state.r_km);
  EXPECT_EQ(first.state.v_km_s, again.state.v_km_s);
  EXPECT_EQ(back.state.r_km, fresh.state.r_km);
}

TEST(Sgp4, AtTimeCountsMinutesFromTheEpoch) {
  const ElementSet elements = LowOrbit();
  const Sgp4 sgp4(elements);
  const Sgp4Result by_time = sgp4.AtTime(elements.epoch + 3600.0);
  const Sgp4Result by_minutes = sgp4.At(60.0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(by_time.state.r_km[k], by_minutes.state.r_km[k], 1e-6);
  }
}

}  // namespace
}  // namespace veskar1
