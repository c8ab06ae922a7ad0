// The batch tool's orbit end to end: where the elements come from (--elements, ELEMENTS_FILE,
// the fetched history), the bad-input table of an elements file, the table and passes columns,
// --record's lines, --eclipses and --predict.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"
#include "export/orbit_columns.h"
#include "orbit/element_files.h"
#include "orbit/pass_prediction.h"
#include "test_support.h"

#ifndef VESKAR1_CLI
#error "VESKAR1_CLI must name the batch tool's binary"
#endif

namespace veskar1 {
namespace {

namespace fs = std::filesystem;
using testing_support::ChildRun;
using testing_support::CrLfLines;
using testing_support::ReadFile;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::WriteFile;

// A low orbit with its epoch on the morning of the sample pass (2013-12-01 09:41).
constexpr std::string_view kTitle = "VESKAR-1\n";
constexpr std::string_view kLine1 =
    "1 99001U 13901A   13335.37500000  .00002100  00000-0  10564-3 0  9995\n";
constexpr std::string_view kLine2 =
    "2 99001  97.4500  55.1234 0011200  84.3000 275.9000 15.21000000 12347\n";
// The same orbit for another satellite.
constexpr std::string_view kOtherLine1 =
    "1 99002U 13901B   13335.37500000  .00002100  00000-0  10564-3 0  9996\n";
constexpr std::string_view kOtherLine2 =
    "2 99002  97.4500  55.1234 0011200  84.3000 275.9000 15.21000000 12348\n";
// A station that sees the sample pass.
constexpr std::string_view kStation = "LATITUDE=30\nLONGITUDE=20\nDOWNLINK_HZ=435800000\n";
constexpr std::string_view kOrbitHeader =
    ",latitude_deg,longitude_deg,altitude_km,sunlit,elevation_deg,azimuth_deg,range_km,"
    "range_rate_km_s";

std::string Elements() { return std::string(kTitle) + std::string(kLine1) + std::string(kLine2); }

class OrbitCli : public testing::Test {
 protected:
  // The tool reads conf.ini and the element history from the per-user folders: folders of the
  // test's own here, so the machine's never leak in.
  void SetUp() override {
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const char* old = std::getenv(variable);
      saved_.push_back({variable, old ? std::optional<std::string>(old) : std::nullopt});
    }
    fs::create_directories(ConfigFolder());
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    fs::copy_file(fs::path(VESKAR1_SAMPLES) / "pass_2013-12-01.kss", Log());
  }
  void TearDown() override {
    for (const auto& [variable, value] : saved_) {
      if (value) {
        setenv(variable, value->c_str(), 1);
      } else {
        unsetenv(variable);
      }
    }
  }
  fs::path ConfigFolder() const { return dir_ / "config" / "veskar1-decoder"; }
  fs::path Log() const { return dir_ / "pass.kss"; }
  void Conf(std::string_view text) { WriteFile(ConfigFolder() / "conf.ini", text); }
  fs::path ElementsFile(std::string_view text, const std::string& name = "veskar1.tle") {
    WriteFile(dir_ / name, text);
    return dir_ / name;
  }
  ChildRun Tool(const std::vector<std::string>& args) { return RunTool(args, dir_.path()); }
  std::vector<std::string> Table() { return CrLfLines(ReadFile(dir_ / "pass_table.csv")); }

  TempDir dir_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(OrbitCli, ElementsGiveTheTableItsColumnsAndWithoutThemItIsAsBefore) {
  Conf(kStation);
  ChildRun run = Tool({"--table", Log().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string plain = ReadFile(dir_ / "pass_table.csv");
  EXPECT_EQ(plain.find("latitude_deg"), std::string::npos);

  run = Tool({"--elements", ElementsFile(Elements()).string(), "--table", Log().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Table();
  const std::vector<std::string> plain_lines = CrLfLines(plain);
  ASSERT_EQ(lines.size(), plain_lines.size());
  EXPECT_EQ(lines[0], plain_lines[0] + std::string(kOrbitHeader) + ",doppler_hz");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_TRUE(lines[i].starts_with(plain_lines[i] + ",")) << i;
    EXPECT_EQ(std::count(lines[i].begin() + plain_lines[i].size(), lines[i].end(), ','), 9);
  }
}

TEST_F(OrbitCli, ElementsFileOfConfIniIsRelativeToItsFolderAndTheFlagWins) {
  fs::create_directories(ConfigFolder() / "orbit");
  WriteFile(ConfigFolder() / "orbit" / "mine.tle", Elements());
  Conf(std::string(kStation) + "ELEMENTS_FILE=orbit/mine.tle\n");
  ChildRun run = Tool({"--table", Log().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(Table()[0].ends_with(",doppler_hz"));

  // The flag's file wins, and it is missing: said, and the table comes without the orbit.
  run = Tool({"--elements", (dir_ / "gone.tle").string(), "--table", Log().string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find((dir_ / "gone.tle").string()), std::string::npos) << run.err;
  EXPECT_FALSE(Table()[0].ends_with(",doppler_hz"));
}

TEST_F(OrbitCli, TheFetchedHistoryIsUsedWhenNoFileIsNamed) {
  Conf(kStation);
  fs::create_directories(dir_ / "data" / "veskar1-decoder");
  WriteFile(dir_ / "data" / "veskar1-decoder" / "veskar1_elements.txt", Elements());
  const ChildRun run = Tool({"--table", Log().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(Table()[0].ends_with(",doppler_hz"));
}

// The bad-input table of an elements file: each bad set is reported by file and line and
// skipped; a file without a usable set, or one that is no file, is an error naming it. Either
// makes the status 1; the table is written all the same, with the orbit when a set was usable.
struct ElementsFault {
  const char* name;
  std::string text;
  std::string error;   // a line standard error must hold ("FILE" stands for the file's path)
  bool orbit_columns;  // the table still has them
};

void PrintTo(const ElementsFault& c, std::ostream* os) { *os << c.name; }

std::string BadChecksum() {
  std::string line(kOtherLine1);
  line[68] = '0';
  return line;
}

const ElementsFault kElementsFaults[] = {
    {"BadChecksumThenAGoodSet",
     "OTHER\n" + BadChecksum() + std::string(kOtherLine2) + Elements(), "FILE:2: ", true},
    {"Garbage", std::string("\x7f" "ELF\x01\x02\x03 not elements\n"), "FILE: ", false},
    {"Empty", "", "FILE: ", false},
    {"TruncatedSecondLine", std::string(kTitle) + std::string(kLine1) + "2 99001  97.45",
     "FILE:", false},
    {"TwoSatellitesWithoutNoradId",
     Elements() + "OTHER\n" + std::string(kOtherLine1) + std::string(kOtherLine2),
     "FILE: holds the element sets of 2 satellites; set NORAD_ID in conf.ini to choose one",
     false},
    {"JsonNotAnArray", "{\"OBJECT_NAME\": \"VESKAR-1\"}", "FILE:", false},
};

class OrbitCliFaults : public OrbitCli, public testing::WithParamInterface<ElementsFault> {};

TEST_P(OrbitCliFaults, AreReportedAndTheTableStillWritten) {
  const ElementsFault& c = GetParam();
  Conf(kStation);
  const fs::path file = ElementsFile(c.text);
  const ChildRun run = Tool({"--elements", file.string(), "--table", Log().string()});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  std::string error = c.error;
  error.replace(0, 4, file.string());
  EXPECT_NE(run.err.find(error), std::string::npos) << run.err;
  EXPECT_EQ(Table()[0].ends_with(",doppler_hz"), c.orbit_columns) << Table()[0];
}

INSTANTIATE_TEST_SUITE_P(Orbit, OrbitCliFaults, testing::ValuesIn(kElementsFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrbitCli, ElementsFileThatIsAFolderOrHugeIsRefusedUnread) {
  Conf(kStation);
  fs::create_directories(dir_ / "folder.tle");
  ChildRun run = Tool({"--elements", (dir_ / "folder.tle").string(), "--eclipses", Log().string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find((dir_ / "folder.tle").string()), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "pass_eclipses.csv"));

  // A sparse file beyond the cap: refused by its size, not read into memory.
  const fs::path huge = dir_ / "huge.tle";
  WriteFile(huge, Elements());
  fs::resize_file(huge, kMaxElementFileBytes + 1);
  run = Tool({"--elements", huge.string(), "--eclipses", Log().string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find(huge.string()), std::string::npos) << run.err;
}

TEST_F(OrbitCli, NoradIdChoosesTheSatelliteOfAFileOfSeveral) {
  const std::string both =
      "OTHER\n" + std::string(kOtherLine1) + std::string(kOtherLine2) + Elements();
  Conf(std::string(kStation) + "NORAD_ID=99001\n");
  ChildRun run = Tool({"--elements", ElementsFile(both).string(), "--table", Log().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(Table()[0].ends_with(",doppler_hz"));
  Conf(std::string(kStation) + "NORAD_ID=12345\n");
  run = Tool({"--elements", ElementsFile(both).string(), "--table", Log().string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("holds no element set of NORAD_ID 12345"), std::string::npos) << run.err;
}

TEST_F(OrbitCli, BadStationKeysAreSaidAndTheLookAnglesLeftEmpty) {
  Conf("LATITUDE=30\nLONGITUDE=east\n");
  const ChildRun run =
      Tool({"--elements", ElementsFile(Elements()).string(), "--table", Log().string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("LONGITUDE is not a decimal number of degrees: \"east\""),
            std::string::npos)
      << run.err;
  const std::vector<std::string> lines = Table();
  EXPECT_TRUE(lines[0].ends_with(kOrbitHeader));
  EXPECT_TRUE(lines[1].ends_with(",,,,")) << lines[1];
}

TEST_F(OrbitCli, RecordPrintsItsOrbitLinesAndPassesCompareHeardWithPredicted) {
  Conf(kStation);
  const ChildRun run = Tool({"--elements", ElementsFile(Elements()).string(), "--record", "3",
                             "--passes", Log().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string lines =
      "record 3 at 2013-12-01T09:41:00.000Z:\n  latitude_deg = ";
  ASSERT_NE(run.out.find(lines), std::string::npos) << run.out;
  for (const char* name : {"longitude_deg", "altitude_km", "sunlit", "elevation_deg",
                           "azimuth_deg", "range_km", "range_rate_km_s", "doppler_hz"}) {
    EXPECT_NE(run.out.find(std::string("\n  ") + name + " = "), std::string::npos) << name;
  }
  const std::vector<std::string> passes = CrLfLines(ReadFile(dir_ / "pass_passes.csv"));
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_TRUE(passes[0].ends_with(";" + std::string(kPassOrbitFields)));
  // The sample pass (09:41:00 to 09:48:23.383) falls in the one predicted from 09:33:49 to
  // 09:45:11 over this station, and lasts 0.651 of it.
  EXPECT_NE(passes[1].find(";2013-12-01T09:33:49."), std::string::npos) << passes[1];
  EXPECT_TRUE(passes[1].ends_with(";0.651")) << passes[1];
}

TEST_F(OrbitCli, EclipsesAreWrittenOverTheRecordsTime) {
  Conf(kStation);
  const fs::path elements = ElementsFile(Elements());
  const ChildRun run = Tool({"--elements", elements.string(), "--eclipses", Log().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("pass_eclipses.csv written"), std::string::npos) << run.out;
  // The pass is in sunlight from start to end: the file has its header alone.
  EXPECT_EQ(ReadFile(dir_ / "pass_eclipses.csv"), "time_utc,event\r\n");
  // Without elements --eclipses is refused before anything is read.
  Conf("");
  const ChildRun none = Tool({"--eclipses", Log().string()});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_NE(none.err.find("--eclipses needs element sets"), std::string::npos) << none.err;
}

// The passes printed and written are the library's over the days asked, from the time the tool
// ran.
TEST_F(OrbitCli, PredictWritesThePassesFromNow) {
  Conf("LATITUDE=40.4\nLONGITUDE=-3.7\nALTITUDE=650\nMIN_ELEVATION=10\n");
  const fs::path elements = ElementsFile(Elements());
  const auto seconds_now = [] {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
  };
  // --output-dir must exist.
  const ChildRun run = Tool({"--elements", elements.string(), "--predict", "1",
                             "--output-dir", (dir_ / "out").string()});
  EXPECT_EQ(run.exit_code, 1);
  fs::create_directories(dir_ / "out");
  const double before = seconds_now();
  const ChildRun ok = Tool({"--elements", elements.string(), "--predict", "1",
                            "--output-dir", (dir_ / "out").string()});
  const double after = seconds_now();
  ASSERT_EQ(ok.exit_code, 0) << ok.err;
  // Elements of 2013 for passes of today: said, and the passes predicted all the same.
  EXPECT_NE(ok.err.find("the nearest element set is of 2013-12-01T09:00:00.000Z, "),
            std::string::npos)
      << ok.err;
  const std::vector<std::string> lines =
      CrLfLines(ReadFile(dir_ / "out" / "veskar1_predicted_passes.csv"));
  ASSERT_GE(lines.size(), 2u) << "a low orbit passes over a mid-latitude station each day";
  EXPECT_EQ(lines[0] + "\n", std::string(kPredictedPassesHeader) + "\n");

  // The library's passes from any start the tool may have taken hold the same ones: each highest
  // point within the search's tolerance (its steps begin at the start, so the last digits of a
  // time depend on it).
  const ElementHistory history(ReadElements(Elements()).sets);
  const std::vector<PredictedPass> passes =
      PredictPasses(history, {40.4, -3.7, 650}, 10, before, after + 2 + kSecondsPerDay);
  auto seconds_of = [](const std::string& iso) {  // "2026-12-14T03:13:00.178Z"
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%lfZ", &year, &month, &day, &hour, &minute, &second);
    return UnixTimeOf(year, month, day, hour, minute, second);
  };
  constexpr double kTcaTolerance = 1.0;
  std::size_t found = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // pass,aos_utc,tca_utc,...
    const std::size_t tca_at = lines[i].find(',', lines[i].find(',') + 1) + 1;
    const double tca = seconds_of(lines[i].substr(tca_at, lines[i].find(',', tca_at) - tca_at));
    const std::size_t aos_at = lines[i].find(',') + 1;
    const double aos = seconds_of(lines[i].substr(aos_at, tca_at - 1 - aos_at));
    // A pass in progress at the tool's start or end is cut there, where the library's search,
    // which began earlier and ends later, is not: its highest point may differ.
    if (aos <= after + 2 || tca >= before + kSecondsPerDay - 2) {
      ++found;
      continue;
    }
    for (const PredictedPass& pass : passes) {
      if (std::abs(pass.tca - tca) < kTcaTolerance) ++found;
    }
    EXPECT_NE(ok.out.find("pass " + std::to_string(i) + ": AOS "), std::string::npos) << ok.out;
  }
  EXPECT_EQ(found, lines.size() - 1);
  EXPECT_NE(ok.out.find("veskar1_predicted_passes.csv written"), std::string::npos);
}

struct PredictUsage {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  std::string error;
};

void PrintTo(const PredictUsage& c, std::ostream* os) { *os << c.name; }

const PredictUsage kPredictUsage[] = {
    {"ZeroDays", {"--predict", "0"}, 2, "--predict needs a number of days from more than 0"},
    {"TooManyDays", {"--predict", "367"}, 2, "--predict needs a number of days"},
    {"NotANumber", {"--predict", "1x"}, 2, "--predict needs a number of days"},
    {"ExportWithoutLog", {"--predict", "--table"}, 2, "no log file given"},
    {"FetchAndNamedFile", {"--fetch-elements", "--elements", "x.tle"}, 2,
     "--fetch-elements and --elements exclude each other"},
    {"NoStation", {"--predict"}, 1, "--predict needs the station's LATITUDE and LONGITUDE"},
    {"NoElements", {"--predict"}, 1, "--predict needs element sets"},
};

class OrbitCliUsage : public OrbitCli, public testing::WithParamInterface<PredictUsage> {};

TEST_P(OrbitCliUsage, IsRefused) {
  const PredictUsage& c = GetParam();
  std::vector<std::string> args = c.args;
  if (std::string(c.name) == "NoStation") {
    args.push_back("--elements");
    args.push_back(ElementsFile(Elements()).string());
  }
  const ChildRun run = Tool(args);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
  EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "veskar1_predicted_passes.csv"));
}

INSTANTIATE_TEST_SUITE_P(Orbit, OrbitCliUsage, testing::ValuesIn(kPredictUsage),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar1
