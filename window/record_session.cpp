// The window's session: one home for the store, its load or live source, the files read and the
// generation the views follow.
#include "window/record_session.h"

#include "window/qt_convert.h"

namespace veskar1::window {

RecordSession::RecordSession(QObject* parent) : QObject(parent) {
  connect(&loader_, &LogLoader::RecordsPublished, this, &RecordSession::Publish);
  connect(&loader_, &LogLoader::ProgressMade, this, &RecordSession::ProgressMade);
  connect(&loader_, &LogLoader::FileDone, this, &RecordSession::OnFileDone);
  connect(&loader_, &LogLoader::Finished, this, &RecordSession::OnLoadEnded);
  connect(&live_, &LiveController::RecordsPublished, this, &RecordSession::Publish);
  connect(&live_, &LiveController::FilesChanged, this, &RecordSession::TakeLiveFiles);
  connect(&live_, &LiveController::StatusChanged, this, [this] { emit LiveChanged(Live()); });
  connect(&live_, &LiveController::Ended, this, &RecordSession::LiveEnded);
}

RecordSession::~RecordSession() { loader_.StopAndWait(); }

LoadState RecordSession::Load() const { return {loader_.Running(), reading_, load_stopped_}; }

LiveState RecordSession::Live() const {
  return {live_.Running(), live_.HasSession(), live_.SourceName(), live_.Status(),
          live_.StatusText()};
}

void RecordSession::StopAll() {
  loader_.StopAndWait();
  live_.Stop();
}

std::vector<std::filesystem::path> RecordSession::FilePaths() const {
  std::vector<std::filesystem::path> paths;
  paths.reserve(static_cast<std::size_t>(files_.size()));
  for (const QString& file : files_) paths.push_back(ToPath(file));
  return paths;
}

void RecordSession::AddFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    if (!files_.contains(path)) files_ << path;
  }
}

void RecordSession::StartNewRun() {
  emit Emptying();
  store_.Reset();
  ++generation_;
  published_ = 0;
  files_.clear();
  current_file_.clear();  // exports name their files after the last log actually read
  failures_.clear();
  emit RecordsPublished(0, generation_);
}

void RecordSession::AppendRecords(const std::function<void(RecordStore&)>& fill) {
  fill(store_);
  store_.Publish();
  Publish(store_.RecordCount());
}

void RecordSession::StartLoad(const QStringList& paths) {
  StartNewRun();
  files_ = paths;
  reading_ = 0;
  load_stopped_ = false;
  loader_.Start(FilePaths(), store_);
}

void RecordSession::OnFileDone(int index, bool opened, const QString& error) {
  if (opened) current_file_ = files_.value(index);
  if (!error.isEmpty()) failures_ << error;
  reading_ = index + 1;
  emit FileDone(index, opened, error);
}

void RecordSession::OnLoadEnded(bool stopped) {
  load_stopped_ = stopped;
  emit LoadEnded(stopped);
}

void RecordSession::Connect(const TncChoice& choice) {
  StartLive([this, &choice] { live_.Connect(choice); });
}

void RecordSession::Follow(const std::filesystem::path& path) {
  StartLive([this, &path] { live_.Follow(path); });
}

void RecordSession::StartLive(const std::function<void()>& start) {
  // A new source replaces the old one, whose thread ends first. The records shown stay and the
  // new ones are appended to them; an empty window (after Close) starts a run of its own.
  live_.Stop();
  if (store_.RecordCount() == 0 && files_.isEmpty()) StartNewRun();
  store_.SetTimestamp("");  // the last file's receiver time is not the new frames' time
  start();
  TakeLiveFiles();
  Publish(store_.RecordCount());
}

void RecordSession::TakeLiveFiles() {
  for (const auto& path : live_.Files()) AddFiles({FromPath(path)});
  if (!live_.Files().empty()) current_file_ = FromPath(live_.Files().back());
}

void RecordSession::Publish(qint64 count) {
  // News queued before the store was emptied may still arrive: it never takes a count back.
  if (count < published_) return;
  published_ = count;
  emit RecordsPublished(count, generation_);
}

}  // namespace veskar1::window
