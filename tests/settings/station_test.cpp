// The station's settings and the API token: each bad value is refused with a message naming its
// key (the bad-input table of the network settings), and the token never shows in a message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/settings.h"
#include "settings/station.h"

namespace {

using veskar1::CheckStation;
using veskar1::ParseSettings;
using veskar1::StationUse;

// Every key both uses need, with valid values; each case appends its own lines after these, so the
// appended value replaces one key and the rest stay valid.
constexpr const char* kGood =
    "CALLSIGN=EA4XYZ-2\nLATITUDE=-33.5\nLONGITUDE=8.95564\nNORAD_ID=99999\n";

struct StationCase {
  const char* name;
  std::string extra;  // lines after the good ones: the last line of a key wins
  StationUse use;
  std::string error;  // expected start of the message; empty: accepted
};

// GoogleTest prints a failing parameter with this, so a failure shows the case's name rather than
// the struct's bytes.
void PrintTo(const StationCase& c, std::ostream* os) { *os << c.name; }

// Each row changes a single key of kGood and fixes only the start of the message. The rows pin
// down that an exponent, nan, a bare dot and a trailing hemisphere letter are all refused as not
// decimal, and that a value too large for a double is reported as far out of range rather than as
// 0.
const StationCase kStationCases[] = {
    {"GoodForSharing", "", StationUse::kShare, ""},
    {"GoodForFetching", "", StationUse::kFetch, ""},
    {"CallsignSemicolon", "CALLSIGN=EA4XYZ;rm\n", StationUse::kShare,
     "CALLSIGN holds \";\": a call sign is letters"},
    {"CallsignCarriageReturn", "CALLSIGN=EA4\rXYZ\n", StationUse::kShare, "CALLSIGN holds 0x0D"},
    {"CallsignAmpersand", "CALLSIGN=A&source=B\n", StationUse::kShare, "CALLSIGN holds \"&\""},
    {"CallsignEmpty", "CALLSIGN=\n", StationUse::kShare, "CALLSIGN is empty"},
    {"CallsignTooLong", "CALLSIGN=ABCDEFGHIJKLMNOPQ\n", StationUse::kShare,
     "CALLSIGN is longer than 16"},
    {"Latitude91", "LATITUDE=91\n", StationUse::kShare, "LATITUDE 91 is outside -90 to 90"},
    {"LatitudeMinus90Point1", "LATITUDE=-90.1\n", StationUse::kShare, "LATITUDE -90.1 is outside"},
    {"LatitudeExponent", "LATITUDE=1e1\n", StationUse::kShare,
     "LATITUDE is not a decimal number of degrees: \"1e1\""},
    {"LatitudeNan", "LATITUDE=nan\n", StationUse::kShare, "LATITUDE is not a decimal"},
    {"LatitudeDotOnly", "LATITUDE=.\n", StationUse::kShare, "LATITUDE is not a decimal"},
    // Too big for a double: far outside, never read as 0.
    {"LatitudeOneAnd400Zeros", "LATITUDE=1" + std::string(400, '0') + "\n", StationUse::kShare,
     "LATITUDE 1000000000"},
    {"LongitudeMinusOneAnd400Zeros", "LONGITUDE=-1" + std::string(400, '0') + ".5\n",
     StationUse::kShare, "LONGITUDE -1000000000"},
    // Too small to be told from 0: inside.
    {"LatitudeTinyFraction", "LATITUDE=0." + std::string(400, '0') + "1\n", StationUse::kShare, ""},
    {"Longitude180Point5", "LONGITUDE=180.5\n", StationUse::kShare, "LONGITUDE 180.5 is outside"},
    {"LongitudeWithHemisphere", "LONGITUDE=8.9E\n", StationUse::kShare,
     "LONGITUDE is not a decimal"},
    {"NoradIdZero", "NORAD_ID=0\n", StationUse::kFetch, "NORAD_ID is 0"},
    {"NoradIdLetters", "NORAD_ID=VESK0\n", StationUse::kFetch,
     "NORAD_ID is not a catalogue number: \"VESK0\""},
    {"NoradIdNegative", "NORAD_ID=-5\n", StationUse::kShare, "NORAD_ID is not a catalogue"},
    {"NoradIdTooBig", "NORAD_ID=99999999999\n", StationUse::kShare, "NORAD_ID is not a catalogue"},
    {"SidsUrlFtp", "SIDS_URL=ftp://db.example/\n", StationUse::kShare,
     "SIDS_URL is not an http or https address"},
    {"SidsUrlFile", "SIDS_URL=file:///etc/passwd\n", StationUse::kShare,
     "SIDS_URL is not an http or https address"},
    {"SidsUrlNoHost", "SIDS_URL=https:///api/\n", StationUse::kShare, "SIDS_URL names no host"},
    {"SidsUrlBlank", "SIDS_URL=https://a b/\n", StationUse::kShare, "SIDS_URL holds 0x20"},
    {"DbUrlNotHttp", "SATNOGS_DB_URL=gopher://db\n", StationUse::kFetch,
     "SATNOGS_DB_URL is not an http or https address"},
    {"CaFileEmpty", "SIDS_CA_FILE=\n", StationUse::kShare, "SIDS_CA_FILE is empty"},
};

class StationSettings : public testing::TestWithParam<StationCase> {};

// A case with no expected error must pass; any other case must fail with a message that begins
// with the expected text.
TEST_P(StationSettings, RefusesWithTheKeyNamed) {
  const StationCase& c = GetParam();
  // The use decides which keys must be present: the MissingKeys cases show kShare needs CALLSIGN,
  // LATITUDE, LONGITUDE and NORAD_ID, and kFetch needs only NORAD_ID.
  const auto check = CheckStation(ParseSettings(std::string(kGood) + c.extra), c.use);
  if (c.error.empty()) {
    EXPECT_TRUE(check.ok()) << check.error;
  } else {
    // substr(0, n) stops at the end of a shorter message, so an empty or too short error makes the
    // comparison fail instead of throwing.
    EXPECT_EQ(check.error.substr(0, c.error.size()), c.error) << check.error;
  }
}

// The generator names each test after its case, so every name must be unique and made only of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Network, StationSettings, testing::ValuesIn(kStationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The orbit's station keys (the bad-input table of ALTITUDE, MIN_ELEVATION and DOWNLINK_HZ, and
// of LATITUDE and LONGITUDE as the orbit reads them).
struct ObserverCase {
  const char* name;
  std::string lines;
  std::string error;  // expected start of the message; empty: accepted
  // Whether both LATITUDE and LONGITUDE were accepted; error rows leave it false, and the test
  // expects a refused check to be unlocated.
  bool located = false;
};

void PrintTo(const ObserverCase& c, std::ostream* os) { *os << c.name; }

// No key is required here: an empty text is accepted and unlocated, while LATITUDE and LONGITUDE
// must come as a pair. Thirty nines is about 1e30, well above the 3e+11 hertz upper bound.
const ObserverCase kObserverCases[] = {
    {"NothingSet", "", "", false},
    {"PlaceOnly", "LATITUDE=40.4\nLONGITUDE=-3.7\n", "", true},
    {"Everything", "LATITUDE=40.4\nLONGITUDE=-3.7\nALTITUDE=650\nMIN_ELEVATION=10\n"
                   "DOWNLINK_HZ=435800000\n", "", true},
    {"BelowSeaLevelAndNegativeHorizon", "LATITUDE=31.5\nLONGITUDE=35.5\nALTITUDE=-430.5\n"
                                        "MIN_ELEVATION=-2.5\n", "", true},
    {"LatitudeWithoutLongitude", "LATITUDE=40.4\n",
     "LONGITUDE is not set (LATITUDE is): the station needs both"},
    {"LongitudeWithoutLatitude", "LONGITUDE=40.4\n",
     "LATITUDE is not set (LONGITUDE is): the station needs both"},
    {"LatitudeOutOfRange", "LATITUDE=90.5\nLONGITUDE=0\n", "LATITUDE 90.5 is outside -90 to 90"},
    {"LongitudeHuge", "LATITUDE=0\nLONGITUDE=1" + std::string(400, '0') + "\n",
     "LONGITUDE 1000"},
    {"AltitudeInFeet", "ALTITUDE=2100ft\n", "ALTITUDE is not a decimal number of metres: \"2100ft\""},
    {"AltitudeWithExponent", "ALTITUDE=1e3\n", "ALTITUDE is not a decimal number of metres"},
    {"AltitudeInSpace", "ALTITUDE=400000\n", "ALTITUDE 400000 is outside -1000 to 10000"},
    {"AltitudeEmpty", "ALTITUDE=\n", "ALTITUDE is not a decimal number of metres: \"\""},
    {"MinElevationAboveZenith", "MIN_ELEVATION=91\n", "MIN_ELEVATION 91 is outside -90 to 90"},
    {"MinElevationNotANumber", "MIN_ELEVATION=nan\n", "MIN_ELEVATION is not a decimal number"},
    {"DownlinkZero", "DOWNLINK_HZ=0\n", "DOWNLINK_HZ 0 is outside more than 0 and at most 3e+11"},
    {"DownlinkNegative", "DOWNLINK_HZ=-435800000\n", "DOWNLINK_HZ -435800000 is outside"},
    {"DownlinkInMegahertzWithUnit", "DOWNLINK_HZ=435.8 MHz\n",
     "DOWNLINK_HZ is not a decimal number of hertz"},
    {"DownlinkBeyondRadio", "DOWNLINK_HZ=" + std::string(30, '9') + "\n", "DOWNLINK_HZ 999"},
};

class ObserverSettings : public testing::TestWithParam<ObserverCase> {};

TEST_P(ObserverSettings, AreCheckedWithTheKeyNamed) {
  const ObserverCase& c = GetParam();
  // Only the observer keys are given; no station key is needed for this check.
  const veskar1::ObserverCheck check = veskar1::CheckObserver(ParseSettings(c.lines));
  if (c.error.empty()) {
    EXPECT_TRUE(check.ok()) << check.error;
    EXPECT_EQ(check.observer.located, c.located);
  } else {
    EXPECT_EQ(check.error.substr(0, c.error.size()), c.error) << check.error;
    // A refused check must not leave a half-filled place marked as located.
    EXPECT_FALSE(check.observer.located);
  }
}

INSTANTIATE_TEST_SUITE_P(Orbit, ObserverSettings, testing::ValuesIn(kObserverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With nothing set, altitude and minimum elevation default to 0 and the downlink has no value. The
// second text shows that a leading "+" is accepted.
TEST(ObserverSettings, ValuesAndDefaults) {
  const veskar1::Observer none = veskar1::CheckObserver(ParseSettings("")).observer;
  EXPECT_EQ(none.altitude_m, 0);
  EXPECT_EQ(none.min_elevation_deg, 0);
  EXPECT_FALSE(none.downlink_hz.has_value());
  const veskar1::Observer set =
      veskar1::CheckObserver(ParseSettings("LATITUDE=+40.4\nLONGITUDE=-3.75\nALTITUDE=650\n"
                                           "MIN_ELEVATION=7.5\nDOWNLINK_HZ=145825000\n"))
          .observer;
  EXPECT_DOUBLE_EQ(set.latitude_deg, 40.4);
  EXPECT_DOUBLE_EQ(set.longitude_deg, -3.75);
  EXPECT_DOUBLE_EQ(set.altitude_m, 650);
  EXPECT_DOUBLE_EQ(set.min_elevation_deg, 7.5);
  // downlink_hz is an optional; comparing it with a double is true only when it holds a value
  // equal to that double.
  EXPECT_EQ(set.downlink_hz, 145825000.0);
}

struct MissingCase {
  const char* name;
  const char* text;
  StationUse use;
  const char* error;
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

// Each kShare row leaves out one of the four keys it needs; the kFetch row with empty text is
// refused only for NORAD_ID.
const MissingCase kMissingCases[] = {
    {"NoCallsign", "LATITUDE=1\nLONGITUDE=2\nNORAD_ID=5\n", StationUse::kShare,
     "CALLSIGN is not set"},
    {"NoLatitude", "CALLSIGN=A1\nLONGITUDE=2\nNORAD_ID=5\n", StationUse::kShare,
     "LATITUDE is not set"},
    {"NoLongitude", "CALLSIGN=A1\nLATITUDE=2\nNORAD_ID=5\n", StationUse::kShare,
     "LONGITUDE is not set"},
    {"NoNoradIdToShare", "CALLSIGN=A1\nLATITUDE=1\nLONGITUDE=2\n", StationUse::kShare,
     "NORAD_ID is not set"},
    {"NoNoradIdToFetch", "", StationUse::kFetch, "NORAD_ID is not set"},
};

class MissingKeys : public testing::TestWithParam<MissingCase> {};

TEST_P(MissingKeys, AreNamed) {
  const MissingCase& c = GetParam();
  const auto check = CheckStation(ParseSettings(c.text), c.use);
  // error is a plain char pointer here, so its length comes from a temporary string.
  EXPECT_EQ(check.error.substr(0, std::string(c.error).size()), c.error) << check.error;
}

INSTANTIATE_TEST_SUITE_P(Network, MissingKeys, testing::ValuesIn(kMissingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// kFetch does not require a place, but a LATITUDE that is present is still range checked: 95 is
// refused.
TEST(StationSettings, FetchingNeedsNoStationButChecksWhatIsSet) {
  EXPECT_TRUE(CheckStation(ParseSettings("NORAD_ID=7\n"), StationUse::kFetch).ok());
  EXPECT_FALSE(CheckStation(ParseSettings("NORAD_ID=7\nLATITUDE=95\n"), StationUse::kFetch).ok());
}

// The key written in lower case with blanks around "=" is still read as SIDS_CA_FILE. The two URLs
// take their defaults when unset, and LATITUDE is kept as the text written, not as a reformatted
// number.
TEST(StationSettings, DefaultsAndValuesAsWritten) {
  const auto check = CheckStation(ParseSettings(std::string(kGood) + "sids_ca_file = /x.pem\n"),
                                  StationUse::kShare);
  ASSERT_TRUE(check.ok()) << check.error;
  EXPECT_EQ(check.station.sids_url, "https://db.satnogs.org/api/telemetry/");
  EXPECT_EQ(check.station.satnogs_db_url, "https://db.satnogs.org");
  EXPECT_EQ(check.station.latitude, "-33.5");
  EXPECT_EQ(check.station.norad_id, 99999u);
  EXPECT_EQ(check.station.ca_file, "/x.pem");
  // The sign is removed and a letter is appended: the second letter for a negative value, the
  // first for a positive or zero one.
  EXPECT_EQ(veskar1::HemisphereText("-33.5", 'N', 'S'), "33.5S");
  EXPECT_EQ(veskar1::HemisphereText("+8.95564", 'E', 'W'), "8.95564E");
  EXPECT_EQ(veskar1::HemisphereText("0", 'E', 'W'), "0E");
}

// ---------------------------------------------------------------------------------------------
// The token.

constexpr const char* kSecret = "s3cr3t-T0KEN-value";

// Each test gets a folder of its own, named by process id and test name, so concurrent runs and
// different tests never share a token file.
class TokenFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("veskar1_token_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "token").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Binary mode keeps "\r\n" exactly as given. chmod sets the mode directly, independent of the
  // umask, so each case controls the permission bits ReadApiToken sees.
  void Write(const std::string& text, mode_t mode) {
    std::ofstream(path_, std::ios::binary) << text;
    chmod(path_.c_str(), mode);
  }
  std::filesystem::path dir_;
  std::string path_;
};

struct TokenCase {
  const char* name;
  std::string text;
  mode_t mode;
  std::string error;  // expected part of the message; empty: read
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

// Only owner-only modes (0600, 0400) are read; any group or other bit is refused, and the mode is
// quoted in octal. A trailing "\r\n" is removed, but a blank or carriage return inside the token
// is refused.
const TokenCase kTokenCases[] = {
    {"OwnerOnly", std::string(kSecret) + "\n", 0600, ""},
    {"OwnerReadOnlyWithCrLf", std::string(kSecret) + "\r\n", 0400, ""},
    {"GroupMayRead", std::string(kSecret) + "\n", 0640,
     "others may read or change it (mode 0640); make it readable by you alone (chmod 600)"},
    {"AllMayRead", std::string(kSecret) + "\n", 0644, "others may read or change it (mode 0644)"},
    {"OthersMayWrite", std::string(kSecret) + "\n", 0602, "(mode 0602)"},
    {"Empty", "", 0600, "holds no token"},
    {"BlankInside", "abc def\n", 0600, "holds a token with a blank or a non-printable character"},
    {"HeaderInjection", "abc\rX-Evil: 1\n", 0600,
     "holds a token with a blank or a non-printable character"},
};

// Combines the temporary-file fixture with a table parameter, so every row gets a fresh folder.
class TokenFiles : public TokenFile, public testing::WithParamInterface<TokenCase> {};

TEST_P(TokenFiles, ReadOnlyWhenOnlyTheOwnerMayReadIt) {
  const TokenCase& c = GetParam();
  Write(c.text, c.mode);
  // A null environment value means SATNOGS_DB_TOKEN is unset, so the file is read.
  const auto token = veskar1::ReadApiToken(nullptr, path_);
  if (c.error.empty()) {
    EXPECT_EQ(token.token, kSecret);
    EXPECT_TRUE(token.ok()) << token.error;
  } else {
    // A refused file yields no token at all, not a partial one.
    EXPECT_TRUE(token.token.empty());
    EXPECT_NE(token.error.find(c.error), std::string::npos) << token.error;
    // Every refusal names the key and the path first.
    EXPECT_TRUE(token.error.starts_with("SATNOGS_TOKEN_FILE " + path_)) << token.error;
  }
  // Checked in every case: no message may contain any part of the secret.
  EXPECT_EQ(token.error.find("s3cr3t"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Network, TokenFiles, testing::ValuesIn(kTokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder, a missing file and having neither source each give a distinct message; the missing
// file's reason is the system's text for a missing file.
TEST_F(TokenFile, FolderMissingFileAndNoSourceAreRefused) {
  EXPECT_TRUE(veskar1::ReadApiToken(nullptr, dir_.string()).error.ends_with("not a regular file"));
  EXPECT_TRUE(veskar1::ReadApiToken(nullptr, path_ + ".none")
                  .error.ends_with("cannot open: No such file or directory"));
  EXPECT_EQ(veskar1::ReadApiToken(nullptr, std::nullopt).error,
            "no API token: set SATNOGS_DB_TOKEN or SATNOGS_TOKEN_FILE (a file only you may read)");
}

TEST_F(TokenFile, EnvironmentComesFirst) {
  Write("from-file\n", 0644);  // not even looked at
  // The file's mode 0644 would be refused if it were read, so success here shows the environment
  // value is used on its own.
  const auto token = veskar1::ReadApiToken("from-env", path_);
  EXPECT_EQ(token.token, "from-env");
  const auto bad = veskar1::ReadApiToken("two\nlines", path_);
  // A token from the environment goes through the same character check and is reported under its
  // own key.
  EXPECT_EQ(bad.error, "SATNOGS_DB_TOKEN holds a token with a blank or a non-printable character");
}

}  // namespace
