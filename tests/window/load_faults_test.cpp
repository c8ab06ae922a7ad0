// Bad input through the window's load: a bad file loaded between two good logs; an unreadable
// file is reported in the status line and a message box naming it and the reason, the good logs
// still load, and nothing crashes. Large and growing logs keep the window's memory flat and its
// records whole.
#include <sys/resource.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "scripted_dialogs.h"
#include "tools/kiss_log_writer.h"
#include "window/form1.h"
#include "window/qt_convert.h"
#include "window/trend_chart.h"

using veskar1::window::Form1;
using veskar1::window::ToPath;

namespace {

constexpr int kGoodFrames = 5;

using veskar1::tools::CountingLog;

void Write(const QString& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(ToPath(path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

long MaxRssKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Makes the bad input in a folder and returns its path.
using MakeInput = std::function<QString(const QTemporaryDir&)>;

}  // namespace

Q_DECLARE_METATYPE(MakeInput)

class LoadFaultsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Form1> form_;
  ScriptedDialogs* dialogs_ = nullptr;

  // The status line's text in full: one too long for the line shows elided, whole in its tooltip.
  QString Status() const {
    auto* line = form_->findChild<QLineEdit*>("Text4");
    return line->toolTip().isEmpty() ? line->text() : line->toolTip();
  }
  void Load(const QStringList& paths) {
    dialogs_->answers.push_back(paths);
    form_->findChild<QAction*>("MenuFileOpen")->trigger();
    if (!WaitForLoad(*form_)) QFAIL("the load did not end");
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    form_ = ShownFormWithScriptedDialogs(&dialogs_);
  }
  void cleanup() {
    form_.reset();
    dir_.reset();
  }

  // The bad-input table itself runs in the core, where loading decides
  // (tests/core/load_faults_test.cpp); one row here shows the window reports it.
  void BadInputBetweenGoodLogs_data() {
    QTest::addColumn<MakeInput>("make");
    QTest::addColumn<QString>("reason");  // empty: the file is read, nothing to report
    QTest::addColumn<int>("extra_records");
    QTest::newRow("missing path") << MakeInput([](const QTemporaryDir& d) {
      return d.filePath("no-such.kss");
    }) << "No such file or directory"
                                  << 0;
  }
  void BadInputBetweenGoodLogs() {
    QFETCH(MakeInput, make);
    QFETCH(QString, reason);
    QFETCH(int, extra_records);
    const QString first = dir_->filePath("first.kss"), last = dir_->filePath("last.kss");
    Write(first, CountingLog(kGoodFrames));
    Write(last, CountingLog(kGoodFrames));
    const QString bad = make(*dir_);
    Load({first, bad, last});
    QCOMPARE(form_->Session().Records().RecordCount(), 2 * kGoodFrames + extra_records);
    QCOMPARE(form_->Session().CurrentFile(), last);
    if (reason.isEmpty()) {
      QVERIFY2(dialogs_->errors.isEmpty(), qPrintable(dialogs_->errors.join('\n')));
    } else {
      QCOMPARE(dialogs_->errors.size(), 1);
      QVERIFY2(dialogs_->errors.front().contains(bad + ": "), qPrintable(dialogs_->errors.front()));
      QVERIFY2(dialogs_->errors.front().contains(reason), qPrintable(dialogs_->errors.front()));
      QVERIFY2(Status().contains(reason), qPrintable(Status()));
    }
    QVERIFY(!form_->Progress().Loading());
  }

  // However many files fail, the message box lists the first ten and counts the rest, so that it
  // fits on the screen with its button.
  void ManyFailuresListTenAndCountTheRest_data() {
    QTest::addColumn<int>("missing");
    QTest::addColumn<int>("listed");
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("ten") << 10 << 10;
    QTest::newRow("eleven") << 11 << 10;
    QTest::newRow("three thousand") << 3000 << 10;
  }
  void ManyFailuresListTenAndCountTheRest() {
    QFETCH(int, missing);
    QFETCH(int, listed);
    QStringList paths;
    for (int i = 0; i < missing; ++i) paths << dir_->filePath(QString("gone%1.kss").arg(i));
    QStringList lines;
    for (int i = 0; i < listed; ++i) {
      veskar1::RecordStore store;
      lines << QString::fromStdString(veskar1::LoadLogFile(ToPath(paths[i]), store).error);
    }
    if (missing > listed) lines << QString("and %1 more").arg(missing - listed);
    Load(paths);
    QCOMPARE(dialogs_->errors, QStringList{lines.join('\n')});
    QVERIFY2(Status().startsWith(paths.front() + ": "), qPrintable(Status()));
  }

  // Nothing readable: the exports have no log to name their files after.
  void OnlyAMissingFileLeavesNoInputFile() {
    Load({dir_->filePath("gone.kss")});
    QCOMPARE(form_->Session().Records().RecordCount(), 0);
    form_->findChild<QAction*>("MnuWriteMagFile")->trigger();
    QCOMPARE(Status(), QString("no input file"));
    QVERIFY(!QFile::exists(dir_->filePath("gone_mag.csv")));
  }

  // A new load that reads nothing leaves nothing of the previous one in the view or the chart.
  void FailedLoadShowsNoEarlierRecords() {
    const QString good = dir_->filePath("good.kss");
    Write(good, CountingLog(kGoodFrames));
    Load({good});
    QCOMPARE(form_->Session().Records().RecordCount(), kGoodFrames);
    Load({dir_->filePath("gone.kss")});
    QCOMPARE(form_->Session().Records().RecordCount(), 0);
    auto* scroller = form_->findChild<QScrollBar*>("HScroll1");
    QVERIFY(!scroller->isEnabled());
    QCOMPARE(scroller->maximum(), 1);
    QCOMPARE(form_->findChild<QLineEdit*>("Text2")->text(), QString("#0 / 0"));
    QCOMPARE(form_->findChild<veskar1::window::TrendChart*>("MSChart1")->RecordCount(), 0);
    QCOMPARE(form_->findChild<QLineEdit*>("Text1_2")->text(), QString());
  }

  // Two gigabytes of zero bytes hold no frame; the window streams them and its memory stays flat.
  void TwoGigabytesOfZeros() {
    const QString zeros = dir_->filePath("zeros.kss");
    Write(zeros, {0});
    std::filesystem::resize_file(ToPath(zeros), std::uintmax_t{2} << 30);  // sparse
    const long before = MaxRssKib();
    Load({zeros});
    QCOMPARE(form_->Session().Records().RecordCount(), 0);
    QVERIFY(dialogs_->errors.isEmpty());
    QVERIFY2(MaxRssKib() - before < 64 * 1024, qPrintable(QString::number(MaxRssKib() - before)));
  }

  // A receiver still appending to the log while the window reads it.
  void LogStillBeingAppended() {
    const QString log = dir_->filePath("live.kss");
    Write(log, CountingLog(1000));
    const auto more = CountingLog(1000);
    std::atomic<bool> done{false};
    std::thread writer([&] {
      std::ofstream out(ToPath(log), std::ios::binary | std::ios::app);
      for (std::size_t at = 0; at < more.size() && !done; at += 997) {
        const std::size_t n = std::min<std::size_t>(997, more.size() - at);
        out.write(reinterpret_cast<const char*>(more.data() + at), static_cast<std::streamsize>(n));
        out.flush();
      }
    });
    Load({log});
    done = true;
    writer.join();
    QVERIFY(form_->Session().Records().RecordCount() >= 1000);
    QVERIFY(form_->Session().Records().RecordCount() <= 2000);
    QVERIFY(dialogs_->errors.isEmpty());
  }
};

QTEST_MAIN(LoadFaultsTest)
#include "load_faults_test.moc"
