// The worker thread of the window's load, and the posting of its news to the window's thread.
#include "window/log_loader.h"

#include <QMetaObject>
#include <utility>

#include "window/qt_convert.h"

namespace veskar1::window {

LogLoader::LogLoader(QObject* parent) : QObject(parent) {}

LogLoader::~LogLoader() { StopAndWait(); }

void LogLoader::StopAndWait() {
  Stop();
  if (worker_.joinable()) worker_.join();
}

void LogLoader::Start(std::vector<std::filesystem::path> paths, RecordStore& store) {
  if (worker_.joinable()) worker_.join();  // a load that has sent Finished has ended or soon will
  stop_.store(false, std::memory_order_relaxed);
  running_ = true;
  worker_ = std::thread(
      [this, paths = std::move(paths), &store]() mutable { Run(std::move(paths), store); });
}

void LogLoader::Post(std::function<void()> fn) {
  // Queued to this object's thread; dropped when the object is gone, whose destructor has joined
  // the worker first.
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void LogLoader::Run(std::vector<std::filesystem::path> paths, RecordStore& store) {
  LoadFilesOptions options;
  options.stop = &stop_;
  options.progress = [this](const LoadProgress& p) {
    const int index = static_cast<int>(p.file_index);
    const quint64 read = p.bytes_read, total = p.bytes_total;
    Post([this, index, read, total] { emit ProgressMade(index, read, total); });
    if (hook_) hook_();
    return !StopRequested();
  };
  int index = 0;
  options.file_done = [this, &store, &index](const FileLoad& file) {
    const qint64 published = store.RecordCount();
    const bool opened = file.result.opened;
    const QString error = ToQString(file.result.error);
    const int i = index++;
    Post([this, published, i, opened, error] {
      emit RecordsPublished(published);
      emit FileDone(i, opened, error);
    });
    if (hook_) hook_();
  };
  const FilesLoad load = LoadLogFiles(paths, store, options);
  const bool stopped = load.stopped;
  const qint64 published = store.RecordCount();
  Post([this, stopped, published] {
    running_ = false;
    emit RecordsPublished(published);
    emit Finished(stopped);
  });
}

}  // namespace veskar1::window
