// A live session's thread, descriptors and waits: a session destroyed while its source runs (no
// Stop) joins the thread before the source goes; the one wait ends on the stop, a ready
// descriptor, the timeout or a failure, and waits again after a signal; a followed file whose
// wait fails ends the follow instead of spinning; the one factory builds a source from a choice;
// a stop pipe that cannot be made is told, never a stop that cannot be seen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <optional>
#include <system_error>

#include "live_support.h"
#include "sources/follow_source.h"
#include "sources/source_factory.h"
#include "sources/status_text.h"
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

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesOnceWhateverItsOwnerBecomes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    UniqueFd read_end(fds[0]);
    UniqueFd moved(std::move(read_end));
    EXPECT_FALSE(read_end.Valid());
    EXPECT_TRUE(IsOpen(fds[0])) << "a move hands the descriptor on, it does not close it";
    UniqueFd write_end(fds[1]);
    write_end = std::move(moved);  // the write end is closed, the read end taken over
    EXPECT_FALSE(IsOpen(fds[1]));
    EXPECT_EQ(write_end.Get(), fds[0]);
  }
  EXPECT_FALSE(IsOpen(fds[0]));
}

// The one wait: a pipe stands in for the descriptor a source waits on.
struct WaitCase {
  const char* name;
  bool stop_first;     // the stop is notified before the wait
  bool byte_waiting;   // the pipe holds a byte
  bool closed;         // the descriptor is closed before the wait
  int failures;        // poll() fails this many times with failure_errno, then works
  int failure_errno;
  WaitEnd end;
  int error;
  int poll_calls;  // 0: not checked
};

const WaitCase kWaitCases[] = {
    {"StopWinsOverAReadyDescriptor", true, true, false, 0, 0, WaitEnd::kStopped, 0, 1},
    {"ReadyDescriptor", false, true, false, 0, 0, WaitEnd::kReady, 0, 1},
    {"Timeout", false, false, false, 0, 0, WaitEnd::kTimeout, 0, 1},
    {"ClosedDescriptorFailsInsteadOfSpinning", false, false, true, 0, 0, WaitEnd::kFailed, EBADF,
     1},
    {"SignalThenReady", false, true, false, 1, EINTR, WaitEnd::kReady, 0, 2},
    {"SignalsThenTimeout", false, false, false, 3, EINTR, WaitEnd::kTimeout, 0, 4},
    {"PollFails", false, true, false, 1, EINVAL, WaitEnd::kFailed, EINVAL, 1},
};

class StopWait : public testing::TestWithParam<WaitCase> {};
TEST_P(StopWait, EndsAsItShould) {
  const WaitCase& c = GetParam();
  Waker stop;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  UniqueFd read_end(fds[0]), write_end(fds[1]);
  if (c.byte_waiting) {
    ASSERT_EQ(write(fds[1], "x", 1), 1);
  }
  if (c.stop_first) stop.Notify();
  const int fd = read_end.Get();
  if (c.closed) read_end.Reset();
  int calls = 0;
  const PollFunction poll_function = [&](pollfd* p, nfds_t n, int timeout_ms) {
    if (++calls <= c.failures) {
      errno = c.failure_errno;
      return -1;
    }
    return poll(p, n, timeout_ms);
  };
  const WaitResult r = WaitWithStop(stop, fd, POLLIN, 20, poll_function);
  EXPECT_EQ(r.end, c.end);
  EXPECT_EQ(r.error, c.error);
  if (c.end == WaitEnd::kReady) {
    EXPECT_NE(r.revents & POLLIN, 0);
  }
  if (c.poll_calls > 0) {
    EXPECT_EQ(calls, c.poll_calls);
  }
}
INSTANTIATE_TEST_SUITE_P(Live, StopWait, testing::ValuesIn(kWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The counts are read on another thread while the source's thread writes them (the batch tool's
// summary, the window): they only grow, and the status tells the same counts.
TEST(SourceCounts, ReadWhileFramesArriveGrowToTheWhole) {
  constexpr int kFrames = 300;
  FakeTnc tnc({[](int fd) {
    for (int i = 1; i <= kFrames; ++i) FakeTnc::Send(fd, TelemetryFrame(i));
  }});
  RecordStore store;
  Recorder recorder;
  Running<TcpSource> source(store, nullptr, recorder.Callbacks(),
                            HostPort{"127.0.0.1", std::to_string(tnc.port())}, true);
  source.Start();
  std::uint64_t last = 0;
  bool only_grew = true;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (last < kFrames && std::chrono::steady_clock::now() < give_up) {
    const std::uint64_t now = source->Stats().records;
    only_grew = only_grew && now >= last;
    last = now;
  }
  EXPECT_TRUE(only_grew);
  EXPECT_EQ(last, std::uint64_t{kFrames});
  ASSERT_TRUE(recorder.WaitForState(SourceState::kClosed)) << recorder.StatusTexts();
  const SourceStatus closed = recorder.Statuses().back();
  EXPECT_EQ(closed.records, kFrames);
  EXPECT_EQ(closed.frames, kFrames) << "the arrival timestamps are not frames received";
  EXPECT_EQ(closed.unlogged, 0);
}

// A receiver log that cannot be written: the status carries the problem as data (for the
// window's warning) and counts the frames it missed.
TEST(SourceCounts, FramesTheLogCannotTakeAreToldWithTheProblem) {
  TempDir dir;
  FakeTnc tnc({[](int fd) {
    for (int i = 1; i <= 3; ++i) FakeTnc::Send(fd, TelemetryFrame(i));
  }});
  RecordStore store;
  Recorder recorder;
  SourceStatus failure;
  // A folder where the log's file should be.
  auto log = std::make_unique<ReceiverLog>(ReceiverLog::SingleFile(dir.path()));
  const SourceChoice choice{SourceKind::kTcp, "127.0.0.1:" + std::to_string(tnc.port()), true};
  auto session = MakeLiveSession(choice, store, std::move(log), recorder.Callbacks(), failure);
  ASSERT_TRUE(session) << StatusText(failure, StatusTarget::kBatchTool);
  session->Start();
  ASSERT_TRUE(recorder.WaitForState(SourceState::kClosed)) << recorder.StatusTexts();
  const SourceStatus closed = recorder.Statuses().back();
  EXPECT_EQ(closed.records, 3);
  EXPECT_EQ(closed.unlogged, 3);
  EXPECT_EQ(closed.log.problem, LogProblem::kNotRegular);
  EXPECT_EQ(closed.log.path, dir.path());
  EXPECT_EQ(recorder.Logging(), std::vector<std::string>{"not logging: " + dir.path().string() +
                                                         ": not a regular file"});
}

// A followed file whose wait for changes cannot be made: the follow ends with the reason after
// one failed wait (a loop straight round would spin a processor for ever), keeping its records.
struct FollowWaitCase {
  const char* name;
  // poll() for the follow's waits, counting its calls.
  std::function<int(pollfd*, nfds_t, int, int call)> poll_function;
  int error;
  int calls;
};

int FailWith(int err) {
  errno = err;
  return -1;
}

const FollowWaitCase kFollowWaitCases[] = {
    {"PollFailsAfterASignal",
     [](pollfd*, nfds_t, int, int call) { return FailWith(call == 1 ? EINTR : EINVAL); }, EINVAL,
     2},
    {"PollFailsOutOfMemory", [](pollfd*, nfds_t, int, int) { return FailWith(ENOMEM); }, ENOMEM,
     1},
    {"WatchDescriptorNotOpen",
     [](pollfd* p, nfds_t n, int, int) {
       p[n - 1].revents = POLLNVAL;
       return 1;
     },
     EBADF, 1},
};

class FollowWaitFails : public testing::TestWithParam<FollowWaitCase> {};
TEST_P(FollowWaitFails, EndsTheFollowWithTheError) {
  TempDir dir;
  const auto path = dir / "growing.kss";
  testing_support::WriteFile(path, TelemetryFrame(1));
  RecordStore store;
  Recorder recorder;
  Running<FollowSource> source(store, recorder.Callbacks(), path);
  std::atomic<int> calls{0};
  source->SetPoll([&](pollfd* p, nfds_t n, int timeout_ms) {
    return GetParam().poll_function(p, n, timeout_ms, ++calls);
  });
  source.Start();
  ASSERT_TRUE(recorder.WaitForState(SourceState::kFailed)) << recorder.StatusTexts();
  // Time for a spinning loop to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(calls, GetParam().calls);
  const SourceStatus last = recorder.Statuses().back();
  EXPECT_EQ(last.cause, SourceCause::kWaitFailed);
  EXPECT_EQ(last.error, GetParam().error);
  EXPECT_EQ(Recorder::Text(last), path.string() + ": cannot wait for changes: " +
                                      std::generic_category().message(GetParam().error));
  source.Stop();
  EXPECT_EQ(store.RecordCount(), 1);
  EXPECT_EQ(recorder.Statuses().back().state, SourceState::kFailed) << "no stop after the end";
}
INSTANTIATE_TEST_SUITE_P(Live, FollowWaitFails, testing::ValuesIn(kFollowWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A session destroyed while its source runs, without Stop: the destructor stops and joins the
// thread before the source and its receiver log go, and nothing is told afterwards. (Run under
// the address sanitizer, a thread still running in a freed source fails this.)
struct DestroyCase {
  const char* name;
  // The session, not started; keep holds what the source needs meanwhile.
  std::function<std::unique_ptr<LiveSession>(RecordStore&, Recorder&, const TempDir&,
                                             std::shared_ptr<void>& keep)>
      make;
  SourceState wait_for;
};

std::unique_ptr<LiveSession> Made(SourceChoice choice, RecordStore& store, Recorder& recorder,
                                  std::unique_ptr<ReceiverLog> log = nullptr) {
  SourceStatus failure;
  auto session = MakeLiveSession(choice, store, std::move(log), recorder.Callbacks(), failure);
  EXPECT_TRUE(session) << StatusText(failure, StatusTarget::kBatchTool);
  return session;
}

std::string Loopback(int port) { return "127.0.0.1:" + std::to_string(port); }

int FreePort() {
  FakeTnc probe({});
  return probe.port();
}

const DestroyCase kDestroyCases[] = {
    {"ConnectedWithAReceiverLog",
     [](RecordStore& store, Recorder& recorder, const TempDir& dir, std::shared_ptr<void>& keep) {
       auto done = std::make_shared<std::atomic<bool>>(false);
       auto tnc = std::make_shared<FakeTnc>(std::vector<FakeTnc::Script>{[done](int fd) {
         FakeTnc::Send(fd, TelemetryFrame(1));
         while (!*done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
       }});
       keep = std::shared_ptr<void>(tnc.get(), [tnc, done](void*) { *done = true; });
       return Made({SourceKind::kTcp, Loopback(tnc->port())}, store, recorder,
                   std::make_unique<ReceiverLog>(ReceiverLog::SingleFile(dir / "rx.kss")));
     },
     SourceState::kConnected},
    {"WaitingToRetry",
     [](RecordStore& store, Recorder& recorder, const TempDir&, std::shared_ptr<void>&) {
       return Made({SourceKind::kTcp, Loopback(FreePort())}, store, recorder);
     },
     SourceState::kRetrying},
    {"ResolvingAHostNameThatOutlivesIt",
     [](RecordStore& store, Recorder& recorder, const TempDir&, std::shared_ptr<void>& keep) {
       auto release = std::make_shared<std::promise<void>>();
       keep = std::shared_ptr<void>(release.get(), [release](void*) { release->set_value(); });
       auto session = Made({SourceKind::kTcp, "tnc.example:8001"}, store, recorder);
       dynamic_cast<TcpSource&>(session->Source())
           .SetResolver([done = release->get_future().share()](const HostPort&) {
             done.wait();
             return Resolution{{}, "stalled"};
           });
       return session;
     },
     SourceState::kConnecting},
    {"FollowingAFile",
     [](RecordStore& store, Recorder& recorder, const TempDir& dir, std::shared_ptr<void>&) {
       testing_support::WriteFile(dir / "growing.kss", TelemetryFrame(1));
       return Made({SourceKind::kFollow, (dir / "growing.kss").string()}, store, recorder);
     },
     SourceState::kConnected},
};

class SessionDestroyed : public testing::TestWithParam<DestroyCase> {};
TEST_P(SessionDestroyed, WithoutStopJoinsItsThreadFirst) {
  TempDir dir;
  RecordStore store;
  Recorder recorder;
  std::shared_ptr<void> keep;
  std::unique_ptr<LiveSession> session = GetParam().make(store, recorder, dir, keep);
  ASSERT_TRUE(session);
  session->Start();
  ASSERT_TRUE(recorder.WaitForState(GetParam().wait_for)) << recorder.StatusTexts();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into the state's wait
  auto destroyed = std::async(std::launch::async, [&session] { session.reset(); });
  ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << recorder.StatusTexts();
  const std::size_t told = recorder.Statuses().size();
  EXPECT_EQ(recorder.Statuses().back().state, SourceState::kStopped) << recorder.StatusTexts();
  keep.reset();  // a stalled lookup now returns, into a session long gone
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(recorder.Statuses().size(), told) << recorder.StatusTexts();
}
INSTANTIATE_TEST_SUITE_P(Live, SessionDestroyed, testing::ValuesIn(kDestroyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The one factory behind --tcp, --serial, --follow and the window's Connect and Follow.
struct ChoiceCase {
  const char* name;
  SourceKind kind;
  const char* text;
  const char* source_name;  // empty: refused
  const char* error;
};

const ChoiceCase kChoiceCases[] = {
    {"Tcp", SourceKind::kTcp, "localhost:8001", "localhost:8001", ""},
    {"TcpIpv6", SourceKind::kTcp, "[::1]:8100", "[::1]:8100", ""},
    {"TcpNoPort", SourceKind::kTcp, "localhost", "", "\"localhost\" is not HOST:PORT"},
    {"SerialWithSpeed", SourceKind::kSerial, "/dev/ttyS1:1200", "/dev/ttyS1", ""},
    {"SerialUnknownSpeed", SourceKind::kSerial, "/dev/ttyS1:9601", "",
     "\"9601\" is not a serial speed (1200 to 230400 baud)"},
    {"Follow", SourceKind::kFollow, "/logs/a.kss", "/logs/a.kss", ""},
    {"FollowNothing", SourceKind::kFollow, "", "", "no file to follow given"},
};

class Factory : public testing::TestWithParam<ChoiceCase> {};
TEST_P(Factory, BuildsTheChosenSourceOrSaysWhy) {
  const ChoiceCase& c = GetParam();
  const SourceChoice choice{c.kind, c.text};
  RecordStore store;
  SourceStatus failure;
  const auto session = MakeLiveSession(choice, store, nullptr, {}, failure);
  EXPECT_EQ(SourceChoiceError(choice), c.error);
  ASSERT_EQ(session != nullptr, std::string_view(c.error).empty());
  if (session) {
    EXPECT_EQ(session->Source().Name(), c.source_name);
    EXPECT_EQ(session->Source().Kind(), choice.kind);
  } else {
    EXPECT_EQ(failure.state, SourceState::kFailed);
    EXPECT_EQ(failure.cause, SourceCause::kBadChoice);
    EXPECT_EQ(failure.detail, c.error);
    EXPECT_EQ(StatusText(failure, StatusTarget::kBatchTool), c.error);
  }
}
INSTANTIATE_TEST_SUITE_P(Live, Factory, testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No descriptor left while it lasts: the limit of open descriptors is lowered to the lowest one
// free, so that the next pipe() fails with EMFILE. The limit comes back when it goes.
class NoDescriptorLeft {
 public:
  NoDescriptorLeft() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowest_free = dup(0);
    close(lowest_free);
    rlimit tight = saved_;
    tight.rlim_cur = static_cast<rlim_t>(lowest_free);
    setrlimit(RLIMIT_NOFILE, &tight);
  }
  ~NoDescriptorLeft() { setrlimit(RLIMIT_NOFILE, &saved_); }
  NoDescriptorLeft(const NoDescriptorLeft&) = delete;
  NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;

 private:
  rlimit saved_{};
};

// The sanitizer build checks each object's type through a pipe of its own, which no descriptor
// is left for under NoDescriptorLeft: it would report every object as broken. The plain build
// runs these tests.
#if defined(__SANITIZE_ADDRESS__)
#define SkipWhereSanitizersNeedDescriptors() \
  GTEST_SKIP() << "the sanitizers need descriptors of their own"
#else
#define SkipWhereSanitizersNeedDescriptors() static_cast<void>(0)
#endif

TEST(StopPipe, NoDescriptorLeftThrowsInsteadOfAStopNeverSeen) {
  SkipWhereSanitizersNeedDescriptors();
  std::optional<Waker> stop;
  std::optional<std::system_error> thrown;
  {
    NoDescriptorLeft none;
    try {
      stop.emplace();
    } catch (const std::system_error& e) {
      thrown = e;
    }
  }
  ASSERT_TRUE(thrown.has_value()) << "a Waker without its pipe would never see a stop";
  EXPECT_EQ(thrown->code().value(), EMFILE);
  EXPECT_EQ(std::string(thrown->what()), "cannot make the stop pipe: Too many open files");
}

// Each kind of source needs a stop pipe: none is made without one, and the status says why.
struct NoPipeCase {
  const char* name;
  SourceKind kind;
  const char* text;
  const char* told;
};

const NoPipeCase kNoPipeCases[] = {
    {"Tcp", SourceKind::kTcp, "localhost:8001", "Cannot start localhost:8001: Too many open files"},
    {"Serial", SourceKind::kSerial, "/dev/ttyS1:1200",
     "Cannot start /dev/ttyS1: Too many open files"},
    {"Follow", SourceKind::kFollow, "/logs/a.kss",
     "/logs/a.kss: cannot follow: Too many open files"},
};

class FactoryWithoutDescriptors : public testing::TestWithParam<NoPipeCase> {};
TEST_P(FactoryWithoutDescriptors, MakesNoSessionAndSaysWhy) {
  SkipWhereSanitizersNeedDescriptors();
  const NoPipeCase& c = GetParam();
  RecordStore store;
  SourceStatus failure;
  std::unique_ptr<LiveSession> session;
  {
    NoDescriptorLeft none;
    session = MakeLiveSession({c.kind, c.text}, store, nullptr, {}, failure);
  }
  EXPECT_EQ(session, nullptr);
  EXPECT_EQ(failure.state, SourceState::kFailed);
  EXPECT_EQ(failure.cause, SourceCause::kCannotStart);
  EXPECT_EQ(failure.error, EMFILE);
  EXPECT_EQ(StatusText(failure, StatusTarget::kBatchTool), c.told);
}
INSTANTIATE_TEST_SUITE_P(Live, FactoryWithoutDescriptors, testing::ValuesIn(kNoPipeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar1
