// Minimum, maximum and sum of one value over blocks of 64 records, so that the chart and its
// statistics over millions of records read a few thousand summaries instead of every record.
#pragma once

#include <cstdint>
#include <vector>

#include "decoder/record_store.h"

namespace veskar1 {

// The extremes of a value over a range of records; min_n and max_n are the first records that
// hold them. count is 0 (and the rest meaningless) for an empty range.
struct Extremes {
  std::int64_t count = 0;
  double min = 0, max = 0, sum = 0;
  std::int64_t min_n = 0, max_n = 0;
};

// Folds the extremes of a later range into those of an earlier one (each extreme stays with its
// first record).
void Merge(Extremes& into, const Extremes& later);

// Summaries of value `index` over whole blocks of published records, built on first use and
// extended by Update() as the store grows; a store that was Reset needs Reset() here. Records
// past the last whole block are read directly. 32 bytes a block: 5 MB for 10M records.
class ValueBlocks {
 public:
  static constexpr int kBlockBits = 6;
  static constexpr std::int64_t kBlock = std::int64_t{1} << kBlockBits;

  ValueBlocks(const RecordStore& store, int index) : store_(store), index_(index) {}

  // Takes in the whole blocks published since the last call: of records 1..published, or of every
  // record the store has published.
  void Update(std::int64_t published);
  void Update() { Update(store_.RecordCount()); }
  void Reset() { blocks_.clear(); }

  // Over records first..last (1 <= first, last <= the store's count; empty when first > last).
  Extremes Over(std::int64_t first, std::int64_t last) const;

  const RecordStore& store() const { return store_; }
  int index() const { return index_; }
  // Records summarised in whole blocks: 1..Summarised().
  std::int64_t Summarised() const { return static_cast<std::int64_t>(blocks_.size()) * kBlock; }

 private:
  struct Block {
    double min, max, sum;
    std::uint8_t min_at, max_at;  // offsets in the block of the first minimum and maximum
  };
  void AddRecords(Extremes& e, std::int64_t first, std::int64_t last) const;

  const RecordStore& store_;
  int index_;
  std::vector<Block> blocks_;  // block b holds records b * kBlock + 1 .. (b + 1) * kBlock
};

}  // namespace veskar1
