#include "imaging/codecs/tiff/tiff_probes.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "imaging/metadata/tiff_ifd.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/tiff_tags.h"

namespace imaging {

namespace {

struct TKeepPosition {
  explicit TKeepPosition(platform::TStream& S) : Stream(S), Start(S.Position()) {}
  ~TKeepPosition() { Stream.SetPosition(Start); }
  platform::TStream& Stream;
  int64_t Start;
};

struct THeader {
  uint8_t Bytes[9] = {};
  bool LittleEndian = true;
  uint32_t FirstIFD = 0;
};

// Reads the 8-byte header (and the byte after it when there is one); False unless it starts
// with "II" or "MM".
bool ReadHeader(platform::TStream& Stream, THeader& H) {
  if (Stream.Read(H.Bytes, 9) < 8) return false;
  const uint8_t* b = H.Bytes;
  if (b[0] == 'I' && b[1] == 'I')
    H.LittleEndian = true;
  else if (b[0] == 'M' && b[1] == 'M')
    H.LittleEndian = false;
  else
    return false;
  H.FirstIFD = H.LittleEndian ? uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24
                              : uint32_t(b[7]) | uint32_t(b[6]) << 8 | uint32_t(b[5]) << 16 | uint32_t(b[4]) << 24;
  return true;
}

bool LoadFirstIFD(TIFFIFDReader& Reader, uint32_t FirstIFD) {
  int32_t count = 0;
  return Reader.TIFFLoadIFD(0, FirstIFD, count);
}

const TIFFIFDEntry* FindEntry(const TIFFIFDReader& Reader, uint16_t Tag) {
  const int32_t i = Reader.TIFFFindTag(Tag);
  return i < 0 ? nullptr : &Reader.Entries[size_t(i)];
}

// The tags copied by TIFFCopyEXIFTags, in this order.
constexpr uint16_t KCopiedTags[] = {271,   272,   306,   274,   282,   283,   296,   305,
                                    315,   318,   531,   319,   529,   532,   33432, 18246,
                                    40091, 40092, 40093, 40094, 40095, 34665, 34853};

}  // namespace

namespace {
// The offsets of a file count from the stream position or from the stream's start, as the
// library's position mode says (what the TIFF reader will take them as).
int64_t OffsetsBase(const TKeepPosition& Keep) { return IEBufferedReadRelativePositions ? Keep.Start : 0; }
}  // namespace

namespace {

// Walks the directories of a TIFF structure for the furthest byte they reach, counted from
// Base. Every directory is read once (a chain that loops ends), at most TIFFMaxIFDs of them.
class TReachWalk {
public:
  TReachWalk(platform::TStream& S, bool LittleEndian, int64_t Base) : FS(S), FLE(LittleEndian), FBase(Base) {}

  // The furthest byte of the chain that starts at First; -1 when a directory lies outside
  // the stream.
  int64_t Chain(uint32_t First, int32_t Depth) {
    int64_t end = 0;
    for (uint32_t at = First; at != 0;) {
      uint32_t next = 0;
      const int64_t e = Directory(at, Depth, next);
      if (e < 0) return -1;
      end = std::max(end, e);
      at = next;
    }
    return end;
  }

private:
  bool ReadAt(int64_t Offset, uint8_t* Out, int64_t Count) {
    FS.SetPosition(FBase + Offset);
    return FS.Read(Out, Count) == Count;
  }
  uint32_t U16(const uint8_t* P) const { return FLE ? uint32_t(P[0] | P[1] << 8) : uint32_t(P[0] << 8 | P[1]); }
  uint32_t U32(const uint8_t* P) const {
    return FLE ? uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24
               : uint32_t(P[3]) | uint32_t(P[2]) << 8 | uint32_t(P[1]) << 16 | uint32_t(P[0]) << 24;
  }
  // The values of a SHORT, LONG or IFD entry (Raw: its 12 bytes); a sub-directory pointer
  // may have any of the three types (libtiff writes IFD).
  std::vector<uint32_t> Values(const uint8_t* Raw) {
    const uint32_t type = U16(Raw + 2), count = U32(Raw + 4);
    const int64_t size = type == 3 ? 2 : type == 4 || type == 13 ? 4 : 0;
    std::vector<uint32_t> out;
    if (size == 0 || count == 0) return out;
    const int64_t bytes = size * count;
    std::vector<uint8_t> data;
    const uint8_t* p = Raw + 8;
    if (bytes > 4) {
      FS.SetPosition(FBase + U32(Raw + 8));
      if (!IEReadItems(FS, count, size, data)) return out;
      p = data.data();
    }
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) out.push_back(size == 2 ? U16(p + 2 * i) : U32(p + 4 * i));
    return out;
  }
  int64_t Directory(uint32_t At, int32_t Depth, uint32_t& Next) {
    Next = 0;
    if (Depth > 3 || FVisited++ >= TIFFMaxIFDs || !FSeen.insert(At).second) return 0;
    uint8_t b[4];
    if (!ReadAt(At, b, 2)) return -1;
    const int64_t n = U16(b);
    std::vector<uint8_t> raw(size_t(n) * 12 + 4);
    if (!ReadAt(int64_t(At) + 2, raw.data(), int64_t(raw.size()))) return -1;
    int64_t end = int64_t(At) + 2 + int64_t(raw.size());
    Next = U32(raw.data() + n * 12);
    std::vector<uint32_t> offsets[3], counts[3];  // strips, tiles, free space
    uint32_t jpegAt = 0, jpegBytes = 0;
    for (int64_t i = 0; i < n; ++i) {
      const uint8_t* e = raw.data() + i * 12;
      const uint32_t tag = U16(e), type = U16(e + 2), count = U32(e + 4);
      const int64_t bytes = int64_t(TIFFTypeSize(uint16_t(type))) * count;
      if (bytes > 4) end = std::max(end, int64_t(U32(e + 8)) + bytes);
      switch (tag) {
        case 273: offsets[0] = Values(e); break;
        case 279: counts[0] = Values(e); break;
        case 324: offsets[1] = Values(e); break;
        case 325: counts[1] = Values(e); break;
        case 288: offsets[2] = Values(e); break;
        case 289: counts[2] = Values(e); break;
        case 513: jpegAt = Values(e).empty() ? 0 : Values(e)[0]; break;
        case 514: jpegBytes = Values(e).empty() ? 0 : Values(e)[0]; break;
        case 330:
        case 34665:
        case 34853:
        case 40965:
          for (const uint32_t sub : Values(e)) {
            const int64_t reach = Chain(sub, Depth + 1);
            if (reach < 0) return -1;
            end = std::max(end, reach);
          }
          break;
        default: break;
      }
    }
    for (int k = 0; k < 3; ++k)
      for (size_t i = 0; i < std::min(offsets[k].size(), counts[k].size()); ++i)
        if (counts[k][i] > 0) end = std::max(end, int64_t(offsets[k][i]) + counts[k][i]);
    if (jpegAt > 0) end = std::max(end, int64_t(jpegAt) + jpegBytes);
    return end;
  }

  platform::TStream& FS;
  bool FLE;
  int64_t FBase;
  std::set<uint32_t> FSeen;
  int32_t FVisited = 0;
};

}  // namespace

int64_t TIFFStructureEnd(platform::TStream& Stream) {
  TKeepPosition keep(Stream);
  THeader h;
  if (!ReadHeader(Stream, h)) return -1;
  const uint32_t magic = h.LittleEndian ? uint32_t(h.Bytes[2] | h.Bytes[3] << 8) : uint32_t(h.Bytes[2] << 8 | h.Bytes[3]);
  if (magic != 42) return -1;
  const int64_t base = OffsetsBase(keep);
  TReachWalk walk(Stream, h.LittleEndian, base);
  const int64_t reach = walk.Chain(h.FirstIFD, 0);
  if (reach < 0) return -1;
  int64_t end = std::max(base + reach, keep.Start + 8);
  // The parts of a TIFF start on word boundaries: a writer pads an odd end with a zero byte.
  // Whether it did is told only by reading that byte, which a stream read forward only (a
  // pipe) would give up for good: there the structure ends without it.
  uint8_t pad = 1;
  if (((end - base) & 1) != 0 && IEStreamEndKnown(Stream) && (Stream.SetPosition(end), Stream.Read(&pad, 1)) == 1 &&
      pad == 0)
    ++end;
  return end;
}

bool IsTIFF(platform::TStream& Stream) {
  TKeepPosition keep(Stream);
  if (IEStreamLeft(Stream, 9) <= 8) return false;
  THeader h;
  if (!ReadHeader(Stream, h)) return false;
  // The first directory lies inside the stream (asked of the stream no further than it).
  const int64_t base = OffsetsBase(keep), here = Stream.Position();
  Stream.SetPosition(base);
  const bool inside = IEStreamLeft(Stream, int64_t(h.FirstIFD) + 1) > int64_t(h.FirstIFD);
  Stream.SetPosition(here);
  if (!inside) return false;
  // Big-endian files with 0xBA after the header are another format.
  if (!h.LittleEndian && h.Bytes[8] == 0xBA) return false;
  TIFFIFDReader reader(Stream, h.LittleEndian, OffsetsBase(keep));
  if (!LoadFirstIFD(reader, h.FirstIFD)) return false;
  return reader.TIFFFindTag(256) >= 0 && reader.TIFFFindTag(257) >= 0;
}

bool IsCameraRAWTIFF(platform::TStream& Stream) {
  TKeepPosition keep(Stream);
  THeader h;
  if (!ReadHeader(Stream, h)) return false;
  TIFFIFDReader reader(Stream, h.LittleEndian, keep.Start);
  if (!LoadFirstIFD(reader, h.FirstIFD)) return false;
  if (const TIFFIFDEntry* dng = FindEntry(reader, 50706); dng && dng->Type == 1 && dng->Count == 4) return true;
  if (const TIFFIFDEntry* ph = FindEntry(reader, 262); ph && ph->Type == 3 && ph->Count == 1) {
    const int32_t v = reader.TIFFGetInteger(262, 0);
    if (v == 32803 || v == 34892) return true;
  }
  return reader.TIFFFindTag(330) >= 0 && reader.TIFFFindTag(37398) >= 0 && reader.TIFFGetInteger(256, 0) < 200 &&
         reader.TIFFGetInteger(257, 0) < 200;
}

bool IsHDPhoto(platform::TStream& Stream) {
  TKeepPosition keep(Stream);
  if (IEStreamLeft(Stream, 9) <= 8) return false;
  THeader h;
  if (!ReadHeader(Stream, h) || !h.LittleEndian) return false;
  TIFFIFDReader reader(Stream, true, keep.Start);
  if (!LoadFirstIFD(reader, h.FirstIFD)) return false;
  const uint16_t tags[] = {48256, 48257, 48129, 48320, 48321};
  return std::all_of(std::begin(tags), std::end(tags), [&](uint16_t t) { return reader.TIFFFindTag(t) >= 0; });
}

bool TIFFCopyEXIFTags(platform::TStream* InStream, platform::TStream* OutStream, const std::string& InFileName,
                      const std::string& OutFileName, int32_t Page, TIOParamsVals& Params) {
  // The target first: what holds no structure, or not that page, is left as it was.
  const int64_t start = InStream ? InStream->Position() : 0;
  TIETIFFHandler target;
  bool read = false;
  if (InStream) {
    TIFFWindowStream in(*InStream, start);
    read = target.ReadStream(in);
  } else {
    read = target.ReadFile(InFileName);
  }
  if (!read || Page < 0 || Page >= target.PageCount()) return false;
  // A page without an EXIF group still has its own tag values (orientation, date, artist...).
  const std::vector<uint8_t> block = IESavePageTagsToBuffer(Params);
  TIEMemStream ms(block.data(), int64_t(block.size()));
  std::unique_ptr<TIETIFFHandler> exif = TIETIFFHandler::CreateFromStream(ms);
  if (exif->PageCount() > 0)
    for (uint16_t tag : KCopiedTags) {
      const int32_t index = exif->FindTag(0, tag);
      if (index >= 0) target.CopyTag(0, index, Page, *exif);
    }
  if (OutStream) {
    const int64_t at = OutStream == InStream ? start : OutStream->Position();
    TIFFWindowStream out(*OutStream, at);
    target.WriteStream(out, -1);
    OutStream->SetPosition(at + out.Position());
  } else if (!OutFileName.empty()) {
    target.WriteFile(OutFileName, -1);
  }
  return true;
}

}  // namespace imaging
