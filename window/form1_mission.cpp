// The main window for a whole mission: a client that grows with the window and arranges itself to
// fit a short screen (scrolling only on one too small for that), the window's remembered place,
// stepping through records from the keyboard anywhere in the window, "Go to", the records table,
// the time axis and several values on the chart with their statistics.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSaveFile>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <utility>
#include <cmath>

#include "decoder/catalogue.h"
#include "views/mission_views.h"
#include "window/form1.h"
#include "window/panel_layout.h"
#include "window/qt_convert.h"
#include "window/records_table.h"
#include "window/screen_place.h"
#include "window/trend_chart.h"
#include "window/twips.h"

namespace veskar1::window {

namespace {

// Under the chart, between its bottom and the group's border, left of "B".
constexpr int kStatisticsLeft = 120, kStatisticsTop = 4455, kStatisticsWidth = 9900,
              kStatisticsHeight = 225;
// Before a window manager has framed the window, its title bar is not known: this much is kept
// free above the window on a screen too small for it.
constexpr int kTitleBarAllowance = 32;
constexpr int kFrameAllowance = 8;
// A chart smaller than this no longer reads at a glance: the client arranges itself to keep it.
constexpr QSize kSmallestChart(500, 250);
// Names a file to which the window writes its layout (LayoutReport) whenever it changes, for
// checking the window on a real screen under a window manager.
constexpr char kLayoutReportVariable[] = "VESKAR1_LAYOUT_REPORT";

const char* ArrangementName(Arrangement arrangement) {
  switch (arrangement) {
    case Arrangement::kDesigned:
      return "designed";
    case Arrangement::kChartBeside:
      return "beside";
    case Arrangement::kPanelWide:
      return "wide";
  }
  return "";
}

// Where the window's size and place are kept: the per-user settings of this program (not the
// settings file the program reads).
QSettings PlaceSettings() {
  return QSettings(QSettings::UserScope, QCoreApplication::applicationName(), "window");
}

bool IsTextField(const QWidget* w) {
  if (w == nullptr) return false;
  if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
  return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

std::optional<StepKey> StepKeyOf(const QKeyEvent* key) {
  if (key->modifiers() & ~Qt::KeypadModifier) return std::nullopt;
  switch (key->key()) {
    case Qt::Key_Left:
      return StepKey::kLeft;
    case Qt::Key_Right:
      return StepKey::kRight;
    case Qt::Key_PageUp:
      return StepKey::kPageUp;
    case Qt::Key_PageDown:
      return StepKey::kPageDown;
    case Qt::Key_Home:
      return StepKey::kHome;
    case Qt::Key_End:
      return StepKey::kEnd;
    default:
      return std::nullopt;
  }
}

// Takes the stepping keys of every widget of the main window before the widget does, unless a
// text field has the keyboard.
class RecordKeys : public QObject {
 public:
  explicit RecordKeys(Form1* form) : QObject(form), form_(form) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    if (static_cast<QWidget*>(watched)->window() != form_) return false;
    if (IsTextField(QApplication::focusWidget())) return false;
    const std::optional<StepKey> key = StepKeyOf(static_cast<QKeyEvent*>(e));
    if (!key) return false;
    form_->StepRecord(*key);
    return true;
  }

 private:
  Form1* form_;
};

// The frame the window manager put around window, as far as Qt knows it yet (none before the
// window is framed).
QMargins FrameMargins(const QWidget* window) {
  const QRect inner = window->geometry(), outer = window->frameGeometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                  outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

// Calls done once, when window is first exposed: by then the window manager has framed it.
class FirstExpose : public QObject {
 public:
  FirstExpose(QWindow* window, std::function<void()> done)
      : QObject(window), done_(std::move(done)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && done_) {
      watched->removeEventFilter(this);
      std::exchange(done_, nullptr)();
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> done_;
};

// Gives window, framed and in its normal state, all of its screen's available area.
void FillAvailableArea(QWidget* window) {
  const QScreen* screen = window->screen();
  const QMargins frame = FrameMargins(window);
  if (screen == nullptr || frame.isNull() || window->windowState() != Qt::WindowNoState) return;
  const QRect available = screen->availableGeometry();
  window->setGeometry(PlaceInside(available, available.size().shrunkBy(frame), frame));
}

QString StatisticNumber(double v, const std::string& decimal_point) {
  QString text = QString::number(v, 'g', 6);
  if (decimal_point != ".") text.replace('.', ToQString(decimal_point));
  return text;
}

// Values' statistics are parted by three blanks, and a value's minimum, maximum and mean by two.
const char kStatisticsPartGap[] = "   ";
const char kStatisticsMore[] = " \u2026";

// The statistics as one line of at most `width` pixels: the longest beginning that ends before a
// gap, then an ellipsis, so that a number is never cut (the whole text is the tool tip).
QString StatisticsLine(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const QString more = QString::fromUtf8(kStatisticsMore);
  static const QRegularExpression gap(" {2,}");
  QString line;
  for (auto gaps = gap.globalMatch(text); gaps.hasNext();) {
    const QString before = text.left(gaps.next().capturedStart());
    if (metrics.horizontalAdvance(before + more) > width) break;
    line = before + more;
  }
  return line.isEmpty() ? metrics.elidedText(text, Qt::ElideRight, width) : line;
}

}  // namespace

QWidget* Form1::BuildElasticClient(QSize designed) {
  client_ = new ElasticClient(designed);
  client_->setObjectName("Client");
  setCentralWidget(new ClientScroller(client_));
  if (const QString report = qEnvironmentVariable(kLayoutReportVariable); !report.isEmpty()) {
    client_->SetLaidOut([this, report] {
      // After the window's other parts (menu bar, scroll bars) have taken their new places.
      QTimer::singleShot(0, this, [this, report] { WriteLayoutReport(report); });
    });
  }
  mission_ = std::make_unique<MissionViews>(store_);
  return client_;
}

void Form1::AnchorControls() {
  ChartStatistics = new QLabel(Frame1);
  ChartStatistics->setObjectName("ChartStatistics");
  ChartStatistics->setGeometry(
      TwipsRect(kStatisticsLeft, kStatisticsTop, kStatisticsWidth, kStatisticsHeight));
  ChartStatistics->setFont(panel_.Label1[0]->font());
  client_->Anchor(Line1, kWidens);
  for (std::size_t g = 0; g < kGroupPlaces.size(); ++g) {
    client_->AddPanelGroup(panel_.groups[g],
                           TwipsRect(kWideGroupPlaces[g].left, kWideGroupPlaces[g].top,
                                     kGroupPlaces[g].width, kGroupPlaces[g].height));
  }
  client_->SetChart(Frame1, MSChart1, kSmallestChart);
  client_->AnchorInChart(MSChart1, kWidens | kHeightens);
  client_->AnchorInChart(Check1, kMovesRight | kMovesDown);
  client_->AnchorInChart(ChartStatistics, kWidens | kMovesDown);
  client_->Anchor(Command1, kMovesDown);
  client_->Anchor(Text4, kWidens | kMovesDown);
  client_->Anchor(Text2, kMovesRight | kMovesDown);
  client_->Anchor(HScroll1, kMovesRight | kMovesDown);
  client_->Anchor(progress_->Bar(), kMovesRight | kMovesDown);
  client_->Anchor(progress_->CancelButton(), kMovesRight | kMovesDown);
  Check1->setToolTip("bars / line");
  Command1->setToolTip("save a picture of the window");
  new RecordKeys(this);
  ConnectPanelClicks();
  connect(HScroll1, &QScrollBar::valueChanged, this, [this](int n) {
    MSChart1->SetMarker(n);
    if (table_ != nullptr) table_->ShowRecord(n);
  });
  connect(MSChart1, &TrendChart::RangeDrawn, this, &Form1::UpdateStatistics);
  // The chart reads the summaries the mission views keep, not a column of its own.
  MSChart1->SetBlocksSource([this](int i) -> const ValueBlocks& { return mission_->Blocks(i); });
}

void Form1::ConnectPanelClicks() {
  auto* clicks = new PanelClicks(panel_, this);
  connect(clicks, &PanelClicks::Clicked, this, [this](int i, bool with_ctrl) {
    if (with_ctrl) {
      CompareValue(i);
    } else if (i != SelectedValue() || ChartedValues().size() > 1) {
      SelectValue(i);
    }
  });
}

void Form1::BuildViewMenu() {
  MnuView = menuBar()->addMenu("&View");
  MnuView->setObjectName("MnuView");
  MnuViewTable = MnuView->addAction("Records &table");
  MnuViewTable->setObjectName("MnuViewTable");
  MnuViewTable->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  MnuViewTimeAxis = MnuView->addAction("Time &axis");
  MnuViewTimeAxis->setObjectName("MnuViewTimeAxis");
  MnuViewTimeAxis->setCheckable(true);
  MnuViewGoTo = MnuView->addAction("&Go to...");
  MnuViewGoTo->setObjectName("MnuViewGoTo");
  MnuViewGoTo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  connect(MnuViewTable, &QAction::triggered, this, &Form1::ShowRecordsTable);
  connect(MnuViewTimeAxis, &QAction::toggled, this, &Form1::SetTimeAxis);
  connect(MnuViewGoTo, &QAction::triggered, this, &Form1::AskGoTo);
  resize(client_->Designed() + QSize(0, menuBar()->sizeHint().height()));
}

void Form1::PlaceWindow() {
  if (!place_on_screen_) {
    CentreOnScreen(this);
    return;
  }
  const QSize menu_bar(0, menuBar()->sizeHint().height());
  const QByteArray saved = PlaceSettings().value("geometry").toByteArray();
  const bool restored = !saved.isEmpty() && restoreGeometry(saved);
  const QScreen* screen = this->screen();
  if (screen == nullptr) return;
  // Qt moves a top-level window by its frame, as far as it knows the frame yet.
  const QMargins known = FrameMargins(this);
  const QMargins frame = known.isNull() ? QMargins(kFrameAllowance, kTitleBarAllowance,
                                                   kFrameAllowance, kFrameAllowance)
                                        : known;
  const QSize room = screen->availableGeometry().size().shrunkBy(frame);
  // A remembered size stays unless the client would scroll in it where it need not (a size kept
  // before the client could arrange itself to fit).
  if (restored && (isMaximized() || isFullScreen() || client_->Plan(size() - menu_bar).fits ||
                   !client_->Plan(room - menu_bar).fits)) {
    return;
  }
  const QSize wanted = OpeningSize(client_->Designed() + menu_bar, room);
  const QRect place = PlaceInside(screen->availableGeometry(), wanted, frame);
  resize(place.size());
  move(place.topLeft() - QPoint(known.left(), known.top()));
  if (known.isNull() && wanted == room) {
    // All the room, less a guessed frame: once the window manager has framed the window, the
    // room less the real frame, so that a frame thinner than guessed leaves no room unused.
    if (QWindow* handle = windowHandle()) {
      new FirstExpose(handle, [this] { FillAvailableArea(this); });
    }
  }
}

void Form1::SavePlace() {
  if (!place_on_screen_ || !centred_) return;
  PlaceSettings().setValue("geometry", saveGeometry());
}

void Form1::WriteLayoutReport(const QString& path) const {
  static const QStringList kReported = [] {
    QStringList names;
    for (const GroupPlace& place : kGroupPlaces) names << GroupObjectName(place.group);
    names << "Frame1" << "MSChart1" << "ChartStatistics" << "Check1" << "Command1" << "Text4"
          << "Text2" << "HScroll1";
    return names;
  }();
  QSaveFile file(path);  // whole or not at all: the reader may look at any moment
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(QString("arrangement %1\n").arg(ArrangementName(client_->Current())).toUtf8());
  file.write(LayoutReport(this, kReported).toUtf8());
  file.commit();
}

void Form1::MoveToRecord(std::int64_t n) {
  if (HScroll1->maximum() < 1 || !HScroll1->isEnabled()) return;
  HScroll1->setValue(static_cast<int>(std::clamp<std::int64_t>(n, 1, HScroll1->maximum())));
}

void Form1::StepRecord(StepKey key) {
  if (!HScroll1->isEnabled()) return;
  const std::int64_t n =
      SteppedRecord(ShownRecord(), HScroll1->maximum(), key, HScroll1->pageStep());
  if (n > 0) MoveToRecord(n);
}

bool Form1::GoToText(const QString& text) {
  const GoToResult to = GoTo(text.toStdString(), mission_->Times());
  if (to.record == 0) {
    SetStatus(ToQString(to.error));
    return false;
  }
  if (to.record > HScroll1->maximum() || !HScroll1->isEnabled()) {
    SetStatus(QString("record %1 is not shown yet").arg(to.record));
    return false;
  }
  MoveToRecord(to.record);
  return true;
}

void Form1::AskGoTo() {
  auto* ask = new QInputDialog(this);
  ask->setObjectName("GoToDialog");
  ask->setWindowTitle("Go to");
  ask->setLabelText("Record number, or UTC time (2013-12-01 09:41:15):");
  ask->setAttribute(Qt::WA_DeleteOnClose);
  connect(ask, &QInputDialog::textValueSelected, this,
          [this](const QString& text) { GoToText(text); });
  ask->open();  // not exec: no nested event loop
}

void Form1::ShowRecordsTable() {
  if (table_ == nullptr) {
    table_ = new RecordsTable(store_, decimal_point_, this);
    table_->Follow(pacer_.ShownCount(), true);
    table_->addAction(MnuViewGoTo);
    connect(table_, &RecordsTable::RecordChosen, this, &Form1::MoveToRecord);
    table_->Model()->SetBackground([this](std::int64_t n, int value_index) {
      return analysis_->CellBackground(n, value_index);
    });
  }
  table_->show();
  table_->raise();
  table_->activateWindow();
  table_->ShowRecord(ShownRecord());
}

void Form1::SetTimeAxis(bool on) {
  if (MnuViewTimeAxis->isChecked() != on) {
    MnuViewTimeAxis->setChecked(on);  // toggled comes back here
    return;
  }
  RedrawCharted();
}

bool Form1::TimeAxisShown() const { return MnuViewTimeAxis->isChecked(); }

void Form1::CompareValue(int i) {
  if (i < 0 || i >= kValueCount) return;
  const int selected = SelectedValue();
  if (!mission_->Toggle(i)) {
    if (static_cast<int>(mission_->Charted().size()) >= kMaxCharted) {
      SetStatus(QString("at most %1 values share the chart").arg(kMaxCharted));
    }
    return;
  }
  const int first = SelectedValue();
  if (first != selected) {
    MarkSelected();  // the selected value was taken off: the next one leads
    DrawChart(first);
  } else {
    RedrawCharted();
  }
}

const std::vector<int>& Form1::ChartedValues() const { return mission_->Charted(); }

void Form1::FollowRecords(const ViewUpdate& update) {
  // The time axis and compared values are drawn with the chart's new records (Extend), which
  // keeps the user's zoom; Refresh brought the summaries up to date before.
  analysis_->Follow(update);
  if (table_ != nullptr) {
    table_->Follow(update.count, update.fresh);
    table_->ShowRecord(ShownRecord());  // live, the panel moves on to the newest record
  }
  UpdateStatistics();
}

void Form1::RedrawCharted() {
  mission_->Follow(session_.Published(), false);
  std::vector<TrendChart::Series> series;
  for (int v : mission_->Charted()) {
    series.push_back({&mission_->Blocks(v), ToQString(kCatalogue[v].caption).trimmed(),
                      ToQString(kCatalogue[v].unit)});
  }
  MSChart1->SetOverlay(TimeAxisShown() ? &mission_->Axis() : nullptr, std::move(series));
  MSChart1->SetLimitLines(analysis_->LimitLines(mission_->Charted()));
  MSChart1->SetMarker(ShownRecord());
}

QString Form1::StatisticsText() const {
  if (mission_->Published() == 0 || mission_->Times().Count() == 0) return {};
  const QCPRange range = MSChart1->VisibleRange();
  const bool time = TimeAxisShown();
  QStringList parts;
  if (time && mission_->Times().UntimedCount() > 0) {
    parts << QString("%1 records without a usable time left out")
                 .arg(mission_->Times().UntimedCount());
  }
  const std::int64_t count = mission_->Times().Count();
  const std::vector<int>& charted = ChartedValues();
  // On the time axis the walk that drew the chart gave the statistics too, unless the chart
  // shows other values or records than these; then one walk gives them for every value.
  std::vector<ValueStats> by_time;
  if (time) {
    const std::vector<ValueStats>* drawn = MSChart1->DrawnStats(range.lower, range.upper, count);
    if (drawn != nullptr && MSChart1->SeriesValues() == charted) {
      by_time = *drawn;
    } else {
      std::vector<const ValueBlocks*> blocks;
      for (int v : charted) blocks.push_back(&mission_->Blocks(v));
      by_time = StatsByTime(blocks, mission_->Axis(), range.lower, range.upper);
    }
  }
  for (std::size_t k = 0; k < charted.size(); ++k) {
    const int v = charted[k];
    const ValueStats stats =
        time ? by_time[k]
             : StatsByRecord(mission_->Blocks(v),
                             std::max<std::int64_t>(1, std::llround(std::ceil(range.lower))),
                             std::min<std::int64_t>(count, std::llround(std::floor(range.upper))));
    const QString name = ToQString(kCatalogue[v].caption).trimmed();
    if (stats.count == 0) {
      parts << name + ": no records";
      continue;
    }
    parts << QString("%1: min %2  max %3  mean %4")
                 .arg(name, StatisticNumber(stats.min, decimal_point_),
                      StatisticNumber(stats.max, decimal_point_),
                      StatisticNumber(stats.mean, decimal_point_));
  }
  return parts.join(kStatisticsPartGap);
}

void Form1::UpdateStatistics() {
  if (ChartStatistics == nullptr) return;
  const QString text = StatisticsText();
  const QString shown =
      StatisticsLine(text, ChartStatistics->fontMetrics(), ChartStatistics->width());
  ChartStatistics->setText(shown);
  // The whole text, a value a line.
  QString whole = text;
  whole.replace(QString(kStatisticsPartGap), QString("\n"));
  ChartStatistics->setToolTip(shown == text ? QString() : whole);
}

}  // namespace veskar1::window
