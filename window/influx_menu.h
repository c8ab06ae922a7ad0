// File ▸ Send to InfluxDB: while checked, the records of the session (those loaded, then those
// that arrive) become InfluxDB points in the outbox, a slice at a time so the window stays
// responsive, and a thread of the core's sends them (network/live_influx.h). Unchecked, the
// sending stops and what waits stays in the outbox for the next time.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "settings/settings.h"

class QAction;
class QMenu;
class QTimer;

namespace veskar1 {
class LiveInfluxSender;
}

namespace veskar1::window {

class RecordSession;

class InfluxMenu : public QObject {
  Q_OBJECT

 public:
  // Records turned into points per slice of the window's event loop.
  static constexpr std::int64_t kRecordsPerSlice = 20000;

  InfluxMenu(RecordSession& session, QMenu* file_menu, QAction* before, QObject* parent);
  ~InfluxMenu() override;

  void SetSettings(const Settings& settings) { settings_ = settings; }
  // As the checked item.
  void SetSending(bool on);
  bool Sending() const { return sender_ != nullptr; }
  // Records whose points are in the outbox.
  std::int64_t RecordsQueued() const;

 signals:
  void StatusChanged(const QString& text);

 private:
  void Start();
  void TakeRecords();
  void NotSending(const QString& why);

  RecordSession& session_;
  Settings settings_;
  QAction* item_ = nullptr;
  QTimer* slices_ = nullptr;
  std::unique_ptr<LiveInfluxSender> sender_;
  quint64 generation_ = 0;
};

}  // namespace veskar1::window
