// The longest stall of the window's event loop while its network work runs all at once: sharing
// a backlog of 100,000 frames in the outbox with a SiDS stand-in that answers each frame in
// 200 ms, queueing a generated 1,000,000-frame log for sharing, and downloading 50 pages from a
// SatNOGS DB stand-in (the dump then opens in the window as a log). Both stand-ins listen on
// 127.0.0.1; each run has an XDG_DATA_HOME and XDG_CONFIG_HOME of its own, so its own outbox. A
// 1 ms timer ticks on the window's thread from the start of the work until the queueing has ended
// and the downloaded dump is open (sharing goes on meanwhile), or until the time cap; the longest
// gap between two ticks is longest_stall_ms (goal: at most 50 ms). Within that gap, the window's
// thread's time on a core (stall_on_core_ms: its own work) and waiting for one (stall_queued_ms:
// the machine's load); the rest it slept or waited on a lock. Beside it, busiest_on_core_ms: the
// most time the window's thread spent on a core between two ticks, whatever the gap (the stall its
// own work makes on a quiet machine); and machine_longest_ms: the longest gap of a thread that
// only sleeps 1 ms at a time. Run with QT_QPA_PLATFORM=offscreen:
//
//   bench_window_network_stall [--backlog N] [--log-frames N] [--pages N] [--page-frames N]
//                              [--answer-ms N] [--cap-s N] [benchmark flags]
//   (defaults 100000, 1000000, 50, 5000, 200 and 600; three runs, each reported, then the median)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "network/log_queue.h"
#include "network/outbox.h"
#include "settings/settings.h"
#include "settings/user_folders.h"
#include "tools/http_stand_in.h"
#include "tools/kiss_log_writer.h"
#include "window/form1.h"
#include "window/load_progress.h"
#include "window/network_menu.h"
#include "window/qt_convert.h"

namespace {

namespace fs = std::filesystem;
namespace tools = veskar1::tools;
using veskar1::window::Form1;
using veskar1::window::NetworkMenu;

// The sizes, from the command line.
struct Sizes {
  std::int64_t backlog = 100'000;       // frames waiting in the outbox when sharing starts
  std::int64_t log_frames = 1'000'000;  // telemetry frames of the log queued for sharing
  int pages = 50;                       // pages the SatNOGS DB stand-in lists
  int page_frames = 5'000;              // frames on each page
  int answer_ms = 200;                  // the SiDS stand-in's time to answer a frame
  int cap_s = 600;                      // a run ends here whatever is still going
};
Sizes sizes;

constexpr int kTickMs = 1;
constexpr char kFrom[] = "2026-12-01";
constexpr char kTo[] = "2026-12-31";
constexpr long long kFirstPageMs = 1796083200000;  // 2026-12-01 00:00:00 UTC

// The calling thread's time on a core and time waiting in the run queue for one, in ms, as the
// kernel's scheduler counts them (/proc/thread-self/schedstat, kept open).
struct SchedMs {
  double on_core = 0;
  double queued = 0;
};
class ThreadSched {
 public:
  ThreadSched() : fd_(open("/proc/thread-self/schedstat", O_RDONLY)) {}
  ~ThreadSched() {
    if (fd_ >= 0) close(fd_);
  }
  ThreadSched(const ThreadSched&) = delete;
  ThreadSched& operator=(const ThreadSched&) = delete;
  SchedMs Now() const {
    char text[128] = {};
    unsigned long long on_core_ns = 0, queued_ns = 0;
    if (fd_ < 0 || pread(fd_, text, sizeof text - 1, 0) <= 0 ||
        std::sscanf(text, "%llu %llu", &on_core_ns, &queued_ns) != 2) {
      return {};
    }
    return {static_cast<double>(on_core_ns) / 1e6, static_cast<double>(queued_ns) / 1e6};
  }

 private:
  int fd_;
};

// The longest gap a thread of its own that only sleeps 1 ms at a time sees: what the machine's
// load gives any thread, beside the window's.
class MachineTicker {
 public:
  MachineTicker()
      : thread_([this] {
          auto last = std::chrono::steady_clock::now();
          while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
            const auto now = std::chrono::steady_clock::now();
            longest_ms_ = std::max(
                longest_ms_.load(), std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
          }
        }) {}
  ~MachineTicker() {
    stop_ = true;
    thread_.join();
  }
  double LongestMs() const { return longest_ms_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> longest_ms_{0};
  std::thread thread_;
};

// A log of generated frames, written once per process in the temporary folder.
fs::path GeneratedLog(const char* name, std::int64_t frames, std::uint64_t seed) {
  const fs::path path = fs::temp_directory_path() /
                        ("veskar1_bench_stall_" + std::string(name) + "_" +
                         std::to_string(frames) + ".kss");
  if (!fs::exists(path)) {
    tools::GeneratorOptions options;
    options.frames = frames;
    options.seed = seed;
    const auto result = tools::WriteGeneratedLog(path, options);
    if (!result.ok()) std::fprintf(stderr, "%s\n", result.error.c_str());
  }
  return path;
}

std::string Hex(const tools::ByteVector& content) {  // the frame without KISS's command byte
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (std::size_t i = 1; i < content.size(); ++i) {
    hex.push_back(kHex[content[i] >> 4]);
    hex.push_back(kHex[content[i] & 0xF]);
  }
  return hex;
}

std::string IsoTime(long long ms) {
  const auto seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text + std::string("Z");
}

// Page n (from 1): the satellite's frames, a second apart, newest first as the server lists them.
std::string PageBody(int n) {
  std::string body = "[";
  for (int k = 0; k < sizes.page_frames; ++k) {
    const long long i = static_cast<long long>(sizes.pages - n) * sizes.page_frames +
                        (sizes.page_frames - 1 - k);
    veskar1::Values values{};
    values[2] = static_cast<double>(i % 1000);
    if (k > 0) body += ',';
    body += R"({"frame":")" + Hex(tools::EncodeTelemetryPayload(values)) +
            R"(","timestamp":")" + IsoTime(kFirstPageMs + i * 1000) + R"(","observer":"bench"})";
  }
  return body + "]";
}

// The SatNOGS DB stand-in: `pages` pages, each naming the next in its Link header.
class SatnogsStandIn {
 public:
  SatnogsStandIn()
      : server_([this](const tools::HttpRequest& request, int) {
          int n = 1;
          if (const auto at = request.target.find("page="); at != std::string::npos) {
            n = std::atoi(request.target.c_str() + at + 5);
          }
          tools::ScriptedAnswer a;
          a.status = 200;
          a.body = PageBody(n);
          if (n < sizes.pages) {
            a.headers = {"Link: <" + server_.Url("/api/telemetry/?page=") + std::to_string(n + 1) +
                         ">; rel=\"next\""};
          }
          return a;
        }) {}
  std::string Url() const { return server_.Url(""); }

 private:
  tools::HttpStandIn server_;
};

// The backlog: the frames of a generated log queued in the outbox before the window opens.
void QueueBacklog(const fs::path& log) {
  const fs::path folder = veskar1::UserDataFolder();
  fs::create_directories(folder);
  std::string error;
  const auto outbox = veskar1::Outbox::Open(folder / veskar1::kOutboxFileName, error);
  if (outbox == nullptr) {
    std::fprintf(stderr, "outbox: %s\n", error.c_str());
    return;
  }
  const veskar1::LogQueueRun run = veskar1::QueueLogs({&log, 1}, *outbox, nullptr);
  if (!run.ok()) std::fprintf(stderr, "backlog: %s\n", run.error.c_str());
}

// One run: a window of its own over a per-run home, the three at once, the ticks meanwhile.
void BM_NetworkStall(benchmark::State& state) {
  const fs::path backlog_log = GeneratedLog("backlog", sizes.backlog, 2);
  const fs::path shared_log = GeneratedLog("shared", sizes.log_frames, 1);
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    qputenv("SATNOGS_DB_TOKEN", "bench-token");
    QueueBacklog(backlog_log);
    tools::HttpStandIn sids([](const tools::HttpRequest&, int) {
      tools::ScriptedAnswer a;
      a.delay = std::chrono::milliseconds(sizes.answer_ms);
      return a;
    });
    SatnogsStandIn satnogs;
    veskar1::window::WindowOptions options;
    options.settings = veskar1::ParseSettings(
        "CALLSIGN=EA4XYZ\nLATITUDE=40.4\nLONGITUDE=-3.7\nNORAD_ID=99999\nSIDS_URL=" +
        sids.Url("/api/telemetry/") + "\nSATNOGS_DB_URL=" + satnogs.Url() + "\n");
    auto form = std::make_unique<Form1>(options);
    form->show();
    QApplication::processEvents();
    NetworkMenu& network = *form->Network();
    state.ResumeTiming();

    // The three at once, each as its menu item starts it; the ticks from the first.
    bool queued = false, downloaded = false, dump_open = false, download_ok = false;
    QEventLoop loop;
    const auto end_when_done = [&] {
      if (queued && dump_open) loop.quit();
    };
    QObject::connect(&network, &NetworkMenu::LogsQueued, &loop, [&] {
      queued = true;
      end_when_done();
    });
    QObject::connect(&network, &NetworkMenu::DownloadFinished, &loop, [&](bool ok) {
      downloaded = true;
      download_ok = ok;
      dump_open = !ok;  // a failed download opens nothing
      end_when_done();
    });
    QObject::connect(&form->Progress(), &veskar1::window::LoadProgress::Finished, &loop, [&] {
      if (!downloaded) return;
      dump_open = true;
      end_when_done();
    });
    // The longest gap, and the window's thread's processor time within it: a gap the thread
    // spent working is the window's; one it spent waiting for a core is the machine's load.
    qint64 longest_ms = 0;
    SchedMs in_longest;
    double busiest_ms = 0;  // the most time on a core between two ticks, whatever the gap
    const ThreadSched sched;
    SchedMs at_tick = sched.Now();
    QElapsedTimer since_tick, total;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const SchedMs now = sched.Now();
      const qint64 gap = since_tick.restart();
      busiest_ms = std::max(busiest_ms, now.on_core - at_tick.on_core);
      if (gap > longest_ms) {
        longest_ms = gap;
        in_longest = {now.on_core - at_tick.on_core, now.queued - at_tick.queued};
      }
      at_tick = now;
    });
    MachineTicker machine;
    QTimer::singleShot(sizes.cap_s * 1000, &loop, &QEventLoop::quit);
    total.start();
    since_tick.start();
    ticker.start(kTickMs);
    network.SetSharing(true);
    network.ShareLogs({veskar1::window::FromPath(shared_log)});
    network.Download(kFrom, kTo);
    loop.exec();
    longest_ms = std::max(longest_ms, since_tick.elapsed());
    ticker.stop();
    const double machine_longest_ms = machine.LongestMs();
    const double seconds = static_cast<double>(total.elapsed()) / 1000.0;

    state.PauseTiming();
    state.counters["longest_stall_ms"] = static_cast<double>(longest_ms);
    state.counters["stall_on_core_ms"] = in_longest.on_core;
    state.counters["busiest_on_core_ms"] = busiest_ms;
    state.counters["stall_queued_ms"] = in_longest.queued;
    state.counters["machine_longest_ms"] = machine_longest_ms;
    state.counters["seconds"] = seconds;
    state.counters["all_ended"] = queued && dump_open ? 1 : 0;
    state.counters["download_ok"] = download_ok ? 1 : 0;
    state.counters["records"] =
        static_cast<double>(form->Session().Records().RecordCount());
    const QString status = network.StatusText();
    std::fprintf(stderr, "%s\n", status.toLocal8Bit().constData());
    form.reset();  // sharing stops; what waits stays in the run's outbox, removed with it
    state.ResumeTiming();
  }
}

BENCHMARK(BM_NetworkStall)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Takes the sizes out of argv, leaving the benchmark's own flags.
void ReadSizes(int& argc, char** argv) {
  struct Flag {
    const char* name;
    std::int64_t* wide;
    int* narrow;
  };
  const Flag flags[] = {{"--backlog", &sizes.backlog, nullptr},
                        {"--log-frames", &sizes.log_frames, nullptr},
                        {"--pages", nullptr, &sizes.pages},
                        {"--page-frames", nullptr, &sizes.page_frames},
                        {"--answer-ms", nullptr, &sizes.answer_ms},
                        {"--cap-s", nullptr, &sizes.cap_s}};
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const Flag* flag = std::find_if(std::begin(flags), std::end(flags), [&](const Flag& f) {
      return std::strcmp(argv[i], f.name) == 0;
    });
    if (flag != std::end(flags) && i + 1 < argc) {
      const long long value = std::atoll(argv[++i]);
      if (flag->wide != nullptr) *flag->wide = value;
      if (flag->narrow != nullptr) *flag->narrow = static_cast<int>(value);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
}

}  // namespace

int main(int argc, char** argv) {
  ReadSizes(argc, argv);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
