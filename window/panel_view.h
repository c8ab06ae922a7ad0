// The value panel as the window shows records in it: the catalogue's captions and units, the
// values of the record shown, the selected value's highlight and the colours of values out of
// limits; a click on a value's row chooses it for the chart, a Ctrl+click compares it.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

#include "window/value_panel.h"

class QWidget;

namespace veskar1::window {

class ElasticClient;
class RecordSession;
class ViewPacer;

// The background of the selected value's box: a pale blue, as selections are drawn, plainly apart
// from the yellow and red of a value out of its limits.
inline const QColor kValueHighlight(204, 228, 255);

class PanelView : public QObject {
  Q_OBJECT

 public:
  // Builds the panel's groups in client at their designed places, in a size of base's family
  // that fits every caption. The records shown are those pacer has shown of session's.
  PanelView(const RecordSession& session, const ViewPacer& pacer, std::string decimal_point,
            QWidget* client, const QFont& base);

  // Where the colour of value i at record n comes from (invalid: the designed look).
  void SetColours(std::function<QColor(int i, std::int64_t n)> colour_of) {
    colour_of_ = std::move(colour_of);
  }
  // The panel's groups take their places in the client that arranges itself to fit.
  void Anchor(ElasticClient* client) const;
  // The font of the captions, for labels that sit beside the panel's.
  QFont CaptionFont() const;

  // Fills the panel from record n (other numbers leave it as it is).
  void ShowRecord(std::int64_t n);
  // The captions and units again, every value empty: the store is about to be emptied.
  void Clear();
  // Value i is selected: its option button, its highlight; the colours as at record n.
  void Mark(int i, std::int64_t n);
  // The boxes' colours at record n: out of limits in their colour, the selected one highlighted.
  void ColourBoxes(std::int64_t n);

 signals:
  // The user chose value i with its option button.
  void Selected(int i);
  // A click on value i's row (see PanelClicks).
  void Clicked(int i, bool with_ctrl);
  // The panel shows record n now.
  void RecordFilled(qint64 n);

 private:
  void ShowCaptions();

  const RecordSession& session_;
  const ViewPacer& pacer_;
  std::string decimal_point_;
  ValuePanel panel_;
  std::function<QColor(int, std::int64_t)> colour_of_;
  int highlighted_ = -1;  // value whose box carries the highlight
};

}  // namespace veskar1::window
