// Positions per second of the SGP4/SDP4 propagator on one core: a low orbit (the near-earth
// branch, full drag) and deep-space orbits (the lunar-solar terms, and the resonance integration
// that restarts from the epoch at each call, 720 minutes a step). The times sweep the day after
// the epoch, a minute apart.
#include <benchmark/benchmark.h>

#include "orbit/record_orbit.h"
#include "orbit/sgp4.h"

namespace {

using veskar1::ElementSet;
using veskar1::EpochFromYearDay;
using veskar1::Sgp4;

constexpr double kSweepMinutes = 1440.0;

ElementSet Set(int year, double day, double mean_motion, double eccentricity, double inclination,
               double raan, double arg_of_perigee, double mean_anomaly, double bstar) {
  ElementSet e;
  e.epoch = EpochFromYearDay(year, day);
  e.mean_motion = mean_motion;
  e.eccentricity = eccentricity;
  e.inclination = inclination;
  e.raan = raan;
  e.arg_of_perigee = arg_of_perigee;
  e.mean_anomaly = mean_anomaly;
  e.bstar = bstar;
  return e;
}

void Propagate(benchmark::State& state, const ElementSet& elements) {
  const Sgp4 sgp4(elements);
  double t = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sgp4.At(t));
    t = t + 1.0 < kSweepMinutes ? t + 1.0 : 0.0;
  }
  state.SetItemsProcessed(state.iterations());
}

// 377 km perigee, 15.6 revolutions a day.
void BM_Sgp4LowOrbit(benchmark::State& state) {
  Propagate(state, Set(6, 176.82412014, 15.56387291, 0.0030035, 58.0579, 54.0425, 139.1568,
                       221.1854, 0.12808e-3));
}
BENCHMARK(BM_Sgp4LowOrbit);

// A 12-hour resonant Molniya orbit.
void BM_Sdp4Molniya(benchmark::State& state) {
  Propagate(state, Set(6, 176.33215444, 2.00491383, 0.6877146, 64.1586, 279.0717, 264.7651, 20.2257,
                       0.11873e-3));
}
BENCHMARK(BM_Sdp4Molniya);

// A geostationary orbit: the 24-hour resonance.
void BM_Sdp4Geostationary(benchmark::State& state) {
  Propagate(state, Set(6, 176.46683397, 1.00270176, 0.0000335, 0.0019, 286.9433, 13.7918, 55.6504,
                       0.1e-3));
}
BENCHMARK(BM_Sdp4Geostationary);

// A non-resonant deep-space orbit: the lunar-solar terms alone (a GPS satellite is half-day
// but below the resonance's eccentricity).
void BM_Sdp4Navstar(benchmark::State& state) {
  Propagate(state, Set(6, 175.57071136, 2.00562768, 0.0048506, 54.7298, 324.8098, 266.2640, 93.1663,
                       0.1e-3));
}
BENCHMARK(BM_Sdp4Navstar);

}  // namespace

BENCHMARK_MAIN();

// Everything a record's orbit columns need at a time of its own (a second apart): the position,
// the sub-satellite point, the sunlight and the look angles from a located station.
void BM_RecordOrbitPoint(benchmark::State& state) {
  veskar1::OrbitInputs inputs;
  const ElementSet set = Set(6, 176.82412014, 15.56387291, 0.0030035, 58.0579, 54.0425,
                             139.1568, 221.1854, 0.12808e-3);
  inputs.history = veskar1::ElementHistory({set});
  inputs.station = {true, {40.4, -3.7, 650}, 0, 435.8e6};
  veskar1::OrbitTracker tracker(inputs);
  double t = set.epoch;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tracker.At(t));
    t += 1.0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordOrbitPoint);
