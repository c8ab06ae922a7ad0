// Starts the VESKAR-1 Telemetry Decoder: the main window, until Exit or its last window closes.
// The window gets the settings file's choices and the locale's decimal point from here. Log files
// named on the command line (as a file manager passes them through the desktop entry) load as if
// they had been dropped onto the window.
#include <QApplication>
#include <QStringList>
#include <QStyleFactory>
#include <QTimer>

#include "decoder/display_text.h"
#include "decoder/program.h"
#include "settings/settings.h"
#include "settings/user_folders.h"
#include "window/form1.h"
#include "window/qt_convert.h"

int main(int argc, char* argv[]) {
  using veskar1::window::ToPath;
  QApplication app(argc, argv);
  QApplication::setApplicationName(veskar1::window::ToQString(veskar1::kAppName));
  // No application display name: under X11 Qt appends it to every window title, and each title
  // must read exactly as its caption.
  // One look on every desktop, so the designed sizes hold.
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  veskar1::window::WindowOptions options;
  options.settings = veskar1::LoadSettings(ToPath(QCoreApplication::applicationDirPath()),
                                           ToPath(veskar1::window::UserConfigFolder()));
  options.decimal_point = veskar1::LocaleDecimalPoint();
  options.place_on_screen = true;
  options.remember_view = true;
  options.element_history = veskar1::ElementHistoryFile();
  veskar1::window::Form1 form(options);
  form.show();
  // From argv, which QApplication has cleared of its own options: arguments() would decode the
  // names as UTF-8 and lose the bytes of a name that is not.
  QStringList files;
  for (int i = 1; i < argc; ++i) files << veskar1::window::FromNativeBytes(argv[i]);
  if (!files.isEmpty()) QTimer::singleShot(0, &form, [&form, files] { form.Commands().LoadFiles(files); });
  return QApplication::exec();
}
