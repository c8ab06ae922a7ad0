// Fetching the network's frames from a SatNOGS DB stand-in on 127.0.0.1: pages, the token,
// retries, answers that are broken, huge or hold frames that are not hexadecimal, and servers that
// page in odd ways; the dump's sort over runs on disk; then the frame dump read back like any log.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <random>

#include "decoder/record_store.h"
#include "loading/log_files.h"
#include "network/satnogs_fetch.h"
#include "network/sorted_dump.h"
#include "test_support.h"
#include "tools/http_stand_in.h"
#include "tools/kiss_log_writer.h"

namespace {

using namespace std::chrono_literals;
using veskar1::FetchResult;
using veskar1::tools::HttpRequest;
using veskar1::tools::HttpStandIn;
using veskar1::tools::ScriptedAnswer;
using veskar1::testing_support::TempDir;

// Every request must carry this as "Token " followed by the text, in the authorization header, on
// the first page and on each page after it.
constexpr const char* kToken = "t0ken-for-tests";

// Headers are whole "Name: value" lines; the status defaults to 200, so a bare Json(body) is a
// good page.
ScriptedAnswer Json(std::string body, int status = 200, std::vector<std::string> headers = {}) {
  ScriptedAnswer a;
  a.status = status;
  a.body = std::move(body);
  a.headers = std::move(headers);
  return a;
}

// Short timeouts and a 5 to 20 ms backoff keep retries down to milliseconds; tests that must see a
// real wait raise max_backoff themselves.
veskar1::FetchLimits QuickLimits() {
  veskar1::FetchLimits limits;
  limits.timing.http.connect = 1000ms;
  limits.timing.http.request = 5000ms;
  limits.timing.first_backoff = 5ms;
  limits.timing.max_backoff = 20ms;
  return limits;
}

// The target the first request must have for the range Fetch asks for: the end time's colons
// arrive as %3A, while the start date has none to encode.
constexpr const char* kFirstPage =
    "/api/telemetry/?satellite=99999&start=2026-12-01&end=2026-12-02T06%3A00%3A00";

// A fetch into a fresh folder: what it said, and the dump's text when one was written.
struct Fetched {
  FetchResult result;
  // Empty when no file was at the dump's path once the fetch returned, which is what every failing
  // fetch should leave.
  std::optional<std::string> dump;
  // Lets tests check that neither a dump nor a scratch file was left behind.
  std::vector<std::string> entries;  // the folder's, after the fetch
};

// Each call gets its own TempDir, so entries show only what this fetch left; a null stop means the
// fetch is never asked to stop.
Fetched Fetch(const HttpStandIn& server, veskar1::FetchLimits limits = QuickLimits(),
              const veskar1::FetchRetryNote& on_retry = {},
              const std::atomic<bool>* stop = nullptr) {
  veskar1::Station station;
  station.norad_id = 99999;
  station.satnogs_db_url = server.Url("/");
  TempDir dir;
  const auto dump = dir / "dump.txt";
  Fetched fetched;
  fetched.result = veskar1::FetchSatnogsToDump(station, kToken, "2026-12-01", "2026-12-02T06:00:00",
                                               dump, limits, stop, on_retry);
  if (std::filesystem::exists(dump)) fetched.dump = veskar1::testing_support::ReadFile(dump);
  fetched.entries = dir.Entries();
  return fetched;
}

TEST(Fetch, FollowsPagesAndWritesEachFrameOnceInTimeOrder) {
  // The handler needs the server's own address for its Link header, but the server does not exist
  // when the lambda is made; self is set before Fetch sends any request.
  HttpStandIn* self = nullptr;
  HttpStandIn server([&self](const HttpRequest& request, int) {
    // Page 2 repeats frame 0102 at the same instant written another way (.250000+00:00 against
    // .25Z), so it is found as a repeat only after the time is parsed: 4 entries give 3 frames.
    if (request.target.find("page=2") != std::string::npos) {
      return Json(R"([{"frame":"0A0B","timestamp":"2026-12-01T00:00:01Z","observer":"X"},
                      {"frame":"0102","timestamp":"2026-12-01T00:00:03.250000+00:00"}])");
    }
    // The Link header names both next and prev; only rel="next" is followed, so exactly two
    // requests are made.
    return Json(R"([{"frame":"0102","timestamp":"2026-12-01T00:00:03.25Z"},
                    {"frame":"ffee","timestamp":"2026-12-01T00:00:02Z"}])",
                200,
                {"Link: <" + self->Url("/api/telemetry/?page=2") + ">; rel=\"next\", <" +
                 self->Url("/api/telemetry/?page=1") + ">; rel=\"prev\""});
  });
  self = &server;
  const Fetched fetched = Fetch(server);
  ASSERT_TRUE(fetched.result.ok()) << fetched.result.error;
  EXPECT_EQ(fetched.result.pages, 2u);
  EXPECT_EQ(fetched.result.frames, 3u);
  // Each line is time|HEX in time order: hex comes out in capitals (ffee becomes FFEE), the zone
  // mark is dropped, milliseconds appear only when not zero (.250), and fields such as observer
  // are ignored.
  EXPECT_EQ(fetched.dump,
            "2026-12-01 00:00:01|0A0B\n"
            "2026-12-01 00:00:02|FFEE\n"
            "2026-12-01 00:00:03.250|0102\n");
  EXPECT_EQ(fetched.entries, std::vector<std::string>{"dump.txt"});
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Only the first request's target is fixed; page 2's comes from the Link header.
  EXPECT_EQ(requests[0].target, kFirstPage);
  EXPECT_EQ(requests[0].headers.at("authorization"), std::string("Token ") + kToken);
  EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
  EXPECT_EQ(requests[1].headers.at("authorization"), std::string("Token ") + kToken);
}

// A next page on another host must not receive the token: the fetch stops at page 1 with no
// request sent there.
TEST(Fetch, NextPageOnAnotherServerIsNotFollowedWithTheToken) {
  HttpStandIn elsewhere([](const HttpRequest&, int) { return Json("[]"); });
  HttpStandIn server([&elsewhere](const HttpRequest&, int) {
    return Json("[]", 200, {"Link: <" + elsewhere.Url("/steal") + ">; rel=\"next\""});
  });
  const Fetched fetched = Fetch(server);
  EXPECT_EQ(fetched.result.error, "page 1: the next page is on another server (" +
                                      elsewhere.Url("") + "); the token is only sent to " +
                                      server.Url(""));
  EXPECT_EQ(elsewhere.Requests().size(), 0u);
  // Page 1 held an empty list, yet nothing is written, because the fetch failed.
  EXPECT_EQ(fetched.dump, std::nullopt);
}

TEST(Fetch, RefusedTokenIsSaidAsSuch) {
  for (int status : {401, 403}) {
    HttpStandIn server([status](const HttpRequest&, int) {
      return Json(R"({"detail":"Invalid token."})", status);
    });
    const FetchResult result = Fetch(server).result;
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(result.error, "SatNOGS DB refused the token (" + std::to_string(status) + ")");
    // A refused token is not retried: one request for each status.
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST(Fetch, TooManyRequestsWaitsAsAskedThenGoesOn) {
  // The script's n counts requests to this server from 1, so only the first answer is a 429 asking
  // for one second.
  HttpStandIn server([](const HttpRequest&, int n) {
    return n == 1 ? Json("", 429, {"Retry-After: 1"})
                  : Json(R"([{"frame":"AB","timestamp":"2026-12-01T00:00:00Z"}])");
  });
  veskar1::FetchLimits limits = QuickLimits();
  // With the default 20 ms cap the one-second wait would be cut short; 2 s lets the asked-for wait
  // be kept, which the elapsed check of at least 1 s shows.
  limits.timing.max_backoff = 2s;
  const auto start = std::chrono::steady_clock::now();
  const FetchResult result = Fetch(server, limits).result;
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(result.frames, 1u);
}

TEST(Fetch, ServerErrorsGiveUpAfterEightTriesOfAPage) {
  // Every answer is a 502, so the page is tried 8 times in all before the fetch gives up.
  HttpStandIn server([](const HttpRequest&, int) { return Json("oops", 502); });
  const FetchResult result = Fetch(server).result;
  EXPECT_EQ(result.error, "page 1: HTTP 502 after 8 tries");
  EXPECT_EQ(server.Requests().size(), 8u);
}

struct BadAnswerCase {
  const char* name;
  std::function<std::string()> body;
  // When error is empty the fetch must succeed and the three counts are compared instead.
  std::string error;  // empty: read, with the counts below
  std::uint64_t frames = 0, not_hex = 0, bad_entry = 0;
};

// Makes gtest print the row's name instead of the bytes of its fields.
void PrintTo(const BadAnswerCase& c, std::ostream* os) { *os << c.name; }

// Entries of about 1 KB are added until the body reaches 50 MiB, then the final comma becomes ']',
// so the text is valid JSON and only its size can reject it.
std::string HugeList() {
  std::string body = "[";
  const std::string entry = R"({"frame":")" + std::string(1000, 'A') +
                            R"(","timestamp":"2026-12-01T00:00:00Z"},)";
  while (body.size() < (std::size_t{50} << 20)) body += entry;
  body.back() = ']';
  return body;
}

// Besides outright errors, a hundred thousand nested lists must parse into one outer entry that is
// itself a list, giving 0 frames and 1 bad entry, while 1e400, text after the list and a cut-off
// object all count as damaged JSON.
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
       // "GG" is not hex, "ABC" has an odd length and "" is empty, so these three count as not hex
       // and only "abcd" is written.
       return std::string(R"([{"frame":"GG","timestamp":"2026-12-01T00:00:00Z"},
                          {"frame":"ABC","timestamp":"2026-12-01T00:00:00Z"},
                          {"frame":"","timestamp":"2026-12-01T00:00:00Z"},
                          {"frame":"abcd","timestamp":"2026-12-01T00:00:00Z"}])");
     },
     "", 1, 3, 0},
    {"EntriesWithoutFrameOrTime",
     [] {
       // A bare number, an entry with no timestamp, a numeric frame and the time "yesterday" are
       // each a bad entry; only the last entry is a frame.
       return std::string(R"([1, {"frame":"AB"}, {"frame":7,"timestamp":"2026-12-01T00:00:00Z"},
                          {"frame":"AB","timestamp":"yesterday"},
                          {"frame":"AB","timestamp":"2026-12-01T00:00:00Z"}])");
     },
     "", 1, 0, 4},
    {"KeyTwiceTheLastCounts",
     [] {
       // The later value of a repeated key wins: the first entry ends with frame 7 and is bad, the
       // second ends with "CD" and is read.
       return std::string(R"([{"frame":"AB","frame":7,"timestamp":"2026-12-01T00:00:00Z"},
                          {"frame":7,"frame":"CD","timestamp":"2026-12-01T00:00:01Z"}])");
     },
     "", 1, 0, 1},
    {"NestedValuesPassedOver",
     [] {
       // A "frame" nested inside another value is not the entry's frame, so the first entry is
       // read; a frame that is an object, an entry that is a list, and null make 3 bad entries.
       return std::string(R"([{"observer":{"frame":"ZZ","x":[{"timestamp":1}]},"frame":"AB",
                          "timestamp":"2026-12-01T00:00:00Z","t":[[[]]]},
                          {"frame":{"hex":"AB"},"timestamp":"2026-12-01T00:00:00Z"},
                          [{"frame":"AB","timestamp":"2026-12-01T00:00:00Z"}], null])");
     },
     "", 1, 0, 3},
    {"HundredThousandDeep", [] { return std::string(100'000, '[') + std::string(100'000, ']'); },
     "", 0, 0, 1},
    {"NumberTooBigForADouble",
     [] { return std::string(R"([{"frame":"AB","timestamp":"2026-12-01T00:00:00Z","n":1e400}])"); },
     "page 1: the answer is not valid JSON (cut off or damaged)"},
    {"TextAfterTheList", [] { return std::string(R"([] [])"); },
     "page 1: the answer is not valid JSON (cut off or damaged)"},
    {"ObjectCutOff", [] { return std::string(R"({"detail":)"); },
     "page 1: the answer is not valid JSON (cut off or damaged)"},
};

class BadAnswers : public testing::TestWithParam<BadAnswerCase> {};

TEST_P(BadAnswers, AreSaidClearlyOrSkippedAndCounted) {
  const BadAnswerCase& c = GetParam();
  // The body is built once, before the server starts, and outlives the fetch that the handler
  // serves it to by reference.
  const std::string body = c.body();
  HttpStandIn server([&body](const HttpRequest&, int) { return Json(body); });
  const Fetched fetched = Fetch(server);
  const FetchResult& result = fetched.result;
  EXPECT_EQ(result.error, c.error);
  if (c.error.empty()) {
    EXPECT_EQ(result.frames, c.frames);
    EXPECT_EQ(result.not_hex, c.not_hex);
    EXPECT_EQ(result.bad_entry, c.bad_entry);
  } else {
    // A rejected answer leaves the folder empty: no dump and no scratch file.
    EXPECT_EQ(fetched.entries, std::vector<std::string>{});  // no dump, no scratch file
  }
}

INSTANTIATE_TEST_SUITE_P(Fetch, BadAnswers, testing::ValuesIn(kBadAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// Servers that page or ask for waits in odd ways. Each row's script answers the n-th request on
// the server whose address ("http://127.0.0.1:PORT") it is given.
struct ServerCase {
  const char* name;
  std::function<ScriptedAnswer(const HttpRequest&, int n, const std::string& server)> script;
  // Compared as a prefix, since messages may end with the server's port.
  std::string error;  // the start of the message; empty: read
  std::uint64_t pages = 0;
  // When set, the row only checks the wait given to the retry note before the first retry.
  std::optional<std::chrono::milliseconds> first_wait =
      std::nullopt;  // said before the first retry
  // NewNextEveryTime lowers this to 5 so its endless pages run out quickly.
  int max_pages = veskar1::kMaxFetchPages;
};

void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

// The backoff cap for these rows; a Retry-After longer than this must be reported as exactly this.
constexpr auto kLongestBackoff = 2s;

// Page n's frame, and a Link to `next` unless it is empty.
ScriptedAnswer Page(int n, const std::string& next) {
  // The frame is n as hex and its second is n mod 60; for n = 2 that is "02" at 00:00:02Z.
  char frame[128];
  std::snprintf(frame, sizeof frame, R"([{"frame":"%02X","timestamp":"2026-12-01T00:00:%02dZ"}])",
                n, n % 60);
  return Json(frame, 200,
              next.empty() ? std::vector<std::string>{}
                           : std::vector<std::string>{"Link: <" + next + ">; rel=\"next\""});
}

// A first answer of 429 asking for `retry_after`.
ScriptedAnswer TooManyFirst(int n, const std::string& retry_after) {
  // Only the first request is refused with the given Retry-After; later ones get a last page.
  return n == 1 ? Json("", 429, {"Retry-After: " + retry_after}) : Page(n, "");
}

const ServerCase kServers[] = {
    {"RelativeNextPath",
     [](const HttpRequest& r, int n, const std::string&) {
       // A path with no host is resolved against the server, giving two pages.
       return Page(n, r.target.find("page=2") == std::string::npos ? "/api/telemetry/?page=2" : "");
     },
     "", 2},
    {"RelativeNextQuery",
     [](const HttpRequest& r, int n, const std::string&) {
       // A bare query is resolved against the current page's path, giving two pages.
       return Page(n, r.target.find("page=2") == std::string::npos ? "?page=2" : "");
     },
     "", 2},
    {"RelativeNextDotSegments",
     [](const HttpRequest& r, int n, const std::string&) {
       if (r.target.starts_with("/api/telemetry/?page=2")) return Page(n, "");
       // Dot segments relative to /api/telemetry/ resolve back into /api/telemetry/, and the row
       // expects two pages.
       return Page(n, r.target.starts_with("/api/telemetry/?") ? "../telemetry/./?page=2" : "");
     },
     "", 2},
    {"SchemeRelativeNextElsewhere",
     [](const HttpRequest&, int n, const std::string&) {
       // A scheme-relative link names another host; the message shows it with the current page's
       // scheme.
       return Page(n, "//example.invalid/api/telemetry/");
     },
     "page 1: the next page is on another server (http://example.invalid); the token is only "
     "sent to http://127.0.0.1:"},
    {"NextWithUserPart",
     [](const HttpRequest&, int n, const std::string&) {
       // With a user part, the host is the name after '@', and the address is refused outright.
       return Page(n, "http://127.0.0.1@example.invalid/");
     },
     "page 1: the next page's address is not a plain http or https one; the token is only sent "
     "to http://127.0.0.1:"},
    {"LoopBackToTheFirstPage",
     [](const HttpRequest& r, int n, const std::string& server) {
       // Page 1 names page 2 and page 2 names page 1, so the loop is found while reading page 2.
       return Page(n, server + (r.target == kFirstPage ? "/api/telemetry/?page=2" : kFirstPage));
     },
     "page 2 names page 1 as the next page: the pages go round in a loop"},
    {"PageNamingItself",
     [](const HttpRequest&, int n, const std::string& server) {
       // Every page names page 2, so page 2 is found naming itself.
       return Page(n, server + "/api/telemetry/?page=2");
     },
     "page 2 names page 2 as the next page: the pages go round in a loop"},
    {"NewNextEveryTime",
     [](const HttpRequest&, int n, const std::string& server) {
       // Each answer names a page never seen before, so only the page limit ends the fetch, and
       // nothing is written.
       return Page(n, server + "/api/telemetry/?page=" + std::to_string(n + 1));
     },
     "more than 5 pages, the most one fetch follows; nothing written: ask for a shorter time "
     "range",
     0, std::nullopt, 5},
    {"RetryAfterWithinTheBackoff",
     [](const HttpRequest&, int n, const std::string&) { return TooManyFirst(n, "1"); }, "", 0, 1s},
    {"RetryAfterAnHourAndMore",
     [](const HttpRequest&, int n, const std::string&) { return TooManyFirst(n, "1000000000"); },
     "", 0, kLongestBackoff},
    {"RetryAfterTooBigForAnInt",
     [](const HttpRequest&, int n, const std::string&) { return TooManyFirst(n, "10000000000"); },
     "", 0, kLongestBackoff},
    {"RetryAfterFortyDigits",
     [](const HttpRequest&, int n, const std::string&) {
       // Retry-After values of an hour and more, past an int, or forty digits long are all
       // reported as the cap.
       return TooManyFirst(n, std::string(40, '9'));
     },
     "", 0, kLongestBackoff},
};

class HostileServers : public testing::TestWithParam<ServerCase> {};

TEST_P(HostileServers, AreFollowedOnTheirServerOrRefusedWithTheRightPage) {
  const ServerCase& c = GetParam();
  // The handler reads this by reference at request time, and requests only begin inside Fetch,
  // after the next line sets it.
  std::string address;  // set before the first request
  HttpStandIn server([&](const HttpRequest& r, int n) { return c.script(r, n, address); });
  address = server.Url("");
  veskar1::FetchLimits limits = QuickLimits();
  limits.timing.max_backoff = kLongestBackoff;
  limits.max_pages = c.max_pages;
  // A row about a wait stops at the first retry: the wait said is the figure, not the time taken.
  std::atomic<bool> stop{false};
  std::optional<std::chrono::milliseconds> first_wait;
  const Fetched fetched = Fetch(
      server, limits,
      [&](long, const std::string&, std::chrono::milliseconds wait) {
        if (!first_wait) first_wait = wait;
        stop = true;
      },
      &stop);
  const FetchResult& result = fetched.result;
  if (c.first_wait) {
    EXPECT_EQ(first_wait, c.first_wait);
    EXPECT_TRUE(result.stopped);
  } else if (c.error.empty()) {
    EXPECT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.pages, c.pages);
    // Requests match pages: nothing was retried or fetched twice.
    EXPECT_EQ(server.Requests().size(), c.pages);
  } else {
    EXPECT_EQ(result.error.substr(0, c.error.size()), c.error) << result.error;
  }
  // Every failure, a stop included, leaves the folder empty.
  if (!result.ok()) {
    EXPECT_EQ(fetched.entries, std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Fetch, HostileServers, testing::ValuesIn(kServers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fetch, FailedOrStoppedFetchLeavesTheEarlierDumpAsItWas) {
  HttpStandIn server([](const HttpRequest& r, int n) {
    // Pages 1 and 2 each give a frame and a next link; page 3's answer is cut off.
    if (r.target.find("page=3") != std::string::npos) return Json("[{\"frame\":", 200);
    return Page(n, "?page=" + std::to_string(n + 1));
  });
  veskar1::Station station;
  station.norad_id = 99999;
  station.satnogs_db_url = server.Url("");
  TempDir dir;
  // A dump with known text, to show that neither fetch replaces it.
  veskar1::testing_support::WriteFile(dir / "dump.txt", "earlier\n");
  veskar1::FetchLimits limits = QuickLimits();
  limits.sort.run_bytes = 1;  // every frame goes to the scratch file
  const FetchResult broken = veskar1::FetchSatnogsToDump(
      station, kToken, "2026-12-01", "2026-12-02", dir / "dump.txt", limits, nullptr);
  EXPECT_EQ(broken.error, "page 3: the answer is not valid JSON (cut off or damaged)");
  // Stop is already set before the call, so this fetch reports stopped without finishing.
  std::atomic<bool> stop{true};
  const FetchResult stopped = veskar1::FetchSatnogsToDump(
      station, kToken, "2026-12-01", "2026-12-02", dir / "dump.txt", limits, &stop);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(veskar1::testing_support::ReadFile(dir / "dump.txt"), "earlier\n");
  // Both fetches leave no scratch file behind.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"dump.txt"});
}

TEST(Fetch, DumpInAFolderThatIsNotThereIsSaid) {
  HttpStandIn server([](const HttpRequest&, int n) { return Page(n, ""); });
  veskar1::Station station;
  station.norad_id = 99999;
  station.satnogs_db_url = server.Url("");
  TempDir dir;
  // A run size of 1 sends frames to scratch files from the first frame, and the default size keeps
  // them in memory, so both ways of writing must report the missing folder.
  for (std::size_t run_bytes : {std::size_t{1}, veskar1::SortedDumpLimits{}.run_bytes}) {
    veskar1::FetchLimits limits = QuickLimits();
    limits.sort.run_bytes = run_bytes;
    const FetchResult result = veskar1::FetchSatnogsToDump(
        station, kToken, "2026-12-01", "2026-12-02", dir / "gone" / "dump.txt", limits, nullptr);
    EXPECT_TRUE(result.error.starts_with((dir / "gone").string())) << result.error;
    // The path comes first and the system's error text last.
    EXPECT_TRUE(result.error.ends_with(": No such file or directory")) << result.error;
  }
}

// ---------------------------------------------------------------------------------------------
// The dump's sort: the same bytes whether the frames fit in memory or go through runs on disk
// merged in one pass or several.

struct SortCase {
  const char* name;
  std::size_t run_bytes;
  std::size_t merge_ways;
  // Whether the sort must report any runs written to disk.
  bool on_disk;
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

// Default runs hold all 20,000 frames in memory; 16 KiB runs with a three-way merge need more than
// one pass; a run size of 1 puts every frame in its own run.
const SortCase kSorts[] = {
    {"InMemory", veskar1::SortedDumpLimits{}.run_bytes, 16, false},
    {"RunsMergedInOnePass", 256 << 10, 16, true},
    {"RunsMergedInPasses", 16 << 10, 3, true},
    {"EveryFrameItsOwnRun", 1, 2, true},
};

class DumpSort : public testing::TestWithParam<SortCase> {};

TEST_P(DumpSort, WritesEachFrameAndTimeOnceInOrder) {
  const SortCase& c = GetParam();
  // With one run per frame, 600 frames keep the number of scratch runs small.
  const int kFrames = c.run_bytes == 1 ? 600 : 20'000;
  // Frames in random order, with repeats of whole frames, of times and of leading bytes, and a
  // few far longer than a read of the scratch file.
  std::mt19937 random(7);
  std::vector<veskar1::SharedFrame> frames;
  for (int i = 0; i < kFrames; ++i) {
    veskar1::SharedFrame f;
    // Times fall on 500 steps of 250 ms, so many frames share a time.
    f.time_ms = 1797137700000 + static_cast<std::int64_t>(random() % 500) * 250;
    // Lengths of 1 to 40 made of bytes 0 to 2 make shared leading bytes common.
    f.ax25.assign(1 + random() % 40, static_cast<std::uint8_t>(random() % 3));
    f.ax25.back() = static_cast<std::uint8_t>(random() % 4);
    // Frames 0, 997, 1994 and so on grow past 100,000 bytes.
    if (i % 997 == 0) f.ax25.resize(100'000 + i, 0xA5);
    frames.push_back(f);
    // Every fifth frame is added twice, an exact repeat.
    if (i % 5 == 0) frames.push_back(f);
  }
  std::shuffle(frames.begin(), frames.end(), random);
  std::vector<veskar1::SharedFrame> expected = frames;
  std::sort(expected.begin(), expected.end(), veskar1::DumpOrder);
  // std::unique drops only neighbouring repeats, so this relies on DumpOrder putting equal frames
  // side by side.
  expected.erase(std::unique(expected.begin(), expected.end(),
                             [](const auto& a, const auto& b) {
                               return a.time_ms == b.time_ms && a.ax25 == b.ax25;
                             }),
                 expected.end());

  TempDir dir;
  veskar1::SortedDump dump(dir / "dump.txt", {c.run_bytes, c.merge_ways});
  // Add reports failure by returning false, with the reason in Error().
  for (const auto& f : frames) ASSERT_TRUE(dump.Add(f)) << dump.Error();
  const veskar1::SortedDumpResult result = dump.Commit(nullptr);
  ASSERT_TRUE(result.ok()) << result.error;
  // Repeats are written once, so the count is of distinct frames.
  EXPECT_EQ(result.frames, expected.size());
  EXPECT_EQ(result.runs > 0, c.on_disk);
  if (c.merge_ways == 3) {
    EXPECT_GT(result.runs, 9u);  // at least two passes
  }
  // Compared with == so that a failure does not print two very large texts.
  EXPECT_TRUE(veskar1::testing_support::ReadFile(dir / "dump.txt") ==
              veskar1::FrameDumpText(expected));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"dump.txt"});  // no scratch file left
}

INSTANTIATE_TEST_SUITE_P(Fetch, DumpSort, testing::ValuesIn(kSorts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FetchDump, NameLeavesOutColons) {
  // Colons are dropped from the times, so 06:00:00 becomes 060000; the dashes stay.
  EXPECT_EQ(veskar1::SatnogsDumpName("2026-12-01T06:00:00", "2026-12-02"),
            "veskar1_satnogs_2026-12-01T060000_2026-12-02.txt");
}

TEST(FetchDump, ReadsBackAsTheTelemetryItHolds) {
  TempDir dir;
  std::vector<veskar1::SharedFrame> frames;
  for (int i = 0; i < 3; ++i) {
    const auto content = veskar1::tools::EncodeTelemetryPayload(
        veskar1::testing_support::ValuesWith({{2, static_cast<double>(i)}}));
    // The encoded payload without its first byte becomes the frame's bytes, 1500 ms apart.
    frames.push_back({{content.begin() + 1, content.end()}, 1797137700000 + i * 1500});
  }
  veskar1::testing_support::WriteFile(dir / "dump.txt", veskar1::FrameDumpText(frames));
  veskar1::RecordStore store;
  const veskar1::LoadResult load = veskar1::LoadLogFile(dir / "dump.txt", store);
  ASSERT_TRUE(load.ok()) << load.error;
  // The loader recognises the dump's format for itself.
  EXPECT_TRUE(load.frame_dump);
  ASSERT_EQ(store.RecordCount(), 3);
  // Records count from 1 here: record 2 is i = 1, 1500 ms after the base, hence .500, and record 3
  // is i = 2, holding 2.0 in channel 2.
  EXPECT_EQ(store.Timestamp(2), "2026-12-13 04:55:01.500 UTC");
  EXPECT_EQ(store.Value(3, 2), 2.0);
}

}  // namespace
