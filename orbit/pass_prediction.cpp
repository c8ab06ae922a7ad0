// The search steps through time by as much as the satellite cannot close in less: the angle, at
// the Earth's centre, between the station and the satellite must shrink to the edge of the
// station's visibility cone before a pass can start, and it turns no faster than the satellite's
// fastest angular rate plus the Earth's. Far from a pass the steps are long; near its edges they
// shrink to kMinStepSeconds, then AOS and LOS are found by regula falsi and TCA by golden section.
#include "orbit/pass_prediction.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "orbit/crossing.h"
#include "orbit/history_propagator.h"
#include "orbit/sun.h"

namespace veskar1 {
namespace {

constexpr double kMinStepSeconds = 1.0;
// Of the time the bound allows, the share taken: it leaves room for the orbit's radius changing
// the visibility cone, and for the perturbations SGP4 adds to the Keplerian ellipse.
constexpr double kStepSafety = 0.8;
// The cone is worked out for a spherical Earth through the station; the ellipsoid's normal leans
// from the radius by up to 0.2°.
constexpr double kConeMarginRad = 0.5 / kDegreesPerRadian;
// Never more than this share of an orbit in one step.
constexpr double kMaxStepPerPeriod = 0.25;
constexpr double kGoldenRatioConjugate = 0.6180339887498949;

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }

struct Sample {
  UnixSeconds t = 0;
  bool known = false;  // the propagator gave a state
  LookAngles look;
  double cone_margin_rad = 0;  // beyond the visibility cone > 0, inside < 0
  double speed_km_s = 0;       // in the Earth-fixed frame
  TemeState teme;
};

class PassSearch {
 public:
  PassSearch(const ElementHistory& history, const Geodetic& station, double min_elevation_deg)
      : propagator_(history),
        station_(station),
        frame_(station),
        site_(EarthFixedFromGeodetic(station)),
        site_radius_(Norm(site_)),
        min_elevation_(min_elevation_deg) {}

  Sample At(UnixSeconds t) {
    Sample s;
    s.t = t;
    const std::optional<TemeState> teme = propagator_.At(t);
    if (!teme) return s;
    s.known = true;
    s.teme = *teme;
    const StateVector fixed = EarthFixedFromTeme(*teme, t);
    s.look = frame_.Look(fixed);
    s.speed_km_s = Norm(fixed.v_km_s);
    const double r = Norm(fixed.r_km);
    const double angle =
        std::acos(std::clamp(Dot(fixed.r_km, site_) / (r * site_radius_), -1.0, 1.0));
    const double e = min_elevation_ / kDegreesPerRadian;
    const double cone = std::acos(std::clamp(site_radius_ * std::cos(e) / r, -1.0, 1.0)) - e;
    s.cone_margin_rad = angle - cone;
    return s;
  }

  bool Visible(const Sample& s) const { return s.known && s.look.elevation_deg >= min_elevation_; }

  // How far past s the search may step without jumping over a whole pass (over one edge it may:
  // the edge is then searched for). Two bounds, the longer taken: the cone's, and near it the
  // line of sight's, which turns no faster than the satellite's speed over its range.
  double Step(const Sample& s) const {
    const double max_step = kMaxStepPerPeriod * propagator_.PeriodSeconds();
    if (!s.known) return max_step;
    const double rate = propagator_.MaxAngularRate() + kEarthRotationRadPerSecond;
    const double cone_margin = std::abs(s.cone_margin_rad) - kConeMarginRad;
    const double cone_step = cone_margin > 0 && rate > 0 ? cone_margin / rate : 0.0;
    const double sight_rate = s.speed_km_s / std::max(s.look.range_km, 1.0);
    const double sight_margin = std::abs(s.look.elevation_deg - min_elevation_) / kDegreesPerRadian;
    const double sight_step = sight_rate > 0 ? sight_margin / sight_rate : max_step;
    return std::clamp(kStepSafety * std::max(cone_step, sight_step), kMinStepSeconds, max_step);
  }

  // The instant between a and b nearest the edge on b's side of it, to the tolerance (b may be
  // the earlier of the two).
  Sample Edge(const Sample& a, const Sample& b) {
    return FindCrossing(
        a, b, [this](const Sample& s) { return Elevation(s) - min_elevation_; },
        [this](UnixSeconds t) { return At(t); }, kPassTimeToleranceSeconds);
  }

  // The highest point between a and b by golden section (one maximum assumed between them).
  Sample Highest(UnixSeconds a, UnixSeconds b) {
    UnixSeconds x1 = b - kGoldenRatioConjugate * (b - a);
    UnixSeconds x2 = a + kGoldenRatioConjugate * (b - a);
    Sample s1 = At(x1), s2 = At(x2);
    while (b - a > kPassTimeToleranceSeconds) {
      if (Elevation(s1) >= Elevation(s2)) {
        b = x2;
        x2 = x1;
        s2 = s1;
        x1 = b - kGoldenRatioConjugate * (b - a);
        s1 = At(x1);
      } else {
        a = x1;
        x1 = x2;
        s1 = s2;
        x2 = a + kGoldenRatioConjugate * (b - a);
        s2 = At(x2);
      }
    }
    return Elevation(s1) >= Elevation(s2) ? s1 : s2;
  }

  static double Elevation(const Sample& s) { return s.known ? s.look.elevation_deg : -90.0; }

 private:
  HistoryPropagator propagator_;
  Geodetic station_;
  StationFrame frame_;
  Vec3 site_;
  double site_radius_;
  double min_elevation_;
};

}  // namespace

std::vector<PredictedPass> PredictPasses(const ElementHistory& history, const Geodetic& station,
                                         double min_elevation_deg, UnixSeconds from,
                                         UnixSeconds to) {
  std::vector<PredictedPass> passes;
  if (!(to > from) || history.Size() == 0) return passes;
  PassSearch search(history, station, min_elevation_deg);

  Sample previous = search.At(from);
  // While in a pass: its start, its last sample, and the samples either side of the highest.
  std::optional<Sample> aos;
  Sample highest, before_highest, after_highest, last;
  bool after_pending = false;  // no sample yet after the highest
  auto open = [&](const Sample& start) {
    aos = start;
    highest = before_highest = last = start;
    after_pending = true;
  };
  auto track = [&](const Sample& s) {
    if (after_pending) {
      after_highest = s;
      after_pending = false;
    }
    if (PassSearch::Elevation(s) > PassSearch::Elevation(highest)) {
      before_highest = last;
      highest = s;
      after_pending = true;
    }
    last = s;
  };
  auto close = [&](const Sample& end) {
    const Sample top = search.Highest(before_highest.t, after_pending ? end.t : after_highest.t);
    // The ends themselves may be the highest (a pass cut by the window).
    const Sample best = std::max({top, *aos, end}, [](const Sample& x, const Sample& y) {
      return PassSearch::Elevation(x) < PassSearch::Elevation(y);
    });
    PredictedPass pass;
    pass.aos = aos->t;
    pass.los = end.t;
    pass.tca = best.t;
    pass.max_elevation_deg = best.look.elevation_deg;
    pass.aos_azimuth_deg = aos->look.azimuth_deg;
    pass.los_azimuth_deg = end.look.azimuth_deg;
    pass.sunlit_at_tca = SunlitFraction(best.teme.r_km, SunPosition(best.t));
    passes.push_back(pass);
    aos.reset();
  };

  if (search.Visible(previous)) open(previous);  // already in progress at `from`
  while (previous.t < to) {
    const Sample current = search.At(std::min(to, previous.t + search.Step(previous)));
    const bool was = search.Visible(previous), is = search.Visible(current);
    if (!was && is) {
      open(search.Edge(previous, current));
      track(current);
    } else if (was && !is) {
      close(search.Edge(current, previous));  // the last visible instant
    } else if (is) {
      track(current);
    }
    previous = current;
  }
  if (aos) close(previous);  // still in progress at `to`
  return passes;
}

}  // namespace veskar1
