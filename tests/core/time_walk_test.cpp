// The time axis's indexed walk against a plain one: over random stores (passes, clocks set back,
// runs without time, repeated and equal times, runs too dense for the seconds to tell their
// records apart), the chart points, statistics, extent and the record nearest a click must equal
// those of taking every run in turn, bit for bit, also for several values at once and while the
// store grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "decoder/timestamp_frame.h"
#include "test_support.h"
#include "views/series_view.h"
#include "views/value_blocks.h"

namespace veskar1 {
namespace {

using testing_support::AppendValues;
using testing_support::ValuesWith;

constexpr int kCounter = 2;  // whole numbers
constexpr int kScaled = 28;  // scaled and offset: sums that depend on their order
constexpr std::int64_t k0941 = 1385890860000;  // 2013-12-01 09:41:00 UTC

// ---- The plain walk: every run in turn, each record's x computed from its run. ----

double XAt(const TimeAxis::Placement& p, std::int64_t k) {
  return p.x + static_cast<double>(k) * p.step;
}

// The records of a run with x in x0..x1, as the k range [k0, k1).
std::pair<std::int64_t, std::int64_t> InRange(const TimeAxis::Placement& p, double x0, double x1) {
  const std::int64_t size = p.last - p.first + 1;
  std::int64_t k0 = 0, k1 = 0;
  while (k0 < size && XAt(p, k0) < x0) ++k0;
  for (k1 = k0; k1 < size && XAt(p, k1) <= x1;) ++k1;
  return {k0, k1};
}

// The binning rule spelt out run by run: each pixel column's minimum and maximum in the order of
// x; a pass begins a new polyline unless it begins in the column being filled; of the points
// outside x0..x1, each polyline keeps the last before x0 and the first after x1.
class PlainBinner {
 public:
  PlainBinner(const ValueBlocks& values, const TimeAxis& axis, double x0, double x1, int columns,
              ChartPoints& out)
      : values_(values), axis_(axis), x0_(x0), x1_(x1), width_(x1 > x0 ? x1 - x0 : 1),
        columns_(std::max(columns, 1)), out_(out) {}

  int Column(double x) const {
    return std::min(static_cast<int>((x - x0_) * columns_ / width_), columns_ - 1);
  }
  void Break(double next_x) {
    if (bin_ && next_x >= x0_ && next_x <= x1_ && Column(next_x) == column_) return;
    Flush();
    has_before_ = past_end_ = open_ = false;
  }
  void AddRecord(std::int64_t n, double x) {
    if (past_end_) return;
    if (x < x0_) {
      before_ = n;
      before_x_ = x;
      has_before_ = true;
      return;
    }
    if (x > x1_) {
      past_end_ = true;
      if (!open_ && !bin_ && !has_before_) return;
      Flush();
      EmitBefore();
      Emit(x, Value(n));
      return;
    }
    if (!bin_ || Column(x) != column_) {
      Flush();
      EmitBefore();
      bin_ = true;
      column_ = Column(x);
      extremes_ = Extremes();
      from_ = n;
    } else if (n != to_ + 1) {
      Merge(extremes_, values_.Over(from_, to_));
      from_ = n;
    }
    to_ = n;
  }
  void Flush() {
    if (!bin_) return;
    bin_ = false;
    Merge(extremes_, values_.Over(from_, to_));
    const double min_x = *axis_.RecordX(extremes_.min_n), max_x = *axis_.RecordX(extremes_.max_n);
    const bool min_first = min_x <= max_x;
    Emit(min_first ? min_x : max_x, min_first ? extremes_.min : extremes_.max);
    if (extremes_.min_n != extremes_.max_n) {
      Emit(min_first ? max_x : min_x, min_first ? extremes_.max : extremes_.min);
    }
  }

 private:
  double Value(std::int64_t n) const { return values_.store().Value(n, values_.index()); }
  void EmitBefore() {
    if (has_before_) Emit(before_x_, Value(before_));
    has_before_ = false;
  }
  void Emit(double x, double y) {
    if (!open_) out_.starts.push_back(out_.x.size());
    open_ = true;
    out_.x.push_back(x);
    out_.y.push_back(y);
  }

  const ValueBlocks& values_;
  const TimeAxis& axis_;
  double x0_, x1_, width_;
  int columns_;
  ChartPoints& out_;
  bool open_ = false, past_end_ = false, has_before_ = false, bin_ = false;
  std::int64_t before_ = 0;
  double before_x_ = 0;
  int column_ = 0;
  Extremes extremes_;
  std::int64_t from_ = 0, to_ = -1;
};

ChartPoints PlainBins(const ValueBlocks& values, const TimeAxis& axis, double x0, double x1,
                      int columns) {
  ChartPoints out;
  out.left_out = axis.times().UntimedCount();
  PlainBinner binner(values, axis, x0, x1, columns, out);
  axis.ForEachRun(1, axis.times().Count(), [&](const TimeAxis::Placement& p) {
    if (p.starts_pass) binner.Break(p.x);
    for (std::int64_t k = 0; k <= p.last - p.first; ++k) binner.AddRecord(p.first + k, XAt(p, k));
  });
  binner.Flush();
  return out;
}

ValueStats PlainStats(const ValueBlocks& values, const TimeAxis& axis, double x0, double x1) {
  Extremes all;
  std::int64_t from = 0, to = -1;
  axis.ForEachRun(1, axis.times().Count(), [&](const TimeAxis::Placement& p) {
    const auto [k0, k1] = InRange(p, x0, x1);
    if (k0 == k1) return;
    if (p.first + k0 != to + 1) {
      Merge(all, values.Over(from, to));
      from = p.first + k0;
    }
    to = p.first + k1 - 1;
  });
  Merge(all, values.Over(from, to));
  ValueStats stats;
  if (all.count == 0) return stats;
  return {all.count, all.min, all.max, all.sum / static_cast<double>(all.count)};
}

// Every timed record's distance to x: the first in record order of the nearest.
std::int64_t PlainNearest(const TimeAxis& axis, double x) {
  std::int64_t best = 0;
  double best_distance = 0;
  axis.ForEachRun(1, axis.times().Count(), [&](const TimeAxis::Placement& p) {
    for (std::int64_t k = 0; k <= p.last - p.first; ++k) {
      const double distance = std::fabs(XAt(p, k) - x);
      if (best == 0 || distance < best_distance) {
        best = p.first + k;
        best_distance = distance;
      }
    }
  });
  return best;
}

std::optional<std::pair<double, double>> PlainExtent(const TimeAxis& axis) {
  std::optional<std::pair<double, double>> extent;
  axis.ForEachRun(1, axis.times().Count(), [&](const TimeAxis::Placement& p) {
    const double end = XAt(p, p.last - p.first);
    if (!extent) extent.emplace(p.x, end);
    extent->first = std::min(extent->first, p.x);
    extent->second = std::max(extent->second, end);
  });
  return extent;
}

// ---- Random stores. ----

struct Shape {
  const char* name;
  unsigned seed;
  int records;
  int new_pass, set_back, untimed, repeat, same_time, dense;  // chances in 100 of each run kind
  int longest_run;
};

const Shape kShapes[] = {
    {"passes in order", 1, 4000, 5, 0, 0, 0, 0, 0, 12},
    {"clock set back and runs without time", 2, 4000, 5, 5, 10, 5, 0, 0, 12},
    {"equal times and repeated texts", 3, 3000, 5, 5, 5, 10, 20, 0, 12},
    {"runs denser than a millisecond", 4, 40000, 5, 5, 5, 0, 5, 30, 12},
    {"many short passes", 5, 3000, 60, 10, 5, 0, 0, 0, 3},
    {"mostly without time", 6, 2000, 5, 5, 70, 0, 0, 0, 12},
};

// Appends runs of the shape until the store holds `records`.
void Grow(RecordStore& store, std::mt19937& random, const Shape& shape, std::int64_t& ms,
          int records) {
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::uniform_real_distribution<double> scaled(-50, 150);
  while (store.RecordCount() < records) {
    const int kind = below(100);
    int size = 1 + below(shape.longest_run);
    std::string text;
    int edge = shape.new_pass;
    if (kind < edge) {
      ms += 900'000 + below(5'000'000);
    } else if (kind < (edge += shape.set_back)) {
      ms -= 7'200'000;
    } else if (kind < (edge += shape.untimed)) {
      text = " ";  // no date and time in it
    } else if (kind < (edge += shape.repeat)) {
      ms += 0;  // the same text again: a run of its own only after another text
    } else if (kind < (edge += shape.same_time)) {
      text = "\t" + UtcMillisecondsText(static_cast<std::uint64_t>(ms)) + " ";  // same time
    } else if (kind < (edge += shape.dense)) {
      // A millisecond for thousands of records: closer than a double's seconds can tell apart, so
      // rounding may put a run's last record past the next run's first.
      size = 2000 + below(6000);
      ms += 1;
    } else {
      ms += 10'000 + below(190'000);
    }
    if (text.empty()) text = "\t" + UtcMillisecondsText(static_cast<std::uint64_t>(ms));
    store.SetTimestamp(text);
    for (int i = 0; i < size; ++i) {
      AppendValues(store, ValuesWith({{kCounter, static_cast<double>(below(1001))},
                                      {kScaled, scaled(random)}}));
    }
  }
}

void ExpectSamePoints(const ChartPoints& got, const ChartPoints& want) {
  EXPECT_EQ(got.x, want.x);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.starts, want.starts);
  EXPECT_EQ(got.left_out, want.left_out);
}

void ExpectSameStats(const ValueStats& got, const ValueStats& want) {
  EXPECT_EQ(got.count, want.count);
  if (want.count == 0) {
    EXPECT_TRUE(std::isnan(got.min) && std::isnan(got.max) && std::isnan(got.mean));
    return;
  }
  EXPECT_EQ(got.min, want.min);
  EXPECT_EQ(got.max, want.max);
  EXPECT_EQ(got.mean, want.mean);  // summed in the same order: equal, not only near
}

// Ranges over the extent and a little beyond, some zoomed far in, some on a record's own x.
std::pair<double, double> RandomRange(std::mt19937& random, const TimeAxis& axis,
                                      std::pair<double, double> extent) {
  std::uniform_real_distribution<double> at(extent.first - 100, extent.second + 100);
  double a = at(random), b = at(random);
  switch (random() % 5) {
    case 0:
      b = a + (b - a) / 1000;
      break;
    case 1: {
      const auto n = static_cast<std::int64_t>(1 + random() % axis.times().Count());
      if (const auto x = axis.RecordX(n)) a = *x;
      break;
    }
    default:
      break;
  }
  return std::minmax(a, b);
}

// Compares every query of a store with the plain walk's.
void CompareWithPlainWalk(const RecordStore& store, const TimeAxis& axis, std::mt19937& random,
                          int trials) {
  ValueBlocks counter(store, kCounter), scaled(store, kScaled);
  counter.Update();
  scaled.Update();
  const auto extent = PlainExtent(axis);
  ASSERT_EQ(axis.Extent(), extent);
  if (!extent) {
    EXPECT_EQ(axis.NearestRecord(0), 0);
    return;
  }
  const ValueBlocks* both[] = {&counter, &scaled};
  for (int trial = 0; trial < trials; ++trial) {
    const auto [x0, x1] = RandomRange(random, axis, *extent);
    const int columns = std::array{1, 3, 64, 1000, 100'000}[trial % 5];
    SCOPED_TRACE(testing::Message()
                 << std::setprecision(17) << x0 << ".." << x1 << " in " << columns);
    // A click anywhere, on a record's own x, halfway between two records, and far off either end.
    const auto n = static_cast<std::int64_t>(1 + random() % axis.times().Count());
    const double halfway = axis.RecordX(n).value_or(x0) / 2 + axis.RecordX(n + 1).value_or(x1) / 2;
    for (const double x : {x0, x1, halfway, extent->first - 1e6, extent->second + 1e6}) {
      EXPECT_EQ(axis.NearestRecord(x), PlainNearest(axis, x)) << std::setprecision(17) << x;
    }
    const TimeBins bins = BinByTime(both, axis, x0, x1, columns);
    ASSERT_EQ(bins.points.size(), 2u);
    ASSERT_EQ(bins.stats.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
      const ValueBlocks& values = *both[k];
      const ChartPoints want = PlainBins(values, axis, x0, x1, columns);
      ExpectSamePoints(bins.points[k], want);
      ExpectSamePoints(BinByTime(values, axis, x0, x1, columns), want);
      const ValueStats stats = PlainStats(values, axis, x0, x1);
      ExpectSameStats(bins.stats[k], stats);
      ExpectSameStats(StatsByTime(values, axis, x0, x1), stats);
    }
  }
}

class IndexedWalk : public testing::TestWithParam<Shape> {};

TEST_P(IndexedWalk, EqualsThePlainWalk) {
  const Shape& shape = GetParam();
  RecordStore store;
  std::mt19937 random(shape.seed);
  std::int64_t ms = k0941;
  Grow(store, random, shape, ms, shape.records);
  RecordTimes times(store);
  times.Update();
  const TimeAxis axis(times);
  CompareWithPlainWalk(store, axis, random, 100);
}

// A live source appends a few records at a time; the index is extended, never rebuilt, and a
// store emptied and filled anew is indexed afresh.
TEST_P(IndexedWalk, FollowsAGrowingStoreAndAReset) {
  const Shape& shape = GetParam();
  RecordStore store;
  std::mt19937 random(shape.seed + 100);
  std::int64_t ms = k0941;
  RecordTimes times(store);
  const TimeAxis axis(times);
  for (int records = 1; records < shape.records / 4; records += 1 + static_cast<int>(random() % 97)) {
    Grow(store, random, shape, ms, records);
    times.Update();
    CompareWithPlainWalk(store, axis, random, 2);
  }
  store.Reset();
  times.Reset();
  ms = k0941 + 86'400'000;
  Grow(store, random, shape, ms, shape.records / 8);
  times.Update();
  CompareWithPlainWalk(store, axis, random, 20);
}

INSTANTIATE_TEST_SUITE_P(Stores, IndexedWalk, testing::ValuesIn(kShapes),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
}  // namespace veskar1
