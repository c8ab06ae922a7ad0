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
#include <vector>

#include "decoder/catalogue.h"
#include "decoder/payload_decoder.h"
#include "decoder/stable_array.h"
#include "decoder/timestamp_table.h"

namespace veskar1 {

// One record: 113 bytes, no padding.
struct TelemetryRecord {
  std::array<std::uint8_t, kFieldsSize> fields;  // positions 19 to 127 of the frame
  std::array<std::uint8_t, 4> timestamp_id;      // little-endian index into the timestamp table

  Bytes Fields() const { return Bytes(fields.data(), fields.size()); }
};
static_assert(sizeof(TelemetryRecord) == kFieldsSize + 4, "records are packed");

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
    return timestamps_.Text(i);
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
  std::size_t TimestampTableSize() const { return timestamps_.Size(); }
  // Bytes the store holds beyond the object itself: record blocks and the timestamp table.
  std::size_t MemoryBytes() const { return records_.MemoryBytes() + timestamps_.MemoryBytes(); }

 private:
  static constexpr int kRecordBlockBits = 16;      // 65,536 records (7.4 MB) per whole block
  static constexpr int kFirstRecordBlockBits = 6;  // 64 records (7 KB) in the first block

  StableArray<TelemetryRecord, kRecordBlockBits, kFirstRecordBlockBits> records_;
  std::int64_t appended_ = 0;
  std::atomic<std::int64_t> published_{0};
  TimestampTable timestamps_;
  std::uint32_t current_timestamp_ = 0;
};

}  // namespace veskar1
