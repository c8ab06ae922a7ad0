// Renders the main window with a generated store to a PNG in the build folder, to be looked at;
// the file name carries the device pixel ratio (form1_dpr1.png, form1_dpr1.5.png under
// QT_SCALE_FACTOR=1.5); and the window with the sample pass loaded (window.png, the picture kept
// as docs/window.png).
#include <QCoreApplication>
#include <QDir>
#include <QScrollBar>
#include <QTest>

#include "tests/window/scripted_dialogs.h"
#include "tests/window/session_records.h"
#include "window/form1.h"

class ScreenshotWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void RendersWindow() {
    veskar1::window::Form1 form;
    veskar1::testing::ShowGeneratedRecords(form, 1000);
    form.Chart().SelectValue(16);
    form.SetStatus("/home/user/logs/pass1.csv written");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPixmap shot = form.grab();
    const qreal dpr = shot.devicePixelRatio();
    QCOMPARE(shot.size(), (QSizeF(form.size()) * dpr).toSize());
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).filePath(QString("form1_dpr%1.png").arg(dpr));
    QVERIFY(shot.save(path));
  }

  void RendersSamplePass() {
    veskar1::window::Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Commands().LoadFiles({QString(VESKAR1_SAMPLES) + "/pass_2013-12-01.kss"});
    QVERIFY(WaitForLoad(form));
    QCOMPARE(form.Session().Records().RecordCount(), 40);
    form.Chart().SelectValue(16);
    form.findChild<QScrollBar*>("HScroll1")->setValue(12);
    const QPixmap shot = form.grab();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(QDir(QCoreApplication::applicationDirPath()).filePath("window.png")));
  }
};

QTEST_MAIN(ScreenshotWindowTest)
#include "screenshot_window_test.moc"
