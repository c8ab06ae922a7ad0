// Live reception in the window: the latency from a frame written to the TNC's socket to the
// window's panel showing it, at 10 frames a second (the 99th percentile is the goal: at most
// 100 ms), the processor time of the window with a connected source or a followed file and
// no traffic (the goal: none, no polling timers), and how long Disconnect holds the window in
// each state of a source (the goal: at most 100 ms).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "decoder/display_text.h"
#include "tools/kiss_log_writer.h"
#include "tools/loopback_listener.h"
#include "window/form1.h"
#include "window/qt_convert.h"

namespace {

using Clock = std::chrono::steady_clock;
using veskar1::window::Form1;
using veskar1::window::TncChoice;
namespace tools = veskar1::tools;

constexpr int kPacketCounter = 2;

tools::ByteVector Frame(int counter) {
  veskar1::Values v{};
  v[kPacketCounter] = counter;
  return tools::KissFrame(tools::EncodeTelemetryPayload(v));
}

// The window's dialogs answered here: the TNC or the file to follow.
class BenchDialogs : public veskar1::window::UserDialogs {
 public:
  TncChoice tnc;
  QString follow;
  std::optional<QStringList> ChooseLogFiles(QWidget*, const QString&) override {
    return std::nullopt;
  }
  void ShowError(QWidget*, const QString&) override {}
  std::optional<TncChoice> ChooseTnc(QWidget*, const TncChoice&) override { return tnc; }
  std::optional<QString> ChooseFollowedLog(QWidget*) override { return follow; }
  bool Confirm(QWidget*, const QString&) override { return true; }
};

struct Loopback {
  int listen_fd = -1;
  int port = 0;
  Loopback() { listen_fd = tools::ListenOnLoopback(1, port); }
  ~Loopback() { close(listen_fd); }
  int Accept() const {
    pollfd p{listen_fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return -1;
    return accept(listen_fd, nullptr, nullptr);
  }
};

// A shown window whose receiver log goes to a temporary folder.
struct Window {
  QTemporaryDir dir;
  std::unique_ptr<Form1> form;
  BenchDialogs* dialogs = nullptr;
  Window() {
    veskar1::window::WindowOptions options;
    options.settings.log_path = dir.path().toStdString();
    form = std::make_unique<Form1>(options);
    auto d = std::make_unique<BenchDialogs>();
    dialogs = d.get();
    form->SetDialogs(std::move(d));
    form->show();
    QApplication::processEvents();
  }
  QLineEdit* Counter() const {
    return form->findChild<QLineEdit*>(QString("Text1_%1").arg(kPacketCounter));
  }
  void Trigger(const char* action) { form->findChild<QAction*>(action)->trigger(); }
};

// Runs the window's event loop for ms milliseconds.
void RunEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double CpuSeconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Frames sent at 10 a second by a thread of the bench; each frame's latency ends when the panel
// shows it or a later one (a coalesced refresh shows the newest of the frames it brings).
void BM_FrameToPanelLatency(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Window window;
    Loopback tnc;
    window.dialogs->tnc.address = QString("127.0.0.1:%1").arg(tnc.port);
    window.Trigger("MenuFileConnect");
    const int fd = tnc.Accept();
    if (fd < 0) {
      state.SkipWithError("no connection");
      return;
    }
    std::vector<Clock::time_point> sent(static_cast<std::size_t>(frames) + 1);
    std::vector<double> latency_ms;
    std::mutex mutex;
    int shown = 0;
    QEventLoop loop;
    QObject::connect(window.Counter(), &QLineEdit::textChanged, &loop, [&](const QString& text) {
      const auto now = Clock::now();
      bool ok = false;
      const int counter = static_cast<int>(text.toDouble(&ok));
      if (!ok) return;
      std::lock_guard lock(mutex);
      for (; shown < counter && shown < frames; ++shown) {
        latency_ms.push_back(std::chrono::duration<double, std::milli>(
                                 now - sent[static_cast<std::size_t>(shown) + 1])
                                 .count());
      }
      if (shown >= frames) loop.quit();
    });
    std::thread sender([&] {
      const auto start = Clock::now();
      for (int i = 1; i <= frames; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(100) * i);
        const tools::ByteVector f = Frame(i);
        {
          std::lock_guard lock(mutex);
          sent[static_cast<std::size_t>(i)] = Clock::now();
        }
        (void)!send(fd, f.data(), f.size(), MSG_NOSIGNAL);
      }
    });
    QTimer::singleShot(frames * 100 + 10000, &loop, &QEventLoop::quit);
    loop.exec();
    sender.join();
    close(fd);
    if (latency_ms.size() != static_cast<std::size_t>(frames)) {
      state.SkipWithError("not every frame reached the panel");
      return;
    }
    std::sort(latency_ms.begin(), latency_ms.end());
    state.SetIterationTime(latency_ms.back() / 1e3);
    state.counters["p50_ms"] = latency_ms[latency_ms.size() / 2];
    state.counters["p99_ms"] = latency_ms[latency_ms.size() * 99 / 100];
    state.counters["max_ms"] = latency_ms.back();
  }
}

// The window with a connected TNC (0) or a followed file (1) and nothing arriving: processor time
// and voluntary context switches (wake-ups) per second of the whole process.
void BM_IdleWindow(benchmark::State& state) {
  const bool follow = state.range(0) == 1;
  constexpr int kIdleMs = 5000;
  for (auto _ : state) {
    Window window;
    Loopback tnc;
    int fd = -1;
    if (follow) {
      const QString path = window.dir.filePath("rx.kss");
      const tools::ByteVector f = Frame(1);
      std::ofstream(path.toStdString(), std::ios::binary)
          .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
      window.dialogs->follow = path;
      window.Trigger("MenuFileFollow");
    } else {
      window.dialogs->tnc.address = QString("127.0.0.1:%1").arg(tnc.port);
      window.Trigger("MenuFileConnect");
      fd = tnc.Accept();
      const tools::ByteVector f = Frame(1);
      (void)!send(fd, f.data(), f.size(), MSG_NOSIGNAL);
    }
    RunEvents(1000);  // the first record shown and the chart drawn, then quiet
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto t0 = Clock::now();
    RunEvents(kIdleMs);
    getrusage(RUSAGE_SELF, &after);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(seconds);
    state.counters["cpu_ms_per_s"] = (CpuSeconds(after) - CpuSeconds(before)) * 1e3 / seconds;
    // RunEvents' own timer wakes the loop once; anything more is someone's timer or poll.
    state.counters["wakeups_per_s"] =
        static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / seconds;
    if (fd >= 0) close(fd);
  }
}

// Disconnect in each state a source can be in, 300 ms into it: the time the window's thread spends
// in the command (it waits for the source's thread). A host name ending in ".stall" gets no
// answer from the stand-in resolver linked into this bench.
enum class LiveState { kResolving, kConnecting, kRetryWait, kConnected, kFirstRead };

void BM_DisconnectLatency(benchmark::State& state) {
  const auto live_state = static_cast<LiveState>(state.range(0));
  std::vector<double> ms;
  for (auto _ : state) {
    Window window;
    Loopback tnc;
    std::unique_ptr<tools::UnansweringListener> silent;
    int fd = -1;
    switch (live_state) {
      case LiveState::kResolving:
        window.dialogs->tnc.address = "tnc.stall:8001";
        break;
      case LiveState::kConnecting:
        silent = std::make_unique<tools::UnansweringListener>();
        window.dialogs->tnc.address = QString("127.0.0.1:%1").arg(silent->port());
        break;
      case LiveState::kRetryWait:
        close(tnc.listen_fd);
        tnc.listen_fd = -1;
        window.dialogs->tnc.address = QString("127.0.0.1:%1").arg(tnc.port);
        break;
      case LiveState::kConnected:
        window.dialogs->tnc.address = QString("127.0.0.1:%1").arg(tnc.port);
        break;
      case LiveState::kFirstRead: {
        // 256 MB: its first read takes seconds, much longer than the wait before Disconnect.
        const QString path = window.dir.filePath("big.kss");
        tools::ByteVector block;
        for (int i = 0; block.size() < (std::size_t{1} << 20); ++i) {
          const tools::ByteVector f = Frame(i);
          block.insert(block.end(), f.begin(), f.end());
        }
        std::ofstream out(path.toStdString(), std::ios::binary);
        for (int i = 0; i < 256; ++i) {
          out.write(reinterpret_cast<const char*>(block.data()),
                    static_cast<std::streamsize>(block.size()));
        }
        out.close();
        window.dialogs->follow = path;
        break;
      }
    }
    window.Trigger(live_state == LiveState::kFirstRead ? "MenuFileFollow" : "MenuFileConnect");
    if (live_state == LiveState::kConnected) fd = tnc.Accept();
    RunEvents(live_state == LiveState::kRetryWait ? 1500 : 300);  // the retry wait: its 2 s
    const auto t0 = Clock::now();
    window.Trigger("MenuFileDisconnect");
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    state.SetIterationTime(took / 1e3);
    ms.push_back(took);
    if (fd >= 0) close(fd);
  }
  state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
}

BENCHMARK(BM_DisconnectLatency)
    ->ArgName("state")  // 0 resolving, 1 connecting, 2 retry wait, 3 connected, 4 first read
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_FrameToPanelLatency)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_IdleWindow)
    ->ArgName("followed_file")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // The Connect dialog's choice is kept in the per-user settings: the bench keeps its own.
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
