// Reading the limits file line by line: each line is checked whole before it applies, so a bad
// line costs only itself.
#include "analysis/limits.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "decoder/file_error.h"
#include "decoder/text_trim.h"

namespace veskar1 {

namespace {

constexpr char kFieldSeparator = ';';
constexpr char kComment = '#';
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kLimitFields = 4;
constexpr std::size_t kMinFields = 1 + kLimitFields;
constexpr std::size_t kMaxFields = kMinFields + 1;  // with persistence
// How much of an unknown value name a message repeats.
constexpr std::size_t kShownNameBytes = 32;
constexpr std::size_t kReadChunk = 1 << 16;

// Field names as messages use them, in the order of the line.
constexpr std::array<std::string_view, kLimitFields> kLimitNames{"red low", "yellow low",
                                                                 "yellow high", "red high"};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// A value name from the file as a message may repeat it: printable ASCII only, and short, so a
// binary or enormous line cannot flood or garble a terminal.
std::string Shown(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, kShownNameBytes)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  if (text.size() > kShownNameBytes) out += "...";
  return out;
}

std::string TrimmedCaption(int index) {
  return std::string(
      Trimmed(kCatalogue[static_cast<std::size_t>(index)].caption, kCaptionPadding));
}

// Names longer than this are never a caption mistyped: no caption is suggested for them.
constexpr std::size_t kLongestSuggestedName = 64;
// A caption is suggested when at most one character in this many of the name differs from it.
constexpr std::size_t kCharactersPerEdit = 3;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number of characters to insert, delete or replace to turn a into b, ignoring case; a digit
// replaced counts twice, as the digits tell numbered values apart ("solar voltage 1", "... 2").
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const char x = LowerAscii(a[i - 1]), y = LowerAscii(b[j - 1]);
      const std::size_t replace = x == y ? 0 : (IsDigit(x) || IsDigit(y)) ? 2 : 1;
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + replace});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The caption nearest to a name that names no value, when it is near enough to be what was
// meant ("2nd battery temp 2" for the caption spelled "2nd battary temp 2"); none otherwise.
std::optional<int> NearestCaption(std::string_view name) {
  if (name.empty() || name.size() > kLongestSuggestedName) return std::nullopt;
  std::optional<int> nearest;
  std::size_t best = name.size() / kCharactersPerEdit + 1;  // farther is no suggestion
  for (int i = 0; i < kValueCount; ++i) {
    const std::size_t distance = EditDistance(name, TrimmedCaption(i));
    if (distance < best) {
      best = distance;
      nearest = i;
    }
  }
  return nearest;
}

// The value index named by an index (0 to 54) or a caption; none with `problem` set otherwise.
std::optional<int> ValueIndex(std::string_view field, std::string& problem) {
  if (field.empty()) {
    problem = "no value named";
    return std::nullopt;
  }
  if (std::ranges::all_of(field, [](char c) { return c >= '0' && c <= '9'; })) {
    int index = -1;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), index);
    if (r.ec != std::errc() || index >= kValueCount) {
      problem =
          "value index " + Shown(field) + " is not one of 0 to " + std::to_string(kValueCount - 1);
      return std::nullopt;
    }
    return index;
  }
  for (int i = 0; i < kValueCount; ++i) {
    const std::string_view caption = kCatalogue[static_cast<std::size_t>(i)].caption;
    if (EqualsIgnoringCase(field, Trimmed(caption, kCaptionPadding))) return i;
  }
  problem = "no value is named \"" + Shown(field) + "\"";
  if (const std::optional<int> nearest = NearestCaption(field)) {
    problem += "; did you mean \"" + TrimmedCaption(*nearest) + "\"?";
  }
  return std::nullopt;
}

// A decimal number with "." as the point, whatever the locale; an optional leading sign.
std::optional<double> Number(std::string_view field) {
  if (field.starts_with('+')) {
    field.remove_prefix(1);
    if (field.starts_with('-')) return std::nullopt;
  }
  if (field.empty() || field.starts_with('+')) return std::nullopt;
  double value = 0;
  const auto r =
      std::from_chars(field.data(), field.data() + field.size(), value, std::chars_format::fixed);
  if (r.ec != std::errc() || r.ptr != field.data() + field.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Collects limits line by line and the problems of the bad ones.
class LimitsParser {
 public:
  explicit LimitsParser(std::string_view name) : name_(name) { line_of_.fill(0); }

  void Line(std::string_view line, std::int64_t number) {
    if (number == 1 && line.starts_with(kUtf8Bom)) line.remove_prefix(kUtf8Bom.size());
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = Trimmed(line.substr(0, line.find(kComment)), kLayoutBlanks);
    if (line.empty()) return;
    std::string problem;
    if (auto limit = ParseLine(line, problem)) {
      if (line_of_[limit->index] != 0) {
        problem = TrimmedCaption(limit->index) + " already has limits on line " +
                  std::to_string(line_of_[limit->index]);
      } else {
        line_of_[limit->index] = number;
        read_.set.limits.push_back(*limit);
        return;
      }
    }
    Problem(number, problem);
  }
  void TooLong(std::int64_t number) {
    Problem(number, "line is longer than " + std::to_string(kMaxLimitsLineBytes) + " bytes");
  }

  LimitsRead Finish() {
    std::ranges::sort(read_.set.limits, {}, &Limit::index);
    if (unreported_ > 0) {
      read_.problems.push_back(name_ + ": " + std::to_string(unreported_) + " more bad lines");
    }
    return std::move(read_);
  }

 private:
  void Problem(std::int64_t number, const std::string& problem) {
    if (read_.problems.size() < kMaxReportedProblems) {
      read_.problems.push_back(name_ + ":" + std::to_string(number) + ": " + problem);
    } else {
      ++unreported_;
    }
  }

  static std::optional<Limit> ParseLine(std::string_view line, std::string& problem) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
      const std::size_t end = line.find(kFieldSeparator, at);
      fields.push_back(Trimmed(line.substr(at, end - at), kLayoutBlanks));
      if (end == std::string_view::npos || fields.size() > kMaxFields) break;
      at = end + 1;
    }
    if (fields.size() < kMinFields || fields.size() > kMaxFields) {
      problem = "expected \"value; red low; yellow low; yellow high; red high[; persistence]\"";
      return std::nullopt;
    }
    Limit limit;
    const auto index = ValueIndex(fields[0], problem);
    if (!index) return std::nullopt;
    limit.index = *index;
    std::array<std::optional<double>*, kLimitFields> slots{&limit.red_low, &limit.yellow_low,
                                                           &limit.yellow_high, &limit.red_high};
    for (std::size_t k = 0; k < kLimitFields; ++k) {
      const std::string_view field = fields[1 + k];
      if (field.empty()) continue;
      *slots[k] = Number(field);
      if (!*slots[k]) {
        problem = std::string(kLimitNames[k]) + " is not a number";
        return std::nullopt;
      }
    }
    if (std::ranges::none_of(slots, [](const auto* s) { return s->has_value(); })) {
      problem = "no limit given";
      return std::nullopt;
    }
    // Each limit at or above the ones before it, and a high limit above every low one: a
    // reading at a limit takes the state of that limit, so equal lows (or highs) only drop a
    // band, but a low equal to a high would leave no reading GREEN between them.
    for (std::size_t a = 0; a < kLimitFields; ++a) {
      for (std::size_t b = a + 1; b < kLimitFields; ++b) {
        if (!*slots[a] || !*slots[b]) continue;
        const bool low_and_high = a < 2 && b >= 2;
        if (**slots[a] > **slots[b] || (low_and_high && **slots[a] == **slots[b])) {
          problem = std::string(kLimitNames[a]) + (low_and_high ? " is not below " : " is above ") +
                    std::string(kLimitNames[b]);
          return std::nullopt;
        }
      }
    }
    if (fields.size() == kMaxFields && !fields.back().empty()) {
      std::uint32_t persistence = 0;
      const std::string_view text = fields.back();
      const auto r = std::from_chars(text.data(), text.data() + text.size(), persistence);
      if (r.ec != std::errc() || r.ptr != text.data() + text.size() || persistence < 1 ||
          persistence > kMaxPersistence) {
        problem = "persistence is not a whole number from 1 to " + std::to_string(kMaxPersistence);
        return std::nullopt;
      }
      limit.persistence = persistence;
    }
    return limit;
  }

  std::string name_;
  LimitsRead read_;
  std::array<std::int64_t, kValueCount> line_of_;  // where each value got its limits; 0: not yet
  std::int64_t unreported_ = 0;
};

}  // namespace

std::string_view LimitStateName(LimitState state) {
  static constexpr std::array<std::string_view, 5> kNames{"RED_LOW", "YELLOW_LOW", "GREEN",
                                                          "YELLOW_HIGH", "RED_HIGH"};
  return kNames[static_cast<std::size_t>(state)];
}

LimitState Limit::StateOf(double value) const {
  if (red_low && value <= *red_low) return LimitState::kRedLow;
  if (yellow_low && value <= *yellow_low) return LimitState::kYellowLow;
  if (red_high && value >= *red_high) return LimitState::kRedHigh;
  if (yellow_high && value >= *yellow_high) return LimitState::kYellowHigh;
  return LimitState::kGreen;
}

std::optional<double> Limit::Crossed(LimitState state) const {
  switch (state) {
    case LimitState::kRedLow:
      return red_low;
    case LimitState::kYellowLow:
      return yellow_low;
    case LimitState::kYellowHigh:
      return yellow_high;
    case LimitState::kRedHigh:
      return red_high;
    case LimitState::kGreen:
      break;
  }
  return std::nullopt;
}

LimitsRead ParseLimits(std::string_view text, std::string_view name) {
  LimitsParser parser(name);
  for (std::int64_t number = 1; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.size() > kMaxLimitsLineBytes) {
      parser.TooLong(number);
    } else {
      parser.Line(line, number);
    }
  }
  return parser.Finish();
}

LimitsRead ReadLimitsFile(const std::filesystem::path& path) {
  LimitsRead failed;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    failed.error =
        FileError(path,
                  std::filesystem::is_directory(status) ? "cannot open: Is a directory"
                                                        : "cannot open: not a regular file",
                  0);
    return failed;
  }
  errno = 0;
#if defined(_WIN32)
  std::FILE* opened = _wfopen(path.c_str(), L"rb");  // a wide name: any character of the path
#else
  std::FILE* opened = std::fopen(path.c_str(), "rb");
#endif
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(opened, &std::fclose);
  if (!file) {
    failed.error = FileError(path, "cannot open", errno);
    return failed;
  }
  LimitsParser parser(path.string());
  std::string line;  // the line being read, up to kMaxLimitsLineBytes + 1 bytes
  bool too_long = false;
  std::int64_t number = 1;
  auto end_line = [&] {
    if (too_long) {
      parser.TooLong(number);
    } else {
      parser.Line(line, number);
    }
    line.clear();
    too_long = false;
    ++number;
  };
  std::vector<char> chunk(kReadChunk);
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    for (std::string_view rest(chunk.data(), got); !rest.empty();) {
      const std::size_t end = rest.find('\n');
      if (!too_long) {
        line += rest.substr(0, end);
        too_long = line.size() > kMaxLimitsLineBytes;
        if (too_long) line.clear();  // the rest of the line is read past, not kept
      }
      if (end == std::string_view::npos) break;
      end_line();
      rest.remove_prefix(end + 1);
    }
    if (got < chunk.size()) break;
  }
  if (std::ferror(file.get())) {
    failed.error = FileError(path, "cannot read", errno);
    return failed;
  }
  if (!line.empty() || too_long) end_line();
  return parser.Finish();
}

}  // namespace veskar1
