// CIFF metadata: texts, image size, the camera-settings blocks as a maker note, and the
// smallest embedded JPEG as the EXIF thumbnail.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/codecs/raw/raw_metadata.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/tiff_tags.h"
#include "platform/rtl/binary_io.h"

namespace imaging {

namespace {

// Hostile heaps: directories are visited once, nest a few levels deep, and the whole walk
// reads a bounded number of entries and JPEG headers.
constexpr int32_t MaxDepth = 8;
constexpr int32_t MaxEntries = 4096;
constexpr int32_t MaxJpegCandidates = 64;
constexpr int32_t MaxDirectoryEntries = 256;

struct TMakerBlock {
  uint16_t Tag;
  std::vector<uint16_t> Values;
};

class TCIFFMetadataReader {
public:
  TCIFFMetadataReader(platform::TStream& Stream, TIOParamsVals& Params)
      : FStream(Stream), FParams(Params), FSize(Stream.Size()) {}

  void Run() {
    uint8_t head[14];
    if (FStream.Read(head, 14) != 14) return;
    const bool little = head[0] == 'I' && head[1] == 'I';
    if ((!little && !(head[0] == 'M' && head[1] == 'M')) || std::memcmp(head + 6, "HEAPCCDR", 8) != 0) return;
    FBig = !little;
    const int64_t start = FBig ? platform::GetBE32(head + 2) : platform::GetLE32(head + 2);
    ParseHeap(start, FSize - start, 0);
    LoadThumbnail();
    StoreMakerNote();
  }

private:
  uint16_t Get2() {
    uint8_t b[2] = {};
    FStream.Read(b, 2);
    return FBig ? platform::GetBE16(b) : platform::GetLE16(b);
  }
  uint32_t Get4() {
    uint8_t b[4] = {};
    FStream.Read(b, 4);
    return FBig ? platform::GetBE32(b) : platform::GetLE32(b);
  }
  // Bytes up to a zero or Length, whichever comes first.
  std::string Text(int64_t Length) {
    std::string t;
    for (uint8_t c = 0; int64_t(t.size()) < Length && FStream.Read(&c, 1) == 1 && c != 0;) t.push_back(char(c));
    return t;
  }

  void ParseHeap(int64_t Start, int64_t Length, int32_t Depth) {
    if (Depth > MaxDepth || Start < 0 || Length < 4 || Start + Length > FSize) return;
    FStream.SetPosition(Start + Length - 4);
    const int64_t dir = Start + Get4();
    if (dir + 2 > FSize || !FVisited.insert(dir).second) return;
    FStream.SetPosition(dir);
    const int32_t count = std::min<int32_t>(Get2(), MaxDirectoryEntries);
    for (int32_t i = 0; i < count && FEntries++ < MaxEntries; ++i) {
      const int64_t entry = dir + 2 + int64_t(i) * 10;
      FStream.SetPosition(entry);
      const uint16_t tag = Get2();
      int64_t size = Get4();
      int64_t data = Start + Get4();
      if (((tag >> 14) & 3) == 1) {
        size = 8;
        data = entry + 2;
      }
      if (data >= FSize) break;
      size = std::min(size, FSize - data);
      FStream.SetPosition(data);
      Use(tag & 0x3FFF, data, size, Depth);
    }
  }

  void Use(uint16_t Tag, int64_t Data, int64_t Size, int32_t Depth) {
    switch (Tag) {
      case 0x0805: FParams.EXIFImageDescription = Text(Size); break;
      case 0x080A: {
        const std::string make = Text(Size);
        FParams.EXIFMake = make;
        FStream.SetPosition(Data + int64_t(make.size()) + 1);
        FParams.EXIFModel = Text(Size - int64_t(make.size()) - 1);
        break;
      }
      case 0x080B: FParams.EXIFSoftware = Text(Size); break;
      case 0x1810: {
        const uint32_t w = Get4(), h = Get4();
        FParams.SetEXIFPixelXDimension(int32_t(w));
        FParams.SetEXIFPixelYDimension(int32_t(h));
        break;
      }
      case 0x2007:
      case 0x2008: JpegCandidate(Data, Size); break;
      case 0x102A: MakerBlock(4, Size); break;
      case 0x102D: MakerBlock(1, Size); break;
      case 0x2800:
      case 0x2807:
      case 0x3000:
      case 0x3002:
      case 0x3003:
      case 0x3004:
      case 0x300A:
      case 0x300B: ParseHeap(Data, Size, Depth + 1); break;
      default: break;
    }
  }

  // A block holds the bytes of its entry, read at once. Entries may point at the same bytes,
  // so all blocks together take at most as many bytes as the file has: 256 entries claiming
  // the whole file would otherwise cost 256 copies of it (and as many again in the note).
  void MakerBlock(uint16_t Tag, int64_t Size) {
    const int64_t bytes = std::min(Size, FMakerBudget) & ~int64_t(1);
    if (bytes <= 0) return;
    std::vector<uint8_t> raw(size_t(bytes), 0);
    const int64_t got = std::max<int64_t>(0, FStream.Read(raw.data(), bytes)) & ~int64_t(1);
    FMakerBudget -= got;
    TMakerBlock b{Tag, std::vector<uint16_t>(size_t(got / 2))};
    for (size_t k = 0; k < b.Values.size(); ++k)
      b.Values[k] = FBig ? platform::GetBE16(&raw[2 * k]) : platform::GetLE16(&raw[2 * k]);
    FBlocks.push_back(std::move(b));
  }

  // The smallest JPEG in both directions wins.
  void JpegCandidate(int64_t Data, int64_t Size) {
    if (FJpegs++ >= MaxJpegCandidates) return;
    TIOParamsVals header(nullptr);
    TIEBitmap none;
    std::atomic<bool> failed{false};
    TIEProgressRec rec;
    rec.Aborting = &failed;
    try {
      ReadJPEGStreamEx(FStream, none, false, -1, false, true, rec, header);
    } catch (const platform::Exception&) {
      return;
    }
    if (failed || header.Width <= 0 || header.Height <= 0) return;
    // A picture over the memory budget of loads is no thumbnail: decoding it would have the
    // budget refuse the load the thumbnail came with.
    if (!IELoadBudgetWouldAllow(header.Width, header.Height, 24)) return;
    if (header.Width < FBestWidth && header.Height < FBestHeight) {
      FBestWidth = header.Width;
      FBestHeight = header.Height;
      FBestAt = Data;
      FBestSize = Size;
    }
  }

  // The JPEG is decoded from its entry's bytes alone: the decoder weighs a large picture its
  // frame declares against the data it is given, which is then the entry's, not the rest of
  // the file.
  void LoadThumbnail() {
    TIEBitmap* thumbnail = FParams.GetEXIFBitmap();
    thumbnail->FreeImage(true);
    if (FBestAt <= 0 || FBestSize <= 0) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(FBestSize));
    FStream.SetPosition(FBestAt);
    bytes.resize(size_t(std::max<int64_t>(0, FStream.Read(bytes.data(), FBestSize))));
    platform::TPointerStream entry(bytes.data(), int64_t(bytes.size()));
    TIOParamsVals scratch(nullptr);
    std::atomic<bool> failed{false};
    TIEProgressRec rec;
    rec.Aborting = &failed;
    try {
      ReadJPEGStreamEx(entry, *thumbnail, false, -1, false, false, rec, scratch);
    } catch (const platform::Exception&) {
      failed = true;
    }
    if (failed) thumbnail->FreeImage(true);
  }

  // A little-endian directory of 16-bit arrays, one entry per block, each block's data after
  // the entry table (inside the entry when it fits, as any directory reader expects).
  void StoreMakerNote() {
    std::vector<uint8_t> note(2 + FBlocks.size() * 12);
    platform::PutLE16(note.data(), uint16_t(FBlocks.size()));
    for (size_t i = 0; i < FBlocks.size(); ++i) {
      const TMakerBlock& b = FBlocks[i];
      const size_t entry = 2 + i * 12;
      platform::PutLE16(note.data() + entry, b.Tag);
      platform::PutLE16(note.data() + entry + 2, 3);
      platform::PutLE32(note.data() + entry + 4, uint32_t(b.Values.size()));
      size_t at = entry + 8;
      if (b.Values.size() > 2) {
        at = note.size();
        platform::PutLE32(note.data() + entry + 8, uint32_t(at));
        note.resize(at + b.Values.size() * 2);
      }
      uint8_t* value = note.data() + at;
      for (size_t k = 0; k < b.Values.size(); ++k) platform::PutLE16(value + k * 2, b.Values[k]);
    }
    FParams.EXIFMakerNote->Clear();
    platform::TPointerStream s(note.data(), int64_t(note.size()));
    FParams.EXIFMakerNote->ReadFromStream(s, int64_t(note.size()), false);
  }

  platform::TStream& FStream;
  TIOParamsVals& FParams;
  const int64_t FSize;
  bool FBig = false;
  std::set<int64_t> FVisited;
  int32_t FEntries = 0;
  int32_t FJpegs = 0;
  std::vector<TMakerBlock> FBlocks;
  int64_t FMakerBudget = FSize;
  int32_t FBestWidth = 0x7FFFFFFE, FBestHeight = 0x7FFFFFFE;
  int64_t FBestAt = -1;
  int64_t FBestSize = 0;
};

}  // namespace

void ReadCIFFMetadata(platform::TStream& Stream, TIOParamsVals& Params) {
  Stream.SetPosition(0);
  TCIFFMetadataReader(Stream, Params).Run();
}

}  // namespace imaging
