// The Info window's layout: a fixed table of twip positions converted once (window/twips.h), so the
// window keeps the proportions of its original design.
#include "window/info_window.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QShowEvent>
#include <string_view>

#include "decoder/program.h"
#include "window/qt_convert.h"
#include "window/screen_place.h"
#include "window/twips.h"

namespace veskar1::window {
namespace {

constexpr int kWidthTwips = 4845;
constexpr int kHeightTwips = 2760;
constexpr QColor kBackground(224, 224, 224);  // &H00E0E0E0&
constexpr QColor kLinkColour(0, 0, 255);
constexpr double kBaseFontPoints = 8.25;
constexpr double kTitleFontPoints = 13.5;

constexpr char kVersionDate[] = "(December 1, 2013)";
constexpr char kCredit[] = "The VESKAR-1 project, 2013-2026";
constexpr char kHomepage[] = "example.org/veskar1";
constexpr char kEmail[] = "n0call@example.org";

// Left, top, width and height in twips; Label2's place is inside Frame1.
struct Place {
  std::string_view name;
  int left, top, width, height;
};
constexpr Place kPlaces[] = {
    {"Label1", 120, 120, 4095, 375},  {"Label3", 120, 600, 3255, 255},
    {"Label8", 120, 960, 735, 255},   {"Image1", 3720, 960, 1020, 1020},
    {"Frame1", 120, 1320, 3375, 615}, {"Label2", 120, 240, 3135, 255},
    {"Label6", 120, 2160, 855, 255},  {"Label4", 1080, 2160, 1815, 255},
    {"Label7", 120, 2400, 615, 255},  {"Label5", 1080, 2400, 1815, 255},
};

void PlaceByName(QWidget* widget) {
  for (const Place& p : kPlaces) {
    if (widget->objectName() == QLatin1String(p.name.data(), p.name.size())) {
      widget->setGeometry(TwipsRect(p.left, p.top, p.width, p.height));
      return;
    }
  }
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

void MakeLink(QLabel* label) {
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  SetTextColour(label, kLinkColour);
}

}  // namespace

QString InfoVersionLine() {
  return QStringLiteral("Version %1    %2").arg(ToQString(kVersion), QLatin1String(kVersionDate));
}

Info::Info(const QIcon& picture, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Info"));
  setWindowTitle(QStringLiteral("Info"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setWindowModality(Qt::NonModal);
  if (!picture.isNull()) setWindowIcon(picture);
  setFixedSize(Px(kWidthTwips), Px(kHeightTwips));

  // The design's label widths were measured for a narrower system font than today's sans
  // serif faces; a semi-condensed face keeps every text within its label.
  QFont base = font();
  base.setPointSizeF(kBaseFontPoints);
  base.setStretch(QFont::SemiCondensed);
  setFont(base);
  // Labels draw no background of their own, so the window's grey shows behind them too.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kBackground);
  setPalette(palette);
  setAutoFillBackground(true);

  Label1 = AddLabel("Label1", ToQString(kProgramName), this);
  QFont title = Label1->font();
  title.setPointSizeF(kTitleFontPoints);
  Label1->setFont(title);

  Label3 = AddLabel("Label3", kCredit, this);
  Label8 = AddLabel("Label8", ToQString(kCallSign), this);
  QFont bold = Label8->font();
  bold.setBold(true);
  Label8->setFont(bold);
  SetTextColour(Label8, Qt::black);

  Image1 = AddLabel("Image1", QString(), this);
  Image1->setFrameShape(QFrame::Box);
  Image1->setLineWidth(1);
  Image1->setAlignment(Qt::AlignCenter);
  if (!picture.isNull()) {
    const int inner = Image1->width() - 2 * Image1->frameWidth();
    Image1->setPixmap(picture.pixmap(QSize(inner, inner)));
  }

  // A caption-less frame is an etched outline; a group box would shade its inside.
  Frame1 = new QFrame(this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  PlaceByName(Frame1);
  Label2 = AddLabel("Label2", InfoVersionLine(), Frame1);
  Label2->setAlignment(Qt::AlignCenter);

  Label6 = AddLabel("Label6", QStringLiteral("Homepage:"), this);
  Label4 = AddLabel("Label4", kHomepage, this);
  MakeLink(Label4);
  Label7 = AddLabel("Label7", QStringLiteral("e-mail:"), this);
  Label5 = AddLabel("Label5", kEmail, this);
  MakeLink(Label5);
}

QLabel* Info::AddLabel(const char* name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  PlaceByName(label);
  return label;
}

void Info::showEvent(QShowEvent* event) {
  if (!placed_ && screen()) {
    placed_ = true;
    CentreOnScreen(this);
  }
  QWidget::showEvent(event);
}

}  // namespace veskar1::window
