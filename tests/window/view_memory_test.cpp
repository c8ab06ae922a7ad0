// What the window remembers between starts, in the per-user settings: the time axis, the values
// on the chart, bars or line, the records table open, and File > Open Recent; and the Open
// dialog's way to the receiver-log folder.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "scripted_dialogs.h"
#include "tests/window/session_records.h"
#include "tools/kiss_log_writer.h"
#include "window/analysis_controller.h"
#include "window/analysis_lists.h"
#include "window/chart_view.h"
#include "window/form1.h"
#include "window/qt_convert.h"
#include "window/records_table.h"

using veskar1::window::Form1;
using veskar1::window::ToPath;

namespace {

QSettings WindowSettings() {
  return QSettings(QSettings::UserScope, QCoreApplication::applicationName(), "window");
}

}  // namespace

class ViewMemoryTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;  // the per-user folders
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Form1> form_;
  ScriptedDialogs* dialogs_ = nullptr;

  // A window as the program makes it: remembering its view, with elements_file's elements.
  void Start(const QString& elements_file = {}) {
    veskar1::window::WindowOptions options;
    options.remember_view = true;
    options.settings.elements_file = elements_file.toStdString();
    form_ = std::make_unique<Form1>(options);
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs_ = scripted.get();
    form_->SetDialogs(std::move(scripted));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void Restart() {
    form_->close();
    form_.reset();
    Start();
  }
  QString Log(const QString& name) {
    const QString path = dir_->filePath(name);
    veskar1::tools::GeneratorOptions options;
    options.frames = 20;
    if (!veskar1::tools::WriteGeneratedLog(ToPath(path), options).ok()) qFatal("cannot write log");
    return path;
  }
  QStringList RecentTexts() {
    QMenu* menu = form_->findChild<QMenu*>("MnuFileRecent");
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction* action : menu->actions()) texts << action->text();
    return texts;
  }

 private slots:
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", home_.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home_.filePath("data").toLocal8Bit());
  }
  void init() {
    WindowSettings().clear();
    dir_ = std::make_unique<QTemporaryDir>();
    Start();
  }
  void cleanup() { form_.reset(); }

  void ViewChoicesComeBackAtTheNextStart() {
    // The first start shows the designed defaults, and a load value 5.
    QVERIFY(!form_->Chart().TimeAxisShown());
    QVERIFY(!form_->findChild<QCheckBox*>("Check1")->isChecked());
    veskar1::testing::ShowGeneratedRecords(*form_, 10);
    QCOMPARE(form_->Chart().ChartedValues(), std::vector<int>{veskar1::window::kValueAfterLoad});
    form_->findChild<QCheckBox*>("Check1")->setChecked(true);
    form_->Chart().SetTimeAxis(true);
    form_->Chart().SelectValue(16);
    form_->Chart().CompareValue(28);
    form_->TableView().Show();
    Restart();
    QVERIFY(form_->Chart().TimeAxisShown());
    QVERIFY(form_->findChild<QCheckBox*>("Check1")->isChecked());
    QCOMPARE(form_->Chart().ChartedValues(), (std::vector<int>{16, 28}));
    QTRY_VERIFY(form_->TableView().Table() != nullptr && form_->TableView().Table()->isVisible());
    // A load keeps the values the chart shows instead of going back to value 5.
    veskar1::testing::ShowGeneratedRecords(*form_, 30);
    QCOMPARE(form_->Chart().ChartedValues(), (std::vector<int>{16, 28}));
    // Turned off again, and the table closed: so at the next start.
    form_->findChild<QCheckBox*>("Check1")->setChecked(false);
    form_->Chart().SetTimeAxis(false);
    form_->TableView().Table()->close();
    Restart();
    QVERIFY(!form_->Chart().TimeAxisShown());
    QVERIFY(!form_->findChild<QCheckBox*>("Check1")->isChecked());
    QTest::qWait(20);
    QVERIFY(form_->TableView().Table() == nullptr || !form_->TableView().Table()->isVisible());
  }

  // View ▸ Plot Against comes back; a choice that needs elements comes back only with them, and a
  // name no action has is ignored.
  void PlotAgainstComesBack() {
    using veskar1::window::PlotX;
    veskar1::testing::ShowGeneratedRecords(*form_, 10);
    form_->Chart().PlotAgainst(PlotX::kValue, 17);
    Restart();
    QCOMPARE(form_->Chart().Against(), PlotX::kValue);
    QCOMPARE(form_->Chart().AgainstName(), QString("PlotAgainstValue17"));
    form_->Chart().SetTimeAxis(true);
    Restart();
    QCOMPARE(form_->Chart().Against(), PlotX::kTime);
    QVERIFY(!WindowSettings().contains("view/plot_against"));
    for (const char* stored : {"PlotAgainstLatitude", "PlotAgainstValue99", "rubbish"}) {
      form_->close();
      form_.reset();
      WindowSettings().setValue("view/plot_against", stored);
      Start();
      QVERIFY2(form_->Chart().Against() == PlotX::kTime, stored);  // as the time axis was kept
    }
    // With elements, the latitude comes back.
    const QString elements = dir_->filePath("veskar1.tle");
    QFile file(elements);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("VESKAR-1\n"
               "1 99001U 24901A   24122.00000000  .00002100  00000-0  10564-3 0  9998\n"
               "2 99001  97.4500  55.1234 0011200  84.3000 275.9000 15.21000000 12347\n");
    file.close();
    form_->close();
    form_.reset();
    WindowSettings().setValue("view/plot_against", "PlotAgainstLatitude");
    Start(elements);
    QVERIFY(form_->Orbit().Inputs() != nullptr);
    QCOMPARE(form_->Chart().Against(), PlotX::kLatitude);
  }

  // Settings written by hand or by another build: what is not a value of the layout is ignored.
  void DamagedSettingsAreIgnored_data() {
    QTest::addColumn<QVariant>("values");
    QTest::addColumn<std::vector<int>>("charted");
    QTest::newRow("not a list") << QVariant("rubbish") << std::vector<int>{0};
    QTest::newRow("outside the layout")
        << QVariant(QVariantList{-1, 55, 99999, "x"}) << std::vector<int>{0};
    QTest::newRow("good among bad")
        << QVariant(QVariantList{"7", -3, 7, 12}) << std::vector<int>{7, 12};
    QVariantList many;
    for (int i = 0; i < 50; ++i) many << i;
    QTest::newRow("more than the chart takes") << QVariant(many) << std::vector<int>{0, 1, 2, 3};
  }
  void DamagedSettingsAreIgnored() {
    QFETCH(QVariant, values);
    QFETCH(std::vector<int>, charted);
    form_->close();
    form_.reset();
    WindowSettings().setValue("view/values", values);
    WindowSettings().setValue("view/time_axis", "maybe");
    WindowSettings().setValue("recent/files", QVariantList{42, QStringList{}, "x"});
    Start();
    std::vector<int> shown = form_->Chart().ChartedValues();
    QCOMPARE(
        std::vector<int>(shown.begin(), shown.begin() + std::min(shown.size(), charted.size())),
        charted);
    QVERIFY(shown.size() <= static_cast<std::size_t>(veskar1::kMaxCharted));
    QVERIFY(!form_->Chart().TimeAxisShown());
    QCOMPARE(RecentTexts(), QStringList{"&1 x"});
  }

  // Open Recent: the newest first, a set of files as one entry, a repeat moved to the top, at
  // most 8; choosing one loads it again.
  void OpenRecentKeepsTheLastEight() {
    const QString a = Log("a.kss"), b = Log("b.kss"), c = Log("c.kss");
    dialogs_->answers = {QStringList{a}, QStringList{b, c}, QStringList{a}};
    for (int i = 0; i < 3; ++i) {
      form_->findChild<QAction*>("MenuFileOpen")->trigger();
      QVERIFY(WaitForLoad(*form_));
    }
    Restart();
    QCOMPARE(RecentTexts(),
             (QStringList{"&1 " + a, QString("&2 b.kss and 1 more (%1)").arg(dir_->path())}));
    form_->findChild<QAction*>("MenuFileRecent_1")->trigger();
    QVERIFY(WaitForLoad(*form_));
    QCOMPARE(form_->Session().Records().RecordCount(), 40);
    QCOMPARE(form_->Session().Files().size(), 2);
    QCOMPARE(RecentTexts().front(), QString("&1 b.kss and 1 more (%1)").arg(dir_->path()));
    for (int i = 0; i < 10; ++i) {
      dialogs_->answers.push_back(QStringList{Log(QString("n%1.kss").arg(i))});
      form_->findChild<QAction*>("MenuFileOpen")->trigger();
      QVERIFY(WaitForLoad(*form_));
    }
    const QStringList texts = RecentTexts();
    QCOMPARE(texts.size(), veskar1::window::kRecentCount);
    QCOMPARE(texts.front(), "&1 " + dir_->filePath("n9.kss"));
  }

  // The Open dialog starts where the last log was opened, however it was opened, also after a
  // restart; in the current folder while none is known or its folder is gone.
  void OpenDialogStartsWhereTheLastLogWasOpened() {
    form_->findChild<QAction*>("MenuFileOpen")->trigger();
    QCOMPARE(dialogs_->start_folders, QStringList{QString()});
    const QString away = dir_->filePath("away");
    QVERIFY(QDir().mkpath(away));
    QVERIFY(QFile::copy(Log("a.kss"), away + "/a.kss"));
    form_->Commands().LoadFiles({away + "/a.kss"});  // as from the command line or a drop
    QVERIFY(WaitForLoad(*form_));
    Restart();
    form_->findChild<QAction*>("MenuFileOpen")->trigger();
    QCOMPARE(dialogs_->start_folders, QStringList{away});
    const auto dialog = veskar1::window::MakeOpenDialog(form_.get(), {}, away);
    QCOMPARE(dialog->directory().absolutePath(), away);
    QVERIFY(QDir(away).removeRecursively());
    form_->findChild<QAction*>("MenuFileOpen")->trigger();
    QCOMPARE(dialogs_->start_folders.back(), QString());
  }

  // The records table and the lists open beside the main window, clear of it where the screen
  // has room, and come back where the user left them, also after a restart.
  void SideWindowsOpenBesideAndComeBackWhereLeft_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("records table") << "table";
    QTest::newRow("alarms") << "alarms";
    QTest::newRow("passes") << "passes";
  }
  void SideWindowsOpenBesideAndComeBackWhereLeft() {
    QFETCH(QString, key);
    veskar1::testing::ShowGeneratedRecords(*form_, 30);
    const QRect screen = form_->screen()->availableGeometry();
    form_->move(screen.topLeft());
    auto open = [&]() -> QWidget* {
      if (key == "table") {
        form_->TableView().Show();
        return form_->TableView().Table();
      }
      if (key == "alarms") {
        form_->Analysis().ShowAlarms();
        return form_->Analysis().AlarmsView();
      }
      form_->Analysis().ShowPasses();
      return form_->Analysis().PassesView();
    };
    QWidget* side = open();
    QVERIFY(QTest::qWaitForWindowExposed(side));
    QVERIFY(screen.contains(side->frameGeometry()));
    if (screen.right() - form_->frameGeometry().right() >= side->frameGeometry().width()) {
      QVERIFY(!side->frameGeometry().intersects(form_->frameGeometry()));
    }
    side->move(screen.topLeft() + QPoint(40, 50));
    side->resize(420, 300);
    const QRect left = side->geometry();
    side->close();
    Restart();
    veskar1::testing::ShowGeneratedRecords(*form_, 30);
    side = open();
    QVERIFY(QTest::qWaitForWindowExposed(side));
    QCOMPARE(side->geometry(), left);
  }

  void OpenDialogShowsTheReceiverLogFolder() {
    const QString logs = dir_->filePath("logs");
    QVERIFY(QDir().mkpath(logs));
    const auto dialog = veskar1::window::MakeOpenDialog(form_.get(), logs);
    QVERIFY(dialog->sidebarUrls().contains(QUrl::fromLocalFile(logs)));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    // A folder not made yet is no place to go.
    const auto none = veskar1::window::MakeOpenDialog(form_.get(), dir_->filePath("missing"));
    QVERIFY(!none->sidebarUrls().contains(QUrl::fromLocalFile(dir_->filePath("missing"))));
  }

  // Exit closes every window of the program; the table open at that moment opens again at the
  // next start, whichever window the application closes first. (Last: Exit also ends the
  // application's event loops, which the waits of the tests before need.)
  void TableOpenAtExitOpensAgain() {
    veskar1::testing::ShowGeneratedRecords(*form_, 10);
    form_->TableView().Show();
    // The order in which the application closes its windows varies from one run to the next:
    // a few starts, the table opened by hand and then by the start itself.
    for (int start = 1; start <= 4; ++start) {
      QTRY_VERIFY(form_->TableView().Table() != nullptr && form_->TableView().Table()->isVisible());
      QVERIFY(QTest::qWaitForWindowExposed(form_->TableView().Table()));
      form_->findChild<QAction*>("MenuFileExit")->trigger();
      QVERIFY(!form_->isVisible());
      form_.reset();
      Start();
      QTRY_VERIFY2(form_->TableView().Table() != nullptr && form_->TableView().Table()->isVisible(),
                   qPrintable(QString("start %1").arg(start)));
    }
  }
};

QTEST_MAIN(ViewMemoryTest)
#include "view_memory_test.moc"
