// The Info window: texts, the fixed layout, colours, and that it does not block other windows.
#include "window/info_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QtTest>

using veskar1::window::Info;

// Each slot builds a fresh Info, so no test depends on the state another left behind.
class InfoWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void Texts_data();
  void Texts();
  void Places_data();
  void Places();
  void TextsFitTheirLabels();
  void FixedSizeWithoutMinMaxButtons();
  void GreyBehindLabels();
  void Fonts();
  void ShowsPicture();
  void Modeless();
};

void InfoWindowTest::Texts_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");
  QTest::newRow("title") << "Label1"
                         << "VESKAR-1 Telemetry Decoder";
  QTest::newRow("version") << "Label2"
                           << "Version 1.0    (December 1, 2013)";
  QTest::newRow("call sign") << "Label8"
                             << "N0CALL";
  QTest::newRow("homepage caption") << "Label6"
                                    << "Homepage:";
  QTest::newRow("e-mail caption") << "Label7"
                                  << "e-mail:";
  QTest::newRow("credit") << "Label3"
                          << "The VESKAR-1 project, 2013-2026";
  QTest::newRow("homepage") << "Label4"
                            << "example.org/veskar1";
  QTest::newRow("e-mail") << "Label5"
                          << "n0call@example.org";
}

// findChild searches all descendants, so labels inside Frame1 are found as well.
void InfoWindowTest::Texts() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  Info info;
  const auto* label = info.findChild<QLabel*>(name);
  QVERIFY(label);
  QCOMPARE(label->text(), text);
}

// Label2 is placed relative to Frame1, its parent, so in window coordinates it sits at 8+8, 88+16,
// that is 16, 104.
void InfoWindowTest::Places_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("place");  // pixels, inside the parent
  QTest::newRow("Label1") << "Label1" << QRect(8, 8, 273, 25);
  QTest::newRow("Label3") << "Label3" << QRect(8, 40, 217, 17);
  QTest::newRow("Label8") << "Label8" << QRect(8, 64, 49, 17);
  QTest::newRow("Image1") << "Image1" << QRect(248, 64, 68, 68);
  QTest::newRow("Frame1") << "Frame1" << QRect(8, 88, 225, 41);
  QTest::newRow("Label2") << "Label2" << QRect(8, 16, 209, 17);
  QTest::newRow("Label6") << "Label6" << QRect(8, 144, 57, 17);
  QTest::newRow("Label4") << "Label4" << QRect(72, 144, 121, 17);
  QTest::newRow("Label7") << "Label7" << QRect(8, 160, 41, 17);
  QTest::newRow("Label5") << "Label5" << QRect(72, 160, 121, 17);
}

void InfoWindowTest::Places() {
  QFETCH(QString, name);
  QFETCH(QRect, place);
  Info info;
  const auto* widget = info.findChild<QWidget*>(name);
  QVERIFY(widget);
  QCOMPARE(widget->geometry(), place);
  // Checks the parent so the rectangle is known to be measured inside the frame.
  if (name == "Label2") QCOMPARE(widget->parentWidget()->objectName(), QStringLiteral("Frame1"));
}

// contentsRect excludes the frame and margins, so this is the width actually available to the
// text. Labels without text, such as the picture label, are skipped.
void InfoWindowTest::TextsFitTheirLabels() {
  Info info;
  for (const QLabel* label : info.findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
    QVERIFY2(needed <= label->contentsRect().width(),
             qPrintable(QStringLiteral("%1 needs %2 px, has %3")
                            .arg(label->objectName())
                            .arg(needed)
                            .arg(label->contentsRect().width())));
  }
}

// Equal minimum and maximum sizes keep the window at a fixed 323 by 184.
void InfoWindowTest::FixedSizeWithoutMinMaxButtons() {
  Info info;
  QCOMPARE(info.objectName(), QStringLiteral("Info"));
  QCOMPARE(info.windowTitle(), QStringLiteral("Info"));
  QCOMPARE(info.minimumSize(), QSize(323, 184));
  QCOMPARE(info.maximumSize(), QSize(323, 184));
  QVERIFY(info.isWindow());
  const Qt::WindowFlags flags = info.windowFlags();
  QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
  QVERIFY(flags & Qt::WindowCloseButtonHint);
}

void InfoWindowTest::GreyBehindLabels() {
  Info info;
  info.show();
  QVERIFY(QTest::qWaitForWindowExposed(&info));
  // grab paints the window into an image, so the colours checked are the colours actually drawn.
  const QImage picture = info.grab().toImage();
  const QColor grey(224, 224, 224);
  // Pixel 1,1 lies outside every child, so it is the window's own background.
  QCOMPARE(picture.pixelColor(1, 1), grey);
  // The top row of every label lies above its text.
  for (const QLabel* label : info.findChildren<QLabel*>()) {
    if (label->objectName() == "Image1") continue;
    for (int x = 0; x < label->width(); ++x) {
      // The label's top row is converted to window coordinates to be looked up in the grabbed
      // image.
      const QPoint inside = label->mapTo(&info, QPoint(x, 0));
      QVERIFY2(picture.pixelColor(inside) == grey,
               qPrintable(QStringLiteral("%1 at %2").arg(label->objectName()).arg(x)));
    }
  }
}

void InfoWindowTest::Fonts() {
  Info info;
  QCOMPARE(info.findChild<QLabel*>("Label1")->font().pointSizeF(), 13.5);
  const auto* call_sign = info.findChild<QLabel*>("Label8");
  QVERIFY(call_sign->font().bold());
  QCOMPARE(call_sign->palette().color(QPalette::WindowText), QColor(Qt::black));
  for (const char* name : {"Label4", "Label5"}) {
    const auto* link = info.findChild<QLabel*>(name);
    QVERIFY(link->font().underline());
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  }
  QCOMPARE(info.findChild<QLabel*>("Label2")->alignment(), Qt::AlignCenter);
  QCOMPARE(info.findChild<QFrame*>("Frame1")->frameShape(), QFrame::Box);
}

// A solid red icon makes the picture recognisable: the centre of Image1 must come out red.
void InfoWindowTest::ShowsPicture() {
  QPixmap red(64, 64);
  red.fill(Qt::red);
  Info info{QIcon(red)};
  const auto* image = info.findChild<QLabel*>("Image1");
  QCOMPARE(image->frameShape(), QFrame::Box);
  QCOMPARE(image->frameWidth(), 1);
  info.show();
  QVERIFY(QTest::qWaitForWindowExposed(&info));
  const QImage picture = info.grab().toImage();
  QCOMPARE(picture.pixelColor(image->geometry().center()), QColor(Qt::red));
}

// Shows a second top-level window first, then checks that showing Info neither makes it modal nor
// disables or hides that window.
void InfoWindowTest::Modeless() {
  QWidget main_window;
  main_window.show();
  Info info;
  info.show();
  QVERIFY(QTest::qWaitForWindowExposed(&info));
  QCOMPARE(info.windowModality(), Qt::NonModal);
  QVERIFY(!info.isModal());
  QCOMPARE(QApplication::activeModalWidget(), nullptr);
  QVERIFY(main_window.isEnabled());
  QVERIFY(main_window.isVisible());
}

// QTEST_MAIN creates the QApplication widgets need; the moc include supplies the code for the
// Q_OBJECT class declared in this file.
QTEST_MAIN(InfoWindowTest)
#include "info_window_test.moc"
