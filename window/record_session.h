// The window's session: the record store and whatever fills it (a load of log files or a live
// source), the list of files whose records it holds and the load's failures. The views never ask
// where records came from; they hear "records 1..N are published (generation G)", and a new
// generation means the store was emptied and everything derived from it starts again.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <vector>

#include "decoder/record_store.h"
#include "window/live_choice.h"
#include "window/live_controller.h"
#include "window/log_loader.h"

namespace veskar1::window {

class RecordSession : public QObject {
  Q_OBJECT

 public:
  explicit RecordSession(QObject* parent = nullptr);
  // A running load and a live source end before the store goes.
  ~RecordSession() override;

  RecordStore& Store() { return store_; }
  const RecordStore& Store() const { return store_; }
  LogLoader& Loader() { return loader_; }
  LiveController& Live() { return live_; }
  const LiveController& Live() const { return live_; }

  // Changes every time the store is emptied; starts at 1, so that 0 can mean "nothing shown yet".
  quint64 Generation() const { return generation_; }
  // Records 1..Published() of this generation have been announced.
  qint64 Published() const { return published_; }

  // The files whose records the store holds, in the order read: a load's files, then a live
  // session's (its receiver log's day files, or the followed file). Reload reads them again and
  // no export may replace one of them.
  const QStringList& Files() const { return files_; }
  std::vector<std::filesystem::path> FilePaths() const;
  // Files the store's records also came from, each kept once.
  void AddFiles(const QStringList& paths);
  // The last file actually read (a load's last opened file, or the live session's newest file),
  // which the exports are named after; empty before any and after a new run.
  const QString& CurrentFile() const { return current_file_; }
  // The load's errors, in order, one per file that failed.
  const QStringList& Failures() const { return failures_; }

  // Empties the store, the file list, the failures and the current file, and starts a new
  // generation: Emptying first (views let go of what they read), then RecordsPublished(0, G).
  void StartNewRun();
  // A new run that loads paths one after another on the loader's thread. Not while a load runs
  // or a live source appends.
  void StartLoad(const QStringList& paths);
  // Asks the running load to stop after the block it is reading.
  void CancelLoad() { loader_.Stop(); }
  bool LoadRunning() const { return loader_.Running(); }
  // A live session appending to the records shown; after Close (nothing in the store and no file
  // read) it is a new run. A running source is stopped first.
  void Connect(const TncChoice& choice);
  void Follow(const std::filesystem::path& path);
  // Ends a running live source; its records stay.
  void Disconnect() { live_.Stop(); }
  // Ends the running load and live source and waits for their threads.
  void StopAll();

 signals:
  // The store is about to be emptied: anything reading from it lets go now.
  void Emptying();
  // Records 1..count of the store are published; generation: see Generation(). Within one
  // generation the count never goes back.
  void RecordsPublished(qint64 count, quint64 generation);
  // A block of file `index` of the load has been read.
  void ProgressMade(int index, quint64 bytes_read, quint64 bytes_total);
  // File `index` of the load is done (see LogLoader::FileDone); CurrentFile and Failures are
  // already up to date.
  void FileDone(int index, bool opened, const QString& error);
  // The load has ended (stopped: when asked to); its last records were published before.
  void LoadEnded(bool stopped);

 private:
  void StartLive(const std::function<void()>& start);
  void Publish(qint64 count);
  void OnFileDone(int index, bool opened, const QString& error);
  void TakeLiveFiles();

  RecordStore store_;
  LogLoader loader_;             // after store_: destroyed first, its thread ended before the store
  LiveController live_{store_};  // likewise
  quint64 generation_ = 1;
  qint64 published_ = 0;
  QStringList files_;
  QString current_file_;
  QStringList failures_;
};

}  // namespace veskar1::window
