// The chart's points on the record axis, as the chart draws every value: one point per record
// while they fit, then per pixel column the minimum and maximum (a line) or the bars' reach from
// zero; and the records that carry the axis labels.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "test_support.h"
#include "views/axis_labels.h"
#include "views/series_view.h"

namespace veskar1 {
namespace {

using testing_support::AppendValues;
using testing_support::PrintTo;
using testing_support::ValuesWith;

constexpr int kSigned = 37;  // a value read as a signed number, scale 1: any whole number fits

void Fill(RecordStore& store, const std::vector<double>& column) {
  for (double v : column) AppendValues(store, ValuesWith({{kSigned, v}}));
}

struct BinCase {
  const char* name;
  std::vector<double> column;
  int columns;
  ChartForm form;
  std::vector<double> x, y;
};
using RecordBins = testing::TestWithParam<BinCase>;

const BinCase kBinCases[] = {
    {"FewerRecordsThanColumnsGiveEveryRecord", {1, 2, 3, 4, 5, 6}, 10, ChartForm::kLine,
     {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
    {"LineKeepsMinAndMaxAtTheirRecordsInOrder", {1, 5, 9, 2, 3, 8}, 3, ChartForm::kLine,
     {1, 2, 3, 4, 5, 6}, {1, 5, 9, 2, 3, 8}},
    {"ABinOfEqualValuesGivesOnePoint", {4, 4, 4, 4}, 2, ChartForm::kLine, {1, 3}, {4, 4}},
    {"BarsReachFromZeroToTheLargest", {5, 1, 9, 2}, 2, ChartForm::kBars, {1.5, 3.5}, {5, 9}},
    {"BarsKeepANegativeDipToo", {5, -7, 9, 2}, 2, ChartForm::kBars, {1.5, 1.5, 3.5}, {5, -7, 9}},
    {"BarsOfOnlyNegativeValuesReachDown", {-5, -7, -1, -2}, 2, ChartForm::kBars, {1.5, 3.5},
     {-7, -2}},
    {"BinsAlignOnMultiplesAndTheLastIsShort", {1, 2, 3, 4, 5}, 2, ChartForm::kBars, {2, 4.5},
     {3, 5}},
    {"FewRecordsAsBarsAreTheValues", {3, -1, 2}, 10, ChartForm::kBars, {1, 2, 3}, {3, -1, 2}},
};

TEST_P(RecordBins, ThinToTwoPointsAColumn) {
  const BinCase& c = GetParam();
  RecordStore store;
  Fill(store, c.column);
  ValueBlocks values(store, kSigned);
  values.Update();
  const auto count = static_cast<std::int64_t>(c.column.size());
  const ChartPoints points =
      BinByRecord(values, count, 0.5, static_cast<double>(count) + 0.5, c.columns, c.form);
  EXPECT_EQ(points.x, c.x);
  EXPECT_EQ(points.y, c.y);
  EXPECT_EQ(points.starts, std::vector<std::size_t>{0});
}
INSTANTIATE_TEST_SUITE_P(Chart, RecordBins, testing::ValuesIn(kBinCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordBinsRange, TakesANeighbourEachSideAndNothingOutside) {
  std::vector<double> column(100);
  std::iota(column.begin(), column.end(), 1.0);
  RecordStore store;
  Fill(store, column);
  ValueBlocks values(store, kSigned);
  ChartPoints points = BinByRecord(values, 100, 10.2, 20.7, 1000, ChartForm::kLine);
  EXPECT_EQ(points.x.front(), 10.0);
  EXPECT_EQ(points.x.back(), 21.0);
  // Only the records the chart has read count, whatever the store holds since.
  points = BinByRecord(values, 50, 0.5, 100.5, 1000, ChartForm::kLine);
  EXPECT_EQ(points.x.back(), 50.0);
  EXPECT_TRUE(BinByRecord(values, 100, 0.5, 100.5, 0, ChartForm::kLine).x.empty());
  EXPECT_TRUE(BinByRecord(values, 100, 60.5, 40.5, 10, ChartForm::kLine).x.empty());
  const RecordStore empty;
  EXPECT_TRUE(BinByRecord(ValueBlocks(empty, kSigned), 0, 0, 1, 100, ChartForm::kBars).x.empty());
}

// Each bin's minimum and maximum, read through the block summaries, are those a direct count over
// the same bins finds, at their first records: ranges that start and end inside blocks and bins
// that span many blocks.
TEST(RecordBinsRange, BlockSummariesAgreeWithEveryRecord) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> value(-1000, 1000);
  constexpr int kRecords = 10'000;
  std::vector<double> column;
  for (int n = 1; n <= kRecords; ++n) column.push_back(value(random));
  RecordStore store;
  Fill(store, column);
  ValueBlocks values(store, kSigned);
  values.Update();
  for (const auto& [low, high, columns] :
       {std::tuple{0.5, kRecords + 0.5, 37}, {199.6, 9000.2, 700}, {500.5, 600.5, 100},
        {0.5, kRecords + 0.5, 1}}) {
    SCOPED_TRACE(testing::Message() << low << ".." << high << " in " << columns);
    const ChartPoints points = BinByRecord(values, kRecords, low, high, columns, ChartForm::kLine);
    ASSERT_GT(points.bin_rows, 1);
    const auto size = static_cast<std::int64_t>(points.bin_rows);
    std::vector<double> expected_x;
    for (std::size_t i = 0; i < points.x.size(); ++i) {
      const auto n = static_cast<std::int64_t>(points.x[i]);
      EXPECT_EQ(points.y[i], column[static_cast<std::size_t>(n - 1)]);
    }
    // The bins from the one holding the first point to the one holding the last.
    const std::int64_t first_bin = (static_cast<std::int64_t>(points.x.front()) - 1) / size;
    const std::int64_t last_bin = (static_cast<std::int64_t>(points.x.back()) - 1) / size;
    for (std::int64_t b = first_bin; b <= last_bin; ++b) {
      std::int64_t min_n = 0, max_n = 0;
      for (std::int64_t n = b * size + 1; n <= std::min<std::int64_t>(kRecords, (b + 1) * size);
           ++n) {
        const double v = column[static_cast<std::size_t>(n - 1)];
        if (min_n == 0 || v < column[static_cast<std::size_t>(min_n - 1)]) min_n = n;
        if (max_n == 0 || v > column[static_cast<std::size_t>(max_n - 1)]) max_n = n;
      }
      expected_x.push_back(static_cast<double>(std::min(min_n, max_n)));
      if (min_n != max_n) expected_x.push_back(static_cast<double>(std::max(min_n, max_n)));
    }
    EXPECT_EQ(points.x, expected_x);
    EXPECT_LE(points.x.size(), 2 * static_cast<std::size_t>(columns) + 4);
  }
}

// Each bin's band holds the count, extremes and mean of its records at the bin's centre, so a
// dense value is drawn as its band with the mean through it.
TEST(RecordBinsRange, BandsHoldEachBinsExtremesAndMean) {
  std::mt19937 random(4);
  std::uniform_int_distribution<int> value(-1000, 1000);
  constexpr int kRecords = 5'000;
  std::vector<double> column;
  for (int n = 1; n <= kRecords; ++n) column.push_back(value(random));
  RecordStore store;
  Fill(store, column);
  ValueBlocks values(store, kSigned);
  values.Update();
  for (const auto& [low, high, columns] :
       {std::tuple{0.5, kRecords + 0.5, 37}, {199.6, 4000.2, 700}, {0.5, kRecords + 0.5, 1}}) {
    SCOPED_TRACE(testing::Message() << low << ".." << high << " in " << columns);
    const ChartPoints points = BinByRecord(values, kRecords, low, high, columns, ChartForm::kLine);
    const auto size = static_cast<std::int64_t>(points.bin_rows);
    ASSERT_FALSE(points.bands.empty());
    EXPECT_TRUE(Dense(points, columns));
    std::int64_t expected_first =
        (static_cast<std::int64_t>(points.x.front()) - 1) / size * size + 1;
    for (const ColumnBand& band : points.bands) {
      const std::int64_t first = expected_first;
      const std::int64_t last = std::min<std::int64_t>(kRecords, first + size - 1);
      expected_first = last + 1;
      double min = 1e300, max = -1e300, sum = 0;
      for (std::int64_t n = first; n <= last; ++n) {
        const double v = column[static_cast<std::size_t>(n - 1)];
        min = std::min(min, v);
        max = std::max(max, v);
        sum += v;
      }
      EXPECT_EQ(band.x, 0.5 * static_cast<double>(first + last));
      EXPECT_EQ(band.x - band.half_width, static_cast<double>(first) - 0.5);  // as a bar's edges
      EXPECT_EQ(band.x + band.half_width, static_cast<double>(last) + 0.5);
      EXPECT_EQ(band.count, last - first + 1);
      EXPECT_EQ(band.min, min);
      EXPECT_EQ(band.max, max);
      EXPECT_DOUBLE_EQ(band.mean, sum / static_cast<double>(last - first + 1));
      EXPECT_EQ(band.polyline, 0u);
    }
  }
  // Every record a point: no bands, not dense.
  const ChartPoints few = BinByRecord(values, kRecords, 0.5, 100.5, 1000, ChartForm::kLine);
  EXPECT_TRUE(few.bands.empty());
  EXPECT_FALSE(Dense(few, 1000));
  // Two records a column: a line through each minimum and maximum draws them all.
  const ChartPoints two = BinByRecord(values, kRecords, 0.5, 199.5, 100, ChartForm::kLine);
  EXPECT_EQ(two.bands.size(), 100u);
  EXPECT_FALSE(Dense(two, 100));
  EXPECT_TRUE(Dense(BinByRecord(values, kRecords, 0.5, 301.5, 100, ChartForm::kLine), 100));
}

struct LabelCase {
  const char* name;
  double low, high;
  std::int64_t count;
  std::int64_t first;
  std::size_t labels;
};
using AxisLabels = testing::TestWithParam<LabelCase>;

const LabelCase kLabelCases[] = {
    {"FewRecordsAll", 0.5, 7.5, 7, 1, 7},
    {"TwentyAll", 0.5, 20.5, 20, 1, 20},
    {"TwentyOneEverySecond", 0.5, 21.5, 21, 2, 10},
    {"AMillion", 0.5, 1e6 + 0.5, 1000000, 100000, 10},
    {"ZoomedWindow", 1234.3, 1777.9, 1000000, 1242, 10},
    {"RangePastTheEnd", 0.5, 50.5, 3, 1, 3},
    {"Empty", 0.5, 1.5, 0, 0, 0},
};

TEST_P(AxisLabels, TenToTwentyAtMultiples) {
  const LabelCase& c = GetParam();
  const std::vector<std::int64_t> rows = LabelRows(c.low, c.high, c.count);
  EXPECT_EQ(rows.size(), c.labels);
  if (!rows.empty()) {
    EXPECT_EQ(rows.front(), c.first);
  }
}
INSTANTIATE_TEST_SUITE_P(Chart, AxisLabels, testing::ValuesIn(kLabelCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar1
