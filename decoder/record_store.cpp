// Chunked storage of telemetry records and the shared table of timestamp texts.
#include "decoder/record_store.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace veskar1 {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void RecordStore::ChunkDeleter::operator()(TelemetryRecord* p) const { std::free(p); }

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
  const std::size_t bytes = (sizeof(TelemetryRecord) << kChunkBits);
  static_assert((sizeof(TelemetryRecord) << kChunkBits) % kHugePage == 0);
  // Left uninitialised: pages are touched only as records are written, and on Linux the chunk
  // may use huge pages, which makes filling a large store markedly cheaper.
  void* memory = std::aligned_alloc(kHugePage, bytes);
  if (memory == nullptr) throw std::bad_alloc();
#if defined(__linux__)
  madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  chunks_.emplace_back(static_cast<TelemetryRecord*>(memory));
}

}  // namespace veskar1
