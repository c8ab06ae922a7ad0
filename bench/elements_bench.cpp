// Element set files: reading a large two-line file and the same sets as OMM JSON (throughput in
// bytes per second), and the history's nearest set among n sets (its time should grow as log n).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "orbit/element_files.h"

namespace {

// One ISS set a day, each line with its checksum; the epoch day is the set's number.
std::string TwoLineSets(int count) {
  // Each set adds two 69-character lines, the last character being the checksum computed below.
  std::string text;
  for (int i = 0; i < count; ++i) {
    char line1[80], line2[80];
    std::snprintf(line1, sizeof line1,
                  "1 25544U 98067A   08%03d.51782528 -.00002182  00000-0 -11606-4 0  %3d",
                  1 + i % 365, i % 1000);
    std::snprintf(line2, sizeof line2,
                  "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391%5d", i % 100000);
    for (char* line : {line1, line2}) {
      // Checksum: each digit counts its value, each '-' counts one, anything else zero; the last
      // digit of the sum is appended. For example, digits summing to 123 plus two minus signs give
      // 125, so '5'.
      int sum = 0;
      for (const char* c = line; *c != '\0'; ++c)
        sum += *c == '-' ? 1 : (*c >= '0' && *c <= '9' ? *c - '0' : 0);
      text += line;
      text += static_cast<char>('0' + sum % 10);
      text += '\n';
    }
  }
  return text;
}

std::string OmmJsonSets(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    char object[600];
    // A comma precedes every object but the first, so the whole text is one JSON array; month 1 to
    // 12 and day 1 to 28 keep every date valid.
    std::snprintf(object, sizeof object,
                  "%s{\"OBJECT_NAME\":\"ISS (ZARYA)\",\"OBJECT_ID\":\"1998-067A\",\"EPOCH\":"
                  "\"2008-%02d-%02dT12:25:40.104192\",\"MEAN_MOTION\":15.72125391,"
                  "\"ECCENTRICITY\":0.0006703,\"INCLINATION\":51.6416,\"RA_OF_ASC_NODE\":247.4627,"
                  "\"ARG_OF_PERICENTER\":130.536,\"MEAN_ANOMALY\":325.0288,\"EPHEMERIS_TYPE\":0,"
                  "\"CLASSIFICATION_TYPE\":\"U\",\"NORAD_CAT_ID\":25544,\"ELEMENT_SET_NO\":%d,"
                  "\"REV_AT_EPOCH\":56353,\"BSTAR\":-1.1606e-5,\"MEAN_MOTION_DOT\":-2.182e-5,"
                  "\"MEAN_MOTION_DDOT\":0}\n",
                  i == 0 ? "" : ",", 1 + i % 12, 1 + i % 28, i % 1000);
    text += object;
  }
  return text + "]";
}

void Read(benchmark::State& state, const std::string& text) {
  // The text is read once untimed: any problem skips the benchmark, and this read also supplies
  // the sets counter.
  const veskar1::ElementRead first = veskar1::ReadElements(text);
  if (!first.problems.empty()) {
    state.SkipWithError(first.problems.front().reason.c_str());
    return;
  }
  for (auto _ : state) {
    const veskar1::ElementRead read = veskar1::ReadElements(text);
    benchmark::DoNotOptimize(read.sets.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["sets"] = static_cast<double>(first.sets.size());
}

void BM_ReadTwoLine(benchmark::State& state) { Read(state, TwoLineSets(100'000)); }
BENCHMARK(BM_ReadTwoLine)->Unit(benchmark::kMillisecond);

void BM_ReadOmmJson(benchmark::State& state) { Read(state, OmmJsonSets(20'000)); }
BENCHMARK(BM_ReadOmmJson)->Unit(benchmark::kMillisecond);

void BM_Nearest(benchmark::State& state) {
  std::vector<veskar1::ElementSet> sets(static_cast<std::size_t>(state.range(0)));
  // Epochs an hour apart, from 0.
  for (std::size_t i = 0; i < sets.size(); ++i) sets[i].epoch = 3600.0 * static_cast<double>(i);
  const veskar1::ElementHistory history(std::move(sets));
  double t = 0;
  const double span = 3600.0 * static_cast<double>(state.range(0));
  for (auto _ : state) {
    // Queries step 7777.7 s and wrap inside the span, landing on varied sets. With 16 sets the
    // span is 57600, and the eighth step gives 62221.6, wrapped to 4621.6.
    t += 7777.7;
    if (t > span) t -= span;
    benchmark::DoNotOptimize(history.Nearest(t));
  }
  state.SetComplexityN(state.range(0));
}
// Sizes 16, 256, 4096, 65536 and 1048576 sets.
BENCHMARK(BM_Nearest)->RangeMultiplier(16)->Range(16, 1 << 20)->Complexity(benchmark::oLogN);

}  // namespace

BENCHMARK_MAIN();
