// Decoding AX.25 source addresses.
#include "decoder/ax25_address.h"

#include <string_view>

#include "decoder/payload_decoder.h"

namespace veskar1 {

namespace {

constexpr int kSourceFirst = 9;
constexpr std::string_view kSatelliteCall = "VESK0";

// The source address text written into buf (at least kAddressMax characters); returns its length.
constexpr std::size_t kAddressMax = 6 + 3;  // six characters, "-" and a two-digit SSID
std::size_t FormatSourceAddress(Bytes frame, char* buf) {
  char call[6];
  for (int i = 0; i < 6; ++i) call[i] = static_cast<char>(ShiftRight1(frame[kSourceFirst - 1 + i]));
  int first = 0, last = 6;
  while (first < last && call[first] == ' ') ++first;
  while (last > first && call[last - 1] == ' ') --last;
  std::size_t length = 0;
  for (int i = first; i < last; ++i) buf[length++] = call[i];
  const int ssid = (frame[kSourceSsidPosition - 1] & 0x1E) / 2;
  if (ssid > 0) {
    buf[length++] = '-';
    if (ssid >= 10) buf[length++] = static_cast<char>('0' + ssid / 10);
    buf[length++] = static_cast<char>('0' + ssid % 10);
  }
  return length;
}

}  // namespace

bool FromSatellite(Bytes frame) {
  char buf[kAddressMax];
  const std::string_view address(buf, FormatSourceAddress(frame, buf));
  return address.find(kSatelliteCall) != std::string_view::npos;
}

std::string SourceAddress(Bytes frame) {
  char buf[kAddressMax];
  return std::string(buf, FormatSourceAddress(frame, buf));
}

}  // namespace veskar1
