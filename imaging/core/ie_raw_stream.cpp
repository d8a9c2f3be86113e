// The raw bitmap stream ("TIEBITMAPRAW"): the whole image with its settings, palette,
// rows (padding included) and alpha channel, little-endian, field by field.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/streams/ie_streams.h"
#include "platform/rtl/stream.h"

namespace imaging {

namespace {

constexpr char RawMagic[12] = {'T', 'I', 'E', 'B', 'I', 'T', 'M', 'A', 'P', 'R', 'A', 'W'};

// Appends to a caller-sized buffer at a running offset, or writes to a stream.
struct TRawWriter {
  uint8_t* Buffer;
  platform::TStream* Stream;
  size_t Offset = 0;
  void Bytes(const void* p, size_t n) {
    if (n == 0) return;
    if (Buffer) {
      std::memcpy(Buffer + Offset, p, n);
      Offset += n;
    } else {
      Stream->WriteBuffer(p, int64_t(n));
    }
  }
  void U8(uint8_t v) { Bytes(&v, 1); }
  void I32(int32_t v) {
    const uint32_t u = uint32_t(v);
    const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    Bytes(b, 4);
  }
  void F64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(u >> (8 * i));
    Bytes(b, 8);
  }
};

// Takes from a buffer at a running offset, or reads from a stream (short reads raise).
struct TRawReader {
  const uint8_t* Buffer;
  platform::TStream* Stream;
  size_t Offset = 0;
  void Bytes(void* p, size_t n) {
    if (n == 0) return;
    if (Buffer) {
      std::memcpy(p, Buffer + Offset, n);
      Offset += n;
    } else {
      Stream->ReadBuffer(p, int64_t(n));
    }
  }
  // Whether Count more bytes are there: asked of the stream as far as they reach (a pipe's
  // forward view is read that far, no further); a bare buffer is taken to hold them.
  bool Holds(int64_t Count) { return Buffer || IEStreamLeft(*Stream, Count) >= Count; }
  uint8_t U8() {
    uint8_t v;
    Bytes(&v, 1);
    return v;
  }
  int32_t I32() {
    uint8_t b[4];
    Bytes(b, 4);
    return int32_t(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
  }
  double F64() {
    uint8_t b[8];
    Bytes(b, 8);
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= uint64_t(b[i]) << (8 * i);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
  }
};

// Grows a stream that has a size once for Count more bytes, when it fits in the available memory,
// so that the rows are not written into a stream grown piece by piece. A stream that cannot seek
// (a pipe) has no size to grow: it takes the bytes as they come. A grow refused (no memory, a full
// disk) leaves the writes to grow the stream, which raise if they cannot.
void GrowFor(platform::TStream& Stream, int64_t Count) {
  if (Count <= 0 || !IEStreamSeeks(Stream)) return;
  const int64_t want = Stream.Size() + Count;
  if (want >= IEGetPhysicalMemory(true)) return;
  try {
    Stream.SetSize(want);
  } catch (const platform::EOutOfMemory&) {
  } catch (const platform::EStreamError&) {
  }
}

bool ValidAlignment(int32_t a) { return a == 8 || a == 16 || a == 32 || a == 64 || a == 128; }

}  // namespace

void TIEBitmap::SaveRawToStream(uint8_t* Buffer, platform::TStream* Stream) {
  if (!Buffer && !Stream) return;
  SyncSize();  // the header and the rows of the GUI bitmap as it is now
  // An image given a size while it had no pixels is written as what it holds: no pixels
  // (0 x 0) and no alpha, never a size whose rows the stream lacks.
  const bool rows = !IsEmpty();
  TRawWriter w{Buffer, Stream};
  w.Bytes(RawMagic, 12);
  w.I32(0);
  const int32_t n = FPaletteLength;
  w.I32(n);
  for (int32_t i = 0; i < n; ++i) w.Bytes(&FPalette[size_t(i)], 3);
  w.I32(rows ? FWidth : 0);
  w.I32(rows ? FHeight : 0);
  w.U8(uint8_t(FPixelFormat));
  w.U8(Full ? 1 : 0);
  w.I32(PaletteColors);
  w.F64(GrayRangeLow);
  w.F64(GrayRangeHigh);
  for (int32_t v : ChannelOffset) w.I32(v);
  w.I32(ChannelOffsetReserved);
  w.U8(EnableChannelOffset);
  w.I32(Contrast);
  w.I32(FRowAlignment);
  const int32_t h = rows ? FHeight : 0, r = rows ? RowLen() : 0;
  if (Stream) GrowFor(*Stream, int64_t(r) * h);
  for (int32_t y = 0; y < h; ++y) w.Bytes(ScanLine(y), size_t(r));
  TIEBitmap* alpha = rows && HasAlphaChannel() ? GetAlphaChannel() : nullptr;
  w.U8(alpha ? 1 : 0);
  if (alpha) {
    const int32_t ah = std::max(alpha->Height(), 0), ar = alpha->RowLen();
    if (Stream) GrowFor(*Stream, int64_t(ar) * ah);
    for (int32_t y = 0; y < ah; ++y) w.Bytes(alpha->ScanLine(y), size_t(ar));
    w.U8(alpha->Full ? 1 : 0);
  }
}

int64_t TIEBitmap::RawStreamMaxLength(const uint8_t* Head, int64_t Length, int32_t& Width, int32_t& Height) {
  Width = Height = 0;
  if (!Head || Length < 12 + 8) return -1;
  auto i32 = [&](int64_t At) {
    return int32_t(uint32_t(Head[At]) | (uint32_t(Head[At + 1]) << 8) | (uint32_t(Head[At + 2]) << 16) |
                   (uint32_t(Head[At + 3]) << 24));
  };
  if (std::memcmp(Head, RawMagic, 12) != 0 || i32(12) < 0) return -1;
  const int32_t n = i32(16);
  if (n < 0 || n > 256) return -1;
  // Palette, size, pixel format and flag, palette colours, grey range, offsets, flag, contrast.
  const int64_t sizeAt = 20 + 3 * int64_t(n), alignAt = sizeAt + 8 + 2 + 4 + 16 + 16 + 1 + 4;
  const int64_t header = alignAt + 4;
  if (Length < header) return -1;
  const int32_t width = i32(sizeAt), height = i32(sizeAt + 4), alignment = i32(alignAt);
  const uint8_t pfByte = Head[sizeAt + 8];
  if (pfByte >= IEPixelFormatCount || (pfByte == ieNull && width > 0 && height > 0)) return -1;
  if (width < 0 || height < 0 || !ValidAlignment(alignment)) return -1;
  const int32_t bits = IEPixelFormatBits[pfByte];
  if (int64_t(width) * bits + alignment > INT32_MAX || int64_t(width) * 8 + 128 > INT32_MAX) return -1;
  Width = width;
  Height = height;
  // The alpha channel's rows are taken at the widest alignment: this is an upper bound.
  return header + int64_t(IEBitmapRowLen(width, bits, alignment)) * height + 1 +
         int64_t(IEBitmapRowLen(width, 8, 128)) * height + 1;
}

bool TIEBitmap::LoadRawFromStream(const uint8_t* Buffer, platform::TStream* Stream) {
  if (!Buffer && !Stream) return false;
  // A stream that cannot seek (a pipe) is read through a forward view, which asks it for the
  // rows before they are allocated and leaves it after the record.
  std::unique_ptr<TIEForwardReadStream> view;
  if (!Buffer) Stream = &IESeekableView(*Stream, view);
  TRawReader rd{Buffer, Stream};
  char magic[12];
  rd.Bytes(magic, 12);
  if (std::memcmp(magic, RawMagic, 12) != 0) return false;
  if (rd.I32() < 0) return false;
  const int32_t n = rd.I32();
  if (n < 0 || n > 256) return false;
  std::vector<TRGB> pal(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) rd.Bytes(&pal[size_t(i)], 3);
  const int32_t width = rd.I32(), height = rd.I32();
  const uint8_t pfByte = rd.U8();
  // The writer gives an image without pixels no size (and, never given any, no format).
  const bool noPixels = width == 0 || height == 0;
  if (pfByte >= IEPixelFormatCount || (pfByte == ieNull && !noPixels)) return false;
  const TIEPixelFormat pf = TIEPixelFormat(pfByte);
  const bool full = rd.U8() != 0;
  const int32_t paletteColors = rd.I32();
  const double low = rd.F64(), high = rd.F64();
  int32_t offsets[4];
  for (int32_t& v : offsets) v = rd.I32();
  const uint8_t enable = rd.U8();
  const int32_t contrast = rd.I32();
  const int32_t alignment = rd.I32();
  if (width < 0 || height < 0 || !ValidAlignment(alignment)) return false;
  const int32_t bits = IEPixelFormatBits[pf];
  if (int64_t(width) * bits + alignment > INT32_MAX) return false;
  if (noPixels) {
    // Read back as what was written: an image without pixels (and without alpha), in the
    // format it had. A refused allocation of no pixels frees what the image held.
    if (rd.U8() != 0) return false;
    // An allocation of no pixels is refused, and frees what the image held.
    return !Allocate(0, 0, pf) && IsEmpty();
  }
  const int32_t streamRow = IEBitmapRowLen(width, bits, alignment);
  // The rows must be there: a hostile size would otherwise allocate without bound.
  if (!rd.Holds(int64_t(streamRow) * height)) return false;
  if (!SetRowAlignment(alignment) || !Allocate(width, height, pf)) return false;
  if (n > 0) {
    if (FPaletteLength < n) {
      FPalette = std::make_unique<TRGB[]>(size_t(n));
      FPaletteLength = n;
    }
    for (int32_t i = 0; i < n; ++i) FPalette[size_t(i)] = pal[size_t(i)];
  }
  Full = full;
  PaletteColors = paletteColors;
  GrayRangeLow = low;
  GrayRangeHigh = high;
  for (int i = 0; i < 3; ++i) ChannelOffset[i] = offsets[i];
  ChannelOffsetReserved = offsets[3];
  EnableChannelOffset = enable;
  Contrast = contrast;
  // Rows are read with the stream's row length; an image that kept another alignment takes
  // the pixel bytes of each row.
  const int32_t own = RowLen(), copy = std::min(own, streamRow);
  std::vector<uint8_t> row(static_cast<size_t>(streamRow));
  for (int32_t y = 0; y < height; ++y) {
    rd.Bytes(row.data(), row.size());
    std::memcpy(ScanLine(y), row.data(), size_t(copy));
  }
  FlushMappedRows();
  if (rd.U8() != 0) {
    // A channel that cannot be made fails the load: the picture would lose its transparency.
    TIEBitmap* alpha = GetAlphaChannel();
    if (!alpha || alpha->IsEmpty()) return false;
    const int32_t ar = alpha->RowLen(), ah = alpha->Height();
    if (!rd.Holds(int64_t(ar) * ah)) return false;
    std::vector<uint8_t> arow(static_cast<size_t>(ar));
    for (int32_t y = 0; y < ah; ++y) {
      rd.Bytes(arow.data(), arow.size());
      std::memcpy(alpha->ScanLine(y), arow.data(), arow.size());
    }
    alpha->FlushMappedRows();
    alpha->Full = rd.U8() != 0;
  } else {
    RemoveAlphaChannel();
  }
  return true;
}

}  // namespace imaging
