// Tests of the window's session as the menus drive it: the generation changes whenever the store
// is emptied (Open, Reload, Close, a live session after Close) and never when records are
// appended; within a generation the published count never goes back; Reload reads the very files
// the exports refuse to replace.
#include "window/record_session.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "loading/log_files.h"
#include "scripted_dialogs.h"
#include "tools/kiss_log_writer.h"
#include "tools/loopback_listener.h"
#include "window/form1.h"
#include "window/qt_convert.h"
#include "window/trend_chart.h"

using veskar1::window::Form1;
using veskar1::window::RecordSession;
using veskar1::window::ToPath;

namespace {

constexpr int kWaitMs = 10000;

// What the menus do to the session, one step at a time.
enum class Step { kOpen, kReload, kClose, kConnect, kFollow, kGrow, kDisconnect };

struct Publication {
  qint64 count;
  quint64 generation;
};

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

void Append(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
    qFatal("cannot write %s", qPrintable(path));
  f.write(bytes);
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<Step>)
Q_DECLARE_METATYPE(std::vector<bool>)

class RecordSessionTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Form1> form_;
  ScriptedDialogs* dialogs_ = nullptr;
  std::vector<Publication> published_;
  int tnc_fd_ = -1;
  int tnc_port_ = 0;

  RecordSession& Session() { return form_->Session(); }
  QString Log(const QString& name, std::int64_t frames, std::uint64_t seed) {
    const QString path = dir_->filePath(name);
    veskar1::tools::GeneratorOptions options;
    options.frames = frames;
    options.seed = seed;
    const auto result = veskar1::tools::WriteGeneratedLog(ToPath(path), options);
    if (!result.ok()) qFatal("%s", result.error.c_str());
    return path;
  }
  void Trigger(const char* name) { form_->findChild<QAction*>(name)->trigger(); }

  // Runs one step as the user would, and waits until its records are in.
  void Run(Step step) {
    const QString a = dir_->filePath("a.kss"), b = dir_->filePath("b.kss");
    const QString followed = dir_->filePath("followed.kss");
    switch (step) {
      case Step::kOpen:
        dialogs_->answers.push_back(QStringList{a, b});
        Trigger("MenuFileOpen");
        QVERIFY(WaitForLoad(*form_));
        QCOMPARE(Session().Records().RecordCount(), CountRecords(a) + CountRecords(b));
        break;
      case Step::kReload: {
        const std::int64_t before = Session().Records().RecordCount();
        Trigger("MenuFileReload");
        QVERIFY(WaitForLoad(*form_));
        QCOMPARE(Session().Records().RecordCount(), before);
        break;
      }
      case Step::kClose:
        Trigger("MenuFileClose");
        QCOMPARE(Session().Records().RecordCount(), 0);
        break;
      case Step::kConnect: {
        veskar1::window::TncChoice choice;
        choice.address = QString("127.0.0.1:%1").arg(tnc_port_);
        dialogs_->tnc_answers.push_back(choice);
        Trigger("MenuFileConnect");
        QVERIFY(Session().Live().running);
        break;
      }
      case Step::kFollow: {
        const std::int64_t before = Session().Records().RecordCount();
        QFile::remove(followed);
        QVERIFY(QFile::copy(a, followed));
        dialogs_->follow_answers.push_back(followed);
        Trigger("MenuFileFollow");
        QTRY_COMPARE_WITH_TIMEOUT(Session().Records().RecordCount(), before + CountRecords(a),
                                  kWaitMs);
        break;
      }
      case Step::kGrow: {
        const std::int64_t before = Session().Records().RecordCount();
        Append(followed, ReadAll(b));
        QTRY_COMPARE_WITH_TIMEOUT(Session().Records().RecordCount(), before + CountRecords(b),
                                  kWaitMs);
        break;
      }
      case Step::kDisconnect:
        Trigger("MenuFileDisconnect");
        QVERIFY(!Session().Live().running);
        break;
    }
    QApplication::processEvents();  // news the step queued has arrived
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    Log("a.kss", 30, 1);
    Log("b.kss", 20, 2);
    const QString logs = dir_->filePath("logs");
    QVERIFY(QDir().mkpath(logs));
    veskar1::window::WindowOptions options;
    options.settings.log_path = logs.toStdString();
    form_ = std::make_unique<Form1>(options);
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs_ = scripted.get();
    form_->SetDialogs(std::move(scripted));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    published_.clear();
    connect(&Session(), &RecordSession::RecordsPublished, this,
            [this](qint64 count, quint64 generation) {
              published_.push_back({count, generation});
            });
    // A TNC that takes the connection and never sends: the session runs, nothing is appended.
    tnc_fd_ = veskar1::tools::ListenOnLoopback(4, tnc_port_);
    QVERIFY(tnc_fd_ >= 0);
  }
  void cleanup() {
    form_.reset();
    if (tnc_fd_ >= 0) close(tnc_fd_);
    tnc_fd_ = -1;
    dir_.reset();
  }

  // steps: what the user does; emptied: whether each step starts a new generation.
  void GenerationChangesOnlyWhenTheStoreIsEmptied_data() {
    QTest::addColumn<std::vector<Step>>("steps");
    QTest::addColumn<std::vector<bool>>("emptied");
    using enum Step;
    QTest::newRow("open") << std::vector{kOpen} << std::vector{true};
    QTest::newRow("open, reload") << std::vector{kOpen, kReload} << std::vector{true, true};
    QTest::newRow("open, close") << std::vector{kOpen, kClose} << std::vector{true, true};
    QTest::newRow("connect after close")
        << std::vector{kOpen, kClose, kConnect} << std::vector{true, true, true};
    QTest::newRow("connect at start, disconnect, connect again")
        << std::vector{kConnect, kDisconnect, kConnect} << std::vector{true, false, false};
    QTest::newRow("connect beside loaded records")
        << std::vector{kOpen, kConnect} << std::vector{true, false};
    QTest::newRow("follow after close, the file grows")
        << std::vector{kOpen, kClose, kFollow, kGrow} << std::vector{true, true, true, false};
    QTest::newRow("follow beside loaded records, the file grows")
        << std::vector{kOpen, kFollow, kGrow} << std::vector{true, false, false};
    QTest::newRow("followed records kept after disconnect, then a new follow")
        << std::vector{kFollow, kDisconnect, kFollow} << std::vector{true, false, false};
    QTest::newRow("open after a live session")
        << std::vector{kFollow, kGrow, kOpen} << std::vector{true, false, true};
  }
  void GenerationChangesOnlyWhenTheStoreIsEmptied() {
    QFETCH(std::vector<Step>, steps);
    QFETCH(std::vector<bool>, emptied);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const quint64 before = Session().Generation();
      const std::size_t heard = published_.size();
      Run(steps[i]);
      if (QTest::currentTestFailed()) return;
      const QString step = QString("step %1").arg(i);
      QVERIFY2((Session().Generation() != before) == emptied[i], qPrintable(step));
      if (emptied[i]) {
        // The views hear of the emptied store before any record of the new run (a source
        // stopped first may still tell its last records, of the old generation).
        const auto first = std::find_if(
            published_.begin() + static_cast<std::ptrdiff_t>(heard), published_.end(),
            [this](const Publication& p) { return p.generation == Session().Generation(); });
        QVERIFY2(first != published_.end(), qPrintable(step));
        QCOMPARE(first->count, 0);
      }
      // The window shows what was last published, of the current generation.
      QVERIFY2(!published_.empty(), qPrintable(step));
      QCOMPARE(published_.back().generation, Session().Generation());
      QCOMPARE(published_.back().count, Session().Records().RecordCount());
    }
    // Within a generation the count never goes back; a new one begins at 0.
    for (std::size_t i = 1; i < published_.size(); ++i) {
      const Publication& previous = published_[i - 1];
      const Publication& p = published_[i];
      const QString where =
          QString("publication %1 (%2 of generation %3)").arg(i).arg(p.count).arg(p.generation);
      if (p.generation == previous.generation) {
        QVERIFY2(p.count >= previous.count, qPrintable(where));
      } else {
        QVERIFY2(p.generation > previous.generation && p.count == 0, qPrintable(where));
      }
    }
  }

  // A value the user chose stays through a new run of a live session and through Reload, which
  // reads the same files again; Open and Close lead with value 5 again.
  void NewRunKeepsTheChosenValueUnlessALoadLeads_data() {
    QTest::addColumn<std::vector<Step>>("before");
    QTest::addColumn<std::vector<Step>>("steps");
    QTest::addColumn<int>("selected");
    using enum Step;
    constexpr int kChosen = 12, kLead = veskar1::window::kValueAfterLoad;
    QTest::newRow("open") << std::vector<Step>{} << std::vector{kOpen} << kLead;
    QTest::newRow("reload") << std::vector{kOpen} << std::vector{kReload} << kChosen;
    QTest::newRow("close") << std::vector{kOpen} << std::vector{kClose} << kLead;
    QTest::newRow("connect after close")
        << std::vector{kOpen, kClose} << std::vector{kConnect} << kChosen;
    QTest::newRow("follow after close, the file grows")
        << std::vector{kClose} << std::vector{kFollow, kGrow} << kChosen;
    QTest::newRow("follow beside loaded records")
        << std::vector{kOpen} << std::vector{kFollow, kGrow} << kChosen;
  }
  void NewRunKeepsTheChosenValueUnlessALoadLeads() {
    QFETCH(std::vector<Step>, before);
    QFETCH(std::vector<Step>, steps);
    QFETCH(int, selected);
    for (Step step : before) Run(step);
    form_->Chart().SelectValue(12);
    for (Step step : steps) Run(step);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(form_->Chart().SelectedValue(), selected);
    QCOMPARE(form_->Chart().ChartedValues(), std::vector<int>{selected});
    auto* chart = form_->findChild<veskar1::window::TrendChart*>("MSChart1");
    QTRY_COMPARE_WITH_TIMEOUT(chart->ValueIndex(), selected, kWaitMs);
  }

  // The files of a load and then of a live session are one list: Reload reads every one of them,
  // no export replaces one, and the exports are named after the last.
  void ReloadReadsTheFilesTheExportsRefuse() {
    const QString a = dir_->filePath("a.kss"), b = dir_->filePath("b.kss");
    const QString followed = dir_->filePath("followed.kss");
    Run(Step::kOpen);
    Run(Step::kFollow);
    Run(Step::kDisconnect);
    QCOMPARE(Session().Files(), (QStringList{a, b, followed}));
    QCOMPARE(form_->Session().CurrentFile(), followed);
    for (const QString& log : Session().Files()) {
      const QByteArray bytes = ReadAll(log);
      veskar1::window::ExportRecordsChoice choice;
      choice.path = log;
      dialogs_->export_answers.push_back(choice);
      dialogs_->errors.clear();
      Trigger("MenuFileExportRecords");
      QCOMPARE(dialogs_->errors.size(), 1);
      QVERIFY2(dialogs_->errors.front().contains("one of the logs read"),
               qPrintable(dialogs_->errors.front()));
      QCOMPARE(ReadAll(log), bytes);
    }
    const quint64 before = Session().Generation();
    const std::int64_t count = Session().Records().RecordCount();
    dialogs_->errors.clear();
    Trigger("MenuFileReload");
    QVERIFY(WaitForLoad(*form_));
    QVERIFY(Session().Generation() != before);
    QCOMPARE(Session().Records().RecordCount(), count);
    QCOMPARE(Session().Files(), (QStringList{a, b, followed}));
    QCOMPARE(form_->Session().CurrentFile(), followed);
    QVERIFY2(dialogs_->errors.isEmpty(), qPrintable(dialogs_->errors.join('\n')));
  }

  // A load's failure is kept for its run only: the next run starts without it.
  void FailuresBelongToTheirRun() {
    const QString a = dir_->filePath("a.kss");
    const QString missing = dir_->filePath("missing.kss");
    dialogs_->answers.push_back(QStringList{missing, a});
    Trigger("MenuFileOpen");
    QVERIFY(WaitForLoad(*form_));
    QCOMPARE(Session().Failures().size(), 1);
    QVERIFY2(Session().Failures().front().contains("missing.kss"),
             qPrintable(Session().Failures().front()));
    QCOMPARE(form_->Session().CurrentFile(),
             a);  // the exports are named after a file actually read
    Trigger("MenuFileClose");
    QVERIFY(Session().Failures().isEmpty());
    QVERIFY(Session().Files().isEmpty());
    QVERIFY(form_->Session().CurrentFile().isEmpty());
  }
};

QTEST_MAIN(RecordSessionTest)
#include "record_session_test.moc"
