// The station's identity and the network's addresses from the settings, checked before anything
// is sent, and the API token read from the environment or from a file only its owner may read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace veskar1 {

inline constexpr std::string_view kDefaultSidsUrl = "https://db.satnogs.org/api/telemetry/";
inline constexpr std::string_view kDefaultSatnogsDbUrl = "https://db.satnogs.org";
inline constexpr std::string_view kTokenVariable = "SATNOGS_DB_TOKEN";

// What a command is about to do decides which keys it needs.
enum class StationUse {
  kShare,  // CALLSIGN, LATITUDE, LONGITUDE, NORAD_ID; SIDS_URL has a default
  kFetch,  // NORAD_ID; SATNOGS_DB_URL has a default
  kInflux,  // CALLSIGN and NORAD_ID, which name the points
};

struct Station {
  std::string callsign;
  // As written in the settings, so the server gets the station's own digits: "8.95564", "-33.5".
  std::string latitude;
  std::string longitude;
  std::uint32_t norad_id = 0;
  std::string sids_url;
  std::string satnogs_db_url;
  std::string ca_file;  // a CA to trust besides the system's, or empty
};

struct StationCheck {
  Station station;
  std::string error;  // names the key and what is wrong with it; empty when all is well
  bool ok() const { return error.empty(); }
};

// Checks the keys `use` needs, and those of the other keys that are set: a call sign of letters,
// digits, "-" and "/"; a latitude within -90..90 and a longitude within -180..180 written as
// plain decimals; a catalogue number from 1; http or https addresses. The first fault found is
// the error.
StationCheck CheckStation(const Settings& settings, StationUse use);

// "8.95564E", "33.5S": the coordinate's text without its sign, then the hemisphere.
std::string HemisphereText(std::string_view written, char positive, char negative);

// Where the station is and what it hears, for the orbit: LATITUDE and LONGITUDE (both, or
// neither: then `located` is false), ALTITUDE (default 0), MIN_ELEVATION (default 0) and
// DOWNLINK_HZ (none by default).
struct Observer {
  bool located = false;
  double latitude_deg = 0;
  double longitude_deg = 0;
  double altitude_m = 0;
  double min_elevation_deg = 0;
  std::optional<double> downlink_hz;
};

// The most an ALTITUDE may say, metres: from below the Dead Sea's shore to above any mountain.
inline constexpr double kMinAltitudeMetres = -1000;
inline constexpr double kMaxAltitudeMetres = 10000;
// The highest downlink DOWNLINK_HZ may name: 300 GHz.
inline constexpr double kMaxDownlinkHz = 300e9;

struct ObserverCheck {
  Observer observer;
  std::string error;  // names the key and what is wrong; the first fault found
  bool ok() const { return error.empty(); }
};

// Checks the orbit's station keys that are set: plain decimal numbers, latitude -90..90,
// longitude -180..180, ALTITUDE within kMinAltitudeMetres..kMaxAltitudeMetres, MIN_ELEVATION
// -90..90 degrees, DOWNLINK_HZ more than 0 and at most kMaxDownlinkHz; one of LATITUDE and
// LONGITUDE without the other is a fault. A key at fault keeps its default.
ObserverCheck CheckObserver(const Settings& settings);

struct TokenResult {
  std::string token;
  std::string error;  // why there is no token; never holds any part of it
  bool ok() const { return error.empty(); }
};

// The API token: env_value when given (SATNOGS_DB_TOKEN), else the first line of token_file,
// which must be a regular file of the user running the program that no one else may read or
// write. A token is printable ASCII without blanks, so it cannot add a line to a request.
TokenResult ReadApiToken(const char* env_value, const std::optional<std::string>& token_file);

// A token under the same rules from another variable and settings key: env_value of `variable`
// when given, else the first line of token_file, named by the settings key file_key.
TokenResult ReadToken(const char* env_value, std::string_view variable,
                      const std::optional<std::string>& token_file, std::string_view file_key);

inline constexpr std::string_view kInfluxTokenVariable = "INFLUX_TOKEN";

// Where InfluxDB points go. 1.x: INFLUX_DB; 2.x: INFLUX_ORG and INFLUX_BUCKET. Naming both is a
// fault rather than a guess, as is naming neither.
struct InfluxTarget {
  std::string url;  // INFLUX_URL as written, without a trailing "/"
  std::string db;   // 1.x; empty for 2.x
  std::string org, bucket;  // 2.x
  std::string token;        // may be empty for 1.x (a server without authentication)
  std::string ca_file;      // SIDS_CA_FILE, trusted for this server too
  bool V2() const { return db.empty(); }
};

struct InfluxCheck {
  InfluxTarget target;
  std::string error;  // the first fault found
  bool ok() const { return error.empty(); }
};

// Checks INFLUX_URL (an http or https address), the database or the organisation and bucket, and
// reads the token (INFLUX_TOKEN in env_value, else INFLUX_TOKEN_FILE) as ReadApiToken reads its
// own: 2.x needs one, 1.x takes one when given.
InfluxCheck CheckInflux(const Settings& settings, const char* env_value);

// The address points are written to, precision ns: "URL/write?db=DB&precision=ns" for 1.x,
// "URL/api/v2/write?org=ORG&bucket=BUCKET&precision=ns" for 2.x, the names percent-encoded.
std::string InfluxWriteUrl(const InfluxTarget& target);

}  // namespace veskar1
