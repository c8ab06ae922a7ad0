// The window's live source and the bridge from its thread to the window's.
#include "window/live_controller.h"

#include <QMetaObject>
#include <QStandardPaths>
#include <algorithm>
#include <utility>

#include "sources/status_text.h"
#include "window/qt_convert.h"

namespace veskar1::window {

namespace {

SourceChoice ToSourceChoice(const TncChoice& choice) {
  if (choice.kind == TncChoice::Kind::kTcp) {
    return {SourceKind::kTcp, choice.address.trimmed().toStdString(), false};
  }
  return {SourceKind::kSerial, choice.Text().toStdString(), false};
}

}  // namespace

QString TncChoiceError(const TncChoice& choice) {
  return ToQString(SourceChoiceError(ToSourceChoice(choice)));
}

QString ClockText(std::string_view timestamp) { return ToQString(ClockOf(timestamp)); }

LiveController::LiveController(RecordStore& store, QObject* parent)
    : QObject(parent), store_(store) {}

LiveController::~LiveController() {
  ++session_;
  live_.reset();  // the thread joined, the receiver log closed, before the store goes
}

std::filesystem::path LiveController::LogFolder() const {
  if (!log_path_.empty()) return log_path_;
  const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (data.isEmpty()) return DefaultReceiverLogFolder();
  return ToPath(data) / "logs";
}

void LiveController::Post(std::function<void()> fn) {
  // Queued to this object's thread; dropped when the object is gone (its destructor has ended the
  // source's thread first) or when a later session has begun.
  const std::uint64_t session = session_;
  QMetaObject::invokeMethod(
      this,
      [this, session, fn = std::move(fn)] {
        if (session == session_) fn();
      },
      Qt::QueuedConnection);
}

SourceCallbacks LiveController::Callbacks() {
  SourceCallbacks callbacks;
  callbacks.status = [this](const SourceStatus& status) {
    Post([this, status] { OnStatus(status); });
  };
  callbacks.records = [this](std::int64_t, std::int64_t last) {
    Post([this, last] { OnRecords(last); });
  };
  callbacks.logging = [this](const LogStatus& log) {
    Post([this, log] { OnLogging(log); });
  };
  callbacks.frames = frame_observer_;
  return callbacks;
}

void LiveController::Connect(const TncChoice& choice) {
  ++session_;  // the callbacks made below belong to the new session
  const bool daily_default = log_path_.empty();
  auto log = std::make_unique<ReceiverLog>(ReceiverLog::Daily(LogFolder(), daily_default));
  files_.clear();
  AddFile(log->PathFor(NowMs()));
  Start(ToSourceChoice(choice), std::move(log));
}

void LiveController::Follow(const std::filesystem::path& path) {
  ++session_;
  files_.clear();
  AddFile(path);
  // What is followed is a log already: no receiver log.
  Start({SourceKind::kFollow, path.string(), false}, nullptr);
}

void LiveController::Start(const SourceChoice& choice, std::unique_ptr<ReceiverLog> log) {
  SourceStatus failure;
  live_ = MakeLiveSession(choice, store_, std::move(log), Callbacks(), failure);
  status_ = SourceStatus();
  status_.kind = choice.kind;
  if (!live_) {
    // A caller that skipped TncChoiceError, or no descriptor left for the source's stop: nothing
    // starts, the status says why.
    status_ = failure;
    emit StatusChanged(StatusText());
    return;
  }
  status_.name = live_->Source().Name();
  name_ = choice.kind == SourceKind::kFollow ? FromPath(choice.text) : ToQString(status_.name);
  running_ = true;
  has_session_ = true;
  live_->Start();
}

void LiveController::Stop() {
  if (!live_) return;
  ++session_;  // what the thread still sends is superseded by what follows
  live_->Stop();
  const bool was_running = running_;
  running_ = false;
  if (const ReceiverLog* log = live_->Log()) {
    for (const auto& path : log->FilesWritten()) AddFile(path);
  }
  live_.reset();
  status_.log = LogStatus();  // nothing is received that a log would miss
  if (status_.state != SourceState::kClosed && status_.state != SourceState::kFailed) {
    status_.state = SourceState::kStopped;
    status_.cause = SourceCause::kNone;
  }
  emit RecordsPublished(store_.RecordCount());
  emit StatusChanged(StatusText());
  if (was_running) emit Ended();
}

void LiveController::Forget() {
  has_session_ = false;
  files_.clear();
}

void LiveController::AddFile(const std::filesystem::path& path) {
  if (path.empty() || std::find(files_.begin(), files_.end(), path) != files_.end()) return;
  files_.push_back(path);
  emit FilesChanged();
}

void LiveController::OnStatus(const SourceStatus& status) {
  status_ = status;
  emit StatusChanged(StatusText());
  if (veskar1::Ended(status.state) && running_) {
    running_ = false;
    emit Ended();
  }
}

void LiveController::OnRecords(std::int64_t last) {
  // A new day's receiver log: the daily name depends only on the folder and the time, so it is
  // worked out here rather than read from the log the source's thread is writing.
  if (live_ && live_->Log()) AddFile(live_->Log()->PathFor(NowMs()));
  if (live_) live_->FillCounts(status_);  // the source reports its status only on a change
  emit RecordsPublished(last);
  emit StatusChanged(StatusText());
}

void LiveController::OnLogging(const LogStatus& log) {
  status_.log = log;
  emit StatusChanged(StatusText());
}

QString LiveController::NotLogging() const {
  if (status_.log.Logging()) return {};
  return ToQString(LoggingText(status_.log, StatusTarget::kBatchTool));
}

QString LiveController::StatusText() const {
  const std::int64_t count = store_.RecordCount();
  const StoredTimestamp last = count > 0 ? store_.Timestamp(count) : StoredTimestamp();
  return ToQString(StatusLine(status_, count, last));
}

}  // namespace veskar1::window
