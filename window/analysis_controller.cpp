// Limits, alarms and passes in the window, over the one analysis of the records shown.
#include "window/analysis_controller.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTableView>
#include <QWidget>

#include "analysis/limits.h"
#include "window/qt_convert.h"
#include "window/record_session.h"
#include "window/user_dialogs.h"
#include "window/view_pacer.h"

namespace veskar1::window {

namespace {

// Once a minute: a silence is reported up to about a minute after STALE_MINUTES have passed, and
// reported again at each check while it lasts.
constexpr int kStaleCheckMs = 60'000;

}  // namespace

// Parented to the window, so it goes with it. session, axis and the unique_ptr behind dialogs are
// held by reference and must outlive the controller; going through the unique_ptr means a dialogs
// object swapped in later is the one used.
AnalysisController::AnalysisController(const RecordSession& session, RecordTimes& times,
                                       const TimeAxis& axis, std::string decimal_point,
                                       const std::unique_ptr<UserDialogs>& dialogs, QWidget* window,
                                       std::function<std::int64_t()> shown_record)
    : QObject(window),
      session_(session),
      decimal_point_(std::move(decimal_point)),
      dialogs_(dialogs),
      window_(window),
      shown_record_(std::move(shown_record)),
      axis_(axis),
      views_(times) {}

// The limits file of the settings loads with ask false, so a bad file at start reaches only the
// status line and never a message box.
void AnalysisController::Start(const Settings& settings, QAction* previous_pass,
                               QAction* next_pass) {
  previous_pass_ = previous_pass;
  next_pass_ = next_pass;
  stale_minutes_ = settings.stale_minutes;
  stale_timer_.setInterval(kStaleCheckMs);
  connect(&stale_timer_, &QTimer::timeout, this,
          [this] { CheckStale(QDateTime::currentMSecsSinceEpoch()); });
  stale_timer_.start();
  if (!settings.limits_file.empty()) LoadLimits(FromPath(settings.limits_file), false);
}

// ---- Limits ----------------------------------------------------------------------------------

void AnalysisController::ChooseLimits() {
  // A cancelled dialog gives no path and leaves the limits in force as they were.
  const std::optional<QString> path = dialogs_->ChooseLimitsFile(window_);
  if (path) LoadLimits(*path, true);
}

// An unreadable file returns before SetLimits, so the limits already in force stay. Loaded limits
// may change every state, so the open lists are rebuilt with fresh true before Changed tells the
// other views.
bool AnalysisController::LoadLimits(const QString& path, bool ask) {
  const LimitsRead read = ReadLimitsFile(ToPath(path));
  if (!read.error.empty()) {
    emit Status(ToQString(read.error));
    if (ask) dialogs_->ShowError(window_, ShownText(ToQString(read.error)));
    return false;
  }
  // Read from what the file yielded, for the status line's count.
  const std::size_t count = read.set.limits.size();
  views_.SetLimits(read.set);
  if (alarms_ != nullptr) alarms_->Follow(AlarmRows(views_), true);
  if (passes_ != nullptr) passes_->Follow(PassRows(views_), true);
  emit Changed();
  if (read.problems.empty()) {
    emit Status(QString("%1 limits loaded from %2").arg(count).arg(QFileInfo(path).fileName()));
    return true;
  }
  // The good lines apply; every bad one is named by file and line.
  QStringList problems;
  // Problems still return true: the good lines are in force. The status line joins them with "; "
  // on one line, the message box puts one per line.
  for (const std::string& problem : read.problems) problems << ToQString(problem);
  emit Status(FailureList(problems, "; "));
  if (ask) dialogs_->ShowError(window_, ShownText(FailureList(problems, "\n")));
  return true;
}

// before is the analysis's count ahead of this refresh. A live update counts as heard when it is
// fresh or brings more records, e.g. 400 before and 412 now; a refresh with no new record leaves
// the last heard time alone.
void AnalysisController::Follow(const ViewUpdate& update) {
  const std::int64_t before = views_.Analysis().Count();
  const int reds = views_.Follow(update.count, update.fresh);
  if (alarms_ != nullptr) alarms_->Follow(AlarmRows(views_), update.fresh);
  if (passes_ != nullptr) {
    // The last pass grows as records come: its row is read anew.
    passes_->Follow(PassRows(views_), update.fresh);
    // The row count may be unchanged, so the list's Follow neither resets nor inserts; only a
    // repaint shows the last row's new figures.
    passes_->View()->viewport()->update();
  }
  if (!update.live) return;
  if (update.fresh || update.count > before) {
    last_heard_ms_ = QDateTime::currentMSecsSinceEpoch();
  }
  // Seen across the room: the desktop is asked to show the window (and the status line turns red
  // with the record shown).
  if (reds > 0) QApplication::alert(window_);
}

// ---- What the views show of the states -----------------------------------------------------

QColor AnalysisController::ColourOf(int value_index, std::int64_t n) const {
  // Green gives an invalid colour.
  return LimitColour(views_.StateAt(value_index, n));
}

QVariant AnalysisController::CellBackground(std::int64_t n, int value_index) const {
  const QColor colour = ColourOf(value_index, n);
  // An empty QVariant lets the table keep its own background.
  return colour.isValid() ? QVariant(colour) : QVariant();
}

std::vector<TrendChart::LimitLine> AnalysisController::LimitLines(
    const std::vector<int>& charted) const {
  // series is the position in charted, not the value index, and a value without limits still takes
  // its position: charted {7, 3, 9} with limits only on 9 gives lines with series 2. Each value
  // gives up to four lines, one for each bound that is set.
  std::vector<TrendChart::LimitLine> lines;
  for (std::size_t k = 0; k < charted.size(); ++k) {
    const Limit* limit = views_.Analysis().limits().LimitOf(charted[k]);
    if (limit == nullptr) continue;
    const int series = static_cast<int>(k);
    for (const auto& [value, colour] : {std::pair{limit->red_low, kRedLimitColour},
                                        std::pair{limit->yellow_low, kYellowLimitColour},
                                        std::pair{limit->yellow_high, kYellowLimitColour},
                                        std::pair{limit->red_high, kRedLimitColour}}) {
      if (value) lines.push_back({series, *value, colour});
    }
  }
  return lines;
}

StatusLine::RecordPart AnalysisController::StatusPart(std::int64_t n, bool live) const {
  StatusLine::RecordPart part;
  // Records are numbered from 1; n = 0 or past the analysis's count leaves the text empty.
  if (n >= 1 && n <= views_.Analysis().Count()) {
    part.text = ToQString(OutOfLimitsText(views_.OutOfLimitsAt(n), views_.HasLimits()));
  }
  // Live: red while the record shown (the newest, unless the user stepped back) has a value in
  // red. Only the shown record counts: the analysis may have taken in records not shown yet.
  part.red = live && views_.AnyRedAt(n);
  return part;
}

void AnalysisController::CheckStale(qint64 now_ms) {
  // last_heard_ms_ is 0 until a live record comes, so a session that has heard nothing yet is
  // never reported as stale.
  if (!session_.Live().running || last_heard_ms_ == 0 ||
      !IsStale(last_heard_ms_, now_ms, stale_minutes_)) {
    return;
  }
  emit Status(
      "nothing heard since " +
      QDateTime::fromMSecsSinceEpoch(last_heard_ms_, Qt::UTC).toString("yyyy-MM-dd HH:mm 'UTC'"));
}

// ---- Alarms and passes lists -----------------------------------------------------------------

void AnalysisController::ShowAlarms() {
  // Made on first use. The QPointer turns null if the list is destroyed, and it is then made
  // again. The row's change is looked up again at click time, with a bounds check, because the
  // changes may have been replaced since the list was shown.
  if (alarms_ == nullptr) {
    alarms_ = MakeAlarmsList(views_, decimal_point_, window_);
    alarms_->Follow(AlarmRows(views_), true);
    if (place_) place_(alarms_, "alarms");
    connect(alarms_, &AnalysisList::RowChosen, this, [this](int row) {
      const auto changes = views_.Analysis().limits().Changes();
      if (row >= 0 && static_cast<std::size_t>(row) < changes.size()) {
        emit MoveTo(changes[static_cast<std::size_t>(row)].record);
      }
    });
  }
  // An existing list is brought forward and focused, not made again.
  alarms_->show();
  alarms_->raise();
  alarms_->activateWindow();
}

void AnalysisController::ShowPasses() {
  if (passes_ == nullptr) {
    passes_ = MakePassesList(views_, decimal_point_, window_);
    passes_->Follow(PassRows(views_), true);
    if (place_) place_(passes_, "passes");
    // The list window carries the previous and next pass actions too.
    if (previous_pass_ != nullptr) passes_->addAction(previous_pass_);
    if (next_pass_ != nullptr) passes_->addAction(next_pass_);
    connect(passes_, &AnalysisList::RowChosen, this, &AnalysisController::ShowPass);
  }
  passes_->show();
  passes_->raise();
  passes_->activateWindow();
  // ShowRow selects the shown record's pass without sending RowChosen, so opening the list does
  // not move the window.
  if (const std::optional<int> pass = views_.PassOf(shown_record_())) passes_->ShowRow(*pass);
}

void AnalysisController::ShowPass(int pass) {
  // No span means nothing moves. A step or a list row ends in ShowRow here; when the row came from
  // the list itself, ShowRow's guard stops it from choosing again.
  const std::optional<std::pair<double, double>> span = views_.PassSpan(pass, axis_);
  if (!span) return;
  emit MoveTo(views_.Analysis().passes().Passes()[static_cast<std::size_t>(pass)].first_record);
  // The pass fills the time axis; the chart draws its records at that span.
  emit ShowSpan(span->first, span->second);
  if (passes_ != nullptr) passes_->ShowRow(pass);
}

void AnalysisController::StepPass(int step) {
  // No pass in that direction leaves the window where it is and says so.
  const std::optional<int> pass = views_.SteppedPass(shown_record_(), step);
  if (!pass) {
    emit Status(step < 0 ? "no pass before this one" : "no pass after this one");
    return;
  }
  ShowPass(*pass);
}

}  // namespace veskar1::window
