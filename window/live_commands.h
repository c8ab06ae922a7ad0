// File > Connect to TNC…, Follow Log… and Disconnect: the window's side of a live session. The
// session starts the source and publishes its records like a load's; a new Connect or Follow
// replaces a running source.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QWidget;

namespace veskar1::window {

class LoadProgress;
class RecordSession;
class UserDialogs;

class LiveCommands : public QObject {
  Q_OBJECT

 public:
  // disconnect is the File menu's Disconnect, enabled while a source runs; dialogs (replaceable
  // by tests) ask over window.
  LiveCommands(RecordSession& session, const LoadProgress& progress,
               const std::unique_ptr<UserDialogs>& dialogs, QAction* disconnect, QWidget* window);

  void ConnectToTnc();
  void FollowLog();
  void Disconnect();
  // Before a load or Close: a running source is stopped if the user agrees; false when not.
  bool EndFirst();
  // Disconnect is enabled while a source runs.
  void UpdateCommands();

 signals:
  void Status(const QString& text);

 private:
  void Start(const std::function<void()>& start);

  RecordSession& session_;
  const LoadProgress& progress_;
  const std::unique_ptr<UserDialogs>& dialogs_;
  QAction* disconnect_;
  QWidget* window_;
};

}  // namespace veskar1::window
