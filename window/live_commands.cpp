// The main window's live commands: Connect to TNC, Follow Log and Disconnect in the File menu,
// and the window's side of a live session (its status line and commands). The session starts the
// source (window/record_session.h) and publishes its records like a load's.
#include <QAction>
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
  UpdateLiveCommands();
  network_ = std::make_unique<NetworkMenu>(*this, MnuFile, MenuFileExit);
}

void Form1::UpdateLiveCommands() { MenuFileDisconnect->setEnabled(session_.Live().running); }

void Form1::ConnectToTnc() {
  if (progress_->Loading()) return;
  const std::unique_ptr<QSettings> settings = LiveSettings();
  const std::optional<TncChoice> choice = dialogs_->ChooseTnc(this, LoadTncChoice(*settings));
  if (!choice) return;
  if (const QString error = TncChoiceError(*choice); !error.isEmpty()) {
    SetStatus(error);
    dialogs_->ShowError(this, error);
    return;
  }
  SaveTncChoice(*settings, *choice);
  StartLiveSession([this, &choice] { session_.Connect(*choice); });
}

void Form1::FollowLog() {
  if (progress_->Loading()) return;
  const std::optional<QString> path = dialogs_->ChooseFollowedLog(this);
  if (!path) return;
  StartLiveSession([this, &path] { session_.Follow(ToPath(*path)); });
}

void Form1::StartLiveSession(const std::function<void()>& start) {
  start();  // the session stops a running source first and publishes the records shown
  UpdateLiveCommands();
  SetStatus(session_.Live().status_text);
}

void Form1::Disconnect() {
  session_.Disconnect();
  UpdateLiveCommands();
}

bool Form1::EndLiveSessionFirst() {
  const LiveState live = session_.Live();
  if (live.running &&
      !dialogs_->Confirm(this, QString("Stop receiving from %1 first?").arg(live.source_name))) {
    return false;
  }
  Disconnect();
  session_.ForgetLive();
  return true;
}

}  // namespace veskar1::window
