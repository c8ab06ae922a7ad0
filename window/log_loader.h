// Loading log files off the window's thread: LoadLogFiles runs on a worker thread and the window
// hears, on its own thread, which records are published and how each file went. The window only
// observes; whatever appends to the store, it reacts to "records 1..N are published".
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "decoder/record_store.h"
#include "loading/log_files.h"

namespace veskar1::window {

class LogLoader : public QObject {
  Q_OBJECT

 public:
  explicit LogLoader(QObject* parent = nullptr);
  // Stops a running load and waits for its thread.
  ~LogLoader() override;

  // Starts loading paths into store on a worker thread. The store must outlive the load, and
  // nothing but this load may append to it until Finished. Not while Running().
  void Start(std::vector<std::filesystem::path> paths, RecordStore& store);
  // Asks the load to stop: before the next file, or after the block (1 MiB) being read.
  // From any thread.
  void Stop() { stop_.store(true, std::memory_order_relaxed); }
  bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }
  // Stops the load and waits until its thread has ended; the signals it has sent arrive later.
  void StopAndWait();
  // From Start until the Finished signal has been delivered.
  bool Running() const { return running_; }

  // Called on the worker thread after every block read and after every file, before the stop is
  // looked at (tests hold the load there). Not while Running().
  void SetHook(std::function<void()> hook) { hook_ = std::move(hook); }

 signals:
  // Records 1..count of the store are published (sent after every file and at a stop).
  void RecordsPublished(qint64 count);
  // A block of file `index` (from 0, of Start's list) has been read.
  void ProgressMade(int index, quint64 bytes_read, quint64 bytes_total);
  // File `index` is done: read to its end (error empty), or not opened, or failed or stopped
  // part way (its records read until then are kept).
  void FileDone(int index, bool opened, const QString& error);
  // The load has ended; stopped when it was asked to stop.
  void Finished(bool stopped);

 private:
  void Run(std::vector<std::filesystem::path> paths, RecordStore& store);
  // Runs fn on the window's thread, in order with the other posts.
  void Post(std::function<void()> fn);

  std::thread worker_;
  std::atomic<bool> stop_{false};
  bool running_ = false;
  std::function<void()> hook_;
};

}  // namespace veskar1::window
