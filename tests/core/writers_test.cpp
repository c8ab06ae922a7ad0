// The export files byte for byte, their names, and writing them all or nothing.
#include "export/writers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "decoder/catalogue.h"
#include "decoder/display_text.h"
#include "test_support.h"

namespace veskar1 {
namespace {

using testing_support::AppendValues;
using testing_support::CrLfLines;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::ValuesWith;

// Counts each occurrence of c; with ';' it counts fields, since every value in a line ends with
// one.
std::size_t Count(std::string_view text, char c) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

// Three records with a few readings each, under three timestamps.
class ThreeRecords : public testing::Test {
 protected:
  // Three timestamps: the first keeps a leading tab and the third is empty, so the magnetometer
  // file must show a tab kept and an empty first field.
  void SetUp() override {
    store_.SetTimestamp("\t2013-12-01 09:41:00.000 UTC");
    AppendValues(store_, ValuesWith({{0, 5}, {2, 17}, {37, 185}, {38, 190}, {39, 195}}));
    store_.SetTimestamp("2013-12-01 09:41:15.000 UTC");
    // Fields 37 to 39 of 3000, 4000 and 12000 give 3, 4 and 12 in the magnetometer file, and field
    // 36 of 1 gives dir 1; field 28 is the reading checked in the table.
    AppendValues(store_,
                 ValuesWith({{0, 4}, {28, -101.55}, {36, 1}, {37, 3000}, {38, 4000}, {39, 12000}}));
    store_.SetTimestamp("");
    AppendValues(store_, ValuesWith({{0, 7}, {37, -1500}, {41, 39.5}}));
  }
  RecordStore store_;
};

// Values that step by 0.5, whatever field they sit in.
Values HalfSteps() {
  Values values;
  // Value i is i times 0.5, so with two decimals value 5 reads "2.50" and value 6 reads "3.00".
  for (int i = 0; i < kValueCount; ++i) values[i] = i * 0.5;
  return values;
}

TEST(CsvRecordLine, EveryValueWithTwoDecimalsAndASeparatorAfterEach) {
  std::string expected;
  // The expected text comes from integer arithmetic, not from formatting a double: i = 5 gives 5 /
  // 2 = 2 and the odd branch, "2.50;".
  for (int i = 0; i < kValueCount; ++i) {
    char cell[32];
    std::snprintf(cell, sizeof cell, "%d.%s;", i / 2, i % 2 ? "50" : "00");
    expected += cell;
  }
  // The separator follows the last value too, and the line ends in CR LF.
  EXPECT_EQ(CsvRecordLine(HalfSteps(), "."), expected + "\r\n");
}

TEST(CsvRecordLine, UsesTheGivenDecimalSeparator) {
  // With "," as decimal separator 0.5 reads "0,50", and the count of 55 shows fields are split by
  // ';' only.
  const std::string line = CsvRecordLine(HalfSteps(), ",");
  EXPECT_EQ(line.substr(0, 15), "0,00;0,50;1,00;");
  EXPECT_EQ(Count(line, ';'), 55u) << "a comma must not add fields";
}

TEST_F(ThreeRecords, CsvTableByteForByte) {
  const std::string text = CsvTableText(store_, ".");
  const std::vector<std::string> lines = CrLfLines(text);
  // One header line plus one line per record: 1 + 3 = 4.
  ASSERT_EQ(lines.size(), 4u);
  for (const std::string& line : lines) {
    // 55 separators, one after each value including the last, so every line holds the same number
    // of fields.
    EXPECT_EQ(Count(line, ';'), 55u) << line;
    EXPECT_EQ(line.back(), ';') << line;
  }
  EXPECT_EQ(lines[0].substr(0, 36), "operational mode ;boot counter     ;");
  std::string header;
  // The header is every catalogue caption as it stands, each followed by ';', in catalogue order;
  // the first two captions carry their trailing blanks.
  for (const FieldSpec& f : kCatalogue) header += std::string(f.caption) + ";";
  EXPECT_EQ(lines[0], header);

  // Record 1 sets fields 0 and 2 only, so fields 1 and 3 print as 0.00.
  EXPECT_EQ(lines[1].substr(0, 21), "5.00;0.00;17.00;0.00;");
  EXPECT_EQ(lines[2].substr(0, 20), "4.00;0.00;0.00;0.00;");
  // Reading 0 of value 29 is not zero: the layout's offset makes it 0.1356.
  EXPECT_NE(lines[2].find(";-101.55;0.14;"), std::string::npos) << lines[2];
  // Field 37 of -1500 comes first, fields 38 to 40 are unset and print 0.00, and field 41 of 39.5
  // follows as 39.50.
  EXPECT_NE(lines[3].find(";-1500.00;0.00;0.00;0.00;39.50;"), std::string::npos) << lines[3];
}

TEST_F(ThreeRecords, CsvTableUsesTheGivenDecimalSeparator) {
  const std::vector<std::string> lines = CrLfLines(CsvTableText(store_, ","));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].substr(0, 16), "5,00;0,00;17,00;");
  EXPECT_EQ(Count(lines[1], ';'), 55u) << "a comma must not add fields";
}

TEST_F(ThreeRecords, ReportByteForByte) {
  // Records are numbered from 1: for three records, 0 and 4 are refused further down.
  const std::vector<std::string> lines = CrLfLines(ReportText(store_, 2, "."));
  // A title, its rule of '=', a blank line and 14 rows of two fields each: 3 + 14 = 17 lines.
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0].size(), 55u);
  EXPECT_EQ(lines[1], std::string(55, '='));
  EXPECT_EQ(lines[2], "");
  // Caption padded to 32, value to 10, unit to 10, the " |  " divider, then caption to 32, value
  // to 10 and unit to 8: 106 characters.
  const std::string first_line =
      "operational mode                "
      "nominal   "
      "          "
      " |  "
      "boot counter                    "
      "0         "
      "        ";
  EXPECT_EQ(lines[3], first_line);
  for (int row = 3; row < 17; ++row) {
    EXPECT_EQ(lines[row].size(), 32u + 10 + 10 + 4 + 32 + 10 + 8) << lines[row];
    // The divider starts at column 52 = 32 + 10 + 10 on every row whose texts fit their columns.
    EXPECT_EQ(lines[row].substr(52, 4), " |  ") << lines[row];
  }
  // i = 16: an 18-character caption padded with 14 blanks, a unit padded to 10, then to 8.
  EXPECT_EQ(lines[11],
            "battery voltage                 0         mV         |  "
            "system current                  0         mA      ");
}

TEST_F(ThreeRecords, ReportShowsDisplayTextsAndKeepsLongTextsWhole) {
  // A store of its own with one record; the fixture's store plays no part.
  RecordStore store;
  AppendValues(store, ValuesWith({{0, 7},
                                  {4, 171},
                                  {10, 1},
                                  {11, 0},
                                  {14, 2},
                                  {3, 90061},
                                  {16, 7400},
                                  {9, 4294967295.0}}));
  const std::vector<std::string> lines = CrLfLines(ReportText(store, 1, "."));
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[3].substr(32, 10), "7         ");
  EXPECT_EQ(lines[4].substr(88, 10), "90061     ");
  // Field 4 shows in hexadecimal: 171 is 0xAB, written "&hAB".
  EXPECT_EQ(lines[5].substr(32, 10), "&hAB      ");
  // 4294967295 has exactly ten digits and fills its column with no padding.
  EXPECT_EQ(lines[7].substr(88, 10), "4294967295");
  // Fields 10 and 11 show as True and False for 1 and 0.
  EXPECT_EQ(lines[8].substr(32, 10), "True      ");
  EXPECT_EQ(lines[8].substr(88, 10), "False     ");
  // "SW settable" is 11 characters: it stands whole and pushes the rest of the line right.
  EXPECT_EQ(lines[10].substr(0, 32 + 11 + 10),
            PadRight("powerpoint mode", 32) + "SW settable" + std::string(10, ' '));
  // The 11-character unit widens the row by one: 107 characters instead of 106.
  EXPECT_EQ(lines[10].size(), 32u + 11 + 10 + 4 + 32 + 10 + 8);
}

TEST_F(ThreeRecords, MagFileByteForByte) {
  // A header, then one row per record: the timestamp, fields 37 to 39 divided by 1000 (185 gives
  // 0.185), f as their length (3, 4, 12 give 13) and field 36 as dir; trailing zeros are dropped.
  const std::string expected =
      "timestamp;mag_x;mag_y;mag_z;f;dir\r\n"
      "\t2013-12-01 09:41:00.000 UTC;0.185;0.19;0.195;0.329165611812656;0\r\n"
      "2013-12-01 09:41:15.000 UTC;3;4;12;13;1\r\n"
      ";-1.5;0;0;1.5;0\r\n";
  EXPECT_EQ(MagFileText(store_, "."), expected);
  // With "," the third row's -1.5 and 1.5 read "-1,5" and "1,5" while ';' still splits the fields.
  EXPECT_NE(MagFileText(store_, ",").find(";-1,5;0;0;1,5;0\r\n"), std::string::npos);
}

// Timestamp texts come from the air: they can neither add rows nor shift the columns of the
// magnetometer file.
struct MagTimestampCase {
  // name names the test instance; timestamp is what the store is given, field what must stand
  // first in the row.
  const char* name;
  std::string timestamp;
  std::string field;
};
using testing_support::PrintTo;
// A text holding ';' or '"' is quoted with inner quotes doubled; CR and LF each become one blank
// whether quoted or not, so CR LF gives two; NUL and DEL become blanks; tab and bytes above 0x7F
// pass unchanged.
const MagTimestampCase kMagTimestampCases[] = {
    {"OrdinaryKeepsItsTab", "\t2013-12-01 09:41:00.000 UTC", "\t2013-12-01 09:41:00.000 UTC"},
    {"ForgedRow", "\t2013-12-01;09:41 UTC;1;2;3\r\nFAKE;9;9;9;9;9",
     "\"\t2013-12-01;09:41 UTC;1;2;3  FAKE;9;9;9;9;9\""},
    {"LineFeedOnly", "09:41 UTC\nX", "09:41 UTC X"},
    {"QuoteIsDoubled", "say \"hi\" UTC", "\"say \"\"hi\"\" UTC\""},
    {"NulAndDelBecomeBlanks", std::string("a\0b\x7F UTC", 8), "a b  UTC"},
    {"Latin1Kept", "\xC3\xA4 UTC", "\xC3\xA4 UTC"},
};

class MagTimestamp : public testing::TestWithParam<MagTimestampCase> {};

// These values give the row 3;4;12;13;1, so only the first field varies between cases.
TEST_P(MagTimestamp, StaysOneField) {
  RecordStore store;
  store.SetTimestamp(GetParam().timestamp);
  AppendValues(store, ValuesWith({{36, 1}, {37, 3000}, {38, 4000}, {39, 12000}}));
  const std::string expected =
      "timestamp;mag_x;mag_y;mag_z;f;dir\r\n" + GetParam().field + ";3;4;12;13;1\r\n";
  EXPECT_EQ(MagFileText(store, "."), expected);
}

// The last argument names each instance by its case name.
INSTANTIATE_TEST_SUITE_P(Writers, MagTimestamp, testing::ValuesIn(kMagTimestampCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Values the two-decimal fast path leaves to the exact path (next to a tie, a huge number) sit
// between ordinary ones: the line keeps every field in order.
TEST(CsvRecordLine, ValuesOffTheFastPathKeepTheirPlace) {
  // Value-initialised, so every unset field prints as 0.00.
  Values values{};
  values[0] = 1;
  values[1] = 0.125000000000001;  // next to a tie: the exact path decides
  values[2] = 2;
  // 1e16 prints all 17 digits followed by ".00", with no exponent.
  values[3] = 1e16;
  values[4] = 3;
  // The first 46 characters cover fields 0 to 5; field 5 is unset and reads 0.00.
  EXPECT_EQ(CsvRecordLine(values, ".").substr(0, 46),
            "1.00;0.13;2.00;10000000000000000.00;3.00;0.00;");
}

TEST(PadRight, PadsOrKeeps) {
  // Blanks are added up to the width; a longer text is never cut, so "abcdef" keeps six
  // characters.
  EXPECT_EQ(PadRight("ab", 5), "ab   ");
  EXPECT_EQ(PadRight("", 3), "   ");
  EXPECT_EQ(PadRight("abcde", 5), "abcde");
  EXPECT_EQ(PadRight("abcdef", 5), "abcdef");
  // An 18-character caption gets 14 blanks, 32 in all.
  EXPECT_EQ(PadRight("2nd battary temp 2", 32).size(), 32u);
}

TEST(OutputName, ReplacesTheExtensionOfTheFileName) {
  struct Case {
    const char* log;
    std::string_view suffix;
    const char* out;
  };
  // Only the extension of the last name is replaced: "pass.1.kss" loses ".kss" alone, a dot in a
  // folder name is no extension, a name without one gets the suffix appended, and ".KSS" in
  // capitals is replaced too.
  const Case cases[] = {
      {"pass.1.kss", kCsvSuffix, "pass.1.csv"},
      {"/data/log.d/a.kss", kCsvSuffix, "/data/log.d/a.csv"},
      {"/data/log.d/a", kCsvSuffix, "/data/log.d/a.csv"},
      {"/data/pass.kss", kMagSuffix, "/data/pass_mag.csv"},
      {"/data/pass.kss", kReportSuffix, "/data/pass.tlm"},
      {"pass", kReportSuffix, "pass.tlm"},
      {"pass.KSS", kMagSuffix, "pass_mag.csv"},
  };
  for (const Case& c : cases) {
    // OutputName and ReplaceExtension must agree on every case; OutputName returns a path, hence
    // .string().
    EXPECT_EQ(OutputName(c.log, c.suffix).string(), c.out) << c.log << " " << c.suffix;
    EXPECT_EQ(ReplaceExtension(c.log, c.suffix), c.out) << c.log << " " << c.suffix;
  }
}

// Paths as the settings and the window hand them over: either separator ends a folder name.
TEST(ReplaceExtension, EitherSeparatorEndsAFolderName) {
  // A backslash ends a folder name as '/' does, so the dot in "logs.d" is not taken as an
  // extension.
  EXPECT_EQ(ReplaceExtension("C:\\logs.d\\pass", ".bmp"), "C:\\logs.d\\pass.bmp");
  EXPECT_EQ(ReplaceExtension("C:\\logs.d\\pass.kss", ".bmp"), "C:\\logs.d\\pass.bmp");
  // A path ending in a separator has an empty last name, and the suffix becomes that whole name.
  EXPECT_EQ(ReplaceExtension("logs.d/", ".bmp"), "logs.d/.bmp");
  EXPECT_EQ(ReplaceExtension("", ".bmp"), ".bmp");
}

// ---------------------------------------------------------------------------------------------
// Writing files

class Writing : public testing::Test {
 protected:
  void SetUp() override {
    // Three records with field 0 = 4 and field 37 = 0, 1000 and 2000.
    for (int n = 0; n < 3; ++n) AppendValues(store_, ValuesWith({{0, 4}, {37, 1000.0 * n}}));
  }
  // The folder holds exactly the given names: no temporary file was left behind.
  void ExpectOnly(std::vector<std::string> names) {
    // Sorted before the comparison, so a caller may list the names in any order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir_.Entries(), names);
  }
  TempDir dir_;
  RecordStore store_;
};

TEST_F(Writing, FilesHoldTheirTexts) {
  // Called without a point, the writers must produce the texts built with kCDecimalPoint.
  const std::string_view point = kCDecimalPoint;
  ASSERT_TRUE(WriteCsvTable(dir_ / "a.csv", store_, {}).ok());
  ASSERT_TRUE(WriteMagFile(dir_ / "a_mag.csv", store_, {}).ok());
  ASSERT_TRUE(WriteTextReport(dir_ / "a.tlm", store_, 2, {}).ok());
  EXPECT_EQ(ReadFile(dir_ / "a.csv"), CsvTableText(store_, point));
  EXPECT_EQ(ReadFile(dir_ / "a_mag.csv"), MagFileText(store_, point));
  EXPECT_EQ(ReadFile(dir_ / "a.tlm"), ReportText(store_, 2, point));
  // Exactly the three targets: a temporary left behind would show as an extra entry.
  ExpectOnly({"a.csv", "a_mag.csv", "a.tlm"});
}

// The decimal point is the one the front end gives, for every file: the window's comma reaches
// the exports as it reaches its views.
TEST_F(Writing, EveryFileWritesTheDecimalPointItIsGiven) {
  // Both passes write the same names, the second overwriting the first; each file must match the
  // text for its own point.
  for (const std::string_view point : {std::string_view("."), std::string_view(",")}) {
    SCOPED_TRACE(point);
    ASSERT_TRUE(WriteCsvTable(dir_ / "a.csv", store_, {}, point).ok());
    ASSERT_TRUE(WriteMagFile(dir_ / "a_mag.csv", store_, {}, point).ok());
    ASSERT_TRUE(WriteTextReport(dir_ / "a.tlm", store_, 2, {}, point).ok());
    EXPECT_EQ(ReadFile(dir_ / "a.csv"), CsvTableText(store_, point));
    EXPECT_EQ(ReadFile(dir_ / "a_mag.csv"), MagFileText(store_, point));
    EXPECT_EQ(ReadFile(dir_ / "a.tlm"), ReportText(store_, 2, point));
  }
}

// A locale whose decimal separator is a comma, set for LC_NUMERIC until the end of the scope: the
// system's German locale, else one built with localedef into folder; ok() is false where neither
// can be had.
class CommaLocale {
 public:
  // The current LC_NUMERIC name is copied at once, since a later setlocale call may overwrite the
  // buffer it returns.
  explicit CommaLocale(const std::filesystem::path& folder)
      : saved_(std::setlocale(LC_NUMERIC, nullptr)) {
    // The system locale is tried first; when it exists LOCPATH stays untouched.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) return;
    // Otherwise localedef builds the locale into folder with its output discarded; a nonzero
    // status leaves the locale as it was, and ok() then reports false.
    const std::string command = "localedef -i de_DE -f UTF-8 '" +
                                (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    const char* locpath = std::getenv("LOCPATH");
    // The old LOCPATH, or its absence, is kept so the destructor can put back exactly that.
    saved_locpath_ = locpath != nullptr ? std::optional<std::string>(locpath) : std::nullopt;
    // LOCPATH makes setlocale look in folder for the locale just built.
    setenv("LOCPATH", folder.c_str(), 1);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, saved_.c_str());
    // LOCPATH is unset again if it was unset before.
    if (saved_locpath_) setenv("LOCPATH", saved_locpath_->c_str(), 1);
    else unsetenv("LOCPATH");
  }
  // Not copyable, so the saved state is restored only once.
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  // Judged by the decimal point actually in effect, whichever step set it.
  bool ok() const { return LocaleDecimalPoint() == ","; }

 private:
  std::string saved_;
  std::optional<std::string> saved_locpath_;
};

// The writers never read the locale: under one with a decimal comma they write the same bytes.
TEST_F(Writing, FilesAreTheSameUnderALocaleWithADecimalComma) {
  // The reference files are written under the starting locale, before the comma locale is set.
  ASSERT_TRUE(WriteCsvTable(dir_ / "c.csv", store_, {}).ok());
  ASSERT_TRUE(WriteMagFile(dir_ / "c_mag.csv", store_, {}).ok());
  ASSERT_TRUE(WriteTextReport(dir_ / "c.tlm", store_, 2, {}).ok());
  TempDir locales;
  CommaLocale comma(locales.path());
  if (!comma.ok()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
  // The same writers with the default point, now under a comma locale: the bytes must not change.
  ASSERT_TRUE(WriteCsvTable(dir_ / "de.csv", store_, {}).ok());
  ASSERT_TRUE(WriteMagFile(dir_ / "de_mag.csv", store_, {}).ok());
  ASSERT_TRUE(WriteTextReport(dir_ / "de.tlm", store_, 2, {}).ok());
  EXPECT_EQ(ReadFile(dir_ / "de.csv"), ReadFile(dir_ / "c.csv"));
  EXPECT_EQ(ReadFile(dir_ / "de_mag.csv"), ReadFile(dir_ / "c_mag.csv"));
  EXPECT_EQ(ReadFile(dir_ / "de.tlm"), ReadFile(dir_ / "c.tlm"));
}

// A report names one record of the store: any other number writes nothing, and says which.
TEST_F(Writing, ReportOfARecordNotInTheStoreIsRefused) {
  // Valid numbers here are 1 to 3; each refusal names the target, the number and the store's
  // record count.
  for (const std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{4}}) {
    const WriteResult r = WriteTextReport(dir_ / "a.tlm", store_, n, {});
    EXPECT_EQ(r.error, (dir_ / "a.tlm").string() + ": not written: record " + std::to_string(n) +
                           " does not exist (3 records)");
  }
  // A refused report creates no file, not even a temporary.
  ExpectOnly({});
}

// Large stores are written in pieces; the pieces must join to the same text.
TEST_F(Writing, LargeStoresStreamTheSameText) {
  RecordStore big;
  // 12000 records, enough to be written in more than one piece; field 41 cycles through n % 1000
  // times 0.395.
  for (int n = 0; n < 12000; ++n) {
    AppendValues(big, ValuesWith({{2, n}, {37, n * 3 - 18000}, {41, n % 1000 * 0.395}}));
  }
  const std::string_view point = kCDecimalPoint;
  ASSERT_TRUE(WriteCsvTable(dir_ / "big.csv", big, {}).ok());
  ASSERT_TRUE(WriteMagFile(dir_ / "big_mag.csv", big, {}).ok());
  EXPECT_EQ(ReadFile(dir_ / "big.csv"), CsvTableText(big, point));
  EXPECT_EQ(ReadFile(dir_ / "big_mag.csv"), MagFileText(big, point));
}

TEST_F(Writing, OverwritesALongerFileCompletely) {
  // A 100000-byte file, longer than the new text: the export must replace it whole, leaving no old
  // bytes after its end.
  testing_support::WriteFile(dir_ / "a_mag.csv", std::string(100000, 'x'));
  ASSERT_TRUE(WriteMagFile(dir_ / "a_mag.csv", store_, {}).ok());
  EXPECT_EQ(ReadFile(dir_ / "a_mag.csv"), MagFileText(store_, kCDecimalPoint));
}

TEST_F(Writing, UnwritableTargetsReportAnErrorNamingTheFile) {
  // A regular file, so that a path running through it fails with "Not a directory".
  testing_support::WriteFile(dir_ / "plain.txt", std::string_view("x"));
  struct Case {
    std::filesystem::path target;
    const char* reason;
  };
  const Case cases[] = {
      {dir_ / "missing" / "a.csv", "No such file or directory"},
      {dir_ / "plain.txt" / "a.csv", "Not a directory"},
  };
  for (const Case& c : cases) {
    // All three writers are tried on each target, record 1 for the report; each error names the
    // target and the system's reason.
    for (const WriteResult& r :
         {WriteCsvTable(c.target, store_, {}), WriteMagFile(c.target, store_, {}),
          WriteTextReport(c.target, store_, 1, {})}) {
      EXPECT_FALSE(r.ok());
      EXPECT_NE(r.error.find(c.target.string()), std::string::npos) << r.error;
      EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    }
  }
  // Only plain.txt remains: no temporary and no partial target.
  ExpectOnly({"plain.txt"});
}

TEST_F(Writing, TargetThatIsAFolderStaysAndNoTemporaryIsLeft) {
  // The target name is taken by a folder with a file inside; the failed write must leave both as
  // they were.
  std::filesystem::create_directory(dir_ / "a.csv");
  testing_support::WriteFile(dir_ / "a.csv" / "inside", std::string_view("keep"));
  const WriteResult r = WriteCsvTable(dir_ / "a.csv", store_, {});
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find((dir_ / "a.csv").string()), std::string::npos) << r.error;
  EXPECT_EQ(ReadFile(dir_ / "a.csv" / "inside"), "keep");
  ExpectOnly({"a.csv"});
}

// A write that fails halfway (here: the file size limit, as a full disk would) leaves the
// earlier export whole.
TEST_F(Writing, FailedWriteLeavesTheExistingExportWhole) {
  RecordStore big;
  // Each line holds 55 fields of at least five characters, so 2000 lines exceed 550000 bytes, far
  // past the 16 KiB limit set below.
  for (int n = 0; n < 2000; ++n) AppendValues(big, ValuesWith({{0, 4}, {16, 7400}}));
  const std::string old_text = "the previous export\r\n";
  testing_support::WriteFile(dir_ / "a.csv", old_text);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the test
  // process.
  auto* const old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so the process may raise it back afterwards.
  small.rlim_cur = 16 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const WriteResult r = WriteCsvTable(dir_ / "a.csv", big, {});
  // Limit and handler are restored before any check, so the rest of this test and later tests
  // write without them.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find((dir_ / "a.csv").string()), std::string::npos) << r.error;
  // The previous text is intact: the partial new file never took its place.
  EXPECT_EQ(ReadFile(dir_ / "a.csv"), old_text);
  ExpectOnly({"a.csv"});
}

TEST(AtomicFile, NothingAppearsWithoutCommit) {
  TempDir dir;
  {
    // Written to but destroyed without Commit: neither the target nor a temporary may remain.
    AtomicFile file(dir / "a.csv");
    EXPECT_TRUE(file.Write("half a table"));
  }
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
}  // namespace veskar1
