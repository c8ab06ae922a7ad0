// A value plotted against another quantity, free of Qt: every record a point (x = the quantity,
// y = the value), binned to a grid of pixel cells by one pass over the records, each cell keeping
// the latest record's time (its colour) and that record (for a click); and the orbit's quantities
// of the records, computed once per run of record times (a run shares one timestamp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "decoder/record_store.h"
#include "orbit/record_orbit.h"
#include "views/record_time.h"
#include "views/value_blocks.h"

namespace veskar1 {

// The orbit's quantities a value can be plotted against.
enum class OrbitQuantity { kSunlit, kElevation, kLatitude };
inline constexpr int kOrbitQuantityCount = 3;

// The orbit's quantities at the times of runs of records, NaN where a run has no time, the orbit
// none (decayed, no elements there) or, for the elevation, the station no place.
struct RunOrbit {
  std::vector<float> sunlit, elevation, latitude;

  const std::vector<float>& Of(OrbitQuantity q) const;
  std::size_t Size() const { return sunlit.size(); }
  // Adds the quantities of runs timed times_ms (RecordTimes::kNoTime: none).
  void Append(const OrbitInputs& inputs, std::span<const std::int64_t> times_ms);
};

// The smallest and largest finite number of a column, or none.
std::optional<std::pair<double, double>> ColumnExtent(const std::vector<float>& column);

// Where x comes from: value `value` of the store, or a column with one number per run of the
// record times.
struct ScatterX {
  int value = -1;
  const std::vector<float>* per_run = nullptr;
};

// The plot's pixel cells: columns over x0..x1, rows over y0..y1 (row 0 at y0).
struct ScatterGeometry {
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  int columns = 1, rows = 1;
};

struct ScatterGrid {
  ScatterGeometry geometry;
  // Per cell, row by row: the record shown (0: none) and its time, ms since 1970
  // (RecordTimes::kNoTime when it has none; a timed record wins over an untimed one).
  std::vector<std::int64_t> record;
  std::vector<std::int64_t> time_ms;
  std::int64_t points = 0;  // records in the grid
  // The cell of (x, y), or none outside.
  std::optional<std::size_t> CellAt(double x, double y) const;
};

// From this many records BinScatter bins the two halves on two threads, where there are two cores.
inline constexpr std::int64_t kRecordsForTwoThreads = 1'000'000;

// Records 1..count (taken in by times) of value y against x, binned to geometry's cells: of the
// records in a cell, the one with the latest time (the last in record order among equals).
// Records whose x or y is not a finite number are left out.
// Binned on two threads from two_threads_from records.
ScatterGrid BinScatter(const RecordStore& store, const RecordTimes& times, std::int64_t count,
                       int y, const ScatterX& x, const ScatterGeometry& geometry,
                       std::int64_t two_threads_from = kRecordsForTwoThreads);

}  // namespace veskar1
