// File > Export Records…: the analysis table of the range, values and number form the user
// chooses, written to the file the user names, and refused where it would replace a log or the
// typed times name no time.
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "export/analysis_table.h"
#include "scripted_dialogs.h"
#include "tests/window/session_records.h"
#include "window/form1.h"
#include "window/qt_convert.h"
#include "window/records_table.h"
#include "window/trend_chart.h"

using veskar1::TableOptions;
using veskar1::TableText;
using veskar1::window::ExportRange;
using veskar1::window::ExportRecordsChoice;
using veskar1::window::Form1;

namespace {

constexpr std::int64_t kRecords = 60;  // six timestamps a minute apart, 10 records each

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// The record numbers of a table's lines.
QList<qint64> RecordsOf(const QByteArray& text) {
  QList<qint64> records;
  const QList<QByteArray> lines = text.split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    if (!lines[i].isEmpty()) records << lines[i].split(',').front().toLongLong();
  }
  return records;
}

QList<qint64> Span(qint64 first, qint64 last) {
  QList<qint64> records;
  for (qint64 n = first; n <= last; ++n) records << n;
  return records;
}

}  // namespace

class ExportRecordsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Form1> form_;
  ScriptedDialogs* dialogs_ = nullptr;
  std::unique_ptr<QTemporaryDir> dir_;

  QString Status() const {
    auto* line = form_->findChild<QLineEdit*>("Text4");
    return line->toolTip().isEmpty() ? line->text() : line->toolTip();
  }
  // Answers the dialog with choice (written to name in the test's folder) and runs the command
  // from the menu.
  QString Export(ExportRecordsChoice choice, const QString& name = "t.csv") {
    choice.path = dir_->filePath(name);
    dialogs_->export_answers.push_back(choice);
    form_->findChild<QAction*>("MenuFileExportRecords")->trigger();
    return choice.path;
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    form_ = ShownFormWithScriptedDialogs(&dialogs_);
    veskar1::testing::ShowGeneratedRecords(*form_, kRecords);
  }
  void cleanup() { form_.reset(); }

  void RangesGiveTheirRecords_data() {
    QTest::addColumn<int>("range");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QList<qint64>>("records");
    QTest::newRow("all") << int(ExportRange::kAll) << ""
                         << "" << Span(1, kRecords);
    QTest::newRow("visible") << int(ExportRange::kVisible) << ""
                             << "" << Span(11, 20);
    QTest::newRow("selected") << int(ExportRange::kSelected) << ""
                              << "" << QList<qint64>{3, 5};
    // Minute 1 and the whole of minute 2 (a time without seconds stands for its minute).
    QTest::newRow("minutes") << int(ExportRange::kTime) << "2024-05-01 00:01"
                             << "2024-05-01 00:02" << Span(11, 30);
    QTest::newRow("open_start") << int(ExportRange::kTime) << ""
                                << "2024-05-01 00:00:59" << Span(1, 10);
    QTest::newRow("whole_day") << int(ExportRange::kTime) << "2024-05-01"
                               << "2024-05-01 UTC" << Span(1, kRecords);
  }
  void RangesGiveTheirRecords() {
    QFETCH(int, range);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QList<qint64>, records);
    form_->findChild<veskar1::window::TrendChart*>("MSChart1")->xAxis->setRange(10.5, 20.5);
    form_->TableView().Show();
    QTableView* view = form_->TableView().Table()->View();
    view->clearSelection();  // the shown record's row starts selected
    for (int row : {2, 4}) {
      view->selectionModel()->select(view->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    ExportRecordsChoice choice;
    choice.range = static_cast<ExportRange>(range);
    choice.from = from;
    choice.to = to;
    const QString path = Export(choice);
    QCOMPARE(RecordsOf(ReadAll(path)), records);
    QCOMPARE(Status(), path + " written");
    QVERIFY(dialogs_->export_offers.back().has_selection);
  }

  // Every value as plain numbers is the core's text of the same records, byte for byte; the
  // values on the chart as the panel shows them are those columns with the panel's texts.
  void ValuesAndNumberForms() {
    const QString all = Export({});
    QCOMPARE(ReadAll(all),
             QByteArray::fromStdString(TableText(form_->Session().Records(), TableOptions{})));

    form_->Chart().SelectValue(0);
    form_->Chart().CompareValue(4);
    ExportRecordsChoice shown;
    shown.charted_only = true;
    shown.as_shown = true;
    const QList<QByteArray> lines = ReadAll(Export(shown, "shown.csv")).split('\n');
    QCOMPARE(lines[0], QByteArray("record,time_utc,operational mode,last rx cmd hash\r"));
    QCOMPARE(lines[1], QByteArray("1,2024-05-01T00:00:01.000Z,nominal,&hAB\r"));
  }

  void RefusalsWriteNothing_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("error");
    QTest::newRow("not_a_time") << "yesterday"
                                << ""
                                << "\"yesterday\" is not a UTC time (YYYY-MM-DD HH:MM:SS)";
    QTest::newRow("no_such_day") << ""
                                 << "2024-02-30"
                                 << "\"2024-02-30\" is not a UTC time (YYYY-MM-DD HH:MM:SS)";
    QTest::newRow("backwards") << "2024-05-02"
                               << "2024-05-01"
                               << "the time range ends before it begins";
  }
  void RefusalsWriteNothing() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, error);
    ExportRecordsChoice choice;
    choice.range = ExportRange::kTime;
    choice.from = from;
    choice.to = to;
    const QString path = Export(choice);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(dialogs_->errors, QStringList{error});
  }

  // The file the user names is one of the logs read: refused in a message box, the log kept.
  void NeverReplacesALog() {
    const QString log = dir_->filePath("log.kss");
    {
      QFile f(log);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("log bytes");
    }
    form_->Session().AddFiles({log});
    Export({}, "log.kss");
    QCOMPARE(ReadAll(log), QByteArray("log bytes"));
    QCOMPARE(dialogs_->errors.size(), 1);
    QVERIFY2(dialogs_->errors.front().contains("not written: it is one of the logs read"),
             qPrintable(dialogs_->errors.front()));
  }

  // The options dialog as the user fills it in: the time fields shown and usable only for a
  // time range, the selected rows offered only when there are some.
  void OptionsDialogGivesTheChoice() {
    veskar1::window::ExportRecordsDialog dialog({"x.csv", false, {}});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* from = dialog.findChild<QLineEdit*>("TimeFrom");
    auto* to = dialog.findChild<QLineEdit*>("TimeTo");
    QVERIFY(from->isVisible() && to->isVisible());
    QVERIFY(!from->isEnabled());
    QVERIFY(!dialog.findChild<QRadioButton*>("RangeSelected")->isEnabled());
    dialog.findChild<QRadioButton*>("RangeTime")->click();
    QVERIFY(from->isEnabled() && to->isEnabled());
    QTest::keyClicks(from, "2024-05-01 00:01");
    dialog.findChild<QRadioButton*>("ValuesCharted")->click();
    dialog.findChild<QRadioButton*>("NumbersShown")->click();
    const ExportRecordsChoice choice = dialog.Choice();
    QCOMPARE(int(choice.range), int(ExportRange::kTime));
    QCOMPARE(choice.from, QString("2024-05-01 00:01"));
    QCOMPARE(choice.to, QString());
    QVERIFY(choice.charted_only && choice.as_shown);
    veskar1::window::ExportRecordsDialog with_rows({"x.csv", true, {}});
    QVERIFY(with_rows.findChild<QRadioButton*>("RangeSelected")->isEnabled());
    QCOMPARE(int(with_rows.Choice().range), int(ExportRange::kAll));
  }

  // Save As with times that name no range: the options dialog stays, says why, keeps what was
  // typed and puts the cursor where the fault is; once corrected, it is taken.
  void OptionsDialogChecksTimesBeforeSaveAs_data() { RefusalsWriteNothing_data(); }
  void OptionsDialogChecksTimesBeforeSaveAs() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, error);
    veskar1::window::ExportRecordsDialog dialog({"x.csv", false, {}});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    dialog.findChild<QRadioButton*>("RangeTime")->click();
    auto* from_edit = dialog.findChild<QLineEdit*>("TimeFrom");
    auto* to_edit = dialog.findChild<QLineEdit*>("TimeTo");
    from_edit->setText(from);
    to_edit->setText(to);
    auto* save_as = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    save_as->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(from_edit->text(), from);
    QCOMPARE(to_edit->text(), to);
    auto* shown_error = dialog.findChild<QLabel*>("TimeError");
    QVERIFY(shown_error->isVisible());
    QCOMPARE(shown_error->text(), error);
    // The field the message quotes, else the end that comes before the beginning.
    const bool from_wrong = !from.isEmpty() && error.contains('"' + from + '"');
    QCOMPARE(dialog.focusWidget(), from_wrong ? from_edit : to_edit);
    from_edit->setText("2024-05-01");
    to_edit->setText("2024-05-02");
    save_as->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!shown_error->isVisible());
  }

  // The next Export Records starts from the options chosen last, the typed times too.
  void OptionsChosenLastAreOffered() {
    ExportRecordsChoice choice;
    choice.range = ExportRange::kTime;
    choice.from = "2024-05-01 00:01";
    choice.as_shown = true;
    Export(choice);
    form_->findChild<QAction*>("MenuFileExportRecords")->trigger();
    QCOMPARE(dialogs_->export_offers.size(), size_t{2});
    const ExportRecordsChoice& last = dialogs_->export_offers.back().last;
    QCOMPARE(int(last.range), int(ExportRange::kTime));
    QCOMPARE(last.from, choice.from);
    QVERIFY(last.as_shown);
    veskar1::window::ExportRecordsDialog dialog(dialogs_->export_offers.back());
    QCOMPARE(dialog.Choice().from, choice.from);
    QCOMPARE(int(dialog.Choice().range), int(ExportRange::kTime));
    QVERIFY(dialog.Choice().as_shown && !dialog.Choice().charted_only);
  }

  // Cancelled, or nothing to export: no file, and the dialog not even asked for an empty window.
  void CancelAndEmpty() {
    form_->findChild<QAction*>("MenuFileExportRecords")->trigger();
    QCOMPARE(dialogs_->export_offers.size(), size_t{1});
    QVERIFY(!dialogs_->export_offers.back().has_selection);
    QVERIFY(QDir(dir_->path()).isEmpty());
    Form1 empty;
    empty.findChild<QAction*>("MenuFileExportRecords")->trigger();
    QVERIFY(empty.findChild<QLineEdit*>("Text4")->text().contains("no records to export"));
  }
};

QTEST_MAIN(ExportRecordsTest)
#include "export_records_test.moc"
