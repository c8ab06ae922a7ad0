// The batch tool's network commands: --upload of logs, sharing a live source's frames as they
// arrive, --fetch-satnogs and --fetch-elements. The Windows build says they are not available.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "decoder/kiss_deframer.h"
#include "decoder/record_store.h"

namespace veskar1 {
struct SourceCallbacks;
}

namespace veskar1::cli {

// Queues the satellite's frames of options.files in the outbox (after putting the rejected ones
// back to waiting, with --retry-rejected) and sends until nothing waits, a signal stops it or an
// answer blames the address; prints "N frames shared, M shared before, K rejected, R rejected
// before, P waiting". The exit status: 0 when nothing waits and none of the frames was rejected,
// now or before.
int RunUpload(const Options& options);

// Fetches the network's frames into a frame dump, then reads it with run_files (the batch tool's
// load and exports) as the only file.
int RunFetch(const Options& options, int (*run_files)(const Options&));

// --fetch-elements: asks SatNOGS DB for the satellite's newest element sets and appends those the
// history (ElementHistoryFile) does not hold yet; prints "SatNOGS DB: N element sets, A added to
// <history>, H already held, S skipped" and each skipped entry on standard error. The exit
// status: 0 when the fetch worked, even with nothing new; 1 on a failure or when no entry gave a
// usable set.
int RunFetchElements(const Options& options);

// --influx with logs: a point per timed record of store (and, with limits, one per change of
// state) into the InfluxDB outbox, then sends until nothing waits, a signal stops it or an answer
// blames the address; prints "InfluxDB: N points queued, U records without a usable time skipped,
// W written, R rejected, P waiting". kOk when nothing waits and nothing was rejected.
ExitCode SendStoreToInflux(const RecordStore& store, std::ostream& out);

// A live source's records to InfluxDB as they arrive: each batch of records published becomes
// points in the outbox (OnRecords, on the thread that publishes them), and a thread of its own
// sends what waits.
class LiveInflux {
 public:
  virtual ~LiveInflux() = default;
  // Records up to `published` have been published in the store.
  virtual void OnRecords(std::int64_t published) = 0;
  // Stops sending (what waits stays for the next run) and writes the summary line to out; false
  // when something waits or was rejected.
  virtual bool Finish(std::ostream& out) = 0;
};

// Starts the points of a live source's records in store; prints why not and returns nothing
// when the settings or the outbox do not allow it.
std::unique_ptr<LiveInflux> StartLiveInflux(const RecordStore& store);

// Sharing a live source's frames while it runs.
class LiveShare {
 public:
  virtual ~LiveShare() = default;
  // Stops sending (what waits stays for the next run) and writes the summary line to out; false
  // when something waits, was rejected (now or before) or never reached the outbox.
  virtual bool Finish(std::ostream& out) = 0;
};

// Starts sharing for --upload with a live source and hands it the source's frames through
// callbacks.frames; prints why not and returns nothing when the settings or the outbox do not
// allow it.
std::unique_ptr<LiveShare> StartLiveShare(const Options& options, SourceCallbacks& callbacks);

}  // namespace veskar1::cli
