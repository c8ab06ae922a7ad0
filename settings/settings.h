// The optional settings file "conf.ini": lines of KEY=value that choose the folder for
// screenshots, whether the screenshot button is offered, the folder of the receiver log, the
// limits file, when live reception counts as stale, and the station's identity for sharing frames
// with the network. The program only reads it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veskar1 {

inline constexpr std::string_view kSettingsFileName = "conf.ini";
inline constexpr std::string_view kImagePathKey = "IMAGE_PATH";
inline constexpr std::string_view kScreenshotKey = "SCREENSHOT";
inline constexpr std::string_view kScreenshotShown = "YES";
inline constexpr std::string_view kLogPathKey = "LOG_PATH";
inline constexpr std::string_view kLimitsFileKey = "LIMITS_FILE";
inline constexpr std::string_view kStaleMinutesKey = "STALE_MINUTES";
inline constexpr int kDefaultStaleMinutes = 20;
// A week: any more is a typing error rather than a wish.
inline constexpr int kMaxStaleMinutes = 7 * 24 * 60;
// The station's identity and the network's addresses, checked by settings/station.h when a
// command needs them.
inline constexpr std::string_view kCallsignKey = "CALLSIGN";
inline constexpr std::string_view kLatitudeKey = "LATITUDE";
inline constexpr std::string_view kLongitudeKey = "LONGITUDE";
inline constexpr std::string_view kNoradIdKey = "NORAD_ID";
inline constexpr std::string_view kSidsUrlKey = "SIDS_URL";
inline constexpr std::string_view kSatnogsDbUrlKey = "SATNOGS_DB_URL";
inline constexpr std::string_view kTokenFileKey = "SATNOGS_TOKEN_FILE";
inline constexpr std::string_view kSidsCaFileKey = "SIDS_CA_FILE";
// The orbit: the satellite's element sets, and the station's height, horizon and downlink,
// checked by settings/station.h when the orbit is computed.
inline constexpr std::string_view kElementsFileKey = "ELEMENTS_FILE";
inline constexpr std::string_view kAltitudeKey = "ALTITUDE";
inline constexpr std::string_view kMinElevationKey = "MIN_ELEVATION";
inline constexpr std::string_view kDownlinkHzKey = "DOWNLINK_HZ";
// InfluxDB for dashboards, checked by settings/station.h when points are sent: the server, and
// the database (1.x) or the organisation and bucket (2.x).
inline constexpr std::string_view kInfluxUrlKey = "INFLUX_URL";
inline constexpr std::string_view kInfluxDbKey = "INFLUX_DB";
inline constexpr std::string_view kInfluxOrgKey = "INFLUX_ORG";
inline constexpr std::string_view kInfluxBucketKey = "INFLUX_BUCKET";
inline constexpr std::string_view kInfluxTokenFileKey = "INFLUX_TOKEN_FILE";

struct Settings {
  // Prefix put before screenshot file names: empty (the current folder) or a folder that ends
  // with "/" or "\".
  std::string image_path;
  bool screenshot_button = true;
  // Folder of the live sources' daily receiver logs, as written; empty: the per-user default.
  std::string log_path;
  // The limits file; empty: none. Relative to the settings file's folder once read from a file.
  std::string limits_file;
  // Minutes without a record after which live reception says since when nothing was heard.
  int stale_minutes = kDefaultStaleMinutes;
  // The station keys as written (values trimmed), none when the file does not set them; their
  // meaning is checked only by a command that needs them, so a bad one never stops decoding.
  std::optional<std::string> callsign;
  std::optional<std::string> latitude;
  std::optional<std::string> longitude;
  std::optional<std::string> norad_id;
  std::optional<std::string> sids_url;
  std::optional<std::string> satnogs_db_url;
  std::optional<std::string> token_file;
  std::optional<std::string> sids_ca_file;
  // The element sets' file; empty: none. Relative to the settings file's folder once read from a
  // file, as LIMITS_FILE is.
  std::string elements_file;
  std::optional<std::string> altitude;       // metres above the WGS-84 ellipsoid
  std::optional<std::string> min_elevation;  // degrees
  std::optional<std::string> downlink_hz;
  std::optional<std::string> influx_url;
  std::optional<std::string> influx_db;
  std::optional<std::string> influx_org;
  std::optional<std::string> influx_bucket;
  std::optional<std::string> influx_token_file;
};

// Applies the setting lines of text to defaults. Lines end with LF or CR LF. A line is a setting
// when it is not empty and does not start with "#"; it splits at its first "=" into key and
// value, each trimmed of blanks at both ends. Keys compare without regard to case; the value of
// IMAGE_PATH keeps its case and gets a trailing separator when it has none; that of LOG_PATH is
// kept as written, as is that of LIMITS_FILE here; SCREENSHOT shows the button for "YES" in any
// case and hides it for anything else; STALE_MINUTES takes a whole number from 1 to
// kMaxStaleMinutes, anything else keeps the value before; ELEMENTS_FILE is kept as written. Lines without "=", unknown keys and a leading UTF-8 byte order mark are ignored; the last
// line of a key wins.
Settings ParseSettings(std::string_view text, Settings defaults = {});

// IMAGE_PATH as the prefix of a picture's path on this system: blanks and tabs around it are the
// layout of the settings file, never part of a folder name; where the separator is "/", the "\"
// of a file written for Windows is one too.
std::string ImagePathPrefix(std::string_view image_path);

// A settings file is a few dozen lines: anything larger is no settings file (a log named by
// mistake, a device) and is refused unread.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = std::uintmax_t{1} << 20;  // 1 MiB

struct SettingsRead {
  Settings settings;  // the defaults when the file could not be read
  // "<path>: cannot read the settings file: <reason>"; empty when read.
  std::string error;
  bool ok() const { return error.empty(); }
};

// Reads and parses the file at path, which must be a regular file of at most
// kMaxSettingsFileBytes. It is opened without waiting, so a FIFO is refused rather than waited
// on, and checked as opened, so nothing swapped in after a check is read. A relative LIMITS_FILE
// or ELEMENTS_FILE is taken relative to the file's folder.
SettingsRead ReadSettings(const std::filesystem::path& path, Settings defaults = {});

// ReadSettings without the reason: a file that cannot be read gives the defaults.
Settings ReadSettingsFile(const std::filesystem::path& path, Settings defaults = {});

// Where the settings file is looked for, in order: the program's folder, then the per-user
// configuration folder. An empty folder is left out.
std::vector<std::filesystem::path> SettingsFileCandidates(
    const std::filesystem::path& program_dir, const std::filesystem::path& user_config_dir);

// The first candidate that exists as a file, if any. An existing file that cannot be read still
// counts, so it is never skipped in favour of a later one.
std::optional<std::filesystem::path> FindSettingsFile(
    const std::vector<std::filesystem::path>& candidates);

// The settings from the first file that exists among the candidates of the two folders, or the
// defaults when there is none.
Settings LoadSettings(const std::filesystem::path& program_dir,
                      const std::filesystem::path& user_config_dir, Settings defaults = {});

}  // namespace veskar1
