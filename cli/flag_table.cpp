// The batch tool's flags, and what is made from them: --help, the manual page's OPTIONS section
// and the bash completion.
#include "cli/flag_table.h"

#include <array>
#include <charconv>

namespace veskar1::cli {

namespace {

// --help's lines before the flags and after them.
constexpr std::string_view kSynopsis =
    "usage: veskar1-decoder-cli [--csv] [--mag] [--tlm] [--table] [--record N] [--alarms]\n"
    "                           [--passes] [--limits FILE] [--output-dir DIR]\n"
    "                           [--elements FILE] [--eclipses] [--line-protocol] [--influx]\n"
    "                           [--raw N] FILE...\n"
    "       veskar1-decoder-cli [--elements FILE | --fetch-elements] [--predict [DAYS]]\n"
    "       veskar1-decoder-cli --tcp HOST:PORT [--until-closed] [--log FILE] [exports...]\n"
    "       veskar1-decoder-cli --serial DEVICE[:BAUD] [--until-closed] [--log FILE] [exports...]\n"
    "       veskar1-decoder-cli --follow FILE [exports...]\n"
    "       veskar1-decoder-cli --upload [--retry-rejected] FILE... | --upload LIVE-SOURCE\n"
    "       veskar1-decoder-cli --fetch-satnogs FROM TO [exports...]\n"
    "Decodes VESKAR-1 telemetry from KISS logs or SatNOGS DB frame dumps, loaded in the order\n"
    "given into one run of records, and prints one summary line per file. Live, it prints one\n"
    "line per record as it arrives until interrupted (Ctrl-C or SIGTERM), then writes the exports\n"
    "of the receiver logs it wrote to, read back whole, or of the followed file.\n";
// HelpText appends this after the flag lines.
constexpr std::string_view kClosing =
    "Live, a limited value entering red is announced on standard error.\n"
    "No export replaces a file the run read: a log, the limits or settings file, the token file.\n"
    "Exit status: 0 all read and written, 1 a file not read or not written or a bad line in the\n"
    "limits file, 2 bad usage.\n";

// The column where a flag's help begins, and the gap after a name too long to leave room.
constexpr std::size_t kHelpColumn = 20;
// kNameIndent starts every flag line; kWideGap separates a label that already reaches kHelpColumn
// from its help.
constexpr std::string_view kNameIndent = "  ";
constexpr std::string_view kWideGap = "  ";

using Values = std::vector<std::string>;

// Throws UsageError with the message and never returns, so callers need no value after it.
[[noreturn]] void Fail(std::string message) { throw UsageError{std::move(message)}; }

bool WholeNumber(std::string_view text, std::int64_t& out) {
  // from_chars rejects leading whitespace and '+', accepts a leading '-', and reports an
  // out-of-range value as an error; the pointer check rejects trailing text, so "12x" and "" fail
  // while "007" gives 7.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// used is the flag as typed; for example --record abc fails with '--record needs a whole number,
// not "abc"'.
std::int64_t WholeNumberOf(std::string_view used, const std::string& text) {
  std::int64_t n = 0;
  if (!WholeNumber(text, n)) {
    Fail(std::string(used) + " needs a whole number, not \"" + text + "\"");
  }
  return n;
}

// A value that may not be empty.
const std::string& Given(std::string_view used, const std::string& text) {
  // An empty argument, such as --limits "", is rejected here before it can mean "none given".
  if (text.empty()) Fail(std::string(used) + " needs a value");
  return text;
}

// --predict's DAYS: more than 0 and at most kMaxPredictDays.
void SetDays(Options& o, std::string_view, const Values& values) {
  // With no value after --predict, the default number of days applies.
  double days = kDefaultPredictDays;
  if (!values.empty()) {
    const std::string& text = values.front();
    const auto r = std::from_chars(text.data(), text.data() + text.size(), days);
    // from_chars for double is locale-independent, so "1.5" parses whatever the locale is; !(days
    // > 0) also rejects NaN, since a NaN compares false, and "inf" fails the upper bound.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !(days > 0) ||
        days > kMaxPredictDays) {
      Fail("--predict needs a number of days from more than 0 to 366, not \"" + text + "\"");
    }
  }
  o.predict_days = days;
}

// Shared by --tcp and its hidden alias --tnc, so both set the same field; an empty HOST:PORT is
// rejected.
constexpr auto kSetTcp = [](Options& o, std::string_view used, const Values& v) {
  o.tcp = Given(used, v[0]);
};

// The rows, in --help's order.
constexpr std::array kFlags =
    {
        Flag{"--csv", "", true, "", "write the CSV table of all records (NAME.csv)",
             Takes::kNothing, Completes::kNothing,
             [](Options& o, std::string_view, const Values&) { o.csv = true; }},
        Flag{"--mag", "", true, "", "write the magnetometer file (NAME_mag.csv)", Takes::kNothing,
             Completes::kNothing,
             [](Options& o, std::string_view, const Values&) { o.mag = true; }},
        Flag{"--tlm", "", true, "", "write the text report of record N (NAME.tlm)", Takes::kNothing,
             Completes::kNothing,
             [](Options& o, std::string_view, const Values&) { o.tlm = true; }},
        Flag{"--table", "", true, "",
             "write the analysis table (NAME_table.csv): record, ISO 8601 UTC time\n"
             "and the 55 values, comma-separated with \".\" as the decimal point",
             Takes::kNothing, Completes::kNothing,
             [](Options& o, std::string_view, const Values&) { o.table = true; }},
        Flag{"--record", "", true, "N", "the record the report shows (default 1)", Takes::kValue,
             Completes::kNothing,
             [](Options& o, std::string_view used, const Values& v) {
               // Any whole number is stored, negatives included; record_given tells an explicit
               // --record apart from the default, and whether the record exists is checked where
               // it is used.
               o.record = WholeNumberOf(used, v[0]);
               o.record_given = true;
             }},
        Flag{"--limits", "", true, "FILE",
             "judge values against the limits file FILE (default: conf.ini's\n"
             "LIMITS_FILE); each bad line is reported, the others apply",
             Takes::kValue, Completes::kAnyFile,
             [](Options& o, std::string_view used, const Values& v) {
               // The path is stored as given; PrepareAnalysis reads it.
               o.limits = Given(used, v[0]);
             }},
        Flag{"--alarms", "", true, "",
             "write every change of a limited value's state (NAME_alarms.csv);\n"
             "needs limits",
             Takes::kNothing, Completes::kNothing,
             [](Options& o, std::string_view, const Values&) { o.alarms = true; }},
        Flag{"--passes", "", true, "",
             "write the passes file (NAME_passes.csv) and print a line per pass", Takes::kNothing,
             Completes::kNothing,
             [](Options& o, std::string_view, const Values&) { o.passes = true; }},
        Flag{"--output-dir", "", true, "DIR",
             "write the files into DIR instead of beside the last file loaded", Takes::kValue,
             Completes::kDirectory,
             [](Options& o, std::string_view, const Values& v) { o.output_dir = v[0]; }},
        Flag{"--elements", "", true, "FILE",
             "the satellite's orbital elements (OMM JSON or CSV, two- or three-line\n"
             "sets; default: conf.ini's ELEMENTS_FILE, else the history fetched):\n"
             "--table gains where the satellite was and how the station saw it,\n"
             "--record N prints it, --passes compares heard with predicted",
             Takes::kValue, Completes::kElements,
             [](Options& o, std::string_view used, const Values& v) {
               // The path is stored only; it is read where the elements are needed.
               o.elements = Given(used, v[0]);
             }},
        Flag{"--fetch-elements", "", true, "",
             "add the newest element sets from SatNOGS DB to the history in the\n"
             "user's data folder (nothing it holds is replaced)",
             Takes::kNothing, Completes::kNothing,
             [](Options& o, std::string_view, const Values&) { o.fetch_elements = true; }},
        Flag{"--predict", "", true, "[DAYS]",
             "print the passes over the station for DAYS from now (default 2, at\n"
             "most 366) and write them to veskar1_predicted_passes.csv",
             Takes::kOptionalNumber, Completes::kNothing, SetDays},
        Flag{"--eclipses", "", true, "",
             "write the satellite's entries into and exits from the Earth's shadow\n"
             "over the records' time (NAME_eclipses.csv)",
             Takes::kNothing, Completes::kNothing,
             [](Options& o, std::string_view, const Values&) { o.eclipses = true; }},
        Flag{"--line-protocol", "", true, "",
             "write the records as InfluxDB line protocol (NAME.lp) for an import", Takes::kNothing,
             Completes::kNothing,
             [](Options& o, std::string_view, const Values&) { o.line_protocol = true; }},
        Flag{"--influx", "", true, "",
             "send a point per record to InfluxDB (conf.ini's INFLUX_URL with INFLUX_DB,\n"
             "or INFLUX_ORG and INFLUX_BUCKET) through the outbox in the user's data\n"
             "folder: the whole mission of the logs, or the records as they arrive",
             Takes::kNothing, Completes::kNothing,
             [](Options& o, std::string_view, const Values&) { o.influx = true; }},
        Flag{"--raw", "", true, "N",
             "print record N's frame, a line per value: offset, bytes in hex, bits,\n"
             "caption and the value as the CSV table holds it",
             Takes::kValue, Completes::kNothing,
             [](Options& o, std::string_view used, const Values& v) {
               // Zero and negatives are stored too; PrintRawRecord rejects any N outside 1 to the
               // record count.
               o.raw = WholeNumberOf(used, v[0]);
             }},
        Flag{"--tcp", "", true, "HOST:PORT", "receive KISS from a TNC over TCP (--tnc is the same)",
             Takes::kValue, Completes::kNothing, kSetTcp},
        Flag{"--tnc", "", false, "HOST:PORT", "", Takes::kValue, Completes::kNothing, kSetTcp},
        Flag{"--serial", "", true, "DEVICE[:BAUD]",
             "receive KISS from a TNC on a serial port (default 9600 baud)", Takes::kValue,
             Completes::kDevice,
             [](Options& o, std::string_view used,
                const Values& v) { o.serial = Given(used, v[0]); }},
        Flag{"--follow", "", true, "FILE", "read a log and what is appended to it, like tail -f",
             Takes::kValue, Completes::kLog,
             [](Options& o, std::string_view used, const Values& v) {
               // An empty path is rejected, as for every FILE flag that uses Given.
               o.follow = Given(used, v[0]);
             }},
        Flag{"--until-closed", "", true,
             "", "end when the TNC closes the connection, with no reconnect", Takes::kNothing,
             Completes::kNothing,
             [](Options& o, std::string_view, const Values&) { o.until_closed = true; }},
        Flag{"--log", "", true, "FILE",
             "write the receiver log to FILE instead of the daily file\n"
             "(veskar1_YYYYMMDD.kss in conf.ini's LOG_PATH or the user's data folder)",
             Takes::kValue, Completes::kLog,
             [](Options& o, std::string_view used, const Values& v) {
               // Replaces the daily receiver log name; empty is rejected.
               o.log_file = Given(used, v[0]);
             }},
        Flag{"--config", "", true, "FILE",
             "the settings file to use instead of the conf.ini found as usual: a\n"
             "regular file of at most 1 MiB; one that cannot be read is bad usage",
             Takes::kValue, Completes::kSettingsFile,
             [](Options& o, std::string_view used, const Values& v) {
               // An empty path is rejected here; whether the file can be read is checked later.
               o.config = Given(used, v[0]);
             }},
        Flag{"--upload", "", true, "",
             "share the satellite's frames of the logs (or of the live source as they\n"
             "arrive) with SatNOGS DB through the outbox in the user's data folder;\n"
             "with logs it writes no export (an export flag is bad usage), with a\n"
             "live source the exports are written as without it",
             Takes::kNothing, Completes::kNothing,
             [](Options& o, std::string_view, const Values&) { o.upload = true; }},
        Flag{"--retry-rejected", "", true, "",
             "with --upload: put the frames the server rejected before back to\n"
             "waiting and send them again (then FILE may be left out)",
             Takes::kNothing, Completes::kNothing,
             [](Options& o, std::string_view, const Values&) { o.retry_rejected = true; }},
        Flag{"--fetch-satnogs", "", true, "FROM TO",
             "fetch the network's frames between two UTC dates or date-times\n"
             "(2026-12-01 or 2026-12-01T06:00:00; FROM not later than TO) into\n"
             "veskar1_satnogs_FROM_TO.txt and read it like a log",
             Takes::kTwoValues, Completes::kNothing,
             [](Options& o, std::string_view, const Values& v) {
               // Both values arrive together, and either one being empty fails.
               if (v[0].empty() || v[1].empty()) Fail("--fetch-satnogs needs FROM and TO");
               // The dates are stored as text; no date is parsed here.
               o.fetch_from = v[0];
               o.fetch_to = v[1];
             },
             "needs FROM and TO"},
        Flag{"--help", "-h", true, "", "show this text", Takes::kNothing, Completes::kNothing,
             [](Options& o, std::string_view, const Values&) { o.help = true; }},
        Flag{"--version", "", true, "", "show the version", Takes::kNothing, Completes::kNothing,
             [](Options& o, std::string_view, const Values&) { o.version = true; }},
};

// Example: --record with value "N" gives "--record N", and --csv, which takes no value, gives just
// "--csv".
std::string Label(const Flag& flag) {
  std::string label(flag.name);
  if (!flag.value.empty()) label += " " + std::string(flag.value);
  return label;
}

// The help's lines, each passed to line().
template <typename Line>
void ForEachHelpLine(std::string_view help, Line line) {
  // The loop runs while start is at most the size, so text without a final newline still yields
  // its last piece, a help ending in '\n' yields a trailing empty line, and "" yields one empty
  // line.
  for (std::size_t start = 0; start <= help.size();) {
    // find returns npos on the last piece; min clamps it to the end of the text.
    const std::size_t end = std::min(help.find('\n', start), help.size());
    line(help.substr(start, end - start));
    start = end + 1;
  }
}

// Text for roff: backslashes kept, a line never taken for a request, a hyphen that starts a word
// or follows another a minus sign (as in flag names).
std::string Roff(std::string_view text) {
  std::string out;
  // A line that starts with '.' or an apostrophe would be read by roff as a request; the
  // zero-width \& in front prevents that.
  if (!text.empty() && (text[0] == '.' || text[0] == '\'')) out += "\\&";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      // \e prints a backslash, so a literal one is kept in the output.
      out += "\\e";
    } else if (c == '-' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' ||
                            text[i - 1] == '(' || text[i - 1] == '[')) {
      // Example: in "(--limits" both hyphens become \- (one follows '(', the other a hyphen),
      // while "two-line" keeps its plain hyphen.
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// A flag's name for roff: every hyphen a minus sign, as typed.
std::string RoffName(std::string_view name) {
  std::string out;
  // Unlike Roff, every hyphen becomes \-, so the name can be copied from the page and typed as it
  // is.
  for (const char c : name) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

std::string_view CompletionAction(Completes what) {
  // Each action is a bash-completion helper or compgen call; kNothing yields empty, which puts the
  // flag in the silent list.
  switch (what) {
    case Completes::kAnyFile:
      return "_filedir";
    case Completes::kLog:
      return "_filedir '@(kss|txt)'";
    case Completes::kSettingsFile:
      return "_filedir ini";
    case Completes::kDirectory:
      return "_filedir -d";
    case Completes::kElements:
      return "_filedir '@(json|csv|txt|tle)'";
    case Completes::kDevice:
      // With nothing typed yet, device completion starts from /dev/tty.
      return "COMPREPLY=($(compgen -f -- \"${cur:-/dev/tty}\"))";
    case Completes::kNothing:
      break;
  }
  return "";
}

}  // namespace

// A view of the static constexpr array, valid for the whole program.
std::span<const Flag> FlagTable() { return kFlags; }

std::string HelpText() {
  std::string text(kSynopsis);
  for (const Flag& flag : kFlags) {
    // Hidden rows such as --tnc are left out of the help and the manual page.
    if (!flag.shown) continue;
    std::string label = std::string(kNameIndent) + Label(flag);
    // Example: "  --limits FILE" is 15 characters and is padded with 5 spaces to column 20, while
    // "  --serial DEVICE[:BAUD]" is 24 characters and gets the two-space gap instead.
    label += label.size() < kHelpColumn ? std::string(kHelpColumn - label.size(), ' ')
                                        : std::string(kWideGap);
    bool first = true;
    ForEachHelpLine(flag.help, [&](std::string_view line) {
      // Continuation lines are indented by kHelpColumn so they line up under the first help line.
      text += first ? label : std::string(kHelpColumn, ' ');
      text += std::string(line) + "\n";
      first = false;
    });
  }
  return text + std::string(kClosing);
}

std::string ManPageOptions() {
  std::string roff;
  for (const Flag& flag : kFlags) {
    if (!flag.shown) continue;
    // .TP opens a tagged paragraph; \fB sets the name in bold, \fI the value in italics, and \fR
    // returns to roman.
    roff += ".TP\n\\fB" + RoffName(flag.name) + "\\fR";
    if (!flag.value.empty()) roff += " \\fI" + Roff(flag.value) + "\\fR";
    roff += "\n";
    // Each help line goes through Roff on its own, so the '.' guard applies at every line start.
    ForEachHelpLine(flag.help, [&](std::string_view line) { roff += Roff(line) + "\n"; });
  }
  return roff;
}

std::string BashCompletion() {
  std::string flags;
  std::string cases;
  std::string silent;  // flags whose value is typed, not completed
  for (const Flag& flag : kFlags) {
    // Only shown flags are offered as words, but hidden ones such as --tnc still get a case below
    // from their value kind.
    if (flag.shown) flags += (flags.empty() ? "" : " ") + std::string(flag.name);
    // Flags with no value, and --predict with its optional DAYS, get no case, so the word after
    // them completes as usual.
    if (flag.takes == Takes::kNothing || flag.takes == Takes::kOptionalNumber) continue;
    const std::string_view action = CompletionAction(flag.completes);
    if (action.empty()) {
      // The silent names are joined with '|' into one case pattern that offers nothing for a typed
      // value such as --record's N.
      silent += (silent.empty() ? "" : "|") + std::string(flag.name);
    } else {
      // Example: --limits gives "    --limits) _filedir; return ;;".
      cases += "    " + std::string(flag.name) + ") " + std::string(action) + "; return ;;\n";
    }
  }
  // The word before the cursor picks a case; otherwise a word starting with '-' completes from the
  // shown flags, and anything else completes as a .kss or .txt log.
  return "# bash completion for veskar1-decoder-cli, made from its flag table.\n"
         "_veskar1_decoder_cli() {\n"
         "  local cur prev words cword\n"
         "  _init_completion || return\n"
         "  case $prev in\n" +
         cases + "    " + silent +
         ") return ;;\n"
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W '" +
         flags +
         "' -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  _filedir '@(kss|txt)'\n"
         "}\n"
         "complete -F _veskar1_decoder_cli veskar1-decoder-cli\n";
}

}  // namespace veskar1::cli
