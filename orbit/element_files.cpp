// Element set files: which format a text is in, the bounded reading of a file, the checks every
// set passes, and the history of one satellite's sets.
#include "orbit/element_files.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>
#include <utility>

#include "orbit/element_formats.h"
#include "settings/bounded_file.h"

namespace veskar1 {

namespace element_formats {

namespace {

// Quoted keeps at most this many bytes of a value and marks a longer one with "...".
constexpr std::size_t kMaxQuotedChars = 24;

// to_chars with no format gives the shortest text that reads back as the same double. A failed
// conversion gives "?" rather than leaving the reason without a value.
std::string Shortest(double value) {
  std::array<char, 32> text{};
  const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() ? std::string(text.data(), end) : std::string("?");
}

}  // namespace

// Only the first kMaxElementProblems problems are stored. Later ones are counted, and the line of
// the first of them is kept for Finish's summary. For example, 103 problems keep 100 and count 3,
// and the summary points at the 101st problem's line.
void ProblemLog::Add(int line, std::string reason) {
  if (read_.problems.size() < kMaxElementProblems) {
    read_.problems.push_back({line, std::move(reason)});
  } else if (left_out_++ == 0) {
    first_left_out_line_ = line;
  }
}

// left_out_ is reset here, so a second call adds no second summary line.
void ProblemLog::Finish() {
  if (left_out_ > 0) {
    read_.problems.push_back(
        {first_left_out_line_, std::to_string(left_out_) + " more problems not shown"});
    left_out_ = 0;
  }
}

// One leading '+' is dropped. Whatever follows must be consumed entirely by from_chars. The
// isfinite check also turns away "inf" and "nan", which from_chars accepts.
std::optional<double> ParseReal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.front() == ' ') return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<long long> ParseWhole(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The text.empty() test catches both "" and a lone "+". An out-of-range value fails through ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text.substr(0, kMaxQuotedChars)) {
    const auto byte = static_cast<unsigned char>(c);
    quoted += byte >= 0x20 && byte < 0x7f ? c : '?';
  }
  if (text.size() > kMaxQuotedChars) quoted += "...";
  return quoted + "\"";
}

std::string CheckElements(const ElementSet& set) {
  // An eccentricity of 1 or more is no closed orbit: SGP4 cannot propagate it.
  if (!(set.eccentricity >= 0.0 && set.eccentricity < 1.0)) {
    return "ECCENTRICITY " + Shortest(set.eccentricity) + " is outside 0 to 1";
  }
  if (!(set.mean_motion > 0.0)) {
    return "MEAN_MOTION " + Shortest(set.mean_motion) + " is not above zero";
  }
  if (!std::isfinite(set.epoch)) return "EPOCH is no date";
  return {};
}

std::string_view NextLine(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  std::size_t end = text.find('\n', start);
  // A last line without LF is returned whole, and pos stops at text.size(), so callers loop while
  // pos < text.size().
  if (end == std::string_view::npos) {
    end = text.size();
    pos = text.size();
  } else {
    pos = end + 1;
  }
  if (end > start && text[end - 1] == '\r') --end;
  return text.substr(start, end - start);
}

}  // namespace element_formats

namespace {

using namespace element_formats;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kWhitespace = " \t\r\n";

}  // namespace

ElementRead ReadElements(std::string_view text) {
  ElementRead read;
  ProblemLog log(read);
  if (text.size() > kMaxElementFileBytes) {
    log.Add(1, TooLargeText(kMaxElementFileBytes));
    return read;
  }
  // The mark lies on line 1: cutting it keeps the line numbers.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  const std::size_t first = text.find_first_not_of(kWhitespace);
  // Text with nothing but whitespace gives no sets and no problems.
  if (first == std::string_view::npos) return read;
  // pos is moved back to the start of the first non-blank line. This way IsOmmCsvHeader sees that
  // whole line, leading blanks included, rather than the first line of the text.
  const std::size_t line_start = text.rfind('\n', first);
  std::size_t pos = line_start == std::string_view::npos ? 0 : line_start + 1;
  if (text[first] == '[' || text[first] == '{') {
    ReadOmmJson(text, read, log);
  } else if (IsOmmCsvHeader(NextLine(text, pos))) {
    ReadOmmCsv(text, read, log);
  } else {
    ReadTwoLine(text, read, log);
  }
  log.Finish();
  return read;
}

ElementRead ReadElementFile(const std::filesystem::path& path, std::string& error) {
  error.clear();
  const FileText file = ReadBoundedFile(path, kMaxElementFileBytes);
  if (!file.reason.empty()) {
    error = path.string() + ": " + file.reason;
    return {};
  }
  ElementRead read = ReadElements(file.text);
  // A file that reads but yields no set still returns its problems alongside the error.
  if (read.sets.empty()) error = path.string() + ": holds no usable element set";
  return read;
}

std::string ProblemText(const std::filesystem::path& path, const ElementProblem& problem) {
  return path.string() + ":" + std::to_string(problem.line) + ": " + problem.reason;
}

ElementHistory::ElementHistory(std::vector<ElementSet> sets) : sets_(std::move(sets)) {
  // Sets with a non-finite epoch are dropped first, because NaN would break the ordering that
  // sort, unique and Nearest's lower_bound rely on.
  std::erase_if(sets_, [](const ElementSet& s) { return !std::isfinite(s.epoch); });
  std::stable_sort(sets_.begin(), sets_.end(),
                   [](const ElementSet& a, const ElementSet& b) { return a.epoch < b.epoch; });
  // Of a run of equal epochs the last given is kept: reverse, keep the first of each run.
  std::reverse(sets_.begin(), sets_.end());
  // stable_sort kept the given order within equal epochs. For example, given A at 5, B at 3 and C
  // at 5, the sort gives B, A, C. The reverse gives C, A, B, unique leaves C and B, and the final
  // reverse gives B, C.
  const auto last =
      std::unique(sets_.begin(), sets_.end(),
                  [](const ElementSet& a, const ElementSet& b) { return a.epoch == b.epoch; });
  sets_.erase(last, sets_.end());
  std::reverse(sets_.begin(), sets_.end());
}

const ElementSet* ElementHistory::Nearest(UnixSeconds t) const {
  if (sets_.empty() || !std::isfinite(t)) return nullptr;
  // after is the first set whose epoch is not below t. With sets at 0 and 10 and t = 5, the test 5
  // < 5 fails, so the set at 10 is returned.
  const auto after =
      std::lower_bound(sets_.begin(), sets_.end(), t,
                       [](const ElementSet& s, UnixSeconds v) { return s.epoch < v; });
  if (after == sets_.begin()) return &*after;
  if (after == sets_.end()) return &sets_.back();
  const auto before = std::prev(after);
  return t - before->epoch < after->epoch - t ? &*before : &*after;
}

}  // namespace veskar1
