// Throughput of the reading and exporting paths on generated logs, in memory (no disk).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "decoder/display_text.h"
#include "decoder/ax25_address.h"
#include "decoder/timestamp_frame.h"
#include "loading/log_files.h"
#include "decoder/payload_decoder.h"
#include "decoder/record_store.h"
#include "export/writers.h"
#include "tools/kiss_log_writer.h"

namespace {

using veskar1::Bytes;

// A generated log of n telemetry frames, made once per size and kept for the whole run.
const std::vector<std::uint8_t>& GeneratedLog(std::int64_t n) {
  static std::map<std::int64_t, std::vector<std::uint8_t>> logs;
  auto& log = logs[n];
  if (log.empty()) {
    const auto path =
        std::filesystem::temp_directory_path() / ("veskar1-bench-" + std::to_string(n) + ".kss");
    veskar1::tools::GeneratorOptions options;
    options.frames = n;
    veskar1::tools::WriteGeneratedLog(path, options);
    std::ifstream in(path, std::ios::binary);
    log.assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(path);
  }
  return log;
}

void BM_ReadLog(benchmark::State& state) {
  const auto& log = GeneratedLog(state.range(0));
  for (auto _ : state) {
    veskar1::RecordStore store;
    veskar1::LogReader reader(store);
    for (std::size_t at = 0; at < log.size(); at += veskar1::kBlockSize) {
      reader.Feed(Bytes(log).subspan(at, std::min(veskar1::kBlockSize, log.size() - at)));
    }
    reader.Finish();
    benchmark::DoNotOptimize(store.RecordCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadLog)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_CsvText(benchmark::State& state) {
  const auto& log = GeneratedLog(state.range(0));
  veskar1::RecordStore store;
  veskar1::LogReader reader(store);
  reader.Feed(Bytes(log));
  reader.Finish();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = veskar1::CsvTableText(store, ".");
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CsvText)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Two-decimal texts as the CSV writer forms them: the fast path, else the exact path.
// Arg 0: every 16-bit reading of the layout's scaled fields (ties included, e.g. odd readings
// times 0.395); arg 1: whole numbers such as counters and uptimes.
void BM_Fixed2(benchmark::State& state) {
  std::vector<double> values;
  if (state.range(0) == 0) {
    for (const veskar1::LayoutField& f : veskar1::kLayout) {
      if (f.scale == 1 && f.offset == 0) continue;
      for (int reading = 0; reading <= 0xFFFF; ++reading) {
        values.push_back(reading * f.scale + f.offset);
      }
    }
  } else {
    for (std::int64_t n = 0; n < 500'000; ++n) values.push_back(static_cast<double>(n * 8191));
  }
  char buf[veskar1::kFixed2FastMax];
  std::string slow;
  for (auto _ : state) {
    for (double v : values) {
      char* end = veskar1::WriteFixed2Fast(buf, v, ".");
      if (end == nullptr) {
        slow.clear();
        veskar1::AppendFixed2(slow, v, ".");
      }
      benchmark::DoNotOptimize(end);
      benchmark::DoNotOptimize(slow.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_Fixed2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DecodePayload(benchmark::State& state) {
  veskar1::Values values{};
  for (int i = 0; i < veskar1::kValueCount; ++i) values[i] = i;
  const auto frame = veskar1::tools::EncodeTelemetryPayload(values);
  for (auto _ : state) {
    veskar1::DecodePayload(Bytes(frame), values);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodePayload);

}  // namespace

BENCHMARK_MAIN();
