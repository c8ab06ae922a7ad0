// The logs' frames into the outbox (QueueLogs, which the batch tool and the window share), the
// live sharer over an outbox of its own, and an answer the HTTP client fails to keep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "network/http_client.h"
#include "network/live_sharer.h"
#include "network/log_queue.h"
#include "network/outbox.h"
#include "test_support.h"
#include "tools/http_stand_in.h"
#include "tools/kiss_log_writer.h"
#include "tools/outbox_lock.h"

namespace {

using namespace std::chrono_literals;
using veskar1::LogQueueFile;
using veskar1::LogQueueRun;
using veskar1::Outbox;
using veskar1::testing_support::ByteVector;
using veskar1::testing_support::TempDir;
using veskar1::testing_support::WriteFile;
namespace fs = std::filesystem;
namespace tools = veskar1::tools;

constexpr std::int64_t kFirstMs = 1797137700000;

// A KISS log of `timed` satellite frames a second apart, after `untimed` ones with no time yet.
ByteVector Log(int timed, int untimed = 0, std::size_t info_bytes = 4) {
  ByteVector log;
  std::vector<std::uint8_t> info(info_bytes, 0x55);
  for (int i = 0; i < untimed; ++i) {
    tools::AppendKissFrame(log, tools::UiFrameContent("CQ", "VESK0", 1, info));
  }
  for (int i = 0; i < timed; ++i) {
    tools::AppendKissFrame(log, tools::BinaryTimestampContent(kFirstMs + i * 1000));
    tools::AppendKissFrame(log, tools::UiFrameContent("CQ", "VESK0", 1, info));
  }
  return log;
}

class LogQueue : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    outbox_ = Outbox::Open(dir_ / "outbox.sqlite", error);
    ASSERT_TRUE(outbox_) << error;
  }
  LogQueueRun Queue(const std::vector<fs::path>& paths, const std::atomic<bool>* stop = nullptr,
                    std::function<void(const veskar1::QueueCounts&)> batch = {}) {
    files_.clear();
    return veskar1::QueueLogs(paths, *outbox_, stop,
                              {[this](const LogQueueFile& f) { files_.push_back(f); }, batch});
  }
  std::int64_t Waiting() {
    std::string error;
    return outbox_->WaitingCount(error).value_or(-1);
  }

  TempDir dir_;
  std::unique_ptr<Outbox> outbox_;
  std::vector<LogQueueFile> files_;
};

// Every kind of log: each is read to its end or said, and the next log is read after one that
// cannot be.
struct LogCase {
  const char* name;
  ByteVector bytes;  // empty with missing: no file
  bool missing;
  std::uint64_t frames, untimed;
  const char* error;  // what the note says, after the path; empty when read whole
};

ByteVector Truncated() {
  ByteVector log = Log(3);
  log.resize(log.size() - 3);  // the last frame cut short
  return log;
}

ByteVector Garbage() {
  ByteVector bytes(64 * 1024);
  std::uint32_t x = 12345;
  for (auto& b : bytes) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 24);
  return bytes;
}

const LogCase kLogCases[] = {
    {"frames_timed_and_untimed", Log(3, 2), false, 3, 2, ""},
    {"missing", {}, true, 0, 0, ": cannot open: No such file or directory"},
    {"empty", {}, false, 0, 0, ""},
    {"garbage", Garbage(), false, 0, 0, ""},
    {"truncated", Truncated(), false, 2, 0, ""},
    {"a_frame_of_a_megabyte", Log(1, 0, 1 << 20), false, 1, 0, ""},
};

class LogCases : public LogQueue, public testing::WithParamInterface<LogCase> {};

TEST_P(LogCases, AreQueuedOrSaidAndTheNextLogIsRead) {
  const LogCase& c = GetParam();
  const fs::path log = dir_ / "log.kss";
  if (!c.missing) WriteFile(log, c.bytes);
  const fs::path after = dir_ / "after.kss";
  WriteFile(after, Log(1));
  const LogQueueRun run = Queue({log, after});
  ASSERT_EQ(files_.size(), 2u);
  EXPECT_EQ(files_[0].opened, !c.missing);
  EXPECT_EQ(files_[0].frames, c.frames);
  EXPECT_EQ(files_[0].untimed, c.untimed);
  const std::string error = *c.error == '\0' ? "" : log.string() + c.error;
  EXPECT_EQ(files_[0].error, error);
  EXPECT_EQ(run.error, error);
  EXPECT_TRUE(run.outbox_error.empty());
  EXPECT_EQ(files_[1].frames, 1u);  // the first frame of `after` may be one of `log`'s
  EXPECT_EQ(run.counts.queued + run.counts.already_waiting, c.frames + 1);
  EXPECT_EQ(Waiting(), static_cast<std::int64_t>(run.counts.queued));
}

INSTANTIATE_TEST_SUITE_P(Queue, LogCases, testing::ValuesIn(kLogCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The outbox refuses a batch (another program holds it past the wait): the run ends there and
// says why, rather than reading on as if the frames were queued.
TEST_F(LogQueue, ARefusedBatchEndsTheRunAndIsSaid) {
  WriteFile(dir_ / "a.kss", Log(3));
  WriteFile(dir_ / "b.kss", Log(3));
  tools::OutboxLock lock(dir_ / "outbox.sqlite", 30s);
  ASSERT_TRUE(lock.Ok());
  const std::atomic<bool> cancelled{true};  // the outbox's short wait for the lock
  outbox_->SetCancel(&cancelled);
  const LogQueueRun run = Queue({dir_ / "a.kss", dir_ / "b.kss"});
  lock.Release();
  EXPECT_EQ(run.outbox_error, (dir_ / "outbox.sqlite").string() + ": database is locked");
  EXPECT_EQ(run.error, run.outbox_error);
  EXPECT_EQ(run.counts.queued, 0u);
  EXPECT_EQ(files_.size(), 1u);  // b.kss is not read
  outbox_->SetCancel(nullptr);
  EXPECT_EQ(Waiting(), 0);
}

// A stop ends a big log's queueing after the batch being read, keeps what was queued, and the
// next run queues the rest: nothing lost, nothing twice.
TEST_F(LogQueue, AStopEndsABigLogAndTheNextRunQueuesTheRest) {
  constexpr int kFrames = 5 * static_cast<int>(veskar1::kLogQueueBatch);
  WriteFile(dir_ / "big.kss", Log(kFrames, 0, 80));  // some 2 MB: two blocks and more
  std::atomic<bool> stop{false};
  const LogQueueRun stopped =
      Queue({dir_ / "big.kss"}, &stop, [&stop](const veskar1::QueueCounts&) { stop = true; });
  EXPECT_TRUE(stopped.stopped);
  EXPECT_TRUE(stopped.error.empty()) << stopped.error;
  EXPECT_GE(stopped.counts.queued, veskar1::kLogQueueBatch);
  EXPECT_LT(stopped.counts.queued, static_cast<std::uint64_t>(kFrames));
  const LogQueueRun rest = Queue({dir_ / "big.kss"});
  EXPECT_TRUE(rest.ok()) << rest.error;
  EXPECT_EQ(rest.counts.already_waiting, stopped.counts.queued);
  EXPECT_EQ(rest.counts.queued + stopped.counts.queued, static_cast<std::uint64_t>(kFrames));
  EXPECT_EQ(Waiting(), kFrames);
}

// The live sharer over an outbox of its own that cannot be opened: it says why, counts what it is
// offered as not queued, and stops at once.
TEST(LiveSharerOwnOutbox, ThatCannotBeOpenedIsSaidAndCounted) {
  TempDir dir;
  fs::create_directory(dir / "outbox.sqlite");  // a folder where the file should be
  std::vector<std::string> problems;
  std::mutex mutex;
  veskar1::LiveSharer::Callbacks callbacks;
  callbacks.problem = [&](const std::string& p) {
    std::lock_guard lock(mutex);
    problems.push_back(p);
  };
  veskar1::Station station;
  station.sids_url = "http://127.0.0.1:1/";
  veskar1::LiveSharer sharer(dir / "outbox.sqlite", station, {}, callbacks);
  sharer.Start();
  // The frame comes after the failure was said and the queueing thread has given up: it is
  // still counted as not queued.
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard lock(mutex);
      if (!problems.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::uint8_t info[] = {1, 2, 3, 4};
  sharer.OnFrame(tools::UiFrameContent("CQ", "VESK0", 1, info), "2026-12-13 04:55:00.250 UTC");
  sharer.Stop();
  EXPECT_EQ(sharer.NotQueued(), 1u);
  EXPECT_EQ(sharer.Tally().waiting, -1);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("the outbox is a folder"), std::string::npos) << problems[0];
}

// A piece of an answer that cannot be kept (out of memory in a libcurl callback) ends the
// transfer with an error said, instead of an exception thrown through C; the client stays usable.
struct PieceCase {
  const char* name;
  const char* failing;  // the piece whose keeping fails holds this
};
const PieceCase kPieces[] = {
    {"status_line", "HTTP/1.1"},
    {"link_header", "Link:"},
    {"body", "[1,2,3]"},
};

class FailingPieces : public testing::TestWithParam<PieceCase> {};

TEST_P(FailingPieces, EndTheTransferWithAnError) {
  tools::HttpStandIn server([](const tools::HttpRequest&, int) {
    tools::ScriptedAnswer a;
    a.status = 200;
    a.headers = {"Link: <http://127.0.0.1/?page=2>; rel=\"next\""};
    a.body = "[1,2,3]";
    return a;
  });
  veskar1::HttpClient client({}, "", nullptr);
  client.SetPieceHookForTests([failing = std::string(GetParam().failing)](std::string_view piece) {
    if (piece.find(failing) != std::string_view::npos) throw std::bad_alloc();
  });
  const veskar1::HttpAnswer failed = client.Get(server.Url("/"), {}, 1 << 20);
  EXPECT_EQ(failed.transport_error, "out of memory while reading the answer");
  EXPECT_EQ(failed.status, 0);
  EXPECT_FALSE(failed.Answered());
  client.SetPieceHookForTests({});
  const veskar1::HttpAnswer answered = client.Get(server.Url("/"), {}, 1 << 20);
  EXPECT_EQ(answered.status, 200);
  EXPECT_EQ(answered.body, "[1,2,3]");
}

INSTANTIATE_TEST_SUITE_P(Http, FailingPieces, testing::ValuesIn(kPieces),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
