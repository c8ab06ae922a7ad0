// Sending the outbox to a SiDS server the test runs on 127.0.0.1: what each kind of answer, or
// its absence, does to a frame, the waits between tries, a stop, TLS with the station's CA, two
// senders on one outbox, and live sharing beside an outbox another program holds locked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "decoder/program.h"
#include "network/live_sharer.h"
#include "network/outbox.h"
#include "network/sharer.h"
#include "test_support.h"
#include "tools/http_stand_in.h"
#include "tools/kiss_log_writer.h"
#include "tools/outbox_lock.h"

namespace {

using namespace std::chrono_literals;
using veskar1::ShareEvent;
using veskar1::SharedFrame;
using veskar1::tools::HttpRequest;
using veskar1::tools::HttpStandIn;
using veskar1::tools::OutboxLock;
using veskar1::tools::ScriptedAnswer;
using veskar1::testing_support::TempDir;
using Action = ScriptedAnswer::Action;

ScriptedAnswer Status(int status, std::string body = {}, std::vector<std::string> headers = {}) {
  ScriptedAnswer a;
  a.status = status;
  a.body = std::move(body);
  a.headers = std::move(headers);
  return a;
}
ScriptedAnswer Reset() {
  ScriptedAnswer a;
  a.action = Action::kReset;
  return a;
}
ScriptedAnswer CutBody() {
  ScriptedAnswer a = Status(201, std::string(100, 'x'));
  a.action = Action::kCutBody;
  return a;
}
ScriptedAnswer Slow(std::chrono::milliseconds delay) {
  ScriptedAnswer a = Status(201);
  a.delay = delay;
  return a;
}

veskar1::ShareTiming QuickTiming() {
  veskar1::ShareTiming t;
  t.http.connect = 1000ms;
  t.http.request = 2000ms;
  t.first_backoff = 10ms;
  t.max_backoff = 40ms;
  return t;
}

veskar1::Station TestStation(const std::string& url) {
  veskar1::Station s;
  s.callsign = "EA4XYZ";
  s.latitude = "40.4";
  s.longitude = "-3.7";
  s.norad_id = 99999;
  s.sids_url = url;
  return s;
}

std::vector<SharedFrame> Frames(int n) {
  std::vector<SharedFrame> frames;
  for (int i = 0; i < n; ++i) {
    frames.push_back({{0x82, 0xA0, static_cast<std::uint8_t>(i)}, 1797137700000 + i * 1000});
  }
  return frames;
}

// A sending run against a scripted server.
class ShareRunTest : public testing::Test {
 protected:
  void Queue(int frames) {
    std::string error;
    outbox_ = veskar1::Outbox::Open(dir_ / "outbox.sqlite", error);
    ASSERT_TRUE(outbox_) << error;
    veskar1::QueueCounts counts;
    ASSERT_TRUE(outbox_->Queue(Frames(frames), counts, error)) << error;
  }
  veskar1::ShareRun Send(const std::string& url, veskar1::ShareTiming timing = QuickTiming(),
                         std::string ca_file = {}) {
    veskar1::Station station = TestStation(url);
    station.ca_file = std::move(ca_file);
    veskar1::Sharer sharer(*outbox_, station, timing, &stop_);
    return sharer.SendWaiting([this](const ShareEvent& e) {
      events_.push_back(e);
      if (stop_after_events_ > 0 && static_cast<int>(events_.size()) >= stop_after_events_) {
        stop_ = true;
      }
    });
  }
  std::int64_t Waiting() {
    std::string error;
    return outbox_->WaitingCount(error).value_or(-1);
  }

  TempDir dir_;
  std::unique_ptr<veskar1::Outbox> outbox_;
  std::atomic<bool> stop_{false};
  std::vector<ShareEvent> events_;
  int stop_after_events_ = 0;
};

// The answers in order; the last one repeats.
HttpStandIn::Script InOrder(std::vector<ScriptedAnswer> answers) {
  return [answers](const HttpRequest&, int n) {
    return answers[std::min<std::size_t>(static_cast<std::size_t>(n), answers.size()) - 1];
  };
}

struct AnswerCase {
  const char* name;
  int frames;
  HttpStandIn::Script script;
  std::uint64_t shared, rejected;
  int requests;
  std::int64_t waiting = 0;  // after the run
  long halted = 0;           // the status that stopped the run
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// The server's answers as bad input: only an answer that judges the frame itself rejects it; an
// answer that blames the address or the station stops the run and keeps every frame waiting.
const AnswerCase kAnswerCases[] = {
    {"AllCreated", 3, InOrder({Status(201)}), 3, 0, 3},
    {"AnyTwoHundredCounts", 1, InOrder({Status(200)}), 1, 0, 1},
    {"ServerErrorsThenCreated", 1, InOrder({Status(500), Status(503), Status(201)}), 1, 0, 3},
    {"RequestTimeoutRetried", 1, InOrder({Status(408), Status(201)}), 1, 0, 2},
    {"TooManyRequestsRetried", 1, InOrder({Status(429), Status(201)}), 1, 0, 2},
    {"OneFrameRefused", 3,
     [](const HttpRequest&, int n) {
       return n == 2 ? Status(400, "{\"frame\": [\"bad\"]}") : Status(201);
     },
     2, 1, 3},
    {"TooLargeIsARefusal", 2, InOrder({Status(413)}), 0, 2, 2},
    {"UnprocessableIsARefusal", 2, InOrder({Status(422)}), 0, 2, 2},
    {"RedirectIsNotFollowedAndStopsTheRun", 3,
     InOrder({Status(301, "", {"Location: http://127.0.0.2/"})}), 0, 0, 1, 3, 301},
    {"RedirectToAnotherPortStopsTheRun", 3,
     InOrder({Status(307, "", {"Location: http://127.0.0.1:1/api/telemetry/"})}), 0, 0, 1, 3,
     307},
    {"NotFoundStopsTheRun", 3, InOrder({Status(404)}), 0, 0, 1, 3, 404},
    {"UnauthorizedStopsTheRun", 2, InOrder({Status(401)}), 0, 0, 1, 2, 401},
    {"ForbiddenStopsTheRun", 2, InOrder({Status(403)}), 0, 0, 1, 2, 403},
    {"MethodNotAllowedStopsTheRun", 2, InOrder({Status(405)}), 0, 0, 1, 2, 405},
    {"GoneStopsTheRun", 2, InOrder({Status(410)}), 0, 0, 1, 2, 410},
    {"AnotherClientErrorStopsTheRun", 2, InOrder({Status(409)}), 0, 0, 1, 2, 409},
    {"MovedAfterAFrameKeepsTheRest", 3, InOrder({Status(201), Status(404)}), 1, 0, 2, 2, 404},
    {"ResetInTheMiddle", 1, InOrder({Reset(), Status(201)}), 1, 0, 2},
    {"AnswerCutOff", 1, InOrder({CutBody(), Status(201)}), 1, 0, 2},
};

class Answers : public ShareRunTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(Answers, DecideEachFramesFate) {
  const AnswerCase& c = GetParam();
  HttpStandIn server(c.script);
  Queue(c.frames);
  const veskar1::ShareRun run = Send(server.Url("/api/telemetry/"));
  EXPECT_EQ(run.error, "");
  EXPECT_FALSE(run.stopped);
  EXPECT_EQ(run.shared, c.shared);
  EXPECT_EQ(run.rejected, c.rejected);
  EXPECT_EQ(run.halted_status, c.halted);
  EXPECT_EQ(Waiting(), c.waiting);
  EXPECT_EQ(static_cast<int>(server.Requests().size()), c.requests);
  if (c.halted != 0) {
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back().kind, ShareEvent::Kind::kHalted);
    EXPECT_EQ(events_.back().status, c.halted);
  }
}

INSTANTIATE_TEST_SUITE_P(Share, Answers, testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AddressFault, NamesTheStatusAndTheSettingButNoPassword) {
  EXPECT_EQ(veskar1::AddressFaultText(404, "https://db.example/api/telemetry/"),
            "HTTP 404 (not found) from SIDS_URL https://db.example/api/telemetry/: no telemetry "
            "service at this address; check the SIDS_URL setting");
  EXPECT_EQ(veskar1::AddressFaultText(301, "http://station:s3cret@db.example:8080/t/"),
            "HTTP 301 (moved permanently) from SIDS_URL http://...@db.example:8080/t/: the "
            "server sends the frames elsewhere, and redirects are not followed; check the "
            "SIDS_URL setting");
  EXPECT_EQ(veskar1::AddressFaultText(418, "http://a/"),
            "HTTP 418 from SIDS_URL http://a/: an answer that does not blame the frame; check "
            "the SIDS_URL setting");
}

// The wait before the next try of a failing server, with the timing sending uses: never under
// 1 s (Retry-After: 0 hammered the server with ten thousand requests a second) and never over
// 5 minutes however many digits Retry-After has.
struct WaitCase {
  const char* name;
  std::vector<std::string> headers;
  std::chrono::milliseconds wait;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

const WaitCase kWaitCases[] = {
    {"NoRetryAfterWaitsTheFirstStep", {}, 1000ms},
    {"RetryAfterTwoSeconds", {"Retry-After: 2"}, 2000ms},
    {"RetryAfterZeroWaitsTheLeast", {"Retry-After: 0"}, 1000ms},
    {"RetryAfterAnHourIsCapped", {"Retry-After: 3600"}, 300'000ms},
    {"RetryAfterTenToTheTenIsCapped", {"Retry-After: 10000000000"}, 300'000ms},
    {"RetryAfterNegativeIsIgnored", {"Retry-After: -5"}, 1000ms},
    {"RetryAfterWithAFractionIsIgnored", {"Retry-After: 1.5"}, 1000ms},
    {"RetryAfterADateIsIgnored", {"Retry-After: Wed, 21 Oct 2026 07:28:00 GMT"}, 1000ms},
};

class Waits : public ShareRunTest, public testing::WithParamInterface<WaitCase> {};

TEST_P(Waits, StayWithinTheLeastAndTheLongest) {
  HttpStandIn server(InOrder({Status(503, "", GetParam().headers)}));
  Queue(1);
  stop_after_events_ = 1;  // the wait is told before it starts: no need to sit it out
  veskar1::ShareTiming timing;
  timing.http = QuickTiming().http;
  const veskar1::ShareRun run = Send(server.Url("/"), timing);
  EXPECT_TRUE(run.stopped);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].kind, ShareEvent::Kind::kRetrying);
  EXPECT_EQ(events_[0].wait, GetParam().wait);
}

INSTANTIATE_TEST_SUITE_P(Share, Waits, testing::ValuesIn(kWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A failure is worth telling when it is not the last try's; the end of failures is told once.
TEST_F(ShareRunTest, ChangesOfTheServersStateAreMarked) {
  // libcurl tries a request once more on a fresh connection when a kept-alive one is reset, so
  // two resets make one try without an answer.
  HttpStandIn server(InOrder({Status(503), Status(503), Reset(), Reset(), Status(503),
                              Status(503), Status(201), Status(201)}));
  Queue(2);
  ASSERT_EQ(Send(server.Url("/")).shared, 2u);
  std::vector<std::string> seen;
  for (const ShareEvent& e : events_) {
    switch (e.kind) {
      case ShareEvent::Kind::kRetrying:
        seen.push_back(std::to_string(e.status) + (e.changed ? " changed" : " again"));
        break;
      case ShareEvent::Kind::kAnswering:
        seen.push_back("answering");
        break;
      case ShareEvent::Kind::kShared:
        seen.push_back("shared");
        break;
      default:
        seen.push_back("other");
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"503 changed", "503 again", "0 changed",
                                            "503 changed", "503 again", "answering", "shared",
                                            "shared"}));
}

TEST_F(ShareRunTest, OneConnectionCarriesTheFramesAndTheFormIsRight) {
  HttpStandIn server(InOrder({Status(201)}));
  Queue(5);
  ASSERT_EQ(Send(server.Url("/api/telemetry/")).shared, 5u);
  EXPECT_EQ(server.Connections(), 1);
  const HttpRequest first = server.Requests().at(0);
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.target, "/api/telemetry/");
  EXPECT_EQ(first.headers.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(first.body,
            "noradID=99999&source=EA4XYZ&timestamp=2026-12-13T04%3A55%3A00.000Z&frame=82A000"
            "&locator=longLat&longitude=3.7W&latitude=40.4N&version=" +
                std::string(veskar1::kVersion));
}

TEST_F(ShareRunTest, RefusalKeepsTheFirst200BytesOfTheAnswer) {
  HttpStandIn server(InOrder({Status(422, std::string(150, 'a') + std::string(150, 'b'))}));
  Queue(1);
  ASSERT_EQ(Send(server.Url("/")).rejected, 1u);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].kind, ShareEvent::Kind::kRejected);
  EXPECT_EQ(events_[0].status, 422);
  EXPECT_EQ(events_[0].body, std::string(150, 'a') + std::string(50, 'b'));
}

TEST_F(ShareRunTest, WaitsDoubleUpToTheMostAndRestartAfterASuccess) {
  HttpStandIn server(InOrder({Status(500), Status(500), Status(500), Status(500), Status(201),
                              Status(502), Status(201)}));
  Queue(2);
  ASSERT_EQ(Send(server.Url("/")).shared, 2u);
  std::vector<long> waits;
  for (const ShareEvent& e : events_) {
    if (e.kind == ShareEvent::Kind::kRetrying) waits.push_back(e.wait.count());
  }
  EXPECT_EQ(waits, (std::vector<long>{10, 20, 40, 40, 10}));
}

TEST_F(ShareRunTest, RetryAfterIsHonoured) {
  HttpStandIn server(InOrder({Status(429, "", {"Retry-After: 1"}), Status(201)}));
  Queue(1);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Send(server.Url("/")).shared, 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
  ASSERT_GE(events_.size(), 1u);
  EXPECT_EQ(events_[0].status, 429);
  EXPECT_EQ(events_[0].wait, 1000ms);
}

TEST_F(ShareRunTest, ServerSlowerThanTheTimeOutIsTriedAgain) {
  HttpStandIn server(InOrder({Slow(1500ms), Status(201)}));
  Queue(1);
  veskar1::ShareTiming timing = QuickTiming();
  timing.http.request = 300ms;
  ASSERT_EQ(Send(server.Url("/"), timing).shared, 1u);
  ASSERT_GE(events_.size(), 1u);
  EXPECT_EQ(events_[0].kind, ShareEvent::Kind::kRetrying);
  EXPECT_NE(events_[0].reason.find("timed out"), std::string::npos) << events_[0].reason;
}

TEST_F(ShareRunTest, RefusedConnectionKeepsTheFramesWaiting) {
  const int port = veskar1::tools::UnusedLoopbackPort();
  Queue(2);
  stop_after_events_ = 3;
  const veskar1::ShareRun run = Send("http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_TRUE(run.stopped);
  EXPECT_EQ(run.shared, 0u);
  EXPECT_EQ(Waiting(), 2);
  ASSERT_EQ(events_.size(), 3u);
  EXPECT_EQ(events_[0].status, 0);
  EXPECT_NE(events_[0].reason.find("onnect"), std::string::npos) << events_[0].reason;
}

TEST_F(ShareRunTest, StopEndsALongWaitPromptly) {
  HttpStandIn server(InOrder({Status(503)}));
  Queue(1);
  veskar1::ShareTiming timing = QuickTiming();
  timing.first_backoff = 60s;
  std::thread stopper([this] {
    std::this_thread::sleep_for(300ms);
    stop_ = true;
  });
  const auto start = std::chrono::steady_clock::now();
  const veskar1::ShareRun run = Send(server.Url("/"), timing);
  stopper.join();
  EXPECT_TRUE(run.stopped);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // not the minute of the wait
  EXPECT_EQ(Waiting(), 1);
}

// TLS: the station's own server with a certificate from a CA made for the test.
class TlsShare : public ShareRunTest {
 protected:
  void SetUp() override {
    if (!veskar1::tools::MakeTestCertificates(certs_.path().string())) {
      GTEST_SKIP() << "the openssl command could not make a test CA";
    }
  }
  TempDir certs_;
};

TEST_F(TlsShare, TrustsTheCaTheStationNamesAndNothingElse) {
  HttpStandIn server(InOrder({Status(201)}), (certs_ / "server.pem").string(),
                     (certs_ / "server.key").string());
  Queue(2);
  stop_after_events_ = 2;
  const veskar1::ShareRun refused = Send(server.Url("/"));  // the system's CAs only
  EXPECT_TRUE(refused.stopped);
  EXPECT_EQ(refused.shared, 0u);
  ASSERT_FALSE(events_.empty());
  EXPECT_NE(events_[0].reason.find("certificate"), std::string::npos) << events_[0].reason;
  EXPECT_EQ(server.Requests().size(), 0u);

  stop_ = false;
  stop_after_events_ = 0;
  events_.clear();
  const veskar1::ShareRun run = Send(server.Url("/"), QuickTiming(), (certs_ / "ca.pem").string());
  EXPECT_EQ(run.shared, 2u) << (events_.empty() ? "" : events_[0].reason);
  EXPECT_EQ(Waiting(), 0);
}

TEST_F(ShareRunTest, UnreadableCaFileIsSaidBeforeSending) {
  Queue(1);
  const veskar1::ShareRun run = Send("https://127.0.0.1:1/", QuickTiming(), "/no/such/ca.pem");
  EXPECT_EQ(run.error, "SIDS_CA_FILE /no/such/ca.pem: cannot read");
  EXPECT_EQ(Waiting(), 1);
}

// Two senders on one outbox (two batch runs, or a run beside the window), each with its own
// connection to the file, against a server that counts what it receives: every frame once.
TEST(TwoSenders, SendEachFrameExactlyOnce) {
  constexpr int kFrames = 1500;  // several claims each
  HttpStandIn server(InOrder({Status(201)}));
  TempDir dir;
  {
    std::string error;
    auto outbox = veskar1::Outbox::Open(dir / "outbox.sqlite", error);
    ASSERT_TRUE(outbox) << error;
    veskar1::QueueCounts counts;
    ASSERT_TRUE(outbox->Queue(Frames(kFrames), counts, error)) << error;
  }
  std::atomic<int> ready{0};
  veskar1::ShareRun runs[2];
  std::string errors[2];
  auto send = [&](int i) {
    auto outbox = veskar1::Outbox::Open(dir / "outbox.sqlite", errors[i]);
    if (!outbox) return;
    veskar1::Sharer sharer(*outbox, TestStation(server.Url("/")), QuickTiming(), nullptr);
    ++ready;
    while (ready < 2) std::this_thread::yield();  // both start together
    runs[i] = sharer.SendWaiting(nullptr);
  };
  std::thread first(send, 0), second(send, 1);
  first.join();
  second.join();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(runs[i].error + errors[i], "") << i;
  EXPECT_EQ(runs[0].shared + runs[1].shared, static_cast<std::uint64_t>(kFrames));
  std::map<std::string, int> received;  // body -> times
  for (const HttpRequest& r : server.Requests()) ++received[r.body];
  EXPECT_EQ(received.size(), static_cast<std::size_t>(kFrames));
  int twice = 0;
  for (const auto& [body, times] : received) twice += times > 1;
  EXPECT_EQ(twice, 0);
  std::string error;
  EXPECT_EQ(veskar1::Outbox::Open(dir / "outbox.sqlite", error)->WaitingCount(error), 0);
}

veskar1::tools::ByteVector SatelliteFrame(int n, std::size_t info_bytes = 4) {
  std::vector<std::uint8_t> info(info_bytes, 0x55);
  for (int b = 0; b < 4; ++b) info[b] = static_cast<std::uint8_t>(n >> (8 * b));
  return veskar1::tools::UiFrameContent("CQ", "VESK0", 1, info);
}

constexpr const char* kStamp = "2026-12-13 04:55:00.250 UTC";

class LiveSharing : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    outbox_ = veskar1::Outbox::Open(dir_ / "outbox.sqlite", error);
    ASSERT_TRUE(outbox_) << error;
  }
  std::unique_ptr<veskar1::LiveSharer> Sharer(const std::string& url) {
    veskar1::LiveSharer::Callbacks callbacks;
    callbacks.problem = [this](const std::string& problem) {
      std::lock_guard lock(mutex_);
      problems_.push_back(problem);
    };
    return std::make_unique<veskar1::LiveSharer>(*outbox_, TestStation(url), QuickTiming(),
                                                 callbacks);
  }
  std::vector<std::string> Problems() {
    std::lock_guard lock(mutex_);
    return problems_;
  }

  TempDir dir_;
  std::unique_ptr<veskar1::Outbox> outbox_;
  std::mutex mutex_;
  std::vector<std::string> problems_;
};

void WaitFor(const std::function<bool()>& done, std::chrono::milliseconds most = 20s) {
  const auto end = std::chrono::steady_clock::now() + most;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
}

// Frames received while another program holds the outbox: the source hands them on without
// waiting (they were offered before the lock was let go, which an outbox written from the
// source's thread cannot do) and every one is shared once the outbox is free.
TEST_F(LiveSharing, ALockedOutboxNeitherHoldsTheSourceNorLosesAFrame) {
  constexpr int kFrames = 50;
  HttpStandIn server(InOrder({Status(201)}));
  auto sharer = Sharer(server.Url("/"));
  sharer->Start();
  OutboxLock lock(dir_ / "outbox.sqlite", 12s);  // longer than the outbox's busy time-out
  ASSERT_TRUE(lock.Ok());
  for (int i = 0; i < kFrames; ++i) sharer->OnFrame(SatelliteFrame(i), kStamp);
  const bool offered_while_locked = !lock.Released();
  lock.Release();
  EXPECT_TRUE(offered_while_locked);
  WaitFor([&] { return server.Requests().size() >= kFrames && outbox_->LastWaitingCount() == 0; });
  sharer->Stop();
  EXPECT_EQ(sharer->Shared(), static_cast<std::uint64_t>(kFrames));
  EXPECT_EQ(sharer->NotQueued(), 0u);
  EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(kFrames));
}

// The memory queue is bounded: past it, frames are counted and said, as are those still in it
// when the stop comes and the outbox is still locked.
TEST_F(LiveSharing, FramesThatCannotBeQueuedAreCountedAndSaid) {
  constexpr std::size_t kInfo = 60'000;
  // 72 MB: past the memory queue's 32 MB even when the queueing thread, held by the lock, took
  // the whole queue as its batch before the rest came (at most 32 MB more).
  constexpr int kFrames = 1200;
  HttpStandIn server(InOrder({Status(201)}));
  auto sharer = Sharer(server.Url("/"));
  sharer->Start();
  OutboxLock lock(dir_ / "outbox.sqlite", 60s);
  ASSERT_TRUE(lock.Ok());
  for (int i = 0; i < kFrames; ++i) sharer->OnFrame(SatelliteFrame(i, kInfo), kStamp);
  const std::uint64_t refused = sharer->NotQueued();
  EXPECT_GT(refused, 0u);
  EXPECT_LT(refused, static_cast<std::uint64_t>(kFrames));
  sharer->Stop();  // the outbox still locked
  EXPECT_EQ(sharer->NotQueued(), static_cast<std::uint64_t>(kFrames));
  const std::vector<std::string> problems = Problems();
  const std::string path = (dir_ / "outbox.sqlite").string();
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(std::count_if(problems.begin(), problems.end(),
                          [&](const std::string& p) {
                            return p == path +
                                            ": the outbox is behind: frames are not queued for "
                                            "sharing while 32 MB of them wait in memory; the "
                                            "receiver log keeps them, to be shared from it";
                          }),
            1);
  EXPECT_EQ(problems.back(), std::to_string(kFrames - refused) +
                                 " frames not queued for sharing at the end: " + path +
                                 ": database is locked; the receiver log keeps them, to be "
                                 "shared from it");
  EXPECT_EQ(server.Requests().size(), 0u);
}

}  // namespace
