// The value panel showing the record on show.
#include "window/panel_view.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "decoder/catalogue.h"
#include "decoder/display_text.h"
#include "decoder/timestamp_text.h"
#include "window/panel_layout.h"
#include "window/qt_convert.h"
#include "window/record_session.h"
#include "window/twips.h"
#include "window/view_pacer.h"
#include "window/window_fit.h"

namespace veskar1::window {

namespace {

// The largest size of the panel font.
constexpr qreal kPanelPointSize = 8.25;
// The plain background ColourBoxes falls back to when a value has no alarm colour and is not the
// selected one.
const QColor kBoxColour(Qt::white);

}  // namespace

PanelView::PanelView(const RecordSession& session, const ViewPacer& pacer,
                     std::string decimal_point, QWidget* client, const QFont& base)
    : QObject(client),
      session_(session),
      pacer_(pacer),
      decimal_point_(std::move(decimal_point)),
      panel_(BuildValuePanel(client, FittingPanelFont(base, kPanelPointSize))) {
  // Only the button being checked emits Selected; the one the group unchecks is ignored, and Mark
  // blocks these signals when it checks a button itself.
  connect(panel_.options, &QButtonGroup::idToggled, this, [this](int i, bool checked) {
    if (checked) emit Selected(i);
  });
  connect(new PanelClicks(panel_, this), &PanelClicks::Clicked, this, &PanelView::Clicked);
  ShowCaptions();
}

void PanelView::Anchor(ElasticClient* client) const {
  for (std::size_t g = 0; g < kGroupPlaces.size(); ++g) {
    // Groups are anchored at their four-column places, not the designed ones they were built at;
    // sizes come from kGroupPlaces, which lists the groups in the same order.
    client->AddPanelGroup(panel_.groups[g],
                          TwipsRect(kWideGroupPlaces[g].left, kWideGroupPlaces[g].top,
                                    kGroupPlaces[g].width, kGroupPlaces[g].height));
  }
}

QFont PanelView::CaptionFont() const { return panel_.Label1[0]->font(); }

void PanelView::ShowCaptions() {
  for (int i = 0; i < kValueCount; ++i) {
    panel_.Label1[i]->setText(ToQString(kCatalogue[i].caption));
    panel_.Label2[i]->setText(ToQString(kCatalogue[i].unit));
  }
}

void PanelView::Clear() {
  ShowCaptions();
  for (ValueBox* box : panel_.Text1) box->SetValueText(QString());
  panel_.Text3->clear();
  panel_.Label5->clear();
}

void PanelView::ShowRecord(std::int64_t n) {
  // n = 0, or any n past what the pacer has shown, leaves the panel as it is.
  if (n < 1 || n > pacer_.ShownCount()) return;
  const RecordStore& store = session_.Records();
  const Values values = store.AllValues(n);
  for (int i = 0; i < kValueCount; ++i) {
    panel_.Text1[i]->SetValueText(ToQString(DisplayText(i, values[i], decimal_point_)));
  }
  panel_.Text3->setText(ToQString(FormatUptime(values[kUptime])));
  // A text timestamp begins with the KISS command byte (a tab); the label shows the text alone.
  panel_.Label5->setText(ToQString(ShownTimestamp(store.Timestamp(n))));
  // Colours follow the texts so the alarm and highlight match the new record, and RecordFilled
  // tells listeners the panel is complete.
  ColourBoxes(n);
  emit RecordFilled(n);
}

void PanelView::Mark(int i, std::int64_t n) {
  {
    // Blocked so that marking from code does not emit Selected as though the user had chosen the
    // value.
    const QSignalBlocker block(panel_.options);
    panel_.Option1[i]->setChecked(true);  // the button group clears the one set before
  }
  if (highlighted_ >= 0) panel_.Text1[highlighted_]->SetBackground(Qt::white);
  panel_.Text1[i]->SetBackground(kValueHighlight);
  highlighted_ = i;
  ColourBoxes(n);
}

void PanelView::ColourBoxes(std::int64_t n) {
  for (int i = 0; i < kValueCount; ++i) {
    // An alarm colour wins over the highlight: a selected value out of its limits shows its alarm
    // colour, not the pale blue.
    const QColor alarm = colour_of_ ? colour_of_(i, n) : QColor();
    panel_.Text1[i]->SetBackground(alarm.isValid()     ? alarm
                                   : i == highlighted_ ? kValueHighlight
                                                       : kBoxColour);
  }
}

}  // namespace veskar1::window
