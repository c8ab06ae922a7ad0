// The batch tool's command line: every flag and what it sets, every usage error with its exact
// message, and the byte-exact --help text.
#include "cli/options.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef VESKAR1_CLI
#error "VESKAR1_CLI must name the batch tool's binary"
#endif
#ifndef VESKAR1_HELP_TEXT
#error "VESKAR1_HELP_TEXT must name the file holding the expected --help text"
#endif

namespace veskar1::cli {
namespace {

// What a parse set, as one line: the fields that differ from their defaults, in a fixed order.
std::string Describe(const Options& o) {
  // Builds the line by streaming each set field followed by a space and then dropping the last
  // space, so a parse of "--csv a.kss" gives "csv file[a.kss]" and a parse that sets nothing gives
  // an empty string.
  std::ostringstream out;
  auto flag = [&](bool on, const char* name) {
    if (on) out << name << ' ';
  };
  // Only a non-empty value is printed, so "--output-dir" with an empty value reads the same as no
  // flag; the EveryFlagSetsItsField case expecting just "file[a.kss]" depends on this.
  auto text = [&](const std::string& value, const char* name) {
    if (!value.empty()) out << name << '=' << value << ' ';
  };
  flag(o.csv, "csv");
  flag(o.mag, "mag");
  flag(o.tlm, "tlm");
  flag(o.table, "table");
  flag(o.alarms, "alarms");
  flag(o.passes, "passes");
  flag(o.eclipses, "eclipses");
  flag(o.line_protocol, "line_protocol");
  flag(o.influx, "influx");
  // raw is optional and is printed whenever it holds a value, including zero; "--raw 12" shows as
  // raw=12.
  if (o.raw) out << "raw=" << *o.raw << ' ';
  flag(o.help, "help");
  flag(o.version, "version");
  // A record of 1 shows only when it was given, so an explicit "--record 1" still appears while an
  // untouched field stays silent; record_given follows on its own so tests can see both.
  if (o.record != 1 || o.record_given) out << "record=" << o.record << ' ';
  flag(o.record_given, "record_given");
  text(o.limits, "limits");
  text(o.output_dir, "output_dir");
  text(o.tcp, "tcp");
  text(o.serial, "serial");
  text(o.follow, "follow");
  text(o.log_file, "log");
  flag(o.until_closed, "until_closed");
  text(o.config, "config");
  flag(o.upload, "upload");
  flag(o.retry_rejected, "retry_rejected");
  text(o.fetch_from, "from");
  text(o.fetch_to, "to");
  text(o.elements, "elements");
  flag(o.fetch_elements, "fetch_elements");
  // The optional days go through the stream's default double formatting, so ".5" shows as 0.5 and
  // 366 as 366.
  if (o.predict_days) out << "predict=" << *o.predict_days << ' ';
  // Files come last in their given order, each in brackets so an empty name still shows as file[].
  for (const std::string& f : o.files) out << "file[" << f << "] ";
  std::string line = out.str();
  if (!line.empty()) line.pop_back();
  return line;
}

// One command line and what the parse should yield, checked by Check.
struct Case {
  std::vector<std::string_view> args;
  std::string expected;  // Describe() of the result, or the error message when error is set
  // When set, Check expects "error: " followed by expected instead of a Describe line.
  bool error = false;
};

// The result of a parse as one line: what it set, or "error: " and the message.
std::string Parse(const std::vector<std::string_view>& args) {
  // A sentinel that ParseOptions must leave untouched on success; any other text after a
  // successful parse is reported as its own failure.
  std::string error = "(none)";
  const std::optional<Options> parsed = ParseOptions(args, error);
  // A failed parse is reduced to its message so Check can compare it as one string.
  if (!parsed) return "error: " + error;
  return error == "(none)" ? Describe(*parsed) : "error text set on success: " + error;
}

// Runs every case and reports each mismatch separately, so one failing line does not hide the
// rest.
void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string shown;
    // Each argument is quoted so empty or dash-only arguments are visible in the failure message.
    for (const auto a : c.args) shown += "'" + std::string(a) + "' ";
    EXPECT_EQ(Parse(c.args), c.error ? "error: " + c.expected : c.expected) << shown;
  }
}

// Each flag once, plus repeats and odd values: a flag's value is taken as the next argument even
// if it looks like a flag, and a repeated flag keeps its last value.
TEST(Options, EveryFlagSetsItsField) {
  Check({
      {{"a.kss"}, "file[a.kss]"},
      {{"--csv", "--mag", "a.kss"}, "csv mag file[a.kss]"},
      {{"--tlm", "a.kss"}, "tlm file[a.kss]"},
      {{"--table", "--alarms", "--limits", "l.txt", "a.kss"},
       "table alarms limits=l.txt file[a.kss]"},
      {{"--passes", "--eclipses", "a.kss"}, "passes eclipses file[a.kss]"},
      {{"--help"}, "help"},
      {{"-h"}, "help"},
      {{"--version"}, "version"},
      {{"--record", "40", "a.kss"}, "record=40 record_given file[a.kss]"},
      // The value is taken whatever it looks like, as the last of a repeated flag.
      {{"--record", "-3", "a.kss"}, "record=-3 record_given file[a.kss]"},
      {{"--record", "2", "--record", "7", "a.kss"}, "record=7 record_given file[a.kss]"},
      {{"--output-dir", "--csv", "a.kss"}, "output_dir=--csv file[a.kss]"},
      {{"--log", "--csv=1", "--tcp", "h:1"}, "tcp=h:1 log=--csv=1"},
      {{"--csv", "--csv", "-h", "--help", "a.kss"}, "csv help file[a.kss]"},
      {{"--fetch-satnogs", "a", "b", "--fetch-satnogs", "c", "d"}, "from=c to=d"},
      {{"--output-dir", "", "a.kss"}, "file[a.kss]"},
      {{"--tcp", "localhost:8001"}, "tcp=localhost:8001"},
      {{"--tnc", "localhost:8001", "--until-closed", "--log", "r.kss"},
       "tcp=localhost:8001 log=r.kss until_closed"},
      {{"--serial", "/dev/ttyUSB0:9600", "--csv"}, "csv serial=/dev/ttyUSB0:9600"},
      {{"--follow", "f.kss", "--table"}, "table follow=f.kss"},
      {{"--config", "c.ini", "a.kss"}, "config=c.ini file[a.kss]"},
      {{"--upload", "a.kss"}, "upload file[a.kss]"},
      {{"--upload", "--retry-rejected"}, "upload retry_rejected"},
      {{"--fetch-satnogs", "2026-12-01", "2026-12-02T06:00:00", "--csv"},
       "csv from=2026-12-01 to=2026-12-02T06:00:00"},
      {{"--elements", "e.json", "--table", "a.kss"}, "table elements=e.json file[a.kss]"},
      {{"--fetch-elements"}, "fetch_elements"},
      {{"--line-protocol", "--influx", "a.kss"}, "line_protocol influx file[a.kss]"},
      {{"--raw", "12", "a.kss"}, "raw=12 file[a.kss]"},
      {{"--influx", "--tcp", "h:1"}, "influx tcp=h:1"},
  });
}

// Only "--" ends flag parsing; "-" and an empty argument are plain files, and files may come
// before or after flags.
TEST(Options, FilesDashAndTheEndOfFlags) {
  Check({
      // "-" and an empty name are files; "--" makes everything after it a file, in order.
      {{"-", "a.kss"}, "file[-] file[a.kss]"},
      {{"", "a.kss"}, "file[] file[a.kss]"},
      {{"b.kss", "--", "--csv", "-h", "--"}, "file[b.kss] file[--csv] file[-h] file[--]"},
      {{"a.kss", "--csv", "b.kss"}, "csv file[a.kss] file[b.kss]"},
  });
}

// The next argument becomes the days only when it starts like a number; "-5" does not and is then
// parsed as an unknown option. Days must lie above 0 and at most 366, and a bare --predict gives
// 2.
TEST(Options, PredictTakesDaysOnlyWhenTheNextArgumentStartsLikeANumber) {
  Check({
      {{"--predict"}, "predict=2"},
      {{"--predict", "5"}, "predict=5"},
      {{"--predict", ".5"}, "predict=0.5"},
      {{"--predict", "366"}, "predict=366"},
      {{"--predict", "--fetch-elements"}, "fetch_elements predict=2"},
      {{"--predict", "a.kss", "--table"}, "table predict=2 file[a.kss]"},
      {{"b.kss", "--predict", "3", "a.kss", "--csv"}, "csv predict=3 file[b.kss] file[a.kss]"},
      {{"--predict", "--", "7"}, "predict=2 file[7]"},
      {{"--predict", "--predict", "4"}, "predict=4"},
      {{"--predict", "a.kss", "c.kss", "--predict", "b.kss", "--csv"},
       "csv predict=2 file[a.kss] file[c.kss] file[b.kss]"},
      {{"--predict", "-5"}, "unknown option -5", true},
      {{"--predict", "0"},
       "--predict needs a number of days from more than 0 to 366, not \"0\"",
       true},
      {{"--predict", "366.5"},
       "--predict needs a number of days from more than 0 to 366, not \"366.5\"",
       true},
      {{"--predict", "3x"},
       "--predict needs a number of days from more than 0 to 366, not \"3x\"",
       true},
  });
}

// Each usage error with its exact text; when several faults are present, the first one in argument
// order wins, so "--record x --bogus" reports the record value rather than the unknown flag.
TEST(Options, EveryUsageErrorSaysWhy) {
  Check({
      {{}, "no log file given", true},
      {{"--csv"}, "no log file given", true},
      {{"--predict", "--csv"}, "no log file given", true},
      {{"--bogus", "a.kss"}, "unknown option --bogus", true},
      {{"-x"}, "unknown option -x", true},
      {{"-5"}, "unknown option -5", true},
      {{"--csv=1", "a.kss"}, "unknown option --csv=1", true},
      {{"--record=4", "a.kss"}, "unknown option --record=4", true},
      {{"-hv"}, "unknown option -hv", true},
      // The first fault in the order given is the one reported.
      {{"--bogus", "--record", "x"}, "unknown option --bogus", true},
      {{"--record", "x", "--bogus"}, "--record needs a whole number, not \"x\"", true},
      {{"--record", "x", "--output-dir"}, "--record needs a whole number, not \"x\"", true},
      {{"a.kss", "--record"}, "--record needs a value", true},
      {{"--record", "2abc", "a.kss"}, "--record needs a whole number, not \"2abc\"", true},
      {{"--record", "", "a.kss"}, "--record needs a whole number, not \"\"", true},
      {{"a.kss", "--output-dir"}, "--output-dir needs a value", true},
      {{"--tcp"}, "--tcp needs a value", true},
      {{"--tnc"}, "--tnc needs a value", true},
      {{"--tnc", ""}, "--tnc needs a value", true},
      {{"--serial", ""}, "--serial needs a value", true},
      {{"--follow"}, "--follow needs a value", true},
      {{"--log", "", "--tcp", "h:1"}, "--log needs a value", true},
      {{"--limits", "", "a.kss"}, "--limits needs a value", true},
      {{"a.kss", "--limits"}, "--limits needs a value", true},
      {{"--elements"}, "--elements needs a value", true},
      {{"--elements", "", "a.kss"}, "--elements needs a value", true},
      {{"--config"}, "--config needs a value", true},
      {{"--config", "", "a.kss"}, "--config needs a value", true},
      {{"--fetch-satnogs"}, "--fetch-satnogs needs FROM and TO", true},
      {{"--fetch-satnogs", "2026-12-01"}, "--fetch-satnogs needs FROM and TO", true},
      {{"--fetch-satnogs", "--record"}, "--fetch-satnogs needs FROM and TO", true},
      {{"--fetch-satnogs", "", "2026-12-02"}, "--fetch-satnogs needs FROM and TO", true},
      {{"--tcp", "h:1", "--serial", "/dev/ttyS0"},
       "--tcp, --serial and --follow exclude each other",
       true},
      {{"--follow", "f.kss", "--tnc", "h:1"},
       "--tcp, --serial and --follow exclude each other",
       true},
      {{"--tcp", "h:1", "a.kss"}, "log files cannot be named with a live source", true},
      {{"--follow", "f.kss", "--until-closed"},
       "--follow takes neither --until-closed nor --log",
       true},
      {{"--follow", "f.kss", "--log", "r.kss"},
       "--follow takes neither --until-closed nor --log",
       true},
      {{"--until-closed", "a.kss"}, "--until-closed and --log need --tcp or --serial", true},
      {{"--log", "r.kss", "a.kss"}, "--until-closed and --log need --tcp or --serial", true},
      {{"--fetch-satnogs", "a", "b", "a.kss"},
       "--fetch-satnogs takes no log file, live source or --upload",
       true},
      {{"--fetch-satnogs", "a", "b", "--upload"},
       "--fetch-satnogs takes no log file, live source or --upload",
       true},
      {{"--fetch-satnogs", "a", "b", "--tcp", "h:1"},
       "--fetch-satnogs takes no log file, live source or --upload",
       true},
      {{"--upload", "--csv", "a.kss"}, "--upload of log files writes no exports", true},
      {{"--upload", "--eclipses", "a.kss"}, "--upload of log files writes no exports", true},
      {{"--upload", "--line-protocol", "a.kss"}, "--upload of log files writes no exports", true},
      {{"--line-protocol"}, "no log file given", true},
      {{"a.kss", "--raw"}, "--raw needs a value", true},
      {{"--raw", "one", "a.kss"}, "--raw needs a whole number, not \"one\"", true},
      {{"--upload", "--predict", "a.kss"}, "--upload of log files writes no exports", true},
      {{"--retry-rejected", "a.kss"}, "--retry-rejected needs --upload", true},
      {{"--fetch-elements", "--elements", "e.json"},
       "--fetch-elements and --elements exclude each other",
       true},
      {{"--upload"}, "no log file given", true},
  });
}

// Combinations rejected for log files but accepted here: --upload with an export is allowed when
// the source is live, and --help with --version sets both.
TEST(Options, LiveSourcesTakeTheExports) {
  Check({
      {{"--upload", "--csv", "--tcp", "h:1"}, "csv tcp=h:1 upload"},
      {{"--predict", "--table", "a.kss"}, "table predict=2 file[a.kss]"},
      {{"--help", "--version"}, "help version"},
  });
}

// Reads the whole file as bytes; an unreadable file yields an empty string, which the help test
// rejects before it compares anything.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The tool's standard output and exit status for the given arguments.
std::pair<int, std::string> RunTool(const std::string& args) {
  // Standard error is discarded so only the help text on standard output is compared; the
  // arguments are not quoted and are split by the shell.
  const std::string command = std::string("'") + VESKAR1_CLI + "' " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  // A failed popen gives status -1 and no output, which can never equal an expected pair with
  // status 0.
  if (pipe == nullptr) return {-1, ""};
  std::string out;
  char buffer[4096];
  // Reads until fread returns 0, so output longer than the 4096-byte buffer is appended in pieces.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // pclose returns a wait status; WIFEXITED and WEXITSTATUS turn it into the exit code, and a run
  // ended by a signal becomes -1.
  const int raw = pclose(pipe);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}

// Compares the status and the text as one pair, so a wrong exit code fails even when the text
// matches.
TEST(Options, HelpTextStaysByteForByte) {
  const std::string expected = ReadAll(VESKAR1_HELP_TEXT);
  // Guards against an empty expected file, which would otherwise match a tool that prints nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(RunTool("--help"), std::make_pair(0, expected));
  // Help wins over everything else on the line: a file and an export flag next to -h still give
  // the plain help text and status 0.
  EXPECT_EQ(RunTool("-h a.kss --csv"), std::make_pair(0, expected));
}

}  // namespace
}  // namespace veskar1::cli
