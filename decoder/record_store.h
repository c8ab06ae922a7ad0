// The record store: every decoded telemetry record of the current load, numbered from 1 in the
// order the frames occur in the logs. Records live in fixed-size chunks so that appending never
// moves (or copies) the ones already read, and a record's timestamp is an index into a table of
// distinct timestamp texts, since one timestamp frame usually covers many telemetry frames.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "decoder/catalogue.h"

namespace veskar1 {

using Values = std::array<double, kValueCount>;

struct TelemetryRecord {
  Values Value;                // engineering values by value index
  std::uint32_t timestamp_id;  // index into the store's timestamp table; 0 is the empty text
};

class RecordStore {
 public:
  RecordStore();
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Empties the store: nothing of an earlier load remains visible.
  void Reset();

  std::int64_t RecordCount() const { return count_; }

  // Record n, 1 <= n <= RecordCount().
  const TelemetryRecord& Record(std::int64_t n) const {
    const auto i = static_cast<std::uint64_t>(n - 1);
    return chunks_[i >> kChunkBits][i & kChunkMask];
  }
  double Value(std::int64_t n, int index) const { return Record(n).Value[index]; }
  std::string_view Timestamp(std::int64_t n) const { return *timestamps_[Record(n).timestamp_id]; }

  // The timestamp text that following appends carry. Each distinct text is kept once, however
  // often it recurs.
  void SetTimestamp(std::string_view text);

  // Appends a record carrying the current timestamp and returns its values for the caller to fill.
  // The values start out unspecified; the caller writes all of them.
  Values& Append() {
    if ((count_ & kChunkMask) == 0 &&
        static_cast<std::uint64_t>(count_ >> kChunkBits) >= chunks_.size()) {
      AddChunk();
    }
    const auto i = static_cast<std::uint64_t>(count_);
    TelemetryRecord& record = chunks_[i >> kChunkBits][i & kChunkMask];
    record.timestamp_id = current_timestamp_;
    ++count_;
    return record.Value;
  }

  // Number of distinct timestamp texts held (the empty text included).
  std::size_t TimestampTableSize() const { return timestamps_.size(); }

 private:
  static constexpr int kChunkBits = 12;  // 4,096 records (about 1.8 MiB) per chunk
  static constexpr std::uint64_t kChunkMask = (std::uint64_t{1} << kChunkBits) - 1;

  using Chunk = std::unique_ptr<TelemetryRecord[]>;

  void AddChunk();

  std::vector<Chunk> chunks_;
  std::int64_t count_ = 0;
  // Distinct texts and their ids; the map's nodes never move, so the table points into them.
  std::unordered_map<std::string, std::uint32_t> timestamp_ids_;
  std::vector<const std::string*> timestamps_;
  std::uint32_t current_timestamp_ = 0;
};

}  // namespace veskar1
