// The chart as an operator reads it at a glance: axis labels that never repeat side by side and
// carry dates over days, statistics never cut mid-number, a small legend in a corner, a dense
// value drawn as its band with the mean through it so that four values stay visible over months,
// and a note in place of an empty axis while a big log loads.
#include <QDateTime>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "decoder/timestamp_text.h"
#include "scripted_dialogs.h"
#include "tests/window/session_records.h"
#include "tools/kiss_log_writer.h"
#include "window/form1.h"
#include "window/qt_convert.h"
#include "window/trend_chart.h"

using veskar1::ChartForm;
using veskar1::RecordStore;
using veskar1::Values;
using veskar1::window::Form1;
using veskar1::window::TrendChart;

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::uint64_t kStart = 1'764'547'200'000;  // 2025-12-01 00:00 UTC
constexpr int kCompared[] = {16, 17, 28, 37};

// A mission of `passes` passes `between` ms apart, each of `per_pass` records `spacing` ms apart
// with a timestamp each; values that swing within a pass, so that a column holds a real band.
void FillMission(RecordStore& store, int passes, std::int64_t between, int per_pass,
                 std::int64_t spacing) {
  std::int64_t n = 0;
  for (int p = 0; p < passes; ++p) {
    for (int r = 0; r < per_pass; ++r, ++n) {
      store.SetTimestamp(veskar1::tools::UtcText(kStart + static_cast<std::uint64_t>(
                                                              p * between + r * spacing)));
      Values v{};
      const double t = static_cast<double>(n);
      v[16] = std::round(7400 + 300 * std::sin(t / 7));
      v[17] = std::round(450 + 120 * std::cos(t / 5));
      v[28] = std::round(100 * (20 + 15 * std::sin(t / 11))) / 100;
      v[37] = std::round(-21000 + 4000 * std::sin(t / 3));
      veskar1::testing::AppendValues(store, v);
    }
  }
}

struct Mission {
  const char* name;
  int passes;
  std::int64_t between;
  int per_pass;
  std::int64_t spacing;
};
// Spans of five years, six months, a day and a half, a few hours, minutes and seconds.
const Mission kMissions[] = {
    {"five years", 400, 1825 * kMsPerDay / 400, 8, 15000},
    {"six months", 480, 180 * kMsPerDay / 480, 10, 15000},
    {"a day and a half", 9, 4 * 3600'000, 40, 15000},
    {"hours", 4, 3600'000, 40, 15000},
    {"one pass, minutes", 1, 0, 40, 15000},
    {"one pass, seconds", 1, 0, 50, 1000},
};

// Month and day over the year or time; a time of day.
const QRegularExpression kDated(R"(^\d\d-\d\d\n(\d{4}|\d\d:\d\d|\d\d:\d\d:\d\d)$)");
const QRegularExpression kUndated(R"(^\d\d:\d\d(:\d\d)?$)");

// Labels that are not blank never repeat their left neighbour; all of one kind: dated when the
// visible span passes a day, else a time of day, never a bare record number.
void VerifyLabels(const QMap<double, QString>& ticks, double span_seconds) {
  QVERIFY(ticks.size() >= 3);
  QString before;
  const bool dated = span_seconds > 86400;
  for (auto it = ticks.begin(); it != ticks.end(); ++it) {
    const QString& label = it.value();
    if (label.isEmpty()) continue;
    QVERIFY2(label != before, qPrintable(QString("\"%1\" twice at %2").arg(label).arg(it.key())));
    QVERIFY2(label.contains(dated ? kDated : kUndated), qPrintable(label));
    before = label;
  }
}

// The time axis's ticks are equally spaced at a round step, and each label names its tick's time
// exactly: a label in minutes sits on a whole minute, a date on midnight UTC.
void VerifyExactTimeTicks(const QMap<double, QString>& ticks) {
  QVERIFY(ticks.size() >= 2);
  constexpr std::int64_t kRoundSeconds[] = {1,   2,   5,    10,   15,   30,    60,    120,  300,
                                            600, 900, 1800, 3600, 7200, 10800, 21600, 43200};
  const auto seconds = [](double key) { return std::llround(key); };
  const std::int64_t step = seconds(std::next(ticks.begin()).key()) - seconds(ticks.firstKey());
  const bool round = std::find(std::begin(kRoundSeconds), std::end(kRoundSeconds), step) !=
                         std::end(kRoundSeconds) ||
                     step % 86400 == 0;
  QVERIFY2(round, qPrintable(QString("ticks %1 s apart").arg(step)));
  for (auto it = ticks.begin(); it != ticks.end(); ++it) {
    QVERIFY2(std::abs(it.key() - static_cast<double>(seconds(it.key()))) < 1e-6, "whole seconds");
    if (it != ticks.begin()) QCOMPARE(seconds(it.key()) - seconds(std::prev(it).key()), step);
    const QString& label = it.value();
    const QString time = label.section('\n', -1);
    const bool dated = label.contains('\n');
    const QString format = time.size() == 4   ? "MM-dd\nyyyy"
                           : time.size() == 5 ? (dated ? "MM-dd\nHH:mm" : "HH:mm")
                                              : (dated ? "MM-dd\nHH:mm:ss" : "HH:mm:ss");
    const std::int64_t resolution = time.size() == 4 ? 86400 : time.size() == 5 ? 60 : 1;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds(it.key()), Qt::UTC);
    QVERIFY2(seconds(it.key()) % resolution == 0 && label == at.toString(format),
             qPrintable(QString("\"%1\" labels %2").arg(label, at.toString(Qt::ISODate))));
  }
}

// Whether the (non-NaN) points of a graph are exactly y(band) across each band's column.
template <typename Y>
bool GraphHolds(const QCPGraph* graph, const std::vector<veskar1::ColumnBand>& bands, Y y) {
  std::vector<std::pair<double, double>> drawn, expected;
  for (const QCPGraphData& d : *graph->data()) {
    if (!std::isnan(d.value)) drawn.emplace_back(d.key, d.value);
  }
  for (const auto& b : bands) {
    expected.emplace_back(b.x - b.half_width, y(b));
    expected.emplace_back(b.x + b.half_width, y(b));
  }
  std::sort(expected.begin(), expected.end());
  std::sort(drawn.begin(), drawn.end());
  return drawn == expected;
}

}  // namespace

class ChartReadingTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Form1> form_;
  ScriptedDialogs* dialogs_ = nullptr;

  TrendChart* Chart() const { return form_->findChild<TrendChart*>("MSChart1"); }
  void Load(const Mission& m) {
    veskar1::testing::ShowRecords(*form_, [&m](veskar1::RecordStore& store) {
      FillMission(store, m.passes, m.between, m.per_pass, m.spacing);
    });
  }
  // The span in seconds the x labels cover: the visible range on the time axis, the labelled
  // records' times on the record axis.
  double LabelSpan() const {
    if (Chart()->TimeAxisShown()) return Chart()->VisibleRange().size();
    const QMap<double, QString> ticks = Chart()->TickLabels();
    const auto ms = [&](double n) {
      return veskar1::TimestampMilliseconds(
                 form_->Session().Records().Timestamp(static_cast<std::int64_t>(n)))
          .value_or(0);
    };
    if (ticks.isEmpty()) return 0;
    return static_cast<double>(ms(ticks.lastKey()) - ms(ticks.firstKey())) / 1000;
  }
  void CompareFour() {
    form_->Chart().SelectValue(kCompared[0]);
    for (int k = 1; k < 4; ++k) form_->Chart().CompareValue(kCompared[k]);
    QCOMPARE(Chart()->SeriesCount(), 4);
  }

 private slots:
  void init() {
    form_ = ShownFormWithScriptedDialogs(&dialogs_);
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  // ---- Axis labels ----

  void LabelsNeverRepeatAndAreDatedOverDays_data() {
    QTest::addColumn<int>("mission");
    QTest::addColumn<bool>("time_axis");
    for (int m = 0; m < static_cast<int>(std::size(kMissions)); ++m) {
      QTest::newRow(qPrintable(QString("records, %1").arg(kMissions[m].name))) << m << false;
      QTest::newRow(qPrintable(QString("time, %1").arg(kMissions[m].name))) << m << true;
    }
  }
  void LabelsNeverRepeatAndAreDatedOverDays() {
    QFETCH(int, mission);
    QFETCH(bool, time_axis);
    Load(kMissions[mission]);
    form_->Chart().SetTimeAxis(time_axis);
    const QCPRange range = Chart()->VisibleRange();
    VerifyLabels(Chart()->TickLabels(), LabelSpan());
    if (QTest::currentTestFailed()) return;
    if (time_axis) VerifyExactTimeTicks(Chart()->TickLabels());
    if (QTest::currentTestFailed()) return;
    // Zoomed on a tenth: as readable.
    Chart()->xAxis->setRange(range.lower + range.size() * 0.45, range.lower + range.size() * 0.55);
    VerifyLabels(Chart()->TickLabels(), LabelSpan());
    if (time_axis) VerifyExactTimeTicks(Chart()->TickLabels());
  }

  // Records without a usable time among the labelled ones: every label is a record number.
  void UntimedRecordsMakeTheLabelsNumbers() {
    veskar1::testing::ShowRecords(*form_, [](veskar1::RecordStore& store) {
      for (int n = 1; n <= 3; ++n) veskar1::testing::AppendValues(store, Values{});
      FillMission(store, 1, 0, 5, 15000);
    });
    const QMap<double, QString> ticks = Chart()->TickLabels();
    QCOMPARE(ticks.size(), 8);
    for (auto it = ticks.begin(); it != ticks.end(); ++it) {
      QCOMPARE(it.value(), QString::number(static_cast<int>(it.key())));
    }
    // Zoomed on the timed records: times.
    Chart()->xAxis->setRange(3.5, 8.5);
    const QMap<double, QString> timed = Chart()->TickLabels();
    QCOMPARE(timed.value(4), QString("00:00:00"));
    QCOMPARE(timed.value(5), QString("00:00:15"));
  }

  // ---- Statistics, legend ----

  // Four values at the window's size: the line shows whole numbers only, and what does not fit
  // is in its tool tip.
  void FourValuesStatisticsAreReadable() {
    Load(kMissions[1]);
    CompareFour();
    auto* label = form_->findChild<QLabel*>("ChartStatistics");
    const QString full = form_->Chart().StatisticsText();
    QCOMPARE(full.count("mean"), 4);
    const QString shown = label->text();
    QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->width());
    if (shown == full) return;
    const QString ellipsis = QString::fromUtf8(" \u2026");
    QVERIFY2(shown.endsWith(ellipsis), qPrintable(shown));
    const QString kept = shown.chopped(ellipsis.size());
    // Cut where the text has a gap, never inside a number or a name.
    QVERIFY2(full.startsWith(kept) && full.mid(kept.size(), 2) == "  ", qPrintable(shown));
    for (const QString& part : full.split("   ")) {
      QVERIFY2(label->toolTip().contains(part), qPrintable(part));
    }
  }

  // The legend of four values: a small see-through box in the top right corner of the plot.
  void LegendTakesACorner() {
    Load(kMissions[1]);
    CompareFour();
    Chart()->replot();
    QVERIFY(Chart()->legend->visible());
    const QRect plot = Chart()->axisRect()->rect();
    const QRect box = Chart()->legend->outerRect();
    QVERIFY2(plot.contains(box), qPrintable(QString("%1 %2").arg(box.width()).arg(box.height())));
    QVERIFY(box.top() - plot.top() <= 12 && plot.right() - box.right() <= 12);
    QVERIFY2(box.width() * box.height() * 8 < plot.width() * plot.height(),
             qPrintable(QString("%1x%2 in %3x%4")
                            .arg(box.width())
                            .arg(box.height())
                            .arg(plot.width())
                            .arg(plot.height())));
    QVERIFY(Chart()->legend->brush().color().alpha() < 255);
    QCOMPARE(Chart()->legend->itemCount(), 4);
  }

  // ---- Dense series ----

  // Months of passes, many records a pixel column: each of four values is drawn as the band of
  // its columns' extremes, under every line, with its mean as the line, on either axis.
  void DenseSeriesAreBandsWithTheirMean_data() {
    QTest::addColumn<bool>("time_axis");
    QTest::newRow("records") << false;
    QTest::newRow("time") << true;
  }
  void DenseSeriesAreBandsWithTheirMean() {
    QFETCH(bool, time_axis);
    Load(kMissions[1]);
    form_->findChild<QCheckBox*>("Check1")->setChecked(false);  // a line
    CompareFour();
    form_->Chart().SetTimeAxis(time_axis);
    TrendChart* chart = Chart();
    const auto mean = [](const veskar1::ColumnBand& b) { return b.mean; };
    for (int k = 0; k < 4; ++k) {
      const veskar1::ChartPoints& p =
          k == 0 && !time_axis ? chart->Points() : chart->SeriesPoints(k);
      QVERIFY2(veskar1::Dense(p, chart->axisRect()->width()), qPrintable(QString::number(k)));
      QVERIFY(chart->BandShown(k));
      QVERIFY(GraphHolds(chart->BandLow(k), p.bands, [](const auto& b) { return b.min; }));
      QVERIFY(GraphHolds(chart->BandHigh(k), p.bands, [](const auto& b) { return b.max; }));
      QCOMPARE(chart->BandHigh(k)->channelFillGraph(), chart->BandLow(k));
      QVERIFY(chart->BandHigh(k)->brush().color().alpha() < 255);
      QCOMPARE(chart->BandHigh(k)->valueAxis(), chart->SeriesAxis(k));
      QVERIFY(chart->BandHigh(k)->layer()->index() < chart->graph(0)->layer()->index());
      // The line is the mean.
      std::vector<double> drawn, expected;
      if (k == 0 && !time_axis) {
        for (const QCPGraphData& d : *chart->graph(0)->data()) drawn.push_back(d.value);
      } else {
        // The curves follow the legend's order.
        auto* curve = qobject_cast<QCPCurve*>(chart->legend->item(k) != nullptr
                                                  ? static_cast<QCPPlottableLegendItem*>(
                                                        chart->legend->item(k))
                                                        ->plottable()
                                                  : nullptr);
        QVERIFY(curve != nullptr);
        for (const QCPCurveData& d : *curve->data()) {
          if (!std::isnan(d.value)) drawn.push_back(d.value);
        }
      }
      for (const auto& b : p.bands) expected.insert(expected.end(), 2, mean(b));
      QCOMPARE(drawn, expected);
    }
    // Zoomed on one pass, a record or two a column: points again, no band.
    const QCPRange all = chart->VisibleRange();
    const double pass = time_axis ? 150 : 10;
    chart->xAxis->setRange(all.center(), all.center() + pass);
    for (int k = 0; k < 4; ++k) QVERIFY(!chart->BandShown(k));
  }

  // Bars stay bars: their reach from zero already shows every column.
  void BarsHaveNoBand() {
    Load(kMissions[1]);
    form_->findChild<QCheckBox*>("Check1")->setChecked(true);
    form_->Chart().SelectValue(16);
    QVERIFY(Chart()->Points().bin_rows > 1);
    QVERIFY(!Chart()->BandShown(0));
  }

  // ---- While a log loads ----

  // Held in the middle of a big log: no made-up 0..1 axis with times of 1970, a note instead;
  // the records when they come.
  void LoadingShowsANoteNotAnEmptyAxis_data() {
    QTest::addColumn<bool>("time_axis");
    QTest::newRow("records") << false;
    QTest::newRow("time") << true;
  }
  void LoadingShowsANoteNotAnEmptyAxis() {
    QFETCH(bool, time_axis);
    QTemporaryDir dir;
    const QString path = dir.filePath("big.kss");
    veskar1::tools::GeneratorOptions options;
    options.frames = 100000;  // many reading blocks
    QVERIFY(veskar1::tools::WriteGeneratedLog(veskar1::window::ToPath(path), options).ok());
    form_->Chart().SetTimeAxis(time_axis);
    WorkerGate gate;
    HoldLoadAt(*form_, gate);
    form_->Commands().LoadFiles({path});
    QVERIFY(gate.WaitForArrival(1));  // after the first block
    QCoreApplication::processEvents();
    TrendChart* chart = Chart();
    QCOMPARE(chart->NoteText(), QString::fromUtf8("loading\u2026"));
    QVERIFY(!chart->xAxis->tickLabels());
    QVERIFY(chart->TickLabels().isEmpty() || !chart->xAxis->tickLabels());
    gate.Open();
    QVERIFY(WaitForLoad(*form_));
    QTRY_VERIFY(!chart->CatchingUp());
    QCOMPARE(chart->NoteText(), QString());
    QVERIFY(chart->xAxis->tickLabels());
    QCOMPARE(chart->RecordCount(), form_->Session().Records().RecordCount());
    VerifyLabels(chart->TickLabels(), LabelSpan());
  }

  // ---- Passes ----

  // The sample pass has a timestamp before every tenth record, so its last ten records are drawn
  // after its last timestamp, at the pace the records before came. Choosing the pass shows all
  // 40, and the statistics describe the 40 drawn.
  void APassZoomShowsAllItsRecords() {
    form_->Commands().LoadFiles({QString(VESKAR1_SAMPLES) + "/pass_2013-12-01.kss"});
    QVERIFY(WaitForLoad(*form_));
    const RecordStore& store = form_->Session().Records();
    QCOMPARE(store.RecordCount(), 40);
    QCOMPARE(form_->Chart().ChartedValues(), std::vector<int>{veskar1::window::kValueAfterLoad});
    form_->Analysis().ShowPass(0);
    QVERIFY(form_->Chart().TimeAxisShown());
    TrendChart* chart = Chart();
    const veskar1::ChartPoints& drawn = chart->SeriesPoints(0);
    QCOMPARE(static_cast<int>(drawn.x.size()), 40);
    const std::vector<veskar1::ValueStats>* stats = chart->DrawnStats(
        chart->VisibleRange().lower, chart->VisibleRange().upper, store.RecordCount());
    QVERIFY(stats != nullptr);
    QCOMPARE(stats->front().count, 40);
    QVERIFY2(form_->Chart().StatisticsText().endsWith("mean 7.475"),
             qPrintable(form_->Chart().StatisticsText()));
    // Its ten minutes are labelled at whole minutes.
    VerifyExactTimeTicks(chart->TickLabels());
  }

  // Records without any usable time on the time axis: a note says so, no axis of 1970.
  void TimeAxisWithoutTimesSaysSo() {
    veskar1::testing::ShowRecords(*form_, [](veskar1::RecordStore& store) {
      for (int n = 1; n <= 5; ++n) veskar1::testing::AppendValues(store, Values{});
    });
    form_->Chart().SetTimeAxis(true);
    QCOMPARE(Chart()->NoteText(), QString("no record has a usable time"));
    QVERIFY(!Chart()->xAxis->tickLabels());
    form_->Chart().SetTimeAxis(false);
    QCOMPARE(Chart()->NoteText(), QString());
    QVERIFY(Chart()->xAxis->tickLabels());
  }
};

QTEST_MAIN(ChartReadingTest)
#include "chart_reading_test.moc"
