// Chunked storage of telemetry records and the shared table of timestamp texts.
#include "decoder/record_store.h"

namespace veskar1 {

RecordStore::RecordStore() { Reset(); }

RecordStore::~RecordStore() = default;

void RecordStore::Reset() {
  chunks_.clear();
  count_ = 0;
  timestamp_ids_.clear();
  timestamps_.clear();
  current_timestamp_ = 0;
  SetTimestamp({});  // id 0: the empty text
}

void RecordStore::SetTimestamp(std::string_view text) {
  if (!timestamps_.empty() && text == *timestamps_[current_timestamp_]) return;
  // Room made first: running out of memory here leaves both tables as they were.
  if (timestamps_.size() == timestamps_.capacity()) timestamps_.reserve(2 * timestamps_.size() + 1);
  const auto id = static_cast<std::uint32_t>(timestamps_.size());
  const auto [it, added] = timestamp_ids_.try_emplace(std::string(text), id);
  if (added) timestamps_.push_back(&it->first);
  current_timestamp_ = it->second;
}

void RecordStore::AddChunk() {
  // Default-initialised, not zeroed: a chunk's pages are touched only as records are written.
  chunks_.emplace_back(new TelemetryRecord[std::size_t{1} << kChunkBits]);
}

}  // namespace veskar1
