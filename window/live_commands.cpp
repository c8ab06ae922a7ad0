// The live commands of the File menu.
#include "window/live_commands.h"

#include <QAction>
#include <QSettings>
#include <QWidget>

#include "window/live_choice.h"
#include "window/live_controller.h"
#include "window/load_progress.h"
#include "window/qt_convert.h"
#include "window/record_session.h"
#include "window/user_dialogs.h"

namespace veskar1::window {

LiveCommands::LiveCommands(RecordSession& session, const LoadProgress& progress,
                           const std::unique_ptr<UserDialogs>& dialogs, QAction* disconnect,
                           QWidget* window)
    : QObject(window),
      session_(session),
      progress_(progress),
      dialogs_(dialogs),
      disconnect_(disconnect),
      window_(window) {
  // Disconnect's enabled state matches the session from the start.
  UpdateCommands();
}

void LiveCommands::UpdateCommands() { disconnect_->setEnabled(session_.Live().running); }

void LiveCommands::ConnectToTnc() {
  // Ignored while a load is in progress.
  if (progress_.Loading()) return;
  const std::unique_ptr<QSettings> settings = LiveSettings();
  const std::optional<TncChoice> choice = dialogs_->ChooseTnc(window_, LoadTncChoice(*settings));
  if (!choice) return;
  // The choice is checked again here because a UserDialogs other than the real dialog can return
  // any choice.
  if (const QString error = TncChoiceError(*choice); !error.isEmpty()) {
    emit Status(error);
    dialogs_->ShowError(window_, error);
    return;
  }
  // The choice is saved only once it is valid, so the dialog offers it again next time.
  SaveTncChoice(*settings, *choice);
  // Start calls the lambda before returning, so the reference to the local choice is still valid
  // when it runs.
  Start([this, &choice] { session_.Connect(*choice); });
}

void LiveCommands::FollowLog() {
  if (progress_.Loading()) return;
  const std::optional<QString> path = dialogs_->ChooseFollowedLog(window_);
  if (!path) return;
  Start([this, &path] { session_.Follow(ToPath(*path)); });
}

void LiveCommands::Start(const std::function<void()>& start) {
  start();  // the session stops a running source first and publishes the records shown
  UpdateCommands();
  // Emitted after the start, so a source that failed to start shows why.
  emit Status(session_.Live().status_text);
}

void LiveCommands::Disconnect() {
  session_.Disconnect();
  UpdateCommands();
}

bool LiveCommands::EndFirst() {
  const LiveState live = session_.Live();
  // The user is asked only while a source runs; declining returns false and leaves the source
  // running.
  if (live.running &&
      !dialogs_->Confirm(window_, QString("Stop receiving from %1 first?").arg(live.source_name))) {
    return false;
  }
  Disconnect();
  // Even when no source was running, the session's live records are forgotten before the load or
  // close goes ahead.
  session_.ForgetLive();
  return true;
}

}  // namespace veskar1::window
