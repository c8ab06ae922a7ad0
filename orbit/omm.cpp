// The Orbit Mean-Elements Message as CelesTrak and Space-Track publish it: JSON (an array of
// objects, or one object) or CSV (a header row of the key names, in any order, then one row per
// set). Numbers may come as JSON numbers or as strings.
#include <algorithm>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orbit/element_formats.h"

namespace veskar1::element_formats {

namespace {

// One value per OMM key, in the same order as kKeys, so a key indexes kKeys, OmmValues and the CSV
// column table alike; kOmmKeyCount sizes those arrays.
enum OmmKey : std::uint8_t {
  kObjectName,
  kObjectId,
  kEpoch,
  kMeanMotion,
  kEccentricity,
  kInclination,
  kRaan,
  kArgOfPericenter,
  kMeanAnomaly,
  kEphemerisType,
  kClassificationType,
  kNoradCatId,
  kElementSetNo,
  kRevAtEpoch,
  kBstar,
  kMeanMotionDot,
  kMeanMotionDdot,
  kOmmKeyCount
};

struct KeyRow {
  std::string_view name;
  bool required;
};

// Indexed by OmmKey. The keys SGP4 cannot do without are required; the others default.
constexpr std::array<KeyRow, kOmmKeyCount> kKeys = {{
    {"OBJECT_NAME", false},
    {"OBJECT_ID", false},
    {"EPOCH", true},
    {"MEAN_MOTION", true},
    {"ECCENTRICITY", true},
    {"INCLINATION", true},
    {"RA_OF_ASC_NODE", true},
    {"ARG_OF_PERICENTER", true},
    {"MEAN_ANOMALY", true},
    {"EPHEMERIS_TYPE", false},
    {"CLASSIFICATION_TYPE", false},
    {"NORAD_CAT_ID", true},
    {"ELEMENT_SET_NO", false},
    {"REV_AT_EPOCH", false},
    {"BSTAR", true},
    {"MEAN_MOTION_DOT", false},
    {"MEAN_MOTION_DDOT", false},
}};

// Pairs a key with the ElementSet field that its parsed real is written to through a
// pointer-to-member, so SetFromOmm reads every real in one loop.
struct RealKey {
  OmmKey key;
  double ElementSet::*member;
};

// Absent optional keys here (BSTAR is required, MEAN_MOTION_DOT and MEAN_MOTION_DDOT are not)
// leave the set's field at its default.
constexpr RealKey kRealKeys[] = {
    {kMeanMotion, &ElementSet::mean_motion},
    {kEccentricity, &ElementSet::eccentricity},
    {kInclination, &ElementSet::inclination},
    {kRaan, &ElementSet::raan},
    {kArgOfPericenter, &ElementSet::arg_of_perigee},
    {kMeanAnomaly, &ElementSet::mean_anomaly},
    {kBstar, &ElementSet::bstar},
    {kMeanMotionDot, &ElementSet::mean_motion_dot},
    {kMeanMotionDdot, &ElementSet::mean_motion_ddot},
};

// NORAD_CAT_ID holds up to nine digits; names are 24 characters in the catalogue.
constexpr long long kMaxCatalogueNumber = 999'999'999;
// Checked on OBJECT_NAME and OBJECT_ID in SetFromOmm; a longer text rejects the whole set instead
// of being cut.
constexpr std::size_t kMaxNameChars = 128;
// Space-Track's CSV has about 40 columns; a row of many more is no OMM row.
constexpr std::size_t kMaxCsvFields = 256;

// Linear search over the 17 names with an exact, case-sensitive match, so "epoch" or " EPOCH" is
// no key; ReadOmmCsv trims spaces before asking.
std::optional<OmmKey> KeyOf(std::string_view name) {
  for (std::size_t k = 0; k < kKeys.size(); ++k) {
    if (kKeys[k].name == name) return static_cast<OmmKey>(k);
  }
  return std::nullopt;
}

// The value texts of one OMM, by key; absent when missing, null or empty.
using OmmValues = std::array<std::optional<std::string>, kOmmKeyCount>;

std::string KeyName(OmmKey key) { return std::string(kKeys[key].name); }

// "YYYY-MM-DDTHH:MM:SS[.ffffff][Z]", UTC.
std::optional<UnixSeconds> IsoEpoch(std::string_view text) {
  // Only one trailing Z is dropped; any other zone suffix, such as "+00:00", fails the character
  // check after the seconds.
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  // 'd' marks a digit place and every other character must match exactly, so the first 19
  // characters are checked before any number is read.
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  if (text.size() < kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  // The dereference rests on the shape check above, which made every place read here a digit.
  const auto part = [&](std::size_t at, std::size_t n) {
    return static_cast<int>(*ParseWhole(text.substr(at, n)));
  };
  const int year = part(0, 4), month = part(5, 2), day = part(8, 2);
  const int hour = part(11, 2), minute = part(14, 2);
  // The seconds run from offset 17 to the end, fraction included: "...T12:30:05.25" gives 5.25.
  const std::optional<double> second = ParseReal(text.substr(17));
  // February has 29 here; the leap-year test below turns 29 February away in common years.
  static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Seconds below 61 let a leap second 60.x through; the last test allows only digits and points
  // after the 19 shaped characters, so signs or exponents are refused.
  if (month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1] || hour > 23 ||
      minute > 59 || !second || *second >= 61.0 ||
      text.substr(19).find_first_not_of(".0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return std::nullopt;
  return UnixTimeOf(year, month, day, hour, minute, *second);
}

// The set the values give, or why they give none.
std::string SetFromOmm(const OmmValues& values, ElementSet& set) {
  // Required keys are checked first, so the later dereferences of EPOCH and NORAD_CAT_ID always
  // find a text.
  for (std::size_t k = 0; k < kKeys.size(); ++k) {
    if (kKeys[k].required && !values[k]) return "missing " + std::string(kKeys[k].name);
  }
  const auto not_a_number = [&](OmmKey key) {
    return KeyName(key) + " " + Quoted(*values[key]) + " is not a number";
  };
  for (const RealKey& real : kRealKeys) {
    if (!values[real.key]) continue;
    const std::optional<double> value = ParseReal(*values[real.key]);
    if (!value) return not_a_number(real.key);
    // An unparsable later key returns with earlier fields already written; TakeOmm then drops the
    // whole set.
    set.*real.member = *value;
  }
  const std::optional<UnixSeconds> epoch = IsoEpoch(*values[kEpoch]);
  if (!epoch) return "EPOCH " + Quoted(*values[kEpoch]) + " is no date";
  set.epoch = *epoch;

  const std::optional<long long> norad = ParseWhole(*values[kNoradCatId]);
  // Zero and negatives are refused; any value from 1 to 999,999,999 is taken.
  if (!norad || *norad < 1 || *norad > kMaxCatalogueNumber) {
    return "NORAD_CAT_ID " + Quoted(*values[kNoradCatId]) + " is not a catalogue number";
  }
  set.norad_id = *norad;
  struct WholeKey {
    OmmKey key;
    long long most;
  };
  // EPHEMERIS_TYPE runs 0..9, the other two up to nine digits, so each value fits the int it is
  // cast to.
  for (const WholeKey whole : {WholeKey{kEphemerisType, 9}, WholeKey{kElementSetNo, 999'999'999},
                               WholeKey{kRevAtEpoch, 999'999'999}}) {
    if (!values[whole.key]) continue;
    const std::optional<long long> value = ParseWhole(*values[whole.key]);
    if (!value || *value < 0 || *value > whole.most) {
      return KeyName(whole.key) + " " + Quoted(*values[whole.key]) +
             " is not a whole number from 0 to " + std::to_string(whole.most);
    }
    if (whole.key == kEphemerisType) set.ephemeris_type = static_cast<int>(*value);
    if (whole.key == kElementSetNo) set.element_set_no = static_cast<int>(*value);
    if (whole.key == kRevAtEpoch) set.rev_at_epoch = *value;
  }
  // Lengths are checked before either name is stored, so an overlong OBJECT_ID rejects the set
  // even when OBJECT_NAME is fine.
  for (const OmmKey key : {kObjectName, kObjectId}) {
    if (values[key] && values[key]->size() > kMaxNameChars) {
      return KeyName(key) + " is longer than " + std::to_string(kMaxNameChars) + " characters";
    }
  }
  if (values[kObjectName]) set.name = *values[kObjectName];
  if (values[kObjectId]) set.object_id = *values[kObjectId];
  if (values[kClassificationType]) {
    // Exactly one character, such as "U"; an empty text never gets here, being absent.
    if (values[kClassificationType]->size() != 1) {
      return "CLASSIFICATION_TYPE " + Quoted(*values[kClassificationType]) + " is not one letter";
    }
    set.classification = values[kClassificationType]->front();
  }
  // CheckElements has the last word: its text is the reason returned, empty when the set is kept.
  return CheckElements(set);
}

// An empty reason keeps the set; otherwise the reason is logged against line, where the object or
// row starts, and the set is dropped.
void TakeOmm(const OmmValues& values, int line, ElementRead& read, ProblemLog& log) {
  ElementSet set;
  std::string reason = SetFromOmm(values, set);
  if (reason.empty()) {
    read.sets.push_back(std::move(set));
  } else {
    log.Add(line, std::move(reason));
  }
}

// ---- JSON ----

// Finds where JSON values end without parsing them, so that each object of the array is parsed
// on its own and a bad one costs only itself.
class JsonScanner {
 public:
  explicit JsonScanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  // Requires !AtEnd(); callers check first.
  char Peek() const { return text_[pos_]; }
  std::size_t Pos() const { return pos_; }
  int Line() const { return line_; }
  // Advance clamps to the end of the text, so skipping an escape pair at the last character cannot
  // run past it.
  void Skip(std::size_t n) { Advance(pos_ + n); }

  void SkipWhitespace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n')) {
      Skip(1);
    }
  }

  // Moves past the value that starts here; false when the text ends inside it.
  bool SkipValue() {
    // Depth counts open brackets; at depth 0 a scalar ends at a comma, whitespace or closing
    // bracket, which is left unread. For "{"a":[1,2]},", depth goes 1, 2, 1, 0 and the scan stops
    // just after the '}'.
    std::size_t depth = 0;
    while (!AtEnd()) {
      const char c = Peek();
      // Strings are skipped whole, so braces and brackets inside them do not change the depth.
      if (c == '"') {
        if (!SkipString()) return false;
        if (depth == 0) return true;
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        // A closing bracket straight after a scalar, as in "5]", belongs to the caller, not to
        // this value.
        if (depth == 0) return true;  // a scalar ends here
        Skip(1);
        if (--depth == 0) return true;
        continue;
      } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
        return true;
      }
      Skip(1);
    }
    // A scalar that runs to the end of the text counts as complete; an open container does not.
    return depth == 0;
  }

 private:
  // A backslash skips the character after it too, so an escaped quote does not end the string.
  bool SkipString() {
    Skip(1);
    while (!AtEnd()) {
      const char c = Peek();
      Skip(c == '\\' ? 2 : 1);
      if (c == '"') return true;
    }
    return false;
  }

  // Every move goes through here so that line_ counts each newline passed, giving the line a JSON
  // object starts on.
  void Advance(std::size_t to) {
    to = std::min(to, text_.size());
    for (; pos_ < to; ++pos_) {
      if (text_[pos_] == '\n') ++line_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Strings are taken as they are and every other type is dumped as JSON text, so 15.5 gives "15.5"
// and "15.5" gives the same; null and "" count as absent, which reports a required key as missing.
std::optional<std::string> JsonValueText(const nlohmann::json& value) {
  if (value.is_null()) return std::nullopt;
  std::string text = value.is_string() ? value.get<std::string>() : value.dump();
  if (text.empty()) return std::nullopt;
  return text;
}

void ReadJsonObject(std::string_view text, int line, ElementRead& read, ProblemLog& log) {
  OmmValues values;
  try {
    // Parsing without exceptions marks bad text as discarded instead of throwing.
    const nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
    if (object.is_discarded()) {
      log.Add(line, "not a valid JSON object");
      return;
    }
    // Names that are no OMM key are ignored.
    for (const auto& [name, value] : object.items()) {
      if (const std::optional<OmmKey> key = KeyOf(name)) values[*key] = JsonValueText(value);
    }
  } catch (const nlohmann::json::exception&) {
    // Parsing is asked not to throw; this keeps any other library error inside the reader.
    log.Add(line, "not a valid JSON object");
    return;
  }
  TakeOmm(values, line, read, log);
}

// ---- CSV ----

// One record of RFC 4180 CSV: fields split at commas, quoted fields with "" for a quote and
// line ends inside them.
struct CsvRecord {
  std::vector<std::string> fields;
  int line = 0;           // where the record starts
  bool unclosed = false;  // the text ended inside a quoted field
  bool too_many = false;  // more than kMaxCsvFields fields; the rest were dropped
};

class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }

  // A small state machine: a quote opens quoting even mid-field and a doubled quote inside gives
  // one quote, so ab"c,d"e reads as the single field abc,de.
  CsvRecord Next() {
    CsvRecord record;
    record.line = line_;
    std::string field;
    bool quoted = false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (quoted) {
        if (c == '"' && pos_ < text_.size() && text_[pos_] == '"') {
          field += '"';
          ++pos_;
        } else if (c == '"') {
          quoted = false;
        } else {
          // Line ends inside a quoted field still count, so the next record's line stays right.
          if (c == '\n') ++line_;
          field += c;
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == ',') {
        Push(record, field);
      } else if (c == '\n') {
        ++line_;
        break;
      } else if (c != '\r') {
        field += c;
      }
    }
    record.unclosed = quoted;
    // The last field is always pushed, so an empty line yields one empty field, which Blank
    // recognises.
    Push(record, field);
    return record;
  }

 private:
  // Fields past the cap are counted as too many and discarded, never stored.
  static void Push(CsvRecord& record, std::string& field) {
    if (record.fields.size() < kMaxCsvFields) {
      record.fields.push_back(std::move(field));
    } else {
      record.too_many = true;
    }
    field.clear();
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// A lone field of only spaces and tabs, as an empty line gives.
bool Blank(const CsvRecord& record) {
  return record.fields.size() == 1 &&
         record.fields[0].find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

// Reads either a single top-level value or an array of values, each object parsed on its own so a
// bad one is logged and the rest still read.
void ReadOmmJson(std::string_view text, ElementRead& read, ProblemLog& log) {
  JsonScanner scan(text);
  scan.SkipWhitespace();
  const bool array = scan.Peek() == '[';
  if (array) {
    scan.Skip(1);
  }
  for (;;) {
    scan.SkipWhitespace();
    if (scan.AtEnd()) {
      if (array) log.Add(scan.Line(), "the JSON array is not closed");
      return;
    }
    if (array && scan.Peek() == ']') {
      scan.Skip(1);
      break;
    }
    // Commas are passed over wherever they stand between values, so extra or missing commas are
    // not reported.
    if (array && scan.Peek() == ',') {
      scan.Skip(1);
      continue;
    }
    const int line = scan.Line();
    const std::size_t start = scan.Pos();
    const bool object = scan.Peek() == '{';
    // A value cut short ends the whole read, since nothing after it can be placed.
    if (!scan.SkipValue()) {
      log.Add(line, object ? "the JSON object is cut short" : "the JSON value is cut short");
      return;
    }
    // Without this step a stray bracket would leave the position unmoved and the loop would never
    // end.
    if (scan.Pos() == start) scan.Skip(1);  // a stray '}' or ']': no value starts there
    if (object) {
      ReadJsonObject(text.substr(start, scan.Pos() - start), line, read, log);
    } else {
      log.Add(line, "not a JSON object");
    }
    // Outside an array only the first value is read; anything after it is reported below.
    if (!array) break;
  }
  scan.SkipWhitespace();
  if (!scan.AtEnd()) log.Add(scan.Line(), "text after the end of the JSON");
}

// Needs more than one field and the exact names EPOCH and MEAN_MOTION, untrimmed, unlike the
// header reading in ReadOmmCsv.
bool IsOmmCsvHeader(std::string_view first_line) {
  CsvReader reader(first_line);
  const CsvRecord header = reader.Next();
  bool epoch = false, mean_motion = false;
  for (const std::string& name : header.fields) {
    epoch = epoch || name == kKeys[kEpoch].name;
    mean_motion = mean_motion || name == kKeys[kMeanMotion].name;
  }
  return header.fields.size() > 1 && epoch && mean_motion;
}

void ReadOmmCsv(std::string_view text, ElementRead& read, ProblemLog& log) {
  CsvReader reader(text);
  CsvRecord header;
  // Leading blank lines are passed over to find the header.
  do {
    header = reader.Next();
  } while (Blank(header) && !reader.AtEnd());
  std::array<std::optional<std::size_t>, kOmmKeyCount> column_of;
  for (std::size_t c = 0; c < header.fields.size(); ++c) {
    std::string_view name = header.fields[c];
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    const std::optional<OmmKey> key = KeyOf(name);
    // When a name appears twice, the first column holding it is used.
    if (key && !column_of[*key]) column_of[*key] = c;
  }
  for (std::size_t k = 0; k < kKeys.size(); ++k) {
    // A missing required column stops the whole file, reported at the header's line.
    if (kKeys[k].required && !column_of[k]) {
      log.Add(header.line, "the header has no column " + std::string(kKeys[k].name));
      return;
    }
  }
  while (!reader.AtEnd()) {
    CsvRecord row = reader.Next();
    if (Blank(row)) continue;
    // An unclosed quote has swallowed the rest of the text, so reading stops here.
    if (row.unclosed) {
      log.Add(row.line, "a quoted field is not closed");
      return;
    }
    // A row whose field count differs from the header's is skipped alone; later rows are still
    // read.
    if (row.too_many || row.fields.size() != header.fields.size()) {
      log.Add(row.line, "the row has " +
                            (row.too_many ? "more than " + std::to_string(kMaxCsvFields)
                                          : std::to_string(row.fields.size())) +
                            " fields, the header " + std::to_string(header.fields.size()));
      continue;
    }
    OmmValues values;
    for (std::size_t k = 0; k < kKeys.size(); ++k) {
      // An empty field counts as absent, as a JSON null does.
      if (column_of[k] && !row.fields[*column_of[k]].empty()) {
        values[k] = std::move(row.fields[*column_of[k]]);
      }
    }
    TakeOmm(values, row.line, read, log);
  }
}

}  // namespace veskar1::element_formats
