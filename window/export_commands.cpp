// The window's exports over the one export plan, and Export Records… with its choices.
#include "window/export_commands.h"

#include <QWidget>
#include <cmath>

#include "analysis/analysis_views.h"
#include "export/analysis_table.h"
#include "views/record_time.h"
#include "window/orbit_state.h"
#include "window/qt_convert.h"
#include "window/record_session.h"
#include "window/user_dialogs.h"

namespace veskar1::window {

namespace {

constexpr std::int64_t kMsPerSecond = 1000;

// The last millisecond a typed time stands for: a date alone means its whole day, a time
// without seconds its whole minute, whole seconds the whole second.
std::int64_t EndOfTyped(const QString& text, std::int64_t start) {
  QString bare = text.trimmed();
  if (bare.endsWith("UTC")) bare.chop(3);
  bare = bare.trimmed();
  if (bare.contains('.')) return start;
  switch (bare.count(':')) {
    case 0:
      return start + 86'400'000 - 1;
    case 1:
      return start + 60'000 - 1;
    default:
      return start + kMsPerSecond - 1;
  }
}

// The window's words for a refusal of the plan (a target that is a log is worded by the core).
// Write CSV File with nothing loaded leaves no trace, as it always has.
QString RefusalText(ExportFile file, ExportRefusal refusal) {
  switch (refusal) {
    case ExportRefusal::kNoInputFile:
      return file == ExportFile::kCsv ? QString() : "no input file";
    case ExportRefusal::kNoRecord:
      return "no record to report";
    case ExportRefusal::kNoLimits:
      return "no limits loaded (File > Load Limits)";
    case ExportRefusal::kNoElements:
      return "no orbital elements (File > Load Elements)";
    case ExportRefusal::kTargetIsLog:
    case ExportRefusal::kNone:
      break;
  }
  return {};
}

}  // namespace

std::optional<TimeSpan> TypedTimeSpan(const QString& from, const QString& to, QString& error) {
  TimeSpan span{INT64_MIN, INT64_MAX};
  if (!from.trimmed().isEmpty()) {
    const auto t = TypedUtcMilliseconds(from.toStdString());
    if (!t) {
      error = QString("\"%1\" is not a UTC time (YYYY-MM-DD HH:MM:SS)").arg(from.trimmed());
      return std::nullopt;
    }
    span.from_ms = *t;
  }
  if (!to.trimmed().isEmpty()) {
    const auto t = TypedUtcMilliseconds(to.toStdString());
    if (!t) {
      error = QString("\"%1\" is not a UTC time (YYYY-MM-DD HH:MM:SS)").arg(to.trimmed());
      return std::nullopt;
    }
    span.to_ms = EndOfTyped(to, *t);
  }
  if (span.from_ms > span.to_ms) {
    error = "the time range ends before it begins";
    return std::nullopt;
  }
  return span;
}

ExportCommands::ExportCommands(const RecordSession& session, AnalysisViews& analysis,
                               const OrbitState& orbit, std::string decimal_point,
                               const std::unique_ptr<UserDialogs>& dialogs, QWidget* window)
    : QObject(window),
      session_(session),
      analysis_(analysis),
      orbit_(orbit),
      decimal_point_(std::move(decimal_point)),
      dialogs_(dialogs),
      window_(window) {}

void ExportCommands::Refuse(const QString& text) {
  emit Status(text);
  dialogs_->ShowError(window_, ShownText(text));
}

void ExportCommands::Write(ExportFile file, std::int64_t record) {
  const RecordStore& store = session_.Records();
  ExportRequest request;
  request.file = file;
  request.last_file = ToPath(session_.CurrentFile());
  request.record = record;
  request.has_limits = analysis_.HasLimits();
  request.decimal_point = decimal_point_;
  // Kept alive while the file is written, whatever elements come meanwhile.
  const std::shared_ptr<const OrbitInputs> orbit = orbit_.Shared();
  request.orbit = orbit.get();
  const std::vector<std::filesystem::path> logs = session_.FilePaths();
  const ExportPlan plan = PlanExport(request, store, logs);
  if (plan.refusal == ExportRefusal::kTargetIsLog) {
    // Refused before writing, so that the user is told in a message box: a status line alone is
    // easily missed, and the export the user asked for did not happen.
    return Refuse(ToQString(plan.log_error));
  }
  if (!plan.ok()) {
    if (const QString text = RefusalText(file, plan.refusal); !text.isEmpty()) emit Status(text);
    return;
  }
  // The alarms and passes of every record published, as the CSV table writes them all.
  if (file == ExportFile::kAlarms || file == ExportFile::kPasses) {
    analysis_.Follow(store.RecordCount(), false);
  }
  const WriteResult result = WritePlanned(request, plan, store, &analysis_.Analysis(), logs);
  emit Status(result.ok() ? FromPath(plan.target) + " written" : ToQString(result.error));
}

void ExportCommands::Export(const std::filesystem::path& target, const Writer& write) {
  const std::vector<std::filesystem::path> logs = session_.FilePaths();
  if (const std::string refusal = LogTargetError(target, logs); !refusal.empty()) {
    return Refuse(ToQString(refusal));
  }
  const WriteResult result = write(target, logs);
  emit Status(result.ok() ? FromPath(target) + " written" : ToQString(result.error));
}

void ExportCommands::ExportRecords(const ShownRecords& shown) {
  const RecordStore& store = session_.Records();
  if (shown.loading || store.RecordCount() == 0) {
    emit Status(shown.loading ? "wait for the load to end" : "no records to export");
    return;
  }
  const QString& current = session_.CurrentFile();
  ExportRecordsOffer offer;
  offer.suggested_path = current.isEmpty() ? QString("records") + ToQString(kTableSuffix)
                                           : FromPath(OutputName(ToPath(current), kTableSuffix));
  offer.has_selection = !shown.selected_rows.empty();
  offer.last = last_records_;
  const std::optional<ExportRecordsChoice> choice = dialogs_->ChooseExportRecords(window_, offer);
  if (!choice || choice->path.isEmpty()) return;
  last_records_ = *choice;

  TableOptions options;
  options.as_shown = choice->as_shown;
  if (choice->charted_only) options.values = shown.charted;
  switch (choice->range) {
    case ExportRange::kAll:
      break;
    case ExportRange::kVisible:
      if (shown.time_axis) {  // seconds since 1970
        options.range = TableOptions::Range::kTime;
        options.from_ms = static_cast<std::int64_t>(std::ceil(shown.visible_from * kMsPerSecond));
        options.to_ms = static_cast<std::int64_t>(std::floor(shown.visible_to * kMsPerSecond));
      } else {
        options.range = TableOptions::Range::kRecords;
        options.first = static_cast<std::int64_t>(std::ceil(shown.visible_from));
        options.last = static_cast<std::int64_t>(std::floor(shown.visible_to));
      }
      break;
    case ExportRange::kSelected:
      options.range = TableOptions::Range::kRows;
      for (int row : shown.selected_rows) options.rows.push_back(row + 1);
      break;
    case ExportRange::kTime: {
      QString error;
      const std::optional<TimeSpan> span = TypedTimeSpan(choice->from, choice->to, error);
      if (!span) {
        emit Status(error);
        dialogs_->ShowError(window_, error);
        return;
      }
      options.range = TableOptions::Range::kTime;
      options.from_ms = span->from_ms;
      options.to_ms = span->to_ms;
      break;
    }
  }
  const std::shared_ptr<const OrbitInputs> orbit = orbit_.Shared();
  options.orbit = orbit.get();
  Export(ToPath(choice->path),
         [&store, &options](const std::filesystem::path& path, LogsRead logs) {
           return WriteAnalysisTable(path, store, options, logs);
         });
}

}  // namespace veskar1::window
