// The batch tool's live modes. POSIX only: the Windows build says they are not available.
#include "cli/live.h"

#include <iostream>
#include <string>

#include "cli/error_lines.h"
#include "cli/network_commands.h"

#if !defined(_WIN32)
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "cli/analysis_output.h"
#include "cli/batch_exports.h"
#include "cli/config_folders.h"
#include "cli/line_writer.h"
#include "cli/stop_signals.h"
#include "decoder/catalogue.h"
#include "decoder/display_text.h"
#include "decoder/file_error.h"
#include "decoder/timestamp_text.h"
#include "settings/settings.h"
#include "sources/receiver_log.h"
#include "sources/source_factory.h"
#include "sources/status_text.h"
#include "sources/stop_wait.h"
#endif

namespace veskar1::cli {

#if defined(_WIN32)

int RunLive(const Options&) {
  ToolErrorLine("live reception is not available on this platform");
  return static_cast<int>(ExitCode::kFailure);
}

#else

namespace {

// "12  2024-03-05 14:03:12.0000 UTC  mode 4  battery 7400.00 mV  uptime 0d 01:02:03\n"
std::string RecordLine(const RecordStore& store, std::int64_t n) {
  std::string line = std::to_string(n);
  line += "  ";
  // The timestamp text is the receiver's: a control character in it (an escape sequence) must not
  // reach the terminal, so each one shows as "?".
  const StoredTimestamp timestamp = store.Timestamp(n);  // outlives the loop over its text
  for (char c : ShownTimestamp(timestamp)) {  // as the window shows it
    const auto byte = static_cast<unsigned char>(c);
    line += (byte < 0x20 || byte == 0x7f) ? '?' : c;
  }
  line += "  mode ";
  line += DisplayText(kOperationalMode, store.Value(n, kOperationalMode), RunDecimalPoint());
  line += "  battery ";
  line += DisplayText(kBatteryVoltage, store.Value(n, kBatteryVoltage), RunDecimalPoint());
  line += " mV  uptime ";
  line += FormatUptime(store.Value(n, kUptime));
  line += '\n';
  return line;
}

ReceiverLog MakeReceiverLog(const Options& options) {
  if (!options.log_file.empty()) return ReceiverLog::SingleFile(options.log_file);
  const Settings& settings = ToolSettings();
  if (!settings.log_path.empty()) return ReceiverLog::Daily(settings.log_path, false);
  const std::filesystem::path folder = DefaultReceiverLogFolder();
  return ReceiverLog::Daily(folder.empty() ? std::filesystem::path(".") : folder, true);
}

// The end of a session from a TNC. The exports hold the whole of every log this session wrote
// to, read back as the batch tool reads them; none when nothing was logged, or when a log cannot
// be read back whole (out of memory): they would be smaller than the last ones.
ExitCode ExportLogsWritten(const Options& options, const std::vector<std::filesystem::path>& logs,
                           std::int64_t frames_not_logged, std::ostream& closing) {
  ExitCode status = ExitCode::kOk;
  if (frames_not_logged > 0) {
    ToolErrorLineOf(frames_not_logged, " frames not logged");
    status = ExitCode::kFailure;
  }
  if (!options.WantsExport()) return status;
  if (logs.empty()) {
    ToolErrorLine("nothing was logged this session; no export written");
    return ExitCode::kFailure;
  }
  return std::max(status, LoadAndExport(options, logs, closing, true));
}

// Prints what is left to print, patient while standard output takes it; says what could not be.
ExitCode FinishOutput(LineWriter& out) {
  out.Finish(LineWriter::kPatience);
  if (out.Error() != 0) {
    ToolErrorLineOf("cannot write standard output: ", std::generic_category().message(out.Error()));
    return ExitCode::kFailure;
  }
  if (const std::int64_t unprinted = out.RecordLinesNotWritten(); unprinted > 0) {
    ToolErrorLineOf(unprinted, " record lines not printed: standard output blocked");
  }
  // Record lines may be dropped to keep reception going; the closing lines tell what the run did
  // and wrote, so losing them is a failure.
  if (out.ClosingLinesNotWritten() > 0) {
    ToolErrorLine("the closing lines (summary, files written) not printed: standard output "
                 "blocked");
    return ExitCode::kFailure;
  }
  return ExitCode::kOk;
}

}  // namespace

int RunLive(const Options& options) {
  std::optional<Waker> made_wake;
  try {
    made_wake.emplace();
  } catch (const std::system_error& e) {
    // Without it neither a signal nor the source's end could wake this thread.
    ToolErrorLineOf("cannot start: ", e.what());
    return static_cast<int>(ExitCode::kFailure);
  }
  Waker& wake = *made_wake;
  std::unique_ptr<LineWriter> out;
  try {
    // A reader that has gone ends the session as SIGTERM does; other failures (a full disk) end
    // only the printing, and are told at the end.
    out = std::make_unique<LineWriter>(STDOUT_FILENO, [&](int err) {
      if (err == EPIPE) wake.Notify();
    });
  } catch (const std::system_error&) {
    ToolErrorLine("out of memory");
    return static_cast<int>(ExitCode::kFailure);
  }
  // Until released (or left by an exception), the stop signals wake this thread; then they end
  // the process, as they do while exports are written.
  CaughtStopSignals stop_signals(&wake);

  auto store = std::make_unique<RecordStore>();
  std::atomic<SourceState> final_state{SourceState::kStopped};
  std::atomic<bool> out_of_memory{false};
  LiveAlarms alarms(*store);
  std::unique_ptr<LiveInflux> influx;
  if (options.influx && !(influx = StartLiveInflux(*store))) {
    return static_cast<int>(ExitCode::kFailure);
  }
  SourceCallbacks callbacks;
  callbacks.records = [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t n = first; n <= last; ++n) out->AddRecordLine(RecordLine(*store, n));
    if (influx != nullptr) influx->OnRecords(last);
    std::ostringstream announced;
    alarms.Announce(announced);
    ErrorText(announced.str());
  };
  callbacks.status = [&](const SourceStatus& status) {
    if (status.cause == SourceCause::kOutOfMemory) {
      out_of_memory = true;  // told once at the end, named after the source
    } else {
      ToolErrorLine(StatusText(status, StatusTarget::kBatchTool));
    }
    if (Ended(status.state)) {
      final_state = status.state;
      wake.Notify();
    }
  };
  callbacks.logging = [&](const LogStatus& log) {
    ToolErrorLine(LoggingText(log, StatusTarget::kBatchTool));
  };

  std::unique_ptr<LiveShare> share;
  if (options.upload && !(share = StartLiveShare(options, callbacks))) {
    return static_cast<int>(ExitCode::kFailure);
  }

  SourceChoice choice;
  choice.until_closed = options.until_closed;
  std::unique_ptr<ReceiverLog> log;
  if (!options.follow.empty()) {
    choice.kind = SourceKind::kFollow;
    choice.text = options.follow;
  } else {
    log = std::make_unique<ReceiverLog>(MakeReceiverLog(options));
    choice.kind = options.tcp.empty() ? SourceKind::kSerial : SourceKind::kTcp;
    choice.text = options.tcp.empty() ? options.serial : options.tcp;
  }
  SourceStatus failure;
  std::unique_ptr<LiveSession> session =
      MakeLiveSession(choice, *store, std::move(log), callbacks, failure);
  if (!session) {
    ToolErrorLine(StatusText(failure, StatusTarget::kBatchTool));
    if (failure.cause != SourceCause::kBadChoice) return static_cast<int>(ExitCode::kFailure);
    std::cerr << kUsage;
    return static_cast<int>(ExitCode::kUsage);
  }
  const std::string source_name = session->Source().Name();

  session->Start();
  // Asleep until a signal, the source's end or the reader of standard output gone: no processor
  // time while nothing arrives.
  WaitWithStop(wake, -1, 0, -1);
  session->Stop();  // the receiver log is whole and synced, whatever ended the session
  stop_signals.Release();

  ExitCode status = final_state == SourceState::kFailed ? ExitCode::kFailure : ExitCode::kOk;
  if (out_of_memory) ErrorLine(FileError(source_name, "out of memory", 0));
  std::ostringstream closing;
  if (share != nullptr && !share->Finish(closing)) status = ExitCode::kFailure;
  if (influx != nullptr && !influx->Finish(closing)) status = ExitCode::kFailure;
  LoadResult summary;
  summary.opened = true;
  summary.stats = session->Source().Stats();
  if (!options.follow.empty()) {
    // The followed file's records are all in the store: exported from there, as they were read.
    PrintLoadSummary(closing, options.follow, summary);
    if (final_state == SourceState::kFailed && store->RecordCount() == 0) {
      // A path that could not be followed gave nothing: an earlier export of it stays as it is.
      if (options.WantsExport()) {
          ToolErrorLineOf("nothing was read from ", options.follow, "; no export written");
      }
    } else {
      status = WriteExports(options, *store, options.follow, {options.follow}, status, closing);
    }
  } else {
    // This session's counts, named after the source: the logs may hold more, or less.
    PrintLoadSummary(closing, source_name, summary);
    const std::vector<std::filesystem::path> written = session->Log()->FilesWritten();
    const std::int64_t not_logged = session->Log()->FramesNotLogged();
    // The records decoded live are not needed for the exports: their memory goes first.
    session.reset();
    store.reset();
    status = std::max(status, ExportLogsWritten(options, written, not_logged, closing));
  }
  out->AddClosing(closing.str());
  return static_cast<int>(std::max(status, FinishOutput(*out)));
}

#endif

}  // namespace veskar1::cli
