// Bytes as hexadecimal text and back: frame dumps, the frames shared with the network, and URL
// escapes all write upper-case digits and read either case.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veskar1 {

inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// The value of one hexadecimal digit of either case, or -1.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the two upper-case digits of byte.
inline void AppendHexByte(std::uint8_t byte, std::string& out) {
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 0xF]);
}

// Appends two upper-case digits a byte.
inline void AppendHex(std::span<const std::uint8_t> bytes, std::string& out) {
  for (std::uint8_t b : bytes) AppendHexByte(b, out);
}

// Appends the bytes of hex, an even number of digits of either case; false, with out as it was,
// when hex has an odd number of characters or one that is not a digit.
inline bool AppendHexBytes(std::string_view hex, std::vector<std::uint8_t>& out) {
  if (hex.size() % 2 != 0) return false;
  const std::size_t before = out.size();
  out.reserve(before + hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigitValue(hex[i]);
    const int low = HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) {
      out.resize(before);
      return false;
    }
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

}  // namespace veskar1
