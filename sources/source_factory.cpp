// The one place a choice becomes a source.
#include "sources/source_factory.h"

#include <system_error>
#include <utility>

#include "sources/follow_source.h"
#include "sources/stream_source.h"

namespace veskar1 {

// Runs the same parsers MakeLiveSession runs and keeps only their words, so a choice passes here
// exactly when it would parse there. For example, "localhost" has no colon, so ParseHostPort
// reports it is not HOST:PORT. A file to follow only has to be named; whether it exists is not
// checked.
std::string SourceChoiceError(const SourceChoice& choice) {
  std::string error;
  switch (choice.kind) {
    case SourceKind::kTcp:
      ParseHostPort(choice.text, error);
      break;
    case SourceKind::kSerial:
      ParseSerialPort(choice.text, error);
      break;
    case SourceKind::kFollow:
      if (choice.text.empty()) error = "no file to follow given";
      break;
  }
  return error;
}

std::unique_ptr<LiveSession> MakeLiveSession(const SourceChoice& choice, RecordStore& store,
                                             std::unique_ptr<ReceiverLog> log,
                                             SourceCallbacks callbacks, SourceStatus& failure) {
  // Filled in before any attempt, so every null return already carries kFailed, the kind and the
  // text as typed. Only the cause, the error, the detail and a parsed name are added below.
  failure = SourceStatus();
  failure.state = SourceState::kFailed;
  failure.kind = choice.kind;
  failure.name = choice.text;
  std::unique_ptr<LiveSource> source;
  try {
    switch (choice.kind) {
      case SourceKind::kTcp:
        if (const auto address = ParseHostPort(choice.text, failure.detail)) {
          // The parsed address's own text replaces what was typed, so an IPv6 host is shown in
          // brackets.
          failure.name = address->Text();
          source = std::make_unique<TcpSource>(store, log.get(), std::move(callbacks), *address,
                                               choice.until_closed);
        }
        break;
      case SourceKind::kSerial:
        if (const auto port = ParseSerialPort(choice.text, failure.detail)) {
          failure.name = port->device;
          source = std::make_unique<SerialSource>(store, log.get(), std::move(callbacks), *port,
                                                  choice.until_closed);
        }
        break;
      case SourceKind::kFollow:
        if (choice.text.empty()) {
          failure.detail = "no file to follow given";
        } else {
          // A followed file takes no receiver log: it is dropped here, and the session is built
          // with a null log.
          log.reset();
          source = std::make_unique<FollowSource>(store, std::move(callbacks), choice.text);
        }
        break;
    }
  } catch (const std::system_error& e) {
    // The source's stop pipe: without it a stop would never be seen.
    failure.cause = SourceCause::kCannotStart;
    // The code of the std::system_error, for example EMFILE when no descriptor is left.
    failure.error = e.code().value();
    return nullptr;
  }
  // Reached only when parsing failed or no file was named; detail already holds the reason.
  if (!source) {
    failure.cause = SourceCause::kBadChoice;
    return nullptr;
  }
  // The session takes the log whose raw pointer the source was given, so the log lives as long as
  // the source does.
  return std::make_unique<LiveSession>(std::move(log), std::move(source));
}

}  // namespace veskar1
