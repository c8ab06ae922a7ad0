// Speed of the main window on generated stores of 10,000 to 10,000,000 records: DrawChart for a
// new value (data and one full render), one scroller step (record view and repaint), the bar/line
// switch, and the memory the chart adds to that of the records. Then loads as the user makes them,
// beside the core's own load of the same files: a 1,000,000-frame log (with the longest wait of
// the window's event loop while it loads), the same with a timestamp before every frame (our
// receiver's log), a 10,000,000-frame log, and 4,000 small files; each with the processor time
// of the whole process (the window's loader thread too). Run
// with QT_QPA_PLATFORM=offscreen; run a load benchmark alone (--benchmark_filter) for its peak.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "decoder/ax25_address.h"
#include "decoder/timestamp_frame.h"
#include "loading/log_files.h"
#include "tests/window/generated_records.h"
#include "tools/kiss_log_writer.h"
#include "window/form1.h"
#include "window/qt_convert.h"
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

// Processor time of the whole process (every thread: the window's loader as well), in ms.
double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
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
      double before = 0;
      form->Chart().LeadAfterLoad(false);  // as a load does before its first records
      form->Session().AppendRecords([&](veskar1::RecordStore& store) {
        veskar1::testing::FillStore(store, n);
        before = ResidentMiB();
      });
      form->Pacer().RefreshAfterLoad();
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
    form.Chart().SelectValue(value);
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

// A generated log of `frames` telemetry frames, written once per run: a timestamp frame before
// every tenth, or (receiver) our receiver's log, a timestamp with its own time before every one.
const QString& GeneratedLog(std::int64_t frames, bool receiver = false) {
  static std::map<std::pair<std::int64_t, bool>, QString> paths;
  auto [at, fresh] = paths.try_emplace({frames, receiver});
  if (fresh) {
    at->second = QDir::temp().filePath(
        QString("veskar1_bench_window_%1%2.kss").arg(frames).arg(receiver ? "_receiver" : ""));
    veskar1::tools::GeneratorOptions options;
    options.frames = frames;
    if (receiver) {
      options.timestamp_every = 1;
      options.receiver_timestamps = true;
    }
    const auto result =
        veskar1::tools::WriteGeneratedLog(veskar1::window::ToPath(at->second), options);
    if (!result.ok()) std::fprintf(stderr, "%s\n", result.error.c_str());
  }
  return at->second;
}

// 4,000 small logs of 10 frames each, written once per run.
const QStringList& SmallLogs() {
  static const QStringList paths = [] {
    QStringList list;
    const QString dir = QDir::temp().filePath("veskar1_bench_window_small");
    QDir().mkpath(dir);
    for (int i = 0; i < 4000; ++i) {
      const QString p = QDir(dir).filePath(QString("pass%1.kss").arg(i, 4, 10, QChar('0')));
      veskar1::tools::GeneratorOptions options;
      options.frames = 10;
      options.seed = static_cast<std::uint64_t>(i + 1);
      const auto result = veskar1::tools::WriteGeneratedLog(veskar1::window::ToPath(p), options);
      if (!result.ok()) std::fprintf(stderr, "%s\n", result.error.c_str());
      list << p;
    }
    return list;
  }();
  return paths;
}

std::vector<std::filesystem::path> CorePaths(const QStringList& paths) {
  std::vector<std::filesystem::path> out;
  for (const QString& p : paths) out.push_back(veskar1::window::ToPath(p));
  return out;
}

// Reading the files with the core alone, as the batch tool does.
void ReadWithCore(benchmark::State& state, const QStringList& paths) {
  const auto files = CorePaths(paths);
  const double cpu_before = ProcessCpuMs();
  for (auto _ : state) {
    veskar1::RecordStore store;
    benchmark::DoNotOptimize(veskar1::LoadLogFiles(files, store).files.size());
  }
  state.counters["process_cpu_ms"] =
      (ProcessCpuMs() - cpu_before) / static_cast<double>(state.iterations());
}

// The window's load from LoadFiles to the chart drawn, the event loop running meanwhile as it does
// for the user. A 10 ms timer ticks throughout; the longest gap between its ticks is how long the
// window was kept waiting.
void OpenInWindow(benchmark::State& state, const QStringList& paths) {
  Shared().form.reset();
  Shared().count = 0;
  Form1 form;
  form.show();
  QApplication::processEvents();
  const double baseline = ResidentMiB();
  qint64 longest_gap_ms = 0;
  const double cpu_before = ProcessCpuMs();
  for (auto _ : state) {
    QEventLoop loop;
    QObject::connect(&form.Progress(), &veskar1::window::LoadProgress::Finished, &loop,
                     &QEventLoop::quit);
    QTimer ticker;
    QElapsedTimer since_tick;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longest_gap_ms = std::max(longest_gap_ms, since_tick.restart()); });
    ticker.start(10);
    since_tick.start();
    form.Commands().LoadFiles(paths);
    loop.exec();
    form.findChild<TrendChart*>("MSChart1")->repaint();
    longest_gap_ms = std::max(longest_gap_ms, since_tick.elapsed());
  }
  state.counters["process_cpu_ms"] =
      (ProcessCpuMs() - cpu_before) / static_cast<double>(state.iterations());
  state.counters["records"] = static_cast<double>(form.Session().Records().RecordCount());
  state.counters["longest_wait_ms"] = static_cast<double>(longest_gap_ms);
  state.counters["baseline_MiB"] = baseline;
  state.counters["resident_MiB"] = ResidentMiB();
  state.counters["peak_MiB"] = PeakMiB();
}

void BM_ReadLogCore(benchmark::State& state) {
  ReadWithCore(state, {GeneratedLog(state.range(0))});
}
void BM_OpenLogInWindow(benchmark::State& state) {
  OpenInWindow(state, {GeneratedLog(state.range(0))});
}
void BM_ReadReceiverLogCore(benchmark::State& state) {
  ReadWithCore(state, {GeneratedLog(state.range(0), true)});
}
void BM_OpenReceiverLogInWindow(benchmark::State& state) {
  OpenInWindow(state, {GeneratedLog(state.range(0), true)});
}
void BM_ReadSmallFilesCore(benchmark::State& state) { ReadWithCore(state, SmallLogs()); }
void BM_OpenSmallFilesInWindow(benchmark::State& state) { OpenInWindow(state, SmallLogs()); }

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DrawChart)->Apply(Sizes);
BENCHMARK(BM_ScrollerStep)->Apply(Sizes);
BENCHMARK(BM_BarLineSwitch)->Apply(Sizes);
void Logs(benchmark::internal::Benchmark* b) {
  b->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_ReadLogCore)->Apply(Logs);
BENCHMARK(BM_OpenLogInWindow)->Apply(Logs);
BENCHMARK(BM_ReadReceiverLogCore)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenReceiverLogInWindow)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadSmallFilesCore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenSmallFilesInWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
