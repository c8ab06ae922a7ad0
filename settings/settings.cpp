// Parsing of the settings file: a line-by-line scan that never fails, so a damaged file costs
// at most the lines it damages.
#include "settings/settings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <system_error>
#include <utility>

#include "settings/bounded_file.h"

namespace veskar1 {
namespace {

constexpr char kComment = '#';
constexpr char kAssign = '=';
// The UTF-8 byte order mark, which ParseSettings drops only where it opens the text.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// ASCII only and independent of the locale, so how keys compare never depends on the system's
// language settings.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // Lengths must match too, because ranges::equal compares them, so "IMAGE_PATH" never matches
  // "IMAGE_PATHS".
  return std::ranges::equal(a, b, [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A folder written with Windows separators gets "\", any other gets "/", so the prefix stays in
// the style the user wrote.
std::string FolderPrefix(std::string_view value) {
  std::string prefix(value);
  // An empty value stays empty, which means the current folder. A value that already ends in
  // either separator is kept as it is.
  if (prefix.empty() || IsSeparator(prefix.back())) return prefix;
  // Only a value with "\" and no "/" counts as Windows style: "C:\shots" becomes "C:\shots\",
  // while "shots" and "C:\a/b" get "/".
  const bool windows_style =
      prefix.find('\\') != std::string::npos && prefix.find('/') == std::string::npos;
  prefix.push_back(windows_style ? '\\' : '/');
  return prefix;
}

// The keys whose value is kept as written for a later check.
struct TextKey {
  std::string_view key;
  // A pointer to the Settings member, so ApplyLine can set any of these keys with one loop.
  std::optional<std::string> Settings::*member;
};
// The size is written out, so it must grow with each key added here.
constexpr std::array<TextKey, 16> kTextKeys = {{
    {kCallsignKey, &Settings::callsign},
    {kLatitudeKey, &Settings::latitude},
    {kLongitudeKey, &Settings::longitude},
    {kNoradIdKey, &Settings::norad_id},
    {kSidsUrlKey, &Settings::sids_url},
    {kSatnogsDbUrlKey, &Settings::satnogs_db_url},
    {kTokenFileKey, &Settings::token_file},
    {kSidsCaFileKey, &Settings::sids_ca_file},
    {kAltitudeKey, &Settings::altitude},
    {kMinElevationKey, &Settings::min_elevation},
    {kDownlinkHzKey, &Settings::downlink_hz},
    {kInfluxUrlKey, &Settings::influx_url},
    {kInfluxDbKey, &Settings::influx_db},
    {kInfluxOrgKey, &Settings::influx_org},
    {kInfluxBucketKey, &Settings::influx_bucket},
    {kInfluxTokenFileKey, &Settings::influx_token_file},
}};

// The settings file trims only spaces around keys and values: a tab stays part of a value, as
// the file has always been read. IMAGE_PATH's prefix also drops tabs.
constexpr std::string_view kKeyValueBlanks = " ";
constexpr std::string_view kImagePathBlanks = " \t";

// text without the blanks (single bytes) at either end. The core's Trimmed (decoder/text_trim.h)
// does the same, one floor the settings do not include.
std::string_view Trimmed(std::string_view text, std::string_view blanks) {
  // When no byte is a blank the result is empty, so "KEY =   " gives an empty value.
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // find_last_not_of cannot miss here, since a non-blank byte exists at first or later.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void ApplyLine(std::string_view line, Settings& settings) {
  // A comment is seen only at the very first byte. " #KEY=x" goes on to matching with the key
  // "#KEY", which equals no key.
  if (line.empty() || line.front() == kComment) return;
  const auto assign = line.find(kAssign);
  if (assign == std::string_view::npos) return;
  const std::string_view key = Trimmed(line.substr(0, assign), kKeyValueBlanks);
  const std::string_view value = Trimmed(line.substr(assign + 1), kKeyValueBlanks);
  // Each later line for the same key overwrites the earlier one, so the last line wins.
  if (EqualsIgnoringCase(key, kImagePathKey)) {
    settings.image_path = FolderPrefix(value);
  } else if (EqualsIgnoringCase(key, kScreenshotKey)) {
    // Any value other than "YES" in some case, an empty one included, hides the button.
    settings.screenshot_button = EqualsIgnoringCase(value, kScreenshotShown);
  } else if (EqualsIgnoringCase(key, kLogPathKey)) {
    settings.log_path = value;
  } else if (EqualsIgnoringCase(key, kLimitsFileKey)) {
    settings.limits_file = value;
  } else if (EqualsIgnoringCase(key, kElementsFileKey)) {
    settings.elements_file = value;
  } else if (EqualsIgnoringCase(key, kStaleMinutesKey)) {
    int minutes = 0;
    // from_chars takes no "+" or tail, and the end check refuses leftovers. "30" is taken, while
    // "30min", "0" and "10081" keep the previous value.
    const auto r = std::from_chars(value.data(), value.data() + value.size(), minutes);
    if (r.ec == std::errc() && r.ptr == value.data() + value.size() && minutes >= 1 &&
        minutes <= kMaxStaleMinutes) {
      settings.stale_minutes = minutes;
    }
  } else {
    // A key found neither in the branches above nor in kTextKeys is ignored. An empty value still
    // sets the optional, to an empty string.
    for (const TextKey& text_key : kTextKeys) {
      if (EqualsIgnoringCase(key, text_key.key)) settings.*text_key.member = std::string(value);
    }
  }
}

}  // namespace

Settings ParseSettings(std::string_view text, Settings defaults) {
  Settings settings = std::move(defaults);
  // Removed before the split, so its bytes never become part of the first key.
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line is applied even without a final LF. A trailing LF leaves the text empty, which
    // ends the loop without an extra empty line.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Strips the one CR of a CR LF ending; a CR elsewhere in the line stays.
    if (line.ends_with('\r')) line.remove_suffix(1);
    ApplyLine(line, settings);
  }
  return settings;
}

std::string ImagePathPrefix(std::string_view image_path) {
  // Tabs are trimmed here only, since the parser trimmed spaces alone and left any tabs in the
  // value.
  std::string prefix(Trimmed(image_path, kImagePathBlanks));
#if !defined(_WIN32)
  // Outside Windows, "C:\pics\" becomes "C:/pics/".
  std::replace(prefix.begin(), prefix.end(), '\\', '/');
#endif
  return prefix;
}

namespace {

constexpr std::string_view kCannotRead = "cannot read the settings file";

}  // namespace

SettingsRead ReadSettings(const std::filesystem::path& path, Settings defaults) {
  SettingsRead read;
  // When the read fails nothing is parsed: the defaults come back with a message naming the path
  // and the reason.
  const FileText file = ReadBoundedFile(path, kMaxSettingsFileBytes);
  if (!file.reason.empty()) {
    read.settings = std::move(defaults);
    read.error = path.string() + ": " + std::string(kCannotRead) + ": " + file.reason;
    return read;
  }
  // Copied before the defaults are moved into ParseSettings, so the lambda can tell which values
  // the file changed.
  const std::string limits_before = defaults.limits_file;
  const std::string elements_before = defaults.elements_file;
  read.settings = ParseSettings(file.text, std::move(defaults));
  Settings& settings = read.settings;
  // A file the settings name, relative to their own folder when they set it.
  auto beside_settings = [&path](std::string& named, const std::string& before) {
    // A value equal to the default, whether or not the file wrote it, stays as it is, and so does
    // an empty one.
    if (named == before || named.empty()) return;
    const std::filesystem::path file(named);
    // With settings at "/etc/v/conf.ini", LIMITS_FILE=limits.txt gives "/etc/v/limits.txt". An
    // absolute name is kept.
    if (file.is_relative()) named = (path.parent_path() / file).string();
  };
  beside_settings(settings.limits_file, limits_before);
  beside_settings(settings.elements_file, elements_before);
  return read;
}

Settings ReadSettingsFile(const std::filesystem::path& path, Settings defaults) {
  return ReadSettings(path, std::move(defaults)).settings;
}

std::vector<std::filesystem::path> SettingsFileCandidates(
    const std::filesystem::path& program_dir, const std::filesystem::path& user_config_dir) {
  std::vector<std::filesystem::path> candidates;
  // The program's folder comes first, so its file wins over the user's.
  for (const auto* dir : {&program_dir, &user_config_dir}) {
    if (!dir->empty()) candidates.push_back(*dir / kSettingsFileName);
  }
  return candidates;
}

std::optional<std::filesystem::path> FindSettingsFile(
    const std::vector<std::filesystem::path>& candidates) {
  for (const auto& candidate : candidates) {
    std::error_code error;
    // The error_code overload turns a failed status query into false instead of an exception, so
    // the next candidate is tried.
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

Settings LoadSettings(const std::filesystem::path& program_dir,
                      const std::filesystem::path& user_config_dir, Settings defaults) {
  const auto file = FindSettingsFile(SettingsFileCandidates(program_dir, user_config_dir));
  // When no file exists anywhere, the defaults come back untouched.
  if (!file) return defaults;
  return ReadSettingsFile(*file, std::move(defaults));
}

}  // namespace veskar1
