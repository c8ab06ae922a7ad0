// The TNC choice and its per-user settings.
#include "window/live_choice.h"

#include <QSettings>

#include "decoder/program.h"
#include "window/qt_convert.h"

namespace veskar1::window {

namespace {

// The "tnc/" prefix puts these keys in a [tnc] section of the INI file.
constexpr char kKindKey[] = "tnc/kind";
constexpr char kAddressKey[] = "tnc/address";
constexpr char kDeviceKey[] = "tnc/device";
constexpr char kBaudKey[] = "tnc/baud";
// The kind is kept as text, and any stored value other than "serial" loads as TCP.
constexpr char kSerialKind[] = "serial";
constexpr char kTcpKind[] = "tcp";

}  // namespace

QString TncChoice::Text() const {
  // TCP gives the address as it is; serial gives the device and speed, for example
  // "/dev/ttyUSB0:9600".
  return kind == Kind::kTcp ? address : QString("%1:%2").arg(device).arg(baud);
}

std::unique_ptr<QSettings> LiveSettings() {
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                     ToQString(kAppName), "live");
}

TncChoice LoadTncChoice(const QSettings& settings) {
  TncChoice choice;
  if (settings.value(kKindKey).toString() == kSerialKind) choice.kind = TncChoice::Kind::kSerial;
  const QString address = settings.value(kAddressKey).toString().trimmed();
  // A blank or whitespace-only value keeps the default.
  if (!address.isEmpty()) choice.address = address;
  const QString device = settings.value(kDeviceKey).toString().trimmed();
  if (!device.isEmpty()) choice.device = device;
  bool ok = false;
  const int baud = settings.value(kBaudKey).toInt(&ok);
  // A missing, non-numeric, zero or negative speed keeps the default 9600.
  if (ok && baud > 0) choice.baud = baud;
  return choice;
}

void SaveTncChoice(QSettings& settings, const TncChoice& choice) {
  settings.setValue(kKindKey, choice.kind == TncChoice::Kind::kSerial ? kSerialKind : kTcpKind);
  settings.setValue(kAddressKey, choice.address);
  settings.setValue(kDeviceKey, choice.device);
  settings.setValue(kBaudKey, choice.baud);
  // sync writes the file now, not only when the QSettings object is destroyed.
  settings.sync();
}

}  // namespace veskar1::window
