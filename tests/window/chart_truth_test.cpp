// The chart draws exactly the values its title, legend and statistics name: after Open, Reload, a
// drop, Connect, Follow, Disconnect and changes of the selection, on the record axis and the time
// axis, alone and with compared values. The plotted series are read back from the chart's graphs
// and compared with the store's records.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QGroupBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "decoder/catalogue.h"
#include "scripted_dialogs.h"
#include "tools/kiss_log_writer.h"
#include "tools/loopback_listener.h"
#include "window/form1.h"
#include "window/qt_convert.h"
#include "window/trend_chart.h"

using veskar1::window::ChartCaption;
using veskar1::window::Form1;
using veskar1::window::TrendChart;

namespace {

constexpr int kWaitMs = 10000;
constexpr int kRecords = 30;  // fewer than the chart's pixel columns: one point per record
// Values whose columns never share a number in the generated logs, so a series drawn for the
// wrong value cannot pass for the right one.
constexpr int kVoltage = 16;
constexpr int kCurrent = 17;
constexpr int kTemperature = 28;

// One plotted series as read from a graph: x (record number or time) and y of each point.
struct Plotted {
  std::vector<double> x, y;
};

// Plottables the chart shows: the bars or line of the selected value on the record axis, the
// curves, and the bands of dense series.
int VisiblePlottables(TrendChart& chart) {
  int visible = 0;
  for (int k = 0; k < chart.plottableCount(); ++k) visible += chart.plottable(k)->visible();
  return visible;
}

// The series the chart shows, in its order: on the record axis the bars or line of the selected
// value, then the curves of compared values; on the time axis the curves.
std::vector<Plotted> PlottedSeries(TrendChart& chart) {
  std::vector<Plotted> all;
  for (int k = 0; k < chart.SeriesCount(); ++k) {
    QCPAbstractPlottable* p = chart.SeriesPlottable(k);
    if (!p->visible()) continue;
    Plotted s;
    if (auto* bars = qobject_cast<QCPBars*>(p)) {
      for (const QCPBarsData& d : *bars->data()) s.x.push_back(d.key), s.y.push_back(d.value);
    } else if (auto* graph = qobject_cast<QCPGraph*>(p)) {
      for (const QCPGraphData& d : *graph->data()) s.x.push_back(d.key), s.y.push_back(d.value);
    } else if (auto* curve = qobject_cast<QCPCurve*>(p)) {
      for (const QCPCurveData& d : *curve->data()) {
        if (std::isnan(d.value)) continue;  // a break between passes
        s.x.push_back(d.key);
        s.y.push_back(d.value);
      }
    }
    all.push_back(std::move(s));
  }
  return all;
}

int ValueCaptioned(const QString& name) {
  for (int i = 0; i < veskar1::kValueCount; ++i) {
    if (veskar1::window::ToQString(veskar1::kCatalogue[i].caption).trimmed() == name) return i;
  }
  return -1;
}

// The values the statistics line names, in order.
std::vector<int> ValuesInStatistics(const QString& text) {
  std::vector<int> values;
  for (const QString& part : text.split("   ", Qt::SkipEmptyParts)) {
    const qsizetype colon = part.lastIndexOf(": ");
    if (colon > 0) values.push_back(ValueCaptioned(part.left(colon)));
  }
  return values;
}

// A TNC stand-in on 127.0.0.1 that serves one connection.
class TestTnc {
 public:
  TestTnc() { listen_fd_ = veskar1::tools::ListenOnLoopback(1, port_); }
  ~TestTnc() {
    if (fd_ >= 0) close(fd_);
    if (listen_fd_ >= 0) close(listen_fd_);
  }
  veskar1::window::TncChoice Choice() const {
    veskar1::window::TncChoice c;
    c.address = QString("127.0.0.1:%1").arg(port_);
    return c;
  }
  bool Accept() {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) return false;
    fd_ = accept(listen_fd_, nullptr, nullptr);
    return fd_ >= 0;
  }
  bool Send(const veskar1::tools::ByteVector& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

 private:
  int listen_fd_ = -1;
  int fd_ = -1;
  int port_ = 0;
};

// KISS frames of count telemetry frames whose values follow seed, as a TNC sends them.
veskar1::tools::ByteVector TelemetryFrames(int count, int seed) {
  veskar1::tools::ByteVector all;
  for (int n = 1; n <= count; ++n) {
    veskar1::Values v{};
    v[kVoltage] = 7000 + 10 * n + seed;
    v[kCurrent] = 300 + 3 * n + seed;
    v[kTemperature] = 20 + 0.25 * n;
    v[5] = (n * seed) % 7;
    veskar1::tools::AppendKissFrame(all, veskar1::tools::EncodeTelemetryPayload(v));
  }
  return all;
}

}  // namespace

// A failed comparison in the helper ends the test there, not only the helper.
#define VERIFY_CHART(after)                  \
  do {                                       \
    VerifyChartDrawsWhatItNames(after);      \
    if (QTest::currentTestFailed()) return;  \
  } while (false)

class ChartTruthTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  QTemporaryDir dir_;
  std::unique_ptr<Form1> form_;
  ScriptedDialogs* dialogs_ = nullptr;

  TrendChart* Chart() const { return form_->findChild<TrendChart*>("MSChart1"); }
  QString Log(const QString& name, std::uint64_t seed) {
    const QString path = dir_.filePath(name);
    veskar1::tools::GeneratorOptions options;
    options.frames = kRecords;
    options.timestamp_every = 1;
    options.seed = seed;
    if (!veskar1::tools::WriteGeneratedLog(veskar1::window::ToPath(path), options).ok()) {
      qFatal("cannot write %s", qPrintable(path));
    }
    return path;
  }
  void Trigger(const char* action) { form_->findChild<QAction*>(action)->trigger(); }
  bool Open(const QString& path) {
    dialogs_->answers.push_back(QStringList{path});
    Trigger("MenuFileOpen");
    return WaitForLoad(*form_);
  }
  bool Reload() {
    Trigger("MenuFileReload");
    return WaitForLoad(*form_);
  }
  bool Drop(const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = form_->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &drop);
    return WaitForLoad(*form_);
  }
  // The user's choice of view, made again before each action the row drives.
  void Choose(bool time_axis, bool compared) {
    form_->Chart().SelectValue(kVoltage);
    if (compared) {
      form_->Chart().CompareValue(kCurrent);
      form_->Chart().CompareValue(kTemperature);
    }
    form_->Chart().SetTimeAxis(time_axis);
  }

  // Every series drawn is the named value's column of the store; the title, the legend and the
  // statistics name the same values in the same order.
  void VerifyChartDrawsWhatItNames(const char* after) {
    const veskar1::RecordStore& store = form_->Session().Records();
    TrendChart* chart = Chart();
    const QString title = form_->findChild<QGroupBox*>("Frame1")->title();
    const std::vector<int> named = ValuesInStatistics(form_->Chart().StatisticsText());
    QVERIFY2(!named.empty(), after);
    if (named.size() == 1) {
      QVERIFY2(title == ChartCaption(named.front()), qPrintable(QString(after) + ": " + title));
    } else {
      // The title names every value, in the legend's order.
      std::vector<int> titled;
      for (const QString& caption : title.split(", ")) titled.push_back(ValueCaptioned(caption));
      QVERIFY2(titled == named, qPrintable(QString(after) + ": " + title));
    }
    if (named.size() > 1) {
      QCOMPARE(chart->legend->itemCount(), static_cast<int>(named.size()));
      for (std::size_t k = 0; k < named.size(); ++k) {
        auto* item = qobject_cast<QCPPlottableLegendItem*>(chart->legend->item(static_cast<int>(k)));
        QVERIFY2(item != nullptr, after);
        QCOMPARE(ValueCaptioned(item->plottable()->name()), named[k]);
      }
    }
    const std::vector<Plotted> plotted = PlottedSeries(*chart);
    int bands = 0;
    for (int k = 0; k < chart->SeriesCount(); ++k) bands += 2 * chart->BandShown(k);
    QVERIFY2(VisiblePlottables(*chart) == static_cast<int>(plotted.size()) + bands, after);
    QVERIFY2(plotted.size() == named.size(),
             qPrintable(QString("%1: %2 series drawn, %3 named")
                            .arg(after)
                            .arg(plotted.size())
                            .arg(named.size())));
    const std::int64_t count = store.RecordCount();
    for (std::size_t k = 0; k < named.size(); ++k) {
      const int v = named[k];
      const Plotted& s = plotted[k];
      QVERIFY2(!s.y.empty(), after);
      if (!form_->Chart().TimeAxisShown()) {
        // One point per record at its number.
        QVERIFY2(static_cast<std::int64_t>(s.x.size()) == count, after);
        for (std::size_t i = 0; i < s.x.size(); ++i) {
          const auto n = static_cast<std::int64_t>(std::llround(s.x[i]));
          QVERIFY2(n >= 1 && n <= count, after);
          QVERIFY2(s.y[i] == store.Value(n, v),
                   qPrintable(QString("%1: value %2 of record %3 drawn as %4, the store has %5")
                                  .arg(after)
                                  .arg(v)
                                  .arg(n)
                                  .arg(s.y[i])
                                  .arg(store.Value(n, v))));
        }
      } else {
        // On the time axis each point is one of the column's values, and the extremes are drawn.
        std::set<double> column;
        for (std::int64_t n = 1; n <= count; ++n) column.insert(store.Value(n, v));
        for (double y : s.y) {
          QVERIFY2(column.count(y) == 1,
                   qPrintable(QString("%1: %2 drawn for value %3, which never has it")
                                  .arg(after)
                                  .arg(y)
                                  .arg(v)));
        }
        QCOMPARE(*std::min_element(s.y.begin(), s.y.end()), *column.begin());
        QCOMPARE(*std::max_element(s.y.begin(), s.y.end()), *column.rbegin());
      }
    }
  }

 private slots:
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", home_.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home_.filePath("data").toLocal8Bit());
  }
  void init() {
    veskar1::window::WindowOptions options;
    options.settings.log_path = dir_.filePath("logs").toStdString();
    std::filesystem::create_directories(options.settings.log_path);
    form_ = std::make_unique<Form1>(options);
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs_ = scripted.get();
    form_->SetDialogs(std::move(scripted));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void EveryActionDrawsTheNamedValues_data() {
    QTest::addColumn<bool>("time_axis");
    QTest::addColumn<bool>("compared");
    QTest::newRow("record axis, one value") << false << false;
    QTest::newRow("record axis, compared values") << false << true;
    QTest::newRow("time axis, one value") << true << false;
    QTest::newRow("time axis, compared values") << true << true;
  }
  void EveryActionDrawsTheNamedValues() {
    QFETCH(bool, time_axis);
    QFETCH(bool, compared);
    const QString a = Log("a.kss", 1), b = Log("b.kss", 2);

    QVERIFY(Open(a));
    VERIFY_CHART("Open");
    Choose(time_axis, compared);
    VERIFY_CHART("the user's choice");

    Trigger("MenuFileReload");
    QVERIFY(WaitForLoad(*form_));
    VERIFY_CHART("Reload");

    Choose(time_axis, compared);
    QVERIFY(Drop(b));
    VERIFY_CHART("a drop");

    // A growing log followed: its records are appended to those shown while the user's choice
    // stays.
    Choose(time_axis, compared);
    const std::int64_t shown = form_->Session().Records().RecordCount();
    const QString followed = Log("followed.kss", 3);
    dialogs_->follow_answers.push_back(followed);
    Trigger("MenuFileFollow");
    QTRY_COMPARE_WITH_TIMEOUT(form_->Session().Records().RecordCount(), shown + kRecords, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Chart()->RecordCount(), shown + kRecords, kWaitMs);
    QTest::qWait(2 * veskar1::kChartIntervalMs);  // the chart's turn to draw
    VERIFY_CHART("Follow");

    // A connection appends its records to those shown.
    TestTnc tnc;
    dialogs_->tnc_answers.push_back(tnc.Choice());
    Trigger("MenuFileConnect");
    QVERIFY(tnc.Accept());
    Choose(time_axis, compared);
    const std::int64_t before = form_->Session().Records().RecordCount();
    QVERIFY(tnc.Send(TelemetryFrames(12, 5)));
    QTRY_COMPARE_WITH_TIMEOUT(form_->Session().Records().RecordCount(), before + 12, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Chart()->RecordCount(), before + 12, kWaitMs);
    QTest::qWait(2 * veskar1::kChartIntervalMs);
    VERIFY_CHART("Connect");

    Trigger("MenuFileDisconnect");
    QTest::qWait(2 * veskar1::kChartIntervalMs);
    VERIFY_CHART("Disconnect");

    // Selection changes: a plain click, a value taken off the comparison, the lead taken off.
    form_->Chart().SelectValue(kCurrent);
    VERIFY_CHART("a plain choice");
    form_->Chart().CompareValue(kTemperature);
    form_->Chart().CompareValue(kVoltage);
    VERIFY_CHART("values compared");
    form_->Chart().CompareValue(kCurrent);
    VERIFY_CHART("the lead taken off");
    form_->Chart().SetTimeAxis(!time_axis);
    VERIFY_CHART("the axis switched");
  }

  // A value keeps its colour and its axis while it stays on the chart, whichever value is taken
  // off, the selected one included; a value added takes the first free colour and axis.
  void ValuesKeepTheirColourAndAxis_data() {
    QTest::addColumn<bool>("time_axis");
    QTest::newRow("record axis") << false;
    QTest::newRow("time axis") << true;
  }
  void ValuesKeepTheirColourAndAxis() {
    QFETCH(bool, time_axis);
    QVERIFY(Open(Log("a.kss", 1)));
    constexpr int kPower = 18;
    form_->Chart().SelectValue(kVoltage);
    for (int v : {kCurrent, kTemperature, kPower}) form_->Chart().CompareValue(v);
    form_->Chart().SetTimeAxis(time_axis);
    struct Look {
      QColor colour;
      QCPAxis* axis;
      bool operator==(const Look&) const = default;
    };
    const auto looks = [this] {
      std::map<int, Look> all;
      const std::vector<int>& charted = form_->Chart().ChartedValues();
      for (std::size_t k = 0; k < charted.size(); ++k) {
        const int series = static_cast<int>(k);
        all[charted[k]] = {Chart()->SeriesColour(series), Chart()->SeriesAxis(series)};
        // What is drawn is drawn on that axis.
        if (Chart()->SeriesPlottable(series)->valueAxis() != Chart()->SeriesAxis(series)) {
          all[charted[k]].axis = nullptr;
        }
      }
      return all;
    };
    const std::map<int, Look> before = looks();
    QCOMPARE(before.size(), 4u);
    struct Change {
      const char* name;
      int value;
    };
    for (const Change& change : {Change{"a compared value taken off", kTemperature},
                                 Change{"the selected value taken off", kVoltage},
                                 Change{"a value added again", kTemperature}}) {
      form_->Chart().CompareValue(change.value);
      VERIFY_CHART(change.name);
      for (const auto& [value, look] : looks()) {
        QVERIFY2(look.axis != nullptr, change.name);
        QVERIFY2(look.axis->visible(), change.name);
        if (value == change.value) continue;  // added: the first free place, the selected one's
        QVERIFY2(before.at(value) == look,
                 qPrintable(QString("%1: value %2 moved").arg(change.name).arg(value)));
      }
    }
    QVERIFY(looks().at(kTemperature) == before.at(kVoltage));
    // The axis of the value taken off is hidden while no value has it.
    form_->Chart().CompareValue(kCurrent);
    QVERIFY(!before.at(kCurrent).axis->visible());
  }

  // Open and a drop chart value 5 alone after each file, as designed; Reload reads the same
  // files again and keeps the values on the chart; values that came back from the last run
  // chart the first load only.
  void LoadsChooseTheChartedValues() {
    const QString a = Log("a.kss", 1), b = Log("b.kss", 2);
    const std::vector<int> chosen{kVoltage, kCurrent, kTemperature};
    const std::vector<int> five{veskar1::window::kValueAfterLoad};
    form_->Chart().KeepCharted({kCurrent, kVoltage});  // as the per-user settings bring them
    struct Step {
      const char* name;
      std::function<bool()> act;
      std::vector<int> charted;
    };
    const Step steps[] = {
        {"the first Open after values came back", [&] { return Open(a); }, {kCurrent, kVoltage}},
        {"the next Open", [&] { return Open(b); }, five},
        {"Reload", [&] { return Reload(); }, chosen},
        {"a drop", [&] { return Drop(a); }, five},
        {"Reload again", [&] { return Reload(); }, chosen},
    };
    for (const Step& step : steps) {
      // The user's choice, but not before the first load, which shows the values that came back.
      if (&step != &steps[0]) Choose(/*time_axis=*/false, /*compared=*/true);
      QVERIFY2(step.act(), step.name);
      QVERIFY2(form_->Chart().ChartedValues() == step.charted, step.name);
      VERIFY_CHART(step.name);
    }
  }
};

QTEST_MAIN(ChartTruthTest)
#include "chart_truth_test.moc"
