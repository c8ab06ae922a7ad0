// Fuzz target: arbitrary text through the settings file parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const veskar1::Settings settings =
      veskar1::ParseSettings(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string& path = settings.image_path;
  // Whatever the text, a non-empty image path must end in a folder separator, a slash or a
  // backslash; any other last character traps.
  if (!path.empty() && path.back() != '/' && path.back() != '\\') __builtin_trap();
  return 0;
}
