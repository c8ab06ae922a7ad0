// The receiver log: what it writes reads back to the same records and timestamps, one file per UTC
// day, appended and never truncated, fsync at most once a second, only to a regular file, and
// "not logging" with the reason and a count of frames lost when it cannot write, resuming when it
// can.
#include "sources/receiver_log.h"
#include "sources/status_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "decoder/timestamp_frame.h"
#include "loading/log_files.h"
#include "settings/user_folders.h"
#include "sources/live_source.h"
#include "test_support.h"

namespace veskar1 {
namespace {

using testing_support::ByteVector;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::ValuesWith;
using testing_support::WriteFile;

constexpr std::uint64_t k20240305 = 19787ull * 86'400'000;  // 2024-03-05 00:00:00 UTC

ByteVector Telemetry(int counter) {
  return tools::EncodeTelemetryPayload(ValuesWith({{0, 4}, {2, counter}, {41, 39.5}}));
}

class ReceiverLogTest : public testing::Test {
 protected:
  SteadyTime t0_ = std::chrono::steady_clock::now();
  std::vector<std::string> changes_;
  TempDir dir_;

  ReceiverLog Daily(const std::filesystem::path& folder, bool create = false) {
    ReceiverLog log = ReceiverLog::Daily(folder, create);
    log.on_change = [this](const LogStatus& status) {
      changes_.push_back(LoggingText(status, StatusTarget::kBatchTool));
    };
    return log;
  }
};

TEST(DailyLogName, IsTheUtcDay) {
  EXPECT_EQ(DailyLogName(k20240305), "veskar1_20240305.kss");
  EXPECT_EQ(DailyLogName(k20240305 - 1), "veskar1_20240304.kss");
  EXPECT_EQ(DailyLogName(0), "veskar1_19700101.kss");
}

TEST_F(ReceiverLogTest, WritesEachFrameAfterItsArrivalTimeAndReadsBackAlike) {
  ReceiverLog log = Daily(dir_.path());
  RecordStore live;
  LiveDecoder decoder(live, &log);
  // A frame holding FEND and FESC bytes, and another station's frame, as a TNC sends them.
  ByteVector stream;
  tools::AppendKissFrame(stream, Telemetry(0xC0));
  tools::AppendKissFrame(stream, tools::EncodeTelemetryPayload(ValuesWith({}), "DK3WN"));
  tools::AppendKissFrame(stream, Telemetry(0xDB));
  decoder.Receive(Bytes(stream), k20240305 + 1234, t0_);
  log.Close();

  const auto file = dir_ / "veskar1_20240305.kss";
  ByteVector want;
  for (const ByteVector& content :
       {Telemetry(0xC0), tools::EncodeTelemetryPayload(ValuesWith({}), "DK3WN"), Telemetry(0xDB)}) {
    tools::AppendKissFrame(want, tools::TimestampTextContent("2024-03-05 00:00:01.2340 UTC"));
    tools::AppendKissFrame(want, content);
  }
  EXPECT_EQ(ReadFile(file), std::string(want.begin(), want.end()));

  RecordStore read_back;
  ASSERT_TRUE(LoadLogFile(file, read_back).ok());
  ASSERT_EQ(live.RecordCount(), 2);
  ASSERT_EQ(read_back.RecordCount(), 2);
  // Read back by the reading rule (the 25 characters before "UTC"), the text is exactly the date
  // and time: no command byte in front.
  EXPECT_EQ(read_back.Timestamp(1), "2024-03-05 00:00:01.2340 UTC");
  for (std::int64_t n = 1; n <= 2; ++n) {
    EXPECT_EQ(live.Timestamp(n), read_back.Timestamp(n));
    EXPECT_TRUE(std::ranges::equal(live.Fields(n), read_back.Fields(n)));
  }
  EXPECT_EQ(live.Value(2, 2), 0xDB);
  EXPECT_EQ(changes_, std::vector<std::string>{"logging to " + file.string()});
  EXPECT_EQ(log.FilesWritten(), std::vector<std::filesystem::path>{file});
}

TEST_F(ReceiverLogTest, NewFileAtUtcMidnightAndExistingDayAppended) {
  const ByteVector earlier = tools::KissFrame(Telemetry(1));
  WriteFile(dir_ / "veskar1_20240304.kss", earlier);
  ReceiverLog log = Daily(dir_.path());
  const ByteVector frame = Telemetry(2);
  log.Write(Bytes(frame), k20240305 - 1, t0_);
  log.Write(Bytes(frame), k20240305, t0_);
  log.Close();
  RecordStore before, after;
  ASSERT_TRUE(LoadLogFile(dir_ / "veskar1_20240304.kss", before).ok());
  ASSERT_TRUE(LoadLogFile(dir_ / "veskar1_20240305.kss", after).ok());
  ASSERT_EQ(before.RecordCount(), 2) << "the day's file is appended to";
  EXPECT_EQ(before.Value(1, 2), 1);
  EXPECT_EQ(before.Timestamp(2), "2024-03-04 23:59:59.9990 UTC");
  ASSERT_EQ(after.RecordCount(), 1);
  EXPECT_EQ(after.Timestamp(1), "2024-03-05 00:00:00.0000 UTC");
  EXPECT_EQ(log.FilesWritten().size(), 2u);
  EXPECT_EQ(log.CurrentPath(), dir_ / "veskar1_20240305.kss");
}

TEST_F(ReceiverLogTest, SyncsAtMostOnceASecond) {
  ReceiverLog log = Daily(dir_.path());
  const ByteVector frame = Telemetry(1);
  log.Write(Bytes(frame), k20240305, t0_);
  EXPECT_FALSE(log.SyncDue()) << "the first frame is synced at once";
  log.Write(Bytes(frame), k20240305, t0_ + std::chrono::milliseconds(300));
  ASSERT_TRUE(log.SyncDue());
  EXPECT_EQ(*log.SyncDue(), t0_ + std::chrono::seconds(1));
  log.SyncIfDue(t0_ + std::chrono::milliseconds(999));
  EXPECT_TRUE(log.SyncDue());
  log.SyncIfDue(t0_ + std::chrono::seconds(1));
  EXPECT_FALSE(log.SyncDue());
  log.Write(Bytes(frame), k20240305, t0_ + std::chrono::milliseconds(2500));
  EXPECT_FALSE(log.SyncDue()) << "a second after the last sync, a frame is synced at once";
}

TEST_F(ReceiverLogTest, MissingFolderIsNotLoggingThenResumes) {
  const auto folder = dir_ / "logs";
  ReceiverLog log = Daily(folder);
  RecordStore store;
  LiveDecoder decoder(store, &log);
  const ByteVector one = tools::KissFrame(Telemetry(1));
  decoder.Receive(Bytes(one), k20240305, t0_);
  EXPECT_EQ(store.RecordCount(), 1) << "decoding goes on";
  EXPECT_FALSE(log.Logging());
  const std::string problem = "not logging: " + (folder / "veskar1_20240305.kss").string() +
                              ": cannot open: No such file or directory";
  EXPECT_EQ(log.Problem(), problem);
  decoder.Receive(Bytes(one), k20240305, t0_);  // the same reason is told once
  std::filesystem::create_directory(folder);
  decoder.Receive(Bytes(one), k20240305, t0_);
  EXPECT_TRUE(log.Logging());
  EXPECT_EQ(store.RecordCount(), 3);
  EXPECT_EQ(changes_, (std::vector<std::string>{
                          problem, "logging to " + (folder / "veskar1_20240305.kss").string()}));
}

TEST_F(ReceiverLogTest, DefaultFolderIsMadeWhenMissing) {
  ReceiverLog log = Daily(dir_ / "data" / "logs", true);
  const ByteVector frame = Telemetry(1);
  log.Write(Bytes(frame), k20240305, t0_);
  EXPECT_TRUE(log.Logging()) << log.Problem();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "data" / "logs" / "veskar1_20240305.kss"));
}

// Log targets that cannot take frames: decoding goes on, nothing waits, the reason is told, every
// frame is counted as not logged and what the target held is left as it was.
struct BadLogTarget {
  const char* name;
  // Makes the target in dir; returns its path.
  std::function<std::filesystem::path(const std::filesystem::path& dir)> make;
  std::string reason;          // after "not logging: <path>: "
  rlim_t file_size_limit = 0;  // > 0: a full disk, by RLIMIT_FSIZE
};

const BadLogTarget kBadLogTargets[] = {
    // Opening a FIFO for writing waits for a reader: it would stop reception at the first frame.
    {"FifoWithoutReader",
     [](const std::filesystem::path& dir) {
       mkfifo((dir / "fifo").c_str(), 0644);
       return dir / "fifo";
     },
     "not a regular file"},
    {"Directory",
     [](const std::filesystem::path& dir) {
       std::filesystem::create_directory(dir / "folder");
       return dir / "folder";
     },
     "not a regular file"},
    {"Device", [](const std::filesystem::path&) { return std::filesystem::path("/dev/full"); },
     "not a regular file"},
    {"MissingFolder", [](const std::filesystem::path& dir) { return dir / "gone" / "rx.kss"; },
     "cannot open: No such file or directory"},
    {"DiskFull",
     [](const std::filesystem::path& dir) {
       WriteFile(dir / "rx.kss", std::string(100, 'x'));
       return dir / "rx.kss";
     },
     "cannot write: File too large", 150},
};

void PrintTo(const BadLogTarget& c, std::ostream* os) { *os << c.name; }

class BadLogTargets : public testing::TestWithParam<BadLogTarget> {};

TEST_P(BadLogTargets, AreNotLoggingAndCountTheFrames) {
  const BadLogTarget& c = GetParam();
  TempDir dir;
  const std::filesystem::path path = c.make(dir.path());
  std::error_code ec;
  const bool regular = std::filesystem::is_regular_file(path, ec);
  const std::string before = regular ? ReadFile(path) : std::string();
  ReceiverLog log = ReceiverLog::SingleFile(path);
  RecordStore store;
  LiveDecoder decoder(store, &log);
  ByteVector two;
  tools::AppendKissFrame(two, Telemetry(1));
  tools::AppendKissFrame(two, Telemetry(2));
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  if (c.file_size_limit > 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{c.file_size_limit, saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  decoder.Receive(Bytes(two), k20240305, std::chrono::steady_clock::now());
  if (c.file_size_limit > 0) {
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
  }
  EXPECT_EQ(store.RecordCount(), 2) << "decoding goes on";
  EXPECT_FALSE(log.Logging());
  EXPECT_EQ(log.Problem(), "not logging: " + path.string() + ": " + c.reason);
  EXPECT_EQ(log.FramesNotLogged(), 2);
  EXPECT_TRUE(log.FilesWritten().empty());
  if (regular) {
    EXPECT_EQ(ReadFile(path), before) << "no frame is left half written";
  }
}

INSTANTIATE_TEST_SUITE_P(ReceiverLog, BadLogTargets, testing::ValuesIn(kBadLogTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO that has a reader opens at once, and is still refused: writes to it wait on the reader.
TEST(BadLogTargets, FifoWithAReaderIsRefused) {
  TempDir dir;
  const auto fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ReceiverLog log = ReceiverLog::SingleFile(fifo);
  const ByteVector frame = Telemetry(1);
  log.Write(Bytes(frame), k20240305, std::chrono::steady_clock::now());
  EXPECT_EQ(log.Problem(), "not logging: " + fifo.string() + ": not a regular file");
  char byte;
  EXPECT_LE(read(reader, &byte, 1), 0) << "nothing was written to the FIFO";
  close(reader);
}

// The logs folder is "logs" in the one user data folder the window and the batch tool share, for
// every way the environment names it (or fails to).
struct LogFolderCase {
  const char* name;
  const char* xdg_data_home;  // nullptr: unset
  const char* home;           // nullptr: unset
  const char* folder;         // "": no folder
};

const LogFolderCase kLogFolderCases[] = {
    {"xdg_absolute", "/srv/data", "/home/u", "/srv/data/veskar1-decoder/logs"},
    {"xdg_relative_falls_back_to_home", "data", "/home/u",
     "/home/u/.local/share/veskar1-decoder/logs"},
    {"home_only", nullptr, "/home/u", "/home/u/.local/share/veskar1-decoder/logs"},
    {"home_empty", nullptr, "", ""},
    {"neither", nullptr, nullptr, ""},
};

TEST(DefaultReceiverLogFolder, IsTheUserDataFoldersLogs) {
  auto text = [](const char* value) {
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  };
  auto put = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  };
  const std::optional<std::string> xdg = text(std::getenv("XDG_DATA_HOME"));
  const std::optional<std::string> home = text(std::getenv("HOME"));
  for (const LogFolderCase& c : kLogFolderCases) {
    SCOPED_TRACE(c.name);
    put("XDG_DATA_HOME", text(c.xdg_data_home));
    put("HOME", text(c.home));
    EXPECT_EQ(DefaultReceiverLogFolder(), std::filesystem::path(c.folder));
    const std::filesystem::path data = UserDataFolder();
    EXPECT_EQ(DefaultReceiverLogFolder(), data.empty() ? data : data / "logs");
  }
  put("XDG_DATA_HOME", xdg);
  put("HOME", home);
}

}  // namespace
}  // namespace veskar1
