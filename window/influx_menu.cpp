/*
 * Connects the File menu's checkable InfluxDB item to a LiveInfluxSender that is fed from the
 * RecordSession. Checking the item runs Start, which checks the station and InfluxDB settings,
 * opens the outbox in the user data folder and builds the sender. A zero-interval timer then calls
 * TakeRecords over and over, handing over at most kRecordsPerSlice records each time, until the
 * sender has done every published record. RecordsPublished restarts the timer, or rebuilds the
 * sender when the session's generation has changed. Any failure unchecks the item without
 * re-entering SetSending and reports the reason through StatusChanged.
 */
#include "window/influx_menu.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "network/live_influx.h"
#include "settings/station.h"
#include "settings/user_folders.h"
#include "window/qt_convert.h"
#include "window/record_session.h"

namespace veskar1::window {

InfluxMenu::InfluxMenu(RecordSession& session, QMenu* file_menu, QAction* before,
                       QObject* parent)
    : QObject(parent), session_(session) {
  item_ = new QAction("Send to I&nfluxDB", this);
  item_->setObjectName("MenuFileInflux");
  item_->setCheckable(true);
  file_menu->insertAction(before, item_);
  slices_ = new QTimer(this);
  // With an interval of 0 the timer fires each time the event loop has no other events waiting, so
  // each slice runs between the user's events.
  slices_->setInterval(0);
  connect(slices_, &QTimer::timeout, this, &InfluxMenu::TakeRecords);
  connect(item_, &QAction::toggled, this, &InfluxMenu::SetSending);
  connect(&session_, &RecordSession::RecordsPublished, this, [this](qint64, quint64 generation) {
    // While nothing is being sent, published records are not looked at.
    if (sender_ == nullptr) return;
    // Records cleared or loaded anew: the points start again from the first record.
    if (generation != generation_) {
      sender_.reset();
      Start();
      return;
    }
    // Same generation: slicing resumes, and TakeRecords stops the timer once the sender has caught
    // up.
    slices_->start();
  });
}

// The sender is destroyed here, before QObject's destructor deletes the timer and the action,
// which are this object's children.
InfluxMenu::~InfluxMenu() { sender_.reset(); }

std::int64_t InfluxMenu::RecordsQueued() const { return sender_ ? sender_->Done() : 0; }

void InfluxMenu::SetSending(bool on) {
  // Toggling to the state already held does nothing, so calling SetSending(true) while sending
  // keeps the running sender.
  if (on == Sending()) return;
  if (!on) {
    slices_->stop();
    sender_.reset();  // what waits stays
    emit StatusChanged("InfluxDB: not sending");
    return;
  }
  Start();
}

void InfluxMenu::NotSending(const QString& why) {
  // The blocker keeps toggled from reaching SetSending while the item is unchecked.
  const QSignalBlocker quiet(item_);
  item_->setChecked(false);
  emit StatusChanged("Not sending to InfluxDB: " + why);
}

void InfluxMenu::Start() {
  const StationCheck station = CheckStation(settings_, StationUse::kInflux);
  if (!station.ok()) return NotSending(ToQString(station.error));
  // std::getenv returns null when the variable is unset, and CheckInflux receives that pointer as
  // it is.
  const InfluxCheck influx = CheckInflux(settings_, std::getenv(kInfluxTokenVariable.data()));
  if (!influx.ok()) return NotSending(ToQString(influx.error));
  const std::filesystem::path folder = UserDataFolder();
  std::error_code ec;
  // This overload does not throw, so a folder that cannot be made does not throw out of Start.
  std::filesystem::create_directories(folder, ec);
  std::string error;
  auto outbox = InfluxOutbox::Open(folder / kInfluxOutboxFileName, error);
  if (!outbox) return NotSending(ToQString(error));
  // The sender's callbacks can run on its own thread, so the text is queued to reach StatusChanged
  // on this object's thread.
  const auto report = [this](const QString& text) {
    QMetaObject::invokeMethod(
        this, [this, text] { emit StatusChanged(text); }, Qt::QueuedConnection);
  };
  sender_ = std::make_unique<LiveInfluxSender>(
      session_.Records(), PointSeries{station.station.norad_id, station.station.callsign},
      LimitSet{}, std::move(outbox), influx.target, ShareTiming{},
      [report](const InfluxEvent& event) {
        // Written events are always reported with their point count; other events are reported
        // only when they carry a message.
        if (event.kind == InfluxEvent::Kind::kWritten) {
          report(QString("InfluxDB: %1 points written").arg(event.points));
        } else if (!event.message.empty()) {
          report("InfluxDB: " + ToQString(event.message));
        }
      },
      [report](const std::string& problem) { report("InfluxDB: " + ToQString(problem)); });
  // RecordsPublished compares its generation with this one to tell when the records were cleared
  // or loaded anew.
  generation_ = session_.Generation();
  slices_->start();
}

void InfluxMenu::TakeRecords() {
  // The timer can still fire after sending has stopped; it stops itself here.
  if (sender_ == nullptr) return slices_->stop();
  const std::int64_t published = session_.Published();
  std::string error;
  // On failure the sender is dropped and the item is unchecked with the sender's error.
  if (!sender_->OnRecords(published, error, kRecordsPerSlice)) {
    slices_->stop();
    sender_.reset();
    return NotSending(ToQString(error));
  }
  // For example, with 50000 published records and full slices of 20000, Done reaches 20000, then
  // 40000, then 50000, and only the third timeout stops the timer.
  if (sender_->Done() >= published) slices_->stop();
}

}  // namespace veskar1::window
