// Sending the outbox to a SiDS server the test runs on 127.0.0.1: what each kind of answer, or
// its absence, does to a frame, the waits between tries, a stop, and TLS with the station's CA.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "decoder/program.h"
#include "tools/http_stand_in.h"
#include "network/outbox.h"
#include "network/sharer.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using veskar1::ShareEvent;
using veskar1::SharedFrame;
using veskar1::tools::HttpRequest;
using veskar1::tools::HttpStandIn;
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
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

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
    {"UnauthorizedIsARefusal", 2, InOrder({Status(403)}), 0, 2, 2},
    {"RedirectIsNotFollowed", 1, InOrder({Status(301, "", {"Location: http://127.0.0.2/"})}), 0,
     1, 1},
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
  EXPECT_EQ(Waiting(), 0);
  EXPECT_EQ(static_cast<int>(server.Requests().size()), c.requests);
}

INSTANTIATE_TEST_SUITE_P(Share, Answers, testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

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

}  // namespace
