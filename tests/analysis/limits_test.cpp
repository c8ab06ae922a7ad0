// The limits file: each kind of good and bad line, the states a reading is in, and the file's
// bad-input table (unreadable, huge, binary, not UTF-8, a million lines, a line of 1 MB).
#include "analysis/limits.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace veskar1 {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFile;

// Marks a limit field left empty in a line.
constexpr auto kNone = std::nullopt;

// One line of a limits file. When problem is empty the line is good and limit is what it must
// yield.
struct LineCase {
  const char* name;
  std::string_view line;
  // A good line: the limit it gives. A bad line: the message after "limits.txt:1: ".
  Limit limit;
  const char* problem;
};

// Good lines take a value by index or by caption, with case and surrounding blanks ignored. An
// empty persistence means 1, and "#" starts a trailing comment. Numbers need a decimal point: a
// comma, an exponent, inf or nan are refused. A negative number is treated as a name, not an
// index. In the last row the length 14 is given so the string_view keeps every byte; each of the
// three unprintable bytes shows as '?' in the message.
const LineCase kLineCases[] = {
    {"by_index", "16; 6600; 7000; 8300; 8500", {16, 6600, 7000, 8300, 8500, 1}, ""},
    {"by_caption", "battery voltage;6600;7000;8300;8500", {16, 6600, 7000, 8300, 8500, 1}, ""},
    {"caption_any_case_and_blanks", "\t BATTERY Voltage \t; 1 ; 2 ; 3 ; 4 ", {16, 1, 2, 3, 4, 1},
     ""},
    {"caption_of_a_header_value", "packet counter;;;;65000", {2, kNone, kNone, kNone, 65000, 1},
     ""},
    {"persistence", "OBC temp; -20; -10; 50; 60; 3", {31, -20, -10, 50, 60, 3}, ""},
    {"empty_persistence_is_one", "31;-20;-10;50;60;", {31, -20, -10, 50, 60, 1}, ""},
    {"empty_limits_are_no_limits", "17;;;600;", {17, kNone, kNone, 600, kNone, 1}, ""},
    {"decimals_and_signs", "28; -40.5; +0.25; .5; 80.", {28, -40.5, 0.25, 0.5, 80, 1}, ""},
    {"comment_after_the_line", "16;1;2;3;4 # nominal 7400", {16, 1, 2, 3, 4, 1}, ""},
    {"equal_lows_drop_a_band", "16;5;5;8;9", {16, 5, 5, 8, 9, 1}, ""},
    {"crlf_line_end", "16;1;2;3;4\r", {16, 1, 2, 3, 4, 1}, ""},

    {"too_few_fields", "16;1;2;3", {}, "expected \"value; red low; yellow low; yellow high; "
                                       "red high[; persistence]\""},
    {"too_many_fields", "16;1;2;3;4;5;6", {}, "expected \"value; red low; yellow low; yellow "
                                              "high; red high[; persistence]\""},
    {"unknown_caption", "wind speed;1;2;3;4", {}, "no value is named \"wind speed\""},
    // A name near one caption suggests it (a digit replaced counts twice); the caption's own
    // spelling stays the name.
    {"caption_spelled_right", "2nd battery temp 2;1;2;3;4", {},
     "no value is named \"2nd battery temp 2\"; did you mean \"2nd battary temp 2\"?"},
    {"caption_in_other_case_spelled_right", "2ND BATTERY TEMP 2;1;2;3;4", {},
     "no value is named \"2ND BATTERY TEMP 2\"; did you mean \"2nd battary temp 2\"?"},
    {"caption_shortened", "battery volts;1;2;3;4", {},
     "no value is named \"battery volts\"; did you mean \"battery voltage\"?"},
    {"caption_letter_missing", "uptme;1;2;3;4", {},
     "no value is named \"uptme\"; did you mean \"uptime\"?"},
    {"number_out_of_range", "solar voltage 7;1;2;3;4", {},
     "no value is named \"solar voltage 7\"; did you mean \"solar voltage 1\"?"},
    {"caption_spelled_as_stored", "2nd battary temp 2;1;2;3;4", {20, 1, 2, 3, 4, 1}, ""},
    {"caption_prefix_is_not_a_caption", "battery;1;2;3;4", {}, "no value is named \"battery\""},
    {"index_out_of_range", "55;1;2;3;4", {}, "value index 55 is not one of 0 to 54"},
    {"huge_index", "99999999999999999999;1;2;3;4", {},
     "value index 99999999999999999999 is not one of 0 to 54"},
    {"negative_index", "-1;1;2;3;4", {}, "no value is named \"-1\""},
    {"empty_value", ";1;2;3;4", {}, "no value named"},
    {"red_low_not_a_number", "16;low;2;3;4", {}, "red low is not a number"},
    {"decimal_comma", "16;1;2,5;3;4", {}, "yellow low is not a number"},
    {"exponent", "16;1;2;3e3;4e3", {}, "yellow high is not a number"},
    {"infinity", "16;1;2;3;inf", {}, "red high is not a number"},
    {"not_a_number_text", "16;nan;2;3;4", {}, "red low is not a number"},
    {"two_signs", "16;+-1;2;3;4", {}, "red low is not a number"},
    {"no_limit_at_all", "16;;;;", {}, "no limit given"},
    {"red_low_above_yellow_low", "16;7000;6600;8300;8500", {}, "red low is above yellow low"},
    {"yellow_high_above_red_high", "16;6600;7000;8600;8500", {}, "yellow high is above red high"},
    {"low_not_below_high", "16;;5;5;", {}, "yellow low is not below yellow high"},
    {"red_low_above_red_high_with_gaps", "16;9;;;8", {}, "red low is not below red high"},
    {"persistence_zero", "16;1;2;3;4;0", {}, "persistence is not a whole number from 1 to 86400"},
    {"persistence_fraction", "16;1;2;3;4;1.5", {},
     "persistence is not a whole number from 1 to 86400"},
    {"persistence_too_large", "16;1;2;3;4;86401", {},
     "persistence is not a whole number from 1 to 86400"},
    {"binary_name_is_shown_printable", std::string_view("\x01\xFF\x1B[2J;1;2;3;4", 14), {},
     "no value is named \"???[2J\""},
};

using testing_support::PrintTo;

class LimitsLines : public testing::TestWithParam<LineCase> {};

// A bad line leaves the set empty with exactly one problem. A good line yields exactly one limit
// and no problem.
TEST_P(LimitsLines, GiveALimitOrAProblemNamingTheLine) {
  const LineCase& c = GetParam();
  // Line 2 follows a comment line, so the number shows lines are counted from 1, comments too.
  const std::string text = "# limits\n" + std::string(c.line) + "\n";
  // The second argument is only the name used to prefix each problem.
  const LimitsRead read = ParseLimits(text, "limits.txt");
  if (*c.problem != '\0') {
    EXPECT_TRUE(read.set.empty());
    EXPECT_EQ(read.problems, std::vector<std::string>{"limits.txt:2: " + std::string(c.problem)});
    return;
  }
  EXPECT_EQ(read.problems, std::vector<std::string>{});
  ASSERT_EQ(read.set.limits.size(), 1u);
  const Limit& got = read.set.limits[0];
  // Each field is compared on its own, so an empty limit must come back as an empty optional, not
  // as 0.
  EXPECT_EQ(got.index, c.limit.index);
  EXPECT_EQ(got.red_low, c.limit.red_low);
  EXPECT_EQ(got.yellow_low, c.limit.yellow_low);
  EXPECT_EQ(got.yellow_high, c.limit.yellow_high);
  EXPECT_EQ(got.red_high, c.limit.red_high);
  EXPECT_EQ(got.persistence, c.limit.persistence);
}

INSTANTIATE_TEST_SUITE_P(Limits, LimitsLines, testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LimitsFile, BadLinesAreSkippedAndTheOthersApplyInIndexOrder) {
  const LimitsRead read = ParseLimits(
      "\xEF\xBB\xBF# example\r\n"
      "OBC temp; -20; -10; 50; 60\r\n"
      "\r\n"
      "   # indented comment\r\n"
      "battery voltage; 7000; 6600; 8300; 8500\r\n"
      "16; 6600; 7000; 8300; 8500\r\n"
      "obc TEMP;;;;70\r\n"
      "2;;;;65000",  // no line end at the end of the file
      "limits.txt");
  EXPECT_EQ(read.problems, (std::vector<std::string>{
                               "limits.txt:5: red low is above yellow low",
                               "limits.txt:7: OBC temp already has limits on line 2",
                           }));
  // Lines come in the order 31, 16, 2, but the set holds them in index order.
  ASSERT_EQ(read.set.limits.size(), 3u);
  EXPECT_EQ(read.set.limits[0].index, 2);
  EXPECT_EQ(read.set.limits[1].index, 16);  // the good line after the bad one for the same value
  EXPECT_EQ(read.set.limits[2].index, 31);
  // ok() is false once any line had a problem, even though three limits apply.
  EXPECT_FALSE(read.ok());
}

TEST(LimitsFile, NumbersUseAPointWhateverTheLocale) {
  // The name returned by setlocale may be overwritten by the next call, so it is copied before the
  // locale is changed.
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = before ? before : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma can be had here";
  }
  const LimitsRead read = ParseLimits("16;1.5;2.25;3;4\n16;1,5;2;3;4\n", "l");
  // The locale is restored before any assertion, so a failing ASSERT cannot leave it changed for
  // later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_EQ(read.set.limits.size(), 1u);
  EXPECT_EQ(read.set.limits[0].red_low, 1.5);
  EXPECT_EQ(read.set.limits[0].yellow_low, 2.25);
  EXPECT_EQ(read.problems, std::vector<std::string>{"l:2: red low is not a number"});
}

// A reading exactly at a limit takes that limit's state; red wins over yellow on each side.
struct StateCase {
  const char* name;
  Limit limit;
  double value;
  LimitState state;
};

// The bounds are inclusive: 10 is RED_LOW and 20 is YELLOW_LOW. With no yellow limits, 11 lies
// between the reds and is GREEN. With only high limits, any low reading is GREEN. Equal lows of 5
// make 5 RED_LOW, so the yellow-low band is empty.
const StateCase kStateCases[] = {
    {"at_red_low", {0, 10, 20, 80, 90, 1}, 10, LimitState::kRedLow},
    {"below_red_low", {0, 10, 20, 80, 90, 1}, -1e9, LimitState::kRedLow},
    {"just_above_red_low", {0, 10, 20, 80, 90, 1}, 10.01, LimitState::kYellowLow},
    {"at_yellow_low", {0, 10, 20, 80, 90, 1}, 20, LimitState::kYellowLow},
    {"green", {0, 10, 20, 80, 90, 1}, 50, LimitState::kGreen},
    {"at_yellow_high", {0, 10, 20, 80, 90, 1}, 80, LimitState::kYellowHigh},
    {"just_below_red_high", {0, 10, 20, 80, 90, 1}, 89.99, LimitState::kYellowHigh},
    {"at_red_high", {0, 10, 20, 80, 90, 1}, 90, LimitState::kRedHigh},
    {"no_yellow_goes_straight_to_red", {0, 10, kNone, kNone, 90, 1}, 11, LimitState::kGreen},
    {"only_high_limits_leave_lows_green", {0, kNone, kNone, 80, 90, 1}, -1e9, LimitState::kGreen},
    {"equal_lows_are_red", {0, 5, 5, 8, 9, 1}, 5, LimitState::kRedLow},
};

class LimitStates : public testing::TestWithParam<StateCase> {};

TEST_P(LimitStates, FollowTheLimits) {
  const StateCase& c = GetParam();
  // States are compared by name so a failure prints readable text.
  EXPECT_EQ(LimitStateName(c.limit.StateOf(c.value)), LimitStateName(c.state));
}

INSTANTIATE_TEST_SUITE_P(Limits, LimitStates, testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The limits file as bad input: each is reported naming the file (or merely applies no
// limits), never crashes, and keeps memory to the lines it keeps.

struct BadLimitsFile {
  const char* name;
  std::function<fs::path(const TempDir&)> make;
  const char* error_part;    // the file is not read at all: a part of the message
  std::size_t limits;        // limits that still apply
  std::size_t problems;      // bad lines reported (the last "N more bad lines" included)
  const char* last_problem;  // a part of the last problem, when there are any
};

// Cases run from files that cannot be opened, through noise and oversized input, to huge but
// harmless files. Where there are more bad lines than kMaxReportedProblems, one final problem
// counts the rest. A line over 4096 bytes is rejected alone and its neighbours still apply. The
// huge file's repeats are each a duplicate of its first line, so one limit applies and the
// problems hit the cap.
const BadLimitsFile kBadLimitsFiles[] = {
    {"missing", [](const TempDir& d) { return d / "no-such.txt"; },
     "cannot open: No such file or directory", 0, 0, ""},
    {"folder",
     [](const TempDir& d) {
       fs::create_directory(d / "limits.txt");
       return d / "limits.txt";
     },
     "cannot open: Is a directory", 0, 0, ""},
    {"fifo_without_writer",  // would block forever if opened
     [](const TempDir& d) {
       // The FIFO has no writer, so opening it would block. The reader must find it is not a
       // regular file before opening it.
       mkfifo((d / "pipe.txt").c_str(), 0644);
       return d / "pipe.txt";
     },
     "not a regular file", 0, 0, ""},
    {"empty", [](const TempDir& d) {
       // An empty file is no error: it applies no limits and reports nothing.
       WriteFile(d / "empty.txt", std::string_view());
       return d / "empty.txt";
     },
     "", 0, 0, ""},
    {"binary_noise",
     [](const TempDir& d) {
       std::mt19937 random(7);
       std::vector<std::uint8_t> noise(1 << 20);
       for (auto& b : noise) b = static_cast<std::uint8_t>(random());
       WriteFile(d / "noise.txt", noise);
       return d / "noise.txt";
     },
     "", 0, kMaxReportedProblems + 1, "more bad lines"},
    {"not_utf8_caption",  // Latin-1 bytes: no caption matches, the good line still applies
     [](const TempDir& d) {
       WriteFile(d / "latin1.txt", std::string_view("temp\xE9rature;1;2;3;4\n16;1;2;3;4\n"));
       return d / "latin1.txt";
     },
     "", 1, 1, ":1: no value is named \"temp?rature\""},
    {"a_line_of_one_megabyte",
     [](const TempDir& d) {
       std::string text = "16;1;2;3;4\n" + std::string(1 << 20, 'x') + "\n31;1;2;3;4\n";
       WriteFile(d / "long.txt", text);
       return d / "long.txt";
     },
     "", 2, 1, ":2: line is longer than 4096 bytes"},
    {"a_million_lines_of_comments_and_one_limit",
     [](const TempDir& d) {
       std::string text;
       for (int i = 0; i < 1'000'000; ++i) text += "# nothing here\n";
       text += "16;1;2;3;4\n";
       WriteFile(d / "comments.txt", text);
       return d / "comments.txt";
     },
     "", 1, 0, ""},
    {"a_million_bad_lines",  // reported up to the cap, then counted
     [](const TempDir& d) {
       std::string text;
       for (int i = 0; i < 1'000'000; ++i) text += "16;x;2;3;4\n";
       WriteFile(d / "bad.txt", text);
       return d / "bad.txt";
     },
     "", 0, kMaxReportedProblems + 1, ": 999950 more bad lines"},
    {"huge_file_of_repeated_limits",  // 64 MB: one limit kept, memory stays that of one line
     [](const TempDir& d) {
       const std::string line = "battery voltage; 6600; 7000; 8300; 8500; 1\n";
       std::string text;
       // Reserving up front keeps the 64 MB build from reallocating as it grows.
       text.reserve((64u << 20) + line.size());
       while (text.size() < (64u << 20)) text += line;
       WriteFile(d / "huge.txt", text);
       return d / "huge.txt";
     },
     "", 1, kMaxReportedProblems + 1, "more bad lines"},
};

class BadLimitsFiles : public testing::TestWithParam<BadLimitsFile> {};

TEST_P(BadLimitsFiles, AreReportedNamingTheFile) {
  const BadLimitsFile& c = GetParam();
  TempDir dir;
  const fs::path path = c.make(dir);
  const LimitsRead read = ReadLimitsFile(path);
  // A refused file gets a single error that starts with the path and ": ", and no limits.
  if (*c.error_part != '\0') {
    EXPECT_EQ(read.error.rfind(path.string() + ": ", 0), 0u) << read.error;
    EXPECT_NE(read.error.find(c.error_part), std::string::npos) << read.error;
    EXPECT_TRUE(read.set.empty());
    return;
  }
  // A read file has no error, and every problem starts with the path and its line number.
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.set.limits.size(), c.limits);
  ASSERT_EQ(read.problems.size(), c.problems);
  for (const std::string& problem : read.problems) {
    EXPECT_EQ(problem.rfind(path.string() + ":", 0), 0u) << problem;
  }
  if (c.problems > 0) {
    EXPECT_NE(read.problems.back().find(c.last_problem), std::string::npos)
        << read.problems.back();
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, BadLimitsFiles, testing::ValuesIn(kBadLimitsFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The file reader and the text parser agree, line ends and a missing last line end included.
TEST(LimitsFile, FileAndTextReadAlike) {
  TempDir dir;
  // The byte order mark, CRLF ends, a bad line and no final line end all go through both readers.
  // Limits are in index order, so limits[1] is value 31 with persistence 2.
  const std::string text = "\xEF\xBB\xBF" "16;1;2;3;4\r\nbogus\r\n31;;;;60;2";
  WriteFile(dir / "limits.txt", text);
  const LimitsRead from_file = ReadLimitsFile(dir / "limits.txt");
  const LimitsRead from_text = ParseLimits(text, (dir / "limits.txt").string());
  EXPECT_EQ(from_file.problems, from_text.problems);
  ASSERT_EQ(from_file.set.limits.size(), 2u);
  ASSERT_EQ(from_text.set.limits.size(), 2u);
  EXPECT_EQ(from_file.set.limits[1].persistence, 2u);
  EXPECT_EQ(from_text.set.limits[1].persistence, 2u);
}

}  // namespace
}  // namespace veskar1
