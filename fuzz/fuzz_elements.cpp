// Fuzz target: arbitrary text through the element set readers. Whatever the text, every set read
// is one SGP4 can take (a closed orbit, a positive mean motion, a finite epoch), the problems
// stay within their cap and name lines of the text, and the history finds each set's own epoch.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orbit/element_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const veskar1::ElementRead read = veskar1::ReadElements(text);
  const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (read.problems.size() > veskar1::kMaxElementProblems + 1) __builtin_trap();
  for (const veskar1::ElementProblem& problem : read.problems) {
    if (problem.line < 1 || problem.line > lines || problem.reason.empty()) __builtin_trap();
  }
  for (const veskar1::ElementSet& set : read.sets) {
    if (!(set.eccentricity >= 0 && set.eccentricity < 1) || !(set.mean_motion > 0) ||
        !std::isfinite(set.epoch) || set.norad_id < 1) {
      __builtin_trap();
    }
  }
  const veskar1::ElementHistory history(read.sets);
  if (history.Size() > read.sets.size()) __builtin_trap();
  for (const veskar1::ElementSet& set : read.sets) {
    const veskar1::ElementSet* nearest = history.Nearest(set.epoch);
    if (nearest == nullptr || nearest->epoch != set.epoch) __builtin_trap();
  }
  return 0;
}
