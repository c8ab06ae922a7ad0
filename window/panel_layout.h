// The value panel's design: where each of the eight groups stands, and at which height each value
// row sits inside its group. The panel builder and the tests read this table; nothing else places
// a value row.
#pragma once

#include <array>
#include <span>

#include "decoder/catalogue.h"

namespace veskar1::window {

struct RowPlace {
  int index;  // value index
  int top;    // twips from the group's top
};

struct GroupPlace {
  Group group;
  int left, top, width, height;  // twips, relative to the client area
  std::span<const RowPlace> rows;
};

// Row columns inside a group, in twips.
inline constexpr int kOptionLeft = 120, kOptionWidth = 255, kRowHeight = 255;
inline constexpr int kCaptionLeft = 360, kCaptionWidth = 1455, kWideCaptionWidth = 1575;
// Boxes are as high as the closest rows are apart (240 twips), so that no box covers the next.
inline constexpr int kBoxLeft = 2040, kBoxWidth = 735, kWideBoxWidth = 1215, kBoxHeight = 240;
inline constexpr int kUnitLeft = 2880, kUnitWidth = 375;

// Rows whose caption label or value box is wider than the rest. Besides the named states of the
// header, power point mode and ADCS, the OBC epoch (ten digits) and the flight plan status (names
// such as "err invalid time") need the wide box to show whole; neither has a unit to cover.
constexpr bool HasWideCaption(int i) { return i == 36 || i == 41 || i == 42 || i == 45 || i == 46; }
constexpr bool HasWideBox(int i) {
  return i <= 5 || i == 9 || i == 14 || i == 32 || i == 35 || i == 36;
}
// The wide boxes cover the unit column, so these rows show no unit (value 15 has none either).
constexpr bool ShowsUnit(int i) { return !HasWideBox(i) && i != 15; }

namespace detail {
inline constexpr RowPlace kHeaderRows[] = {{0, 360},  {1, 600},  {2, 840},
                                           {3, 1080}, {4, 1320}, {5, 1560}};
inline constexpr RowPlace kTelemetryRows[] = {{41, 360},  {42, 600},  {43, 840},  {44, 1080},
                                              {45, 1320}, {46, 1560}, {47, 1800}, {48, 2040}};
inline constexpr RowPlace kObc1Rows[] = {{6, 360},   {7, 600},   {8, 840},   {9, 1080},
                                         {10, 1320}, {11, 1560}, {12, 1800}, {13, 2040}};
inline constexpr RowPlace kEpsRows[] = {{14, 360},  {15, 600},  {16, 1080}, {17, 1320},
                                        {18, 1800}, {19, 2040}, {20, 2280}, {21, 2760},
                                        {22, 3000}, {23, 3240}, {24, 3480}};
inline constexpr RowPlace kAdcsRows[] = {{35, 360}, {36, 600}, {37, 840}, {38, 1080}, {39, 1320}};
inline constexpr RowPlace kObc2Rows[] = {{31, 360}, {32, 600}, {33, 840}, {34, 1080}};
inline constexpr RowPlace kMiscRows[] = {{49, 360},  {50, 600},  {51, 840},
                                         {52, 1080}, {53, 1320}, {54, 1560}};
inline constexpr RowPlace kAntennaRows[] = {{25, 360},  {26, 600},  {27, 840}, {28, 1080},
                                            {29, 1320}, {30, 1560}, {40, 1800}};
}  // namespace detail

inline constexpr std::array<GroupPlace, kGroupCount> kGroupPlaces{{
    {Group::kHeader, 120, 240, 3495, 2535, detail::kHeaderRows},
    {Group::kTelemetryTelecommand, 3720, 240, 3495, 2535, detail::kTelemetryRows},
    {Group::kObc1, 7320, 240, 3495, 2535, detail::kObc1Rows},
    {Group::kEps, 120, 2880, 3495, 3975, detail::kEpsRows},
    {Group::kAdcs, 3720, 2880, 3495, 1815, detail::kAdcsRows},
    {Group::kObc2, 7320, 2880, 3495, 1575, detail::kObc2Rows},
    {Group::kMisc, 3720, 4800, 3495, 2055, detail::kMiscRows},
    {Group::kAntennaSystems, 7320, 4560, 3495, 2295, detail::kAntennaRows},
}};

// The panel in four columns, for a screen too short for the designed panel above the chart: where
// each group stands (twips, relative to the client area), in the order of kGroupPlaces, each as
// large as designed. The first row holds the header, telemetry, OBC 1 and EPS groups; the tall EPS
// group leaves room under it for the short OBC 2 one.
struct WidePlace {
  Group group;
  int left, top;
};
inline constexpr std::array<WidePlace, kGroupCount> kWideGroupPlaces{{
    {Group::kHeader, 120, 240},
    {Group::kTelemetryTelecommand, 3720, 240},
    {Group::kObc1, 7320, 240},
    {Group::kEps, 10920, 240},
    {Group::kAdcs, 120, 2880},
    {Group::kObc2, 10920, 4320},
    {Group::kMisc, 3720, 2880},
    {Group::kAntennaSystems, 7320, 2880},
}};

// The wide places name the groups in the designed order, and no two groups overlap.
constexpr bool WidePanelHolds() {
  for (std::size_t a = 0; a < kGroupPlaces.size(); ++a) {
    if (kWideGroupPlaces[a].group != kGroupPlaces[a].group) return false;
    for (std::size_t b = a + 1; b < kGroupPlaces.size(); ++b) {
      const bool apart_x =
          kWideGroupPlaces[a].left + kGroupPlaces[a].width <= kWideGroupPlaces[b].left ||
          kWideGroupPlaces[b].left + kGroupPlaces[b].width <= kWideGroupPlaces[a].left;
      const bool apart_y =
          kWideGroupPlaces[a].top + kGroupPlaces[a].height <= kWideGroupPlaces[b].top ||
          kWideGroupPlaces[b].top + kGroupPlaces[b].height <= kWideGroupPlaces[a].top;
      if (!apart_x && !apart_y) return false;
    }
  }
  return true;
}
static_assert(WidePanelHolds(), "the four-column panel needs each group once, apart");

// Every value index has exactly one row, in the group the catalogue gives it.
constexpr bool PanelLayoutHolds() {
  std::array<int, kValueCount> seen{};
  for (const GroupPlace& g : kGroupPlaces) {
    for (const RowPlace& r : g.rows) {
      if (r.index < 0 || r.index >= kValueCount || kCatalogue[r.index].group != g.group) {
        return false;
      }
      ++seen[r.index];
    }
  }
  for (int n : seen) {
    if (n != 1) return false;
  }
  return true;
}
static_assert(PanelLayoutHolds(), "each value needs one row in its catalogue group");

}  // namespace veskar1::window
