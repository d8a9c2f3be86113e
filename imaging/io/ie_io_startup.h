// Start-up step of the I/O module: it builds the format registry and sets the module's
// process-wide settings to their defaults.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "imaging/core/ie_types.h"
#include "platform/system/sync.h"

namespace imaging {

void VoradIrIOUnitInit();
void VoradIrIOUnitFinal();

// A format module added from outside the library: its registry row, the lock around its calls
// (none when Lock is nil) and what releases its code.
struct TIEIOPlugin {
  TIEFileType FileType = 0;
  std::unique_ptr<platform::TCriticalSection> Lock;
  std::function<void()> FreeLibrary;
};

// The loaded format modules, in load order; emptied by the I/O start-up.
std::vector<std::unique_ptr<TIEIOPlugin>>& IEIOPlugins();
// Removes each module's registry row, deletes its lock, releases its code and empties the
// list. Run by the I/O shut-down.
void IEUnloadIOPlugins();

}  // namespace imaging
