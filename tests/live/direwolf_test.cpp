// Dire Wolf as the TNC: gen_packets modulates AFSK 1200 audio of telemetry frames and another
// station's frame, direwolf demodulates it from standard input and serves KISS over TCP, and the
// batch tool receives from it. Dire Wolf binds every interface, so both run in a private network
// namespace that holds only loopback. Skipped when direwolf, gen_packets or unshare is missing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <random>
#include <string>

#include "export/writers.h"
#include "test_support.h"

#ifndef VESKAR1_CLI
#error "VESKAR1_CLI must name the batch tool's binary"
#endif

namespace veskar1 {
namespace {

using testing_support::ByteVector;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

bool Available(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The TNC2 monitor line gen_packets reads: "SRC>DEST:info", bytes it cannot take as text written
// as <0xNN>. Its lines are short (about 250 characters), so the telemetry bytes are chosen
// printable: any bytes make a record, and the test compares bytes. gen_packets keeps the line's
// LF as the last info byte, after the 109 bytes a record keeps.
std::string MonitorLine(std::string_view source, const ByteVector& info) {
  std::string line = std::string(source) + ">CQ:";
  for (std::uint8_t b : info) {
    if (b >= 0x21 && b <= 0x7E && b != '<') {
      line += static_cast<char>(b);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<0x%02x>", b);
      line += hex;
    }
  }
  return line + "\n";
}

TEST(DireWolf, RecordsDecodedLiveAndFromTheReceiverLogEqualTheFramesSent) {
  for (const char* tool : {"command -v direwolf", "command -v gen_packets", "command -v ip"}) {
    if (!Available(tool)) GTEST_SKIP() << tool << " failed: direwolf is not installed";
  }
  // As root a network namespace needs nothing more; otherwise a user namespace maps us to root.
  std::string unshare;
  if (Available("unshare -n true")) {
    unshare = "unshare -n";
  } else if (Available("unshare -rn true")) {
    unshare = "unshare -rn";
  } else {
    GTEST_SKIP() << "no private network namespace (unshare -n) here";
  }

  TempDir dir;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> printable(0x21, 0x7E);
  std::string packets;
  ByteVector sent;  // the same frames as a KISS log
  constexpr int kFrames = 6;
  for (int i = 0; i < kFrames; ++i) {
    ByteVector info = {1};  // frame type 1: telemetry
    while (info.size() < 1 + kFieldsSize) {
      const int b = printable(random);
      if (b != '<') info.push_back(static_cast<std::uint8_t>(b));
    }
    packets += MonitorLine("VESK0-1", info);
    info.push_back('\n');
    tools::AppendKissFrame(sent, tools::UiFrameContent("CQ", "VESK0", 1, info));
    info.pop_back();
    if (i == 2) packets += "DK3WN>CQ:not ours\n";
  }
  WriteFile(dir / "packets.txt", packets);
  RecordStore want;
  testing_support::ReadBytes(sent, want);
  ASSERT_EQ(want.RecordCount(), kFrames);

  WriteFile(dir / "dw.conf",
            "ADEVICE stdin null\nARATE 44100\nCHANNEL 0\nMODEM 1200\nKISSPORT 8001\nAGWPORT 0\n");
  const std::string d = dir.path().string();
  // direwolf starts when the audio FIFO gets its writer; the tool connects once the port answers;
  // then the audio goes in, and closing it ends direwolf, which closes the connection.
  const std::string script =
      "set -u; cd '" + d +
      "'\n"
      "ip link set lo up || exit 3\n"
      "gen_packets -o audio.wav packets.txt >gen.log 2>&1 || exit 4\n"
      "mkfifo audio.fifo\n"
      "direwolf -t 0 -c dw.conf - <audio.fifo >dw.log 2>&1 &\n"
      "dw=$!\n"
      "exec 3>audio.fifo\n"
      "for i in $(seq 100); do (exec 4<>/dev/tcp/127.0.0.1/8001) 2>/dev/null && break; sleep 0.1; "
      "done\n"
      "'" VESKAR1_CLI
      "' --tcp 127.0.0.1:8001 --until-closed --log rx.kss --csv >cli.out 2>cli.err 3>&- &\n"
      "cli=$!\n"
      "for i in $(seq 100); do grep -q '^veskar1-decoder-cli: Connected' cli.err && break; sleep "
      "0.1; done\n"
      "cat audio.wav >&3\n"
      "head -c 200000 /dev/zero >&3\n"  // silence, so the last frame is demodulated
      "exec 3>&-\n"
      "wait $cli; status=$?\n"
      "wait $dw\n"
      "exit $status\n";
  WriteFile(dir / "run.sh", script);
  const int raw = std::system((unshare + " bash " + d + "/run.sh").c_str());
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  ASSERT_EQ(status, 0) << ReadFile(dir / "cli.err") << ReadFile(dir / "dw.log")
                       << ReadFile(dir / "gen.log");

  // Decoded live: one line per record, and the export holds the frames sent.
  const std::string out = ReadFile(dir / "cli.out");
  EXPECT_NE(out.find("rx.kss: " + std::to_string(kFrames) + " telemetry records"),
            std::string::npos)
      << out << ReadFile(dir / "dw.log");
  EXPECT_EQ(ReadFile(dir / "rx.csv"), CsvTableText(want, "."));
  // The receiver log opens to the same records.
  RecordStore logged;
  ASSERT_TRUE(LoadLogFile(dir / "rx.kss", logged).ok());
  ASSERT_EQ(logged.RecordCount(), kFrames);
  for (std::int64_t n = 1; n <= kFrames; ++n) {
    EXPECT_TRUE(std::ranges::equal(logged.Fields(n), want.Fields(n))) << "record " << n;
  }
}

}  // namespace
}  // namespace veskar1
