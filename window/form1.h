// Form1, the program's main window: the value panel, the record scroller, the trend chart of the
// selected value, the status line and the menus. It observes its session (window/record_session.h),
// which owns the records and what fills them, and shows what the session publishes.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPalette>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_views.h"
#include "decoder/record_store.h"
#include "export/writers.h"
#include "loading/log_files.h"
#include "settings/settings.h"
#include "views/mission_views.h"
#include "views/record_navigation.h"
#include "views/series_view.h"
#include "window/analysis_controller.h"
#include "window/analysis_lists.h"
#include "window/export_commands.h"
#include "window/export_records_dialog.h"
#include "window/info_window.h"
#include "window/live_controller.h"
#include "window/load_progress.h"
#include "window/log_loader.h"
#include "window/record_session.h"
#include "window/records_table.h"
#include "window/status_line.h"
#include "window/trend_chart.h"
#include "window/user_dialogs.h"
#include "window/value_panel.h"
#include "window/view_pacer.h"
#include "window/window_fit.h"

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollBar;

namespace veskar1::window {

class NetworkMenu;

class TrendChart;

// The background of the selected value's box.
inline const QColor kValueHighlight(255, 255, 192);  // &H00C0FFFF&

// The value Open selects after every file.
inline constexpr int kValueAfterLoad = kValidCommandCounter;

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
};

// File > Open Recent holds this many files or sets of files, the newest first.
inline constexpr int kRecentCount = 8;
// A recent entry's menu text: the path of a single file, or the first file's name, how many
// more and their folder.
QString RecentEntryText(const QStringList& paths);
// recent with paths put first (moved there if it was already in), at most kRecentCount long.
QList<QStringList> AddRecent(QList<QStringList> recent, const QStringList& paths);

// The main window's title: the program's name and the call sign it is built for.
QString WindowCaption();
// The chart group's caption for value i: the catalogue's caption and, where it has one, its unit
// in brackets.
QString ChartCaption(int i);
// The record counter's text: "#n / N", and "#0 / 0" without records.
QString PositionText(std::int64_t shown, std::int64_t count);
// Shows text in box in largest or, where it would not fit whole, in the largest smaller size at
// which it fits: a QLineEdit scrolls a text wider than itself and cuts off its start.
void ShowFitted(QLineEdit* box, const QString& text, const QFont& largest);

class Form1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit Form1(const WindowOptions& options = {}, QWidget* parent = nullptr);
  ~Form1() override;

  // The records on show, what fills them and the files read: the only way in.
  RecordSession& Session() { return session_; }
  const RecordSession& Session() const { return session_; }

  // Writes the catalogue's captions and units into the panel labels.
  void InitCaptions();
  // Fills the panel from record n (1..RecordCount; other positions leave the panel as it is).
  void ShowRecord(std::int64_t n);
  // Selects value i for the chart: option button, highlight, Frame1 caption, chart.
  void SelectValue(int i);
  // Plots value v of all records in the form Check1 sets.
  void DrawChart(int v);
  // When the views follow the records published (views/redraw_pacing.h).
  ViewPacer& Pacer() { return pacer_; }
  // The load as the window shows it: Loading(), Finished().
  LoadProgress& Progress() { return *progress_; }
  // The status line: each report replaces the previous one. A text too long for it is shown
  // with its middle elided.
  void SetStatus(const QString& text);

  // The value the chart leads with: the first of ChartedValues.
  int SelectedValue() const;
  std::int64_t ShownRecord() const;

  // Replaces the dialogs (tests answer them).
  void SetDialogs(std::unique_ptr<UserDialogs> dialogs);
  // Applies settings: the screenshot folder and whether the "S" button shows.
  void ApplySettings(const Settings& settings);
  // The log file being loaded, or after a load the last one loaded; empty before any.
  const QString& CurrentFile() const { return session_.CurrentFile(); }

  // ---- A whole mission (window/form1_mission.cpp) ----
  // Moves the scroller, panel and chart marker to record n (clipped to the records).
  void MoveToRecord(std::int64_t n);
  // Steps as the key does from the shown record (Left/Right one, Page Up/Down a page, Home/End).
  void StepRecord(StepKey key);
  // Moves to the record a typed text names (a number or a UTC time); false, and the reason on the
  // status line, when it names none.
  bool GoToText(const QString& text);
  // Opens the "Go to" box (Ctrl+G); its text goes to GoToText.
  void AskGoTo();
  // Opens (or raises) the records table; nullptr before it was first opened.
  void ShowRecordsTable();
  RecordsTable* Table() const { return table_; }
  // View > Time axis: x is UTC time instead of record numbers.
  void SetTimeAxis(bool on);
  bool TimeAxisShown() const;
  // Adds value i to the chart beside those plotted (up to kMaxCompared); a value already there is
  // taken off again, unless it is the only one.
  void CompareValue(int i);
  // The values the chart plots, the selected one first.
  const std::vector<int>& ChartedValues() const;
  // The line under the chart: minimum, maximum and mean of each plotted value over the visible
  // range, and the records the time axis leaves out.
  QString StatisticsText() const;

  // The commands behind the menus and buttons.
  void Open();
  void Reload();
  // Starts loading paths one after another into one run of records, as Open does after its
  // dialog. The load runs on a worker thread; LoadFinished tells when it has ended.
  void LoadFiles(const QStringList& paths);
  // The exports (window/export_commands.h).
  ExportCommands& Exports() { return *exports_; }
  // File > Close (window/session_commands.cpp): ends a live session (asking first) and empties
  // the window; Open and Connect start from there.
  void CloseRecords();
  // The recent files or sets of files, newest first (per-user settings).
  QList<QStringList> RecentFiles() const;
  void TakeScreenshot();
  void ShowInfo();
  // Live reception (window/live_commands.cpp). A new Connect or Follow replaces a running source
  // and starts a new run of records.
  void ConnectToTnc();
  void FollowLog();
  void Disconnect();
  // What window/network_menu reaches through Live() until it is handed the session itself.
  class NetworkMenuAccess {
   public:
    explicit NetworkMenuAccess(RecordSession& session) : session_(session) {}
    void SetFrameObserver(std::function<void(Bytes, std::string_view)> observer) {
      session_.SetFrameObserver(std::move(observer));
    }
    bool HasSession() const { return session_.Live().has_session; }

   private:
    RecordSession& session_;
  };
  NetworkMenuAccess Live() { return NetworkMenuAccess(session_); }
  // File > Share Frames and Download from SatNOGS DB (window/network_menu.h).
  NetworkMenu* Network() { return network_.get(); }

  // Limits, alarms and passes (window/analysis_controller.h).
  AnalysisController& Analysis() { return *analysis_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void BuildClient(QWidget* client);
  void BuildChartGroup(QWidget* client);
  void BuildBottomRow(QWidget* client);
  void BuildMenus();
  void OnScrollerChanged(int value);
  void UpdatePositionText();
  void ExitProgram();
  void ConnectCommands();
  void ClearPanel();
  // What the window hears from its session: every view follows from these.
  void ConnectSession();
  // The session is about to empty the store: the panel and the chart let go of its records.
  void OnEmptying();
  // Before a load or Close: value 5 leads, alone, unless the values charted came back from the
  // per-user settings.
  void LeadWithValueAfterLoad();
  // Brings every view up to the records of update through the Follow... handlers below.
  void Refresh(const ViewUpdate& update);
  // The scroller's range and, live on the last record, its position; the record counter.
  void FollowScroller(const ViewUpdate& update);
  // The chart takes in the records, now or (live) at its next turn.
  void FollowChart(const ViewUpdate& update);
  // The chart brought up to the published records, keeping its zoom and the selected value.
  void RefreshChart();
  void OnChartTimer();
  // Marks the selected value (option button, highlight, Frame1 caption) without drawing.
  void MarkSelected();
  ChartForm ChartFormChosen() const;
  // A whole mission (window/form1_mission.cpp): the client that arranges itself to fit, the
  // window's place, the View menu, and the views that follow the records.
  QWidget* BuildElasticClient(QSize designed);
  void AnchorControls();
  void PlaceWindow();
  void SavePlace();
  // Writes the client's arrangement and LayoutReport to path (a check on a real screen).
  void WriteLayoutReport(const QString& path) const;
  void BuildViewMenu();
  void ConnectPanelClicks();
  // Records 1..count are shown now; fresh: the store was emptied since the last call.
  void FollowRecords(const ViewUpdate& update);
  void RedrawCharted();
  void UpdateStatistics();
  void BuildLiveCommands();
  void BuildExportRecordsCommand();
  void BuildSessionCommands();
  void RememberRecent(const QStringList& paths);
  void FillRecentMenu();
  // After a load: value 5, or once values came back from the per-user settings, the values the
  // chart shows.
  void SelectAfterLoad();
  void SaveViewChoices() const;
  void RestoreViewChoices();
  void UpdateLiveCommands();
  void StartLiveSession(const std::function<void()>& start);
  // Before a load: a running source is stopped if the user agrees; false when not.
  bool EndLiveSessionFirst();

  // Limits, alarms and passes (window/form1_analysis.cpp).
  void BuildAnalysisCommands(const Settings& settings);
  // After new limits: every view that shows states reads them anew.
  void AnalysisChanged();
  void ColourBoxes(std::int64_t n);

  RecordSession session_;
  const RecordStore& store_ = session_.Records();  // the session's, as every view reads it
  AnalysisController* analysis_ = nullptr;
  ExportCommands* exports_ = nullptr;
  std::unique_ptr<NetworkMenu> network_;
  std::string decimal_point_;
  int highlighted_ = -1;  // value whose box carries the highlight
  bool centred_ = false;
  std::unique_ptr<UserDialogs> dialogs_ = std::make_unique<QtUserDialogs>();
  QString image_path_;
  ViewPacer pacer_{session_};
  LoadProgress* progress_ = nullptr;
  QPointer<Info> info_;
  std::unique_ptr<MissionViews> mission_;  // record times, value summaries, compared values
  QPointer<RecordsTable> table_;
  ElasticClient* client_ = nullptr;
  bool place_on_screen_ = false;
  bool remember_view_ = false;
  bool keep_charted_ = false;  // values on the chart came back from the per-user settings

  // Controls named as the window's design names them (objectName equal to the member name).
  ValuePanel panel_;                // Option1, Label1, Text1, Label2 arrays; Label3, Text3, Label5
  QFrame* Line1 = nullptr;          // rule under the menu bar
  QGroupBox* Frame1 = nullptr;      // chart group, caption = selected value
  TrendChart* MSChart1 = nullptr;   // the trend chart
  QCheckBox* Check1 = nullptr;      // "B": bars when checked, line otherwise
  QPushButton* Command1 = nullptr;  // "S": screenshot
  StatusLine* Text4 = nullptr;      // status line
  QLineEdit* Text2 = nullptr;       // record position "#n / N"
  QScrollBar* HScroll1 = nullptr;   // record scroller
  QMenu* MnuFile = nullptr;
  QAction* MenuFileOpen = nullptr;
  QAction* MenuFileReload = nullptr;      // F5: loads the session's files again
  QAction* MenuFileConnect = nullptr;     // live: a TNC over TCP or serial
  QAction* MenuFileFollow = nullptr;      // live: a growing log
  QAction* MenuFileDisconnect = nullptr;  // ends the live source
  QAction* MenuFileExit = nullptr;
  QAction* MenuFileExportRecords = nullptr;  // the analysis table
  QAction* MenuFileClose = nullptr;          // empties the window
  QMenu* MnuFileRecent = nullptr;            // "Open Recent"
  QMenu* MnuSettings = nullptr;              // "TLM File"
  QAction* WriteCSVFile = nullptr;
  QAction* WriteTLMFile = nullptr;
  QAction* MnuWriteMagFile = nullptr;
  QAction* MnuInfo = nullptr;
  // Added for a whole mission.
  QMenu* MnuView = nullptr;
  QAction* MnuViewTable = nullptr;     // "Records table"
  QAction* MnuViewTimeAxis = nullptr;  // "Time axis", off at start
  QAction* MnuViewGoTo = nullptr;      // "Go to..." (Ctrl+G)
  QLabel* ChartStatistics = nullptr;   // minimum, maximum and mean under the chart
  // Added for limits, alarms and passes.
  QAction* MenuFileLimits = nullptr;       // "Load Limits…"
  QAction* WriteAlarmsFile = nullptr;      // TLM File > Write Alarms File
  QAction* WritePassesFile = nullptr;      // TLM File > Write Passes File
  QAction* MnuViewAlarms = nullptr;        // View > Alarms
  QAction* MnuViewPasses = nullptr;        // View > Passes
  QAction* MnuViewPreviousPass = nullptr;  // Ctrl+Page Up
  QAction* MnuViewNextPass = nullptr;      // Ctrl+Page Down
};

}  // namespace veskar1::window
