// The screenshot's file name, bitmap writer, PNG conversion and the capture itself. The
// conversion is done here with Qt's image I/O: no outside converter is started.
#include "window/screenshot.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

#include "decoder/program.h"
#include "export/writers.h"
#include "window/qt_convert.h"

namespace veskar1::window {
namespace {

constexpr QRgb kRgbMask = 0x00FFFFFF;
constexpr QLatin1String kNamePrefix(kFileNamePrefix.data(), kFileNamePrefix.size());
constexpr QLatin1String kBmpExtension(".bmp");
constexpr QLatin1String kPngExtension(".png");
constexpr char kBmpFormat[] = "bmp";
constexpr char kPngFormat[] = "png";

// Start of the file name: after the last separator of either kind, as log paths may come from
// a Windows-style settings file or from the dialog.
qsizetype FileNameStart(const QString& path) {
  return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
}

// path with the extension of its file name replaced, as the exports name their files.
QString ReplaceExtension(const QString& path, QLatin1String extension) {
  return ToQString(veskar1::ReplaceExtension(path.toStdString(), extension.data()));
}

QString NotAFolder(const QString& path) { return QStringLiteral("%1 is not a folder").arg(path); }

// Writes image in format to path all or nothing; returns the reason on failure, else empty.
QString WriteImage(const QImage& image, const QString& path, const char* format) {
  const QFileInfo folder(QFileInfo(path).absolutePath());
  if (!folder.exists()) return QStringLiteral("folder %1 does not exist").arg(folder.filePath());
  if (!folder.isDir()) return NotAFolder(folder.filePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  QImageWriter writer(&file, format);
  if (!writer.write(image)) return writer.errorString();
  if (!file.commit()) return file.errorString();
  return {};
}

// --- Colour reduction -------------------------------------------------------------------------

struct ColourCount {
  QRgb rgb;
  qint64 count;
};

int Channel(QRgb rgb, int channel) { return (rgb >> (16 - 8 * channel)) & 0xFF; }

// A run of colours [begin, end) of the sorted colour list, one palette entry when done.
struct Box {
  std::size_t begin;
  std::size_t end;
  int widest_channel = 0;
  int range = 0;  // of the widest channel
};

void Measure(const std::vector<ColourCount>& colours, Box& box) {
  box.range = -1;
  for (int channel = 0; channel < 3; ++channel) {
    int low = 255;
    int high = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
      const int value = Channel(colours[i].rgb, channel);
      low = std::min(low, value);
      high = std::max(high, value);
    }
    if (high - low > box.range) {
      box.range = high - low;
      box.widest_channel = channel;
    }
  }
}

// Splits the box with the widest spread at the weighted median of its widest channel until
// there are max_boxes boxes or no box holds two colours.
std::vector<Box> MedianCut(std::vector<ColourCount>& colours, int max_boxes) {
  if (colours.empty()) return {};
  std::vector<Box> boxes{{0, colours.size()}};
  Measure(colours, boxes.front());
  while (static_cast<int>(boxes.size()) < max_boxes) {
    const auto widest = std::ranges::max_element(
        boxes, {}, [](const Box& b) { return b.end - b.begin > 1 ? b.range : -1; });
    if (widest->end - widest->begin < 2 || widest->range <= 0) break;
    Box box = *widest;
    const auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
    const auto last = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
    std::sort(first, last, [&](const ColourCount& a, const ColourCount& b) {
      return Channel(a.rgb, box.widest_channel) < Channel(b.rgb, box.widest_channel);
    });
    qint64 total = 0;
    for (auto it = first; it != last; ++it) total += it->count;
    qint64 running = 0;
    std::size_t split = box.begin + 1;
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
      running += colours[i].count;
      split = i + 1;
      if (2 * running >= total) break;
    }
    Box low{box.begin, split};
    Box high{split, box.end};
    Measure(colours, low);
    Measure(colours, high);
    *widest = low;
    boxes.push_back(high);
  }
  return boxes;
}

QRgb WeightedMean(const std::vector<ColourCount>& colours, const Box& box) {
  std::array<qint64, 3> sums{};
  qint64 total = 0;
  for (std::size_t i = box.begin; i < box.end; ++i) {
    for (int channel = 0; channel < 3; ++channel) {
      sums[channel] += Channel(colours[i].rgb, channel) * colours[i].count;
    }
    total += colours[i].count;
  }
  const auto mean = [&](int channel) {
    return static_cast<int>((sums[channel] + total / 2) / total);
  };
  return qRgb(mean(0), mean(1), mean(2));
}

// Hides widgets for its lifetime and then gives each back the visibility it had, whichever way
// the capture ends.
class HiddenWhileCapturing {
 public:
  explicit HiddenWhileCapturing(std::initializer_list<QWidget*> widgets) {
    for (QWidget* widget : widgets) {
      if (!widget) continue;
      hidden_.push_back({widget, widget->isHidden()});
      widget->hide();
    }
  }
  ~HiddenWhileCapturing() {
    for (const auto& [widget, was_hidden] : hidden_) {
      if (widget) widget->setHidden(was_hidden);
    }
  }
  HiddenWhileCapturing(const HiddenWhileCapturing&) = delete;
  HiddenWhileCapturing& operator=(const HiddenWhileCapturing&) = delete;

 private:
  std::vector<std::pair<QPointer<QWidget>, bool>> hidden_;
};

}  // namespace

QString ScreenshotBitmapPath(const QString& image_path, const QString& current_file) {
  return image_path + kNamePrefix +
         ReplaceExtension(current_file.mid(FileNameStart(current_file)), kBmpExtension);
}

QString ImagePathError(const QString& image_path) {
  const QFileInfo info(image_path);
  if (image_path.isEmpty() || !info.exists() || info.isDir()) return {};
  return NotAFolder(image_path);
}

bool SaveBitmap(const QImage& image, const QString& bmp_path, QString* error) {
  const QString reason =
      image.isNull() ? QStringLiteral("empty picture") : WriteImage(image, bmp_path, kBmpFormat);
  if (reason.isEmpty()) return true;
  if (error) *error = reason;
  return false;
}

QImage QuantizeToIndexed(const QImage& image, int max_colours, QRgb transparent) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  QHash<QRgb, qint64> histogram;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) ++histogram[line[x] & kRgbMask];
  }
  transparent &= kRgbMask;
  const bool has_transparent = histogram.remove(transparent) > 0;
  std::vector<ColourCount> colours;
  colours.reserve(static_cast<std::size_t>(histogram.size()));
  for (auto it = histogram.cbegin(); it != histogram.cend(); ++it) {
    colours.push_back({it.key(), it.value()});
  }
  // QHash's order changes from run to run (its seed is random): sorted, the same picture always
  // gets the same palette.
  std::sort(colours.begin(), colours.end(),
            [](const ColourCount& a, const ColourCount& b) { return a.rgb < b.rgb; });

  // With no more colours than the budget every box holds one colour, so nothing changes.
  // Otherwise every colour takes its box's entry: no search, and every entry is used.
  const int budget = std::max(1, max_colours - (has_transparent ? 1 : 0));
  QList<QRgb> palette;
  QHash<QRgb, uchar> entry_of;
  entry_of.reserve(static_cast<qsizetype>(colours.size()) + 1);
  for (const Box& box : MedianCut(colours, budget)) {
    const auto entry = static_cast<uchar>(palette.size());
    palette.push_back(WeightedMean(colours, box));
    for (std::size_t i = box.begin; i < box.end; ++i) entry_of.insert(colours[i].rgb, entry);
  }
  if (has_transparent) {
    entry_of.insert(transparent, static_cast<uchar>(palette.size()));
    palette.push_back(qRgba(qRed(transparent), qGreen(transparent), qBlue(transparent), 0));
  }

  QImage indexed(rgb.size(), QImage::Format_Indexed8);
  indexed.setColorTable(palette);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    uchar* out = indexed.scanLine(y);
    for (int x = 0; x < rgb.width(); ++x) out[x] = entry_of.value(in[x] & kRgbMask);
  }
  return indexed;
}

bool ConvertBitmapToPng(const QString& bmp_path, QString* png_path, QString* error) {
  const auto fail = [error](const QString& reason) {
    if (error) *error = reason;
    return false;
  };
  QImageReader reader(bmp_path, kBmpFormat);
  const QImage bitmap = reader.read();
  if (bitmap.isNull()) return fail(reader.errorString());
  const QString png = ReplaceExtension(bmp_path, kPngExtension);
  if (png_path) *png_path = png;
  const QString reason = WriteImage(QuantizeToIndexed(bitmap), png, kPngFormat);
  if (!reason.isEmpty()) {
    // The bitmap is only a step towards the PNG: without the PNG it is not left behind either.
    QFile::remove(bmp_path);
    return fail(reason);
  }
  QFile file(bmp_path);
  if (!file.remove()) return fail(QStringLiteral("bitmap not deleted: %1").arg(file.errorString()));
  return true;
}

QString NotSavedReport(const QString& path, const QString& reason) {
  return QStringLiteral("%1 not saved: %2").arg(path, reason);
}

ScreenshotResult TakeScreenshot(QWidget* client_area, QWidget* hide1, QWidget* hide2,
                                const QString& bmp_path,
                                const std::function<void(const QString&)>& report) {
  ScreenshotResult result;
  result.bmp_path = bmp_path;
  const auto say = [&](const QString& text) {
    result.reports.push_back(text);
    if (report) report(text);
  };
  {
    // grab() paints the area afresh, without the hidden widgets: no event loop needs to run.
    HiddenWhileCapturing hidden{hide1, hide2};
    const QImage picture = client_area ? client_area->grab().toImage() : QImage();
    QString error;
    if (!SaveBitmap(picture, bmp_path, &error)) {
      say(NotSavedReport(bmp_path, error));
      return result;
    }
    result.saved = true;
    say(bmp_path + QStringLiteral(" saved"));
  }
  QString error;
  result.converted = ConvertBitmapToPng(bmp_path, &result.png_path, &error);
  say(result.converted ? result.png_path + QStringLiteral(" converted and saved")
                       : QStringLiteral("%1 not converted: %2").arg(bmp_path, error));
  return result;
}

}  // namespace veskar1::window
