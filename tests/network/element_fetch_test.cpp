// Fetching the satellite's element sets from a SatNOGS DB stand-in on 127.0.0.1 into the element
// history: sets added once and after the bytes that were there, the request, and every kind of
// bad answer and bad history, each leaving the history as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "network/element_fetch.h"
#include "orbit/element_files.h"
#include "test_support.h"
#include "tle_sets.h"
#include "tools/http_stand_in.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using veskar1::ElementFetchResult;
using veskar1::testing_support::List;
using veskar1::testing_support::ReadFile;
using veskar1::testing_support::Set;
using veskar1::testing_support::TempDir;
using veskar1::testing_support::ThreeLines;
using veskar1::testing_support::WriteFile;
using veskar1::testing_support::kNorad;
using veskar1::tools::HttpRequest;
using veskar1::tools::HttpStandIn;
using veskar1::tools::ScriptedAnswer;

constexpr const char* kToken = "t0ken-for-tests";

// Three distinct sets made by Set from different values. Most tests start the history with A and
// expect a fetch to add B or C after it.
const ThreeLines kA = Set("346.50000000");
const ThreeLines kB = Set("347.25000000");
const ThreeLines kC = Set("348.00000000");


ScriptedAnswer Answer(std::string body, int status = 200) {
  ScriptedAnswer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

// A valid list of set A whose delivery is spoiled by the given action. The rows use it only
// through FailingFirst, so A never reaches the history and the retry brings list B.
ScriptedAnswer Vanishing(ScriptedAnswer::Action action) {
  ScriptedAnswer a = Answer(List({kA.Json()}));
  a.action = action;
  return a;
}

// Short timeouts and backoffs of 5 to 20 ms keep the retry rows fast. ServerErrorsForEver waits
// through seven backoffs, each at most 20 ms.
veskar1::ElementFetchLimits QuickLimits() {
  veskar1::ElementFetchLimits limits;
  limits.timing.http.connect = 1000ms;
  limits.timing.http.request = 5000ms;
  limits.timing.first_backoff = 5ms;
  limits.timing.max_backoff = 20ms;
  return limits;
}

// Each test gets a fresh TempDir. The history lies in a "data" folder that is not made here. The
// first test shows the fetch makes it, and FolderNotMade shows the error when it cannot.
class ElementFetch : public testing::Test {
 protected:
  ElementFetchResult Fetch(const HttpStandIn& server, const std::string& token = kToken) {
    veskar1::Station station;
    station.norad_id = kNorad;
    station.satnogs_db_url = server.Url("/");
    // Tests call Fetch more than once, so the count restarts for each call.
    retries_ = 0;
    return veskar1::FetchElementsToHistory(
        station, token, history_, QuickLimits(), nullptr,
        [this](long, const std::string&, std::chrono::milliseconds) { ++retries_; });
  }
  std::string History() const { return ReadFile(history_); }

  TempDir dir_;
  // dir_ is declared before history_, so it is built first and history_ can be derived from it.
  const fs::path history_ = dir_ / "data" / "veskar1_elements.txt";
  int retries_ = 0;
};

TEST_F(ElementFetch, AddsNewSetsOnceAfterTheBytesThatAreThere) {
  std::string body = List({kA.Json(), kB.Json()});
  HttpStandIn server([&body](const HttpRequest&, int) { return Answer(body); });

  ElementFetchResult result = Fetch(server);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.entries, 2u);
  EXPECT_EQ(result.added, 2u);
  EXPECT_EQ(result.held, 0u);
  EXPECT_EQ(History(), kA.Text() + kB.Text());

  // The same body again: both entries are found in the history, so they are counted as held and no
  // byte is written.
  result = Fetch(server);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.added, 0u);
  EXPECT_EQ(result.held, 2u);
  EXPECT_EQ(History(), kA.Text() + kB.Text());

  // A newer set, and the same set of B under another title: B is held by its number and epoch.
  ThreeLines b_renamed = kB;
  b_renamed.title = "VESKAR 1";
  // C comes twice. The first C is added, and the second is then held because the first is now
  // present, as is the renamed B. So added is 1 and held is 2.
  body = List({b_renamed.Json(), kC.Json(), kC.Json()});
  result = Fetch(server);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.added, 1u);
  EXPECT_EQ(result.held, 2u);
  EXPECT_EQ(History(), kA.Text() + kB.Text() + kC.Text());

  // Reading the file back proves the appended bytes parse as exactly three sets with no problem
  // lines.
  std::string error;
  const veskar1::ElementRead read = veskar1::ReadElementFile(history_, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(read.sets.size(), 3u);
  EXPECT_TRUE(read.problems.empty());
}

TEST_F(ElementFetch, AsksForTheSatelliteWithTheTokenOnlyWhenThereIsOne) {
  HttpStandIn server([](const HttpRequest&, int) { return Answer(List({kA.Json()})); });
  ASSERT_TRUE(Fetch(server).ok());
  // The empty token must lead to a request with no authorization header at all, not an empty one.
  ASSERT_TRUE(Fetch(server, "").ok());
  const std::vector<HttpRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const HttpRequest& r : requests) {
    EXPECT_EQ(r.method, "GET");
    // 99999 is kNorad, the ID the fixture puts in the station.
    EXPECT_EQ(r.target, "/api/tle/?norad_cat_id=99999");
    EXPECT_EQ(r.headers.at("accept"), "application/json");
  }
  // Requests come back in the order they were made, so index 0 is the fetch with the token.
  EXPECT_EQ(requests[0].headers.at("authorization"), std::string("Token ") + kToken);
  EXPECT_EQ(requests[1].headers.count("authorization"), 0u);
}

// The server's answers as bad input. The history holds set A before each row, and keeps it as it
// was unless the row adds a set.
struct AnswerCase {
  const char* name;
  HttpStandIn::Script script;
  std::string token;
  std::string error;  // empty: the fetch works, with the counts below
  // These counts, and skipped_lines, are compared only when error is empty.
  std::uint64_t entries = 0, added = 0, skipped = 0;
  std::vector<std::string> skipped_lines = {};
  // How many times the retry callback runs, which is one less than the number of tries.
  int retries = 0;
  std::string added_text = {};  // after set A in the history
  bool refused = false;
};

// Makes gtest print a row by its name instead of dumping the struct's bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

HttpStandIn::Script Always(ScriptedAnswer a) {
  return [a](const HttpRequest&, int) { return a; };
}
// The first `failures` answers are `failing`, then the list of set B.
HttpStandIn::Script FailingFirst(int failures, ScriptedAnswer failing) {
  // n counts requests from 1. With FailingFirst(2, busy), requests 1 and 2 get 503 and request 3
  // gets list B, which gives the two retries the row expects.
  return [failures, failing](const HttpRequest&, int n) {
    return n <= failures ? failing : Answer(List({kB.Json()}));
  };
}

// Deep(2) gives "[[]]". The NestedDeep row nests 400000 levels inside the outer list and expects
// one skipped entry, not a parse error or a crash.
std::string Deep(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Copies of B are appended until the text reaches 2 << 20 bytes, that is 2 MiB, and one more B
// closes the list. The body stays valid JSON at twice the 1024 KiB cap, so only its size can fail
// it.
std::string OverTheCap() {
  std::string body = "[";
  while (body.size() < (std::size_t{2} << 20)) body += kB.Json() + ",";
  return body + kB.Json() + "]";
}

ThreeLines BadChecksum() {
  ThreeLines s = kB;
  // Flipping between '0' and '1' always changes the last character, the checksum digit the
  // expected message quotes through substr(68).
  s.line2.back() = s.line2.back() == '0' ? '1' : '0';
  return s;
}

// Rows give the name, script, token, error, entries, added, skipped, skipped lines, retries, text
// after A, and refused. In BadEntriesSkippedOthersApply, only the eleventh entry (C) applies, and
// entries 1 to 10 match the skipped lines in order. ServerErrorsForEver expects "8 tries" but 7
// retries, because no retry follows the last try.
const AnswerCase kAnswers[] = {
    {"Garbage", Always(Answer("<html>maintenance</html>")), kToken,
     "the answer is not valid JSON (cut off or damaged)"},
    {"ObjectInsteadOfAList", Always(Answer(R"({"tle0":"X","tle1":"1","tle2":"2"})")), kToken,
     "the answer is not a list of element sets"},
    {"Truncated", Always(Answer(List({kB.Json()}).substr(0, 80))), kToken,
     "the answer is not valid JSON (cut off or damaged)"},
    {"OverTheCap", Always(Answer(OverTheCap())), kToken, "the answer is larger than 1024 KiB"},
    {"NestedDeep", Always(Answer(Deep(400'000))), kToken, "", 1, 0, 1,
     {"SatNOGS DB entry 1: not an object with tle0, tle1 and tle2"}},
    {"EmptyList", Always(Answer("[]")), kToken, "", 0, 0, 0},
    {"BadEntriesSkippedOthersApply",
     Always(Answer(List({
         BadChecksum().Json(),
         R"({"tle0":"0 VESKAR-1","tle1":")" + kB.line1 + R"("})",
         R"({"tle0":"0 VESKAR-1","tle1":")" + kB.line1 + R"(","tle2":null})",
         R"({"tle0":"0 VESKAR-1","tle1":42,"tle2":")" + kB.line2 + R"("})",
         Set("347.25000000", 25544).Json(),
         R"({"tle0":"X\n)" + kC.line1 + R"(","tle1":")" + kB.line1 + R"(","tle2":")" + kB.line2 +
             R"("})",
         R"({"tle0":"","tle1":")" + kB.line1 + R"(","tle2":")" + kB.line2 + R"("})",
         R"({"tle0":")" + kC.line1 + R"(","tle1":")" + kB.line1 + R"(","tle2":")" + kB.line2 +
             R"("})",
         R"({"tle0":"[VESKAR-1]","tle1":")" + kB.line1 + R"(","tle2":")" + kB.line2 + R"("})",
         "7",
         kC.Json(),
     }))),
     kToken, "", 11, 1, 10,
     {"SatNOGS DB entry 1: tle2: checksum " + BadChecksum().line2.substr(68) +
          ", the line's digits give " + kB.line2.substr(68),
      "SatNOGS DB entry 2: no tle2", "SatNOGS DB entry 3: no tle2",
      "SatNOGS DB entry 4: tle1 is not text",
      "SatNOGS DB entry 5: an element set of NORAD ID 25544, not 99999",
      "SatNOGS DB entry 6: tle0 is not one line of text", "SatNOGS DB entry 7: tle0 is empty",
      "SatNOGS DB entry 8: tle0: line 1 without its line 2",
      "SatNOGS DB entry 9: tle0 reads as the start of an OMM list or table",
      "SatNOGS DB entry 10: not an object with tle0, tle1 and tle2"},
     0, kC.Text()},
    {"NotFound", Always(Answer(R"({"detail":"Not found."})", 404)), kToken, "HTTP 404: Not found."},
    {"BadRequestInHtml", Always(Answer("<h1>Bad\r\nRequest</h1>", 400)), kToken,
     "HTTP 400: <h1>Bad Request</h1>"},
    {"UnauthorizedWithoutAToken",
     Always(Answer(R"({"detail":"Authentication credentials were not provided."})", 401)), "",
     "SatNOGS DB asks for an API token (HTTP 401: Authentication credentials were not "
     "provided.): set SATNOGS_DB_TOKEN or SATNOGS_TOKEN_FILE"},
    {"TokenRefused", Always(Answer(R"({"detail":"Invalid token."})", 401)), kToken,
     "SatNOGS DB refused the token (401)", 0, 0, 0, {}, 0, "", true},
    {"TokenForbidden", Always(Answer("", 403)), kToken, "SatNOGS DB refused the token (403)", 0,
     0, 0, {}, 0, "", true},
    {"ServerErrorsThenTheList", FailingFirst(2, Answer("busy", 503)), kToken, "", 1, 1, 0, {}, 2,
     kB.Text()},
    {"ServerErrorsForEver", Always(Answer("oops", 502)), kToken, "HTTP 502 after 8 tries", 0, 0,
     0, {}, 7},
    {"VanishesMidAnswerThenAnswers", FailingFirst(1, Vanishing(ScriptedAnswer::Action::kCutBody)),
     kToken, "", 1, 1, 0, {}, 1, kB.Text()},
    {"ResetThenAnswers", FailingFirst(1, Vanishing(ScriptedAnswer::Action::kReset)), kToken, "",
     1, 1, 0, {}, 1, kB.Text()},
};

class ElementAnswers : public ElementFetch, public testing::WithParamInterface<AnswerCase> {};

// Every row starts from a history holding A and must end as A plus added_text. So any error,
// refusal or skipped entry leaves the existing bytes alone. history_error stays false, because
// these are faults of the answer, not of the history.
TEST_P(ElementAnswers, AreSaidClearlyOrSkippedAndReported) {
  const AnswerCase& c = GetParam();
  // The fixture does not make the folder, and this test writes A before fetching.
  fs::create_directories(history_.parent_path());
  WriteFile(history_, kA.Text());
  HttpStandIn server(c.script);
  const ElementFetchResult result = Fetch(server, c.token);
  EXPECT_EQ(result.error, c.error);
  EXPECT_FALSE(result.history_error);
  EXPECT_EQ(result.refused, c.refused);
  EXPECT_EQ(retries_, c.retries);
  if (c.error.empty()) {
    EXPECT_EQ(result.entries, c.entries);
    EXPECT_EQ(result.added, c.added);
    EXPECT_EQ(result.skipped, c.skipped);
    EXPECT_EQ(result.skipped_lines, c.skipped_lines);
  }
  EXPECT_EQ(History(), kA.Text() + c.added_text);
}

// Instances are named by the row name, which gtest accepts only as letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(ElementFetch, ElementAnswers, testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// Switches this thread's file access to another user, so that a folder's mode keeps even root
// out (a user's own process is kept out by the mode alone).
class AsAnotherUser {
 public:
  AsAnotherUser() {
    // Only root needs this. setfsuid changes just the thread's filesystem user, so the following
    // open is judged against the folder's mode for others.
    if (geteuid() == 0) setfsuid(kNobody);
  }
  ~AsAnotherUser() {
    // Gives root back its file access before the test checks and reads the history.
    if (geteuid() == 0) setfsuid(0);
  }

 private:
  static constexpr uid_t kNobody = 65534;
};

// Histories that cannot be added to: an error naming the file before any request, nothing
// written. And histories that can, with something odd about them.
struct HistoryCase {
  const char* name;
  // Builds the odd history at the given path before the fetch starts.
  std::function<void(const fs::path& history)> make;
  std::string error;  // after "<history>: "; empty: the sets are added
  std::string after = {};  // the history after the fetch, when it can be read
  std::vector<std::string> problems = {};  // after "<history>:"
  bool as_another_user = false;             // for a folder's mode to keep root out too
};

void PrintTo(const HistoryCase& c, std::ostream* os) { *os << c.name; }

// A set, then zero bytes up to size, without writing them.
void Sparse(const fs::path& path, std::uintmax_t size) {
  WriteFile(path, kA.Text());
  fs::resize_file(path, size);
}

// Directory, Fifo, OverTheCap, OmmJson and ReadOnlyFolder fail before any request.
// WouldGrowPastTheCap fails only after the answer, since B would push it past the cap.
// FolderNotMade fails making the data folder. The rest succeed.
const HistoryCase kHistories[] = {
    {"Directory", [](const fs::path& h) { fs::create_directories(h); },
     "cannot open to add to it: Is a directory"},
    {"Fifo",
     [](const fs::path& h) {
       fs::create_directories(h.parent_path());
       // Mode 0600 leaves the FIFO usable by the test's own user, so its type alone gives "not a
       // regular file".
       mkfifo(h.c_str(), 0600);
     },
     "not a regular file"},
    {"OverTheCap",
     [](const fs::path& h) {
       fs::create_directories(h.parent_path());
       // One byte over the cap, so it is refused before asking.
       Sparse(h, veskar1::kMaxElementFileBytes + 1);
     },
     "larger than 64 MiB"},
    {"WouldGrowPastTheCap",
     [](const fs::path& h) {
       fs::create_directories(h.parent_path());
       // 100 bytes under the cap: readable, but too small a margin for B, so the request is made
       // and nothing is added.
       Sparse(h, veskar1::kMaxElementFileBytes - 100);
     },
     "the sets would make it larger than 64 MiB; nothing added", "",
     {"4: not a line of an element set"}},
    {"OmmJson",
     [](const fs::path& h) {
       fs::create_directories(h.parent_path());
       WriteFile(h, "[]\n");
     },
     "not in the three-line format that sets are added in", "[]\n"},
    {"ReadOnlyFolder",
     [](const fs::path& h) {
       fs::create_directories(h.parent_path());
       // The top folder is opened to others for reading and searching, so the other user can reach
       // the data folder.
       fs::permissions(h.parent_path().parent_path(), fs::perms::owner_all |
                                                          fs::perms::group_read |
                                                          fs::perms::group_exec |
                                                          fs::perms::others_read |
                                                          fs::perms::others_exec);
       // With no write bit for anyone, no new history file can be created there.
       fs::permissions(h.parent_path(), fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
     },
     "cannot open to add to it: Permission denied", "", {}, true},
    {"FolderNotMade",
     [](const fs::path& h) { WriteFile(h.parent_path(), "a file where the folder goes\n"); },
     "", "", {}},
    {"NoFinalNewline",
     [](const fs::path& h) {
       fs::create_directories(h.parent_path());
       // Drops A's final newline. The expected history is A then B, so a newline is put in before
       // B and the lines do not run together.
       WriteFile(h, kA.Text().substr(0, kA.Text().size() - 1));
     },
     "", kA.Text() + kB.Text()},
    {"BadLinesLeftAsTheyAre",
     [](const fs::path& h) {
       fs::create_directories(h.parent_path());
       WriteFile(h, "garbage\n" + kA.Text());
     },
     "", "garbage\n" + kA.Text() + kB.Text(), {"1: title line without its element lines"}},
    {"HoldsTheSetAlready",
     [](const fs::path& h) {
       fs::create_directories(h.parent_path());
       // B's two element lines with CRLF and no title line are still recognised as B, so the file
       // stays byte for byte.
       WriteFile(h, kB.line1 + "\r\n" + kB.line2 + "\r\n");
     },
     "", kB.line1 + "\r\n" + kB.line2 + "\r\n"},
};

class ElementHistories : public ElementFetch, public testing::WithParamInterface<HistoryCase> {};

TEST_P(ElementHistories, AreAddedToOrRefusedBeforeAnyRequest) {
  const HistoryCase& c = GetParam();
  HttpStandIn server([](const HttpRequest&, int) { return Answer(List({kB.Json()})); });
  // The history is shaped before Fetch, which opens or makes it before asking the server.
  c.make(history_);
  ElementFetchResult result;
  if (c.as_another_user) {
    // Scoped to the fetch only, so the destructor restores access before the checks.
    const AsAnotherUser another_user;
    result = Fetch(server);
  } else {
    result = Fetch(server);
  }
  // The system's reason ends the message, so only the prefix is compared. It names the folder, not
  // the history file.
  if (c.name == std::string("FolderNotMade")) {
    EXPECT_TRUE(result.error.starts_with(history_.parent_path().string() +
                                         ": cannot make the folder: "))
        << result.error;
    EXPECT_TRUE(result.history_error);
    EXPECT_EQ(server.Requests().size(), 0u);
    return;
  }
  if (!c.error.empty()) {
    EXPECT_EQ(result.error, history_.string() + ": " + c.error);
    EXPECT_TRUE(result.history_error);
    EXPECT_EQ(result.added, 0u);
    // Found out before the question is asked, except a size reached only by adding.
    EXPECT_EQ(server.Requests().size(), c.name == std::string("WouldGrowPastTheCap") ? 1u : 0u);
  } else {
    EXPECT_EQ(result.error, "");
  }
  // An empty after means the file cannot be read back, as with the directory and the FIFO, so its
  // content is not checked.
  if (!c.after.empty()) {
    EXPECT_EQ(History(), c.after);
  }
  if (c.name == std::string("WouldGrowPastTheCap")) {
    // The refused append must leave the sparse file at its exact size.
    EXPECT_EQ(fs::file_size(history_), veskar1::kMaxElementFileBytes - 100);
  }
  std::vector<std::string> problems;
  // Problems arrive as path, colon, then the row's text, which starts with the line number.
  for (const std::string& p : c.problems) problems.push_back(history_.string() + ":" + p);
  EXPECT_EQ(result.history_problems, problems);
}

INSTANTIATE_TEST_SUITE_P(ElementFetch, ElementHistories, testing::ValuesIn(kHistories),
                         [](const auto& info) { return std::string(info.param.name); });

// Another run adding at the same time: this one waits for its lock, then reads what the other
// added and adds only what is still missing, after it.
TEST_F(ElementFetch, WaitsForAnotherRunAddingAndHoldsWhatItAdded) {
  fs::create_directories(history_.parent_path());
  WriteFile(history_, kA.Text());
  // The appender opens the history while it holds only A. Its later Append must still see what the
  // other run writes.
  veskar1::ElementHistoryAppender appender(history_);
  ASSERT_EQ(appender.OpenError(), "");
  const int other = open(history_.c_str(), O_RDWR | O_APPEND);
  ASSERT_GE(other, 0);
  // This descriptor stands for another run and holds the exclusive lock before the appender tries
  // to add.
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  std::atomic<bool> done{false};
  veskar1::HistoryAppend appended;
  std::thread adding([&] {
    veskar1::FetchedElementSet b{{}, kB.Text()}, c{{}, kC.Text()};
    // Each fetched set carries its text to write and the set parsed from that text, which is used
    // to match sets already in the file.
    for (auto* f : {&b, &c}) f->set = veskar1::ReadElements(f->text).sets.at(0);
    appended = appender.Append({b, c});
    done = true;
  });
  // After 100 ms the append should still be waiting on the lock. This timing check fails if the
  // appender writes without waiting.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(done);
  // The other run adds B while it still holds the lock.
  ASSERT_EQ(write(other, kB.Text().data(), kB.Text().size()),
            static_cast<ssize_t>(kB.Text().size()));
  // Releasing the lock lets the appender go on. It rereads the file, finds B held, and writes only
  // C after it.
  flock(other, LOCK_UN);
  close(other);
  adding.join();
  EXPECT_EQ(appended.error, "");
  EXPECT_EQ(appended.added, 1u);
  EXPECT_EQ(appended.held, 1u);
  EXPECT_EQ(History(), kA.Text() + kB.Text() + kC.Text());
}

TEST(ElementFetchMessage, IsOneShortPrintableLine) {
  // A JSON detail string is taken out of the body, and control characters become spaces, so
  // "Not\nfound." reads "Not found.".
  EXPECT_EQ(veskar1::ServerMessage(R"({"detail":"Not\nfound."})"), "Not found.");
  // Leading and trailing spaces and control characters are trimmed, and the tab inside becomes one
  // space.
  EXPECT_EQ(veskar1::ServerMessage("  \x01plain\ttext\r\n"), "plain text");
  // Longer text is cut to 200 characters and "..." is added.
  EXPECT_EQ(veskar1::ServerMessage(std::string(1000, 'x')), std::string(200, 'x') + "...");
  // A detail that is not text is not taken out, so the whole body is shown.
  EXPECT_EQ(veskar1::ServerMessage(R"({"detail":7})"), R"({"detail":7})");
}

}  // namespace
