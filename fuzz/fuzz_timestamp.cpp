// Fuzz target: timestamp frame contents through the timestamp text, the chart label and the
// uptime and display texts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decoder/catalogue.h"
#include "decoder/display_text.h"
#include "decoder/ax25_address.h"
#include "decoder/timestamp_frame.h"
#include "decoder/timestamp_text.h"
#include "loading/log_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = veskar1::TimestampText(veskar1::Bytes(data, size));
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
