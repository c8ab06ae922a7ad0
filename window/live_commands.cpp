// The main window's live commands: Connect to TNC, Follow Log and Disconnect in the File menu,
// and the window's side of a live session (its records shown as they come, its status line, its
// receiver log as the file exports are named after). The source itself: window/live_controller.h.
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QSettings>

#include "window/form1.h"
#include "window/live_choice.h"
#include "window/network_menu.h"
#include "window/qt_convert.h"
#include "window/trend_chart.h"

namespace veskar1::window {

void Form1::BuildLiveCommands() {
  const auto add = [this](const char* text, const char* name) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    MnuFile->insertAction(MenuFileExit, action);
    return action;
  };
  MnuFile->insertSeparator(MenuFileExit);
  MenuFileConnect = add("&Connect to TNC…", "MenuFileConnect");
  MenuFileFollow = add("&Follow Log…", "MenuFileFollow");
  MenuFileDisconnect = add("&Disconnect", "MenuFileDisconnect");
  MnuFile->insertSeparator(MenuFileExit);
  connect(MenuFileConnect, &QAction::triggered, this, &Form1::ConnectToTnc);
  connect(MenuFileFollow, &QAction::triggered, this, &Form1::FollowLog);
  connect(MenuFileDisconnect, &QAction::triggered, this, &Form1::Disconnect);
  connect(&live_, &LiveController::RecordsPublished, this, &Form1::OnRecordsPublished);
  connect(&live_, &LiveController::StatusChanged, this, &Form1::SetStatus);
  connect(&live_, &LiveController::FilesChanged, this, &Form1::ShowLiveFiles);
  connect(&live_, &LiveController::Ended, this, &Form1::UpdateLiveCommands);
  UpdateLiveCommands();
  network_ = std::make_unique<NetworkMenu>(*this, MnuFile, MenuFileExit);
}

void Form1::UpdateLiveCommands() { MenuFileDisconnect->setEnabled(live_.Running()); }

void Form1::ConnectToTnc() {
  if (loading_) return;
  const std::unique_ptr<QSettings> settings = LiveSettings();
  const std::optional<TncChoice> choice = dialogs_->ChooseTnc(this, LoadTncChoice(*settings));
  if (!choice) return;
  if (const QString error = TncChoiceError(*choice); !error.isEmpty()) {
    SetStatus(error);
    dialogs_->ShowError(this, error);
    return;
  }
  SaveTncChoice(*settings, *choice);
  StartLiveSession([this, &choice] { live_.Connect(*choice); });
}

void Form1::FollowLog() {
  if (loading_) return;
  const std::optional<QString> path = dialogs_->ChooseFollowedLog(this);
  if (!path) return;
  StartLiveSession([this, &path] { live_.Follow(ToPath(*path)); });
}

void Form1::StartLiveSession(const std::function<void()>& start) {
  // A new source replaces the old one, whose thread ends first. The records shown stay and the
  // new ones are appended to them: starting afresh is Open or Close.
  live_.Stop();
  store_.SetTimestamp("");  // the last file's receiver time is not the new frames' time
  load_paths_.clear();
  start();
  ShowLiveFiles();
  UpdateLiveCommands();
  OnRecordsPublished(store_.RecordCount());
  SetStatus(live_.StatusText());
}

void Form1::ShowLiveFiles() {
  // List3 holds the files of the records shown (those read before, and the session's): exports
  // never replace them and Reload reads them.
  for (const auto& path : live_.Files()) {
    const QString name = FromPath(path);
    if (List3->findItems(name, Qt::MatchExactly).isEmpty()) List3->addItem(name);
  }
  if (!live_.Files().empty()) current_file_ = FromPath(live_.Files().back());
}

void Form1::Disconnect() {
  live_.Stop();
  UpdateLiveCommands();
}

bool Form1::EndLiveSessionFirst() {
  if (live_.Running() &&
      !dialogs_->Confirm(this, QString("Stop receiving from %1 first?").arg(live_.SourceName()))) {
    return false;
  }
  Disconnect();
  live_.Forget();
  return true;
}

}  // namespace veskar1::window
