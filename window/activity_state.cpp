// The words and colours of the live activities' indicators.
#include "window/activity_state.h"

#include <filesystem>

#include "sources/status_text.h"

namespace veskar1::window {

namespace {

// Spaced em dash between a state and its reason.
constexpr char kDash[] = " \u2014 ";  // between a state and its reason

// The singular is used only for exactly 1, so 0 gives "0 records".
std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The source's state in a word or two, and how urgent it is.
struct SourceWords {
  const char* word;
  ActivityLevel level;
};

// kConnected and kNotice read alike. kStopped breaks to the return below, which also answers any
// value not listed.
SourceWords WordsOf(SourceState state) {
  switch (state) {
    case SourceState::kConnecting:
      return {"connecting", ActivityLevel::kFine};
    case SourceState::kConnected:
    case SourceState::kNotice:
      return {"connected", ActivityLevel::kFine};
    case SourceState::kRetrying:
      return {"retrying", ActivityLevel::kBehind};
    case SourceState::kClosed:
      return {"closed", ActivityLevel::kFailed};
    case SourceState::kFailed:
      return {"failed", ActivityLevel::kFailed};
    case SourceState::kStopped:
      break;
  }
  return {"stopped", ActivityLevel::kFailed};
}

std::string TallyText(const OutboxTally& tally) {
  // Refusals are mentioned only when there are some: "3 shared, 1 waiting", or "3 shared, 1
  // waiting, 2 refused".
  std::string text = std::to_string(tally.shared) + " shared, " +
                     std::to_string(tally.waiting) + " waiting";
  if (tally.rejected > 0) text += ", " + std::to_string(tally.rejected) + " refused";
  return text;
}

}  // namespace

ActivityState SourceActivity(bool has_session, const SourceStatus& status, std::int64_t records) {
  ActivityState state;
  // Without a session the default-constructed state is returned.
  if (!has_session) return state;
  state.shown = true;
  const bool followed = status.kind == SourceKind::kFollow;
  const std::string label = followed ? "Following: " : "TNC: ";
  const std::string name =
      followed ? std::filesystem::path(status.name).filename().string() : status.name;
  const SourceWords words = WordsOf(status.state);
  std::string word = words.word;
  if (status.state == SourceState::kRetrying) {
    // For example "retrying in 5 s".
    word += " in " + std::to_string(status.retry_seconds) + " s";
  }
  const std::string count = Count(records, "record", "records");
  // For example "TNC: connected kiss, 12 records", and briefly "TNC: connected, 12".
  state.text = label + word + " " + name + ", " + count;
  state.brief = label + word + ", " + std::to_string(records);
  state.level = words.level;
  // The failure text is filled only when the level is behind or failed.
  if (words.level != ActivityLevel::kFine) state.failure = StatusText(status, StatusTarget::kWindow);
  return state;
}

ActivityState LogActivity(bool running, const SourceStatus& status) {
  ActivityState state;
  if (!running || status.kind == SourceKind::kFollow) return state;  // a followed file is a log
  state.shown = true;
  // Frames written are those received less those not logged: 100 frames with 4 unlogged gives "96
  // frames".
  const std::int64_t written = status.frames - status.unlogged;
  const std::string frames = Count(written, "frame", "frames");
  if (status.log.Logging()) {
    const std::string file = status.log.path.filename().string();
    // When the log path has no file name, the " in" part is left off.
    state.text = "Receiver log: " + frames + (file.empty() ? "" : " in " + file);
    state.brief = "Log: " + frames;
    return state;
  }
  state.text = "Receiver log: not writing" + std::string(kDash) +
               Count(status.unlogged, "frame", "frames") + " missed";
  state.brief = "Log: not writing";
  state.failure = LoggingText(status.log, StatusTarget::kWindow);
  state.level = ActivityLevel::kFailed;
  return state;
}

ActivityState SharingActivity(const SharingFacts& facts) {
  ActivityState state;
  if (!facts.wanted) return state;
  state.shown = true;
  // A reason for not sharing outranks every other state, including an unopened outbox and any
  // trouble.
  if (!facts.not_sharing.empty()) {
    state.text = "Not sharing: " + facts.not_sharing;
    state.brief = "Not sharing";
    state.failure = facts.not_sharing;
    state.level = ActivityLevel::kFailed;
    return state;
  }
  // A negative waiting count shows "opening the outbox" in both texts at the default level, before
  // trouble is looked at.
  if (facts.tally.waiting < 0) {
    state.text = state.brief = "Sharing: opening the outbox";
    return state;
  }
  const std::string counts = TallyText(facts.tally);
  const std::string waiting = std::to_string(facts.tally.waiting) + " waiting";
  // The last failure goes into the tooltip for every trouble, kNone included.
  state.failure = facts.failure;
  using Trouble = SharingFacts::Trouble;
  switch (facts.trouble) {
    case Trouble::kNone:
      state.text = "Sharing: " + counts;
      state.brief = "Sharing: " + waiting;
      break;
    case Trouble::kRetrying: {
      std::string why = facts.failure;
      // A negative retry_seconds leaves out the retry clause.
      if (facts.retry_seconds >= 0) why += ", retry in " + std::to_string(facts.retry_seconds) + " s";
      state.text = "Sharing: failing" + std::string(kDash) + why + "; " + counts;
      state.brief = "Sharing: failing, " + waiting;
      state.level = ActivityLevel::kBehind;
      break;
    }
    case Trouble::kOutbox:
      state.text = "Sharing: outbox not answering; " + counts;
      state.brief = "Sharing: outbox not answering";
      state.level = ActivityLevel::kBehind;
      break;
    case Trouble::kHalted:
      state.text = "Sharing: stopped; " + counts;
      state.brief = "Sharing: stopped, " + waiting;
      state.level = ActivityLevel::kFailed;
      break;
  }
  return state;
}

}  // namespace veskar1::window
