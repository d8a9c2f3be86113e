// The anti-aliasing graphics library as a loadable module: "gdiplus.dll" is loaded by
// name and its entry points resolved by name, as callers written for the desktop expect.
// The library is built in; a test switch makes it missing, so that callers' paths for a
// machine without it can be run.
#pragma once

#include <string>

namespace platform {

struct TLibraryModule;
using HMODULE = TLibraryModule*;

// The module for "gdiplus.dll" (any letter case, with or without a folder), counted per
// load; null for any other name or while the library is switched off.
HMODULE LoadLibrary(const std::string& FileName);
// The entry point of that name (exact case), or null.
void* GetProcAddress(HMODULE Module, const std::string& Name);
// Drops one load; false for a module that is not loaded.
bool FreeLibrary(HMODULE Module);

// Test switch: with false, LoadLibrary finds no anti-aliasing graphics library. Modules
// already loaded stay usable.
void SetGdiPlusLibraryPresent(bool Present);
bool GdiPlusLibraryPresent();

}  // namespace platform
