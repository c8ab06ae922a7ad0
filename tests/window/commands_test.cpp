// Tests of the main window's commands: Open (with the dialog answered here), Reload, loading
// several files, failures, Cancel, drag and drop, the three exports, settings, screenshot, Info.
#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>

#include "decoder/ax25_address.h"
#include "decoder/timestamp_frame.h"
#include "loading/log_files.h"
#include "scripted_dialogs.h"
#include "tools/kiss_log_writer.h"
#include "window/form1.h"
#include "window/qt_convert.h"
#include "window/trend_chart.h"

using veskar1::window::Form1;
using veskar1::window::FromPath;
using veskar1::window::ToPath;

namespace {

// Records loaded from path by the core alone, for comparison.
std::int64_t CountRecords(const QString& path) {
  veskar1::RecordStore store;
  veskar1::LoadLogFile(ToPath(path), store);
  return store.RecordCount();
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
  return f.readAll();
}

}  // namespace

class CommandsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Form1> form_;
  ScriptedDialogs* dialogs_ = nullptr;

  QString Log(const QString& name, std::int64_t frames, std::uint64_t seed = 1) {
    const QString path = dir_->filePath(name);
    veskar1::tools::GeneratorOptions options;
    options.frames = frames;
    options.seed = seed;
    const auto result = veskar1::tools::WriteGeneratedLog(ToPath(path), options);
    if (!result.ok()) qFatal("%s", result.error.c_str());
    return path;
  }
  template <typename T>
  T* Find(const QString& name) const {
    T* w = form_->findChild<T*>(name);
    if (w == nullptr) qFatal("no control %s", qPrintable(name));
    return w;
  }
  // The status line's text in full: one too long for the line shows elided, whole in its tooltip.
  QString Status() const {
    auto* line = Find<QLineEdit>("Text4");
    return line->toolTip().isEmpty() ? line->text() : line->toolTip();
  }
  // The files the session has read, which Reload reads again.
  QStringList FilesRead() const { return form_->Session().Files(); }
  // Starts a load through Open's dialog; the load runs on until it ends.
  void StartOpen(const QStringList& paths) {
    dialogs_->answers.push_back(paths);
    Find<QAction>("MenuFileOpen")->trigger();
  }
  // Loads through Open's dialog and waits for the load to end.
  void OpenWith(const QStringList& paths) {
    StartOpen(paths);
    if (!WaitForLoad(*form_)) QFAIL("the load did not end");
  }
  // Lines of a file.
  static int LineCount(const QString& path) { return ReadAll(path).count('\n'); }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    form_ = ShownFormWithScriptedDialogs(&dialogs_);
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() {
    form_.reset();
    dir_.reset();
  }

  void OpenOneFile() {
    const QString a = Log("a.kss", 40);
    OpenWith({a});
    QCOMPARE(FilesRead(), QStringList{a});
    const std::int64_t n = form_->Session().Records().RecordCount();
    QCOMPARE(n, CountRecords(a));
    QVERIFY(n > 0);
    QCOMPARE(form_->Session().CurrentFile(), a);
    QCOMPARE(Find<QLineEdit>("Text2")->text(), QString("#1 / %1").arg(n));
    QCOMPARE(Find<QScrollBar>("HScroll1")->maximum(), static_cast<int>(n));
    QCOMPARE(form_->Chart().SelectedValue(), 5);
    QCOMPARE(Find<QGroupBox>("Frame1")->title(), QString("valid cmd counter"));
    QVERIFY(!form_->Progress().Loading());
    QVERIFY(Find<QAction>("MenuFileOpen")->isEnabled());
    QVERIFY(dialogs_->errors.isEmpty());
  }

  void TwoFilesInOrder() {
    const QString a = Log("a.kss", 30, 1);
    const QString b = Log("b.kss", 20, 2);
    OpenWith({a, b});
    QCOMPARE(FilesRead(), (QStringList{a, b}));
    const std::int64_t na = CountRecords(a);
    QCOMPARE(form_->Session().Records().RecordCount(), na + CountRecords(b));
    veskar1::RecordStore only_b;
    veskar1::LoadLogFile(ToPath(b), only_b);
    QCOMPARE(form_->Session().Records().AllValues(na + 1), only_b.AllValues(1));
    QCOMPARE(form_->Session().CurrentFile(), b);
  }

  void CancelChangesNothing() {
    const QString a = Log("a.kss", 30, 1);
    const QString b = Log("b.kss", 20, 2);
    OpenWith({a, b});
    Find<QScrollBar>("HScroll1")->setValue(7);
    const std::int64_t n = form_->Session().Records().RecordCount();
    const QString box = Find<QLineEdit>("Text1_2")->text();
    Find<QAction>("MenuFileOpen")->trigger();  // no answer queued: the user cancels
    QCOMPARE(dialogs_->asked, 2);
    QCOMPARE(form_->Session().Records().RecordCount(), n);
    QCOMPARE(FilesRead(), (QStringList{a, b}));
    QCOMPARE(Find<QLineEdit>("Text2")->text(), QString("#7 / %1").arg(n));
    QCOMPARE(Find<QLineEdit>("Text1_2")->text(), box);
  }

  void ReloadReadsTheGrownFile() {
    const QString a = Log("a.kss", 20);
    OpenWith({a});
    const std::int64_t before = form_->Session().Records().RecordCount();
    Log("a.kss", 60);  // the receiver has written more since
    Find<QAction>("MenuFileReload")->trigger();
    QVERIFY(WaitForLoad(*form_));
    QCOMPARE(Find<QAction>("MenuFileReload")->shortcut(), QKeySequence(Qt::Key_F5));
    QVERIFY(form_->Session().Records().RecordCount() > before);
    QCOMPARE(form_->Session().Records().RecordCount(), CountRecords(a));
    QCOMPARE(dialogs_->asked, 1);
  }

  void ReloadWithNothingChosen() {
    Find<QAction>("MenuFileReload")->trigger();
    QCOMPARE(Status(), QString("no input file"));
    QCOMPARE(form_->Session().Records().RecordCount(), 0);
  }

  void MissingFileAmongThree() {
    const QString a = Log("a.kss", 30, 1);
    const QString missing = dir_->filePath("gone.kss");
    const QString b = Log("b.kss", 20, 2);
    OpenWith({a, missing, b});
    QCOMPARE(form_->Session().Records().RecordCount(), CountRecords(a) + CountRecords(b));
    QCOMPARE(dialogs_->errors.size(), 1);
    QVERIFY2(dialogs_->errors.front().contains(missing), qPrintable(dialogs_->errors.front()));
    QVERIFY2(Status().contains("gone.kss"), qPrintable(Status()));
  }

  void FileWithoutTelemetryKeepsScroller() {
    const QString a = Log("a.kss", 30);
    const QString empty = dir_->filePath("empty.kss");
    QFile f(empty);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    OpenWith({a, empty});
    const int n = static_cast<int>(CountRecords(a));
    QCOMPARE(Find<QScrollBar>("HScroll1")->maximum(), n);
    QCOMPARE(Find<QLineEdit>("Text2")->text(), QString("#1 / %1").arg(n));
    QCOMPARE(form_->Chart().SelectedValue(), 5);
  }

  // Held after the first file: Open, Reload and drops wait for the load, and Cancel stops it
  // before the next file, keeping the first file's records.
  void OpenDisabledDuringLoadAndCancel() {
    const QString a = Log("a.kss", 30, 1);
    const QString b = Log("b.kss", 20, 2);
    WorkerGate gate;
    HoldLoadAt(*form_, gate);
    StartOpen({a, b});
    QVERIFY(gate.WaitForArrival(1));  // after a
    QVERIFY(form_->Progress().Loading());
    QVERIFY(!Find<QAction>("MenuFileOpen")->isEnabled());
    QVERIFY(!Find<QAction>("MenuFileReload")->isEnabled());
    form_->Commands().Open();
    QCOMPARE(dialogs_->asked, 1);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(b)});
    QDragEnterEvent enter(form_->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    QVERIFY(!enter.isAccepted());
    Find<QPushButton>("LoadCancel")->click();
    gate.Open();
    QVERIFY(WaitForLoad(*form_));
    QCOMPARE(form_->Session().Records().RecordCount(), CountRecords(a));
    QCOMPARE(form_->Session().CurrentFile(), a);
    QVERIFY(Find<QAction>("MenuFileOpen")->isEnabled());
    QCOMPARE(Status(), QString("Loading stopped after %1 records").arg(CountRecords(a)));
  }

  // While a file is being read, the view and every command that reads the store see the files
  // read whole, never the records of the file still being read.
  void DuringLoadCommandsSeeWholeFiles() {
    const QString a = Log("a.kss", 30, 1);
    const QString big = Log("big.kss", 100000, 2);  // some 14 MB: many reading blocks
    WorkerGate gate;
    HoldLoadAt(*form_, gate);
    gate.PassUpTo(1);  // past a
    StartOpen({a, big});
    QVERIFY(gate.WaitForArrival(2));  // after big's first block
    const int na = static_cast<int>(CountRecords(a));
    QVERIFY(form_->Session().Records().AppendedCount() > na);
    QTRY_COMPARE(Find<QLineEdit>("Text2")->text(), QString("#1 / %1").arg(na));
    QCOMPARE(Find<QScrollBar>("HScroll1")->maximum(), na);
    QCOMPARE(form_->Chart().SelectedValue(), 5);
    QCOMPARE(form_->Session().CurrentFile(), a);
    Find<QScrollBar>("HScroll1")->setValue(na);  // the scroller stays usable
    QCOMPARE(Find<QLineEdit>("Text2")->text(), QString("#%1 / %1").arg(na));
    Find<QAction>("WriteCSVFile")->trigger();
    QCOMPARE(Status(), dir_->filePath("a.csv") + " written");
    QCOMPARE(LineCount(dir_->filePath("a.csv")), 1 + na);  // the header, then one line a record
    // The chart reads the big file's records in many slices between events; the load ends once
    // it has them all.
    auto* chart = Find<veskar1::window::TrendChart>("MSChart1");
    chart->SetExtendSlice(1000);
    QSignalSpy caught_up(chart, &veskar1::window::TrendChart::CaughtUp);
    gate.Open();
    QVERIFY(WaitForLoad(*form_));
    QVERIFY(!chart->CatchingUp());
    QVERIFY(!caught_up.isEmpty());
    QCOMPARE(chart->RecordCount(), form_->Session().Records().RecordCount());
    QCOMPARE(chart->ValueIndex(), 5);
    const auto all = static_cast<double>(form_->Session().Records().RecordCount());
    QVERIFY(chart->Points().x.back() > all - chart->Points().bin_rows);  // the last bin's centre
    QVERIFY(chart->Points().x.back() <= all);
    QCOMPARE(form_->Session().Records().RecordCount(), na + CountRecords(big));
    QCOMPARE(Find<QScrollBar>("HScroll1")->maximum(), static_cast<int>(na + CountRecords(big)));
    QCOMPARE(form_->Session().CurrentFile(), big);
  }

  void DropLoadsFiles() {
    const QString a = Log("a.kss", 30, 1);
    const QString b = Log("b.kss", 20, 2);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    const QPoint at = form_->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &drop);
    QVERIFY(WaitForLoad(*form_));
    QCOMPARE(FilesRead(), (QStringList{a, b}));
    QCOMPARE(form_->Session().Records().RecordCount(), CountRecords(a) + CountRecords(b));
  }

  void Exports_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("file");
    QTest::newRow("csv") << "WriteCSVFile"
                         << "pass.csv";
    QTest::newRow("report") << "WriteTLMFile"
                            << "pass.tlm";
    QTest::newRow("mag") << "MnuWriteMagFile"
                         << "pass_mag.csv";
  }
  // Each export reports its file in the status line, replacing the load's message.
  void Exports() {
    QFETCH(QString, action);
    QFETCH(QString, file);
    OpenWith({Log("pass.kss", 25)});
    Find<QAction>(action)->trigger();
    const QString path = dir_->filePath(file);
    QVERIFY(QFile::exists(path));
    QCOMPARE(Status(), path + " written");
  }

  // An export whose file would be one of the logs read is refused: the log keeps every byte, and
  // the user is told in the status line and in a message box.
  void ExportNeverReplacesALogRead_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("link");  // a hard link to the log, made before the load
    QTest::addColumn<QString>("target");
    QTest::newRow("csv onto the log itself") << "WriteCSVFile"
                                             << "x.csv"
                                             << ""
                                             << "x.csv";
    QTest::newRow("report onto a hard link") << "WriteTLMFile"
                                             << "y.kss"
                                             << "y.tlm"
                                             << "y.tlm";
    QTest::newRow("mag onto a hard link") << "MnuWriteMagFile"
                                          << "z.kss"
                                          << "z_mag.csv"
                                          << "z_mag.csv";
  }
  void ExportNeverReplacesALogRead() {
    QFETCH(QString, action);
    QFETCH(QString, log);
    QFETCH(QString, link);
    QFETCH(QString, target);
    const QString path = Log(log, 25);
    if (!link.isEmpty())
      std::filesystem::create_hard_link(ToPath(path), ToPath(dir_->filePath(link)));
    const QByteArray before = ReadAll(path);
    OpenWith({path});
    QVERIFY(form_->Session().Records().RecordCount() > 0);
    Find<QAction>(action)->trigger();
    QCOMPARE(ReadAll(path), before);
    const QString message = dir_->filePath(target) + ": not written: it is one of the logs read";
    QCOMPARE(Status(), message);
    QCOMPARE(dialogs_->errors, QStringList{message});
  }

  void ReportShowsShownRecord() {
    OpenWith({Log("pass.kss", 25)});
    Find<QScrollBar>("HScroll1")->setValue(4);
    Find<QAction>("WriteTLMFile")->trigger();
    QFile f(dir_->filePath("pass.tlm"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    const QString mode = Find<QLineEdit>("Text1_0")->text();
    QVERIFY(text.contains("record 4 of"));
    QVERIFY(text.contains(QString("operational mode ").leftJustified(32) + mode.leftJustified(10)));
  }

  void NothingLoaded_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("status");
    QTest::newRow("csv leaves no trace") << "WriteCSVFile"
                                         << "";
    QTest::newRow("report") << "WriteTLMFile"
                            << "no input file";
    QTest::newRow("mag") << "MnuWriteMagFile"
                         << "no input file";
  }
  void NothingLoaded() {
    QFETCH(QString, action);
    QFETCH(QString, status);
    Find<QAction>(action)->trigger();
    QCOMPARE(Status(), status);
  }

  void WriteFailureIsReported() {
    QTemporaryDir gone;
    const QString log = gone.filePath("pass.kss");
    QVERIFY(QFile::copy(Log("pass.kss", 10), log));
    OpenWith({log});
    QVERIFY(gone.remove());  // the log's folder is gone: nothing can be written beside it
    Find<QAction>("WriteCSVFile")->trigger();
    QVERIFY2(Status().contains("pass.csv") && !Status().endsWith(" written"), qPrintable(Status()));
  }

  void SettingsShowOrHideButton_data() {
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown") << true;
    QTest::newRow("hidden") << false;
  }
  void SettingsShowOrHideButton() {
    QFETCH(bool, shown);
    veskar1::Settings settings;
    settings.screenshot_button = shown;
    form_->ApplySettings(settings);
    QCOMPARE(Find<QPushButton>("Command1")->isVisible(), shown);
  }

  void Screenshot() {
    veskar1::Settings settings;
    settings.image_path = (dir_->path() + "/shots/").toStdString();
    QVERIFY(QDir(dir_->path()).mkdir("shots"));
    form_->ApplySettings(settings);
    OpenWith({Log("pass1.kss", 25)});
    Find<QPushButton>("Command1")->click();
    const QString png = dir_->path() + "/shots/veskar1_pass1.png";
    QVERIFY2(QFile::exists(png), qPrintable(Status()));
    QVERIFY(!QFile::exists(dir_->path() + "/shots/veskar1_pass1.bmp"));
    QCOMPARE(Status(), png + " converted and saved");
    QVERIFY(Find<QPushButton>("Command1")->isVisible());
    QVERIFY(Find<QCheckBox>("Check1")->isVisible());
    QImage image(png);
    QCOMPARE(image.size(), form_->centralWidget()->grab().toImage().size());
    // The window's grey background (here the bottom left corner) is the transparent colour.
    QCOMPARE(qAlpha(image.pixel(1, image.height() - 2)), 0);
    QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);  // the chart
    // Where "S" and "B" stand, the picture holds no dark pixel of their frames or captions.
    QWidget* client = form_->centralWidget();
    for (const char* name : {"Command1", "Check1"}) {
      QWidget* w = Find<QWidget>(name);
      const QRect area(w->mapTo(client, QPoint(0, 0)), w->size());
      int dark = 0;
      for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
          const QRgb p = image.pixel(x, y);
          if (qAlpha(p) != 0 && qGray(p) < 160) ++dark;
        }
      }
      QVERIFY2(dark == 0, name);
    }
  }

  // In a window too small for any arrangement the client scrolls; the picture still holds all
  // of it, not the part scrolled into view.
  void ScreenshotOfAScrolledClientIsWhole() {
    veskar1::Settings settings;
    settings.image_path = (dir_->path() + "/").toStdString();
    form_->ApplySettings(settings);
    OpenWith({Log("pass1.kss", 25)});
    auto* area = qobject_cast<QScrollArea*>(form_->centralWidget());
    QVERIFY(area != nullptr);
    form_->resize(600, 450);
    QTRY_VERIFY(area->verticalScrollBar()->isVisible());
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    Find<QPushButton>("Command1")->click();
    const QImage image(dir_->path() + "/veskar1_pass1.png");
    QVERIFY2(!image.isNull(), qPrintable(Status()));
    QWidget* client = area->widget();
    QCOMPARE(image.size(), client->grab().toImage().size());
    QVERIFY(image.width() > area->viewport()->width());
    QVERIFY(image.height() > area->viewport()->height());
  }

  // IMAGE_PATH written with Windows separators still names the folder.
  void ScreenshotFolderWithBackslashes() {
    QVERIFY(QDir(dir_->path()).mkpath("shots/day1"));
    veskar1::Settings settings;
    settings.image_path = (dir_->path() + "\\shots\\day1\\").toStdString();
    form_->ApplySettings(settings);
    OpenWith({Log("pass2.kss", 5)});
    Find<QPushButton>("Command1")->click();
    QVERIFY2(QFile::exists(dir_->path() + "/shots/day1/veskar1_pass2.png"), qPrintable(Status()));
  }

  // The IMAGE_PATH setting as the window takes it, and how the screenshot reports on the status
  // line: %1 stands for the test's folder, which holds shots/, a long path of folders, and the
  // regular file notes.txt.
  void ScreenshotSetting_data() {
    const QString deep = QString("a-rather-long-folder-name-of-shots/").repeated(8);
    QTest::addColumn<QString>("image_path");
    QTest::addColumn<QString>("status");  // in full
    QTest::addColumn<QString>("png");     // empty: none is written
    QTest::addColumn<bool>("elided");     // must be; others may be, where the test's folder is long
    QTest::newRow("blanks and tabs around the value")
        << " \t %1/shots/\t "
        << "%1/shots/veskar1_pass1.png converted and saved"
        << "%1/shots/veskar1_pass1.png" << false;
    QTest::newRow("a regular file")
        << "%1/notes.txt"
        << "%1/notes.txtveskar1_pass1.bmp not saved: %1/notes.txt is not a folder"
        << "" << false;
    QTest::newRow("a regular file, then a separator")
        << "%1/notes.txt/"
        << "%1/notes.txt/veskar1_pass1.bmp not saved: %1/notes.txt is not a folder"
        << "" << false;
    QTest::newRow("none: the current folder, named in full")
        << "" << "%1/veskar1_pass1.png converted and saved"
        << "%1/veskar1_pass1.png" << false;
    QTest::newRow("a long path") << "%1/" + deep
                                 << "%1/" + deep + "veskar1_pass1.png converted and saved"
                                 << "%1/" + deep + "veskar1_pass1.png" << true;
  }
  void ScreenshotSetting() {
    QFETCH(QString, image_path);
    QFETCH(QString, status);
    QFETCH(QString, png);
    QFETCH(bool, elided);
    const QString root = dir_->path();
    QVERIFY(QDir(root).mkpath("shots"));
    QVERIFY(QDir(root).mkpath(QString("a-rather-long-folder-name-of-shots/").repeated(8)));
    QFile notes(root + "/notes.txt");
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();
    veskar1::Settings settings;
    settings.image_path = image_path.arg(root).toStdString();
    form_->ApplySettings(settings);
    OpenWith({Log("pass1.kss", 5)});
    const QString working = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root));  // where a picture without IMAGE_PATH goes
    Find<QPushButton>("Command1")->click();
    QVERIFY(QDir::setCurrent(working));
    status = status.arg(root);
    auto* line = Find<QLineEdit>("Text4");
    const QString shown = line->text();
    QCOMPARE(Status(), status);
    QVERIFY(line->fontMetrics().horizontalAdvance(shown) <= line->contentsRect().width());
    if (elided || shown != status) {
      // The middle goes; the start of the path and the outcome at the end stay.
      QVERIFY2(shown != status && shown.contains(QChar(0x2026)), qPrintable(shown));
      QVERIFY2(shown.startsWith(status.left(12)), qPrintable(shown));
      QVERIFY2(shown.endsWith(status.right(12)), qPrintable(shown));
    }
    if (!png.isEmpty()) QVERIFY(QFileInfo(png.arg(root)).isFile());
    // No bitmap stays anywhere in the folder.
    QDirIterator files(root, {"*.bmp"}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
  }

  // Cancel while a large file is being read: the records read so far stay and are shown, the
  // files after it are not read.
  void CancelInTheMiddleOfAFile() {
    constexpr std::int64_t kFrames = 100000;  // some 14 MB: many reading blocks
    const QString big = Log("big.kss", kFrames);
    const QString next = Log("next.kss", 10, 2);
    WorkerGate gate;
    HoldLoadAt(*form_, gate);
    StartOpen({big, next});
    QVERIFY(gate.WaitForArrival(1));  // after big's first block
    form_->Session().CancelLoad();
    gate.Open();
    QVERIFY(WaitForLoad(*form_));
    const std::int64_t n = form_->Session().Records().RecordCount();
    QVERIFY(n > 0);
    QVERIFY2(n < kFrames, "the load ran to its end");
    QCOMPARE(form_->Session().CurrentFile(), big);
    QCOMPARE(Status(), QString("Loading stopped after %1 records").arg(n));
    QCOMPARE(Find<QScrollBar>("HScroll1")->maximum(), static_cast<int>(n));
    QCOMPARE(Find<QLineEdit>("Text2")->text(), QString("#1 / %1").arg(n));
    QVERIFY(!form_->Progress().Loading());
    QVERIFY(Find<QAction>("MenuFileOpen")->isEnabled());
  }

  // Closing the window or Exit in the middle of a file stops the load there; the worker is gone
  // when they return, although the worker was held (as by a read that takes its time).
  void ClosingStopsTheLoad_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close") << "close";
    QTest::newRow("exit") << "MenuFileExit";
  }
  void ClosingStopsTheLoad() {
    QFETCH(QString, how);
    constexpr std::int64_t kFrames = 100000;
    const QString big = Log("big.kss", kFrames);
    WorkerGate gate;  // never opened: only the stop lets the worker go
    HoldLoadAt(*form_, gate);
    StartOpen({big, Log("next.kss", 10, 2)});
    QVERIFY(gate.WaitForArrival(1));
    if (how == "close") {
      form_->close();
    } else {
      Find<QAction>(how)->trigger();
    }
    QVERIFY(!form_->isVisible());
    QVERIFY(form_->Session().LoadStopRequested());
    // Exit has asked the application's event loop to end, which ends a nested one at once.
    QTRY_VERIFY(!form_->Progress().Loading());
    QVERIFY(form_->Session().Records().RecordCount() < kFrames);
    QCOMPARE(
        Status(),
        QString("Loading stopped after %1 records").arg(form_->Session().Records().RecordCount()));
  }

  // Closing only the main window leaves Info open, so the program (which ends with its last
  // window) keeps running until Info is closed too.
  void ClosingMainWindowLeavesInfoOpen() {
    Find<QAction>("MnuInfo")->trigger();
    QWidget* info = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "Info" && w->isVisible()) info = w;
    }
    QVERIFY(info != nullptr);
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    form_->close();
    QCoreApplication::processEvents();
    QVERIFY(!form_->isVisible());
    QVERIFY(info->isVisible());
  }

  void InfoIsModelessAndExitClosesIt() {
    Find<QAction>("MnuInfo")->trigger();
    QWidget* info = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->windowTitle() == "Info" && w->isVisible()) info = w;
    }
    QVERIFY(info != nullptr);
    QVERIFY(!info->isModal());
    QVERIFY(form_->isEnabled());
    Find<QAction>("MenuFileExit")->trigger();
    QVERIFY(!info->isVisible());
    QVERIFY(!form_->isVisible());
  }
};

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
