// Element sets read from the files they are published in: two- and three-line element sets, and
// the CCSDS Orbit Mean-Elements Message (OMM) as JSON or CSV, told apart by their content. A bad
// set is reported by line and skipped; the others still apply. ElementHistory finds, among the
// sets of one satellite over time, the one whose epoch is nearest a given time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "orbit/element_set.h"

namespace veskar1 {

// A file larger than this is refused without being read into memory.
inline constexpr std::size_t kMaxElementFileBytes = std::size_t{64} << 20;
// Problems reported one by one; after these, one more problem tells how many were left out.
inline constexpr std::size_t kMaxElementProblems = 100;

struct ElementProblem {
  int line = 0;  // 1-based; for a JSON object the line where it starts
  std::string reason;
};

struct ElementRead {
  std::vector<ElementSet> sets;  // in the order of the text
  std::vector<ElementProblem> problems;
};

// Reads every element set of a text, whatever its format. Never throws on bad input.
ElementRead ReadElements(std::string_view text);

// Reads the file at path. `error` is set (naming the file) when it cannot be read, is larger
// than kMaxElementFileBytes, or holds no usable set; it is cleared otherwise.
ElementRead ReadElementFile(const std::filesystem::path& path, std::string& error);

// "file:line: reason".
std::string ProblemText(const std::filesystem::path& path, const ElementProblem& problem);

// The sets of one satellite in epoch order, each epoch once (of sets with the same epoch, the
// one given last is kept).
class ElementHistory {
 public:
  explicit ElementHistory(std::vector<ElementSet> sets);

  // The set whose epoch is nearest t (of two equally near, the later); none when the history is
  // empty or t is not a finite time. O(log n).
  const ElementSet* Nearest(UnixSeconds t) const;
  std::size_t Size() const { return sets_.size(); }

 private:
  std::vector<ElementSet> sets_;
};

}  // namespace veskar1
