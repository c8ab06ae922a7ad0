// The records that carry the chart's axis labels on the record axis: every record of a short
// range, otherwise 10 to 20 at multiples of a step, so that labels stay put while panning. Plain
// C++, no Qt.
#pragma once

#include <cstdint>
#include <vector>

namespace veskar1 {

// The record numbers that carry axis labels in [low_key, high_key] among records 1..count: every
// record when at most kAllLabelsRows are visible, otherwise the multiples of a step chosen so that
// 10 to 20 labels show.
inline constexpr int kAllLabelsRows = 20;
inline constexpr int kMinLabels = 10;
std::vector<std::int64_t> LabelRows(double low_key, double high_key, std::int64_t count);

}  // namespace veskar1
