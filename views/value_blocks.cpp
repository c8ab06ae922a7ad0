// Block summaries of a value and range queries over them.
#include "views/value_blocks.h"

#include <algorithm>
#include <array>
#include <limits>

namespace veskar1 {

namespace {

// Folds one value (at record n) or one summary into e, keeping the first record of each extreme.
void Fold(Extremes& e, std::int64_t count, double min, std::int64_t min_n, double max,
          std::int64_t max_n, double sum) {
  if (e.count == 0 || min < e.min) {
    e.min = min;
    e.min_n = min_n;
  }
  if (e.count == 0 || max > e.max) {
    e.max = max;
    e.max_n = max_n;
  }
  e.count += count;
  e.sum += sum;
}

}  // namespace

void Merge(Extremes& into, const Extremes& later) {
  if (later.count > 0) {
    Fold(into, later.count, later.min, later.min_n, later.max, later.max_n, later.sum);
  }
}

void ValueBlocks::AddRecords(Extremes& e, std::int64_t first, std::int64_t last) const {
  std::array<double, kBlock> values;
  store_.ValueColumn(index_, first, last, values.data());
  for (std::int64_t n = first; n <= last; ++n) {
    const double v = values[static_cast<std::size_t>(n - first)];
    Fold(e, 1, v, n, v, n, v);
  }
}

void ValueBlocks::Update() {
  const auto whole = static_cast<std::size_t>(store_.RecordCount() >> kBlockBits);
  while (blocks_.size() < whole) {
    const std::int64_t first = static_cast<std::int64_t>(blocks_.size()) * kBlock + 1;
    std::array<double, kBlock> values;
    store_.ValueColumn(index_, first, first + kBlock - 1, values.data());
    Extremes e;  // in record order, as every other sum here is taken
    for (std::int64_t k = 0; k < kBlock; ++k) {
      const double v = values[static_cast<std::size_t>(k)];
      Fold(e, 1, v, first + k, v, first + k, v);
    }
    std::uint16_t quarter_min_at = 0, quarter_max_at = 0;
    for (int q = 0; q < kBlock / kQuarter; ++q) {
      int min_at = 0, max_at = 0;
      const double* quarter = values.data() + q * kQuarter;
      for (int k = 1; k < kQuarter; ++k) {
        if (quarter[k] < quarter[min_at]) min_at = k;
        if (quarter[k] > quarter[max_at]) max_at = k;
      }
      quarter_min_at |= static_cast<std::uint16_t>(min_at << (4 * q));
      quarter_max_at |= static_cast<std::uint16_t>(max_at << (4 * q));
    }
    blocks_.push_back({e.min, e.max, e.sum, static_cast<std::uint8_t>(e.min_n - first),
                       static_cast<std::uint8_t>(e.max_n - first), quarter_min_at,
                       quarter_max_at});
  }
}

Extremes ValueBlocks::Over(std::int64_t first, std::int64_t last) const {
  Extremes e;
  for (std::int64_t n = first; n <= last;) {
    const std::int64_t b = (n - 1) >> kBlockBits;
    const std::int64_t block_first = b * kBlock + 1;
    const std::int64_t block_last = block_first + kBlock - 1;
    if (n == block_first && block_last <= last && b < static_cast<std::int64_t>(blocks_.size())) {
      const Block& s = blocks_[static_cast<std::size_t>(b)];
      Fold(e, kBlock, s.min, block_first + s.min_at, s.max, block_first + s.max_at, s.sum);
    } else {
      AddRecords(e, n, std::min(last, block_last));
    }
    n = std::min(last, block_last) + 1;
  }
  return e;
}

void ValueBlocks::AddQuarter(Extremes& e, const Block& s, std::int64_t quarter_first, int q) const {
  const std::int64_t min_n = quarter_first + ((s.quarter_min_at >> (4 * q)) & (kQuarter - 1));
  const std::int64_t max_n = quarter_first + ((s.quarter_max_at >> (4 * q)) & (kQuarter - 1));
  Fold(e, kQuarter, store_.Value(min_n, index_), min_n, store_.Value(max_n, index_), max_n, 0);
}

void ValueBlocks::AddPartOfBlock(Extremes& e, std::int64_t b, std::int64_t first,
                                 std::int64_t last) const {
  if (b >= static_cast<std::int64_t>(blocks_.size())) {
    AddRecords(e, first, last);
    return;
  }
  const Block& s = blocks_[static_cast<std::size_t>(b)];
  const std::int64_t block_first = b * kBlock + 1;
  for (std::int64_t n = first; n <= last;) {
    const int q = static_cast<int>((n - block_first) >> kQuarterBits);
    const std::int64_t quarter_first = block_first + q * kQuarter;
    const std::int64_t to = std::min(last, quarter_first + kQuarter - 1);
    if (n == quarter_first && to == quarter_first + kQuarter - 1) {
      AddQuarter(e, s, quarter_first, q);
    } else {
      AddRecords(e, n, to);
    }
    n = to + 1;
  }
}

Extremes ValueBlocks::ExtremesOver(std::int64_t first, std::int64_t last) const {
  Extremes e;
  for (std::int64_t n = first; n <= last;) {
    const std::int64_t b = (n - 1) >> kBlockBits;
    const std::int64_t block_first = b * kBlock + 1;
    const std::int64_t to = std::min(last, block_first + kBlock - 1);
    if (b < static_cast<std::int64_t>(blocks_.size())) {
      // The block's first minimum and maximum, if in n..to, are those of n..to: nothing in the
      // block is lower or higher, and nothing before them in the block equals them.
      const Block& s = blocks_[static_cast<std::size_t>(b)];
      const std::int64_t min_n = block_first + s.min_at, max_n = block_first + s.max_at;
      if (min_n >= n && min_n <= to && max_n >= n && max_n <= to) {
        Fold(e, to - n + 1, s.min, min_n, s.max, max_n, 0);
        n = to + 1;
        continue;
      }
    }
    AddPartOfBlock(e, b, n, to);
    n = to + 1;
  }
  e.sum = std::numeric_limits<double>::quiet_NaN();
  return e;
}

}  // namespace veskar1
