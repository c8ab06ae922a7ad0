// Building KISS frames from values and streaming generated logs.
#include "tools/kiss_log_writer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <system_error>
#include <utility>

#include "decoder/ax25_address.h"
#include "decoder/payload_decoder.h"
#include "decoder/timestamp_frame.h"
#include "loading/log_files.h"

namespace veskar1::tools {

namespace {

// Address fields hold six characters each; shorter calls are padded with blanks, and longer ones
// are cut.
constexpr std::size_t kCallLength = 6;
// SSID byte: bits 5 and 6 are reserved and set; the last address of the field sets bit 0.
constexpr std::uint8_t kSsidReserved = 0x60;
constexpr std::uint8_t kLastAddress = 0x01;
constexpr std::string_view kBroadcast = "CQ";
// A 1-based position; index 17 is the first byte after the command byte, the two addresses, the
// control byte and the protocol byte (1 + 7 + 7 + 2).
constexpr int kFrameTypePosition = 18;

// Each character is shifted left one bit, as AX.25 addresses require, which leaves bit 0 for the
// end-of-field mark in the SSID byte. E.g. SSID 1 on the last address gives 0x60 | 0x02 | 0x01 =
// 0x63.
void AppendCall(ByteVector& out, std::string_view call, int ssid, bool last) {
  for (std::size_t i = 0; i < kCallLength; ++i) {
    const char c = i < call.size() ? call[i] : ' ';
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) << 1));
  }
  out.push_back(
      static_cast<std::uint8_t>(kSsidReserved | ((ssid & 0x0F) << 1) | (last ? kLastAddress : 0)));
}

// Inverts the layout's scaling, raw = round((value - offset) / scale), then clamps the result to
// what the reader can hold. E.g. offset 0, scale 0.5 and value 300 give 600, clamped to 255 for a
// byte.
std::int64_t RawReading(const LayoutField& f, double value) {
  const double raw = std::nearbyint((value - f.offset) / f.scale);
  std::int64_t lo = 0, hi = 0;
  switch (f.reader) {
    case Reader::kByte:
      hi = 0xFF;
      break;
    case Reader::kLowNibble:
    case Reader::kHighNibbleShifted:
      hi = 0x0F;
      break;
    case Reader::kHighNibble:
      // This reader keeps the raw value in the upper bits, so it is clamped to 0xF0 and later
      // masked with 0xF0.
      hi = 0xF0;
      break;
    case Reader::kU16:
      hi = 0xFFFF;
      break;
    case Reader::kU32:
      hi = 0xFFFFFFFF;
      break;
    case Reader::kS32of8:
      lo = INT32_MIN, hi = INT32_MAX;
      break;
  }
  if (!(raw >= static_cast<double>(lo))) return lo;  // NaN lands here too
  if (raw > static_cast<double>(hi)) return hi;
  return static_cast<std::int64_t>(raw);
}

// Writes width bytes from a 1-based position, lowest byte first; e.g. 0x1234 at position 20 with
// width 2 sets index 19 to 0x34 and index 20 to 0x12. The frame must already be long enough.
void StoreLittleEndian(ByteVector& frame, int position, std::uint32_t raw, int width) {
  for (int k = 0; k < width; ++k) {
    frame[static_cast<std::size_t>(position - 1 + k)] = static_cast<std::uint8_t>(raw >> (8 * k));
  }
}

// SplitMix64: a small generator whose output is the same with every compiler and library, so a
// seed names the same log everywhere (the standard distributions do not promise that).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Each call advances the state by a fixed step and then mixes it, so the whole sequence depends
  // only on the seed.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The top 53 bits, scaled by 2^-53, fill a double's mantissa exactly.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }  // [0, 1)
  double Between(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  // n must be positive, or the modulo divides by zero.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  bool Chance(double p) { return Uniform() < p; }

 private:
  std::uint64_t state_;
};

// The state of the satellite across the generated frames: counters rise, readings drift.
class PassModel {
 public:
  // Draws the starting state from the shared generator in member order, so a seed always gives the
  // same start. epoch_s_ starts at the whole second of start_ms.
  explicit PassModel(Random& random, std::uint64_t start_ms)
      : random_(random),
        boot_counter_(30 + random.Below(20)),
        packet_counter_(random.Below(60000)),
        uptime_s_(86400.0 * 3 + random.Below(86400)),
        epoch_s_(static_cast<double>(start_ms / 1000)),
        command_hash_(random.Below(256)),
        command_counter_(random.Below(200)),
        battery_mv_(7400 + random.Between(-60, 60)),
        magnetometer_(random.Below(2)),
        log_size_(random.Below(20000)) {}

  // Values of the next telemetry frame, elapsed_s after the previous one.
  Values Next(double elapsed_s) {
    // The counter wraps as a 16-bit value, e.g. 65535 becomes 0.
    packet_counter_ = (packet_counter_ + 1) % 65536;
    uptime_s_ += elapsed_s;
    epoch_s_ += elapsed_s;
    // In about one frame in 50 the last command changes, and its counter rises modulo 256.
    if (random_.Chance(0.02)) {
      command_hash_ = random_.Below(256);
      command_counter_ = (command_counter_ + 1) % 256;
    }
    // Battery voltage random-walks by up to 8 mV per frame and is held within 7200 to 7600.
    battery_mv_ = std::clamp(battery_mv_ + random_.Between(-8, 8), 7200.0, 7600.0);
    // phase_ counts orbits, and a fractional part below 0.62 is sunlit; e.g. 3000 s in gives phase
    // 0.52, which is sunlit.
    phase_ += elapsed_s / kOrbitSeconds;
    const bool sunlit = std::fmod(phase_, 1.0) < kSunlitShare;
    log_size_ = (log_size_ + 1) % 65536;

    // Value-initialized, so every index not set below stays 0.
    Values v{};
    v[0] = random_.Chance(0.97) ? 4 : 5;  // nominal, now and then detumbling
    v[1] = boot_counter_;
    v[2] = packet_counter_;
    v[3] = std::floor(uptime_s_);
    v[4] = command_hash_;
    v[5] = command_counter_;
    v[6] = v[7] = v[8] = 1;
    v[9] = std::floor(epoch_s_);
    v[10] = 1;
    v[11] = random_.Chance(0.1) ? 16 : 0;
    v[12] = 3;
    v[13] = 12;
    v[14] = 1;  // max power
    v[15] = 0x3F;
    v[16] = std::round(battery_mv_);
    v[17] = std::round(random_.Between(280, 420) + (sunlit ? 0 : 40));
    v[18] = std::round(random_.Between(14, 18));
    v[19] = std::round(random_.Between(12, 16));
    v[20] = std::round(random_.Between(12, 16));
    // Readings that need sunlight drop to 0 in eclipse.
    for (int i = 21; i <= 23; ++i) v[i] = sunlit ? std::round(random_.Between(4500, 5200)) : 0;
    v[24] = sunlit ? std::round(random_.Between(180, 320)) : 0;
    v[25] = v[26] = v[27] = 1;
    for (int i = 28; i <= 30; ++i) v[i] = random_.Between(sunlit ? 10 : -15, sunlit ? 35 : 5);
    v[31] = random_.Between(18, 26);
    v[32] = 1;  // running
    v[33] = 3;
    v[34] = random_.Below(120);
    v[35] = 1;  // determination
    v[36] = magnetometer_;
    const double angle = 2 * kPi * phase_;
    // The three magnetometer axes follow the orbit angle, each with up to ±400 of noise.
    v[37] = std::round(28000 * std::cos(angle) + random_.Between(-400, 400));
    v[38] = std::round(-19000 * std::sin(angle) + random_.Between(-400, 400));
    v[39] = std::round(36000 * std::sin(angle + 0.7) + random_.Between(-400, 400));
    v[40] = 1;
    // One coin decides which of v[41] and v[45] gets a reading, so exactly one of them is nonzero.
    const bool transmitting = random_.Chance(0.5);
    v[41] = transmitting ? random_.Between(480, 560) : 0;
    v[42] = random_.Between(55, 70);
    v[43] = std::round(2048 + random_.Between(-300, 300));
    v[44] = std::round(random_.Between(150, 210));
    v[45] = transmitting ? 0 : random_.Between(480, 560);
    v[46] = random_.Between(55, 70);
    v[47] = std::round(2048 + random_.Between(-300, 300));
    v[48] = std::round(random_.Between(150, 210));
    v[49] = 1;
    v[50] = random_.Between(35, 48);
    v[51] = random_.Between(8, 22);
    v[52] = random_.Below(4);
    v[53] = log_size_;
    v[54] = 0;
    return v;
  }

 private:
  static constexpr double kOrbitSeconds = 5760;  // about 96 minutes
  static constexpr double kSunlitShare = 0.62;
  static constexpr double kPi = 3.14159265358979323846;

  // Shared with the caller, so the model's draws and the generator loop's draws interleave in one
  // sequence; the Random must outlive the model.
  Random& random_;
  int boot_counter_;
  int packet_counter_;
  double uptime_s_;
  double epoch_s_;
  int command_hash_;
  int command_counter_;
  double battery_mv_;
  int magnetometer_;
  int log_size_;
  double phase_ = 0;
};

// Other stations heard on the same frequency, and what they send.
constexpr std::array<std::string_view, 4> kOtherCalls = {"DK3WN", "PE0SAT", "OZ9AEC", "EA4GPZ"};
constexpr std::array<std::string_view, 3> kOtherTexts = {"=5212.34N/00508.12E-QTH beacon 145.825",
                                                         "TEST de station, 73",
                                                         ">Tracking VESKAR-1 from JO22"};
constexpr std::string_view kNonTelemetryText = "VESKAR-1 hello from orbit";
// Goes in the first information byte, the place where telemetry frames carry their frame type.
constexpr std::uint8_t kNonTelemetryType = 2;

// Lets unique_ptr close the file on every early return.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Produces text such as "out.kiss: cannot create: No such file or directory".
std::string ErrorText(const std::filesystem::path& path, std::string_view what, int err) {
  return path.string() + ": " + std::string(what) + ": " + std::generic_category().message(err);
}

ByteVector TextBytes(std::string_view text) { return ByteVector(text.begin(), text.end()); }

}  // namespace

// Builds the AX.25 UI frame behind the KISS data command: the command byte, the destination with
// SSID 0, the source marked as the last address, control, protocol id, then info. That is 17 bytes
// plus the info.
ByteVector UiFrameContent(std::string_view destination, std::string_view source, int source_ssid,
                          std::span<const std::uint8_t> info) {
  ByteVector out;
  out.reserve(17 + info.size());
  out.push_back(kDataCommand);
  AppendCall(out, destination, 0, false);
  AppendCall(out, source, source_ssid, true);
  out.push_back(kUiControl);
  out.push_back(kNoLayer3);
  out.insert(out.end(), info.begin(), info.end());
  return out;
}

// Starts from an empty UI frame to the broadcast call, zero-fills it to the telemetry length, sets
// the frame type, and writes each layout field at its 1-based position.
ByteVector EncodeTelemetryPayload(const Values& values, std::string_view source_call, int ssid,
                                  std::uint8_t frame_type) {
  ByteVector frame = UiFrameContent(kBroadcast, source_call, ssid, {});
  frame.resize(kTelemetryFrameLength, 0);
  frame[kFrameTypePosition - 1] = frame_type;
  for (const LayoutField& f : kLayout) {
    const std::int64_t raw = RawReading(f, values[f.index]);
    std::uint8_t& first = frame[static_cast<std::size_t>(f.position - 1)];
    switch (f.reader) {
      case Reader::kByte:
        first = static_cast<std::uint8_t>(raw);
        break;
      // Nibbles share their byte with another value, so they are merged in.
      case Reader::kLowNibble:
        // raw is at most 0x0F here, so the OR cannot reach the upper nibble.
        first = static_cast<std::uint8_t>((first & 0xF0) | raw);
        break;
      case Reader::kHighNibble:
        first = static_cast<std::uint8_t>((first & 0x0F) | (raw & 0xF0));
        break;
      case Reader::kHighNibbleShifted:
        // E.g. raw 0x0A in a byte holding 0x03 gives 0xA3.
        first = static_cast<std::uint8_t>((first & 0x0F) | (raw << 4));
        break;
      case Reader::kU16:
        StoreLittleEndian(frame, f.position, static_cast<std::uint32_t>(raw), 2);
        break;
      case Reader::kU32:
        StoreLittleEndian(frame, f.position, static_cast<std::uint32_t>(raw), 4);
        break;
      case Reader::kS32of8:  // the last four bytes of the field stay zero
        StoreLittleEndian(frame, f.position, static_cast<std::uint32_t>(raw), 4);
        break;
    }
  }
  return frame;
}

void AppendKissFrame(ByteVector& out, std::span<const std::uint8_t> content) {
  veskar1::AppendKissFrame(out, content);
}

ByteVector KissFrame(std::span<const std::uint8_t> content) {
  ByteVector out;
  // The reserve allows one escape byte in eight plus two more bytes; more escapes only make the
  // vector grow.
  out.reserve(content.size() + content.size() / 8 + 2);
  AppendKissFrame(out, content);
  return out;
}

ByteVector TimestampTextContent(std::string_view text) {
  ByteVector out;
  out.reserve(1 + text.size());
  // The timestamp command byte is followed by the text bytes, with no terminator.
  out.push_back(kTimestampCommand);
  for (char c : text) out.push_back(static_cast<std::uint8_t>(c));
  return out;
}

// Milliseconds since 1970 as eight bytes after the command byte, most significant first; e.g. 1000
// ends in 0x03 0xE8.
ByteVector BinaryTimestampContent(std::uint64_t ms_since_1970) {
  ByteVector out{kTimestampCommand};
  for (int shift = 56; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(ms_since_1970 >> shift));
  }
  return out;
}

// Formats the time in UTC with milliseconds and a " UTC" suffix, 27 characters for a four-digit
// year; e.g. 1500 ms ends in ":01.500 UTC".
std::string UtcText(std::uint64_t ms_since_1970) {
  const auto seconds = static_cast<std::time_t>(ms_since_1970 / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  std::snprintf(text + n, sizeof text - n, ".%03u UTC",
                static_cast<unsigned>(ms_since_1970 % 1000));
  return text;
}

GeneratorResult WriteGeneratedLog(const std::filesystem::path& path,
                                  const GeneratorOptions& options) {
  GeneratorResult result;
  // errno is cleared so that ErrorText reports fopen's error, not an older one.
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    result.error = ErrorText(path, "cannot create", errno);
    return result;
  }
  // Frames collect in memory and go to the file in chunks of about 1 MiB; the reserve leaves room
  // for one more pass beyond the threshold.
  constexpr std::size_t kFlushSize = std::size_t{1} << 20;
  Random random(options.seed);
  PassModel model(random, options.start_ms);
  ByteVector out;
  out.reserve(kFlushSize + 4096);
  const ByteVector non_telemetry_info = [] {
    ByteVector info{kNonTelemetryType};
    info.insert(info.end(), kNonTelemetryText.begin(), kNonTelemetryText.end());
    return info;
  }();
  std::string timestamp;  // the text a reader holds for the frames that follow
  std::uint64_t now_ms = options.start_ms;
  // Only the first error is kept. bytes still counts what was handed to fwrite, and out is emptied
  // either way.
  auto flush = [&] {
    if (std::fwrite(out.data(), 1, out.size(), file.get()) != out.size() && result.ok()) {
      result.error = ErrorText(path, "cannot write", errno);
    }
    result.bytes += out.size();
    out.clear();
  };

  // The loop stops at the first write error.
  for (std::int64_t n = 0; n < options.frames && result.ok(); ++n) {
    // Each step is interval_ms ± 10% in whole milliseconds, e.g. 900 to 1100 for 1000 ms. The
    // first frame sits exactly at start_ms.
    const std::uint32_t jitter = options.interval_ms / 10;
    const std::uint64_t step =
        n == 0 ? 0 : options.interval_ms - jitter + random.Below(static_cast<int>(2 * jitter + 1));
    now_ms += step;
    // A timestamp frame comes before every timestamp_every-th telemetry frame, counting from the
    // first one; 0 means none.
    if (options.timestamp_every > 0 && n % options.timestamp_every == 0) {
      if (options.binary_timestamps) {
        AppendKissFrame(out, BinaryTimestampContent(now_ms));
        // on_telemetry gets the formatted time of the binary value.
        timestamp = UtcText(now_ms);
      } else if (options.receiver_timestamps) {
        // Four fraction digits: the 25 characters a reader keeps before "UTC" are the date, the
        // time and the blank, so the command byte is not part of the text read back.
        constexpr std::string_view kUtcSuffix = " UTC";
        const std::string utc = UtcText(now_ms);
        // Drops " UTC" and adds a fourth fraction digit, so ":01.500 UTC" becomes ":01.5000 UTC".
        std::string text(utc, 0, utc.size() - kUtcSuffix.size());
        text += '0';
        text += kUtcSuffix;
        AppendKissFrame(out, TimestampTextContent(text));
        timestamp = std::move(text);
      } else {
        // The command byte is the text's first character, so "UTC" stands at position 26 and
        // the whole frame is the timestamp a reader keeps.
        const ByteVector content = TimestampTextContent(UtcText(now_ms));
        AppendKissFrame(out, content);
        timestamp.assign(content.begin(), content.end());
      }
      ++result.timestamp_frames;
    }
    // Before each telemetry frame, an other-station frame and a non-telemetry frame are each drawn
    // independently with their own chance.
    if (random.Chance(options.other_station_share)) {
      const auto call = kOtherCalls[static_cast<std::size_t>(random.Below(kOtherCalls.size()))];
      const auto text = kOtherTexts[static_cast<std::size_t>(random.Below(kOtherTexts.size()))];
      // Addressed to APRS, with a random SSID from 0 to 15 and one of the fixed texts.
      AppendKissFrame(out, UiFrameContent("APRS", call, random.Below(16), TextBytes(text)));
      ++result.other_station_frames;
    }
    if (random.Chance(options.non_telemetry_share)) {
      AppendKissFrame(out, UiFrameContent(kBroadcast, "VESK0", 1, non_telemetry_info));
      ++result.non_telemetry_frames;
    }
    // The model advances by the same step as the clock, converted to seconds.
    const Values values = model.Next(static_cast<double>(step) / 1000);
    AppendKissFrame(out, EncodeTelemetryPayload(values));
    ++result.telemetry_frames;
    // The callback gets each telemetry frame's values with the last timestamp text written, which
    // is empty before the first timestamp.
    if (options.on_telemetry) options.on_telemetry(values, timestamp);
    if (out.size() >= kFlushSize) flush();
  }
  // The final flush is skipped after an error, so unwritten bytes are not counted.
  if (result.ok()) flush();
  // release hands the file to fclose so the deleter does not close it a second time. A failing
  // close is reported only if nothing failed before it.
  if (std::fclose(file.release()) != 0 && result.ok()) {
    result.error = ErrorText(path, "cannot write", errno);
  }
  return result;
}

// Builds frames in which every value is zero except value 2, which counts 0, 1, 2 and so on.
ByteVector CountingLog(std::int64_t frames) {
  ByteVector bytes;
  Values values{};
  for (std::int64_t i = 0; i < frames; ++i) {
    values[2] = static_cast<double>(i);
    AppendKissFrame(bytes, EncodeTelemetryPayload(values));
  }
  return bytes;
}

}  // namespace veskar1::tools
