// The batch tool's orbit: the element sets and the station read once at the start, the orbit
// lines of the record asked for, and the prediction of passes.
#pragma once

#include <ostream>

#include "cli/analysis_output.h"
#include "cli/options.h"
#include "decoder/record_store.h"
#include "orbit/record_orbit.h"

namespace veskar1::cli {

// Reads the element sets the run uses: --elements FILE, else conf.ini's ELEMENTS_FILE, else the
// history --fetch-elements keeps in the user's data folder when there is one; and the station's
// keys (LATITUDE, LONGITUDE, ALTITUDE, MIN_ELEVATION, DOWNLINK_HZ). Prints each bad set
// ("file:line: reason") and each bad key on standard error, which make the final status 1 while
// the rest apply. Elements that cannot be read end a run of --predict or --eclipses, which need
// them, and leave any other without the orbit.
AnalysisStart PrepareOrbit(const Options& options);

// The elements and station PrepareOrbit kept; null without elements.
const OrbitInputs* RunOrbit();

// Under the summary lines, for --record N with elements: where the satellite was at record N
// and how the station saw it, a line each. False (said on standard error) when there is no
// record N.
bool PrintRecordOrbit(const Options& options, const RecordStore& store, std::ostream& out);

// --predict: the passes over the station from now for the days asked, a line each on out, and
// the predicted passes file in --output-dir or the current folder. The exit status.
ExitCode RunPredict(const Options& options, std::ostream& out);

}  // namespace veskar1::cli
