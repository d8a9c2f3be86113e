// Starts the windowing layer on the X display for the X11 window tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/gui/application.h"

namespace guix11 {

// Points the GUI at the X display and gives it a private runtime folder when the session
// has none. False when there is no display (the test then skips).
inline bool PrepareDisplaySession() {
  if (!getenv("DISPLAY")) return false;
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  if (!getenv("XDG_RUNTIME_DIR")) {
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("ravelt-x11-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  return true;
}

// False when there is no display (the test then skips).
inline bool StartOnDisplay() {
  if (!getenv("DISPLAY")) return false;
  if (platform::Application) return true;
  PrepareDisplaySession();
  platform::InitGuiUnit();
  return true;
}

// Turns the event loop until the condition holds, at most Rounds times.
template <class F>
bool PumpUntil(F Condition, int Rounds) {
  for (int i = 0; i < Rounds; ++i) {
    if (Condition()) return true;
    platform::Application->HandleMessage();
  }
  return Condition();
}

}  // namespace guix11
