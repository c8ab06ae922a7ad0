// The table of stop latencies: how long a stop takes in each state a live source can be in, for
// the sources as the window uses them (Stop(), which Disconnect and closing the window call, until
// it returns) and for the batch tool (SIGINT until the process has exited). Every TNC is a
// loopback stand-in; a name lookup that never answers is a stand-in resolver (injected into the
// source, preloaded into the batch tool).
//
//   bench_stop_latency [--big-mb N]    (N: the followed file's size, default 1024)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sources/follow_source.h"
#include "sources/stream_source.h"
#include "tools/kiss_log_writer.h"
#include "tools/loopback_listener.h"

#ifndef VESKAR1_CLI
#error "VESKAR1_CLI must name the batch tool's binary"
#endif
#ifndef VESKAR1_STALL_RESOLVER
#error "VESKAR1_STALL_RESOLVER must name the stand-in resolver library"
#endif

extern char** environ;

namespace {

namespace tools = veskar1::tools;
using Clock = std::chrono::steady_clock;

constexpr int kRepeats = 3;
// The time the stop is given before the table says it hung and kills the tool.
constexpr auto kGiveUp = std::chrono::seconds(5);
// How long each state is held before the stop, so that the stop finds it inside its wait.
constexpr auto kSettle = std::chrono::milliseconds(300);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

tools::ByteVector Frame(int counter) {
  veskar1::Values v{};
  v[2] = counter;
  return tools::KissFrame(tools::EncodeTelemetryPayload(v));
}

// A TNC that accepts one connection and then either says nothing or sends frames.
class Tnc {
 public:
  explicit Tnc(int frames) {
    listen_fd_ = tools::ListenOnLoopback(4, port_);
    thread_ = std::thread([this, frames] {
      fd_ = accept(listen_fd_, nullptr, nullptr);
      if (fd_ < 0) return;
      for (int i = 1; i <= frames; ++i) {
        const tools::ByteVector f = Frame(i);
        if (send(fd_, f.data(), f.size(), MSG_NOSIGNAL) <= 0) return;
      }
    });
  }
  ~Tnc() {
    shutdown(listen_fd_, SHUT_RDWR);
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
    thread_.join();
    if (fd_ >= 0) close(fd_);
    close(listen_fd_);
  }
  int port() const { return port_; }

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  int fd_ = -1;
  std::thread thread_;
};

int FreePort() {
  int port = 0;
  close(tools::ListenOnLoopback(1, port));
  return port;
}

struct Setting {
  std::vector<std::string> args;  // the batch tool's live options
  std::function<std::unique_ptr<veskar1::LiveSource>(veskar1::RecordStore&)> source;
  std::shared_ptr<void> keep;  // the stand-in TNC, alive for the row
  bool blocked_stdout = false;
  std::chrono::milliseconds settle = kSettle;
};

// Milliseconds from Stop() until it returned; negative when it did not within kGiveUp (the
// stuck stop is then left running, and the row says so).
double TimeSourceStop(const Setting& s) {
  veskar1::RecordStore store;
  auto source = std::make_unique<veskar1::LiveSession>(nullptr, s.source(store));
  source->Start();
  std::this_thread::sleep_for(s.settle);
  const auto t0 = Clock::now();
  auto stopped = std::async(std::launch::async, [&] { source->Stop(); });
  if (stopped.wait_for(kGiveUp) != std::future_status::ready) {
    source.release();  // its thread still runs; leaked on purpose, the table goes on
    return -1;
  }
  return Ms(Clock::now() - t0);
}

// Milliseconds from SIGINT until the batch tool exited; negative when killed after kGiveUp.
double TimeToolStop(const Setting& s, const std::filesystem::path& folder) {
  std::vector<std::string> all = {VESKAR1_CLI};
  all.insert(all.end(), s.args.begin(), s.args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.push_back(std::string("LD_PRELOAD=") + VESKAR1_STALL_RESOLVER);
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);

  int out[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (s.blocked_stdout) {
    // A pipe nobody reads: standard output fills and blocks.
    (void)!pipe(out);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, (folder / "err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  posix_spawn(&pid, VESKAR1_CLI, &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (out[1] >= 0) close(out[1]);
  std::this_thread::sleep_for(s.settle);
  const auto t0 = Clock::now();
  kill(pid, SIGINT);
  double ms = -1;
  while (Clock::now() - t0 < kGiveUp) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      ms = Ms(Clock::now() - t0);
      pid = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (out[0] >= 0) close(out[0]);
  return ms;
}

std::string Cell(const std::vector<double>& ms) {
  if (ms.empty()) return "n/a";
  if (std::any_of(ms.begin(), ms.end(), [](double m) { return m < 0; })) {
    return "> " + std::to_string(std::chrono::milliseconds(kGiveUp).count()) + " ms (hung)";
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.1f ms", *std::max_element(ms.begin(), ms.end()));
  return text;
}

void MakeBigLog(const std::filesystem::path& path, std::size_t megabytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  tools::ByteVector block;
  for (int i = 0; block.size() < (std::size_t{1} << 20); ++i) {
    const tools::ByteVector frame = Frame(i);
    block.insert(block.end(), frame.begin(), frame.end());
  }
  for (std::size_t done = 0; done < (megabytes << 20); done += block.size()) {
    std::fwrite(block.data(), 1, block.size(), f);
  }
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t big_mb = 1024;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--big-mb") big_mb = std::stoul(argv[i + 1]);
  }
  signal(SIGPIPE, SIG_IGN);
  const auto folder = std::filesystem::temp_directory_path() / "veskar1-bench-stop";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto big = folder / "big.kss";
  std::fprintf(stderr, "writing a %zu MB log to follow...\n", big_mb);
  MakeBigLog(big, big_mb);
  const std::string rx = (folder / "rx.kss").string();

  using veskar1::HostPort;
  using veskar1::RecordStore;
  using Make = std::function<std::unique_ptr<veskar1::LiveSource>(RecordStore&)>;
  auto tcp = [](HostPort address) -> Make {
    return [address](RecordStore& store) {
      return std::make_unique<veskar1::TcpSource>(store, nullptr, veskar1::SourceCallbacks{},
                                                  address);
    };
  };
  auto loopback = [](int port) { return HostPort{"127.0.0.1", std::to_string(port)}; };

  struct Row {
    const char* state;
    std::function<Setting()> make;  // a fresh stand-in for each run
    bool source_row = true;
  };
  const std::vector<Row> rows = {
      {"resolving a host name (no answer)",
       [&] {
         Setting s;
         s.args = {"--tcp", "tnc.stall:8001", "--log", rx};
         s.source = [](RecordStore& store) {
           auto source = std::make_unique<veskar1::TcpSource>(
               store, nullptr, veskar1::SourceCallbacks{}, HostPort{"tnc.stall", "8001"});
           source->SetResolver([](const HostPort&) -> veskar1::Resolution {
             for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
           });
           return source;
         };
         return s;
       }},
      {"connecting to a TNC that never answers",
       [&] {
         auto silent = std::make_shared<tools::UnansweringListener>();
         Setting s;
         s.args = {"--tcp", "127.0.0.1:" + std::to_string(silent->port()), "--log", rx};
         s.source = tcp(loopback(silent->port()));
         s.keep = silent;
         return s;
       }},
      {"first read of a big followed file",
       [&] {
         Setting s;
         s.args = {"--follow", big.string()};
         s.source = [&](RecordStore& store) {
           return std::make_unique<veskar1::FollowSource>(store, veskar1::SourceCallbacks{}, big);
         };
         return s;
       }},
      {"connected, no traffic",
       [&] {
         auto tnc = std::make_shared<Tnc>(0);
         Setting s;
         s.args = {"--tcp", "127.0.0.1:" + std::to_string(tnc->port()), "--log", rx};
         s.source = tcp(loopback(tnc->port()));
         s.keep = tnc;
         return s;
       }},
      {"waiting to retry (TNC not there)",
       [&] {
         const int port = FreePort();
         Setting s;
         s.args = {"--tcp", "127.0.0.1:" + std::to_string(port), "--log", rx};
         s.source = tcp(loopback(port));
         s.settle = std::chrono::milliseconds(1500);  // inside the 2 s wait
         return s;
       }},
      {"standard output blocked (20,000 frames)",
       [&] {
         auto tnc = std::make_shared<Tnc>(20'000);
         Setting s;
         s.args = {"--tcp", "127.0.0.1:" + std::to_string(tnc->port()), "--log", rx};
         s.keep = tnc;
         s.blocked_stdout = true;
         s.settle = std::chrono::milliseconds(1000);
         return s;
       },
       false},
  };

  std::printf("%-42s %-22s %-22s\n", "state", "source Stop()", "batch tool SIGINT");
  std::printf("%-42s %-22s %-22s\n", "", "(window Disconnect)", "(until exit)");
  for (const Row& row : rows) {
    std::vector<double> source_ms, tool_ms;
    for (int i = 0; i < kRepeats; ++i) {
      if (row.source_row) source_ms.push_back(TimeSourceStop(row.make()));
      tool_ms.push_back(TimeToolStop(row.make(), folder));
    }
    std::printf("%-42s %-22s %-22s\n", row.state, Cell(source_ms).c_str(), Cell(tool_ms).c_str());
    std::fflush(stdout);
  }
  std::printf("(the largest of %d runs; each stop comes %lld ms or more into its state)\n",
              kRepeats, static_cast<long long>(kSettle.count()));
  std::filesystem::remove_all(folder);
  // A source whose stop hung, or the stand-in lookups, may still run: end without waiting.
  std::fflush(nullptr);
  _exit(0);
}
