// Choosing frames to share and writing the SiDS form.
#include "network/sids.h"

#include "decoder/ax25_address.h"
#include "decoder/hex.h"
#include "decoder/program.h"
#include "decoder/timestamp_frame.h"
#include "decoder/timestamp_text.h"

namespace veskar1 {

namespace {

void AppendField(std::string& body, std::string_view name, std::string_view value) {
  if (!body.empty()) body.push_back('&');
  body.append(name);
  body.push_back('=');
  body.append(FormEncode(value));
}

}  // namespace

ShareVerdict JudgeFrame(Bytes kiss_content, std::string_view timestamp, SharedFrame& out) {
  if (kiss_content.size() < static_cast<std::size_t>(kSourceSsidPosition) ||
      !FromSatellite(kiss_content)) {
    return ShareVerdict::kNotOurs;
  }
  const std::optional<std::int64_t> time = TimestampMilliseconds(timestamp);
  if (!time) return ShareVerdict::kUntimed;
  out.ax25.assign(kiss_content.begin() + 1, kiss_content.end());
  out.time_ms = *time;
  return ShareVerdict::kShare;
}

std::string IsoUtcMilliseconds(std::int64_t ms) { return IsoUtcText(ms); }

std::string FormEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                       (u >= '0' && u <= '9') || u == '-' || u == '.' || u == '_' || u == '~';
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('%');
      AppendHexByte(u, out);
    }
  }
  return out;
}

std::string SidsBody(const Station& station, const SharedFrame& frame) {
  std::string hex;
  AppendHex(frame.ax25, hex);
  std::string body;
  body.reserve(hex.size() + 256);
  AppendField(body, "noradID", std::to_string(station.norad_id));
  AppendField(body, "source", station.callsign);
  AppendField(body, "timestamp", IsoUtcMilliseconds(frame.time_ms));
  AppendField(body, "frame", hex);
  AppendField(body, "locator", "longLat");
  AppendField(body, "longitude", HemisphereText(station.longitude, 'E', 'W'));
  AppendField(body, "latitude", HemisphereText(station.latitude, 'N', 'S'));
  AppendField(body, "version", kVersion);
  return body;
}

}  // namespace veskar1
