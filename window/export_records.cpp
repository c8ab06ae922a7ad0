// The main window's File > Export Records…: the analysis table of all records, the chart's
// visible range, the table's selected rows or a UTC time range, written where the user says.
#include <QAction>
#include <QMenu>
#include <cmath>

#include "views/record_time.h"
#include "export/analysis_table.h"
#include "window/form1.h"
#include "window/qt_convert.h"
#include "window/trend_chart.h"

namespace veskar1::window {

namespace {

// Milliseconds in a second, so that chart positions in seconds and typed whole seconds become
// millisecond bounds.
constexpr std::int64_t kMsPerSecond = 1000;

// The last millisecond a typed time stands for: a date alone means its whole day, a time
// without seconds its whole minute, whole seconds the whole second.
std::int64_t EndOfTyped(const QString& text, std::int64_t start) {
  // "UTC" is taken off before the colons are counted, so "2026-12-13 04:55 UTC" counts as
  // "2026-12-13 04:55": one colon, a whole minute, and the end is start + 59 999.
  QString bare = text.trimmed();
  if (bare.endsWith("UTC")) bare.chop(3);
  bare = bare.trimmed();
  // A time with a fractional second names one millisecond, so the end is the start itself.
  if (bare.contains('.')) return start;
  switch (bare.count(':')) {
    case 0:
      // A date alone covers its day of 86 400 000 ms: the end is start + 86 399 999.
      return start + 86'400'000 - 1;
    case 1:
      return start + 60'000 - 1;
    default:
      return start + kMsPerSecond - 1;
  }
}

}  // namespace

std::optional<TimeSpan> TypedTimeSpan(const QString& from, const QString& to, QString& error) {
  // An empty field leaves its end at the extreme of int64, so every record time is inside it on
  // that side.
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
    // Only the end is widened: from "2026-12-13" to "2026-12-13" spans the whole of that day,
    // while the start stays the first millisecond typed.
    span.to_ms = EndOfTyped(to, *t);
  }
  // Equal bounds are allowed: a range of one millisecond.
  if (span.from_ms > span.to_ms) {
    error = "the time range ends before it begins";
    return std::nullopt;
  }
  return span;
}

void Form1::BuildExportRecordsCommand() {
  MenuFileExportRecords = new QAction("&Export Records…", this);
  MenuFileExportRecords->setObjectName("MenuFileExportRecords");
  // Under Open and Reload, before the live commands.
  const QList<QAction*> actions = MnuFile->actions();
  // When Reload is not in the menu, indexOf gives -1 and the command goes first; when Reload is
  // last, the nullptr appends it.
  const qsizetype next = actions.indexOf(MenuFileReload) + 1;
  MnuFile->insertAction(next < actions.size() ? actions[next] : nullptr, MenuFileExportRecords);
  connect(MenuFileExportRecords, &QAction::triggered, this, &Form1::ExportRecords);
}

void Form1::ExportRecords() {
  if (progress_->Loading() || store_.RecordCount() == 0) {
    SetStatus(progress_->Loading() ? "wait for the load to end" : "no records to export");
    return;
  }
  ExportRecordsOffer offer;
  offer.suggested_path = CurrentFile().isEmpty()
                             ? QString("records") + ToQString(kTableSuffix)
                             : FromPath(OutputName(ToPath(CurrentFile()), kTableSuffix));
  // With no records table, the selection is empty and the dialog disables the selected-rows
  // choice.
  const std::vector<int> selected = table_ ? table_->SelectedRows() : std::vector<int>{};
  offer.has_selection = !selected.empty();
  const std::optional<ExportRecordsChoice> choice = dialogs_->ChooseExportRecords(this, offer);
  if (!choice || choice->path.isEmpty()) return;

  TableOptions options;
  options.as_shown = choice->as_shown;
  if (choice->charted_only) options.values = ChartedValues();
  switch (choice->range) {
    case ExportRange::kAll:
      break;
    case ExportRange::kVisible: {
      const QCPRange visible = MSChart1->VisibleRange();
      if (TimeAxisShown()) {  // seconds since 1970
        options.range = TableOptions::Range::kTime;
        // Rounding inward keeps only records wholly inside the visible range: a lower edge of
        // 1.0005 s becomes 1001 ms.
        options.from_ms = static_cast<std::int64_t>(std::ceil(visible.lower * kMsPerSecond));
        options.to_ms = static_cast<std::int64_t>(std::floor(visible.upper * kMsPerSecond));
      } else {
        options.range = TableOptions::Range::kRecords;
        // The same on record numbers: a range of 3.4..9.7 exports records 4 to 9.
        options.first = static_cast<std::int64_t>(std::ceil(visible.lower));
        options.last = static_cast<std::int64_t>(std::floor(visible.upper));
      }
      break;
    }
    case ExportRange::kSelected:
      options.range = TableOptions::Range::kRows;
      // Table rows count from 0 and records from 1: row 0 is record 1.
      for (int row : selected) options.rows.push_back(row + 1);
      break;
    case ExportRange::kTime: {
      QString error;
      const std::optional<TimeSpan> span = TypedTimeSpan(choice->from, choice->to, error);
      if (!span) {
        SetStatus(error);
        dialogs_->ShowError(this, error);
        return;
      }
      options.range = TableOptions::Range::kTime;
      options.from_ms = span->from_ms;
      options.to_ms = span->to_ms;
      break;
    }
  }
  Export(ToPath(choice->path), [this, &options](const std::filesystem::path& path, LogsRead logs) {
    return WriteAnalysisTable(path, store_, options, logs);
  });
}

}  // namespace veskar1::window
