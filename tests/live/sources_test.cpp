// The live sources against stand-ins: a TCP server in the test (frames split byte by byte,
// garbage, a 1 MB frame, a dropped connection, no server at all), a pseudo-terminal pair for a
// serial TNC, and a log another writer appends to, truncates and replaces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include "live_support.h"
#include "sources/follow_source.h"
#include "sources/stream_source.h"
#include "test_support.h"

namespace veskar1 {
namespace {

using testing_support::ByteVector;
using testing_support::FakeTnc;
using testing_support::Recorder;
using testing_support::TempDir;
using testing_support::ValuesWith;

ByteVector TelemetryFrame(int counter) {
  return tools::KissFrame(
      tools::EncodeTelemetryPayload(ValuesWith({{0, 4}, {2, counter}, {41, 39.5}})));
}

std::vector<double> Counters(const RecordStore& store) {
  std::vector<double> out;
  for (std::int64_t n = 1; n <= store.RecordCount(); ++n) out.push_back(store.Value(n, 2));
  return out;
}

HostPort Loopback(int port) { return {"127.0.0.1", std::to_string(port)}; }

// A port nothing listens on: bound, then closed.
int FreePort() {
  FakeTnc probe({});
  return probe.port();
}

struct ParseCase {
  const char* name;
  std::string_view text;
  bool ok;
  std::string host_or_device;
  std::string port_or_baud;
};

const ParseCase kHostPortCases[] = {
    {"HostAndPort", "localhost:8001", true, "localhost", "8001"},
    {"Ipv6", "[::1]:8100", true, "::1", "8100"},
    {"NoPort", "localhost", false, "", ""},
    {"PortZero", "localhost:0", false, "", ""},
    {"PortTooBig", "localhost:65536", false, "", ""},
    {"PortNotNumber", "localhost:kiss", false, "", ""},
    {"NoHost", ":8001", false, "", ""},
};

class HostPortParse : public testing::TestWithParam<ParseCase> {};
TEST_P(HostPortParse, SplitsOrSaysWhy) {
  std::string error;
  const auto parsed = ParseHostPort(GetParam().text, error);
  ASSERT_EQ(parsed.has_value(), GetParam().ok) << error;
  if (parsed) {
    EXPECT_EQ(parsed->host, GetParam().host_or_device);
    EXPECT_EQ(parsed->port, GetParam().port_or_baud);
  } else {
    EXPECT_NE(error.find(GetParam().text), std::string::npos) << error;
  }
}
INSTANTIATE_TEST_SUITE_P(Live, HostPortParse, testing::ValuesIn(kHostPortCases),
                         [](const auto& info) { return std::string(info.param.name); });

const ParseCase kSerialCases[] = {
    {"DefaultSpeed", "/dev/ttyUSB0", true, "/dev/ttyUSB0", "9600"},
    {"Speed", "/dev/ttyS1:1200", true, "/dev/ttyS1", "1200"},
    {"UnknownSpeed", "/dev/ttyS1:9601", false, "", ""},
    {"NoDevice", ":9600", false, "", ""},
    // udev's stable names hold colons; only digits after the last colon are a speed.
    {"UdevName", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", true,
     "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", "9600"},
    {"UdevNameAndSpeed", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0:115200", true,
     "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", "115200"},
    {"WordAfterColonIsName", "/dev/ttyS1:fast", true, "/dev/ttyS1:fast", "9600"},
};

class SerialParse : public testing::TestWithParam<ParseCase> {};
TEST_P(SerialParse, SplitsOrSaysWhy) {
  std::string error;
  const auto parsed = ParseSerialPort(GetParam().text, error);
  ASSERT_EQ(parsed.has_value(), GetParam().ok) << error;
  if (parsed) {
    EXPECT_EQ(parsed->device, GetParam().host_or_device);
    EXPECT_EQ(std::to_string(parsed->baud), GetParam().port_or_baud);
  }
}
INSTANTIATE_TEST_SUITE_P(Live, SerialParse, testing::ValuesIn(kSerialCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A device whose whole name ends in ":digits" and exists is that device, not a speed.
TEST(SerialParse, ExistingNameEndingInDigitsIsTheDevice) {
  TempDir dir;
  const std::string device = (dir / "tnc:9600").string();
  testing_support::WriteFile(device, std::string_view());
  std::string error;
  const auto parsed = ParseSerialPort(device, error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->device, device);
  EXPECT_EQ(parsed->baud, 9600);
}

TEST(Backoff, DoublesFromOneToThirtySeconds) {
  Backoff b;
  std::vector<int> waits;
  for (int i = 0; i < 8; ++i) waits.push_back(b.Next());
  EXPECT_EQ(waits, (std::vector<int>{1, 2, 4, 8, 16, 30, 30, 30}));
  b.Reset();
  EXPECT_EQ(b.Next(), 1);
}

TEST(TcpSource, FramesSplitByteByByteAmidGarbageAndAHugeFrame) {
  FakeTnc tnc({[](int fd) {
    ByteVector stream = {'n', 'o', 'i', 's', 'e'};
    const ByteVector a = TelemetryFrame(1);
    stream.insert(stream.end(), a.begin(), a.end());
    for (std::uint8_t b : stream) {  // one byte per write
      if (!FakeTnc::Send(fd, {b})) return;
    }
    // A 1 MB frame: only its first 64 KiB are kept, and it gives no record.
    ByteVector huge(1 << 20, 0x55);
    huge.front() = kFend;
    huge.back() = kFend;
    FakeTnc::Send(fd, huge);
    ByteVector joined = TelemetryFrame(2);  // two frames in one write, sharing nothing
    const ByteVector c = TelemetryFrame(3);
    joined.insert(joined.end(), c.begin(), c.end());
    FakeTnc::Send(fd, joined);
  }});
  RecordStore store;
  Recorder recorder;
  TcpSource source(store, nullptr, recorder.Callbacks(), Loopback(tnc.port()), true);
  source.Start();
  ASSERT_TRUE(recorder.WaitForState(SourceState::kClosed)) << recorder.StatusTexts();
  source.Stop();
  EXPECT_EQ(Counters(store), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(source.Stats().Skipped(SkipReason::kOtherStation), 1u) << "the huge frame";
  const auto statuses = recorder.Statuses();
  ASSERT_GE(statuses.size(), 3u);
  EXPECT_EQ(statuses[1].text, "Connected to 127.0.0.1:" + std::to_string(tnc.port()));
  EXPECT_EQ(statuses.back().text,
            "127.0.0.1:" + std::to_string(tnc.port()) + " closed the connection");
}

TEST(TcpSource, ReconnectsAfterADropKeepingRecords) {
  FakeTnc tnc({[](int fd) {
                 const ByteVector a = TelemetryFrame(1);
                 FakeTnc::Send(fd, a);
                 // Half a frame, then the connection drops: the part is not joined to what
                 // the next connection brings.
                 const ByteVector b = TelemetryFrame(99);
                 FakeTnc::Send(fd, ByteVector(b.begin(), b.begin() + 40));
               },
               [](int fd) { FakeTnc::Send(fd, TelemetryFrame(2)); }});
  RecordStore store;
  Recorder recorder;
  TcpSource source(store, nullptr, recorder.Callbacks(), Loopback(tnc.port()));
  source.Start();
  ASSERT_TRUE(recorder.WaitForRecords(2)) << recorder.StatusTexts();
  ASSERT_TRUE(recorder.WaitForState(SourceState::kRetrying, 2)) << recorder.StatusTexts();
  source.Stop();
  EXPECT_EQ(Counters(store), (std::vector<double>{1, 2}));
  const auto statuses = recorder.Statuses();
  std::vector<std::string> retries;
  for (const auto& s : statuses) {
    if (s.state == SourceState::kRetrying) retries.push_back(s.text);
  }
  const std::string name = "127.0.0.1:" + std::to_string(tnc.port());
  EXPECT_EQ(retries[0], name + " closed the connection; retrying in 1 s");
  // The backoff starts again after a connection was made.
  EXPECT_EQ(retries[1], name + " closed the connection; retrying in 1 s");
  EXPECT_EQ(statuses.back().state, SourceState::kStopped);
}

TEST(TcpSource, TncNotThereIsToldAndRetriedUntilStopped) {
  const int port = FreePort();
  RecordStore store;
  Recorder recorder;
  TcpSource source(store, nullptr, recorder.Callbacks(), Loopback(port));
  source.Start();
  ASSERT_TRUE(recorder.WaitForState(SourceState::kRetrying, 2)) << recorder.StatusTexts();
  const auto t = std::chrono::steady_clock::now();
  source.Stop();  // wakes the 2 s wait at once
  EXPECT_LT(std::chrono::steady_clock::now() - t, std::chrono::seconds(1));
  std::vector<SourceStatus> retries;
  for (const auto& s : recorder.Statuses()) {
    if (s.state == SourceState::kRetrying) retries.push_back(s);
  }
  const std::string name = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(retries[0].text, "Cannot connect to " + name + ": Connection refused; retrying in 1 s");
  EXPECT_EQ(retries[1].retry_seconds, 2);
  EXPECT_EQ(recorder.Statuses().back().text, "Disconnected from " + name);
}

TEST(TcpSource, NotThereWithUntilClosedEnds) {
  RecordStore store;
  Recorder recorder;
  TcpSource source(store, nullptr, recorder.Callbacks(), Loopback(FreePort()), true);
  source.Start();
  ASSERT_TRUE(recorder.WaitForState(SourceState::kFailed)) << recorder.StatusTexts();
}

TEST(TcpSource, RecordsDecodedLiveEqualThoseOfTheReceiverLog) {
  TempDir dir;
  FakeTnc tnc({[](int fd) {
    for (int i = 1; i <= 5; ++i) FakeTnc::Send(fd, TelemetryFrame(i));
  }});
  RecordStore live;
  Recorder recorder;
  ReceiverLog log = ReceiverLog::SingleFile(dir / "rx.kss");
  {
    TcpSource source(live, &log, recorder.Callbacks(), Loopback(tnc.port()), true);
    source.Start();
    ASSERT_TRUE(recorder.WaitForState(SourceState::kClosed)) << recorder.StatusTexts();
  }
  EXPECT_EQ(recorder.Logging(),
            std::vector<std::string>{"logging to " + (dir / "rx.kss").string()});
  RecordStore read_back;
  ASSERT_TRUE(LoadLogFile(dir / "rx.kss", read_back).ok());
  ASSERT_EQ(live.RecordCount(), 5);
  ASSERT_EQ(read_back.RecordCount(), 5);
  for (std::int64_t n = 1; n <= 5; ++n) {
    EXPECT_EQ(live.Timestamp(n), read_back.Timestamp(n));
    EXPECT_TRUE(std::ranges::equal(live.Fields(n), read_back.Fields(n)));
  }
}

TEST(SerialSource, PseudoTerminalStandsInForATnc) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);  // the source opens it by name, as a serial device
  RecordStore store;
  Recorder recorder;
  SerialSource source(store, nullptr, recorder.Callbacks(), {name, 9600});
  source.Start();
  ASSERT_TRUE(recorder.WaitForState(SourceState::kConnected)) << recorder.StatusTexts();
  // Bytes a terminal would change in cooked mode (CR, ^C, ^S) pass unchanged in raw mode.
  const ByteVector frame = tools::KissFrame(
      tools::EncodeTelemetryPayload(ValuesWith({{0, 4}, {2, 0x0D}, {3, 0x0313}, {41, 39.5}})));
  for (std::size_t at = 0; at < frame.size(); at += 10) {
    ASSERT_GT(write(master, frame.data() + at, std::min<std::size_t>(10, frame.size() - at)), 0);
  }
  ASSERT_TRUE(recorder.WaitForRecords(1)) << recorder.StatusTexts();
  EXPECT_EQ(store.Value(1, 2), 0x0D);
  EXPECT_EQ(store.Value(1, 3), 0x0313);
  // The device goes away (an adapter unplugged): retried like a dropped connection.
  close(master);
  ASSERT_TRUE(recorder.WaitForState(SourceState::kRetrying)) << recorder.StatusTexts();
  source.Stop();
  EXPECT_EQ(store.RecordCount(), 1);
  bool lost = false;
  for (const auto& s : recorder.Statuses()) {
    lost = lost || s.text.starts_with("Connection to " + std::string(name) + " lost");
  }
  EXPECT_TRUE(lost) << recorder.StatusTexts();
}

class FollowTest : public testing::Test {
 protected:
  void Append(const ByteVector& bytes) {
    std::FILE* f = std::fopen(path_.c_str(), "ab");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  TempDir dir_;
  std::filesystem::path path_ = dir_ / "growing.kss";
};

TEST_F(FollowTest, ReadsAppendsAndRereadsTruncatedOrReplacedFile) {
  Append(TelemetryFrame(1));
  RecordStore store;
  Recorder recorder;
  FollowSource source(store, recorder.Callbacks(), path_);
  source.Start();
  ASSERT_TRUE(recorder.WaitForRecords(1)) << recorder.StatusTexts();
  // A frame appended in two writes.
  const ByteVector two = TelemetryFrame(2);
  Append(ByteVector(two.begin(), two.begin() + 50));
  Append(ByteVector(two.begin() + 50, two.end()));
  ASSERT_TRUE(recorder.WaitForRecords(2)) << recorder.StatusTexts();

  std::filesystem::resize_file(path_, 0);
  Append(TelemetryFrame(3));
  ASSERT_TRUE(recorder.WaitForRecords(3)) << recorder.StatusTexts();
  EXPECT_NE(recorder.StatusTexts().find(path_.string() +
                                        " was truncated; reading it again from its start"),
            std::string::npos)
      << recorder.StatusTexts();

  // Replaced: a new file renamed over it.
  const auto fresh = dir_ / "fresh.kss";
  testing_support::WriteFile(fresh, testing_support::Cat({TelemetryFrame(4), TelemetryFrame(5)}));
  std::filesystem::rename(fresh, path_);
  ASSERT_TRUE(recorder.WaitForRecords(5)) << recorder.StatusTexts();
  EXPECT_NE(recorder.StatusTexts().find(path_.string() +
                                        " was replaced; reading it again from its start"),
            std::string::npos)
      << recorder.StatusTexts();
  source.Stop();
  EXPECT_EQ(Counters(store), (std::vector<double>{1, 2, 3, 4, 5}));
}

TEST_F(FollowTest, FileThatCannotBeOpenedFails) {
  RecordStore store;
  Recorder recorder;
  FollowSource source(store, recorder.Callbacks(), path_);
  source.Start();
  ASSERT_TRUE(recorder.WaitForState(SourceState::kFailed));
  EXPECT_EQ(recorder.Statuses().back().text,
            path_.string() + ": cannot open: No such file or directory");
}

}  // namespace
}  // namespace veskar1
