// The scatter grid and the orbit's quantities per run of records.
#include "views/scatter_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <thread>

namespace veskar1 {

namespace {

constexpr double kMsPerSecond = 1000;
// Values are decoded this many at a time: large enough for one pass, small enough for the cache.
constexpr std::int64_t kChunk = 4096;
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

}  // namespace

const std::vector<float>& RunOrbit::Of(OrbitQuantity q) const {
  switch (q) {
    case OrbitQuantity::kSunlit:
      return sunlit;
    case OrbitQuantity::kElevation:
      return elevation;
    case OrbitQuantity::kLatitude:
      break;
  }
  return latitude;
}

void RunOrbit::Append(const OrbitInputs& inputs, std::span<const std::int64_t> times_ms) {
  OrbitTracker tracker(inputs);
  for (std::int64_t t : times_ms) {
    std::optional<OrbitPoint> point;
    if (t != RecordTimes::kNoTime) point = tracker.At(static_cast<double>(t) / kMsPerSecond);
    sunlit.push_back(point ? static_cast<float>(point->sunlit) : kNone);
    latitude.push_back(point ? static_cast<float>(point->sub_point.latitude_deg) : kNone);
    elevation.push_back(point && point->look ? static_cast<float>(point->look->elevation_deg)
                                             : kNone);
  }
}

std::optional<std::pair<double, double>> ColumnExtent(const std::vector<float>& column) {
  std::optional<std::pair<double, double>> extent;
  for (float v : column) {
    if (!std::isfinite(v)) continue;
    if (!extent) extent.emplace(v, v);
    extent->first = std::min<double>(extent->first, v);
    extent->second = std::max<double>(extent->second, v);
  }
  return extent;
}

std::optional<std::size_t> ScatterGrid::CellAt(double x, double y) const {
  const ScatterGeometry& g = geometry;
  if (!(x >= g.x0 && x <= g.x1 && y >= g.y0 && y <= g.y1) || g.x1 <= g.x0 || g.y1 <= g.y0) {
    return std::nullopt;
  }
  // The same arithmetic as BinScatter's, so that a point's cell is found where it was put.
  const double x_scale = g.columns / (g.x1 - g.x0), y_scale = g.rows / (g.y1 - g.y0);
  const int column = std::min(static_cast<int>((x - g.x0) * x_scale), g.columns - 1);
  const int row = std::min(static_cast<int>((y - g.y0) * y_scale), g.rows - 1);
  return static_cast<std::size_t>(row) * static_cast<std::size_t>(g.columns) +
         static_cast<std::size_t>(column);
}

namespace {

// The cells of records from..to, as BinScatter bins them, into cells of grid (sized already).
void BinRecords(const RecordStore& store, const RecordTimes& times, std::int64_t from,
                std::int64_t to, int y, const ScatterX& x, ScatterGrid& grid) {
  const ScatterGeometry& g = grid.geometry;
  // As CellAt finds them.
  const double x_scale = g.columns / (g.x1 - g.x0), y_scale = g.rows / (g.y1 - g.y0);
  const auto runs = times.Runs();
  std::size_t run = times.RunOf(from);
  std::array<double, kChunk> ys, xs;
  for (std::int64_t chunk = from; chunk <= to; chunk += kChunk) {
    const std::int64_t last = std::min(to, chunk + kChunk - 1);
    store.ValueColumn(y, chunk, last, ys.data());
    if (x.per_run == nullptr) store.ValueColumn(x.value, chunk, last, xs.data());
    for (std::int64_t n = chunk; n <= last; ++n) {
      while (run + 1 < runs.size() && runs[run + 1].first <= n) ++run;
      const std::size_t k = static_cast<std::size_t>(n - chunk);
      // A run the orbit's column has yet to reach has no x.
      const double xv = x.per_run == nullptr      ? xs[k]
                        : run < x.per_run->size() ? static_cast<double>((*x.per_run)[run])
                                                  : std::numeric_limits<double>::quiet_NaN();
      const double yv = ys[k];
      // NaN fails both comparisons: left out with the points outside.
      if (!(xv >= g.x0 && xv <= g.x1 && yv >= g.y0 && yv <= g.y1)) continue;
      const int column = std::min(static_cast<int>((xv - g.x0) * x_scale), g.columns - 1);
      const int row = std::min(static_cast<int>((yv - g.y0) * y_scale), g.rows - 1);
      const std::size_t cell = static_cast<std::size_t>(row) * static_cast<std::size_t>(g.columns) +
                               static_cast<std::size_t>(column);
      const std::int64_t t = runs[run].time;  // kNoTime is below every time
      if (t >= grid.time_ms[cell]) {
        grid.time_ms[cell] = t;
        grid.record[cell] = n;
      }
      ++grid.points;
    }
  }
}

// later's cells (of records after earlier's) taken into earlier's, as one pass would have.
void MergeLater(ScatterGrid& earlier, const ScatterGrid& later) {
  for (std::size_t cell = 0; cell < earlier.record.size(); ++cell) {
    if (later.record[cell] != 0 && later.time_ms[cell] >= earlier.time_ms[cell]) {
      earlier.time_ms[cell] = later.time_ms[cell];
      earlier.record[cell] = later.record[cell];
    }
  }
  earlier.points += later.points;
}

}  // namespace

ScatterGrid BinScatter(const RecordStore& store, const RecordTimes& times, std::int64_t count,
                       int y, const ScatterX& x, const ScatterGeometry& geometry,
                       std::int64_t two_threads_from) {
  ScatterGrid grid;
  grid.geometry = geometry;
  ScatterGeometry& g = grid.geometry;
  g.columns = std::max(g.columns, 1);
  g.rows = std::max(g.rows, 1);
  const std::size_t cells = static_cast<std::size_t>(g.columns) * static_cast<std::size_t>(g.rows);
  grid.record.assign(cells, 0);
  grid.time_ms.assign(cells, RecordTimes::kNoTime);
  count = std::min({count, times.Count(), store.RecordCount()});
  if (count <= 0 || !(g.x1 > g.x0) || !(g.y1 > g.y0)) return grid;
  if (count < two_threads_from || std::thread::hardware_concurrency() < 2) {
    BinRecords(store, times, 1, count, y, x, grid);
    return grid;
  }
  // The later half on a thread of its own: the reads are all const.
  const std::int64_t half = count / 2;
  ScatterGrid later = grid;
  std::thread second([&] { BinRecords(store, times, half + 1, count, y, x, later); });
  BinRecords(store, times, 1, half, y, x, grid);
  second.join();
  MergeLater(grid, later);
  return grid;
}

}  // namespace veskar1
