// The main window's commands: Open and Reload with the load sequence (the session's load runs on
// a worker thread; the window shows progress, offers Cancel and follows the records published),
// dropped files, the three exports, the screenshot, the Info window and the settings.
#include "window/form1_commands.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>

#include "export/writers.h"
#include "window/form1.h"
#include "window/network_menu.h"
#include "window/info_window.h"
#include "window/qt_convert.h"
#include "window/screenshot.h"
#include "window/trend_chart.h"
#include "window/twips.h"

namespace veskar1::window {

namespace {

QString TrimBlanksAndTabs(const QString& text) {
  const auto blank = [](QChar c) { return c == ' ' || c == '\t'; };
  qsizetype begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

QStringList LocalFiles(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths << FromLocalFileUrl(url);
  }
  return paths;
}

}  // namespace

QString UserConfigFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

void Form1::ConnectCommands() {
  connect(MenuFileOpen, &QAction::triggered, this, &Form1::Open);
  connect(MenuFileReload, &QAction::triggered, this, &Form1::Reload);
  connect(MenuFileExit, &QAction::triggered, this, &Form1::ExitProgram);
  exports_ = new ExportCommands(session_, analysis_->Views(), dialogs_, this);
  connect(exports_, &ExportCommands::Status, this, &Form1::SetStatus);
  const auto write = [this](QAction* action, ExportFile file) {
    connect(action, &QAction::triggered, exports_,
            [this, file] { exports_->Write(file, ShownRecord()); });
  };
  write(WriteCSVFile, ExportFile::kCsv);
  write(WriteTLMFile, ExportFile::kReport);
  write(MnuWriteMagFile, ExportFile::kMag);
  connect(MnuInfo, &QAction::triggered, this, &Form1::ShowInfo);
  connect(Command1, &QPushButton::clicked, this, &Form1::TakeScreenshot);
}

void Form1::SetDialogs(std::unique_ptr<UserDialogs> dialogs) { dialogs_ = std::move(dialogs); }

void Form1::ApplySettings(const Settings& settings) {
  // Blanks and tabs around the value are layout of the settings file, never part of a folder name.
  image_path_ = TrimBlanksAndTabs(QString::fromStdString(settings.image_path));
#if !defined(Q_OS_WIN)
  // A settings file written for Windows names folders with "\"; here the separator is "/".
  image_path_.replace('\\', '/');
#endif
  Command1->setVisible(settings.screenshot_button);
  session_.SetLogPath(settings.log_path);
  network_->SetSettings(settings);
}

// ---- Open, Reload and the load sequence ------------------------------------------------------

void Form1::Open() {
  if (progress_->Loading() || !EndLiveSessionFirst()) return;
  if (auto* qt_dialogs = dynamic_cast<QtUserDialogs*>(dialogs_.get())) {
    qt_dialogs->SetReceiverLogFolder(FromPath(session_.LogFolder()));
  }
  const std::optional<QStringList> paths = dialogs_->ChooseLogFiles(this);
  if (!paths) return;  // a cancelled dialog changes nothing
  LoadFiles(*paths);
}

void Form1::Reload() {
  if (progress_->Loading()) return;
  const QStringList paths = session_.Files();
  if (paths.isEmpty()) {
    SetStatus("no input file");
    return;
  }
  LoadFiles(paths);
}

void Form1::ClearPanel() {
  InitCaptions();
  for (ValueBox* box : panel_.Text1) box->SetValueText(QString());
  panel_.Text3->clear();
  panel_.Label5->clear();
}

void Form1::LoadFiles(const QStringList& paths) {
  if (progress_->Loading() || !EndLiveSessionFirst()) return;
  RememberRecent(paths);
  LeadWithValueAfterLoad();
  session_.StartLoad(paths);  // the view shows the emptied store before the first file's records
  progress_->Started();
}

void Form1::closeEvent(QCloseEvent* e) {
  SaveViewChoices();
  session_.StopAll();  // a load in progress ends with the window, and a live source, its log closed
  QMainWindow::closeEvent(e);
}

void Form1::dragEnterEvent(QDragEnterEvent* e) {
  if (!progress_->Loading() && !LocalFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* e) {
  const QStringList paths = LocalFiles(e->mimeData());
  if (progress_->Loading() || paths.isEmpty()) return;
  e->acceptProposedAction();
  LoadFiles(paths);
}

void Form1::BuildExportRecordsCommand() {
  MenuFileExportRecords = new QAction("&Export Records…", this);
  MenuFileExportRecords->setObjectName("MenuFileExportRecords");
  // Under Open and Reload, before the live commands.
  const QList<QAction*> actions = MnuFile->actions();
  const qsizetype next = actions.indexOf(MenuFileReload) + 1;
  MnuFile->insertAction(next < actions.size() ? actions[next] : nullptr, MenuFileExportRecords);
  connect(MenuFileExportRecords, &QAction::triggered, exports_, [this] {
    const QCPRange visible = MSChart1->VisibleRange();
    exports_->ExportRecords({progress_->Loading(),
                             table_ ? table_->SelectedRows() : std::vector<int>{}, ChartedValues(),
                             visible.lower, visible.upper, TimeAxisShown()});
  });
}

// ---- Screenshot and Info ---------------------------------------------------------------------

void Form1::TakeScreenshot() {
  // Qt writes the picture, and Qt's file names are UTF-8: a log name's other bytes become U+FFFD.
  QString bmp_path = ScreenshotBitmapPath(image_path_, ShownText(session_.CurrentFile()));
  // Without IMAGE_PATH the picture goes to the current folder: the status line names it in full.
  if (image_path_.isEmpty()) bmp_path = QDir::current().absoluteFilePath(bmp_path);
  if (const QString reason = ImagePathError(image_path_); !reason.isEmpty()) {
    SetStatus(NotSavedReport(bmp_path, reason));
    return;
  }
  // The whole client, also where a small screen scrolls part of it out of sight.
  window::TakeScreenshot(client_, Check1, Command1, bmp_path,
                         [this](const QString& text) { SetStatus(text); });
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
