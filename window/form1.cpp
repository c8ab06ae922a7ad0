// The main window: builds the controls at their designed places through the parts that own them
// and connects the parts: the session's records to the views through the pacer, the menus to the
// commands, every part's report to the status line.
#include "window/form1.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "decoder/program.h"
#include "window/activity_indicator.h"
#include "window/network_menu.h"
#include "window/orbit_commands.h"
#include "window/orbit_line.h"
#include "window/qt_convert.h"
#include "window/screenshot.h"
#include "window/screenshot_command.h"
#include "window/side_window_place.h"
#include "window/trend_chart.h"
#include "window/twips.h"
#include "window/window_fit.h"
#include "window/window_place.h"

namespace veskar1::window {

QString WindowCaption() { return ToQString(kProgramName) + " (" + ToQString(kCallSign) + ")"; }

namespace {

// The designed client area; the menu bar stands above it.
constexpr int kClientWidth = 10965, kClientHeight = 12225;
const QColor kStatusText(0x80, 0x80, 0x80);
// The orbit line in the chart group's top row, over the chart's width (twips, in the group).
constexpr int kOrbitLineLeft = 120, kOrbitLineTop = 240, kOrbitLineWidth = 10455,
              kOrbitLineHeight = 240;

}  // namespace

Form1::Form1(const WindowOptions& options, QWidget* parent) : QMainWindow(parent) {
  setObjectName("Form1");
  setWindowTitle(WindowCaption());
  setWindowIcon(QIcon(":/veskar1/veskar1.svg"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMinMaxButtonsHint);  // resizable: extra room goes to the chart
  // The window grey is the screenshot's transparent colour, whatever grey the style prefers.
  QPalette grey = palette();
  grey.setColor(QPalette::Window, QColor::fromRgb(kTransparentColour));
  grey.setColor(QPalette::Button, QColor::fromRgb(kTransparentColour));
  setPalette(grey);
  menus_ = BuildMainMenus(this);
  analysis_ =
      new AnalysisController(session_, mission_.Times(), mission_.Axis(), options.decimal_point,
                             dialogs_, this, [this] { return scroller_->Shown(); });
  BuildClient(options);
  AnchorControls();
  resize(client_->Designed() + QSize(0, menuBar()->sizeHint().height()));
  BuildCommands(options);
  ConnectViews();
  ConnectCommands();
  analysis_->Start(options.settings, menus_.MnuViewPreviousPass, menus_.MnuViewNextPass);
  setAcceptDrops(true);
  ApplySettings(options.settings);
  orbit_.Apply(options.settings, options.element_history);
  choices_->Restore();
}

Form1::~Form1() {
  place_->Save();
  session_.StopAll();
  delete info_;
}

void Form1::BuildClient(const WindowOptions& options) {
  client_ = new ElasticClient(QSize(Px(kClientWidth), Px(kClientHeight)));
  client_->setObjectName("Client");
  setCentralWidget(new ClientScroller(client_));
  place_ = new WindowPlace(this, client_, options.place_on_screen);
  Line1 = Place<QFrame>(client_, "Line1", QRect(0, Px(120), Px(13560), 2));
  Line1->setFrameShape(QFrame::HLine);
  Line1->setFrameShadow(QFrame::Sunken);
  panel_ = new PanelView(session_, pacer_, options.decimal_point, client_, font());
  panel_->SetColours([this](int i, std::int64_t n) { return analysis_->ColourOf(i, n); });
  chart_ = new ChartView(
      session_, mission_, pacer_, *analysis_, [this] { return scroller_->Shown(); },
      options.decimal_point, menus_.MnuViewTimeAxis, client_, font());
  orbit_line_ = new OrbitLine(session_.Records(), orbit_, options.decimal_point, chart_->Group());
  orbit_line_->setGeometry(TwipsRect(kOrbitLineLeft, kOrbitLineTop, kOrbitLineWidth,
                                     kOrbitLineHeight));
  orbit_line_->setFont(panel_->CaptionFont());
  chart_->UseOrbit(orbit_, menus_.MnuViewPlotAgainst);  // marks and x quantities from the orbit
  Command1 = Place<QPushButton>(client_, "Command1", TwipsRect(120, 11760, 375, 255));
  Command1->setText("S");
  // The status line ends just before the record counter, which reaches left over its end.
  Text4 = new StatusLine(session_, client_);
  Text4->setObjectName("Text4");
  Text4->setGeometry(TwipsRect(600, 11760, 6510, 285));
  MakeBareBox(Text4, kStatusText);
  // Every live activity's state at once, beside the report.
  auto* activities = new ActivityStrip(Text4);
  activities->setObjectName("Activities");
  source_activity_ = activities->Add("SourceActivity");
  log_activity_ = activities->Add("LogActivity");
  sharing_activity_ = activities->Add("SharingActivity");
  Text4->SetSide(activities);
  scroller_ = new RecordScroller(session_, mission_, pacer_, client_, this);
  Text4->SetRecordPart(
      [this] { return analysis_->StatusPart(scroller_->Shown(), session_.Live().has_session); });
  progress_ = new LoadProgress(session_, pacer_, *chart_->Chart(), client_);
}

void Form1::AnchorControls() {
  client_->Anchor(Line1, kWidens);
  panel_->Anchor(client_);
  chart_->Anchor(client_, panel_->CaptionFont());
  client_->AnchorInChart(orbit_line_, kWidens);
  client_->SetChartRow(orbit_line_);
  client_->Anchor(Command1, kMovesDown);
  // The status line and the record scroller share the bottom row's growth.
  client_->Anchor(Text4, kWidensLeftShare | kMovesDown);
  scroller_->Anchor(client_);
  client_->Anchor(progress_->Bar(), kMovesRightLeftShare | kMovesDown);
  client_->Anchor(progress_->CancelButton(), kMovesRightLeftShare | kMovesDown);
  Command1->setToolTip("save a picture of the window");
}

void Form1::BuildCommands(const WindowOptions& options) {
  table_ = new RecordsTableView(
      session_, options.decimal_point, menus_.MnuViewGoTo,
      [this](std::int64_t n, int i) { return analysis_->CellBackground(n, i); },
      [this] { return scroller_->Shown(); }, this);
  exports_ = new ExportCommands(session_, analysis_->Views(), orbit_, options.decimal_point,
                                dialogs_, this);
  live_ = new LiveCommands(session_, *progress_, dialogs_, menus_.MenuFileDisconnect, this);
  orbit_commands_ = new OrbitCommands(orbit_, dialogs_, this);
  network_ = std::make_unique<NetworkMenu>(session_, this, menus_.MnuFile, menus_.MenuFileExit);
  influx_ = new InfluxMenu(session_, menus_.MnuFile, menus_.MenuFileExit, this);
  connect(influx_, &InfluxMenu::StatusChanged, this, &Form1::SetStatus);
  network_->SetElementHistory(options.element_history);
  commands_ = new SessionCommands(session_, *progress_, *live_, dialogs_, this);
  choices_ = new ViewChoices(options.remember_view, *chart_, *table_, menus_.MnuFileRecent, this);
  commands_->SetOpenFolder([this] { return choices_->LastOpenedFolder(); });
  // The table and the lists open beside the window, then where they were left.
  auto* sides = new SideWindowPlace(this, options.remember_view);
  table_->SetPlace([sides](QWidget* table) { sides->Place(table, "table"); });
  analysis_->SetPlace([sides](QWidget* list, const QString& key) { sides->Place(list, key); });
  // View ▸ Map: beside the window too; a click on its track shows a record.
  map_ = new MapWindow({mission_, pacer_, orbit_, *chart_->Chart(), *scroller_}, kCoastlineFile,
                       this);
  map_->SetPlace([sides](QWidget* map) { sides->Place(map, "map"); });
  connect(menus_.MnuViewMap, &QAction::triggered, map_, &MapWindow::Open);
  connect(map_, &MapWindow::RecordClicked, scroller_, &RecordScroller::MoveTo);
  connect(map_, &MapWindow::StepPressed, scroller_, &RecordScroller::Step);
  // View ▸ Frame Bytes: beside the window too; it follows the record shown and the value chosen
  // on the panel or the chart, and a click on a byte chooses its value.
  frame_bytes_ = new FrameBytesWindow(session_, this);
  frame_bytes_->SetPlace([sides](QWidget* bytes) { sides->Place(bytes, "frame_bytes"); });
  connect(menus_.MnuViewFrameBytes, &QAction::triggered, frame_bytes_, [this] {
    frame_bytes_->ChooseValue(chart_->SelectedValue());
    frame_bytes_->Open(scroller_->Shown());
  });
  connect(scroller_, &RecordScroller::RecordShown, frame_bytes_, &FrameBytesWindow::ShowRecord);
  connect(panel_, &PanelView::Selected, frame_bytes_, &FrameBytesWindow::ChooseValue);
  connect(chart_, &ChartView::Selected, frame_bytes_, &FrameBytesWindow::ChooseValue);
  connect(&session_, &RecordSession::Emptying, frame_bytes_, &FrameBytesWindow::Clear);
  connect(frame_bytes_, &FrameBytesWindow::ValueClicked, chart_, &ChartView::SelectValue);
  screenshot_ = new ScreenshotCommand(session_, client_, chart_->BarsBox(), Command1);
}

void Form1::ConnectViews() {
  // The store is about to be emptied: the panel and the chart let go of its records.
  connect(&session_, &RecordSession::Emptying, panel_, &PanelView::Clear);
  connect(&session_, &RecordSession::Emptying, chart_, &ChartView::Clear);
  // Every view follows one refresh, in this order: the scroller's range, the chart with its
  // summaries, the analysis, the table, then the record shown and the name of the file read.
  connect(&pacer_, &ViewPacer::Refresh, scroller_, &RecordScroller::Follow);
  connect(&pacer_, &ViewPacer::Refresh, chart_, &ChartView::Follow);
  connect(&pacer_, &ViewPacer::Refresh, analysis_, &AnalysisController::Follow);
  connect(&pacer_, &ViewPacer::Refresh, table_, &RecordsTableView::Follow);
  connect(&pacer_, &ViewPacer::Refresh, scroller_, &RecordScroller::ShowCurrent);
  connect(&pacer_, &ViewPacer::Refresh, progress_, &LoadProgress::NameFileRead);
  connect(&pacer_, &ViewPacer::ChartTurn, chart_, &ChartView::OnChartTurn);
  // The record shown, wherever it was chosen.
  connect(scroller_, &RecordScroller::RecordShown, panel_, &PanelView::ShowRecord);
  connect(scroller_, &RecordScroller::RecordShown, orbit_line_, &OrbitLine::ShowRecord);
  // The orbit line takes a row of the chart's group only while there are elements to show.
  connect(&orbit_, &OrbitState::Changed, this,
          [this] { client_->ShowChartRow(orbit_.Inputs() != nullptr); });
  connect(panel_, &PanelView::RecordFilled, Text4, [this] {
    if (analysis_->Views().HasLimits() || Text4->InRed()) Text4->Show();  // the record's count
  });
  connect(scroller_, &RecordScroller::Moved, chart_, &ChartView::SetMarker);
  connect(scroller_, &RecordScroller::Moved, table_, &RecordsTableView::ShowRecord);
  connect(chart_->Chart(), &TrendChart::RecordClicked, scroller_, &RecordScroller::MoveTo);
  connect(table_, &RecordsTableView::RecordChosen, scroller_, &RecordScroller::MoveTo);
  connect(analysis_, &AnalysisController::MoveTo, scroller_, &RecordScroller::MoveTo);
  // The values on the chart: chosen on the panel, marked on it.
  connect(panel_, &PanelView::Selected, chart_, &ChartView::SelectValue);
  connect(panel_, &PanelView::Clicked, chart_, &ChartView::OnPanelClick);
  connect(chart_, &ChartView::Selected, panel_,
          [this](int i) { panel_->Mark(i, scroller_->Shown()); });
  connect(analysis_, &AnalysisController::ShowSpan, chart_, &ChartView::ShowSpan);
  // New limits: every view that shows states reads them anew.
  connect(analysis_, &AnalysisController::Changed, this, [this] {
    table_->Repaint();
    panel_->ColourBoxes(scroller_->Shown());
    if (session_.Published() > 0) chart_->RedrawCharted();  // the limit lines
    Text4->Show();
  });
  connect(choices_, &ViewChoices::TableWanted, table_, &RecordsTableView::Show);
}

void Form1::ConnectCommands() {
  const MainMenus& m = menus_;
  connect(m.MenuFileOpen, &QAction::triggered, commands_, &SessionCommands::Open);
  connect(m.MenuFileReload, &QAction::triggered, commands_, &SessionCommands::Reload);
  connect(m.MenuFileClose, &QAction::triggered, commands_, &SessionCommands::Close);
  connect(choices_, &ViewChoices::RecentChosen, commands_, &SessionCommands::LoadFiles);
  connect(network_.get(), &NetworkMenu::OpenFiles, commands_, &SessionCommands::LoadFiles);
  connect(commands_, &SessionCommands::RunStarting, choices_, &ViewChoices::Remember);
  connect(commands_, &SessionCommands::RunStarting, chart_,
          [this](const QStringList&, bool same_files) { chart_->LeadAfterLoad(same_files); });
  connect(progress_, &LoadProgress::LoadingChanged, this, [this](bool loading) {
    chart_->Chart()->SetLoading(loading);
    // Commands that would change the store wait for the load; the exports, the screenshot, the
    // scroller and the chart read only the records published, and stay usable.
    menus_.MenuFileOpen->setEnabled(!loading);
    menus_.MenuFileReload->setEnabled(!loading);
  });
  connect(progress_, &LoadProgress::Covering, Text4, &StatusLine::KeepLeftOf);
  connect(progress_, &LoadProgress::Failed, this,
          [this](const QString& text) { dialogs_->ShowError(this, ShownText(text)); });
  connect(m.MenuFileConnect, &QAction::triggered, live_, &LiveCommands::ConnectToTnc);
  connect(m.MenuFileFollow, &QAction::triggered, live_, &LiveCommands::FollowLog);
  connect(m.MenuFileDisconnect, &QAction::triggered, live_, &LiveCommands::Disconnect);
  connect(&session_, &RecordSession::LiveEnded, live_, &LiveCommands::UpdateCommands);
  connect(&session_, &RecordSession::LiveChanged, this, [this](const LiveState& live) {
    SetStatus(live.status_text);
    source_activity_->SetState(
        SourceActivity(live.has_session, live.status, session_.Records().RecordCount()));
    log_activity_->SetState(LogActivity(live.running, live.status));
  });
  connect(m.MenuFileExit, &QAction::triggered, this, &Form1::ExitProgram);
  for (const auto& [action, file] :
       {std::pair{m.WriteCSVFile, ExportFile::kCsv}, std::pair{m.WriteTLMFile, ExportFile::kReport},
        std::pair{m.MnuWriteMagFile, ExportFile::kMag},
        std::pair{m.WriteAlarmsFile, ExportFile::kAlarms},
        std::pair{m.WritePassesFile, ExportFile::kPasses}}) {
    connect(action, &QAction::triggered, exports_,
            [this, file = file] { exports_->Write(file, scroller_->Shown()); });
  }
  connect(m.MenuFileExportRecords, &QAction::triggered, exports_, [this] {
    const QCPRange visible = chart_->Chart()->VisibleRange();
    exports_->ExportRecords({progress_->Loading(), table_->SelectedRows(), chart_->ChartedValues(),
                             visible.lower, visible.upper, chart_->TimeAxisShown()});
  });
  connect(m.MenuFileLimits, &QAction::triggered, analysis_, &AnalysisController::ChooseLimits);
  connect(m.MenuFileElements, &QAction::triggered, orbit_commands_,
          &OrbitCommands::ChooseElements);
  connect(orbit_commands_, &OrbitCommands::Status, this, &Form1::SetStatus);
  // Sets fetched into the history apply at once where the history is the element file in use.
  connect(network_.get(), &NetworkMenu::ElementsFetched, this, [this](bool ok) {
    if (ok) orbit_.Reload();
  });
  connect(m.MnuInfo, &QAction::triggered, this, &Form1::ShowInfo);
  connect(m.MnuViewTable, &QAction::triggered, table_, &RecordsTableView::Show);
  connect(m.MnuViewGoTo, &QAction::triggered, scroller_, &RecordScroller::AskGoTo);
  connect(m.MnuViewAlarms, &QAction::triggered, analysis_, &AnalysisController::ShowAlarms);
  connect(m.MnuViewPasses, &QAction::triggered, analysis_, &AnalysisController::ShowPasses);
  connect(m.MnuViewPreviousPass, &QAction::triggered, analysis_,
          [this] { analysis_->StepPass(-1); });
  connect(m.MnuViewNextPass, &QAction::triggered, analysis_, [this] { analysis_->StepPass(+1); });
  connect(Command1, &QPushButton::clicked, screenshot_, &ScreenshotCommand::Take);
  // Every part reports on the status line.
  connect(progress_, &LoadProgress::Status, this, &Form1::SetStatus);
  connect(commands_, &SessionCommands::Status, this, &Form1::SetStatus);
  connect(live_, &LiveCommands::Status, this, &Form1::SetStatus);
  connect(exports_, &ExportCommands::Status, this, &Form1::SetStatus);
  connect(analysis_, &AnalysisController::Status, this, &Form1::SetStatus);
  // The chart's and the scroller's are notes on a gesture that did nothing: they give way.
  connect(chart_, &ChartView::Status, Text4, &StatusLine::SetNote);
  connect(scroller_, &RecordScroller::Status, Text4, &StatusLine::SetNote);
  connect(screenshot_, &ScreenshotCommand::Status, this, &Form1::SetStatus);
  connect(network_.get(), &NetworkMenu::StatusChanged, this, &Form1::SetStatus);
  connect(network_.get(), &NetworkMenu::ActivityChanged, this,
          [this] { sharing_activity_->SetState(network_->Activity()); });
}

void Form1::ApplySettings(const Settings& settings) {
  screenshot_->SetImagePath(settings.image_path);
  Command1->setVisible(settings.screenshot_button);
  session_.SetLogPath(settings.log_path);
  network_->SetSettings(settings);
  influx_->SetSettings(settings);
}

void Form1::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  place_->Place();
}

void Form1::closeEvent(QCloseEvent* e) {
  choices_->Save();
  session_.StopAll();  // a load in progress ends with the window, and a live source, its log closed
  QMainWindow::closeEvent(e);
}

void Form1::dragEnterEvent(QDragEnterEvent* e) {
  if (commands_->AcceptsDrop(e->mimeData())) e->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* e) {
  if (!commands_->AcceptsDrop(e->mimeData())) return;
  e->acceptProposedAction();
  commands_->Drop(e->mimeData());
}

void Form1::ExitProgram() {
  session_.StopAll();
  // The main window first, while the records table still shows: closing keeps the view's
  // choices, and a table closed before it would be remembered as closed.
  close();
  QApplication::closeAllWindows();
  QCoreApplication::exit(0);
}

void Form1::ShowInfo() {
  if (info_ == nullptr) {
    info_ = new Info(windowIcon(), this);
    info_->setWindowFlag(Qt::Tool);  // owned by the main window and kept above it
  }
  info_->show();
  info_->raise();
  info_->activateWindow();
}

}  // namespace veskar1::window
