// The orbit on the chart: the shadow spans shaded on the time axis against the core's eclipse
// events, the pass marks against its predicted passes, their tool tips, their life (new elements,
// a new run, live records past them); and View ▸ Plot Against: its choices, disabled without
// elements, in step with View ▸ Time axis, the x axis's caption, the points against a value and
// against the orbit, and a click on a point showing its record.
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <memory>

#include "decoder/catalogue.h"
#include "orbit/eclipses.h"
#include "orbit/pass_prediction.h"
#include "tests/window/generated_records.h"
#include "tests/orbit/low_orbit.h"
#include "views/orbit_marks.h"
#include "window/chart_orbit.h"
#include "window/form1.h"
#include "window/record_scroller.h"
#include "window/trend_chart.h"

using veskar1::OrbitInputs;
using veskar1::window::ChartCaption;
using veskar1::window::ChartOrbit;
using veskar1::window::Form1;
using veskar1::window::PlotX;
using veskar1::window::TrendChart;

namespace {

constexpr int kWaitMs = 30000;
// 33 hours of generated records (a timestamp a minute, ten records each), from 1 May 2024.
constexpr std::int64_t kRecords = 20000;
constexpr int kVoltage = 16;
constexpr int kCurrent = 17;

// A sun-synchronous low orbit with its epoch on the records' first day.
OrbitInputs LowOrbit(bool located) {
  return veskar1::testing::LowOrbitInputs(veskar1::UnixTimeOf(2024, 5, 1, 12, 0, 0), located);
}

}  // namespace

class ChartOrbitTest : public QObject {
  Q_OBJECT

  QTemporaryDir home_;
  std::unique_ptr<Form1> form_;
  OrbitInputs inputs_ = LowOrbit(true);

  TrendChart& Chart() { return *form_->Chart().Chart(); }
  ChartOrbit& Orbit() { return form_->Chart().Orbit(); }
  QAction* Action(const char* name) { return form_->findChild<QAction*>(name); }

  void Append(std::int64_t count) {
    form_->Session().AppendRecords(
        [count](veskar1::RecordStore& store) { veskar1::testing::FillStore(store, count); });
    form_->Pacer().RefreshAfterLoad();
  }
  void SetElements(const OrbitInputs& inputs) {
    form_->Orbit().Set(std::make_shared<const OrbitInputs>(inputs));
  }
  // The marks on the time axis, waiting for them to be computed.
  const veskar1::OrbitMarks& WaitForMarks() {
    QSignalSpy ready(&Orbit(), &ChartOrbit::MarksReady);
    if (Orbit().Marks() == nullptr || Orbit().Computing()) ready.wait(kWaitMs);
    [&] { QVERIFY(Orbit().Marks() != nullptr); }();
    return *Orbit().Marks();
  }
  void WaitForColumn() {
    QSignalSpy ready(&Orbit(), &ChartOrbit::ColumnReady);
    while (!Orbit().ColumnComplete() && ready.wait(kWaitMs)) {
    }
    QVERIFY(Orbit().ColumnComplete());
  }
  // The pixel of (x, y) in the chart's axes.
  QPoint PixelOf(double x, double y) {
    return QPoint(static_cast<int>(std::lround(Chart().xAxis->coordToPixel(x))),
                  static_cast<int>(std::lround(Chart().yAxis->coordToPixel(y))));
  }

 private slots:
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", home_.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home_.filePath("data").toLocal8Bit());
  }
  void init() {
    form_ = std::make_unique<Form1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->Chart().LeadAfterLoad(false);
    Append(kRecords);
  }
  void cleanup() { form_.reset(); }

  // The shaded spans are the core's eclipses over the span computed, which holds every record's
  // time; the umbra is painted darker than the penumbra, and nothing outside them.
  void ShadingIsTheCoresEclipses() {
    SetElements(inputs_);
    form_->Chart().SetTimeAxis(true);
    const veskar1::OrbitMarks& marks = WaitForMarks();
    // The whole time axis shown (the records and the chart's margin) lies inside the marks.
    const QCPRange shown = Chart().VisibleRange();
    QVERIFY(marks.from <= shown.lower && marks.to >= shown.upper);
    const auto spans = veskar1::ShadowSpans(
        veskar1::EclipseEvents(inputs_.history, marks.from, marks.to), marks.from, marks.to);
    QVERIFY(spans.size() >= 20);
    QCOMPARE(marks.shadows.size(), spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      QCOMPARE(marks.shadows[i].from, spans[i].from);
      QCOMPARE(marks.shadows[i].to, spans[i].to);
      QCOMPARE(marks.shadows[i].umbra_from, spans[i].umbra_from);
    }
    // Zoomed to one eclipse with sun on both sides: the umbra's middle is darker than the
    // penumbra's, which is darker than the sunlight beside it, along the plot's top row.
    const veskar1::ShadowSpan& s = marks.shadows[marks.shadows.size() / 2];
    QVERIFY(s.HasUmbra());
    Chart().xAxis->setRange(s.from - 600, s.to + 600);
    const QImage image = Chart().toPixmap().toImage();
    const int row = Chart().axisRect()->rect().top() + 2;
    const auto grey = [&](double t) {
      return qGray(image.pixel(static_cast<int>(Chart().xAxis->coordToPixel(t)), row));
    };
    const int sun = grey(s.from - 300), umbra = grey(0.5 * (s.umbra_from + s.umbra_to));
    QVERIFY2(umbra < sun, qPrintable(QString("umbra %1, sun %2").arg(umbra).arg(sun)));
    if (s.umbra_from - s.from > 120) QVERIFY(grey(0.5 * (s.from + s.umbra_from)) > umbra);
    QCOMPARE(grey(s.to + 300), sun);
  }

  // The pass marks are the core's passes over the station; their tool tip and the shaded span's
  // say when, as the marks' texts do.
  void PassMarksAndToolTips() {
    SetElements(inputs_);
    form_->Chart().SetTimeAxis(true);
    const veskar1::OrbitMarks& marks = WaitForMarks();
    const auto passes = veskar1::PredictPasses(inputs_.history, inputs_.station.place, 5,
                                               marks.from, marks.to);
    QVERIFY(!passes.empty());
    QCOMPARE(marks.passes.size(), passes.size());
    for (std::size_t i = 0; i < passes.size(); ++i) {
      QCOMPARE(marks.passes[i].aos, passes[i].aos);
      QCOMPARE(marks.passes[i].los, passes[i].los);
    }
    // A pass inside the records' times, zoomed to.
    const auto pass = std::find_if(passes.begin(), passes.end(), [&](const auto& p) {
      return p.aos > Chart().VisibleRange().lower + 3600 && p.los < Chart().VisibleRange().upper;
    });
    QVERIFY(pass != passes.end());
    Chart().xAxis->setRange(pass->aos - 600, pass->los + 600);
    const QRect plot = Chart().axisRect()->rect();
    const int tca_x = static_cast<int>(Chart().xAxis->coordToPixel(pass->tca));
    const QString on_mark = Chart().ToolTipAt(QPoint(tca_x, plot.bottom() - 2));
    QVERIFY2(on_mark.startsWith(QString::fromStdString(veskar1::PassText(*pass))),
             qPrintable(on_mark));
    QVERIFY(on_mark.contains('#'));  // the record's lines follow
    // Above the marks' strip the pass is not told.
    QVERIFY(!Chart().ToolTipAt(QPoint(tca_x, plot.center().y())).contains("pass "));
    // In a shaded span: the eclipse, from umbra entry to exit.
    const veskar1::ShadowSpan& s = marks.shadows[marks.shadows.size() / 2];
    Chart().xAxis->setRange(s.from - 600, s.to + 600);
    const int mid = static_cast<int>(Chart().xAxis->coordToPixel(0.5 * (s.umbra_from + s.umbra_to)));
    const QString in_shadow = Chart().ToolTipAt(QPoint(mid, plot.center().y()));
    QVERIFY2(in_shadow.startsWith(QString::fromStdString(veskar1::ShadowText(s))),
             qPrintable(in_shadow));
    QVERIFY(in_shadow.startsWith("eclipse "));
    // In the sun beside it, only the record.
    const int sunny = static_cast<int>(Chart().xAxis->coordToPixel(s.to + 400));
    QVERIFY(Chart().ToolTipAt(QPoint(sunny, plot.center().y())).startsWith('#'));
    // On the record axis there are no marks.
    form_->Chart().SetTimeAxis(false);
    QVERIFY(!Orbit().Shown());
    QVERIFY(Chart().ToolTipAt(QPoint(mid, plot.center().y())).startsWith('#'));
  }

  // Marks follow the elements, drop with the run, and are computed again when live records run
  // past their span.
  void MarksFollowElementsRunsAndRecords() {
    form_->Chart().SetTimeAxis(true);
    QVERIFY(Orbit().Marks() == nullptr);  // no elements
    SetElements(inputs_);
    const double first_to = WaitForMarks().to;
    form_->Orbit().Set(nullptr);
    QVERIFY(Orbit().Marks() == nullptr);
    QVERIFY(Chart().ToolTipAt(Chart().axisRect()->rect().center()).startsWith('#'));
    SetElements(LowOrbit(false));  // no station place: shadows, no passes
    QVERIFY(WaitForMarks().passes.empty());
    QVERIFY(!WaitForMarks().shadows.empty());
    SetElements(inputs_);
    WaitForMarks();
    // Another 33 hours of records: past half the margin, so computed again over the longer span.
    Append(kRecords);
    const double second_to = WaitForMarks().to;
    QVERIFY2(second_to > first_to + 86400, qPrintable(QString::number(second_to - first_to)));
    // A new run lets go of them.
    form_->Session().StartNewRun();
    QVERIFY(Orbit().Marks() == nullptr);
  }

  // View ▸ Plot Against offers the axes, every value by caption and the orbit's quantities; those
  // wait for elements (and the elevation for the station's place), saying how to get them.
  void PlotAgainstChoices() {
    QMenu* menu = form_->findChild<QMenu*>("MnuViewPlotAgainst");
    QVERIFY(menu != nullptr);
    QVERIFY(form_->findChild<QMenu*>("MnuView")->actions().contains(menu->menuAction()));
    QCOMPARE(Action("PlotAgainstTime")->text(), QString("&Time"));
    QCOMPARE(Action("PlotAgainstRecord")->text(), QString("&Record number"));
    QMenu* values = form_->findChild<QMenu*>("PlotAgainstValues");
    QCOMPARE(values->actions().size(), veskar1::kValueCount);
    QCOMPARE(values->actions()[kCurrent]->text(),
             QString::fromStdString(std::string(veskar1::kCatalogue[kCurrent].caption)).trimmed());
    const char* orbit[] = {"PlotAgainstSunlit", "PlotAgainstElevation", "PlotAgainstLatitude"};
    for (const char* name : orbit) {
      QVERIFY2(!Action(name)->isEnabled(), name);
      QVERIFY(Action(name)->toolTip().contains("Load Elements"));
    }
    SetElements(LowOrbit(false));
    QVERIFY(Action("PlotAgainstSunlit")->isEnabled());
    QVERIFY(Action("PlotAgainstLatitude")->isEnabled());
    QVERIFY(!Action("PlotAgainstElevation")->isEnabled());
    QVERIFY(Action("PlotAgainstElevation")->toolTip().contains("station"));
    SetElements(inputs_);
    for (const char* name : orbit) QVERIFY2(Action(name)->isEnabled(), name);
    // Against the latitude, then the elements go: back to time.
    Action("PlotAgainstLatitude")->trigger();
    QCOMPARE(form_->Chart().Against(), PlotX::kLatitude);
    form_->Orbit().Set(nullptr);
    QCOMPARE(form_->Chart().Against(), PlotX::kTime);
    QVERIFY(Action("PlotAgainstTime")->isChecked());
  }

  // Time and Record number are View ▸ Time axis's two states, either way round; another quantity
  // is neither.
  void TimeAxisInStep() {
    QAction* time_axis = Action("MnuViewTimeAxis");
    Action("PlotAgainstTime")->trigger();
    QVERIFY(time_axis->isChecked());
    QVERIFY(Chart().TimeAxisShown());
    Action("PlotAgainstRecord")->trigger();
    QVERIFY(!time_axis->isChecked());
    QVERIFY(!Chart().TimeAxisShown() && !Chart().ScatterShown());
    time_axis->trigger();
    QVERIFY(Action("PlotAgainstTime")->isChecked());
    form_->findChild<QAction*>(QString("PlotAgainstValue%1").arg(kCurrent))->trigger();
    QVERIFY(!time_axis->isChecked());
    QVERIFY(Chart().ScatterShown() && !Chart().TimeAxisShown());
    QVERIFY(!Action("PlotAgainstTime")->isChecked() && !Action("PlotAgainstRecord")->isChecked());
    time_axis->trigger();  // back to time from the points
    QCOMPARE(form_->Chart().Against(), PlotX::kTime);
    QVERIFY(Chart().TimeAxisShown() && !Chart().ScatterShown());
    QVERIFY(Chart().ColourBar()->layout() == nullptr);  // the colour bar went with the points
  }

  // Against another value: every record is a point in the cell of its (x, y), each cell showing
  // its latest record; the x axis says what x is; a click on a point shows that record.
  void PointsAgainstAValue() {
    form_->Chart().SelectValue(kVoltage);
    form_->Chart().PlotAgainst(PlotX::kValue, kCurrent);
    QVERIFY(Chart().ScatterShown());
    QCOMPARE(Chart().xAxis->label(), ChartCaption(kCurrent));
    QVERIFY(Chart().yAxis->label().startsWith(
        QString::fromStdString(std::string(veskar1::kCatalogue[kVoltage].caption)).trimmed()));
    QVERIFY(Chart().ColourBar()->layout() != nullptr);
    const veskar1::ScatterGrid& grid = Chart().Grid();
    QCOMPARE(grid.points, kRecords);
    const veskar1::RecordStore& store = form_->Session().Records();
    std::int64_t shown = 0;
    for (std::size_t cell = 0; cell < grid.record.size(); ++cell) {
      if (grid.record[cell] == 0) continue;
      ++shown;
      const std::int64_t n = grid.record[cell];
      QCOMPARE(grid.CellAt(store.Value(n, kCurrent), store.Value(n, kVoltage)), cell);
    }
    // Every record's cell shows a record at least as late as it.
    for (std::int64_t n = 1; n <= kRecords; n += 97) {
      const auto cell = grid.CellAt(store.Value(n, kCurrent), store.Value(n, kVoltage));
      QVERIFY(cell.has_value());
      QVERIFY(grid.time_ms[*cell] >= *store.TimestampTime(n));
    }
    QVERIFY(shown > 100);
    // A click on the point of record n shows the record its cell holds, as late as n.
    const std::int64_t n = kRecords / 2;
    const QPoint at = PixelOf(store.Value(n, kCurrent), store.Value(n, kVoltage));
    const std::int64_t expected = Chart().RecordAt(at);
    QVERIFY(expected > 0);
    QCOMPARE(store.Value(expected, kCurrent) == store.Value(n, kCurrent) ||
                 std::abs(PixelOf(store.Value(expected, kCurrent), 0).x() - at.x()) <= 3,
             true);
    QTest::mouseClick(&Chart(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(form_->Scroller().Shown(), expected);
    QVERIFY(Chart().ToolTipAt(at).startsWith(QString("#%1").arg(expected)));
  }

  // Against the latitude: each record at the latitude of its time, as the orbit gives it.
  void PointsAgainstTheOrbit() {
    SetElements(inputs_);
    form_->Chart().SelectValue(kVoltage);
    form_->Chart().PlotAgainst(PlotX::kLatitude);
    WaitForColumn();
    QApplication::processEvents();
    QCOMPARE(Chart().xAxis->label(), QString::fromUtf8("latitude (\u00b0)"));
    const veskar1::ScatterGrid& grid = Chart().Grid();
    QCOMPARE(grid.points, kRecords);
    const veskar1::RecordStore& store = form_->Session().Records();
    veskar1::OrbitTracker tracker(inputs_);
    for (std::size_t cell = 0; cell < grid.record.size(); cell += 1) {
      const std::int64_t n = grid.record[cell];
      if (n == 0 || n % 7 != 0) continue;
      const auto point = tracker.At(static_cast<double>(*store.TimestampTime(n)) / 1000);
      QVERIFY(point.has_value());
      // float in the column: the cell of the latitude rounded so.
      QCOMPARE(grid.CellAt(static_cast<float>(point->sub_point.latitude_deg),
                           store.Value(n, kVoltage)),
               cell);
    }
    QVERIFY(form_->Chart().StatisticsText().startsWith(QString("%1 records in view").arg(kRecords)));
  }
};

QTEST_MAIN(ChartOrbitTest)
#include "chart_orbit_test.moc"
