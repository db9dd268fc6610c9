#include "app/program/display_check.h"

#include <cstdlib>
#include <string>
#include <string_view>

const char kNoDisplayText[] =
    "netsonde needs a display (X11 or Wayland); for a report without one, see --report\n";

namespace {

bool set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// The platform the command line names, or the environment's.
std::string platformAskedFor(int argc, char** argv) {
  std::string asked;
  if (const char* env = std::getenv("QT_QPA_PLATFORM")) asked = env;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--") break;
    for (const std::string_view option : {"-platform", "--platform"}) {
      if (word == option && i + 1 < argc)
        asked = argv[i + 1];
      else if (word.size() > option.size() && word.substr(0, option.size()) == option &&
               word[option.size()] == '=')
        asked = std::string(word.substr(option.size() + 1));
    }
  }
  return asked;
}

// X11's and Wayland's plugins, by name before any ':' of their options.
bool needsDisplay(std::string_view plugin) {
  plugin = plugin.substr(0, plugin.find(':'));
  return plugin.empty() || plugin.substr(0, 3) == "xcb" || plugin.substr(0, 7) == "wayland";
}

}  // namespace

bool displayMissing(int argc, char** argv) {
  if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return false;
  // A list ("wayland;xcb") is tried in order: any plugin that needs no
  // display will do.
  const std::string asked = platformAskedFor(argc, argv);
  size_t from = 0;
  while (true) {
    const size_t end = asked.find(';', from);
    if (!needsDisplay(std::string_view(asked).substr(from, end - from))) return false;
    if (end == std::string::npos) return true;
    from = end + 1;
  }
}
