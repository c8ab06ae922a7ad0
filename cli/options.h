// Command-line options of the batch tool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/program.h"

namespace veskar1::cli {

// Numbered as the exit statuses listed at the end of kUsage, so the values must keep these
// numbers.
enum class ExitCode { kOk = 0, kFailure = 1, kUsage = 2 };

using veskar1::kVersion;

// --predict's days when none are given, and the most it takes.
inline constexpr double kDefaultPredictDays = 2;
// ParseDays accepts 0 < DAYS <= this. The --predict error message and kUsage write the same bound
// as the literal 366.
inline constexpr double kMaxPredictDays = 366;

// Printed for --help. The option spellings here mirror the string comparisons in ParseOptions, so
// adding or renaming an option means changing both.
inline constexpr std::string_view kUsage =
    "usage: veskar1-decoder-cli [--csv] [--mag] [--tlm] [--table] [--record N] [--alarms]\n"
    "                           [--passes] [--limits FILE] [--output-dir DIR]\n"
    "                           [--elements FILE] [--eclipses] [--line-protocol] [--influx]\n"
    "                           FILE...\n"
    "       veskar1-decoder-cli [--elements FILE | --fetch-elements] [--predict [DAYS]]\n"
    "       veskar1-decoder-cli --tcp HOST:PORT [--until-closed] [--log FILE] [exports...]\n"
    "       veskar1-decoder-cli --serial DEVICE[:BAUD] [--until-closed] [--log FILE] [exports...]\n"
    "       veskar1-decoder-cli --follow FILE [exports...]\n"
    "       veskar1-decoder-cli --upload [--retry-rejected] FILE... | --upload LIVE-SOURCE\n"
    "       veskar1-decoder-cli --fetch-satnogs FROM TO [exports...]\n"
    "Decodes VESKAR-1 telemetry from KISS logs or SatNOGS DB frame dumps, loaded in the order\n"
    "given into one run of records, and prints one summary line per file. Live, it prints one\n"
    "line per record as it arrives until interrupted (Ctrl-C or SIGTERM), then writes the exports\n"
    "of the receiver logs it wrote to, read back whole, or of the followed file.\n"
    "  --csv             write the CSV table of all records (NAME.csv)\n"
    "  --mag             write the magnetometer file (NAME_mag.csv)\n"
    "  --tlm             write the text report of record N (NAME.tlm)\n"
    "  --table           write the analysis table (NAME_table.csv): record, ISO 8601 UTC time\n"
    "                    and the 55 values, comma-separated with \".\" as the decimal point\n"
    "  --record N        the record the report shows (default 1)\n"
    "  --limits FILE     judge values against the limits file FILE (default: conf.ini's\n"
    "                    LIMITS_FILE); each bad line is reported, the others apply\n"
    "  --alarms          write every change of a limited value's state (NAME_alarms.csv);\n"
    "                    needs limits\n"
    "  --passes          write the passes file (NAME_passes.csv) and print a line per pass\n"
    "  --output-dir DIR  write the files into DIR instead of beside the last file loaded\n"
    "  --elements FILE   the satellite's orbital elements (OMM JSON or CSV, two- or three-line\n"
    "                    sets; default: conf.ini's ELEMENTS_FILE, else the history fetched):\n"
    "                    --table gains where the satellite was and how the station saw it,\n"
    "                    --record N prints it, --passes compares heard with predicted\n"
    "  --fetch-elements  add the newest element sets from SatNOGS DB to the history in the\n"
    "                    user's data folder (nothing it holds is replaced)\n"
    "  --predict [DAYS]  print the passes over the station for DAYS from now (default 2, at\n"
    "                    most 366) and write them to veskar1_predicted_passes.csv\n"
    "  --eclipses        write the satellite's entries into and exits from the Earth's shadow\n"
    "                    over the records' time (NAME_eclipses.csv)\n"
    "  --line-protocol   write the records as InfluxDB line protocol (NAME.lp) for an import\n"
    "  --influx          send a point per record to InfluxDB (conf.ini's INFLUX_URL with INFLUX_DB,\n"
    "                    or INFLUX_ORG and INFLUX_BUCKET) through the outbox in the user's data\n"
    "                    folder: the whole mission of the logs, or the records as they arrive\n"
    "  --tcp HOST:PORT   receive KISS from a TNC over TCP (--tnc is the same)\n"
    "  --serial DEVICE[:BAUD]  receive KISS from a TNC on a serial port (default 9600 baud)\n"
    "  --follow FILE     read a log and what is appended to it, like tail -f\n"
    "  --until-closed    end when the TNC closes the connection, with no reconnect\n"
    "  --log FILE        write the receiver log to FILE instead of the daily file\n"
    "                    (veskar1_YYYYMMDD.kss in conf.ini's LOG_PATH or the user's data folder)\n"
    "  --config FILE     the settings file to use instead of the conf.ini found as usual: a\n"
    "                    regular file of at most 1 MiB; one that cannot be read is bad usage\n"
    "  --upload          share the satellite's frames of the logs (or of the live source as they\n"
    "                    arrive) with SatNOGS DB through the outbox in the user's data folder;\n"
    "                    with logs it writes no export (an export flag is bad usage), with a\n"
    "                    live source the exports are written as without it\n"
    "  --retry-rejected  with --upload: put the frames the server rejected before back to\n"
    "                    waiting and send them again (then FILE may be left out)\n"
    "  --fetch-satnogs FROM TO  fetch the network's frames between two UTC dates or date-times\n"
    "                    (2026-12-01 or 2026-12-01T06:00:00; FROM not later than TO) into\n"
    "                    veskar1_satnogs_FROM_TO.txt and read it like a log\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "Live, a limited value entering red is announced on standard error.\n"
    "No export replaces a file the run read: a log, the limits or settings file, the token file.\n"
    "Exit status: 0 all read and written, 1 a file not read or not written or a bad line in the\n"
    "limits file, 2 bad usage.\n";

// Filled by ParseOptions, where an empty string or false means the option was not given. The rules
// on which options go together are enforced only there, so an Options built by hand may break
// them.
struct Options {
  // csv, mag, tlm, table, alarms and passes each count as an export in WantsExport.
  bool csv = false;
  bool mag = false;
  bool tlm = false;
  bool alarms = false;
  bool passes = false;
  std::string limits;  // the limits file; empty: conf.ini's, if any
  bool table = false;
  // help and version each meet the need for an input on their own.
  bool help = false;
  bool version = false;
  // Holds any int64 that ParseRecordNumber accepts, zero and negatives included. PrintRecordOrbit
  // rejects numbers outside 1 to the loaded record count.
  std::int64_t record = 1;
  // When empty, RunPredict writes its file into the current folder.
  std::string output_dir;
  // Kept in command-line order, including arguments after "--" and a lone "-". ParseOptions
  // refuses it together with a live source.
  std::vector<std::string> files;
  // Live reception: at most one source.
  std::string tcp;     // HOST:PORT
  std::string serial;  // DEVICE[:BAUD]
  std::string follow;  // FILE
  // log_file and until_closed are accepted only with --tcp or --serial.
  std::string log_file;
  bool until_closed = false;
  // The network.
  std::string config;  // settings file named on the command line
  // With log files and no live source, it excludes every export and --predict. It always excludes
  // --fetch-satnogs.
  bool upload = false;
  // ParseOptions refuses it without upload, and it alone meets the need for an input.
  bool retry_rejected = false;  // --upload puts the rejected frames back to waiting
  // Set together and both non-empty by --fetch-satnogs; Fetch tests only fetch_from.
  std::string fetch_from, fetch_to;
  // The orbit.
  std::string elements;  // element file named on the command line
  // Excludes a non-empty elements and counts as an orbit command.
  bool fetch_elements = false;
  std::optional<double> predict_days;  // --predict, with its days
  // Makes PrepareOrbit treat element sets as required, as predict_days does.
  bool eclipses = false;
  // InfluxDB.
  bool influx = false;         // --influx: send points through the InfluxDB outbox
  bool line_protocol = false;  // --line-protocol: write NAME.lp
  // --record was given (not only its default), so its orbit lines are printed.
  bool record_given = false;
  bool Fetch() const { return !fetch_from.empty(); }
  // Tests the same three strings that ParseOptions counts as sources, of which at most one may be
  // set.
  bool Live() const { return !tcp.empty() || !serial.empty() || !follow.empty(); }
  // influx and upload are not counted, so neither trips the rules on exports by itself.
  bool WantsExport() const {
    return csv || mag || tlm || table || alarms || passes || eclipses || line_protocol;
  }
  // A command of its own that needs no log: fetching elements or predicting passes.
  bool OrbitCommand() const { return fetch_elements || predict_days.has_value(); }
};

// Parses the arguments after the program name; on bad usage returns nothing and says why.
std::optional<Options> ParseOptions(const std::vector<std::string_view>& args, std::string& error);

}  // namespace veskar1::cli
