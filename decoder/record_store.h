// The record store: every telemetry record of the current load, numbered from 1 in the order the
// frames occur. A record keeps its telemetry bytes as received (positions 19 to 127) and the index
// of its timestamp text; values are decoded from the bytes when asked, through the one layout
// table, so every view and export agrees. A timestamp text of a common shape is held as eight
// bytes of time and shape, any other in the packed table of texts. Records live in chunks that
// never move: one thread may append while others read the records already published.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "decoder/catalogue.h"
#include "decoder/compact_timestamp.h"
#include "decoder/payload_decoder.h"
#include "decoder/stable_array.h"
#include "decoder/timestamp_table.h"

namespace veskar1 {

// One record: 113 bytes, no padding.
struct TelemetryRecord {
  std::array<std::uint8_t, kFieldsSize> fields;  // positions 19 to 127 of the frame
  // Little-endian: with the top bit set, an index into the store's compact timestamps, else an
  // index into its table of texts. Equal ids mean equal texts, and records that follow one
  // another under the same text share its id.
  std::array<std::uint8_t, 4> timestamp_id;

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
  // The timestamp text of record n, byte for byte as it was set.
  StoredTimestamp Timestamp(std::int64_t n) const {
    const auto& id = Record(n).timestamp_id;
    std::uint32_t i;
    std::memcpy(&i, id.data(), sizeof i);  // stored little-endian on every platform we build
    if ((i & kCompactId) != 0) return StoredTimestamp::Rendered(compact_[i & ~kCompactId]);
    return StoredTimestamp(timestamps_.Text(i));
  }
  // The time of record n's timestamp (ms since 1970) as TimestampMilliseconds reads its text, or
  // none when it has no usable date and time. A text held as a time gives it without being
  // rendered and read again.
  std::optional<std::int64_t> TimestampTime(std::int64_t n) const;
  // Value `index` of records first..last into out[0..last-first], in one pass.
  void ValueColumn(int index, std::int64_t first, std::int64_t last, double* out) const;

  // --- Appending (one thread at a time) ---

  // The timestamp text that following appends carry. A text of a common shape is kept once for
  // each run of records it begins (a log holds each such time once, so there is nothing to find
  // again); any other text is kept once, however often it recurs.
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

  // Number of timestamp texts held: those of the table (the empty text included) and the
  // compact ones.
  std::size_t TimestampTableSize() const { return timestamps_.Size() + compact_count_; }
  // Bytes the store holds beyond the object itself: record blocks and the timestamp texts.
  std::size_t MemoryBytes() const {
    return records_.MemoryBytes() + timestamps_.MemoryBytes() + compact_.MemoryBytes();
  }

 private:
  static constexpr int kRecordBlockBits = 16;      // 65,536 records (7.4 MB) per whole block
  static constexpr int kFirstRecordBlockBits = 6;  // 64 records (7 KB) in the first block

  StableArray<TelemetryRecord, kRecordBlockBits, kFirstRecordBlockBits> records_;
  std::int64_t appended_ = 0;
  std::atomic<std::int64_t> published_{0};
  static constexpr std::uint32_t kCompactId = std::uint32_t{1} << 31;

  TimestampTable timestamps_;
  // Codes of compact timestamps: 8 bytes a text where the table would take its characters, a
  // reference and a hash slot. 65,536 (512 KiB) per whole block, 64 in the first.
  StableArray<std::uint64_t, 16, 6> compact_;
  std::uint32_t compact_count_ = 0;
  std::uint32_t current_timestamp_ = 0;
};

}  // namespace veskar1
