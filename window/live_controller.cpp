// The window's live source and the bridge from its thread to the window's.
#include "window/live_controller.h"

#include <QMetaObject>
#include <QStandardPaths>
#include <algorithm>
#include <utility>

#include "sources/follow_source.h"
#include "sources/stream_source.h"
#include "window/qt_convert.h"

namespace veskar1::window {

namespace {

bool Digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

QString Capitalised(QString text) {
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

}  // namespace

QString TncChoiceError(const TncChoice& choice) {
  std::string error;
  if (choice.kind == TncChoice::Kind::kTcp) {
    ParseHostPort(choice.address.trimmed().toStdString(), error);
  } else {
    ParseSerialPort(choice.Text().toStdString(), error);
  }
  return ToQString(error);
}

QString ClockText(std::string_view timestamp) {
  // "YYYY-MM-DD HH:MM:SS": the clock is the 8 characters after the date and its blank.
  const auto start = timestamp.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const std::string_view t = timestamp.substr(start);
  if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[13] != ':' || t[16] != ':') return {};
  if (!Digits(t.substr(11, 2)) || !Digits(t.substr(14, 2)) || !Digits(t.substr(17, 2))) return {};
  return QString::fromLatin1(t.data() + 11, 8) + (t.ends_with("UTC") ? " UTC" : "");
}

LiveController::LiveController(RecordStore& store, QObject* parent)
    : QObject(parent), store_(store) {}

LiveController::~LiveController() {
  ++session_;
  if (source_) source_->Stop();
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
  callbacks.logging = [this](const std::string& text) {
    Post([this, text = ToQString(text)] { OnLogging(text); });
  };
  callbacks.frames = frame_observer_;
  return callbacks;
}

void LiveController::Connect(const TncChoice& choice) {
  std::string error;
  ++session_;  // the callbacks made below belong to the new session
  const bool daily_default = log_path_.empty();
  log_ = std::make_unique<ReceiverLog>(ReceiverLog::Daily(LogFolder(), daily_default));
  files_.clear();
  AddFile(log_->PathFor(NowMs()));
  following_ = false;
  if (choice.kind == TncChoice::Kind::kTcp) {
    const auto address = ParseHostPort(choice.address.trimmed().toStdString(), error);
    if (address) {
      Start(std::make_unique<TcpSource>(store_, log_.get(), Callbacks(), *address),
            ToQString(address->Text()));
      return;
    }
  } else {
    const auto port = ParseSerialPort(choice.Text().toStdString(), error);
    if (port) {
      Start(std::make_unique<SerialSource>(store_, log_.get(), Callbacks(), *port),
            ToQString(port->device));
      return;
    }
  }
  // Only a caller that skipped TncChoiceError gets here: nothing starts, the status says why.
  state_ = SourceState::kFailed;
  state_text_ = ToQString(error);
  emit StatusChanged(StatusText());
}

void LiveController::Follow(const std::filesystem::path& path) {
  ++session_;
  log_.reset();  // what is followed is a log already
  following_ = true;
  files_.clear();
  AddFile(path);
  Start(std::make_unique<FollowSource>(store_, Callbacks(), path), FromPath(path));
}

void LiveController::Start(std::unique_ptr<LiveSource> source, const QString& name) {
  source_ = std::move(source);
  name_ = name;
  running_ = true;
  has_session_ = true;
  was_connected_ = false;
  state_ = SourceState::kConnecting;
  state_text_.clear();
  not_logging_.clear();
  source_->Start();
}

void LiveController::Stop() {
  if (!source_) return;
  ++session_;  // what the thread still sends is superseded by what follows
  source_->Stop();
  const bool was_running = running_;
  running_ = false;
  if (log_) {
    for (const auto& path : log_->FilesWritten()) AddFile(path);
  }
  source_.reset();
  log_.reset();  // closed (and synced) already by the source's end
  not_logging_.clear();  // nothing is received that a log would miss
  if (state_ != SourceState::kClosed && state_ != SourceState::kFailed) {
    state_ = SourceState::kStopped;
    state_text_ = (following_ ? "Stopped following " : "Disconnected from ") + name_;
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
  state_ = status.state;
  state_text_ = ToQString(status.text);
  if (status.state == SourceState::kConnected) was_connected_ = true;
  // Once the TNC has been reached, a retry needs no more than this: the line stays short enough
  // for the count and time beside it.
  if (status.state == SourceState::kRetrying && was_connected_) {
    state_text_ = QString("Connection lost, retrying in %1 s").arg(status.retry_seconds);
  }
  emit StatusChanged(StatusText());
  if (veskar1::Ended(status.state) && running_) {
    running_ = false;
    emit Ended();
  }
}

void LiveController::OnRecords(std::int64_t last) {
  // A new day's receiver log: the daily name depends only on the folder and the time, so it is
  // worked out here rather than read from the log the source's thread is writing.
  if (log_) AddFile(log_->PathFor(NowMs()));
  emit RecordsPublished(last);
  emit StatusChanged(StatusText());
}

void LiveController::OnLogging(const QString& text) {
  not_logging_ = text.startsWith("not logging") ? text : QString();
  emit StatusChanged(StatusText());
}

QString LiveController::StatusText() const {
  QString text = state_text_.isEmpty() ? "Connecting to " + name_ : state_text_;
  const std::int64_t count = store_.RecordCount();
  if (count > 0) {
    // The state's own text may end in a clause ("...; retrying in 3 s"): the count is set apart.
    const bool plain = state_ == SourceState::kConnected || state_ == SourceState::kStopped ||
                       state_ == SourceState::kConnecting;
    text += plain ? ", " : "; ";
    text += QString("%1 record%2").arg(count).arg(count == 1 ? "" : "s");
    const QString clock = ClockText(store_.Timestamp(count));
    if (!clock.isEmpty()) text += ", last " + clock;
  }
  if (!not_logging_.isEmpty()) text += "; " + Capitalised(not_logging_);
  return text;
}

}  // namespace veskar1::window
