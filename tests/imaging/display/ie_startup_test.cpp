#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "imaging/core/convert/ie_quantizer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_file_buffer.h"
#include "imaging/core/ie_defaults.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/display/ie_display_startup.h"
#include "imaging/display/ie_startup.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/io/ie_io_startup.h"
#include "imaging/metadata/color_hook.h"
#include "imaging/processing/ie_proc_startup.h"
#include "platform/system/clipboard.h"
#include "platform/system/sysinfo.h"

using namespace imaging;

TEST(Startup, DefaultsAfterStart) {
  EXPECT_EQ(DefaultDpiX, 300);
  EXPECT_EQ(DefaultDpiY, 300);
  EXPECT_EQ(IEGrayWeightR, 21);
  EXPECT_EQ(IEGrayWeightG, 71);
  EXPECT_EQ(IEGrayWeightB, 8);
  EXPECT_EQ(IERGBToGray(IECreateRGB(255, 255, 255)), 255);
  EXPECT_EQ(IEFileThresholdOverride, -1);
  EXPECT_TRUE(IEFileFallback);
  EXPECT_TRUE(IEFragmentedAlloc);
  EXPECT_TRUE(GDIPlusEnabled);
  EXPECT_EQ(IECosineTable[0], 0);
  EXPECT_EQ(IECosineTable[255], 128);
  EXPECT_TRUE(std::is_sorted(std::begin(IECosineTable), std::end(IECosineTable)));
  EXPECT_GE(IEStaticUseCount(), 1);
  EXPECT_NE(IEClipboardRawFormat, 0u);
  EXPECT_EQ(platform::GetClipboardFormatName(IEClipboardRawFormat), "VORADIR RAW FORMAT");
}

TEST(Startup, CountedStartsAndReverseShutdown) {
  const int32_t base = IEStaticUseCount();
  ASSERT_EQ(base, 1);  // started once by the test environment
  std::vector<std::string> log;
  IESetStartupLog(&log);
  IEStaticInit();
  IEStaticFinal();
  EXPECT_TRUE(log.empty());  // nested starts and stops only count
  EXPECT_EQ(IEStaticUseCount(), 1);

  IEStaticFinal();  // the last stop
  std::vector<std::string> finals = log;
  log.clear();
  EXPECT_EQ(IEStaticUseCount(), 0);
  IEStaticFinal();  // without a start: nothing
  EXPECT_TRUE(log.empty());
  IEStaticInit();  // started again for the remaining tests
  const std::vector<std::string> inits = log;
  IESetStartupLog(nullptr);

  const std::vector<std::string> expectedInits = {
      "IEGDIPlusUnitInit", "IEDefsUnitInit",        "IEUtilsUnitInit",     "IEJ2000StaticInit",
      "IEVectUnitInit",    "VoradIrIOUnitInit",     "VoradIrProcStaticInit", "VoradIrViewUnitInit",
      "TifCCITTStaticInit", "IETextCUnitInit",      "IEPresetImUnitInit"};
  EXPECT_EQ(inits, expectedInits);
  ASSERT_EQ(finals.size(), inits.size());
  // Shut-down runs each module's step in exactly the reverse order of the start-up.
  const std::vector<std::string> expectedFinals = {
      "IEPresetImUnitFinal", "IETextCUnitFinal",     "TifCCITTStaticFree", "VoradIrViewUnitFinal",
      "VoradIrProcStaticFree", "VoradIrIOUnitFinal", "IEVectUnitFinal",    "IEJ2000StaticFree",
      "IEUtilsUnitFinal",    "IEDefsUnitFinal",      "IEGDIPlusUnitFinal"};
  EXPECT_EQ(finals, expectedFinals);
  EXPECT_EQ(IEStaticUseCount(), 1);
  EXPECT_EQ(DefaultDpiX, 300);
}

// A step that raises never leaves the start-up half set: a stop whose step raises still stops
// every module and the library (the next start makes a new lock and runs every step), and a
// start whose step raised counts as no start.
TEST(Startup, RaisingStepsLeaveGuardAndCountConsistent) {
  ASSERT_EQ(IEStaticUseCount(), 1);
  auto failAt = [](const char* step) {
    IESetStartupStepHook([step](const char* name) {
      if (std::string(name) == step) throw std::runtime_error(step);
    });
  };
  std::vector<std::string> log;
  IESetStartupLog(&log);
  failAt("IEVectUnitFinal");
  EXPECT_THROW(IEStaticFinal(), std::runtime_error);
  EXPECT_EQ(IEStaticUseCount(), 0);
  EXPECT_EQ(log.size(), 11u);  // the steps after the failing one ran too
  EXPECT_EQ(log.back(), "IEGDIPlusUnitFinal");

  log.clear();
  failAt("VoradIrIOUnitInit");
  EXPECT_THROW(IEStaticInit(), std::runtime_error);
  EXPECT_EQ(IEStaticUseCount(), 0);
  IEStaticFinal();  // no start to match
  EXPECT_EQ(IEStaticUseCount(), 0);
  IESetStartupStepHook(nullptr);
  log.clear();
  IEStaticInit();  // started again for the remaining tests, every step
  IESetStartupLog(nullptr);
  EXPECT_EQ(log.size(), 11u);
  EXPECT_EQ(IEStaticUseCount(), 1);
  EXPECT_EQ(IEGrayWeightR, 21);
}

namespace {
void OtherColorRow(const void*, uint8_t, void*, TIOParamsVals*, int32_t, uint8_t) {}
}  // namespace

// A caller's changes of the I/O module's settings do not outlive a stop and a new start, and
// the stop unloads the format modules added from outside (their rows, locks and code).
TEST(Startup, StopAndStartGiveTheIODefaults) {
  ASSERT_EQ(IEStaticUseCount(), 1);
  IETempDirectory = "/elsewhere/";
  IEIODebugLogFile = "/elsewhere/io.log";
  IEEnableCMS = true;
  IEUseCMYKProfile = false;
  IEQuantizerAlgorithm = 1;
  IEQuantizerQuality = 50;
  IEConvertColorFunction = &OtherColorRow;
  auto row = std::make_unique<TIEFileFormatInfo>();
  row->FileType = 1234;
  row->Extensions = "XYZ";
  IEFileFormatAdd(std::move(row));
  int32_t freed = 0;
  auto plugin = std::make_unique<TIEIOPlugin>();
  plugin->FileType = 1234;
  plugin->Lock = std::make_unique<platform::TCriticalSection>();
  plugin->FreeLibrary = [&] { ++freed; };
  IEIOPlugins().push_back(std::move(plugin));
  ASSERT_NE(IEFileFormatGetFromExt("xyz"), nullptr);

  IEStaticFinal();
  EXPECT_EQ(freed, 1);
  EXPECT_TRUE(IEIOPlugins().empty());
  EXPECT_EQ(IEClipboardRawFormat, 0u);
  IEStaticInit();
  EXPECT_EQ(IEFileFormatGetFromExt("xyz"), nullptr);
  EXPECT_EQ(IETempDirectory, "");
  EXPECT_EQ(IEIODebugLogFile, "");
  EXPECT_FALSE(IEEnableCMS);
  EXPECT_TRUE(IEUseCMYKProfile);
  EXPECT_EQ(IEQuantizerAlgorithm, -1);
  EXPECT_EQ(IEQuantizerQuality, -1);
  EXPECT_EQ(IEConvertColorFunction, &IEConvertColorRow);
  EXPECT_EQ(freed, 1);
}

TEST(Startup, NewImagesTakeTheThresholdOverride) {
  IEFileThresholdOverride = 1234;
  TIEBitmap b;
  IEFileThresholdOverride = -1;
  EXPECT_EQ(b.FileThreshold, 1234);
}

TEST(Startup, FileThresholdFollowsPhysicalMemory) {
  platform::SetMemoryStatusOverride(platform::TMemoryStatus{13000, 5000});
  TIEBitmap b;
  platform::SetMemoryStatusOverride(platform::TMemoryStatus{0, 0});
  TIEBitmap unknown;
  platform::SetMemoryStatusOverride(std::nullopt);
  EXPECT_EQ(b.FileThreshold, 10000);  // total / 1.3
  EXPECT_EQ(unknown.FileThreshold, 33554432);
}

TEST(Startup, MMXFromTheProcessorFlags) {
  platform::TCpuidSnapshot s;
  s.HasCpuid = true;
  s.Leaf1Edx = 1u << 23;
  platform::SetCpuidSnapshotOverride(s);
  const bool with = IECPUHasMMX();
  s.HasCpuid = false;
  platform::SetCpuidSnapshotOverride(s);
  const bool noCpuid = IECPUHasMMX();
  platform::SetCpuidSnapshotOverride(std::nullopt);
  EXPECT_TRUE(with);
  EXPECT_FALSE(noCpuid);
}
