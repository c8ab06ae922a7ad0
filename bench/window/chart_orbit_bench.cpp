// The orbit on the chart and a value against another, over a generated store of 10,000,000
// records (28 days of times): a full draw of the time axis without and with the shadow and pass
// marks, and zoomed to a day; the marks' computation for the records' span (on its thread); a
// value against another value and against the latitude (new cells and one full render), and one
// wheel step there; the orbit column's computation for the records' runs of times. Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <memory>

#include "tests/window/generated_records.h"
#include "tests/orbit/low_orbit.h"
#include "views/orbit_marks.h"
#include "window/chart_orbit.h"
#include "window/form1.h"
#include "window/trend_chart.h"

namespace {

using veskar1::window::ChartOrbit;
using veskar1::window::Form1;
using veskar1::window::PlotX;
using veskar1::window::TrendChart;

constexpr std::int64_t kRecords = 10'000'000;
constexpr int kVoltage = 16, kCurrent = 17;
constexpr int kWaitMs = 600'000;

// A sun-synchronous low orbit with its epoch in the middle of the records' month.
std::shared_ptr<const veskar1::OrbitInputs> LowOrbit() {
  return std::make_shared<const veskar1::OrbitInputs>(
      veskar1::testing::LowOrbitInputs(veskar1::UnixTimeOf(2024, 5, 14, 12, 0, 0)));
}

struct Mission {
  std::unique_ptr<Form1> form;
  double column_s = 0;  // the orbit column's computation, wall time

  Mission() {
    form = std::make_unique<Form1>();
    form->show();
    QApplication::processEvents();
    form->Chart().LeadAfterLoad(false);
    form->Session().AppendRecords(
        [](veskar1::RecordStore& store) { veskar1::testing::FillStore(store, kRecords); });
    form->Pacer().RefreshAfterLoad();
    form->Chart().SelectValue(kVoltage);
    QApplication::processEvents();
  }
  TrendChart& Chart() { return *form->Chart().Chart(); }
  ChartOrbit& Orbit() { return form->Chart().Orbit(); }
  // Sets the elements (null: none) and waits for the marks they give.
  void SetElements(std::shared_ptr<const veskar1::OrbitInputs> inputs) {
    const bool some = inputs != nullptr;
    form->Orbit().Set(std::move(inputs));
    QSignalSpy ready(&Orbit(), &ChartOrbit::MarksReady);
    if (some && (Orbit().Marks() == nullptr || Orbit().Computing())) ready.wait(kWaitMs);
  }
};

std::unique_ptr<Mission>& SharedMission() {
  static std::unique_ptr<Mission> mission;
  return mission;
}

Mission& Shared() {
  if (SharedMission() == nullptr) SharedMission() = std::make_unique<Mission>();
  return *SharedMission();
}

// Arg 0: no elements; 1: with the marks. The difference is what the marks add to a draw.
void BM_TimeAxisDraw(benchmark::State& state) {
  Mission& m = Shared();
  m.form->Chart().PlotAgainst(PlotX::kTime);
  m.SetElements(state.range(0) != 0 ? LowOrbit() : nullptr);
  for (auto _ : state) m.Chart().ShowAll();
  const veskar1::OrbitMarks* marks = m.Orbit().Marks();
  state.counters["shadows"] = marks != nullptr ? static_cast<double>(marks->shadows.size()) : 0;
  state.counters["passes"] = marks != nullptr ? static_cast<double>(marks->passes.size()) : 0;
  state.SetLabel(state.range(0) != 0 ? "with marks" : "without elements");
}

// The same zoomed to one day in the middle of the mission, panned an hour each draw.
void BM_TimeAxisDayDraw(benchmark::State& state) {
  Mission& m = Shared();
  m.form->Chart().PlotAgainst(PlotX::kTime);
  m.SetElements(state.range(0) != 0 ? LowOrbit() : nullptr);
  m.Chart().ShowAll();
  const double middle = m.Chart().VisibleRange().center();
  m.Chart().xAxis->setRange(middle - 43200, middle + 43200);
  m.Chart().replot();
  double shift = 3600;  // panned an hour and back in turn: every draw bins anew
  for (auto _ : state) {
    m.Chart().xAxis->setRange(middle - 43200 + shift, middle + 43200 + shift);
    m.Chart().replot();
    shift = -shift;
  }
  state.SetLabel(state.range(0) != 0 ? "with marks" : "without elements");
}

// The marks of the records' whole span, as the chart's thread computes them.
void BM_MarksCompute(benchmark::State& state) {
  const auto inputs = LowOrbit();
  const auto span = veskar1::MarksSpanFor(veskar1::UnixTimeOf(2024, 5, 1, 0, 0, 0),
                                          veskar1::UnixTimeOf(2024, 5, 28, 23, 59, 59));
  for (auto _ : state) {
    benchmark::DoNotOptimize(veskar1::ComputeOrbitMarks(*inputs, span.first, span.second));
  }
}

// A value against another value (arg 0) or against the latitude (arg 1): every record binned to
// the plot's cells anew, and one full render.
void BM_AgainstDraw(benchmark::State& state) {
  Mission& m = Shared();
  m.form->Chart().PlotAgainst(PlotX::kTime);
  m.SetElements(LowOrbit());
  if (state.range(0) != 0) {
    QElapsedTimer clock;
    clock.start();
    m.form->Chart().PlotAgainst(PlotX::kLatitude);
    QSignalSpy ready(&m.Orbit(), &ChartOrbit::ColumnReady);
    while (!m.Orbit().ColumnComplete() && ready.wait(kWaitMs)) {
    }
    m.column_s = static_cast<double>(clock.elapsed()) / 1000;
    QApplication::processEvents();
  } else {
    m.form->Chart().PlotAgainst(PlotX::kValue, kCurrent);
  }
  for (auto _ : state) m.Chart().ShowAll();
  state.counters["points"] = static_cast<double>(m.Chart().Grid().points);
  if (state.range(0) != 0) state.counters["orbit_column_s"] = m.column_s;
  state.SetLabel(state.range(0) != 0 ? "against latitude" : "against a value");
}

// One wheel step on a value against another, in and out in turn, both axes.
void BM_AgainstZoomStep(benchmark::State& state) {
  Mission& m = Shared();
  m.form->Chart().PlotAgainst(PlotX::kValue, kCurrent);
  TrendChart& chart = m.Chart();
  chart.ShowAll();
  bool in = true;
  for (auto _ : state) {
    const double factor = in ? 0.85 : 1 / 0.85;
    chart.xAxis->scaleRange(factor);
    chart.yAxis->scaleRange(factor);
    chart.replot();
    in = !in;
  }
}

}  // namespace

BENCHMARK(BM_TimeAxisDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAxisDayDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarksCompute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgainstDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgainstZoomStep)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  SharedMission().reset();
  benchmark::Shutdown();
  return 0;
}
