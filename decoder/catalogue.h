// The field catalogue: caption, unit and panel group of each of the 55 telemetry values.
// Captions are fixed-width texts whose trailing blanks are part of them: the panel, the chart
// caption and every export use them exactly as they stand here.
#pragma once

#include <array>
#include <string_view>

namespace veskar1 {

inline constexpr int kValueCount = 55;

// The 55 engineering values of one record, by value index.
using Values = std::array<double, kValueCount>;

// The eight groups of the value panel, in the order the panel lays them out.
enum class Group {
  kHeader,
  kTelemetryTelecommand,
  kObc1,
  kEps,
  kAdcs,
  kObc2,
  kMisc,
  kAntennaSystems,
};
inline constexpr int kGroupCount = 8;

struct FieldSpec {
  std::string_view caption;
  std::string_view unit;  // empty where the value has no unit
  Group group;
};

inline constexpr std::array<FieldSpec, kValueCount> kCatalogue{{
    {"operational mode ", "", Group::kHeader},
    {"boot counter     ", "", Group::kHeader},
    {"packet counter   ", "", Group::kHeader},
    {"uptime           ", "", Group::kHeader},
    {"last rx cmd hash ", "", Group::kHeader},
    {"valid cmd counter", "", Group::kHeader},
    {"data valid 1     ", "", Group::kObc1},
    {"data valid 2     ", "", Group::kObc1},
    {"data valid 3     ", "", Group::kObc1},
    {"OBC epoch        ", "", Group::kObc1},
    {"fpe plan load     ", "", Group::kObc1},
    {"fpe plan modified ", "", Group::kObc1},
    {"fpe index loaded  ", "", Group::kObc1},
    {"fpe plan sizent   ", "", Group::kObc1},
    {"powerpoint mode   ", "", Group::kEps},
    {"channel status    ", "", Group::kEps},
    {"battery voltage   ", "mV", Group::kEps},
    {"system current    ", "mA", Group::kEps},
    {"main battery temp ", "C", Group::kEps},
    {"2nd battery temp 1", "C", Group::kEps},
    {"2nd battary temp 2", "C", Group::kEps},
    {"solar voltage 1   ", "mV", Group::kEps},
    {"solar voltage 2   ", "mV", Group::kEps},
    {"solar voltage 3   ", "mV", Group::kEps},
    {"solar current     ", "mA", Group::kEps},
    {"antenna 0 deploy  ", "", Group::kAntennaSystems},
    {"antenna 1 deploy  ", "", Group::kAntennaSystems},
    {"antenna 2 deploy  ", "", Group::kAntennaSystems},
    {"antenna 0 temp    ", "C", Group::kAntennaSystems},
    {"antenna 1 temp    ", "C", Group::kAntennaSystems},
    {"antenna 3 temp    ", "C", Group::kAntennaSystems},
    {"OBC temp          ", "C", Group::kObc2},
    {"flight plan status", "", Group::kObc2},
    {"fp index running  ", "", Group::kObc2},
    {"fp next execution ", "", Group::kObc2},
    {"ADCS ops mod      ", "", Group::kAdcs},
    {"ADCS magnetometer ", "", Group::kAdcs},
    {"magnetic delta X  ", "nT", Group::kAdcs},
    {"magnetic delta Y  ", "nT", Group::kAdcs},
    {"magnetic delta Z  ", "nT", Group::kAdcs},
    {"AUX board status  ", "", Group::kAntennaSystems},
    {"TRXUV-0 TX current", "mA", Group::kTelemetryTelecommand},
    {"TRXUV-0 RX current", "mA", Group::kTelemetryTelecommand},
    {"TRXUV-0 doppler   ", "", Group::kTelemetryTelecommand},
    {"TRXUV-0 RSSI      ", "", Group::kTelemetryTelecommand},
    {"TRXUV-1 TX current", "mA", Group::kTelemetryTelecommand},
    {"TRXUV-1 RX current", "mA", Group::kTelemetryTelecommand},
    {"TRXUV-1 doppler   ", "", Group::kTelemetryTelecommand},
    {"TRXUV-1 RSSI      ", "", Group::kTelemetryTelecommand},
    {"payload A status  ", "", Group::kMisc},
    {"payload current   ", "mA", Group::kMisc},
    {"payload temp      ", "C", Group::kMisc},
    {"payload status B  ", "rec", Group::kMisc},
    {"OBC HK log size   ", "", Group::kMisc},
    {"OBC flash state   ", "", Group::kMisc},
}};

// The values that the program's logic names (the others are only shown and exported), so that an
// index is written here and nowhere else.
inline constexpr int kOperationalMode = 0;
inline constexpr int kBootCounter = 1;
inline constexpr int kPacketCounter = 2;  // 16 bits: 65535 is followed by 0
inline constexpr int kUptime = 3;  // seconds since boot
inline constexpr int kLastCommandHash = 4;
inline constexpr int kValidCommandCounter = 5;
inline constexpr int kObcEpoch = 9;  // seconds since 1970
inline constexpr int kFpePlanLoad = 10;
inline constexpr int kFpePlanModified = 11;
inline constexpr int kPowerPointMode = 14;
inline constexpr int kBatteryVoltage = 16;  // mV
inline constexpr int kFlightPlanStatus = 32;
inline constexpr int kAdcsMode = 35;
inline constexpr int kMagnetometer = 36;  // which one measured: the AUX board or the OBC
inline constexpr int kMagneticDeltaX = 37;
inline constexpr int kMagneticDeltaY = 38;
inline constexpr int kMagneticDeltaZ = 39;

// The caption each group's frame shows.
inline constexpr std::array<std::string_view, kGroupCount> kGroupCaptions{
    "Header",         "Telemetry and Telecommand", "OBC 1", "EPS", "ADCS", "OBC 2", "Misc",
    "Antenna Systems"};

constexpr std::string_view GroupCaption(Group group) {
  return kGroupCaptions[static_cast<int>(group)];
}

// Captions are 17 characters wide for the header and first OBC values, 18 for the rest.
constexpr bool CaptionWidthsHold() {
  for (int i = 0; i < kValueCount; ++i) {
    if (kCatalogue[i].caption.size() != (i <= 9 ? 17u : 18u)) return false;
  }
  return true;
}
static_assert(CaptionWidthsHold(), "a caption lost or gained a blank");

}  // namespace veskar1
