// The selection state stream (undo steps and layer switches) and the per-layer selection
// stack. Little-endian int32 fields, one byte per flag.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "platform/rtl/stream.h"

namespace imaging {

namespace {
void WriteInt(platform::TStream& S, int32_t V) {
  const uint8_t b[4] = {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(uint32_t(V) >> 24)};
  S.WriteBuffer(b, 4);
}

void WriteByte(platform::TStream& S, bool V) {
  const uint8_t b = V ? 1 : 0;
  S.WriteBuffer(&b, 1);
}

// Reads within what the stream holds; a short stream ends the read as failed. What a stream
// of known end holds is counted down; a forward view over a pipe is asked, as far as a read or
// an allocation reaches, never for its size.
class Reader {
public:
  explicit Reader(platform::TStream& S)
      : FStream(S), FLeft(IEStreamEndKnown(S) ? std::max<int64_t>(S.Size() - S.Position(), 0) : -1) {}
  bool Int(int32_t& V) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    V = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
  }
  bool Flag(bool& V) {
    uint8_t b = 0;
    if (!Bytes(&b, 1)) return false;
    V = b != 0;
    return true;
  }
  bool Bytes(void* P, int64_t N) {
    if (!Holds(N)) return false;
    if (N > 0) FStream.ReadBuffer(P, N);
    if (FLeft >= 0) FLeft -= N;
    return true;
  }
  // Whether N more bytes are there.
  bool Holds(int64_t N) {
    if (N < 0) return false;
    return FLeft >= 0 ? N <= FLeft : IEStreamLeft(FStream, N) >= N;
  }

private:
  platform::TStream& FStream;
  int64_t FLeft;
};

struct SavedSelection {
  int32_t W = 0, H = 0;
  std::vector<platform::TPoint> Points;
  int32_t Box[4] = {};
  bool Selected = false;
  int32_t SX = 0, SY = 0;
  int32_t Bpp = 0;
  int32_t MaskBox[4] = {};
  bool Full = false;
  std::vector<uint8_t> Rows;
};

bool ReadSavedSelection(platform::TStream& Stream, SavedSelection& S) {
  // A stream that cannot seek (a pipe) is read through a forward view, left after the state.
  std::unique_ptr<TIEForwardReadStream> view;
  Reader r(IESeekableView(Stream, view));
  int32_t n = 0;
  if (!r.Int(S.W) || !r.Int(S.H) || !r.Int(n)) return false;
  if (S.W < 0 || S.H < 0 || n < 0 || !r.Holds(int64_t(n) * 8)) return false;
  S.Points.resize(size_t(n));
  for (auto& p : S.Points)
    if (!r.Int(p.X) || !r.Int(p.Y)) return false;
  for (int32_t& v : S.Box)
    if (!r.Int(v)) return false;
  if (!r.Flag(S.Selected) || !r.Int(S.SX) || !r.Int(S.SY) || !r.Int(S.Bpp)) return false;
  for (int32_t& v : S.MaskBox)
    if (!r.Int(v)) return false;
  if (!r.Flag(S.Full)) return false;
  if (S.W == 0 || S.H == 0) return S.Bpp == 0 || S.Bpp == 1 || S.Bpp == 8;
  if (S.Bpp != 1 && S.Bpp != 8) return false;
  const int64_t rowLen = ((int64_t(S.W) * S.Bpp + 31) / 32) * 4;
  const int64_t size = rowLen * S.H;
  if (!r.Holds(size)) return false;
  S.Rows.resize(size_t(size));
  return r.Bytes(S.Rows.data(), size);
}
}  // namespace

bool TVoradIrView::SaveSelectionToStream(platform::TStream& Stream) {
  TIEMask& m = *FSelectionMask;
  const TIEPolygonRecord& poly = SelectionPolygon();
  WriteInt(Stream, m.Width());
  WriteInt(Stream, m.Height());
  WriteInt(Stream, poly.Count());
  for (const platform::TPoint& p : poly.Points) {
    WriteInt(Stream, p.X);
    WriteInt(Stream, p.Y);
  }
  for (int32_t v : {poly.X1, poly.Y1, poly.X2, poly.Y2}) WriteInt(Stream, v);
  WriteByte(Stream, FSelected);
  const TIELayer* l = GetCurrentLayer();
  WriteInt(Stream, l->PosX);
  WriteInt(Stream, l->PosY);
  WriteInt(Stream, m.BitsPerPixel());
  for (int32_t v : {m.x1, m.y1, m.x2, m.y2}) WriteInt(Stream, v);
  WriteByte(Stream, m.Full);
  if (m.Bits()) Stream.WriteBuffer(m.Bits(), int64_t(m.RowLen()) * m.Height());
  return true;
}

// A state cut short or with impossible sizes is refused (False) and changes nothing.
bool TVoradIrView::LoadSelectionFromStream(platform::TStream& Stream, int32_t Mode) {
  SavedSelection s;
  if (!ReadSavedSelection(Stream, s)) return false;
  TIEMask& m = *FSelectionMask;
  TIEPolygonRecord& poly = SelectionPolygon();
  // Points are kept on the stored image (a point far outside would make the outline walk
  // billions of pixels); break markers stay.
  for (platform::TPoint& p : s.Points)
    if (!TIEPolygonRecord::IsBreak(p)) p = {std::clamp(p.X, 0, s.W), std::clamp(p.Y, 0, s.H)};
  poly.Points = std::move(s.Points);
  poly.Points.shrink_to_fit();
  poly.X1 = std::clamp(s.Box[0], 0, s.W);
  poly.Y1 = std::clamp(s.Box[1], 0, s.H);
  poly.X2 = std::clamp(s.Box[2], 0, s.W);
  poly.Y2 = std::clamp(s.Box[3], 0, s.H);
  FSelected = s.Selected;
  m.AllocateBits(s.W, s.H, s.Bpp);
  if (m.Bits() && s.Rows.size() == size_t(m.RowLen()) * size_t(m.Height()))
    std::memcpy(m.Bits(), s.Rows.data(), s.Rows.size());
  m.x1 = s.MaskBox[0];
  m.y1 = s.MaskBox[1];
  m.x2 = s.MaskBox[2];
  m.y2 = s.MaskBox[3];
  m.Full = s.Full;
  // The stored box and flag are not trusted beyond the stored bits.
  m.SyncBoundingBox();
  m.SyncFull();

  TUpdateLock lock(*this);
  // The image's size is read where it is used: a paint or a move of the selection runs
  // handlers, which may give the image another size.
  if (Mode == 2) {
    SelectionPolygon().Clear();
    if (PaintLockCount == 0) Paint();
    const int32_t iw = FIEBitmap->Width(), ih = FIEBitmap->Height();
    // The selected pixels keep their place on the image: each moves by the old layer's
    // position less the new one's and what falls outside the current image is dropped.
    const TIELayer* l = GetCurrentLayer();
    const int64_t dx = int64_t(s.SX) - l->PosX, dy = int64_t(s.SY) - l->PosY;
    TIEMask moved;
    moved.AllocateBits(iw, ih, m.BitsPerPixel() ? m.BitsPerPixel() : SelectionMaskDepth);
    if (!m.IsEmpty()) {
      const int64_t x0 = std::max<int64_t>(m.x1, -dx), x1 = std::min<int64_t>(m.x2, int64_t(iw) - 1 - dx);
      const int64_t y0 = std::max<int64_t>(m.y1, -dy), y1 = std::min<int64_t>(m.y2, int64_t(ih) - 1 - dy);
      for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x) {
          const int32_t v = m.GetPixel(int32_t(x), int32_t(y));
          if (v != 0) moved.SetPixel(int32_t(x + dx), int32_t(y + dy), m.BitsPerPixel() == 1 ? 1 : v);
        }
    }
    m.AllocateBits(iw, ih, moved.BitsPerPixel());
    if (m.Bits() && moved.Bits()) std::memcpy(m.Bits(), moved.Bits(), size_t(m.RowLen()) * size_t(m.Height()));
    m.SyncFull();
    m.SyncBoundingBox();
  } else if (FIEBitmap->Width() != s.W || FIEBitmap->Height() != s.H) {
    if (m.IsEmpty() || m.BitsPerPixel() == 0) {
      m.AllocateBits(FIEBitmap->Width(), FIEBitmap->Height(), s.Bpp ? s.Bpp : SelectionMaskDepth);
    } else {
      if (Mode == 1) {
        if (FIEBitmap->Width() < m.x2) MoveSelection(0, FIEBitmap->Width() - m.x2 - 1, 0, false);
        if (FIEBitmap->Height() < m.y2) MoveSelection(0, 0, FIEBitmap->Height() - m.y2 - 1, false);
        // A moved rectangle leaves its mask to be rebuilt from the polygon.
        if (MovingRectSelection) EndSelect();
        MovingRectSelection = false;
      }
      m.Resize(FIEBitmap->Width(), FIEBitmap->Height());
      m.SyncFull();
      m.SyncBoundingBox();
    }
  }
  if (m.IsEmpty()) {
    Deselect();
  } else {
    FSelected = true;
    ShowSelectionOutline(true);
  }
  lock.Unlock();
  return true;
}

void TVoradIrView::PushSelection() {
  auto s = std::make_unique<platform::TMemoryStream>();
  SaveSelectionToStream(*s);
  FLayerSelections.push_back(std::move(s));
}

bool TVoradIrView::PopSelection(bool Drop, int32_t Mode) {
  if (FLayerSelections.empty()) return false;
  platform::TMemoryStream& s = *FLayerSelections.back();
  s.SetPosition(0);
  LoadSelectionFromStream(s, Mode);
  if (Drop) FLayerSelections.pop_back();
  return true;
}

}  // namespace imaging
