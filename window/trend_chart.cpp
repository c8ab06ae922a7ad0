// The trend chart on QCustomPlot, fed only with the binned points of the visible range.
#include "window/trend_chart.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>

#include "decoder/display_text.h"
#include "decoder/timestamp_text.h"
#include "window/chart_bands.h"
#include "window/qt_convert.h"

namespace veskar1::window {

namespace {

// The plotted value's bars use this colour only while it sits on place 0; on other places they
// take that place's series colour.
const QColor kBarColour(0x3a, 0x6e, 0xa5);
const QColor kLineColour(0x1f, 0x4e, 0x8c);
// With one record per bin, a bar is 0.8 record wide, which leaves a 0.2 gap between neighbours.
constexpr double kBarFill = 0.8;       // share of a record's column a single bar fills
// OnRangeChanged keeps at least this many records in view, or the whole range when fewer exist.
constexpr double kMinVisibleRows = 5;  // how far the wheel zooms in
constexpr double kValueMargin = 0.05;  // space above and below the data, as share of its span
constexpr double kWheelZoomFactor = 0.85;
constexpr qreal kSmallestTickPointSize = 6.0;
const char kDefaultToolTip[] = "graphical value";
// The overlaid values' colours, the first that of the plotted value's line.
const QColor kSeriesColours[] = {kLineColour, QColor(0xc0, 0x39, 0x2b), QColor(0x2e, 0x8b, 0x57),
                                 QColor(0xd3, 0x84, 0x00)};
const QColor kMarkerColour(0xd0, 0x20, 0x20);
constexpr double kMinVisibleSeconds = 10;  // how far the wheel zooms in on the time axis
constexpr double kTimeMargin = 0.02;       // room left and right of a whole mission in time
constexpr int kBandAlpha = 40;              // of a dense series' min..max band, out of 255
constexpr int kLegendAlpha = 190;           // of the legend's white background
constexpr qreal kLegendPointSizeDrop = 1.5;  // the legend's font against the chart's
const QSize kLegendIconSize(16, 8);
// The name of a layer created below "main", so that bands are painted under every line.
const char kBandLayer[] = "bands";

// The y range of values with a margin above and below; none without a finite value.
std::optional<QCPRange> ValueRange(const std::vector<double>& values) {
  // Starting at +inf and -inf lets the first finite value set both ends. When no value is finite,
  // low stays above high and there is no range. Example: {2, NaN, 6} spans 4, the margin is 0.2,
  // and the range is 1.8..6.2. A single value 3 gives 2..4.
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  if (low > high) return std::nullopt;
  const double margin = high > low ? (high - low) * kValueMargin : 1.0;
  return QCPRange(low - margin, high + margin);
}

// setting is in hundredths of a pixel, so 150 draws 1.5 pixels. The pen is cosmetic, so its width
// stays in pixels whatever the axis scale.
QPen SeriesPen(const QColor& colour, float setting) {
  QPen pen(colour);
  pen.setWidthF(setting / 100.0f);
  pen.setCosmetic(true);
  return pen;
}

}  // namespace

TrendChart::TrendChart(QWidget* parent) : QCustomPlot(parent) {
  setToolTip(kDefaultToolTip);
  bars_ = new QCPBars(xAxis, yAxis);
  bars_->setWidthType(QCPBars::wtPlotCoords);
  bars_->setAntialiased(false);
  bars_->setBrush(kBarColour);
  line_ = addGraph();
  // Adaptive sampling is off because Rebin already hands over one point per column.
  line_->setAdaptiveSampling(false);  // the points are binned already
  line_->setAntialiased(false);
  ticker_ = QSharedPointer<QCPAxisTickerText>::create();
  xAxis->setTicker(ticker_);
  xAxis->setSubTicks(false);
  xAxis->grid()->setVisible(false);
  setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  // Drag and wheel act on x only, because each Rebin sets the y ranges from the data.
  axisRect()->setRangeDrag(Qt::Horizontal);
  axisRect()->setRangeZoom(Qt::Horizontal);
  axisRect()->setRangeZoomFactor(kWheelZoomFactor);
  connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
          &TrendChart::OnRangeChanged);
  connect(this, &QCustomPlot::mousePress, this, &TrendChart::OnPress);
  connect(this, &QCustomPlot::mouseRelease, this, &TrendChart::OnRelease);
  connect(this, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent*) { ShowAll(); });
  catch_up_.setSingleShot(true);
  connect(&catch_up_, &QTimer::timeout, this, &TrendChart::ExtendSlice);
  time_ticker_ = NewTimeTicker();
  time_ticker_->setDateTimeSpec(Qt::UTC);
  // Four value axes, indexed by "place": the two default axes plus an extra left axis and an extra
  // right axis. Only place 0 is visible until SetOverlay shows the places in use.
  value_axes_ = {yAxis, yAxis2, axisRect()->addAxis(QCPAxis::atLeft),
                 axisRect()->addAxis(QCPAxis::atRight)};
  for (std::size_t k = 0; k < value_axes_.size(); ++k) {
    QCPAxis* axis = value_axes_[k];
    axis->setVisible(k == 0);
    auto* curve = new QCPCurve(xAxis, axis);
    curve->setPen(SeriesPen(kSeriesColours[k], kLineSeriesSetting));
    curve->setAntialiased(false);
    curve->setVisible(false);
    curve->removeFromLegend();
    series_graphs_.push_back(curve);
    // Place 0 keeps the default axis colours; the other places are tinted to match their curves.
    if (k > 0) {
      axis->setLabelColor(kSeriesColours[k]);
      axis->setTickLabelColor(kSeriesColours[k]);
    }
  }
  // A dense series' band lies under every line, so that no series hides another.
  addLayer(kBandLayer, layer("main"), QCustomPlot::limBelow);
  for (std::size_t k = 0; k < value_axes_.size(); ++k) {
    // Each place has a low edge and a high edge graph. The high edge is filled down to the low
    // edge in the series colour at low alpha, and both edges stay hidden until SetBand shows them.
    Band band{new QCPGraph(xAxis, value_axes_[k]), new QCPGraph(xAxis, value_axes_[k])};
    for (QCPGraph* edge : {band.low, band.high}) {
      edge->setLayer(kBandLayer);
      edge->setPen(Qt::NoPen);
      edge->setAdaptiveSampling(false);
      edge->setAntialiased(false);
      edge->removeFromLegend();
      edge->setVisible(false);
    }
    QColor fill = kSeriesColours[k];
    fill.setAlpha(kBandAlpha);
    band.high->setBrush(fill);
    band.high->setChannelFillGraph(band.low);
    bands_.push_back(band);
  }
  bars_->removeFromLegend();
  line_->removeFromLegend();
  legend->setVisible(false);
  // A small legend in the top right corner, see-through, so that it hides little of the plot.
  legend->setBrush(QColor(255, 255, 255, kLegendAlpha));
  legend->setBorderPen(QPen(QColor(0, 0, 0, 60)));
  legend->setIconSize(kLegendIconSize);
  legend->setMargins(QMargins(4, 2, 4, 2));
  legend->setRowSpacing(0);
  // Inset 0 of the axis rect holds the legend, so this pins the legend to the top right.
  axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
  note_ = new QCPItemText(this);
  // Axis-rect ratio coordinates keep the note centred whatever the ranges are.
  note_->position->setType(QCPItemPosition::ptAxisRectRatio);
  note_->position->setCoords(0.5, 0.5);
  note_->setPositionAlignment(Qt::AlignCenter);
  note_->setColor(Qt::darkGray);
  note_->setVisible(false);
  marker_ = new QCPItemStraightLine(this);
  QPen marker_pen(kMarkerColour);
  marker_pen.setStyle(Qt::DashLine);
  marker_pen.setCosmetic(true);
  marker_->setPen(marker_pen);
  marker_->setVisible(false);
  // redraws_ counts finished replots.
  connect(this, &QCustomPlot::afterReplot, this, [this] { ++redraws_; });
  BuildScatter();
  Clear();
}

// Stops the catch-up first, so a queued ExtendSlice finds nothing to read. A null store_ makes
// Extend return at once. stats_count_ of -1 matches no count, so DrawnStats returns null until the
// next time rebin.
void TrendChart::Clear() {
  catch_up_.stop();
  store_ = nullptr;
  count_ = 0;
  published_ = 0;
  blocks_ = nullptr;
  own_blocks_.reset();
  last_full_.reset();
  points_ = {};
  bars_->data()->clear();
  line_->data()->clear();
  for (QCPCurve* curve : series_graphs_) curve->data()->clear();
  for (auto& points : series_points_) points = {};
  for (std::size_t k = 0; k < bands_.size(); ++k) SetBand(k, nullptr);
  stats_count_ = -1;
  grid_ = {};
  colour_map_->data()->clear();
  marker_->setVisible(false);
  ticker_->clear();
  // A placeholder 0..1 range, so the empty chart still has valid axes.
  xAxis->setRange(0, 1);
  yAxis->setRange(0, 1);
  ShowEmptiness();
  replot();
}

// Tick labels are one point under the widget font, and the legend 1.5 points under it, neither
// below 6. Example: a 9 pt font gives 8 pt ticks and a 7.5 pt legend. Only xAxis and yAxis get the
// smaller tick font.
void TrendChart::changeEvent(QEvent* e) {
  QCustomPlot::changeEvent(e);
  if (e->type() == QEvent::FontChange) {
    QFont tick_font = font();
    tick_font.setPointSizeF(std::max(kSmallestTickPointSize, tick_font.pointSizeF() - 1));
    xAxis->setTickLabelFont(tick_font);
    yAxis->setTickLabelFont(tick_font);
    QFont legend_font = font();
    legend_font.setPointSizeF(
        std::max(kSmallestTickPointSize, legend_font.pointSizeF() - kLegendPointSizeDrop));
    legend->setFont(legend_font);
    if (note_ != nullptr) note_->setFont(font());
  }
}

// When blocks_source_ is set, blocks come from it per value index and the own copy is dropped.
// Otherwise the own blocks are kept for the same store and index but Reset. blocks_ stays null
// until UpdateBlocks.
void TrendChart::SetSource(const RecordStore& store, int index, ChartForm form, const QString& name,
                           const QString& unit) {
  catch_up_.stop();
  store_ = &store;
  value_index_ = index;
  value_name_ = name;
  value_unit_ = unit;
  form_ = form;
  ApplyForm();
  blocks_ = nullptr;
  if (blocks_source_) {
    own_blocks_.reset();
  } else if (own_blocks_ == nullptr || &own_blocks_->store() != &store ||
             own_blocks_->index() != index) {
    own_blocks_ = std::make_unique<ValueBlocks>(store, index);
  } else {
    own_blocks_->Reset();  // the store may have been emptied and filled anew
  }
}

void TrendChart::UpdateBlocks() {
  if (blocks_source_) {
    blocks_ = &blocks_source_(value_index_);
  } else {
    own_blocks_->Update(count_);
    blocks_ = own_blocks_.get();
  }
}

// Starts with no records read. Because last_full_ is empty, the first FollowEnd falls through to
// ShowAll.
void TrendChart::Begin(const RecordStore& store, int index, ChartForm form, const QString& name,
                       const QString& unit) {
  SetSource(store, index, form, name, unit);
  count_ = 0;
  published_ = 0;
  last_full_.reset();
}

// published is capped by the store's count: 500 published over 320 stored records gives 320.
// Everything published is read at once, with no catch-up.
void TrendChart::Plot(const RecordStore& store, std::int64_t published, int index, ChartForm form,
                      const QString& name, const QString& unit, bool draw) {
  SetSource(store, index, form, name, unit);
  published_ = std::min(published, store.RecordCount());
  count_ = published_;
  UpdateBlocks();
  if (draw) ShowAll();
}

// published_ only grows and never passes the store's count. While a catch-up runs, only its target
// is raised.
void TrendChart::Extend(std::int64_t published) {
  if (store_ == nullptr) return;
  published_ = std::max(published_, std::min(published, store_->RecordCount()));
  if (catch_up_.isActive()) return;  // the running catch-up reads them too
  ExtendSlice();
}

// Reads at most extend_slice_ more records per turn and re-arms a zero timer, so the event loop
// runs between slices. For instance, with a slice of 10000 and 25000 published, count_ goes 10000,
// 20000, then 25000. Only then are the blocks updated, the view follows the end, and CaughtUp is
// emitted.
void TrendChart::ExtendSlice() {
  const std::int64_t count = published_;
  count_ = std::min(count, count_ + extend_slice_);
  if (count_ < count) {
    catch_up_.start(0);
    return;
  }
  UpdateBlocks();
  FollowEnd();
  emit CaughtUp();
}

// Bars or the line draw the plotted value only in record mode without a scatter; in time mode the
// overlay curves draw it. The pen width follows the form.
void TrendChart::ApplyForm() {
  const bool bars = form_ == ChartForm::kBars;
  series_setting_ = bars ? kBarSeriesSetting : kLineSeriesSetting;
  bars_->setVisible(bars && time_axis_ == nullptr && !scatter_);
  line_->setVisible(!bars && time_axis_ == nullptr && !scatter_);
  // The plotted value is drawn on its place's axis, in its colour.
  const std::size_t place = Place(0);
  const QColor bar_colour = place == 0 ? kBarColour : kSeriesColours[place];
  bars_->setValueAxis(value_axes_[place]);
  line_->setValueAxis(value_axes_[place]);
  bars_->setBrush(bar_colour);
  bars_->setPen(SeriesPen(bar_colour.darker(), series_setting_));
  line_->setPen(SeriesPen(kSeriesColours[place], series_setting_));
}

// In record mode series 0 is the bars or the line. Every other case is the curve at the series'
// place.
QCPAbstractPlottable* TrendChart::SeriesPlottable(int k) const {
  if (time_axis_ == nullptr && k == 0) {
    return form_ == ChartForm::kBars ? static_cast<QCPAbstractPlottable*>(bars_) : line_;
  }
  return series_graphs_[Place(k)];
}

QColor TrendChart::SeriesColour(int k) const { return kSeriesColours[Place(k)]; }

// In scatter mode the margin is 3% of the x extent, or 1 when the extent is a single value; the
// comparison also rejects NaN. In time mode the margin is 2% of the span but at least 1 s. Records
// span 0.5..count+0.5, so the outer bars show whole: 100 records give 0.5..100.5.
std::optional<QCPRange> TrendChart::FullRange() const {
  if (scatter_) {
    const auto [low, high] = scatter_->x_extent;
    if (count_ == 0 || !(high >= low)) return std::nullopt;
    const double margin = high > low ? (high - low) * 0.03 : 1.0;
    return QCPRange(low - margin, high + margin);
  }
  if (time_axis_ != nullptr) {
    const auto extent = time_axis_->Extent();
    if (!extent) return std::nullopt;
    const double margin = std::max(1.0, (extent->second - extent->first) * kTimeMargin);
    return QCPRange(extent->first - margin, extent->second + margin);
  }
  if (count_ == 0) return std::nullopt;
  return QCPRange(0.5, static_cast<double>(count_) + 0.5);
}

// adjusting_range_ keeps OnRangeChanged out, so Rebin runs exactly once below whether or not
// setRange changed anything.
void TrendChart::ShowAll() {
  last_full_ = FullRange();
  // The range is set without its own rebinning: the data may be new whether it changes or not.
  adjusting_range_ = true;
  xAxis->setRange(last_full_.value_or(QCPRange(0, 1)));
  if (scatter_) yAxis->setRange(ScatterValueRange().value_or(QCPRange(0, 1)));
  adjusting_range_ = false;
  PlaceMarker();
  Rebin();
  RebuildTicks();
  ShowEmptiness();
  replot();
}

void TrendChart::FollowEnd() {
  const std::optional<QCPRange> before = last_full_;
  const std::optional<QCPRange> now = FullRange();
  const QCPRange shown = xAxis->range();
  // A hair of slack: the range went through pixel conversions while being dragged.
  const double slack = before ? 1e-9 * std::max(1.0, std::abs(before->upper)) : 0;
  if (!before || !now ||
      (shown.lower <= before->lower + slack && shown.upper >= before->upper - slack)) {
    ShowAll();
    return;
  }
  last_full_ = now;
  adjusting_range_ = true;
  if (shown.upper >= before->upper - slack) {
    xAxis->setRange(std::max(now->lower, now->upper - shown.size()), now->upper);
  }
  adjusting_range_ = false;
  PlaceMarker();
  Rebin();
  RebuildTicks();
  ShowEmptiness();
  replot();
}

// Clamps a user pan or zoom into the full range. The span lies between the least allowed (or the
// whole span, if smaller) and the whole span. A pan keeps its lower edge; a clamped zoom is
// re-centred. Example: full 0.5..100.5, a 2-record zoom centred on 50 widens to 5, giving
// 47.5..52.5.
void TrendChart::OnRangeChanged(const QCPRange& range) {
  if (adjusting_range_) return;
  if (scatter_) {  // free in both directions; binned once before the next render
    scatter_stale_ = true;
    return;
  }
  if (const std::optional<QCPRange> full = FullRange()) {
    const double low_limit = full->lower;
    const double high_limit = full->upper;
    const double least = time_axis_ != nullptr ? kMinVisibleSeconds : kMinVisibleRows;
    const double span =
        std::clamp(range.size(), std::min(least, high_limit - low_limit), high_limit - low_limit);
    double low = std::clamp(range.lower, low_limit, high_limit - span);
    if (range.size() != span)
      low = std::clamp(range.center() - span / 2, low_limit, high_limit - span);
    if (low != range.lower || span != range.size()) {
      adjusting_range_ = true;
      xAxis->setRange(low, low + span);
      adjusting_range_ = false;
    }
  }
  Rebin();
  RebuildTicks();
}

// One bin per pixel column of the axis rect. The widget width stands in before the layout has
// given the rect a width.
void TrendChart::Rebin() {
  int columns = axisRect()->width();
  if (columns <= 0) columns = width();
  if (scatter_) {
    RebinScatter();
    emit RangeDrawn();
    return;
  }
  RebinPlotted(columns);
  RebinOverlay(columns);
  emit RangeDrawn();
}

// In time mode, one BinByTime call bins every series and yields its statistics. These are stamped
// with the range, count and generation that DrawnStats checks. In record mode, series 0 is left to
// RebinPlotted, and the others are binned over count_ records.
void TrendChart::RebinOverlay(int columns) {
  const QCPRange range = xAxis->range();
  series_points_.resize(series_.size());
  stats_count_ = -1;
  if (time_axis_ != nullptr) {
    // Every series from one walk of the time index, with its statistics.
    std::vector<const ValueBlocks*> blocks;
    for (const Series& s : series_) blocks.push_back(s.blocks);
    TimeBins bins = BinByTime(blocks, *time_axis_, range.lower, range.upper, columns);
    series_points_ = std::move(bins.points);
    series_stats_ = std::move(bins.stats);
    stats_range_ = range;
    stats_count_ = time_axis_->times().Count();
    stats_generation_ = time_axis_->times().Generation();
  }
  for (std::size_t k = 0; k < series_.size(); ++k) {
    ChartPoints& p = series_points_[k];
    const ValueBlocks& blocks = *series_[k].blocks;
    if (time_axis_ == nullptr) {
      if (k == 0) {
        p = {};  // the plotted value, drawn as Plot draws it
        continue;
      }
      // Binned as the plotted value is, over the records the chart has read.
      p = BinByRecord(blocks, count_, range.lower, range.upper, columns);
    }
    // Dense, the band shows the extremes and the curve the mean of each column.
    const std::size_t place = Place(static_cast<int>(k));
    // Dense columns show a min..max band under a curve of column means, and the axis range comes
    // from p.y.
    const bool dense = Dense(p, columns);
    SetBand(place, dense ? &p : nullptr);
    if (dense) {
      series_graphs_[place]->data()->set(
          BandData<QCPCurveData>(p.bands, [](const ColumnBand& b) { return b.mean; }), true);
      if (const auto y = ValueRange(p.y)) value_axes_[place]->setRange(*y);
      continue;
    }
    // A NaN between two polylines breaks the curve there; the curve keeps the points' order, so
    // passes that overlap in time are drawn each on its own.
    QVector<QCPCurveData> data;
    data.reserve(static_cast<qsizetype>(p.x.size() + p.starts.size()));
    std::size_t next_start = 1;
    for (std::size_t i = 0; i < p.x.size(); ++i) {
      if (next_start < p.starts.size() && i == p.starts[next_start]) {
        data.append(QCPCurveData(static_cast<double>(data.size()), p.x[i],
                                 std::numeric_limits<double>::quiet_NaN()));
        ++next_start;
      }
      data.append(QCPCurveData(static_cast<double>(data.size()), p.x[i], p.y[i]));
    }
    series_graphs_[place]->data()->set(data, true);
    if (const auto y = ValueRange(p.y)) value_axes_[place]->setRange(*y);
  }
}

// In time mode this clears the bars and the line, since the overlay draws the plotted value too.
void TrendChart::RebinPlotted(int columns) {
  if (time_axis_ != nullptr) {
    points_ = {};
    bars_->data()->clear();
    line_->data()->clear();
    return;  // the overlay draws every series, and band 0
  }
  const QCPRange range = xAxis->range();
  points_ = blocks_ == nullptr ? ChartPoints{}
                               : BinByRecord(*blocks_, count_, range.lower, range.upper, columns, form_);
  const QVector<double> keys(points_.x.begin(), points_.x.end());
  const QVector<double> values(points_.y.begin(), points_.y.end());
  // Only the line form gets a band; bars always show the binned values.
  const bool band = form_ == ChartForm::kLine && Dense(points_, columns);
  SetBand(Place(0), band ? &points_ : nullptr);
  if (band) {
    line_->data()->set(
        BandData<QCPGraphData>(points_.bands, [](const ColumnBand& b) { return b.mean; }), true);
    bars_->data()->clear();
  } else if (form_ == ChartForm::kBars) {
    // A multi-record bin is bin_rows wide. A single record is 0.8 wide, but at least one pixel:
    // 100 records over 500 columns make a pixel 0.2, so bars stay 0.8.
    const double one_pixel = range.size() / std::max(1, columns);
    bars_->setWidth(points_.bin_rows > 1 ? points_.bin_rows : std::max(kBarFill, one_pixel));
    bars_->setData(keys, values, true);
    line_->data()->clear();
  } else {
    line_->setData(keys, values, true);
    bars_->data()->clear();
  }
  if (points_.y.empty()) return;
  auto [lo, hi] = std::minmax_element(points_.y.begin(), points_.y.end());
  double low = *lo, high = *hi;
  // Bars keep 0 in range so they rise from the axis. Space below is added only under negatives or
  // in line form. Example: bars 3..8 give low 0, margin 0.4, and a range of 0..8.4.
  if (form_ == ChartForm::kBars) {
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
  }
  const double margin = high > low ? (high - low) * kValueMargin : 1.0;
  value_axes_[Place(0)]->setRange(low - (low < 0 || form_ == ChartForm::kLine ? margin : 0),
                                  high + margin);
}

// An estimate of the memory used: 32 bytes per started block of kBlock records when the blocks are
// owned, plus the point vectors' capacities and the plottables' data.
std::size_t TrendChart::DataBytes() const {
  const std::size_t own_blocks =
      own_blocks_ == nullptr
          ? 0
          : static_cast<std::size_t>((count_ + ValueBlocks::kBlock - 1) / ValueBlocks::kBlock) * 32;
  return own_blocks + (points_.x.capacity() + points_.y.capacity()) * sizeof(double) +
         points_.bands.capacity() * sizeof(ColumnBand) +
         static_cast<std::size_t>(bars_->data()->size()) * sizeof(QCPBarsData) +
         static_cast<std::size_t>(line_->data()->size()) * sizeof(QCPGraphData);
}

// Returns 0 for no record: nothing has been read, the point is outside the axis rect or the
// visible range, or the record is beyond RecordCount. In record mode the key rounds to the nearest
// integer record.
std::int64_t TrendChart::RecordAt(const QPoint& pos) const {
  if (count_ == 0 || !axisRect()->rect().contains(pos)) return 0;
  if (scatter_) return ScatterRecordAt(pos);
  const double key = xAxis->pixelToCoord(pos.x());
  if (time_axis_ != nullptr) {
    if (!xAxis->range().contains(key)) return 0;
    const std::int64_t n = time_axis_->NearestRecord(key);
    return n <= RecordCount() ? n : 0;
  }
  const auto n = static_cast<std::int64_t>(std::llround(key));
  if (n < 1 || n > RecordCount() || !xAxis->range().contains(key)) return 0;
  return n;
}

// The timestamp is shown only for records the store holds. Overlaid series whose store has fewer
// records are left out.
QString TrendChart::ToolTipText(std::int64_t n) const {
  const bool known = store_ != nullptr && n <= store_->RecordCount();
  const QString timestamp = known ? ToQString(ShownTimestamp(store_->Timestamp(n))) : QString();
  const double value = store_->Value(n, value_index_);
  QString text = QString("#%1").arg(n);
  if (!timestamp.isEmpty()) text += "  " + timestamp;
  text += "\n" + value_name_ + ": " + ToQString(FormatPlainNumber(value, decimal_point_));
  if (!value_unit_.isEmpty()) text += " " + value_unit_;
  for (std::size_t k = 1; k < series_.size(); ++k) {
    const ValueBlocks& blocks = *series_[k].blocks;
    if (n > blocks.store().RecordCount()) continue;
    text += "\n" + series_[k].name + ": " +
            ToQString(FormatPlainNumber(blocks.store().Value(n, blocks.index()), decimal_point_));
    if (!series_[k].unit.isEmpty()) text += " " + series_[k].unit;
  }
  return text;
}

// The lines from tip_lines_ come first, then the record. The default tip is used only when both
// are empty.
QString TrendChart::ToolTipAt(const QPoint& pos) const {
  const std::int64_t n = RecordAt(pos);
  const QString lines = tip_lines_ ? tip_lines_(pos) : QString();
  const QString record = n > 0 ? ToolTipText(n) : QString();
  if (lines.isEmpty()) return record.isEmpty() ? QString(kDefaultToolTip) : record;
  return record.isEmpty() ? lines : lines + "\n" + record;
}

// Leaves any scatter and picks the time or record ticker. Each place then follows the first series
// on it. Axis labels and the legend appear only with more than one series, and place 0's axis
// stays visible when there are none.
void TrendChart::SetOverlay(const TimeAxis* time_axis, std::vector<Series> series) {
  LeaveScatter();
  time_axis_ = time_axis;
  series_ = std::move(series);
  series_points_.assign(series_.size(), {});
  const bool time = time_axis_ != nullptr;
  if (time) {
    xAxis->setTicker(time_ticker_);
  } else {
    xAxis->setTicker(ticker_);
  }
  const bool several = series_.size() > 1;
  legend->clearItems();
  // Each place shows the series that has it; its axis stays hidden while none does.
  for (std::size_t place = 0; place < value_axes_.size(); ++place) {
    const auto of = std::find_if(series_.begin(), series_.end(), [place](const Series& s) {
      return static_cast<std::size_t>(s.place) == place;
    });
    const bool used = of != series_.end();
    QCPAxis* axis = value_axes_[place];
    axis->setVisible(used || (series_.empty() && place == 0));
    axis->setLabel(used && several
                       ? of->name + (of->unit.isEmpty() ? QString() : " (" + of->unit + ")")
                       : QString());
    QCPCurve* curve = series_graphs_[place];
    // In record mode, series 0's curve stays hidden because the bars or line draw that value.
    curve->setVisible(used && (time || of != series_.begin()));
    if (!used) {
      curve->data()->clear();
      SetBand(place, nullptr);
    }
    if (used) curve->setName(of->name);
  }
  ApplyForm();
  if (several) {
    SeriesPlottable(0)->setName(series_[0].name);
    for (int k = 0; k < SeriesCount(); ++k) SeriesPlottable(k)->addToLegend();
  }
  legend->setVisible(several);
  PlaceMarker();
  ShowAll();
}

// Returns the stored statistics only if the last time rebin covered exactly x0..x1 over count
// records of the current generation and for every series. Otherwise it returns null, and the
// caller must compute them itself.
const std::vector<ValueStats>* TrendChart::DrawnStats(double x0, double x1,
                                                      std::int64_t count) const {
  if (time_axis_ == nullptr || stats_count_ != count ||
      stats_generation_ != time_axis_->times().Generation() || stats_range_.lower != x0 ||
      stats_range_.upper != x1 || series_stats_.size() != series_.size()) {
    return nullptr;
  }
  return &series_stats_;
}

std::vector<int> TrendChart::SeriesValues() const {
  std::vector<int> values;
  for (const Series& s : series_) values.push_back(s.blocks->index());
  return values;
}

void TrendChart::SetLimitLines(const std::vector<LimitLine>& lines) {
  for (QCPItemStraightLine* line : limit_lines_) removeItem(line);
  limit_lines_.clear();
  for (const LimitLine& limit : lines) {
    // A limit must name an existing series. When there is none, series 0 is still accepted.
    if (limit.series < 0 || limit.series >= std::max(SeriesCount(), 1)) continue;
    auto* line = new QCPItemStraightLine(this);
    line->setPen(QPen(limit.colour, 1, Qt::DashLine));
    line->setSelectable(false);
    for (QCPItemPosition* point : {line->point1, line->point2}) {
      point->setAxes(xAxis, value_axes_[Place(limit.series)]);
    }
    // A horizontal line: two points at the limit, anywhere apart on x.
    line->point1->setCoords(0, limit.value);
    line->point2->setCoords(1, limit.value);
    limit_lines_.push_back(line);
  }
  // A queued replot merges with other replots requested in the same turn.
  replot(rpQueuedReplot);
}

// Returns early only if the same record is already shown. A hidden marker is placed again, since
// the record may have come into range.
void TrendChart::SetMarker(std::int64_t n, bool replot_now) {
  if (n == marker_record_ && marker_->visible()) return;
  marker_record_ = n;
  PlaceMarker();
  if (replot_now) replot(rpQueuedReplot);
}

// The marker is hidden when the record is outside 1..RecordCount, when the time axis gives no x
// for it, or in scatter mode.
void TrendChart::PlaceMarker() {
  std::optional<double> x;
  if (marker_record_ >= 1 && marker_record_ <= RecordCount()) {
    x = time_axis_ != nullptr ? time_axis_->RecordX(marker_record_)
                              : std::optional<double>(static_cast<double>(marker_record_));
  }
  marker_->setVisible(x.has_value() && !scatter_);
  if (!x) return;
  marker_->point1->setCoords(*x, 0);
  marker_->point2->setCoords(*x, 1);
}

// NaN tells callers that no marker is shown.
double TrendChart::MarkerX() const {
  return marker_->visible() ? marker_->point1->coords().x()
                            : std::numeric_limits<double>::quiet_NaN();
}

// The tip is built for the pointer's position on each tooltip event; returning true stops the
// default tip.
bool TrendChart::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(e);
    QToolTip::showText(help->globalPos(), ToolTipAt(help->pos()), this);
    return true;
  }
  return QCustomPlot::event(e);
}

// The bins follow the axis rect's pixel width, so a resize rebins.
void TrendChart::resizeEvent(QResizeEvent* e) {
  QCustomPlot::resizeEvent(e);
  Rebin();
  RebuildTicks();
  replot(rpQueuedReplot);
}

void TrendChart::OnPress(QMouseEvent* e) { press_pos_ = e->pos(); }

// Only a left release within the drag distance of its press counts as a click. A longer move was a
// pan.
void TrendChart::OnRelease(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if ((e->pos() - press_pos_).manhattanLength() >= QApplication::startDragDistance()) return;
  const std::int64_t n = RecordAt(e->pos());
  if (n > 0) emit RecordClicked(n);
}

}  // namespace veskar1::window
