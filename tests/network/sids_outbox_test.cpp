// What is shared and how it is written, the outbox's promises, and the frame walk over logs and
// frame dumps that feeds it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "decoder/program.h"
#include "loading/log_files.h"
#include "network/outbox.h"
#include "network/sids.h"
#include "sources/live_source.h"
#include "test_support.h"
#include "tools/kiss_log_writer.h"

namespace {

using veskar1::Bytes;
using veskar1::Outbox;
using veskar1::QueueCounts;
using veskar1::SharedFrame;
using veskar1::testing_support::ByteVector;
using veskar1::testing_support::TempDir;
using veskar1::testing_support::WriteFile;
namespace tools = veskar1::tools;

const std::uint8_t kInfo[] = {0x01, 0xC0, 0xDB, 0xFF};

ByteVector SatelliteFrame(std::uint8_t first_info = 1) {
  const std::uint8_t info[] = {first_info, 0xC0, 0xDB, 0xFF};
  return tools::UiFrameContent("CQ", "VESK0", 1, info);
}

struct TimeCase {
  const char* name;
  std::int64_t ms;
  const char* text;
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

// A whole second keeps its seconds and milliseconds: some uploaders drop them then.
const TimeCase kTimeCases[] = {
    {"Epoch", 0, "1970-01-01T00:00:00.000Z"},
    {"WholeSecond", 1797137700000, "2026-12-13T04:55:00.000Z"},
    {"Milliseconds", 1797137700123, "2026-12-13T04:55:00.123Z"},
    {"LeapDayLastMillisecond", 1709251199999, "2024-02-29T23:59:59.999Z"},
};

class IsoTimes : public testing::TestWithParam<TimeCase> {};

TEST_P(IsoTimes, AlwaysWithSecondsAndMilliseconds) {
  EXPECT_EQ(veskar1::IsoUtcMilliseconds(GetParam().ms), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Sids, IsoTimes, testing::ValuesIn(kTimeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Sids, FormEncodingLeavesNoFieldBreakable) {
  EXPECT_EQ(veskar1::FormEncode("a b&c=d+e%f\n\xC3\xA9~._-"),
            "a%20b%26c%3Dd%2Be%25f%0A%C3%A9~._-");
}

TEST(Sids, BodyOfOneFrame) {
  veskar1::Station station;
  station.callsign = "EA4XYZ/P";
  station.latitude = "-33.5";
  station.longitude = "8.95564";
  station.norad_id = 99999;
  SharedFrame frame{{0x82, 0xA0, 0xC0, 0x0F}, 1797137700000};
  EXPECT_EQ(veskar1::SidsBody(station, frame),
            "noradID=99999&source=EA4XYZ%2FP&timestamp=2026-12-13T04%3A55%3A00.000Z"
            "&frame=82A0C00F&locator=longLat&longitude=8.95564E&latitude=33.5S&version=" +
                std::string(veskar1::kVersion));
}

TEST(Sids, JudgesEverySatelliteFrameThatHasATime) {
  SharedFrame out;
  const std::string stamp = "2026-12-13 04:55:00.250 UTC";
  // Any frame type of the satellite: the network wants them all.
  const ByteVector beacon = SatelliteFrame(7);
  ASSERT_EQ(veskar1::JudgeFrame(beacon, stamp, out), veskar1::ShareVerdict::kShare);
  EXPECT_EQ(out.ax25, ByteVector(beacon.begin() + 1, beacon.end()));  // no KISS command byte
  EXPECT_EQ(out.time_ms, 1797137700250);
  EXPECT_EQ(veskar1::JudgeFrame(beacon, "", out), veskar1::ShareVerdict::kUntimed);
  EXPECT_EQ(veskar1::JudgeFrame(beacon, "no date UTC", out), veskar1::ShareVerdict::kUntimed);
  EXPECT_EQ(veskar1::JudgeFrame(tools::UiFrameContent("CQ", "EA4XYZ", 0, kInfo), stamp, out),
            veskar1::ShareVerdict::kNotOurs);
  const ByteVector short_frame(10, 0x40);
  EXPECT_EQ(veskar1::JudgeFrame(short_frame, stamp, out), veskar1::ShareVerdict::kNotOurs);
}

// ---------------------------------------------------------------------------------------------
// The outbox.

class OutboxTest : public testing::Test {
 protected:
  std::unique_ptr<Outbox> Open() {
    std::string error;
    auto box = Outbox::Open(dir_ / "outbox.sqlite", error);
    EXPECT_TRUE(box) << error;
    return box;
  }
  TempDir dir_;
  std::string error_;
};

TEST_F(OutboxTest, QueuesAFrameAndTimeOnceWhateverBecameOfIt) {
  const std::vector<SharedFrame> frames = {
      {{1, 2, 3}, 1000}, {{1, 2, 3}, 2000}, {{4, 5}, 1000}, {{1, 2, 3}, 1000}};
  auto box = Open();
  QueueCounts counts;
  ASSERT_TRUE(box->Queue(frames, counts, error_)) << error_;
  EXPECT_EQ(counts.queued, 3u);  // same bytes at another time is another reception
  EXPECT_EQ(counts.already_waiting, 1u);

  std::vector<veskar1::OutboxWaiting> waiting;
  ASSERT_TRUE(box->ClaimWaiting(10, waiting, error_));
  ASSERT_EQ(waiting.size(), 3u);
  EXPECT_EQ(waiting[0].frame.time_ms, 1000);  // oldest queued first
  EXPECT_EQ(waiting[1].frame.time_ms, 2000);
  ASSERT_TRUE(box->MarkShared(waiting[0].id, 5, error_)) << error_;
  ASSERT_TRUE(box->MarkRejected(waiting[1].id, 400, std::string(300, 'x'), 5, error_)) << error_;

  QueueCounts again;
  ASSERT_TRUE(box->Queue(frames, again, error_));
  EXPECT_EQ(again.queued, 0u);
  EXPECT_EQ(again.shared_before, 2u);
  EXPECT_EQ(again.rejected_before, 1u);
  EXPECT_EQ(again.already_waiting, 1u);
  EXPECT_EQ(box->WaitingCount(error_), 1);
}

TEST_F(OutboxTest, KeepsEverythingAcrossReopening) {
  {
    auto box = Open();
    QueueCounts counts;
    ASSERT_TRUE(box->Queue(std::vector<SharedFrame>{{{9}, 1}, {{8}, 2}}, counts, error_));
    std::vector<veskar1::OutboxWaiting> waiting;
    ASSERT_TRUE(box->ClaimWaiting(1, waiting, error_));
    ASSERT_TRUE(box->MarkShared(waiting[0].id, 5, error_));
  }
  auto box = Open();
  EXPECT_EQ(box->WaitingCount(error_), 1);
  QueueCounts counts;
  ASSERT_TRUE(box->Queue(std::vector<SharedFrame>{{{9}, 1}}, counts, error_));
  EXPECT_EQ(counts.shared_before, 1u);
}

// The outbox file as bad input: each is refused with a message naming it, and nothing is made
// beside whatever a link names.
struct OutboxFileCase {
  const char* name;
  std::function<void(const std::filesystem::path& outbox, const std::filesystem::path& elsewhere)>
      make;
  std::string error;  // after "PATH: "
};

void PrintTo(const OutboxFileCase& c, std::ostream* os) { *os << c.name; }

const OutboxFileCase kOutboxFiles[] = {
    {"NoDatabase",
     [](const auto& outbox, const auto&) { WriteFile(outbox, std::string(4096, 'g')); },
     "file is not a database"},
    {"LinkToADevice",
     [](const auto& outbox, const auto&) { std::filesystem::create_symlink("/dev/null", outbox); },
     "the outbox is a symbolic link; it must be a regular file (or not exist, to be made)"},
    {"LinkToAFileElsewhere",
     [](const auto& outbox, const auto& elsewhere) {
       WriteFile(elsewhere / "target.sqlite", std::string());
       std::filesystem::create_symlink(elsewhere / "target.sqlite", outbox);
     },
     "the outbox is a symbolic link; it must be a regular file (or not exist, to be made)"},
    {"LinkToNothing",
     [](const auto& outbox, const auto& elsewhere) {
       std::filesystem::create_symlink(elsewhere / "none.sqlite", outbox);
     },
     "the outbox is a symbolic link; it must be a regular file (or not exist, to be made)"},
    {"Folder",
     [](const auto& outbox, const auto&) { std::filesystem::create_directory(outbox); },
     "the outbox is a folder; it must be a regular file (or not exist, to be made)"},
    {"Fifo", [](const auto& outbox, const auto&) { ASSERT_EQ(mkfifo(outbox.c_str(), 0600), 0); },
     "the outbox is a FIFO; it must be a regular file (or not exist, to be made)"},
};

class OutboxFiles : public OutboxTest, public testing::WithParamInterface<OutboxFileCase> {};

TEST_P(OutboxFiles, AreRefusedByName) {
  const std::filesystem::path outbox = dir_ / "outbox.sqlite";
  TempDir elsewhere;
  GetParam().make(outbox, elsewhere.path());
  std::string error;
  EXPECT_FALSE(Outbox::Open(outbox, error));
  EXPECT_EQ(error, outbox.string() + ": " + GetParam().error);
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(elsewhere.path())) {
    if (entry.path().filename() != "target.sqlite") made.push_back(entry.path().filename());
  }
  EXPECT_EQ(made, std::vector<std::string>{});  // no log, journal or file the link names
}

INSTANTIATE_TEST_SUITE_P(Outbox, OutboxFiles, testing::ValuesIn(kOutboxFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// An outbox written before frames were claimed: its tables as they were then.
TEST_F(OutboxTest, OutboxOfTheFirstVersionIsBroughtUpToDateAndKeepsItsFrames) {
  const std::filesystem::path path = dir_ / "outbox.sqlite";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, R"sql(
      PRAGMA journal_mode=WAL;
      CREATE TABLE waiting (id INTEGER PRIMARY KEY, frame BLOB NOT NULL, time_ms INTEGER NOT NULL,
        queued_at_ms INTEGER NOT NULL, UNIQUE (frame, time_ms));
      CREATE TABLE shared (frame BLOB NOT NULL, time_ms INTEGER NOT NULL,
        shared_at_ms INTEGER NOT NULL, PRIMARY KEY (frame, time_ms)) WITHOUT ROWID;
      CREATE TABLE rejects (frame BLOB NOT NULL, time_ms INTEGER NOT NULL,
        status INTEGER NOT NULL, body BLOB NOT NULL, rejected_at_ms INTEGER NOT NULL,
        PRIMARY KEY (frame, time_ms)) WITHOUT ROWID;
      INSERT INTO waiting (frame, time_ms, queued_at_ms)
        VALUES (x'0102', 1000, 1), (x'03', 2000, 1);
      INSERT INTO shared VALUES (x'04', 3000, 2);
    )sql", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  auto box = Open();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->WaitingCount(error_), 2);
  QueueCounts counts;
  ASSERT_TRUE(box->Queue(std::vector<SharedFrame>{{{1, 2}, 1000}, {{4}, 3000}, {{5}, 4000}},
                         counts, error_))
      << error_;
  EXPECT_EQ(counts.already_waiting, 1u);
  EXPECT_EQ(counts.shared_before, 1u);
  EXPECT_EQ(counts.queued, 1u);
  std::vector<veskar1::OutboxWaiting> waiting;
  ASSERT_TRUE(box->ClaimWaiting(10, waiting, error_)) << error_;
  ASSERT_EQ(waiting.size(), 3u);
  EXPECT_EQ(waiting[0].frame.ax25, (ByteVector{1, 2}));
  box.reset();
  box = Open();  // opened again: nothing more to change
  ASSERT_TRUE(box);
  EXPECT_EQ(box->WaitingCount(error_), 3);
}

TEST_F(OutboxTest, RejectedFramesCanBePutBackToWaiting) {
  auto box = Open();
  QueueCounts counts;
  ASSERT_TRUE(box->Queue(std::vector<SharedFrame>{{{1}, 1}, {{2}, 2}}, counts, error_));
  std::vector<veskar1::OutboxWaiting> waiting;
  ASSERT_TRUE(box->ClaimWaiting(10, waiting, error_));
  for (const auto& w : waiting) ASSERT_TRUE(box->MarkRejected(w.id, 404, "", 5, error_));
  EXPECT_EQ(box->WaitingCount(error_), 0);
  std::uint64_t moved = 0;
  ASSERT_TRUE(box->RetryRejected(moved, error_)) << error_;
  EXPECT_EQ(moved, 2u);
  EXPECT_EQ(box->LastWaitingCount(), 2);
  QueueCounts again;
  ASSERT_TRUE(box->Queue(std::vector<SharedFrame>{{{1}, 1}}, again, error_));
  EXPECT_EQ(again.rejected_before, 0u);
  EXPECT_EQ(again.already_waiting, 1u);
}

// Claims: two senders on one outbox file never hold the same frame.
TEST_F(OutboxTest, TwoSendersNeverClaimTheSameFrame) {
  auto first = Open();
  auto second = Open();
  QueueCounts counts;
  std::vector<SharedFrame> frames;
  for (std::uint8_t i = 0; i < 5; ++i) frames.push_back({{i}, 1000 + i});
  ASSERT_TRUE(first->Queue(frames, counts, error_));
  std::vector<veskar1::OutboxWaiting> a, b;
  ASSERT_TRUE(first->ClaimWaiting(2, a, error_)) << error_;
  ASSERT_TRUE(second->ClaimWaiting(10, b, error_)) << error_;
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(a[1].frame.time_ms, 1001);
  EXPECT_EQ(b[0].frame.time_ms, 1002);
  ASSERT_TRUE(first->ClaimWaiting(2, a, error_));  // unanswered claims come again, no more
  EXPECT_EQ(a.size(), 2u);
  ASSERT_TRUE(first->ReleaseClaims(error_));
  ASSERT_TRUE(second->MarkShared(b[0].id, 5, error_));
  ASSERT_TRUE(second->ClaimWaiting(10, b, error_));
  EXPECT_EQ(b.size(), 4u);  // its two unanswered and the two given back
}

// The window's sender and its log queue open a new outbox at the same moment: none is told the
// file is locked while another makes it (a race that lost about one open in four).
TEST_F(OutboxTest, SeveralOpeningANewOutboxAtOnceAllGetIt) {
  constexpr int kRounds = 100;
  constexpr int kOpeners = 4;
  for (int round = 0; round < kRounds; ++round) {
    const std::filesystem::path path = dir_ / std::to_string(round) / "outbox.sqlite";
    std::filesystem::create_directory(path.parent_path());
    std::barrier start(kOpeners);
    std::vector<std::string> errors(kOpeners);
    std::vector<std::unique_ptr<Outbox>> boxes(kOpeners);
    std::vector<std::thread> openers;
    for (int i = 0; i < kOpeners; ++i) {
      openers.emplace_back([&, i] {
        start.arrive_and_wait();
        boxes[i] = Outbox::Open(path, errors[i]);
      });
    }
    for (std::thread& t : openers) t.join();
    for (int i = 0; i < kOpeners; ++i) {
      ASSERT_TRUE(boxes[i]) << "round " << round << ": " << errors[i];
    }
  }
}

// A sender killed with claims: the next claim of another run takes its frames over.
TEST_F(OutboxTest, ClaimsOfAKilledSenderAreTakenOver) {
  {
    auto box = Open();
    QueueCounts counts;
    ASSERT_TRUE(box->Queue(std::vector<SharedFrame>{{{1}, 1}, {{2}, 2}, {{3}, 3}}, counts, error_));
  }
  const pid_t child = fork();
  if (child == 0) {
    std::string error;
    auto box = Outbox::Open(dir_ / "outbox.sqlite", error);
    std::vector<veskar1::OutboxWaiting> claimed;
    const bool ok = box && box->ClaimWaiting(2, claimed, error) && claimed.size() == 2;
    raise(ok ? SIGKILL : SIGABRT);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child could not claim";
  auto box = Open();
  std::vector<veskar1::OutboxWaiting> waiting;
  ASSERT_TRUE(box->ClaimWaiting(10, waiting, error_)) << error_;
  EXPECT_EQ(waiting.size(), 3u);
  box.reset();
  // Every run's lock file is gone: the killed run's with its claims, this run's at its end.
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "outbox.sqlite-runs"));
}

// ---------------------------------------------------------------------------------------------
// Walking a log's frames with their timestamps.

struct Visited {
  std::vector<std::string> timestamps;
  std::vector<ByteVector> frames;
};

Visited Walk(const std::filesystem::path& path, veskar1::FrameVisit& visit) {
  Visited v;
  visit = veskar1::VisitLogFrames(path, [&v](Bytes frame, std::string_view timestamp) {
    v.frames.emplace_back(frame.begin(), frame.end());
    v.timestamps.emplace_back(timestamp);
  });
  return v;
}

TEST(FrameWalk, KissLogWithTextAndBinaryTimestamps) {
  TempDir dir;
  const ByteVector other = tools::UiFrameContent("CQ", "EA4XYZ", 0, kInfo);
  ByteVector log;
  tools::AppendKissFrame(log, SatelliteFrame());  // before any timestamp
  tools::AppendKissFrame(log, tools::TimestampTextContent("2026-12-13 04:55:00 UTC"));
  tools::AppendKissFrame(log, other);
  tools::AppendKissFrame(log, tools::BinaryTimestampContent(1797137700123));
  tools::AppendKissFrame(log, SatelliteFrame());
  WriteFile(dir / "log.kss", log);
  veskar1::FrameVisit visit;
  const Visited v = Walk(dir / "log.kss", visit);
  ASSERT_TRUE(visit.ok()) << visit.error;
  EXPECT_FALSE(visit.frame_dump);
  EXPECT_EQ(v.timestamps,
            (std::vector<std::string>{"", "\t2026-12-13 04:55:00 UTC",
                                      "2026-12-13 04:55:00.123 UTC"}));
  EXPECT_EQ(v.frames[1], other);  // every frame, the filter is the caller's
  EXPECT_EQ(visit.frames, 3u);
}

TEST(FrameWalk, FrameDumpLinesCarryTheirTimes) {
  TempDir dir;
  WriteFile(dir / "dump.txt",
            "2026-12-13 04:55:00|82A0\nnot a line\n2026-12-13T04:55:01.5Z|C0DB\n"
            "2026-12-13 04:55:02|ABC");  // odd digits, last line without its end
  veskar1::FrameVisit visit;
  const Visited v = Walk(dir / "dump.txt", visit);
  ASSERT_TRUE(visit.ok()) << visit.error;
  EXPECT_TRUE(visit.frame_dump);
  EXPECT_EQ(v.frames, (std::vector<ByteVector>{{0, 0x82, 0xA0}, {0, 0xC0, 0xDB}}));
  EXPECT_EQ(v.timestamps, (std::vector<std::string>{"2026-12-13 04:55:00.000 UTC",
                                                    "2026-12-13 04:55:01.500 UTC"}));
}

TEST(FrameWalk, MissingFileIsReportedByName) {
  veskar1::FrameVisit visit;
  Walk("/no/such/log.kss", visit);
  EXPECT_FALSE(visit.opened);
  EXPECT_EQ(visit.error, "/no/such/log.kss: cannot open: No such file or directory");
}

// A TNC's frames reach the sharer with their arrival time, as the receiver log records it.
TEST(LiveFrames, EachComesWithItsArrivalTime) {
  veskar1::RecordStore store;
  veskar1::LiveDecoder decoder(store, nullptr);
  std::vector<std::pair<ByteVector, std::string>> seen;
  decoder.ObserveFrames([&seen](Bytes frame, std::string_view timestamp) {
    seen.emplace_back(ByteVector(frame.begin(), frame.end()), std::string(timestamp));
  });
  ByteVector bytes;
  tools::AppendKissFrame(bytes, SatelliteFrame());
  tools::AppendKissFrame(bytes, tools::UiFrameContent("CQ", "EA4XYZ", 0, kInfo));
  decoder.Receive(bytes, 1797137700123, veskar1::SteadyTime{});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, SatelliteFrame());
  SharedFrame shared;
  ASSERT_EQ(veskar1::JudgeFrame(seen[0].first, seen[0].second, shared),
            veskar1::ShareVerdict::kShare);
  EXPECT_EQ(shared.time_ms, 1797137700123);
  EXPECT_EQ(seen[1].second, seen[0].second);
}

}  // namespace
