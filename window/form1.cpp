// The main window: builds the controls at their designed places, wires them to the session, fills
// the panel from the store, keeps one value selected across all groups and plots it, and brings
// each view up to the records the session publishes.
#include "window/form1.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "decoder/catalogue.h"
#include "decoder/display_text.h"
#include "decoder/program.h"
#include "decoder/timestamp_text.h"
#include "window/form1_commands.h"
#include "window/network_menu.h"
#include "window/qt_convert.h"
#include "window/screen_place.h"
#include "window/screenshot.h"
#include "window/trend_chart.h"
#include "window/twips.h"

namespace veskar1::window {

QString WindowCaption() { return ToQString(kProgramName) + " (" + ToQString(kCallSign) + ")"; }

QString ChartCaption(int i) {
  QString caption = ToQString(kCatalogue[i].caption);
  const QString unit = ToQString(kCatalogue[i].unit);
  if (!unit.isEmpty()) caption += " (" + unit + ")";
  return caption;
}

namespace {

// The designed client area; the menu bar stands above it.
constexpr int kClientWidth = 10965, kClientHeight = 12225;
// Largest sizes of the panel font and of the chart group's bold caption.
constexpr qreal kPanelPointSize = 8.25;
constexpr qreal kChartCaptionPointSize = 9.75;
const QColor& kHighlight = kValueHighlight;
const QColor kStatusText(0x80, 0x80, 0x80);
constexpr int kScrollerPageStep = 10;
// A text that does not fit shrinks in these steps, but no further than this.
constexpr qreal kFitStep = 0.25;
constexpr qreal kSmallestFittedPointSize = 6;

template <typename W>
W* Place(QWidget* parent, const char* name, const QRect& rect) {
  auto* w = new W(parent);
  w->setObjectName(name);
  w->setGeometry(rect);
  return w;
}

}  // namespace

Form1::Form1(const WindowOptions& options, QWidget* parent)
    : QMainWindow(parent),
      decimal_point_(options.decimal_point),
      place_on_screen_(options.place_on_screen),
      remember_view_(options.remember_view) {
  setObjectName("Form1");
  analysis_ = new AnalysisController(session_, decimal_point_, dialogs_, this,
                                     [this] { return ShownRecord(); });
  setWindowTitle(WindowCaption());
  setWindowIcon(QIcon(":/veskar1/veskar1.svg"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMinMaxButtonsHint);  // resizable: extra room goes to the chart
  // The window grey is the screenshot's transparent colour, whatever grey the style prefers.
  QPalette grey = palette();
  grey.setColor(QPalette::Window, QColor::fromRgb(kTransparentColour));
  grey.setColor(QPalette::Button, QColor::fromRgb(kTransparentColour));
  setPalette(grey);
  QWidget* client = BuildElasticClient(QSize(Px(kClientWidth), Px(kClientHeight)));
  BuildClient(client);
  AnchorControls();
  BuildMenus();
  BuildViewMenu();
  ConnectCommands();
  BuildLiveCommands();
  BuildExportRecordsCommand();
  BuildSessionCommands();
  BuildAnalysisCommands(options.settings);
  setAcceptDrops(true);
  InitCaptions();
  MSChart1->SetDecimalPoint(decimal_point_);
  ApplySettings(options.settings);
  ConnectSession();
  RestoreViewChoices();
}

void Form1::ConnectSession() {
  connect(&session_, &RecordSession::Emptying, this, &Form1::OnEmptying);
  connect(&pacer_, &ViewPacer::Refresh, this, &Form1::Refresh);
  connect(&pacer_, &ViewPacer::ChartTurn, this, &Form1::OnChartTimer);
  connect(progress_, &LoadProgress::LoadingChanged, this, [this](bool loading) {
    MSChart1->SetLoading(loading);
    // Commands that would change the store wait for the load; the exports, the screenshot, the
    // scroller and the chart read only the records published, and stay usable.
    MenuFileOpen->setEnabled(!loading);
    MenuFileReload->setEnabled(!loading);
  });
  connect(progress_, &LoadProgress::Status, this, &Form1::SetStatus);
  connect(progress_, &LoadProgress::Covering, Text4, &StatusLine::KeepLeftOf);
  connect(progress_, &LoadProgress::Failed, this,
          [this](const QString& text) { dialogs_->ShowError(this, ShownText(text)); });
  connect(&session_, &RecordSession::LiveChanged, this,
          [this](const LiveState& live) { SetStatus(live.status_text); });
  connect(&session_, &RecordSession::LiveEnded, this, &Form1::UpdateLiveCommands);
}

Form1::~Form1() {
  SavePlace();
  session_.StopAll();
  delete info_;
}

void Form1::BuildClient(QWidget* client) {
  Line1 = Place<QFrame>(client, "Line1", QRect(0, Px(120), Px(13560), 2));
  Line1->setFrameShape(QFrame::HLine);
  Line1->setFrameShadow(QFrame::Sunken);
  panel_ = BuildValuePanel(client, FittingPanelFont(font(), kPanelPointSize));
  connect(panel_.options, &QButtonGroup::idToggled, this, [this](int i, bool checked) {
    if (checked) SelectValue(i);
  });
  BuildChartGroup(client);
  BuildBottomRow(client);
  progress_ = new LoadProgress(session_, pacer_, *MSChart1, client);
}

void Form1::BuildChartGroup(QWidget* client) {
  Frame1 = Place<QGroupBox>(client, "Frame1", TwipsRect(120, 6960, 10695, 4695));
  QFont caption_font = font();
  caption_font.setPointSizeF(kChartCaptionPointSize);
  caption_font.setBold(true);
  Frame1->setFont(caption_font);
  // Weight set, not inherited: the group's caption font is bold.
  QFont plain = font();
  plain.setWeight(QFont::Normal);
  MSChart1 = Place<TrendChart>(Frame1, "MSChart1", TwipsRect(120, 240, 10455, 4215));
  MSChart1->setFont(plain);
  Check1 = Place<QCheckBox>(Frame1, "Check1", TwipsRect(10080, 4320, 375, 255));
  Check1->setFont(plain);
  Check1->setText("B");
  // The designed 375 twips cannot hold the box and its "B" in every style; grow to the right.
  Check1->resize(std::max(Check1->width(), Check1->sizeHint().width()), Check1->height());
  Check1->setChecked(true);
  Check1->raise();
  connect(Check1, &QCheckBox::toggled, this, [this] { DrawChart(SelectedValue()); });
  connect(MSChart1, &TrendChart::RecordClicked, this,
          [this](qint64 n) { HScroll1->setValue(static_cast<int>(n)); });
}

void Form1::BuildBottomRow(QWidget* client) {
  Command1 = Place<QPushButton>(client, "Command1", TwipsRect(120, 11760, 375, 255));
  Command1->setText("S");
  // The record counter keeps its designed right edge but reaches left to the end of the progress
  // bar, over the end of the status line: the designed 975 twips hold about ten characters, and
  // "#10000000 / 10000000" has twenty. The status line ends just before it.
  Text4 = new StatusLine(session_, client);
  Text4->setObjectName("Text4");
  Text4->setGeometry(TwipsRect(600, 11760, 6510, 285));
  MakeBareBox(Text4, kStatusText);
  Text4->SetRecordPart(
      [this] { return analysis_->StatusPart(ShownRecord(), session_.Live().has_session); });
  Text2 = Place<QLineEdit>(client, "Text2", TwipsRect(7200, 11760, 2175, 285));
  MakeBareBox(Text2, QColor());
  Text2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  HScroll1 = Place<QScrollBar>(client, "HScroll1", TwipsRect(9480, 11760, 1335, 375));
  HScroll1->setOrientation(Qt::Horizontal);
  HScroll1->setRange(1, 1);
  HScroll1->setValue(1);
  HScroll1->setPageStep(kScrollerPageStep);
  HScroll1->setFocusPolicy(Qt::StrongFocus);  // arrows, Page Up/Down, Home and End step records
  HScroll1->installEventFilter(this);         // Left and Right keys, see eventFilter
  HScroll1->setEnabled(false);
  connect(HScroll1, &QScrollBar::valueChanged, this, &Form1::OnScrollerChanged);
}

void Form1::BuildMenus() {
  MnuFile = menuBar()->addMenu("&File");
  MnuFile->setObjectName("MnuFile");
  MenuFileOpen = MnuFile->addAction("&Open");
  MenuFileOpen->setObjectName("MenuFileOpen");
  MenuFileOpen->setShortcut(QKeySequence::Open);
  MenuFileReload = MnuFile->addAction("&Reload");
  MenuFileReload->setObjectName("MenuFileReload");
  MenuFileReload->setShortcut(QKeySequence(Qt::Key_F5));
  MenuFileExit = MnuFile->addAction("E&xit");
  MenuFileExit->setObjectName("MenuFileExit");
  MenuFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  MnuSettings = menuBar()->addMenu("&TLM File");
  MnuSettings->setObjectName("MnuSettings");
  WriteCSVFile = MnuSettings->addAction("Write &CSV File");
  WriteCSVFile->setObjectName("WriteCSVFile");
  WriteTLMFile = MnuSettings->addAction("Write &TLM File");
  WriteTLMFile->setObjectName("WriteTLMFile");
  MnuWriteMagFile = MnuSettings->addAction("Write &Mag File");
  MnuWriteMagFile->setObjectName("MnuWriteMagFile");
  MnuInfo = menuBar()->addAction("&Info");
  MnuInfo->setObjectName("MnuInfo");
}

void Form1::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (centred_) return;
  centred_ = true;
  PlaceWindow();
}

bool Form1::eventFilter(QObject* watched, QEvent* e) {
  // QScrollBar inverts its controls so that Page Down goes forward, which also turns Left and
  // Right around on a horizontal bar; the record scroller steps forward with Right.
  if (watched == HScroll1 && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
      HScroll1->triggerAction(key == Qt::Key_Right ? QAbstractSlider::SliderSingleStepAdd
                                                   : QAbstractSlider::SliderSingleStepSub);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

void Form1::ExitProgram() {
  session_.StopAll();
  // The main window first, while the records table still shows: closing keeps the view's
  // choices, and a table closed before it would be remembered as closed.
  close();
  QApplication::closeAllWindows();
  QCoreApplication::exit(0);
}

void Form1::InitCaptions() {
  for (int i = 0; i < kValueCount; ++i) {
    panel_.Label1[i]->setText(ToQString(kCatalogue[i].caption));
    panel_.Label2[i]->setText(ToQString(kCatalogue[i].unit));
  }
}

void Form1::SetStatus(const QString& text) { Text4->SetMessage(text); }

std::int64_t Form1::ShownRecord() const { return HScroll1->value(); }

void Form1::ShowRecord(std::int64_t n) {
  if (n < 1 || n > pacer_.ShownCount()) return;
  const Values values = store_.AllValues(n);
  for (int i = 0; i < kValueCount; ++i) {
    panel_.Text1[i]->SetValueText(ToQString(DisplayText(i, values[i], decimal_point_)));
  }
  panel_.Text3->setText(ToQString(FormatUptime(values[kUptime])));
  // A text timestamp begins with the KISS command byte (a tab); the label shows the text alone.
  panel_.Label5->setText(ToQString(ShownTimestamp(store_.Timestamp(n))));
  ColourBoxes(n);
  if (analysis_->Views().HasLimits() || Text4->InRed())
    Text4->Show();  // the count of the record shown
}

QString PositionText(std::int64_t shown, std::int64_t count) {
  return QString("#%1 / %2").arg(count > 0 ? shown : 0).arg(count);
}

void ShowFitted(QLineEdit* box, const QString& text, const QFont& largest) {
  const int room = TextRoom(box);
  QFont font = largest;
  if (font.pointSizeF() > 0) {
    while (QFontMetrics(font).horizontalAdvance(text) > room &&
           font.pointSizeF() - kFitStep >= kSmallestFittedPointSize) {
      font.setPointSizeF(font.pointSizeF() - kFitStep);
    }
  }
  box->setFont(font);
  box->setText(text);
}

void Form1::UpdatePositionText() {
  ShowFitted(Text2, PositionText(HScroll1->value(), pacer_.ShownCount()), font());
}

void Form1::OnScrollerChanged(int value) {
  UpdatePositionText();
  ShowRecord(value);
}

void Form1::SelectValue(int i) {
  if (i < 0 || i >= kValueCount) return;
  mission_->ChartOnly(i);  // a plain choice leaves the comparison
  MarkSelected();
  DrawChart(i);
}

int Form1::SelectedValue() const { return mission_->Charted().front(); }

void Form1::MarkSelected() {
  const int i = SelectedValue();
  Frame1->setTitle(ChartCaption(i));
  {
    const QSignalBlocker block(panel_.options);
    panel_.Option1[i]->setChecked(true);  // the button group clears the one set before
  }
  if (highlighted_ >= 0) panel_.Text1[highlighted_]->SetBackground(Qt::white);
  panel_.Text1[i]->SetBackground(kHighlight);
  highlighted_ = i;
  ColourBoxes(ShownRecord());
}

void Form1::DrawChart(int v) {
  if (v < 0 || v >= kValueCount) return;
  // The overlay draws the plotted value with the compared ones: the chart is drawn once.
  mission_->Follow(session_.Published(), false);
  MSChart1->Plot(store_, mission_->Published(), v, ChartFormChosen(),
                 ToQString(kCatalogue[v].caption).trimmed(), ToQString(kCatalogue[v].unit),
                 /*draw=*/false);
  RedrawCharted();
}

ChartForm Form1::ChartFormChosen() const {
  return Check1->isChecked() ? ChartForm::kBars : ChartForm::kLine;
}

void Form1::OnEmptying() {
  ClearPanel();
  MSChart1->Clear();  // before the store empties: the chart reads row labels from it
}

void Form1::LeadWithValueAfterLoad() {
  if (!keep_charted_) mission_->ChartOnly(kValueAfterLoad);
}

void Form1::RefreshChart() {
  pacer_.ChartDrawn();
  const int v = SelectedValue();
  if (!MSChart1->Shows(store_, v) || MSChart1->Form() != ChartFormChosen()) {
    // Records already plotted never change: otherwise the chart reads only the new ones, a slice
    // at a time between events, so that the window never waits long.
    MSChart1->Begin(store_, v, ChartFormChosen(), ToQString(kCatalogue[v].caption).trimmed(),
                    ToQString(kCatalogue[v].unit));
  }
  // The overlay draws every charted value (and, on the time axis, the selected one too): it
  // follows the choice whenever the choice changed since it was set.
  if (MSChart1->SeriesValues() != mission_->Charted() ||
      MSChart1->TimeAxisShown() != TimeAxisShown()) {
    RedrawCharted();
  }
  MSChart1->SetMarker(ShownRecord(), /*replot_now=*/false);  // drawn with the records
  MSChart1->Extend(session_.Published());
}

void Form1::OnChartTimer() {
  mission_->Follow(session_.Published(), false);
  RefreshChart();
}

void Form1::Refresh(const ViewUpdate& update) {
  FollowScroller(update);
  mission_->Follow(update.count, update.fresh);  // before the chart reads the summaries
  FollowChart(update);
  FollowRecords(update);
  pacer_.ScheduleChart(update, MSChart1->RecordCount());
  OnScrollerChanged(HScroll1->value());
  progress_->NameFileRead();
}

void Form1::FollowScroller(const ViewUpdate& update) {
  // The scroller counts in int; a store beyond that shows its first INT_MAX records.
  const int last =
      static_cast<int>(std::min<std::int64_t>(update.count, std::numeric_limits<int>::max()));
  HScroll1->setEnabled(update.count > 0);
  // A live session's view follows the newest record while the user is on the last one.
  const bool follow_end = update.live && HScroll1->value() >= HScroll1->maximum();
  const QSignalBlocker block(HScroll1);
  HScroll1->setRange(1, std::max(1, last));
  if (follow_end) HScroll1->setValue(HScroll1->maximum());
  UpdatePositionText();
}

void Form1::FollowChart(const ViewUpdate& update) {
  if (update.whole) {
    SelectAfterLoad();
    return;
  }
  // A load's records are charted as they come; a live session's at most every kChartIntervalMs.
  if (!pacer_.ChartDrawsNow(update)) return;
  if (highlighted_ != SelectedValue()) MarkSelected();
  RefreshChart();
}

}  // namespace veskar1::window
