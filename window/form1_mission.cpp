// The main window for a whole mission: a client that grows with the window and scrolls on a small
// screen, the window's remembered place, stepping through records from the keyboard anywhere in
// the window, "Go to", the records table, the time axis and several values on the chart with
// their statistics.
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
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QTextEdit>
#include <cmath>

#include "decoder/catalogue.h"
#include "views/mission_views.h"
#include "window/form1.h"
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

QString StatisticNumber(double v, const std::string& decimal_point) {
  QString text = QString::number(v, 'g', 6);
  if (decimal_point != ".") text.replace('.', ToQString(decimal_point));
  return text;
}

}  // namespace

QWidget* Form1::BuildElasticClient(QSize designed) {
  client_ = new ElasticClient(designed);
  client_->setObjectName("Client");
  setCentralWidget(ScrollingHolder(client_));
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
  client_->Anchor(Frame1, kWidens | kHeightens);
  client_->Anchor(MSChart1, kWidens | kHeightens);
  client_->Anchor(Check1, kMovesRight | kMovesDown);
  client_->Anchor(ChartStatistics, kWidens | kMovesDown);
  client_->Anchor(Command1, kMovesDown);
  client_->Anchor(Text4, kWidens | kMovesDown);
  client_->Anchor(Text2, kMovesRight | kMovesDown);
  client_->Anchor(HScroll1, kMovesRight | kMovesDown);
  client_->Anchor(LoadProgressBar, kMovesRight | kMovesDown);
  client_->Anchor(LoadCancel, kMovesRight | kMovesDown);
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
  const QByteArray saved = PlaceSettings().value("geometry").toByteArray();
  if (!saved.isEmpty() && restoreGeometry(saved)) return;
  const QScreen* screen = this->screen();
  if (screen == nullptr) return;
  // Qt moves a top-level window by its frame, as far as it knows the frame yet.
  const QMargins known(
      geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
      frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  const QMargins frame = known.isNull() ? QMargins(kFrameAllowance, kTitleBarAllowance,
                                                   kFrameAllowance, kFrameAllowance)
                                        : known;
  const QSize wanted = client_->Designed() + QSize(0, menuBar()->sizeHint().height());
  const QRect place = PlaceInside(screen->availableGeometry(), wanted, frame);
  resize(place.size());
  move(place.topLeft() - QPoint(known.left(), known.top()));
}

void Form1::SavePlace() {
  if (!place_on_screen_ || !centred_) return;
  PlaceSettings().setValue("geometry", saveGeometry());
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
    table_->Follow(std::max<std::int64_t>(shown_count_, 0), true);
    table_->addAction(MnuViewGoTo);
    connect(table_, &RecordsTable::RecordChosen, this, &Form1::MoveToRecord);
    table_->Model()->SetBackground(
        [this](std::int64_t n, int value_index) { return CellBackground(n, value_index); });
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

void Form1::FollowRecords(std::int64_t count, bool fresh) {
  // The time axis and compared values are drawn with the chart's new records (Extend), which
  // keeps the user's zoom; Refresh brought the summaries up to date before.
  FollowAnalysis(count, fresh);
  if (table_ != nullptr) {
    table_->Follow(count, fresh);
    table_->ShowRecord(ShownRecord());  // live, the panel moves on to the newest record
  }
  UpdateStatistics();
}

void Form1::RedrawCharted() {
  mission_->Follow(false);
  std::vector<TrendChart::Series> series;
  for (int v : mission_->Charted()) {
    series.push_back({&mission_->Blocks(v), ToQString(kCatalogue[v].caption).trimmed(),
                      ToQString(kCatalogue[v].unit)});
  }
  MSChart1->SetOverlay(TimeAxisShown() ? &mission_->Axis() : nullptr, std::move(series));
  MSChart1->SetLimitLines(LimitLines());
  MSChart1->SetMarker(ShownRecord());
}

QString Form1::StatisticsText() const {
  if (store_.RecordCount() == 0 || mission_->Times().Count() == 0) return {};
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
  return parts.join("   ");
}

void Form1::UpdateStatistics() {
  if (ChartStatistics == nullptr) return;
  const QString text = StatisticsText();
  const QString shown =
      ChartStatistics->fontMetrics().elidedText(text, Qt::ElideRight, ChartStatistics->width());
  ChartStatistics->setText(shown);
  ChartStatistics->setToolTip(shown == text ? QString() : text);
}

}  // namespace veskar1::window
