// The main window's limits, alarms and passes: the commands (File > Load Limits, the alarms and
// passes files, View > Alarms and View > Passes with stepping from pass to pass) wired to the
// analysis controller, and the panel's colours for values out of limits.
#include <QAction>
#include <QMenu>
#include <QTableView>

#include "window/form1.h"
#include "window/trend_chart.h"

namespace veskar1::window {

namespace {

// Background of a value box that has no alarm colour and is not the highlighted one.
const QColor kBoxColour(Qt::white);

}  // namespace

// Adds the limits, alarms and passes commands to the existing menus and connects them to the
// analysis controller. It then starts the controller with the settings and the two pass-stepping
// actions, which must exist by then.
void Form1::BuildAnalysisCommands(const Settings& settings) {
  MenuFileLimits = new QAction("Load &Limits…", this);
  MenuFileLimits->setObjectName("MenuFileLimits");
  // Load Limits and then a separator both go just before Connect, so the separator sits between
  // them.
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
  connect(MenuFileLimits, &QAction::triggered, analysis_, &AnalysisController::ChooseLimits);
  connect(WriteAlarmsFile, &QAction::triggered, exports_,
          [this] { exports_->Write(ExportFile::kAlarms, ShownRecord()); });
  connect(WritePassesFile, &QAction::triggered, exports_,
          [this] { exports_->Write(ExportFile::kPasses, ShownRecord()); });
  connect(MnuViewAlarms, &QAction::triggered, analysis_, &AnalysisController::ShowAlarms);
  connect(MnuViewPasses, &QAction::triggered, analysis_, &AnalysisController::ShowPasses);
  // Previous pass steps by -1 and next pass by +1; the controller does the stepping itself.
  connect(MnuViewPreviousPass, &QAction::triggered, analysis_, [this] { analysis_->StepPass(-1); });
  connect(MnuViewNextPass, &QAction::triggered, analysis_, [this] { analysis_->StepPass(+1); });
  connect(analysis_, &AnalysisController::Status, this, &Form1::SetStatus);
  connect(analysis_, &AnalysisController::Changed, this, &Form1::AnalysisChanged);
  connect(analysis_, &AnalysisController::MoveTo, this, &Form1::MoveToRecord);
  // The span is given in seconds, so the chart switches to the time axis before its range is set.
  // The queued replot merges with any other replot already pending.
  connect(analysis_, &AnalysisController::ShowSpan, this, [this](double from_s, double to_s) {
    SetTimeAxis(true);
    MSChart1->xAxis->setRange(from_s, to_s);
    MSChart1->replot(QCustomPlot::rpQueuedReplot);
  });
  analysis_->Start(settings, MnuViewPreviousPass, MnuViewNextPass);
}

// Repaints the table's cells and recolours the shown record's boxes. The chart is redrawn only
// once some records are published, because an empty store has no limit lines to draw.
void Form1::AnalysisChanged() {
  if (table_ != nullptr) table_->View()->viewport()->update();
  ColourBoxes(ShownRecord());
  if (session_.Published() > 0) RedrawCharted();  // the limit lines
  Text4->Show();
}

// Each box's colour follows one precedence: an alarm colour from the controller, then the
// highlight, then white. For example, box 3 when highlighted_ is 3 with no valid alarm colour gets
// kValueHighlight; with an alarm colour it gets the alarm colour.
void Form1::ColourBoxes(std::int64_t n) {
  for (int i = 0; i < kValueCount; ++i) {
    const QColor alarm = analysis_->ColourOf(i, n);
    panel_.Text1[i]->SetBackground(alarm.isValid()     ? alarm
                                   : i == highlighted_ ? kValueHighlight
                                                       : kBoxColour);
  }
}

}  // namespace veskar1::window
