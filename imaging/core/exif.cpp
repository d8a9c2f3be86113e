/*
 * Walks the TIFF structure inside an EXIF payload and copies the tags it knows into a
 * TIOParamsVals. IELoadEXIFFromBuffer checks the six-byte prefix, lets TTiffBlock settle the byte
 * order, then runs TExifReader in two steps: ReadIFD over the first directory and the
 * sub-directories it points to, then ReadThumbnail over the directory that follows. That order
 * matters, because ReadThumbnail consults the visited offsets that ReadIFD records. ParseEntry
 * marks whether an entry's value lies inside the block, and Number, Text and UseEntry refuse an
 * entry without that mark.
 */
#include "imaging/core/exif.h"

#include <atomic>
#include <cstring>
#include <set>
#include <string>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_params.h"
#include "imaging/core/jpeg_codec.h"
#include "platform/rtl/stream.h"

namespace imaging {

namespace {

// Directory chains and sub-directories of hostile blocks can loop or nest without end:
// every directory offset is visited once and nesting stops at this depth.
constexpr int32_t kMaxDepth = 4;
constexpr uint16_t kTagExifIFD = 34665;
constexpr uint16_t kTagGPSIFD = 34853;

// Bounds-checked view of a TIFF structure; every read checks offset + size against the
// block in 64-bit arithmetic.
class TTiffBlock {
public:
  TTiffBlock(const uint8_t* Data, uint64_t Size) : FData(Data), FSize(Size) {}
  // Sets the byte order that U16 and U32 rely on, so it has to succeed before any directory is
  // read.
  bool ReadHeader(uint32_t& FirstIFD) {
    if (FSize < 8) return false;
    if (FData[0] == 'I' && FData[1] == 'I')
      FLittle = true;
    else if (FData[0] == 'M' && FData[1] == 'M')
      FLittle = false;
    else
      return false;
    uint16_t magic = 0;
    if (!U16(2, magic) || magic != 42) return false;
    return U32(4, FirstIFD);
  }
  // Compares Count with what is left after Offset, so no sum can wrap: in a block of 100 bytes,
  // offset 98 with count 4 fails because only 2 remain.
  bool Has(uint64_t Offset, uint64_t Count) const { return Offset <= FSize && Count <= FSize - Offset; }
  bool U16(uint64_t Offset, uint16_t& V) const {
    if (!Has(Offset, 2)) return false;
    const uint8_t* p = FData + Offset;
    V = FLittle ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
    return true;
  }
  bool U32(uint64_t Offset, uint32_t& V) const {
    if (!Has(Offset, 4)) return false;
    const uint8_t* p = FData + Offset;
    V = FLittle ? (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24))
                : ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
    return true;
  }
  // Makes no check of its own: callers establish the range with Has or a valid TEntry first.
  const uint8_t* At(uint64_t Offset) const { return FData + Offset; }

private:
  const uint8_t* FData;
  uint64_t FSize;
  bool FLittle = true;
};

struct TEntry {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  uint64_t ValueOffset = 0;  // where the value bytes are, checked against the block
  bool Valid = false;
};

uint32_t TypeSize(uint16_t Type) {
  switch (Type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

class TExifReader {
public:
  TExifReader(const TTiffBlock& B, TIOParamsVals& P) : FB(B), FP(P) {}

  // Only the first directory holds the main image's tags (the next one is the thumbnail).
  void ReadIFD(uint32_t Offset, int32_t Depth) {
    // The offset is recorded before its entries are read, so a sub-directory that points back to
    // its parent ends at once. Depth starts at 0, so directories are read at depths 0 to 3.
    if (Offset == 0 || Depth >= kMaxDepth || !FVisited.insert(Offset).second) return;
    uint16_t count = 0;
    if (!FB.U16(Offset, count)) return;
    const uint64_t first = uint64_t(Offset) + 2;
    // A directory is taken whole or not at all: if its last entry would pass the end of the block,
    // none is used.
    if (!FB.Has(first, uint64_t(count) * 12)) return;
    for (uint16_t i = 0; i < count; ++i) UseEntry(ParseEntry(first + uint64_t(i) * 12), Depth);
  }

  // The directory after the first one describes the thumbnail: its JPEG bytes, when they
  // lie inside the block, decode into EXIFBitmap (given up above 400 pixels).
  void ReadThumbnail(uint32_t FirstIFD) {
    uint16_t count = 0;
    uint32_t next = 0;
    // The link to the next directory is the 4 bytes after the last entry: for a first directory at
    // 8 with 10 entries it is at 8 + 2 + 120 = 130.
    if (!FB.U16(FirstIFD, count) || !FB.U32(uint64_t(FirstIFD) + 2 + uint64_t(count) * 12, next)) return;
    if (next == 0 || FVisited.count(next) || !FB.U16(next, count)) return;
    const uint64_t first = uint64_t(next) + 2;
    if (!FB.Has(first, uint64_t(count) * 12)) return;
    double start = -1, length = -1;
    for (uint16_t i = 0; i < count; ++i) {
      const TEntry e = ParseEntry(first + uint64_t(i) * 12);
      if (e.Tag == 513) Number(e, start);
      if (e.Tag == 514) Number(e, length);
    }
    if (start < 0 || length <= 0 || !FB.Has(uint64_t(start), uint64_t(length))) return;
    platform::TMemoryStream s;
    s.Write(FB.At(uint64_t(start)), int64_t(length));
    // scratch and abort are local, so what decoding the thumbnail reports stays out of the main
    // image's Params.
    TIOParamsVals scratch(nullptr);
    std::atomic<bool> abort{false};
    TIEProgressRec rec;
    rec.Aborting = &abort;
    TIEBitmap* thumb = FP.GetEXIFBitmap();
    thumb->FreeImage(true);
    s.SetPosition(0);
    // The size is taken from scratch after this first pass and tested before the second pass,
    // which starts again from position 0.
    ReadJPEGStreamEx(s, *thumb, false, -1, false, true, rec, scratch);
    if (abort.load() || scratch.Width > 400 || scratch.Height > 400) return;
    s.SetPosition(0);
    ReadJPEGStreamEx(s, *thumb, false, -1, false, false, rec, scratch);
    if (abort.load()) thumb->FreeImage(true);
  }

private:
  TEntry ParseEntry(uint64_t At) const {
    TEntry e;
    if (!FB.U16(At, e.Tag) || !FB.U16(At + 2, e.Type) || !FB.U32(At + 4, e.Count)) return e;
    const uint64_t bytes = uint64_t(TypeSize(e.Type)) * e.Count;
    if (bytes == 0) return e;
    // A value of up to 4 bytes sits in the entry itself, at At + 8; for a longer one those 4 bytes
    // hold its offset. One number of type 3 (2 bytes) is inline, one of type 5 (8 bytes) is not.
    if (bytes <= 4) {
      e.ValueOffset = At + 8;
    } else {
      uint32_t off = 0;
      if (!FB.U32(At + 8, off)) return e;
      e.ValueOffset = off;
    }
    e.Valid = FB.Has(e.ValueOffset, bytes);
    return e;
  }

  bool Number(const TEntry& e, double& V, uint32_t Index = 0) const {
    if (!e.Valid || Index >= e.Count) return false;
    const uint64_t at = e.ValueOffset + uint64_t(Index) * TypeSize(e.Type);
    uint16_t s = 0;
    uint32_t a = 0, b = 0;
    switch (e.Type) {
      case 1: V = *FB.At(at); return true;
      case 3: if (!FB.U16(at, s)) return false; V = s; return true;
      case 8: if (!FB.U16(at, s)) return false; V = int16_t(s); return true;
      case 4: if (!FB.U32(at, a)) return false; V = a; return true;
      case 9: if (!FB.U32(at, a)) return false; V = int32_t(a); return true;
      case 5:
        if (!FB.U32(at, a) || !FB.U32(at + 4, b)) return false;
        V = b ? double(a) / double(b) : 0;
        return true;
      case 10:
        if (!FB.U32(at, a) || !FB.U32(at + 4, b)) return false;
        V = b ? double(int32_t(a)) / double(int32_t(b)) : 0;
        return true;
      default: return false;
    }
  }
  std::string Text(const TEntry& e) const {
    if (!e.Valid || (e.Type != 2 && e.Type != 7 && e.Type != 1)) return {};
    const char* p = reinterpret_cast<const char*>(FB.At(e.ValueOffset));
    // Stops at the first zero byte or after Count bytes, so text without a terminator is not read
    // beyond its value.
    return std::string(p, strnlen(p, e.Count));
  }

  void UseEntry(const TEntry& e, int32_t Depth) {
    if (!e.Valid) return;
    double v = 0;
    switch (e.Tag) {
      case kTagExifIFD:
      case kTagGPSIFD:
        if (Number(e, v)) ReadIFD(uint32_t(v), Depth + 1);
        return;
      case 270: FP.EXIFImageDescription = Text(e); break;
      case 271: FP.EXIFMake = Text(e); break;
      case 272: FP.EXIFModel = Text(e); break;
      case 274: if (Number(e, v)) FP.SetEXIFOrientation(int32_t(v)); break;
      case 282: if (Number(e, v)) FP.SetEXIFXResolution(v); break;
      case 283: if (Number(e, v)) FP.SetEXIFYResolution(v); break;
      case 296: if (Number(e, v)) FP.EXIFResolutionUnit = int32_t(v); break;
      case 305: FP.EXIFSoftware = Text(e); break;
      case 306: FP.EXIFDateTime = Text(e); break;
      case 315: FP.EXIFArtist = Text(e); break;
      case 33432: FP.EXIFCopyright = Text(e); break;
      case 33434: if (Number(e, v)) FP.EXIFExposureTime = v; break;
      case 33437: if (Number(e, v)) FP.EXIFFNumber = v; break;
      case 36867: FP.EXIFDateTimeOriginal = Text(e); break;
      case 36868: FP.EXIFDateTimeDigitized = Text(e); break;
      case 37386: if (Number(e, v)) FP.EXIFFocalLength = v; break;
      case 40962: if (Number(e, v)) FP.EXIFPixelXDimension = int32_t(v); break;
      case 40963: if (Number(e, v)) FP.EXIFPixelYDimension = int32_t(v); break;
      default: break;
    }
    // Reached for unknown tags too, and for known ones whose type Number or Text does not take;
    // invalid entries and the two directory pointers have returned earlier.
    FP.AddEXIFTag(e.Tag);
  }

  const TTiffBlock& FB;
  TIOParamsVals& FP;
  std::set<uint32_t> FVisited;
};

}  // namespace

bool IEIsEXIFBlock(const void* Buffer, int64_t Length) {
  static const uint8_t header[6] = {'E', 'x', 'i', 'f', 0, 0};
  return Buffer && Length >= 6 && std::memcmp(Buffer, header, 6) == 0;
}

bool IELoadEXIFFromBuffer(const void* Buffer, int64_t Length, TIOParamsVals& Params) {
  if (!IEIsEXIFBlock(Buffer, Length)) return false;
  // TIFF offsets count from the byte after the six-byte prefix, so a directory at offset 8 starts
  // at byte 14 of Buffer.
  TTiffBlock block(static_cast<const uint8_t*>(Buffer) + 6, uint64_t(Length - 6));
  uint32_t first = 0;
  if (!block.ReadHeader(first)) return false;
  TExifReader reader(block, Params);
  reader.ReadIFD(first, 0);
  reader.ReadThumbnail(first);
  // Set once the TIFF header is good, even if no directory could be read.
  Params.HasEXIFData = true;
  return true;
}

}  // namespace imaging
