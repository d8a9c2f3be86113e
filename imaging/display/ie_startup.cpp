#include "imaging/display/ie_startup.h"

#include <memory>

#include "imaging/codecs/tiff/tif_ccitt.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_defaults.h"
#include "imaging/core/ie_routines.h"
#include "imaging/core/ie_thread_pool.h"
#include "imaging/display/ie_display_startup.h"
#include "imaging/formats/ie_formats_startup.h"
#include "imaging/io/ie_io_startup.h"
#include "imaging/metadata/ie_icc.h"
#include "platform/system/sync.h"

namespace imaging {

namespace {

std::string GGuard;
int32_t GUseCount = 0;
std::unique_ptr<platform::TCriticalSection> GLock;
std::vector<std::string>* GLog = nullptr;

struct TStep {
  const char* Name;
  void (*Run)();
};

// The start-up order; shut-down runs its own list, the exact reverse.
const TStep KInitSteps[] = {
    {"IEGDIPlusUnitInit", IEGDIPlusUnitInit},     {"IEDefsUnitInit", IEDefsUnitInit},
    {"IEUtilsUnitInit", IEUtilsUnitInit},         {"IEJ2000StaticInit", IEJ2000StaticInit},
    {"IEVectUnitInit", IEVectUnitInit},           {"VoradIrIOUnitInit", VoradIrIOUnitInit},
    {"VoradIrProcStaticInit", VoradIrProcStaticInit}, {"VoradIrViewUnitInit", VoradIrViewUnitInit},
    {"TifCCITTStaticInit", TifCCITTStaticInit},   {"IETextCUnitInit", IETextCUnitInit},
    {"IEPresetImUnitInit", IEPresetImUnitInit},
};

const TStep KFinalSteps[] = {
    {"IEPresetImUnitFinal", IEPresetImUnitFinal}, {"IETextCUnitFinal", IETextCUnitFinal},
    {"TifCCITTStaticFree", TifCCITTStaticFree},   {"VoradIrViewUnitFinal", VoradIrViewUnitFinal},
    {"VoradIrProcStaticFree", VoradIrProcStaticFree}, {"VoradIrIOUnitFinal", VoradIrIOUnitFinal},
    {"IEVectUnitFinal", IEVectUnitFinal},         {"IEJ2000StaticFree", IEJ2000StaticFree},
    {"IEUtilsUnitFinal", IEUtilsUnitFinal},       {"IEDefsUnitFinal", IEDefsUnitFinal},
    {"IEGDIPlusUnitFinal", IEGDIPlusUnitFinal},
};

template <size_t N>
void RunSteps(const TStep (&steps)[N]) {
  for (const TStep& s : steps) {
    if (GLog) GLog->push_back(s.Name);
    s.Run();
  }
}

}  // namespace

void IESetStartupLog(std::vector<std::string>* Log) { GLog = Log; }

int32_t IEStaticUseCount() { return GUseCount; }

void IEStaticInit() {
  // Outside the lock: the first start runs before any other thread of the library exists.
  if (GGuard != "STATICINIT") {
    GGuard = "STATICINIT";
    GUseCount = 0;
    GLock = std::make_unique<platform::TCriticalSection>();
  }
  platform::TCriticalSectionGuard guard(*GLock);
  if (GUseCount == 0) RunSteps(KInitSteps);
  ++GUseCount;
}

void IEStaticFinal() {
  if (GGuard != "STATICINIT" || !GLock) return;
  bool last = false;
  try {
    platform::TCriticalSectionGuard guard(*GLock);
    --GUseCount;
    if (GUseCount == 0) {
      last = true;
      RunSteps(KFinalSteps);
      GGuard.clear();
    }
  } catch (...) {
    if (last) GLock.reset();
    throw;
  }
  if (last) GLock.reset();
}

void IEUtilsUnitInit() {
  IECoreCountCache = -1;
  IEWindowsVersionClass = IEGetWindowsVersion();
  IEUseWideFileAPI = IEWindowsVersionClass > 2;
  IEFillLanguageTables();
  IEFileThresholdOverride = -1;
  IEFileFallback = true;
  IEFragmentedAlloc = true;
  IEFreeColorManagement();
  IEBuildCosineTable();
}

void IEUtilsUnitFinal() {
  IEFreeThreadPool();
  IEFreeColorManagement();
}

}  // namespace imaging
