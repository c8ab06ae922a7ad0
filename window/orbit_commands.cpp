/*
 * Carries the File menu's element loading to OrbitState: ChooseElements gets a path from the
 * dialogs and passes it to LoadElements, which loads it, reports on Status and shows everything
 * that went wrong in one error dialog.
 */
#include "window/orbit_commands.h"

#include <QFileInfo>

#include "window/orbit_state.h"
#include "window/qt_convert.h"
#include "window/user_dialogs.h"

namespace veskar1::window {

// dialogs_ refers to the owner's unique_ptr rather than a copy, so each call uses the UserDialogs
// it holds at that moment.
OrbitCommands::OrbitCommands(OrbitState& orbit, const std::unique_ptr<UserDialogs>& dialogs,
                             QWidget* window)
    : QObject(window), orbit_(orbit), dialogs_(dialogs), window_(window) {}

void OrbitCommands::ChooseElements() {
  if (const std::optional<QString> path = dialogs_->ChooseElementsFile(window_)) {
    LoadElements(*path);
  }
}

bool OrbitCommands::LoadElements(const QString& path) {
  const bool loaded = orbit_.LoadFile(ToPath(path));
  QStringList shown = orbit_.Problems();
  if (!loaded) {
    // On failure the error leads the list, above the skipped sets and keys, so the dialog opens
    // with why nothing loaded.
    shown.prepend(orbit_.Error());
    emit Status(orbit_.Error());
  } else {
    emit Status(QString("%1 element sets loaded from %2")
                    .arg(orbit_.Inputs()->history.Size())
                    .arg(QFileInfo(path).fileName()));
  }
  if (!shown.isEmpty()) dialogs_->ShowError(window_, ShownText(FailureList(shown, "\n")));
  return loaded;
}

}  // namespace veskar1::window
