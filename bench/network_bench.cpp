// Sharing with the network: 100,000 frames through the outbox to a SiDS stand-in on 127.0.0.1
// that answers at once (goal: at least 1,000 frames a second), and the outbox's disk use per
// waiting frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "network/outbox.h"
#include "network/sharer.h"
#include "tools/http_stand_in.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFrames = 100'000;
constexpr std::size_t kFrameBytes = 126;  // a telemetry frame without its KISS command byte

// Every frame is 126 bytes of i's low byte, with bytes 20 to 23 overwritten by i in little-endian
// order, so frames stay distinct after the filler repeats every 256. For i = 300 the filler is
// 0x2C and bytes 20 to 23 are 2C 01 00 00. Timestamps are 15 s apart.
std::vector<veskar1::SharedFrame> Frames() {
  std::vector<veskar1::SharedFrame> frames(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    frames[i].ax25.assign(kFrameBytes, static_cast<std::uint8_t>(i));
    for (int b = 0; b < 4; ++b) frames[i].ax25[20 + b] = static_cast<std::uint8_t>(i >> (8 * b));
    frames[i].time_ms = 1797137700000 + i * 15000LL;
  }
  return frames;
}

// The folder is emptied first, so files left by an earlier run with the same process id cannot add
// to the measured size.
fs::path FreshFolder(const char* name) {
  const fs::path dir = fs::temp_directory_path() / (name + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void BM_Share100kFrames(benchmark::State& state) {
  veskar1::tools::HttpStandIn server(
      [](const veskar1::tools::HttpRequest&, int) { return veskar1::tools::ScriptedAnswer{}; });
  const auto frames = Frames();
  for (auto _ : state) {
    // Queueing stays outside the measured time and has its own clock for queue_frames_per_s, so
    // the benchmark's time is SendWaiting alone.
    state.PauseTiming();
    const fs::path dir = FreshFolder("veskar1_share_bench_");
    std::string error;
    auto outbox = veskar1::Outbox::Open(dir / "outbox.sqlite", error);
    veskar1::QueueCounts counts;
    const auto queue_start = std::chrono::steady_clock::now();
    outbox->Queue(frames, counts, error);
    const double queue_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - queue_start).count();
    state.counters["queue_frames_per_s"] = kFrames / queue_s;
    veskar1::Station station;
    station.callsign = "EA4XYZ";
    station.latitude = "40.4";
    station.longitude = "-3.7";
    station.norad_id = 99999;
    station.sids_url = server.Url("/api/telemetry/");
    veskar1::Sharer sharer(*outbox, station, veskar1::ShareTiming{}, nullptr);
    state.ResumeTiming();
    const veskar1::ShareRun run = sharer.SendWaiting({});
    state.PauseTiming();
    if (run.shared != static_cast<std::uint64_t>(kFrames)) state.SkipWithError("not all shared");
    // The outbox is released before its folder is removed, so the database is closed before its
    // files go.
    outbox.reset();
    fs::remove_all(dir);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["connections"] = server.Connections();
}
BENCHMARK(BM_Share100kFrames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_OutboxBytesPerWaitingFrame(benchmark::State& state) {
  const auto frames = Frames();
  for (auto _ : state) {
    const fs::path dir = FreshFolder("veskar1_outbox_bench_");
    {
      std::string error;
      auto outbox = veskar1::Outbox::Open(dir / "outbox.sqlite", error);
      veskar1::QueueCounts counts;
      outbox->Queue(frames, counts, error);
    }  // closing checkpoints the write-ahead log into the file
    std::uintmax_t bytes = 0;
    // Every file in the folder is counted, so any files the database keeps beside its main file
    // are included.
    for (const auto& entry : fs::directory_iterator(dir)) bytes += entry.file_size();
    state.counters["bytes_per_waiting_frame"] = static_cast<double>(bytes) / kFrames;
    state.counters["frame_bytes"] = kFrameBytes;
    fs::remove_all(dir);
  }
}
BENCHMARK(BM_OutboxBytesPerWaitingFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
