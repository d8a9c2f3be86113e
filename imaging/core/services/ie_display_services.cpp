#include "imaging/core/services/ie_display_services.h"


namespace imaging {

bool IsIEV(platform::TStream&) { return false; }
bool IsLYR(platform::TStream&) { return false; }
bool IsALL(platform::TStream&) { return false; }

// ---------------------------------------------------------------------------
// Dialogs and acquisition

bool TfIOPreviews::SelectPages(uint32_t) { return false; }

void TIEDirectShow::SetNotifyWindow(void* Window, uint32_t NewFrameMessage, uint32_t EventMessage) {
  FWindow = Window;
  FNewFrameMessage = NewFrameMessage;
  FEventMessage = EventMessage;
}

int32_t TWiaEventCallBack::ImageEventCallback(TIEWiaEvent Event) {
  if (!FWia) return 0;
  switch (Event) {
    case TIEWiaEvent::TreeUpdated:
      FWia->LastEvent = 1;
      break;
    case TIEWiaEvent::ItemCreated:
      FWia->LastEvent = 2;
      break;
    case TIEWiaEvent::ItemDeleted:
      FWia->LastEvent = 3;
      break;
    case TIEWiaEvent::Other:
      return 0;
  }
  if (FWia->OnTreeEvent.Assigned()) FWia->OnTreeEvent(FWia);
  return 0;
}

}  // namespace imaging
