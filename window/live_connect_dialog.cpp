// The "Connect to TNC" dialog, and the real dialogs of live reception behind UserDialogs.
#include "window/live_connect_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "decoder/program.h"
#include "window/live_controller.h"
#include "window/qt_convert.h"
#include "window/user_dialogs.h"

namespace veskar1::window {

// Returns bare names sorted by name; QDir::System is needed because device nodes are not regular
// files, and the caller prepends the folder.
QStringList SerialDevices(const QString& folder) {
  return QDir(folder).entryList({"ttyUSB*", "ttyACM*", "rfcomm*"}, QDir::System | QDir::Files,
                                QDir::Name);
}

ConnectDialog::ConnectDialog(const TncChoice& last, QWidget* parent) : QDialog(parent) {
  setObjectName("ConnectDialog");
  setWindowTitle("Connect to TNC");
  KeepTitleWhole(this);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);

  TcpOption = new QRadioButton("KISS over &TCP", this);
  TcpOption->setObjectName("TcpOption");
  TncAddress = new QLineEdit(last.address, this);
  TncAddress->setObjectName("TncAddress");
  TncAddress->setPlaceholderText("host:port");
  TncAddress->setToolTip("Dire Wolf serves KISS on port 8001, UZ7HO soundmodem on 8100");
  form->addRow(TcpOption);
  form->addRow("Host:port", TncAddress);

  SerialOption = new QRadioButton("KISS on a &serial port", this);
  SerialOption->setObjectName("SerialOption");
  SerialDevice = new QComboBox(this);
  SerialDevice->setObjectName("SerialDevice");
  SerialDevice->setEditable(true);
  // Lists the devices present when the dialog opens; because the box is editable, any other path
  // can be typed in.
  for (const QString& name : SerialDevices()) SerialDevice->addItem("/dev/" + name);
  // On an editable box this sets the edit text even when the last device is not in the list.
  SerialDevice->setCurrentText(last.device);
  SerialSpeed = new QComboBox(this);
  SerialSpeed->setObjectName("SerialSpeed");
  // Each item's data holds the speed as an int, which Choice reads back.
  for (int speed : kSerialSpeeds) SerialSpeed->addItem(QString::number(speed), speed);
  const int speed_index = SerialSpeed->findData(last.baud);
  // A saved speed that is not offered, such as 300, falls back to the index of the default 9600,
  // which kSerialSpeeds contains.
  SerialSpeed->setCurrentIndex(speed_index >= 0 ? speed_index
                                                : SerialSpeed->findData(TncChoice().baud));
  form->addRow(SerialOption);
  form->addRow("Device", SerialDevice);
  form->addRow("Speed (baud)", SerialSpeed);

  ConnectProblem = new QLabel(this);
  ConnectProblem->setObjectName("ConnectProblem");
  layout->addWidget(ConnectProblem);
  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Buttons->setObjectName("Buttons");
  Buttons->button(QDialogButtonBox::Ok)->setText("Connect");
  layout->addWidget(Buttons);

  (last.kind == TncChoice::Kind::kSerial ? SerialOption : TcpOption)->setChecked(true);
  // Toggling one radio also toggles the other, so TcpOption's signal alone covers a switch either
  // way.
  connect(TcpOption, &QRadioButton::toggled, this, &ConnectDialog::Check);
  connect(TncAddress, &QLineEdit::textChanged, this, &ConnectDialog::Check);
  connect(SerialDevice, &QComboBox::currentTextChanged, this, &ConnectDialog::Check);
  connect(SerialSpeed, &QComboBox::currentIndexChanged, this, &ConnectDialog::Check);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The radio was checked before the signals were connected, so this first call sets the enabled
  // fields, the problem text and OK.
  Check();
}

TncChoice ConnectDialog::Choice() const {
  TncChoice choice;
  // Both the TCP and the serial fields are filled whatever the kind, so the unused ones are still
  // saved with the choice.
  choice.kind = SerialOption->isChecked() ? TncChoice::Kind::kSerial : TncChoice::Kind::kTcp;
  choice.address = TncAddress->text().trimmed();
  choice.device = SerialDevice->currentText().trimmed();
  choice.baud = SerialSpeed->currentData().toInt();
  return choice;
}

void ConnectDialog::Check() {
  const bool tcp = TcpOption->isChecked();
  TncAddress->setEnabled(tcp);
  SerialDevice->setEnabled(!tcp);
  SerialSpeed->setEnabled(!tcp);
  // An empty problem text is what enables OK; the label is then blank.
  const QString problem = TncChoiceError(Choice());
  ConnectProblem->setText(problem);
  Buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

// ---- The real dialogs of live reception ------------------------------------------------------

std::optional<TncChoice> QtUserDialogs::ChooseTnc(QWidget* parent, const TncChoice& last) {
  ConnectDialog dialog(last, parent);
  // Cancel, Escape or closing the window gives no choice.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Choice();
}

std::optional<QString> QtUserDialogs::ChooseFollowedLog(QWidget* parent) {
  const QString path =
      QFileDialog::getOpenFileName(parent, "Follow Log", QString(), kLogFileFilter);
  // The file dialog returns an empty path when it is cancelled.
  if (path.isEmpty()) return std::nullopt;
  return path;
}

bool QtUserDialogs::Confirm(QWidget* parent, const QString& question) {
  // Only Yes confirms; No or closing the box gives false.
  return QMessageBox::question(parent, ToQString(kProgramName), question) == QMessageBox::Yes;
}

}  // namespace veskar1::window
