// The batch tool's live modes: a TNC over TCP or a serial port, or a followed log, decoded as it
// arrives until a signal, the TNC (with --until-closed) or the reader of standard output going
// away ends it; then the exports.
#pragma once

#include "cli/options.h"

namespace veskar1::cli {

// Runs a live source; the exit status. end_by_signal is the handler that ends the process on a
// signal once the live phase is over (the exports run under it).
int RunLive(const Options& options, void (*end_by_signal)(int));

}  // namespace veskar1::cli
