// Placing of the record axis's labels.
#include "views/axis_labels.h"

#include <algorithm>
#include <cmath>

namespace veskar1 {

std::vector<std::int64_t> LabelRows(double low_key, double high_key, std::int64_t count) {
  std::vector<std::int64_t> rows;
  const std::int64_t first = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(low_key)));
  const std::int64_t last = std::min<std::int64_t>(count, static_cast<std::int64_t>(std::floor(high_key)));
  const std::int64_t visible = last - first + 1;
  if (visible <= 0) return rows;
  const std::int64_t step = visible <= kAllLabelsRows ? 1 : visible / kMinLabels;
  // The first multiple of step at or after the first visible record (record 1 when step is 1).
  std::int64_t n = step == 1 ? first : ((first + step - 1) / step) * step;
  for (; n <= last; n += step) rows.push_back(n);
  return rows;
}

}  // namespace veskar1
