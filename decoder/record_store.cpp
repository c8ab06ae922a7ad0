// Chunked storage of telemetry records and their timestamp texts.
#include "decoder/record_store.h"

#include "decoder/timestamp_text.h"

#if !defined(_WIN32)
#include <sys/mman.h>

#include <cstdint>
#endif

namespace veskar1 {

namespace {

#if !defined(_WIN32)
// Blocks are whole huge pages: the kernel then backs them with 2 MiB pages when it has them free,
// which spares both the page faults and the TLB misses of writing a large store.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr int kMadvisePopulateWrite = 23;  // MADV_POPULATE_WRITE, Linux 5.14; older kernels refuse

std::size_t MappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
#endif

}  // namespace

void* AllocateBlock(std::size_t bytes) {
#if defined(_WIN32)
  return ::operator new(bytes);
#else
  if (bytes < kHugePage) return ::operator new(bytes);  // small tables: the heap serves them
  const std::size_t size = MappedSize(bytes);
  // Mapped one huge page larger, then trimmed to an aligned start.
  void* region =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) throw std::bad_alloc();
  char* const start = static_cast<char*>(region);
  char* const block = reinterpret_cast<char*>(
      (reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
  if (block > start) munmap(start, static_cast<std::size_t>(block - start));
  char* const end = start + size + kHugePage;
  if (end > block + size) munmap(block + size, static_cast<std::size_t>(end - (block + size)));
  // Huge pages only where they are whole: the block's tail stays in small pages, so no memory
  // beyond the block itself is ever supplied.
  madvise(block, bytes & ~(kHugePage - 1), MADV_HUGEPAGE);
  // Every page supplied in one call rather than a fault at a time; where the kernel cannot,
  // pages come on first touch as usual.
  madvise(block, bytes, kMadvisePopulateWrite);
  return block;
#endif
}

void FreeBlock(void* block, std::size_t bytes) {
#if defined(_WIN32)
  (void)bytes;
  ::operator delete(block);
#else
  if (bytes < kHugePage) return ::operator delete(block);
  munmap(block, MappedSize(bytes));
#endif
}

RecordStore::RecordStore() { Reset(); }

RecordStore::~RecordStore() = default;

void RecordStore::Reset() {
  records_.Clear();
  appended_ = 0;
  published_.store(0, std::memory_order_release);
  timestamps_.Clear();
  compact_.Clear();
  compact_count_ = 0;
  current_timestamp_ = 0;
}

void RecordStore::SetTimestamp(std::string_view text) {
  const std::optional<std::uint64_t> code = EncodeCompactTimestamp(text);
  if (!code) {
    current_timestamp_ = timestamps_.Intern(text);
    return;
  }
  // The same text set again keeps its id, so that equal ids still mean equal texts.
  if ((current_timestamp_ & kCompactId) != 0 &&
      compact_[current_timestamp_ & ~kCompactId] == *code) {
    return;
  }
  if (compact_count_ >= kCompactId - 1) {  // ids run out: the table still holds the text
    current_timestamp_ = timestamps_.Intern(text);
    return;
  }
  compact_.Reserve(compact_count_);
  compact_[compact_count_] = *code;
  current_timestamp_ = kCompactId | compact_count_++;
}

std::optional<std::int64_t> RecordStore::TimestampTime(std::int64_t n) const {
  std::uint32_t i;
  std::memcpy(&i, Record(n).timestamp_id.data(), sizeof i);
  if ((i & kCompactId) != 0) return CompactTimestampMilliseconds(compact_[i & ~kCompactId]);
  return TimestampMilliseconds(timestamps_.Text(i));
}

void RecordStore::ValueColumn(int index, std::int64_t first, std::int64_t last, double* out) const {
  const LayoutField& f = kLayout[static_cast<std::size_t>(index)];
  for (std::int64_t n = first; n <= last; ++n) {
    *out++ = ScaledValue(f, Reading(Fields(n), kFieldsFirstPosition, f));
  }
}

}  // namespace veskar1
