/*
 * Keeps the orbit inputs, the element file that gave them and what the last set-up reported.
 * Apply, LoadFile and Reload each pass through SetUp, which reads a file with SetUpOrbit and
 * replaces the inputs.
 */
#include "window/orbit_state.h"

#include "orbit/orbit_setup.h"
#include "window/qt_convert.h"

namespace veskar1::window {

void OrbitState::Apply(const Settings& settings, std::filesystem::path history_file) {
  settings_ = settings;
  history_ = std::move(history_file);
  SetUp(ChooseElementFile(settings_, loaded_, history_), false);
}

bool OrbitState::LoadFile(const std::filesystem::path& path) {
  if (!SetUp(path, true)) return false;
  // Recorded only after a successful set-up, so a failed load leaves later Apply and Reload
  // choosing the file as before.
  loaded_ = path;
  return true;
}

void OrbitState::Reload() { SetUp(ChooseElementFile(settings_, loaded_, history_), false); }

void OrbitState::Set(std::shared_ptr<const OrbitInputs> inputs) {
  inputs_ = std::move(inputs);
  emit Changed();
}

bool OrbitState::SetUp(const std::filesystem::path& file, bool keep_on_error) {
  OrbitSetup setup = SetUpOrbit(settings_, file);
  QStringList problems;
  for (const std::string& problem : setup.problems) problems << ToQString(problem);
  problems_ = problems;
  error_ = ToQString(setup.error);
  // Problems and error are replaced even when the set-up is rejected here, so Error() explains the
  // failed load while the old inputs stay.
  if (!setup.inputs && keep_on_error) return false;
  file_ = setup.inputs ? file : std::filesystem::path();
  inputs_ = setup.inputs ? std::make_shared<const OrbitInputs>(std::move(*setup.inputs)) : nullptr;
  emit Changed();
  return inputs_ != nullptr;
}

}  // namespace veskar1::window
