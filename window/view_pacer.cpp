// The Qt side of the redraw pacing: a steady clock, two single-shot timers and the session's
// announcements.
#include "window/view_pacer.h"

#include "window/record_session.h"

namespace veskar1::window {

ViewPacer::ViewPacer(const RecordSession& session, QObject* parent)
    : QObject(parent), session_(session) {
  clock_.start();
  refresh_timer_.setSingleShot(true);
  chart_timer_.setSingleShot(true);
  connect(&refresh_timer_, &QTimer::timeout, this, [this] { RefreshNow(false); });
  connect(&chart_timer_, &QTimer::timeout, this, &ViewPacer::ChartTurn);
  connect(&session_, &RecordSession::RecordsPublished, this, &ViewPacer::OnPublished);
}

// The pacing rule decides from the announcement and the clock: refresh at once, start the
// single-shot wait, or do nothing; starting the timer again replaces any wait already pending.
void ViewPacer::OnPublished(qint64 count, quint64 generation) {
  const RedrawPacing::Step step = rule_.Announced(count, generation, Now());
  if (step.action == RedrawPacing::Action::kNow) {
    RefreshNow(false);
  } else if (step.action == RedrawPacing::Action::kLater) {
    refresh_timer_.start(static_cast<int>(step.wait_ms));
  }
}

void ViewPacer::CatchUp() {
  // Refreshes only when the rule finds the published count or generation ahead of what was last
  // refreshed.
  if (rule_.Behind(session_.Published(), session_.Generation())) RefreshNow(false);
}

void ViewPacer::RefreshNow(bool whole) {
  // A refresh waiting on the timer would only repeat this one, so it is dropped.
  refresh_timer_.stop();
  ViewUpdate update;
  update.count = session_.Published();
  update.generation = session_.Generation();
  update.fresh = rule_.Fresh(update.generation);
  update.whole = whole;
  update.live = session_.Live().has_session;
  // The rule is told of this refresh before the views receive it.
  rule_.Refreshed(update.count, update.generation, Now());
  emit Refresh(update);
}

bool ViewPacer::ChartDrawsNow(const ViewUpdate& update) const {
  return rule_.ChartDrawsNow(update.live, update.fresh, Now());
}

void ViewPacer::ChartDrawn() {
  // The chart has caught up, so a pending turn is no longer needed.
  chart_timer_.stop();
  rule_.ChartDrawn(Now());
}

void ViewPacer::ScheduleChart(const ViewUpdate& update, std::int64_t charted) {
  // A whole refresh schedules no later chart turn.
  if (update.whole) return;
  if (const auto wait = rule_.ChartTurn(update.live, charted, update.count, Now())) {
    chart_timer_.start(static_cast<int>(*wait));
  }
}

}  // namespace veskar1::window
