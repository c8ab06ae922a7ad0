// The trend chart's marks beside its data: the labels of either x axis, the bands of dense
// series, and the note shown in place of records while there are none to draw.
#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <limits>

#include "decoder/timestamp_text.h"
#include "views/axis_labels.h"
#include "window/chart_bands.h"
#include "window/qt_convert.h"
#include "window/trend_chart.h"

namespace veskar1::window {

namespace {

constexpr int kLabelGapPixels = 6;  // the least room between two labels' texts
const char kLoadingNote[] = "loading\u2026";
const char kNoTimesNote[] = "no record has a usable time";

// The time axis's ticker: ticks at round steps of UTC time, each label its tick's exact time in
// the form the step needs (views/axis_labels.h), dated when the view spans more than a day.
class TimeTicker : public QCPAxisTickerDateTime {
 public:
  void generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks,
                QVector<double>* sub_ticks, QVector<QString>* tick_labels) override {
    const TimeTicks round = RoundTimeTicks(std::llround(std::ceil(range.lower * kMsPerSecond)),
                                           std::llround(std::floor(range.upper * kMsPerSecond)));
    ticks.clear();
    for (std::int64_t ms : round.ms) ticks.append(static_cast<double>(ms) / kMsPerSecond);
    if (sub_ticks != nullptr) sub_ticks->clear();
    if (tick_labels != nullptr) {
      tick_labels->clear();
      for (const std::string& label : round.labels) tick_labels->append(ToQString(label));
    }
  }

 private:
  static constexpr double kMsPerSecond = 1000;
};

}  // namespace

QSharedPointer<QCPAxisTickerDateTime> NewTimeTicker() {
  return QSharedPointer<QCPAxisTickerDateTime>(new TimeTicker);
}

void TrendChart::SetLoading(bool loading) {
  loading_ = loading;
  ShowEmptiness();
  replot(rpQueuedReplot);
}

void TrendChart::ShowEmptiness() {
  // Without records the axes would show a made-up 0..1 range (on the time axis, the first second
  // of 1970): no numbers then, and a note while a load has yet to bring records.
  const bool empty = !last_full_.has_value();  // the full range as last drawn
  xAxis->setTickLabels(!empty);
  for (QCPAxis* axis : value_axes_) axis->setTickLabels(!empty);
  const char* note = !empty        ? nullptr
                     : loading_    ? kLoadingNote
                     : count_ > 0  ? kNoTimesNote
                                   : nullptr;
  note_->setVisible(note != nullptr);
  if (note != nullptr) note_->setText(QString::fromUtf8(note));
}

QString TrendChart::NoteText() const { return note_->visible() ? note_->text() : QString(); }

void TrendChart::RebuildTicks() {
  // The time ticker labels the ticks it places, the number ticker against another quantity too.
  if (time_axis_ != nullptr || scatter_) return;
  ticker_->clear();
  const QCPRange range = xAxis->range();
  const std::vector<std::int64_t> rows = LabelRows(range.lower, range.upper, RecordCount());
  std::vector<std::optional<std::int64_t>> times;
  times.reserve(rows.size());
  for (std::int64_t n : rows) {
    const bool known = store_ != nullptr && n <= store_->RecordCount();
    times.push_back(known ? TimestampMilliseconds(store_->Timestamp(n)) : std::nullopt);
  }
  const std::vector<std::string> labels = RecordAxisLabels(rows, times);
  // Where the labels would overlap (a narrow chart beside the axes of four values), only every
  // k-th multiple of the step keeps its text, so that they stay put while panning.
  const QFontMetrics metrics(xAxis->tickLabelFont());
  int widest = 0;
  for (const std::string& label : labels) {
    for (const QString& line : ToQString(label).split('\n')) {
      widest = std::max(widest, metrics.horizontalAdvance(line));
    }
  }
  std::int64_t every = 1;
  if (rows.size() > 1) {
    const double room =
        std::abs(xAxis->coordToPixel(static_cast<double>(rows[1])) -
                 xAxis->coordToPixel(static_cast<double>(rows[0])));
    if (room > 0) every = static_cast<std::int64_t>(std::ceil((widest + kLabelGapPixels) / room));
  }
  const std::int64_t step = rows.size() > 1 ? rows[1] - rows[0] : 1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool kept = every <= 1 || (rows[i] / step) % every == 0;
    ticker_->addTick(static_cast<double>(rows[i]), kept ? ToQString(labels[i]) : QString());
  }
}

QMap<double, QString> TrendChart::TickLabels() const {
  if (time_axis_ == nullptr && !scatter_) return ticker_->ticks();
  QVector<double> ticks;
  QVector<QString> labels;
  xAxis->ticker()->generate(xAxis->range(), locale(), 'g', xAxis->numberPrecision(), ticks, nullptr,
                         &labels);
  QMap<double, QString> all;
  for (qsizetype i = 0; i < ticks.size() && i < labels.size(); ++i) all.insert(ticks[i], labels[i]);
  return all;
}

void TrendChart::SetBand(std::size_t k, const ChartPoints* points) {
  const Band& band = bands_[k];
  const bool shown = points != nullptr;
  band.low->setVisible(shown);
  band.high->setVisible(shown);
  if (!shown) {
    band.low->data()->clear();
    band.high->data()->clear();
    return;
  }
  // Sorted by x unless passes overlap in time (a clock set back), which QCPGraph sorts.
  const bool sorted =
      std::is_sorted(points->bands.begin(), points->bands.end(),
                     [](const ColumnBand& a, const ColumnBand& b) { return a.x < b.x; });
  band.low->data()->set(
      BandData<QCPGraphData>(points->bands, [](const ColumnBand& b) { return b.min; }), sorted);
  band.high->data()->set(
      BandData<QCPGraphData>(points->bands, [](const ColumnBand& b) { return b.max; }), sorted);
}

bool TrendChart::BandShown(int k) const {
  return k >= 0 && k < std::max(SeriesCount(), 1) && bands_[Place(k)].high->visible();
}

}  // namespace veskar1::window
