// The window's commands for the orbit: File ▸ Load Elements… (a file of element sets in place of
// conf.ini's) and, with the network, File ▸ Fetch Elements from SatNOGS DB.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace veskar1::window {

class OrbitState;
class UserDialogs;

class OrbitCommands : public QObject {
  Q_OBJECT
 public:
  OrbitCommands(OrbitState& orbit, const std::unique_ptr<UserDialogs>& dialogs, QWidget* window);

  // Asks for a file and loads it: the status line says how many sets, and every bad set or
  // station key is shown; a file that gives no elements is shown and the elements before stay.
  void ChooseElements();
  // Loads path as ChooseElements does, without asking. False when it gave no elements.
  bool LoadElements(const QString& path);

 signals:
  void Status(const QString& text);

 private:
  OrbitState& orbit_;
  const std::unique_ptr<UserDialogs>& dialogs_;
  QWidget* window_;
};

}  // namespace veskar1::window
