// KISS framing: splitting a byte stream, delivered in pieces split anywhere, into frame contents
// and undoing KISS escaping.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace veskar1 {

using Bytes = std::span<const std::uint8_t>;

// KISS special bytes.
inline constexpr std::uint8_t kFend = 0xC0;   // frame delimiter
inline constexpr std::uint8_t kFesc = 0xDB;   // escape introducer
inline constexpr std::uint8_t kTfend = 0xDC;  // after FESC: a FEND data byte
inline constexpr std::uint8_t kTfesc = 0xDD;  // after FESC: a FESC data byte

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

// Appends content as one KISS frame, as a TNC sends it: FEND, the content with FEND and FESC
// escaped (FESC TFEND, FESC TFESC), FEND.
inline void AppendKissFrame(std::vector<std::uint8_t>& out, Bytes content) {
  out.push_back(kFend);
  for (std::uint8_t b : content) {
    if (b == kFend) {
      out.push_back(kFesc);
      out.push_back(kTfend);
    } else if (b == kFesc) {
      out.push_back(kFesc);
      out.push_back(kTfesc);
    } else {
      out.push_back(b);
    }
  }
  out.push_back(kFend);
}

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
