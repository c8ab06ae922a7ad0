// Log names that are not valid UTF-8 (a Linux name may hold any byte but "/" and NUL): the window
// opens such a log, from the dialog or a drop, and writes the three exports beside it under the
// same raw name; and the conversions behind that keep every byte.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <string>

#include "decoder/record_store.h"
#include "loading/log_files.h"
#include "scripted_dialogs.h"
#include "tools/kiss_log_writer.h"
#include "window/form1.h"
#include "window/qt_convert.h"

using veskar1::window::Form1;
using veskar1::window::FromLocalFileUrl;
using veskar1::window::FromNativeBytes;
using veskar1::window::FromPath;
using veskar1::window::ShownText;
using veskar1::window::ToPath;
using veskar1::window::ToQString;

namespace {

// Builds a path straight from the bytes, with no text decoding between. A name that is not valid
// UTF-8 therefore reaches the file system exactly as given, because the native string of a path
// here is a byte string.
std::filesystem::path RawPath(const QByteArray& bytes) {
  return std::filesystem::path(bytes.toStdString());
}

// Inverse of RawPath: reads the path's native bytes back into a QByteArray, so the checks compare
// byte for byte rather than through any decoding.
QByteArray Bytes(const std::filesystem::path& path) {
  return QByteArray::fromStdString(path.native());
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name, which reads them with QFETCH.
class FileNamesTest : public QObject {
  Q_OBJECT

 private slots:
  // Every byte a name can hold, alone and between others, comes back unchanged from a QString.
  void EveryByteRoundTrips() {
    // Starts at 1 because NUL cannot be in a name, and skips '/' because it separates names. Each
    // byte sits between 'a' and 'b', so b = 0xFF gives the three bytes a, FF, b.
    for (int b = 1; b < 256; ++b) {
      if (b == '/') continue;
      std::string name = "a?b";
      name[1] = static_cast<char>(b);
      const QString text = FromNativeBytes(name);
      // Both directions must hold: the QString gives back the exact bytes, and the path gives back
      // the same QString. That makes the QString a lossless carrier of the name, unlike the shown
      // text.
      QCOMPARE(ToPath(text).native(), name);
      QCOMPARE(FromPath(ToPath(text)), text);
    }
  }

  // Valid UTF-8 shows as its characters. Bytes that do not decode show as U+FFFD: one for the
  // cut-off sequence, two for the overlong row and three for the encoded surrogate.
  void Conversions_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");  // as the status line shows it
    QTest::newRow("ASCII") << QByteArray("/logs/pass.kss") << "/logs/pass.kss";
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9.kss") << QString::fromUtf8("caf\xc3\xa9.kss");
    QTest::newRow("four-byte UTF-8")
        << QByteArray("\xf0\x9f\x9b\xb0.kss") << QString::fromUtf8("\xf0\x9f\x9b\xb0.kss");
    QTest::newRow("byte FF") << QByteArray("bad\xff.kss") << QString("bad\uFFFD.kss");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9.kss") << QString("caf\uFFFD.kss");
    QTest::newRow("sequence cut off") << QByteArray("x\xc3.kss") << QString("x\uFFFD.kss");
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf.kss") << QString("\uFFFD\uFFFD.kss");
    QTest::newRow("encoded surrogate")
        << QByteArray("\xed\xa0\x80.kss") << QString("\uFFFD\uFFFD\uFFFD.kss");
  }
  // Four routes are checked. Path to QString and back keeps the bytes; ShownText gives the
  // status-line form; ToQString of the raw bytes gives that same form; and a file URL of the bytes
  // comes back as the same bytes under /tmp/.
  void Conversions() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const QString text = FromPath(RawPath(bytes));
    QCOMPARE(Bytes(ToPath(text)), bytes);
    QCOMPARE(ShownText(text), shown);
    QCOMPARE(ToQString(bytes.toStdString()), shown);  // a core message naming the file
    // Slashes stay unencoded so they still separate names, and the other bytes become %XX.
    // fromEncoded takes the result as already encoded, so the URL carries the raw bytes rather
    // than decoded text.
    const QUrl url = QUrl::fromEncoded("file:///tmp/" + bytes.toPercentEncoding("/"));
    QCOMPARE(Bytes(ToPath(FromLocalFileUrl(url))), "/tmp/" + bytes);
  }

  // Three stems go through the Open dialog and one is dropped, so both ways of opening meet a name
  // that is not UTF-8.
  void OpensAndExportsBeside_data() {
    QTest::addColumn<QByteArray>("stem");
    QTest::addColumn<bool>("dropped");  // else chosen in the dialog
    QTest::newRow("byte FF") << QByteArray("bad\xff") << false;
    QTest::newRow("Latin-1") << QByteArray("caf\xe9") << false;
    QTest::newRow("encoded surrogate") << QByteArray("s\xed\xa0\x80") << false;
    QTest::newRow("byte FF, dropped") << QByteArray("bad\xff") << true;
  }
  void OpensAndExportsBeside() {
    QFETCH(QByteArray, stem);
    QFETCH(bool, dropped);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // encodeName turns the directory into local bytes so the raw stem can be appended as bytes.
    // The whole name is never decoded along the way.
    const QByteArray base = QFile::encodeName(dir.path()) + "/" + stem;
    veskar1::tools::GeneratorOptions options;
    options.frames = 12;
    // Writes a 12-frame log under the raw name, then loads it through the core without the window.
    // The count of that load is what the window must reach.
    const auto written = veskar1::tools::WriteGeneratedLog(RawPath(base + ".kss"), options);
    QVERIFY2(written.ok(), written.error.c_str());
    veskar1::RecordStore expected;
    veskar1::LoadLogFile(RawPath(base + ".kss"), expected);
    // Makes sure the generated log decodes to some records, so the later count comparison proves
    // something.
    QVERIFY(expected.RecordCount() > 0);

    ScriptedDialogs* dialogs = nullptr;
    auto form = ShownFormWithScriptedDialogs(&dialogs);
    // The test checks that the window accepts the drag enter, as a real drag needs, before it
    // sends the drop. The URL is percent-encoded as in Conversions so the raw bytes survive.
    if (dropped) {
      QMimeData data;
      data.setUrls({QUrl::fromEncoded("file://" + (base + ".kss").toPercentEncoding("/"))});
      const QPoint at = form->rect().center();
      QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(form.get(), &enter);
      QVERIFY(enter.isAccepted());
      QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(form.get(), &drop);
    } else {
      // The dialog's answer is the lossless QString from FromPath, not the shown text with its
      // replacement characters.
      dialogs->answers.push_back(QStringList{FromPath(RawPath(base + ".kss"))});
      form->findChild<QAction*>("MenuFileOpen")->trigger();
    }
    // The test waits for loading to finish before counting records. Any error dialog raised along
    // the way must leave dialogs->errors non-empty, and that fails the test.
    QVERIFY(WaitForLoad(*form));
    QCOMPARE(dialogs->errors, QStringList());
    QCOMPARE(form->Session().Records().RecordCount(), expected.RecordCount());

    // Each export must land beside the log under the same raw stem plus its suffix: for example,
    // the stem bytes followed by "_mag.csv".
    auto* status = form->findChild<QLineEdit*>("Text4");
    for (const auto& [action, suffix] :
         {std::pair{"WriteCSVFile", ".csv"}, std::pair{"WriteTLMFile", ".tlm"},
          std::pair{"MnuWriteMagFile", "_mag.csv"}}) {
      form->findChild<QAction*>(action)->trigger();
      const QByteArray target = base + suffix;
      QVERIFY2(std::filesystem::is_regular_file(RawPath(target)), action);
      // Uses the tooltip when one is set and the text otherwise. It must equal the shown form of
      // the target name followed by " written".
      const QString whole = status->toolTip().isEmpty() ? status->text() : status->toolTip();
      QCOMPARE(whole, ShownText(FromPath(RawPath(target))) + " written");
    }
  }
};

// QTEST_MAIN supplies main, creates the application and runs the slots. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(FileNamesTest)
#include "file_names_test.moc"
