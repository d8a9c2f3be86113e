// The IEV stream of TVoradIrVect: "IEV", a version character, the block length, the
// measurement scale, the shared bitmaps as embedded images, then a deflated block of object
// records. The writer writes version 'R'; the reader takes '1' to 'R', filling in what older
// versions lack. Lengths are trusted no further than the data that backs them: a length is
// read in pieces as its bytes arrive, so a damaged block ends in an error, not in a huge
// allocation.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/services/ie_display_services.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/core/streams/ie_zlib_streams.h"
#include "imaging/display/vector/ie_vect_user_objects.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/io/ie_io.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/scopes.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

namespace {

constexpr char WrittenVersion = 'R';
// Nested records deeper than this are taken as a damaged block.
constexpr int32_t MaxNesting = 16;

class EVectorStream : public platform::Exception {
public:
  using platform::Exception::Exception;
};

// The fewest bytes an object record takes (version '1', no name): box, kind, name length, tag,
// pen and brush.
constexpr int64_t SmallestRecord = 40;
// Deflate gives at most about 1032 bytes for each byte it takes in.
constexpr int64_t MostInflation = 1032;

// What one stream may make, in bytes: the memory budget of loads (none with the budget off, or
// for a block of the control's own state). The stream's images count in their own bytes (a
// 1-bit picture a 24th of a 24-bit one), every object by its record, and every inflated byte of
// the object block once more for the texts, points and formats it becomes: 466 KB of records
// made 4,000,000 objects (2.5 GB) before.
class TStreamBudget {
public:
  explicit TStreamBudget(bool Own) {
    const int64_t budget = IEGetLoadBudget();
    FLimited = budget > 0 && !Own;
    FLeft = FLimited ? budget : INT64_MAX;
  }
  void Take(int64_t Bytes) {
    if (!FLimited || Bytes <= 0) return;
    if (Bytes > FLeft) throw EVectorStream("vector objects: more than the memory budget allows");
    FLeft -= Bytes;
  }

private:
  bool FLimited = false;
  int64_t FLeft = INT64_MAX;
};

// Reads ahead of the object records' per-field reads, so the inflater runs once per block of
// 64 KiB rather than once per field. Its size is unknown, as its source's is. What it hands
// out is taken from the stream's budget.
class TReadAhead : public platform::TStream, public IEUnknownLengthStream {
public:
  TReadAhead(platform::TStream& Source, TStreamBudget& Budget)
      : FSource(Source), FBudget(Budget), FBuffer(size_t(1) << 16) {}

  int64_t Read(void* Buffer, int64_t Count) override {
    auto* out = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
      if (FAt == FEnd) {
        // Long reads (a big text) go straight to the source.
        if (Count - done >= int64_t(FBuffer.size())) {
          const int64_t got = FSource.Read(out + done, Count - done);
          if (got <= 0) break;
          done += got;
          continue;
        }
        FAt = 0;
        FEnd = size_t(std::max<int64_t>(FSource.Read(FBuffer.data(), int64_t(FBuffer.size())), 0));
        if (FEnd == 0) break;
      }
      const size_t n = std::min(size_t(Count - done), FEnd - FAt);
      std::memcpy(out + done, FBuffer.data() + FAt, n);
      FAt += n;
      done += int64_t(n);
    }
    FPosition += done;
    FBudget.Take(done);
    return done;
  }
  int64_t Write(const void*, int64_t) override { throw EVectorStream("vector objects: read-only stream"); }
  TStreamBudget& Budget() { return FBudget; }
  // Only where it is: the records never seek.
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override {
    if (Offset != 0 || Origin != platform::soCurrent) throw EVectorStream("vector objects: stream cannot seek");
    return FPosition;
  }

private:
  platform::TStream& FSource;
  TStreamBudget& FBudget;
  std::vector<uint8_t> FBuffer;
  size_t FAt = 0, FEnd = 0;
  int64_t FPosition = 0;
};

// How many box sizes a text curve's point may lie from the box.
constexpr double MaxCurveSpan = 16;

// A box far beyond any image only overflows the drawing's geometry (corner plus offset, times
// the zoom): 16,777,216 pixels is further than any image reaches.
constexpr int32_t FarFromAnyImage = 1 << 24;
bool Beyond(int32_t V) { return V < -FarFromAnyImage || V > FarFromAnyImage; }
// Curve points are fractions of the box: one far outside it (or no number) would put the text
// beyond every coordinate.
bool CurvePointOutside(const TIEDoublePoint& P) {
  return !(std::abs(P.X) <= MaxCurveSpan && std::abs(P.Y) <= MaxCurveSpan);
}

[[noreturn]] void Damaged(const char* What) { throw EVectorStream(std::string("vector objects: ") + What); }

uint32_t BE32(const uint8_t* P) { return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]; }

// What a picture takes once read from the image stream at S's position (BMP in the oldest
// versions, PNG after), from its header alone, before anything is decoded: its rows at the
// fewest bits a pixel its reader gives such a picture (1 for 1-bit grey without transparency,
// 24 else) and an alpha channel when the header declares transparency. 0 when the header tells
// nothing (its reader then refuses it). The position is kept.
int64_t DeclaredImageBytes(platform::TStream& S, bool Bmp) {
  const int64_t at = S.Position();
  int64_t w = 0, h = 0;
  int32_t bits = 24;
  bool alpha = false;
  try {
    if (Bmp) {
      uint8_t b[30];
      if (S.Read(b, 30) == 30 && b[0] == 'B' && b[1] == 'M') {
        if (platform::GetLE32(b + 14) == 12) {
          w = platform::GetLE16(b + 18);
          h = platform::GetLE16(b + 20);
          bits = platform::GetLE16(b + 24);
        } else {
          w = int32_t(platform::GetLE32(b + 18));
          h = std::abs(int64_t(int32_t(platform::GetLE32(b + 22))));
          bits = platform::GetLE16(b + 28);
        }
        alpha = bits == 32;
        bits = bits == 1 ? 1 : 24;
      }
    } else {
      uint8_t b[33];
      if (S.Read(b, 33) == 33 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(b + 12, "IHDR", 4) == 0) {
        w = BE32(b + 16);
        h = BE32(b + 20);
        const uint8_t depth = b[24], colour = b[25];
        alpha = (colour & 4) != 0;
        // Transparency stands in a chunk of its own before the image data.
        // (A chunk that runs past the data ends the walk at the next read.)
        bool trns = false;
        for (uint8_t c[8]; !trns && S.Read(c, 8) == 8;) {
          if (std::memcmp(c + 4, "IDAT", 4) == 0 || std::memcmp(c + 4, "IEND", 4) == 0) break;
          trns = std::memcmp(c + 4, "tRNS", 4) == 0;
          S.Seek(int64_t(BE32(c)) + 4, platform::soCurrent);
        }
        alpha = alpha || trns;
        bits = depth == 1 && colour == 0 && !trns ? 1 : 24;
      }
    }
  } catch (const std::exception&) {
    w = h = 0;
  }
  S.SetPosition(at);
  if (w <= 0 || h <= 0) return 0;
  const int64_t rows = IEPictureBytes(w, h, bits), mask = alpha ? IEPictureBytes(w, h, 8) : 0;
  return rows > INT64_MAX - mask ? INT64_MAX : rows + mask;
}

// What a picture read takes: its rows and its alpha channel's.
int64_t PictureBytes(TIEBitmap& B) {
  int64_t bytes = IEPictureBytes(B.Width(), B.Height(), B.BitCount());
  if (B.HasAlphaChannel()) bytes += IEPictureBytes(B.Width(), B.Height(), 8);
  return bytes;
}

// The deflated object records, up to the block's end that its length field gives: the
// inflater takes its source in large pieces, and what it took of a pipe past the block would be
// lost to the next reader. Reads stop there; positions are the source's.
class TBlockWindow : public platform::TStream {
public:
  TBlockWindow(platform::TStream& Source, int64_t End) : FSource(Source), FEnd(End) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t left = FEnd - FSource.Position();
    return left > 0 ? FSource.Read(Buffer, std::min(Count, left)) : 0;
  }
  int64_t Write(const void*, int64_t) override { throw EVectorStream("vector objects: read-only stream"); }
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override {
    return Origin == platform::soEnd ? FSource.Seek(FEnd + Offset, platform::soBeginning) : FSource.Seek(Offset, Origin);
  }
  int64_t Size() override { return FEnd; }

private:
  platform::TStream& FSource;
  int64_t FEnd;
};

bool HasKnownSize(platform::TStream& S) { return dynamic_cast<IEUnknownLengthStream*>(&S) == nullptr; }

int32_t ReadI32(platform::TStream& S) { return int32_t(platform::ReadLE32(S)); }
void WriteI32(platform::TStream& S, int32_t V) { platform::WriteLE32(S, uint32_t(V)); }

// A count of items of ItemSize bytes each: negative counts, and counts beyond what a stream of
// known size still holds, are damage.
int32_t ReadCount(platform::TStream& S, int64_t ItemSize) {
  const int32_t n = ReadI32(S);
  if (n < 0) Damaged("negative count");
  // Asked of the stream as far as the items reach: a stream that cannot seek has no size.
  if (HasKnownSize(S) && IEStreamLeft(S, int64_t(n) * ItemSize) < int64_t(n) * ItemSize) Damaged("count beyond the data");
  return n;
}

// Count bytes, taken in pieces so that only bytes that arrived are held.
void ReadBytes(platform::TStream& S, std::string& Out, int64_t Count) {
  Out.clear();
  constexpr int64_t Piece = 1 << 16;
  while (int64_t(Out.size()) < Count) {
    const int64_t n = std::min(Piece, Count - int64_t(Out.size()));
    const size_t at = Out.size();
    Out.resize(at + size_t(n));
    S.ReadBuffer(Out.data() + at, n);
  }
}

std::string ReadText(platform::TStream& S) {
  std::string t;
  ReadBytes(S, t, ReadCount(S, 1));
  return t;
}

void WriteText(platform::TStream& S, const std::optional<std::string>& T) {
  WriteI32(S, T ? int32_t(T->size()) : 0);
  if (T && !T->empty()) S.WriteBuffer(T->data(), int64_t(T->size()));
}

std::optional<platform::TLogFont> ReadFont(platform::TStream& S) {
  if (platform::ReadByte(S) != 1) return std::nullopt;
  uint8_t b[platform::TLogFont::RecordSize];
  S.ReadBuffer(b, sizeof b);
  platform::TLogFont f;
  f.ReadFrom(b);
  f.lfFaceName[31] = 0;
  return f;
}

void WriteFont(platform::TStream& S, const std::optional<platform::TLogFont>& F) {
  platform::WriteByte(S, F ? 1 : 0);
  if (!F) return;
  uint8_t b[platform::TLogFont::RecordSize];
  F->WriteTo(b);
  S.WriteBuffer(b, sizeof b);
}

// The alpha channel of the versions '7' to '<': rows from the last up, deflated.
void ReadAlphaBlock(platform::TStream& S, TIEBitmap& B) {
  std::string packed;
  ReadBytes(S, packed, ReadCount(S, 1));
  TIEBitmap* a = B.GetAlphaChannel();
  const int64_t rowLen = a->RowLen();
  const int64_t need = rowLen * a->Height();
  std::vector<uint8_t> rows;
  ZDecompressBuffer(packed.data(), int64_t(packed.size()), rows, need, need);
  if (int64_t(rows.size()) < need) Damaged("short alpha channel");
  for (int32_t y = a->Height() - 1, k = 0; y >= 0; --y, ++k)
    std::memcpy(a->ScanLine(y), rows.data() + int64_t(k) * rowLen, size_t(rowLen));
  a->Full = false;
}

}  // namespace

// --- writing ---------------------------------------------------------------------------------

// What the reader refuses as placed beyond any image is not written: such an object is held
// (appended or moved there by code), but a block holding it could not be read back.
bool TVoradIrVect::ObjectsStorable() {
  for (int32_t h : FObjectList) {
    const TIEVObjectRec* r = GetObjRecord(h);
    if (!r) continue;
    for (int32_t v : {r->X1, r->Y1, r->X2, r->Y2})
      if (Beyond(v)) return false;
    const TIEVObjKind k = r->Kind;
    if (k == ievkTEXT || k == ievkLABELLEDLINE || k == ievkUSER)
      for (const TIEDoublePoint& p : r->CurvePoints)
        if (CurvePointOutside(p)) return false;
    if (k == ievkPOLYLINE) {
      for (const platform::TPoint& p : r->PolyPoints)
        if (Beyond(p.X) || Beyond(p.Y)) return false;
      for (int32_t v : {r->PolyBaseX1, r->PolyBaseY1, r->PolyBaseX2, r->PolyBaseY2})
        if (Beyond(v)) return false;
    }
    if (k == ievkANGLE)
      for (const platform::TPoint& p : r->AnglePoints)
        if (Beyond(p.X) || Beyond(p.Y)) return false;
  }
  return true;
}

bool TVoradIrVect::SaveToStreamIEV(platform::TStream& Stream) {
  if (!ObjectsStorable()) return false;
  CompactSharedBitmaps();
  // The block is made in memory first: an image writer that gives up or raises leaves nothing
  // of it in the caller's stream. Its length field counts from its own start, wherever it goes.
  platform::TMemoryStream block;
  block.WriteBuffer("IEV", 3);
  platform::WriteByte(block, uint8_t(WrittenVersion));
  WriteI32(block, 0);  // block length, patched below
  platform::WriteLEDouble(block, MeasureScale);
  WriteI32(block, int32_t(FSharedBitmaps.size()));
  for (size_t i = 0; i < FSharedBitmaps.size(); ++i) {
    TIEVSharedBitmap& e = FSharedBitmaps[i];
    // An image without pixels is no picture (no image format holds one): its objects are
    // written as objects without a picture.
    const bool picture = e.Bitmap && !e.Bitmap->IsEmpty() && e.Bitmap->Width() > 0 && e.Bitmap->Height() > 0;
    const int32_t stored = picture ? e.UseCount - (int32_t(i) == NewObjectTemplate.BitmapIndex ? 1 : 0) : 0;
    WriteI32(block, stored);
    if (stored <= 0) continue;
    std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(e.Bitmap.get()));
    io->SaveToStreamPNG(block);
    if (io->Aborting) return false;
  }
  {
    TZCompressionStream z(block, zcDefault);
    WriteI32(z, int32_t(FObjectList.size()));
    WriteObjectRecords(z, IEV_ALL_OBJECTS);
    z.Finish();
  }
  if (block.Size() > INT32_MAX) return false;
  block.SetPosition(4);
  WriteI32(block, int32_t(block.Size()));
  Stream.WriteBuffer(block.Memory(), block.Size());
  return true;
}

void TVoradIrVect::WriteObjectRecords(platform::TStream& S, int32_t hobj) {
  std::vector<int32_t> handles;
  if (hobj >= 0 && hobj < RecordCount())
    handles.push_back(hobj);
  else if (hobj == IEV_ALL_OBJECTS || hobj == IEV_NONE)
    handles = FObjectList;
  // A user object's own saving code may remove every object: those not written yet are then
  // written as records of no object, so that the count the stream gave still holds.
  TIEVObjectRec none;
  none.Kind = ievkNONE;
  std::vector<TObjectHold> held;
  held.reserve(handles.size());
  for (int32_t h : handles) held.emplace_back(*this, h);
  for (const TObjectHold& o : held) {
    const TIEVObjectRec* r = o.Record();
    WriteObjectRecord(S, o.Handle(), r ? *r : none);
  }
}

void TVoradIrVect::WriteObjectRecord(platform::TStream& S, int32_t h, const TIEVObjectRec& r) {
  const TIEVObjKind k = r.Kind;
  WriteI32(S, h);
  for (int32_t v : {r.X1, r.Y1, r.X2, r.Y2}) WriteI32(S, v);
  platform::WriteByte(S, k);
  platform::WriteByte(S, r.KeepAspectRatio);
  platform::WriteByte(S, r.Operation);
  platform::WriteByte(S, r.SoftShadow.Enabled);
  platform::WriteLEDouble(S, r.SoftShadow.Radius);
  WriteI32(S, r.SoftShadow.ShadowOffsetX);
  WriteI32(S, r.SoftShadow.ShadowOffsetY);
  WriteI32(S, r.SoftShadow.Intensity);
  const TRGB& c = r.SoftShadow.ShadowColor;
  for (uint8_t v : {c.b, c.g, c.r}) platform::WriteByte(S, v);
  WriteText(S, r.Name);
  WriteI32(S, r.Tag);
  WriteI32(S, int32_t(r.PenColor));
  platform::WriteByte(S, uint8_t(r.PenStyle));
  WriteI32(S, r.PenWidth);
  WriteI32(S, int32_t(r.BrushColor));
  platform::WriteByte(S, uint8_t(r.BrushStyle));
  platform::WriteByte(S, r.Flags);
  WriteI32(S, r.Transparency);
  platform::WriteByte(S, r.Highlight);
  platform::WriteByte(S, r.FontQuality);
  const int32_t userSize = r.UserBlockSize > 0 && r.UserBlock ? r.UserBlockSize : 0;
  WriteI32(S, userSize);
  if (userSize > 0) S.WriteBuffer(r.UserBlock, userSize);
  // A record turned into kind 0 after it was appended: readers expect a nesting record.
  if (k == ievkNONE) WriteI32(S, 0);
  if (k == ievkLABELLEDLINE) {
    WriteI32(S, int32_t(r.LabelBrushColor));
    platform::WriteByte(S, r.LabelBrushStyle);
    platform::WriteByte(S, r.LabelPosition);
    platform::WriteByte(S, r.LabelShape);
  }
  if (k == ievkLINE || k == ievkLABELLEDLINE) {
    platform::WriteByte(S, r.BeginShape);
    platform::WriteByte(S, r.EndShape);
    WriteI32(S, r.ShapeWidth);
    WriteI32(S, r.ShapeHeight);
  }
  if (k == ievkARC) {
    platform::WriteLEDouble(S, r.BeginAngle);
    platform::WriteLEDouble(S, r.EndAngle);
  }
  if (k == ievkBITMAP) {
    WriteI32(S, r.BitmapIndex);
    platform::WriteByte(S, r.BitmapBorder);
    WriteText(S, r.Text);
  }
  if (k == ievkTEXT || k == ievkLABELLEDLINE || k == ievkUSER) {
    platform::WriteByte(S, r.TextAlign);
    platform::WriteByte(S, r.AutoSize);
    WriteText(S, r.Text);
    WriteFont(S, r.Font);
    WriteI32(S, int32_t(r.CurvePoints.size()));
    if (!r.CurvePoints.empty()) {
      for (const TIEDoublePoint& p : r.CurvePoints) {
        platform::WriteLEDouble(S, p.X);
        platform::WriteLEDouble(S, p.Y);
      }
      WriteI32(S, r.CharAngle);
    }
  }
  if (k == ievkMEMO) {
    WriteText(S, r.Text);
    WriteFont(S, r.Font);
    platform::WriteByte(S, r.MemoCharIndex ? 1 : 0);
    if (r.MemoCharIndex) {
      // Four bytes for each character of the text, whatever the array holds.
      const size_t len = r.Text ? r.Text->size() : 0;
      for (size_t i = 0; i < len; ++i) platform::WriteLE32(S, i < r.MemoCharIndex->size() ? (*r.MemoCharIndex)[i] : 0);
    }
    WriteI32(S, int32_t(r.MemoFormats.size()));
    for (const TIEMemoCharFormat& f : r.MemoFormats) S.WriteBuffer(f.Bytes, TIEMemoCharFormat::RecordSize);
    platform::WriteByte(S, r.MemoFixed);
    platform::WriteByte(S, r.AutoSize);
    WriteI32(S, r.MemoLineSpacing);
    WriteI32(S, int32_t(r.MemoBorderColor));
    platform::WriteByte(S, r.MemoBorderStyle);
    platform::WriteByte(S, r.TextAlign);
    WriteI32(S, r.MemoLineHeight);
    platform::WriteByte(S, r.MemoHasBitmap);
    if (r.MemoHasBitmap) {
      WriteI32(S, r.BitmapIndex);
      platform::WriteByte(S, r.BitmapBorder);
    }
    for (double m : {r.MemoMarginLeft, r.MemoMarginTop, r.MemoMarginRight, r.MemoMarginBottom})
      platform::WriteLEDouble(S, m);
    platform::WriteByte(S, r.MemoTextBackStyle);
  }
  platform::WriteByte(S, r.Editable);
  if (k == ievkRULER) {
    platform::WriteByte(S, r.RulerUnit);
    platform::WriteByte(S, r.RulerType);
    WriteFont(S, r.Font);
  }
  if (k == ievkPOLYLINE) {
    WriteI32(S, int32_t(r.PolyPoints.size()));
    for (const platform::TPoint& p : r.PolyPoints) {
      WriteI32(S, p.X);
      WriteI32(S, p.Y);
    }
    for (int32_t v : {r.PolyBaseX1, r.PolyBaseY1, r.PolyBaseX2, r.PolyBaseY2}) WriteI32(S, v);
    platform::WriteByte(S, r.PolyClosed);
  }
  if (k == ievkANGLE) {
    for (const platform::TPoint& p : r.AnglePoints) {
      WriteI32(S, p.X);
      WriteI32(S, p.Y);
    }
    WriteFont(S, r.Font);
  }
  if (k == ievkUSER) {
    platform::WriteByte(S, r.UserObject ? 1 : 0);
    if (r.UserObject) {
      IEStreamWriteAnsiString(S, IEVUserObjectClassName(IEVUserObjectClassKey(*r.UserObject)));
      TUserObjectCall call(*this);
      r.UserObject->SaveToStream(S);
    }
  }
}

// --- reading ---------------------------------------------------------------------------------

namespace {

// The template's font record with another height and face, for rulers and angles stored
// without one.
platform::TLogFont FallbackFont(const TIEVObjectRec& Template, int32_t Height) {
  platform::TLogFont f = Template.Font.value_or(platform::TLogFont());
  f.lfHeight = Height;
  f.SetFaceName("Arial");
  return f;
}

}  // namespace

int32_t TVoradIrVect::ReadObjectRecord(platform::TStream& S, char Version, bool KeepBitmapIndexes) {
  return ReadObjectRecordAt(S, Version, KeepBitmapIndexes, 0);
}

int32_t TVoradIrVect::ReadObjectRecordAt(platform::TStream& S, char V, bool KeepBitmapIndexes, int32_t Depth) {
  if (Depth > MaxNesting) Damaged("records nested too deep");
  // Each record of a loaded stream is taken from the stream's budget at the size it takes in
  // the table (its owned parts are taken as their bytes are read).
  if (auto* ahead = dynamic_cast<TReadAhead*>(&S)) ahead->Budget().Take(int64_t(sizeof(TIEVObjectRec) + sizeof(int32_t)));
  TIEVObjectRec r = CopyTemplateScalars();
  if (V >= '<') ReadI32(S);  // the handle it had: objects are numbered anew
  r.X1 = ReadI32(S);
  r.Y1 = ReadI32(S);
  r.X2 = ReadI32(S);
  r.Y2 = ReadI32(S);
  for (int32_t v : {r.X1, r.Y1, r.X2, r.Y2})
    if (Beyond(v)) Damaged("object placed beyond any image");
  r.Kind = TIEVObjKind(platform::ReadByte(S));
  const TIEVObjKind k = r.Kind;
  if (V >= 'M') r.KeepAspectRatio = platform::ReadByte(S);
  if (V >= 'R') r.Operation = platform::ReadByte(S);
  if (V >= '=') {
    r.SoftShadow.Enabled = platform::ReadByte(S);
    r.SoftShadow.Radius = platform::ReadLEDouble(S);
    r.SoftShadow.ShadowOffsetX = ReadI32(S);
    r.SoftShadow.ShadowOffsetY = ReadI32(S);
  } else {
    r.SoftShadow.ShadowOffsetX = r.SoftShadow.ShadowOffsetY = 2;
  }
  if (V >= 'O') {
    r.SoftShadow.Intensity = ReadI32(S);
    r.SoftShadow.ShadowColor.b = platform::ReadByte(S);
    r.SoftShadow.ShadowColor.g = platform::ReadByte(S);
    r.SoftShadow.ShadowColor.r = platform::ReadByte(S);
  }
  r.Name = ReadText(S);
  r.Tag = ReadI32(S);
  r.PenColor = TColor(ReadI32(S));
  r.PenStyle = platform::TPenStyle(std::min<uint8_t>(platform::ReadByte(S), uint8_t(platform::TPenStyle::psInsideFrame)));
  r.PenWidth = ReadI32(S);
  r.BrushColor = TColor(ReadI32(S));
  r.BrushStyle =
      platform::TBrushStyle(std::min<uint8_t>(platform::ReadByte(S), uint8_t(platform::TBrushStyle::bsDiagCross)));
  r.Flags = platform::ReadByte(S);
  r.Transparency = V >= '=' ? ReadI32(S) : 255;
  if (V >= '@') r.Highlight = platform::ReadByte(S);
  if (V >= 'Q') r.FontQuality = platform::ReadByte(S);
  std::string userBlock;
  if (V >= 'I') {
    const int32_t size = ReadI32(S);
    if (size > 0) ReadBytes(S, userBlock, size);
  }
  int32_t nested = 0;
  if (k == ievkNONE) nested = ReadCount(S, 1);
  if (k == ievkLABELLEDLINE) {
    r.LabelBrushColor = TColor(ReadI32(S));
    r.LabelBrushStyle = platform::ReadByte(S);
    r.LabelPosition = platform::ReadByte(S);
    if (V >= 'P') r.LabelShape = platform::ReadByte(S);
  }
  if (k == ievkLINE || k == ievkLABELLEDLINE) {
    r.BeginShape = platform::ReadByte(S);
    r.EndShape = platform::ReadByte(S);
    r.ShapeWidth = ReadI32(S);
    r.ShapeHeight = ReadI32(S);
  }
  if (k == ievkARC) {
    r.BeginAngle = platform::ReadLEDouble(S);
    r.EndAngle = platform::ReadLEDouble(S);
  }
  if (k == ievkBITMAP) {
    r.BitmapIndex = ReadI32(S);
    if (V >= 'B') r.BitmapBorder = platform::ReadByte(S);
    if (V >= 'F') r.Text = ReadText(S);
  }
  if (k == ievkTEXT || k == ievkLABELLEDLINE || k == ievkUSER) {
    if (V >= '4') r.TextAlign = platform::ReadByte(S);
    if (V >= '9') r.AutoSize = platform::ReadByte(S);
    r.Text = ReadText(S);
    r.Font = ReadFont(S);
    if (V >= '?') {
      const int32_t count = ReadCount(S, 16);
      // Grown as entries arrive, for the same reason as ReadBytes.
      for (int32_t i = 0; i < count; ++i) {
        TIEDoublePoint p;
        p.X = platform::ReadLEDouble(S);
        p.Y = platform::ReadLEDouble(S);
        if (CurvePointOutside(p)) Damaged("curve point beyond its box");
        r.CurvePoints.push_back(p);
      }
      if (count > 0) r.CharAngle = ReadI32(S);
    }
  }
  if (k == ievkMEMO) {
    r.Text = ReadText(S);
    r.Font = ReadFont(S);
    const bool hasIndex = V >= 'C' ? platform::ReadByte(S) == 1 : true;
    if (hasIndex) {
      std::vector<uint32_t> index;
      for (size_t i = 0; i < r.Text->size(); ++i) index.push_back(platform::ReadLE32(S));
      r.MemoCharIndex = std::move(index);
    }
    const int32_t formats = ReadCount(S, TIEMemoCharFormat::RecordSize);
    for (int32_t i = 0; i < formats; ++i) {
      TIEMemoCharFormat f;
      S.ReadBuffer(f.Bytes, TIEMemoCharFormat::RecordSize);
      r.MemoFormats.push_back(f);
    }
    // An index that names no format takes the first; without formats there is nothing to name.
    if (r.MemoCharIndex) {
      if (r.MemoFormats.empty())
        r.MemoCharIndex.reset();
      else
        for (uint32_t& i : *r.MemoCharIndex)
          if (i >= r.MemoFormats.size()) i = 0;
    }
    r.MemoFixed = platform::ReadByte(S);
    r.AutoSize = platform::ReadByte(S);
    r.MemoLineSpacing = ReadI32(S);
    r.MemoBorderColor = TColor(ReadI32(S));
    r.MemoBorderStyle = platform::ReadByte(S);
    r.TextAlign = platform::ReadByte(S);
    r.MemoLineHeight = ReadI32(S);
    if (V >= 'I') {
      r.MemoHasBitmap = platform::ReadByte(S);
      if (r.MemoHasBitmap) {
        r.BitmapIndex = ReadI32(S);
        r.BitmapBorder = platform::ReadByte(S);
      }
    }
    if (V >= 'H') {
      r.MemoMarginLeft = platform::ReadLEDouble(S);
      r.MemoMarginTop = platform::ReadLEDouble(S);
      r.MemoMarginRight = platform::ReadLEDouble(S);
      r.MemoMarginBottom = platform::ReadLEDouble(S);
    }
    if (V >= 'L') r.MemoTextBackStyle = platform::ReadByte(S);
  }
  r.Editable = V >= 'J' ? platform::ReadByte(S) : 1;
  if (k == ievkRULER) {
    if (V >= '5') {
      r.RulerUnit = TIEUnits(std::min<uint8_t>(platform::ReadByte(S), ieuMILES));
      r.RulerType = platform::ReadByte(S);
    }
    if (V >= 'A') r.Font = ReadFont(S);
    if (!r.Font) r.Font = FallbackFont(NewObjectTemplate, 12);
  }
  if (k == ievkPOLYLINE && V >= '8') {
    const int32_t count = ReadCount(S, 8);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t x = ReadI32(S), y = ReadI32(S);
      if (Beyond(x) || Beyond(y)) Damaged("polyline point beyond any image");
      r.PolyPoints.push_back({x, y});
    }
    r.PolyBaseX1 = ReadI32(S);
    r.PolyBaseY1 = ReadI32(S);
    r.PolyBaseX2 = ReadI32(S);
    r.PolyBaseY2 = ReadI32(S);
    for (int32_t v : {r.PolyBaseX1, r.PolyBaseY1, r.PolyBaseX2, r.PolyBaseY2})
      if (Beyond(v)) Damaged("polyline base beyond any image");
    if (V >= ';') r.PolyClosed = platform::ReadByte(S);
  }
  if (k == ievkANGLE) {
    if (V >= ':')
      for (platform::TPoint& p : r.AnglePoints) {
        p.X = ReadI32(S);
        p.Y = ReadI32(S);
        if (Beyond(p.X) || Beyond(p.Y)) Damaged("angle point beyond any image");
      }
    if (V >= 'K') r.Font = ReadFont(S);
    if (!r.Font) r.Font = FallbackFont(NewObjectTemplate, 10);
  }
  if (k == ievkUSER && V >= 'N' && platform::ReadByte(S) == 1) {
    r.UserObject = IEVCreateUserObject(ReadText(S));
    // Its data has no length: without the class the rest of the block cannot be found.
    if (!r.UserObject) Damaged("user object of an unknown class");
    r.UserObject->SetOwner(this);
    r.UserObject->Created();
    r.UserObject->LoadFromStream(S);
  }

  if (k == ievkNONE) {
    for (int32_t i = 0; i < nested; ++i) ReadObjectRecordAt(S, V, true, Depth + 1);
    return IEV_NONE;
  }
  if (!KeepBitmapIndexes) r.BitmapIndex = -1;
  // Appending clones the user object and tells the clone its handle: that code may remove
  // every object, and then the new record is not there to take the user block.
  const uint64_t removals = FObjectTableRemovals;
  const int32_t h = AppendObject(r);
  TIEVObjectRec* n = removals == FObjectTableRemovals && h >= 0 ? GetObjRecord(h) : nullptr;
  if (n && !userBlock.empty()) {
    void* block = std::malloc(userBlock.size());
    std::memcpy(block, userBlock.data(), userBlock.size());
    n->UserBlock = block;
    n->UserBlockSize = int32_t(userBlock.size());
  }
  return h;
}

// A record holding the template's plain values (what older streams do not store), none of its
// owned parts, and the reader's starting values.
TIEVObjectRec TVoradIrVect::CopyTemplateScalars() const {
  TIEVObjectRec r;
  static_cast<TIEVObjectFields&>(r) = NewObjectTemplate;
  r.BitmapIndex = -1;
  r.Text.reset();
  r.Font.reset();
  r.Name.reset();
  r.MemoCharIndex.reset();
  r.MemoFormats.clear();
  r.CurvePoints.clear();
  r.PolyPoints.clear();
  r.DrawPoints.clear();
  r.SoftShadow = TIEVSoftShadow();
  r.MemoFixed = 1;
  r.BitmapBorder = 0;
  r.Highlight = 0;
  r.MemoHasBitmap = 0;
  r.KeepAspectRatio = 0;
  r.Operation = 0;
  r.FontQuality = 0;
  return r;
}

char TVoradIrVect::ReadIEVHeader(platform::TStream& Stream) {
  uint8_t head[4];
  if (Stream.Read(head, 4) != 4 || std::memcmp(head, "IEV", 3) != 0 || head[3] < '1' || head[3] > 'R') return 0;
  return char(head[3]);
}

bool TVoradIrVect::ReadObjectsBlock(platform::TStream& Stream, char Version, bool Own, TObjectTables& Held) {
  const int64_t start = Stream.Position() - 4;
  const char version = Version;
  // The block is read into empty tables; what the control held waits aside until the block
  // has been read whole.
  Held = TakeObjectTables();
  // Records name the entries read: they share them while the block is read, whatever a user
  // object's code does meanwhile.
  platform::TRollback<bool> share(ShareBitmaps, true);
  // The control's own state is read in a lifted scope of the load budget, its images by
  // components told so; a load a user object's code begins meanwhile is held as always.
  std::optional<TIELoadBudgetScope> lift;
  if (Own) lift.emplace(true);
  bool ok = true;
  try {
    const int32_t blockLength = ReadI32(Stream);
    MeasureScale = version == '1' ? double(ReadI32(Stream)) : platform::ReadLEDouble(Stream);
    ComputeMeasureFactors(FMUnit, MeasureFactorX, MeasureFactorY);
    TStreamBudget budget(Own);
    const int32_t entries = ReadCount(Stream, 4);
    budget.Take(int64_t(entries) * int64_t(sizeof(TIEVSharedBitmap)));
    FSharedBitmaps.resize(size_t(entries));
    for (TIEVSharedBitmap& e : FSharedBitmaps) {
      if (ReadI32(Stream) <= 0) continue;
      // Weighed before it is decoded, at what its header declares; then at what it became.
      const int64_t declared = DeclaredImageBytes(Stream, version <= '2');
      budget.Take(declared);
      auto b = std::make_unique<TIEBitmap>();
      std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(b.get()));
      io->ReadsOwnData = Own;
      if (version <= '2')
        io->LoadFromStreamBMP(Stream);
      else
        io->LoadFromStreamPNG(Stream);
      if (io->Aborting || b->Width() < 1 || b->Height() < 1) Damaged("unreadable image");
      budget.Take(PictureBytes(*b) - declared);
      if (version >= '7' && version <= '<') {
        if (!b->HasAlphaChannel()) budget.Take(IEPictureBytes(b->Width(), b->Height(), 8));
        ReadAlphaBlock(Stream, *b);
      }
      e.Bitmap = std::move(b);
    }
    // The block's length field tells where it ends, when it reaches past the images (a writer
    // that left it 0 says nothing): the records are read no further, and the stream is left
    // there. Without it the records run to where their deflated data ends.
    const int64_t at = Stream.Position();
    const int64_t end = int64_t(blockLength) > at - start ? start + blockLength : -1;
    {
      std::optional<TBlockWindow> window;
      if (end >= 0) window.emplace(Stream, end);
      platform::TStream& packed = window ? static_cast<platform::TStream&>(*window) : Stream;
      // No more records than the deflated bytes can give: a count of millions in a few bytes
      // is damage, found before any record is read. (A stream that cannot seek tells how many
      // bytes are left only as far as asked; without the block's end the count is not bounded.)
      const int64_t deflated = end >= 0 ? IEStreamLeft(Stream, end - at) : IEStreamEndKnown(Stream) ? IEStreamLeft(Stream, INT64_MAX) : -1;
      TZDecompressionStream inflater(packed);
      TReadAhead z(inflater, budget);
      const int32_t count = ReadI32(z);
      if (count < 0) Damaged("negative object count");
      if (deflated >= 0 && count > deflated * MostInflation / SmallestRecord + 1) Damaged("object count beyond the data");
      for (int32_t i = 0; i < count; ++i) ReadObjectRecordAt(z, version, true, 0);
    }
    // The inflater may have read ahead within the block.
    if (end >= 0 && IEStreamLeft(Stream, end - Stream.Position()) == end - Stream.Position()) Stream.SetPosition(end);
  } catch (const std::exception&) {
    ok = false;
  } catch (...) {
    PutObjectTables(Held);
    throw;
  }
  if (!ok) PutObjectTables(Held);
  return ok;
}

void TVoradIrVect::KeepObjectsBlock(TObjectTables& Held) {
  // The template keeps its image, now among the block's.
  if (TIEBitmap* t = Held.TemplateBitmap >= 0 && Held.TemplateBitmap < int32_t(Held.Shared.size())
                         ? Held.Shared[size_t(Held.TemplateBitmap)].Bitmap.get()
                         : nullptr) {
    ReleaseSharedBitmap(NewObjectTemplate.BitmapIndex);
    NewObjectTemplate.BitmapIndex = -1;
    SetObjBitmap(IEV_TEMPLATE, t);
  }
  FreeObjectTables(Held);
}

bool TVoradIrVect::LoadFromStreamIEV(platform::TStream& Stream) { return ReadObjectsFile(Stream, false); }

bool TVoradIrVect::LoadObjectsFile(platform::TStream& Stream) { return ReadObjectsFile(Stream, true); }

bool TVoradIrVect::ReadObjectsFile(platform::TStream& Stream, bool FitImage) {
  // A stream that cannot seek (a pipe) is read through a forward view, which takes from it only
  // what the reader reads: the reader moves inside the block, and what follows stays there.
  std::unique_ptr<TIEForwardReadStream> forward;
  platform::TStream& in = IESeekableView(Stream, forward);
  const char version = ReadIEVHeader(in);
  if (!version) return false;
  // An edit in progress goes back into its object first.
  CancelInteraction();
  TObjectTables held;
  bool ok = ReadObjectsBlock(in, version, IEIsOwnState(Stream), held);
  // The image an objects file is read into takes the objects' extent: one that the load's budget
  // refuses fails the load before the objects are the control's.
  if (ok && FitImage && !FittedImageAllowed()) {
    PutObjectTables(held);
    ok = false;
  }
  if (!ok) {
    Update();
    return false;
  }
  KeepObjectsBlock(held);
  DoVectorialChanged();
  Update();
  return !FitImage || FitImageToObjects();
}

bool TVoradIrVect::LoadFromFileIEV(const std::string& FileName) {
  if (FileName.empty()) return false;
  TIEWideFileStream fs(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
  return LoadFromStreamIEV(fs);
}

}  // namespace imaging
