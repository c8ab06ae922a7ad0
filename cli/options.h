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
    "usage: veskar1-decoder-cli [--csv] [--mag] [--tlm] [--table] [--record N] [--output-dir DIR] FILE...\n"
    "       veskar1-decoder-cli --tcp HOST:PORT [--until-closed] [--log FILE] [exports...]\n"
    "       veskar1-decoder-cli --serial DEVICE[:BAUD] [--until-closed] [--log FILE] [exports...]\n"
    "       veskar1-decoder-cli --follow FILE [exports...]\n"
    "Decodes VESKAR-1 telemetry from KISS logs or SatNOGS DB frame dumps, loaded in the order\n"
    "given into one run of records, and prints one summary line per file. Live, it prints one\n"
    "line per record as it arrives until interrupted (Ctrl-C or SIGTERM), then writes the exports\n"
    "named after the receiver log or the followed file.\n"
    "  --csv             write the CSV table of all records (NAME.csv)\n"
    "  --mag             write the magnetometer file (NAME_mag.csv)\n"
    "  --tlm             write the text report of record N (NAME.tlm)\n"
    "  --table           write the analysis table (NAME_table.csv): record, ISO 8601 UTC time\n"
    "                    and the 55 values, comma-separated with \".\" as the decimal point\n"
    "  --record N        the record the report shows (default 1)\n"
    "  --output-dir DIR  write the files into DIR instead of beside the last file loaded\n"
    "  --tcp HOST:PORT   receive KISS from a TNC over TCP (--tnc is the same)\n"
    "  --serial DEVICE[:BAUD]  receive KISS from a TNC on a serial port (default 9600 baud)\n"
    "  --follow FILE     read a log and what is appended to it, like tail -f\n"
    "  --until-closed    end when the TNC closes the connection, with no reconnect\n"
    "  --log FILE        write the receiver log to FILE instead of the daily file\n"
    "                    (veskar1_YYYYMMDD.kss in conf.ini's LOG_PATH or the user's data folder)\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "Exit status: 0 all read and written, 1 a file not read or not written, 2 bad usage.\n";

struct Options {
  bool csv = false;
  bool mag = false;
  bool tlm = false;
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
  bool Live() const { return !tcp.empty() || !serial.empty() || !follow.empty(); }
};

// Parses the arguments after the program name; on bad usage returns nothing and says why.
std::optional<Options> ParseOptions(const std::vector<std::string_view>& args, std::string& error);

}  // namespace veskar1::cli
