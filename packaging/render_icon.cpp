// Renders the program's SVG icon into the PNG sizes of the hicolor icon theme:
// veskar1-render-icon ICON.svg OUTDIR  (writes OUTDIR/veskar1-decoder-<size>.png).
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: veskar1-render-icon ICON.svg OUTDIR\n");
    return 2;
  }
  const QIcon icon(QString::fromLocal8Bit(argv[1]));
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const QString path =
        QString("%1/veskar1-decoder-%2.png").arg(QString::fromLocal8Bit(argv[2])).arg(size);
    if (!icon.pixmap(size, size).save(path)) {
      std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
