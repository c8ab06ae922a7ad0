// Reading KISS logs: splitting the byte stream into frames, undoing KISS escaping, telling
// timestamp frames from AX.25 frames, and appending every VESKAR-1 telemetry frame to the store.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/payload_decoder.h"
#include "decoder/record_store.h"

namespace veskar1 {

// KISS special bytes.
inline constexpr std::uint8_t kFend = 0xC0;   // frame delimiter
inline constexpr std::uint8_t kFesc = 0xDB;   // escape introducer
inline constexpr std::uint8_t kTfend = 0xDC;  // after FESC: a FEND data byte
inline constexpr std::uint8_t kTfesc = 0xDD;  // after FESC: a FESC data byte

// KISS command byte of a frame that carries the receiver's timestamp instead of an AX.25 frame.
inline constexpr std::uint8_t kTimestampCommand = 9;

// Splits a KISS byte stream into frame contents. A FEND closes the frame being read and opens
// the next one, so a FEND shared by two frames loses neither; consecutive FENDs make empty frames,
// which are not reported. Bytes before the first FEND belong to a frame whose start was not
// recorded and are dropped. FESC changes the next byte only: FESC TFEND is a FEND data byte,
// FESC TFESC a FESC data byte, FESC followed by anything else is that byte. A FEND always
// delimits, even right after FESC. A frame may be of any length, but only its first
// kMaxKeptFrameBytes are kept (no frame the program reads comes close), so
// a stray FEND before gigabytes of noise costs no memory.
class KissDeframer {
 public:
  // Feeds the next piece of the stream; sink(Bytes frame) runs with the content of every
  // non-empty frame that the piece completes, valid only during the call.
  template <typename Sink>
  void Feed(Bytes data, Sink&& sink);

  // Bytes seen before the first FEND.
  std::uint64_t LeadingBytes() const { return leading_bytes_; }
  // Content bytes of the frame still open at this point (a file that ends here cut it off).
  std::uint64_t OpenFrameBytes() const { return frame_length_; }

  static constexpr std::size_t kMaxKeptFrameBytes = std::size_t{64} << 10;

 private:
  // Adds content bytes to the open frame, keeping no more than kMaxKeptFrameBytes.
  void Keep(const std::uint8_t* begin, const std::uint8_t* end) {
    const auto n = static_cast<std::size_t>(end - begin);
    frame_length_ += n;
    const std::size_t room = kMaxKeptFrameBytes - frame_.size();
    frame_.insert(frame_.end(), begin, begin + (n < room ? n : room));
  }

  std::vector<std::uint8_t> frame_;
  std::uint64_t frame_length_ = 0;
  bool seen_fend_ = false;
  bool escape_pending_ = false;
  std::uint64_t leading_bytes_ = 0;
};

// Why a frame gave no record.
enum class SkipReason : int {
  kOtherStation,  // the AX.25 source address does not contain "VESK0"
  kNotTelemetry,  // VESKAR-1 frame whose frame type is not 1
  kShort,         // too short to hold an address or the whole telemetry information field
  kTruncated,     // the file ended inside the frame
};
inline constexpr int kSkipReasonCount = 4;
std::string_view SkipReasonText(SkipReason reason);

struct LoadStats {
  std::uint64_t bytes = 0;
  std::uint64_t frames = 0;  // complete non-empty frames, plus a cut-off last frame
  std::uint64_t timestamp_frames = 0;
  std::uint64_t records = 0;  // telemetry records appended
  std::array<std::uint64_t, kSkipReasonCount> skipped{};
  std::uint64_t leading_bytes = 0;  // bytes before the first FEND, not part of any frame

  std::uint64_t Skipped(SkipReason r) const { return skipped[static_cast<int>(r)]; }
  std::uint64_t SkippedTotal() const;
};

struct LoadProgress {
  std::uint64_t bytes_read = 0;
  std::uint64_t bytes_total = 0;  // 0 when unknown
  std::uint64_t records = 0;      // records this file has appended so far
  std::string_view timestamp;     // the timestamp text in force
};

struct LoadOptions {
  // Called after every block read (about kBlockSize bytes); return false to stop the load.
  // Records appended until then stay in the store.
  std::function<bool(const LoadProgress&)> progress;
};

struct LoadResult {
  bool opened = false;   // false: the file could not be read at all; error says why
  bool stopped = false;  // the progress callback asked to stop
  std::string error;     // empty when the file was read to its end
  LoadStats stats;
  bool ok() const { return opened && error.empty(); }
};

// Interprets frames: keeps the timestamp text in force and appends telemetry records.
// One LogReader reads one file; a new file starts with an empty timestamp.
class LogReader {
 public:
  explicit LogReader(RecordStore& store);

  // Feeds the next piece of the log.
  void Feed(Bytes data);
  // The log ends here: a frame still open is counted as cut off.
  void Finish();

  const LoadStats& Stats() const { return stats_; }
  std::string_view CurrentTimestamp() const { return timestamp_; }

  // Interprets one complete frame's content.
  void OnFrame(Bytes frame);

 private:
  RecordStore& store_;
  KissDeframer deframer_;
  LoadStats stats_;
  std::string timestamp_;
};

// Reading block size of LoadLogFile.
inline constexpr std::size_t kBlockSize = std::size_t{1} << 20;

// Reads one KISS log file and appends its telemetry records to the store.
LoadResult LoadLogFile(const std::filesystem::path& path, RecordStore& store,
                       const LoadOptions& options = {});

// The timestamp text of a timestamp frame's content (command byte included), or empty when
// the frame carries none. A text frame holding "UTC" keeps its 25 characters before "UTC" and
// everything after (the whole text when fewer characters precede it); bytes above 127 are read as
// Latin-1. A binary frame (command byte and exactly 8 bytes, the first of them 0) holds a
// big-endian count of milliseconds since 1970 and reads as "YYYY-MM-DD HH:MM:SS.mmm UTC".
// A text keeps at most kMaxTimestampChars characters, far more than any receiver writes.
inline constexpr std::size_t kMaxTimestampChars = 1024;
std::string TimestampText(Bytes frame);

// The AX.25 source address of a frame's content: six characters shifted back by one bit and
// trimmed of blanks, with "-SSID" when the SSID is not 0. The frame must hold 15 positions.
std::string SourceAddress(Bytes frame);

// ---------------------------------------------------------------------------------------------

template <typename Sink>
void KissDeframer::Feed(Bytes data, Sink&& sink) {
  const std::uint8_t* p = data.data();
  const std::uint8_t* const end = p + data.size();
  if (!seen_fend_) {
    const auto* fend = static_cast<const std::uint8_t*>(std::memchr(p, kFend, data.size()));
    if (fend == nullptr) {
      leading_bytes_ += data.size();
      return;
    }
    leading_bytes_ += static_cast<std::uint64_t>(fend - p);
    seen_fend_ = true;
    p = fend + 1;
  }
  while (p < end) {
    const auto* fend =
        static_cast<const std::uint8_t*>(std::memchr(p, kFend, static_cast<std::size_t>(end - p)));
    const std::uint8_t* const stop = fend != nullptr ? fend : end;
    // Fast path: a whole frame inside this piece without escapes needs no copy.
    if (fend != nullptr && frame_length_ == 0 && !escape_pending_ &&
        std::memchr(p, kFesc, static_cast<std::size_t>(stop - p)) == nullptr) {
      // Kept to the same length as a frame assembled from pieces, so that a frame reads the
      // same wherever it sits in the stream.
      const auto length = static_cast<std::size_t>(stop - p);
      if (length > 0) sink(Bytes(p, length < kMaxKeptFrameBytes ? length : kMaxKeptFrameBytes));
      p = stop + 1;
      continue;
    }
    while (p < stop) {
      if (escape_pending_) {
        escape_pending_ = false;
        const std::uint8_t b = *p++;
        const std::uint8_t data_byte = b == kTfend ? kFend : b == kTfesc ? kFesc : b;
        Keep(&data_byte, &data_byte + 1);
        continue;
      }
      const auto* fesc = static_cast<const std::uint8_t*>(
          std::memchr(p, kFesc, static_cast<std::size_t>(stop - p)));
      const std::uint8_t* const run_end = fesc != nullptr ? fesc : stop;
      Keep(p, run_end);
      p = run_end;
      if (fesc != nullptr) {
        escape_pending_ = true;
        ++p;
      }
    }
    if (fend == nullptr) break;
    escape_pending_ = false;
    if (frame_length_ > 0) sink(Bytes(frame_.data(), frame_.size()));
    frame_.clear();
    frame_length_ = 0;
    p = fend + 1;
  }
}

}  // namespace veskar1
