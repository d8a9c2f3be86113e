/*
 * Recognises layer and vector blocks by peeking at their headers, and keeps the little state the
 * acquisition objects have. Each probe notes the position, reads a few bytes and seeks back before
 * judging them; IsALL combines the other two. Scanner events are recorded in the owner, which then
 * notifies its handler.
 */
#include "imaging/core/services/ie_display_services.h"

#include <cstring>

#include "imaging/core/streams/ie_streams.h"
#include "platform/rtl/binary_io.h"

namespace imaging {

bool IsIEV(platform::TStream& Stream) {
  const int64_t pos = Stream.Position();
  uint8_t head[4];
  const int64_t got = Stream.Read(head, 4);
  Stream.SetPosition(pos);
  return got == 4 && std::memcmp(head, "IEV", 3) == 0 && head[3] >= '1' && head[3] <= 'R';
}

bool IsLYR(platform::TStream& Stream) {
  const int64_t pos = Stream.Position();
  uint8_t head[25];
  const int64_t got = Stream.Read(head, 25);
  Stream.SetPosition(pos);
  // A positive little-endian int32 must follow the 13 signature bytes; the last 8 of the 25 only
  // have to be present.
  return got == 25 && std::memcmp(head, IELayersSignature, 13) == 0 && int32_t(platform::GetLE32(head + 13)) > 0;
}

bool IsALL(platform::TStream& Stream) {
  const int64_t pos = Stream.Position();
  uint8_t head[4];
  const int64_t got = Stream.Read(head, 4);
  bool found = false;
  if (got == 4) {
    // The offset of the vector block must point inside the stream, past its own field.
    // (The stream is asked for no more than it takes to reach that offset.)
    const int64_t at = int32_t(platform::GetLE32(head));
    // The offset counts from the start of the stream, not from pos. IsLYR probes at pos + 4, where
    // the read above left the stream.
    const bool layers = at >= pos + 4 && IsLYR(Stream);
    Stream.SetPosition(pos);
    // Counted from pos, hence the seek back first: with pos 0 and at 100 it asks for 101 bytes and
    // needs more than 100, so byte 100 exists.
    if (layers && IEStreamLeft(Stream, at - pos + 1) > at - pos) {
      Stream.SetPosition(at);
      found = IsIEV(Stream);
    }
  }
  Stream.SetPosition(pos);
  return found;
}

TIEView* (*IECreateTemporaryView)() = nullptr;

// ---------------------------------------------------------------------------
// Acquisition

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
      // Leaves before the notification, so LastEvent keeps its earlier value.
      return 0;
  }
  // Comes after LastEvent is set, so the handler can read which event occurred.
  if (FWia->OnTreeEvent.Assigned()) FWia->OnTreeEvent(FWia);
  return 0;
}

}  // namespace imaging
