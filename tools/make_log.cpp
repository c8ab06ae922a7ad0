// veskar1-make-log: writes a generated KISS log of VESKAR-1 passes, for samples and benchmarks.
#include <charconv>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/kiss_log_writer.h"

namespace {

// Printed alone to standard output for --help, and after the error message on standard error for
// any usage fault.
constexpr std::string_view kUsage =
    "usage: veskar1-make-log [--frames N] [--timestamp-every K] [--seed S] [--start-ms MS]\n"
    "                        [--binary-timestamps | --receiver-timestamps] OUT.kss\n"
    "Writes a KISS log of N VESKAR-1 telemetry frames (default 40) with a timestamp frame before\n"
    "every K-th of them (default 10, 0 for none) and other stations' frames mixed in; the same\n"
    "seed always gives the same file. MS: time of the first frame in milliseconds since 1970 "
    "(UTC).\n"
    "--binary-timestamps writes 8-byte timestamp frames as gr-satellites does, else text;\n"
    "--receiver-timestamps writes the text as our receiver does (a fourth fraction digit, 0).\n";

template <typename T>
bool ParseNumber(std::string_view text, T& out) {
  // Accepts the text only when from_chars reads all of it: "12x" stops at the x, and an empty
  // text, a sign on an unsigned field or a value beyond T's range each set an error code, so all
  // of these fail.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Exit status 2 marks a usage fault, kept apart from status 1 for a failed write.
int Usage(std::string_view error) {
  std::cerr << "veskar1-make-log: " << error << '\n' << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  veskar1::tools::GeneratorOptions options;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--binary-timestamps") {
      options.binary_timestamps = true;
    } else if (arg == "--receiver-timestamps") {
      options.receiver_timestamps = true;
    } else if (arg == "--frames" || arg == "--timestamp-every" || arg == "--seed" ||
               arg == "--start-ms") {
      if (!has_value) return Usage(std::string(arg) + " needs a value");
      // The pre-increment consumes the value so the loop does not read it again as an argument.
      const std::string_view value = argv[++i];
      const bool ok = arg == "--frames"            ? ParseNumber(value, options.frames)
                      : arg == "--timestamp-every" ? ParseNumber(value, options.timestamp_every)
                      : arg == "--seed"            ? ParseNumber(value, options.seed)
                                                   : ParseNumber(value, options.start_ms);
      // A negative count parses for the signed fields, so it is refused here: --frames -5 fails
      // while --frames 0 passes this check.
      if (!ok || options.frames < 0 || options.timestamp_every < 0) {
        return Usage(std::string(arg) + " needs a whole number, not \"" + std::string(value) +
                     "\"");
      }
    } else if (!arg.empty() && arg[0] == '-') {
      // Any other argument starting with a dash is refused, so the output path cannot begin with
      // one.
      return Usage("unknown option " + std::string(arg));
    } else if (out.empty()) {
      // The first plain argument names the output file; a second one is an error.
      out = arg;
    } else {
      return Usage("only one output file");
    }
  }
  if (out.empty()) return Usage("no output file given");
  // Options not given keep their GeneratorOptions defaults; the result's error is printed as it
  // comes, with exit status 1.
  const veskar1::tools::GeneratorResult result = veskar1::tools::WriteGeneratedLog(out, options);
  if (!result.ok()) {
    std::cerr << result.error << '\n';
    return 1;
  }
  std::cout << out << ": " << result.telemetry_frames << " telemetry frames, "
            << result.timestamp_frames << " timestamp frames, " << result.other_station_frames
            << " other stations' frames, " << result.non_telemetry_frames
            << " other VESKAR-1 frames, " << result.bytes << " bytes\n";
  return 0;
}
