// Building a live session from the user's choice: a TNC at host:port, a serial device with its
// speed, or a log to follow. The batch tool and the window both come here, so a choice means the
// same in both.
#pragma once

#include <memory>
#include <string>

#include "decoder/record_store.h"
#include "sources/live_source.h"
#include "sources/receiver_log.h"
#include "sources/source_status.h"

namespace veskar1 {

struct SourceChoice {
  SourceKind kind = SourceKind::kTcp;
  // "HOST:PORT" or "[IPv6]:PORT"; "DEVICE" or "DEVICE:BAUD"; the path of the log to follow.
  std::string text;
  // A TNC closing the connection, or not being there at the start, ends the session.
  bool until_closed = false;
};

// Why choice names no source (a malformed host:port, a speed the port does not offer), or empty.
std::string SourceChoiceError(const SourceChoice& choice);

// A session appending to store, not yet started; or null, with failure telling why (kFailed:
// kBadChoice when the choice names no source, its words in detail; kCannotStart with the error
// when the system has no descriptor left for the source's stop). log is the receiver log a TNC's
// frames go to (null for none); a followed file is a log already and takes none.
std::unique_ptr<LiveSession> MakeLiveSession(const SourceChoice& choice, RecordStore& store,
                                             std::unique_ptr<ReceiverLog> log,
                                             SourceCallbacks callbacks, SourceStatus& failure);

}  // namespace veskar1
