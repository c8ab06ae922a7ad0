// Speed of the main window on generated stores of 10,000, 100,000 and 1,000,000 records: DrawChart
// for a new value (data and one full render), one scroller step (record view and repaint), the
// bar/line switch, and the memory the chart adds to that of the records. Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <cstdio>
#include <memory>

#include "decoder/ax25_address.h"
#include "decoder/timestamp_frame.h"
#include "loading/log_files.h"
#include "tests/window/generated_records.h"
#include "tools/kiss_log_writer.h"
#include "window/form1.h"
#include "window/form1_commands.h"
#include "window/trend_chart.h"

namespace {

using veskar1::window::Form1;
using veskar1::window::TrendChart;

double ResidentMiB() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// Counts paint events, to show that a step repaints what changed.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(int* count) : count_(count) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++*count_;
    return false;
  }

 private:
  int* count_;
};

// One shown window per store size, kept while a size's benchmarks run.
struct Fixture {
  std::unique_ptr<Form1> form;
  std::int64_t count = 0;
  double chart_mib = 0;  // resident memory the first chart added
  double chart_data_mib = 0;

  Form1& For(std::int64_t n) {
    if (count != n) {
      form.reset();
      form = std::make_unique<Form1>();
      form->show();
      QApplication::processEvents();
      veskar1::testing::FillStore(form->Store(), n);
      const double before = ResidentMiB();
      form->RefreshAfterLoad();
      QApplication::processEvents();
      chart_mib = ResidentMiB() - before;
      chart_data_mib = static_cast<double>(Chart().DataBytes()) / (1024.0 * 1024.0);
      count = n;
    }
    return *form;
  }
  TrendChart& Chart() { return *form->findChild<TrendChart*>("MSChart1"); }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_DrawChart(benchmark::State& state) {
  Fixture& f = Shared();
  Form1& form = f.For(state.range(0));
  int value = 16;
  for (auto _ : state) {
    value = value == 16 ? 17 : 16;  // a new value each time
    form.SelectValue(value);
    f.Chart().repaint();
  }
  state.counters["chart_added_MiB"] = f.chart_mib;
  state.counters["chart_data_MiB"] = f.chart_data_mib;
}

void BM_ScrollerStep(benchmark::State& state) {
  Fixture& f = Shared();
  Form1& form = f.For(state.range(0));
  auto* scroller = form.findChild<QScrollBar*>("HScroll1");
  int paints = 0;
  PaintCounter counter(&paints);
  for (QWidget* w : form.findChildren<QWidget*>()) w->installEventFilter(&counter);
  for (auto _ : state) {
    scroller->triggerAction(scroller->value() == scroller->maximum()
                                ? QAbstractSlider::SliderToMinimum
                                : QAbstractSlider::SliderSingleStepAdd);
    // The repaint the event loop makes next: the boxes whose text changed, Text2, the scroller.
    QApplication::processEvents();
  }
  state.counters["paints_per_step"] =
      benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
}

void BM_BarLineSwitch(benchmark::State& state) {
  Fixture& f = Shared();
  Form1& form = f.For(state.range(0));
  auto* check = form.findChild<QCheckBox*>("Check1");
  for (auto _ : state) {
    check->toggle();
    f.Chart().repaint();
  }
}

// A generated log of 1,000,000 telemetry frames, written once.
const QString& MillionFrameLog() {
  static const QString path = [] {
    const QString p = QDir::temp().filePath("veskar1_bench_window_1m.kss");
    veskar1::tools::GeneratorOptions options;
    options.frames = 1'000'000;
    const auto result = veskar1::tools::WriteGeneratedLog(veskar1::window::ToPath(p), options);
    if (!result.ok()) std::fprintf(stderr, "%s\n", result.error.c_str());
    return p;
  }();
  return path;
}

// Reading the log with the core alone, as the batch tool does.
void BM_ReadLogCore(benchmark::State& state) {
  const auto path = veskar1::window::ToPath(MillionFrameLog());
  for (auto _ : state) {
    veskar1::RecordStore store;
    benchmark::DoNotOptimize(veskar1::LoadLogFile(path, store).stats.records);
  }
}

// From the load in the window to the chart drawn and the first record shown.
void BM_OpenLogInWindow(benchmark::State& state) {
  Shared().form.reset();
  Shared().count = 0;
  Form1 form;
  form.show();
  QApplication::processEvents();
  const QStringList paths{MillionFrameLog()};
  for (auto _ : state) {
    form.LoadFiles(paths);
    form.findChild<TrendChart*>("MSChart1")->repaint();
  }
  state.counters["records"] = static_cast<double>(form.Store().RecordCount());
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DrawChart)->Apply(Sizes);
BENCHMARK(BM_ScrollerStep)->Apply(Sizes);
BENCHMARK(BM_BarLineSwitch)->Apply(Sizes);
BENCHMARK(BM_ReadLogCore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenLogInWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
