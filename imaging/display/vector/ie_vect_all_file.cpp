// The combined layers-and-objects block: an int32 holding the absolute stream position of the
// vector block, the layers block, then the vector (IEV) block at that position.
#include <algorithm>
#include <cstdint>
#include <string>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/services/ie_display_services.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/processing/ie_proc.h"
#include "platform/rtl/binary_io.h"

namespace imaging {

bool TVoradIrVect::SaveToStreamALL(platform::TStream& Stream, int32_t ImageFormat) {
  // The layers writer places its images at the stream's end and the offsets are absolute.
  if (Stream.Position() != 0 || !ObjectsStorable()) return false;
  // The objects block first, in memory (it holds no absolute offset): one its writer refuses
  // leaves the stream as it was.
  platform::TMemoryStream objects;
  if (!SaveToStreamIEV(objects)) return false;
  // A layers block the writer refuses leaves the stream as it was: the offset field goes too.
  const int64_t size = Stream.Size();
  uint8_t before[4] = {};
  const int64_t kept = std::min<int64_t>(size, 4);
  if (kept > 0) Stream.ReadBuffer(before, kept);
  Stream.SetPosition(0);
  platform::WriteLE32(Stream, 0);
  const int64_t at = SaveToStreamLYR(Stream, ImageFormat) ? Stream.Position() : -1;
  if (at < 0 || at > INT32_MAX) {
    Stream.SetPosition(0);
    if (kept > 0) Stream.WriteBuffer(before, kept);
    if (Stream.Size() > size) Stream.SetSize(size);
    Stream.SetPosition(0);
    return false;
  }
  Stream.SetPosition(0);
  platform::WriteLE32(Stream, uint32_t(at));
  Stream.SetPosition(at);
  Stream.WriteBuffer(objects.Memory(), objects.Size());
  return true;
}

bool TVoradIrVect::LoadFromStreamALL(platform::TStream& Stream) {
  const int64_t start = Stream.Position();
  uint8_t head[4];
  if (Stream.Read(head, 4) != 4) return false;
  // An offset outside the stream cannot hold the vector block: refused before the layers are
  // touched.
  const int64_t at = int32_t(platform::GetLE32(head));
  if (at < start + 4 || at >= Stream.Size()) {
    Stream.SetPosition(start);
    return false;
  }
  // The control's own state (an objects-and-layers undo step) is not held to the load budget.
  const bool own = IEIsOwnState(Stream);
  // The layers are read whole first and given to the control only once the objects have
  // been read too: a block that fails in either part leaves the control as it was.
  TLayersBlockPtr layers = ReadLayersBlock(Stream, at, own);
  if (!layers) {
    Stream.SetPosition(start);
    return false;
  }
  Stream.SetPosition(at);
  const char version = ReadIEVHeader(Stream);
  if (!version) {
    Stream.SetPosition(start);
    return false;
  }
  // An edit in progress goes back into its object first (its handlers may raise: nothing has
  // been read into the control yet).
  CancelInteraction();
  TObjectTables held;
  if (!ReadObjectsBlock(Stream, version, own, held)) {
    Stream.SetPosition(start);
    Update();
    return false;
  }
  // Objects and layers become the control's together, before any handler hears of either: one
  // that raises finds the whole document.
  const int64_t end = Stream.Position();
  KeepObjectsBlock(held);
  ApplyLayersBlock(*layers);
  Stream.SetPosition(end);
  CallBitmapChangeEvents();
  DoVectorialChanged();
  Update();
  return true;
}

// How an objects file becomes an image: a white, fully transparent canvas just large enough
// for the objects, which stay objects until someone draws them in. Without objects there is
// no extent and the image stays as it is.
bool TVoradIrVect::FitImageToObjects() {
  const platform::TRect e = GetObjectsExtent();
  if (e.Right <= 0 || e.Bottom <= 0) return true;
  TIEBitmap* b = GetIEBitmap();
  if ((b->PixelFormat() == ieNull || b->Width() <= 0 || b->Height() <= 0) && !b->Allocate(1, 1, ie24RGB))
    return false;
  TVoradIrProc* proc = GetProc();
  proc->ImageResize(e.Right, e.Bottom, 0, 0, 255);
  if (b->Width() != e.Right || b->Height() != e.Bottom) return false;
  proc->Fill(TRGB{255, 255, 255});
  TIEBitmap* alpha = b->GetAlphaChannel();
  if (!alpha) return false;
  alpha->Fill(0);
  Update();
  return true;
}

bool TVoradIrVect::FlattenLayers() {
  // The merge goes through the back-buffer composition, which would draw the objects too.
  ++HideObjects;
  struct TShow {
    int32_t& Count;
    ~TShow() { --Count; }
  } show{HideObjects};
  return TVoradIrView::FlattenLayers();
}

bool TVoradIrVect::LoadFromFileALL(const std::string& FileName) {
  if (FileName.empty()) return false;
  TIEWideFileStream fs(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
  return LoadFromStreamALL(fs);
}

}  // namespace imaging
