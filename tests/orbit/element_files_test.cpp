// Element set files: the same set read from each format, the history of a satellite's sets,
// and every kind of bad input reported by file and line while the good sets still apply.
#include "orbit/element_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace veskar1 {
namespace {

// The ISS on 2008-09-20 (day 264.51782528), as published, and a set of the next day.
const std::string kIssLine1 =
    "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
const std::string kIssLine2 =
    "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";
const std::string kIssNextLine1 =
    "1 25544U 98067A   08265.01782528 -.00002182  00000-0 -11606-4 0  2934";
const std::string kIssNextLine2 =
    "2 25544  51.6420 245.0000 0006710 131.0000 190.0000 15.72125400563540";
const std::string kIss = kIssLine1 + "\n" + kIssLine2 + "\n";
const std::string kIssNext = kIssNextLine1 + "\n" + kIssNextLine2 + "\n";
// The epoch's day fraction gives the clock time: 0.51782528 × 86400 = 44740.104192 s, that is 12 h
// 25 min 40.104192 s.
const UnixSeconds kIssEpoch = UnixTimeOf(2008, 9, 20, 12, 25, 40.104192);

// The first set above as an OMM object, numbers as JSON numbers.
const std::string kIssJsonObject = R"json({
  "OBJECT_NAME": "ISS (ZARYA)", "OBJECT_ID": "1998-067A",
  "EPOCH": "2008-09-20T12:25:40.104192", "MEAN_MOTION": 15.72125391,
  "ECCENTRICITY": 0.0006703, "INCLINATION": 51.6416, "RA_OF_ASC_NODE": 247.4627,
  "ARG_OF_PERICENTER": 130.536, "MEAN_ANOMALY": 325.0288, "EPHEMERIS_TYPE": 0,
  "CLASSIFICATION_TYPE": "U", "NORAD_CAT_ID": 25544, "ELEMENT_SET_NO": 292,
  "REV_AT_EPOCH": 56353, "BSTAR": -1.1606e-5, "MEAN_MOTION_DOT": -2.182e-5,
  "MEAN_MOTION_DDOT": 0
})json";

// The same as CSV in another column order, every field quoted as Space-Track quotes them.
const std::string kIssCsvHeader =
    "NORAD_CAT_ID,\"OBJECT_NAME\",OBJECT_ID,EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,"
    "RA_OF_ASC_NODE,ARG_OF_PERICENTER,MEAN_ANOMALY,EPHEMERIS_TYPE,CLASSIFICATION_TYPE,"
    "ELEMENT_SET_NO,REV_AT_EPOCH,BSTAR,MEAN_MOTION_DOT,MEAN_MOTION_DDOT\r\n";
// The same values spelled another way (BSTAR as -0.11606E-4, the first derivative with no leading
// zero, the epoch ending in Z), so the CSV reader must accept these spellings to match ExpectIss.
const std::string kIssCsvRow =
    "\"25544\",\"ISS (ZARYA)\",\"1998-067A\",\"2008-09-20T12:25:40.104192Z\",\"15.72125391\","
    "\"0.0006703\",\"51.6416\",\"247.4627\",\"130.5360\",\"325.0288\",\"0\",\"U\",\"292\","
    "\"56353\",\"-0.11606E-4\",\"-.00002182\",\"0\"\r\n";

// The line's checksum put right after a field was changed, so that a row shows its own fault.
std::string Resum(std::string line) {
  // Sums every character but the last, which is the checksum's place: each digit adds its value,
  // each minus sign adds one, and the last character becomes the sum modulo 10; the line must not
  // be empty.
  int sum = 0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] >= '0' && line[i] <= '9') sum += line[i] - '0';
    if (line[i] == '-') ++sum;
  }
  line.back() = static_cast<char>('0' + sum % 10);
  return line;
}

// Overwrites `with.size()` characters from the 0-based index `at`, so the line keeps its length,
// then recomputes the checksum so that only the changed field can be at fault.
std::string Replaced(std::string line, std::size_t at, std::string_view with) {
  return Resum(line.replace(at, with.size(), with));
}

// The epoch is compared to within 1e-4 s because the formats carry it differently, as a day
// fraction or as clock time; the other doubles must agree to within a few units in the last place.
void ExpectIss(const ElementSet& s) {
  EXPECT_EQ(s.norad_id, 25544);
  EXPECT_EQ(s.object_id, "1998-067A");
  EXPECT_EQ(s.classification, 'U');
  EXPECT_EQ(s.ephemeris_type, 0);
  EXPECT_EQ(s.element_set_no, 292);
  EXPECT_EQ(s.rev_at_epoch, 56353);
  EXPECT_NEAR(s.epoch, kIssEpoch, 1e-4);
  EXPECT_DOUBLE_EQ(s.mean_motion, 15.72125391);
  EXPECT_DOUBLE_EQ(s.eccentricity, 0.0006703);
  EXPECT_DOUBLE_EQ(s.inclination, 51.6416);
  EXPECT_DOUBLE_EQ(s.raan, 247.4627);
  EXPECT_DOUBLE_EQ(s.arg_of_perigee, 130.536);
  EXPECT_DOUBLE_EQ(s.mean_anomaly, 325.0288);
  EXPECT_DOUBLE_EQ(s.bstar, -1.1606e-5);
  EXPECT_DOUBLE_EQ(s.mean_motion_dot, -2.182e-5);
  EXPECT_DOUBLE_EQ(s.mean_motion_ddot, 0.0);
}

TEST(ElementFiles, EveryFormatReadsTheSameSet) {
  struct FormatCase {
    const char* name;
    std::string text;
    const char* title;
  };
  // A two-line set has no title, so its name is empty; for Space-Track's form the reader must drop
  // the byte order mark, the CR before each LF and the leading "0 " of the title.
  const FormatCase cases[] = {
      {"two-line", kIss, ""},
      {"three-line", "ISS (ZARYA)\n" + kIss, "ISS (ZARYA)"},
      {"Space-Track three-line, CR LF, byte order mark",
       "\xEF\xBB\xBF"
       "0 ISS (ZARYA)\r\n" +
           kIssLine1 + "\r\n" + kIssLine2 + "\r\n",
       "ISS (ZARYA)"},
      {"OMM JSON array", "[" + kIssJsonObject + "]", "ISS (ZARYA)"},
      {"OMM JSON object", kIssJsonObject, "ISS (ZARYA)"},
      {"OMM CSV", kIssCsvHeader + kIssCsvRow, "ISS (ZARYA)"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ElementRead read = ReadElements(c.text);
    // The message after << is only built when the expectation fails, so front() is only reached
    // when problems is not empty.
    EXPECT_TRUE(read.problems.empty()) << read.problems.front().reason;
    ASSERT_EQ(read.sets.size(), 1u);
    ExpectIss(read.sets[0]);
    EXPECT_EQ(read.sets[0].name, c.title);
  }
}

TEST(ElementFiles, NumbersAsStringsAsSpaceTrackSendsThem) {
  std::string text = kIssJsonObject;
  // Each value is found by its first occurrence in the text and wrapped in quotes where it stands,
  // turning JSON numbers into JSON strings.
  for (const char* number : {"15.72125391", "0.0006703", "25544", "-1.1606e-5", "292"}) {
    const std::size_t at = text.find(number);
    std::string quoted = "\"";
    quoted.append(number).push_back('"');
    text.replace(at, std::string_view(number).size(), quoted);
  }
  const ElementRead read = ReadElements("[" + text + "]");
  ASSERT_EQ(read.sets.size(), 1u);
  ExpectIss(read.sets[0]);
}

TEST(ElementFiles, CatalogueNumbersBeyondFiveDigits) {
  // OMM holds any number up to nine digits.
  std::string json = kIssJsonObject;
  // Six digits, which do not fit the five columns of an element line, given as a quoted string.
  json.replace(json.find("25544"), 5, "\"100001\"");
  ASSERT_EQ(ReadElements(json).sets.size(), 1u);
  EXPECT_EQ(ReadElements(json).sets[0].norad_id, 100001);

  // Alpha-5: a letter for the ten-thousands from 10 (A) to 33 (Z), I and O left out.
  struct Alpha5Case {
    const char* field;
    std::int64_t number;
  };
  const Alpha5Case cases[] = {
      {"A0001", 100001}, {"H0000", 170000}, {"J0000", 180000},
      {"P1234", 231234}, {"Z9999", 339999}, {"09999", 9999},
  };
  for (const Alpha5Case& c : cases) {
    const ElementRead read =
        ReadElements(Replaced(kIssLine1, 2, c.field) + "\n" + Replaced(kIssLine2, 2, c.field));
    ASSERT_EQ(read.sets.size(), 1u) << c.field;
    EXPECT_EQ(read.sets[0].norad_id, c.number) << c.field;
  }
}

TEST(ElementFiles, ImpliedDecimalFields) {
  // BSTAR and the second derivative: a mantissa with its point before it and a power of ten.
  const std::string line1 =
      Replaced(Replaced(kIssLine1, 44, " 12345-5"), 53, "+34567+1");  // nddot, BSTAR
  const ElementRead read = ReadElements(line1 + "\n" + kIssLine2);
  ASSERT_EQ(read.sets.size(), 1u);
  EXPECT_DOUBLE_EQ(read.sets[0].mean_motion_ddot, 0.12345e-5);
  EXPECT_DOUBLE_EQ(read.sets[0].bstar, 3.4567);
}

TEST(ElementFiles, ManySetsOfOneSatelliteInFileOrder) {
  // The sets come back in the order they were read, not sorted by epoch, and only the second has a
  // title.
  const ElementRead read = ReadElements(kIssNext + "ISS\n" + kIss);
  ASSERT_EQ(read.sets.size(), 2u);
  EXPECT_EQ(read.sets[0].element_set_no, 293);
  EXPECT_EQ(read.sets[1].element_set_no, 292);
  EXPECT_EQ(read.sets[1].name, "ISS");
}

ElementSet SetAt(UnixSeconds epoch, int element_set_no) {
  // Only the epoch and the element set number are set, as these are all the history tests look at.
  ElementSet set;
  set.epoch = epoch;
  set.element_set_no = element_set_no;
  return set;
}

TEST(ElementHistory, NearestEpochAtAndBetweenSets) {
  // Given out of order, with epoch 200 twice: the one given last is kept.
  const ElementHistory history({SetAt(300, 3), SetAt(100, 1), SetAt(200, 2), SetAt(200, 22)});
  // Three sets remain: the history sorts by epoch and, of the two sets at epoch 200, keeps the one
  // given last (22).
  EXPECT_EQ(history.Size(), 3u);
  struct NearestCase {
    UnixSeconds t;
    int element_set_no;
  };
  // The change of set comes halfway between epochs, at 150 and at 250; exactly at 150 the later
  // set (22) wins; before the first epoch the first set applies, and after the last epoch the last
  // set applies.
  const NearestCase cases[] = {
      {-1e9, 1}, {100, 1},    {149, 1},   {150, 22}, {151, 22},
      {200, 22}, {249.9, 22}, {250.1, 3}, {300, 3},  {1e12, 3},
  };
  for (const NearestCase& c : cases) {
    const ElementSet* nearest = history.Nearest(c.t);
    ASSERT_NE(nearest, nullptr) << c.t;
    EXPECT_EQ(nearest->element_set_no, c.element_set_no) << c.t;
  }
  // A NaN time and an empty history both give no set.
  EXPECT_EQ(history.Nearest(std::numeric_limits<double>::quiet_NaN()), nullptr);
  EXPECT_EQ(ElementHistory({}).Nearest(0), nullptr);
}

TEST(ElementHistory, ReadSetsOfTwoDays) {
  // The two epochs are 0.5 day (43200 s) apart, so the change comes 21600 s after kIssEpoch: 3600
  // s still falls to set 292, 40000 s to set 293.
  const ElementHistory history(ReadElements(kIssNext + kIss).sets);
  ASSERT_EQ(history.Size(), 2u);
  EXPECT_EQ(history.Nearest(kIssEpoch + 3600)->element_set_no, 292);
  EXPECT_EQ(history.Nearest(kIssEpoch + 40000)->element_set_no, 293);
}

// ---- Bad input ----

struct BadCase {
  const char* name;
  std::string text;
  // In the order they are reported, each with its "e.txt:" prefix and line number.
  std::vector<std::string> problems;  // every problem, as ProblemText gives them
  std::vector<int> good_set_numbers;  // the element set numbers of the sets that apply
};

// Finds the quoted key and then the colon after it, and replaces from two characters past the
// colon (skipping ": ") up to the next comma or line end, so `value` must be written as raw JSON,
// with quotes if it is to be a string.
std::string JsonWith(std::string_view key, std::string_view value) {
  std::string json = kIssJsonObject;
  const std::size_t at = json.find(std::string("\"") + std::string(key) + "\"");
  const std::size_t colon = json.find(':', at);
  const std::size_t end = json.find_first_of(",\n", colon);
  return json.replace(colon + 2, end - colon - 2, value);
}

// Erases from the key's opening quote through the comma after its value and the one character
// after that comma, so the key must have a comma after its value.
std::string JsonWithout(std::string_view key) {
  std::string json = kIssJsonObject;
  const std::size_t at = json.find(std::string("\"") + std::string(key) + "\"");
  return json.erase(at, json.find_first_of(",", at) + 2 - at);
}

// `column` is 0-based; the field, with its quotes, runs from after the column-th comma to the next
// comma or the CR, which works because no field of kIssCsvRow holds a comma.
std::string CsvRowWith(std::size_t column, std::string_view value) {
  std::string row = kIssCsvRow;
  std::size_t start = 0;
  for (std::size_t c = 0; c < column; ++c) start = row.find(',', start) + 1;
  const std::size_t end = row.find_first_of(",\r", start);
  return row.replace(start, end - start, value);
}

std::vector<BadCase> BadCases() {
  const std::string other = kIssNext;  // element set 293
  std::vector<std::string> many_garbage;
  std::string garbage_lines;
  // Only the first 100 problems are listed one by one; the other 50 are summed up in a single
  // line, numbered 101.
  for (int i = 1; i <= 150; ++i) {
    garbage_lines += "garbage\n";
    if (i <= 100) {
      many_garbage.push_back("e.txt:" + std::to_string(i) +
                             ": title line without its element lines");
    }
  }
  many_garbage.push_back("e.txt:101: 50 more problems not shown");
  std::string binary(60, '\0');
  std::mt19937 random(7);
  // The fixed seed makes the bytes the same on every run; the values lie from 1 to 255, so there
  // is no NUL, and newlines become 0x01 so that the garbage stays one line.
  for (char& c : binary) c = static_cast<char>(random() % 255 + 1);
  std::replace(binary.begin(), binary.end(), '\n', '\x01');
  binary[0] = '\x01';
  return {
      // Two- and three-line sets.
      {"garbage line before a set",
       "hello world\nISS (ZARYA)\n" + kIss,
       {"e.txt:1: title line without its element lines"},
       {292}},
      {"many garbage lines", garbage_lines, many_garbage, {}},
      {"checksum",
       kIssLine1.substr(0, 68) + "3" + "\n" + kIssLine2 + "\n" + other,
       {"e.txt:1: checksum 3, the line's digits give 7"},
       {293}},
      {"checksum no digit",
       kIss + kIssNextLine1.substr(0, 68) + "x\n" + kIssNextLine2,
       {"e.txt:3: checksum \"x\" is not a digit"},
       {292}},
      {"field not a number",
       kIss + kIssNextLine1 + "\n" + Replaced(kIssNextLine2, 8, " 51.6x20"),
       {"e.txt:4: INCLINATION \"51.6x20\" is not a number"},
       {292}},
      {"BSTAR not a number",
       Replaced(kIssLine1, 53, "-1160x-4") + "\n" + kIssLine2 + "\n" + other,
       {"e.txt:1: BSTAR \"-1160x-4\" is not a number"},
       {293}},
      {"eccentricity not digits",
       kIssLine1 + "\n" + Replaced(kIssLine2, 26, "-006703") + "\n" + other,
       {"e.txt:2: ECCENTRICITY \"-006703\" is not a number"},
       {293}},
      {"mean motion zero",
       kIssLine1 + "\n" + Replaced(kIssLine2, 52, " 0.00000000") + "\n" + other,
       {"e.txt:2: MEAN_MOTION 0 is not above zero"},
       {293}},
      {"epoch day 400",
       Replaced(kIssLine1, 20, "400") + "\n" + kIssLine2 + "\n" + other,
       {"e.txt:1: EPOCH \"08400.51782528\" is no date"},
       {293}},
      {"day 366 of a year of 365",
       Replaced(kIssLine1, 18, "09366") + "\n" + kIssLine2 + "\n" + other,
       {"e.txt:1: EPOCH \"09366.51782528\" is no date"},
       {293}},
      {"line 2 without its line 1",
       kIssLine2 + "\n" + other,
       {"e.txt:1: line 2 without its line 1"},
       {293}},
      {"line 1 without its line 2",
       kIssLine1 + "\n" + other,
       {"e.txt:1: line 1 without its line 2"},
       {293}},
      {"file cut after line 1",
       kIss + "ISS (ZARYA)\n" + kIssNextLine1,
       {"e.txt:4: line 1 without its line 2"},
       {292}},
      {"truncated line",
       kIss + kIssNextLine1 + "\n" + kIssNextLine2.substr(0, 60),
       {"e.txt:4: truncated line: 60 characters, an element line has 69"},
       {292}},
      {"line too long",
       kIssLine1 + "0\n" + kIssLine2 + "\n" + other,
       {"e.txt:1: line too long: 70 characters, an element line has 69"},
       {293}},
      {"catalogue numbers differ",
       kIssLine1 + "\n" + Replaced(kIssLine2, 2, "25545") + "\n" + other,
       {"e.txt:2: line 2 is of satellite 25545, line 1 of 25544"},
       {293}},
      {"no Alpha-5 letter I",
       Replaced(kIssLine1, 2, "I0001") + "\n" + Replaced(kIssLine2, 2, "I0001") + "\n" + other,
       {"e.txt:1: NORAD_CAT_ID \"I0001\" is not a catalogue number"},
       {293}},
      {"huge title line",
       std::string(1'000'000, 'T') + "\n" + kIss,
       {"e.txt:1: title line too long: 1000000 characters, at most 80"},
       {292}},
      {"binary garbage", binary + "\n" + kIss, {"e.txt:1: not a line of an element set"}, {292}},
      {"larger than 64 MiB",
       std::string(kMaxElementFileBytes + 1, '\n'),
       {"e.txt:1: larger than 64 MiB"},
       {}},
      // OMM in JSON: a bad object is reported at the line where it starts.
      {"JSON object missing a key",
       "[" + kIssJsonObject + ",\n" + JsonWithout("MEAN_MOTION") + "]",
       {"e.txt:10: missing MEAN_MOTION"},
       {292}},
      {"JSON number not a number",
       "[" + JsonWith("BSTAR", "\"drag\"") + ",\n" + kIssJsonObject + "]",
       {"e.txt:1: BSTAR \"drag\" is not a number"},
       {292}},
      {"JSON eccentricity above 1",
       "[" + JsonWith("ECCENTRICITY", "1.5") + ", " + kIssJsonObject + "]",
       {"e.txt:1: ECCENTRICITY 1.5 is outside 0 to 1"},
       {292}},
      {"JSON negative eccentricity",
       "[" + JsonWith("ECCENTRICITY", "-0.1") + ", " + kIssJsonObject + "]",
       {"e.txt:1: ECCENTRICITY -0.1 is outside 0 to 1"},
       {292}},
      {"JSON negative mean motion",
       "[" + JsonWith("MEAN_MOTION", "\"-1\"") + ", " + kIssJsonObject + "]",
       {"e.txt:1: MEAN_MOTION -1 is not above zero"},
       {292}},
      {"JSON epoch no date",
       "[" + JsonWith("EPOCH", "\"2026-02-29T00:00:00\"") + ", " + kIssJsonObject + "]",
       {"e.txt:1: EPOCH \"2026-02-29T00:00:00\" is no date"},
       {292}},
      {"JSON epoch of another shape",
       "[" + JsonWith("EPOCH", "\"20 Sep 2008\"") + ", " + kIssJsonObject + "]",
       {"e.txt:1: EPOCH \"20 Sep 2008\" is no date"},
       {292}},
      {"JSON catalogue number of ten digits",
       JsonWith("NORAD_CAT_ID", "1000000000"),
       {"e.txt:1: NORAD_CAT_ID \"1000000000\" is not a catalogue number"},
       {}},
      {"JSON garbage",
       "[ 42, {\"EPOCH\": }, \n" + kIssJsonObject + "]",
       {"e.txt:1: not a JSON object", "e.txt:1: not a valid JSON object"},
       {292}},
      {"JSON cut short",
       "[" + kIssJsonObject + ",\n" + kIssJsonObject.substr(0, 100),
       {"e.txt:10: the JSON object is cut short"},
       {292}},
      {"JSON array not closed",
       "[" + kIssJsonObject + ",\n",
       {"e.txt:10: the JSON array is not closed"},
       {292}},
      {"text after the JSON",
       kIssJsonObject + " x",
       {"e.txt:9: text after the end of the JSON"},
       {292}},
      {"JSON huge name",
       JsonWith("OBJECT_NAME", "\"" + std::string(100'000, 'N') + "\""),
       {"e.txt:1: OBJECT_NAME is longer than 128 characters"},
       {}},
      // OMM in CSV: a bad row is reported at the line where it starts.
      {"CSV field not a number",
       kIssCsvHeader + CsvRowWith(4, "fast") + kIssCsvRow,
       {"e.txt:2: MEAN_MOTION \"fast\" is not a number"},
       {292}},
      {"CSV row of too few fields",
       kIssCsvHeader + "25544,ISS\n" + kIssCsvRow,
       {"e.txt:2: the row has 2 fields, the header 17"},
       {292}},
      {"CSV row of a huge number of fields",
       kIssCsvHeader + std::string(100'000, ',') + "\n" + kIssCsvRow,
       {"e.txt:2: the row has more than 256 fields, the header 17"},
       {292}},
      {"CSV required field empty",
       kIssCsvHeader + CsvRowWith(3, "") + kIssCsvRow,
       {"e.txt:2: missing EPOCH"},
       {292}},
      {"CSV quoted line end counts",
       kIssCsvHeader + CsvRowWith(1, "\"ISS\nZARYA\"") + CsvRowWith(2, "x,") + kIssCsvRow,
       {"e.txt:4: the row has 18 fields, the header 17"},
       {292, 292}},
      {"CSV quote not closed",
       kIssCsvHeader + kIssCsvRow + CsvRowWith(1, "\"ISS"),
       {"e.txt:3: a quoted field is not closed"},
       {292}},
      {"CSV header without a column",
       "EPOCH,MEAN_MOTION\n2008-09-20T12:25:40,15.7\n",
       {"e.txt:1: the header has no column ECCENTRICITY"},
       {}},
  };
}

// Each BadCase from BadCases() becomes its own test.
class BadInput : public testing::TestWithParam<BadCase> {};

TEST_P(BadInput, ReportedByLineTheRestApply) {
  const BadCase& c = GetParam();
  const ElementRead read = ReadElements(c.text);
  std::vector<std::string> problems;
  // Problems are turned into text under the name "e.txt" and compared as a list in order, as are
  // the good sets' numbers; so an extra problem, a missing one or a reordering each fails.
  for (const ElementProblem& p : read.problems) problems.push_back(ProblemText("e.txt", p));
  EXPECT_EQ(problems, c.problems);
  std::vector<int> numbers;
  for (const ElementSet& s : read.sets) numbers.push_back(s.element_set_no);
  EXPECT_EQ(numbers, c.good_set_numbers);
}

// Test names may hold only letters, digits and underscores, so every other character of the case
// name becomes '_'; the resulting names must still differ from case to case.
INSTANTIATE_TEST_SUITE_P(ElementFiles, BadInput, testing::ValuesIn(BadCases()),
                         [](const testing::TestParamInfo<BadCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// ---- Files ----

class ElementFileTest : public testing::Test {
 protected:
  ElementFileTest() {
    // A random suffix keeps test runs from sharing a directory, and the destructor removes it with
    // everything in it.
    dir_ = std::filesystem::temp_directory_path() /
           ("veskar1_elements_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir_);
  }
  ~ElementFileTest() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path Write(const char* name, const std::string& text) {
    // Binary mode writes "\n" and "\r\n" as given; the temporary stream is closed, and so flushed,
    // before the path is returned.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }

  std::filesystem::path dir_;
};

TEST_F(ElementFileTest, ReadsAFileAndNamesItInProblems) {
  const auto path = Write("iss.txt", "junk\n\nISS\n" + kIss);
  // Set to a non-empty value beforehand to show that a successful read clears the error.
  std::string error = "stale";
  const ElementRead read = ReadElementFile(path, error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(read.sets.size(), 1u);
  ASSERT_EQ(read.problems.size(), 1u);
  EXPECT_EQ(ProblemText(path, read.problems[0]),
            path.string() + ":1: title line without its element lines");
}

TEST_F(ElementFileTest, FilesThatGiveNoSet) {
  const auto huge = dir_ / "huge.json";
  std::ofstream(huge).put('[');
  std::filesystem::resize_file(huge, kMaxElementFileBytes + 1);  // sparse: nothing is written
  struct FileCase {
    std::filesystem::path path;
    std::string error;
  };
  // Each error is the path followed by the reason, whether the OS message for a file that cannot
  // be opened, the size limit checked before reading, or a file that parses but yields no set.
  const FileCase cases[] = {
      {dir_ / "absent.txt", ": No such file or directory"},
      {dir_, ": Is a directory"},
      {huge, ": larger than 64 MiB"},
      {Write("empty.txt", ""), ": holds no usable element set"},
      {Write("bad.txt", kIssLine1 + "\n"), ": holds no usable element set"},
  };
  for (const FileCase& c : cases) {
    std::string error;
    const ElementRead read = ReadElementFile(c.path, error);
    EXPECT_EQ(error, c.path.string() + c.error);
    EXPECT_TRUE(read.sets.empty());
  }
}

}  // namespace
}  // namespace veskar1
