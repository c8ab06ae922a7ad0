// Form1, the program's main window: it builds the parts of the window and connects them. The
// session (window/record_session.h) owns the records and what fills them; the pacer brings the
// views up to what the session publishes; the panel, the chart group, the record scroller, the
// status line and the records table show it; commands, the analysis controller, the exports and
// the view's choices each live in a part of their own.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <string>

#include "settings/settings.h"
#include "views/mission_views.h"
#include "window/analysis_controller.h"
#include "window/chart_view.h"
#include "window/export_commands.h"
#include "window/frame_bytes_window.h"
#include "window/info_window.h"
#include "window/live_commands.h"
#include "window/load_progress.h"
#include "window/influx_menu.h"
#include "window/orbit_state.h"
#include "window/main_menus.h"
#include "window/map_window.h"
#include "window/panel_view.h"
#include "window/record_scroller.h"
#include "window/record_session.h"
#include "window/records_table_view.h"
#include "window/session_commands.h"
#include "window/status_line.h"
#include "window/user_dialogs.h"
#include "window/view_choices.h"
#include "window/view_pacer.h"

class QFrame;
class QPushButton;

namespace veskar1::window {

class ActivityIndicator;
class ElasticClient;
class NetworkMenu;
class OrbitCommands;
class OrbitLine;
class ScreenshotCommand;
class WindowPlace;

// What the program gives its window: the settings file's choices and the decimal point of the
// user's locale. Tests give their own, so that no test depends on the machine it runs on.
struct WindowOptions {
  Settings settings;
  std::string decimal_point = ".";
  // The window opens inside the screen's available area, at the size and place kept in the
  // per-user settings, and keeps them there (the program does; tests do not, so that every test
  // opens at the designed size whatever the size of the test screen).
  bool place_on_screen = false;
  // The view's choices (time axis, values on the chart, bars or line, the records table open)
  // and the recent files are kept in the per-user settings and come back at the next start
  // (the program does; tests only where they test it).
  bool remember_view = false;
  // The history of element sets fetched from the network (the program's is in the per-user data
  // folder; tests give none unless they test it).
  std::filesystem::path element_history;
};

// The main window's title: the program's name and the call sign it is built for.
QString WindowCaption();

class Form1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit Form1(const WindowOptions& options = {}, QWidget* parent = nullptr);
  ~Form1() override;

  // The records on show, what fills them and the files read: the only way in.
  RecordSession& Session() { return session_; }
  // When the views follow the records published.
  ViewPacer& Pacer() { return pacer_; }
  // The parts of the window.
  LoadProgress& Progress() { return *progress_; }
  PanelView& Panel() { return *panel_; }
  ChartView& Chart() { return *chart_; }
  RecordScroller& Scroller() { return *scroller_; }
  RecordsTableView& TableView() { return *table_; }
  AnalysisController& Analysis() { return *analysis_; }
  // The elements and station the orbit views read.
  OrbitState& Orbit() { return orbit_; }
  InfluxMenu& Influx() { return *influx_; }
  OrbitCommands& OrbitFiles() { return *orbit_commands_; }
  // The orbit line of the record shown.
  OrbitLine& OrbitText() { return *orbit_line_; }
  ExportCommands& Exports() { return *exports_; }
  SessionCommands& Commands() { return *commands_; }
  LiveCommands& Reception() { return *live_; }
  ViewChoices& Choices() { return *choices_; }
  // View ▸ Map.
  MapWindow& Map() { return *map_; }
  // View ▸ Frame Bytes.
  FrameBytesWindow& FrameBytes() { return *frame_bytes_; }
  // File > Share Frames and Download from SatNOGS DB (window/network_menu.h).
  NetworkMenu* Network() { return network_.get(); }
  // The status line, where every part reports: each report replaces the previous one.
  void SetStatus(const QString& text) { Text4->SetMessage(text); }

  // Replaces the dialogs (tests answer them).
  void SetDialogs(std::unique_ptr<UserDialogs> dialogs) { dialogs_ = std::move(dialogs); }
  // Applies settings: the screenshot folder and whether the "S" button shows, the receiver log's
  // folder, the network's station.
  void ApplySettings(const Settings& settings);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  // The client's controls in their designed order, each part building its own.
  void BuildClient(const WindowOptions& options);
  // The parts without controls of their own in the client.
  void BuildCommands(const WindowOptions& options);
  // Every control takes its place in the client that arranges itself to fit.
  void AnchorControls();
  // Every view follows the session's records and the record shown.
  void ConnectViews();
  // The menus' commands to the parts that carry them out; the parts' reports to the status line.
  void ConnectCommands();
  void ShowInfo();
  void ExitProgram();

  RecordSession session_;
  MissionViews mission_{session_.Records()};  // record times, value summaries, values charted
  OrbitState orbit_;
  InfluxMenu* influx_ = nullptr;
  OrbitLine* orbit_line_ = nullptr;
  OrbitCommands* orbit_commands_ = nullptr;
  ViewPacer pacer_{session_};
  std::unique_ptr<UserDialogs> dialogs_ = std::make_unique<QtUserDialogs>();
  MainMenus menus_;  // every menu and command, named as the design names them
  ElasticClient* client_ = nullptr;
  // The parts, children of the window.
  AnalysisController* analysis_ = nullptr;
  PanelView* panel_ = nullptr;  // Option1, Label1, Text1, Label2 arrays; Label3, Text3, Label5
  ChartView* chart_ = nullptr;  // Frame1, MSChart1, Check1, ChartStatistics
  RecordScroller* scroller_ = nullptr;  // HScroll1, Text2
  LoadProgress* progress_ = nullptr;    // LoadProgressBar, LoadCancel
  RecordsTableView* table_ = nullptr;
  ExportCommands* exports_ = nullptr;
  LiveCommands* live_ = nullptr;
  SessionCommands* commands_ = nullptr;
  ViewChoices* choices_ = nullptr;
  ScreenshotCommand* screenshot_ = nullptr;
  MapWindow* map_ = nullptr;  // a window of its own, closed until View ▸ Map
  FrameBytesWindow* frame_bytes_ = nullptr;  // closed until View ▸ Frame Bytes
  WindowPlace* place_ = nullptr;
  std::unique_ptr<NetworkMenu> network_;
  QPointer<Info> info_;
  // Controls of the window itself, named as the window's design names them.
  QFrame* Line1 = nullptr;          // rule under the menu bar
  QPushButton* Command1 = nullptr;  // "S": screenshot
  StatusLine* Text4 = nullptr;      // status line
  // The live activities' indicators at the status line's right end.
  ActivityIndicator* source_activity_ = nullptr;
  ActivityIndicator* log_activity_ = nullptr;
  ActivityIndicator* sharing_activity_ = nullptr;
};

}  // namespace veskar1::window
