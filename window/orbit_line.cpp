/*
 * Shows OrbitLineFor's text for the record shown as plain text, and redraws it whenever the orbit
 * state changes.
 */
#include "window/orbit_line.h"

#include "decoder/record_store.h"
#include "decoder/timestamp_text.h"
#include "views/orbit_text.h"
#include "window/orbit_state.h"
#include "window/qt_convert.h"

namespace veskar1::window {

OrbitLine::OrbitLine(const RecordStore& store, const OrbitState& orbit, std::string decimal_point,
                     QWidget* parent)
    : QLabel(parent), store_(store), orbit_(orbit), decimal_point_(std::move(decimal_point)) {
  setObjectName("OrbitLine");
  setTextFormat(Qt::PlainText);
  // New elements redraw the record last shown, which is why ShowRecord keeps n in shown_.
  connect(&orbit_, &OrbitState::Changed, this, [this] { ShowRecord(shown_); });
  ShowRecord(0);
}

void OrbitLine::ShowRecord(qint64 n) {
  shown_ = n;
  std::optional<std::int64_t> time;
  // Only a record inside the store has a time; 0, or n = 5 in a store of 3 records, gives
  // OrbitLineFor no time.
  if (n >= 1 && n <= store_.RecordCount()) time = TimestampMilliseconds(store_.Timestamp(n));
  const std::string text = OrbitLineFor(n, time, orbit_.Inputs(), decimal_point_);
  setText(ToQString(text));
  setToolTip(orbit_.Inputs() == nullptr
                 ? QString()
                 : "where the satellite was at the record shown, and how the station saw it");
}

}  // namespace veskar1::window
