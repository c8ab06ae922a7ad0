// The record store: every telemetry record of the current load, numbered from 1 in the order the
// frames occur. A record keeps its telemetry bytes as received (positions 19 to 127) and the index
// of its timestamp text; values are decoded from the bytes when asked, through the one layout
// table, so every view and export agrees. Records live in chunks that never move: one thread may
// append while others read the records already published.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "decoder/catalogue.h"
#include "decoder/payload_decoder.h"

namespace veskar1 {

// One record: 113 bytes, no padding.
struct TelemetryRecord {
  std::array<std::uint8_t, kFieldsSize> fields;  // positions 19 to 127 of the frame
  std::array<std::uint8_t, 4> timestamp_id;      // little-endian index into the timestamp table

  Bytes Fields() const { return Bytes(fields.data(), fields.size()); }
};
static_assert(sizeof(TelemetryRecord) == kFieldsSize + 4, "records are packed");

// Memory for a block of elements, its pages supplied at once: touching fresh pages one fault at
// a time costs more than reading the log. Throws std::bad_alloc when there is none.
void* AllocateBlock(std::size_t bytes);
void FreeBlock(void* block, std::size_t bytes);

// Elements appended in blocks of 2^kBits that never move, found through a directory allocated
// once: a reader of element i (published to it) is never disturbed by appends.
template <typename T, int kBits>
class StableArray {
  static_assert(std::is_trivially_default_constructible_v<T> &&
                std::is_trivially_destructible_v<T>);

 public:
  static constexpr std::size_t kBlock = std::size_t{1} << kBits;
  static constexpr std::size_t kMaxBlocks = std::size_t{1} << 16;

  StableArray() : blocks_(new T*[kMaxBlocks]()) {}
  ~StableArray() { Clear(); }
  StableArray(const StableArray&) = delete;
  StableArray& operator=(const StableArray&) = delete;

  const T& operator[](std::size_t i) const { return blocks_[i >> kBits][i & (kBlock - 1)]; }
  T& operator[](std::size_t i) { return blocks_[i >> kBits][i & (kBlock - 1)]; }

  // Makes room for element i (the next one appended); throws std::bad_alloc without changing
  // anything when there is none.
  void Reserve(std::size_t i) {
    const std::size_t block = i >> kBits;
    if (block >= kMaxBlocks) throw std::bad_alloc();
    if (blocks_[block] == nullptr) {
      blocks_[block] = static_cast<T*>(AllocateBlock(kBlock * sizeof(T)));
    }
  }

  void Clear() {
    for (std::size_t b = 0; b < kMaxBlocks && blocks_[b] != nullptr; ++b) {
      FreeBlock(blocks_[b], kBlock * sizeof(T));
      blocks_[b] = nullptr;
    }
  }

 private:
  std::unique_ptr<T*[]> blocks_;
};

class RecordStore {
 public:
  RecordStore();
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Empties the store: nothing of an earlier load remains visible. Not while another thread reads.
  void Reset();

  // Records 1..RecordCount() are published: whole and readable from any thread.
  std::int64_t RecordCount() const { return published_.load(std::memory_order_acquire); }

  // Record n, 1 <= n <= RecordCount().
  const TelemetryRecord& Record(std::int64_t n) const {
    return records_[static_cast<std::size_t>(n - 1)];
  }
  Bytes Fields(std::int64_t n) const { return Record(n).Fields(); }
  double Value(std::int64_t n, int index) const { return DecodeValue(Fields(n), index); }
  Values AllValues(std::int64_t n) const {
    Values values;
    DecodeFields(Fields(n), values);
    return values;
  }
  std::string_view Timestamp(std::int64_t n) const {
    const auto& id = Record(n).timestamp_id;
    std::uint32_t i;
    std::memcpy(&i, id.data(), sizeof i);  // stored little-endian on every platform we build
    return *timestamps_[i];
  }
  // Value `index` of records first..last into out[0..last-first], in one pass.
  void ValueColumn(int index, std::int64_t first, std::int64_t last, double* out) const;

  // --- Appending (one thread at a time) ---

  // The timestamp text that following appends carry. Each distinct text is kept once, however
  // often it recurs.
  void SetTimestamp(std::string_view text);

  // Appends a record from a telemetry frame's content (at least kTelemetryFrameLength bytes),
  // carrying the current timestamp. It becomes visible to RecordCount() at the next Publish().
  void Append(Bytes frame) {
    const auto i = static_cast<std::size_t>(appended_);
    records_.Reserve(i);
    TelemetryRecord& record = records_[i];
    std::memcpy(record.fields.data(), frame.data() + kFieldsFirstPosition - 1, kFieldsSize);
    std::memcpy(record.timestamp_id.data(), &current_timestamp_, sizeof current_timestamp_);
    ++appended_;
  }
  // Records appended, published or not.
  std::int64_t AppendedCount() const { return appended_; }
  // Publishes every record appended so far.
  void Publish() { published_.store(appended_, std::memory_order_release); }

  // Number of distinct timestamp texts held (the empty text included).
  std::size_t TimestampTableSize() const { return timestamp_count_; }

 private:
  static constexpr int kRecordBlockBits = 16;  // 65,536 records (7.4 MB) per block
  static constexpr int kTimestampBlockBits = 12;

  StableArray<TelemetryRecord, kRecordBlockBits> records_;
  std::int64_t appended_ = 0;
  std::atomic<std::int64_t> published_{0};
  // Distinct texts and their ids; the map's nodes never move, so the table points into them.
  std::unordered_map<std::string, std::uint32_t> timestamp_ids_;
  StableArray<const std::string*, kTimestampBlockBits> timestamps_;
  std::uint32_t timestamp_count_ = 0;
  std::uint32_t current_timestamp_ = 0;
};

}  // namespace veskar1
