// The batch tool's live modes: a TNC over TCP or a serial port, or a followed log, decoded as it
// arrives until a signal, the TNC (with --until-closed) or the reader of standard output going
// away ends it; then the exports.
#pragma once

#include "cli/options.h"

namespace veskar1::cli {

// Runs a live source; the exit status. A stop signal ends the live phase; once it is over, the
// exports run with stop signals ending the process again.
int RunLive(const Options& options);

}  // namespace veskar1::cli
