// The batch tool's network commands over the outbox, the sender and the fetchers.
#include "cli/network_commands.h"

#include <iostream>

#include "cli/error_lines.h"

#if !defined(_WIN32)
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/config_folders.h"
#include "cli/files_read.h"
#include "cli/stop_signals.h"
#include "decoder/timestamp_text.h"
#include "export/atomic_file.h"
#include "cli/analysis_output.h"
#include "export/line_protocol.h"
#include "network/element_fetch.h"
#include "network/influx_sender.h"
#include "network/live_influx.h"
#include "network/live_sharer.h"
#include "network/log_queue.h"
#include "network/outbox.h"
#include "network/satnogs_fetch.h"
#include "network/sharer.h"
#include "network/sids.h"
#include "settings/settings.h"
#include "settings/station.h"
#include "settings/user_folders.h"
#include "sources/live_source.h"
#endif

namespace veskar1::cli {

#if defined(_WIN32)

namespace {
// Each network entry point of the Windows build ends here. It prints the same one line and hands
// back the failure status, so any command that needs the network fails before it touches a log.
int NotAvailable() {
  ToolErrorLine(
      "sharing with and fetching from the network is not "
      "available on this platform");
  return static_cast<int>(ExitCode::kFailure);
}
}  // namespace

int RunUpload(const Options&) { return NotAvailable(); }
int RunFetch(const Options&, int (*)(const Options&)) { return NotAvailable(); }
int RunFetchElements(const Options&) { return NotAvailable(); }
// The int comes from ExitCode::kFailure, so casting it back gives kFailure again.
ExitCode SendStoreToInflux(const RecordStore&, std::ostream&) {
  return static_cast<ExitCode>(NotAvailable());
}
// The line is printed and null is returned, which callers take as "not started".
std::unique_ptr<LiveInflux> StartLiveInflux(const RecordStore&) {
  NotAvailable();
  return nullptr;
}
std::unique_ptr<LiveShare> StartLiveShare(const Options&, SourceCallbacks&) {
  NotAvailable();
  return nullptr;
}

#else

namespace {

// Set by a stop signal while sending or fetching: sending ends and what waits stays.
const std::atomic<bool>& stop_requested = CaughtStopSignals::Requested();

// The error lines in this file use `where` as their prefix, so a bad setting is reported against
// the file it came from.
struct LoadedSettings {
  Settings settings;
  std::string where;  // the file, or "conf.ini (none found)"
};

// Read once at the start of the run, where a settings file that cannot be read ends it.
LoadedSettings LoadNetworkSettings(const Options&) {
  // The options are not consulted. The settings and their source come from what the run loaded at
  // its start, so calling this twice in one command (the station, then the token) gives the same
  // values.
  return {ToolSettings(), ToolSettingsSource()};
}

// On a failed check, one line names the settings file and ends "; nothing sent". The callers then
// return before any outbox or request is opened.
std::optional<Station> CheckedStation(const Options& options, StationUse use) {
  const LoadedSettings loaded = LoadNetworkSettings(options);
  StationCheck check = CheckStation(loaded.settings, use);
  if (!check.ok()) {
    ErrorLineOf(loaded.where, ": ", check.error, "; nothing sent");
    return std::nullopt;
  }
  return check.station;
}

// The user's data folder, made when missing, where the outboxes are; empty (said why) when none.
std::filesystem::path OutboxFolder() {
  // An empty path from UserDataFolder is passed back unchanged, so OpenOutbox and OpenInfluxOutbox
  // stop on it without a second message.
  const std::filesystem::path folder = UserDataFolder();
  if (folder.empty()) {
    ToolErrorLine(
        "no user data folder for the outbox (neither XDG_DATA_HOME nor HOME "
        "is set)");
    return folder;
  }
  // The error_code overload keeps a failing create_directories from throwing out of the command.
  // Its result is not checked here; the open of the file inside the folder comes next.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

// A null return has already been explained on standard error: either by OutboxFolder or by the
// Open error printed here.
std::unique_ptr<Outbox> OpenOutbox() {
  const std::filesystem::path folder = OutboxFolder();
  if (folder.empty()) return nullptr;
  std::string error;
  auto outbox = Outbox::Open(folder / kOutboxFileName, error);
  if (!outbox) ErrorLine(error);
  return outbox;
}

// An answer's body as one printable line.
std::string Printable(std::string_view text) {
  // The length is kept. Every byte outside 0x20–0x7E, including newlines, tabs and UTF-8 bytes,
  // becomes a space, so "bad\nframe" prints as "bad frame" on one line.
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u >= 0x20 && u < 0x7F ? c : ' ');
  }
  return out;
}

// Whole seconds print as seconds, anything else as milliseconds: 2000 gives "2 s", 1500 gives
// "1500 ms", 0 gives "0 s".
std::string Seconds(std::chrono::milliseconds wait) {
  const auto ms = wait.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

// A retry of a SatNOGS DB request, on standard error.
void PrintFetchRetry(long status, const std::string& reason, std::chrono::milliseconds wait) {
  // A status of 0 means no HTTP answer came, so the reason text stands in. Status 503 with a 2000
  // ms wait prints "SatNOGS DB: HTTP 503; trying again in 2 s".
  ToolErrorLineOf("SatNOGS DB: ", (status != 0 ? "HTTP " + std::to_string(status) : reason),
                  "; trying again in ", Seconds(wait));
}

// Words the sender's events on standard error: each rejected frame, and the server's state when
// it changes (failing, answering again, an answer that stops the run), never each try.
struct EventPrinter {
  // This URL is used only for a halt, to word what is wrong with the address.
  std::string sids_url;
  void operator()(const ShareEvent& event) const {
    switch (event.kind) {
      // A shared frame prints nothing here; it is counted in the closing summary.
      case ShareEvent::Kind::kShared:
        return;
      case ShareEvent::Kind::kRejected:
        ToolErrorLineOf("the SiDS server rejected the frame of ",
                        IsoUtcMilliseconds(event.frame.time_ms), " (", event.status,
                        "): ", Printable(event.body));
        return;
      case ShareEvent::Kind::kRetrying:
        // Only a try whose failure differs from the one before is printed, so a long outage gives
        // one line, not one per retry.
        if (!event.changed) return;
        ToolErrorLineOf("SiDS server: ",
                        (event.status != 0 ? "HTTP " + std::to_string(event.status) : event.reason),
                        "; trying again in ", Seconds(event.wait),
                        ", then at longer waits until it answers");
        return;
      case ShareEvent::Kind::kAnswering:
        ToolErrorLine("SiDS server: answering again");
        return;
      case ShareEvent::Kind::kHalted:
        ToolErrorLineOf("SiDS server: ", AddressFaultText(event.status, sids_url),
                        "; sending stopped, the frames keep waiting");
        return;
    }
  }
};

void PrintProblem(const std::string& problem) { ErrorLine(problem); }

// What a sharing run did, for its closing lines.
struct ShareTally {
  // The `_before` counts are frames found already shared or rejected rather than sent now.
  // `shared` and `rejected` are this run's own.
  std::uint64_t shared = 0, shared_before = 0, rejected = 0, rejected_before = 0;
  std::uint64_t not_queued = 0;  // live frames that never reached the outbox
  // The count stays at -1 when CountWaiting fails. ok() is then false, and the summary prints "-1
  // waiting".
  std::int64_t waiting = -1;     // -1: not known
  std::int64_t elsewhere = 0;    // waiting, but claimed by another run that is sending them
  long halted_status = 0;
  // shared_before and elsewhere play no part. Since CountWaiting subtracts the frames another run
  // has claimed, those do not make this run fail.
  bool ok() const {
    return waiting == 0 && rejected == 0 && rejected_before == 0 && not_queued == 0 &&
           halted_status == 0;
  }
};

// "N frames shared, M shared before, K rejected, R rejected before, P waiting", with a line on
// standard error for frames rejected before or never queued.
void PrintSummary(std::ostream& out, const ShareTally& tally) {
  // All five counts print even when zero. The other run's share is added only when it is positive.
  out << tally.shared << " frames shared, " << tally.shared_before << " shared before, "
      << tally.rejected << " rejected, " << tally.rejected_before << " rejected before, "
      << tally.waiting << " waiting";
  if (tally.elsewhere > 0) out << ", " << tally.elsewhere << " being sent by another run";
  out << '\n';
  // These hints go to standard error only when there is something to act on.
  if (tally.rejected_before > 0) {
    ToolErrorLineOf(tally.rejected_before,
                    " frames were rejected by the server before; --upload --retry-rejected puts "
                    "them back to waiting");
  }
  if (tally.not_queued > 0) {
    ToolErrorLineOf(
        tally.not_queued,
        " frames were not queued for sharing; the receiver log keeps them for --upload");
  }
}

// The frames still waiting: those no other run is sending, and those another run is.
void CountWaiting(Outbox& outbox, ShareTally& tally) {
  // Both counts share one error string. If WaitingCount fails, elsewhere is nullopt and `error`
  // still holds the first message, so one check covers both. With 10 waiting and 3 claimed
  // elsewhere, the tally gets waiting 7 and elsewhere 3.
  std::string error;
  const std::optional<std::int64_t> waiting = outbox.WaitingCount(error);
  const std::optional<std::int64_t> elsewhere =
      waiting ? outbox.ClaimedElsewhereCount(error) : std::nullopt;
  if (!elsewhere) {
    ErrorLine(error);
    return;
  }
  tally.elsewhere = *elsewhere;
  tally.waiting = *waiting - *elsewhere;
}

// --retry-rejected: the outbox's rejected frames wait again. False when the outbox failed.
bool RetryRejected(const Options& options, Outbox& outbox) {
  // Without the flag there is nothing to move, and that counts as success.
  if (!options.retry_rejected) return true;
  std::uint64_t moved = 0;
  std::string error;
  if (!outbox.RetryRejected(moved, error)) {
    ErrorLine(error);
    return false;
  }
  // This line goes to standard output before any log is queued or any frame sent.
  std::cout << moved << " rejected frames put back to waiting\n";
  return true;
}

// Time-outs and backoff; a test may shorten them through VESKAR1_NET_TEST_TIMING
// ("connect_ms,request_ms,first_backoff_ms"), so a time-out case takes a moment, not minutes.
// The first backoff is also the least wait between two tries (1 s unless a test says less).
ShareTiming Timing() {
  // The defaults are replaced only when all three fields parse as positive. "500,2000,100" gives a
  // 500 ms connect, a 2 s request and a 100 ms first backoff. "500,0,100" leaves every default,
  // and sscanf ignores trailing text after the third number.
  ShareTiming timing;
  if (const char* text = std::getenv("VESKAR1_NET_TEST_TIMING"); text != nullptr) {
    long connect = 0, request = 0, backoff = 0;
    if (std::sscanf(text, "%ld,%ld,%ld", &connect, &request, &backoff) == 3 && connect > 0 &&
        request > 0 && backoff > 0) {
      timing.http.connect = std::chrono::milliseconds(connect);
      timing.http.request = std::chrono::milliseconds(request);
      timing.first_backoff = std::chrono::milliseconds(backoff);
    }
  }
  return timing;
}

// The satellite's frames of the logs into the outbox, a line for each log read. False when a log
// could not be read or the outbox refused its frames.
bool QueueLogFiles(const std::vector<std::string>& files, Outbox& outbox, QueueCounts& counts) {
  const std::vector<std::filesystem::path> paths(files.begin(), files.end());
  LogQueueNotes notes;
  // Called once per log. The counts line appears only for a log that opened; an error line can
  // follow either way.
  notes.file = [](const LogQueueFile& file) {
    if (file.opened) {
      std::cout << file.path.string() << ": " << file.frames << " frames to share";
      if (file.untimed > 0) std::cout << ", " << file.untimed << " without a time (not shared)";
      std::cout << '\n';
    }
    if (!file.error.empty()) ErrorLine(file.error);
  };
  // The stop flag is passed so a signal cuts queueing short. What was already queued stays in the
  // outbox.
  const LogQueueRun run = QueueLogs(paths, outbox, &stop_requested, notes);
  if (!run.outbox_error.empty()) ErrorLine(run.outbox_error);
  // The counts are copied out even on failure, because RunUpload still sends and prints its
  // summary.
  counts = run.counts;
  return run.error.empty();
}

class LiveShareImpl : public LiveShare {
 public:
  // outbox_ is declared before sharer_, so it is moved in first and the sharer binds to a live
  // outbox. Swapping the declarations would dereference a null pointer. Destruction also runs in
  // reverse order, so the sharer goes before its outbox. Sending starts as soon as the object
  // exists.
  LiveShareImpl(std::unique_ptr<Outbox> outbox, const Station& station)
      : outbox_(std::move(outbox)),
        sharer_(*outbox_, station, Timing(), {EventPrinter{station.sids_url}, PrintProblem}) {
    sharer_.Start();
  }
  // This is not part of LiveShare. It is reached only through the frames callback set in
  // StartLiveShare.
  void OnFrame(Bytes frame, std::string_view timestamp) { sharer_.OnFrame(frame, timestamp); }
  bool Finish(std::ostream& out) override {
    // The sender is stopped first, so the counts are final and the outbox no longer changes under
    // CountWaiting.
    sharer_.Stop();
    ShareTally tally;
    tally.shared = sharer_.Shared();
    tally.shared_before = sharer_.SharedBefore();
    tally.rejected = sharer_.Rejected();
    tally.rejected_before = sharer_.RejectedBefore();
    tally.not_queued = sharer_.NotQueued();
    tally.halted_status = sharer_.HaltedStatus();
    CountWaiting(*outbox_, tally);
    PrintSummary(out, tally);
    return tally.ok();
  }

 private:
  std::unique_ptr<Outbox> outbox_;
  LiveSharer sharer_;
};

}  // namespace

namespace {

std::unique_ptr<InfluxOutbox> OpenInfluxOutbox() {
  const std::filesystem::path folder = OutboxFolder();
  if (folder.empty()) return nullptr;
  std::string error;
  // This uses the same folder as the frame outbox but a file of its own. The stop flag is handed
  // to the outbox as well.
  auto outbox = InfluxOutbox::Open(folder / kInfluxOutboxFileName, error, &stop_requested);
  if (!outbox) ErrorLine(error);
  return outbox;
}

// Words the InfluxDB sender's events on standard error: rejections, the server failing (when its
// failure changes) and an answer that stops the run.
struct InfluxEventPrinter {
  std::string url;
  // This is mutable because operator() is const. It holds the last printed failure, so the same
  // message repeated is printed once. A successful write clears it, so a later recurrence of the
  // same failure is printed again.
  mutable std::string last_failure;
  void operator()(const InfluxEvent& event) const {
    switch (event.kind) {
      case InfluxEvent::Kind::kWritten:
        last_failure.clear();
        return;
      case InfluxEvent::Kind::kRejected:
        ToolErrorLineOf("InfluxDB rejected ", event.points, " points (HTTP ", event.status,
                        "): ", event.message);
        return;
      case InfluxEvent::Kind::kRetrying:
        if (event.message == last_failure) return;
        last_failure = event.message;
        ToolErrorLineOf("InfluxDB: ", event.message, "; trying again in ", Seconds(event.wait));
        return;
      case InfluxEvent::Kind::kHalted:
        // The halt is worded against the server URL from the settings.
        ToolErrorLineOf(AddressFaultText(event.status, url), ": ", event.message,
                        "; the points keep waiting");
        return;
    }
  }
};

}  // namespace

namespace {

struct InfluxSetup {
  PointSeries series;
  InfluxTarget target;
};

// The points' names and the server from the settings, or nothing (and why, on standard error).
std::optional<InfluxSetup> CheckedInflux() {
  // An empty Options is enough because LoadNetworkSettings does not read it.
  const LoadedSettings loaded = LoadNetworkSettings(Options{});
  const StationCheck station = CheckStation(loaded.settings, StationUse::kInflux);
  // The token variable may be unset; the null pointer is passed on as it is, and CheckInflux
  // decides.
  const InfluxCheck influx =
      CheckInflux(loaded.settings, std::getenv(kInfluxTokenVariable.data()));
  // The station is checked first, so when both checks fail only the station's error is printed.
  for (const std::string* error : {&station.error, &influx.error}) {
    if (!error->empty()) {
      ErrorLineOf(loaded.where, ": ", *error, "; nothing sent to InfluxDB");
      return std::nullopt;
    }
  }
  return InfluxSetup{{station.station.norad_id, station.station.callsign}, influx.target};
}

void PrintInfluxSummary(std::ostream& out, const PointCounts& counts, std::uint64_t written,
                        std::uint64_t rejected, std::optional<std::int64_t> waiting) {
  // The queued count adds alarm points to record points. An unknown waiting count prints as -1.
  out << "InfluxDB: " << counts.points + counts.alarms << " points queued, " << counts.untimed
      << " records without a usable time skipped, " << written << " written, " << rejected
      << " rejected, " << waiting.value_or(-1) << " waiting\n";
}

class LiveInfluxImpl : public LiveInflux {
 public:
  // printer_ is declared before sender_, so it is built before it is handed to the sender. The
  // error callback prints each sender problem as a tool line.
  LiveInfluxImpl(const RecordStore& store, const InfluxSetup& setup,
                 std::unique_ptr<InfluxOutbox> outbox)
      : printer_{setup.target.url, {}},
        sender_(store, setup.series, RunLimits(), std::move(outbox), setup.target, Timing(),
                printer_, [](const std::string& error) { ToolErrorLine(error); }) {}
  // This runs on the publishing thread. A failure is printed and the live session carries on.
  void OnRecords(std::int64_t published) override {
    std::string error;
    if (!sender_.OnRecords(published, error)) ErrorLine(error);
  }
  bool Finish(std::ostream& out) override {
    sender_.Stop();
    std::string error;
    const std::optional<std::int64_t> waiting = sender_.Outbox().WaitingCount(error);
    PrintInfluxSummary(out, sender_.Counts(), sender_.Written(), sender_.Rejected(), waiting);
    // An unknown waiting count is read as 1, so a failed count makes Finish false, the same as
    // frames left waiting.
    return sender_.Rejected() == 0 && waiting.value_or(1) == 0;
  }

 private:
  InfluxEventPrinter printer_;
  LiveInfluxSender sender_;
};

}  // namespace

std::unique_ptr<LiveInflux> StartLiveInflux(const RecordStore& store) {
  // The settings are checked before the outbox is opened, so a settings error opens no file.
  const std::optional<InfluxSetup> setup = CheckedInflux();
  if (!setup) return nullptr;
  std::unique_ptr<InfluxOutbox> outbox = OpenInfluxOutbox();
  if (!outbox) return nullptr;
  return std::make_unique<LiveInfluxImpl>(store, *setup, std::move(outbox));
}

ExitCode SendStoreToInflux(const RecordStore& store, std::ostream& out) {
  const std::optional<InfluxSetup> setup = CheckedInflux();
  if (!setup) return ExitCode::kFailure;
  std::unique_ptr<InfluxOutbox> outbox = OpenInfluxOutbox();
  if (!outbox) return ExitCode::kFailure;
  // While this object lives, a stop signal sets stop_requested instead of ending the process. Both
  // the queueing loop and the sender then end early, and what is queued stays waiting.
  CaughtStopSignals stop_signals;
  PointLines lines(store, setup->series, RunLimits());
  const std::int64_t count = store.RecordCount();
  std::string text, error;
  // Each pass appends one batch, bounded by kInfluxBatchPoints, to `text` and queues it as one
  // outbox entry. The loop runs until every record in the store has been taken.
  while (lines.Done() < count && !stop_requested.load()) {
    text.clear();
    lines.Append(text, count, static_cast<std::int64_t>(kInfluxBatchPoints));
    if (!outbox->Queue(text, error)) {
      ErrorLine(error);
      return ExitCode::kFailure;
    }
  }
  // These counts describe the queueing pass and are printed after sending.
  const PointCounts& counts = lines.Counts();
  InfluxSender sender(*outbox, setup->target, Timing(), &stop_requested);
  if (!sender.SetupError().empty()) {
    ToolErrorLine(sender.SetupError());
    return ExitCode::kFailure;
  }
  const InfluxRun run = sender.SendWaiting(InfluxEventPrinter{setup->target.url, {}});
  if (!run.error.empty()) ToolErrorLine(run.error);
  const std::optional<std::int64_t> waiting = outbox->WaitingCount(error);
  PrintInfluxSummary(out, counts, run.written, run.rejected, waiting);
  // Success needs no run error, no rejection and a waiting count known to be zero.
  const bool ok = run.error.empty() && run.rejected == 0 && waiting.value_or(1) == 0;
  return ok ? ExitCode::kOk : ExitCode::kFailure;
}

// The order is: station check, outbox, signal guard, --retry-rejected, queueing, then sending.
int RunUpload(const Options& options) {
  const auto failure = static_cast<int>(ExitCode::kFailure);
  const std::optional<Station> station = CheckedStation(options, StationUse::kShare);
  if (!station) return failure;
  std::unique_ptr<Outbox> outbox = OpenOutbox();
  if (!outbox) return failure;
  CaughtStopSignals stop_signals;

  if (!RetryRejected(options, *outbox)) return failure;

  QueueCounts counts;
  const bool files_ok = QueueLogFiles(options.files, *outbox, counts);
  // Sending runs even when a log failed to read, so what did queue still goes out. The exit status
  // still reports the failed log.
  Sharer sharer(*outbox, *station, Timing(), &stop_requested);
  const ShareRun run = sharer.SendWaiting(EventPrinter{station->sids_url});
  if (!run.error.empty()) ToolErrorLine(run.error);
  ShareTally tally;
  tally.shared = run.shared;
  // The earlier outcomes come from queueing, which found them; the sender reports only this run.
  tally.shared_before = counts.shared_before;
  tally.rejected = run.rejected;
  tally.rejected_before = counts.rejected_before;
  tally.halted_status = run.halted_status;
  CountWaiting(*outbox, tally);
  PrintSummary(std::cout, tally);
  return files_ok && run.error.empty() && tally.ok() ? 0 : failure;
}

int RunFetchElements(const Options& options) {
  const auto failure = static_cast<int>(ExitCode::kFailure);
  const std::optional<Station> station = CheckedStation(options, StationUse::kFetch);
  if (!station) return failure;
  // The list may be asked for without a token; a token that is named must be usable.
  const LoadedSettings loaded = LoadNetworkSettings(options);
  // Copying into a std::string gives getenv a NUL-terminated name.
  const char* token_variable = std::getenv(std::string(kTokenVariable).c_str());
  std::string token;
  // A token is read only when one is named, by a non-empty variable or a non-empty token_file.
  // Otherwise the request goes without one.
  if ((token_variable != nullptr && token_variable[0] != '\0') ||
      (loaded.settings.token_file && !loaded.settings.token_file->empty())) {
    const TokenResult read = ReadApiToken(token_variable, loaded.settings.token_file);
    if (!read.ok()) {
      ToolErrorLineOf(read.error, "; nothing sent");
      return failure;
    }
    token = read.token;
  }
  const std::filesystem::path history = ElementHistoryFile();
  if (history.empty()) {
    ToolErrorLine(
        "no user data folder for the element history (neither XDG_DATA_HOME nor HOME is set)");
    return failure;
  }
  if (const std::string refused = FileReadTargetError(history); !refused.empty()) {
    ErrorLine(refused);
    return failure;
  }
  KeepFileRead(history, "the element history");
  CaughtStopSignals stop_signals;
  ElementFetchLimits limits;
  limits.timing = Timing();
  const ElementFetchResult fetched = FetchElementsToHistory(
      *station, token, history, limits, &stop_requested,
      PrintFetchRetry);
  // History problems are printed whether or not the fetch worked.
  for (const std::string& problem : fetched.history_problems) ErrorLine(problem);
  if (fetched.stopped) {
    ToolErrorLine("SatNOGS DB: fetch stopped; nothing written");
    return failure;
  }
  if (!fetched.ok()) {
    if (fetched.history_error) {
      ErrorLine(fetched.error);
    } else {
      // A refused fetch carries its own wording; any other failure gets the "SatNOGS DB: " prefix.
      ToolErrorLineOf((fetched.refused ? "" : "SatNOGS DB: "), fetched.error);
    }
    return failure;
  }
  for (const std::string& line : fetched.skipped_lines) ToolErrorLine(line);
  // With 3 entries, 1 added and 2 held, this prints "SatNOGS DB: 3 element sets, 1 added to …, 2
  // already held, 0 skipped".
  std::cout << "SatNOGS DB: " << fetched.entries
            << (fetched.entries == 1 ? " element set, " : " element sets, ") << fetched.added
            << " added to " << history.string() << ", " << fetched.held << " already held, "
            << fetched.skipped << " skipped\n";
  // Nothing at all is a failure. So is an answer whose every entry was skipped: 3 entries with 3
  // skipped fail, while 3 entries all already held succeed.
  if (fetched.entries == 0) {
    ToolErrorLineOf("SatNOGS DB holds no element set of NORAD ID ", station->norad_id);
    return failure;
  }
  if (fetched.skipped == fetched.entries) {
    ToolErrorLine("SatNOGS DB: no usable element set in the answer");
    return failure;
  }
  return 0;
}

int RunFetch(const Options& options, int (*run_files)(const Options&)) {
  const auto failure = static_cast<int>(ExitCode::kFailure);
  // A bad range is a mistake in the command, so it gets the usage status before any setting is
  // checked.
  const std::string range_error = FetchRangeError(options.fetch_from, options.fetch_to);
  if (!range_error.empty()) {
    ToolErrorLineOf("--fetch-satnogs: ", range_error);
    return static_cast<int>(ExitCode::kUsage);
  }
  const std::optional<Station> station = CheckedStation(options, StationUse::kFetch);
  if (!station) return failure;
  const LoadedSettings loaded = LoadNetworkSettings(options);
  // Unlike --fetch-elements, a usable token is always required here.
  const TokenResult token =
      ReadApiToken(std::getenv(std::string(kTokenVariable).c_str()), loaded.settings.token_file);
  if (!token.ok()) {
    ToolErrorLineOf(token.error, "; nothing sent");
    return failure;
  }
  CaughtStopSignals stop_signals;
  FetchLimits limits;
  limits.timing = Timing();
  std::filesystem::path dump = SatnogsDumpName(options.fetch_from, options.fetch_to);
  // The dump name comes from the range and goes under --output-dir when one is given.
  if (!options.output_dir.empty()) dump = std::filesystem::path(options.output_dir) / dump;
  // The dump is written like an export: it never replaces the settings or another file read.
  if (const std::string refused = FileReadTargetError(dump); !refused.empty()) {
    ErrorLine(refused);
    return failure;
  }
  const FetchResult fetched = FetchSatnogsToDump(
      *station, token.token, options.fetch_from, options.fetch_to, dump, limits, &stop_requested,
      PrintFetchRetry);
  if (fetched.stopped) {
    ToolErrorLine("SatNOGS DB: fetch stopped; nothing written");
    return failure;
  }
  if (!fetched.ok()) {
    ToolErrorLineOf((fetched.refused ? "" : "SatNOGS DB: "), fetched.error);
    return failure;
  }
  std::cout << dump.string() << ": " << fetched.frames << " frames from SatNOGS DB ("
            << fetched.pages << (fetched.pages == 1 ? " page" : " pages");
  if (fetched.not_hex > 0) std::cout << ", " << fetched.not_hex << " not hexadecimal, skipped";
  if (fetched.bad_entry > 0) {
    std::cout << ", " << fetched.bad_entry << " without a frame or a time, skipped";
  }
  std::cout << ")\n";
  // The copy drops the range and names the dump as its only file, so run_files sees a plain load
  // of that file.
  Options read = options;
  read.fetch_from.clear();
  read.fetch_to.clear();
  read.files = {dump.string()};
  // The dump's load and exports run as any others: a stop signal ends the process.
  stop_signals.Release();
  return run_files(read);
}

// callbacks.frames is set only after setup has worked. The lambda holds a raw pointer, so the
// returned object must outlive every call the source makes through that callback.
std::unique_ptr<LiveShare> StartLiveShare(const Options& options, SourceCallbacks& callbacks) {
  const std::optional<Station> station = CheckedStation(options, StationUse::kShare);
  if (!station) return nullptr;
  std::unique_ptr<Outbox> outbox = OpenOutbox();
  // On a failed --retry-rejected the outbox closes here and no sharing starts.
  if (!outbox || !RetryRejected(options, *outbox)) return nullptr;
  auto share = std::make_unique<LiveShareImpl>(std::move(outbox), *station);
  callbacks.frames = [s = share.get()](Bytes frame, std::string_view timestamp) {
    s->OnFrame(frame, timestamp);
  };
  return share;
}

#endif

}  // namespace veskar1::cli
