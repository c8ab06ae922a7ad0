// Starts the VESKAR-1 Telemetry Decoder: the main window, until Exit or its last window closes.
#include <QApplication>
#include <QStyleFactory>

#include "window/form1.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("veskar1-decoder");
  QApplication::setApplicationDisplayName("VESKAR-1 Telemetry Decoder");
  // One look on every desktop, so the designed sizes hold.
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  veskar1::window::Form1 form;
  form.show();
  return QApplication::exec();
}
