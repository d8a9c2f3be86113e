#include "imaging/codecs/gif/gif_lzw.h"

#include <memory>
#include <vector>

namespace imaging {

namespace {

constexpr int32_t KMaxCodes = 4096;

// Rows in the order the frame's pixels arrive: top to bottom, or the four interlace passes
// (every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1).
std::vector<int32_t> RowOrder(int32_t Height, bool Interlaced) {
  std::vector<int32_t> rows;
  rows.reserve(size_t(Height > 0 ? Height : 0));
  if (!Interlaced) {
    for (int32_t y = 0; y < Height; ++y) rows.push_back(y);
    return rows;
  }
  static const int32_t KStart[4] = {0, 4, 2, 1}, KStep[4] = {8, 8, 4, 2};
  for (int32_t pass = 0; pass < 4; ++pass)
    for (int32_t y = KStart[pass]; y < Height; y += KStep[pass]) rows.push_back(y);
  return rows;
}

// Where decoded pixels go; those past the last row are dropped.
class TPixelSink {
public:
  TPixelSink(uint8_t* Buffer, int32_t Width, int32_t Height, bool Interlaced)
      : FBuffer(Buffer), FWidth(Width), FOrder(RowOrder(Height, Interlaced)) {
    if (Width <= 0) FOrder.clear();
    NextRow();
  }
  void Put(uint16_t Pixel) {
    if (!FRow) return;
    FRow[FX] = uint8_t(Pixel);
    if (++FX == FWidth) {
      FX = 0;
      ++FY;
      NextRow();
    }
  }
  bool Complete() const { return FRow == nullptr; }
  // Whether a frame that stops here is worth keeping: at least 1/64 of its pixels. A few
  // bytes of codes in front of a huge frame are not a picture, and keeping them would cost
  // the whole frame's memory and conversions.
  bool Substantial() const {
    const int64_t total = int64_t(FOrder.size()) * FWidth, done = int64_t(FY) * FWidth + FX;
    return done > 0 && done * 64 >= total;
  }

private:
  void NextRow() {
    FRow = size_t(FY) < FOrder.size() ? FBuffer + int64_t(FOrder[size_t(FY)]) * FWidth : nullptr;
  }
  uint8_t* FBuffer;
  int32_t FWidth;
  std::vector<int32_t> FOrder;
  int32_t FY = 0;
  int32_t FX = 0;
  uint8_t* FRow = nullptr;
};

// The frame's codes, least significant bit first; bits past the data read as zero.
class TCodeReader {
public:
  explicit TCodeReader(const std::vector<uint8_t>& Data) : FData(Data), FEnd(int64_t(Data.size()) * 8) {}
  bool AtEnd() const { return FPos >= FEnd; }
  int32_t Read(int32_t Size) {
    uint32_t v = 0;
    const int64_t i = FPos >> 3;
    for (int32_t k = 0; k < 3; ++k)
      if (i + k < int64_t(FData.size())) v |= uint32_t(FData[size_t(i + k)]) << (8 * k);
    const int32_t code = int32_t((v >> (FPos & 7)) & ((1u << Size) - 1));
    FPos += Size;
    return code;
  }

private:
  const std::vector<uint8_t>& FData;
  int64_t FEnd;
  int64_t FPos = 0;
};

// Decodes the collected data. A table that has reached 4096 entries is used as it is until
// a clear code comes (a "deferred clear"); the first code after the start or a clear code that
// is not below the next free code stands for index 0.
TGIFLZWResult DecodeCodes(const std::vector<uint8_t>& Data, int32_t MinSize, TPixelSink& Sink) {
  const int32_t clear = 1 << MinSize, end = clear + 1;
  uint16_t prefix[KMaxCodes], suffix[KMaxCodes], first[KMaxCodes], stack[KMaxCodes];
  for (int32_t c = 0; c < clear; ++c) suffix[c] = first[c] = uint16_t(c);
  int32_t size = MinSize + 1, limit = 1 << size, nextFree = end + 1, prev = -1;
  TCodeReader reader(Data);
  auto stopped = [&Sink] {
    return Sink.Complete()      ? TGIFLZWResult::Complete
           : Sink.Substantial() ? TGIFLZWResult::Partial
                                : TGIFLZWResult::Failed;
  };
  while (!reader.AtEnd()) {
    int32_t code = reader.Read(size);
    if (code == end) return stopped();
    if (code == clear) {
      size = MinSize + 1;
      limit = 1 << size;
      nextFree = end + 1;
      prev = -1;
      continue;
    }
    if (prev < 0) {
      // After the start or a clear code: one pixel, and no new string yet.
      if (code >= nextFree) code = 0;
      Sink.Put(uint16_t(code));
      prev = code;
      continue;
    }
    if (code > nextFree) return TGIFLZWResult::Failed;
    // The new string: the previous one and the first pixel of this one (of itself when it
    // is the code being defined). A full table takes no more entries (nextFree stays 4096,
    // beyond every 12-bit code).
    const uint16_t head = code < nextFree ? first[code] : first[prev];
    if (nextFree < KMaxCodes) {
      prefix[nextFree] = uint16_t(prev);
      suffix[nextFree] = head;
      first[nextFree] = first[prev];
      if (++nextFree >= limit && size < 12) {
        ++size;
        limit <<= 1;
      }
    }
    int32_t n = 0, c = code;
    while (c >= clear) {
      stack[n++] = suffix[c];
      c = prefix[c];
    }
    Sink.Put(uint16_t(c));
    while (n > 0) Sink.Put(stack[--n]);
    prev = code;
  }
  return stopped();
}

}  // namespace

TGIFLZWResult GIFLZWDecode(platform::TStream& Stream, int32_t Height, int32_t Width, bool Interlaced,
                           uint8_t* Buffer) {
  const int64_t start = Stream.Position();
  uint8_t minSize = 0;
  if (Stream.Read(&minSize, 1) != 1 || minSize < 2 || minSize > 9) {
    Stream.SetPosition(start);
    return TGIFLZWResult::Failed;
  }
  std::vector<uint8_t> data;
  uint8_t block[255];
  // A sub-block chain that the stream's end cuts short (before its terminator) is damage, even
  // when its codes already filled the frame.
  bool cut = false;
  for (;;) {
    uint8_t n = 0;
    if (Stream.Read(&n, 1) != 1) cut = true;
    if (cut || n == 0) break;
    const int64_t got = Stream.Read(block, n);
    data.insert(data.end(), block, block + (got > 0 ? got : 0));
    if (got < n) {
      cut = true;
      break;
    }
  }
  TPixelSink sink(Buffer, Width, Height, Interlaced);
  TGIFLZWResult result = DecodeCodes(data, minSize, sink);
  if (cut && result == TGIFLZWResult::Complete) result = TGIFLZWResult::Partial;
  if (result == TGIFLZWResult::Failed) Stream.SetPosition(start);
  return result;
}

void GIFLZWDecompress(platform::TStream& Stream, int32_t Height, int32_t Width, bool Interlaced, uint8_t* Buffer) {
  GIFLZWDecode(Stream, Height, Width, Interlaced, Buffer);
}

// --- encoder --------------------------------------------------------------------------

namespace {

constexpr int32_t KHashSize = 5003;
constexpr int32_t KHashShift = 4;
constexpr int32_t KPacket = 254;

class TGIFEncoder {
public:
  TGIFEncoder(platform::TStream& Stream, int32_t MinSize)
      : FStream(Stream), FInitSize(MinSize + 1), FSize(MinSize + 1), FMaxCode((1 << (MinSize + 1)) - 1),
        FClear(1 << MinSize), FEnd((1 << MinSize) + 1), FNextFree((1 << MinSize) + 2) {
    for (int32_t& k : FKeys) k = -1;
  }

  void Put(int32_t Code) {
    FAcc |= uint32_t(Code) << FBits;
    FBits += FSize;
    while (FBits >= 8) {
      Byte(uint8_t(FAcc));
      FAcc >>= 8;
      FBits -= 8;
    }
    if (FClearFlag) {
      FSize = FInitSize;
      FMaxCode = (1 << FSize) - 1;
      FClearFlag = false;
    } else if (FNextFree > FMaxCode) {
      ++FSize;
      FMaxCode = FSize == 12 ? KMaxCodes : (1 << FSize) - 1;
    }
  }

  // One more pixel after the current string Ent.
  void Add(int32_t& Ent, int32_t C) {
    const int32_t key = (C << 12) + Ent;
    int32_t i = (C << KHashShift) ^ Ent;
    if (FKeys[i] == key) {
      Ent = FCodes[i];
      return;
    }
    if (FKeys[i] >= 0) {
      const int32_t disp = i == 0 ? 1 : KHashSize - i;
      do {
        i -= disp;
        if (i < 0) i += KHashSize;
        if (FKeys[i] == key) {
          Ent = FCodes[i];
          return;
        }
      } while (FKeys[i] >= 0);
    }
    Put(Ent);
    Ent = C;
    if (FNextFree < KMaxCodes) {
      FKeys[i] = key;
      FCodes[i] = uint16_t(FNextFree++);
    } else {
      for (int32_t& k : FKeys) k = -1;
      FNextFree = FClear + 2;
      FClearFlag = true;
      Put(FClear);
    }
  }

  void Finish(int32_t Ent) {
    if (Ent >= 0) Put(Ent);
    Put(FEnd);
    if (FBits > 0) Byte(uint8_t(FAcc));
    FAcc = 0;
    FBits = 0;
    Flush();
  }

  int32_t Clear() const { return FClear; }

private:
  void Byte(uint8_t B) {
    FPacket[FUsed++] = B;
    if (FUsed == KPacket) Flush();
  }
  void Flush() {
    if (FUsed == 0) return;
    const uint8_t n = uint8_t(FUsed);
    FStream.Write(&n, 1);
    FStream.Write(FPacket, FUsed);
    FUsed = 0;
  }

  platform::TStream& FStream;
  int32_t FInitSize, FSize, FMaxCode, FClear, FEnd, FNextFree;
  bool FClearFlag = false;
  uint32_t FAcc = 0;
  int32_t FBits = 0;
  uint8_t FPacket[KPacket];
  int32_t FUsed = 0;
  int32_t FKeys[KHashSize];
  uint16_t FCodes[KHashSize];
};

}  // namespace

void GIFLZWCompress(platform::TStream& Stream, int32_t Height, int32_t Width, bool Interlaced, const uint8_t* Buffer,
                    int32_t BitsPerPixel) {
  const int32_t minSize = BitsPerPixel < 2 ? 2 : BitsPerPixel > 8 ? 8 : BitsPerPixel;
  const uint8_t m = uint8_t(minSize);
  Stream.Write(&m, 1);
  auto enc = std::make_unique<TGIFEncoder>(Stream, minSize);
  enc->Put(enc->Clear());
  // Indices that do not fit the code size would be read as control codes.
  const int32_t mask = (1 << minSize) - 1;
  int32_t ent = -1;
  if (Width > 0 && Buffer)
    for (int32_t y : RowOrder(Height, Interlaced)) {
      const uint8_t* row = Buffer + int64_t(y) * Width;
      for (int32_t x = 0; x < Width; ++x) {
        if (ent < 0)
          ent = row[x] & mask;
        else
          enc->Add(ent, row[x] & mask);
      }
    }
  enc->Finish(ent);
  const uint8_t terminator = 0;
  Stream.Write(&terminator, 1);
}

}  // namespace imaging
