// The window's orbit: the element sets and the station every orbit view reads (the chart's
// eclipses and passes, the map, the panel's orbit line), set up from conf.ini (ELEMENTS_FILE, or
// the history of fetched sets) or from a file the user loads. Views hold the shared inputs while
// they compute, so a new set-up never pulls them away mid-way; Changed tells them to start again.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>

#include "orbit/record_orbit.h"
#include "settings/settings.h"

namespace veskar1::window {

class OrbitState : public QObject {
  Q_OBJECT
 public:
  explicit OrbitState(QObject* parent = nullptr) : QObject(parent) {}

  // Sets up from the settings: their ELEMENTS_FILE, else the history of fetched sets
  // (history_file; empty: none), keeping a file loaded with LoadFile. Sends Changed.
  void Apply(const Settings& settings, std::filesystem::path history_file);
  // File ▸ Load Elements…: path in place of the settings' file from now on. False, with
  // Error(), when it gives no elements; the elements before stay then.
  bool LoadFile(const std::filesystem::path& path);
  // Reads the file in use again (after a fetch added to the history). Sends Changed.
  void Reload();
  // Sets the inputs directly (tests, tools). Sends Changed.
  void Set(std::shared_ptr<const OrbitInputs> inputs);

  // The elements and station in force; null without elements.
  const OrbitInputs* Inputs() const { return inputs_.get(); }
  std::shared_ptr<const OrbitInputs> Shared() const { return inputs_; }
  // The element file in use (empty without one).
  const std::filesystem::path& File() const { return file_; }
  // What the last set-up found wrong and skipped ("file:line: reason", a station key), and why
  // it gave no elements when it did not.
  const QStringList& Problems() const { return problems_; }
  const QString& Error() const { return error_; }

 signals:
  void Changed();

 private:
  // Sets up from `file`; false (nothing changed) when it gives no elements and keep_on_error.
  bool SetUp(const std::filesystem::path& file, bool keep_on_error);

  Settings settings_;
  std::filesystem::path history_;
  std::filesystem::path loaded_;  // a file the user loaded, which wins over the settings'
  std::filesystem::path file_;
  std::shared_ptr<const OrbitInputs> inputs_;
  QStringList problems_;
  QString error_;
};

}  // namespace veskar1::window
