// The orbit in the window: the orbit state set up from conf.ini's elements or a loaded file, and
// the orbit line of the record shown, which follows the scroller and the elements.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "orbit/element_files.h"
#include "scripted_dialogs.h"
#include "tests/orbit/low_orbit.h"
#include "tests/window/session_records.h"
#include "window/orbit_commands.h"
#include "views/orbit_text.h"
#include "window/form1.h"
#include "window/orbit_line.h"
#include "window/qt_convert.h"

namespace veskar1 {
namespace {

using window::Form1;
using window::ToQString;

// A low orbit with its epoch at the generated records' first time (2024-05-01 00:00 UTC).
ElementSet GeneratedRecordsOrbit() { return testing::LowOrbitSet(UnixTimeOf(2024, 5, 1, 0, 0, 0)); }

std::shared_ptr<const OrbitInputs> Inputs(bool located) {
  auto inputs = std::make_shared<OrbitInputs>();
  inputs->history = ElementHistory({GeneratedRecordsOrbit()});
  inputs->station = {located, {52.5, 13.4, 40}, 0, 435.8e6};
  return inputs;
}

// The line the core gives for record n of form's records.
QString ExpectedLine(Form1& form, std::int64_t n, const OrbitInputs* inputs) {
  const RecordStore& store = form.Session().Records();
  return ToQString(OrbitLineFor(n, TimestampMilliseconds(store.Timestamp(n)), inputs, "."));
}

constexpr const char* kTwoLineSet =
    "VESKAR-1\n"
    "1 99001U 24901A   24122.00000000  .00002100  00000-0  10564-3 0  9998\n"
    "2 99001  97.4500  55.1234 0011200  84.3000 275.9000 15.21000000 12347\n";

}  // namespace

class OrbitWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void WithoutElementsTheLineSaysHowToGetThem() {
    Form1 form;
    QCOMPARE(form.Orbit().Inputs(), nullptr);
    QCOMPARE(form.OrbitText().text(), ToQString(kNoElementsText));
    // Without elements the line takes no room from the chart.
    QVERIFY(form.OrbitText().isHidden());
    const int chart_height = form.Chart().Chart()->height();
    form.Orbit().Set(Inputs(true));
    QVERIFY(!form.OrbitText().isHidden());
    QCOMPARE(form.Chart().Chart()->height(), chart_height - form.OrbitText().height());
    form.Orbit().Set(nullptr);
    QVERIFY(form.OrbitText().isHidden());
    QCOMPARE(form.Chart().Chart()->height(), chart_height);
  }

  void TheLineFollowsTheRecordShownAndTheElements() {
    Form1 form;
    testing::ShowGeneratedRecords(form, 200);
    form.Orbit().Set(Inputs(true));
    const OrbitInputs* inputs = form.Orbit().Inputs();
    QCOMPARE(form.OrbitText().text(), ExpectedLine(form, form.Scroller().Shown(), inputs));
    QVERIFY(form.OrbitText().text().contains("elevation"));
    QVERIFY(form.OrbitText().text().contains("Doppler"));
    const QString first = form.OrbitText().text();

    form.Scroller().MoveTo(150);
    QCOMPARE(form.Scroller().Shown(), 150);
    QCOMPARE(form.OrbitText().text(), ExpectedLine(form, 150, inputs));
    QVERIFY(form.OrbitText().text() != first);

    // A station without a place: no look angles, no Doppler.
    form.Orbit().Set(Inputs(false));
    QVERIFY(!form.OrbitText().text().contains("elevation"));
    QCOMPARE(form.OrbitText().text(), ExpectedLine(form, 150, form.Orbit().Inputs()));

    form.Orbit().Set(nullptr);
    QCOMPARE(form.OrbitText().text(), ToQString(kNoElementsText));
  }

  // conf.ini's ELEMENTS_FILE, a loaded file that wins over it, and a file that gives no
  // elements, which leaves the ones before.
  void ElementsFromTheSettingsAndFromAFileLoaded() {
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return window::ToPath(dir.filePath(name)); };
    QFile file(dir.filePath("veskar1.tle"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kTwoLineSet);
    file.close();
    window::WindowOptions options;
    options.settings.elements_file = path("veskar1.tle").string();
    options.settings.latitude = "52.5";
    options.settings.longitude = "13.4";
    Form1 form(options);
    QVERIFY(form.Orbit().Inputs() != nullptr);
    QCOMPARE(form.Orbit().File(), path("veskar1.tle"));
    QVERIFY(form.Orbit().Inputs()->station.located);

    QFile bad(dir.filePath("bad.tle"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not an element set\n");
    bad.close();
    QVERIFY(!form.Orbit().LoadFile(path("bad.tle")));
    QVERIFY(form.Orbit().Error().contains("bad.tle"));
    QCOMPARE(form.Orbit().File(), path("veskar1.tle"));
    QVERIFY(form.Orbit().Inputs() != nullptr);

    QVERIFY(QFile::copy(dir.filePath("veskar1.tle"), dir.filePath("other.tle")));
    QVERIFY(form.Orbit().LoadFile(path("other.tle")));
    QCOMPARE(form.Orbit().File(), path("other.tle"));
    form.Orbit().Reload();
    QCOMPARE(form.Orbit().File(), path("other.tle"));
  }

  // File ▸ Load Elements…: the file chosen, the status line's count, each bad set shown; a
  // cancelled choice changes nothing.
  void LoadElementsMenu() {
    QTemporaryDir dir;
    QFile file(dir.filePath("sets.tle"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("1 99001U 24901A   24122.00000000  .00002100  00000-0  10564-3 0  9990\n");
    file.write(kTwoLineSet);
    file.close();
    ScriptedDialogs* dialogs = nullptr;
    auto form = ShownFormWithScriptedDialogs(&dialogs);
    QAction* load = form->findChild<QAction*>("MenuFileElements");
    QVERIFY(load != nullptr);
    QCOMPARE(load->text(), QString("Load Ele&ments…"));
    load->trigger();
    QCOMPARE(form->Orbit().Inputs(), nullptr);
    QVERIFY(dialogs->errors.isEmpty());

    dialogs->element_answers.push_back(dir.filePath("sets.tle"));
    load->trigger();
    QVERIFY(form->Orbit().Inputs() != nullptr);
    QCOMPARE(form->Orbit().Inputs()->history.Size(), std::size_t{1});
    QCOMPARE(dialogs->errors.size(), 1);
    QVERIFY2(dialogs->errors[0].contains("sets.tle:1: "), qPrintable(dialogs->errors[0]));
    QVERIFY(form->OrbitText().text() != ToQString(kNoElementsText));
  }
};

}  // namespace veskar1

QTEST_MAIN(veskar1::OrbitWindowTest)
#include "orbit_window_test.moc"
