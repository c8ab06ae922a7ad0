// Block summaries of a value and range queries over them.
#include "views/value_blocks.h"

#include <algorithm>
#include <array>

namespace veskar1 {

namespace {

// Folds one value (at record n) or one summary into e, keeping the first record of each extreme.
void Fold(Extremes& e, std::int64_t count, double min, std::int64_t min_n, double max,
          std::int64_t max_n, double sum) {
  // The first fold takes its values whatever they are, because count 0 marks the fields as
  // meaningless. After that the strict comparisons leave a tie with the record already held, so
  // folding in record order keeps the first record of each extreme.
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
  // An empty later range carries meaningless min and max, so it is skipped to keep them out of
  // into.
  if (later.count > 0) {
    Fold(into, later.count, later.min, later.min_n, later.max, later.max_n, later.sum);
  }
}

void ValueBlocks::AddRecords(Extremes& e, std::int64_t first, std::int64_t last) const {
  // The buffer holds one block, so first..last must span at most kBlock records. Over clips each
  // read to its block's end, and Update reads exactly one block.
  std::array<double, kBlock> values;
  store_.ValueColumn(index_, first, last, values.data());
  for (std::int64_t n = first; n <= last; ++n) {
    const double v = values[static_cast<std::size_t>(n - first)];
    Fold(e, 1, v, n, v, n, v);
  }
}

void ValueBlocks::Update(std::int64_t published) {
  published = std::min(published, store_.RecordCount());
  // Only whole blocks are summarised. For published 130, whole is 2 (records 1..128), and records
  // 129..130 are left for Over to read directly.
  const auto whole = static_cast<std::size_t>(published >> kBlockBits);
  while (blocks_.size() < whole) {
    const std::int64_t first = static_cast<std::int64_t>(blocks_.size()) * kBlock + 1;
    Extremes e;
    AddRecords(e, first, first + kBlock - 1);
    // Offsets fit in a byte because a block holds 64 records, at offsets 0..63.
    blocks_.push_back({e.min, e.max, e.sum, static_cast<std::uint8_t>(e.min_n - first),
                       static_cast<std::uint8_t>(e.max_n - first)});
  }
}

Extremes ValueBlocks::Over(std::int64_t first, std::int64_t last) const {
  Extremes e;
  for (std::int64_t n = first; n <= last;) {
    const std::int64_t b = (n - 1) >> kBlockBits;
    const std::int64_t block_first = b * kBlock + 1;
    const std::int64_t block_last = block_first + kBlock - 1;
    // A summary is used only when n begins its block, the range covers the whole block and that
    // block is already built. For first 10, last 200 with three blocks built: 10..64 are read,
    // then 65..128 and 129..192 come from summaries, then 193..200 are read.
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

}  // namespace veskar1
