// SatNOGS DB frame dumps: text files of lines "YYYY-MM-DD HH:MM:SS|HEX", HEX being one AX.25
// frame (no KISS command byte, no FCS) and the time its station heard it, in UTC. Each line goes
// through the same log reader as a KISS log: a timestamp frame with the line's time, then the
// frame as a data frame on port 0.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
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

// Splits a dump fed in pieces split anywhere into lines, and turns each line that is "time|hex"
// (an even, non-zero number of hex digits; blanks and CR at its end are ignored) into the two
// frames a KISS log would hold: a binary timestamp frame with the line's time, then the frame as
// a data frame on port 0. Other lines are counted; empty lines are not.
class DumpFramer {
 public:
  // sink(Bytes frame) runs with each frame, valid only during the call.
  template <typename Sink>
  void Feed(Bytes data, Sink&& sink);
  // The dump ends here: a last line without line end still counts.
  template <typename Sink>
  void Finish(Sink&& sink) {
    if ((!line_.empty() || line_too_long_) && EndLine()) Emit(sink);
  }
  std::uint64_t LinesNotFrames() const { return lines_not_frames_; }

 private:
  // Adds n bytes to the line being read, or drops the line once it is too long to be a frame.
  void Take(const char* p, std::size_t n);
  // Reads the line taken; true when stamp_ and frame_ hold its frames.
  bool EndLine();
  template <typename Sink>
  void Emit(Sink& sink) {
    sink(Bytes(stamp_));
    sink(Bytes(frame_));
  }

  std::string line_;
  bool line_too_long_ = false;
  bool first_line_ = true;
  std::uint64_t lines_not_frames_ = 0;
  std::array<std::uint8_t, 9> stamp_{};
  std::vector<std::uint8_t> frame_;
};

// Reads a dump into the store through the log reader.
class FrameDumpReader {
 public:
  explicit FrameDumpReader(RecordStore& store);

  void Feed(Bytes data);
  // The dump ends here (a last line without line end still counts); publishes the records.
  void Finish();

  // The log reader's counts, frames being the lines read as frames (the timestamp frames that
  // carry each line's time are not counted as frames of the file).
  LoadStats Stats() const;
  std::uint64_t LinesNotFrames() const { return framer_.LinesNotFrames(); }
  std::string_view CurrentTimestamp() const { return reader_.CurrentTimestamp(); }
  // Every line's frame with its time, as LogReader::ObserveFrames.
  void ObserveFrames(LogReader::FrameObserver observer) {
    reader_.ObserveFrames(std::move(observer));
  }

 private:
  LogReader reader_;
  DumpFramer framer_;
  std::uint64_t bytes_ = 0;
};

// ---------------------------------------------------------------------------------------------

template <typename Sink>
void DumpFramer::Feed(Bytes data, Sink&& sink) {
  const char* p = reinterpret_cast<const char*>(data.data());
  const char* const end = p + data.size();
  while (p < end) {
    const char* nl =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* const stop = nl != nullptr ? nl : end;
    Take(p, static_cast<std::size_t>(stop - p));
    if (nl == nullptr) break;
    if (EndLine()) Emit(sink);
    p = nl + 1;
  }
}

}  // namespace veskar1
