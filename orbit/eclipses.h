// When a satellite enters and leaves the Earth's shadow: the penumbra, where the Earth covers
// part of the Sun's disc, and the umbra, where it covers all of it.
#pragma once

#include <vector>

#include "orbit/element_files.h"

namespace veskar1 {

struct EclipseEvent {
  enum Kind { kPenumbraEntry, kUmbraEntry, kUmbraExit, kPenumbraExit };
  UnixSeconds t = 0;
  Kind kind = kPenumbraEntry;
};

// Events are found to within this, seconds.
inline constexpr double kEclipseTimeToleranceSeconds = 0.1;

// The shadow's edges crossed between from and to, in time order, each instant propagated from
// the history's set nearest it: SunlitFraction falling below 1 (penumbra entry) and reaching 0
// (umbra entry), rising above 0 (umbra exit) and reaching 1 again (penumbra exit). An eclipse in
// progress at `from` starts with its exits; one in progress at `to` ends with its entries. A stay
// in the penumbra or umbra shorter than a second may be missed.
std::vector<EclipseEvent> EclipseEvents(const ElementHistory& history, UnixSeconds from,
                                        UnixSeconds to);

}  // namespace veskar1
