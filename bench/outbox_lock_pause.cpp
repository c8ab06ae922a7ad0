// Live reception beside a locked outbox: the batch tool receives from a stand-in TNC with
// --tcp ... --upload and shares with a stand-in SiDS server on 127.0.0.1, while another program
// holds a write transaction on the outbox for 20 s. Reports the longest pause between two record
// lines on standard output while the outbox is locked (goal: no pause over 100 ms) beside the
// longest in the seconds before and after the lock (what the machine's load alone gives), and
// that every frame is shared once the lock is let go.
//
//   bench_outbox_lock [--rate FRAMES_PER_S] [--lock-s SECONDS] [--no-lock]
//   (defaults 100 and 20; --no-lock measures the same seconds with no lock, for the pauses the
//   machine's load gives alone)
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/batch_tool.h"
#include "tools/http_stand_in.h"
#include "tools/kiss_log_writer.h"
#include "tools/loopback_listener.h"
#include "tools/outbox_lock.h"

namespace {

namespace fs = std::filesystem;
namespace tools = veskar1::tools;
using Clock = std::chrono::steady_clock;

// Reception before the lock and after it, so the pause of a lock is seen whole.
constexpr auto kBefore = std::chrono::seconds(3);
constexpr auto kAfter = std::chrono::seconds(3);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

tools::ByteVector Frame(int counter) {
  veskar1::Values v{};
  v[2] = counter;
  return tools::KissFrame(tools::EncodeTelemetryPayload(v));
}

// The batch tool with its standard output on a pipe; each line read is stamped on arrival.
class Tool {
 public:
  explicit Tool(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = veskar1::bench::StartTool(VESKAR1_CLI, args, {fds[1], fds[0]});
    close(fds[1]);
    reader_ = std::thread([this, fd = fds[0]] {
      std::string line;
      char buffer[65536];
      ssize_t n;
      while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        for (ssize_t i = 0; i < n; ++i) {
          if (buffer[i] != '\n') {
            line.push_back(buffer[i]);
            continue;
          }
          lines_.push_back({now, line});
          line.clear();
        }
      }
      close(fd);
    });
  }
  // Ends the tool with SIGTERM and waits for it and its last lines.
  ~Tool() { Stop(); }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (reader_.joinable()) reader_.join();
  }
  struct Line {
    Clock::time_point at;
    std::string text;
  };
  std::vector<Line> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace

int main(int argc, char** argv) {
  int rate = 100;
  int lock_s = 20;
  bool lock_outbox = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-lock") lock_outbox = false;
    if (i + 1 >= argc) continue;
    if (arg == "--rate") rate = std::max(1, std::atoi(argv[++i]));
    if (arg == "--lock-s") lock_s = std::max(1, std::atoi(argv[++i]));
  }
  const fs::path dir =
      fs::temp_directory_path() / ("veskar1_outbox_lock_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);

  tools::HttpStandIn sids([](const tools::HttpRequest&, int) { return tools::ScriptedAnswer{}; });
  std::ofstream(dir / "conf.ini") << "CALLSIGN=EA4XYZ\nLATITUDE=40.4\nLONGITUDE=-3.7\n"
                                     "NORAD_ID=99999\nSIDS_URL="
                                  << sids.Url("/api/telemetry/") << "\n";
  int port = 0;
  const int listen_fd = tools::ListenOnLoopback(1, port);
  Tool tool({"--config", (dir / "conf.ini").string(), "--upload", "--tcp",
             "127.0.0.1:" + std::to_string(port), "--log", (dir / "received.kss").string()});
  const int tnc = accept(listen_fd, nullptr, nullptr);

  // The TNC sends at the rate asked until told to stop.
  std::atomic<bool> sending{true};
  std::atomic<int> sent{0};
  std::thread sender([&] {
    const auto period = std::chrono::microseconds(1'000'000 / rate);
    auto next = Clock::now();
    while (sending) {
      const tools::ByteVector f = Frame(sent + 1);
      if (send(tnc, f.data(), f.size(), MSG_NOSIGNAL) <= 0) return;
      ++sent;
      next += period;
      std::this_thread::sleep_until(next);
    }
  });

  std::this_thread::sleep_for(kBefore);
  const fs::path outbox = dir / "data" / "veskar1-decoder" / "outbox.sqlite";
  const auto lock_start = Clock::now();
  Clock::time_point lock_end;
  bool locked = true;
  if (!lock_outbox) {
    std::this_thread::sleep_for(std::chrono::seconds(lock_s));
  } else {
    tools::OutboxLock lock(outbox, std::chrono::seconds(lock_s));
    locked = lock.Ok();
    if (locked) std::this_thread::sleep_for(std::chrono::seconds(lock_s));
  }
  lock_end = Clock::now();
  if (!locked) {
    std::fprintf(stderr, "bench_outbox_lock: cannot lock %s\n", outbox.c_str());
    sending = false;
    sender.join();
    tool.Stop();
    close(tnc);
    close(listen_fd);
    fs::remove_all(dir);
    return 1;
  }
  std::this_thread::sleep_for(kAfter);
  sending = false;
  sender.join();
  // Every frame shared, or ten seconds more at most.
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  while (sids.Requests().size() < static_cast<std::size_t>(sent) && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  tool.Stop();
  close(tnc);
  close(listen_fd);

  // Record lines: the tool's lines up to its closing ones.
  const std::vector<Tool::Line> lines = tool.Lines();
  Clock::duration longest_locked{}, longest_unlocked{};
  std::size_t records = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].text.find(" frames shared, ") != std::string::npos) break;
    ++records;
    if (i == 0) continue;
    const auto gap = lines[i].at - lines[i - 1].at;
    Clock::duration& longest =
        lines[i].at > lock_start && lines[i - 1].at < lock_end ? longest_locked : longest_unlocked;
    longest = std::max(longest, gap);
  }
  // The longest pauses, where they were: a pause outside the lock is not the outbox's.
  std::vector<std::pair<Clock::duration, Clock::time_point>> gaps;
  for (std::size_t i = 1; i < records; ++i) {
    gaps.emplace_back(lines[i].at - lines[i - 1].at, lines[i - 1].at);
  }
  std::sort(gaps.rbegin(), gaps.rend());
  gaps.resize(std::min<std::size_t>(gaps.size(), 5));
  std::string summary;
  for (const auto& line : lines) {
    if (line.text.find(" frames shared, ") != std::string::npos) summary = line.text;
  }
  std::printf("outbox %s %d s while receiving %d frames a second\n",
              lock_outbox ? "locked" : "left alone (no lock)", lock_s, rate);
  std::printf("frames sent by the TNC            %d\n", sent.load());
  std::printf("record lines                      %zu\n", records);
  std::printf("longest pause in those %d s        %.1f ms (goal: at most 100 ms)\n", lock_s,
              Ms(longest_locked));
  std::printf("longest pause before and after    %.1f ms (the machine's own pauses)\n",
              Ms(longest_unlocked));
  std::printf("longest pauses (start, from the lock's):");
  for (const auto& [gap, at] : gaps) {
    std::printf(" %.0f ms (%+.1f s)", Ms(gap), Ms(at - lock_start) / 1000);
  }
  std::printf("\n");
  std::set<std::string> distinct;
  for (const tools::HttpRequest& r : sids.Requests()) distinct.insert(r.body);
  std::printf("frames the SiDS stand-in received %zu (%zu distinct)\n", sids.Requests().size(),
              distinct.size());
  std::printf("closing line                      %s\n", summary.c_str());
  fs::remove_all(dir);
  return 0;
}
