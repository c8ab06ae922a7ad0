// The chart group and the values on it.
#include "window/chart_view.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "decoder/catalogue.h"
#include "views/mission_views.h"
#include "window/analysis_controller.h"
#include "window/chart_orbit.h"
#include "window/orbit_state.h"
#include "window/qt_convert.h"
#include "window/record_session.h"
#include "window/trend_chart.h"
#include "window/twips.h"
#include "window/view_pacer.h"
#include "window/window_fit.h"

namespace veskar1::window {

namespace {

// The largest size of the chart group's bold caption.
constexpr qreal kChartCaptionPointSize = 9.75;
// Under the chart, between its bottom and the group's border, left of "B".
constexpr int kStatisticsLeft = 120, kStatisticsTop = 4455, kStatisticsWidth = 9900,
              kStatisticsHeight = 225;
// A chart smaller than this no longer reads at a glance: the client arranges itself to keep it.
constexpr QSize kSmallestChart(500, 250);
// Values' statistics are parted by three blanks, and a value's minimum, maximum and mean by two.
const char kStatisticsPartGap[] = "   ";
const char kStatisticsMore[] = " \u2026";

QString StatisticNumber(double v, const std::string& decimal_point) {
  QString text = QString::number(v, 'g', 6);
  if (decimal_point != ".") text.replace('.', ToQString(decimal_point));
  return text;
}

// The statistics as one line of at most `width` pixels: the longest beginning that ends before a
// gap, then an ellipsis, so that a number is never cut (the whole text is the tool tip).
QString StatisticsLine(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const QString more = QString::fromUtf8(kStatisticsMore);
  static const QRegularExpression gap(" {2,}");
  QString line;
  for (auto gaps = gap.globalMatch(text); gaps.hasNext();) {
    const QString before = text.left(gaps.next().capturedStart());
    if (metrics.horizontalAdvance(before + more) > width) break;
    line = before + more;
  }
  return line.isEmpty() ? metrics.elidedText(text, Qt::ElideRight, width) : line;
}

QString Caption(int v) { return ToQString(kCatalogue[v].caption).trimmed(); }
QString Unit(int v) { return ToQString(kCatalogue[v].unit); }

// View ▸ Plot Against's choices besides the values: text, object name, what x is.
struct AgainstChoice {
  const char* text;
  const char* name;
  PlotX x;
};
constexpr AgainstChoice kAxisChoices[] = {{"&Time", "PlotAgainstTime", PlotX::kTime},
                                          {"&Record number", "PlotAgainstRecord", PlotX::kRecord}};
constexpr AgainstChoice kOrbitChoices[] = {
    {"&sunlit", "PlotAgainstSunlit", PlotX::kSunlit},
    {"&elevation", "PlotAgainstElevation", PlotX::kElevation},
    {"&latitude", "PlotAgainstLatitude", PlotX::kLatitude}};
const char kValueChoicePrefix[] = "PlotAgainstValue";

OrbitQuantity QuantityOf(PlotX x) {
  return x == PlotX::kSunlit      ? OrbitQuantity::kSunlit
         : x == PlotX::kElevation ? OrbitQuantity::kElevation
                                  : OrbitQuantity::kLatitude;
}

}  // namespace

QString ChartCaption(int i) {
  QString caption = ToQString(kCatalogue[i].caption);
  const QString unit = ToQString(kCatalogue[i].unit);
  if (!unit.isEmpty()) caption += " (" + unit + ")";
  return caption;
}

QString ChartTitle(const std::vector<int>& values) {
  if (values.size() == 1) return ChartCaption(values.front());
  QStringList captions;
  for (int v : values) captions << Caption(v);
  return captions.join(", ");
}

ChartView::ChartView(const RecordSession& session, MissionViews& mission, ViewPacer& pacer,
                     const AnalysisController& analysis, std::function<std::int64_t()> shown_record,
                     std::string decimal_point, QAction* time_axis, QWidget* client,
                     const QFont& base)
    : QObject(client),
      session_(session),
      mission_(mission),
      pacer_(pacer),
      analysis_(analysis),
      shown_record_(std::move(shown_record)),
      decimal_point_(std::move(decimal_point)),
      time_axis_(time_axis) {
  Frame1 = Place<QGroupBox>(client, "Frame1", TwipsRect(120, 6960, 10695, 4695));
  QFont caption_font = base;
  caption_font.setPointSizeF(kChartCaptionPointSize);
  caption_font.setBold(true);
  Frame1->setFont(caption_font);
  // Weight set, not inherited: the group's caption font is bold.
  QFont plain = base;
  plain.setWeight(QFont::Normal);
  // The group's top row holds the orbit line (window/orbit_line.h); the chart stands under it.
  MSChart1 = Place<TrendChart>(Frame1, "MSChart1", TwipsRect(120, 480, 10455, 3975));
  MSChart1->setFont(plain);
  Check1 = Place<QCheckBox>(Frame1, "Check1", TwipsRect(10080, 4320, 375, 255));
  Check1->setFont(plain);
  Check1->setText("B");
  // The designed 375 twips cannot hold the box and its "B" in every style; grow to the right.
  Check1->resize(std::max(Check1->width(), Check1->sizeHint().width()), Check1->height());
  Check1->setChecked(true);
  Check1->raise();
  connect(Check1, &QCheckBox::toggled, this, [this] { DrawChart(SelectedValue()); });
  connect(time_axis_, &QAction::toggled, this, &ChartView::SetTimeAxis);
  MSChart1->SetDecimalPoint(decimal_point_);
}

void ChartView::Anchor(ElasticClient* client, const QFont& label_font) {
  ChartStatistics = new QLabel(Frame1);
  ChartStatistics->setObjectName("ChartStatistics");
  ChartStatistics->setGeometry(
      TwipsRect(kStatisticsLeft, kStatisticsTop, kStatisticsWidth, kStatisticsHeight));
  ChartStatistics->setFont(label_font);
  client->SetChart(Frame1, MSChart1, kSmallestChart);
  client->AnchorInChart(MSChart1, kWidens | kHeightens);
  client->AnchorInChart(Check1, kMovesRight | kMovesDown);
  client->AnchorInChart(ChartStatistics, kWidens | kMovesDown);
  Check1->setToolTip("bars / line");
  connect(MSChart1, &TrendChart::RangeDrawn, this, &ChartView::UpdateStatistics);
  // The chart reads the summaries the mission views keep, not a column of its own.
  MSChart1->SetBlocksSource([this](int i) -> const ValueBlocks& { return mission_.Blocks(i); });
}

void ChartView::UseOrbit(OrbitState& orbit, QMenu* plot_against) {
  orbit_ = new ChartOrbit(MSChart1, mission_.Axis(), decimal_point_);
  MSChart1->SetTipLines([this](const QPoint& pos) { return orbit_->ToolTipAt(pos); });
  // View ▸ Plot Against: one exclusive group of the axes, the values and the orbit's quantities.
  against_ = new QActionGroup(this);
  const auto add = [this](QMenu* menu, const QString& text, const QString& name, PlotX x,
                          int value) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    action->setCheckable(true);
    against_->addAction(action);
    connect(action, &QAction::triggered, this, [this, x, value] { PlotAgainst(x, value); });
  };
  plot_against->setToolTipsVisible(true);
  for (const AgainstChoice& c : kAxisChoices) add(plot_against, c.text, c.name, c.x, 0);
  QMenu* values = plot_against->addMenu("&Value");
  values->setObjectName("PlotAgainstValues");
  for (int i = 0; i < kValueCount; ++i) {
    add(values, Caption(i), kValueChoicePrefix + QString::number(i), PlotX::kValue, i);
  }
  for (const AgainstChoice& c : kOrbitChoices) add(plot_against, c.text, c.name, c.x, 0);
  CheckAgainst();
  EnableOrbitChoices(nullptr);
  connect(&orbit, &OrbitState::Changed, this, [this, &orbit] {
    orbit_->SetInputs(orbit.Shared());
    EnableOrbitChoices(orbit.Inputs());
  });
  // The orbit's column grows: the points against it are drawn again.
  connect(orbit_, &ChartOrbit::ColumnReady, this, [this] {
    if (!Scattered() || x_ == PlotX::kValue) return;
    const RunOrbit* column = orbit_->Column();
    const auto extent =
        column != nullptr ? ColumnExtent(column->Of(QuantityOf(x_))) : std::nullopt;
    if (MSChart1->ScatterShown() && extent) {
      MSChart1->SetScatterExtent(*extent);
      UpdateStatistics();
    } else {
      RedrawCharted();
    }
  });
  // Every draw of the time axis checks that the marks cover the records' times.
  connect(MSChart1, &TrendChart::RangeDrawn, orbit_, &ChartOrbit::Follow);
}

// ---- The values on the chart ---------------------------------------------------------------

void ChartView::SelectValue(int i) {
  if (i < 0 || i >= kValueCount) return;
  mission_.ChartOnly(i);  // a plain choice leaves the comparison
  MarkSelected();
  DrawChart(i);
}

int ChartView::SelectedValue() const { return mission_.Charted().front(); }

const std::vector<int>& ChartView::ChartedValues() const { return mission_.Charted(); }

void ChartView::MarkSelected() {
  const int i = SelectedValue();
  Frame1->setTitle(ChartTitle(ChartedValues()));
  marked_ = i;
  emit Selected(i);
}

void ChartView::CompareValue(int i) {
  if (i < 0 || i >= kValueCount) return;
  const int selected = SelectedValue();
  if (!mission_.Toggle(i)) {
    if (static_cast<int>(mission_.Charted().size()) >= kMaxCharted) {
      emit Status(QString("at most %1 values share the chart").arg(kMaxCharted));
    }
    return;
  }
  const int first = SelectedValue();
  if (first != selected) {
    MarkSelected();  // the selected value was taken off: the next one leads
    DrawChart(first);
  } else {
    RedrawCharted();
  }
}

void ChartView::OnPanelClick(int i, bool with_ctrl) {
  if (with_ctrl) {
    CompareValue(i);
  } else if (i != SelectedValue() || ChartedValues().size() > 1) {
    SelectValue(i);
  }
}

void ChartView::LeadAfterLoad(bool same_files) {
  // As designed, value 5 leads after each new file; reading the same files again changes no
  // choice, nor does the first load of values that came back from the last run.
  if (same_files || keep_for_next_load_) {
    after_load_ = ChartedValues();
  } else {
    after_load_ = {kValueAfterLoad};
    mission_.ChartOnly(kValueAfterLoad);
  }
  keep_for_next_load_ = false;
}

void ChartView::KeepCharted(const std::vector<int>& values) {
  keep_for_next_load_ = true;
  after_load_ = values;
  SelectAfterLoad();
}

void ChartView::SelectAfterLoad() {
  const std::vector<int> values = after_load_;  // Compare would change it under the loop
  SelectValue(values.front());
  for (std::size_t i = 1; i < values.size(); ++i) CompareValue(values[i]);
}

// ---- Drawing ---------------------------------------------------------------------------------

ChartForm ChartView::FormChosen() const {
  return Check1->isChecked() ? ChartForm::kBars : ChartForm::kLine;
}

bool ChartView::Bars() const { return Check1->isChecked(); }

void ChartView::SetBars(bool bars) { Check1->setChecked(bars); }

void ChartView::DrawChart(int v) {
  if (v < 0 || v >= kValueCount) return;
  // The overlay draws the plotted value with the compared ones: the chart is drawn once.
  mission_.Follow(session_.Published(), false);
  MSChart1->Plot(session_.Records(), mission_.Published(), v, FormChosen(), Caption(v), Unit(v),
                 /*draw=*/false);
  RedrawCharted();
}

void ChartView::RedrawCharted() {
  mission_.Follow(session_.Published(), false);
  if (Scattered()) {
    DrawScatter();
    return;
  }
  std::vector<TrendChart::Series> series;
  const std::vector<int>& charted = mission_.Charted();
  for (std::size_t k = 0; k < charted.size(); ++k) {
    const int v = charted[k];
    series.push_back({&mission_.Blocks(v), Caption(v), Unit(v), mission_.Places()[k]});
  }
  Frame1->setTitle(ChartTitle(charted));
  MSChart1->SetOverlay(TimeAxisShown() ? &mission_.Axis() : nullptr, std::move(series));
  MSChart1->SetLimitLines(analysis_.LimitLines(mission_.Charted()));
  MSChart1->SetMarker(shown_record_());
}

void ChartView::RefreshChart() {
  pacer_.ChartDrawn();
  const int v = SelectedValue();
  const RecordStore& store = session_.Records();
  if (!MSChart1->Shows(store, v) || MSChart1->Form() != FormChosen()) {
    // Records already plotted never change: otherwise the chart reads only the new ones, a slice
    // at a time between events, so that the window never waits long.
    MSChart1->Begin(store, v, FormChosen(), Caption(v), Unit(v));
  }
  // The overlay draws every charted value (and, on the time axis, the selected one too): it
  // follows the choice whenever the choice changed since it was set.
  if (Scattered() ? !MSChart1->ScatterShown()
                  : MSChart1->SeriesValues() != mission_.Charted() ||
                        MSChart1->TimeAxisShown() != TimeAxisShown() ||
                        MSChart1->ScatterShown()) {
    RedrawCharted();
  }
  MSChart1->SetMarker(shown_record_(), /*replot_now=*/false);  // drawn with the records
  if (Scattered() && x_ != PlotX::kValue) orbit_->WantColumn();  // the new records' orbit
  MSChart1->Extend(session_.Published());
}

void ChartView::Follow(const ViewUpdate& update) {
  mission_.Follow(update.count, update.fresh);  // before the chart reads the summaries
  if (update.whole) {
    SelectAfterLoad();
  } else if (pacer_.ChartDrawsNow(update)) {
    // A load's records are charted as they come; a live session's at most every
    // kChartIntervalMs.
    if (marked_ != SelectedValue()) MarkSelected();
    RefreshChart();
  }
  pacer_.ScheduleChart(update, MSChart1->RecordCount());
  UpdateStatistics();
}

void ChartView::OnChartTurn() {
  mission_.Follow(session_.Published(), false);
  RefreshChart();
}

void ChartView::Clear() {
  MSChart1->Clear();
  if (orbit_ != nullptr) orbit_->Clear();
}

void ChartView::SetMarker(qint64 n) { MSChart1->SetMarker(n); }

QWidget* ChartView::BarsBox() const { return Check1; }

QWidget* ChartView::Group() const { return Frame1; }

void ChartView::SetTimeAxis(bool on) {
  if (time_axis_->isChecked() != on) {
    time_axis_->setChecked(on);  // toggled comes back here
    return;
  }
  if (!syncing_time_axis_) {
    x_ = on ? PlotX::kTime : PlotX::kRecord;
    CheckAgainst();
  }
  RedrawCharted();
}

void ChartView::PlotAgainst(PlotX x, int value) {
  if (x == PlotX::kValue && (value < 0 || value >= kValueCount)) return;
  x_ = x;
  x_value_ = value;
  CheckAgainst();
  // View ▸ Time axis is checked while x is time, and only then.
  const bool time = x == PlotX::kTime;
  if (time_axis_->isChecked() != time) {
    syncing_time_axis_ = true;
    time_axis_->setChecked(time);  // draws
    syncing_time_axis_ = false;
    return;
  }
  RedrawCharted();
}

QString ChartView::AgainstName() const {
  if (against_ == nullptr || !Scattered()) return {};
  const QAction* checked = against_->checkedAction();
  return checked != nullptr ? checked->objectName() : QString();
}

bool ChartView::PlotAgainstNamed(const QString& name) {
  if (against_ == nullptr || name.isEmpty()) return false;
  for (QAction* action : against_->actions()) {
    if (action->objectName() != name || !action->isEnabled()) continue;
    action->trigger();
    return true;
  }
  return false;
}

void ChartView::CheckAgainst() {
  if (against_ == nullptr) return;
  QString name;
  for (const AgainstChoice& c : kAxisChoices) {
    if (c.x == x_) name = c.name;
  }
  for (const AgainstChoice& c : kOrbitChoices) {
    if (c.x == x_) name = c.name;
  }
  if (x_ == PlotX::kValue) name = kValueChoicePrefix + QString::number(x_value_);
  for (QAction* action : against_->actions()) action->setChecked(action->objectName() == name);
}

void ChartView::EnableOrbitChoices(const OrbitInputs* inputs) {
  for (QAction* action : against_->actions()) {
    for (const AgainstChoice& c : kOrbitChoices) {
      if (action->objectName() != c.name) continue;
      const bool needs_place = c.x == PlotX::kElevation;
      const bool usable = inputs != nullptr && (!needs_place || inputs->station.located);
      action->setEnabled(usable);
      action->setToolTip(usable                ? QString()
                         : inputs == nullptr   ? QString::fromUtf8(kNoElementsTip)
                                               : QString::fromUtf8(kNoStationTip));
    }
  }
  // Against a quantity no longer at hand, the chart goes back to time.
  const bool orbit_x = Scattered() && x_ != PlotX::kValue;
  if (orbit_x && (inputs == nullptr ||
                  (x_ == PlotX::kElevation && !inputs->station.located))) {
    PlotAgainst(PlotX::kTime);
  }
}

QString ChartView::AgainstLabel() const {
  switch (x_) {
    case PlotX::kTime:
    case PlotX::kRecord:
      return {};
    case PlotX::kValue:
      return ChartCaption(x_value_);
    case PlotX::kSunlit:
      return "sunlit (0 umbra, 1 full sun)";
    case PlotX::kElevation:
      return "elevation (\u00b0)";
    case PlotX::kLatitude:
      break;
  }
  return "latitude (\u00b0)";
}

void ChartView::DrawScatter() {
  const int v = SelectedValue();
  const std::int64_t count = mission_.Published();
  TrendChart::ScatterSource source{};
  source.x_label = AgainstLabel();
  source.times = &mission_.Times();
  const auto time_extent = mission_.Axis().Extent();
  source.time_extent = time_extent.value_or(std::pair<double, double>(0, 1));
  std::optional<std::pair<double, double>> x_extent;
  if (x_ == PlotX::kValue) {
    source.x.value = x_value_;
    const Extremes e = mission_.Blocks(x_value_).Over(1, count);
    if (e.count > 0) x_extent.emplace(e.min, e.max);
  } else {
    const RunOrbit* column = orbit_->Column();
    if (column == nullptr) return;  // no elements: the choice is disabled
    orbit_->WantColumn();
    source.x.per_run = &column->Of(QuantityOf(x_));
    x_extent = ColumnExtent(*source.x.per_run);
  }
  // Until the orbit's column has its first runs there is nothing to place.
  source.x_extent = x_extent.value_or(std::pair<double, double>(1, 0));
  Frame1->setTitle(ChartCaption(v) + " against " + AgainstLabel());
  MSChart1->SetLimitLines({});
  MSChart1->SetScatter(std::move(source));
}

bool ChartView::TimeAxisShown() const { return time_axis_->isChecked(); }

void ChartView::ShowSpan(double from_s, double to_s) {
  SetTimeAxis(true);
  MSChart1->xAxis->setRange(from_s, to_s);
  MSChart1->replot(QCustomPlot::rpQueuedReplot);
}

// ---- Statistics ------------------------------------------------------------------------------

QString ChartView::StatisticsText() const {
  if (mission_.Published() == 0 || mission_.Times().Count() == 0) return {};
  if (Scattered()) {
    QString text = QString("%1 records in view").arg(MSChart1->Grid().points);
    if (x_ != PlotX::kValue && orbit_ != nullptr && !orbit_->ColumnComplete()) {
      text += ", the orbit still being computed\u2026";
    }
    return text;
  }
  const QCPRange range = MSChart1->VisibleRange();
  const bool time = TimeAxisShown();
  QStringList parts;
  if (time && mission_.Times().UntimedCount() > 0) {
    parts << QString("%1 records without a usable time left out")
                 .arg(mission_.Times().UntimedCount());
  }
  const std::int64_t count = mission_.Times().Count();
  const std::vector<int>& charted = ChartedValues();
  // On the time axis the walk that drew the chart gave the statistics too, unless the chart
  // shows other values or records than these; then one walk gives them for every value.
  std::vector<ValueStats> by_time;
  if (time) {
    const std::vector<ValueStats>* drawn = MSChart1->DrawnStats(range.lower, range.upper, count);
    if (drawn != nullptr && MSChart1->SeriesValues() == charted) {
      by_time = *drawn;
    } else {
      std::vector<const ValueBlocks*> blocks;
      for (int v : charted) blocks.push_back(&mission_.Blocks(v));
      by_time = StatsByTime(blocks, mission_.Axis(), range.lower, range.upper);
    }
  }
  for (std::size_t k = 0; k < charted.size(); ++k) {
    const int v = charted[k];
    const ValueStats stats =
        time ? by_time[k]
             : StatsByRecord(mission_.Blocks(v),
                             std::max<std::int64_t>(1, std::llround(std::ceil(range.lower))),
                             std::min<std::int64_t>(count, std::llround(std::floor(range.upper))));
    const QString name = Caption(v);
    if (stats.count == 0) {
      parts << name + ": no records";
      continue;
    }
    parts << QString("%1: min %2  max %3  mean %4")
                 .arg(name, StatisticNumber(stats.min, decimal_point_),
                      StatisticNumber(stats.max, decimal_point_),
                      StatisticNumber(stats.mean, decimal_point_));
  }
  return parts.join(kStatisticsPartGap);
}

void ChartView::UpdateStatistics() {
  if (ChartStatistics == nullptr) return;
  const QString text = StatisticsText();
  const QString shown =
      StatisticsLine(text, ChartStatistics->fontMetrics(), ChartStatistics->width());
  ChartStatistics->setText(shown);
  // The whole text, a value a line.
  QString whole = text;
  whole.replace(QString(kStatisticsPartGap), QString("\n"));
  ChartStatistics->setToolTip(shown == text ? QString() : whole);
}

}  // namespace veskar1::window
