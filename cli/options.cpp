// Parsing the batch tool's command line.
#include "cli/options.h"

#include <charconv>

namespace veskar1::cli {

namespace {

// Accepts only a whole signed decimal integer that fills all of text. "12" gives 12, while "",
// "+3", "12x" and values beyond int64 fail. Zero and negatives pass here; whether that record
// exists is judged once records are loaded.
bool ParseRecordNumber(std::string_view text, std::int64_t& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// A number of days for --predict: more than 0 and at most kMaxPredictDays.
bool ParseDays(std::string_view text, double& out) {
  // Out-of-range text such as "1e999" sets ec and fails. "0" and "400" parse but fail the bounds,
  // while "366" and "0.5" pass.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && out > 0 &&
         out <= kMaxPredictDays;
}

// Only the first character is looked at. So "-3" does not count and stays a separate argument,
// which then fails as an unknown option. "5x" or a file name such as "2.kss" does count, and then
// fails ParseDays.
bool LooksLikeNumber(std::string_view text) {
  return !text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == '.');
}

}  // namespace

// Reads the arguments left to right, and a repeated option overwrites the earlier value. On the
// first error, error is set and nothing is returned. After the loop, the checks on how options
// combine run in order, so the first broken rule decides the message.
std::optional<Options> ParseOptions(const std::vector<std::string_view>& args, std::string& error) {
  Options options;
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Takes the next argument as the value whatever it looks like, so "--output-dir --csv" names a
    // folder "--csv". It advances i, so the loop skips the consumed value.
    auto value = [&](std::string_view& out) {
      if (i + 1 >= args.size()) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    // After "--", and for a lone "-", an empty argument or anything not starting with '-', the
    // argument is a file name. A file whose name begins with a dash can therefore only be named
    // after "--".
    if (only_files || arg.empty() || arg[0] != '-' || arg == "-") {
      options.files.emplace_back(arg);
    } else if (arg == "--") {
      only_files = true;
    } else if (arg == "--csv") {
      options.csv = true;
    } else if (arg == "--mag") {
      options.mag = true;
    } else if (arg == "--tlm") {
      options.tlm = true;
    } else if (arg == "--alarms") {
      options.alarms = true;
    } else if (arg == "--passes") {
      options.passes = true;
    } else if (arg == "--table") {
      options.table = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--record") {
      std::string_view text;
      if (!value(text)) return std::nullopt;
      if (!ParseRecordNumber(text, options.record)) {
        error = "--record needs a whole number, not \"" + std::string(text) + "\"";
        return std::nullopt;
      }
      options.record_given = true;
    } else if (arg == "--output-dir") {
      std::string_view text;
      if (!value(text)) return std::nullopt;
      // Unlike the options below, an empty value is stored as given.
      options.output_dir = text;
    } else if (arg == "--tcp" || arg == "--tnc" || arg == "--serial" || arg == "--follow" ||
               arg == "--log" || arg == "--limits") {
      std::string_view text;
      if (!value(text)) return std::nullopt;
      if (text.empty()) {
        error = std::string(arg) + " needs a value";
        return std::nullopt;
      }
      // --tnc falls through to the last branch, so it fills tcp exactly as --tcp does.
      std::string& target = arg == "--serial"   ? options.serial
                            : arg == "--follow" ? options.follow
                            : arg == "--log"    ? options.log_file
                            : arg == "--limits" ? options.limits
                                                : options.tcp;
      target = text;
    } else if (arg == "--elements") {
      std::string_view text;
      // This branch writes its own message over the one value sets when no argument is left.
      if (!value(text) || text.empty()) {
        error = "--elements needs a value";
        return std::nullopt;
      }
      options.elements = text;
    } else if (arg == "--fetch-elements") {
      options.fetch_elements = true;
    } else if (arg == "--eclipses") {
      options.eclipses = true;
    } else if (arg == "--line-protocol") {
      options.line_protocol = true;
    } else if (arg == "--influx") {
      options.influx = true;
    } else if (arg == "--predict") {
      // DAYS may be left out: a next argument that starts like a number is taken for it.
      double days = kDefaultPredictDays;
      // Only a following argument that LooksLikeNumber is consumed. Otherwise i is left alone and
      // the days stay kDefaultPredictDays.
      if (i + 1 < args.size() && LooksLikeNumber(args[i + 1])) {
        const std::string_view text = args[++i];
        if (!ParseDays(text, days)) {
          // The message spells out kMaxPredictDays as a literal, so the two change together.
          error = "--predict needs a number of days from more than 0 to 366, not \"" +
                  std::string(text) + "\"";
          return std::nullopt;
        }
      }
      options.predict_days = days;
    } else if (arg == "--until-closed") {
      options.until_closed = true;
    } else if (arg == "--upload") {
      options.upload = true;
    } else if (arg == "--retry-rejected") {
      options.retry_rejected = true;
    } else if (arg == "--config") {
      std::string_view text;
      if (!value(text)) return std::nullopt;
      if (text.empty()) {
        error = "--config needs a value";
        return std::nullopt;
      }
      options.config = text;
    } else if (arg == "--fetch-satnogs") {
      std::string_view from, to;
      // value is called twice and each call advances i. With one argument left, from is consumed
      // before to fails.
      if (!value(from) || !value(to)) {
        error = "--fetch-satnogs needs FROM and TO";
        return std::nullopt;
      }
      if (from.empty() || to.empty()) {
        error = "--fetch-satnogs needs FROM and TO";
        return std::nullopt;
      }
      options.fetch_from = from;
      options.fetch_to = to;
    } else {
      error = "unknown option " + std::string(arg);
      return std::nullopt;
    }
  }
  // Each non-empty source string counts as 1 through bool-to-int conversion: "--tcp a --follow b"
  // gives 2 and fails.
  const int sources = !options.tcp.empty() + !options.serial.empty() + !options.follow.empty();
  if (sources > 1) {
    error = "--tcp, --serial and --follow exclude each other";
    return std::nullopt;
  }
  if (sources == 1 && !options.files.empty()) {
    error = "log files cannot be named with a live source";
    return std::nullopt;
  }
  if (!options.follow.empty() && (options.until_closed || !options.log_file.empty())) {
    error = "--follow takes neither --until-closed nor --log";
    return std::nullopt;
  }
  // --follow was already refused with these just above, so only --tcp or --serial can carry them.
  if (sources == 0 && (options.until_closed || !options.log_file.empty())) {
    error = "--until-closed and --log need --tcp or --serial";
    return std::nullopt;
  }
  // A fetch stands as the run's only input, so any other input or --upload is refused.
  if (options.Fetch() && (sources > 0 || !options.files.empty() || options.upload)) {
    error = "--fetch-satnogs takes no log file, live source or --upload";
    return std::nullopt;
  }
  if (options.upload && options.WantsExport() && sources == 0) {
    error = "--upload of log files writes no exports";
    return std::nullopt;
  }
  if (options.retry_rejected && !options.upload) {
    error = "--retry-rejected needs --upload";
    return std::nullopt;
  }
  if (options.fetch_elements && !options.elements.empty()) {
    error = "--fetch-elements and --elements exclude each other";
    return std::nullopt;
  }
  // predict_days is an optional, so this tests that --predict was given, whatever its days.
  if (options.upload && sources == 0 && options.predict_days) {
    error = "--upload of log files writes no exports";
    return std::nullopt;
  }
  // Some input must be named unless the run only shows help or the version, retries rejected
  // frames, or is an orbit command with no export. "--predict" alone passes; "--predict --csv"
  // fails here.
  if (options.files.empty() && sources == 0 && !options.Fetch() && !options.help &&
      !options.version && !options.retry_rejected &&
      (!options.OrbitCommand() || options.WantsExport())) {
    error = "no log file given";
    return std::nullopt;
  }
  return options;
}

}  // namespace veskar1::cli
