// Fuzz target: arbitrary bytes through the KISS reader, the payload decoder and the export texts.
// The input is fed in two pieces at a split point taken from its first byte, so that frames and
// escapes that straddle two reads are covered as well.
#include <cstddef>
#include <cstdint>

#include "decoder/display_text.h"
#include "decoder/ax25_address.h"
#include "decoder/timestamp_frame.h"
#include "decoder/timestamp_text.h"
#include "loading/log_files.h"
#include "export/writers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  veskar1::RecordStore store;
  veskar1::LogReader reader(store);
  const veskar1::Bytes all(data, size);
  const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
  reader.Feed(all.first(split));
  reader.Feed(all.subspan(split));
  reader.Finish();
  const auto& stats = reader.Stats();
  if (stats.records != static_cast<std::uint64_t>(store.RecordCount())) __builtin_trap();
  if (store.RecordCount() > 0) {
    (void)veskar1::ReportText(store, store.RecordCount(), ",");
    (void)veskar1::MagFileText(store, ".");
    (void)veskar1::ChartRowLabel(store.Timestamp(1), 1);
  }
  if (store.RecordCount() < 64) (void)veskar1::CsvTableText(store, ".");
  return 0;
}
