// Two- and three-line element sets: fixed columns of 69 characters, line 1 and line 2, each
// ending in a modulo-10 checksum, optionally after a title line (which Space-Track begins with
// "0 ").
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "orbit/element_formats.h"

namespace veskar1::element_formats {

namespace {

// An element line has exactly this many characters once ReadTwoLine has stripped its trailing
// whitespace; CheckLine rejects both shorter and longer lines.
constexpr std::size_t kElementLineChars = 69;
// The checksum is the last column, so the sum runs over columns 0 to 67.
constexpr std::size_t kChecksumColumn = 68;  // 0-based
constexpr std::size_t kMaxTitleChars = 80;
constexpr std::string_view kTitlePrefix = "0 ";
// A letter's index here plus kAlpha5FirstTenThousands gives the ten-thousands. A is 10 and J, at
// index 8, is 18. The search is case-sensitive, so lower-case letters are rejected.
constexpr std::string_view kAlpha5Letters = "ABCDEFGHJKLMNPQRSTUVWXYZ";  // no I, no O
constexpr int kAlpha5FirstTenThousands = 10;
// FullYear turns 56 into 2056 and 57 into 1957.
constexpr int kTwoDigitYearPivot = 57;  // launch and epoch years from 57 are of the 1900s

// A column range, 0-based.
struct Columns {
  std::size_t start;
  std::size_t length;
};

// Line 1.
constexpr Columns kCatalogue = {2, 5};  // also on line 2
constexpr std::size_t kClassificationColumn = 7;
constexpr Columns kDesignatorYear = {9, 2}, kDesignatorLaunch = {11, 3}, kDesignatorPiece = {14, 3};
constexpr Columns kEpochYear = {18, 2}, kEpochDay = {20, 12};
constexpr Columns kMeanMotionDot = {33, 10};
// These are read by ImpliedDecimal: a mantissa with its point left out and an optional signed
// exponent.
constexpr Columns kMeanMotionDdot = {44, 8}, kBstar = {53, 8};  // implied decimal point
constexpr std::size_t kEphemerisTypeColumn = 62;
constexpr Columns kElementSetNo = {64, 4};
// Line 2.
constexpr Columns kEccentricity = {26, 7};  // implied leading decimal point
constexpr Columns kRevAtEpoch = {63, 5};

// Holds the name used in error messages, the columns, and the member that ReadLine2 writes
// through.
struct RealField {
  const char* name;
  Columns columns;
  double ElementSet::*member;
};

// Each of these is parsed by ParseReal as written, with its decimal point in the text, in the
// order listed.
constexpr RealField kLine2Reals[] = {
    {"INCLINATION", {8, 8}, &ElementSet::inclination},
    {"RA_OF_ASC_NODE", {17, 8}, &ElementSet::raan},
    {"ARG_OF_PERICENTER", {34, 8}, &ElementSet::arg_of_perigee},
    {"MEAN_ANOMALY", {43, 8}, &ElementSet::mean_anomaly},
    {"MEAN_MOTION", {52, 11}, &ElementSet::mean_motion},
};

// text has no trailing whitespace; number is the 1-based line number in the input, which the log
// uses.
struct Line {
  std::string_view text;
  int number = 0;
};

// Only spaces are trimmed, so a tab inside a column stays and fails the digit tests. Callers pass
// only lines that CheckLine has accepted, and every column range here ends by column 68.
std::string_view Field(std::string_view line, Columns c) {
  std::string_view f = line.substr(c.start, c.length);
  while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
  while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
  return f;
}

bool AllDigits(std::string_view s) {
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  // An empty field is never all digits, so callers that allow a blank field test for empty first.
  return !s.empty();
}

std::string NotANumber(const char* name, std::string_view text) {
  return std::string(name) + " " + Quoted(text) + " is not a number";
}

// Why the line is no well-formed element line, or empty: its length and its checksum, the sum
// of its digits with each minus sign counting one, modulo 10.
std::string CheckLine(std::string_view line) {
  if (line.size() < kElementLineChars) {
    return "truncated line: " + std::to_string(line.size()) + " characters, an element line has " +
           std::to_string(kElementLineChars);
  }
  if (line.size() > kElementLineChars) {
    return "line too long: " + std::to_string(line.size()) + " characters, an element line has " +
           std::to_string(kElementLineChars);
  }
  const char given = line[kChecksumColumn];
  if (given < '0' || given > '9')
    return "checksum " + Quoted(line.substr(kChecksumColumn)) + " is not a digit";
  int sum = 0;
  for (const char c : line.substr(0, kChecksumColumn)) {
    if (c >= '0' && c <= '9') sum += c - '0';
    if (c == '-') sum += 1;
  }
  if (sum % 10 != given - '0') {
    return "checksum " + std::string(1, given) + ", the line's digits give " +
           std::to_string(sum % 10);
  }
  return {};
}

// A catalogue number in five columns: digits, or Alpha-5, a letter for the ten-thousands from 10
// on and four digits.
std::optional<long long> CatalogueNumber(std::string_view field) {
  if (AllDigits(field)) return ParseWhole(field);
  if (field.size() != 5 || !AllDigits(field.substr(1))) return std::nullopt;
  const std::size_t letter = kAlpha5Letters.find(field[0]);
  if (letter == std::string_view::npos) return std::nullopt;
  return (kAlpha5FirstTenThousands + static_cast<long long>(letter)) * 10000 +
         *ParseWhole(field.substr(1));
}

// "±NNNNN±E" meaning ±0.NNNNN × 10^±E.
std::optional<double> ImpliedDecimal(std::string_view field) {
  std::string number;
  if (!field.empty() && (field.front() == '-' || field.front() == '+')) {
    if (field.front() == '-') number += '-';
    field.remove_prefix(1);
  }
  if (!field.empty() && field.front() == '.') field.remove_prefix(1);
  // The leading sign has already been removed, so the first '+' or '-' found here is the
  // exponent's.
  const std::size_t exponent_sign = field.find_first_of("+-");
  const std::string_view mantissa = field.substr(0, exponent_sign);
  if (!AllDigits(mantissa)) return std::nullopt;
  number += "0.";
  number += mantissa;
  if (exponent_sign != std::string_view::npos) {
    const std::string_view exponent = field.substr(exponent_sign + 1);
    if (!AllDigits(exponent)) return std::nullopt;
    number += 'e';
    number += field[exponent_sign];
    number += exponent;
  }
  return ParseReal(number);
}

// The Gregorian rule: 2000 is a leap year, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int FullYear(int two_digit_year) {
  return two_digit_year + (two_digit_year < kTwoDigitYearPivot ? 2000 : 1900);
}

// "98067A" as "1998-067A"; another text as it is.
std::string InternationalDesignator(std::string_view line) {
  const std::string_view year = Field(line, kDesignatorYear);
  const std::string_view launch = Field(line, kDesignatorLaunch);
  const std::string_view piece = Field(line, kDesignatorPiece);
  if (year.size() != 2 || !AllDigits(year) || launch.size() != 3 || !AllDigits(launch) ||
      piece.empty()) {
    return std::string(Field(line, {kDesignatorYear.start, 8}));
  }
  return std::to_string(FullYear(*ParseWhole(year))) + "-" + std::string(launch) +
         std::string(piece);
}

// A title is text: no control characters but tabs.
bool IsText(std::string_view line) {
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7f) return false;
  }
  return true;
}

class TwoLineReader {
 public:
  TwoLineReader(ElementRead& read, ProblemLog& log) : read_(read), log_(log) {}

  void Take(Line line) {
    const bool one = line.text[0] == '1' && (line.text.size() == 1 || line.text[1] == ' ');
    const bool two = line.text[0] == '2' && (line.text.size() == 1 || line.text[1] == ' ');
    if (one) {
      DropLine1();
      line1_ = line;
      line1_title_ = title_ ? std::string(title_->text) : std::string();
      title_.reset();
    } else if (two) {
      if (line1_) {
        ReadPair(*line1_, line);
        line1_.reset();
      } else {
        log_.Add(line.number, "line 2 without its line 1");
        title_.reset();
      }
    } else if (!IsText(line.text)) {
      DropLine1();
      DropTitle();
      log_.Add(line.number, "not a line of an element set");
    } else {
      DropLine1();
      DropTitle();
      // A title without the "0 " prefix is accepted as well.
      if (line.text.substr(0, kTitlePrefix.size()) == kTitlePrefix) {
        line.text.remove_prefix(kTitlePrefix.size());
      }
      // The length is counted after the prefix is removed. An over-long title is logged and not
      // kept, so the element lines after it are read with no name.
      if (line.text.size() > kMaxTitleChars) {
        log_.Add(line.number, "title line too long: " + std::to_string(line.text.size()) +
                                  " characters, at most " + std::to_string(kMaxTitleChars));
      } else {
        title_ = line;
      }
    }
  }

  void End() {
    DropLine1();
    DropTitle();
  }

 private:
  void DropLine1() {
    if (line1_) log_.Add(line1_->number, "line 1 without its line 2");
    line1_.reset();
  }

  void DropTitle() {
    if (title_) log_.Add(title_->number, "title line without its element lines");
    title_.reset();
  }

  void ReadPair(Line one, Line two) {
    for (const Line& line : {one, two}) {
      if (std::string reason = CheckLine(line.text); !reason.empty()) {
        log_.Add(line.number, std::move(reason));
        return;
      }
    }
    ElementSet set;
    set.name = line1_title_;
    std::string reason = ReadLine1(one.text, set);
    if (!reason.empty()) {
      log_.Add(one.number, std::move(reason));
      return;
    }
    reason = ReadLine2(two.text, set);
    if (reason.empty()) reason = CheckElements(set);
    if (!reason.empty()) {
      log_.Add(two.number, std::move(reason));
      return;
    }
    read_.sets.push_back(std::move(set));
  }

  // Returns the first error found. The set may then be partly filled, but ReadPair discards it.
  static std::string ReadLine1(std::string_view line, ElementSet& set) {
    const std::optional<long long> number = CatalogueNumber(Field(line, kCatalogue));
    if (!number)
      return "NORAD_CAT_ID " + Quoted(Field(line, kCatalogue)) + " is not a catalogue number";
    set.norad_id = *number;
    // A blank classification column leaves the set's default value.
    if (line[kClassificationColumn] != ' ') set.classification = line[kClassificationColumn];
    set.object_id = InternationalDesignator(line);

    const std::string_view year = Field(line, kEpochYear);
    const std::optional<double> day = ParseReal(Field(line, kEpochDay));
    // Fourteen columns from column 18 cover the year and the day, for use in the messages.
    const std::string_view epoch_text = line.substr(kEpochYear.start, 14);
    if (year.size() != 2 || !AllDigits(year) || !day)
      return "EPOCH " + Quoted(epoch_text) + " is no date";
    const int two_digit_year = static_cast<int>(*ParseWhole(year));
    // The day must lie in [1, days + 1). Day 1.0 is the start of the year, so "24366.5" is
    // accepted because 2024 is a leap year, and "23366.5" is rejected.
    const int days_in_year = IsLeapYear(FullYear(two_digit_year)) ? 366 : 365;
    if (*day < 1.0 || *day >= days_in_year + 1.0)
      return "EPOCH " + Quoted(epoch_text) + " is no date";
    set.epoch = EpochFromYearDay(two_digit_year, *day);

    const std::optional<double> dot = ParseReal(Field(line, kMeanMotionDot));
    if (!dot) return NotANumber("MEAN_MOTION_DOT", Field(line, kMeanMotionDot));
    set.mean_motion_dot = *dot;
    const std::optional<double> ddot = ImpliedDecimal(Field(line, kMeanMotionDdot));
    if (!ddot) return NotANumber("MEAN_MOTION_DDOT", Field(line, kMeanMotionDdot));
    set.mean_motion_ddot = *ddot;
    const std::optional<double> bstar = ImpliedDecimal(Field(line, kBstar));
    if (!bstar) return NotANumber("BSTAR", Field(line, kBstar));
    set.bstar = *bstar;

    const char type = line[kEphemerisTypeColumn];
    // A blank ephemeris type is allowed and read as 0.
    if (type != ' ' && (type < '0' || type > '9')) return NotANumber("EPHEMERIS_TYPE", {&type, 1});
    set.ephemeris_type = type == ' ' ? 0 : type - '0';
    const std::string_view set_no = Field(line, kElementSetNo);
    // A blank set number is allowed and read as 0.
    if (!set_no.empty() && !AllDigits(set_no)) return NotANumber("ELEMENT_SET_NO", set_no);
    set.element_set_no = set_no.empty() ? 0 : static_cast<int>(*ParseWhole(set_no));
    return {};
  }

  static std::string ReadLine2(std::string_view line, ElementSet& set) {
    const std::optional<long long> number = CatalogueNumber(Field(line, kCatalogue));
    if (!number)
      return "NORAD_CAT_ID " + Quoted(Field(line, kCatalogue)) + " is not a catalogue number";
    // The two numbers are compared after decoding, so " 5544" and "05544" match.
    if (*number != set.norad_id) {
      return "line 2 is of satellite " + std::to_string(*number) + ", line 1 of " +
             std::to_string(set.norad_id);
    }
    for (const RealField& field : kLine2Reals) {
      const std::optional<double> value = ParseReal(Field(line, field.columns));
      if (!value) return NotANumber(field.name, Field(line, field.columns));
      set.*field.member = *value;
    }
    const std::string_view eccentricity = Field(line, kEccentricity);
    // A blank field fails, since AllDigits rejects an empty string.
    if (!AllDigits(eccentricity)) return NotANumber("ECCENTRICITY", eccentricity);
    set.eccentricity = *ParseReal("0." + std::string(eccentricity));
    const std::string_view revs = Field(line, kRevAtEpoch);
    // A blank revolution count is allowed and read as 0.
    if (!revs.empty() && !AllDigits(revs)) return NotANumber("REV_AT_EPOCH", revs);
    set.rev_at_epoch = revs.empty() ? 0 : *ParseWhole(revs);
    return {};
  }

  // These are references, so the reader must not outlive the ElementRead and ProblemLog it was
  // given.
  ElementRead& read_;
  ProblemLog& log_;
  // These hold views into the text given to ReadTwoLine, which outlives the reader.
  std::optional<Line> title_;
  std::optional<Line> line1_;
  std::string line1_title_;
};

}  // namespace

void ReadTwoLine(std::string_view text, ElementRead& read, ProblemLog& log) {
  TwoLineReader reader(read, log);
  std::size_t pos = 0;
  int number = 0;
  while (pos < text.size()) {
    std::string_view line = NextLine(text, pos);
    ++number;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
      line.remove_suffix(1);
    }
    if (!line.empty()) reader.Take({line, number});
  }
  reader.End();
}

}  // namespace veskar1::element_formats
