// The value panel: eight groups of value rows (option button, caption, value box, unit) built from
// the panel layout table, plus the uptime and timestamp fields of the header group.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <array>

#include "decoder/catalogue.h"
#include "window/value_box.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace veskar1::window {

// Controls of the panel, named as the window's design names them.
struct ValuePanel {
  // Control arrays indexed by value index; object names "Option1_<i>", "Label1_<i>", ...
  std::array<QRadioButton*, kValueCount> Option1{};  // selects value i for the chart
  std::array<QLabel*, kValueCount> Label1{};         // catalogue caption
  std::array<ValueBox*, kValueCount> Text1{};        // value of the shown record
  std::array<QLabel*, kValueCount> Label2{};         // catalogue unit
  std::array<QGroupBox*, kGroupCount> groups{};      // object names "Group_<caption words>"
  QButtonGroup* options = nullptr;                   // keeps one option set across all eight groups
  QLabel* Label3 = nullptr;                          // "time since last boot"
  QLineEdit* Text3 = nullptr;                        // uptime of the shown record
  QLabel* Label5 = nullptr;                          // timestamp of the shown record
};

// Clicks on a value's row: a click on its caption or box, or a Ctrl+click on its option button,
// sends Clicked(i, with_ctrl); a plain click on an option button already set sends it too (the
// button group does not toggle it again). A Ctrl+click leaves the option buttons as they are.
class PanelClicks : public QObject {
  Q_OBJECT

 public:
  PanelClicks(const ValuePanel& panel, QObject* parent);

 signals:
  void Clicked(int i, bool with_ctrl);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  const ValuePanel& panel_;
};

// Builds the panel's groups as children of client, at their designed places.
ValuePanel BuildValuePanel(QWidget* client, const QFont& panel_font);

// The largest size of family, at most max_point_size, at which every catalogue caption fits its
// caption label.
QFont FittingPanelFont(const QFont& base, qreal max_point_size);

// The object name of a group: "Group_" and its caption with blanks removed.
QString GroupObjectName(Group group);

}  // namespace veskar1::window
