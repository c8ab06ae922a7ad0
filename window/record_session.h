// The window's session: the record store and whatever fills it (a load of log files or a live
// source), the list of files whose records it holds and the load's failures. It is the only way
// in: nothing else holds the store, the loader or the live source. The views never ask where
// records came from; they hear "records 1..N are published (generation G)", and a new generation
// means the store was emptied and everything derived from it starts again. The state of the load
// and of the live source is published beside it as data.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/record_store.h"
#include "sources/source_status.h"
#include "window/live_choice.h"
#include "window/live_controller.h"
#include "window/log_loader.h"

namespace veskar1::window {

// The session's load, as data.
struct LoadState {
  bool running = false;  // from StartLoad until LoadEnded has been sent
  int file = 0;          // the file of Files() being read (Files().size() once all are done)
  bool stopped = false;  // the last load ended because it was asked to
};

// The session's live source, as data.
struct LiveState {
  bool running = false;      // a source runs: started and neither stopped nor ended by itself
  bool has_session = false;  // the store holds a live session's records: the view follows them
  QString source_name;       // "localhost:8001", "/dev/ttyUSB0" or the followed file
  SourceStatus status;       // its state, cause and error, the receiver log's problem
  QString status_text;       // the status worded as the status line shows it
};

class RecordSession : public QObject {
  Q_OBJECT

 public:
  explicit RecordSession(QObject* parent = nullptr);
  // A running load and a live source end before the store goes.
  ~RecordSession() override;

  // The records, read-only: records 1..Published() of Generation() are the ones announced.
  const RecordStore& Records() const { return store_; }
  // Changes every time the store is emptied; starts at 1, so that 0 can mean "nothing shown yet".
  quint64 Generation() const { return generation_; }
  // Records 1..Published() of this generation have been announced.
  qint64 Published() const { return published_; }
  LoadState Load() const;
  LiveState Live() const;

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
  // Records made on the window's thread by fill (tests and tools make records this way), appended
  // to those shown and published. Not while a load runs or a live source appends.
  void AppendRecords(const std::function<void(RecordStore&)>& fill);
  // A new run that loads paths one after another on the loader's thread. Not while a load runs
  // or a live source appends.
  void StartLoad(const QStringList& paths);
  // Asks the running load to stop after the block it is reading.
  void CancelLoad() { loader_.Stop(); }
  // The running load has been asked to stop. From any thread.
  bool LoadStopRequested() const { return loader_.StopRequested(); }
  // Called on the loader's thread after every block read and every file (tests hold the load
  // there). Not while a load runs.
  void SetLoadHook(std::function<void()> hook) { loader_.SetHook(std::move(hook)); }

  // conf.ini's LOG_PATH (see LiveController::SetLogPath) and the folder the next live session's
  // receiver log goes to.
  void SetLogPath(std::string log_path) { live_.SetLogPath(std::move(log_path)); }
  std::filesystem::path LogFolder() const { return live_.LogFolder(); }
  // Told of every frame a live source receives, on the source's thread; applies to sessions
  // started afterwards.
  void SetFrameObserver(std::function<void(Bytes, std::string_view)> observer) {
    live_.SetFrameObserver(std::move(observer));
  }
  // A live session appending to the records shown; after Close (nothing in the store and no file
  // read) it is a new run. A running source is stopped first.
  void Connect(const TncChoice& choice);
  void Follow(const std::filesystem::path& path);
  // Ends a running live source; its records stay.
  void Disconnect() { live_.Stop(); }
  // The store no longer holds a live session's records as such: the next records are a load's.
  void ForgetLive() { live_.Forget(); }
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
  // File `index` of the load is done (see LogLoader::FileDone); CurrentFile, Failures and
  // Load().file are already up to date.
  void FileDone(int index, bool opened, const QString& error);
  // The load has ended (stopped: when asked to); its last records were published before.
  void LoadEnded(bool stopped);
  // The live source's state has changed; Live() tells it.
  void LiveChanged(const LiveState& state);
  // The live source has ended, by itself or through Disconnect.
  void LiveEnded();

 private:
  void StartLive(const std::function<void()>& start);
  void Publish(qint64 count);
  void OnFileDone(int index, bool opened, const QString& error);
  void OnLoadEnded(bool stopped);
  void TakeLiveFiles();

  RecordStore store_;
  LogLoader loader_;             // after store_: destroyed first, its thread ended before the store
  LiveController live_{store_};  // likewise
  quint64 generation_ = 1;
  qint64 published_ = 0;
  int reading_ = 0;
  bool load_stopped_ = false;
  QStringList files_;
  QString current_file_;
  QStringList failures_;
};

}  // namespace veskar1::window
