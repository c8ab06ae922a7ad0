// Fetching the network's frames from a SatNOGS DB stand-in on 127.0.0.1: pages, the token,
// retries, and answers that are broken, huge or hold frames that are not hexadecimal; then the
// frame dump read back like any log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "decoder/record_store.h"
#include "tools/http_stand_in.h"
#include "loading/log_files.h"
#include "network/satnogs_fetch.h"
#include "test_support.h"
#include "tools/kiss_log_writer.h"

namespace {

using namespace std::chrono_literals;
using veskar1::FetchResult;
using veskar1::tools::HttpRequest;
using veskar1::tools::HttpStandIn;
using veskar1::tools::ScriptedAnswer;
using veskar1::testing_support::TempDir;

constexpr const char* kToken = "t0ken-for-tests";

ScriptedAnswer Json(std::string body, int status = 200, std::vector<std::string> headers = {}) {
  ScriptedAnswer a;
  a.status = status;
  a.body = std::move(body);
  a.headers = std::move(headers);
  return a;
}

veskar1::FetchLimits QuickLimits() {
  veskar1::FetchLimits limits;
  limits.timing.http.connect = 1000ms;
  limits.timing.http.request = 5000ms;
  limits.timing.first_backoff = 5ms;
  limits.timing.max_backoff = 20ms;
  return limits;
}

FetchResult Fetch(const HttpStandIn& server, veskar1::FetchLimits limits = QuickLimits()) {
  veskar1::Station station;
  station.norad_id = 99999;
  station.satnogs_db_url = server.Url("/");
  return veskar1::FetchSatnogsFrames(station, kToken, "2026-12-01", "2026-12-02T06:00:00",
                                     limits, nullptr);
}

TEST(Fetch, FollowsPagesAndWritesEachFrameOnceInTimeOrder) {
  HttpStandIn* self = nullptr;
  HttpStandIn server([&self](const HttpRequest& request, int) {
    if (request.target.find("page=2") != std::string::npos) {
      return Json(R"([{"frame":"0A0B","timestamp":"2026-12-01T00:00:01Z","observer":"X"},
                      {"frame":"0102","timestamp":"2026-12-01T00:00:03.250000+00:00"}])");
    }
    return Json(R"([{"frame":"0102","timestamp":"2026-12-01T00:00:03.25Z"},
                    {"frame":"ffee","timestamp":"2026-12-01T00:00:02Z"}])",
                200,
                {"Link: <" + self->Url("/api/telemetry/?page=2") + ">; rel=\"next\", <" +
                 self->Url("/api/telemetry/?page=1") + ">; rel=\"prev\""});
  });
  self = &server;
  const FetchResult result = Fetch(server);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.pages, 2u);
  EXPECT_EQ(veskar1::FrameDumpText(result.frames),
            "2026-12-01 00:00:01|0A0B\n"
            "2026-12-01 00:00:02|FFEE\n"
            "2026-12-01 00:00:03.250|0102\n");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target,
            "/api/telemetry/?satellite=99999&start=2026-12-01&end=2026-12-02T06%3A00%3A00");
  EXPECT_EQ(requests[0].headers.at("authorization"), std::string("Token ") + kToken);
  EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
  EXPECT_EQ(requests[1].headers.at("authorization"), std::string("Token ") + kToken);
}

TEST(Fetch, NextPageOnAnotherServerIsNotFollowedWithTheToken) {
  HttpStandIn elsewhere([](const HttpRequest&, int) { return Json("[]"); });
  HttpStandIn server([&elsewhere](const HttpRequest&, int) {
    return Json("[]", 200, {"Link: <" + elsewhere.Url("/steal") + ">; rel=\"next\""});
  });
  const FetchResult result = Fetch(server);
  EXPECT_EQ(result.error.substr(0, 46), "page 1: the next page is on another server (ht");
  EXPECT_EQ(elsewhere.Requests().size(), 0u);
}

TEST(Fetch, RefusedTokenIsSaidAsSuch) {
  for (int status : {401, 403}) {
    HttpStandIn server([status](const HttpRequest&, int) {
      return Json(R"({"detail":"Invalid token."})", status);
    });
    const FetchResult result = Fetch(server);
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(result.error, "SatNOGS DB refused the token (" + std::to_string(status) + ")");
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST(Fetch, TooManyRequestsWaitsAsAskedThenGoesOn) {
  HttpStandIn server([](const HttpRequest&, int n) {
    return n == 1 ? Json("", 429, {"Retry-After: 1"})
                  : Json(R"([{"frame":"AB","timestamp":"2026-12-01T00:00:00Z"}])");
  });
  const auto start = std::chrono::steady_clock::now();
  const FetchResult result = Fetch(server);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(result.frames.size(), 1u);
}

TEST(Fetch, ServerErrorsGiveUpAfterEightTriesOfAPage) {
  HttpStandIn server([](const HttpRequest&, int) { return Json("oops", 502); });
  const FetchResult result = Fetch(server);
  EXPECT_EQ(result.error, "page 1: HTTP 502 after 8 tries");
  EXPECT_EQ(server.Requests().size(), 8u);
}

struct BadAnswerCase {
  const char* name;
  std::function<std::string()> body;
  std::string error;  // empty: read, with the counts below
  std::uint64_t frames = 0, not_hex = 0, bad_entry = 0;
};

void PrintTo(const BadAnswerCase& c, std::ostream* os) { *os << c.name; }

std::string HugeList() {
  std::string body = "[";
  const std::string entry = R"({"frame":")" + std::string(1000, 'A') +
                            R"(","timestamp":"2026-12-01T00:00:00Z"},)";
  while (body.size() < (std::size_t{50} << 20)) body += entry;
  body.back() = ']';
  return body;
}

const BadAnswerCase kBadAnswers[] = {
    {"Truncated", [] { return std::string(R"([{"frame":"AB","timestamp":"2026-12-0)"); },
     "page 1: the answer is not valid JSON (cut off or damaged)"},
    {"NotAList", [] { return std::string(R"({"detail":"Not found."})"); },
     "page 1: the answer is not a list of frames"},
    {"Html", [] { return std::string("<html>maintenance</html>"); },
     "page 1: the answer is not valid JSON (cut off or damaged)"},
    {"FiftyMegabytes", HugeList, "page 1: the answer is larger than 16 MB"},
    {"FramesNotHex",
     [] {
       return std::string(R"([{"frame":"GG","timestamp":"2026-12-01T00:00:00Z"},
                          {"frame":"ABC","timestamp":"2026-12-01T00:00:00Z"},
                          {"frame":"","timestamp":"2026-12-01T00:00:00Z"},
                          {"frame":"abcd","timestamp":"2026-12-01T00:00:00Z"}])");
     },
     "", 1, 3, 0},
    {"EntriesWithoutFrameOrTime",
     [] {
       return std::string(R"([1, {"frame":"AB"}, {"frame":7,"timestamp":"2026-12-01T00:00:00Z"},
                          {"frame":"AB","timestamp":"yesterday"},
                          {"frame":"AB","timestamp":"2026-12-01T00:00:00Z"}])");
     },
     "", 1, 0, 4},
};

class BadAnswers : public testing::TestWithParam<BadAnswerCase> {};

TEST_P(BadAnswers, AreSaidClearlyOrSkippedAndCounted) {
  const BadAnswerCase& c = GetParam();
  const std::string body = c.body();
  HttpStandIn server([&body](const HttpRequest&, int) { return Json(body); });
  const FetchResult result = Fetch(server);
  EXPECT_EQ(result.error, c.error);
  if (c.error.empty()) {
    EXPECT_EQ(result.frames.size(), c.frames);
    EXPECT_EQ(result.not_hex, c.not_hex);
    EXPECT_EQ(result.bad_entry, c.bad_entry);
  }
}

INSTANTIATE_TEST_SUITE_P(Fetch, BadAnswers, testing::ValuesIn(kBadAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FetchDump, NameLeavesOutColons) {
  EXPECT_EQ(veskar1::SatnogsDumpName("2026-12-01T06:00:00", "2026-12-02"),
            "veskar1_satnogs_2026-12-01T060000_2026-12-02.txt");
}

TEST(FetchDump, ReadsBackAsTheTelemetryItHolds) {
  TempDir dir;
  std::vector<veskar1::SharedFrame> frames;
  for (int i = 0; i < 3; ++i) {
    const auto content = veskar1::tools::EncodeTelemetryPayload(
        veskar1::testing_support::ValuesWith({{2, static_cast<double>(i)}}));
    frames.push_back({{content.begin() + 1, content.end()}, 1797137700000 + i * 1500});
  }
  veskar1::testing_support::WriteFile(dir / "dump.txt", veskar1::FrameDumpText(frames));
  veskar1::RecordStore store;
  const veskar1::LoadResult load = veskar1::LoadLogFile(dir / "dump.txt", store);
  ASSERT_TRUE(load.ok()) << load.error;
  EXPECT_TRUE(load.frame_dump);
  ASSERT_EQ(store.RecordCount(), 3);
  EXPECT_EQ(store.Timestamp(2), "2026-12-13 04:55:01.500 UTC");
  EXPECT_EQ(store.Value(3, 2), 2.0);
}

}  // namespace
