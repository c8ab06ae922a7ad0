// The orbit's marks on the chart's time axis, free of Qt: the spans of the Earth's shadow (the
// penumbra, and the umbra inside it) and the passes predicted over the station. They are computed
// once for the records' whole time span with a margin (never per record), kept, and a view draws
// only those it shows, found by bisection; each has the text of its tool tip.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orbit/eclipses.h"
#include "orbit/pass_prediction.h"
#include "orbit/record_orbit.h"

namespace veskar1 {

// One stay in the Earth's shadow: the penumbra from entry to exit, and the umbra within it when
// the satellite went that deep. A stay already begun where the search began starts there, one
// not ended where it ended ends there.
struct ShadowSpan {
  UnixSeconds from = 0, to = 0;
  UnixSeconds umbra_from = std::numeric_limits<double>::quiet_NaN();
  UnixSeconds umbra_to = std::numeric_limits<double>::quiet_NaN();
  bool HasUmbra() const { return umbra_from == umbra_from; }  // not NaN
};

// The stays in the shadow that the events (EclipseEvents(history, from, to)) tell, in time order.
std::vector<ShadowSpan> ShadowSpans(const std::vector<EclipseEvent>& events, UnixSeconds from,
                                    UnixSeconds to);

// The marks of one time span, with the span they cover.
struct OrbitMarks {
  UnixSeconds from = 0, to = 0;
  std::vector<ShadowSpan> shadows;
  std::vector<PredictedPass> passes;  // above the station's minimum elevation; none unlocated
};

// The marks over from..to: the shadow's spans and, from a located station, the passes.
OrbitMarks ComputeOrbitMarks(const OrbitInputs& inputs, UnixSeconds from, UnixSeconds to);

// The least margin computed beyond the records' times on either side, and the share of their
// span it grows to: wider than the chart's own margin around the records, and enough for live
// reception to run on a while before the marks are computed again.
inline constexpr double kMarksMarginSeconds = 86400;
inline constexpr double kMarksMarginShare = 0.05;

// The span to compute the marks over for records timed first..last (seconds since 1970).
std::pair<UnixSeconds, UnixSeconds> MarksSpanFor(double first, double last);
// Whether marks computed over from..to cover records timed first..last and the chart's margin.
bool MarksCover(UnixSeconds from, UnixSeconds to, double first, double last);

// The indices [begin, end) of the spans (in time order, none overlapping another) that reach
// into x0..x1: two bisections.
std::pair<std::size_t, std::size_t> VisibleShadows(const std::vector<ShadowSpan>& spans,
                                                   double x0, double x1);
std::pair<std::size_t, std::size_t> VisiblePasses(const std::vector<PredictedPass>& passes,
                                                  double x0, double x1);
// The span or pass holding x, if any.
std::optional<std::size_t> ShadowAt(const std::vector<ShadowSpan>& spans, double x);
std::optional<std::size_t> PassAt(const std::vector<PredictedPass>& passes, double x);

// "eclipse 04:12:05–04:47:40 UTC" (the umbra's entry to exit), or for a stay in the penumbra
// alone "penumbra 04:10:00–04:12:30 UTC"; times to the nearest second.
std::string ShadowText(const ShadowSpan& span);
// "pass 09:33:49–09:45:11 UTC, max 48.7°" (AOS to LOS, the highest elevation).
std::string PassText(const PredictedPass& pass, const std::string& decimal_point = ".");

}  // namespace veskar1
