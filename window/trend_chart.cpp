// The trend chart on QCustomPlot, fed only with the binned points of the visible range.
#include "window/trend_chart.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "decoder/display_text.h"
#include "window/qt_convert.h"

namespace veskar1::window {

namespace {

const QColor kBarColour(0x3a, 0x6e, 0xa5);
const QColor kLineColour(0x1f, 0x4e, 0x8c);
constexpr double kBarFill = 0.8;       // share of a record's column a single bar fills
constexpr double kMinVisibleRows = 5;  // how far the wheel zooms in
constexpr double kValueMargin = 0.05;  // space above and below the data, as share of its span
constexpr double kWheelZoomFactor = 0.85;
constexpr qreal kSmallestTickPointSize = 6.0;
const char kDefaultToolTip[] = "graphical value";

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
  line_->setAdaptiveSampling(false);  // the points are binned already
  line_->setAntialiased(false);
  ticker_ = QSharedPointer<QCPAxisTickerText>::create();
  xAxis->setTicker(ticker_);
  xAxis->setSubTicks(false);
  xAxis->grid()->setVisible(false);
  setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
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
  Clear();
}

void TrendChart::Clear() {
  catch_up_.stop();
  store_ = nullptr;
  column_.clear();
  column_.shrink_to_fit();
  points_.Clear();
  bars_->data()->clear();
  line_->data()->clear();
  ticker_->clear();
  xAxis->setRange(0, 1);
  yAxis->setRange(0, 1);
  replot();
}

void TrendChart::changeEvent(QEvent* e) {
  QCustomPlot::changeEvent(e);
  if (e->type() == QEvent::FontChange) {
    QFont tick_font = font();
    tick_font.setPointSizeF(std::max(kSmallestTickPointSize, tick_font.pointSizeF() - 1));
    xAxis->setTickLabelFont(tick_font);
    yAxis->setTickLabelFont(tick_font);
  }
}

void TrendChart::SetSource(const RecordStore& store, int index, ChartForm form, const QString& name,
                           const QString& unit) {
  catch_up_.stop();
  store_ = &store;
  value_index_ = index;
  value_name_ = name;
  value_unit_ = unit;
  form_ = form;
  ApplyForm();
}

void TrendChart::Begin(const RecordStore& store, int index, ChartForm form, const QString& name,
                       const QString& unit) {
  SetSource(store, index, form, name, unit);
  column_.clear();
  column_.shrink_to_fit();  // a column of the same size is not kept twice while the new one fills
}

void TrendChart::Plot(const RecordStore& store, int index, ChartForm form, const QString& name,
                      const QString& unit) {
  const std::int64_t count = store.RecordCount();
  if (static_cast<std::size_t>(count) <= column_.capacity()) {
    // The memory of the last column serves again: fresh pages would cost a fault each.
    SetSource(store, index, form, name, unit);
  } else {
    Begin(store, index, form, name, unit);
  }
  column_.resize(static_cast<std::size_t>(count));
  if (count > 0) store.ValueColumn(index, 1, count, column_.data());
  ShowAll();
}

void TrendChart::Extend() {
  if (store_ == nullptr || catch_up_.isActive()) return;  // the running catch-up reads them too
  ExtendSlice();
}

void TrendChart::ExtendSlice() {
  const auto had = static_cast<std::int64_t>(column_.size());
  const std::int64_t count = store_->RecordCount();
  const std::int64_t last = std::min(count, had + extend_slice_);
  if (last > had) {
    // Room for every record published at once; growing by doubling, not by each slice.
    if (static_cast<std::size_t>(count) > column_.capacity()) {
      column_.reserve(std::max(static_cast<std::size_t>(count), 2 * column_.capacity()));
    }
    column_.resize(static_cast<std::size_t>(last));
    store_->ValueColumn(value_index_, had + 1, last, column_.data() + had);
  }
  if (last < count) {
    catch_up_.start(0);
    return;
  }
  ShowAll();
  emit CaughtUp();
}

void TrendChart::ApplyForm() {
  const bool bars = form_ == ChartForm::kBars;
  series_setting_ = bars ? kBarSeriesSetting : kLineSeriesSetting;
  bars_->setVisible(bars);
  line_->setVisible(!bars);
  bars_->setPen(SeriesPen(kBarColour.darker(), series_setting_));
  line_->setPen(SeriesPen(kLineColour, series_setting_));
}

void TrendChart::ShowAll() {
  if (column_.empty()) {
    xAxis->setRange(0, 1);
  } else {
    xAxis->setRange(0.5, static_cast<double>(column_.size()) + 0.5);
  }
  // setRange emits rangeChanged only for a new range; the data may be new regardless.
  Rebin();
  RebuildTicks();
  replot();
}

void TrendChart::OnRangeChanged(const QCPRange& range) {
  if (adjusting_range_) return;
  if (!column_.empty()) {
    const double low_limit = 0.5;
    const double high_limit = static_cast<double>(column_.size()) + 0.5;
    const double span = std::clamp(range.size(), std::min(kMinVisibleRows, high_limit - low_limit),
                                   high_limit - low_limit);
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

void TrendChart::Rebin() {
  const QCPRange range = xAxis->range();
  int columns = axisRect()->width();
  if (columns <= 0) columns = width();
  BinColumn(column_, range.lower, range.upper, columns, form_, points_);
  const QVector<double> keys(points_.keys.begin(), points_.keys.end());
  const QVector<double> values(points_.values.begin(), points_.values.end());
  if (form_ == ChartForm::kBars) {
    const double one_pixel = range.size() / std::max(1, columns);
    bars_->setWidth(points_.bin_rows > 1 ? points_.bin_rows : std::max(kBarFill, one_pixel));
    bars_->setData(keys, values, true);
    line_->data()->clear();
  } else {
    line_->setData(keys, values, true);
    bars_->data()->clear();
  }
  if (points_.values.empty()) return;
  auto [lo, hi] = std::minmax_element(points_.values.begin(), points_.values.end());
  double low = *lo, high = *hi;
  if (form_ == ChartForm::kBars) {
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
  }
  const double margin = high > low ? (high - low) * kValueMargin : 1.0;
  yAxis->setRange(low - (low < 0 || form_ == ChartForm::kLine ? margin : 0), high + margin);
}

QString TrendChart::RowLabel(std::int64_t n) const {
  const bool known = store_ != nullptr && n <= store_->RecordCount();
  return ToQString(ChartRowLabel(known ? store_->Timestamp(n) : std::string_view(), n));
}

void TrendChart::RebuildTicks() {
  ticker_->clear();
  const QCPRange range = xAxis->range();
  for (std::int64_t n : LabelRows(range.lower, range.upper, RecordCount())) {
    ticker_->addTick(static_cast<double>(n), RowLabel(n));
  }
}

QMap<double, QString> TrendChart::TickLabels() const { return ticker_->ticks(); }

std::size_t TrendChart::DataBytes() const {
  return column_.capacity() * sizeof(double) +
         (points_.keys.capacity() + points_.values.capacity()) * sizeof(double) +
         static_cast<std::size_t>(bars_->data()->size()) * sizeof(QCPBarsData) +
         static_cast<std::size_t>(line_->data()->size()) * sizeof(QCPGraphData);
}

std::int64_t TrendChart::RecordAt(const QPoint& pos) const {
  if (column_.empty() || !axisRect()->rect().contains(pos)) return 0;
  const double key = xAxis->pixelToCoord(pos.x());
  const auto n = static_cast<std::int64_t>(std::llround(key));
  if (n < 1 || n > RecordCount() || !xAxis->range().contains(key)) return 0;
  return n;
}

QString TrendChart::ToolTipText(std::int64_t n) const {
  const bool known = store_ != nullptr && n <= store_->RecordCount();
  const QString timestamp = known ? ToQString(store_->Timestamp(n)).trimmed() : QString();
  const double value = column_[static_cast<std::size_t>(n - 1)];
  QString text = QString("#%1").arg(n);
  if (!timestamp.isEmpty()) text += "  " + timestamp;
  text += "\n" + value_name_ + ": " + ToQString(FormatPlainNumber(value, decimal_point_));
  return value_unit_.isEmpty() ? text : text + " " + value_unit_;
}

bool TrendChart::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(e);
    const std::int64_t n = RecordAt(help->pos());
    QToolTip::showText(help->globalPos(), n > 0 ? ToolTipText(n) : QString(kDefaultToolTip), this);
    return true;
  }
  return QCustomPlot::event(e);
}

void TrendChart::resizeEvent(QResizeEvent* e) {
  QCustomPlot::resizeEvent(e);
  Rebin();
  replot(rpQueuedReplot);
}

void TrendChart::OnPress(QMouseEvent* e) { press_pos_ = e->pos(); }

void TrendChart::OnRelease(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if ((e->pos() - press_pos_).manhattanLength() >= QApplication::startDragDistance()) return;
  const std::int64_t n = RecordAt(e->pos());
  if (n > 0) emit RecordClicked(n);
}

}  // namespace veskar1::window
