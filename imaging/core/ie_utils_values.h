// Process-wide values of the "ieutils" start-up step (IEUtilsUnitInit) that the layers read.
#pragma once

#include <atomic>
#include <cstdint>

namespace imaging {

extern std::atomic<int32_t> IECoreCountCache;  // -1: not yet determined; read by any thread
extern int32_t IEWindowsVersionClass;  // see IEGetWindowsVersion
extern bool IEUseWideFileAPI;
extern void* IEColorProfileLibrary;  // the colour engine while loaded (metadata/ie_icc.h)
// Raised cosine, entry i = Round(64 - 64 cos(i pi / 255)), 0 .. 128.
extern int32_t IECosineTable[256];
void IEBuildCosineTable();

}  // namespace imaging
