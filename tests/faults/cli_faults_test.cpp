// Bad input and write faults through the batch tool: each must end in a message that names the
// file and the reason, keep what was already read or written, and never crash. The tool runs as a
// child process so that resource limits (a full disk) and its memory use can be set and measured.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"
#include "test_support.h"
#include "tools/kiss_log_writer.h"

namespace {

namespace fs = std::filesystem;
using veskar1::testing_support::ReadFile;
using veskar1::testing_support::TempDir;
using veskar1::testing_support::WriteFile;

using veskar1::testing_support::ChildRun;
using veskar1::testing_support::ChildSetup;
using veskar1::testing_support::RunTool;

using veskar1::tools::CountingLog;

constexpr int kGoodFrames = 5;

// The bad-input table itself runs in the core (tests/core/load_faults_test.cpp), where loading
// decides; here one row shows the batch tool reports a bad file and still loads the others.
TEST(BadInputs, OneBadFileIsReportedAndTheOthersStillLoad) {
  TempDir dir;
  WriteFile(dir / "first.kss", CountingLog(kGoodFrames));
  WriteFile(dir / "last.kss", CountingLog(kGoodFrames));
  const fs::path bad = dir / "no-such.kss";
  const ChildRun run =
      RunTool({"--csv", (dir / "first.kss").string(), bad.string(), (dir / "last.kss").string()},
              dir.path());
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.err, bad.string() + ": cannot open: No such file or directory\n");
  EXPECT_NE(run.out.find((dir / "first.kss").string() + ": 5 telemetry records"),
            std::string::npos);
  EXPECT_NE(run.out.find((dir / "last.kss").string() + ": 5 telemetry records"), std::string::npos);
  const auto lines = veskar1::testing_support::CrLfLines(ReadFile(dir / "last.csv"));
  EXPECT_EQ(lines.size(), 1u + 2 * kGoodFrames);
}

TEST(BadInputs, CutOffFrameIsCountedAsSuch) {
  TempDir dir;
  auto bytes = CountingLog(3);
  bytes.resize(bytes.size() - 40);
  WriteFile(dir / "cut.kss", bytes);
  const ChildRun run = RunTool({(dir / "cut.kss").string()}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("2 telemetry records, 3 frames, 1 skipped (1 cut off at end of file)"),
            std::string::npos)
      << run.out;
}

// Memory that stays flat: within a few MiB of the tool's own on a log of one frame, and, where
// no sanitizer's shadow memory adds to every process, under 64 MiB.
static void ExpectFlatMemory(const ChildRun& run, TempDir& dir) {
  constexpr long kFlatMarginKib = 16 * 1024;
  WriteFile(dir / "one.kss", CountingLog(1));
  const ChildRun small = RunTool({(dir / "one.kss").string()}, dir.path());
  ASSERT_EQ(small.exit_code, 0) << small.err;
  EXPECT_LT(run.max_rss_kib, small.max_rss_kib + kFlatMarginKib);
  if (!veskar1::testing_support::kAddressSanitizer) EXPECT_LT(run.max_rss_kib, 64 * 1024);
}

// Two gigabytes of zero bytes hold no frame; the reader streams them in blocks, so the tool's
// memory stays small however large the file is.
TEST(BadInputs, TwoGigabytesOfZerosKeepMemoryFlat) {
  TempDir dir;
  const fs::path zeros = dir / "zeros.kss";
  { std::ofstream(zeros).put('\0'); }
  fs::resize_file(zeros, std::uintmax_t{2} << 30);  // sparse: costs no disk
  const ChildRun run = RunTool({zeros.string()}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("0 telemetry records, 0 frames"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("2147483648 bytes before the first frame"), std::string::npos) << run.out;
  ExpectFlatMemory(run, dir);
}

// The same after one stray FEND: the whole file is then one frame that never closes.
TEST(BadInputs, TwoGigabytesAfterAStrayFendKeepMemoryFlat) {
  TempDir dir;
  const fs::path zeros = dir / "fend-zeros.kss";
  { std::ofstream(zeros, std::ios::binary).put(static_cast<char>(0xC0)); }
  fs::resize_file(zeros, std::uintmax_t{2} << 30);
  const ChildRun run = RunTool({zeros.string()}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("0 telemetry records, 1 frames, 1 skipped (1 cut off at end of file)"),
            std::string::npos)
      << run.out;
  ExpectFlatMemory(run, dir);
}

// Timestamp frames are outside input too: two 60 KB texts alternating with 4,000 telemetry frames
// are kept once each and cut short, so memory stays flat.
TEST(BadInputs, HugeAlternatingTimestampsKeepMemoryFlat) {
  TempDir dir;
  const std::string a = std::string(60'000, 'a') + " UTC", b = std::string(60'000, 'b') + " UTC";
  {  // written piece by piece: the child's peak memory counts what this process held at fork
    std::ofstream out(dir / "stamps.kss", std::ios::binary);
    const auto telemetry = CountingLog(1);
    for (int i = 0; i < 4000; ++i) {
      const auto stamp =
          veskar1::tools::KissFrame(veskar1::tools::TimestampTextContent(i % 2 ? b : a));
      out.write(reinterpret_cast<const char*>(stamp.data()),
                static_cast<std::streamsize>(stamp.size()));
      out.write(reinterpret_cast<const char*>(telemetry.data()),
                static_cast<std::streamsize>(telemetry.size()));
    }
  }
  const ChildRun run = RunTool({"--mag", (dir / "stamps.kss").string()}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("4000 telemetry records"), std::string::npos) << run.out;
  if (!veskar1::testing_support::kAddressSanitizer) EXPECT_LT(run.max_rss_kib, 64 * 1024);
}

// A file whose reads would block (the kernel's message buffer) is reported, never waited for.
TEST(BadInputs, FileWhoseReadsBlockIsReported) {
  const int fd = open("/proc/kmsg", O_RDONLY | O_NONBLOCK);
  if (fd < 0) GTEST_SKIP() << "/proc/kmsg cannot be opened here";
  close(fd);
  TempDir dir;
  WriteFile(dir / "last.kss", CountingLog(kGoodFrames));
  const ChildRun run = RunTool({"--csv", "/proc/kmsg", (dir / "last.kss").string()}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("/proc/kmsg: cannot read: would block"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("last.kss: 5 telemetry records"), std::string::npos) << run.out;
}

// A receiver still appending to the log while it is read: the tool reads what is there and
// decodes every whole frame it saw.
TEST(BadInputs, LogStillBeingAppended) {
  TempDir dir;
  const fs::path log = dir / "live.kss";
  WriteFile(log, CountingLog(1000));
  const auto more = CountingLog(1000);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    std::ofstream out(log, std::ios::binary | std::ios::app);
    for (std::size_t at = 0; at < more.size() && !done; at += 997) {
      const std::size_t n = std::min<std::size_t>(997, more.size() - at);
      out.write(reinterpret_cast<const char*>(more.data() + at), static_cast<std::streamsize>(n));
      out.flush();
    }
  });
  const ChildRun run = RunTool({"--csv", log.string()}, dir.path());
  done = true;
  writer.join();
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.signal, 0);
  const auto lines = veskar1::testing_support::CrLfLines(ReadFile(dir / "live.csv"));
  EXPECT_GE(lines.size(), 1u + 1000u);
  EXPECT_LE(lines.size(), 1u + 2000u);
}

// Export faults: the write fails with a message naming the file, the earlier export stays whole
// and no temporary file is left behind.
struct ExportFault {
  const char* name;
  std::function<std::vector<std::string>(const TempDir&)> where;  // options naming the target
  rlim_t file_size_limit;
  const char* reason;
  bool file_size_signal = false;  // the limit as `ulimit -f` sets it: SIGXFSZ not ignored
};

const ExportFault kExportFaults[] = {
    {"folder_does_not_exist",
     [](const TempDir& d) {
       return std::vector<std::string>{"--output-dir", (d / "gone").string()};
     },
     0, "No such file or directory"},
    {"path_through_a_regular_file",
     [](const TempDir& d) {
       WriteFile(d / "plain", std::string_view("x"));
       return std::vector<std::string>{"--output-dir", (d / "plain").string()};
     },
     0, "Not a directory"},
    {"disk_full", [](const TempDir&) { return std::vector<std::string>{}; }, 4096,
     "File too large"},
    // Once ended by SIGXFSZ (exit 153), with no message and the temporary file left.
    {"file_size_limit_of_the_shell", [](const TempDir&) { return std::vector<std::string>{}; },
     4096, "File too large", true},
};

void PrintTo(const ExportFault& c, std::ostream* os) { *os << c.name; }

class ExportFaults : public testing::TestWithParam<ExportFault> {};

TEST_P(ExportFaults, FailWholeAndLeaveTheOldFile) {
  const ExportFault& c = GetParam();
  TempDir dir;
  WriteFile(dir / "pass.kss", CountingLog(200));
  const std::string earlier = "an earlier export\r\n";
  WriteFile(dir / "pass.csv", std::string_view(earlier));
  std::vector<std::string> args = c.where(dir);
  args.insert(args.begin(), "--csv");
  args.push_back((dir / "pass.kss").string());
  ChildSetup setup;
  setup.file_size_limit = c.file_size_limit;
  setup.file_size_signal = c.file_size_signal;
  const ChildRun run = RunTool(args, dir.path(), setup);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("pass.csv: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(dir / "pass.csv"), earlier);
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().extension(), ".tmp") << "temporary file left: " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, ExportFaults, testing::ValuesIn(kExportFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A settings file named by --config that cannot be read: said with its name and the reason, bad
// usage (exit 2) for every command, before anything is read, received or written; never a hang,
// an abort or memory without bound. In args "CONFIG" stands for the file, "LOG" for a log and
// "DIR/" for the test's folder.
struct ConfigFault {
  const char* name;
  std::function<fs::path(const TempDir&)> make;  // returns the settings file's path
  std::vector<std::string> args;
  const char* reason;
  rlim_t address_space_limit = 0;  // bounds the memory of a tool that reads without limit
};

const ConfigFault kConfigFaults[] = {
    // Once silently ignored: the passes ran without limits, exit 0.
    {"missing_with_passes",
     [](const TempDir& d) { return d / "none.ini"; },
     {"--config", "CONFIG", "--passes", "LOG"},
     "No such file or directory"},
    {"missing_with_a_plain_export",
     [](const TempDir& d) { return d / "none.ini"; },
     {"--config", "CONFIG", "--csv", "LOG"},
     "No such file or directory"},
    // Once blamed on LIMITS_FILE.
    {"folder_with_alarms",
     [](const TempDir& d) {
       fs::create_directory(d / "conf.ini");
       return d / "conf.ini";
     },
     {"--config", "CONFIG", "--alarms", "LOG"},
     "Is a directory"},
    {"missing_with_upload",
     [](const TempDir& d) { return d / "none.ini"; },
     {"--config", "CONFIG", "--upload", "LOG"},
     "No such file or directory"},
    // Once a hang for ever with no message.
    {"fifo_with_passes",
     [](const TempDir& d) {
       mkfifo((d / "conf.ini").c_str(), 0600);
       return d / "conf.ini";
     },
     {"--config", "CONFIG", "--passes", "LOG"},
     "not a regular file"},
    {"fifo_before_a_tnc_connects",
     [](const TempDir& d) {
       mkfifo((d / "conf.ini").c_str(), 0600);
       return d / "conf.ini";
     },
     {"--config", "CONFIG", "--tcp", "127.0.0.1:9", "--until-closed", "--log", "DIR/rx.kss"},
     "not a regular file"},
    // Once read for ever, past 1 GB.
    {"dev_zero",
     [](const TempDir&) { return fs::path("/dev/zero"); },
     {"--config", "CONFIG", "--passes", "LOG"},
     "not a regular file",
     rlim_t{1} << 30},
    {"link_to_dev_zero",
     [](const TempDir& d) {
       fs::create_symlink("/dev/zero", d / "conf.ini");
       return d / "conf.ini";
     },
     {"--config", "CONFIG", "--passes", "LOG"},
     "not a regular file",
     rlim_t{1} << 30},
    // Once an uncaught std::bad_alloc (exit 134).
    {"three_gigabytes_under_a_memory_limit",
     [](const TempDir& d) {
       { std::ofstream(d / "conf.ini").put('#'); }
       fs::resize_file(d / "conf.ini", std::uintmax_t{3} << 30);  // sparse: costs no disk
       return d / "conf.ini";
     },
     {"--config", "CONFIG", "--passes", "LOG"},
     "larger than 1 MiB",
     rlim_t{512} << 20},
    {"one_byte_past_the_bound",
     [](const TempDir& d) {
       WriteFile(d / "conf.ini", std::string((std::size_t{1} << 20) + 1, '#'));
       return d / "conf.ini";
     },
     {"--config", "CONFIG", "--csv", "LOG"},
     "larger than 1 MiB"},
};

void PrintTo(const ConfigFault& c, std::ostream* os) { *os << c.name; }

class ConfigFaults : public testing::TestWithParam<ConfigFault> {};

TEST_P(ConfigFaults, AreBadUsageNamingTheFile) {
  const ConfigFault& c = GetParam();
  TempDir dir;
  WriteFile(dir / "pass.kss", CountingLog(kGoodFrames));
  const fs::path config = c.make(dir);
  const std::vector<std::string> before = dir.Entries();
  std::vector<std::string> args = c.args;
  for (std::string& a : args) {
    if (a == "CONFIG") a = config.string();
    if (a == "LOG") a = (dir / "pass.kss").string();
    if (a.starts_with("DIR/")) a = (dir / a.substr(4)).string();
  }
  ChildSetup setup;
  setup.time_limit = std::chrono::seconds(20);
  // Memory limits mean nothing under AddressSanitizer; the fixed tool needs none.
  if (!veskar1::testing_support::kAddressSanitizer) {
    setup.address_space_limit = c.address_space_limit;
  }
  const ChildRun run = RunTool(args, dir.path(), setup);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_EQ(
      run.err.rfind(config.string() + ": cannot read the settings file: " + c.reason + "\n", 0), 0u)
      << run.err;
  EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(dir.Entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Cli, ConfigFaults, testing::ValuesIn(kConfigFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
