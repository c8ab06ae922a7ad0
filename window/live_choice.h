// What the user chose to connect to: a TNC over TCP (host:port) or on a serial port (device and
// speed), and its keeping in the per-user settings (QSettings), so that the Connect dialog offers
// the last choice again. conf.ini stays the user's file: the program never writes it.
#pragma once

#include <QString>
#include <memory>

class QSettings;

namespace veskar1::window {

struct TncChoice {
  enum class Kind { kTcp, kSerial };
  Kind kind = Kind::kTcp;
  QString address = "localhost:8001";  // Dire Wolf's KISS TCP port
  QString device = "/dev/ttyUSB0";
  int baud = 9600;  // the common default of hardware TNCs

  // "localhost:8001" or "/dev/ttyUSB0:9600": the text the batch tool takes for --tcp or --serial.
  QString Text() const;
  friend bool operator==(const TncChoice&, const TncChoice&) = default;
};

// The per-user settings of live reception: "live.ini" in the program's per-user configuration
// folder ($XDG_CONFIG_HOME/veskar1-decoder/ on Linux), beside conf.ini but never conf.ini itself.
std::unique_ptr<QSettings> LiveSettings();

// The choice kept in settings, or the defaults for what is missing or unreadable.
TncChoice LoadTncChoice(const QSettings& settings);
void SaveTncChoice(QSettings& settings, const TncChoice& choice);

}  // namespace veskar1::window
