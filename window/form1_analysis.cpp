// The main window's limits, alarms and passes: File > Load Limits, the alarms and passes files,
// the panel's and table's colours for values out of limits, the chart's limit lines, View >
// Alarms and View > Passes with stepping from pass to pass, the status line's count and the
// warnings of live reception (a value gone red, nothing heard for a while).
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

#include "analysis/limits.h"
#include "export/analysis_writers.h"
#include "window/analysis_lists.h"
#include "window/form1.h"
#include "window/qt_convert.h"
#include "window/trend_chart.h"

namespace veskar1::window {

namespace {

constexpr int kStaleCheckMs = 60'000;
// A pass of one record still gets a visible span on the time axis.
constexpr double kPassMarginSeconds = 30;
const QColor kBoxColour(Qt::white);

}  // namespace

QColor LimitColour(LimitState state) {
  if (IsRed(state)) return kRedLimitColour;
  if (IsYellow(state)) return kYellowLimitColour;
  return {};
}

void Form1::BuildAnalysisCommands(const Settings& settings) {
  MenuFileLimits = new QAction("Load &Limits…", this);
  MenuFileLimits->setObjectName("MenuFileLimits");
  MnuFile->insertAction(MenuFileConnect, MenuFileLimits);
  MnuFile->insertSeparator(MenuFileConnect);
  WriteAlarmsFile = MnuSettings->addAction("Write &Alarms File");
  WriteAlarmsFile->setObjectName("WriteAlarmsFile");
  WritePassesFile = MnuSettings->addAction("Write &Passes File");
  WritePassesFile->setObjectName("WritePassesFile");
  MnuView->addSeparator();
  MnuViewAlarms = MnuView->addAction("A&larms");
  MnuViewAlarms->setObjectName("MnuViewAlarms");
  MnuViewPasses = MnuView->addAction("&Passes");
  MnuViewPasses->setObjectName("MnuViewPasses");
  MnuViewPreviousPass = MnuView->addAction("P&revious pass");
  MnuViewPreviousPass->setObjectName("MnuViewPreviousPass");
  MnuViewPreviousPass->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
  MnuViewNextPass = MnuView->addAction("&Next pass");
  MnuViewNextPass->setObjectName("MnuViewNextPass");
  MnuViewNextPass->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
  connect(MenuFileLimits, &QAction::triggered, this, &Form1::ChooseLimits);
  connect(WriteAlarmsFile, &QAction::triggered, exports_,
          [this] { exports_->Write(ExportFile::kAlarms, ShownRecord()); });
  connect(WritePassesFile, &QAction::triggered, exports_,
          [this] { exports_->Write(ExportFile::kPasses, ShownRecord()); });
  connect(MnuViewAlarms, &QAction::triggered, this, &Form1::ShowAlarms);
  connect(MnuViewPasses, &QAction::triggered, this, &Form1::ShowPasses);
  connect(MnuViewPreviousPass, &QAction::triggered, this, [this] { StepPass(-1); });
  connect(MnuViewNextPass, &QAction::triggered, this, [this] { StepPass(+1); });
  stale_minutes_ = settings.stale_minutes;
  stale_timer_.setInterval(kStaleCheckMs);
  connect(&stale_timer_, &QTimer::timeout, this,
          [this] { CheckStale(QDateTime::currentMSecsSinceEpoch()); });
  stale_timer_.start();
  if (!settings.limits_file.empty()) LoadLimits(FromPath(settings.limits_file), false);
}

// ---- Limits ----------------------------------------------------------------------------------

void Form1::ChooseLimits() {
  const std::optional<QString> path = dialogs_->ChooseLimitsFile(this);
  if (path) LoadLimits(*path, true);
}

bool Form1::LoadLimits(const QString& path, bool ask) {
  const LimitsRead read = ReadLimitsFile(ToPath(path));
  if (!read.error.empty()) {
    SetStatus(ToQString(read.error));
    if (ask) dialogs_->ShowError(this, ShownText(ToQString(read.error)));
    return false;
  }
  const std::size_t count = read.set.limits.size();
  analysis_->SetLimits(read.set);
  AnalysisChanged();
  if (read.problems.empty()) {
    SetStatus(QString("%1 limits loaded from %2").arg(count).arg(QFileInfo(path).fileName()));
    return true;
  }
  // The good lines apply; every bad one is named by file and line.
  QStringList problems;
  for (const std::string& problem : read.problems) problems << ToQString(problem);
  SetStatus(FailureList(problems, "; "));
  if (ask) dialogs_->ShowError(this, ShownText(FailureList(problems, "\n")));
  return true;
}

void Form1::AnalysisChanged() {
  if (alarms_ != nullptr) alarms_->Follow(AlarmRows(*analysis_), true);
  if (passes_ != nullptr) passes_->Follow(PassRows(*analysis_), true);
  if (table_ != nullptr) table_->View()->viewport()->update();
  ColourBoxes(ShownRecord());
  if (session_.Published() > 0) RedrawCharted();  // the limit lines
  Text4->Show();
}

void Form1::FollowAnalysis(std::int64_t count, bool fresh) {
  const std::int64_t before = analysis_->Analysis().Count();
  const int reds = analysis_->Follow(count, fresh);
  if (alarms_ != nullptr) alarms_->Follow(AlarmRows(*analysis_), fresh);
  if (passes_ != nullptr) {
    // The last pass grows as records come: its row is read anew.
    passes_->Follow(PassRows(*analysis_), fresh);
    passes_->View()->viewport()->update();
  }
  if (!session_.Live().has_session) return;
  if (fresh || count > before) last_heard_ms_ = QDateTime::currentMSecsSinceEpoch();
  // Seen across the room: the desktop is asked to show the window (and the status line turns red
  // with the record shown).
  if (reds > 0) QApplication::alert(this);
}

void Form1::ColourBoxes(std::int64_t n) {
  for (int i = 0; i < kValueCount; ++i) {
    const QColor alarm = LimitColour(analysis_->StateAt(i, n));
    panel_.Text1[i]->SetBackground(alarm.isValid()     ? alarm
                                   : i == highlighted_ ? kValueHighlight
                                                       : kBoxColour);
  }
}

QVariant Form1::CellBackground(std::int64_t n, int value_index) const {
  const QColor colour = LimitColour(analysis_->StateAt(value_index, n));
  return colour.isValid() ? QVariant(colour) : QVariant();
}

std::vector<TrendChart::LimitLine> Form1::LimitLines() const {
  std::vector<TrendChart::LimitLine> lines;
  const std::vector<int> charted = ChartedValues();
  for (std::size_t k = 0; k < charted.size(); ++k) {
    const Limit* limit = analysis_->Analysis().limits().LimitOf(charted[k]);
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

// ---- Status line -----------------------------------------------------------------------------

StatusLine::RecordPart Form1::StatusPart() const {
  const std::int64_t n = ShownRecord();
  StatusLine::RecordPart part;
  if (n >= 1 && n <= analysis_->Analysis().Count()) {
    part.text = ToQString(OutOfLimitsText(analysis_->OutOfLimitsAt(n), analysis_->HasLimits()));
  }
  // Live: red while the record shown (the newest, unless the user stepped back) has a value in
  // red. Only the shown record counts: the analysis may have taken in records not shown yet.
  if (session_.Live().has_session) {
    for (const Limit& limit : analysis_->Limits().limits) {
      part.red = part.red || IsRed(analysis_->StateAt(limit.index, n));
    }
  }
  return part;
}

void Form1::CheckStale(qint64 now_ms) {
  if (!session_.Live().running || last_heard_ms_ == 0 ||
      !IsStale(last_heard_ms_, now_ms, stale_minutes_)) {
    return;
  }
  SetStatus(
      "nothing heard since " +
      QDateTime::fromMSecsSinceEpoch(last_heard_ms_, Qt::UTC).toString("yyyy-MM-dd HH:mm 'UTC'"));
}

// ---- Alarms and passes lists -----------------------------------------------------------------

void Form1::ShowAlarms() {
  if (alarms_ == nullptr) {
    alarms_ = MakeAlarmsList(*analysis_, decimal_point_, this);
    alarms_->Follow(AlarmRows(*analysis_), true);
    connect(alarms_, &AnalysisList::RowChosen, this, [this](int row) {
      const auto changes = analysis_->Analysis().limits().Changes();
      if (row >= 0 && static_cast<std::size_t>(row) < changes.size()) {
        MoveToRecord(changes[static_cast<std::size_t>(row)].record);
      }
    });
  }
  alarms_->show();
  alarms_->raise();
  alarms_->activateWindow();
}

void Form1::ShowPasses() {
  if (passes_ == nullptr) {
    passes_ = MakePassesList(*analysis_, decimal_point_, this);
    passes_->Follow(PassRows(*analysis_), true);
    passes_->addAction(MnuViewPreviousPass);
    passes_->addAction(MnuViewNextPass);
    connect(passes_, &AnalysisList::RowChosen, this, &Form1::ShowPass);
  }
  passes_->show();
  passes_->raise();
  passes_->activateWindow();
  if (const std::optional<int> pass = analysis_->PassOf(ShownRecord())) passes_->ShowRow(*pass);
}

void Form1::ShowPass(int pass) {
  const auto passes = analysis_->Analysis().passes().Passes();
  if (pass < 0 || static_cast<std::size_t>(pass) >= passes.size()) return;
  const Pass& p = passes[static_cast<std::size_t>(pass)];
  MoveToRecord(p.first_record);
  // The pass fills the time axis; the chart draws its records at that span.
  SetTimeAxis(true);
  constexpr double kMsPerSecond = 1000;
  const double first = static_cast<double>(p.first_ms) / kMsPerSecond;
  const double last = static_cast<double>(p.last_ms) / kMsPerSecond;
  const double margin = last > first ? (last - first) / 50 : kPassMarginSeconds;
  MSChart1->xAxis->setRange(first - margin, last + margin);
  MSChart1->replot(QCustomPlot::rpQueuedReplot);
  if (passes_ != nullptr) passes_->ShowRow(pass);
}

void Form1::StepPass(int step) {
  const std::optional<int> pass = analysis_->SteppedPass(ShownRecord(), step);
  if (!pass) {
    SetStatus(step < 0 ? "no pass before this one" : "no pass after this one");
    return;
  }
  ShowPass(*pass);
}

}  // namespace veskar1::window
