// Inside the element file readers: the problem log they share, the checks every set passes
// whatever its format, and the reader of each format.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "orbit/element_files.h"

namespace veskar1::element_formats {

// Collects problems up to kMaxElementProblems, then counts the rest.
class ProblemLog {
 public:
  explicit ProblemLog(ElementRead& read) : read_(read) {}
  void Add(int line, std::string reason);
  // Appends "N more problems" when some were left out.
  void Finish();

 private:
  ElementRead& read_;
  std::size_t left_out_ = 0;
  int first_left_out_line_ = 0;
};

// A number of a text field: the whole text, no spaces, finite. A leading '+' is allowed.
std::optional<double> ParseReal(std::string_view text);
std::optional<long long> ParseWhole(std::string_view text);

// A value as it may appear in a reason: quoted, at most a few characters, unprintable bytes as
// '?'.
std::string Quoted(std::string_view text);

// The checks every set passes: why the set is unusable, or empty.
std::string CheckElements(const ElementSet& set);

// The text up to the next line end, and where the line after it starts (text.size() at the end).
// Lines end with LF or CR LF.
std::string_view NextLine(std::string_view text, std::size_t& pos);

void ReadTwoLine(std::string_view text, ElementRead& read, ProblemLog& log);
void ReadOmmJson(std::string_view text, ElementRead& read, ProblemLog& log);
void ReadOmmCsv(std::string_view text, ElementRead& read, ProblemLog& log);

// Whether the first line of text is the header of an OMM CSV table.
bool IsOmmCsvHeader(std::string_view first_line);

}  // namespace veskar1::element_formats
