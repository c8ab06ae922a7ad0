// Fuzz target: arbitrary text through the frame dump detection and reader, fed in two pieces at a
// split point taken from the first byte so that lines straddling two reads are covered.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "loading/frame_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)veskar1::LooksLikeFrameDump(std::string_view(reinterpret_cast<const char*>(data), size));
  veskar1::RecordStore store;
  veskar1::FrameDumpReader reader(store);
  const veskar1::Bytes all(data, size);
  const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
  reader.Feed(all.first(split));
  reader.Feed(all.subspan(split));
  reader.Finish();
  const veskar1::LoadStats stats = reader.Stats();
  if (stats.records != static_cast<std::uint64_t>(store.RecordCount())) __builtin_trap();
  if (stats.bytes != size) __builtin_trap();
  for (std::int64_t n = 1; n <= store.RecordCount(); ++n) (void)store.Timestamp(n);
  return 0;
}
