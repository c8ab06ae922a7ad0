// Chunked storage of telemetry records and the shared table of timestamp texts.
#include "decoder/record_store.h"

namespace veskar1 {

RecordStore::RecordStore() { timestamps_.emplace_back(); }

RecordStore::~RecordStore() = default;

void RecordStore::Reset() {
  chunks_.clear();
  count_ = 0;
  timestamps_.assign(1, std::string());
  current_timestamp_ = 0;
}

void RecordStore::SetTimestamp(std::string_view text) {
  if (text == timestamps_[current_timestamp_]) return;
  if (text.empty()) {
    current_timestamp_ = 0;
    return;
  }
  timestamps_.emplace_back(text);
  current_timestamp_ = static_cast<std::uint32_t>(timestamps_.size() - 1);
}

void RecordStore::AddChunk() {
  // Default-initialised, not zeroed: a chunk's pages are touched only as records are written.
  chunks_.emplace_back(new TelemetryRecord[std::size_t{1} << kChunkBits]);
}

}  // namespace veskar1
