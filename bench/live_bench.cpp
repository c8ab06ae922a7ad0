// Live reception: latency from a frame written to the TNC's socket to its record published, the
// processor time of a connected source without traffic, and a day at 9600 baud (8 telemetry frames
// a second for 24 hours, simulated faster than real time) through the receiver log.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

#include "loading/log_files.h"
#include "sources/stream_source.h"
#include "tools/kiss_log_writer.h"
#include "tools/loopback_listener.h"

namespace {

using veskar1::Bytes;
namespace tools = veskar1::tools;

// A loopback listener and the one connection the source makes to it.
struct Loopback {
  int listen_fd = -1;
  int port = 0;
  Loopback() { listen_fd = tools::ListenOnLoopback(1, port); }
  ~Loopback() { close(listen_fd); }
};

tools::ByteVector Frame(int counter) {
  veskar1::Values v{};
  v[2] = counter;
  return tools::KissFrame(tools::EncodeTelemetryPayload(v));
}

// Time from send() to the records callback, one frame at a time (the window's panel adds its
// own redraw on top). Reports the 99th percentile over the run.
void BM_LiveLatency(benchmark::State& state) {
  Loopback tnc;
  veskar1::RecordStore store;
  std::mutex m;
  std::condition_variable cv;
  std::int64_t published = 0;
  veskar1::SourceCallbacks callbacks;
  callbacks.records = [&](std::int64_t, std::int64_t last) {
    std::lock_guard lock(m);
    published = last;
    cv.notify_all();
  };
  const veskar1::HostPort address{"127.0.0.1", std::to_string(tnc.port)};
  veskar1::LiveSession source(
      nullptr, std::make_unique<veskar1::TcpSource>(store, nullptr, callbacks, address));
  source.Start();
  const int fd = accept(tnc.listen_fd, nullptr, nullptr);
  std::vector<double> latencies;
  int n = 0;
  for (auto _ : state) {
    const tools::ByteVector frame = Frame(++n);
    const auto t0 = std::chrono::steady_clock::now();
    (void)!send(fd, frame.data(), frame.size(), 0);
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return published >= n; });
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    latencies.push_back(s);
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100] * 1e3;
  state.counters["max_ms"] = latencies.back() * 1e3;
  close(fd);
  source.Stop();
}
BENCHMARK(BM_LiveLatency)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A connected source with no traffic for 2 s: the processor time the whole process used.
void BM_IdleConnectedSource(benchmark::State& state) {
  Loopback tnc;
  veskar1::RecordStore store;
  veskar1::LiveSession source(
      nullptr, std::make_unique<veskar1::TcpSource>(
                   store, nullptr, veskar1::SourceCallbacks{},
                   veskar1::HostPort{"127.0.0.1", std::to_string(tnc.port)}));
  source.Start();
  const int fd = accept(tnc.listen_fd, nullptr, nullptr);
  double cpu = 0;
  for (auto _ : state) {
    const double c0 = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    cpu = ProcessCpuSeconds() - c0;
  }
  state.counters["cpu_ms_per_2s"] = cpu * 1e3;
  close(fd);
  source.Stop();
}
BENCHMARK(BM_IdleConnectedSource)->Iterations(1)->Unit(benchmark::kMillisecond);

long MaxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// 8 telemetry frames a second for 24 hours through the live path and the receiver log, arrival
// times simulated; then the log is opened and must give the same number of records.
void BM_DayAt9600Baud(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "veskar1-bench-day";
  constexpr std::int64_t kFrames = 8 * 86'400;
  constexpr std::uint64_t kStartMs = 19787ull * 86'400'000;  // a UTC midnight
  for (auto _ : state) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const long rss0 = MaxRssKb();
    veskar1::RecordStore store;
    {
      veskar1::ReceiverLog log = veskar1::ReceiverLog::Daily(folder, false);
      veskar1::LiveDecoder decoder(store, &log);
      auto now = std::chrono::steady_clock::now();
      for (std::int64_t i = 0; i < kFrames; ++i) {
        const tools::ByteVector frame = Frame(static_cast<int>(i));
        now += std::chrono::milliseconds(125);
        decoder.Receive(Bytes(frame), kStartMs + static_cast<std::uint64_t>(i) * 125, now);
        log.SyncIfDue(now);
      }
    }
    const long grown_kb = MaxRssKb() - rss0;
    veskar1::RecordStore read_back;
    const auto result = veskar1::LoadLogFile(folder / veskar1::DailyLogName(kStartMs), read_back);
    if (!result.ok() || read_back.RecordCount() != store.RecordCount() ||
        store.RecordCount() != kFrames) {
      state.SkipWithError("the receiver log does not give the same records");
    }
    state.counters["records"] = static_cast<double>(store.RecordCount());
    state.counters["rss_growth_MB"] = static_cast<double>(grown_kb) / 1024;
    state.counters["records_MB"] =
        static_cast<double>(store.RecordCount() * sizeof(veskar1::TelemetryRecord)) / 1e6;
    state.counters["log_MB"] =
        static_cast<double>(std::filesystem::file_size(folder / veskar1::DailyLogName(kStartMs))) /
        1e6;
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DayAt9600Baud)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
