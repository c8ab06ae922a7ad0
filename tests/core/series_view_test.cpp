// The chart's points and statistics: records spread over their timestamps, lines broken between
// passes, records without a time left out and counted, thinning to two points per pixel column,
// and minimum, maximum and mean over records or time.
#include "views/series_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "decoder/timestamp_frame.h"
#include "test_support.h"

namespace veskar1 {
namespace {

using testing_support::AppendValues;
using testing_support::ValuesWith;

constexpr int kCounter = 2;                    // the value index the fixture fills
constexpr std::int64_t k0941 = 1385890860000;  // 2013-12-01 09:41:00 UTC
constexpr double kT0 = k0941 / 1000.0;         // the same in seconds, as x counts

std::string Text(double seconds_after_0941) {
  const auto ms = static_cast<std::uint64_t>(k0941 + std::llround(seconds_after_0941 * 1000));
  std::string text = "\t";  // the command byte a text timestamp keeps
  return text += UtcMillisecondsText(ms);
}

// Value kCounter of every record is its record number.
void AppendUnder(RecordStore& store, const std::string& timestamp, int records) {
  store.SetTimestamp(timestamp);
  for (int i = 0; i < records; ++i) {
    AppendValues(store, ValuesWith({{kCounter, static_cast<double>(store.RecordCount() + 1)}}));
  }
}

// Three passes, in the order a receiver might log them:
//   records 1-3 at 09:41:00, 4-6 at :30, 7-8 at 09:42:00: one pass, each run spread towards the
//     next timestamp (10 s apart), the last run taking the spacing before it;
//   9-10 eleven minutes later: a new pass, alone, so both sit at one x;
//   11 an hour earlier (the next file), 12-13 without timestamp, 14-15 twenty seconds after 11:
//     one pass across the records without time.
class TimeAxisTest : public testing::Test {
 protected:
  void SetUp() override {
    AppendUnder(store_, Text(0), 3);
    AppendUnder(store_, Text(30), 3);
    AppendUnder(store_, Text(60), 2);
    AppendUnder(store_, Text(60 + 11 * 60), 2);
    AppendUnder(store_, Text(-3600), 1);
    AppendUnder(store_, "", 2);
    AppendUnder(store_, Text(-3580), 2);
    times_.Update();
    values_.Update();
  }

  // x of records 1..15, seconds after 09:41, NaN for none.
  static constexpr double kNo = NAN;
  static constexpr double kX[] = {0,   10,  20,    30,  40,  50,    60,   70,
                                  720, 720, -3600, kNo, kNo, -3580, -3560};

  RecordStore store_;
  RecordTimes times_{store_};
  TimeAxis axis_{times_};
  ValueBlocks values_{store_, kCounter};
};

TEST_F(TimeAxisTest, SpreadsRunsAndPlacesEveryRecord) {
  for (std::int64_t n = 1; n <= 15; ++n) {
    const std::optional<double> x = axis_.RecordX(n);
    if (std::isnan(kX[n - 1])) {
      EXPECT_FALSE(x) << n;
    } else {
      ASSERT_TRUE(x) << n;
      EXPECT_DOUBLE_EQ(*x - kT0, kX[n - 1]) << n;
    }
  }
  EXPECT_FALSE(axis_.RecordX(0));
  EXPECT_FALSE(axis_.RecordX(16));
  const auto extent = axis_.Extent();
  ASSERT_TRUE(extent);
  EXPECT_DOUBLE_EQ(extent->first - kT0, -3600);
  EXPECT_DOUBLE_EQ(extent->second - kT0, 720);
}

// The last run of a pass goes on at the pace of the run before it, but its records came before
// the next timestamp, even one that begins the next pass: they never cross into it.
TEST(TimeAxisPace, TheLastRunOfAPassStopsBeforeTheNextTimestamp) {
  struct Case {
    const char* name;
    double next_pass;                // seconds after 09:41 of the next pass's timestamp
    std::array<double, 3> last_run;  // x of the last run's records, seconds after 09:41
  };
  // Record 1 at 0 s, then three records under 500 s: the pace before them is 500 s a record.
  const Case cases[] = {
      {"next pass far after", 5000, {500, 1000, 1500}},
      {"next pass soon after the gap", 1200, {500, 500 + 700.0 / 3, 500 + 1400.0 / 3}},
      {"next file earlier", -3600, {500, 1000, 1500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordStore store;
    AppendUnder(store, Text(0), 1);
    AppendUnder(store, Text(500), 3);
    AppendUnder(store, Text(c.next_pass), 1);
    RecordTimes times(store);
    times.Update();
    const TimeAxis axis(times);
    for (std::int64_t n = 2; n <= 4; ++n) {
      EXPECT_NEAR(axis.RecordX(n).value_or(NAN) - kT0, c.last_run[n - 2], 1e-3) << n;
    }
    EXPECT_DOUBLE_EQ(axis.RecordX(5).value_or(NAN) - kT0, c.next_pass);
    // Every record is inside the axis's extent, and the stats over it count them all.
    const auto extent = axis.Extent();
    ASSERT_TRUE(extent);
    const ValueBlocks values(store, kCounter);
    EXPECT_EQ(StatsByTime(values, axis, extent->first, extent->second).count, 5);
  }
}

struct SeriesCase {
  const char* name;
  std::int64_t first, last;
  std::vector<std::int64_t> records;  // the points' records, in order
  std::vector<std::size_t> starts;
  std::int64_t left_out;
};

TEST_F(TimeAxisTest, SeriesBreaksBetweenPassesAndCountsRecordsLeftOut) {
  const SeriesCase cases[] = {
      {"all", 1, 15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15}, {0, 8, 10}, 2},
      {"from inside a run", 5, 12, {5, 6, 7, 8, 9, 10, 11}, {0, 4, 6}, 1},
      {"inside the last pass", 13, 99, {14, 15}, {0}, 1},
      {"only records without time", 12, 13, {}, {}, 2},
      {"empty range", 9, 8, {}, {}, 0},
  };
  for (const SeriesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ChartPoints points = TimeSeries(store_, axis_, kCounter, c.first, c.last);
    ASSERT_EQ(points.x.size(), c.records.size());
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      EXPECT_DOUBLE_EQ(points.x[i] - kT0, kX[c.records[i] - 1]) << i;
      EXPECT_EQ(points.y[i], c.records[i]) << i;
    }
    EXPECT_EQ(points.starts, c.starts);
    EXPECT_EQ(points.left_out, c.left_out);
  }
}

struct NearestCase {
  double x;  // seconds after 09:41
  std::int64_t record;
};

TEST_F(TimeAxisTest, NearestRecordToAClick) {
  const NearestCase cases[] = {
      {14, 2},    {15, 2} /* a tie goes to the earlier record */,
      {16, 3},    {720, 9},
      {1e6, 9},   {-3590, 11},
      {-1e6, 11}, {69, 8},
  };
  for (const NearestCase& c : cases) EXPECT_EQ(axis_.NearestRecord(kT0 + c.x), c.record) << c.x;
  RecordStore empty;
  RecordTimes none(empty);
  EXPECT_EQ(TimeAxis(none).NearestRecord(kT0), 0);
}

struct BinCase {
  const char* name;
  double x0, x1;  // seconds after 09:41
  int columns;
  std::vector<std::int64_t> records;  // the points' records, in order
  std::vector<std::size_t> starts;
};

TEST_F(TimeAxisTest, BinsByTimeAndRunsLinesToTheEdges) {
  const BinCase cases[] = {
      // A column for each point: every point, as the plain series has them.
      {"all, fine columns",
       -3600,
       720,
       1'000'000,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15},
       {0, 8, 10}},
      // 10 s columns over 25..65 s: the points in range, the last before it and the first after.
      // The later and earlier passes lie wholly outside and draw nothing.
      {"zoomed in", 25, 65, 4, {3, 4, 5, 6, 7, 8}, {0}},
      // One column over the first pass: its minimum and maximum only.
      {"one column", 0, 70, 1, {1, 8}, {0}},
      // A pass that crosses the whole range draws its two points beside it.
      {"between two points", 21, 29, 3, {3, 4}, {0}},
      {"nothing near", 5000, 6000, 10, {}, {}},
      // Every pass in one column: one polyline with the minimum (record 1) and the maximum
      // (record 15, at -3560 s) in the order of x.
      {"passes within one column join", -3600, 720, 1, {15, 1}, {0}},
      // Two columns, split at -1440 s: the first pass and the stacked run share the second
      // column; the earliest pass, alone in the first, breaks the line.
      {"passes within a column join, others break", -3600, 720, 2, {1, 10, 11, 15}, {0, 2}},
  };
  for (const BinCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ChartPoints points = BinByTime(values_, axis_, kT0 + c.x0, kT0 + c.x1, c.columns);
    std::vector<std::int64_t> records;
    for (std::size_t i = 0; i < points.y.size(); ++i) {
      records.push_back(static_cast<std::int64_t>(points.y[i]));
      EXPECT_DOUBLE_EQ(points.x[i] - kT0, kX[records.back() - 1]) << i;
    }
    EXPECT_EQ(records, c.records);
    EXPECT_EQ(points.starts, c.starts);
    EXPECT_EQ(points.left_out, 2);
  }
}

struct StatsCase {
  const char* name;
  double first, last;  // records, or seconds after 09:41
  std::int64_t count;
  double min, max, mean;
};

void ExpectStats(const ValueStats& stats, const StatsCase& c) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(stats.count, c.count);
  if (c.count == 0) {
    EXPECT_TRUE(std::isnan(stats.min) && std::isnan(stats.max) && std::isnan(stats.mean));
    return;
  }
  EXPECT_EQ(stats.min, c.min);
  EXPECT_EQ(stats.max, c.max);
  EXPECT_DOUBLE_EQ(stats.mean, c.mean);
}

TEST_F(TimeAxisTest, StatisticsOverRecords) {
  const StatsCase cases[] = {
      {"all", 1, 15, 15, 1, 15, 8},
      {"one record", 5, 5, 1, 5, 5, 5},
      {"clipped to the store", 10, 99, 6, 10, 15, 12.5},
      {"from record 0", 0, 3, 3, 1, 3, 2},
      {"empty", 7, 6, 0, 0, 0, 0},
  };
  for (const StatsCase& c : cases) {
    ExpectStats(StatsByRecord(values_, static_cast<std::int64_t>(c.first),
                              static_cast<std::int64_t>(c.last)),
                c);
  }
}

TEST_F(TimeAxisTest, StatisticsOverTime) {
  const StatsCase cases[] = {
      {"every timed record", -3600, 720, 13, 1, 15, (120 - 12 - 13) / 13.0},
      {"part of a pass", 25, 65, 4, 4, 7, 5.5},
      {"edges included", 30, 60, 4, 4, 7, 5.5},
      {"a stacked run", 700, 800, 2, 9, 10, 9.5},
      {"across the records without time", -3600, -3560, 3, 11, 15, (11 + 14 + 15) / 3.0},
      {"nothing", 100, 200, 0, 0, 0, 0},
  };
  for (const StatsCase& c : cases) {
    ExpectStats(StatsByTime(values_, axis_, kT0 + c.first, kT0 + c.last), c);
  }
}

// A store of random runs: sizes 1 to 12, mostly 10 to 200 s apart, with passes more than ten
// minutes apart, clock jumps back, runs without a timestamp and texts repeated; value kCounter
// random in 0..1000.
class RandomMission : public testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(11);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    double t = 0;
    std::string text = Text(t);
    while (store_.RecordCount() < 3000) {
      const int kind = below(20);
      if (kind == 0)
        t += 900 + below(5000);  // a new pass
      else if (kind == 1)
        t -= 7200;  // the clock set back
      else if (kind != 2)
        t += 10 + below(190);                      // kind 2 repeats the text
      text = kind == 3 ? std::string() : Text(t);  // a run without a timestamp
      store_.SetTimestamp(text);
      for (int i = 1 + below(12); i > 0; --i) {
        AppendValues(store_, ValuesWith({{kCounter, static_cast<double>(below(1001))}}));
      }
    }
    times_.Update();
    values_.Update();
    series_ = TimeSeries(store_, axis_, kCounter, 1, store_.RecordCount());
    extent_ = *axis_.Extent();
  }

  // A range of x inside the extent (or a little beyond it).
  std::pair<double, double> RandomRange(std::mt19937& random) const {
    std::uniform_real_distribution<double> at(extent_.first - 100, extent_.second + 100);
    double a = at(random), b = at(random);
    if (random() % 4 == 0) b = a + (b - a) / 1000;  // zoomed in
    return std::minmax(a, b);
  }

  RecordStore store_;
  RecordTimes times_{store_};
  TimeAxis axis_{times_};
  ValueBlocks values_{store_, kCounter};
  ChartPoints series_;  // every timed point
  std::pair<double, double> extent_;
};

TEST_F(RandomMission, StatisticsOverTimeAgreeWithEveryPoint) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 200; ++trial) {
    const auto [x0, x1] = RandomRange(random);
    StatsCase expected{"points in range", x0, x1, 0, 1e9, -1e9, 0};
    double sum = 0;
    for (std::size_t i = 0; i < series_.x.size(); ++i) {
      if (series_.x[i] < x0 || series_.x[i] > x1) continue;
      ++expected.count;
      expected.min = std::min(expected.min, series_.y[i]);
      expected.max = std::max(expected.max, series_.y[i]);
      sum += series_.y[i];
    }
    expected.mean = expected.count > 0 ? sum / static_cast<double>(expected.count) : 0;
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << x0 << ".." << x1);
    ExpectStats(StatsByTime(values_, axis_, x0, x1), expected);
  }
}

// Thinned or not, each column shows the minimum and maximum of the points in it, every point
// drawn is a real one, and no polyline has more than two points in a column.
TEST_F(RandomMission, TimeBinsKeepEachColumnsExtremes) {
  std::mt19937 random(6);
  std::multiset<std::pair<double, double>> real;
  for (std::size_t i = 0; i < series_.x.size(); ++i) real.insert({series_.x[i], series_.y[i]});
  for (int trial = 0; trial < 200; ++trial) {
    const auto [x0, x1] = RandomRange(random);
    const int columns = std::array{1, 7, 100, 3000}[trial % 4];
    const auto column = [&](double x) {
      return std::min(static_cast<int>((x - x0) * columns / (x1 - x0)), columns - 1);
    };
    std::map<int, std::pair<double, double>> expected, drawn;  // column: min, max
    const auto widen = [](auto& extremes, int c, double y) {
      auto [it, added] = extremes.try_emplace(c, y, y);
      it->second = {std::min(it->second.first, y), std::max(it->second.second, y)};
    };
    for (std::size_t i = 0; i < series_.x.size(); ++i) {
      if (series_.x[i] >= x0 && series_.x[i] <= x1)
        widen(expected, column(series_.x[i]), series_.y[i]);
    }
    const ChartPoints bins = BinByTime(values_, axis_, x0, x1, columns);
    SCOPED_TRACE(testing::Message()
                 << std::setprecision(17) << x0 << ".." << x1 << " in " << columns);
    EXPECT_EQ(bins.left_out, times_.UntimedCount());
    std::map<std::pair<std::size_t, int>, int> per_line_column;
    for (std::size_t i = 0; i < bins.x.size(); ++i) {
      EXPECT_TRUE(real.count({bins.x[i], bins.y[i]})) << i;
      if (bins.x[i] < x0 || bins.x[i] > x1) continue;
      widen(drawn, column(bins.x[i]), bins.y[i]);
      const std::size_t line = static_cast<std::size_t>(
          std::upper_bound(bins.starts.begin(), bins.starts.end(), i) - bins.starts.begin());
      const std::pair<std::size_t, int> key(line, column(bins.x[i]));
      EXPECT_LE(++per_line_column[key], 2) << i;
    }
    EXPECT_EQ(drawn, expected);
  }
}

// A dense view is drawn as each column's band and mean: summed over a column's bands (one per
// polyline crossing it), the counts, extremes and mean are those of the points in the column.
TEST_F(RandomMission, TimeBandsSummariseEachColumn) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 100; ++trial) {
    const auto [x0, x1] = RandomRange(random);
    const int columns = std::array{1, 7, 100, 3000}[trial % 4];
    const auto column = [&](double x) {
      return std::min(static_cast<int>((x - x0) * columns / (x1 - x0)), columns - 1);
    };
    struct Sum {
      std::int64_t count = 0;
      double min = 1e300, max = -1e300, sum = 0;
    };
    std::map<int, Sum> expected, banded;
    for (std::size_t i = 0; i < series_.x.size(); ++i) {
      if (series_.x[i] < x0 || series_.x[i] > x1) continue;
      Sum& s = expected[column(series_.x[i])];
      ++s.count;
      s.min = std::min(s.min, series_.y[i]);
      s.max = std::max(s.max, series_.y[i]);
      s.sum += series_.y[i];
    }
    const ChartPoints bins = BinByTime(values_, axis_, x0, x1, columns);
    SCOPED_TRACE(testing::Message()
                 << std::setprecision(17) << x0 << ".." << x1 << " in " << columns);
    std::size_t polyline = 0;
    for (const ColumnBand& band : bins.bands) {
      EXPECT_GE(band.polyline, polyline);  // bands follow the polylines' order
      polyline = band.polyline;
      EXPECT_LT(band.polyline, bins.starts.size());
      EXPECT_LE(band.min, band.mean);
      EXPECT_LE(band.mean, band.max);
      EXPECT_DOUBLE_EQ(band.half_width, 0.5 * (x1 - x0) / columns);
      Sum& s = banded[column(band.x)];
      s.count += band.count;
      s.min = std::min(s.min, band.min);
      s.max = std::max(s.max, band.max);
      s.sum += band.mean * static_cast<double>(band.count);
    }
    ASSERT_EQ(banded.size(), expected.size());
    for (const auto& [c, e] : expected) {
      const Sum& b = banded[c];
      EXPECT_EQ(b.count, e.count) << "column " << c;
      EXPECT_EQ(b.min, e.min) << "column " << c;
      EXPECT_EQ(b.max, e.max) << "column " << c;
      EXPECT_NEAR(b.sum, e.sum, 1e-6 * std::max(1.0, std::abs(e.sum))) << "column " << c;
    }
  }
}

// Block summaries agree with reading every record, before they are built, once built, and when
// the store has grown past them.
TEST(ValueBlocks, RangesAgreeWithEveryRecord) {
  RecordStore store;
  std::mt19937 random(9);
  const auto append = [&](int records) {
    for (int i = 0; i < records; ++i) {
      AppendValues(store, ValuesWith({{kCounter, static_cast<double>(random() % 50)}}));
    }
  };
  ValueBlocks values(store, kCounter);
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    const std::int64_t count = store.RecordCount();
    for (int trial = 0; trial < 300; ++trial) {
      std::int64_t first = 1 + static_cast<std::int64_t>(random() % count);
      std::int64_t last = 1 + static_cast<std::int64_t>(random() % count);
      if (first > last) std::swap(first, last);
      Extremes expected;
      for (std::int64_t n = first; n <= last; ++n) {
        const double v = store.Value(n, kCounter);
        if (expected.count == 0 || v < expected.min)
          std::tie(expected.min, expected.min_n) = std::tuple(v, n);
        if (expected.count == 0 || v > expected.max)
          std::tie(expected.max, expected.max_n) = std::tuple(v, n);
        ++expected.count;
        expected.sum += v;
      }
      const Extremes e = values.Over(first, last);
      ASSERT_EQ(std::tuple(e.count, e.min, e.min_n, e.max, e.max_n, e.sum),
                std::tuple(expected.count, expected.min, expected.min_n, expected.max,
                           expected.max_n, expected.sum))
          << first << ".." << last;
    }
    EXPECT_EQ(values.Over(5, 4).count, 0);
  };
  append(1000);
  check("no blocks yet");
  values.Update();
  check("built");
  append(333);
  check("grown past the blocks");
  values.Update();
  check("extended");
  store.Reset();
  values.Reset();
  append(70);
  values.Update();
  check("after a reset");
}

}  // namespace
}  // namespace veskar1
