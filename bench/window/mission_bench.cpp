// Speed and memory of the window for a whole mission on a generated store of 10,000,000
// records: the chart on the time axis and with four values overlaid (new points and one full
// render, and one wheel step), the records table scrolling a page and jumping to any row (layout
// and paint of the rows shown), "Go to" a time, a click or tool tip on the time axis, and the
// resident memory the mission views add to
// the store's. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <cstdio>
#include <memory>
#include <random>

#include "tests/window/generated_records.h"
#include "window/form1.h"
#include "window/records_table.h"
#include "window/trend_chart.h"

namespace {

using veskar1::window::Form1;
using veskar1::window::TrendChart;

constexpr std::int64_t kRecords = 10'000'000;

double ResidentMiB() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// One window over 10M records, with the table open, the time axis and four values having been
// shown once; the memory they all added beyond the filled store, and the records table's share.
struct Mission {
  std::unique_ptr<Form1> form;
  double views_mib = 0;
  double table_mib = 0;

  Mission() {
    form = std::make_unique<Form1>();
    form->show();
    QApplication::processEvents();
    double before = 0;
    form->Chart().LeadAfterLoad(false);  // as a load does before its first records
    form->Session().AppendRecords([&](veskar1::RecordStore& store) {
      veskar1::testing::FillStore(store, kRecords);
      before = ResidentMiB();
    });
    form->Pacer().RefreshAfterLoad();
    form->Chart().SelectValue(16);
    for (int v : {17, 28, 37}) form->Chart().CompareValue(v);
    form->Chart().SetTimeAxis(true);
    QApplication::processEvents();
    const double before_table = ResidentMiB();
    form->TableView().Show();
    QApplication::processEvents();
    views_mib = ResidentMiB() - before;
    table_mib = ResidentMiB() - before_table;
  }
  TrendChart& Chart() { return *form->findChild<TrendChart*>("MSChart1"); }
  QTableView& Table() { return *form->TableView().Table()->View(); }
};

// Made by the first benchmark that runs, and ended before the application is.
std::unique_ptr<Mission>& SharedMission() {
  static std::unique_ptr<Mission> mission;
  return mission;
}

Mission& Shared() {
  if (SharedMission() == nullptr) SharedMission() = std::make_unique<Mission>();
  return *SharedMission();
}

void BM_TimeAxisDraw(benchmark::State& state) {
  Mission& m = Shared();
  m.form->Chart().SelectValue(16);  // one value
  m.form->Chart().SetTimeAxis(true);
  for (auto _ : state) {
    m.Chart().ShowAll();  // every point anew over the whole mission, and a full render
  }
  state.counters["points"] = static_cast<double>(m.Chart().SeriesPoints(0).x.size());
}

void BM_FourValuesDraw(benchmark::State& state) {
  Mission& m = Shared();
  m.form->Chart().SetTimeAxis(state.range(0) != 0);
  m.form->Chart().SelectValue(16);
  for (int v : {17, 28, 37}) m.form->Chart().CompareValue(v);
  for (auto _ : state) m.Chart().ShowAll();
  state.SetLabel(state.range(0) != 0 ? "time axis" : "record axis");
}

// One step of the mouse wheel with four values on the time axis, in and out in turn about the
// middle of the mission: the new points of every value and one full render.
void BM_FourValuesZoomStep(benchmark::State& state) {
  Mission& m = Shared();
  m.form->Chart().SetTimeAxis(true);
  m.form->Chart().SelectValue(16);
  for (int v : {17, 28, 37}) m.form->Chart().CompareValue(v);
  TrendChart& chart = m.Chart();
  chart.ShowAll();
  chart.xAxis->scaleRange(0.5);  // zoomed in a little, so that both steps stay inside the mission
  bool in = true;
  for (auto _ : state) {
    chart.xAxis->scaleRange(in ? 0.85 : 1 / 0.85);
    chart.replot();
    in = !in;
  }
}

void BM_TablePageScroll(benchmark::State& state) {
  Mission& m = Shared();
  QScrollBar* bar = m.form->TableView().Table()->ScrollBar();  // spans every record
  bar->setValue(bar->maximum() / 2);
  for (auto _ : state) {
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    m.Table().viewport()->repaint();
  }
}

void BM_TableJump(benchmark::State& state) {
  Mission& m = Shared();
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::int64_t> record(1, kRecords);
  for (auto _ : state) {
    m.form->TableView().Table()->ScrollToRecord(record(random));  // the window of rows slides there
    m.Table().viewport()->repaint();
  }
}

void BM_GoToTime(benchmark::State& state) {
  Mission& m = Shared();
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int> day(1, 28), hour(0, 23), minute(0, 59);
  for (auto _ : state) {
    const QString text = QString("2024-05-%1 %2:%3")
                             .arg(day(random), 2, 10, QChar('0'))
                             .arg(hour(random), 2, 10, QChar('0'))
                             .arg(minute(random), 2, 10, QChar('0'));
    benchmark::DoNotOptimize(m.form->Scroller().GoToText(text));
  }
}

// A click or a tool tip on the time axis over the whole mission, at a random pixel of the plot:
// the record under it and the tool tip's text.
void BM_TimeAxisToolTip(benchmark::State& state) {
  Mission& m = Shared();
  m.form->Chart().SelectValue(16);
  m.form->Chart().SetTimeAxis(true);
  TrendChart& chart = m.Chart();
  chart.ShowAll();
  const QRect plot = chart.axisRect()->rect();
  std::mt19937_64 random(13);
  std::uniform_int_distribution<int> x(plot.left(), plot.right());
  std::int64_t found = 0;
  for (auto _ : state) {
    const std::int64_t n = chart.RecordAt(QPoint(x(random), plot.center().y()));
    found += n > 0 ? 1 : 0;
    benchmark::DoNotOptimize(n > 0 ? chart.ToolTipText(n) : QString());
  }
  state.counters["records_found"] =
      benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

void BM_MissionViewsMemory(benchmark::State& state) {
  Mission& m = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(m.views_mib);
  state.counters["views_added_MiB"] = m.views_mib;
  state.counters["of_which_table_MiB"] = m.table_mib;
}

}  // namespace

BENCHMARK(BM_TimeAxisDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourValuesDraw)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourValuesZoomStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TablePageScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableJump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GoToTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAxisToolTip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MissionViewsMemory)->Iterations(1);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  SharedMission().reset();
  benchmark::Shutdown();
  return 0;
}
