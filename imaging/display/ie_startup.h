// The library-wide start-up and shut-down: reference counted under a critical section,
// running every module's step in a fixed order on the first start and in reverse order on
// the last stop. No module does work of its own at load time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

void IEStaticInit();
void IEStaticFinal();
// Starts not yet matched by a stop.
int32_t IEStaticUseCount();

// The "ieutils" step and its defaults.
void IEUtilsUnitInit();
void IEUtilsUnitFinal();

extern int32_t IECoreCountCache;      // -1: not yet determined
extern int32_t IEWindowsVersionClass;  // see IEGetWindowsVersion
extern bool IEUseWideFileAPI;
extern void* IEColorProfileLibrary;
// Raised cosine, entry i = Round(64 - 64 cos(i pi / 255)), 0 .. 128.
extern int32_t IECosineTable[256];
void IEBuildCosineTable();

// Test hook: when set, the name of every start-up and shut-down step is appended as it runs.
void IESetStartupLog(std::vector<std::string>* Log);

}  // namespace imaging
