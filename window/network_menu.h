// The window's side of the network: File > Share Frames with SatNOGS DB (a checked item kept in
// the per-user settings) shares a live session's frames as they arrive and, checked with logs
// open, offers to share theirs; File > Download from SatNOGS DB... fetches the network's frames
// of a time range into a frame dump and opens it. The work runs on threads of the core's network
// classes; news reaches the window's thread as queued calls.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "decoder/kiss_deframer.h"
#include "network/live_sharer.h"
#include "network/outbox.h"
#include "settings/settings.h"

class QAction;
class QMenu;
class QProgressDialog;

namespace veskar1::window {

class Form1;

class NetworkMenu : public QObject {
  Q_OBJECT

 public:
  // Adds the two items to file_menu before `before`.
  NetworkMenu(Form1& form, QMenu* file_menu, QAction* before);
  ~NetworkMenu() override;  // sending stops; what waits stays in the outbox

  void SetSettings(const Settings& settings) { settings_ = settings; }

  // As the checked item: on starts sending (what earlier runs left first), off stops it.
  void SetSharing(bool on);
  bool Sharing() const { return sharer_ != nullptr; }
  // Queues the satellite's frames of the logs (on a worker thread) and sends them.
  void ShareLogs(const QStringList& paths);
  // Fetches the frames from..to into a frame dump in the user's data folder and opens it; the
  // progress dialog's Cancel stops it. Errors go to the status line.
  void Download(const QString& from, const QString& to);
  // "SatNOGS DB: shared N, waiting M", and the last failure.
  QString StatusText() const;

  // The question asked when sharing is checked with logs open (tests answer it).
  std::function<bool(const QString& question)> confirm;

 signals:
  void StatusChanged(const QString& text);
  // A download has ended: its dump opens (ok), or the status line says why not.
  void DownloadFinished(bool ok);
  // Logs queued by ShareLogs are in the outbox.
  void LogsQueued();

 private:
  // Live frames reach the sharer through this, so a source still running never calls into a
  // menu that has gone.
  struct FrameSink {
    std::mutex mutex;
    LiveSharer* sharer = nullptr;
  };

  void OnShareToggled(bool on);
  void AskDownload();
  void ShowStatus();
  void Fail(const QString& text);

  Form1& form_;
  Settings settings_;
  QAction* share_ = nullptr;
  QAction* download_ = nullptr;
  std::shared_ptr<FrameSink> sink_ = std::make_shared<FrameSink>();
  std::unique_ptr<Outbox> outbox_;
  std::unique_ptr<LiveSharer> sharer_;
  std::atomic<std::uint64_t> shared_{0}, rejected_{0};
  QString last_failure_;
  bool status_pending_ = false;
  std::thread queue_thread_;
  std::atomic<bool> queue_stop_{false};  // the logs' queueing ends (sharing off, or a failure)
  std::thread fetch_thread_;
  std::atomic<bool> fetch_stop_{false};
  QProgressDialog* progress_ = nullptr;
};

}  // namespace veskar1::window
