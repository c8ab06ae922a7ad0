// Passes over the station against PyEphem's (tools/orbit_reference.py): the same element sets,
// the same station, horizon 0°, refraction off.
#include "orbit/pass_prediction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "orbit/element_files.h"
#include "orbit/sgp4.h"
#include "tests/orbit/ephem_fixtures.h"

namespace veskar1 {
namespace {

using testing::EphemPass;
using testing::kEphemStation;
using testing::ReadEphemPasses;
using testing::ReadEphemSets;

constexpr double kHour = 3600.0;

// The agreement asked of ephem's passes. The Molniya-type set: ephem's deep-space branch is the
// 1980 one, before the revision ours follows, and puts the satellite up to 0.2° elsewhere
// (ephem_propagation_test.cpp); seen from the station near apogee, where it hardly moves across
// the sky, that shifts its rising and setting by minutes and its (broad) highest point further.
struct Agreement {
  const char* set;
  double edge_seconds;  // AOS and LOS
  double tca_seconds;
  double elevation_deg;
};
constexpr Agreement kAgreements[] = {
    {"LOW", 2.0, 2.0, 0.1}, {"ISS", 2.0, 2.0, 0.1}, {"MOLNIYA", 15.0, 90.0, 0.05}};

ElementHistory HistoryOf(const ElementSet& set) { return ElementHistory({set}); }

double ElevationAt(const ElementSet& set, UnixSeconds t) {
  const Sgp4Result at = Sgp4(set).AtTime(t);
  return LookFrom(kEphemStation, EarthFixedFromTeme(at.state, t)).elevation_deg;
}

TEST(PassPrediction, AgreesWithEphem) {
  const std::map<std::string, ElementSet> sets = ReadEphemSets();
  const std::vector<EphemPass> reference = ReadEphemPasses();
  ASSERT_FALSE(reference.empty());
  for (const Agreement& agreement : kAgreements) {
    SCOPED_TRACE(agreement.set);
    const ElementSet& set = sets.at(agreement.set);
    std::vector<EphemPass> expected;
    std::copy_if(reference.begin(), reference.end(), std::back_inserter(expected),
                 [&](const EphemPass& p) { return p.set == agreement.set; });
    ASSERT_FALSE(expected.empty());
    // From the epoch, as the reference was made, to a little after its last setting.
    const std::vector<PredictedPass> ours =
        PredictPasses(HistoryOf(set), kEphemStation, 0.0, set.epoch, expected.back().los + 60.0);
    ASSERT_EQ(ours.size(), expected.size());
    double worst_edge = 0, worst_tca = 0, worst_elevation = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      SCOPED_TRACE(i);
      const double edge = std::max(std::abs(ours[i].aos - expected[i].aos),
                                   std::abs(ours[i].los - expected[i].los));
      const double tca = std::abs(ours[i].tca - expected[i].tca);
      const double elevation = std::abs(ours[i].max_elevation_deg - expected[i].max_elevation_deg);
      EXPECT_LE(edge, agreement.edge_seconds);
      EXPECT_LE(tca, agreement.tca_seconds);
      EXPECT_LE(elevation, agreement.elevation_deg);
      worst_edge = std::max(worst_edge, edge);
      worst_tca = std::max(worst_tca, tca);
      worst_elevation = std::max(worst_elevation, elevation);
      // Our own pass is self-consistent: at its edges the satellite is on the horizon, at TCA
      // no higher is found a little either side, and the azimuths are where it is.
      EXPECT_NEAR(ElevationAt(set, ours[i].aos), 0.0, 0.01);
      EXPECT_NEAR(ElevationAt(set, ours[i].los), 0.0, 0.01);
      EXPECT_GE(ours[i].max_elevation_deg, ElevationAt(set, ours[i].tca - 5.0));
      EXPECT_GE(ours[i].max_elevation_deg, ElevationAt(set, ours[i].tca + 5.0));
      EXPECT_GE(ours[i].sunlit_at_tca, 0.0);
      EXPECT_LE(ours[i].sunlit_at_tca, 1.0);
    }
    std::cout << agreement.set << ": worst AOS/LOS " << worst_edge << " s, TCA " << worst_tca
              << " s, max elevation " << worst_elevation << " deg\n";
  }
}

TEST(PassPrediction, AzimuthsAreWhereTheSatelliteRisesAndSets) {
  const ElementSet iss = ReadEphemSets().at("ISS");
  const std::vector<PredictedPass> passes =
      PredictPasses(HistoryOf(iss), kEphemStation, 0.0, iss.epoch, iss.epoch + 12 * kHour);
  ASSERT_FALSE(passes.empty());
  for (const PredictedPass& pass : passes) {
    for (const auto& [t, azimuth] :
         {std::pair{pass.aos, pass.aos_azimuth_deg}, std::pair{pass.los, pass.los_azimuth_deg}}) {
      const Sgp4Result at = Sgp4(iss).AtTime(t);
      const double expected = LookFrom(kEphemStation, EarthFixedFromTeme(at.state, t)).azimuth_deg;
      EXPECT_NEAR(std::remainder(azimuth - expected, 360.0), 0.0, 0.01) << t;
    }
  }
}

// Only the passes reaching the minimum elevation are given, rising and setting through it.
TEST(PassPrediction, MinimumElevationFiltersPasses) {
  const ElementSet low = ReadEphemSets().at("LOW");
  std::vector<EphemPass> reference = ReadEphemPasses();
  std::erase_if(reference, [](const EphemPass& p) { return p.set != "LOW"; });
  const UnixSeconds to = reference.back().los + 60.0;
  for (const double min_elevation : {0.0, 2.0, 5.0, 20.0, 50.0}) {
    SCOPED_TRACE(min_elevation);
    const std::vector<PredictedPass> passes =
        PredictPasses(HistoryOf(low), kEphemStation, min_elevation, low.epoch, to);
    std::vector<EphemPass> expected;
    std::copy_if(reference.begin(), reference.end(), std::back_inserter(expected),
                 [&](const EphemPass& p) { return p.max_elevation_deg >= min_elevation; });
    ASSERT_EQ(passes.size(), expected.size());
    for (std::size_t i = 0; i < passes.size(); ++i) {
      EXPECT_NEAR(passes[i].tca, expected[i].tca, 2.0);
      EXPECT_GE(passes[i].max_elevation_deg, min_elevation);
      EXPECT_NEAR(ElevationAt(low, passes[i].aos), min_elevation, 0.01);
      EXPECT_NEAR(ElevationAt(low, passes[i].los), min_elevation, 0.01);
      // A higher minimum shortens the pass.
      EXPECT_GE(passes[i].aos, expected[i].aos - 2.0);
      EXPECT_LE(passes[i].los, expected[i].los + 2.0);
    }
  }
}

// No pass is stepped over: sampled every few seconds over two days, the satellite rises as often
// as there are passes, each rising just after a pass's AOS.
TEST(PassPrediction, NoPassIsSteppedOver) {
  constexpr double kSampleSeconds = 5.0;
  for (const auto& [name, set] : ReadEphemSets()) {
    for (const double min_elevation : {0.0, 10.0}) {
      SCOPED_TRACE(name + " above " + std::to_string(min_elevation));
      const UnixSeconds from = set.epoch, to = set.epoch + 48 * kHour;
      const std::vector<PredictedPass> passes =
          PredictPasses(HistoryOf(set), kEphemStation, min_elevation, from, to);
      const Sgp4 orbit(set);
      auto up = [&](UnixSeconds t) {
        const StateVector fixed = EarthFixedFromTeme(orbit.AtTime(t).state, t);
        return LookFrom(kEphemStation, fixed).elevation_deg >= min_elevation;
      };
      std::size_t risings = up(from) ? 1 : 0;  // a pass in progress at the start counts
      for (UnixSeconds t = from + kSampleSeconds; t <= to; t += kSampleSeconds) {
        if (!up(t) || up(t - kSampleSeconds)) continue;
        SCOPED_TRACE(t);
        EXPECT_TRUE(std::any_of(passes.begin(), passes.end(), [&](const PredictedPass& p) {
          return p.aos > t - kSampleSeconds && p.aos <= t + kPassTimeToleranceSeconds;
        }));
        ++risings;
      }
      EXPECT_EQ(passes.size(), risings);
    }
  }
}

// The geostationary set stands 41° up (ephem_reference.csv): one pass, the window's length.
// Above 45° it is never seen. Neither may hang.
TEST(PassPrediction, GeostationaryIsOneWholeWindowPassOrNone) {
  const ElementSet geo = ReadEphemSets().at("GEO");
  const UnixSeconds from = geo.epoch, to = geo.epoch + 3 * 24 * kHour;
  const std::vector<PredictedPass> up = PredictPasses(HistoryOf(geo), kEphemStation, 0.0, from, to);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].aos, from);
  EXPECT_EQ(up[0].los, to);
  EXPECT_NEAR(up[0].max_elevation_deg, 41.19, 0.1);
  EXPECT_GE(up[0].tca, from);
  EXPECT_LE(up[0].tca, to);
  EXPECT_TRUE(PredictPasses(HistoryOf(geo), kEphemStation, 45.0, from, to).empty());
}

// A pass in progress at the window's start begins there; one in progress at its end ends there.
TEST(PassPrediction, PassCutByTheWindow) {
  const ElementSet iss = ReadEphemSets().at("ISS");
  std::vector<EphemPass> reference = ReadEphemPasses();
  std::erase_if(reference, [](const EphemPass& p) { return p.set != "ISS"; });
  const EphemPass& first = reference.front();
  const EphemPass& second = reference[1];

  const std::vector<PredictedPass> passes =
      PredictPasses(HistoryOf(iss), kEphemStation, 0.0, first.tca, second.tca);
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].aos, first.tca);
  EXPECT_NEAR(passes[0].los, first.los, 2.0);
  EXPECT_NEAR(passes[0].max_elevation_deg, first.max_elevation_deg, 0.1);  // at the start
  EXPECT_NEAR(passes[1].aos, second.aos, 2.0);
  EXPECT_EQ(passes[1].los, second.tca);
  EXPECT_NEAR(passes[1].max_elevation_deg, second.max_elevation_deg, 0.1);  // at the end
}

TEST(PassPrediction, NothingWithoutSetsOrWindow) {
  const ElementSet iss = ReadEphemSets().at("ISS");
  EXPECT_TRUE(PredictPasses(ElementHistory(std::vector<ElementSet>{}), kEphemStation, 0.0,
                            iss.epoch, iss.epoch + kHour * 24)
                  .empty());
  EXPECT_TRUE(
      PredictPasses(HistoryOf(iss), kEphemStation, 0.0, iss.epoch + kHour, iss.epoch).empty());
  EXPECT_TRUE(PredictPasses(HistoryOf(iss), kEphemStation, 0.0, iss.epoch, iss.epoch).empty());
}

// Each instant comes from the set nearest it: over a window holding two satellites' sets, ten
// days apart, the passes near each epoch are those of that set alone.
TEST(PassPrediction, EachInstantFromTheNearestSet) {
  const std::map<std::string, ElementSet> sets = ReadEphemSets();
  const ElementSet low = sets.at("LOW");
  ElementSet iss = sets.at("ISS");
  iss.epoch = low.epoch + 10 * 24 * kHour;
  const std::vector<PredictedPass> mixed = PredictPasses(
      ElementHistory({low, iss}), kEphemStation, 0, low.epoch - 12 * kHour, iss.epoch + 12 * kHour);
  for (const ElementSet& set : {low, iss}) {
    SCOPED_TRACE(set.name);
    const UnixSeconds from = set.epoch - 12 * kHour, to = set.epoch + 12 * kHour;
    const std::vector<PredictedPass> alone =
        PredictPasses(HistoryOf(set), kEphemStation, 0, from, to);
    std::vector<PredictedPass> near;
    std::copy_if(mixed.begin(), mixed.end(), std::back_inserter(near),
                 [&](const PredictedPass& p) { return p.aos > from && p.los < to; });
    ASSERT_FALSE(alone.empty());
    ASSERT_EQ(near.size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
      EXPECT_NEAR(near[i].aos, alone[i].aos, kPassTimeToleranceSeconds);
      EXPECT_NEAR(near[i].los, alone[i].los, kPassTimeToleranceSeconds);
    }
  }
}

}  // namespace
}  // namespace veskar1
