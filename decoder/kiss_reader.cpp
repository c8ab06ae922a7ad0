// Interpreting KISS frames and streaming a log file through the deframer.
#include "decoder/kiss_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#include "decoder/file_error.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace veskar1 {

namespace {

// AX.25 address field: destination at positions 2 to 8, source at 9 to 15 (six characters each
// shifted left by one bit, then the SSID byte whose bits 1 to 4 hold the SSID).
constexpr int kSourceFirst = 9;
constexpr int kSourceSsid = 15;
constexpr int kFrameTypePosition = 18;
constexpr std::uint8_t kTelemetryFrameType = 1;
constexpr std::string_view kSatelliteCall = "VESK0";

constexpr std::string_view kUtc = "UTC";
// A text timestamp keeps this many characters before "UTC".
constexpr std::size_t kCharsBeforeUtc = 25;
// A binary timestamp frame: the command byte and a big-endian count of milliseconds since 1970.
constexpr std::size_t kBinaryTimestampLength = 1 + 8;

void AppendLatin1(std::string& out, std::uint8_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Latin1ToUtf8(Bytes bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t c : bytes) AppendLatin1(out, c);
  return out;
}

// Civil date from days since 1970-01-01 (H. Hinnant's algorithm), free of time zones.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

std::string BinaryTimestampText(Bytes frame) {
  std::uint64_t ms = 0;
  for (std::size_t i = 1; i < kBinaryTimestampLength; ++i) ms = (ms << 8) | frame[i];
  constexpr std::uint64_t kMsPerDay = 86'400'000;
  const auto days = static_cast<std::int64_t>(ms / kMsPerDay);
  std::uint64_t rest = ms % kMsPerDay;
  std::int64_t year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  const auto millis = static_cast<unsigned>(rest % 1000);
  rest /= 1000;
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u.%03u UTC",
                static_cast<long long>(year), month, day, static_cast<unsigned>(rest / 3600),
                static_cast<unsigned>(rest / 60 % 60), static_cast<unsigned>(rest % 60), millis);
  return text;
}

}  // namespace

std::string_view SkipReasonText(SkipReason reason) {
  switch (reason) {
    case SkipReason::kOtherStation:
      return "other station";
    case SkipReason::kNotTelemetry:
      return "not telemetry";
    case SkipReason::kShort:
      return "too short";
    case SkipReason::kTruncated:
      return "cut off at end of file";
  }
  return "unknown";
}

std::uint64_t LoadStats::SkippedTotal() const {
  std::uint64_t total = 0;
  for (auto n : skipped) total += n;
  return total;
}

std::string TimestampText(Bytes frame) {
  // A binary count's top byte is 0 for any date before the year 10889, while text never starts
  // with NUL; telling them apart this way first matters because a count's bytes can spell "UTC"
  // (00 00 01 55 54 43 .. is 2016-06-15 13:32 UTC).
  if (frame.size() == kBinaryTimestampLength && frame[1] == 0) return BinaryTimestampText(frame);
  const std::string_view text(reinterpret_cast<const char*>(frame.data()), frame.size());
  const std::size_t utc = text.find(kUtc);
  if (utc == std::string_view::npos) return {};
  // Fewer than 25 characters before "UTC": the whole text is kept.
  const std::size_t begin = utc >= kCharsBeforeUtc ? utc - kCharsBeforeUtc : 0;
  return Latin1ToUtf8(frame.subspan(begin, std::min(frame.size() - begin, kMaxTimestampChars)));
}

namespace {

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
  const int ssid = (frame[kSourceSsid - 1] & 0x1E) / 2;
  if (ssid > 0) {
    buf[length++] = '-';
    if (ssid >= 10) buf[length++] = static_cast<char>('0' + ssid / 10);
    buf[length++] = static_cast<char>('0' + ssid % 10);
  }
  return length;
}

bool FromSatellite(Bytes frame) {
  char buf[kAddressMax];
  const std::string_view address(buf, FormatSourceAddress(frame, buf));
  return address.find(kSatelliteCall) != std::string_view::npos;
}

}  // namespace

std::string SourceAddress(Bytes frame) {
  char buf[kAddressMax];
  return std::string(buf, FormatSourceAddress(frame, buf));
}

LogReader::LogReader(RecordStore& store) : store_(store) {}

void LogReader::Feed(Bytes data) {
  stats_.bytes += data.size();
  deframer_.Feed(data, [this](Bytes frame) { OnFrame(frame); });
}

void LogReader::Finish() {
  stats_.leading_bytes = deframer_.LeadingBytes();
  if (deframer_.OpenFrameBytes() > 0) {
    ++stats_.frames;
    ++stats_.skipped[static_cast<int>(SkipReason::kTruncated)];
  }
}

void LogReader::OnFrame(Bytes frame) {
  ++stats_.frames;
  if (frame[0] == kTimestampCommand) {
    ++stats_.timestamp_frames;
    timestamp_ = TimestampText(frame);
    return;
  }
  auto skip = [this](SkipReason r) { ++stats_.skipped[static_cast<int>(r)]; };
  if (frame.size() < static_cast<std::size_t>(kSourceSsid)) return skip(SkipReason::kShort);
  // The call sign test looks at the decoded text with its SSID, as "VESK0-1" and the like.
  if (!FromSatellite(frame)) {
    return skip(SkipReason::kOtherStation);
  }
  if (frame.size() >= static_cast<std::size_t>(kFrameTypePosition) &&
      frame[kFrameTypePosition - 1] != kTelemetryFrameType) {
    return skip(SkipReason::kNotTelemetry);
  }
  if (frame.size() < static_cast<std::size_t>(kTelemetryFrameLength)) {
    return skip(SkipReason::kShort);
  }
  store_.SetTimestamp(timestamp_);
  DecodePayload(frame, store_.Append());
  ++stats_.records;
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Opens a log without blocking: a file whose reads would wait (a kernel message file, a device
// behind a regular-looking name) then fails with EAGAIN instead of hanging the load. Regular files
// ignore O_NONBLOCK.
std::FILE* OpenForReading(const std::filesystem::path& path) {
  errno = 0;
#if defined(_WIN32)
  return _wfopen(path.c_str(), L"rb");
#else
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    const int err = errno;
    close(fd);
    errno = err;
  }
  return file;
#endif
}

std::string ReadError(const std::filesystem::path& path, int err) {
  if (err == EAGAIN || err == EWOULDBLOCK) return FileError(path, "cannot read: would block", 0);
  return FileError(path, "read error", err);
}

void ReadBlocks(const std::filesystem::path& path, std::FILE* file, LogReader& reader,
                const LoadOptions& options, LoadProgress& progress, LoadResult& result) {
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kBlockSize]);
  for (;;) {
    errno = 0;
    const std::size_t n = std::fread(block.get(), 1, kBlockSize, file);
    const int err = errno;
    if (n > 0) reader.Feed(Bytes(block.get(), n));
    if (n < kBlockSize) {
      if (std::ferror(file)) result.error = ReadError(path, err);
      return;
    }
    if (options.progress) {
      progress.bytes_read = reader.Stats().bytes;
      progress.records = reader.Stats().records;
      progress.timestamp = reader.CurrentTimestamp();
      if (!options.progress(progress)) {
        result.stopped = true;
        return;
      }
    }
  }
}

}  // namespace

LoadResult LoadLogFile(const std::filesystem::path& path, RecordStore& store,
                       const LoadOptions& options) {
  LoadResult result;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) {
    result.error = FileError(path, "cannot read", EISDIR);
    return result;
  }
  // A FIFO or device would block or never end; logs are regular files.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    result.error = FileError(path, "cannot read: not a regular file", 0);
    return result;
  }
  std::unique_ptr<std::FILE, FileCloser> file(OpenForReading(path));
  if (!file) {
    result.error = FileError(path, "cannot open", errno);
    return result;
  }
  result.opened = true;
  LoadProgress progress;
  const auto size = std::filesystem::file_size(path, ec);
  progress.bytes_total = ec ? 0 : size;

  LogReader reader(store);
  try {
    ReadBlocks(path, file.get(), reader, options, progress, result);
  } catch (const std::bad_alloc&) {
    // The records appended so far stay; the store is whole after any failed append.
    result.error = FileError(path, "out of memory", 0);
    result.stats = reader.Stats();
    return result;
  }
  if (!result.stopped) reader.Finish();
  result.stats = reader.Stats();
  return result;
}

}  // namespace veskar1
