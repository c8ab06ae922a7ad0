// The window's live source: a TNC over TCP or a serial port with its daily receiver log, or a
// followed log. The source runs on its own thread and appends to the window's store; its news
// (records published, state, logging) reach the window's thread as queued calls, and this object
// turns them into the window's status text and "records 1..N are published".
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "decoder/record_store.h"
#include "sources/live_source.h"
#include "sources/receiver_log.h"
#include "sources/source_factory.h"
#include "sources/source_status.h"
#include "window/live_choice.h"

namespace veskar1::window {

// Why choice cannot be connected to (a malformed host:port, a speed the port does not offer), or
// empty when it can.
QString TncChoiceError(const TncChoice& choice);

// "14:03:12 UTC" from a record's timestamp text "YYYY-MM-DD HH:MM:SS.mmm UTC" (a leading command
// byte or blanks allowed); empty for any other text.
QString ClockText(std::string_view timestamp);

class LiveController : public QObject {
  Q_OBJECT

 public:
  explicit LiveController(RecordStore& store, QObject* parent = nullptr);
  // Stops the source: its thread ends and the receiver log is closed before the store goes.
  ~LiveController() override;

  // conf.ini's LOG_PATH as written: the folder of the daily receiver logs (it must exist). Empty:
  // the per-user data folder's "logs", made when missing.
  void SetLogPath(std::string log_path) { log_path_ = std::move(log_path); }
  // The folder the next session's receiver log goes to.
  std::filesystem::path LogFolder() const;

  // Start a session appending to the store, which must not be appended to by anything else
  // meanwhile. A running source must have been stopped. A choice with a TncChoiceError starts
  // nothing and the status says why.
  void Connect(const TncChoice& choice);
  void Follow(const std::filesystem::path& path);
  // Ends the source and waits for its thread, which a source ends within milliseconds in every
  // state (a name lookup is left behind, a first read of a big file stops between two pieces);
  // the receiver log is closed. Then tells the last records and the state. Does nothing without a
  // running source.
  void Stop();
  // Told of every frame a session's source receives, on the source's thread (SourceCallbacks::
  // frames); applies to sessions started afterwards.
  void SetFrameObserver(std::function<void(Bytes, std::string_view)> observer) {
    frame_observer_ = std::move(observer);
  }
  // A source runs: started and neither stopped nor ended by itself.
  bool Running() const { return running_; }
  // The store holds a session's records (from Connect or Follow until Forget): the view follows
  // them as they come.
  bool HasSession() const { return has_session_; }
  void Forget();
  // "localhost:8001", "/dev/ttyUSB0" or the followed file.
  const QString& SourceName() const { return name_; }
  // The files of the session, which exports are named after (the last) and never replace: the
  // receiver log's day files, or the followed file.
  const std::vector<std::filesystem::path>& Files() const { return files_; }
  // "Connected to localhost:8001, 12 records, last 14:03:12 UTC", or "Connection lost,
  // retrying in 3 s; 12 records, ...", with "; Not logging: ..." while the receiver log cannot
  // be written.
  QString StatusText() const;
  // "not logging: <reason>" while the receiver log cannot be written, else empty.
  QString NotLogging() const;
  // The source's state as data: its state, cause and error, the receiver log's problem.
  const SourceStatus& Status() const { return status_; }

 signals:
  // Records 1..count of the store are published.
  void RecordsPublished(qint64 count);
  // The status text has changed (a new state, new records, the logging).
  void StatusChanged(const QString& text);
  // Files() has grown (a new day file of the receiver log).
  void FilesChanged();
  // The source has ended, by itself or through Stop.
  void Ended();

 private:
  // Starts the session the choice names, or tells why there is none.
  void Start(const SourceChoice& choice, std::unique_ptr<ReceiverLog> log);
  SourceCallbacks Callbacks();
  // Runs fn on this object's thread if the session it belongs to is still the current one.
  void Post(std::function<void()> fn);
  void OnStatus(const SourceStatus& status);
  void OnRecords(std::int64_t last);
  void OnLogging(const LogStatus& log);
  void AddFile(const std::filesystem::path& path);

  RecordStore& store_;
  std::string log_path_;
  std::unique_ptr<LiveSession> live_;  // the source, its thread and its receiver log
  std::uint64_t session_ = 0;          // news of an earlier session is dropped
  bool running_ = false;
  bool has_session_ = false;
  QString name_;
  SourceStatus status_;  // the latest news of the source, the receiver log's with it
  std::vector<std::filesystem::path> files_;
  std::function<void(Bytes, std::string_view)> frame_observer_;
};

}  // namespace veskar1::window
