// The screenshot: a picture of the main window's client area saved as a Windows bitmap named
// after the loaded log, then turned into a PNG of at most 256 colours in which the window grey
// RGB 240, 240, 240 is transparent, and the bitmap deleted.
#pragma once

#include <QImage>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QWidget;

namespace veskar1::window {

inline constexpr QRgb kTransparentColour = 0xF0F0F0;  // RGB 240, 240, 240
inline constexpr int kMaxPngColours = 256;

// The bitmap's path: image_path (used as a plain prefix), "veskar1_", and the file name of
// current_file with its extension replaced by ".bmp". The file name is the text after the last
// "/" or "\"; its extension the text from its last "." on, so dots in folders never count, and a
// name without one gets ".bmp" appended. With no file loaded the name is "veskar1_.bmp".
QString ScreenshotBitmapPath(const QString& image_path, const QString& current_file);

// "<image_path> is not a folder" when the IMAGE_PATH setting names an existing file that is not
// a folder, else empty. (As a plain prefix it would make the screenshot a file beside that one.)
QString ImagePathError(const QString& image_path);

// Writes image to bmp_path as a Windows bitmap. On failure sets *error to the reason (for
// example "folder <folder> does not exist" or "<folder> is not a folder") and leaves no partial
// file.
bool SaveBitmap(const QImage& image, const QString& bmp_path, QString* error);

// A palette of at most max_colours colours for the image and the image mapped onto it, without
// dithering: an image with few enough colours keeps them all exactly; otherwise the colours are
// split by median cut and each pixel takes the mean colour of its part. The transparent colour,
// where the image has it, gets an entry of its own with alpha 0 that no other colour maps to.
QImage QuantizeToIndexed(const QImage& image, int max_colours = kMaxPngColours,
                         QRgb transparent = kTransparentColour);

// Reads the bitmap, writes it as a PNG beside it (same name, extension ".png") with at most 256
// colours and RGB 240, 240, 240 transparent, then deletes the bitmap, also when the PNG could not
// be written. Sets *png_path to the PNG's path; on failure sets *error to the reason.
bool ConvertBitmapToPng(const QString& bmp_path, QString* png_path, QString* error);

// The status text of a picture that was not saved: "<path> not saved: <reason>".
QString NotSavedReport(const QString& path, const QString& reason);

struct ScreenshotResult {
  bool saved = false;      // the bitmap was written
  bool converted = false;  // the PNG was written and the bitmap deleted
  QString bmp_path;
  QString png_path;
  QStringList reports;  // status line texts in the order they arose; the last one stays
};

// Takes the screenshot: hides hide1 and hide2, grabs client_area (painted afresh without them),
// saves it to bmp_path, shows the two again (also when saving fails), and converts the bitmap to
// PNG. Each status text ("<bmp> saved", "<png> converted and saved", or "<file> not saved:
// <reason>") is passed to report as it arises, if given, and collected in the result. Either widget
// may be null.
ScreenshotResult TakeScreenshot(QWidget* client_area, QWidget* hide1, QWidget* hide2,
                                const QString& bmp_path,
                                const std::function<void(const QString&)>& report = {});

}  // namespace veskar1::window
