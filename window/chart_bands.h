// The points QCustomPlot draws a dense series' band and mean line with, from the columns' summaries.
#pragma once

#include <qcustomplot.h>

#include <limits>
#include <type_traits>
#include <vector>

#include "views/series_view.h"

namespace veskar1::window {

// Graph or curve points of y(band) across each band's column, from its left edge to its right, so
// that a lone column (a pass months apart from the next) still shows; a NaN between two polylines
// breaks the line or fill there (between passes on the time axis).
template <typename Data, typename Y>
QVector<Data> BandData(const std::vector<ColumnBand>& bands, Y y) {
  QVector<Data> data;
  data.reserve(2 * static_cast<qsizetype>(bands.size()) + 8);
  const auto add = [&data](double x, double value) {
    if constexpr (std::is_same_v<Data, QCPCurveData>) {
      data.append(Data(static_cast<double>(data.size()), x, value));
    } else {
      data.append(Data(x, value));
    }
  };
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const ColumnBand& band = bands[i];
    if (i > 0 && band.polyline != bands[i - 1].polyline) {
      const double left_end = bands[i - 1].x + bands[i - 1].half_width;
      add(0.5 * (left_end + band.x - band.half_width), std::numeric_limits<double>::quiet_NaN());
    }
    add(band.x - band.half_width, y(band));
    add(band.x + band.half_width, y(band));
  }
  return data;
}

}  // namespace veskar1::window
