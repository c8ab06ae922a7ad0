// A satellite's position at any time from its history of element sets: each instant from the set
// whose epoch is nearest, the propagator set up again only when that set changes. Shared by the
// searches that step through time (passes, eclipses).
#pragma once

#include <optional>

#include "orbit/element_files.h"
#include "orbit/sgp4.h"

namespace veskar1 {

class HistoryPropagator {
 public:
  explicit HistoryPropagator(const ElementHistory& history) : history_(history) {}

  // The TEME state at t; nothing when the history is empty or the propagator fails there.
  std::optional<TemeState> At(UnixSeconds t);
  // Bounds taken from the set last used (At first): the orbital period, seconds, and the
  // fastest the direction from the Earth's centre to the satellite can turn, radians per second
  // (at perigee of the Keplerian ellipse).
  double PeriodSeconds() const { return period_s_; }
  double MaxAngularRate() const { return max_rate_; }

 private:
  const ElementHistory& history_;
  const ElementSet* set_ = nullptr;
  std::optional<Sgp4> sgp4_;
  double period_s_ = kSecondsPerDay;
  double max_rate_ = 0;
};

}  // namespace veskar1
