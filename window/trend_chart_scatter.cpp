// The trend chart's value against another quantity: the pixel cells of the visible ranges as a
// colour map coloured by time, with its colour bar beside the plot.
#include <algorithm>
#include <cmath>
#include <limits>

#include "window/trend_chart.h"

namespace veskar1::window {

namespace {

constexpr double kScatterMargin = 0.03;  // room around every point, as share of the span
constexpr int kClickReach = 3;           // cells around a click searched for a point
constexpr double kMsPerSecond = 1000;
const char kColourBarLabel[] = "time (UTC)";
constexpr int kColourBarWidth = 10;

QCPRange WithMargin(double low, double high) {
  const double margin = high > low ? (high - low) * kScatterMargin : 1.0;
  return QCPRange(low - margin, high + margin);
}

}  // namespace

void TrendChart::BuildScatter() {
  number_ticker_ = QSharedPointer<QCPAxisTicker>::create();
  colour_scale_ = new QCPColorScale(this);  // in the layout only while a scatter is shown
  colour_scale_->setVisible(false);
  colour_scale_->setType(QCPAxis::atRight);
  colour_scale_->setBarWidth(kColourBarWidth);
  colour_scale_->setLabel(kColourBarLabel);
  auto ticker = NewTimeTicker();
  ticker->setDateTimeSpec(Qt::UTC);
  colour_scale_->axis()->setTicker(ticker);
  QCPColorGradient gradient(QCPColorGradient::gpJet);
  gradient.setNanHandling(QCPColorGradient::nhTransparent);  // a cell without a record
  colour_scale_->setGradient(gradient);
  colour_map_ = new QCPColorMap(xAxis, yAxis);
  colour_map_->setColorScale(colour_scale_);
  colour_map_->setInterpolate(false);
  colour_map_->setTightBoundary(false);
  colour_map_->removeFromLegend();
  colour_map_->setVisible(false);
  // A wheel step changes both ranges: the cells are binned once, as the plot is drawn.
  connect(yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
    if (scatter_ && !adjusting_range_) scatter_stale_ = true;
  });
  connect(this, &QCustomPlot::beforeReplot, this, [this] {
    if (scatter_ && scatter_stale_) Rebin();
  });
}

void TrendChart::SetScatter(ScatterSource source) {
  scatter_ = std::move(source);
  time_axis_ = nullptr;
  // Only the cells are drawn: none of the other forms' plottables, legend or second axes.
  bars_->setVisible(false);
  line_->setVisible(false);
  for (QCPCurve* curve : series_graphs_) curve->setVisible(false);
  for (std::size_t k = 0; k < bands_.size(); ++k) SetBand(k, nullptr);
  legend->setVisible(false);
  for (std::size_t k = 1; k < value_axes_.size(); ++k) value_axes_[k]->setVisible(false);
  yAxis->setVisible(true);
  yAxis->setLabel(value_name_ + (value_unit_.isEmpty() ? QString() : " (" + value_unit_ + ")"));
  xAxis->setTicker(number_ticker_);
  xAxis->setLabel(scatter_->x_label);
  colour_map_->setVisible(true);
  if (colour_scale_->layout() == nullptr) {  // beside the plot
    plotLayout()->addElement(0, plotLayout()->columnCount(), colour_scale_);
    colour_scale_->setVisible(true);
  }
  const auto [t0, t1] = scatter_->time_extent;
  colour_scale_->setDataRange(QCPRange(t0, t1 > t0 ? t1 : t0 + 1));
  axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
  axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
  marker_->setVisible(false);
  ShowAll();
}

void TrendChart::SetScatterExtent(std::pair<double, double> x_extent) {
  if (!scatter_) return;
  scatter_->x_extent = x_extent;
  FollowEnd();
}

void TrendChart::LeaveScatter() {
  if (!scatter_) return;
  scatter_.reset();
  grid_ = {};
  colour_map_->setVisible(false);
  colour_map_->data()->clear();
  if (plotLayout()->take(colour_scale_)) {
    colour_scale_->setVisible(false);
    plotLayout()->simplify();
  }
  xAxis->setLabel(QString());
  yAxis->setLabel(QString());
  axisRect()->setRangeDrag(Qt::Horizontal);
  axisRect()->setRangeZoom(Qt::Horizontal);
}

std::optional<QCPRange> TrendChart::ScatterValueRange() const {
  if (blocks_ == nullptr || count_ == 0) return std::nullopt;
  const Extremes e = blocks_->Over(1, std::min(count_, blocks_->store().RecordCount()));
  if (e.count == 0 || !std::isfinite(e.min) || !std::isfinite(e.max)) return std::nullopt;
  return WithMargin(e.min, e.max);
}

void TrendChart::RebinScatter() {
  scatter_stale_ = false;
  if (store_ == nullptr) {  // emptied
    grid_ = {};
    colour_map_->data()->clear();
    return;
  }
  const QCPRange x = xAxis->range(), y = yAxis->range();
  ScatterGeometry geometry{x.lower, x.upper, y.lower, y.upper, std::max(1, axisRect()->width()),
                           std::max(1, axisRect()->height())};
  grid_ = BinScatter(*store_, *scatter_->times, count_, value_index_, scatter_->x, geometry);
  const ScatterGeometry& g = grid_.geometry;
  // The map's key and value ranges run from the first cell's centre to the last one's.
  const double half_x = 0.5 * (g.x1 - g.x0) / g.columns, half_y = 0.5 * (g.y1 - g.y0) / g.rows;
  QCPColorMapData* data = colour_map_->data();
  data->setSize(g.columns, g.rows);
  data->setRange(QCPRange(g.x0 + half_x, g.x1 - half_x), QCPRange(g.y0 + half_y, g.y1 - half_y));
  const double oldest = colour_scale_->dataRange().lower;  // for records without a time
  const double none = std::numeric_limits<double>::quiet_NaN();
  for (int row = 0; row < g.rows; ++row) {
    for (int column = 0; column < g.columns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row) * static_cast<std::size_t>(g.columns) +
                               static_cast<std::size_t>(column);
      const std::int64_t t = grid_.time_ms[cell];
      data->setCell(column, row,
                    grid_.record[cell] == 0           ? none
                    : t == RecordTimes::kNoTime ? oldest
                                                      : static_cast<double>(t) / kMsPerSecond);
    }
  }
  colour_map_->setDataRange(colour_scale_->dataRange());
}

std::int64_t TrendChart::ScatterRecordAt(const QPoint& pos) const {
  const ScatterGeometry& g = grid_.geometry;
  if (grid_.record.empty()) return 0;
  const auto cell = grid_.CellAt(xAxis->pixelToCoord(pos.x()), yAxis->pixelToCoord(pos.y()));
  if (!cell) return 0;
  // The point under the pointer, else the nearest within a few cells.
  const int column = static_cast<int>(*cell % static_cast<std::size_t>(g.columns));
  const int row = static_cast<int>(*cell / static_cast<std::size_t>(g.columns));
  std::int64_t best = 0;
  int best_distance = 0;
  for (int r = std::max(0, row - kClickReach); r <= std::min(g.rows - 1, row + kClickReach); ++r) {
    for (int c = std::max(0, column - kClickReach);
         c <= std::min(g.columns - 1, column + kClickReach); ++c) {
      const std::int64_t n =
          grid_.record[static_cast<std::size_t>(r) * static_cast<std::size_t>(g.columns) +
                       static_cast<std::size_t>(c)];
      const int distance = (r - row) * (r - row) + (c - column) * (c - column);
      if (n != 0 && (best == 0 || distance < best_distance)) {
        best = n;
        best_distance = distance;
      }
    }
  }
  return best;
}

}  // namespace veskar1::window
