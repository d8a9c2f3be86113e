// What the imaging core calls in the display, editing and dialog subsystem without including
// it: the layer and vector-object file probes, the temporary control the I/O component reads
// layers files through, and the acquisition objects, which have no device or capture graph
// here. Of those, what only stores a value does so, and every operation that would need the
// real thing reports failure (False, -1 or nil) instead of pretending to work. The display
// controls themselves are reached through core/view/ie_view.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_types.h"
#include "platform/graphics/gdi_types.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/events.h"
#include "platform/rtl/stream.h"

namespace platform {
class TBitmap;
class TCanvas;
class TFont;
}  // namespace platform

namespace imaging {

class TIEBitmap;
class TIEMask;
class TIEView;
class TIOParamsVals;
class TVoradIrIO;
class TVoradIrProc;

// Probes of the layer and vector-object blocks; the stream's position is restored. A stream
// too short for the header is not such a block.
constexpr char IELayersSignature[] = "VORADIRLAYERS";  // 13 bytes, stored without terminator
bool IsIEV(platform::TStream& Stream);
bool IsLYR(platform::TStream& Stream);
// The combined file: the int32 offset of its vector block, inside the stream, then a layers
// block, with a vector block at that offset.
bool IsALL(platform::TStream& Stream);

// A new ownerless vector control, for reading a layers file when no control is attached; set
// by the vector module's start-up (nil before it and after its shut-down).
extern TIEView* (*IECreateTemporaryView)();

// Scanner device events. The platform has no device manager, so nothing registers for events
// and none arrive; a callback handed an event still records it and tells the owner.
enum class TIEWiaEvent { TreeUpdated, ItemCreated, ItemDeleted, Other };

class TIEWia : public platform::TObject {
public:
  explicit TIEWia(TVoradIrIO* Owner) : FOwner(Owner) {}
  bool Available() const { return DeviceManager != nullptr; }
  TVoradIrIO* Owner() const { return FOwner; }
  void* DeviceManager = nullptr;  // never made here
  platform::TNotifyEvent OnTreeEvent;
  // Told the percentage of a transfer; False asks the transfer to stop.
  platform::TEvent<bool(int32_t Percent)> ProgressHook;
  uint8_t LastEvent = 0;  // 1 tree updated, 2 item created, 3 item deleted

private:
  TVoradIrIO* FOwner;
};

class TWiaEventCallBack {
public:
  explicit TWiaEventCallBack(TIEWia* Wia) : FWia(Wia) {}
  // Always succeeds (0), whatever the event.
  int32_t ImageEventCallback(TIEWiaEvent Event);

private:
  TIEWia* FWia;
};

// The video-capture wrapper without a capture graph: every call takes the path of a missing
// graph, so no frame or graph notification is ever sent.
class TIEDirectShow : public platform::TObject {
public:
  void SetNotifyWindow(void* Window, uint32_t NewFrameMessage, uint32_t EventMessage);
  void ReleaseGraph() {}
  bool GraphCreated() const { return false; }
  // 0 stopped, 1 paused, 2 running.
  int32_t GetGraphState() const { return 0; }
  // Set False by a view while it reports a new frame.
  bool FrameNotifyEnabled = true;
  void* NotifyWindow() const { return FWindow; }
  uint32_t NewFrameMessage() const { return FNewFrameMessage; }
  uint32_t EventMessage() const { return FEventMessage; }

private:
  void* FWindow = nullptr;
  uint32_t FNewFrameMessage = 0;
  uint32_t FEventMessage = 0;
};

}  // namespace imaging
