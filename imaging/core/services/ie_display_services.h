// What the imaging core calls in the display, editing and dialog subsystem and is not built
// yet: the layer and vector-object file probes, the parameters dialog and the acquisition
// objects. What only stores a value does so, and every operation that would need the real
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

// The parameters dialog: not built, so no page applies and nothing is ever confirmed.
class TfIOPreviews : public platform::TComponent {
public:
  explicit TfIOPreviews(platform::TComponent* AOwner) : platform::TComponent(AOwner) {}
  void SetLanguage(TMsgLanguage Value) { Language = Value; }
  bool SelectPages(uint32_t Pages);
  bool ShowModal() { return false; }
  TMsgLanguage Language = msSystem;
  TIOParamsVals* Params = nullptr;
};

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
