#include "imaging/codecs/tiff/tiff_probes.h"

#include <algorithm>
#include <memory>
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
