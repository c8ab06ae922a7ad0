// The orbit line at the top of the chart's group, under the panel: where the satellite was at the
// record shown and how the station saw it; without elements, how to get them.
#pragma once

#include <QLabel>
#include <cstdint>
#include <string>

namespace veskar1 {
class RecordStore;
}

namespace veskar1::window {

class OrbitState;

class OrbitLine : public QLabel {
  Q_OBJECT
 public:
  OrbitLine(const RecordStore& store, const OrbitState& orbit, std::string decimal_point,
            QWidget* parent);

  // Shows record n's orbit (0: none shown).
  void ShowRecord(qint64 n);

 private:
  const RecordStore& store_;
  const OrbitState& orbit_;
  std::string decimal_point_;
  qint64 shown_ = 0;
};

}  // namespace veskar1::window
