// The live activities' indicators beside the status line: each a small label that shows one
// activity's state (see activity_state.h), plain when fine, amber while retrying or behind, red
// when failed or stopped, its whole text and last failure on hover. The strip holds them side by
// side and fits them in the room it is given.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <vector>

#include "window/activity_state.h"

namespace veskar1::window {

class ActivityIndicator : public QLabel {
  Q_OBJECT

 public:
  ActivityIndicator(const QString& object_name, QWidget* parent);
  void SetState(const ActivityState& state);
  const ActivityState& State() const { return state_; }
  // The pixels its whole text, or its short one, takes.
  int WidthFor(bool brief) const;
  // Shows the whole text or the short one, cut to width when even that is too wide.
  void ShowIn(bool brief, int width);

 signals:
  void Changed();

 private:
  ActivityState state_;
};

class ActivityStrip : public QWidget {
  Q_OBJECT

 public:
  explicit ActivityStrip(QWidget* parent);
  // A new indicator, at the strip's right end.
  ActivityIndicator* Add(const QString& object_name);
  // Lays the shown indicators out in at most max_width pixels of the given height: their whole
  // texts when all fit, else their short ones, cut evenly as a last resort. The width used (0
  // when none is shown).
  int FitIn(int max_width, int height);

 signals:
  // An indicator's state has changed: its owner lays the strip out again.
  void Changed();

 private:
  std::vector<ActivityIndicator*> indicators_;
};

}  // namespace veskar1::window
