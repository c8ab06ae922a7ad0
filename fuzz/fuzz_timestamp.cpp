// Fuzz target: timestamp frame contents through the timestamp text, the compact form the store
// keeps common texts in (it must render back to the very bytes it took), the chart label and the
// uptime and display texts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "decoder/catalogue.h"
#include "decoder/compact_timestamp.h"
#include "decoder/display_text.h"
#include "decoder/record_store.h"
#include "decoder/ax25_address.h"
#include "decoder/timestamp_frame.h"
#include "decoder/timestamp_text.h"
#include "loading/log_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = veskar1::TimestampText(veskar1::Bytes(data, size));
  // The raw bytes as a text and the frame's text: whatever is encoded renders back exactly, and
  // the store gives back what it was given.
  for (const std::string_view candidate :
       {std::string_view(reinterpret_cast<const char*>(data), size), std::string_view(text)}) {
    if (const auto code = veskar1::EncodeCompactTimestamp(candidate)) {
      std::array<char, veskar1::kMaxCompactTimestampChars> out;
      const std::size_t n = veskar1::RenderCompactTimestamp(*code, out);
      if (std::string_view(out.data(), n) != candidate) __builtin_trap();
      if (!veskar1::TimestampMilliseconds(candidate)) __builtin_trap();
    }
  }
  {
    static veskar1::RecordStore store;  // made once: its blocks then serve every input
    store.Reset();
    static const std::array<std::uint8_t, veskar1::kTelemetryFrameLength> frame{};
    store.SetTimestamp(text);
    store.Append(veskar1::Bytes(frame));
    store.Publish();
    if (store.Timestamp(1) != std::string_view(text)) __builtin_trap();
  }
  const std::string label = veskar1::ChartRowLabel(text, 1);
  if (label.empty()) __builtin_trap();
  if (size >= sizeof(double) + 1) {
    double value;
    std::memcpy(&value, data + 1, sizeof value);
    (void)veskar1::DisplayText(data[0] % veskar1::kValueCount, value, ",");
    (void)veskar1::FormatUptime(value);
    (void)veskar1::FormatPlainNumber(value, ".");
  }
  return 0;
}
