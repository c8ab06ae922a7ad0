// Writing KISS logs as a packet receiver does: VESKAR-1 telemetry frames built from engineering
// values (the exact inverse of the telemetry layout), other stations' frames, text and binary
// timestamp frames, and a generator of realistic logs of any length for tests, samples and
// benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/record_store.h"

namespace veskar1::tools {

using ByteVector = std::vector<std::uint8_t>;

// The KISS command byte of a data frame on port 0.
inline constexpr std::uint8_t kDataCommand = 0;
// AX.25 UI frame: control byte and "no layer 3" protocol identifier.
inline constexpr std::uint8_t kUiControl = 0x03;
inline constexpr std::uint8_t kNoLayer3 = 0xF0;

// KISS content of an AX.25 UI frame: command byte, destination and source address (call signs
// padded with blanks to six characters and shifted left one bit, SSID in bits 1 to 4 of the
// following byte), control, PID, then info.
ByteVector UiFrameContent(std::string_view destination, std::string_view source, int source_ssid,
                          std::span<const std::uint8_t> info);

// The 127-byte KISS content of a telemetry frame holding values: each value is converted back to
// the nearest raw reading of its field (clamped to the field's range) and stored little-endian at
// its position; the high nibble of value 11 is stored in place, that of value 36 shifted up; the
// 8-byte magnetometer fields get their 4 value bytes and 4 zero filler bytes.
ByteVector EncodeTelemetryPayload(const Values& values, std::string_view source_call = "VESK0",
                                  int ssid = 1, std::uint8_t frame_type = 1);

// FEND, the content with FEND and FESC escaped, FEND.
ByteVector KissFrame(std::span<const std::uint8_t> content);
// Appends the same to out.
void AppendKissFrame(ByteVector& out, std::span<const std::uint8_t> content);

// Timestamp frame contents: the command byte 9 followed by the text, or by a big-endian count of
// milliseconds since 1970 in 8 bytes.
// KISS frames of `frames` telemetry frames, all values 0 but the packet counter (value 2), which
// counts 0, 1, 2, ...: a plain log for tests of reading and faults.
ByteVector CountingLog(std::int64_t frames);

ByteVector TimestampTextContent(std::string_view text);
ByteVector BinaryTimestampContent(std::uint64_t ms_since_1970);

// "YYYY-MM-DD HH:MM:SS.mmm UTC" of a count of milliseconds since 1970.
std::string UtcText(std::uint64_t ms_since_1970);

struct GeneratorOptions {
  std::int64_t frames = 40;  // telemetry frames
  int timestamp_every = 10;  // a timestamp frame before every K-th telemetry frame; 0: none
  std::uint64_t seed = 1;
  bool binary_timestamps = false;          // 8-byte frames as gr-satellites writes them, else text
  // Text frames as our receiver writes them, "YYYY-MM-DD HH:MM:SS.mmm0 UTC" after the command
  // byte, else "YYYY-MM-DD HH:MM:SS.mmm UTC" (binary_timestamps wins over this).
  bool receiver_timestamps = false;
  std::uint64_t start_ms = 1385890860000;  // 2013-12-01 09:41:00 UTC
  std::uint32_t interval_ms = 15000;       // between telemetry frames
  double other_station_share = 0.1;   // chance of another station's frame before a telemetry frame
  double non_telemetry_share = 0.03;  // chance of a VESK0 frame of another frame type
  // Sees each telemetry frame's values as generated (before rounding to raw readings) together
  // with the timestamp text a reader will give it.
  std::function<void(const Values&, std::string_view timestamp)> on_telemetry;
};

struct GeneratorResult {
  std::string error;  // names the file and the reason; empty on success
  std::int64_t telemetry_frames = 0;
  std::int64_t timestamp_frames = 0;
  std::int64_t other_station_frames = 0;
  std::int64_t non_telemetry_frames = 0;
  std::uint64_t bytes = 0;
  bool ok() const { return error.empty(); }
};

// Streams a generated log of a satellite pass (or many) to path. Deterministic for a seed.
GeneratorResult WriteGeneratedLog(const std::filesystem::path& path,
                                  const GeneratorOptions& options);

}  // namespace veskar1::tools
