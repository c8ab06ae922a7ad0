// The bad-input table of loading: each bad file, loaded between two good logs, is reported with a
// message that names it and the reason (or, where it is merely empty or noise, loads nothing),
// and the good logs around it still load. Both front ends load through LoadLogFiles, so this
// table holds for each; they keep one smoke row of their own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "loading/log_files.h"
#include "test_support.h"
#include "tools/kiss_log_writer.h"

namespace veskar1 {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using tools::CountingLog;

constexpr int kGoodFrames = 5;

struct BadInput {
  const char* name;
  std::function<fs::path(const TempDir&)> make;
  bool ok;                 // the file counts as read to its end
  const char* error_part;  // a part of the message; empty: no message expected
  std::int64_t records;    // records the bad file adds
};

const BadInput kBadInputs[] = {
    {"missing_path", [](const TempDir& d) { return d / "no-such.kss"; }, false,
     "cannot open: No such file or directory", 0},
    {"folder",
     [](const TempDir& d) {
       fs::create_directory(d / "logs.kss");
       return d / "logs.kss";
     },
     false, "Is a directory", 0},
    {"path_through_a_regular_file",  // unreadable even for root
     [](const TempDir& d) {
       WriteFile(d / "plain", std::string_view("x"));
       return d / "plain" / "log.kss";
     },
     false, "Not a directory", 0},
    {"fifo_without_writer",
     [](const TempDir& d) {
       mkfifo((d / "pipe.kss").c_str(), 0644);
       return d / "pipe.kss";
     },
     false, "not a regular file", 0},
    {"empty_file",
     [](const TempDir& d) {
       WriteFile(d / "empty.kss", std::string_view());
       return d / "empty.kss";
     },
     true, "", 0},
    {"random_bytes",
     [](const TempDir& d) {
       std::mt19937 random(42);
       std::vector<std::uint8_t> noise(1 << 20);
       for (auto& b : noise) b = static_cast<std::uint8_t>(random());
       WriteFile(d / "noise.kss", noise);
       return d / "noise.kss";
     },
     true, "", 0},
    {"cut_in_the_middle_of_a_frame",  // the two whole frames before the cut are read
     [](const TempDir& d) {
       auto bytes = CountingLog(3);
       bytes.resize(bytes.size() - 40);
       WriteFile(d / "cut.kss", bytes);
       return d / "cut.kss";
     },
     true, "", 2},
    {"one_megabyte_frame",  // kept only up to the cap, then skipped as not telemetry
     [](const TempDir& d) {
       tools::ByteVector content(1 << 20, 0x41);
       WriteFile(d / "huge.kss", tools::KissFrame(content));
       return d / "huge.kss";
     },
     true, "", 0},
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputs : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, AreReportedAndTheOtherFilesStillLoad) {
  const BadInput& c = GetParam();
  TempDir dir;
  WriteFile(dir / "first.kss", CountingLog(kGoodFrames));
  WriteFile(dir / "last.kss", CountingLog(kGoodFrames));
  const fs::path bad = c.make(dir);
  RecordStore store;
  std::vector<std::int64_t> published;
  LoadFilesOptions options;
  options.file_done = [&](const FileLoad&) { published.push_back(store.RecordCount()); };
  const FilesLoad load = LoadLogFiles({dir / "first.kss", bad, dir / "last.kss"}, store, options);

  ASSERT_EQ(load.files.size(), 3u);
  const LoadResult& result = load.files[1].result;
  EXPECT_EQ(result.ok(), c.ok) << result.error;
  EXPECT_EQ(load.ok(), c.ok);
  if (*c.error_part != '\0') {
    EXPECT_EQ(result.error.rfind(bad.string() + ": ", 0), 0u) << result.error;
    EXPECT_NE(result.error.find(c.error_part), std::string::npos) << result.error;
  } else {
    EXPECT_EQ(result.error, "");
  }
  EXPECT_TRUE(load.files[0].result.ok());
  EXPECT_TRUE(load.files[2].result.ok());
  EXPECT_EQ(load.last_read, dir / "last.kss");
  EXPECT_FALSE(load.stopped);
  // Records become visible file by file, the bad file's whole ones included.
  EXPECT_EQ(published, (std::vector<std::int64_t>{kGoodFrames, kGoodFrames + c.records,
                                                  2 * kGoodFrames + c.records}));
}

INSTANTIATE_TEST_SUITE_P(Loading, BadInputs, testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop asked for in the middle of a file keeps and publishes what was read; no later file is
// started.
TEST(LoadLogFiles, StopKeepsWhatWasReadAndStartsNoFurtherFile) {
  TempDir dir;
  WriteFile(dir / "big.kss", CountingLog(30'000));  // several reading blocks
  WriteFile(dir / "next.kss", CountingLog(kGoodFrames));
  RecordStore store;
  LoadFilesOptions options;
  options.progress = [](const LoadProgress& p) { return p.bytes_read < 2 * kBlockSize; };
  const FilesLoad load = LoadLogFiles({dir / "big.kss", dir / "next.kss"}, store, options);
  EXPECT_TRUE(load.stopped);
  ASSERT_EQ(load.files.size(), 1u);
  EXPECT_EQ(load.last_read, dir / "big.kss");
  EXPECT_GT(store.RecordCount(), 0);
  EXPECT_LT(store.RecordCount(), 30'000);
  EXPECT_EQ(store.RecordCount(), store.AppendedCount());
}

// The last file actually read names the exports, not the last one named.
TEST(LoadLogFiles, LastReadSkipsFilesThatCouldNotBeOpened) {
  TempDir dir;
  WriteFile(dir / "a.kss", CountingLog(kGoodFrames));
  RecordStore store;
  const FilesLoad load = LoadLogFiles({dir / "a.kss", dir / "gone.kss"}, store);
  EXPECT_EQ(load.last_read, dir / "a.kss");
  EXPECT_FALSE(load.ok());
}

}  // namespace
}  // namespace veskar1
