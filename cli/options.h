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

inline constexpr std::string_view kUsage =
    "usage: veskar1-decoder-cli [--csv] [--mag] [--tlm] [--record N] [--output-dir DIR] FILE...\n"
    "Decodes VESKAR-1 telemetry from KISS logs, loaded in the order given into one run of\n"
    "records, and prints one summary line per file.\n"
    "  --csv             write the CSV table of all records (NAME.csv)\n"
    "  --mag             write the magnetometer file (NAME_mag.csv)\n"
    "  --tlm             write the text report of record N (NAME.tlm)\n"
    "  --record N        the record the report shows (default 1)\n"
    "  --output-dir DIR  write the files into DIR instead of beside the last file loaded\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "Exit status: 0 all read and written, 1 a file not read or not written, 2 bad usage.\n";

struct Options {
  bool csv = false;
  bool mag = false;
  bool tlm = false;
  bool help = false;
  bool version = false;
  std::int64_t record = 1;
  std::string output_dir;
  std::vector<std::string> files;
};

// Parses the arguments after the program name; on bad usage returns nothing and says why.
std::optional<Options> ParseOptions(const std::vector<std::string_view>& args, std::string& error);

}  // namespace veskar1::cli
