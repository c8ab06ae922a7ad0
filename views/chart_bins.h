// Reducing a value column to what a chart of a given pixel width can show: one minimum and one
// maximum per pixel column when there are more records than columns, so that every record still
// leaves its mark; and the records that carry the axis labels. Plain C++, no Qt.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "views/value_blocks.h"

namespace veskar1::window {

// Chart points; keys are record numbers (bins use their centre).
struct ChartPoints {
  std::vector<double> keys;
  std::vector<double> values;
  double bin_rows = 1;  // records per point column: 1 when not binned
  void Clear() {
    keys.clear();
    values.clear();
    bin_rows = 1;
  }
};

enum class ChartForm { kBars, kLine };

// The points for records whose numbers lie in [low_key, high_key] (plus one neighbour on each side,
// so a line runs on to the edge). column[n - 1] is the value of record n. With more records than
// pixel_columns, records are binned in runs aligned on multiples of the bin size (so panning does
// not shift bin borders); a line gets each bin's minimum and maximum in the order they occur, bars
// get a bar from 0 to the bin's largest value and, when negative values occur, another down to its
// smallest.
void BinColumn(std::span<const double> column, double low_key, double high_key, int pixel_columns,
               ChartForm form, ChartPoints& out);

// The same points as BinColumn over records 1..count of the value that blocks summarise, read from
// the block summaries (and the store for the records of small ranges and partial blocks), so that
// no copy of the column is needed.
void BinBlocks(const ValueBlocks& blocks, std::int64_t count, double low_key, double high_key,
               int pixel_columns, ChartForm form, ChartPoints& out);

// The record numbers that carry axis labels in [low_key, high_key] among records 1..count: every
// record when at most kAllLabelsRows are visible, otherwise the multiples of a step chosen so that
// 10 to 20 labels show; labels at multiples stay put while panning.
inline constexpr int kAllLabelsRows = 20;
inline constexpr int kMinLabels = 10;
std::vector<std::int64_t> LabelRows(double low_key, double high_key, std::int64_t count);

}  // namespace veskar1::window
