// File > Open, Open Recent, Reload and Close, and files dropped on the window: each starts a new
// run of the session's records (a load of log files, or the empty window Close leaves) once a
// running live source has ended, never while a load runs.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

class QMimeData;
class QWidget;

namespace veskar1::window {

class LiveCommands;
class LoadProgress;
class RecordSession;
class UserDialogs;

class SessionCommands : public QObject {
  Q_OBJECT

 public:
  SessionCommands(RecordSession& session, LoadProgress& progress, LiveCommands& live,
                  const std::unique_ptr<UserDialogs>& dialogs, QWidget* window);

  void Open();
  // Where the Open dialog starts: asked each time it opens.
  void SetOpenFolder(std::function<QString()> folder) { open_folder_ = std::move(folder); }
  void Reload();
  // Loads paths one after another into one run of records, as Open does after its dialog. The
  // load runs on a worker thread; LoadProgress::Finished tells when it has ended.
  void LoadFiles(const QStringList& paths);
  // File > Close: ends a live session (asking first) and empties the window.
  void Close();
  // Whether a drag of data may drop here (local files, no load running); Drop loads them.
  bool AcceptsDrop(const QMimeData* data) const;
  void Drop(const QMimeData* data);

 signals:
  // A load of paths, or Close (no paths), is about to empty the window; same_files: Reload reads
  // the files shown again.
  void RunStarting(const QStringList& paths, bool same_files);
  void Status(const QString& text);

 private:
  void Load(const QStringList& paths, bool same_files);

  RecordSession& session_;
  LoadProgress& progress_;
  LiveCommands& live_;
  const std::unique_ptr<UserDialogs>& dialogs_;
  QWidget* window_;
  std::function<QString()> open_folder_;
};

}  // namespace veskar1::window
