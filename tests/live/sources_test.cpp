// The live sources against stand-ins: a TCP server in the test (frames split byte by byte,
// garbage, a 1 MB frame, a dropped or reset connection, no server at all, one that never
// answers, a stalled name lookup), a pseudo-terminal pair for a serial TNC, and a log another
// writer appends to, truncates, rewrites, replaces, links to or swaps for a FIFO or a device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "live_support.h"
#include "sources/follow_source.h"
#include "sources/stream_source.h"
#include "test_support.h"

namespace veskar1 {
namespace {

using testing_support::ByteVector;
using testing_support::FakeTnc;
using testing_support::Recorder;
using testing_support::Running;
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

// Stops the source on another thread and says whether the stop returned within a bound far
// above what it takes (a liveness check, not a measure: bench/stop_latency measures).
bool StopReturns(LiveSession& session) {
  auto stopped = std::async(std::launch::async, [&session] { session.Stop(); });
  return stopped.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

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

TEST(Backoff, DoublesFromOneToFiveSeconds) {
  Backoff b;
  std::vector<int> waits;
  for (int i = 0; i < 6; ++i) waits.push_back(b.Next());
  EXPECT_EQ(waits, (std::vector<int>{1, 2, 4, 5, 5, 5}));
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
  Running<TcpSource> source(store, nullptr, recorder.Callbacks(), Loopback(tnc.port()), true);
  source.Start();
  ASSERT_TRUE(recorder.WaitForState(SourceState::kClosed)) << recorder.StatusTexts();
  source.Stop();
  EXPECT_EQ(Counters(store), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(source->Stats().Skipped(SkipReason::kOtherStation), 1u) << "the huge frame";
  const auto statuses = recorder.Statuses();
  ASSERT_GE(statuses.size(), 3u);
  EXPECT_EQ(Recorder::Text(statuses[1]), "Connected to 127.0.0.1:" + std::to_string(tnc.port()));
  EXPECT_EQ(Recorder::Text(statuses.back()),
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
  Running<TcpSource> source(store, nullptr, recorder.Callbacks(), Loopback(tnc.port()));
  source.Start();
  ASSERT_TRUE(recorder.WaitForRecords(2)) << recorder.StatusTexts();
  ASSERT_TRUE(recorder.WaitForState(SourceState::kRetrying, 2)) << recorder.StatusTexts();
  source.Stop();
  EXPECT_EQ(Counters(store), (std::vector<double>{1, 2}));
  const auto statuses = recorder.Statuses();
  std::vector<std::string> retries;
  for (const auto& s : statuses) {
    if (s.state == SourceState::kRetrying) retries.push_back(Recorder::Text(s));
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
  Running<TcpSource> source(store, nullptr, recorder.Callbacks(), Loopback(port));
  source.Start();
  // 1 s, then 2 s counted down each second.
  ASSERT_TRUE(recorder.WaitForState(SourceState::kRetrying, 3)) << recorder.StatusTexts();
  const auto t = std::chrono::steady_clock::now();
  source.Stop();  // wakes the wait at once
  EXPECT_LT(std::chrono::steady_clock::now() - t, std::chrono::seconds(1));
  std::vector<SourceStatus> retries;
  for (const auto& s : recorder.Statuses()) {
    if (s.state == SourceState::kRetrying) retries.push_back(s);
  }
  const std::string name = "127.0.0.1:" + std::to_string(port);
  const std::string refused = "Cannot connect to " + name + ": Connection refused";
  EXPECT_EQ(Recorder::Text(retries[0]), refused + "; retrying in 1 s");
  EXPECT_EQ(Recorder::Text(retries[1]), refused + "; retrying in 2 s");
  EXPECT_EQ(retries[1].retry_seconds, 2);
  EXPECT_EQ(Recorder::Text(retries[2]), refused + "; retrying in 1 s");
  EXPECT_EQ(retries[2].retry_seconds, 1);
  EXPECT_EQ(Recorder::Text(recorder.Statuses().back()), "Disconnected from " + name);
}

TEST(TcpSource, NotThereWithUntilClosedEnds) {
  RecordStore store;
  Recorder recorder;
  Running<TcpSource> source(store, nullptr, recorder.Callbacks(), Loopback(FreePort()), true);
  source.Start();
  ASSERT_TRUE(recorder.WaitForState(SourceState::kFailed)) << recorder.StatusTexts();
}

TEST(TcpSource, ResetAfterTheLastFrameIsAClose) {
  FakeTnc tnc({[](int fd) {
    for (int i = 1; i <= 3; ++i) FakeTnc::Send(fd, TelemetryFrame(i));
    // Time for the frames to be read, then RST instead of FIN (a zero linger time).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }});
  RecordStore store;
  Recorder recorder;
  Running<TcpSource> source(store, nullptr, recorder.Callbacks(), Loopback(tnc.port()), true);
  source.Start();
  ASSERT_TRUE(recorder.WaitForState(SourceState::kClosed)) << recorder.StatusTexts();
  source.Stop();
  EXPECT_EQ(Counters(store), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Recorder::Text(recorder.Statuses().back()),
            "127.0.0.1:" + std::to_string(tnc.port()) + " reset the connection");
}

// A stop ends the source at once in each state it can be in, the window's Disconnect and the
// batch tool's SIGINT rely on it.
struct StopCase {
  const char* name;
  // Sets up the TNC side and returns the source; keep holds what must live as long as it.
  std::function<std::unique_ptr<LiveSession>(RecordStore&, Recorder&, std::shared_ptr<void>& keep)>
      make;
  SourceState wait_for;  // the state reported before the stop
};

// A name lookup that does not return until the test's end (a resolver with no answer).
std::unique_ptr<LiveSession> Session(std::unique_ptr<LiveSource> source) {
  return std::make_unique<LiveSession>(nullptr, std::move(source));
}

std::unique_ptr<LiveSession> StalledLookup(RecordStore& store, Recorder& recorder,
                                         std::shared_ptr<void>& keep) {
  auto release = std::make_shared<std::promise<void>>();
  keep = std::shared_ptr<void>(release.get(), [release](void*) { release->set_value(); });
  auto source = std::make_unique<TcpSource>(store, nullptr, recorder.Callbacks(),
                                            HostPort{"tnc.example", "8001"});
  source->SetResolver([done = release->get_future().share()](const HostPort&) {
    done.wait();
    return Resolution{{}, "stalled"};
  });
  return Session(std::move(source));
}

std::unique_ptr<LiveSession> Unanswering(RecordStore& store, Recorder& recorder,
                                       std::shared_ptr<void>& keep) {
  auto listener = std::make_shared<tools::UnansweringListener>();
  keep = listener;
  return Session(std::make_unique<TcpSource>(store, nullptr, recorder.Callbacks(),
                                             Loopback(listener->port())));
}

std::unique_ptr<LiveSession> NotThere(RecordStore& store, Recorder& recorder,
                                      std::shared_ptr<void>&) {
  return Session(
      std::make_unique<TcpSource>(store, nullptr, recorder.Callbacks(), Loopback(FreePort())));
}

std::unique_ptr<LiveSession> Idle(RecordStore& store, Recorder& recorder,
                                  std::shared_ptr<void>& keep) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto tnc = std::make_shared<FakeTnc>(std::vector<FakeTnc::Script>{[done](int) {
    while (!*done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }});
  keep = std::shared_ptr<void>(tnc.get(), [tnc, done](void*) { *done = true; });
  return Session(
      std::make_unique<TcpSource>(store, nullptr, recorder.Callbacks(), Loopback(tnc->port())));
}

const StopCase kStopCases[] = {
    {"ResolvingAHostName", StalledLookup, SourceState::kConnecting},
    {"ConnectingToATncThatNeverAnswers", Unanswering, SourceState::kConnecting},
    {"WaitingToRetry", NotThere, SourceState::kRetrying},
    {"ConnectedWithoutTraffic", Idle, SourceState::kConnected},
};

class StopInEveryState : public testing::TestWithParam<StopCase> {};
TEST_P(StopInEveryState, EndsTheSource) {
  std::shared_ptr<void> keep;
  RecordStore store;
  Recorder recorder;
  std::unique_ptr<LiveSession> source = GetParam().make(store, recorder, keep);
  source->Start();
  ASSERT_TRUE(recorder.WaitForState(GetParam().wait_for)) << recorder.StatusTexts();
  // Into the blocking call of that state.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(StopReturns(*source)) << recorder.StatusTexts();
  EXPECT_EQ(recorder.Statuses().back().state, SourceState::kStopped) << recorder.StatusTexts();
}
INSTANTIATE_TEST_SUITE_P(Live, StopInEveryState, testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TcpSource, RecordsDecodedLiveEqualThoseOfTheReceiverLog) {
  TempDir dir;
  FakeTnc tnc({[](int fd) {
    for (int i = 1; i <= 5; ++i) FakeTnc::Send(fd, TelemetryFrame(i));
  }});
  RecordStore live;
  Recorder recorder;
  ReceiverLog log = ReceiverLog::SingleFile(dir / "rx.kss");
  {
    Running<TcpSource> source(live, &log, recorder.Callbacks(), Loopback(tnc.port()), true);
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
  Running<SerialSource> source(store, nullptr, recorder.Callbacks(), SerialPort{name, 9600});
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
    lost = lost || Recorder::Text(s).starts_with("Connection to " + std::string(name) + " lost");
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
  Running<FollowSource> source(store, recorder.Callbacks(), path_);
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

// Paths that cannot be followed: refused at once with the reason, never opened in a way that
// blocks (a FIFO waits for a writer) or spins (/dev/zero never ends).
struct RefusedPathCase {
  const char* name;
  // Makes the path in folder and returns it.
  std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
  std::string reason;
};

std::filesystem::path Fifo(const std::filesystem::path& folder) {
  const auto path = folder / "fifo.kss";
  mkfifo(path.c_str(), 0600);
  return path;
}

const RefusedPathCase kRefusedPaths[] = {
    {"Missing", [](const auto& folder) { return folder / "none.kss"; },
     "cannot open: No such file or directory"},
    {"Fifo", Fifo, "cannot follow: not a regular file"},
    {"Device", [](const auto&) { return std::filesystem::path("/dev/zero"); },
     "cannot follow: not a regular file"},
    {"LinkToADevice",
     [](const auto& folder) {
       std::filesystem::create_symlink("/dev/zero", folder / "zero.kss");
       return folder / "zero.kss";
     },
     "cannot follow: not a regular file"},
    {"Folder",
     [](const auto& folder) {
       std::filesystem::create_directory(folder / "logs.kss");
       return folder / "logs.kss";
     },
     "cannot follow: not a regular file"},
};

class FollowRefused : public testing::TestWithParam<RefusedPathCase> {};
TEST_P(FollowRefused, FailsAtOnceWithTheReason) {
  TempDir dir;
  const std::filesystem::path path = GetParam().make(dir.path());
  RecordStore store;
  Recorder recorder;
  Running<FollowSource> source(store, recorder.Callbacks(), path);
  source.Start();
  ASSERT_TRUE(recorder.WaitForState(SourceState::kFailed)) << recorder.StatusTexts();
  EXPECT_EQ(Recorder::Text(recorder.Statuses().back()), path.string() + ": " + GetParam().reason);
  EXPECT_TRUE(StopReturns(source.Session()));
}
INSTANTIATE_TEST_SUITE_P(Live, FollowRefused, testing::ValuesIn(kRefusedPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// A followed file swapped for something that is no regular file: the follow ends with the
// reason, and the records read so far stay.
struct SwappedCase {
  const char* name;
  std::function<void(const std::filesystem::path& folder, const std::filesystem::path& path)> swap;
};

const SwappedCase kSwaps[] = {
    {"ForAFifo",
     [](const auto& folder, const auto& path) { std::filesystem::rename(Fifo(folder), path); }},
    {"ForALinkToADevice",
     [](const auto& folder, const auto& path) {
       std::filesystem::create_symlink("/dev/zero", folder / "zero");
       std::filesystem::rename(folder / "zero", path);
     }},
};

class FollowSwapped : public FollowTest, public testing::WithParamInterface<SwappedCase> {};
TEST_P(FollowSwapped, EndsKeepingTheRecords) {
  Append(TelemetryFrame(1));
  RecordStore store;
  Recorder recorder;
  Running<FollowSource> source(store, recorder.Callbacks(), path_);
  source.Start();
  ASSERT_TRUE(recorder.WaitForRecords(1)) << recorder.StatusTexts();
  GetParam().swap(dir_.path(), path_);
  ASSERT_TRUE(recorder.WaitForState(SourceState::kFailed)) << recorder.StatusTexts();
  EXPECT_EQ(Recorder::Text(recorder.Statuses().back()),
            path_.string() + ": cannot follow: not a regular file");
  EXPECT_TRUE(StopReturns(source.Session()));
  EXPECT_EQ(Counters(store), (std::vector<double>{1}));
}
INSTANTIATE_TEST_SUITE_P(Live, FollowSwapped, testing::ValuesIn(kSwaps),
                         [](const auto& info) { return std::string(info.param.name); });

// The followed name leads to a file in another folder, or the file is written through another
// name: appends are seen all the same, and so is a replaced link target.
struct LinkCase {
  const char* name;
  // Makes the name to follow for the file written at target.
  std::function<std::filesystem::path(const TempDir& other, const std::filesystem::path& target)>
      link;
};

const LinkCase kLinks[] = {
    {"SymbolicLinkFromAnotherFolder",
     [](const TempDir& other, const auto& target) {
       std::filesystem::create_symlink(target, other / "link.kss");
       return other / "link.kss";
     }},
    {"HardLinkInAnotherFolder",
     [](const TempDir& other, const auto& target) {
       std::filesystem::create_hard_link(target, other / "hard.kss");
       return other / "hard.kss";
     }},
};

class FollowLinked : public FollowTest, public testing::WithParamInterface<LinkCase> {};
TEST_P(FollowLinked, SeesAppendsThroughTheOtherName) {
  TempDir other;
  Append(TelemetryFrame(1));
  const std::filesystem::path followed = GetParam().link(other, path_);
  RecordStore store;
  Recorder recorder;
  Running<FollowSource> source(store, recorder.Callbacks(), followed);
  source.Start();
  ASSERT_TRUE(recorder.WaitForRecords(1)) << recorder.StatusTexts();
  Append(TelemetryFrame(2));  // through path_, in the other folder
  ASSERT_TRUE(recorder.WaitForRecords(2)) << recorder.StatusTexts();
  Append(TelemetryFrame(3));
  ASSERT_TRUE(recorder.WaitForRecords(3)) << recorder.StatusTexts();
  source.Stop();
  EXPECT_EQ(Counters(store), (std::vector<double>{1, 2, 3}));
}
INSTANTIATE_TEST_SUITE_P(Live, FollowLinked, testing::ValuesIn(kLinks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FollowTest, LinkTargetReplacedInItsFolderIsReadAgain) {
  TempDir other;
  Append(TelemetryFrame(1));
  std::filesystem::create_symlink(path_, other / "link.kss");
  RecordStore store;
  Recorder recorder;
  Running<FollowSource> source(store, recorder.Callbacks(), other / "link.kss");
  source.Start();
  ASSERT_TRUE(recorder.WaitForRecords(1)) << recorder.StatusTexts();
  testing_support::WriteFile(dir_ / "fresh.kss", TelemetryFrame(2));
  std::filesystem::rename(dir_ / "fresh.kss", path_);
  ASSERT_TRUE(recorder.WaitForRecords(2)) << recorder.StatusTexts();
  EXPECT_NE(recorder.StatusTexts().find("was replaced; reading it again from its start"),
            std::string::npos)
      << recorder.StatusTexts();
  source.Stop();
  EXPECT_EQ(Counters(store), (std::vector<double>{1, 2}));
}

TEST_F(FollowTest, RewrittenInPlaceLongerThanBeforeIsReadAgainFromItsStart) {
  Append(testing_support::Cat({TelemetryFrame(1), TelemetryFrame(2)}));
  RecordStore store;
  Recorder recorder;
  Running<FollowSource> source(store, recorder.Callbacks(), path_);
  source.Start();
  ASSERT_TRUE(recorder.WaitForRecords(2)) << recorder.StatusTexts();
  // Written over from its start without a visible truncation, twice as long as before: the read
  // position falls inside the new content.
  const ByteVector fresh = testing_support::Cat(
      {TelemetryFrame(11), TelemetryFrame(12), TelemetryFrame(13), TelemetryFrame(14)});
  const int fd = open(path_.c_str(), O_WRONLY);
  ASSERT_EQ(pwrite(fd, fresh.data(), fresh.size(), 0), static_cast<ssize_t>(fresh.size()));
  close(fd);
  ASSERT_TRUE(recorder.WaitForRecords(6)) << recorder.StatusTexts();
  source.Stop();
  EXPECT_EQ(Counters(store), (std::vector<double>{1, 2, 11, 12, 13, 14}));
  EXPECT_NE(recorder.StatusTexts().find(path_.string() +
                                        " was truncated; reading it again from its start"),
            std::string::npos)
      << recorder.StatusTexts();
}

// "time|hex" of a telemetry frame, as the SatNOGS database gives it.
std::string DumpLine(int counter, int second) {
  const ByteVector frame =
      tools::EncodeTelemetryPayload(ValuesWith({{0, 4}, {2, counter}, {41, 39.5}}));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string line = "2024-03-05 14:03:" + std::to_string(10 + second) + "|";
  for (std::size_t i = 1; i < frame.size(); ++i) {  // no KISS command byte in a dump
    line += kDigits[frame[i] >> 4];
    line += kDigits[frame[i] & 15];
  }
  return line + "\n";
}

void AppendText(const std::filesystem::path& path, std::string_view text) {
  std::FILE* f = std::fopen(path.c_str(), "ab");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

TEST_F(FollowTest, FrameDumpIsReadAsADumpLineByLine) {
  const auto dump = dir_ / "dump.txt";
  // The dump's first line arrives in two writes: the format is told once it can be.
  const std::string first = DumpLine(1, 1);
  AppendText(dump, first.substr(0, 12));
  RecordStore store;
  Recorder recorder;
  Running<FollowSource> source(store, recorder.Callbacks(), dump);
  source.Start();
  ASSERT_TRUE(recorder.WaitForState(SourceState::kConnected)) << recorder.StatusTexts();
  AppendText(dump, first.substr(12));
  ASSERT_TRUE(recorder.WaitForRecords(1)) << recorder.StatusTexts();
  // A line cut in two waits for its end.
  const std::string second = DumpLine(2, 2);
  AppendText(dump, second.substr(0, 40));
  AppendText(dump, second.substr(40));
  ASSERT_TRUE(recorder.WaitForRecords(2)) << recorder.StatusTexts();
  source.Stop();
  EXPECT_EQ(Counters(store), (std::vector<double>{1, 2}));
  EXPECT_EQ(store.Timestamp(2), "2024-03-05 14:03:12.000 UTC");
  EXPECT_EQ(source->Stats().SkippedTotal(), 0u);
}

TEST_F(FollowTest, StopEndsTheFirstReadOfABigFile) {
  // About 24 MB: many pieces of reading, of which the stop lets only the first few happen.
  ByteVector big;
  const ByteVector frame = TelemetryFrame(1);
  while (big.size() < (std::size_t{24} << 20)) big.insert(big.end(), frame.begin(), frame.end());
  const auto total = static_cast<std::int64_t>(big.size() / frame.size());
  testing_support::WriteFile(path_, big);
  big = {};
  RecordStore store;
  Recorder recorder;
  Running<FollowSource> source(store, recorder.Callbacks(), path_);
  source.Start();
  ASSERT_TRUE(recorder.WaitForRecords(1)) << recorder.StatusTexts();
  source.Stop();
  EXPECT_LT(store.RecordCount(), total / 2);
  EXPECT_EQ(recorder.Statuses().back().state, SourceState::kStopped);
}

}  // namespace
}  // namespace veskar1
