// The window's limits, alarms and passes: File > Load Limits and the limits file of the settings,
// the analysis of the records shown (analysis/analysis_views.h) brought up with every refresh,
// the colours of values out of limits and the chart's limit lines, View > Alarms and View >
// Passes with stepping from pass to pass, what the status line says of the record shown, and
// the warnings of live reception (a value gone red, nothing heard for a while).
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_views.h"
#include "settings/settings.h"
#include "window/analysis_lists.h"
#include "window/status_line.h"
#include "window/trend_chart.h"

class QAction;
class QWidget;

namespace veskar1::window {

class RecordSession;
class UserDialogs;
struct ViewUpdate;

class AnalysisController : public QObject {
  Q_OBJECT

 public:
  // times is the views' index of the records' times, read once for both, and axis the chart's
  // time axis over it (where a pass is drawn); shown_record tells the record the window shows;
  // dialogs (replaceable by tests) and the lists open over window; the passes list offers the
  // previous and next pass commands.
  AnalysisController(const RecordSession& session, RecordTimes& times, const TimeAxis& axis,
                     std::string decimal_point, const std::unique_ptr<UserDialogs>& dialogs,
                     QWidget* window, std::function<std::int64_t()> shown_record);

  // The settings' STALE_MINUTES and LIMITS_FILE, once, as the window opens.
  void Start(const Settings& settings, QAction* previous_pass, QAction* next_pass);

  AnalysisViews& Views() { return views_; }
  const AnalysisViews& Views() const { return views_; }

  // Puts the limits of the file at path in force (bad lines reported, the others applied); false
  // when the file could not be read. ask: failures also in a message box.
  bool LoadLimits(const QString& path, bool ask);
  // File > Load Limits…
  void ChooseLimits();

  // Takes in the records of a refresh; live: a value gone red asks the desktop to show the
  // window, and the time the last record came is kept.
  void Follow(const ViewUpdate& update);

  // The colour of value_index at record n: invalid within limits.
  QColor ColourOf(int value_index, std::int64_t n) const;
  // The same as a records table cell's background (none within limits).
  QVariant CellBackground(std::int64_t n, int value_index) const;
  // The limit lines of the charted values, series k for charted[k].
  std::vector<TrendChart::LimitLine> LimitLines(const std::vector<int>& charted) const;
  // What the status line says of record n; live: red while it has a value in red.
  StatusLine::RecordPart StatusPart(std::int64_t n, bool live) const;
  // Live reception: at now_ms, tells on the status line since when nothing was heard, once no
  // record has come for the settings' STALE_MINUTES.
  void CheckStale(qint64 now_ms);

  // View > Alarms and View > Passes, opened (or raised); nullptr before first opened.
  void ShowAlarms();
  void ShowPasses();
  // Places the lists as they first open: list, and its key ("alarms", "passes").
  void SetPlace(std::function<void(QWidget*, const QString&)> place) { place_ = std::move(place); }
  AnalysisList* AlarmsView() const { return alarms_; }
  AnalysisList* PassesView() const { return passes_; }
  // Shows pass `pass` (0-based): its first record, and the time axis zoomed to it.
  void ShowPass(int pass);
  // To the pass before (-1) or after (+1) the shown record's.
  void StepPass(int step);

 signals:
  void Status(const QString& text);
  // New limits: every view that shows states reads them anew.
  void Changed();
  // The record to show (a row of a list, a pass's first record).
  void MoveTo(qint64 n);
  // The time axis to show, in seconds since 1970.
  void ShowSpan(double from_s, double to_s);

 private:
  const RecordSession& session_;
  std::string decimal_point_;
  const std::unique_ptr<UserDialogs>& dialogs_;
  QWidget* window_;
  std::function<std::int64_t()> shown_record_;
  const TimeAxis& axis_;
  AnalysisViews views_;
  QPointer<AnalysisList> alarms_, passes_;
  std::function<void(QWidget*, const QString&)> place_;
  QAction* previous_pass_ = nullptr;
  QAction* next_pass_ = nullptr;
  QTimer stale_timer_;
  qint64 last_heard_ms_ = 0;  // live: when the last record came
  int stale_minutes_ = kDefaultStaleMinutes;
};

}  // namespace veskar1::window
