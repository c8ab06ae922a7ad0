// A year of predicted passes over a station, and a year of the shadow's edges, for a low orbit
// (the near-earth branch, 15 revolutions a day): the searches step through time, so their cost
// is the number of propagations they need.
#include <benchmark/benchmark.h>

#include "orbit/eclipses.h"
#include "orbit/pass_prediction.h"

namespace {

using veskar1::ElementHistory;
using veskar1::ElementSet;
using veskar1::Geodetic;

constexpr double kYearSeconds = 365.0 * veskar1::kSecondsPerDay;
const Geodetic kStation{40.4, -3.7, 650.0};

// A sun-synchronous orbit about 500 km up.
ElementSet LowOrbit() {
  ElementSet e;
  e.name = "LOW";
  e.epoch = veskar1::EpochFromYearDay(26, 347.5);
  e.mean_motion = 15.21;
  e.eccentricity = 0.00112;
  e.inclination = 97.45;
  e.raan = 55.1234;
  e.arg_of_perigee = 84.3;
  e.mean_anomaly = 275.9;
  e.bstar = 1.0564e-4;
  e.mean_motion_dot = 2.1e-5;
  return e;
}

void PassesOverAYear(benchmark::State& state) {
  const ElementSet set = LowOrbit();
  const ElementHistory history({set});
  std::size_t passes = 0;
  for (auto _ : state) {
    passes =
        veskar1::PredictPasses(history, kStation, 0.0, set.epoch, set.epoch + kYearSeconds).size();
    benchmark::DoNotOptimize(passes);
  }
  state.counters["passes"] = static_cast<double>(passes);
}
BENCHMARK(PassesOverAYear)->Unit(benchmark::kMillisecond);

void EclipsesOverAYear(benchmark::State& state) {
  const ElementSet set = LowOrbit();
  const ElementHistory history({set});
  std::size_t events = 0;
  for (auto _ : state) {
    events = veskar1::EclipseEvents(history, set.epoch, set.epoch + kYearSeconds).size();
    benchmark::DoNotOptimize(events);
  }
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(EclipsesOverAYear)->Unit(benchmark::kMillisecond);

}  // namespace
