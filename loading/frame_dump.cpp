// Reading SatNOGS DB frame dumps line by line.
#include "loading/frame_dump.h"

#include <array>

#include "decoder/hex.h"
#include "decoder/text_trim.h"
#include "decoder/timestamp_frame.h"
#include "decoder/timestamp_text.h"

namespace veskar1 {

namespace {

constexpr char kTimeEnd = '|';
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// The KISS command byte of a data frame on port 0, which a dump's frames lack.
constexpr std::uint8_t kDataCommand = 0;

// Reads exactly count decimal digits from at into out; false when the text ends first or any of
// them is not a digit, out then holding a partial value.
bool ReadDigits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<std::uint64_t> ParseDumpTime(std::string_view text) {
  // YYYY-MM-DD HH:MM:SS is 19 characters with fixed separators.
  int year, month, day, hour, minute, second;
  // The four-digit year is read before the length test, and every direct index comes after that
  // test, so a text shorter than 19 characters is refused without reading past its end.
  if (!ReadDigits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
      !ReadDigits(text, 5, 2, month) || text[7] != '-' || !ReadDigits(text, 8, 2, day) ||
      (text[10] != ' ' && text[10] != 'T') || !ReadDigits(text, 11, 2, hour) || text[13] != ':' ||
      !ReadDigits(text, 14, 2, minute) || text[16] != ':' || !ReadDigits(text, 17, 2, second)) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> days = DaysFromCivil(year, month, day);
  // Hour, minute and second are range-checked here, so 24:00:00 and a second of 60 are refused.
  if (year < 1970 || !days || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  std::size_t at = 19;
  int millis = 0;
  // Only the first three fraction digits count, and short fractions are scaled up: ".5" gives 5
  // and then 500 ms; ".123456" gives 123.
  if (at < text.size() && text[at] == '.') {
    ++at;
    int digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
      if (digits < 3) millis = millis * 10 + (text[at] - '0');
    }
    if (digits == 0) return std::nullopt;
    for (; digits < 3; ++digits) millis *= 10;
  }
  if (at < text.size() && text[at] == 'Z') ++at;
  if (at != text.size()) return std::nullopt;
  // Example: 1970-01-01 01:02:03.250 is day 0, which gives 3723 s and 3723250 ms.
  const std::int64_t seconds =
      *days * 86400 + hour * 3600 + minute * 60 + second;
  return static_cast<std::uint64_t>(seconds) * 1000 + static_cast<std::uint64_t>(millis);
}

bool LooksLikeFrameDump(std::string_view head) {
  if (head.starts_with(kUtf8Bom)) head.remove_prefix(kUtf8Bom.size());
  head = TrimmedFront(head, kLineBlanks);
  if (head.empty()) return false;
  // Only the first 40 characters are searched for the bar, so a time with a very long fraction is
  // not taken for a dump.
  const std::size_t bar = head.substr(0, 40).find(kTimeEnd);
  return bar != std::string_view::npos && bar + 1 < head.size() &&
         ParseDumpTime(head.substr(0, bar)).has_value() && HexDigitValue(head[bar + 1]) >= 0;
}

void DumpFramer::Take(const char* p, std::size_t n) {
  if (line_too_long_) return;
  // Once the line is too long, its text is dropped and its memory released; the flag then ignores
  // the rest of the line until EndLine.
  if (line_.size() + n > kMaxDumpLineChars) {
    line_too_long_ = true;
    line_.clear();
    line_.shrink_to_fit();
  } else {
    line_.append(p, n);
  }
}

bool DumpFramer::EndLine() {
  // The flag is cleared first, so the next line starts fresh whatever this one turns out to be.
  const bool too_long = line_too_long_;
  line_too_long_ = false;
  std::string_view line = line_;
  if (first_line_ && line.starts_with(kUtf8Bom)) line.remove_prefix(kUtf8Bom.size());
  first_line_ = false;
  line = TrimmedBack(line, kLineBlanks);  // the line holds no line feed
  auto not_a_frame = [this] {
    ++lines_not_frames_;
    line_.clear();
    return false;
  };
  if (too_long) return not_a_frame();
  if (line.empty()) {
    line_.clear();
    return false;
  }
  const std::size_t bar = line.find(kTimeEnd);
  if (bar == std::string_view::npos) return not_a_frame();
  const std::optional<std::uint64_t> ms = ParseDumpTime(line.substr(0, bar));
  const std::string_view hex = line.substr(bar + 1);
  if (!ms || hex.empty() || hex.size() % 2 != 0) return not_a_frame();
  frame_.assign(1, kDataCommand);
  if (!AppendHexBytes(hex, frame_)) return not_a_frame();
  // The line's time travels as a binary timestamp frame, whose text is the one wanted here:
  // "YYYY-MM-DD HH:MM:SS.mmm UTC".
  stamp_.fill(0);
  stamp_[0] = kTimestampCommand;
  // The milliseconds go into bytes 1 to 8, most significant first: i = 0 puts the lowest byte in
  // stamp_[8].
  for (int i = 0; i < 8; ++i)
    stamp_[static_cast<std::size_t>(8 - i)] = static_cast<std::uint8_t>(*ms >> (8 * i));
  line_.clear();
  return true;
}

FrameDumpReader::FrameDumpReader(RecordStore& store) : reader_(store) {}

// The dump's own bytes are counted here, since the log reader sees only the frames made from them.
void FrameDumpReader::Feed(Bytes data) {
  bytes_ += data.size();
  framer_.Feed(data, [this](Bytes frame) { reader_.OnFrame(frame); });
}

void FrameDumpReader::Finish() {
  framer_.Finish([this](Bytes frame) { reader_.OnFrame(frame); });
  reader_.Finish();
}

LoadStats FrameDumpReader::Stats() const {
  LoadStats stats = reader_.Stats();
  // Each frame line yields a timestamp frame and a data frame; subtracting the timestamp frames
  // leaves one frame per line, so three good lines report 3, not 6.
  stats.frames -= stats.timestamp_frames;
  stats.timestamp_frames = 0;
  stats.bytes = bytes_;
  return stats;
}

}  // namespace veskar1
