// The search steps through time by as much as the satellite cannot close in less: seen from the
// satellite, the angle between the Earth's centre and the Sun's must come within the sum of their
// apparent radii (the penumbra) or their difference (the umbra), and it turns no faster than the
// satellite's fastest angular rate about the Earth. Each change of state between two steps is
// then bisected, the penumbra's edge and the umbra's separately.
#include "orbit/eclipses.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "orbit/history_propagator.h"
#include "orbit/sun.h"

namespace veskar1 {
namespace {

constexpr double kMinStepSeconds = 1.0;
// Of the time the bound allows, the share taken: room for the orbit's radius changing the
// Earth's apparent size, and for the Sun's own motion.
constexpr double kStepSafety = 0.5;
constexpr double kMaxStepPerPeriod = 0.25;

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }

struct Sample {
  UnixSeconds t = 0;
  double fraction = 1;  // sunlit; 1 where the propagator gives no state
  // Radians to the nearer edge (penumbra's or umbra's); without a state, none near.
  double edge_margin = HUGE_VAL;
};

bool InPenumbra(const Sample& s) { return s.fraction < 1.0; }  // or deeper
bool InUmbra(const Sample& s) { return s.fraction <= 0.0; }

class EclipseSearch {
 public:
  explicit EclipseSearch(const ElementHistory& history) : propagator_(history) {}

  Sample At(UnixSeconds t) {
    Sample s;
    s.t = t;
    const std::optional<TemeState> teme = propagator_.At(t);
    if (!teme) return s;
    const Vec3& r = teme->r_km;
    const Vec3 sun = SunPosition(t);
    s.fraction = SunlitFraction(r, sun);
    // The same geometry SunlitFraction works with.
    const Vec3 to_sun = {sun[0] - r[0], sun[1] - r[1], sun[2] - r[2]};
    const double sun_distance = Norm(to_sun), earth_distance = Norm(r);
    if (earth_distance <= kWgs84EquatorialRadiusKm) return s;  // inside the Earth
    const double sun_radius = std::asin(kSunRadiusKm / sun_distance);
    const double earth_radius = std::asin(kWgs84EquatorialRadiusKm / earth_distance);
    const double separation =
        std::acos(std::clamp(-Dot(r, to_sun) / (earth_distance * sun_distance), -1.0, 1.0));
    s.edge_margin = std::min(std::abs(separation - (earth_radius + sun_radius)),
                             std::abs(separation - (earth_radius - sun_radius)));
    return s;
  }

  double Step(const Sample& s) const {
    const double max_step = kMaxStepPerPeriod * propagator_.PeriodSeconds();
    const double rate = propagator_.MaxAngularRate();
    if (rate <= 0) return max_step;
    return std::clamp(kStepSafety * s.edge_margin / rate, kMinStepSeconds, max_step);
  }

  // The first instant after a where `inside` differs from its value at a, to the tolerance
  // (one crossing assumed between a and b).
  UnixSeconds Crossing(Sample a, Sample b, bool (*inside)(const Sample&)) {
    const bool at_a = inside(a);
    while (b.t - a.t > kEclipseTimeToleranceSeconds) {
      const Sample mid = At(0.5 * (a.t + b.t));
      (inside(mid) == at_a ? a : b) = mid;
    }
    return b.t;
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
          {search.Crossing(previous, current, InPenumbra), EclipseEvent::kPenumbraEntry});
      if (umbra_changed) {
        events.push_back({search.Crossing(previous, current, InUmbra), EclipseEvent::kUmbraEntry});
      }
    } else if (umbra_changed && InUmbra(current)) {
      events.push_back({search.Crossing(previous, current, InUmbra), EclipseEvent::kUmbraEntry});
    } else if (umbra_changed) {  // leaving the umbra (perhaps straight into full sun)
      events.push_back({search.Crossing(previous, current, InUmbra), EclipseEvent::kUmbraExit});
      if (penumbra_changed) {
        events.push_back(
            {search.Crossing(previous, current, InPenumbra), EclipseEvent::kPenumbraExit});
      }
    } else if (penumbra_changed) {
      events.push_back(
          {search.Crossing(previous, current, InPenumbra), EclipseEvent::kPenumbraExit});
    }
    previous = current;
  }
  return events;
}

}  // namespace veskar1
