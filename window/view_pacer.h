// The views brought up to the session's announcements at the pace views/redraw_pacing.h sets:
// that rule's steady clock and timers. Every view follows one Refresh, in the order connected.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>

#include "views/redraw_pacing.h"

namespace veskar1::window {

class RecordSession;

// What a refresh brings the views up to.
struct ViewUpdate {
  std::int64_t count = 0;  // records 1..count of generation are shown now
  quint64 generation = 0;
  bool fresh = false;  // a generation not shown before: every view starts again
  bool whole = false;  // as after a load: the chart is drawn whole with the values that lead
  bool live = false;   // a live session's records: the views follow the newest
};

class ViewPacer : public QObject {
  Q_OBJECT

 public:
  explicit ViewPacer(const RecordSession& session, QObject* parent = nullptr);

  // Brings the views up to the records published at once, the chart drawn whole with the values
  // that lead after a load (tests and tools that append records to the session themselves).
  void RefreshAfterLoad() { RefreshNow(true); }
  // Brings the views up at once if they lag behind the last announcement (a load's end).
  void CatchUp();
  // Records 1..ShownCount() are shown.
  std::int64_t ShownCount() const { return rule_.ShownCount(); }

  // Whether the chart takes in new records with this refresh (see RedrawPacing::ChartDrawsNow).
  bool ChartDrawsNow(const ViewUpdate& update) const;
  // The chart has taken in the records announced.
  void ChartDrawn();
  // After a refresh: the chart, holding records 1..charted of update.count, gets its turn later.
  void ScheduleChart(const ViewUpdate& update, std::int64_t charted);

 signals:
  // The views follow the records announced, each in turn.
  void Refresh(const ViewUpdate& update);
  // Live: the chart's turn has come to draw the records it lacks.
  void ChartTurn();

 private:
  void OnPublished(qint64 count, quint64 generation);
  void RefreshNow(bool whole);
  std::int64_t Now() const { return clock_.elapsed(); }

  const RecordSession& session_;
  RedrawPacing rule_;
  QElapsedTimer clock_;
  QTimer refresh_timer_;  // a refresh waiting for its turn
  QTimer chart_timer_;    // live: the chart's turn
};

}  // namespace veskar1::window
