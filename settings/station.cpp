// Checking the station's settings and reading the API token.
#include "settings/station.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace veskar1 {

namespace {

// The largest absolute latitude and longitude, in degrees, used by both CheckStation and
// CheckObserver.
constexpr double kMaxLatitude = 90.0;
constexpr double kMaxLongitude = 180.0;
// Counted in bytes, as CheckCallsign compares value.size().
constexpr std::size_t kMaxCallsignChars = 16;
// Bounds both the token's length and how much of a token file is read.
constexpr std::size_t kMaxTokenChars = 256;

// ASCII only and free of the locale, unlike <cctype>, so a byte above 0x7F is never a letter.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// For example, Missing("NORAD_ID", "x") gives "NORAD_ID is not set (x)".
std::string Missing(std::string_view key, std::string_view why) {
  return std::string(key) + " is not set (" + std::string(why) + ")";
}

// A character shown in a message: printable as itself, anything else as its code.
std::string Shown(char c) {
  // The cast makes bytes above 0x7F compare as 128 to 255 rather than as negative numbers.
  const auto u = static_cast<unsigned char>(c);
  // Space is left out, so it shows as 0x20. A tab shows as "0x09", "A" as "\"A\"".
  if (u >= 0x21 && u < 0x7F) return std::string("\"") + c + "\"";
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", u);
  return code;
}

// The checks run in the order empty, too long, then bad character, and an empty result means the
// call sign passed.
std::string CheckCallsign(const std::string& value) {
  if (value.empty()) return std::string(kCallsignKey) + " is empty";
  if (value.size() > kMaxCallsignChars) {
    return std::string(kCallsignKey) + " is longer than " + std::to_string(kMaxCallsignChars) +
           " characters";
  }
  for (char c : value) {
    if (!IsAlnum(c) && c != '-' && c != '/') {
      return std::string(kCallsignKey) + " holds " + Shown(c) +
             ": a call sign is letters, digits, \"-\" and \"/\"";
    }
  }
  return {};
}

// A plain decimal: optional sign, digits, optional fraction. No exponent, no blanks, no "nan".
bool IsPlainDecimal(std::string_view text) {
  // The sign is dropped before the split, so "-.5" passes with an empty whole part. A bare "-"
  // leaves nothing and fails below.
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  const auto dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  auto digits = [](std::string_view s) {
    for (char c : s) {
      if (!IsDigit(c)) return false;
    }
    return true;
  };
  if (whole.empty() && fraction.empty()) return false;
  // A dot with no digits after it, as in "5.", is refused.
  if (dot != std::string_view::npos && fraction.empty()) return false;
  return digits(whole) && digits(fraction);
}

// The number a plain decimal stands for (IsPlainDecimal holds); out of range as infinite.
double PlainDecimalValue(std::string_view digits) {
  // from_chars for double takes a leading "-" but not "+", so "+" is removed here.
  if (digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (r.ec == std::errc::result_out_of_range) {
    // Too big for a double is far outside; too small to be told from 0 is 0.
    const std::string_view whole = digits.substr(0, digits.find('.'));
    // A value whose whole part is only a sign and zeros counts as 0. Anything else out of range
    // becomes HUGE_VAL, which fails every range check.
    return whole.find_first_not_of("-0") == std::string_view::npos ? 0.0 : HUGE_VAL;
  }
  return value;
}

// A plain decimal within low..high (when `above_low`, more than low): its value, or why not.
std::string CheckNumber(std::string_view key, const std::string& value, std::string_view unit,
                        double low, double high, bool above_low, double& out) {
  if (!IsPlainDecimal(value)) {
    return std::string(key) + " is not a decimal number of " + std::string(unit) + ": \"" + value +
           "\"";
  }
  const double number = PlainDecimalValue(value);
  // A value equal to low passes only when above_low is false. An infinite value fails the number
  // <= high test.
  if (!(above_low ? number > low : number >= low) || !(number <= high)) {
    char range[64];
    // With %g, DOWNLINK_HZ "0" reads "DOWNLINK_HZ 0 is outside more than 0 and at most 3e+11".
    std::snprintf(range, sizeof range, above_low ? "more than %g and at most %g" : "%g to %g", low,
                  high);
    return std::string(key) + " " + value + " is outside " + range;
  }
  // out is written only on success, so on a fault the caller's default stays.
  out = number;
  return {};
}

std::string CheckCoordinate(std::string_view key, const std::string& value, double limit) {
  if (!IsPlainDecimal(value)) {
    return std::string(key) + " is not a decimal number of degrees: \"" + value + "\"";
  }
  // fabs covers both hemispheres: "-91" gives "LATITUDE -91 is outside -90 to 90", and HUGE_VAL
  // fails the same way.
  if (!(std::fabs(PlainDecimalValue(value)) <= limit)) {
    return std::string(key) + " " + value + " is outside -" + std::to_string(int(limit)) +
           " to " + std::to_string(int(limit));
  }
  return {};
}

std::string CheckNoradId(const std::string& value, std::uint32_t& out) {
  // For an unsigned type from_chars refuses a sign, and a number above 4294967296 - 1 reports out
  // of range. All three tests must pass.
  const auto r = std::from_chars(value.data(), value.data() + value.size(), out);
  const bool digits_only =
      !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
  if (!digits_only || r.ec != std::errc() || r.ptr != value.data() + value.size()) {
    return std::string(kNoradIdKey) + " is not a catalogue number: \"" + value + "\"";
  }
  // Zero is a valid parse but no catalogue number, so it gets its own message.
  if (out == 0) return std::string(kNoradIdKey) + " is 0: catalogue numbers start at 1";
  return {};
}

std::string CheckUrl(std::string_view key, const std::string& value) {
  auto starts = [&](std::string_view scheme) {
    if (value.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(value[i])) != scheme[i]) return false;
    }
    return true;
  };
  // host is the scheme's length, the index where the host must begin.
  const std::size_t host = starts("https://") ? 8 : starts("http://") ? 7 : 0;
  if (host == 0) return std::string(key) + " is not an http or https address: \"" + value + "\"";
  if (host >= value.size() || value[host] == '/') return std::string(key) + " names no host";
  // The whole value is scanned, so a space, a control byte or a non-ASCII byte anywhere is
  // refused.
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) {
      return std::string(key) + " holds " + Shown(c) + ", which no address may hold";
    }
  }
  return {};
}

}  // namespace

std::string HemisphereText(std::string_view written, char positive, char negative) {
  // The sign decides the hemisphere before it is stripped: "-33.5" with 'N','S' gives "33.5S", and
  // "" gives just the positive letter.
  const bool south_or_west = !written.empty() && written.front() == '-';
  if (!written.empty() && (written.front() == '-' || written.front() == '+')) {
    written.remove_prefix(1);
  }
  return std::string(written) + (south_or_west ? negative : positive);
}

StationCheck CheckStation(const Settings& settings, StationUse use) {
  StationCheck check;
  Station& s = check.station;
  const bool share = use == StationUse::kShare;
  const bool influx = use == StationUse::kInflux;
  // Only the first error is kept, and the helpers return "" on success, so later checks still run
  // and fill the station. The error follows key order: callsign, latitude, longitude, NORAD_ID,
  // then the addresses and the CA file.
  auto fail = [&check](std::string error) {
    if (check.error.empty()) check.error = std::move(error);
  };
  constexpr std::string_view kShareWhy = "sharing frames needs it";
  if (settings.callsign) {
    fail(CheckCallsign(*settings.callsign));
    // The call sign is copied even when its check failed, so callers must look at ok().
    s.callsign = *settings.callsign;
  } else if (share || influx) {
    fail(Missing(kCallsignKey, share ? kShareWhy : "it names the station of the points"));
  }
  if (settings.latitude) {
    fail(CheckCoordinate(kLatitudeKey, *settings.latitude, kMaxLatitude));
    s.latitude = *settings.latitude;
  } else if (share) {
    fail(Missing(kLatitudeKey, kShareWhy));
  }
  if (settings.longitude) {
    fail(CheckCoordinate(kLongitudeKey, *settings.longitude, kMaxLongitude));
    s.longitude = *settings.longitude;
  } else if (share) {
    fail(Missing(kLongitudeKey, kShareWhy));
  }
  // NORAD_ID is needed for every use, since it has no default.
  if (settings.norad_id) {
    fail(CheckNoradId(*settings.norad_id, s.norad_id));
  } else {
    fail(Missing(kNoradIdKey, "the satellite's catalogue number; there is no default"));
  }
  // Default addresses pass through the same CheckUrl as written ones.
  s.sids_url = settings.sids_url.value_or(std::string(kDefaultSidsUrl));
  fail(CheckUrl(kSidsUrlKey, s.sids_url));
  s.satnogs_db_url = settings.satnogs_db_url.value_or(std::string(kDefaultSatnogsDbUrl));
  fail(CheckUrl(kSatnogsDbUrlKey, s.satnogs_db_url));
  // A SIDS_CA_FILE set but empty is a fault. When it is unset, ca_file stays empty.
  if (settings.sids_ca_file) {
    if (settings.sids_ca_file->empty()) fail(std::string(kSidsCaFileKey) + " is empty");
    s.ca_file = *settings.sids_ca_file;
  }
  return check;
}

ObserverCheck CheckObserver(const Settings& settings) {
  ObserverCheck check;
  Observer& o = check.observer;
  auto fail = [&check](std::string error) {
    if (check.error.empty()) check.error = std::move(error);
  };
  constexpr std::string_view kDegrees = "degrees";
  // Presence differs, meaning exactly one of the two coordinates is set.
  if (settings.latitude.has_value() != settings.longitude.has_value()) {
    const bool latitude = settings.latitude.has_value();
    fail(std::string(latitude ? kLongitudeKey : kLatitudeKey) + " is not set (" +
         std::string(latitude ? kLatitudeKey : kLongitudeKey) + " is): the station needs both");
  } else if (settings.latitude) {
    // Both are checked before either reaches fail, so a bad latitude is the one reported when both
    // are bad. located needs both to pass.
    const std::string lat = CheckNumber(kLatitudeKey, *settings.latitude, kDegrees, -kMaxLatitude,
                                        kMaxLatitude, false, o.latitude_deg);
    const std::string lon = CheckNumber(kLongitudeKey, *settings.longitude, kDegrees,
                                        -kMaxLongitude, kMaxLongitude, false, o.longitude_deg);
    fail(lat);
    fail(lon);
    o.located = lat.empty() && lon.empty();
  }
  if (settings.altitude) {
    fail(CheckNumber(kAltitudeKey, *settings.altitude, "metres", kMinAltitudeMetres,
                     kMaxAltitudeMetres, false, o.altitude_m));
  }
  if (settings.min_elevation) {
    fail(CheckNumber(kMinElevationKey, *settings.min_elevation, kDegrees, -90, 90, false,
                     o.min_elevation_deg));
  }
  if (settings.downlink_hz) {
    // A local keeps downlink_hz empty when the check fails.
    double hz = 0;
    const std::string error =
        CheckNumber(kDownlinkHzKey, *settings.downlink_hz, "hertz", 0, kMaxDownlinkHz, true, hz);
    if (error.empty()) o.downlink_hz = hz;
    fail(error);
  }
  return check;
}

namespace {

std::string CheckToken(std::string_view token, std::string_view where) {
  if (token.empty()) return std::string(where) + " holds no token";
  if (token.size() > kMaxTokenChars) return std::string(where) + " holds too long a token";
  // The bytes 0x20 and below, CR and LF among them, are refused, so a token cannot break a request
  // line.
  for (char c : token) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) {
      return std::string(where) + " holds a token with a blank or a non-printable character";
    }
  }
  return {};
}

}  // namespace

// Uses SATNOGS_DB_TOKEN and SATNOGS_TOKEN_FILE as the names in every message.
TokenResult ReadApiToken(const char* env_value, const std::optional<std::string>& token_file) {
  return ReadToken(env_value, kTokenVariable, token_file, kTokenFileKey);
}

TokenResult ReadToken(const char* env_value, std::string_view variable,
                      const std::optional<std::string>& token_file, std::string_view file_key) {
  TokenResult result;
  // An empty variable counts as unset, so the file is tried instead.
  if (env_value != nullptr && env_value[0] != '\0') {
    result.error = CheckToken(env_value, variable);
    if (result.ok()) result.token = env_value;
    return result;
  }
  // An empty TOKEN_FILE value is treated like an unset one.
  if (!token_file || token_file->empty()) {
    result.error = "no API token: set " + std::string(variable) + " or " +
                   std::string(file_key) + " (a file only you may read)";
    return result;
  }
  // Every later message starts with the key and the file name, and never with the token.
  const std::string where = std::string(file_key) + " " + *token_file;
#if defined(_WIN32)
  result.error = where + ": token files are not available on this platform";
  return result;
#else
  // The checks look at the file opened, not at the name, so a swap between check and read
  // cannot slip another file in.
  const int fd = open(token_file->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // A failed open gives strerror's text, such as "No such file or directory".
  if (fd < 0) {
    result.error = where + ": cannot open: " + std::strerror(errno);
    return result;
  }
  struct stat st {};
  std::string text;
  if (fstat(fd, &st) != 0) {
    result.error = where + ": cannot read: " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    result.error = where + ": not a regular file";
  } else if (st.st_uid != geteuid()) {
    result.error = where + ": belongs to another user; the token file must be yours";
  } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    result.error = where + ": others may read or change it (mode " + mode +
                   "); make it readable by you alone (chmod 600)";
  } else {
    char chunk[512];
    ssize_t n;
    // Reading stops at end of file or once more than kMaxTokenChars + 2 bytes are held, room for a
    // token plus CR LF. A longer first line still reaches CheckToken and is refused as too long.
    while ((n = read(fd, chunk, sizeof chunk)) > 0 && text.size() <= kMaxTokenChars + 2) {
      text.append(chunk, static_cast<std::size_t>(n));
    }
    // n is negative only when the last read itself failed. A stop forced by the size bound leaves
    // n positive.
    if (n < 0) result.error = where + ": cannot read: " + std::strerror(errno);
  }
  // Runs on every path after a successful open, before any return.
  close(fd);
  if (!result.ok()) return result;
  std::string_view line(text);
  // Only the first line counts. With no LF the whole text is the line.
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  result.error = CheckToken(line, where);
  // The token is copied out before the buffer it points into is zeroed below.
  if (result.ok()) result.token = line;
  std::fill(text.begin(), text.end(), '\0');
  return result;
#endif
}

namespace {

// A query value with everything but unreserved characters percent-encoded.
std::string QueryValue(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Unreserved characters pass through as they are. "my db" becomes "my%20db", each byte coded
    // as "%XX", which fits code[4] with its terminator.
    if (IsAlnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
      out += code;
    }
  }
  return out;
}

}  // namespace

InfluxCheck CheckInflux(const Settings& settings, const char* env_value) {
  InfluxCheck check;
  InfluxTarget& t = check.target;
  auto fail = [&check](std::string error) {
    if (check.error.empty()) check.error = std::move(error);
  };
  // A key set to an empty value counts as unset.
  auto set = [](const std::optional<std::string>& value) { return value && !value->empty(); };
  if (!set(settings.influx_url)) {
    fail(Missing(kInfluxUrlKey, "the InfluxDB server, such as http://127.0.0.1:8086"));
  } else {
    t.url = *settings.influx_url;
    while (t.url.ends_with('/')) t.url.pop_back();
    fail(CheckUrl(kInfluxUrlKey, t.url));
  }
  const bool v1 = set(settings.influx_db);
  // Either org or bucket signals 2.x, so a missing partner is reported rather than the choice
  // being guessed.
  const bool v2 = set(settings.influx_org) || set(settings.influx_bucket);
  if (v1 && v2) {
    fail(std::string(kInfluxDbKey) + " (InfluxDB 1.x) and " + std::string(kInfluxOrgKey) + " or " +
         std::string(kInfluxBucketKey) + " (2.x) are both set: keep those of your server's version");
  } else if (v1) {
    t.db = *settings.influx_db;
  } else if (v2) {
    if (!set(settings.influx_org)) fail(Missing(kInfluxOrgKey, "InfluxDB 2.x needs it"));
    if (!set(settings.influx_bucket)) fail(Missing(kInfluxBucketKey, "InfluxDB 2.x needs it"));
    // value_or("") keeps the target defined even when a 2.x key is missing.
    t.org = settings.influx_org.value_or("");
    t.bucket = settings.influx_bucket.value_or("");
  } else {
    fail(std::string(kInfluxDbKey) + " (InfluxDB 1.x) or " + std::string(kInfluxOrgKey) + " and " +
         std::string(kInfluxBucketKey) + " (2.x) must be set");
  }
  // SIDS_CA_FILE is reused for the InfluxDB server.
  if (settings.sids_ca_file) t.ca_file = *settings.sids_ca_file;
  const bool token_given = (env_value != nullptr && env_value[0] != '\0') ||
                           set(settings.influx_token_file);
  // The token is read when one is given, or when 2.x requires one. 1.x with no token leaves it
  // empty.
  if (token_given || (v2 && !v1)) {
    TokenResult token = ReadToken(env_value, kInfluxTokenVariable, settings.influx_token_file,
                                  kInfluxTokenFileKey);
    fail(token.error);
    t.token = std::move(token.token);
  }
  return check;
}

std::string InfluxWriteUrl(const InfluxTarget& target) {
  if (!target.V2()) return target.url + "/write?db=" + QueryValue(target.db) + "&precision=ns";
  return target.url + "/api/v2/write?org=" + QueryValue(target.org) +
         "&bucket=" + QueryValue(target.bucket) + "&precision=ns";
}

}  // namespace veskar1
