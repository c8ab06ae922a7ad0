// A value against another quantity, binned in one pass or in two halves on two threads: which
// record a pixel cell keeps (the latest in time, the
// later in record order among equals, a timed one over one without a time), which records are
// left out (outside the ranges, no number, a run the orbit column has yet to reach), and a
// point's cell found where it was put at a cell's edge.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_support.h"
#include "views/scatter_view.h"

namespace veskar1 {
namespace {

using testing_support::AppendValues;
using testing_support::PrintTo;
using testing_support::ValuesWith;

constexpr int kX = 37, kY = 16;  // signed whole numbers, a reading in volts

// A record: its timestamp text ("" keeps the one before, "-" one without a usable time) and
// the values of x and y.
struct Rec {
  const char* timestamp;
  double x, y;
};

struct ScatterCase {
  const char* name;
  std::vector<Rec> records;
  std::vector<float> per_run;  // empty: x is value kX
  // Per cell of a 2 x 2 grid over 0..10 both ways (row 0 low y): the record kept.
  std::vector<std::int64_t> kept;
  std::int64_t points;
};

TEST(ScatterViewTest, CellsKeepTheLatestRecord) {
  const char* t1 = "2024-05-01 10:00:00.000 UTC";
  const char* t2 = "2024-05-01 10:01:00.000 UTC";
  const std::vector<ScatterCase> cases = {
      {"later time wins over record order",
       {{t2, 1, 1}, {t1, 2, 2}}, {}, {1, 0, 0, 0}, 2},
      {"equal times: the later record",
       {{t1, 1, 1}, {"", 2, 2}, {"", 3, 3}}, {}, {3, 0, 0, 0}, 3},
      {"a timed record over an untimed later one",
       {{t1, 1, 1}, {"-", 2, 2}}, {}, {1, 0, 0, 0}, 2},
      {"untimed alone still shows",
       {{"-", 8, 8}}, {}, {0, 0, 0, 1}, 1},
      {"outside the ranges left out",
       {{t1, -1, 5}, {"", 5, 11}, {"", 10, 10}}, {}, {0, 0, 0, 3}, 1},
      {"each corner its cell",
       {{t1, 1, 1}, {"", 9, 1}, {"", 1, 9}, {"", 9, 9}}, {}, {1, 2, 3, 4}, 4},
      {"x from the runs' column; a run past it left out",
       {{t1, 0, 1}, {"", 0, 9}, {t2, 0, 9}}, {7.0f}, {0, 1, 0, 2}, 2},
      {"a run without an orbit point left out",
       {{t1, 0, 1}, {t2, 0, 9}}, {std::numeric_limits<float>::quiet_NaN(), 2.0f}, {0, 0, 2, 0}, 1},
  };
  for (const ScatterCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordStore store;
    for (const Rec& r : c.records) {
      if (std::string(r.timestamp) == "-") {
        store.SetTimestamp("no time here");
      } else if (*r.timestamp != '\0') {
        store.SetTimestamp(r.timestamp);
      }
      AppendValues(store, ValuesWith({{kX, r.x}, {kY, r.y}}));
    }
    RecordTimes times(store);
    times.Update();
    ScatterX x;
    if (c.per_run.empty()) {
      x.value = kX;
    } else {
      x.per_run = &c.per_run;
    }
    // In one pass, and in two halves on two threads (split even inside a run of one time).
    for (const std::int64_t two_threads_from : {kRecordsForTwoThreads, std::int64_t{1}}) {
      SCOPED_TRACE(two_threads_from);
      const ScatterGrid grid = BinScatter(store, times, store.RecordCount(), kY, x,
                                          {0, 10, 0, 10, 2, 2}, two_threads_from);
      EXPECT_EQ(grid.record, c.kept);
      EXPECT_EQ(grid.points, c.points);
    }
  }
}

// On a cell's edge, where a scale computed once and a division each time can differ by a row,
// the point is found in the cell it was put in.
TEST(ScatterViewTest, CellAtAgreesWithBinningOnEdges) {
  RecordStore store;
  store.SetTimestamp("2024-05-01 10:00:00.000 UTC");
  std::vector<double> ys;
  for (int y = 7082; y <= 7718; y += 2) {
    ys.push_back(y);
    AppendValues(store, ValuesWith({{kX, 1}, {kY, static_cast<double>(y)}}));
  }
  RecordTimes times(store);
  times.Update();
  const ScatterGrid grid = BinScatter(store, times, store.RecordCount(), kY, ScatterX{kX},
                                      {0, 2, 7082, 7718, 1, 230});
  std::int64_t kept = 0;
  for (std::size_t cell = 0; cell < grid.record.size(); ++cell) {
    const std::int64_t n = grid.record[cell];
    if (n == 0) continue;
    ++kept;
    EXPECT_EQ(grid.CellAt(1, ys[static_cast<std::size_t>(n - 1)]), cell) << ys[n - 1];
  }
  EXPECT_GT(kept, 200);
}

}  // namespace
}  // namespace veskar1
