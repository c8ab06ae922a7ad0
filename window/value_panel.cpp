// Builds the eight groups of value rows from the panel layout table.
#include "window/value_panel.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>

#include "window/panel_layout.h"
#include "window/qt_convert.h"
#include "window/twips.h"

namespace veskar1::window {

namespace {

// Group captions are bold and grey (&H00808080&).
const QColor kGroupCaptionColour(0x80, 0x80, 0x80);
// FittingPanelFont tries point sizes downward from its maximum in quarter-point steps and stops at
// this floor.
constexpr qreal kSmallestPanelPointSize = 6.0;
constexpr qreal kFontStep = 0.25;

// Widths are in twips; callers convert with Px before comparing them with measured pixels.
int CaptionWidth(int i) { return HasWideCaption(i) ? kWideCaptionWidth : kCaptionWidth; }

// The bold grey caption style is set on the box itself, so its children would inherit it unless
// MakeChild overrides font and colour.
QGroupBox* MakeGroup(QWidget* client, const GroupPlace& place, const QFont& font) {
  auto* box = new QGroupBox(ToQString(GroupCaption(place.group)), client);
  box->setObjectName(GroupObjectName(place.group));
  box->setGeometry(TwipsRect(place.left, place.top, place.width, place.height));
  QFont caption_font = font;
  caption_font.setBold(true);
  box->setFont(caption_font);
  QPalette p = box->palette();
  p.setColor(QPalette::WindowText, kGroupCaptionColour);
  box->setPalette(p);
  return box;
}

// A row control: set font and text colour, since otherwise it takes the group's bold grey caption
// style.
template <typename W>
W* MakeChild(QGroupBox* group, const QString& name, const QRect& rect, const QFont& font) {
  auto* w = new W(group);
  w->setObjectName(name);
  w->setGeometry(rect);
  w->setFont(font);
  QPalette p = w->palette();
  // The text colour comes from the group's parent, the client, which does not carry the grey.
  p.setColor(QPalette::WindowText, group->parentWidget()->palette().color(QPalette::WindowText));
  w->setPalette(p);  // set explicitly, so the group's grey stays on its caption
  return w;
}

// One row per catalogue index: option button, caption, value box and unit label, each at the row's
// top in twips and named with the index as suffix.
void BuildRow(QGroupBox* group, const RowPlace& row, const QFont& font, ValuePanel& panel) {
  const int i = row.index;
  const QString n = QString::number(i);
  panel.Option1[i] = MakeChild<QRadioButton>(
      group, "Option1_" + n, TwipsRect(kOptionLeft, row.top, kOptionWidth, kRowHeight), font);
  panel.Option1[i]->setAutoExclusive(false);  // the button group spans all groups
  // The button's id is the value index, so the group's ids are value indexes.
  panel.options->addButton(panel.Option1[i], i);
  panel.Label1[i] = MakeChild<QLabel>(
      group, "Label1_" + n, TwipsRect(kCaptionLeft, row.top, CaptionWidth(i), kRowHeight), font);
  const int box_width = HasWideBox(i) ? kWideBoxWidth : kBoxWidth;
  panel.Text1[i] = MakeChild<ValueBox>(group, "Text1_" + n,
                                       TwipsRect(kBoxLeft, row.top, box_width, kBoxHeight), font);
  panel.Text1[i]->SetValueIndex(i);
  // An empty shown text gives only caption and unit, never an epoch date.
  panel.Label1[i]->setToolTip(ValueToolTip(i, QString()));
  panel.Label2[i] = MakeChild<QLabel>(group, "Label2_" + n,
                                      TwipsRect(kUnitLeft, row.top, kUnitWidth, kRowHeight), font);
  // The unit label is created for every row but hidden where ShowsUnit is false.
  panel.Label2[i]->setVisible(ShowsUnit(i));
}

void BuildHeaderExtras(QGroupBox* header, const QFont& font, ValuePanel& panel) {
  panel.Label3 = MakeChild<QLabel>(header, "Label3", TwipsRect(360, 1800, 1575, 255), font);
  panel.Label3->setText("time since last boot");
  auto* uptime = MakeChild<ValueBox>(header, "Text3", TwipsRect(2040, 1800, 1215, 285), font);
  uptime->SetBackground(uptime->palette().color(QPalette::Base));
  uptime->FitEveryText();  // "42692d 08:22:51" whole
  panel.Text3 = uptime;
  QFont bold = font;
  bold.setBold(true);
  // Label5 takes a bold copy of the panel font; the other header extras use it plain.
  panel.Label5 = MakeChild<QLabel>(header, "Label5", TwipsRect(120, 2160, 2895, 255), bold);
}

}  // namespace

// Every row's three controls must already exist, and the panel is held by reference, so it must
// outlive this object.
PanelClicks::PanelClicks(const ValuePanel& panel, QObject* parent)
    : QObject(parent), panel_(panel) {
  for (int i = 0; i < kValueCount; ++i) {
    panel_.Option1[i]->installEventFilter(this);
    panel_.Label1[i]->installEventFilter(this);
    panel_.Text1[i]->installEventFilter(this);
  }
}

// Only left presses and releases count. On an unchecked option button without Ctrl the event
// passes so the group checks it; on a checked one Clicked goes out on release and the event still
// passes. With Ctrl, Clicked goes out on release and both events are swallowed, so the button
// never changes. Captions and boxes send Clicked on press.
bool PanelClicks::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonRelease) {
    return false;
  }
  const auto* mouse = static_cast<QMouseEvent*>(e);
  if (mouse->button() != Qt::LeftButton) return false;
  const bool ctrl = mouse->modifiers() & Qt::ControlModifier;
  // The watched control is found by checking every row in turn.
  for (int i = 0; i < kValueCount; ++i) {
    if (watched == panel_.Option1[i]) {
      // The button group acts on release; a Ctrl+click never reaches it.
      if (!ctrl && !panel_.Option1[i]->isChecked()) return false;
      if (e->type() == QEvent::MouseButtonRelease) emit Clicked(i, ctrl);
      return ctrl;
    }
    if (watched == panel_.Label1[i] || watched == panel_.Text1[i]) {
      if (e->type() == QEvent::MouseButtonPress) emit Clicked(i, ctrl);
      return false;  // a value box still takes the click (its text can be selected)
    }
  }
  return false;
}

QString GroupObjectName(Group group) {
  // A caption "Power Supply" would give "Group_PowerSupply".
  return "Group_" + ToQString(GroupCaption(group)).remove(' ');
}

QFont FittingPanelFont(const QFont& base, qreal max_point_size) {
  QFont font = base;
  font.setWeight(QFont::Normal);  // set, not inherited: the group boxes around the rows are bold
  // With a maximum of 9.0 the sizes tried are 9.0, 8.75 and so on to 6.0, thirteen in all; the
  // first at which every trimmed caption fits is returned.
  for (qreal size = max_point_size; size >= kSmallestPanelPointSize; size -= kFontStep) {
    font.setPointSizeF(size);
    const QFontMetrics metrics(font);
    bool fits = true;
    for (int i = 0; i < kValueCount && fits; ++i) {
      const QString caption = ToQString(kCatalogue[i].caption).trimmed();
      // Px rounds to the nearest pixel: 1500 twips give (1500 + 7) / 15 = 100 pixels.
      fits = metrics.horizontalAdvance(caption) <= Px(CaptionWidth(i));
    }
    if (fits) return font;
  }
  // When no size fits, the floor is used and some captions overflow their labels.
  font.setPointSizeF(kSmallestPanelPointSize);
  return font;
}

ValuePanel BuildValuePanel(QWidget* client, const QFont& panel_font) {
  ValuePanel panel;
  panel.options = new QButtonGroup(client);
  // Exclusive across every group at once, since each button's own auto-exclusivity is off.
  panel.options->setExclusive(true);
  // groups[g] follows the order of kGroupPlaces; the header's uptime and timestamp fields are
  // added after its rows.
  for (std::size_t g = 0; g < kGroupPlaces.size(); ++g) {
    const GroupPlace& place = kGroupPlaces[g];
    QGroupBox* group = MakeGroup(client, place, panel_font);
    panel.groups[g] = group;
    for (const RowPlace& row : place.rows) BuildRow(group, row, panel_font, panel);
    if (place.group == Group::kHeader) BuildHeaderExtras(group, panel_font, panel);
  }
  return panel;
}

}  // namespace veskar1::window
