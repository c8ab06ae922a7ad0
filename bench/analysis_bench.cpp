// Limits, alarms and passes of a whole mission against the time of loading its log: a log of
// 10,000,000 telemetry frames (15 s apart, a timestamp text before every tenth, a 90-minute gap
// after every 40 frames: 250,000 passes of 10 minutes), read from the page cache; one walk over
// the store for the limit states and passes; the alarms and passes files. Counters give the
// memory the analysis adds per record.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/limits.h"
#include "analysis/record_analysis.h"
#include "decoder/record_store.h"
#include "export/analysis_writers.h"
#include "loading/log_files.h"
#include "tools/kiss_log_writer.h"

#ifndef VESKAR1_SAMPLES
#error "VESKAR1_SAMPLES must name the samples folder"
#endif

namespace {

namespace fs = std::filesystem;
using veskar1::tools::ByteVector;

constexpr std::int64_t kMission = 10'000'000;
constexpr std::int64_t kFramesPerPass = 40;
constexpr std::int64_t kFramesPerTimestamp = 10;
constexpr std::uint64_t kFrameMs = 15'000;
constexpr std::uint64_t kGapMs = 90 * 60'000;
constexpr std::uint64_t kStartMs = 1385890860000;  // 2013-12-01 09:41:00 UTC
constexpr int kVariants = 64;
// The packet counter's bytes in a frame's content (positions 22 and 23, little-endian).
constexpr std::size_t kPacketCounterAt = 21;

// The mission log, written once per run and removed at exit. Frames come from 64 variants of
// plausible values (battery 7000 to 8260 mV), the packet counter counting on; a pass in 40 ends
// one frame short, so the counter shows a gap.
const fs::path& MissionLog() {
  static const fs::path path = [] {
    const fs::path log = fs::temp_directory_path() / "veskar1-analysis-bench.kss";
    std::vector<ByteVector> variants;
    for (int i = 0; i < kVariants; ++i) {
      veskar1::Values values{};
      values[0] = 4;
      values[1] = 42;
      values[16] = 7000 + 20 * ((i * 37) % kVariants);
      values[17] = 300 + (i % 9) * 10;
      values[31] = 15 + (i % 11);
      values[51] = 10 + (i % 13);
      variants.push_back(veskar1::tools::EncodeTelemetryPayload(values));
    }
    std::FILE* out = std::fopen(log.c_str(), "wb");
    ByteVector buffer;
    std::uint64_t ms = kStartMs;
    std::uint16_t counter = 0;
    for (std::int64_t n = 0; n < kMission; ++n) {
      if (n % kFramesPerPass == 0 && n > 0) {
        ms += kGapMs;
        if (n % (40 * kFramesPerPass) == 0) ++counter;  // a lost frame now and then
      }
      if (n % kFramesPerTimestamp == 0) {
        veskar1::tools::AppendKissFrame(
            buffer, veskar1::tools::TimestampTextContent(veskar1::tools::UtcText(ms)));
      }
      ByteVector content = variants[static_cast<std::size_t>(n * 7 % kVariants)];
      content[kPacketCounterAt] = static_cast<std::uint8_t>(counter & 0xFF);
      content[kPacketCounterAt + 1] = static_cast<std::uint8_t>(counter >> 8);
      ++counter;
      veskar1::tools::AppendKissFrame(buffer, content);
      ms += kFrameMs;
      if (buffer.size() > (std::size_t{1} << 22)) {
        std::fwrite(buffer.data(), 1, buffer.size(), out);
        buffer.clear();
      }
    }
    std::fwrite(buffer.data(), 1, buffer.size(), out);
    std::fclose(out);
    std::atexit([] { fs::remove(fs::temp_directory_path() / "veskar1-analysis-bench.kss"); });
    return log;
  }();
  return path;
}

const veskar1::RecordStore& Mission() {
  static veskar1::RecordStore store;
  if (store.RecordCount() == 0) veskar1::LoadLogFile(MissionLog(), store);
  return store;
}

veskar1::LimitSet ExampleLimits() {
  return veskar1::ReadLimitsFile(fs::path(VESKAR1_SAMPLES) / "limits_example.txt").set;
}

// Loading the log into a fresh store: the yardstick.
void BM_LoadMission(benchmark::State& state) {
  const fs::path& log = MissionLog();
  for (auto _ : state) {
    veskar1::RecordStore store;
    const auto result = veskar1::LoadLogFile(log, store);
    if (store.RecordCount() != kMission) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(store.RecordCount());
  }
  state.SetItemsProcessed(state.iterations() * kMission);
}
BENCHMARK(BM_LoadMission)->Unit(benchmark::kMillisecond)->Iterations(3);

// Limits so tight around the battery's range that it changes state every few records.
veskar1::LimitSet BusyLimits() {
  return veskar1::ParseLimits("battery voltage; 7100; 7400; 7800; 8100\n", "busy").set;
}

// Limit states and passes of every record, from scratch, with the example limits (arg 0), none
// (arg 1) or busy ones (arg 2).
void BM_AnalyseMission(benchmark::State& state) {
  const auto& store = Mission();
  const veskar1::LimitSet limits = state.range(0) == 0   ? ExampleLimits()
                                   : state.range(0) == 1 ? veskar1::LimitSet{}
                                                         : BusyLimits();
  std::size_t changes = 0, passes = 0, runs = 0;
  for (auto _ : state) {
    veskar1::RecordAnalysis analysis(store, limits);
    analysis.Update();
    changes = analysis.limits().Changes().size();
    passes = analysis.passes().Passes().size();
    runs = analysis.times().Runs().size();
    benchmark::DoNotOptimize(passes);
  }
  state.SetItemsProcessed(state.iterations() * kMission);
  state.counters["changes"] = static_cast<double>(changes);
  state.counters["passes"] = static_cast<double>(passes);
  // What the analysis keeps: its changes, each also indexed under its value, and passes
  // (vectors may hold up to twice this while they grow); beside them the index of the records'
  // times, its own in the batch tool (the window's analysis reads the views' index instead).
  constexpr std::size_t kBytesPerChange = sizeof(veskar1::StateChange) + sizeof(std::uint32_t);
  state.counters["bytes_per_record"] =
      static_cast<double>(changes * kBytesPerChange + passes * sizeof(veskar1::Pass)) /
      static_cast<double>(kMission);
  state.counters["time_index_bytes_per_record"] =
      static_cast<double>(runs * sizeof(veskar1::RecordTimes::Run)) / static_cast<double>(kMission);
}
BENCHMARK(BM_AnalyseMission)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// Writing the alarms and the passes file of the whole mission (the passes file sums every
// value of every pass's records).
void BM_AnalysisFiles(benchmark::State& state) {
  const auto& store = Mission();
  veskar1::RecordAnalysis analysis(store, ExampleLimits());
  analysis.Update();
  const fs::path dir = fs::temp_directory_path();
  const fs::path alarms = dir / "veskar1-analysis-bench_alarms.csv";
  const fs::path passes = dir / "veskar1-analysis-bench_passes.csv";
  for (auto _ : state) {
    if (state.range(0) == 0) {
      if (!veskar1::WriteAlarmsFile(alarms, analysis, {}).ok()) state.SkipWithError("alarms");
    } else {
      if (!veskar1::WritePassesFile(passes, analysis, {}).ok()) state.SkipWithError("passes");
    }
  }
  state.counters["file_bytes"] =
      static_cast<double>(fs::file_size(state.range(0) == 0 ? alarms : passes));
  fs::remove(alarms);
  fs::remove(passes);
}
BENCHMARK(BM_AnalysisFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
