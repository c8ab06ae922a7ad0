// Throughput of the reading and exporting paths on generated logs, in memory (no disk).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "decoder/ax25_address.h"
#include "decoder/display_text.h"
#include "decoder/payload_decoder.h"
#include "decoder/record_store.h"
#include "decoder/timestamp_frame.h"
#include "export/analysis_table.h"
#include "export/writers.h"
#include "orbit/element_files.h"
#include "loading/log_files.h"
#include "tools/kiss_log_writer.h"
#include "views/record_navigation.h"
#include "views/record_time.h"
#include "views/series_view.h"
#include "views/value_blocks.h"

namespace {

using veskar1::Bytes;

// How often a generated log carries a timestamp frame, and of what kind.
enum class Stamps { kEveryTenth, kReceiverEveryFrame, kTextEveryFrame, kBinaryEveryFrame };

// A generated log of n telemetry frames, made once per size and kind and kept for the whole run.
const std::vector<std::uint8_t>& GeneratedLog(std::int64_t n, Stamps stamps = Stamps::kEveryTenth) {
  static std::map<std::pair<std::int64_t, Stamps>, std::vector<std::uint8_t>> logs;
  auto& log = logs[{n, stamps}];
  if (log.empty()) {
    const auto path =
        std::filesystem::temp_directory_path() / ("veskar1-bench-" + std::to_string(n) + ".kss");
    veskar1::tools::GeneratorOptions options;
    options.frames = n;
    if (stamps != Stamps::kEveryTenth) options.timestamp_every = 1;
    options.receiver_timestamps = stamps == Stamps::kReceiverEveryFrame;
    options.binary_timestamps = stamps == Stamps::kBinaryEveryFrame;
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

// A timestamp frame before every telemetry frame, each with its own time (arg: 1 our receiver's
// text, 2 the text with the command byte kept, 3 binary): 1,000,000 telemetry frames.
void BM_ReadLogTimestampEveryFrame(benchmark::State& state) {
  const auto& log = GeneratedLog(1'000'000, static_cast<Stamps>(state.range(0)));
  std::size_t memory = 0;
  for (auto _ : state) {
    veskar1::RecordStore store;
    veskar1::LogReader reader(store);
    for (std::size_t at = 0; at < log.size(); at += veskar1::kBlockSize) {
      reader.Feed(Bytes(log).subspan(at, std::min(veskar1::kBlockSize, log.size() - at)));
    }
    reader.Finish();
    memory = store.MemoryBytes();
    benchmark::DoNotOptimize(store.RecordCount());
  }
  state.counters["store_MB"] = static_cast<double>(memory) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_ReadLogTimestampEveryFrame)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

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

// The analysis table of 1,000,000 records written to a file, each with a time of its own, without
// (arg 0) and with
// (arg 1) the orbit's columns for a low orbit and a located station with a downlink: the
// difference is what the orbit costs.
void BM_TableOrbitColumns(benchmark::State& state) {
  const auto& log = GeneratedLog(1'000'000, Stamps::kTextEveryFrame);
  veskar1::RecordStore store;
  veskar1::LogReader reader(store);
  reader.Feed(Bytes(log));
  reader.Finish();
  std::vector<veskar1::ElementSet> sets = veskar1::ReadElements(
      "1 99001U 26901A   26347.50000000  .00002100  00000-0  10564-3 0  9996\n"
      "2 99001  97.4500  55.1234 0011200  84.3000 275.9000 15.21000000 12347\n").sets;
  // The set's epoch at the log's first time, so every record is within the log's span of it.
  sets.at(0).epoch =
      static_cast<double>(veskar1::TimestampMilliseconds(store.Timestamp(1)).value_or(0)) / 1000;
  veskar1::OrbitInputs orbit;
  orbit.history = veskar1::ElementHistory(std::move(sets));
  orbit.station = {true, {40.4, -3.7, 650}, 0, 435.8e6};
  veskar1::TableOptions options;
  if (state.range(0) == 1) options.orbit = &orbit;
  // Written as the batch tool writes it: a megabyte at a time to a file.
  const auto path = std::filesystem::temp_directory_path() / "veskar1-bench-table.csv";
  for (auto _ : state) {
    const veskar1::WriteResult written = veskar1::WriteAnalysisTable(path, store, options, {});
    if (!written.ok()) state.SkipWithError(written.error.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
  state.SetItemsProcessed(state.iterations() * store.RecordCount());
  std::filesystem::remove(path);
}
BENCHMARK(BM_TableOrbitColumns)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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

// A whole mission in memory: 10M records, a timestamp text every 10 records (150 s apart, 15 s a
// record), and a gap of 90 minutes after every 40 records (a pass), made once for the run. Value 16
// (battery voltage) varies from record to record.
constexpr std::int64_t kMission = 10'000'000;
constexpr int kBenchIndex = 16;
constexpr int kChartColumns = 1000;

const veskar1::RecordStore& Mission() {
  static veskar1::RecordStore store;
  if (store.RecordCount() == 0) {
    std::vector<veskar1::tools::ByteVector> frames;
    for (int i = 0; i < 64; ++i) {
      veskar1::Values values{};
      values[kBenchIndex] = 3600 + 10 * ((i * 37) % 64);
      frames.push_back(veskar1::tools::EncodeTelemetryPayload(values));
    }
    std::uint64_t ms = 1385890860000;  // 2013-12-01 09:41:00 UTC
    for (std::int64_t n = 0; n < kMission; ++n) {
      if (n % 10 == 0) {
        ms += n % 40 == 0 ? 90 * 60'000 : 150'000;
        std::string text = "\t";  // the command byte a text timestamp keeps
        store.SetTimestamp(text += veskar1::UtcMillisecondsText(ms));
      }
      store.Append(Bytes(frames[static_cast<std::size_t>(n * 7 % 64)]));
    }
    store.Publish();
  }
  return store;
}

veskar1::ValueBlocks& MissionValues() {
  static veskar1::ValueBlocks values(Mission(), kBenchIndex);
  values.Update();
  return values;
}

// The summaries of one value taken in from scratch (once per value charted and load).
void BM_ValueBlocksBuild(benchmark::State& state) {
  const auto& store = Mission();
  for (auto _ : state) {
    veskar1::ValueBlocks values(store, kBenchIndex);
    values.Update();
    benchmark::DoNotOptimize(values.Over(1, 1).count);
  }
  state.SetItemsProcessed(state.iterations() * kMission);
}
BENCHMARK(BM_ValueBlocksBuild)->Unit(benchmark::kMillisecond);

veskar1::RecordTimes& MissionTimes() {
  static veskar1::RecordTimes times(Mission());
  times.Update();
  return times;
}

// The run index taken in from scratch (once per load; a live source extends it a little at a
// time).
void BM_RecordTimesIndex(benchmark::State& state) {
  const auto& store = Mission();
  for (auto _ : state) {
    veskar1::RecordTimes times(store);
    times.Update();
    benchmark::DoNotOptimize(times.Runs().data());
  }
  state.SetItemsProcessed(state.iterations() * kMission);
}
BENCHMARK(BM_RecordTimesIndex)->Unit(benchmark::kMillisecond);

void BM_TimestampMilliseconds(benchmark::State& state) {
  std::string text = "\t";
  text += veskar1::UtcMillisecondsText(1385890860123);
  for (auto _ : state) benchmark::DoNotOptimize(veskar1::TimestampMilliseconds(text));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimestampMilliseconds);

// The record nearest a click or a tool tip on the time axis, at a random x of the mission.
void BM_NearestRecord(benchmark::State& state) {
  const veskar1::TimeAxis axis(MissionTimes());
  const auto extent = axis.Extent();
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> x(extent->first, extent->second);
  for (auto _ : state) benchmark::DoNotOptimize(axis.NearestRecord(x(random)));
}
BENCHMARK(BM_NearestRecord)->Unit(benchmark::kMicrosecond);

// Chart points for a 1000-pixel chart over the whole mission: arg 0 the record axis, 1 the time
// axis.
void BM_ChartBins(benchmark::State& state) {
  const auto& values = MissionValues();
  const veskar1::TimeAxis axis(MissionTimes());
  const auto extent = axis.Extent();
  std::size_t points = 0;
  for (auto _ : state) {
    const veskar1::ChartPoints bins =
        state.range(0) == 0
            ? veskar1::BinByRecord(values, kMission, 0.5, kMission + 0.5, kChartColumns)
            : veskar1::BinByTime(values, axis, extent->first, extent->second, kChartColumns);
    points = bins.x.size();
    benchmark::DoNotOptimize(bins.x.data());
  }
  state.counters["points"] = static_cast<double>(points);
  state.SetItemsProcessed(state.iterations() * kMission);
}
BENCHMARK(BM_ChartBins)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The time axis zoomed to the last 1% of the mission: the runs outside are stepped over.
void BM_ChartBinsZoomed(benchmark::State& state) {
  const auto& values = MissionValues();
  const veskar1::TimeAxis axis(MissionTimes());
  const auto extent = axis.Extent();
  const double x0 = extent->second - (extent->second - extent->first) / 100;
  for (auto _ : state) {
    const auto bins = veskar1::BinByTime(values, axis, x0, extent->second, kChartColumns);
    benchmark::DoNotOptimize(bins.x.data());
  }
}
BENCHMARK(BM_ChartBinsZoomed)->Unit(benchmark::kMillisecond);

// Four values on the time axis from one walk, with their statistics: arg 0 the whole mission,
// 1 its last 1%.
void BM_ChartBinsFourValues(benchmark::State& state) {
  const auto& store = Mission();
  std::vector<veskar1::ValueBlocks> blocks;
  blocks.reserve(4);
  for (int v : {kBenchIndex, 17, 28, 37}) blocks.emplace_back(store, v).Update();
  const veskar1::ValueBlocks* four[] = {&blocks[0], &blocks[1], &blocks[2], &blocks[3]};
  const veskar1::TimeAxis axis(MissionTimes());
  const auto extent = axis.Extent();
  const double span = extent->second - extent->first;
  const double x0 = state.range(0) == 0 ? extent->first : extent->second - span / 100;
  for (auto _ : state) {
    const auto bins = veskar1::BinByTime(four, axis, x0, extent->second, kChartColumns);
    benchmark::DoNotOptimize(bins.points.back().x.data());
  }
}
BENCHMARK(BM_ChartBinsFourValues)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Minimum, maximum and mean over the whole mission: arg 0 by records, 1 by time.
void BM_VisibleStats(benchmark::State& state) {
  const auto& values = MissionValues();
  const veskar1::TimeAxis axis(MissionTimes());
  const auto extent = axis.Extent();
  for (auto _ : state) {
    const veskar1::ValueStats stats =
        state.range(0) == 0 ? veskar1::StatsByRecord(values, 1, kMission)
                            : veskar1::StatsByTime(values, axis, extent->first, extent->second);
    benchmark::DoNotOptimize(stats.mean);
  }
  state.SetItemsProcessed(state.iterations() * kMission);
}
BENCHMARK(BM_VisibleStats)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// "Go to" a time only the last run reaches (the whole index is searched), the index already
// taken in.
void BM_GoToTime(benchmark::State& state) {
  auto& times = MissionTimes();
  const std::int64_t last_time = times.Runs().back().time;
  const std::string target =
      veskar1::UtcMillisecondsText(static_cast<std::uint64_t>(last_time)).substr(0, 19);
  std::int64_t record = 0;
  for (auto _ : state) {
    record = veskar1::GoTo(target, times).record;
    benchmark::DoNotOptimize(record);
  }
  state.counters["record"] = static_cast<double>(record);
}
BENCHMARK(BM_GoToTime)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
