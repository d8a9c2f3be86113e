#include "platform/graphics/metafile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/blit.h"
#include "platform/graphics/dib_decode.h"
#include "platform/graphics/metafile_records.h"
#include "platform/rtl/sysutils.h"

namespace platform {

PLATFORM_CLASS_INFO(TMetafile, TGraphic, {})

namespace {

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kEmfHeaderMin = 88;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int32_t RoundDiv(int64_t a, int64_t b) { return b == 0 ? 0 : int32_t(std::clamp<int64_t>((2 * a + (a < 0 ? -b : b)) / (2 * b), INT32_MIN, INT32_MAX)); }

// The box the drawing coordinates of a Windows metafile span (for files that set no window).
TRect WmfDrawingBox(const uint8_t* D, size_t N) {
  const metafile::TRecord head{D, N};
  int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
  auto add = [&](int32_t x, int32_t y) {
    l = std::min<int64_t>(l, x), t = std::min<int64_t>(t, y), r = std::max<int64_t>(r, x), b = std::max<int64_t>(b, y);
  };
  size_t pos = size_t(head.U16(2)) * 2;
  while (pos < N && N - pos >= 6) {
    const metafile::TRecord rec{D + pos, N - pos};
    const uint64_t bytes = uint64_t(rec.U32(0)) * 2;
    const uint16_t f = rec.U16(4);
    if (bytes < 6 || bytes > N - pos || f == 0) break;
    const metafile::TRecord q{D + pos, size_t(bytes)};
    auto w = [&](size_t i) { return int32_t(q.I16(6 + 2 * i)); };
    if ((f == 0x0213 || f == 0x0214) && bytes >= 10) add(w(1), w(0));  // line to, move to
    if ((f == 0x041B || f == 0x0418 || f == 0x061C || f == 0x0817 || f == 0x081A || f == 0x0830) && bytes >= 14) {
      const size_t o = f == 0x061C ? 2 : (f == 0x041B || f == 0x0418) ? 0 : 4;  // the box's place
      add(w(o + 3), w(o + 2));
      add(w(o + 1), w(o));
    }
    if ((f == 0x0324 || f == 0x0325) && bytes >= 8) {  // polygon, polyline
      const size_t n = q.U16(6);
      for (size_t i = 0; i < n && q.Has(8 + 4 * i, 4); ++i) add(q.I16(8 + 4 * i), q.I16(10 + 4 * i));
    }
    pos += size_t(bytes);
  }
  if (l > r || t > b) return TRect{0, 0, 0, 0};
  return TRect{int32_t(l), int32_t(t), int32_t(r), int32_t(b)};
}

// The first window origin and extent a Windows metafile sets; false when it sets none.
bool WmfWindow(const uint8_t* D, size_t N, TRect& Box) {
  const metafile::TRecord head{D, N};
  bool org = false, ext = false;
  int32_t ox = 0, oy = 0, ex = 0, ey = 0;
  size_t pos = size_t(head.U16(2)) * 2;
  while (pos < N && N - pos >= 6 && !ext) {
    const metafile::TRecord rec{D + pos, N - pos};
    const uint64_t bytes = uint64_t(rec.U32(0)) * 2;
    const uint16_t f = rec.U16(4);
    if (bytes < 6 || bytes > N - pos || f == 0) break;
    if (bytes >= 10 && f == 0x020B && !org) {
      oy = rec.I16(6), ox = rec.I16(8);
      org = true;
    }
    if (bytes >= 10 && f == 0x020C) {
      ey = rec.I16(6), ex = rec.I16(8);
      ext = ex != 0 && ey != 0;
    }
    pos += size_t(bytes);
  }
  if (!ext) return false;
  Box = TRect{ox, oy, ox + ex, oy + ey};
  return true;
}

// Where the whole records of a metafile end, walked from Records (the first record of an
// enhanced metafile is its header) up to its end record (an enhanced metafile's EOF record, a
// Windows metafile's record of function 0). Complete tells whether the end record was reached;
// the walk stops before a record the bytes end inside or one that cannot be (a size below its
// own fields, an enhanced record not a whole number of words).
size_t RecordsEnd(const uint8_t* D, size_t N, size_t Records, bool Enhanced, bool& Complete) {
  Complete = false;
  size_t pos = Records;
  while (pos < N) {
    const metafile::TRecord rec{D + pos, N - pos};
    const uint64_t bytes = Enhanced ? rec.U32(4) : uint64_t(rec.U32(0)) * 2;
    const bool whole = Enhanced ? rec.Has(0, 8) && bytes >= 8 && bytes % 4 == 0 : rec.Has(0, 6) && bytes >= 6;
    if (!whole || bytes > N - pos) break;
    const bool last = Enhanced ? rec.U32(0) == 14 : rec.U16(4) == 0;
    pos += size_t(bytes);
    if (last) {
      Complete = true;
      break;
    }
  }
  return std::min(pos, N);
}

// Reads the stream onto Out until it holds Want bytes, a block at a time (a size read from the
// file is never allocated before its bytes come); false when the stream ends first.
bool ReadOn(TStream& Stream, std::vector<uint8_t>& Out, size_t Want) {
  constexpr size_t kBlock = size_t(1) << 20;
  while (Out.size() < Want) {
    const size_t at = Out.size(), n = std::min(Want - at, kBlock);
    Out.resize(at + n);
    const int64_t got = std::max<int64_t>(0, Stream.Read(Out.data() + at, int64_t(n)));
    Out.resize(at + size_t(got));
    if (got < int64_t(n)) return false;
  }
  return true;
}

// The bytes of the metafile at the stream's position: its headers, then record after record up
// to its end record, where the stream is left. Stops early where the stream ends (it was cut),
// at a record that cannot be one, or after headers that are no metafile's.
std::vector<uint8_t> ReadMetafileBytes(TStream& Stream) {
  std::vector<uint8_t> b;
  if (!ReadOn(Stream, b, 4)) return b;
  if (Get32(b.data()) == 1) {
    if (!ReadOn(Stream, b, kEmfHeaderMin) || !IsEnhancedMetafileData(b.data(), b.size())) return b;
    for (size_t pos = 0;;) {
      if (!ReadOn(Stream, b, pos + 8)) return b;
      const uint32_t type = Get32(b.data() + pos), bytes = Get32(b.data() + pos + 4);
      if (bytes < 8 || bytes % 4 != 0 || !ReadOn(Stream, b, pos + bytes)) return b;
      pos += bytes;
      if (type == 14) return b;
    }
  }
  const size_t base = Get32(b.data()) == kPlaceableKey ? 22 : 0;
  if (!ReadOn(Stream, b, base + 18) || !IsWindowsMetafileData(b.data(), b.size())) return b;
  for (size_t pos = base + size_t(Get16(b.data() + base + 2)) * 2;;) {
    if (!ReadOn(Stream, b, pos + 6)) return b;
    const uint64_t bytes = uint64_t(Get32(b.data() + pos)) * 2;
    const uint16_t function = Get16(b.data() + pos + 4);
    if (bytes < 6 || !ReadOn(Stream, b, pos + size_t(bytes))) return b;
    pos += size_t(bytes);
    if (function == 0) return b;
  }
}

}  // namespace

namespace metafile {

float TRecord::F32(size_t At) const {
  const uint32_t u = U32(At);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

size_t DibInfoSize(const uint8_t* Info, size_t Size) {
  if (Size < TBitmapInfoHeader::RecordSize) return 0;
  TBitmapInfoHeader h;
  h.ReadFrom(Info);
  if (h.biSize < TBitmapInfoHeader::RecordSize || h.biSize > Size) return 0;
  return size_t(h.biSize) + (h.biSize == 40 && h.biCompression == BI_BITFIELDS ? 12 : 0) + 4 * size_t(h.ColorCount());
}

bool CheckRecordDib(const uint8_t* Info, size_t InfoSize, size_t BitsSize, std::vector<uint8_t>& Safe) {
  return CheckPackedDib(Info, InfoSize, BitsSize, Safe);
}

TColor DibAverageColor(const std::vector<uint8_t>& Info, const uint8_t* Bits) {
  TBitmapInfoHeader h;
  h.ReadFrom(Info.data());
  TDIBSurface s;
  s.Stock = true;
  s.Reallocate(1, 1, 24);
  TDeviceContext dc;
  dc.Select(&s);
  dc.StretchMode = HALFTONE;
  StretchDIBits(&dc, 0, 0, 1, 1, 0, 0, h.biWidth, std::abs(h.biHeight), Bits, Info.data(), DIB_RGB_COLORS, SRCCOPY);
  return TColor(s.PixelToColor(s.GetPixelValue(0, 0)));
}

}  // namespace metafile

bool IsEnhancedMetafileData(const uint8_t* Data, size_t Size) {
  return Size >= kEmfHeaderMin && Get32(Data) == 1 && Get32(Data + 40) == kEmfSignature;
}

bool IsWindowsMetafileData(const uint8_t* Data, size_t Size) {
  if (Size >= 22 && Get32(Data) == kPlaceableKey) {
    Data += 22;
    Size -= 22;
  }
  return Size >= 18 && (Get16(Data) == 1 || Get16(Data) == 2) && Get16(Data + 2) == 9;
}

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

void TMetafile::Clear() {
  FData.clear();
  FEnhanced = false;
  FComplete = false;
  FWidth = FHeight = FMMWidth = FMMHeight = 0;
  FLogicalBox = TRect{};
}

void TMetafile::LoadFromBytes(const uint8_t* Data, size_t Size) {
  TMetafile m;
  if (IsEnhancedMetafileData(Data, Size)) {
    m.FEnhanced = true;
    // The picture ends with its end record: bytes after it are not the picture's, nor those of
    // a record cut short (the header is kept whole).
    const size_t end = std::max(RecordsEnd(Data, Size, 0, true, m.FComplete), kEmfHeaderMin);
    m.FData.assign(Data, Data + end);
    const metafile::TRecord h{Data, Size};
    const int64_t fw = int64_t(h.I32(32)) - h.I32(24), fh = int64_t(h.I32(36)) - h.I32(28);
    m.FMMWidth = int32_t(std::clamp<int64_t>(std::llabs(fw), 0, INT32_MAX));
    m.FMMHeight = int32_t(std::clamp<int64_t>(std::llabs(fh), 0, INT32_MAX));
    m.FWidth = RoundDiv(int64_t(m.FMMWidth) * 96, 2540);
    m.FHeight = RoundDiv(int64_t(m.FMMHeight) * 96, 2540);
  } else if (IsWindowsMetafileData(Data, Size)) {
    const bool placeable = Get32(Data) == kPlaceableKey;
    const uint8_t* body = placeable ? Data + 22 : Data;
    const size_t records = size_t(Get16(body + 2)) * 2;
    const size_t n = std::max(RecordsEnd(body, Size - (placeable ? 22 : 0), records, false, m.FComplete), records);
    m.FData.assign(body, body + n);
    if (placeable) {
      const metafile::TRecord h{Data, Size};
      m.FLogicalBox = TRect{h.I16(6), h.I16(8), h.I16(10), h.I16(12)};
      const int32_t inch = h.U16(14) ? h.U16(14) : 1440;
      m.FWidth = RoundDiv(std::abs(int64_t(m.FLogicalBox.Width())) * 96, inch);
      m.FHeight = RoundDiv(std::abs(int64_t(m.FLogicalBox.Height())) * 96, inch);
    } else {
      if (!WmfWindow(body, n, m.FLogicalBox)) m.FLogicalBox = WmfDrawingBox(body, n);
      m.FWidth = std::abs(m.FLogicalBox.Width());
      m.FHeight = std::abs(m.FLogicalBox.Height());
    }
    m.FMMWidth = RoundDiv(int64_t(m.FWidth) * 2540, 96);
    m.FMMHeight = RoundDiv(int64_t(m.FHeight) * 2540, 96);
  } else {
    throw EInvalidGraphic("Invalid metafile");
  }
  FData = std::move(m.FData);
  FEnhanced = m.FEnhanced;
  FComplete = m.FComplete;
  FWidth = m.FWidth;
  FHeight = m.FHeight;
  FMMWidth = m.FMMWidth;
  FMMHeight = m.FMMHeight;
  FLogicalBox = m.FLogicalBox;
  Changed(this);
}

void TMetafile::LoadFromStream(TStream& Stream) {
  const std::vector<uint8_t> bytes = ReadMetafileBytes(Stream);
  LoadFromBytes(bytes.data(), bytes.size());
}

void TMetafile::LoadFromFile(const std::string& FileName) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TMetafile::Assign(const TPersistent* Source) {
  const auto* m = dynamic_cast<const TMetafile*>(Source);
  if (!m) {
    if (!Source) {
      Clear();
      Changed(this);
      return;
    }
    TGraphic::Assign(Source);
    return;
  }
  FData = m->FData;
  FEnhanced = m->FEnhanced;
  FComplete = m->FComplete;
  FWidth = m->FWidth;
  FHeight = m->FHeight;
  FMMWidth = m->FMMWidth;
  FMMHeight = m->FMMHeight;
  FLogicalBox = m->FLogicalBox;
  Changed(this);
}

void TMetafile::SetWidth(int32_t V) {
  FWidth = V;
  FMMWidth = RoundDiv(int64_t(V) * 2540, 96);
  Changed(this);
}

void TMetafile::SetHeight(int32_t V) {
  FHeight = V;
  FMMHeight = RoundDiv(int64_t(V) * 2540, 96);
  Changed(this);
}

void TMetafile::Draw(TCanvas& ACanvas, const TRect& Rect) { Play(*ACanvas.Handle(), Rect); }

bool TMetafile::Play(TDeviceContext& DC, const TRect& Rect) const {
  if (FData.empty() || Rect.IsEmpty() || !DC.Surface()) return false;
  const metafile::TRecord h{FData.data(), FData.size()};
  if (FEnhanced) {
    // The frame (0.01 mm of the recording device) onto Rect.
    double devX = h.I32(72), devY = h.I32(76), mmX = h.I32(80), mmY = h.I32(84);
    if (!(devX > 0 && devY > 0 && mmX > 0 && mmY > 0)) devX = devY = 96, mmX = mmY = 25.4;
    const double pxX = devX / mmX, pxY = devY / mmY;
    double fl = h.I32(24) * pxX / 100, ft = h.I32(28) * pxY / 100;
    double fw = (double(h.I32(32)) - h.I32(24)) * pxX / 100, fh = (double(h.I32(36)) - h.I32(28)) * pxY / 100;
    if (!(std::fabs(fw) >= 1e-9 && std::fabs(fh) >= 1e-9)) {
      // No frame: the bounds (device pixels, inclusive) instead.
      fl = h.I32(8), ft = h.I32(12);
      fw = double(h.I32(16)) - h.I32(8) + 1, fh = double(h.I32(20)) - h.I32(12) + 1;
    }
    metafile::TXForm frame;
    frame.M11 = Rect.Width() / fw;
    frame.M22 = Rect.Height() / fh;
    frame.Dx = Rect.Left - fl * frame.M11;
    frame.Dy = Rect.Top - ft * frame.M22;
    if (!frame.Finite()) return false;
    metafile::TPlayer p(DC, Rect, frame, h.U16(56));
    p.SetReferenceDevice(pxX, pxY);
    metafile::PlayEnhancedRecords(p, FData.data(), FData.size());
  } else {
    metafile::TPlayer p(DC, Rect, metafile::TXForm{}, h.U16(10));
    p.SetWindowToFrame(Rect);
    p.SetWindowOrg(FLogicalBox.Left, FLogicalBox.Top);
    p.SetWindowExt(FLogicalBox.Width() ? FLogicalBox.Width() : 1, FLogicalBox.Height() ? FLogicalBox.Height() : 1);
    metafile::PlayWindowsRecords(p, FData.data(), FData.size());
  }
  return true;
}

}  // namespace platform
