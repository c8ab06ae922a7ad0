// The batch tool's --upload, --fetch-satnogs and live sharing, run as a child process against
// servers the test starts on 127.0.0.1: summaries and exit status, a kill -9 in the middle of
// sending, signals, bad settings, and the token kept out of everything the tool writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "child_run.h"
#include "network/outbox.h"
#include "tools/http_stand_in.h"
#include "test_support.h"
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

constexpr const char* kSecret = "S3CRET-token-4242";

ScriptedAnswer Status(int status, std::string body = {}) {
  ScriptedAnswer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

// A log of `frames` satellite frames a second apart, after one without a time and with another
// station's frame among them.
tools::ByteVector StationLog(int frames) {
  const std::uint8_t info[] = {0x01, 0x02};
  tools::ByteVector log;
  tools::AppendKissFrame(log, tools::UiFrameContent("CQ", "VESK0", 1, info));  // untimed
  for (int i = 0; i < frames; ++i) {
    tools::AppendKissFrame(log, tools::BinaryTimestampContent(1797137700000 + i * 1000));
    tools::AppendKissFrame(log, tools::EncodeTelemetryPayload(
                                    veskar1::testing_support::ValuesWith({{2, double(i)}})));
    if (i == 0) tools::AppendKissFrame(log, tools::UiFrameContent("CQ", "EA4XYZ", 0, info));
  }
  return log;
}

void WaitFor(const std::function<bool()>& done, std::chrono::milliseconds most = 20s) {
  const auto end = std::chrono::steady_clock::now() + most;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
}

class CliNetwork : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    setenv("VESKAR1_NET_TEST_TIMING", "1000,3000,10", 1);
    unsetenv("SATNOGS_DB_TOKEN");
  }
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
    unsetenv("VESKAR1_NET_TEST_TIMING");
    unsetenv("SATNOGS_DB_TOKEN");
  }
  std::string Config(const HttpStandIn& server, const std::string& extra = {}) {
    const fs::path path = dir_ / "conf.ini";
    WriteFile(path, "CALLSIGN=EA4XYZ\nLATITUDE=40.4\nLONGITUDE=-3.7\nNORAD_ID=99999\nSIDS_URL=" +
                        server.Url("/api/telemetry/") + "\nSATNOGS_DB_URL=" + server.Url("") +
                        "\n" + extra);
    return path.string();
  }
  ChildRun Run(const std::vector<std::string>& args, const ChildSetup& setup = {}) {
    return RunTool(args, dir_.path(), setup);
  }
  TempDir dir_;
};

TEST_F(CliNetwork, SharingALogTwiceSendsNothingNew) {
  HttpStandIn server([](const HttpRequest&, int) { return Status(201); });
  const std::string config = Config(server);
  WriteFile(dir_ / "pass.kss", StationLog(3));
  const std::string log = (dir_ / "pass.kss").string();

  const ChildRun first = Run({"--config", config, "--upload", log});
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out, log + ": 3 frames to share, 1 without a time (not shared)\n"
                             "3 frames shared, 0 shared before, 0 rejected, 0 waiting\n");
  const ChildRun second = Run({"--config", config, "--upload", log});
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_NE(second.out.find("0 frames shared, 3 shared before, 0 rejected, 0 waiting\n"),
            std::string::npos)
      << second.out;
  EXPECT_EQ(server.Requests().size(), 3u);
  EXPECT_TRUE(fs::exists(dir_ / "data" / "veskar1-decoder" / "outbox.sqlite"));
}

TEST_F(CliNetwork, RejectedFramesAreReportedOnceAndFailTheRun) {
  HttpStandIn server([](const HttpRequest&, int) { return Status(400, "bad\nframe"); });
  const std::string config = Config(server);
  WriteFile(dir_ / "pass.kss", StationLog(2));
  const ChildRun run = Run({"--config", config, "--upload", (dir_ / "pass.kss").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("0 frames shared, 0 shared before, 2 rejected, 0 waiting\n"),
            std::string::npos);
  EXPECT_EQ(run.err,
            "veskar1-decoder-cli: the SiDS server rejected the frame of "
            "2026-12-13T04:55:00.000Z (400): bad frame\n"
            "veskar1-decoder-cli: the SiDS server rejected the frame of "
            "2026-12-13T04:55:01.000Z (400): bad frame\n");
  const ChildRun again = Run({"--config", config, "--upload", (dir_ / "pass.kss").string()});
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(CliNetwork, KillNineWhileSendingLosesNothing) {
  constexpr int kFrames = 40;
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
  ASSERT_EQ(killed.signal, SIGKILL);

  HttpStandIn fast([](const HttpRequest&, int) { return Status(201); });
  const ChildRun rerun = Run({"--config", Config(fast), "--upload", log});
  EXPECT_EQ(rerun.exit_code, 0) << rerun.err;
  EXPECT_NE(rerun.out.find(" rejected, 0 waiting\n"), std::string::npos);

  std::map<std::string, int> received;  // body -> times received
  for (const auto* server : {&slow, &fast}) {
    for (const HttpRequest& r : server->Requests()) ++received[r.body];
  }
  EXPECT_EQ(received.size(), static_cast<std::size_t>(kFrames));
  int duplicates = 0;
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
  stop.while_running = [&](pid_t pid) {
    WaitFor([&server] { return !server.Requests().empty(); });
    std::this_thread::sleep_for(100ms);
    signalled = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
  };
  const ChildRun run = Run({"--config", config, "--upload", (dir_ / "pass.kss").string()}, stop);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 10s);  // not the minute of the wait
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("0 frames shared, 0 shared before, 0 rejected, 3 waiting\n"),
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

const BadSettingCase kBadSettings[] = {
    {"CallsignWithSemicolon", "CALLSIGN=EA4;XYZ",
     "CALLSIGN holds \";\": a call sign is letters, digits, \"-\" and \"/\"; nothing sent"},
    {"Latitude91", "LATITUDE=91", "LATITUDE 91 is outside -90 to 90; nothing sent"},
    {"NoradIdLetters", "NORAD_ID=abc", "NORAD_ID is not a catalogue number: \"abc\"; nothing sent"},
    {"SidsUrlNotHttp", "SIDS_URL=ftp://127.0.0.1/",
     "SIDS_URL is not an http or https address: \"ftp://127.0.0.1/\"; nothing sent"},
};

class CliBadSettings : public CliNetwork, public testing::WithParamInterface<BadSettingCase> {};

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
  const ChildRun run = Run({"--config", (dir_ / "none.ini").string(), "--upload", "x.kss"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "veskar1-decoder-cli: " + (dir_ / "none.ini").string() +
                ": cannot read the settings file\n");
}

// Everything the tool printed or left in the folder.
std::string EverythingWritten(const ChildRun& run, const fs::path& dir) {
  std::string all = run.out + run.err;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) all += ReadFile(entry.path());
  }
  return all;
}

TEST_F(CliNetwork, FetchWritesTheDumpReadsItAndNeverShowsTheToken) {
  HttpStandIn server([](const HttpRequest& request, int) {
    if (request.headers.count("authorization") == 0 ||
        request.headers.at("authorization") != std::string("Token ") + kSecret) {
      return Status(401);
    }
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
    return Status(200, "[{\"frame\":\"" + frame(2) + "\",\"timestamp\":\"2026-12-01T10:00:05Z\"}," +
                           "{\"frame\":\"" + frame(1) + "\",\"timestamp\":\"2026-12-01T10:00:00Z\"}]");
  });
  const std::string config = Config(server);
  setenv("SATNOGS_DB_TOKEN", kSecret, 1);
  const ChildRun run = Run({"--config", config, "--fetch-satnogs", "2026-12-01T00:00:00",
                            "2026-12-02", "--csv", "--output-dir", dir_.path().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const fs::path dump = dir_ / "veskar1_satnogs_2026-12-01T000000_2026-12-02.txt";
  EXPECT_NE(run.out.find(dump.string() + ": 2 frames from SatNOGS DB (1 page)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(dump.string() + ": 2 telemetry records"), std::string::npos);
  const std::string text = ReadFile(dump);
  EXPECT_EQ(text.substr(0, 20), "2026-12-01 10:00:00|");
  EXPECT_TRUE(fs::exists(dir_ / "veskar1_satnogs_2026-12-01T000000_2026-12-02.csv"));
  EXPECT_EQ(EverythingWritten(run, dir_.path()).find(kSecret), std::string::npos);

  setenv("SATNOGS_DB_TOKEN", "wrong-token-9", 1);
  const ChildRun refused =
      Run({"--config", config, "--fetch-satnogs", "2026-12-01", "2026-12-02"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "veskar1-decoder-cli: SatNOGS DB refused the token (401)\n");
  EXPECT_EQ(EverythingWritten(refused, dir_.path()).find("wrong-token-9"), std::string::npos);
}

TEST_F(CliNetwork, TokenFileOthersMayReadIsRefusedUnread) {
  HttpStandIn server([](const HttpRequest&, int) { return Status(200, "[]"); });
  const fs::path token = dir_ / "token";
  WriteFile(token, std::string(kSecret) + "\n");
  chmod(token.c_str(), 0644);
  const std::string config = Config(server, "SATNOGS_TOKEN_FILE=" + token.string() + "\n");
  const ChildRun run = Run({"--config", config, "--fetch-satnogs", "2026-12-01", "2026-12-02"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "veskar1-decoder-cli: SATNOGS_TOKEN_FILE " + token.string() +
                         ": others may read or change it (mode 0644); make it readable by you "
                         "alone (chmod 600); nothing sent\n");
  EXPECT_EQ(server.Requests().size(), 0u);
  chmod(token.c_str(), 0600);
  const ChildRun ok = Run({"--config", config, "--fetch-satnogs", "2026-12-01", "2026-12-02"});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  // Without --output-dir the dump goes to the tool's working folder: the test's own, never the
  // folder the tests were started from (a source tree).
  EXPECT_TRUE(fs::exists(dir_ / "veskar1_satnogs_2026-12-01_2026-12-02.txt"));
  EXPECT_EQ(server.Requests().at(0).headers.at("authorization"), std::string("Token ") + kSecret);
  EXPECT_EQ((ok.out + ok.err).find(kSecret), std::string::npos);
}

TEST_F(CliNetwork, FetchTimesMustBeDates) {
  const ChildRun run = Run({"--fetch-satnogs", "yesterday", "2026-12-02"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("\"yesterday\" is not a UTC date or date-time"), std::string::npos);
}

TEST_F(CliNetwork, FollowedLogIsSharedAsItGrows) {
  HttpStandIn server([](const HttpRequest&, int) { return Status(201); });
  const std::string config = Config(server);
  const fs::path log = dir_ / "live.kss";
  WriteFile(log, StationLog(2));
  ChildSetup grow_then_stop;
  grow_then_stop.while_running = [&](pid_t pid) {
    WaitFor([&server] { return server.Requests().size() >= 2; });
    tools::ByteVector more;
    tools::AppendKissFrame(more, tools::BinaryTimestampContent(1797137800000));
    tools::AppendKissFrame(more, tools::EncodeTelemetryPayload({}));
    std::FILE* f = std::fopen(log.c_str(), "ab");
    std::fwrite(more.data(), 1, more.size(), f);
    std::fclose(f);
    WaitFor([&server] { return server.Requests().size() >= 3; });
    // The third answer is taken once nothing waits in the outbox (a reader beside the tool).
    std::string error;
    const auto outbox =
        veskar1::Outbox::Open(dir_ / "data" / "veskar1-decoder" / "outbox.sqlite", error);
    WaitFor([&outbox, &error] { return outbox != nullptr && outbox->WaitingCount(error) == 0; });
    kill(pid, SIGTERM);
  };
  const ChildRun run = Run({"--config", config, "--upload", "--follow", log.string()},
                           grow_then_stop);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("3 frames shared, 0 shared before, 0 rejected, 0 waiting\n"),
            std::string::npos)
      << run.out;
  ASSERT_EQ(server.Requests().size(), 3u);
  EXPECT_NE(server.Requests()[2].body.find("timestamp=2026-12-13T04%3A56%3A40.000Z"),
            std::string::npos);
}

TEST_F(CliNetwork, FollowedFrameDumpIsSharedWithItsLinesTimes) {
  HttpStandIn server([](const HttpRequest&, int) { return Status(201); });
  const std::string config = Config(server);
  const fs::path dump = dir_ / "dump.txt";
  const std::uint8_t info[] = {0x01};
  const auto frame = tools::UiFrameContent("CQ", "VESK0", 1, info);
  std::string hex;
  for (std::size_t i = 1; i < frame.size(); ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", frame[i]);
    hex += b;
  }
  WriteFile(dump, "2026-12-13 04:55:00|" + hex + "\n2026-12-13 04:55:07.5|" + hex + "\n");
  ChildSetup stop_when_shared;
  stop_when_shared.while_running = [&](pid_t pid) {
    WaitFor([&server] { return server.Requests().size() >= 2; });
    std::string error;
    const auto outbox =
        veskar1::Outbox::Open(dir_ / "data" / "veskar1-decoder" / "outbox.sqlite", error);
    WaitFor([&outbox, &error] { return outbox != nullptr && outbox->WaitingCount(error) == 0; });
    kill(pid, SIGTERM);
  };
  const ChildRun run =
      Run({"--config", config, "--upload", "--follow", dump.string()}, stop_when_shared);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_NE(server.Requests()[1].body.find("timestamp=2026-12-13T04%3A55%3A07.500Z&frame=" + hex),
            std::string::npos)
      << server.Requests()[1].body;
}

}  // namespace
