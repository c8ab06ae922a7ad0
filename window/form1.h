// Form1, the program's main window: the value panel, the record scroller, the trend chart of the
// selected value, the status line and the menus. It owns the record store that loads fill.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loading/log_files.h"
#include "decoder/record_store.h"
#include "export/writers.h"
#include "settings/settings.h"
#include "window/info_window.h"
#include "window/user_dialogs.h"
#include "window/value_panel.h"

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollBar;

namespace veskar1::window {

class TrendChart;

inline constexpr char kWindowCaption[] = "VESKAR-1 Telemetry Decoder (N0CALL)";
// The value Open selects after every file.
inline constexpr int kValueAfterLoad = 5;

// The width in pixels that box shows a text in without scrolling it.
int TextRoom(const QLineEdit* box);
// The record counter's text: "#n / N", and "#0 / 0" without records.
QString PositionText(std::int64_t shown, std::int64_t count);
// Shows text in box in largest or, where it would not fit whole, in the largest smaller size at
// which it fits: a QLineEdit scrolls a text wider than itself and cuts off its start.
void ShowFitted(QLineEdit* box, const QString& text, const QFont& largest);

class Form1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit Form1(QWidget* parent = nullptr);
  ~Form1() override;

  // The records on show. Fill it, then call RefreshAfterLoad.
  RecordStore& Store() { return store_; }
  const RecordStore& Store() const { return store_; }

  // Writes the catalogue's captions and units into the panel labels.
  void InitCaptions();
  // Fills the panel from record n (1..RecordCount; other positions leave the panel as it is).
  void ShowRecord(std::int64_t n);
  // Selects value i for the chart: option button, highlight, Frame1 caption, chart.
  void SelectValue(int i);
  // Plots value v of all records in the form Check1 sets.
  void DrawChart(int v);
  // Brings scroller, Text2, value 5's selection and chart and the record view up to date with the
  // store, as after each loaded file.
  void RefreshAfterLoad();
  // The status line: each report replaces the previous one. A text too long for it is shown
  // with its middle elided.
  void SetStatus(const QString& text);

  int SelectedValue() const { return selected_value_; }
  std::int64_t ShownRecord() const;

  // Replaces the dialogs (tests answer them).
  void SetDialogs(std::unique_ptr<UserDialogs> dialogs);
  // Applies settings: the screenshot folder and whether the "S" button shows.
  void ApplySettings(const Settings& settings);
  // The log file being loaded, or after a load the last one loaded; empty before any.
  const QString& CurrentFile() const { return current_file_; }
  bool Loading() const { return loading_; }

  // The commands behind the menus and buttons.
  void Open();
  void Reload();
  // Loads paths one after another into one run of records, as Open does after its dialog.
  void LoadFiles(const QStringList& paths);
  // Asks a running load to stop after the block it is reading.
  void CancelLoad();
  // Pending events are processed at block boundaries once this much time has passed, so the
  // window never waits more than about a block's reading time beyond it (blocks take a few ms).
  static constexpr qint64 kEventIntervalMs = 25;
  // How often a load processes pending events, at most (tests set 0: after every block).
  void SetEventIntervalMs(qint64 ms) { event_interval_ms_ = ms; }
  void WriteCsv();
  void WriteReport();
  void WriteMag();
  void TakeScreenshot();
  void ShowInfo();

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
  void BuildLoadProgress(QWidget* client);
  void ConnectCommands();
  void ClearPanel();
  void SetLoading(bool loading);
  // One file of a load; false when the load was asked to stop.
  bool LoadOneFile(const QString& path, QStringList& failures);
  bool OnLoadProgress(const LoadProgress& progress);
  // Writes one export file through write, which is given the target and the logs read, and
  // reports the outcome; a target that is one of the logs read is refused with a message box.
  using ExportWriter = std::function<WriteResult(const std::filesystem::path&, LogsRead logs_read)>;
  void Export(const std::filesystem::path& path, const ExportWriter& write);
  // The logs of the current load, which no export may replace.
  std::vector<std::filesystem::path> LogsReadPaths() const;

  RecordStore store_;
  std::string decimal_point_;
  int selected_value_ = 0;
  int highlighted_ = -1;  // value whose box carries the highlight
  bool centred_ = false;
  std::unique_ptr<UserDialogs> dialogs_ = std::make_unique<QtUserDialogs>();
  QString current_file_;
  QString image_path_;
  bool loading_ = false;
  bool cancel_requested_ = false;
  QElapsedTimer file_timer_;    // since the current file's load began
  QElapsedTimer events_timer_;  // since pending events were last processed
  qint64 event_interval_ms_ = kEventIntervalMs;
  bool load_refreshed_ = false;  // the view shows the store as the current load left it
  QPointer<Info> info_;

  // Controls named as the window's design names them (objectName equal to the member name).
  ValuePanel panel_;                // Option1, Label1, Text1, Label2 arrays; Label3, Text3, Label5
  QFrame* Line1 = nullptr;          // rule under the menu bar
  QGroupBox* Frame1 = nullptr;      // chart group, caption = selected value
  TrendChart* MSChart1 = nullptr;   // the trend chart
  QCheckBox* Check1 = nullptr;      // "B": bars when checked, line otherwise
  QPushButton* Command1 = nullptr;  // "S": screenshot
  QLineEdit* Text4 = nullptr;       // status line
  QLineEdit* Text2 = nullptr;       // record position "#n / N"
  QScrollBar* HScroll1 = nullptr;   // record scroller
  QListWidget* List3 = nullptr;     // chosen file paths, outside the visible area
  QProgressBar* LoadProgressBar = nullptr;  // shown for files that take more than a moment
  QPushButton* LoadCancel = nullptr;        // stops a running load
  QMenu* MnuFile = nullptr;
  QAction* MenuFileOpen = nullptr;
  QAction* MenuFileReload = nullptr;  // F5: loads the files of List3 again
  QAction* MenuFileExit = nullptr;
  QMenu* MnuSettings = nullptr;  // "TLM File"
  QAction* WriteCSVFile = nullptr;
  QAction* WriteTLMFile = nullptr;
  QAction* MnuWriteMagFile = nullptr;
  QAction* MnuInfo = nullptr;
};

}  // namespace veskar1::window
