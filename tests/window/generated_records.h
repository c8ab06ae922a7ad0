// Plausible telemetry records made in memory, for window tests and benchmarks that need a filled
// store without reading a log: a pass every 10 records gets a new receiver timestamp.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "decoder/record_store.h"
#include "tools/kiss_log_writer.h"

namespace veskar1::testing {

inline constexpr int kRecordsPerTimestamp = 10;

// The timestamp text of the receiver for record n (one minute per timestamp frame).
inline void GeneratedTimestamp(std::int64_t n, char (&buf)[40]) {
  const std::int64_t minutes = (n - 1) / kRecordsPerTimestamp;
  std::snprintf(buf, sizeof buf, "2024-05-%02d %02d:%02d:%02d.000 UTC",
                static_cast<int>(1 + (minutes / 1440) % 28), static_cast<int>((minutes / 60) % 24),
                static_cast<int>(minutes % 60), static_cast<int>(n % 60));
}

// Values of record n: counters count, readings wander smoothly, coded states stay named.
inline void GeneratedValues(std::int64_t n, Values& v) {
  const double t = static_cast<double>(n);
  for (int i = 0; i < kValueCount; ++i) v[i] = static_cast<double>((n * (i + 3)) % 200);
  v[0] = 4;                               // nominal
  v[1] = 17;                              // boot counter
  v[2] = static_cast<double>(n % 65536);  // packet counter
  v[3] = 3600.0 + 30.0 * t;               // uptime
  v[4] = 171;                             // &hAB
  v[9] = 1714521600.0 + 30.0 * t;         // OBC epoch
  v[10] = n % 2;
  v[11] = (n / 2) % 2;
  v[14] = 1;  // max power
  v[16] = std::round(7400 + 300 * std::sin(t / 50));
  v[17] = std::round(450 + 120 * std::cos(t / 30));
  v[28] = std::round(100 * (20 + 15 * std::sin(t / 80))) / 100;
  v[32] = 1;  // running
  v[35] = 1;  // determination
  v[36] = 0;  // AUX board
  v[37] = std::round(-21000 + 4000 * std::sin(t / 40));
  v[41] = 39.5;
}

// Appends a record holding values, as the layout carries them (a reading out of a field's range
// is clamped to it), and publishes it.
inline void AppendValues(RecordStore& store, const Values& values) {
  const auto frame = tools::EncodeTelemetryPayload(values);
  store.Append(Bytes(frame.data(), frame.size()));
  store.Publish();
}

// Appends count generated records to store.
inline void FillStore(RecordStore& store, std::int64_t count) {
  char timestamp[40];
  for (std::int64_t n = store.RecordCount() + 1, end = n + count; n < end; ++n) {
    if ((n - 1) % kRecordsPerTimestamp == 0) {
      GeneratedTimestamp(n, timestamp);
      store.SetTimestamp(timestamp);
    }
    Values values;
    GeneratedValues(n, values);
    AppendValues(store, values);
  }
}

}  // namespace veskar1::testing
