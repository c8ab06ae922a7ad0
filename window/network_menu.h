// The window's side of the network: File > Share Frames with SatNOGS DB (a checked item kept in
// the per-user settings) shares a live session's frames as they arrive and, checked with logs
// open, offers to share theirs; File > Download from SatNOGS DB... fetches the network's frames
// of a time range into a frame dump and opens it. The work runs on threads that the core's network
// objects own (the live sharer, which opens and closes its own outbox connection; a job queueing
// logs; a download job): the window's thread never touches the database or the network, stops a
// job before it waits for its thread, and hears the news as queued calls.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>

#include "network/background_jobs.h"
#include "network/live_sharer.h"
#include "settings/settings.h"
#include "window/activity_state.h"

class QAction;
class QMenu;
class QProgressDialog;
class QTimer;
class QWidget;

namespace veskar1::window {

class RecordSession;

class NetworkMenu : public QObject {
  Q_OBJECT

 public:
  // Adds the two items to file_menu before `before`; the session's live frames are shared and
  // its files offered; window is the parent of the menu's dialogs and of the menu itself.
  NetworkMenu(RecordSession& session, QWidget* window, QMenu* file_menu, QAction* before);
  // Every job is stopped, then waited for (each ends within about half a second); what waits
  // stays in the outbox.
  ~NetworkMenu() override;

  void SetSettings(const Settings& settings) { settings_ = settings; }

  // As the checked item: on starts sending (what earlier runs left first), off stops it. When
  // sending cannot start (no station, an outbox that cannot be opened) the item is unticked and
  // Activity() says why.
  void SetSharing(bool on);
  bool Sharing() const { return sharer_ != nullptr; }
  // Queues the satellite's frames of the logs (on a job's thread) and sends them.
  void ShareLogs(const QStringList& paths);
  bool QueueingLogs() const { return queue_job_ != nullptr; }
  // Fetches the frames from..to into a frame dump in the user's data folder and opens it; the
  // progress dialog's Cancel stops it. Errors go to the status line.
  void Download(const QString& from, const QString& to);
  // Fetches the satellite's newest element sets into the element history (history_file) on a
  // job's thread; ElementsFetched tells the end, the status line what was added or why not.
  void FetchElements();
  void SetElementHistory(std::filesystem::path history_file) {
    element_history_ = std::move(history_file);
  }
  bool FetchingElements() const { return element_job_ != nullptr; }
  // "SatNOGS DB: shared N, waiting M" as the outbox holds them, and the last failure.
  QString StatusText() const;
  // Sharing's indicator: the outbox's counts, the sending's trouble, or why it does not run.
  ActivityState Activity() const;

  // The question asked when sharing is checked with logs open (tests answer it).
  std::function<bool(const QString& question)> confirm;

 signals:
  void StatusChanged(const QString& text);
  // A download's dump is to be opened as a log.
  void OpenFiles(const QStringList& paths);
  // A download has ended: its dump opens (ok), or the status line says why not.
  void DownloadFinished(bool ok);
  // A fetch of element sets has ended; added: the sets it added to the history.
  void ElementsFetched(bool ok, qulonglong added);
  // Logs queued by ShareLogs are in the outbox.
  void LogsQueued();
  // Activity() may have changed: a share's news, a second gone while sharing.
  void ActivityChanged();

 private:
  // Live frames reach the sharer through this, so a source still running never calls into a
  // menu that has gone. Its mutex is held only while a frame is put in the sharer's memory
  // queue: never across a commit or any other wait on the outbox.
  struct FrameSink {
    std::mutex mutex;
    LiveSharer* sharer = nullptr;
  };

  void OnShareToggled(bool on);
  void StartSharing();
  LiveSharer::Callbacks SharerCallbacks(const std::string& sids_url);
  void OnShareEvent(ShareEvent::Kind kind, const QString& text, std::chrono::milliseconds wait);
  void OnProblem(const QString& text);
  // Sharing was asked for and cannot run: the item unticked, the indicator says why.
  void NotSharing(const QString& why);
  void OnLogsQueued(std::uint64_t job, const QString& error);
  void AskDownload();
  void OnDownloaded(std::uint64_t job, const QString& error, const QString& dump);
  void OnElementsFetched(std::uint64_t job, const ElementFetchResult& result);
  void ShowStatus();
  void Fail(const QString& text);

  RecordSession& session_;
  QWidget* window_;
  Settings settings_;
  QAction* share_ = nullptr;
  QAction* download_ = nullptr;
  QAction* fetch_elements_ = nullptr;
  std::shared_ptr<FrameSink> sink_ = std::make_shared<FrameSink>();
  std::unique_ptr<LiveSharer> sharer_;
  QString last_failure_;
  bool wanted_ = false;  // sharing was asked for
  QString not_sharing_;  // why sharing that was asked for does not run
  SharingFacts::Trouble trouble_ = SharingFacts::Trouble::kNone;  // the sending's, not the outbox's
  QString trouble_text_;                                  // "HTTP 500"
  std::chrono::steady_clock::time_point retry_at_;        // kRetrying: the next try
  QTimer* activity_timer_ = nullptr;  // the indicator's counts and countdown while sharing
  bool status_pending_ = false;
  // Each job is told apart from those before it, whose news may still be on its way.
  std::uint64_t jobs_started_ = 0;
  std::uint64_t queue_job_id_ = 0;
  std::unique_ptr<LogQueueJob> queue_job_;  // destroyed before the sharer it tells
  std::uint64_t fetch_job_id_ = 0;
  std::unique_ptr<FetchJob> fetch_job_;
  std::uint64_t element_job_id_ = 0;
  std::unique_ptr<ElementFetchJob> element_job_;
  std::filesystem::path element_history_;
  QProgressDialog* progress_ = nullptr;
};

}  // namespace veskar1::window
