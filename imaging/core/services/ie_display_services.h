// What the imaging core calls in the display, editing and dialog subsystem and is not built
// yet: the layer and vector-object file probes and the acquisition objects. What only stores a value does so, and every operation that would need the real
// thing reports failure (False, -1 or nil) instead of pretending to work. The display
// controls themselves are reached through core/view/ie_view.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_types.h"
#include "platform/graphics/gdi_types.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/stream.h"

namespace platform {
class TBitmap;
class TCanvas;
class TFont;
}  // namespace platform

namespace imaging {

class TIEBitmap;
class TIEMask;
class TIOParamsVals;
class TVoradIrIO;
class TVoradIrProc;

// Probes of the layer and vector-object files (formats not built: False).
bool IsIEV(platform::TStream& Stream);
bool IsLYR(platform::TStream& Stream);
bool IsALL(platform::TStream& Stream);

// Image acquisition and video capture: not available on this platform.
class TIEWia : public platform::TObject {
public:
  explicit TIEWia(TVoradIrIO* Owner) : FOwner(Owner) {}
  bool Available() const { return false; }
  TVoradIrIO* Owner() const { return FOwner; }

private:
  TVoradIrIO* FOwner;
};

class TIEDirectShow : public platform::TObject {
public:
  void SetNotifyWindow(void* Window, uint32_t NewFrameMessage, uint32_t EventMessage);
  void ReleaseGraph() {}
  void* NotifyWindow() const { return FWindow; }
  uint32_t NewFrameMessage() const { return FNewFrameMessage; }
  uint32_t EventMessage() const { return FEventMessage; }

private:
  void* FWindow = nullptr;
  uint32_t FNewFrameMessage = 0;
  uint32_t FEventMessage = 0;
};

void IETW_FreeResources(void* TwainState, void* Window);

}  // namespace imaging
