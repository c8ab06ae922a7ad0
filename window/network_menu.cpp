// The window's network commands over the core's live sharer and network jobs.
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
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <vector>

#include "network/sharer.h"
#include "network/sids.h"
#include "settings/station.h"
#include "settings/user_folders.h"
#include "window/live_choice.h"
#include "window/qt_convert.h"
#include "window/record_session.h"
#include "window/user_dialogs.h"

namespace veskar1::window {

namespace {

// The per-user setting that remembers whether Share Frames is checked. The constructor reads it,
// and each toggle writes it before anything else happens, so a failed start still keeps the wish
// for the next run.
constexpr char kShareKey[] = "network/share";
// ShowStatus emits at most one status line per 250 ms, so a burst of share answers yields at most
// four updates a second.
constexpr int kStatusIntervalMs = 250;
constexpr int kActivityIntervalMs = 1000;  // the indicator's counts and its retry countdown

// An event that carries an HTTP status is named by it: status 503 gives "HTTP 503". A zero status
// falls back to the event's own reason text.
QString Describe(const ShareEvent& event) {
  if (event.status != 0) return "HTTP " + QString::number(event.status);
  return ToQString(event.reason);
}

// What an exception out of starting a job says.
QString Why(const std::exception_ptr& thrown) {
  // Rethrowing is the way to read what an exception_ptr holds. A std::exception gives its what()
  // text and anything else gives a fixed phrase, so every caller gets a message to put on the
  // status line.
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

NetworkMenu::NetworkMenu(RecordSession& session, QWidget* window, QMenu* file_menu,
                         QAction* before)
    : QObject(window), session_(session), window_(window) {
  // The actions are children of this menu object, so they go with it. The three inserts and the
  // separator all go before `before`, so the items appear in the order share, download, fetch
  // elements, then the separator.
  share_ = new QAction("&Share Frames with SatNOGS DB", this);
  share_->setObjectName("MenuFileShare");
  share_->setCheckable(true);
  download_ = new QAction("&Download from SatNOGS DB…", this);
  download_->setObjectName("MenuFileDownload");
  file_menu->insertAction(before, share_);
  file_menu->insertAction(before, download_);
  fetch_elements_ = new QAction("Fetc&h Elements from SatNOGS DB", this);
  fetch_elements_->setObjectName("MenuFileFetchElements");
  file_menu->insertAction(before, fetch_elements_);
  file_menu->insertSeparator(before);
  confirm = [this](const QString& question) {
    // This is the default answer path, a Yes/No box over the window. Because `confirm` is public,
    // tests replace it.
    return QMessageBox::question(window_, "Share Frames", question) == QMessageBox::Yes;
  };
  // Live frames: the source's thread hands each one to the sharer while sharing is on.
  session_.SetFrameObserver([sink = sink_](Bytes frame, std::string_view timestamp) {
    // The observer holds its own shared_ptr to the sink, so the sink lives as long as the session
    // keeps the observer, even after the menu is gone. The same mutex guards SetSharing and
    // StartSharing when they swap the pointer, so a frame is not handed to a sharer after it has
    // been cleared.
    std::lock_guard lock(sink->mutex);
    if (sink->sharer != nullptr) sink->sharer->OnFrame(frame, timestamp);
  });
  connect(share_, &QAction::toggled, this, &NetworkMenu::OnShareToggled);
  connect(download_, &QAction::triggered, this, &NetworkMenu::AskDownload);
  connect(fetch_elements_, &QAction::triggered, this, &NetworkMenu::FetchElements);
  // The timer runs only while a sharer exists. Each tick re-emits ActivityChanged, which refreshes
  // the indicator's counts and the retry countdown once a second.
  activity_timer_ = new QTimer(this);
  activity_timer_->setInterval(kActivityIntervalMs);
  connect(activity_timer_, &QTimer::timeout, this, &NetworkMenu::ActivityChanged);
  // Remembered per user; turned on once the settings are in, after the window is built.
  if (LiveSettings()->value(kShareKey, false).toBool()) {
    // A zero-delay single shot defers the check until the event loop runs. By then the settings
    // have been supplied. Checking the item fires OnShareToggled through the toggled signal.
    QTimer::singleShot(0, this, [this] { share_->setChecked(true); });
  }
}

NetworkMenu::~NetworkMenu() {
  // Every job hears its stop before any is waited for.
  if (fetch_job_ != nullptr) fetch_job_->Stop();
  if (element_job_ != nullptr) element_job_->Stop();
  if (queue_job_ != nullptr) queue_job_->Stop();
  fetch_job_.reset();
  element_job_.reset();
  SetSharing(false);
}

void NetworkMenu::OnShareToggled(bool on) {
  LiveSettings()->setValue(kShareKey, on);
  SetSharing(on);
  // Open logs are offered only when the sharer actually started and no live session is running. A
  // live session's frames already flow through the sink.
  if (!on || !Sharing() || session_.Live().has_session) return;
  const QStringList logs = session_.Files();
  if (!logs.isEmpty() &&
      confirm(QString("Share the frames of the %1 open with SatNOGS DB?")
                  .arg(logs.size() == 1 ? "log" : QString::number(logs.size()) + " logs"))) {
    ShareLogs(logs);
  }
}

void NetworkMenu::SetSharing(bool on) {
  wanted_ = on;
  // Each call clears the previous reason and trouble, so a new attempt starts without an earlier
  // attempt's verdict.
  not_sharing_.clear();
  trouble_ = SharingFacts::Trouble::kNone;
  if (on) {
    // An existing sharer is kept. If StartSharing fails, it leaves sharer_ null through
    // NotSharing, and the timer then stays off.
    if (sharer_ == nullptr) StartSharing();
    if (Sharing()) activity_timer_->start();
    emit ActivityChanged();
    return;
  }
  activity_timer_->stop();
  {
    // The sink is emptied before the sharer is destroyed, so the source's thread stops handing it
    // frames before it goes.
    std::lock_guard lock(sink_->mutex);
    sink_->sharer = nullptr;
  }
  // The logs' queueing and the sending both hear their stop before either is waited for.
  if (queue_job_ != nullptr) queue_job_->Stop();
  if (sharer_ != nullptr) sharer_->Stop();
  queue_job_.reset();
  sharer_.reset();  // what waits stays
  emit ActivityChanged();
}

void NetworkMenu::NotSharing(const QString& why) {
  // SetSharing(false) clears wanted_, so the value is saved and restored here. The indicator can
  // then report sharing that was asked for but is not running.
  const bool wanted = wanted_;
  SetSharing(false);
  wanted_ = wanted;
  not_sharing_ = why;
  // The wish stays in the user's settings: sharing starts again once it can.
  const QSignalBlocker quiet(share_);
  share_->setChecked(false);
  Fail("Not sharing: " + why);
  emit ActivityChanged();
}

void NetworkMenu::StartSharing() {
  // A station that fails the check stops the start before anything touches the disk.
  const StationCheck check = CheckStation(settings_, StationUse::kShare);
  if (!check.ok()) return NotSharing(ToQString(check.error));
  const std::filesystem::path folder = UserDataFolder();
  // The error_code overload does not throw. A folder that cannot be created is left to show up
  // when the outbox is opened.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  try {
    // The sharer opens the outbox on its own thread.
    sharer_ = std::make_unique<LiveSharer>(folder / kOutboxFileName, check.station, ShareTiming{},
                                           SharerCallbacks(check.station.sids_url));
    sharer_->Start();
  } catch (...) {
    // Any exception from construction or Start leaves no sharer, and its message becomes the
    // reason sharing is not on.
    sharer_.reset();
    return NotSharing(Why(std::current_exception()));
  }
  {
    std::lock_guard lock(sink_->mutex);
    // The sharer is published to the sink only after it has started successfully.
    sink_->sharer = sharer_.get();
  }
  ShowStatus();
}

LiveSharer::Callbacks NetworkMenu::SharerCallbacks(const std::string& sids_url) {
  LiveSharer::Callbacks callbacks;
  // Both callbacks run on the sharer's threads. Each captures plain values by copy and hops to
  // this object's thread with a queued call, so the menu's members are touched only on the
  // window's thread.
  callbacks.event = [this, sids_url](const ShareEvent& event) {
    QString text = Describe(event);
    if (event.kind == ShareEvent::Kind::kHalted) {
      text = "sending stopped: " + ToQString(AddressFaultText(event.status, sids_url)) +
             "; the frames keep waiting";
    }
    QMetaObject::invokeMethod(
        this, [this, kind = event.kind, text, wait = event.wait] { OnShareEvent(kind, text, wait); },
        Qt::QueuedConnection);
  };
  callbacks.problem = [this](const std::string& problem) {
    QMetaObject::invokeMethod(
        this, [this, text = ToQString(problem)] { OnProblem(text); }, Qt::QueuedConnection);
  };
  return callbacks;
}

void NetworkMenu::OnShareEvent(ShareEvent::Kind kind, const QString& text,
                               std::chrono::milliseconds wait) {
  using Trouble = SharingFacts::Trouble;
  // A shared or refused frame ends a retrying spell but leaves a halt in place. An answer from the
  // server clears both the failure and the trouble. Retrying stores the deadline that the
  // countdown reads.
  switch (kind) {
    case ShareEvent::Kind::kShared:
      if (trouble_ == Trouble::kRetrying) trouble_ = Trouble::kNone;
      break;
    case ShareEvent::Kind::kRejected:
      last_failure_ = "last frame refused (" + text + ")";
      if (trouble_ == Trouble::kRetrying) trouble_ = Trouble::kNone;
      break;
    case ShareEvent::Kind::kRetrying:
      last_failure_ = "last failure: " + text;
      trouble_ = Trouble::kRetrying;
      trouble_text_ = text;
      // A wait of 5000 ms makes the indicator count down from 5.
      retry_at_ = std::chrono::steady_clock::now() + wait;
      break;
    case ShareEvent::Kind::kAnswering:
      last_failure_.clear();
      trouble_ = Trouble::kNone;
      break;
    case ShareEvent::Kind::kHalted:
      last_failure_ = text;
      trouble_ = Trouble::kHalted;
      break;
  }
  ShowStatus();
  emit ActivityChanged();
}

void NetworkMenu::OnProblem(const QString& text) {
  // An outbox that could not be opened shares nothing: sharing is not on.
  if (sharer_ != nullptr && sharer_->OpenFailed()) return NotSharing(text);
  Fail(text);
  emit ActivityChanged();
}

ActivityState NetworkMenu::Activity() const {
  SharingFacts facts;
  facts.wanted = wanted_;
  facts.not_sharing = not_sharing_.toStdString();
  if (sharer_ != nullptr) {
    facts.tally = sharer_->Tally();
    facts.trouble = trouble_;
    // Outbox trouble is shown only when the sending itself has none, so a retry or halt takes
    // precedence.
    if (trouble_ == SharingFacts::Trouble::kNone && sharer_->OutboxFailing()) {
      facts.trouble = SharingFacts::Trouble::kOutbox;
    }
    // While retrying, the indicator shows the current trouble text; otherwise it shows the last
    // failure recorded.
    facts.failure = (trouble_ == SharingFacts::Trouble::kRetrying ? trouble_text_ : last_failure_)
                        .toStdString();
    if (trouble_ == SharingFacts::Trouble::kRetrying) {
      // The remaining time is rounded up: 2.3 s left shows 3. Once past the deadline the value is
      // negative and is clamped to 0.
      const auto left = retry_at_ - std::chrono::steady_clock::now();
      facts.retry_seconds = static_cast<int>(
          std::max<std::int64_t>(0, (std::chrono::ceil<std::chrono::seconds>(left)).count()));
    }
  }
  return SharingActivity(facts);
}

void NetworkMenu::ShareLogs(const QStringList& paths) {
  if (!Sharing()) return;
  if (queue_job_ != nullptr) return Fail("Logs are being queued for sharing already");
  std::vector<std::filesystem::path> files;
  for (const QString& p : paths) files.push_back(ToPath(p));
  LiveSharer* sharer = sharer_.get();  // outlives the job: the job is destroyed first
  // A fresh number per job lets OnLogsQueued ignore news from a job that has since been stopped
  // and replaced.
  const std::uint64_t job = ++jobs_started_;
  LogQueueJob::Callbacks callbacks;
  callbacks.batch = [sharer](const QueueCounts& counts) { sharer->NoteQueued(counts.queued); };
  callbacks.done = [this, sharer, job](const LogQueueRun& run) {
    // Waking the sharer lets it send the newly queued frames straight away. The job id travels
    // with the queued call so stale news can be dropped.
    sharer->Wake();
    QMetaObject::invokeMethod(
        this, [this, job, error = ToQString(run.error)] { OnLogsQueued(job, error); },
        Qt::QueuedConnection);
  };
  try {
    queue_job_ = std::make_unique<LogQueueJob>(UserDataFolder() / kOutboxFileName,
                                               std::move(files), std::move(callbacks));
    queue_job_id_ = job;
  } catch (...) {
    // If the job cannot be built, queue_job_ stays null and the id is not recorded, so a new
    // ShareLogs may try again.
    Fail("Logs not queued for sharing: " + Why(std::current_exception()));
  }
}

void NetworkMenu::OnLogsQueued(std::uint64_t job, const QString& error) {
  // SetSharing(false) resets queue_job_, so news from a job it stopped finds a null pointer here
  // and is dropped.
  if (job != queue_job_id_ || queue_job_ == nullptr) return;  // stopped and gone already
  queue_job_.reset();  // its thread has told its end: the wait is over at once
  if (!error.isEmpty()) Fail(error);
  ShowStatus();
  emit LogsQueued();
}

QString NetworkMenu::StatusText() const {
  if (sharer_ == nullptr) return "SatNOGS DB: not sharing";
  // The outbox's counts as the sharer's threads last saw them: this thread never waits on the
  // database.
  const OutboxTally tally = sharer_->Tally();
  QString text = "SatNOGS DB: ";
  // A negative waiting count means the sharer has not yet opened the outbox.
  if (tally.waiting < 0) {
    text += "opening the outbox";
  } else {
    text += "shared " + QString::number(tally.shared) + ", waiting " +
            QString::number(tally.waiting);
    if (tally.rejected > 0) text += ", refused " + QString::number(tally.rejected);
  }
  if (!last_failure_.isEmpty()) text += "; " + last_failure_;
  return text;
}

void NetworkMenu::ShowStatus() {
  // Coalesced: a run of answers updates the line at most every kStatusIntervalMs.
  if (status_pending_) return;
  // The first call arms the timer, and later calls within the interval are absorbed. The text is
  // built when the timer fires, so it reflects the latest counts.
  status_pending_ = true;
  QTimer::singleShot(kStatusIntervalMs, this, [this] {
    status_pending_ = false;
    emit StatusChanged(StatusText());
  });
}

void NetworkMenu::Fail(const QString& text) {
  // Keeping the text in last_failure_ makes later StatusText lines repeat it after the counts.
  last_failure_ = text;
  emit StatusChanged(text);
}

void NetworkMenu::AskDownload() {
  QDialog dialog(window_);
  dialog.setWindowTitle("Download from SatNOGS DB");
  KeepTitleWhole(&dialog);
  auto* layout = new QFormLayout(&dialog);
  // The range defaults to yesterday through today, both as UTC dates in ISO form.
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
  // A second request while one runs is dropped silently, without a DownloadFinished.
  if (fetch_job_ != nullptr) return;  // one download at a time
  const std::string range_error = FetchRangeError(from.toStdString(), to.toStdString());
  if (!range_error.empty()) {
    Fail(ToQString(range_error));
    emit DownloadFinished(false);
    return;
  }
  const StationCheck check = CheckStation(settings_, StationUse::kFetch);
  // The token comes from the environment variable named by kTokenVariable or from the configured
  // token file. A download needs one, unlike an element fetch.
  const TokenResult token = ReadApiToken(std::getenv(std::string(kTokenVariable).c_str()),
                                         settings_.token_file);
  if (!check.ok() || !token.ok()) {
    Fail("Not downloaded: " + ToQString(!check.ok() ? check.error : token.error));
    emit DownloadFinished(false);
    return;
  }
  FetchJob::Request request{check.station, token.token, from.toStdString(), to.toStdString(),
                            {}, FetchLimits{}};
  // The dump is named after the requested range and placed in a satnogs subfolder of the user data
  // folder. That path is what OpenFiles later receives.
  request.dump = UserDataFolder() / "satnogs" / SatnogsDumpName(request.from, request.to);
  const QString dump = FromPath(request.dump);
  const std::uint64_t job = ++jobs_started_;
  try {
    fetch_job_ = std::make_unique<FetchJob>(
        std::move(request), [this, job, dump](const FetchResult& result) {
          // This runs on the job's thread. A stopped job reports "Download cancelled" whatever its
          // error, so Cancel always shows as a failure.
          const QString error = ToQString(result.stopped ? "Download cancelled" : result.error);
          QMetaObject::invokeMethod(
              this, [this, job, error, dump] { OnDownloaded(job, error, dump); },
              Qt::QueuedConnection);
        });
    fetch_job_id_ = job;
  } catch (...) {
    Fail("Not downloaded: " + Why(std::current_exception()));
    emit DownloadFinished(false);
    return;
  }
  // A range of 0 to 0 makes the dialog a busy indicator, and a minimum duration of 0 shows it at
  // once.
  progress_ = new QProgressDialog("Downloading frames from SatNOGS DB…", "Cancel", 0, 0, window_);
  progress_->setObjectName("DownloadProgress");
  progress_->setMinimumDuration(0);
  connect(progress_, &QProgressDialog::canceled, this, [this] {
    if (fetch_job_ != nullptr) fetch_job_->Stop();
  });
  progress_->show();
}

void NetworkMenu::OnDownloaded(std::uint64_t job, const QString& error, const QString& dump) {
  // The id check drops news from an earlier job whose result was still queued.
  if (job != fetch_job_id_ || fetch_job_ == nullptr) return;
  fetch_job_.reset();  // its thread has told its end: the wait is over at once
  // deleteLater removes the dialog through the event loop. Clearing the pointer lets the next
  // download create its own dialog.
  progress_->deleteLater();
  progress_ = nullptr;
  if (!error.isEmpty()) {
    Fail(error);
    emit DownloadFinished(false);
    return;
  }
  emit OpenFiles({dump});
  emit DownloadFinished(true);
}

void NetworkMenu::FetchElements() {
  if (element_job_ != nullptr) return;  // one fetch at a time
  const StationCheck check = CheckStation(settings_, StationUse::kFetch);
  if (!check.ok()) {
    Fail("Elements not fetched: " + ToQString(check.error));
    emit ElementsFetched(false, 0);
    return;
  }
  if (element_history_.empty()) {
    Fail("Elements not fetched: no user data folder for the element history");
    emit ElementsFetched(false, 0);
    return;
  }
  // The list may be asked for without a token; a token that is named must be usable.
  const char* variable = std::getenv(std::string(kTokenVariable).c_str());
  std::string token;
  if ((variable != nullptr && variable[0] != '\0') ||
      (settings_.token_file && !settings_.token_file->empty())) {
    const TokenResult read = ReadApiToken(variable, settings_.token_file);
    if (!read.ok()) {
      Fail("Elements not fetched: " + ToQString(read.error));
      emit ElementsFetched(false, 0);
      return;
    }
    token = read.token;
  }
  const std::uint64_t job = ++jobs_started_;
  try {
    element_job_ = std::make_unique<ElementFetchJob>(
        ElementFetchJob::Request{check.station, token, element_history_, {}},
        [this, job](const ElementFetchResult& result) {
          QMetaObject::invokeMethod(
              this, [this, job, result] { OnElementsFetched(job, result); },
              Qt::QueuedConnection);
        });
    element_job_id_ = job;
  } catch (...) {
    Fail("Elements not fetched: " + Why(std::current_exception()));
    emit ElementsFetched(false, 0);
    return;
  }
  emit StatusChanged("Fetching element sets from SatNOGS DB…");
}

void NetworkMenu::OnElementsFetched(std::uint64_t job, const ElementFetchResult& result) {
  // The check works as for downloads: only the current job's result is taken, and stale results
  // are dropped.
  if (job != element_job_id_ || element_job_ == nullptr) return;
  element_job_.reset();  // its thread has told its end
  if (!result.ok()) {
    Fail("Elements not fetched: " + ToQString(result.stopped ? "stopped" : result.error));
    emit ElementsFetched(false, 0);
    return;
  }
  QString text = QString("SatNOGS DB: %1 element sets, %2 added, %3 already held")
                     .arg(result.entries)
                     .arg(result.added)
                     .arg(result.held);
  if (result.skipped > 0) text += QString(", %1 skipped").arg(result.skipped);
  emit StatusChanged(text);
  // The fetch counts as ok when at least one entry was not skipped. With 5 entries and 5 skipped
  // it reports false, even though nothing failed outright.
  emit ElementsFetched(result.entries > result.skipped, result.added);
}

}  // namespace veskar1::window
