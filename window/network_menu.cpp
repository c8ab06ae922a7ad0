// The window's network commands over the core's outbox, sender and fetcher.
#include "window/network_menu.h"

#include <QAction>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "loading/log_files.h"
#include "network/satnogs_fetch.h"
#include "network/sharer.h"
#include "network/sids.h"
#include "settings/station.h"
#include "settings/user_folders.h"
#include "window/form1.h"
#include "window/live_choice.h"
#include "window/qt_convert.h"

namespace veskar1::window {

namespace {

constexpr char kShareKey[] = "network/share";
constexpr int kStatusIntervalMs = 250;
constexpr std::size_t kQueueBatch = 4096;

QString Describe(const ShareEvent& event) {
  if (event.status != 0) return "HTTP " + QString::number(event.status);
  return ToQString(event.reason);
}

}  // namespace

NetworkMenu::NetworkMenu(Form1& form, QMenu* file_menu, QAction* before)
    : QObject(&form), form_(form) {
  share_ = new QAction("&Share Frames with SatNOGS DB", this);
  share_->setObjectName("MenuFileShare");
  share_->setCheckable(true);
  download_ = new QAction("&Download from SatNOGS DB…", this);
  download_->setObjectName("MenuFileDownload");
  file_menu->insertAction(before, share_);
  file_menu->insertAction(before, download_);
  file_menu->insertSeparator(before);
  confirm = [this](const QString& question) {
    return QMessageBox::question(&form_, "Share Frames", question) == QMessageBox::Yes;
  };
  // Live frames: the source's thread hands each one to the sharer while sharing is on.
  form_.Live().SetFrameObserver([sink = sink_](Bytes frame, std::string_view timestamp) {
    std::lock_guard lock(sink->mutex);
    if (sink->sharer != nullptr) sink->sharer->OnFrame(frame, timestamp);
  });
  connect(share_, &QAction::toggled, this, &NetworkMenu::OnShareToggled);
  connect(download_, &QAction::triggered, this, &NetworkMenu::AskDownload);
  connect(this, &NetworkMenu::StatusChanged, &form_, &Form1::SetStatus);
  // Remembered per user; turned on once the settings are in, after the window is built.
  if (LiveSettings()->value(kShareKey, false).toBool()) {
    QTimer::singleShot(0, this, [this] { share_->setChecked(true); });
  }
}

NetworkMenu::~NetworkMenu() {
  fetch_stop_ = true;
  if (fetch_thread_.joinable()) fetch_thread_.join();
  if (queue_thread_.joinable()) queue_thread_.join();
  SetSharing(false);
}

void NetworkMenu::OnShareToggled(bool on) {
  LiveSettings()->setValue(kShareKey, on);
  SetSharing(on);
  if (!on || !Sharing() || form_.Live().HasSession()) return;
  const QStringList logs = form_.Session().Files();
  if (!logs.isEmpty() &&
      confirm(QString("Share the frames of the %1 open with SatNOGS DB?")
                  .arg(logs.size() == 1 ? "log" : QString::number(logs.size()) + " logs"))) {
    ShareLogs(logs);
  }
}

void NetworkMenu::SetSharing(bool on) {
  if (!on) {
    {
      std::lock_guard lock(sink_->mutex);
      sink_->sharer = nullptr;
    }
    // The sending ends first, which also cuts short any wait for another program's lock, so
    // the logs' queueing ends promptly too.
    queue_stop_ = true;
    if (sharer_ != nullptr) sharer_->Stop();
    if (queue_thread_.joinable()) queue_thread_.join();
    sharer_.reset();  // what waits stays
    outbox_.reset();
    return;
  }
  if (sharer_ != nullptr) return;
  const StationCheck check = CheckStation(settings_, StationUse::kShare);
  if (!check.ok()) return Fail("Not sharing: " + ToQString(check.error));
  const std::filesystem::path folder = UserDataFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string error;
  outbox_ = Outbox::Open(folder / kOutboxFileName, error);
  if (!outbox_) return Fail("Not sharing: " + ToQString(error));
  LiveSharer::Callbacks callbacks;
  callbacks.event = [this, url = check.station.sids_url](const ShareEvent& event) {
    QString text = Describe(event);
    if (event.kind == ShareEvent::Kind::kHalted) {
      text = "sending stopped: " + ToQString(AddressFaultText(event.status, url)) +
             "; the frames keep waiting";
    }
    QMetaObject::invokeMethod(
        this,
        [this, kind = event.kind, text] {
          switch (kind) {
            case ShareEvent::Kind::kShared:
              ++shared_;
              break;
            case ShareEvent::Kind::kRejected:
              ++rejected_;
              last_failure_ = "last frame refused (" + text + ")";
              break;
            case ShareEvent::Kind::kRetrying:
              last_failure_ = "last failure: " + text;
              break;
            case ShareEvent::Kind::kAnswering:
              last_failure_.clear();
              break;
            case ShareEvent::Kind::kHalted:
              last_failure_ = text;
              break;
          }
          ShowStatus();
        },
        Qt::QueuedConnection);
  };
  callbacks.problem = [this](const std::string& problem) {
    QMetaObject::invokeMethod(
        this, [this, text = ToQString(problem)] { Fail(text); }, Qt::QueuedConnection);
  };
  sharer_ = std::make_unique<LiveSharer>(*outbox_, check.station, ShareTiming{}, callbacks);
  sharer_->Start();
  {
    std::lock_guard lock(sink_->mutex);
    sink_->sharer = sharer_.get();
  }
  ShowStatus();
}

void NetworkMenu::ShareLogs(const QStringList& paths) {
  if (!Sharing()) return;
  if (queue_thread_.joinable()) queue_thread_.join();
  std::vector<std::filesystem::path> files;
  for (const QString& p : paths) files.push_back(ToPath(p));
  queue_stop_ = false;
  queue_thread_ = std::thread([this, files] {
    QueueCounts counts;
    std::string error;
    // A failure ends the queueing: the next batches would fail alike.
    auto queue = [&](std::vector<SharedFrame>& batch) {
      if (!batch.empty() && !queue_stop_ && !outbox_->Queue(batch, counts, error)) {
        queue_stop_ = true;
      }
      batch.clear();
    };
    for (const auto& file : files) {
      std::vector<SharedFrame> batch;
      const FrameVisit visit = VisitLogFrames(
          file,
          [&](Bytes frame, std::string_view stamp) {
            SharedFrame shared;
            if (JudgeFrame(frame, stamp, shared) != ShareVerdict::kShare) return;
            batch.push_back(std::move(shared));
            if (batch.size() >= kQueueBatch) queue(batch);
          },
          &queue_stop_);
      queue(batch);
      if (!visit.ok() && error.empty()) error = visit.error;
    }
    sharer_->Wake();
    QMetaObject::invokeMethod(
        this,
        [this, error = ToQString(error)] {
          if (!error.isEmpty()) Fail(error);
          ShowStatus();
          emit LogsQueued();
        },
        Qt::QueuedConnection);
  });
}

QString NetworkMenu::StatusText() const {
  QString text = "SatNOGS DB: shared " + QString::number(shared_.load());
  // The count as the sharer's threads last saw it: this thread never waits on the database.
  if (outbox_ != nullptr) text += ", waiting " + QString::number(outbox_->LastWaitingCount());
  if (rejected_ > 0) text += ", refused " + QString::number(rejected_.load());
  if (!last_failure_.isEmpty()) text += "; " + last_failure_;
  return text;
}

void NetworkMenu::ShowStatus() {
  // Coalesced: a run of answers updates the line at most every kStatusIntervalMs.
  if (status_pending_) return;
  status_pending_ = true;
  QTimer::singleShot(kStatusIntervalMs, this, [this] {
    status_pending_ = false;
    emit StatusChanged(StatusText());
  });
}

void NetworkMenu::Fail(const QString& text) {
  last_failure_ = text;
  emit StatusChanged(text);
}

void NetworkMenu::AskDownload() {
  QDialog dialog(&form_);
  dialog.setWindowTitle("Download from SatNOGS DB");
  auto* layout = new QFormLayout(&dialog);
  const QDate today = QDateTime::currentDateTimeUtc().date();
  auto* from = new QLineEdit(today.addDays(-1).toString(Qt::ISODate), &dialog);
  auto* to = new QLineEdit(today.toString(Qt::ISODate), &dialog);
  from->setObjectName("DownloadFrom");
  to->setObjectName("DownloadTo");
  layout->addRow("From (UTC):", from);
  layout->addRow("To (UTC):", to);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return;
  Download(from->text().trimmed(), to->text().trimmed());
}

void NetworkMenu::Download(const QString& from, const QString& to) {
  if (fetch_thread_.joinable()) return;  // one download at a time
  const std::string range_error = FetchRangeError(from.toStdString(), to.toStdString());
  if (!range_error.empty()) {
    Fail(ToQString(range_error));
    emit DownloadFinished(false);
    return;
  }
  const StationCheck check = CheckStation(settings_, StationUse::kFetch);
  const TokenResult token = ReadApiToken(std::getenv(std::string(kTokenVariable).c_str()),
                                         settings_.token_file);
  if (!check.ok() || !token.ok()) {
    Fail("Not downloaded: " + ToQString(!check.ok() ? check.error : token.error));
    emit DownloadFinished(false);
    return;
  }
  progress_ = new QProgressDialog("Downloading frames from SatNOGS DB…", "Cancel", 0, 0, &form_);
  progress_->setObjectName("DownloadProgress");
  progress_->setMinimumDuration(0);
  connect(progress_, &QProgressDialog::canceled, this, [this] { fetch_stop_ = true; });
  progress_->show();
  fetch_stop_ = false;
  fetch_thread_ = std::thread([this, station = check.station, token = token.token,
                               from = from.toStdString(), to = to.toStdString()] {
    const std::filesystem::path folder = UserDataFolder() / "satnogs";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path dump = folder / SatnogsDumpName(from, to);
    std::string error;
    try {  // nothing may escape the thread
      const FetchResult result =
          FetchSatnogsToDump(station, token, from, to, dump, FetchLimits{}, &fetch_stop_);
      error = result.stopped ? "Download cancelled" : result.error;
    } catch (const std::bad_alloc&) {
      error = "Download failed: out of memory";
    }
    QMetaObject::invokeMethod(
        this,
        [this, error = ToQString(error), dump = FromPath(dump)] {
          fetch_thread_.join();
          progress_->deleteLater();
          progress_ = nullptr;
          if (!error.isEmpty()) {
            Fail(error);
            emit DownloadFinished(false);
            return;
          }
          form_.LoadFiles({dump});
          emit DownloadFinished(true);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace veskar1::window
