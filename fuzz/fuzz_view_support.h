// Shared by the fuzz targets that need a display control: the windowing layer offscreen, the
// application object and the imaging library's start-up, made once per process.
#pragma once

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "image_memory_limit.h"
#include "imaging/display/ie_startup.h"
#include "platform/gui/application.h"

// The windowing layer's process-wide state lives until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:platform::InitGuiUnit\n"; }

inline void InitViewFuzzing() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!getenv("XDG_RUNTIME_DIR")) {
    const std::string dir = "/tmp/ravelt-fuzz-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  platform::InitGuiUnit();
  platform::Application = new platform::TApplication(nullptr);
  imaging::IEStaticInit();
  LimitImageMemory();
}
