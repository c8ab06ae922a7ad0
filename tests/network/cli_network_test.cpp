// The batch tool's --upload, --fetch-satnogs and live sharing, run as a child process against
// servers the test starts on 127.0.0.1: summaries and exit status, a kill -9 in the middle of
// sending, signals, bad settings, and the token kept out of everything the tool writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "child_run.h"
#include "network/outbox.h"
#include "tools/http_stand_in.h"
#include "test_support.h"
#include "tle_sets.h"
#include "tools/kiss_log_writer.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using veskar1::testing_support::ChildRun;
using veskar1::testing_support::ChildSetup;
using veskar1::tools::HttpRequest;
using veskar1::tools::HttpStandIn;
using veskar1::testing_support::ReadFile;
using veskar1::testing_support::RunTool;
using veskar1::tools::ScriptedAnswer;
using veskar1::testing_support::TempDir;
using veskar1::testing_support::WriteFile;
namespace tools = veskar1::tools;

// Runs the batch tool as a child process against HTTP servers the test starts, each answering from
// a scripted status, headers, body and delay. It checks standard output, standard error, the exit
// code or signal, the requests received and the files left behind. CliNetwork gives each test its
// own temp dir, points XDG_DATA_HOME into it so the outbox and element history land there, and
// sets VESKAR1_NET_TEST_TIMING, whose third number is the wait before trying again. Config writes
// a settings file aimed at a given server and Run starts the tool in the temp dir, while a
// ChildSetup callback can watch the server and signal the child mid-run.
constexpr const char* kSecret = "S3CRET-token-4242";

// Builds a scripted answer with only a status and a body. Headers and delay stay at their defaults
// unless a caller adds them, as WithHeader and the delayed servers do.
ScriptedAnswer Status(int status, std::string body = {}) {
  ScriptedAnswer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

// A log of `frames` satellite frames a second apart, after one without a time and with another
// station's frame among them.
tools::ByteVector StationLog(int frames) {
  // The untimed UI frame comes first, with no timestamp before it, so the tool counts it as one
  // without a time. After it, each pair of a binary timestamp and a telemetry payload makes one
  // frame to share; field 2 holds i, so no two frames send the same body.
  const std::uint8_t info[] = {0x01, 0x02};
  tools::ByteVector log;
  tools::AppendKissFrame(log, tools::UiFrameContent("CQ", "VESK0", 1, info));  // untimed
  for (int i = 0; i < frames; ++i) {
    // Timestamps advance 1000 ms per frame, which is why the two rejected frames are reported one
    // second apart.
    tools::AppendKissFrame(log, tools::BinaryTimestampContent(1797137700000 + i * 1000));
    tools::AppendKissFrame(log, tools::EncodeTelemetryPayload(
                                    veskar1::testing_support::ValuesWith({{2, double(i)}})));
    // This frame, carrying the settings' own call sign, follows the first timed frame and appears
    // in neither count of the upload summary. So StationLog(n) gives n frames to share and one
    // without a time.
    if (i == 0) tools::AppendKissFrame(log, tools::UiFrameContent("CQ", "EA4XYZ", 0, info));
  }
  return log;
}

// Polls every 10 ms until done is true or most has passed, then returns either way without saying
// which. A timeout shows up only as a later failed expectation or an unexpected request count.
void WaitFor(const std::function<bool()>& done, std::chrono::milliseconds most = 20s) {
  const auto end = std::chrono::steady_clock::now() + most;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
}

class CliNetwork : public testing::Test {
 protected:
  // Points the tool's data folder, and so its outbox and element history, into this test's temp
  // dir. It also sets a timing whose third number is the retry wait, 10 ms here as the messages
  // show, and drops any SATNOGS_DB_TOKEN inherited from the shell, so fetches see a token only
  // when a test sets one.
  void SetUp() override {
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    setenv("VESKAR1_NET_TEST_TIMING", "1000,3000,10", 1);
    unsetenv("SATNOGS_DB_TOKEN");
  }
  // Unsets the same three variables so the next test starts from the same environment. HOME is
  // left alone; the one test that clears it restores it itself.
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
    unsetenv("VESKAR1_NET_TEST_TIMING");
    unsetenv("SATNOGS_DB_TOKEN");
  }
  // Writes conf.ini with fixed station values and both service addresses on the given server:
  // SIDS_URL at its /api/telemetry/ path and SATNOGS_DB_URL at its root. extra is appended last,
  // and a key it repeats takes effect over the earlier line, as the bad-setting cases rely on.
  std::string Config(const HttpStandIn& server, const std::string& extra = {}) {
    const fs::path path = dir_ / "conf.ini";
    WriteFile(path, "CALLSIGN=EA4XYZ\nLATITUDE=40.4\nLONGITUDE=-3.7\nNORAD_ID=99999\nSIDS_URL=" +
                        server.Url("/api/telemetry/") + "\nSATNOGS_DB_URL=" + server.Url("") +
                        "\n" + extra);
    return path.string();
  }
  // The temp dir is the tool's working folder, where a dump written without --output-dir ends up.
  ChildRun Run(const std::vector<std::string>& args, const ChildSetup& setup = {}) {
    return RunTool(args, dir_.path(), setup);
  }
  // A live run that has sent `requests` is stopped once nothing waits in its outbox (read by a
  // reader beside the tool), so its closing line counts every frame.
  ChildSetup StopWhenShared(const HttpStandIn& server, std::size_t requests) {
    ChildSetup setup;
    setup.while_running = [this, &server, requests](pid_t pid) {
      // An outbox with nothing waiting also holds before the tool has queued any frame. The
      // request count is what shows the run has got going.
      WaitFor([&server, requests] { return server.Requests().size() >= requests; });
      StopWhenNothingWaits(pid);
    };
    return setup;
  }
  // Opens the tool's outbox once from the test process and sends SIGTERM when it reports nothing
  // waiting. If the open fails, the pointer stays null, the condition never holds, and the signal
  // comes only after WaitFor's 20 s.
  void StopWhenNothingWaits(pid_t pid) {
    std::string error;
    const auto outbox =
        veskar1::Outbox::Open(dir_ / "data" / "veskar1-decoder" / "outbox.sqlite", error);
    WaitFor([&outbox, &error] { return outbox != nullptr && outbox->WaitingCount(error) == 0; });
    kill(pid, SIGTERM);
  }
  // Temporary folder holding one test's settings, logs, data folder and dumps.
  TempDir dir_;
};

// Uploads the same three-frame log twice to a server that accepts everything. The first run sends
// all three; the second finds them shared before and sends none, so the server sees three requests
// in all.
TEST_F(CliNetwork, SharingALogTwiceSendsNothingNew) {
  HttpStandIn server([](const HttpRequest&, int) { return Status(201); });
  const std::string config = Config(server);
  WriteFile(dir_ / "pass.kss", StationLog(3));
  const std::string log = (dir_ / "pass.kss").string();

  const ChildRun first = Run({"--config", config, "--upload", log});
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out, log + ": 3 frames to share, 1 without a time (not shared)\n"
                             "3 frames shared, 0 shared before, 0 rejected, 0 rejected before, "
                             "0 waiting\n");
  // Only the summary is checked, with find, since the line before it repeats the first run's frame
  // count.
  const ChildRun second = Run({"--config", config, "--upload", log});
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_NE(second.out.find("0 frames shared, 3 shared before, 0 rejected, 0 rejected before, "
                            "0 waiting\n"),
            std::string::npos)
      << second.out;
  EXPECT_EQ(server.Requests().size(), 3u);
  EXPECT_TRUE(fs::exists(dir_ / "data" / "veskar1-decoder" / "outbox.sqlite"));
}

// Rejected frames are never silent: a later run counts them, and --retry-rejected sends them
// again (a run once reported "0 rejected, 0 waiting" with every frame rejected for good).
TEST_F(CliNetwork, RejectedFramesAreNeverSilentAndCanBeSentAgain) {
  // The server's answer function reads status while the test changes it between runs, hence the
  // atomic.
  std::atomic<int> status{400};
  HttpStandIn server([&status](const HttpRequest&, int) { return Status(status, "bad\nframe"); });
  const std::string config = Config(server);
  WriteFile(dir_ / "pass.kss", StationLog(2));
  const std::string log = (dir_ / "pass.kss").string();
  const ChildRun run = Run({"--config", config, "--upload", log});
  // Any rejected frame makes the run exit 1, though every frame got an answer.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("0 frames shared, 0 shared before, 2 rejected, 0 rejected before, "
                         "0 waiting\n"),
            std::string::npos)
      << run.out;
  // The two-line body comes back on one line, its newline printed as a space, and each rejected
  // frame gets its own line naming its time.
  EXPECT_EQ(run.err,
            "veskar1-decoder-cli: the SiDS server rejected the frame of "
            "2026-12-13T04:55:00.000Z (400): bad frame\n"
            "veskar1-decoder-cli: the SiDS server rejected the frame of "
            "2026-12-13T04:55:01.000Z (400): bad frame\n");

  // Answering 201 now does not resend rejected frames. The second run counts them as rejected
  // before, exits 1 again and points to --retry-rejected, and the server's count stays at two.
  status = 201;
  const ChildRun again = Run({"--config", config, "--upload", log});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.out.find("0 frames shared, 0 shared before, 0 rejected, 2 rejected before, "
                           "0 waiting\n"),
            std::string::npos)
      << again.out;
  EXPECT_EQ(again.err,
            "veskar1-decoder-cli: 2 frames were rejected by the server before; --upload "
            "--retry-rejected puts them back to waiting\n");
  EXPECT_EQ(server.Requests().size(), 2u);

  // --retry-rejected with no log puts both frames back to waiting and sends them, bringing the
  // server to four requests.
  const ChildRun retried = Run({"--config", config, "--upload", "--retry-rejected"});
  EXPECT_EQ(retried.exit_code, 0) << retried.err;
  EXPECT_EQ(retried.out,
            "2 rejected frames put back to waiting\n"
            "2 frames shared, 0 shared before, 0 rejected, 0 rejected before, 0 waiting\n");
  EXPECT_EQ(server.Requests().size(), 4u);
}

TEST_F(CliNetwork, RetryRejectedNeedsUpload) {
  WriteFile(dir_ / "pass.kss", StationLog(1));
  const ChildRun run = Run({"--retry-rejected", (dir_ / "pass.kss").string()});
  // Exit 2 marks a usage error; rfind at position 0 checks only that standard error starts with
  // this line.
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err.rfind("veskar1-decoder-cli: --retry-rejected needs --upload\n", 0), 0u)
      << run.err;
}

// The server's answers as bad input for --upload: an answer that blames the address stops the
// run, says what to check and keeps the frames for a run with the address put right; a failing
// server is told once per change of state, never once per try.
struct ServerCase {
  const char* name;
  // Called with each request and a count from 1, which RetryAfterZeroIsToldOnce uses to fail the
  // first four.
  HttpStandIn::Script script;
  int exit_code;
  std::string summary;
  std::string err;  // "{URL}" stands for SIDS_URL
  // Requests the first run must have made, before any rerun.
  std::size_t requests;
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

ScriptedAnswer WithHeader(ScriptedAnswer a, std::string header) {
  a.headers.push_back(std::move(header));
  return a;
}

const std::string kKeptWaiting =
    "0 frames shared, 0 shared before, 0 rejected, 0 rejected before, 3 waiting\n";
const std::string kAllShared =
    "3 frames shared, 0 shared before, 0 rejected, 0 rejected before, 0 waiting\n";
// Ending of every case that blames the address: the run stops sending and all three frames stay
// waiting.
const std::string kStopped = "; check the SIDS_URL setting; sending stopped, the frames keep "
                             "waiting\n";

// The redirect, 404 and 403 cases stop after a single request and exit 1. Only the 503 case keeps
// trying until it shares everything.
const ServerCase kServerCases[] = {
    {"MovedPermanently",
     [](const HttpRequest&, int) {
       return WithHeader(Status(301), "Location: http://127.0.0.2/api/telemetry/");
     },
     1, kKeptWaiting,
     "veskar1-decoder-cli: SiDS server: HTTP 301 (moved permanently) from SIDS_URL {URL}: the "
     "server sends the frames elsewhere, and redirects are not followed" + kStopped,
     1},
    {"TemporaryRedirectToAnotherPort",
     [](const HttpRequest&, int) {
       return WithHeader(Status(307), "Location: http://127.0.0.1:1/api/telemetry/");
     },
     1, kKeptWaiting,
     "veskar1-decoder-cli: SiDS server: HTTP 307 (temporary redirect) from SIDS_URL {URL}: the "
     "server sends the frames elsewhere, and redirects are not followed" + kStopped,
     1},
    {"NotFound", [](const HttpRequest&, int) { return Status(404, "<html>"); }, 1, kKeptWaiting,
     "veskar1-decoder-cli: SiDS server: HTTP 404 (not found) from SIDS_URL {URL}: no telemetry "
     "service at this address" + kStopped,
     1},
    {"Forbidden", [](const HttpRequest&, int) { return Status(403); }, 1, kKeptWaiting,
     "veskar1-decoder-cli: SiDS server: HTTP 403 (forbidden) from SIDS_URL {URL}: the server "
     "refuses this station" + kStopped,
     1},
    {"RetryAfterZeroIsToldOnce",
     [](const HttpRequest&, int n) {
       // The first four requests get 503 with Retry-After: 0 and the rest 201, so three frames
       // take 4 + 3 = 7 requests. Standard error still has one line for the failing state and one
       // for its end, and the wait it names is the timing's 10 ms, not the header's zero.
       return n <= 4 ? WithHeader(Status(503), "Retry-After: 0") : Status(201);
     },
     0, kAllShared,
     "veskar1-decoder-cli: SiDS server: HTTP 503; trying again in 10 ms, then at longer waits "
     "until it answers\n"
     "veskar1-decoder-cli: SiDS server: answering again\n",
     7},
};

// Runs each ServerCase inside CliNetwork's folder and environment.
class CliServers : public CliNetwork, public testing::WithParamInterface<ServerCase> {};

TEST_P(CliServers, AnswersThatAreNotTheFramesFaultKeepIt) {
  const ServerCase& c = GetParam();
  HttpStandIn server(c.script);
  const std::string config = Config(server);
  WriteFile(dir_ / "pass.kss", StationLog(3));
  const std::string log = (dir_ / "pass.kss").string();
  const ChildRun run = Run({"--config", config, "--upload", log});
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.out, log + ": 3 frames to share, 1 without a time (not shared)\n" + c.summary);
  std::string err = c.err;
  // Only the first {URL} is replaced, 5 being its length, and the server's telemetry address takes
  // its place.
  if (const auto at = err.find("{URL}"); at != std::string::npos) {
    err.replace(at, 5, server.Url("/api/telemetry/"));
  }
  EXPECT_EQ(run.err, err);
  EXPECT_EQ(server.Requests().size(), c.requests);
  // A case that exits 0 has shared everything, so there is nothing left for a second server to
  // receive.
  if (c.exit_code == 0) return;

  // The address put right: the next run sends every frame.
  HttpStandIn fixed([](const HttpRequest&, int) { return Status(201); });
  // Config rewrites conf.ini with the second server's address. The three frames kept waiting in
  // the outbox reach it as exactly three requests.
  const ChildRun next = Run({"--config", Config(fixed), "--upload", log});
  EXPECT_EQ(next.exit_code, 0) << next.err;
  EXPECT_NE(next.out.find(kAllShared), std::string::npos) << next.out;
  EXPECT_EQ(fixed.Requests().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliServers, testing::ValuesIn(kServerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two --upload runs of the same log at once, against a server that counts what it receives:
// each frame is sent once, by one of them, and each run counts only what it sent.
TEST_F(CliNetwork, TwoUploadsAtOnceSendEachFrameOnce) {
  // Four hundred frames with a 1 ms delay per answer keep both runs sending long enough to
  // overlap.
  constexpr int kFrames = 400;
  HttpStandIn server([](const HttpRequest&, int) {
    ScriptedAnswer a = Status(201);
    a.delay = 1ms;
    return a;
  });
  const std::string config = Config(server);
  WriteFile(dir_ / "pass.kss", StationLog(kFrames));
  const std::string log = (dir_ / "pass.kss").string();
  // Each run has its own working folder, but both use SetUp's XDG_DATA_HOME and so share one
  // outbox, which makes them compete for the same frames.
  TempDir out[2];
  ChildRun runs[2];
  auto upload = [&](int i) {
    runs[i] = RunTool({"--config", config, "--upload", log}, out[i].path());
  };
  std::thread first(upload, 0), second(upload, 1);
  first.join();
  second.join();
  std::uint64_t claimed = 0;
  for (const ChildRun& run : runs) {
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Skips the first output line, the log's frame count, and reads the number that opens the
    // summary; stoull stops at the first non-digit.
    const auto line = run.out.find('\n') + 1;
    claimed += std::stoull(run.out.substr(line));  // "N frames shared, ..."
  }
  // The two runs' shared counts must sum to 400, so no frame is counted by both runs or by
  // neither.
  EXPECT_EQ(claimed, static_cast<std::uint64_t>(kFrames)) << runs[0].out << runs[1].out;
  std::map<std::string, int> received;  // body -> times received
  for (const HttpRequest& r : server.Requests()) ++received[r.body];
  EXPECT_EQ(received.size(), static_cast<std::size_t>(kFrames));
  int twice = 0;
  // Each body received more than once adds one here, and the total must stay zero.
  for (const auto& [body, times] : received) twice += times > 1;
  EXPECT_EQ(twice, 0);
}

TEST_F(CliNetwork, KillNineWhileSendingLosesNothing) {
  constexpr int kFrames = 40;
  // 30 ms per answer keeps the run busy well past the twelfth request, so the kill lands with most
  // of the forty still to send.
  HttpStandIn slow([](const HttpRequest&, int) {
    ScriptedAnswer a = Status(201);
    a.delay = 30ms;
    return a;
  });
  const std::string config = Config(slow);
  WriteFile(dir_ / "pass.kss", StationLog(kFrames));
  const std::string log = (dir_ / "pass.kss").string();
  ChildSetup kill_midway;
  kill_midway.while_running = [&slow](pid_t pid) {
    WaitFor([&slow] { return slow.Requests().size() >= 12; });
    kill(pid, SIGKILL);
  };
  const ChildRun killed = Run({"--config", config, "--upload", log}, kill_midway);
  // ASSERT ends the test here if the child was not killed, since the checks below need an
  // interrupted run.
  ASSERT_EQ(killed.signal, SIGKILL);

  HttpStandIn fast([](const HttpRequest&, int) { return Status(201); });
  // The rerun against a fast server sends what is left and must end with nothing waiting and
  // nothing rejected before.
  const ChildRun rerun = Run({"--config", Config(fast), "--upload", log});
  EXPECT_EQ(rerun.exit_code, 0) << rerun.err;
  EXPECT_NE(rerun.out.find(" 0 rejected before, 0 waiting\n"), std::string::npos) << rerun.out;

  std::map<std::string, int> received;  // body -> times received
  for (const auto* server : {&slow, &fast}) {
    for (const HttpRequest& r : server->Requests()) ++received[r.body];
  }
  EXPECT_EQ(received.size(), static_cast<std::size_t>(kFrames));
  int duplicates = 0;
  // times - 1 counts only repeats. At most one body may have been received twice across both
  // servers, and every one of the forty must have arrived.
  for (const auto& [body, times] : received) duplicates += times - 1;
  EXPECT_LE(duplicates, 1);
}

TEST_F(CliNetwork, SignalStopsPromptlyAndKeepsWhatWaits) {
  HttpStandIn server([](const HttpRequest&, int) { return Status(503); });
  const std::string config = Config(server);
  setenv("VESKAR1_NET_TEST_TIMING", "1000,3000,60000", 1);  // a minute between tries
  WriteFile(dir_ / "pass.kss", StationLog(3));
  ChildSetup stop;
  std::chrono::steady_clock::time_point signalled;
  // Waits for the first 503, then 100 ms more so the tool is inside its minute-long wait. It notes
  // when SIGTERM was sent so the test can measure how fast the run ended.
  stop.while_running = [&](pid_t pid) {
    WaitFor([&server] { return !server.Requests().empty(); });
    std::this_thread::sleep_for(100ms);
    signalled = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
  };
  const ChildRun run = Run({"--config", config, "--upload", (dir_ / "pass.kss").string()}, stop);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 10s);  // not the minute of the wait
  // A stopped run exits 1 with all three frames still waiting, and standard error names the 60 s
  // wait it was in.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("0 frames shared, 0 shared before, 0 rejected, 0 rejected before, "
                         "3 waiting\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("SiDS server: HTTP 503; trying again in 60 s"), std::string::npos);
}

struct BadSettingCase {
  const char* name;
  std::string line;
  std::string error;
};

void PrintTo(const BadSettingCase& c, std::ostream* os) { *os << c.name; }

// Each line is appended after the valid settings, so it overrides that key. The expected message
// follows the settings file's path and a colon.
const BadSettingCase kBadSettings[] = {
    {"CallsignWithSemicolon", "CALLSIGN=EA4;XYZ",
     "CALLSIGN holds \";\": a call sign is letters, digits, \"-\" and \"/\"; nothing sent"},
    {"Latitude91", "LATITUDE=91", "LATITUDE 91 is outside -90 to 90; nothing sent"},
    {"NoradIdLetters", "NORAD_ID=abc", "NORAD_ID is not a catalogue number: \"abc\"; nothing sent"},
    {"SidsUrlNotHttp", "SIDS_URL=ftp://127.0.0.1/",
     "SIDS_URL is not an http or https address: \"ftp://127.0.0.1/\"; nothing sent"},
};

class CliBadSettings : public CliNetwork, public testing::WithParamInterface<BadSettingCase> {};

// A bad setting ends the run with exit 1 before any request is sent.
TEST_P(CliBadSettings, SendNothingAndNameTheKey) {
  HttpStandIn server([](const HttpRequest&, int) { return Status(201); });
  const std::string config = Config(server, GetParam().line + "\n");
  WriteFile(dir_ / "pass.kss", StationLog(1));
  const ChildRun run = Run({"--config", config, "--upload", (dir_ / "pass.kss").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, config + ": " + GetParam().error + "\n");
  EXPECT_EQ(server.Requests().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliBadSettings, testing::ValuesIn(kBadSettings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliNetwork, MissingConfigFileIsNamed) {
  // x.kss does not exist, yet standard error must start with the settings file's problem, with
  // exit 2.
  const ChildRun run = Run({"--config", (dir_ / "none.ini").string(), "--upload", "x.kss"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err.rfind((dir_ / "none.ini").string() +
                              ": cannot read the settings file: No such file or directory\n",
                          0),
            0u)
      << run.err;
}

// Everything the tool printed or left in the folder.
std::string EverythingWritten(const ChildRun& run, const fs::path& dir) {
  // Joins both output streams and every regular file under dir, recursively, so a search for the
  // token covers the settings, dumps, outbox and any other file the run left.
  std::string all = run.out + run.err;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) all += ReadFile(entry.path());
  }
  return all;
}

TEST_F(CliNetwork, FetchWritesTheDumpReadsItAndNeverShowsTheToken) {
  HttpStandIn server([](const HttpRequest& request, int) {
    // Answers 401 unless the value under the lower-case key authorization is exactly Token
    // followed by the secret.
    if (request.headers.count("authorization") == 0 ||
        request.headers.at("authorization") != std::string("Token ") + kSecret) {
      return Status(401);
    }
    // Hex of the encoded payload from its second byte on, in lower case.
    const auto frame = [](int counter) {
      const auto c = tools::EncodeTelemetryPayload(
          veskar1::testing_support::ValuesWith({{2, double(counter)}}));
      std::string hex;
      for (std::size_t i = 1; i < c.size(); ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", c[i]);
        hex += b;
      }
      return hex;
    };
    // The later frame is listed first. The dump's first line, checked below, holds the earlier
    // time, so the dump is written in time order.
    return Status(200, "[{\"frame\":\"" + frame(2) + "\",\"timestamp\":\"2026-12-01T10:00:05Z\"}," +
                           "{\"frame\":\"" + frame(1) + "\",\"timestamp\":\"2026-12-01T10:00:00Z\"}]");
  });
  const std::string config = Config(server);
  setenv("SATNOGS_DB_TOKEN", kSecret, 1);
  // FROM has a time and TO does not. The dump's name keeps FROM's time without colons and TO's
  // date as given.
  const ChildRun run = Run({"--config", config, "--fetch-satnogs", "2026-12-01T00:00:00",
                            "2026-12-02", "--csv", "--output-dir", dir_.path().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const fs::path dump = dir_ / "veskar1_satnogs_2026-12-01T000000_2026-12-02.txt";
  // Two frames on one page, then the same dump decoded into two telemetry records; --csv adds the
  // CSV file beside it.
  EXPECT_NE(run.out.find(dump.string() + ": 2 frames from SatNOGS DB (1 page)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(dump.string() + ": 2 telemetry records"), std::string::npos);
  const std::string text = ReadFile(dump);
  EXPECT_EQ(text.substr(0, 20), "2026-12-01 10:00:00|");
  EXPECT_TRUE(fs::exists(dir_ / "veskar1_satnogs_2026-12-01T000000_2026-12-02.csv"));
  // The token must appear in none of the output or files, though the request carried it.
  EXPECT_EQ(EverythingWritten(run, dir_.path()).find(kSecret), std::string::npos);

  // A wrong token gets 401. The tool reports it as a refused token with exit 1 and writes the
  // token nowhere.
  setenv("SATNOGS_DB_TOKEN", "wrong-token-9", 1);
  const ChildRun refused =
      Run({"--config", config, "--fetch-satnogs", "2026-12-01", "2026-12-02"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "veskar1-decoder-cli: SatNOGS DB refused the token (401)\n");
  EXPECT_EQ(EverythingWritten(refused, dir_.path()).find("wrong-token-9"), std::string::npos);
}

TEST_F(CliNetwork, FetchDumpNeverReplacesTheSettingsFileRead) {
  std::atomic<int> requests{0};
  HttpStandIn server([&](const HttpRequest&, int) {
    ++requests;
    return Status(200, "[]");
  });
  const fs::path config = dir_ / "veskar1_satnogs_2026-12-01_2026-12-02.txt";
  // The settings file now has exactly the name the fetch's dump would take, so writing the dump
  // would replace the settings it read.
  fs::rename(Config(server), config);
  const std::string before = ReadFile(config);
  setenv("SATNOGS_DB_TOKEN", kSecret, 1);
  const ChildRun run = Run({"--config", config.string(), "--fetch-satnogs", "2026-12-01",
                            "2026-12-02", "--output-dir", dir_.path().string()});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("not written: it is the settings file read"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(config), before);
  // The refusal comes before any request, and the settings file keeps every byte.
  EXPECT_EQ(requests, 0);
}

TEST_F(CliNetwork, TokenFileOthersMayReadIsRefusedUnread) {
  HttpStandIn server([](const HttpRequest&, int) { return Status(200, "[]"); });
  const fs::path token = dir_ / "token";
  WriteFile(token, std::string(kSecret) + "\n");
  // Set explicitly so the group and others can read the file, whatever mode it was created with.
  chmod(token.c_str(), 0644);
  const std::string config = Config(server, "SATNOGS_TOKEN_FILE=" + token.string() + "\n");
  const ChildRun run = Run({"--config", config, "--fetch-satnogs", "2026-12-01", "2026-12-02"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "veskar1-decoder-cli: SATNOGS_TOKEN_FILE " + token.string() +
                         ": others may read or change it (mode 0644); make it readable by you "
                         "alone (chmod 600); nothing sent\n");
  EXPECT_EQ(server.Requests().size(), 0u);
  // With mode 600 the same settings are accepted.
  chmod(token.c_str(), 0600);
  // The dump goes to the test's folder, never the folder the tests run in.
  const ChildRun ok = Run({"--config", config, "--fetch-satnogs", "2026-12-01", "2026-12-02",
                           "--output-dir", dir_.path().string()});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  // Without --output-dir the dump goes to the tool's working folder: the test's own, never the
  // folder the tests were started from (a source tree).
  EXPECT_TRUE(fs::exists(dir_ / "veskar1_satnogs_2026-12-01_2026-12-02.txt"));
  // at(0) is this run's request, since the refused run sent none; the token from the file goes out
  // in the authorization header.
  EXPECT_EQ(server.Requests().at(0).headers.at("authorization"), std::string("Token ") + kSecret);
  EXPECT_EQ((ok.out + ok.err).find(kSecret), std::string::npos);
}

struct FetchRangeCase {
  const char* name;
  std::string from, to;
  std::string error;  // after "veskar1-decoder-cli: --fetch-satnogs: "
};

void PrintTo(const FetchRangeCase& c, std::ostream* os) { *os << c.name; }

// Two texts that are neither a date nor a date-time with T, and two ranges whose FROM is later. A
// FROM six hours into the day that TO names as a bare date counts as later, so a bare TO stands
// for the start of its day.
const FetchRangeCase kFetchRanges[] = {
    {"NotADate", "yesterday", "2026-12-02",
     "\"yesterday\" is not a UTC date or date-time such as 2026-12-01 or 2026-12-01T06:00:00"},
    {"ToWithABlank", "2026-12-01", "2026-12-02 06:00",
     "\"2026-12-02 06:00\" is not a UTC date or date-time such as 2026-12-01 or "
     "2026-12-01T06:00:00"},
    {"FromDayAfterTo", "2026-12-02", "2026-12-01", "FROM 2026-12-02 is later than TO 2026-12-01"},
    {"FromHoursAfterToOnItsDay", "2026-12-01T06:00:00Z", "2026-12-01",
     "FROM 2026-12-01T06:00:00Z is later than TO 2026-12-01"},
};

class CliFetchRanges : public CliNetwork, public testing::WithParamInterface<FetchRangeCase> {};

// Exit 2 and no request: the range is checked before the server is asked, even with a token set.
TEST_P(CliFetchRanges, AreUsageErrorsAndAskNothing) {
  HttpStandIn server([](const HttpRequest&, int) { return Status(200, "[]"); });
  const std::string config = Config(server);
  setenv("SATNOGS_DB_TOKEN", kSecret, 1);
  const ChildRun run = Run({"--config", config, "--fetch-satnogs", GetParam().from, GetParam().to});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "veskar1-decoder-cli: --fetch-satnogs: " + GetParam().error + "\n");
  EXPECT_EQ(server.Requests().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliFetchRanges, testing::ValuesIn(kFetchRanges),
                         [](const auto& info) { return std::string(info.param.name); });

// A FROM equal to TO is not later, so the range is accepted and asked in one request.
TEST_F(CliNetwork, FetchSameFromAndToIsAsked) {
  HttpStandIn server([](const HttpRequest&, int) { return Status(200, "[]"); });
  setenv("SATNOGS_DB_TOKEN", kSecret, 1);
  const ChildRun run = Run({"--config", Config(server), "--fetch-satnogs", "2026-12-01T06:00:00",
                            "2026-12-01T06:00:00", "--output-dir", dir_.path().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(server.Requests().size(), 1u);
}

// A fetch that fails after pages were read (a broken page, a disk that fills, a signal) writes
// no dump, leaves the earlier one as it was, and leaves no scratch or temporary file.
struct FailedFetchCase {
  const char* name;
  bool broken_third_page;
  // Size limit set for the child through ChildSetup; the DiskFull case uses 64 << 10, that is 64
  // KiB.
  rlim_t file_size_limit;
  bool signal;
  std::string error;  // found in standard error
};

void PrintTo(const FailedFetchCase& c, std::ostream* os) { *os << c.name; }

// Each error is searched for in standard error. DiskFull's begins inside the dump's file name, so
// the output folder's path need not be in the table.
const FailedFetchCase kFailedFetches[] = {
    {"BrokenThirdPage", true, 0, false,
     "veskar1-decoder-cli: SatNOGS DB: page 3: the answer is not valid JSON (cut off or "
     "damaged)\n"},
    {"DiskFull", false, 64 << 10, false, "_2026-12-02.txt: cannot write: File too large\n"},
    {"SignalWhileWaiting", false, 0, true,
     "veskar1-decoder-cli: SatNOGS DB: fetch stopped; nothing written\n"},
};

class CliFailedFetches : public CliNetwork, public testing::WithParamInterface<FailedFetchCase> {};

TEST_P(CliFailedFetches, KeepTheEarlierDump) {
  const FailedFetchCase& c = GetParam();
  // Pages of 2,000 distinct frames each; page 4 is the last, or answers 503 for ever when a
  // signal is to come while the tool waits to try it again.
  HttpStandIn server([&c](const HttpRequest& request, int) {
    // The page number follows page= in the target, 1 when there is none; atoi reads the digits
    // after those five characters.
    const auto at = request.target.find("page=");
    const int page = at == std::string::npos ? 1 : std::atoi(request.target.c_str() + at + 5);
    if (c.broken_third_page && page == 3) return Status(200, "[{\"frame\":\"AB");
    if (c.signal && page == 2) return Status(503);
    std::string body = "[";
    // Each frame's first hex digits are page * 10000 + i, so no two entries on any page repeat,
    // and the entry's time advances one second per entry.
    for (int i = 0; i < 2000; ++i) {
      char entry[128];
      std::snprintf(
          entry, sizeof entry,
          R"(%s{"frame":"%08X00112233445566778899","timestamp":"2026-12-01T%02d:%02d:%02dZ"})",
          i == 0 ? "" : ",", page * 10000 + i, i / 3600, i / 60 % 60, i % 60);
      body += entry;
    }
    ScriptedAnswer a = Status(200, body + "]");
    // Pages 1 to 3 name the next in a Link header, so page 4 ends the listing.
    if (page < 4) a.headers = {"Link: <?page=" + std::to_string(page + 1) + ">; rel=\"next\""};
    return a;
  });
  const std::string config = Config(server);
  setenv("SATNOGS_DB_TOKEN", kSecret, 1);
  if (c.signal) setenv("VESKAR1_NET_TEST_TIMING", "1000,3000,60000", 1);  // a minute's wait
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  const fs::path dump = out / "veskar1_satnogs_2026-12-01_2026-12-02.txt";
  // The earlier dump that every failed fetch must leave as it is.
  WriteFile(dump, "2026-12-01 00:00:00|AB\n");
  ChildSetup setup;
  setup.file_size_limit = c.file_size_limit;
  if (c.signal) {
    // Waits for the second request, page 2's first 503, then 100 ms so the signal arrives during
    // the minute-long wait.
    setup.while_running = [&server](pid_t pid) {
      WaitFor([&server] { return server.Requests().size() >= 2; });
      std::this_thread::sleep_for(100ms);
      kill(pid, SIGTERM);
    };
  }
  const ChildRun run = Run({"--config", config, "--fetch-satnogs", "2026-12-01", "2026-12-02",
                            "--output-dir", out.string()},
                           setup);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(dump), "2026-12-01 00:00:00|AB\n");
  // Lists the output folder, which must hold only the earlier dump, with no scratch or temporary
  // file beside it.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{dump.filename().string()});
}

INSTANTIATE_TEST_SUITE_P(Cli, CliFailedFetches, testing::ValuesIn(kFailedFetches),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliNetwork, FollowedLogIsSharedAsItGrows) {
  HttpStandIn server([](const HttpRequest&, int) { return Status(201); });
  const std::string config = Config(server);
  const fs::path log = dir_ / "live.kss";
  WriteFile(log, StationLog(2));
  ChildSetup grow_then_stop;
  // After the first two frames are shared, a timestamp and an empty telemetry payload are appended
  // to the log in place. The same run must then share this third frame.
  grow_then_stop.while_running = [&](pid_t pid) {
    WaitFor([&server] { return server.Requests().size() >= 2; });
    tools::ByteVector more;
    tools::AppendKissFrame(more, tools::BinaryTimestampContent(1797137800000));
    tools::AppendKissFrame(more, tools::EncodeTelemetryPayload({}));
    std::FILE* f = std::fopen(log.c_str(), "ab");
    std::fwrite(more.data(), 1, more.size(), f);
    std::fclose(f);
    WaitFor([&server] { return server.Requests().size() >= 3; });
    StopWhenNothingWaits(pid);  // the third answer taken
  };
  const ChildRun run = Run({"--config", config, "--upload", "--follow", log.string()},
                           grow_then_stop);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("3 frames shared, 0 shared before, 0 rejected, 0 rejected before, "
                         "0 waiting\n"),
            std::string::npos)
      << run.out;
  ASSERT_EQ(server.Requests().size(), 3u);
  // The third request carries the appended frame's time, its colons percent-escaped in the form
  // body.
  EXPECT_NE(server.Requests()[2].body.find("timestamp=2026-12-13T04%3A56%3A40.000Z"),
            std::string::npos);
}

// A live run tells a failing server once, however often it tries (Retry-After: 0 once gave a
// line per try, tens of thousands of them), and once when it answers again.
TEST_F(CliNetwork, FollowedLogTellsAFailingServerOnce) {
  // Requests 1 to 6 get 503 with Retry-After: 0 and the rest 201, so two frames take 6 + 2 = 8
  // requests, the number StopWhenShared waits for.
  HttpStandIn server([](const HttpRequest&, int n) {
    ScriptedAnswer a = Status(n <= 6 ? 503 : 201);
    if (n <= 6) a.headers.push_back("Retry-After: 0");
    return a;
  });
  const std::string config = Config(server);
  const fs::path log = dir_ / "live.kss";
  WriteFile(log, StationLog(2));
  const ChildRun run = Run({"--config", config, "--upload", "--follow", log.string()},
                           StopWhenShared(server, 8));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::string told;  // the sharing's lines among the source's
  std::istringstream lines(run.err);
  // Every occurrence is kept, so a message repeated per try would show up in told.
  for (std::string line; std::getline(lines, line);) {
    if (line.find("SiDS server") != std::string::npos) told += line + "\n";
  }
  EXPECT_EQ(told,
            "veskar1-decoder-cli: SiDS server: HTTP 503; trying again in 10 ms, then at longer "
            "waits until it answers\n"
            "veskar1-decoder-cli: SiDS server: answering again\n");
  // Eight requests in all: the retries went out even though only one line told of them.
  EXPECT_EQ(server.Requests().size(), 8u);
}

TEST_F(CliNetwork, FollowedFrameDumpIsSharedWithItsLinesTimes) {
  HttpStandIn server([](const HttpRequest&, int) { return Status(201); });
  const std::string config = Config(server);
  const fs::path dump = dir_ / "dump.txt";
  const std::uint8_t info[] = {0x01};
  const auto frame = tools::UiFrameContent("CQ", "VESK0", 1, info);
  std::string hex;
  // The dump holds the frame as upper-case hex from its second byte on, each line led by its time
  // and a bar.
  for (std::size_t i = 1; i < frame.size(); ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", frame[i]);
    hex += b;
  }
  // The second line's time has half a second, which must reach the server as .500.
  WriteFile(dump, "2026-12-13 04:55:00|" + hex + "\n2026-12-13 04:55:07.5|" + hex + "\n");
  const ChildRun run = Run({"--config", config, "--upload", "--follow", dump.string()},
                           StopWhenShared(server, 2));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(server.Requests().size(), 2u);
  // The form body gives the time to the millisecond with escaped colons, then the frame as the
  // same hex.
  EXPECT_NE(server.Requests()[1].body.find("timestamp=2026-12-13T04%3A55%3A07.500Z&frame=" + hex),
            std::string::npos)
      << server.Requests()[1].body;
}

// `ulimit -f` smaller than the outbox: once the end by SIGXFSZ (exit 153) with no message.
TEST_F(CliNetwork, FileSizeLimitOfTheShellIsAMessage) {
  HttpStandIn server([](const HttpRequest&, int) { return Status(201); });
  const std::string config = Config(server);
  WriteFile(dir_ / "pass.kss", StationLog(3));
  ChildSetup setup;
  // 4096 bytes is too small for the outbox. With file_size_signal set, the run must still end by
  // exit 1 rather than by a signal, and name outbox.sqlite in its error.
  setup.file_size_limit = 4096;
  setup.file_size_signal = true;
  const ChildRun run = Run({"--config", config, "--upload", (dir_ / "pass.kss").string()}, setup);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("outbox.sqlite"), std::string::npos) << run.err;
}

// --fetch-elements: the element history in the data folder gains the sets it lacks, and says so
// in one line; entries that cannot be used are named on standard error.
class CliElements : public CliNetwork {
 protected:
  // Where the tool keeps the history, under SetUp's XDG_DATA_HOME; tests that need it beforehand
  // create its folder themselves.
  const fs::path history_ = dir_ / "data" / "veskar1-decoder" / "veskar1_elements.txt";
  // Three element sets built from different texts, so each is its own entry and the history's
  // contents show which were added.
  const veskar1::testing_support::ThreeLines a_ = veskar1::testing_support::Set("346.50000000");
  const veskar1::testing_support::ThreeLines b_ = veskar1::testing_support::Set("347.25000000");
  const veskar1::testing_support::ThreeLines c_ = veskar1::testing_support::Set("348.00000000");
  // The expected summary line; a single entry takes the singular element set.
  std::string Summary(int entries, int added, int held, int skipped) const {
    return "SatNOGS DB: " + std::to_string(entries) +
           (entries == 1 ? " element set, " : " element sets, ") + std::to_string(added) +
           " added to " + history_.string() + ", " + std::to_string(held) + " already held, " +
           std::to_string(skipped) + " skipped\n";
  }
};

TEST_F(CliElements, AddsTheNewSetsOnceAndSaysWhatItDid) {
  using veskar1::testing_support::List;
  std::string body = List({a_.Json(), b_.Json()});
  // body is captured by reference, so the test can change what later runs receive. The third
  // request, the first of the third run, answers 503 once.
  HttpStandIn server([&body](const HttpRequest&, int n) {
    return n == 3 ? Status(503) : Status(200, body);
  });
  const std::string config = Config(server);
  const ChildRun first = Run({"--config", config, "--fetch-elements"});
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out, Summary(2, 2, 0, 0));
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(ReadFile(history_), a_.Text() + b_.Text());
  EXPECT_EQ(server.Requests().at(0).target, "/api/tle/?norad_cat_id=99999");
  EXPECT_EQ(server.Requests().at(0).headers.count("authorization"), 0u);  // no token named

  // Fetching the same two sets again adds nothing and leaves the file as it was.
  const ChildRun again = Run({"--config", config, "--fetch-elements"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, Summary(2, 0, 2, 0));
  EXPECT_EQ(ReadFile(history_), a_.Text() + b_.Text());

  // After a failing try, a newer set and an entry without its lines.
  body = List({R"({"id":7})", b_.Json(), c_.Json()});
  const ChildRun newer = Run({"--config", config, "--fetch-elements"});
  EXPECT_EQ(newer.exit_code, 0) << newer.err;
  // Of three entries, the one without tle0 is skipped, b is held already, and c is appended after
  // the existing sets.
  EXPECT_EQ(newer.out, Summary(3, 1, 1, 1));
  EXPECT_EQ(newer.err,
            "veskar1-decoder-cli: SatNOGS DB: HTTP 503; trying again in 10 ms\n"
            "veskar1-decoder-cli: SatNOGS DB entry 1: no tle0\n");
  EXPECT_EQ(ReadFile(history_), a_.Text() + b_.Text() + c_.Text());

  // No usable set at all: the settings' NORAD_ID is likely wrong.
  body = List({veskar1::testing_support::Set("348.50000000", 25544).Json()});
  const ChildRun other = Run({"--config", config, "--fetch-elements"});
  EXPECT_EQ(other.exit_code, 1);
  EXPECT_EQ(other.out, Summary(1, 0, 0, 1));
  EXPECT_EQ(other.err,
            "veskar1-decoder-cli: SatNOGS DB entry 1: an element set of NORAD ID 25544, not "
            "99999\n"
            "veskar1-decoder-cli: SatNOGS DB: no usable element set in the answer\n");
  // An empty list gets its own message naming the NORAD_ID asked for; the history still holds the
  // three sets.
  body = "[]";
  const ChildRun none = Run({"--config", config, "--fetch-elements"});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.err, "veskar1-decoder-cli: SatNOGS DB holds no element set of NORAD ID 99999\n");
  EXPECT_EQ(ReadFile(history_), a_.Text() + b_.Text() + c_.Text());
}

TEST_F(CliElements, SendsTheTokenNamedAndNeverShowsIt) {
  // Answers 401 unless the lower-case authorization header carries Token and the secret, so the
  // first run succeeds only if the tool sends the variable's token.
  HttpStandIn server([this](const HttpRequest& request, int) {
    const auto token = request.headers.find("authorization");
    if (token == request.headers.end() || token->second != std::string("Token ") + kSecret) {
      return Status(401, R"({"detail":"Invalid token."})");
    }
    return Status(200, veskar1::testing_support::List({a_.Json()}));
  });
  const std::string config = Config(server);
  setenv("SATNOGS_DB_TOKEN", kSecret, 1);
  const ChildRun run = Run({"--config", config, "--fetch-elements"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, Summary(1, 1, 0, 0));
  setenv("SATNOGS_DB_TOKEN", "wrong-token-9", 1);
  const ChildRun refused = Run({"--config", config, "--fetch-elements"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "veskar1-decoder-cli: SatNOGS DB refused the token (401)\n");
  EXPECT_EQ(EverythingWritten(refused, dir_.path()).find("wrong-token-9"), std::string::npos);
  EXPECT_EQ(EverythingWritten(refused, dir_.path()).find(kSecret), std::string::npos);
  // The refused run left the history as the first run wrote it.
  EXPECT_EQ(ReadFile(history_), a_.Text());
}

TEST_F(CliElements, SignalWhileWaitingToTryAgainWritesNothing) {
  HttpStandIn server([](const HttpRequest&, int) { return Status(503); });
  const std::string config = Config(server);
  fs::create_directories(history_.parent_path());
  WriteFile(history_, a_.Text());
  setenv("VESKAR1_NET_TEST_TIMING", "1000,3000,60000", 1);  // a minute's wait
  ChildSetup setup;
  // Waits for the first 503, then 100 ms so the signal arrives while the tool waits its minute.
  setup.while_running = [&server](pid_t pid) {
    WaitFor([&server] { return server.Requests().size() >= 1; });
    std::this_thread::sleep_for(100ms);
    kill(pid, SIGTERM);
  };
  // Twenty seconds is well short of the minute's wait.
  setup.time_limit = 20s;
  const ChildRun run = Run({"--config", config, "--fetch-elements"}, setup);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "veskar1-decoder-cli: SatNOGS DB: HTTP 503; trying again in 60 s\n"
            "veskar1-decoder-cli: SatNOGS DB: fetch stopped; nothing written\n");
  // The history keeps the set written before the run.
  EXPECT_EQ(ReadFile(history_), a_.Text());
}

// A disk that fills in the middle of the sets: the history keeps its bytes, with no part of a
// set after them.
TEST_F(CliElements, FullDiskLeavesTheHistoryAsItWas) {
  using veskar1::testing_support::List;
  HttpStandIn server([this](const HttpRequest&, int) {
    // Offers b and c to a history that holds a.
    return Status(200, List({b_.Json(), c_.Json()}));
  });
  const std::string config = Config(server);
  fs::create_directories(history_.parent_path());
  WriteFile(history_, a_.Text());
  ChildSetup setup;
  // The limit fits a and b with 10 bytes to spare, so writing c crosses it partway. The history
  // must come back to a alone, with b dropped as well.
  setup.file_size_limit = a_.Text().size() + b_.Text().size() + 10;
  const ChildRun run = Run({"--config", config, "--fetch-elements"}, setup);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, history_.string() + ": cannot write: File too large; nothing added\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(history_), a_.Text());
}

TEST_F(CliElements, HistoryWithoutAPlaceOrInTheWayIsRefusedBeforeAnyRequest) {
  HttpStandIn server([this](const HttpRequest&, int) {
    return Status(200, veskar1::testing_support::List({a_.Json()}));
  });
  const std::string config = Config(server);
  // HOME is saved and put back by hand, since TearDown resets only the fixture's own variables.
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  // With neither variable set there is no folder for the history, and the tool says so before any
  // request.
  const ChildRun nowhere = Run({"--config", config, "--fetch-elements"});
  setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(nowhere.exit_code, 1);
  EXPECT_EQ(nowhere.err,
            "veskar1-decoder-cli: no user data folder for the element history (neither "
            "XDG_DATA_HOME nor HOME is set)\n");

  // The settings file read where the history goes: never added to.
  setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  fs::create_directories(history_.parent_path());
  // The settings file is moved to the history's own path and read from there, so the fetch must
  // refuse to append to it.
  fs::rename(config, history_);
  const std::string settings = ReadFile(history_);
  const ChildRun in_the_way = Run({"--config", history_.string(), "--fetch-elements"});
  EXPECT_EQ(in_the_way.exit_code, 1);
  EXPECT_EQ(in_the_way.err, history_.string() + ": not written: it is the settings file read\n");
  EXPECT_EQ(ReadFile(history_), settings);
  // No request in either run: both refusals come before the server is asked.
  EXPECT_EQ(server.Requests().size(), 0u);
}

}  // namespace
