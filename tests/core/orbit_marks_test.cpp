// The orbit's marks for the chart's time axis: shadow spans from the eclipse events (stays begun
// before the search or still running at its end too), checked against the orbit's own sunlight;
// the spans a view shows, found by bisection, against a plain scan; the margin they are computed
// with; and the tool tips' texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "orbit/record_orbit.h"
#include "tests/orbit/low_orbit.h"
#include "views/orbit_marks.h"

namespace veskar1 {
namespace {

using Kind = EclipseEvent::Kind;

// A sun-synchronous low orbit with its epoch in the middle of May 2024.
OrbitInputs LowOrbit(bool located) {
  return testing::LowOrbitInputs(UnixTimeOf(2024, 5, 14, 12, 0, 0), located);
}

struct SpansCase {
  const char* name;
  std::vector<EclipseEvent> events;
  std::vector<ShadowSpan> expected;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ShadowSpansTest, FromEvents) {
  constexpr double kFrom = 1000, kTo = 9000;
  const std::vector<SpansCase> cases = {
      {"whole eclipse",
       {{100 + kFrom, Kind::kPenumbraEntry}, {110 + kFrom, Kind::kUmbraEntry},
        {2000 + kFrom, Kind::kUmbraExit}, {2010 + kFrom, Kind::kPenumbraExit}},
       {{1100, 3010, 1110, 3000}}},
      {"penumbra alone", {{1500, Kind::kPenumbraEntry}, {1700, Kind::kPenumbraExit}},
       {{1500, 1700, kNaN, kNaN}}},
      {"in the umbra at the start",
       {{1200, Kind::kUmbraExit}, {1210, Kind::kPenumbraExit}, {5000, Kind::kPenumbraEntry},
        {5010, Kind::kUmbraEntry}, {6000, Kind::kUmbraExit}, {6010, Kind::kPenumbraExit}},
       {{kFrom, 1210, kFrom, 1200}, {5000, 6010, 5010, 6000}}},
      {"in the penumbra at the start", {{1300, Kind::kPenumbraExit}}, {{kFrom, 1300, kNaN, kNaN}}},
      {"in the umbra at the end",
       {{8000, Kind::kPenumbraEntry}, {8010, Kind::kUmbraEntry}},
       {{8000, kTo, 8010, kTo}}},
      {"in the penumbra at the end", {{8900, Kind::kPenumbraEntry}}, {{8900, kTo, kNaN, kNaN}}},
      {"no event", {}, {}},
  };
  for (const SpansCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ShadowSpan> spans = ShadowSpans(c.events, kFrom, kTo);
    ASSERT_EQ(spans.size(), c.expected.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      EXPECT_EQ(spans[i].from, c.expected[i].from);
      EXPECT_EQ(spans[i].to, c.expected[i].to);
      ASSERT_EQ(spans[i].HasUmbra(), c.expected[i].HasUmbra());
      if (spans[i].HasUmbra()) {
        EXPECT_EQ(spans[i].umbra_from, c.expected[i].umbra_from);
        EXPECT_EQ(spans[i].umbra_to, c.expected[i].umbra_to);
      }
    }
  }
}

// Over two days the spans are where the orbit's sunlight says: full sun just outside each, the
// umbra's middle dark, the penumbra partly lit; and they are in order, none overlapping.
TEST(ShadowSpansTest, MatchTheOrbitsSunlight) {
  const OrbitInputs inputs = LowOrbit(false);
  const UnixSeconds from = UnixTimeOf(2024, 5, 13, 0, 0, 0), to = from + 2 * kSecondsPerDay;
  const OrbitMarks marks = ComputeOrbitMarks(inputs, from, to);
  ASSERT_GE(marks.shadows.size(), 25u);  // some 15 orbits a day
  EXPECT_TRUE(marks.passes.empty());     // no station place, no passes
  OrbitTracker tracker(inputs);
  const auto sunlit = [&](UnixSeconds t) { return tracker.At(t).value().sunlit; };
  for (std::size_t i = 0; i < marks.shadows.size(); ++i) {
    const ShadowSpan& s = marks.shadows[i];
    SCOPED_TRACE(i);
    ASSERT_LT(s.from, s.to);
    if (i > 0) {
      EXPECT_LT(marks.shadows[i - 1].to, s.from);
    }
    if (s.from > from) {
      EXPECT_EQ(sunlit(s.from - 1), 1.0);
    }
    if (s.to < to) {
      EXPECT_EQ(sunlit(s.to + 1), 1.0);
    }
    ASSERT_TRUE(s.HasUmbra());  // this orbit goes through the umbra every time
    EXPECT_LE(s.from, s.umbra_from);
    EXPECT_LT(s.umbra_from, s.umbra_to);
    EXPECT_LE(s.umbra_to, s.to);
    EXPECT_EQ(sunlit(0.5 * (s.umbra_from + s.umbra_to)), 0.0);
    if (s.umbra_from - s.from > 2) {
      const double half_lit = sunlit(0.5 * (s.from + s.umbra_from));
      EXPECT_GT(half_lit, 0.0);
      EXPECT_LT(half_lit, 1.0);
    }
  }
}

TEST(OrbitMarksTest, PassesFromALocatedStation) {
  const OrbitInputs inputs = LowOrbit(true);
  const UnixSeconds from = UnixTimeOf(2024, 5, 13, 0, 0, 0), to = from + kSecondsPerDay;
  const OrbitMarks marks = ComputeOrbitMarks(inputs, from, to);
  const std::vector<PredictedPass> passes =
      PredictPasses(inputs.history, inputs.station.place, 5, from, to);
  ASSERT_FALSE(passes.empty());
  ASSERT_EQ(marks.passes.size(), passes.size());
  for (std::size_t i = 0; i < passes.size(); ++i) {
    EXPECT_EQ(marks.passes[i].aos, passes[i].aos);
    EXPECT_EQ(marks.passes[i].los, passes[i].los);
  }
  EXPECT_TRUE(ComputeOrbitMarks(inputs, to, from).shadows.empty());  // no span backwards
}

// The bisections against a scan of every span, over ranges anywhere, at edges and between.
TEST(OrbitMarksTest, VisibleSpansAgreeWithAScan) {
  std::vector<ShadowSpan> spans;
  std::vector<PredictedPass> passes;
  for (int i = 0; i < 40; ++i) {
    spans.push_back({100.0 * i, 100.0 * i + 30, kNaN, kNaN});
    PredictedPass p;
    p.aos = 100.0 * i + 50;
    p.los = p.aos + (i % 3 == 0 ? 0 : 10);  // some of no length
    passes.push_back(p);
  }
  std::mt19937 random(3);
  std::uniform_real_distribution<double> x(-200, 4200);
  std::vector<std::pair<double, double>> ranges = {
      {30, 30}, {30.5, 99.9}, {-50, -1}, {5000, 6000}, {-1e9, 1e9}, {150, 150}, {3930, 3935}};
  for (int k = 0; k < 500; ++k) {
    const double a = x(random), b = a + std::abs(x(random)) / (1 + k % 50);
    ranges.emplace_back(a, b);
  }
  for (const auto& [x0, x1] : ranges) {
    SCOPED_TRACE(::testing::Message() << x0 << ".." << x1);
    std::size_t first = spans.size(), last = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      if (spans[i].to >= x0 && spans[i].from <= x1) {
        first = std::min(first, i);
        last = i + 1;
      }
    }
    const auto [begin, end] = VisibleShadows(spans, x0, x1);
    EXPECT_EQ(end - begin, last > first ? last - first : 0);
    if (last > first) {
      EXPECT_EQ(begin, first);
    }
    std::size_t passes_in = 0;
    for (const PredictedPass& p : passes) passes_in += p.los >= x0 && p.aos <= x1;
    const auto [pass_begin, pass_end] = VisiblePasses(passes, x0, x1);
    EXPECT_EQ(pass_end - pass_begin, passes_in);
  }
  EXPECT_EQ(ShadowAt(spans, 130), 1u);
  EXPECT_EQ(ShadowAt(spans, 131), std::nullopt);
  EXPECT_EQ(PassAt(passes, 155), 1u);
  EXPECT_EQ(PassAt(passes, 45), std::nullopt);
}

// The marks are computed with a margin around the records, and again only once the records'
// times leave half of it.
TEST(OrbitMarksTest, ComputedAgainOnlyPastHalfTheMargin) {
  const double first = 1.7e9, last = first + 10 * kSecondsPerDay;
  const auto [from, to] = MarksSpanFor(first, last);
  EXPECT_EQ(from, first - kMarksMarginSeconds);
  EXPECT_EQ(to, last + kMarksMarginSeconds);
  EXPECT_TRUE(MarksCover(from, to, first, last));
  EXPECT_TRUE(MarksCover(from, to, first, last + 0.4 * kMarksMarginSeconds));
  EXPECT_FALSE(MarksCover(from, to, first, last + 0.6 * kMarksMarginSeconds));
  EXPECT_FALSE(MarksCover(from, to, first - 0.6 * kMarksMarginSeconds, last));
  // A year of records: a margin of a twentieth of it, beyond the chart's own fiftieth.
  const double year_last = first + 365 * kSecondsPerDay;
  const auto [year_from, year_to] = MarksSpanFor(first, year_last);
  EXPECT_NEAR(year_to - year_last, 0.05 * 365 * kSecondsPerDay, 1e-3);
  EXPECT_TRUE(MarksCover(year_from, year_to, first, year_last));
  EXPECT_GT(first - year_from, 0.02 * 365 * kSecondsPerDay);
}

TEST(OrbitMarksTest, ToolTipTexts) {
  const double day = UnixTimeOf(2024, 5, 14, 0, 0, 0);
  ShadowSpan eclipse{day + 4 * 3600 + 11 * 60 + 30, day + 4 * 3600 + 49 * 60,
                     day + 4 * 3600 + 12 * 60 + 4.6, day + 4 * 3600 + 47 * 60 + 40.2};
  EXPECT_EQ(ShadowText(eclipse), "eclipse 04:12:05\u201304:47:40 UTC");
  ShadowSpan penumbra{day - 20, day + 59.5, kNaN, kNaN};  // over midnight
  EXPECT_EQ(ShadowText(penumbra), "penumbra 23:59:40\u201300:01:00 UTC");
  PredictedPass pass;
  pass.aos = day + 9 * 3600 + 33 * 60 + 49;
  pass.los = day + 9 * 3600 + 45 * 60 + 11;
  pass.max_elevation_deg = 48.66;
  EXPECT_EQ(PassText(pass), "pass 09:33:49\u201309:45:11 UTC, max 48.7\u00b0");
  EXPECT_EQ(PassText(pass, ","), "pass 09:33:49\u201309:45:11 UTC, max 48,7\u00b0");
  pass.max_elevation_deg = 89.96;
  EXPECT_EQ(PassText(pass), "pass 09:33:49\u201309:45:11 UTC, max 90.0\u00b0");
  pass.max_elevation_deg = 5.04;
  EXPECT_EQ(PassText(pass), "pass 09:33:49\u201309:45:11 UTC, max 5.0\u00b0");
}

}  // namespace
}  // namespace veskar1
