// Limits of telemetry values and the five states a value can be in against them, read from the
// limits file: one line per limited value, "value; red low; yellow low; yellow high; red high
// [; persistence]". A bad line is reported by file and line and the other lines still apply.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/catalogue.h"

namespace veskar1 {

// Ordered from the lowest to the highest reading; the names are those operators know from
// mission-control tools.
enum class LimitState : std::uint8_t { kRedLow, kYellowLow, kGreen, kYellowHigh, kRedHigh };

std::string_view LimitStateName(LimitState state);  // "RED_LOW" ... "RED_HIGH"
constexpr bool IsRed(LimitState s) { return s == LimitState::kRedLow || s == LimitState::kRedHigh; }
constexpr bool IsYellow(LimitState s) {
  return s == LimitState::kYellowLow || s == LimitState::kYellowHigh;
}

struct Limit {
  int index = 0;  // value index
  // An absent limit leaves that side unlimited.
  std::optional<double> red_low, yellow_low, yellow_high, red_high;
  // Records in a row a new state must hold before the value changes to it.
  std::uint32_t persistence = 1;

  // The state a reading is in, persistence aside: RED_LOW at or below red low, else YELLOW_LOW at
  // or below yellow low, else RED_HIGH at or above red high, else YELLOW_HIGH at or above yellow
  // high, else GREEN.
  LimitState StateOf(double value) const;
  // The limit a value in `state` has crossed; none for GREEN.
  std::optional<double> Crossed(LimitState state) const;
};

// The limits in force: at most one per value, in value index order.
struct LimitSet {
  std::vector<Limit> limits;
  bool empty() const { return limits.empty(); }
};

struct LimitsRead {
  LimitSet set;
  // "name:line: reason", one per bad line, at most kMaxReportedProblems of them; then one
  // "name: N more bad lines" when there were more.
  std::vector<std::string> problems;
  std::string error;  // the file could not be read at all (then set is empty)
  bool ok() const { return error.empty() && problems.empty(); }
};

// Persistence above this is a bad line (a day of frames every second).
inline constexpr std::uint32_t kMaxPersistence = 86'400;
// A line longer than this is a bad line, read no further (captions are 18 characters).
inline constexpr std::size_t kMaxLimitsLineBytes = 4096;
inline constexpr std::size_t kMaxReportedProblems = 50;

// Parses limits-file text; `name` begins each problem ("limits.txt" gives "limits.txt:7: ...").
// Lines end with LF or CR LF; a leading UTF-8 byte order mark is skipped.
LimitsRead ParseLimits(std::string_view text, std::string_view name);

// Reads and parses the file at path, line by line: memory stays small however large the file.
// A file that cannot be opened or read gives an error "path: cannot open: reason".
LimitsRead ReadLimitsFile(const std::filesystem::path& path);

}  // namespace veskar1
