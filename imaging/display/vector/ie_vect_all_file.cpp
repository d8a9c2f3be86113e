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
#include "imaging/processing/ie_color_ops.h"
#include "platform/rtl/binary_io.h"

namespace imaging {

bool TVoradIrVect::SaveToStreamALL(platform::TStream& Stream, int32_t ImageFormat) {
  // A stream that cannot seek (a pipe) gets the block whole, made in memory: its offsets count
  // from the block's start, as the reader from such a stream counts them.
  if (!IEStreamSeeks(Stream)) {
    platform::TMemoryStream block;
    if (!SaveToStreamALL(block, ImageFormat)) return false;
    Stream.WriteBuffer(block.Memory(), block.Size());
    return true;
  }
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

bool TVoradIrVect::LoadFromStreamALL(platform::TStream& Source) {
  // A stream that cannot seek (a pipe) is read through a forward view, which takes from it only
  // what the reader reads, positions counting from where it stood.
  std::unique_ptr<TIEForwardReadStream> forward;
  platform::TStream& Stream = IESeekableView(Source, forward);
  const int64_t start = Stream.Position();
  uint8_t head[4];
  if (Stream.Read(head, 4) != 4) return false;
  // An offset outside the stream cannot hold the vector block: refused before the layers are
  // touched. (The stream is asked for no more than it takes to reach that offset.)
  const int64_t at = int32_t(platform::GetLE32(head));
  if (at < start + 4 || IEStreamLeft(Stream, at - start - 4 + 1) <= at - start - 4) {
    Stream.SetPosition(start);
    return false;
  }
  // The control's own state (an objects-and-layers undo step) is not held to the load budget.
  const bool own = IEIsOwnState(Source);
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
// no extent and the image stays as it is. The canvas is made on the image itself, as a load
// makes its picture: no undo step and no handler (the processing component's resize took an
// undo copy of the picture the user held, which a load's budget then refused).
bool TVoradIrVect::FitImageToObjects() {
  const platform::TRect e = GetObjectsExtent();
  if (e.Right <= 0 || e.Bottom <= 0) return true;
  TIEBitmap* b = GetIEBitmap();
  if (b->PixelFormat() == ieNull || b->Width() <= 0 || b->Height() <= 0 || b->IsEmpty()) {
    if (!b->Allocate(e.Right, e.Bottom, ie24RGB)) return false;
  } else if ((b->Width() != e.Right || b->Height() != e.Bottom) &&
             !b->ResizeCanvas(e.Right, e.Bottom, double(0xFFFFFF), 0, 0, 0)) {
    return false;
  }
  if (b->Width() != e.Right || b->Height() != e.Bottom) return false;
  IEFillRectRGB(b, 0, 0, e.Right, e.Bottom, TRGB{255, 255, 255}, this, {});
  TIEBitmap* alpha = b->GetAlphaChannel();
  if (!alpha || alpha->Width() != e.Right || alpha->Height() != e.Bottom) return false;
  alpha->Fill(0);
  Update();
  return true;
}

bool TVoradIrVect::FittedImageAllowed() {
  const platform::TRect e = GetObjectsExtent();
  if (e.Right <= 0 || e.Bottom <= 0) return true;
  TIEBitmap* b = GetIEBitmap();
  const int32_t bits = b->PixelFormat() == ieNull || b->Width() <= 0 || b->Height() <= 0 ? 24 : b->BitCount();
  return IELoadBudgetAllows(e.Right, e.Bottom, bits) && IELoadBudgetAllows(e.Right, e.Bottom, 8);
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
