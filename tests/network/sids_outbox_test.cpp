// What is shared and how it is written, the outbox's promises, and the frame walk over logs and
// frame dumps that feeds it.
#include <gtest/gtest.h>

#include <string>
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
  ASSERT_TRUE(box->NextWaiting(10, waiting, error_));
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
    ASSERT_TRUE(box->NextWaiting(1, waiting, error_));
    ASSERT_TRUE(box->MarkShared(waiting[0].id, 5, error_));
  }
  auto box = Open();
  EXPECT_EQ(box->WaitingCount(error_), 1);
  QueueCounts counts;
  ASSERT_TRUE(box->Queue(std::vector<SharedFrame>{{{9}, 1}}, counts, error_));
  EXPECT_EQ(counts.shared_before, 1u);
}

TEST_F(OutboxTest, RefusesAFileThatIsNoDatabase) {
  WriteFile(dir_ / "outbox.sqlite", std::string(4096, 'g'));
  std::string error;
  EXPECT_FALSE(Outbox::Open(dir_ / "outbox.sqlite", error));
  EXPECT_EQ(error, (dir_ / "outbox.sqlite").string() + ": file is not a database");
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
