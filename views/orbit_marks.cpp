// Shadow spans and passes for the chart's time axis.
#include "views/orbit_marks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace veskar1 {

namespace {

// Rounding first and then taking the remainder twice keeps the time of day within one day even
// before 1970: a time one second before midnight, -1, gives day - 1, the last second of the
// previous day.
constexpr int kSecondsPerHour = 3600, kSecondsPerMinute = 60;

// "hh:mm:ss" of t, rounded to the second.
std::string TimeOfDay(UnixSeconds t) {
  const auto seconds = static_cast<long long>(std::llround(t));
  const long long day = static_cast<long long>(kSecondsPerDay);
  const long long of_day = ((seconds % day) + day) % day;
  char text[16];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", of_day / kSecondsPerHour,
                of_day % kSecondsPerHour / kSecondsPerMinute, of_day % kSecondsPerMinute);
  return text;
}

std::string SpanText(const char* what, UnixSeconds from, UnixSeconds to) {
  return std::string(what) + " " + TimeOfDay(from) + "\u2013" + TimeOfDay(to) + " UTC";
}

// Two bisections over spans sorted by start. begin is the first span whose end reaches x0, and end
// is the first span after begin whose start lies past x1. For example, spans 0–10, 20–30 and 40–50
// with x0..x1 = 25..42 give [1, 3).
template <typename T, typename From, typename To>
std::pair<std::size_t, std::size_t> Visible(const std::vector<T>& spans, double x0, double x1,
                                            From from, To to) {
  // Neither kind overlaps itself, so the ends are in order as the starts are.
  const auto begin = std::partition_point(spans.begin(), spans.end(),
                                          [&](const T& s) { return to(s) < x0; });
  // Searching from begin keeps end at or after begin, so the range is never inverted.
  const auto end =
      std::partition_point(begin, spans.end(), [&](const T& s) { return from(s) <= x1; });
  return {static_cast<std::size_t>(begin - spans.begin()),
          static_cast<std::size_t>(end - spans.begin())};
}

// With x0 = x1 = x, the range holds only spans with from <= x <= to. Where one span ends exactly
// where the next begins, begin is the earlier one, and that is returned.
template <typename T, typename From, typename To>
std::optional<std::size_t> At(const std::vector<T>& spans, double x, From from, To to) {
  const auto [begin, end] = Visible(spans, x, x, from, to);
  if (begin == end) return std::nullopt;
  return begin;
}

// Accessors that let shadows and passes share one bisection; a pass counts from its AOS to its
// LOS.
const auto kShadowFrom = [](const ShadowSpan& s) { return s.from; };
const auto kShadowTo = [](const ShadowSpan& s) { return s.to; };
const auto kPassFrom = [](const PredictedPass& p) { return p.aos; };
const auto kPassTo = [](const PredictedPass& p) { return p.los; };

}  // namespace

// Walks the events in order, holding at most one open stay. A start or end the events lack is
// taken from the search's bounds, from..to.
std::vector<ShadowSpan> ShadowSpans(const std::vector<EclipseEvent>& events, UnixSeconds from,
                                    UnixSeconds to) {
  std::vector<ShadowSpan> spans;
  std::optional<ShadowSpan> open;  // the stay the events are in
  // An exit or a deeper entry without its entry: the stay began before `from`.
  const auto stay = [&]() -> ShadowSpan& {
    // A stay already under way at from starts at from and, until its exit is seen, ends at to.
    if (!open) open = ShadowSpan{from, to};
    return *open;
  };
  for (const EclipseEvent& e : events) {
    switch (e.kind) {
      case EclipseEvent::kPenumbraEntry:
        if (open) spans.push_back(*open);  // an exit missed: keep what was seen
        // A new entry opens a stay that lasts to `to` until its exit arrives.
        open = ShadowSpan{e.t, to};
        break;
      case EclipseEvent::kUmbraEntry:
        stay().umbra_from = e.t;
        break;
      case EclipseEvent::kUmbraExit: {
        ShadowSpan& s = stay();
        // An umbra exit without its entry means the umbra was already under way, so it starts with
        // the stay: at from for a stay opened by stay(), otherwise at the penumbra entry.
        if (!s.HasUmbra()) s.umbra_from = s.from;
        s.umbra_to = e.t;
        break;
      }
      case EclipseEvent::kPenumbraExit:
        // stay() comes first, so an exit with no entry still yields a stay from `from` to this
        // exit, and open is set for the push.
        stay().to = e.t;
        spans.push_back(*open);
        open.reset();
        break;
    }
  }
  if (open) {
    // x == x is false only for NaN, so an umbra entered but not left before the search's end is
    // given `to` as its exit.
    if (open->HasUmbra() && !(open->umbra_to == open->umbra_to)) open->umbra_to = to;
    spans.push_back(*open);
  }
  return spans;
}

OrbitMarks ComputeOrbitMarks(const OrbitInputs& inputs, UnixSeconds from, UnixSeconds to) {
  OrbitMarks marks;
  marks.from = from;
  marks.to = to;
  // An empty or reversed span, or a NaN bound, which fails the comparison, yields marks with no
  // shadows and no passes.
  if (!(to > from)) return marks;
  marks.shadows = ShadowSpans(EclipseEvents(inputs.history, from, to), from, to);
  // Passes need the station's place; an unlocated station leaves passes empty.
  if (inputs.station.located) {
    marks.passes = PredictPasses(inputs.history, inputs.station.place,
                                 inputs.station.min_elevation_deg, from, to);
  }
  return marks;
}

std::pair<UnixSeconds, UnixSeconds> MarksSpanFor(double first, double last) {
  // The margin is the larger of the fixed least margin and a share of the span. With 86400 s and
  // 0.05, records over 10 days get 86400 s on either side, and records over 100 days get 432000 s.
  const double margin = std::max(kMarksMarginSeconds, (last - first) * kMarksMarginShare);
  return {first - margin, last + margin};
}

bool MarksCover(UnixSeconds from, UnixSeconds to, double first, double last) {
  // The chart shows a margin of a fiftieth of the span around the records; half the margin
  // computed is more than that.
  const double needed = 0.5 * std::max(kMarksMarginSeconds, (last - first) * kMarksMarginShare);
  // Asking for only half the margin lets live records run past last by that much before new marks
  // are needed. For example, records over 10 days need marks reaching 43200 s beyond each end.
  return from <= first - needed && to >= last + needed;
}

std::pair<std::size_t, std::size_t> VisibleShadows(const std::vector<ShadowSpan>& spans,
                                                   double x0, double x1) {
  return Visible(spans, x0, x1, kShadowFrom, kShadowTo);
}

std::pair<std::size_t, std::size_t> VisiblePasses(const std::vector<PredictedPass>& passes,
                                                  double x0, double x1) {
  return Visible(passes, x0, x1, kPassFrom, kPassTo);
}

std::optional<std::size_t> ShadowAt(const std::vector<ShadowSpan>& spans, double x) {
  return At(spans, x, kShadowFrom, kShadowTo);
}

std::optional<std::size_t> PassAt(const std::vector<PredictedPass>& passes, double x) {
  return At(passes, x, kPassFrom, kPassTo);
}

// A stay that reached the umbra is described by the umbra's times alone, not by its penumbra
// edges.
std::string ShadowText(const ShadowSpan& span) {
  return span.HasUmbra() ? SpanText("eclipse", span.umbra_from, span.umbra_to)
                         : SpanText("penumbra", span.from, span.to);
}

std::string PassText(const PredictedPass& pass, const std::string& decimal_point) {
  // Tenths by integers: the C library's formatting would follow the process's locale.
  const long long tenths = std::llround(pass.max_elevation_deg * 10);
  const long long whole = std::llabs(tenths) / 10;
  const std::string number = (tenths < 0 ? "-" : "") + std::to_string(whole) + decimal_point +
                             std::to_string(std::llabs(tenths) % 10);
  return SpanText("pass", pass.aos, pass.los) + ", max " + number + "\u00b0";
}

}  // namespace veskar1
