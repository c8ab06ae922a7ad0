// Moving through the records: "Go to" a record number or a UTC time, and stepping from the
// keyboard.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "views/record_time.h"

namespace veskar1 {

struct GoToResult {
  std::int64_t record = 0;  // 0 when the text names no record
  std::string error;        // says why, for the status line
};

// The record a typed text names: a record number ("1234" or "#1234"), or the first record in
// record order whose timestamp is at or after a UTC time ("2013-12-01", "2013-12-01 09:41",
// "2013-12-01 09:41:15", with or without "UTC"). Takes in the store's new records first: those up
// to `published` (as announced to the caller), or every record the store has published.
GoToResult GoTo(std::string_view text, RecordTimes& times, std::int64_t published);
GoToResult GoTo(std::string_view text, RecordTimes& times);

enum class StepKey { kLeft, kRight, kPageUp, kPageDown, kHome, kEnd };

// The record a key moves to from `current`: one back or on, a page back or on, the first or the
// last, always within 1..count (a current record outside is first brought inside); 0 when there
// are no records.
std::int64_t SteppedRecord(std::int64_t current, std::int64_t count, StepKey key,
                           std::int64_t page);

}  // namespace veskar1
