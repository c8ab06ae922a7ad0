// Round trips through files: logs generated from known values are read back to the same values,
// timestamps and counts, and the generator is deterministic.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "decoder/ax25_address.h"
#include "decoder/payload_decoder.h"
#include "decoder/timestamp_frame.h"
#include "loading/log_files.h"
#include "test_support.h"
#include "tools/kiss_log_writer.h"

namespace veskar1 {
namespace {

using testing_support::PrintTo;
using testing_support::ReadFile;
using testing_support::TempDir;

// Keeps each telemetry frame's values and timestamp text as the generator reported them, in frame
// order, so record n can be checked against entry n - 1.
struct Generated {
  std::vector<Values> values;
  std::vector<std::string> timestamps;
  tools::GeneratorResult result;
};

// options is taken by value, so setting on_telemetry leaves the caller's copy alone. The callback
// refers to the local g, and options goes out of scope when this returns.
Generated Generate(const std::filesystem::path& path, tools::GeneratorOptions options) {
  Generated g;
  options.on_telemetry = [&](const Values& v, std::string_view timestamp) {
    g.values.push_back(v);
    g.timestamps.emplace_back(timestamp);
  };
  g.result = tools::WriteGeneratedLog(path, options);
  return g;
}

struct RoundTripCase {
  const char* name;
  std::int64_t frames;
  int timestamp_every;
  bool binary_timestamps;
  std::uint64_t seed;
  // Defaults to false so that the rows without receiver timestamps can leave it out.
  bool receiver_timestamps = false;
};

// timestamp_every 0 writes no timestamp frames, and 1 writes one before every frame. Each row has
// its own seed.
const RoundTripCase kRoundTripCases[] = {
    {"TextTimestamps", 3000, 10, false, 1},
    {"BinaryTimestamps", 3000, 7, true, 2},
    {"NoTimestamps", 500, 0, false, 3},
    {"TimestampBeforeEveryFrame", 300, 1, false, 4},
    {"ReceiverTimestampBeforeEveryFrame", 300, 1, false, 5, true},
};

class GeneratedLog : public testing::TestWithParam<RoundTripCase> {};

TEST_P(GeneratedLog, ReadsBackValuesTimestampsAndCounts) {
  const RoundTripCase& c = GetParam();
  TempDir dir;
  tools::GeneratorOptions options;
  options.frames = c.frames;
  options.timestamp_every = c.timestamp_every;
  options.binary_timestamps = c.binary_timestamps;
  options.receiver_timestamps = c.receiver_timestamps;
  options.seed = c.seed;
  const Generated g = Generate(dir / "log.kss", options);
  ASSERT_TRUE(g.result.ok()) << g.result.error;
  ASSERT_EQ(g.values.size(), static_cast<std::size_t>(c.frames));

  RecordStore store;
  const LoadResult loaded = LoadLogFile(dir / "log.kss", store);
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  const LoadStats& s = loaded.stats;
  // Every count the loader keeps must match what the writer says it wrote. A generated file is
  // expected to have no short or truncated frames.
  EXPECT_EQ(s.bytes, g.result.bytes);
  EXPECT_EQ(s.records, static_cast<std::uint64_t>(g.result.telemetry_frames));
  EXPECT_EQ(s.timestamp_frames, static_cast<std::uint64_t>(g.result.timestamp_frames));
  EXPECT_EQ(s.Skipped(SkipReason::kOtherStation),
            static_cast<std::uint64_t>(g.result.other_station_frames));
  EXPECT_EQ(s.Skipped(SkipReason::kNotTelemetry),
            static_cast<std::uint64_t>(g.result.non_telemetry_frames));
  EXPECT_EQ(s.Skipped(SkipReason::kShort) + s.Skipped(SkipReason::kTruncated), 0u);
  ASSERT_EQ(store.RecordCount(), c.frames);

  for (std::int64_t n = 1; n <= c.frames; ++n) {
    const Values& want = g.values[static_cast<std::size_t>(n - 1)];
    for (const LayoutField& f : kLayout) {
      // A value comes back as the reading nearest to it: within half a step of its scale.
      ASSERT_NEAR(store.Value(n, f.index), want[f.index], std::fabs(f.scale) / 2 + 1e-9)
          << "record " << n << " value " << f.index;
    }
    ASSERT_EQ(store.Timestamp(n), g.timestamps[static_cast<std::size_t>(n - 1)]) << "record " << n;
  }
  // When timestamps are written, the test expects record 1 to carry one that ends in "UTC".
  if (c.timestamp_every > 0) {
    EXPECT_EQ(store.Timestamp(1).View().substr(store.Timestamp(1).size() - 3), "UTC");
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, GeneratedLog, testing::ValuesIn(kRoundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same seed must give identical bytes, and another seed a different file.
TEST(Generator, SameSeedSameFileOtherSeedOtherFile) {
  TempDir dir;
  tools::GeneratorOptions options;
  options.frames = 200;
  options.seed = 9;
  ASSERT_TRUE(tools::WriteGeneratedLog(dir / "a.kss", options).ok());
  ASSERT_TRUE(tools::WriteGeneratedLog(dir / "b.kss", options).ok());
  options.seed = 10;
  ASSERT_TRUE(tools::WriteGeneratedLog(dir / "c.kss", options).ok());
  EXPECT_EQ(ReadFile(dir / "a.kss"), ReadFile(dir / "b.kss"));
  EXPECT_NE(ReadFile(dir / "a.kss"), ReadFile(dir / "c.kss"));
}

TEST(Generator, PlausiblePassValues) {
  TempDir dir;
  tools::GeneratorOptions options;
  options.frames = 400;
  const Generated g = Generate(dir / "a.kss", options);
  ASSERT_TRUE(g.result.ok());
  for (std::size_t n = 0; n < g.values.size(); ++n) {
    const Values& v = g.values[n];
    EXPECT_TRUE(v[0] == 4 || v[0] == 5) << "mode";
    EXPECT_NEAR(v[16], 7400, 200) << "battery voltage";
    EXPECT_TRUE(v[36] == 0 || v[36] == 1) << "magnetometer";
    if (n > 0) {
      EXPECT_GT(v[3], g.values[n - 1][3]) << "uptime rises";
      // The counter wraps at 65536, so 65535 must be followed by 0.
      EXPECT_EQ(std::fmod(g.values[n - 1][2] + 1, 65536), v[2]) << "packet counter";
    }
  }
}

TEST(Generator, ReportsAnUnwritablePath) {
  TempDir dir;
  // The parent directory is never created, so the write cannot succeed; default options are used,
  // and the error must name the path.
  const auto target = dir / "missing" / "a.kss";
  const tools::GeneratorResult r = tools::WriteGeneratedLog(target, {});
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find(target.string()), std::string::npos) << r.error;
}

}  // namespace
}  // namespace veskar1
