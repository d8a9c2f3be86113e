#include "imaging/display/ie_startup.h"

#include <exception>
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
#include "imaging/processing/ie_proc_startup.h"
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

platform::TEvent<void(const char*)> GStepHook;

void RunStep(const TStep& s) {
  if (GLog) GLog->push_back(s.Name);
  GStepHook(s.Name);
  s.Run();
}

}  // namespace

void IESetStartupLog(std::vector<std::string>* Log) { GLog = Log; }

void IESetStartupStepHook(platform::TEvent<void(const char*)> Hook) { GStepHook = std::move(Hook); }

int32_t IEStaticUseCount() { return GUseCount; }

void IEStaticInit() {
  // Outside the lock: the first start runs before any other thread of the library exists.
  if (GGuard != "STATICINIT") {
    GGuard = "STATICINIT";
    GUseCount = 0;
    GLock = std::make_unique<platform::TCriticalSection>();
  }
  platform::TCriticalSectionGuard guard(*GLock);
  // A step that raises leaves the count as it was: the next start runs every step again.
  if (GUseCount == 0)
    for (const TStep& s : KInitSteps) RunStep(s);
  ++GUseCount;
}

void IEStaticFinal() {
  if (GGuard != "STATICINIT" || !GLock) return;
  std::exception_ptr failure;
  {
    platform::TCriticalSectionGuard guard(*GLock);
    // Not started (a start whose step raised): nothing to stop.
    if (GUseCount <= 0) return;
    if (--GUseCount > 0) return;
    // Every module is stopped even when one step raises, and the library ends stopped (guard
    // clear, lock deleted below) so that the next start makes a new lock and runs every step;
    // the first failure then goes to the caller.
    for (const TStep& s : KFinalSteps) {
      try {
        RunStep(s);
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    GGuard.clear();
  }
  GLock.reset();
  if (failure) std::rethrow_exception(failure);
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
