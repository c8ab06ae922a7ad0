// Timestamp texts of the common shapes held as a time and a shape in eight bytes instead of their
// characters, and the small value the record store hands a timestamp text out in. A text is only
// held this way when rendering its time in its shape gives back the identical bytes.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace veskar1 {

// The longest text a compact timestamp renders to ("\tYYYY-MM-DD HH:MM:SS.mmm0 UTC" is 29 bytes).
inline constexpr std::size_t kMaxCompactTimestampChars = 32;

// The shapes, in the order of their codes' low bits.
enum class TimestampShape : std::uint8_t {
  kMilliseconds,     // "YYYY-MM-DD HH:MM:SS.mmm UTC"
  kReceiver,         // "YYYY-MM-DD HH:MM:SS.mmm0 UTC"
  kSeconds,          // "YYYY-MM-DD HH:MM:SS UTC"
  kTabMilliseconds,  // each of the three after a tab
  kTabReceiver,
  kTabSeconds,
};

// The code of a time in a shape, or none outside the years 0000 to 9999.
std::optional<std::uint64_t> CompactTimestampCode(std::int64_t ms_since_1970, TimestampShape shape);

// The eight bytes of a text of one of the common shapes, or none when the text has another shape
// or would not render back byte for byte (a month 13, a leap second, a digit missing, a blank too
// many, a year before 0000 or after 9999, any byte beyond the shape). The shapes:
//   "YYYY-MM-DD HH:MM:SS.mmm UTC"    a binary timestamp frame's time, a SatNOGS dump's line time
//   "YYYY-MM-DD HH:MM:SS.mmm0 UTC"   our receiver's log (the command byte falls outside the text)
//   "\tYYYY-MM-DD HH:MM:SS.mmm UTC"  a text timestamp frame, its command byte (9, a tab) kept
//   and the same without a fraction, each with and without the leading tab.
std::optional<std::uint64_t> EncodeCompactTimestamp(std::string_view text);

// The time of a code (ms since 1970): the time TimestampMilliseconds reads from its text.
std::int64_t CompactTimestampMilliseconds(std::uint64_t code);

// Writes the text of a code EncodeCompactTimestamp gave into out; returns its length.
std::size_t RenderCompactTimestamp(std::uint64_t code,
                                   std::array<char, kMaxCompactTimestampChars>& out);

// A record's timestamp text, handed out by value: either a view of characters the store keeps or
// the characters of a compact timestamp rendered into the value itself. Like a std::string, a
// view taken of it lives no longer than the value.
class StoredTimestamp {
 public:
  StoredTimestamp() = default;
  // The characters stay where they are, owned by the store.
  explicit StoredTimestamp(std::string_view kept) : kept_(kept.data()), size_(kept.size()) {}
  // The text of a compact code, rendered here.
  static StoredTimestamp Rendered(std::uint64_t code) {
    StoredTimestamp t;
    t.size_ = RenderCompactTimestamp(code, t.chars_);
    return t;
  }

  std::string_view View() const {
    return std::string_view(kept_ != nullptr ? kept_ : chars_.data(), size_);
  }
  operator std::string_view() const { return View(); }  // NOLINT: used as a text everywhere
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  friend bool operator==(const StoredTimestamp& a, const StoredTimestamp& b) {
    return a.View() == b.View();
  }
  friend bool operator==(const StoredTimestamp& a, std::string_view b) { return a.View() == b; }
  friend std::ostream& operator<<(std::ostream& out, const StoredTimestamp& t);

 private:
  const char* kept_ = nullptr;  // the store's characters; null when they are in chars_
  std::size_t size_ = 0;
  std::array<char, kMaxCompactTimestampChars> chars_{};
};

}  // namespace veskar1
