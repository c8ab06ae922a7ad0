// The window's exports: Write CSV File, Write TLM File, Write Mag File, Write Alarms File and
// Write Passes File follow the one export plan (export/export_plan.h); Export Records… writes the
// analysis table as the user chooses. Each reports on the status line; a target that is one of
// the logs read is refused in a message box too, since the export the user asked for did not
// happen.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/export_plan.h"
#include "export/writers.h"
#include "window/export_records_dialog.h"

class QWidget;

namespace veskar1 {
class AnalysisViews;
}

namespace veskar1::window {

class OrbitState;
class RecordSession;
class UserDialogs;

// A UTC time range typed by the user: either end may be empty (open); the end stands for the last
// millisecond of what was typed (a date alone: its whole day). Nothing, and error set, otherwise.
struct TimeSpan {
  std::int64_t from_ms;
  std::int64_t to_ms;
};
std::optional<TimeSpan> TypedTimeSpan(const QString& from, const QString& to, QString& error);

// What Export Records reads of the window when it is asked.
struct ShownRecords {
  bool loading = false;
  std::vector<int> selected_rows;           // the records table's selection (record n is row n - 1)
  std::vector<int> charted;                 // the values on the chart
  double visible_from = 0, visible_to = 0;  // the chart's visible range
  bool time_axis = false;                   // ...in seconds since 1970, else record numbers
};

class ExportCommands : public QObject {
  Q_OBJECT

 public:
  // The analysis gives the alarms and passes, the orbit the passes' comparison with the
  // prediction; dialogs (replaceable by tests) ask the user, over window.
  ExportCommands(const RecordSession& session, AnalysisViews& analysis, const OrbitState& orbit,
                 std::string decimal_point, const std::unique_ptr<UserDialogs>& dialogs,
                 QWidget* window);

  // Writes one of the named files after the last log read; record: the record shown.
  void Write(ExportFile file, std::int64_t record);
  // File > Export Records…
  void ExportRecords(const ShownRecords& shown);

 signals:
  void Status(const QString& text);

 private:
  using Writer = std::function<WriteResult(const std::filesystem::path&, LogsRead)>;
  // Refuses target in a message box when it is one of the logs read; otherwise writes it.
  void Export(const std::filesystem::path& target, const Writer& write);
  void Refuse(const QString& text);

  const RecordSession& session_;
  AnalysisViews& analysis_;
  const OrbitState& orbit_;
  const std::string decimal_point_;  // the window's, for every file written
  const std::unique_ptr<UserDialogs>& dialogs_;
  QWidget* window_;
  ExportRecordsChoice last_records_;  // Export Records' options chosen last
};

}  // namespace veskar1::window
