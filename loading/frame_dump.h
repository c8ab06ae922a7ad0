// SatNOGS DB frame dumps: text files of lines "YYYY-MM-DD HH:MM:SS|HEX", HEX being one AX.25
// frame (no KISS command byte, no FCS) and the time its station heard it, in UTC. Each line goes
// through the same log reader as a KISS log: a timestamp frame with the line's time, then the
// frame as a data frame on port 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/kiss_deframer.h"
#include "decoder/log_reader.h"

namespace veskar1 {

// A line longer than this cannot hold a frame the deframer would keep whole (two hex digits per
// byte, plus the time); it is counted as not a frame without being kept in memory.
inline constexpr std::size_t kMaxDumpLineChars = 2 * KissDeframer::kMaxKeptFrameBytes + 64;

// Milliseconds since 1970 of "YYYY-MM-DD HH:MM:SS", with "T" allowed in place of the blank, an
// optional fraction (".5", ".123456": milliseconds are kept, the rest dropped) and an optional
// trailing "Z", read as UTC. Nothing for any other text, an impossible date or time, or a time
// before 1970.
std::optional<std::uint64_t> ParseDumpTime(std::string_view text);

// Whether a file that begins with these bytes is a frame dump: its first non-empty line (blank
// lines and a UTF-8 byte order mark skipped) starts with a time ParseDumpTime accepts, then "|"
// and a hex digit. KISS logs start with FEND and CSV exports with a caption header, so neither is
// ever taken for a dump.
bool LooksLikeFrameDump(std::string_view head);

// Reads a dump fed in pieces split anywhere. A line that is not "time|hex" (an even, non-zero
// number of hex digits; blanks and CR at its end are ignored) is skipped and counted; empty lines
// are not counted.
class FrameDumpReader {
 public:
  explicit FrameDumpReader(RecordStore& store);

  void Feed(Bytes data);
  // The dump ends here (a last line without line end still counts); publishes the records.
  void Finish();

  // The log reader's counts, frames being the lines read as frames (the timestamp frames that
  // carry each line's time are not counted as frames of the file).
  LoadStats Stats() const;
  std::uint64_t LinesNotFrames() const { return lines_not_frames_; }
  std::string_view CurrentTimestamp() const { return reader_.CurrentTimestamp(); }

 private:
  void EndLine();

  LogReader reader_;
  std::string line_;
  bool line_too_long_ = false;
  bool first_line_ = true;
  std::uint64_t bytes_ = 0;
  std::uint64_t lines_not_frames_ = 0;
  std::vector<std::uint8_t> frame_;
};

}  // namespace veskar1
