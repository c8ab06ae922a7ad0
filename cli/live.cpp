// The batch tool's live modes. POSIX only: the Windows build says they are not available.
#include "cli/live.h"

#include <iostream>
#include <string>

#include "cli/network_commands.h"

#if !defined(_WIN32)
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "decoder/catalogue.h"
#include "decoder/display_text.h"
#include "settings/settings.h"
#include "sources/follow_source.h"
#include "sources/receiver_log.h"
#include "sources/stream_source.h"
#endif

namespace veskar1::cli {

#if defined(_WIN32)

int RunLive(const Options&, void (*)(int)) {
  std::cerr << "veskar1-decoder-cli: live reception is not available on this platform\n";
  return static_cast<int>(ExitCode::kFailure);
}

#else

namespace {

constexpr std::string_view kProgram = "veskar1-decoder-cli: ";

// Woken by SIGINT, SIGTERM and SIGHUP, and by the source when it has ended.
Waker* wake_main = nullptr;

extern "C" void WakeMain(int) {
  if (wake_main != nullptr) wake_main->Notify();
}

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = WakeMain;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

int CatalogueIndex(std::string_view caption_start) {
  for (int i = 0; i < kValueCount; ++i) {
    if (kCatalogue[static_cast<std::size_t>(i)].caption.starts_with(caption_start)) return i;
  }
  return 0;
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "12  2024-03-05 14:03:12.000 UTC  mode 4  battery 7400.00 mV  uptime 0d 01:02:03"
void PrintRecord(const RecordStore& store, std::int64_t n) {
  static const int kMode = CatalogueIndex("operational mode");
  static const int kBattery = CatalogueIndex("battery voltage");
  static const int kUptime = CatalogueIndex("uptime");
  std::cout << n << "  " << Trimmed(store.Timestamp(n)) << "  mode "
            << DisplayText(kMode, store.Value(n, kMode)) << "  battery "
            << DisplayText(kBattery, store.Value(n, kBattery)) << " mV  uptime "
            << FormatUptime(store.Value(n, kUptime)) << '\n';
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

// The window's per-user configuration folder (QStandardPaths::AppConfigLocation on Linux).
std::filesystem::path UserConfigFolder() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg) / "veskar1-decoder";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".config" / "veskar1-decoder";
  }
  return {};
}

ReceiverLog MakeReceiverLog(const Options& options) {
  if (!options.log_file.empty()) return ReceiverLog::SingleFile(options.log_file);
  const Settings settings = LoadSettings(ProgramFolder(), UserConfigFolder());
  if (!settings.log_path.empty()) return ReceiverLog::Daily(settings.log_path, false);
  const std::filesystem::path folder = DefaultReceiverLogFolder();
  return ReceiverLog::Daily(folder.empty() ? std::filesystem::path(".") : folder, true);
}

}  // namespace

int RunLive(const Options& options, void (*end_by_signal)(int)) {
  RecordStore store;
  Waker wake;
  wake_main = &wake;
  CatchStopSignals();

  std::mutex out_mutex;  // standard error is written from the source's thread and this one
  std::atomic<SourceState> final_state{SourceState::kStopped};
  SourceCallbacks callbacks;
  callbacks.records = [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t n = first; n <= last; ++n) PrintRecord(store, n);
    std::cout.flush();
  };
  callbacks.status = [&](const SourceStatus& status) {
    {
      std::lock_guard lock(out_mutex);
      std::cerr << kProgram << status.text << '\n';
    }
    if (Ended(status.state)) {
      final_state = status.state;
      wake.Notify();
    }
  };
  callbacks.logging = [&](const std::string& text) {
    std::lock_guard lock(out_mutex);
    std::cerr << kProgram << text << '\n';
  };

  std::unique_ptr<LiveShare> share;
  if (options.upload && !(share = StartLiveShare(options, callbacks))) {
    wake_main = nullptr;
    return static_cast<int>(ExitCode::kFailure);
  }

  std::unique_ptr<ReceiverLog> log;
  std::unique_ptr<LiveSource> source;
  std::string error;
  std::function<LoadStats()> stats;
  if (!options.follow.empty()) {
    auto follow = std::make_unique<FollowSource>(store, callbacks, options.follow);
    stats = [f = follow.get()] { return f->Stats(); };
    source = std::move(follow);
  } else {
    log = std::make_unique<ReceiverLog>(MakeReceiverLog(options));
    std::unique_ptr<StreamSource> stream;
    if (!options.tcp.empty()) {
      const auto address = ParseHostPort(options.tcp, error);
      if (address) {
        stream = std::make_unique<TcpSource>(store, log.get(), callbacks, *address,
                                             options.until_closed);
      }
    } else {
      const auto port = ParseSerialPort(options.serial, error);
      if (port) {
        stream = std::make_unique<SerialSource>(store, log.get(), callbacks, *port,
                                                options.until_closed);
      }
    }
    if (!stream) {
      std::cerr << kProgram << error << '\n' << kUsage;
      wake_main = nullptr;
      return static_cast<int>(ExitCode::kUsage);
    }
    stats = [s = stream.get()] { return s->Stats(); };
    source = std::move(stream);
  }

  source->Start();
  // Asleep until a signal or the source's end: no processor time while nothing arrives.
  pollfd p{wake.fd(), POLLIN, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
  source->Stop();  // closes the receiver log, synced
  const bool all_shared = share == nullptr || share->Finish();
  const SourceState state = final_state;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, end_by_signal);
  wake_main = nullptr;

  // Exports are named after the followed file or the receiver log, and never replace them.
  std::filesystem::path last_file;
  std::vector<std::filesystem::path> logs_read;
  if (!options.follow.empty()) {
    last_file = options.follow;
  } else {
    last_file = log->CurrentPath();
    if (last_file.empty()) last_file = log->PathFor(NowMs());
    logs_read = log->FilesWritten();
  }
  logs_read.push_back(last_file);

  LoadResult summary;
  summary.opened = true;
  summary.stats = stats();
  PrintLoadSummary(last_file, summary);
  const ExitCode status =
      state == SourceState::kFailed || !all_shared ? ExitCode::kFailure : ExitCode::kOk;
  return static_cast<int>(WriteExports(options, store, last_file, logs_read, status));
}

#endif

}  // namespace veskar1::cli
