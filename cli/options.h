// Command-line options of the batch tool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/program.h"

namespace veskar1::cli {

enum class ExitCode { kOk = 0, kFailure = 1, kUsage = 2 };

using veskar1::kVersion;

// --predict's days when none are given, and the most it takes.
inline constexpr double kDefaultPredictDays = 2;
inline constexpr double kMaxPredictDays = 366;

// --help's text, made from the flag table (cli/flag_table.h); shown as well after bad usage.
extern const std::string kUsage;

struct Options {
  bool csv = false;
  bool mag = false;
  bool tlm = false;
  bool alarms = false;
  bool passes = false;
  std::string limits;  // the limits file; empty: conf.ini's, if any
  bool table = false;
  bool help = false;
  bool version = false;
  std::int64_t record = 1;
  std::string output_dir;
  std::vector<std::string> files;
  // Live reception: at most one source.
  std::string tcp;     // HOST:PORT
  std::string serial;  // DEVICE[:BAUD]
  std::string follow;  // FILE
  std::string log_file;
  bool until_closed = false;
  // The network.
  std::string config;  // settings file named on the command line
  bool upload = false;
  bool retry_rejected = false;  // --upload puts the rejected frames back to waiting
  std::string fetch_from, fetch_to;
  // The orbit.
  std::string elements;  // element file named on the command line
  bool fetch_elements = false;
  std::optional<double> predict_days;  // --predict, with its days
  bool eclipses = false;
  // InfluxDB.
  bool influx = false;         // --influx: send points through the InfluxDB outbox
  bool line_protocol = false;  // --line-protocol: write NAME.lp
  // --raw N: print record N's frame byte by byte (1-based, as --record).
  std::optional<std::int64_t> raw;
  // --record was given (not only its default), so its orbit lines are printed.
  bool record_given = false;
  bool Fetch() const { return !fetch_from.empty(); }
  bool Live() const { return !tcp.empty() || !serial.empty() || !follow.empty(); }
  bool WantsExport() const {
    return csv || mag || tlm || table || alarms || passes || eclipses || line_protocol;
  }
  // A command of its own that needs no log: fetching elements or predicting passes.
  bool OrbitCommand() const { return fetch_elements || predict_days.has_value(); }
};

// Parses the arguments after the program name; on bad usage returns nothing and says why.
std::optional<Options> ParseOptions(const std::vector<std::string_view>& args, std::string& error);

}  // namespace veskar1::cli
