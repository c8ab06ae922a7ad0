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

using G = Group;
inline constexpr std::array<FieldSpec, kValueCount> kCatalogue{{
    {"operational mode ", "", G::kHeader},
    {"boot counter     ", "", G::kHeader},
    {"packet counter   ", "", G::kHeader},
    {"uptime           ", "", G::kHeader},
    {"last rx cmd hash ", "", G::kHeader},
    {"valid cmd counter", "", G::kHeader},
    {"data valid 1     ", "", G::kObc1},
    {"data valid 2     ", "", G::kObc1},
    {"data valid 3     ", "", G::kObc1},
    {"OBC epoch        ", "", G::kObc1},
    {"fpe plan load     ", "", G::kObc1},
    {"fpe plan modified ", "", G::kObc1},
    {"fpe index loaded  ", "", G::kObc1},
    {"fpe plan sizent   ", "", G::kObc1},
    {"powerpoint mode   ", "", G::kEps},
    {"channel status    ", "", G::kEps},
    {"battery voltage   ", "mV", G::kEps},
    {"system current    ", "mA", G::kEps},
    {"main battery temp ", "C", G::kEps},
    {"2nd battery temp 1", "C", G::kEps},
    {"2nd battary temp 2", "C", G::kEps},
    {"solar voltage 1   ", "mV", G::kEps},
    {"solar voltage 2   ", "mV", G::kEps},
    {"solar voltage 3   ", "mV", G::kEps},
    {"solar current     ", "mA", G::kEps},
    {"antenna 0 deploy  ", "", G::kAntennaSystems},
    {"antenna 1 deploy  ", "", G::kAntennaSystems},
    {"antenna 2 deploy  ", "", G::kAntennaSystems},
    {"antenna 0 temp    ", "C", G::kAntennaSystems},
    {"antenna 1 temp    ", "C", G::kAntennaSystems},
    {"antenna 3 temp    ", "C", G::kAntennaSystems},
    {"OBC temp          ", "C", G::kObc2},
    {"flight plan status", "", G::kObc2},
    {"fp index running  ", "", G::kObc2},
    {"fp next execution ", "", G::kObc2},
    {"ADCS ops mod      ", "", G::kAdcs},
    {"ADCS magnetometer ", "", G::kAdcs},
    {"magnetic delta X  ", "nT", G::kAdcs},
    {"magnetic delta Y  ", "nT", G::kAdcs},
    {"magnetic delta Z  ", "nT", G::kAdcs},
    {"AUX board status  ", "", G::kAntennaSystems},
    {"TRXUV-0 TX current", "mA", G::kTelemetryTelecommand},
    {"TRXUV-0 RX current", "mA", G::kTelemetryTelecommand},
    {"TRXUV-0 doppler   ", "", G::kTelemetryTelecommand},
    {"TRXUV-0 RSSI      ", "", G::kTelemetryTelecommand},
    {"TRXUV-1 TX current", "mA", G::kTelemetryTelecommand},
    {"TRXUV-1 RX current", "mA", G::kTelemetryTelecommand},
    {"TRXUV-1 doppler   ", "", G::kTelemetryTelecommand},
    {"TRXUV-1 RSSI      ", "", G::kTelemetryTelecommand},
    {"payload A status  ", "", G::kMisc},
    {"payload current   ", "mA", G::kMisc},
    {"payload temp      ", "C", G::kMisc},
    {"payload status B  ", "rec", G::kMisc},
    {"OBC HK log size   ", "", G::kMisc},
    {"OBC flash state   ", "", G::kMisc},
}};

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
