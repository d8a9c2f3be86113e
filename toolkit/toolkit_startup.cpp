/*
 * Runs the toolkit's module steps from one table: InitBitmapToolkit walks it forwards through the
 * start-ups, FinalBitmapToolkit backwards through the shut-downs, and an optional hook is told
 * before each step. A step can therefore rely on the ones above it both when it starts and when it
 * stops. The stock-font and main-module steps defined here each ask a use count of their own
 * before doing any work, so calls to their start-up and shut-down have to be paired.
 */
#include "toolkit/toolkit_startup.h"

#include "toolkit/blend.h"
#include "toolkit/function_registry.h"
#include "toolkit/gamma_table.h"
#include "toolkit/low_level.h"
#include "toolkit/micro_tiles.h"
#include "toolkit/module_use_count.h"
#include "toolkit/perf_timer.h"
#include "toolkit/repaint_optimizer.h"
#include "toolkit/resamplers.h"
#include "toolkit/row_filters.h"
#include "toolkit/theme_nexus.h"

namespace toolkit {

platform::HGDIOBJ SystemFontHandle = nullptr;
platform::TBitmap* ScratchBitmap = nullptr;
void (*ToolkitStepHook)(const TToolkitStep& Step, bool StartingUp) = nullptr;

namespace {
TModuleUseCount StockFontUseCount;
TModuleUseCount BT32UseCount;
}  // namespace

void StockFontStartup() {
  if (!StockFontUseCount.Enter()) return;
  SystemFontHandle = platform::GetStockObject(platform::SYSTEM_FONT);
}

// Stock objects belong to the system and need no deletion, so only the count is dropped and
// SystemFontHandle keeps its value.
void StockFontShutdown() { StockFontUseCount.Leave(); }

void BT32Startup() {
  if (!BT32UseCount.Enter()) return;
  SetGammaTable(0.7f);
  ScratchBitmap = new platform::TBitmap();
  ScratchBitmap->SetWidth(8);
  ScratchBitmap->SetHeight(8);
}

void BT32Shutdown() {
  if (!BT32UseCount.Leave()) return;
  delete ScratchBitmap;
  ScratchBitmap = nullptr;
}

const TToolkitStep ToolkitSteps[12] = {
    {"BT32_System", BT32SystemStartup, BT32SystemShutdown},
    {"BT32_Bindings", BT32BindingsStartup, BT32BindingsShutdown},
    {"BT32_LowLevel", BT32LowLevelStartup, BT32LowLevelShutdown},
    {"BT32_Blend", BT32BlendStartup, BT32BlendShutdown},
    {"BT32_Filters", BT32FiltersStartup, BT32FiltersShutdown},
    {"processor-count", ProcessorCountStartup, ProcessorCountShutdown},
    {"BT32_Resamplers", BT32ResamplersStartup, BT32ResamplersShutdown},
    {"BT32_XPThemes", BT32XPThemesStartup, BT32XPThemesShutdown},
    {"BT32_MicroTiles", BT32MicroTilesStartup, BT32MicroTilesShutdown},
    {"default-optimizer", DefaultRepaintOptimizerStartup, DefaultRepaintOptimizerShutdown},
    {"stock-font", StockFontStartup, StockFontShutdown},
    {"BT32", BT32Startup, BT32Shutdown},
};

void InitBitmapToolkit() {
  for (const TToolkitStep& s : ToolkitSteps) {
    // The hook is read afresh for each step, so one set or cleared midway counts from the next
    // step on.
    if (ToolkitStepHook) ToolkitStepHook(s, true);
    s.Startup();
  }
}

void FinalBitmapToolkit() {
  // The index is signed so that the loop can end by passing below 0.
  for (int32_t i = ToolkitStepCount - 1; i >= 0; --i) {
    if (ToolkitStepHook) ToolkitStepHook(ToolkitSteps[i], false);
    ToolkitSteps[i].Shutdown();
  }
}

}  // namespace toolkit
