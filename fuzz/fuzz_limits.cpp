// Fuzz target: arbitrary text through the limits file parser. Whatever the text, the limits that
// apply are one per value at most, in index order, each in a sound order with a persistence in
// range, and the problems stay within their cap.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "analysis/limits.h"

namespace {

bool Ordered(const veskar1::Limit& l) {
  const std::optional<double> in_order[] = {l.red_low, l.yellow_low, l.yellow_high, l.red_high};
  std::optional<double> before;
  for (const auto& limit : in_order) {
    if (!limit) continue;
    if (before && *limit < *before) return false;
    before = limit;
  }
  return l.persistence >= 1 && l.persistence <= veskar1::kMaxPersistence;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const veskar1::LimitsRead read =
      veskar1::ParseLimits(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  int last_index = -1;
  for (const veskar1::Limit& limit : read.set.limits) {
    if (limit.index <= last_index || limit.index >= veskar1::kValueCount) __builtin_trap();
    if (!Ordered(limit)) __builtin_trap();
    last_index = limit.index;
  }
  if (read.problems.size() > veskar1::kMaxReportedProblems + 1) __builtin_trap();
  return 0;
}
