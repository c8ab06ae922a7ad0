// The screenshot: bitmap names, the bitmap-to-PNG conversion (palette, transparency, the bitmap
// deleted) and the capture of a window with two controls left out of the picture.
#include "window/screenshot.h"

#include <QDir>
#include <QImageReader>
#include <QPalette>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <functional>

#include "export/writers.h"

using veskar1::window::ConvertBitmapToPng;
using veskar1::window::SaveBitmap;
using veskar1::window::ScreenshotBitmapPath;
using veskar1::window::TakeScreenshot;

namespace {

// Plain grey is the colour turned transparent in the PNG. The near-grey differs by one in red only
// and must stay opaque.
constexpr QRgb kGrey = qRgb(240, 240, 240);
constexpr QRgb kNearGrey = qRgb(241, 240, 240);
constexpr QRgb kCheckColour = qRgb(255, 0, 255);
constexpr QRgb kButtonColour = qRgb(0, 200, 0);
constexpr QRgb kMarkColour = qRgb(0, 0, 255);

// Without autoFillBackground the Window colour in the palette would not be painted. The parent
// owns and deletes the widget.
QWidget* FilledWidget(QWidget* parent, QRgb colour, const QRect& place) {
  auto* widget = new QWidget(parent);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, QColor(colour));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
  widget->setGeometry(place);
  return widget;
}

// Converting to ARGB32 first turns palette indices into real colours with alpha, so indexed and
// true-colour images compare alike.
QSet<QRgb> Colours(const QImage& image) {
  QSet<QRgb> colours;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    for (int x = 0; x < argb.width(); ++x) colours.insert(argb.pixel(x, y));
  }
  return colours;
}

// The largest difference over red, green and blue; alpha is not compared.
int ChannelError(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b))});
}

// Grey background with a near-grey stripe and a gradient of 64 * 64 = 4096 colours.
QImage ManyColourPicture() {
  // The gradient runs from 0 to 252 in steps of 4 on red and green, placed at 8,8, with the
  // near-grey stripe in column 100.
  QImage image(160, 80, QImage::Format_RGB32);
  image.fill(kGrey);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) image.setPixel(8 + x, 8 + y, qRgb(x * 4, y * 4, 128));
  }
  for (int y = 0; y < 80; ++y) image.setPixel(100, y, kNearGrey);
  return image;
}

}  // namespace

class ScreenshotTest : public QObject {
  Q_OBJECT

 private slots:
  void BitmapPath_data();
  void BitmapPath();
  void ConvertsFewColoursExactly();
  void ConvertsManyColoursToPalette();
  void ConvertsAllGreyToTransparent();
  void ConvertMissingBitmapFails();
  void SaveIntoMissingFolderFails();
  void CaptureLeavesOutHiddenControls();
  void CaptureKeepsControlHiddenBefore();
  void FailedCaptureShowsControlsAgain();
  void FailedPictureLeavesNoFile_data();
  void FailedPictureLeavesNoFile();

 private:
  // Removed together with its files when the test object is destroyed.
  QTemporaryDir dir_;
};

// The prefix is used as given, followed by "veskar1_", the file's base name with only its last
// extension dropped, and ".bmp". Dots in folder names are ignored for both separators, and with no
// file the base name is empty.
void ScreenshotTest::BitmapPath_data() {
  QTest::addColumn<QString>("image_path");
  QTest::addColumn<QString>("current_file");
  QTest::addColumn<QString>("expected");
  QTest::newRow("windows prefix") << "C:\\SHOTS\\"
                                  << "C:\\logs\\pass1.kss"
                                  << "C:\\SHOTS\\veskar1_pass1.bmp";
  QTest::newRow("unix prefix") << "/tmp/x/"
                               << "/home/op/logs/pass1.kss"
                               << "/tmp/x/veskar1_pass1.bmp";
  QTest::newRow("no prefix") << ""
                             << "/home/op/pass1.kss"
                             << "veskar1_pass1.bmp";
  QTest::newRow("other extension") << ""
                                   << "/home/op/day.txt"
                                   << "veskar1_day.bmp";
  QTest::newRow("upper case extension") << ""
                                        << "/logs/PASS2.KSS"
                                        << "veskar1_PASS2.bmp";
  QTest::newRow("kss inside name kept") << ""
                                        << "/logs/kss_day.kss"
                                        << "veskar1_kss_day.bmp";
  QTest::newRow("last dot only") << ""
                                 << "/logs/pass.1.kss"
                                 << "veskar1_pass.1.bmp";
  QTest::newRow("no extension") << "shots/"
                                << "/logs/pass3"
                                << "shots/veskar1_pass3.bmp";
  QTest::newRow("dot in folder") << ""
                                 << "/logs/v1.2/pass3"
                                 << "veskar1_pass3.bmp";
  QTest::newRow("dot in windows folder") << ""
                                         << "C:\\logs.d\\pass3"
                                         << "veskar1_pass3.bmp";
  QTest::newRow("no file loaded") << "/tmp/x/"
                                  << ""
                                  << "/tmp/x/veskar1_.bmp";
}

void ScreenshotTest::BitmapPath() {
  QFETCH(QString, image_path);
  QFETCH(QString, current_file);
  QFETCH(QString, expected);
  QCOMPARE(ScreenshotBitmapPath(image_path, current_file), expected);
}

void ScreenshotTest::ConvertsFewColoursExactly() {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(kGrey);
  image.setPixel(1, 1, kNearGrey);
  image.setPixel(2, 1, kMarkColour);
  image.setPixel(3, 1, qRgb(0, 0, 0));
  const QString bmp = dir_.filePath("few.bmp");
  QString error;
  QVERIFY2(SaveBitmap(image, bmp, &error), qPrintable(error));
  QString png;
  // On success the bitmap is deleted and the PNG gets the same name with ".png".
  QVERIFY2(ConvertBitmapToPng(bmp, &png, &error), qPrintable(error));
  QCOMPARE(png, dir_.filePath("few.png"));
  QVERIFY(!QFile::exists(bmp));

  const QImage read(png);
  QVERIFY(!read.isNull());
  QCOMPARE(read.size(), image.size());
  // Grey keeps its colour and only loses its opacity.
  QCOMPARE(read.pixel(0, 0), qRgba(240, 240, 240, 0));
  QCOMPARE(read.pixel(1, 1), kNearGrey);
  QCOMPARE(read.pixel(2, 1), kMarkColour);
  QCOMPARE(read.pixel(3, 1), qRgb(0, 0, 0));
}

// Far more than 256 colours must come out as an 8-bit palette image, with grey still transparent
// and every other colour close to its original.
void ScreenshotTest::ConvertsManyColoursToPalette() {
  const QImage image = ManyColourPicture();
  const QString bmp = dir_.filePath("many.bmp");
  QString error;
  QVERIFY2(SaveBitmap(image, bmp, &error), qPrintable(error));
  QString png;
  QVERIFY2(ConvertBitmapToPng(bmp, &png, &error), qPrintable(error));
  QVERIFY(!QFile::exists(bmp));

  QImageReader reader(png);
  QCOMPARE(reader.format(), QByteArray("png"));
  const QImage read = reader.read();
  QVERIFY2(!read.isNull(), qPrintable(reader.errorString()));
  QCOMPARE(read.format(), QImage::Format_Indexed8);
  QVERIFY(read.colorCount() <= 256);
  QVERIFY(Colours(read).size() <= 256);

  int worst = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb in = image.pixel(x, y);
      const QRgb out = read.pixel(x, y);
      // RGB32 pixels carry alpha 0xFF, so only the colour bits are compared.
      if ((in & 0xFFFFFF) == (kGrey & 0xFFFFFF)) {
        QVERIFY2(qAlpha(out) == 0,
                 qPrintable(QStringLiteral("grey opaque at %1,%2").arg(x).arg(y)));
      } else {
        QVERIFY2(qAlpha(out) == 255,
                 qPrintable(QStringLiteral("transparent at %1,%2").arg(x).arg(y)));
        worst = std::max(worst, ChannelError(in, out));
      }
    }
  }
  // 4096 gradient colours in 255 entries: about 16 levels per channel, so steps of 16.
  QVERIFY2(worst <= 16, qPrintable(QString::number(worst)));
}

// An all-grey picture gives a one-entry palette, and that entry is transparent.
void ScreenshotTest::ConvertsAllGreyToTransparent() {
  QImage image(16, 8, QImage::Format_RGB32);
  image.fill(kGrey);
  const QImage indexed = veskar1::window::QuantizeToIndexed(image);
  QCOMPARE(indexed.colorTable(), QList<QRgb>({qRgba(240, 240, 240, 0)}));
  QCOMPARE(indexed.pixel(15, 7), qRgba(240, 240, 240, 0));
}

// A failed conversion must give a reason and must not leave a PNG behind.
void ScreenshotTest::ConvertMissingBitmapFails() {
  QString png;
  QString error;
  QVERIFY(!ConvertBitmapToPng(dir_.filePath("absent.bmp"), &png, &error));
  QVERIFY(!error.isEmpty());
  QVERIFY(!QFile::exists(dir_.filePath("absent.png")));
}

void ScreenshotTest::SaveIntoMissingFolderFails() {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(kGrey);
  const QString folder = dir_.filePath("missing");
  QString error;
  QVERIFY(!SaveBitmap(image, folder + "/veskar1_pass1.bmp", &error));
  // The message names the folder, not the file.
  QCOMPARE(error, QStringLiteral("folder %1 does not exist").arg(folder));
}

// The two controls are hidden for the capture and shown again afterwards; the picture must contain
// neither of their colours but must keep the other child and the transparent background.
void ScreenshotTest::CaptureLeavesOutHiddenControls() {
  QWidget area;
  area.resize(200, 120);
  QPalette palette = area.palette();
  palette.setColor(QPalette::Window, QColor(kGrey));
  area.setPalette(palette);
  area.setAutoFillBackground(true);
  QWidget* check = FilledWidget(&area, kCheckColour, {150, 90, 20, 20});
  QWidget* button = FilledWidget(&area, kButtonColour, {10, 90, 20, 20});
  FilledWidget(&area, kMarkColour, {10, 10, 30, 30});
  area.show();
  QVERIFY(QTest::qWaitForWindowExposed(&area));

  QStringList reported;
  const QString bmp = dir_.filePath("veskar1_pass1.bmp");
  // Each report goes to the callback as it is made, in the same order as the result's reports.
  const auto result = TakeScreenshot(&area, check, button, bmp, [&](const QString& text) {
    reported << text;
    // The bitmap is reported before the controls come back.
    if (reported.size() == 1) QVERIFY(check->isHidden() && button->isHidden());
  });

  const QString png = dir_.filePath("veskar1_pass1.png");
  QVERIFY(result.saved);
  QVERIFY(result.converted);
  QCOMPARE(result.png_path, png);
  QCOMPARE(result.reports, QStringList({bmp + " saved", png + " converted and saved"}));
  QCOMPARE(reported, result.reports);
  QVERIFY(check->isVisible());
  QVERIFY(button->isVisible());
  QVERIFY(!QFile::exists(bmp));

  const QImage picture(png);
  // Hiding controls must not change the picture's size.
  QCOMPARE(picture.size(), area.grab().size());
  const QSet<QRgb> colours = Colours(picture);
  // Colours reads with alpha, so an opaque colour is compared with 0xFF in its alpha byte.
  QVERIFY(colours.contains(kMarkColour | 0xFF000000));
  QVERIFY(colours.contains(qRgba(240, 240, 240, 0)));
  QVERIFY(!colours.contains(kCheckColour | 0xFF000000));
  QVERIFY(!colours.contains(kButtonColour | 0xFF000000));
}

void ScreenshotTest::CaptureKeepsControlHiddenBefore() {
  QWidget area;
  area.resize(100, 60);
  QWidget* check = FilledWidget(&area, kCheckColour, {10, 10, 20, 20});
  QWidget* button = FilledWidget(&area, kButtonColour, {40, 10, 20, 20});
  button->hide();  // as when the settings file hides the button
  area.show();
  QVERIFY(QTest::qWaitForWindowExposed(&area));

  // A control hidden before the capture stays hidden; only what the capture hid is shown again.
  const auto result = TakeScreenshot(&area, check, button, dir_.filePath("kept.bmp"));
  QVERIFY(result.converted);
  QVERIFY(check->isVisible());
  QVERIFY(button->isHidden());
}

// When saving fails, the controls still come back and no folder is created for the bitmap.
void ScreenshotTest::FailedCaptureShowsControlsAgain() {
  QWidget area;
  area.resize(100, 60);
  QWidget* check = FilledWidget(&area, kCheckColour, {10, 10, 20, 20});
  QWidget* button = FilledWidget(&area, kButtonColour, {40, 10, 20, 20});
  area.show();
  QVERIFY(QTest::qWaitForWindowExposed(&area));

  const QString folder = dir_.filePath("no_such_folder");
  const QString bmp = folder + "/veskar1_pass1.bmp";
  const auto result = TakeScreenshot(&area, check, button, bmp);
  QVERIFY(!result.saved);
  QVERIFY(!result.converted);
  QCOMPARE(result.reports, QStringList({bmp + " not saved: folder " + folder + " does not exist"}));
  QVERIFY(check->isVisible());
  QVERIFY(button->isVisible());
  QVERIFY(!QFileInfo::exists(folder));
}

// What stands in the way: made in the folder given, it returns the bitmap's path.
using MakeObstacle = std::function<QString(const QString& folder)>;
// Registers the std::function type so it can be used as a QTest data column.
Q_DECLARE_METATYPE(MakeObstacle)

// A picture that cannot be saved or converted is reported in the form "<file> not saved: <reason>"
// or "<file> not converted: <reason>", and leaves neither the bitmap nor a PNG behind.
void ScreenshotTest::FailedPictureLeavesNoFile_data() {
  QTest::addColumn<MakeObstacle>("make");
  QTest::addColumn<QStringList>("reports");  // %1 the bitmap's path, %2 the folder's
  QTest::addColumn<QString>("last_report_start");
  QTest::newRow("folder missing") << MakeObstacle([](const QString& folder) {
    return folder + "/gone/veskar1_a.bmp";
  }) << QStringList{"%1 not saved: folder %2/gone does not exist"}
                                  << QString();
  QTest::newRow("folder is a regular file") << MakeObstacle([](const QString& folder) {
    QFile file(folder + "/notes.txt");
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot make %s", qPrintable(file.fileName()));
    return folder + "/notes.txt/veskar1_a.bmp";
  }) << QStringList{"%1 not saved: %2/notes.txt is not a folder"}
                                            << QString();
  // A folder with the PNG's name lets the bitmap be saved but makes writing the PNG fail. The
  // reason text comes from the system, so only its start is fixed.
  QTest::newRow("PNG cannot be written") << MakeObstacle([](const QString& folder) {
    QDir(folder).mkdir("veskar1_a.png");  // a folder where the PNG should go
    return folder + "/veskar1_a.bmp";
  }) << QStringList{"%1 saved"} << "%1 not converted: ";
}

void ScreenshotTest::FailedPictureLeavesNoFile() {
  QFETCH(MakeObstacle, make);
  QFETCH(QStringList, reports);
  QFETCH(QString, last_report_start);
  // Each row gets its own folder, so one row's obstacle cannot affect another.
  QTemporaryDir dir;
  QWidget area;
  area.resize(40, 30);
  area.show();
  QVERIFY(QTest::qWaitForWindowExposed(&area));
  const QString bmp = make(dir.path());
  // With no controls given there is nothing to hide or show again.
  const auto result = TakeScreenshot(&area, nullptr, nullptr, bmp);
  QVERIFY(!result.converted);
  QStringList expected;
  // %1 takes the bitmap's path and %2 the folder's.
  for (const QString& report : reports) expected << report.arg(bmp, dir.path());
  QStringList got = result.reports;
  if (!last_report_start.isEmpty()) {
    QVERIFY(!got.isEmpty());
    const QString last = got.takeLast();
    // The last report must start with the expected text and add a non-empty reason.
    QVERIFY2(last.startsWith(last_report_start.arg(bmp)) &&
                 last.size() > last_report_start.arg(bmp).size(),
             qPrintable(last));
  }
  QCOMPARE(got, expected);
  QVERIFY(!QFileInfo::exists(bmp));
  // isFile rather than exists, because in one row a folder deliberately has the PNG's name.
  QVERIFY(!QFileInfo(QString::fromStdString(veskar1::ReplaceExtension(bmp.toStdString(), ".png")))
               .isFile());
}

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
