// Out of memory in a live session, through the batch tool under address-space limits: the session
// ends as a batch run does, with "<source>: out of memory" and exit 1, never std::terminate; the
// receiver log is whole and the exports, when memory allows them, hold every record it holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"
#include "live_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using veskar1::LoadLogFile;
using veskar1::RecordStore;
using veskar1::SkipReason;
using veskar1::testing_support::ByteVector;
using veskar1::testing_support::ChildRun;
using veskar1::testing_support::ChildSetup;
using veskar1::testing_support::CrLfLines;
using veskar1::testing_support::FakeTnc;
using veskar1::testing_support::kAddressSanitizer;
using veskar1::testing_support::ReadFile;
using veskar1::testing_support::RunTool;
using veskar1::testing_support::TempDir;
using veskar1::testing_support::ValuesWith;

// More records than the smaller limits leave room for: the store grows in blocks of 65,536.
constexpr int kFrames = 200'000;

// glibc tries to make a fresh malloc arena for each new thread's allocations and, under an
// address-space limit, fails each time at a cost that slows the tool sixfold; one arena keeps the
// test quick and changes nothing about what runs out.
class OneMallocArena {
 public:
  OneMallocArena() {
    if (const char* old = std::getenv("MALLOC_ARENA_MAX")) saved_ = old;
    setenv("MALLOC_ARENA_MAX", "1", 1);
  }
  ~OneMallocArena() {
    if (saved_.empty()) {
      unsetenv("MALLOC_ARENA_MAX");
    } else {
      setenv("MALLOC_ARENA_MAX", saved_.c_str(), 1);
    }
  }

 private:
  std::string saved_;
};

TEST(LiveOutOfMemory, EndsTheSessionWithAMessageAndAWholeLog) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit";
  ByteVector stream;
  for (int i = 0; i < kFrames; ++i) {
    veskar1::tools::AppendKissFrame(
        stream, veskar1::tools::EncodeTelemetryPayload(ValuesWith({{0, 4}, {2, i % 60000}})));
  }
  OneMallocArena arena;
  bool ran_out_receiving = false;
  for (rlim_t mib : {32, 40, 48, 64, 80, 96}) {
    TempDir dir;
    FakeTnc tnc({[&](int fd) { FakeTnc::Send(fd, stream); }});
    const std::string source = "127.0.0.1:" + std::to_string(tnc.port());
    ChildSetup setup;
    setup.address_space_limit = mib << 20;
    const ChildRun run =
        RunTool({"--tcp", source, "--until-closed", "--log", (dir / "rx.kss").string(), "--csv"},
                dir.path(), setup);
    SCOPED_TRACE(std::to_string(mib) + " MiB: " + run.err);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.err.find("terminate called"), std::string::npos);
    ASSERT_TRUE(run.exit_code == 0 || run.exit_code == 1);
    if (run.err.find(source + ": out of memory\n") == std::string::npos) continue;
    EXPECT_EQ(run.exit_code, 1);
    if (!fs::exists(dir / "rx.kss")) {
      // Out of memory before the first frame was logged (the tool's libraries take their share
      // of a small limit): no log, so nothing to export.
      EXPECT_NE(run.err.find("nothing was logged"), std::string::npos);
      EXPECT_FALSE(fs::exists(dir / "rx.csv"));
      continue;
    }
    ran_out_receiving = true;
    // The log holds whole frames only, and at least what was decoded before memory ran out.
    RecordStore logged;
    const auto read = LoadLogFile(dir / "rx.kss", logged);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.stats.skipped[static_cast<int>(SkipReason::kTruncated)], 0u);
    // Exports of every logged record, or none at all: never a smaller table.
    if (fs::exists(dir / "rx.csv")) {
      EXPECT_NE(run.out.find("rx.csv written"), std::string::npos) << run.out;
      EXPECT_EQ(CrLfLines(ReadFile(dir / "rx.csv")).size(),
                1u + static_cast<std::size_t>(logged.RecordCount()));
    } else {
      EXPECT_NE(run.err.find("nothing exported"), std::string::npos);
    }
  }
  EXPECT_TRUE(ran_out_receiving) << "no limit was small enough to run out while receiving";
}

}  // namespace
