#include "imaging/core/services/ie_display_services.h"


namespace imaging {

bool IsIEV(platform::TStream&) { return false; }
bool IsLYR(platform::TStream&) { return false; }
bool IsALL(platform::TStream&) { return false; }

// ---------------------------------------------------------------------------
// Acquisition

void TIEDirectShow::SetNotifyWindow(void* Window, uint32_t NewFrameMessage, uint32_t EventMessage) {
  FWindow = Window;
  FNewFrameMessage = NewFrameMessage;
  FEventMessage = EventMessage;
}

void IETW_FreeResources(void*, void*) {}

}  // namespace imaging
