// The search steps through time by as much as the satellite cannot close in less: seen from the
// satellite, the angle between the Earth's centre and the Sun's must come within the sum of their
// apparent radii (the penumbra) or their difference (the umbra), and it turns no faster than the
// satellite's fastest angular rate about the Earth. Each change of state between two steps is
// then found by regula falsi, the penumbra's edge and the umbra's separately.
#include "orbit/eclipses.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "orbit/crossing.h"
#include "orbit/history_propagator.h"
#include "orbit/sun.h"

namespace veskar1 {
namespace {

constexpr double kMinStepSeconds = 1.0;
// Of the time the bound allows, the share taken: room for the orbit's radius changing the
// Earth's apparent size, and for the Sun's own motion. A step may land past an edge (the crossing
// is then searched for); it must not pass two.
constexpr double kStepSafety = 0.9;
constexpr double kMaxStepPerPeriod = 0.25;

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }

struct Sample {
  UnixSeconds t = 0;
  // Radians by which the satellite is outside the penumbra's and the umbra's edges (negative
  // inside): the angle between the Earth's and the Sun's centres less the sum, and the
  // difference, of their apparent radii. Without a state, far outside.
  double penumbra = HUGE_VAL;
  double umbra = HUGE_VAL;
};

bool InPenumbra(const Sample& s) { return s.penumbra < 0; }  // or deeper
bool InUmbra(const Sample& s) { return s.umbra < 0; }

class EclipseSearch {
 public:
  explicit EclipseSearch(const ElementHistory& history) : propagator_(history) {}

  // The same geometry SunlitFraction works with.
  Sample At(UnixSeconds t) {
    Sample s;
    s.t = t;
    const std::optional<TemeState> teme = propagator_.At(t);
    if (!teme) return s;
    const Vec3& r = teme->r_km;
    const Vec3 sun = SunPosition(t);
    const Vec3 to_sun = {sun[0] - r[0], sun[1] - r[1], sun[2] - r[2]};
    const double sun_distance = Norm(to_sun), earth_distance = Norm(r);
    if (earth_distance <= kWgs84EquatorialRadiusKm) {  // inside the Earth: no light
      s.penumbra = s.umbra = -1.0;
      return s;
    }
    const double sun_radius = std::asin(kSunRadiusKm / sun_distance);
    const double earth_radius = std::asin(kWgs84EquatorialRadiusKm / earth_distance);
    const double separation =
        std::acos(std::clamp(-Dot(r, to_sun) / (earth_distance * sun_distance), -1.0, 1.0));
    s.penumbra = separation - (earth_radius + sun_radius);
    s.umbra = separation - (earth_radius - sun_radius);
    return s;
  }

  double Step(const Sample& s) const {
    const double max_step = kMaxStepPerPeriod * propagator_.PeriodSeconds();
    const double rate = propagator_.MaxAngularRate();
    if (rate <= 0) return max_step;
    const double margin = std::min(std::abs(s.penumbra), std::abs(s.umbra));
    return std::clamp(kStepSafety * margin / rate, kMinStepSeconds, max_step);
  }

  // The first instant after a on the other side of the edge `edge` measures, to the tolerance.
  UnixSeconds Crossing(const Sample& a, const Sample& b, double Sample::*edge) {
    return FindCrossing(
               a, b, [edge](const Sample& s) { return s.*edge; },
               [this](UnixSeconds t) { return At(t); }, kEclipseTimeToleranceSeconds)
        .t;
  }

 private:
  HistoryPropagator propagator_;
};

}  // namespace

std::vector<EclipseEvent> EclipseEvents(const ElementHistory& history, UnixSeconds from,
                                        UnixSeconds to) {
  std::vector<EclipseEvent> events;
  if (!(to > from) || history.Size() == 0) return events;
  EclipseSearch search(history);
  Sample previous = search.At(from);
  while (previous.t < to) {
    const Sample current = search.At(std::min(to, previous.t + search.Step(previous)));
    const bool penumbra_changed = InPenumbra(previous) != InPenumbra(current);
    const bool umbra_changed = InUmbra(previous) != InUmbra(current);
    if (InPenumbra(current) && penumbra_changed) {  // entering (perhaps straight into the umbra)
      events.push_back(
          {search.Crossing(previous, current, &Sample::penumbra), EclipseEvent::kPenumbraEntry});
      if (umbra_changed) {
        events.push_back(
            {search.Crossing(previous, current, &Sample::umbra), EclipseEvent::kUmbraEntry});
      }
    } else if (umbra_changed && InUmbra(current)) {
      events.push_back(
          {search.Crossing(previous, current, &Sample::umbra), EclipseEvent::kUmbraEntry});
    } else if (umbra_changed) {  // leaving the umbra (perhaps straight into full sun)
      events.push_back(
          {search.Crossing(previous, current, &Sample::umbra), EclipseEvent::kUmbraExit});
      if (penumbra_changed) {
        events.push_back(
            {search.Crossing(previous, current, &Sample::penumbra), EclipseEvent::kPenumbraExit});
      }
    } else if (penumbra_changed) {
      events.push_back(
          {search.Crossing(previous, current, &Sample::penumbra), EclipseEvent::kPenumbraExit});
    }
    previous = current;
  }
  return events;
}

}  // namespace veskar1
