// Where a continuous quantity changes sign between two samples, by regula falsi with the
// Illinois change (the end kept twice has its value halved), so that a nearly straight crossing
// takes two or three evaluations instead of bisection's many.
#pragma once

#include <algorithm>
#include <cmath>

namespace veskar1 {

// a and b are samples (with a member t) on the two sides of the crossing, in either time order;
// value(sample) is the quantity, its sign (>= 0 or < 0) the side; at(t) takes a sample. Returns
// the sample on b's side nearest the crossing, no further from it than tolerance.
template <class Sample, class Value, class At>
Sample FindCrossing(Sample a, Sample b, Value value, At at, double tolerance) {
  const bool b_side = value(b) >= 0;
  double va = value(a), vb = value(b);
  int kept = 0;  // +1: b was replaced last time, -1: a was
  while (std::abs(b.t - a.t) > tolerance) {
    const double lo = std::min(a.t, b.t) + 0.25 * tolerance;
    const double hi = std::max(a.t, b.t) - 0.25 * tolerance;
    double x = vb != va ? b.t - vb * (b.t - a.t) / (vb - va) : 0.5 * (a.t + b.t);
    x = std::isfinite(x) ? std::clamp(x, lo, hi) : 0.5 * (a.t + b.t);
    const Sample m = at(x);
    const double vm = value(m);
    if ((vm >= 0) == b_side) {
      b = m;
      vb = vm;
      if (kept == 1) va *= 0.5;
      kept = 1;
    } else {
      a = m;
      va = vm;
      if (kept == -1) vb *= 0.5;
      kept = -1;
    }
  }
  return b;
}

}  // namespace veskar1
