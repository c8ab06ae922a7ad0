// The "Connect to TNC" dialog: a TNC's host:port on TCP (Dire Wolf, soundmodem, gr-satellites) or
// a serial device and its speed (hardware TNCs in KISS mode). OK stays disabled, and the dialog
// says why, while the choice cannot be connected to.
#pragma once

#include <QDialog>
#include <QStringList>

#include "window/live_choice.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace veskar1::window {

// Serial devices a TNC is likely on (USB adapters, USB CDC modems, Bluetooth), in folder.
QStringList SerialDevices(const QString& folder = "/dev");

// Speeds offered for a serial TNC.
inline constexpr int kSerialSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

class ConnectDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ConnectDialog(const TncChoice& last, QWidget* parent = nullptr);

  TncChoice Choice() const;

 private:
  void Check();

  QRadioButton* TcpOption = nullptr;
  QRadioButton* SerialOption = nullptr;
  QLineEdit* TncAddress = nullptr;    // host:port
  QComboBox* SerialDevice = nullptr;  // editable: any device path
  QComboBox* SerialSpeed = nullptr;
  QLabel* ConnectProblem = nullptr;  // why OK is disabled
  QDialogButtonBox* Buttons = nullptr;
};

}  // namespace veskar1::window
