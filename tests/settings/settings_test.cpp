// The settings file: line rules, keys, the image folder prefix, and finding and reading the file.
#include "settings/settings.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

namespace veskar1 {
namespace {

namespace fs = std::filesystem;

// One text for ParseSettings with the image_path and screenshot_button it must yield; the "Empty"
// case shows what an empty text leaves them at: an empty path and the button shown.
struct ParseCase {
  const char* name;
  std::string_view text;
  std::string image_path;
  bool screenshot_button;
};

// Keys match in any case, values keep theirs; only blanks and a line's CR are trimmed, so "YES\t"
// hides the button; '#' marks a comment only in the first column, so " #IMAGE_PATH" is read as the
// key "#IMAGE_PATH", which matches nothing; the value starts after the first '='; a later line
// overrides an earlier one; IMAGE_PATH gets a backslash appended when it has backslashes and no
// slash, else a slash, and a blank value empties it.
const ParseCase kParseCases[] = {
    {"Empty", "", "", true},
    {"KeysIgnoreCaseValueKeepsCase", "image_path = c:\\shots\\\nSCREENSHOT=yes\n", "c:\\shots\\",
     true},
    {"ScreenshotNoHides", "SCREENSHOT=NO\n", "", false},
    {"ScreenshotAnyOtherValueHides", "screenshot = true\n", "", false},
    {"ScreenshotEmptyValueHides", "SCREENSHOT=\n", "", false},
    {"ScreenshotYesWithBlanks", "  SCREENSHOT  =   Yes   \n", "", true},
    {"CommentSkipped", "# SCREENSHOT=NO\n", "", true},
    {"CommentedImagePathSkipped", "#IMAGE_PATH=/srv/shots/\n", "", true},
    {"BlankBeforeHashIsNoComment", " # SCREENSHOT=NO\n", "", true},
    {"BlankBeforeHashKeyMatchesNothing", " #IMAGE_PATH=/srv/shots/\nSCREENSHOT=NO", "", false},
    {"LineWithoutAssignIgnored", "SCREENSHOT NO\nIMAGE_PATH\n", "", true},
    {"SplitAtFirstAssign", "IMAGE_PATH = /data/a=b/\n", "/data/a=b/", true},
    {"LastLineWins", "SCREENSHOT=NO\nIMAGE_PATH=/a/\nSCREENSHOT=YES\nIMAGE_PATH=/b/\n", "/b/",
     true},
    {"LastLineWinsHiding", "SCREENSHOT=YES\nSCREENSHOT=NO\n", "", false},
    {"SlashAppended", "IMAGE_PATH=/home/op/shots\n", "/home/op/shots/", true},
    {"RelativeFolderGetsSlash", "IMAGE_PATH=shots\n", "shots/", true},
    {"BackslashAppendedToWindowsFolder", "IMAGE_PATH=D:\\Shots\n", "D:\\Shots\\", true},
    {"MixedSeparatorsGetSlash", "IMAGE_PATH=D:\\Shots/Pass\n", "D:\\Shots/Pass/", true},
    {"EmptyImagePathStaysEmpty", "IMAGE_PATH=/a/\nIMAGE_PATH=   \n", "", true},
    {"CrLfLineEnds", "IMAGE_PATH=/srv/shots\r\nSCREENSHOT=no\r\n", "/srv/shots/", false},
    {"CrLfCommentAndEmptyLines", "\r\n#x\r\n\r\nSCREENSHOT=NO\r\n", "", false},
    {"LastLineWithoutLineEnd", "SCREENSHOT=NO", "", false},
    {"UnknownKeysIgnored", "IMAGEPATH=/x/\nSCREEN=NO\nIMAGE_PATH_2=/y/\n", "", true},
    {"TabIsNotTrimmed", "SCREENSHOT=YES\t\n", "", false},
    {"ByteOrderMarkIgnored", "\xEF\xBB\xBFSCREENSHOT=NO\n", "", false},
};

class ParseSettingsTest : public testing::TestWithParam<ParseCase> {};

// ParseSettings with one argument starts from the default Settings, the same as the "Empty" case
// yields.
TEST_P(ParseSettingsTest, AppliesLines) {
  const ParseCase& c = GetParam();
  const Settings settings = ParseSettings(c.text);
  EXPECT_EQ(settings.image_path, c.image_path);
  EXPECT_EQ(settings.screenshot_button, c.screenshot_button);
}

// The case name becomes the test name, so each name must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Settings, ParseSettingsTest, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LogPathCase {
  const char* name;
  std::string_view text;
  std::string log_path;
};

// LOG_PATH is trimmed like the other values but, unlike IMAGE_PATH, gets no separator appended; a
// later empty line sets it back to empty.
const LogPathCase kLogPathCases[] = {
    {"Absent", "IMAGE_PATH=/shots\n", ""},
    {"KeptAsWritten", "LOG_PATH=/srv/Veskar Logs\n", "/srv/Veskar Logs"},
    {"NoSeparatorAppended", "log_path = C:\\logs\r\n", "C:\\logs"},
    {"TrailingSeparatorKept", "LOG_PATH=/var/log/veskar1/\n", "/var/log/veskar1/"},
    {"EmptyMeansDefault", "LOG_PATH=/a\nLOG_PATH=\n", ""},
    {"CommentedOut", "#LOG_PATH=/a\n", ""},
    {"LeavesOtherKeys", "LOG_PATH=/a\nSCREENSHOT=NO\n", "/a"},
};

class LogPathTest : public testing::TestWithParam<LogPathCase> {};

TEST_P(LogPathTest, ReadsTheReceiverLogFolder) {
  const Settings settings = ParseSettings(GetParam().text);
  EXPECT_EQ(settings.log_path, GetParam().log_path);
  // Only "Absent" holds IMAGE in its text, and its "/shots" gains the slash; in every other case
  // image_path stays empty, showing that LOG_PATH lines leave it alone.
  EXPECT_EQ(settings.image_path,
            GetParam().text.find("IMAGE") != std::string_view::npos ? "/shots/" : "");
}

INSTANTIATE_TEST_SUITE_P(Settings, LogPathTest, testing::ValuesIn(kLogPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The limits file and the stale time, as parsed (a file's folder applies when read from a file).
struct AnalysisKeysCase {
  const char* name;
  std::string_view text;
  std::string limits_file;
  int stale_minutes;
};

// stale_minutes stays at 20 unless the value is a plain whole number above zero: "10min", "ten",
// -3, 0, a number that overflows and 10081 (one past 10080, the minutes of a week) all keep 20.
// LIMITS_FILE keeps inner spaces and loses outer blanks and the CR.
const AnalysisKeysCase kAnalysisKeysCases[] = {
    {"AbsentGivesDefaults", "LOG_PATH=/a\n", "", 20},
    {"LimitsKeptAsWritten", "limits_file = My Limits.txt \r\n", "My Limits.txt", 20},
    {"StaleMinutes", "STALE_MINUTES=5\n", "", 5},
    {"StaleBlanksAround", "stale_minutes =  90 \n", "", 90},
    {"StaleZeroKeepsDefault", "STALE_MINUTES=0\n", "", 20},
    {"StaleNegativeKeepsDefault", "STALE_MINUTES=-3\n", "", 20},
    {"StaleNotANumberKeepsDefault", "STALE_MINUTES=ten\n", "", 20},
    {"StaleTrailingTextKeepsDefault", "STALE_MINUTES=10min\n", "", 20},
    {"StaleHugeKeepsDefault", "STALE_MINUTES=99999999999999999999\n", "", 20},
    {"StaleBeyondAWeekKeepsDefault", "STALE_MINUTES=10081\n", "", 20},
    {"LastLineWins", "STALE_MINUTES=5\nSTALE_MINUTES=7\nLIMITS_FILE=a\nLIMITS_FILE=b\n", "b", 7},
};

class AnalysisKeysTest : public testing::TestWithParam<AnalysisKeysCase> {};

// ParseSettings does no path resolution, so limits_file comes back exactly as written here.
TEST_P(AnalysisKeysTest, ReadsLimitsFileAndStaleMinutes) {
  const Settings settings = ParseSettings(GetParam().text);
  EXPECT_EQ(settings.limits_file, GetParam().limits_file);
  EXPECT_EQ(settings.stale_minutes, GetParam().stale_minutes);
}

INSTANTIATE_TEST_SUITE_P(Settings, AnalysisKeysTest, testing::ValuesIn(kAnalysisKeysCases),
                         [](const auto& info) { return std::string(info.param.name); });

// IMAGE_PATH as the window takes it from the settings (a file read, or settings a test gives).
TEST(ImagePathPrefix, TrimsLayoutAndTakesWindowsSeparators) {
  struct Case {
    std::string_view image_path;
    std::string prefix;
  };
  // Unlike ParseSettings, ImagePathPrefix trims tabs as well as spaces; inner spaces stay. Off
  // Windows, backslashes become slashes, "D:\Shots\Day 1\" giving "D:/Shots/Day 1/"; on Windows
  // that case is left out.
  const Case cases[] = {
    {"", ""},
    {" \t ", ""},
    {" \t /srv/shots/\t ", "/srv/shots/"},
    {"/srv/my shots/", "/srv/my shots/"},
#if !defined(_WIN32)
    {"D:\\Shots\\Day 1\\", "D:/Shots/Day 1/"},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(ImagePathPrefix(c.image_path), c.prefix) << c.image_path;
}

TEST(ParseSettings, KeepsDefaultsForAbsentKeys) {
  // Explicit defaults: keys absent from the text must leave each field as given, not reset it to
  // the built-in defaults.
  const Settings defaults{.image_path = "/kept/", .screenshot_button = false};
  const Settings settings = ParseSettings("OTHER=1\n", defaults);
  EXPECT_EQ(settings.image_path, "/kept/");
  EXPECT_FALSE(settings.screenshot_button);
}

// A scratch folder per test, removed afterwards.
class SettingsFileTest : public testing::Test {
 protected:
  // One folder per test, named after the test; a parameterised test's name has the form
  // "test/param", so its folder sits one level deeper. remove_all first clears what an aborted
  // earlier run left behind; "program" and "user" are the two folders searched for conf.ini.
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("veskar1_settings_") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "program");
    fs::create_directories(dir_ / "user");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode writes "\r\n" unchanged on every platform; the temporary stream closes, and so
  // flushes, at the end of the statement, before the test reads the file.
  static void Write(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path Program() const { return dir_ / "program"; }
  fs::path User() const { return dir_ / "user"; }

  fs::path dir_;
};

TEST_F(SettingsFileTest, MissingFileGivesDefaults) {
  const Settings settings = ReadSettingsFile(Program() / "conf.ini");
  EXPECT_EQ(settings.image_path, "");
  EXPECT_TRUE(settings.screenshot_button);
}

// A folder named conf.ini counts as no settings file: both ReadSettingsFile and LoadSettings fall
// back to the defaults rather than failing.
TEST_F(SettingsFileTest, FolderInPlaceOfFileGivesDefaults) {
  fs::create_directories(Program() / "conf.ini");
  const Settings settings = ReadSettingsFile(Program() / "conf.ini");
  EXPECT_EQ(settings.image_path, "");
  EXPECT_TRUE(settings.screenshot_button);
  EXPECT_TRUE(LoadSettings(Program(), User()).screenshot_button);
}

// A relative LIMITS_FILE is resolved against the folder holding the settings file; an absolute one
// is kept and an empty one stays empty. An empty program folder makes LoadSettings consult the
// user file only.
TEST_F(SettingsFileTest, LimitsFileIsRelativeToTheSettingsFolder) {
  Write(Program() / "conf.ini", "LIMITS_FILE=limits/mine.txt\n");
  EXPECT_EQ(fs::path(ReadSettingsFile(Program() / "conf.ini").limits_file),
            Program() / "limits" / "mine.txt");
  Write(User() / "conf.ini", "LIMITS_FILE=/etc/veskar1/limits.txt\n");
  EXPECT_EQ(LoadSettings("", User()).limits_file, "/etc/veskar1/limits.txt");
  Write(User() / "conf.ini", "LIMITS_FILE=\n");
  EXPECT_EQ(LoadSettings("", User()).limits_file, "");
}

TEST_F(SettingsFileTest, ElementsFileIsRelativeToTheSettingsFolderAsTheLimitsAre) {
  Write(Program() / "conf.ini", "ELEMENTS_FILE=orbit/veskar1.json\nLIMITS_FILE=mine.txt\n");
  const Settings settings = ReadSettingsFile(Program() / "conf.ini");
  EXPECT_EQ(fs::path(settings.elements_file), Program() / "orbit" / "veskar1.json");
  EXPECT_EQ(fs::path(settings.limits_file), Program() / "mine.txt");
  Write(User() / "conf.ini", "elements_file = /srv/tle/veskar1.tle\n");
  EXPECT_EQ(LoadSettings("", User()).elements_file, "/srv/tle/veskar1.tle");
}

TEST_F(SettingsFileTest, ReadsFile) {
  // The CRLF line ends and the lowercase key also parse when read from a file.
  Write(Program() / "conf.ini", "image_path = c:\\shots\\\r\nSCREENSHOT=NO\r\n");
  const Settings settings = ReadSettingsFile(Program() / "conf.ini");
  EXPECT_EQ(settings.image_path, "c:\\shots\\");
  EXPECT_FALSE(settings.screenshot_button);
}

// Candidates come program folder first, then user folder; an empty folder adds no candidate.
TEST_F(SettingsFileTest, CandidatesInOrderSkippingEmptyFolders) {
  EXPECT_EQ(SettingsFileCandidates(Program(), User()),
            (std::vector<fs::path>{Program() / "conf.ini", User() / "conf.ini"}));
  EXPECT_EQ(SettingsFileCandidates(Program(), ""), (std::vector<fs::path>{Program() / "conf.ini"}));
}

// The first existing file is used alone: the user file's SCREENSHOT=NO is not merged in, so the
// button stays shown.
TEST_F(SettingsFileTest, ProgramFolderFileWins) {
  Write(Program() / "conf.ini", "IMAGE_PATH=/from/program/\n");
  Write(User() / "conf.ini", "IMAGE_PATH=/from/user/\nSCREENSHOT=NO\n");
  const Settings settings = LoadSettings(Program(), User());
  EXPECT_EQ(settings.image_path, "/from/program/");
  EXPECT_TRUE(settings.screenshot_button);
}

// FindSettingsFile returns the first candidate that exists; the separator rule of ParseSettings
// still applies ("/from/user" becomes "/from/user/").
TEST_F(SettingsFileTest, UserFolderFileWhenProgramFolderHasNone) {
  Write(User() / "conf.ini", "IMAGE_PATH=/from/user\nSCREENSHOT=NO\n");
  EXPECT_EQ(FindSettingsFile(SettingsFileCandidates(Program(), User())), User() / "conf.ini");
  const Settings settings = LoadSettings(Program(), User());
  EXPECT_EQ(settings.image_path, "/from/user/");
  EXPECT_FALSE(settings.screenshot_button);
}

TEST_F(SettingsFileTest, NoFileAnywhereGivesDefaults) {
  EXPECT_EQ(FindSettingsFile(SettingsFileCandidates(Program(), User())), std::nullopt);
  const Settings settings = LoadSettings(Program(), User());
  EXPECT_EQ(settings.image_path, "");
  EXPECT_TRUE(settings.screenshot_button);
}

// Files that are no settings file: refused with the reason, never waited on or read without
// bound; the defaults stand.
struct SettingsFileFault {
  const char* name;
  // Builds the file or other object in the given folder and returns the path to read.
  std::function<fs::path(const fs::path& dir)> make;
  // Expected text after "cannot read the settings file: ".
  std::string reason;  // empty: read
};

const SettingsFileFault kSettingsFileFaults[] = {
    {"Missing", [](const fs::path& d) { return d / "none.ini"; }, "No such file or directory"},
    {"Folder",
     [](const fs::path& d) {
       fs::create_directory(d / "conf.ini");
       return d / "conf.ini";
     },
     "Is a directory"},
    {"OnePastTheBound",
     [](const fs::path& d) {
       // kMaxSettingsFileBytes '#' bytes plus a newline: one byte over the bound.
       std::ofstream(d / "conf.ini", std::ios::binary)
           << std::string(kMaxSettingsFileBytes, '#') << "\n";
       return d / "conf.ini";
     },
     "larger than 1 MiB"},
    {"HugeSparse",
     [](const fs::path& d) {
       std::ofstream(d / "conf.ini", std::ios::binary) << "SCREENSHOT=NO\n";
       // Grown to 3 GiB (3 << 30 bytes) after a small real line; the test expects a refusal by
       // size with the defaults kept, SCREENSHOT=NO never applied.
       fs::resize_file(d / "conf.ini", std::uintmax_t{3} << 30);
       return d / "conf.ini";
     },
     "larger than 1 MiB"},
    {"AtTheBound",
     [](const fs::path& d) {
       // 14 bytes less the "\n" and the 13 of "SCREENSHOT=NO" give exactly the bound; the file is
       // accepted and its last line, without a line end, still hides the button.
       std::ofstream(d / "conf.ini", std::ios::binary)
           << std::string(kMaxSettingsFileBytes - 14, '#') << "\nSCREENSHOT=NO";
       return d / "conf.ini";
     },
     ""},
#if !defined(_WIN32)
    {"Fifo",
     [](const fs::path& d) {
       // Opening a FIFO to read blocks until a writer appears, so refusing it by its type keeps
       // the read from waiting forever.
       mkfifo((d / "conf.ini").c_str(), 0600);
       return d / "conf.ini";
     },
     "not a regular file"},
    {"DevZero", [](const fs::path&) { return fs::path("/dev/zero"); }, "not a regular file"},
    {"LinkToDevZero",
     [](const fs::path& d) {
       // The link is followed: the type of the target, not of the link, decides the refusal.
       fs::create_symlink("/dev/zero", d / "conf.ini");
       return d / "conf.ini";
     },
     "not a regular file"},
#endif
};

// Lets gtest print a parameter by its name; the struct holds a std::function and so cannot be
// printed as it is.
void PrintTo(const SettingsFileFault& c, std::ostream* os) { *os << c.name; }

// Adds the scratch folders of SettingsFileTest to the parameter, so make can build inside dir_.
class SettingsFileFaults : public SettingsFileTest,
                           public testing::WithParamInterface<SettingsFileFault> {};

TEST_P(SettingsFileFaults, AreRefusedWithTheReason) {
  const SettingsFileFault& c = GetParam();
  const fs::path path = c.make(dir_);
  const SettingsRead read = ReadSettings(path);
  // An accepted file must apply its contents (button hidden); a refused one must give the full
  // message with the path and leave the defaults, button shown.
  if (c.reason.empty()) {
    EXPECT_TRUE(read.ok()) << read.error;
    EXPECT_FALSE(read.settings.screenshot_button);
  } else {
    EXPECT_EQ(read.error, path.string() + ": cannot read the settings file: " + c.reason);
    EXPECT_TRUE(read.settings.screenshot_button);
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsFileFaults, testing::ValuesIn(kSettingsFileFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar1
