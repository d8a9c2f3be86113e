// Shared by the fuzz targets that need a display control: the windowing layer offscreen, the
// application object and the imaging library's start-up, made once per process.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image_memory_limit.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/display/ie_startup.h"
#include "imaging/io/ie_io.h"
#include "platform/gui/application.h"

// The windowing layer's process-wide state lives until the process ends, and so does the font
// library's configuration, loaded when the first text is drawn.
extern "C" const char* __lsan_default_suppressions() { return "leak:platform::InitGuiUnit\nleak:libfontconfig\n"; }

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

// Reads Bytes as a file of that type through a file component with no control attached (the
// way an image is made of a layers or objects file); a load that reports success must leave
// an image. A few bytes may place layers or objects anywhere, so the merge can be as large as
// the load budget allows: a small budget keeps each run fast.
inline void LoadUnattached(const uint8_t* Bytes, size_t Size, imaging::TIEFileType Type) {
  const int fd = memfd_create("view-format", 0);
  if (fd < 0) return;
  if (write(fd, Bytes, Size) == ssize_t(Size)) {
    const int64_t budget = imaging::IEGetLoadBudget();
    imaging::IESetLoadBudget(int64_t(4) << 20);
    imaging::TIEBitmap image;
    std::unique_ptr<imaging::TVoradIrIO> io(imaging::TVoradIrIO::CreateFromBitmap(&image));
    io->LoadFromFileViewFormat("/proc/self/fd/" + std::to_string(fd), Type);
    imaging::IESetLoadBudget(budget);
    if (!io->Aborting && image.IsEmpty()) std::abort();
  }
  close(fd);
}
