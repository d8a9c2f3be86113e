// The bitmap toolkit's start-up and shut-down: every module step in the documented
// order, run once at program start and in reverse at exit.
#pragma once

#include <cstdint>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/dc.h"

namespace toolkit {

// The stock system font, taken by the stock-font module's start-up; never released.
extern platform::HGDIOBJ SystemFontHandle;
// An 8 x 8 bitmap created by the main module's start-up; nothing draws on it.
extern platform::TBitmap* ScratchBitmap;

void StockFontStartup();
void StockFontShutdown();
// The main module: the gamma table for 0.7, then the scratch bitmap.
void BT32Startup();
void BT32Shutdown();

struct TToolkitStep {
  const char* Module;
  void (*Startup)();
  void (*Shutdown)();
};

// The steps in start-up order.
extern const TToolkitStep ToolkitSteps[12];
constexpr int32_t ToolkitStepCount = 12;

// Told before each step runs (tests record the order); null by default.
extern void (*ToolkitStepHook)(const TToolkitStep& Step, bool StartingUp);

// Runs every step's start-up in order; the program calls it after the 3D scene
// engine's geometry base and before its core.
void InitBitmapToolkit();
// Runs every step's shut-down in reverse order.
void FinalBitmapToolkit();

}  // namespace toolkit
