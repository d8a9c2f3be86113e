/*
 * Checks a packed DIB header against the bytes that hold it and expands run-length data into one
 * index per pixel. CheckPackedDib leaves a complete header copy whose biSizeImage never exceeds
 * the data for compressed DIBs. DecodeDibRle does not rely on that check: it tests each read
 * against Size and each write against the picture.
 */
#include "platform/graphics/dib_decode.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/graphics/blit.h"
#include "platform/graphics/surface.h"

namespace platform {

namespace {
// Assembled byte by byte, so neither the alignment of p nor the byte order of the machine matters.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
}  // namespace

bool CheckPackedDib(const uint8_t* Info, size_t InfoSize, size_t BitsSize, std::vector<uint8_t>& Safe) {
  if (!Info || InfoSize < TBitmapInfoHeader::RecordSize) return false;
  TBitmapInfoHeader h;
  h.ReadFrom(Info);
  if (h.biSize != 40 && h.biSize != 52 && h.biSize != 56 && h.biSize != 108 && h.biSize != 124) return false;
  // INT32_MIN is refused because it has no positive 32-bit counterpart.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biPlanes != 1) return false;
  const bool rle = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
  if (rle && (h.biHeight < 0 || h.biBitCount != (h.biCompression == BI_RLE8 ? 8 : 4))) return false;
  if (!rle && h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return false;
  const int64_t W = h.biWidth, H = std::abs(int64_t(h.biHeight));
  if (W * h.biBitCount > (int64_t(1) << 33)) return false;
  // Only a 40-byte header has its three masks after it; the longer ones contain them. Either way
  // they start at offset 40, and need covers them.
  const int64_t extra = h.biSize == 40 && h.biCompression == BI_BITFIELDS ? 12 : 0;
  const int64_t colours = h.ColorCount();
  const size_t need = size_t(h.biSize + extra + 4 * colours);
  // Sizes that cannot be held as a surface are refused before anything is copied.
  const int64_t row = TDIBSurface::BytesPerRow(int32_t(W), h.biBitCount);
  if (row <= 0 || row * H > (int64_t(1) << 40)) return false;
  // Dividing avoids a product: with 8-byte rows and H = 3, 23 bytes give 2 and are refused, 24
  // give 3 and pass. Compressed data has no fixed length per row, so it is not tested here.
  if (!rle && (int64_t(BitsSize) / row < H)) return false;
  try {
    Safe.assign(need, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::memcpy(Safe.data(), Info, std::min(need, InfoSize));
  const uint32_t available = uint32_t(std::min<uint64_t>(BitsSize, UINT32_MAX));
  // Offset 20 is biSizeImage. For compressed data 0 means all that is available, and a claim of
  // 500 with 300 bytes present becomes 300.
  Put32(Safe.data() + 20, rle ? (h.biSizeImage != 0 ? std::min(h.biSizeImage, available) : available)
                              : uint32_t(std::min<int64_t>(row * H, UINT32_MAX)));
  if (h.biCompression == BI_BITFIELDS && Get32(Safe.data() + 40) == 0 && Get32(Safe.data() + 44) == 0 &&
      Get32(Safe.data() + 48) == 0)
    return false;
  return true;
}

bool DecodeDibRle(const uint8_t* Data, size_t Size, uint32_t Compression, int32_t Width, int32_t Height,
                  std::vector<uint8_t>& Indices, std::vector<uint8_t>& Written) {
  if ((Compression != BI_RLE8 && Compression != BI_RLE4) || Width <= 0 || Height <= 0) return false;
  const bool four = Compression == BI_RLE4;
  const size_t count = size_t(Width) * size_t(Height);
  try {
    Indices.assign(count, 0);
    Written.assign(count, 0);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  int64_t x = 0, y = 0;
  size_t p = 0;
  auto put = [&](uint8_t v) {
    // Past the row's end only x moves on. The row needs no test, as y changes only between runs
    // and the loop checks it.
    if (x < Width) {
      const size_t at = size_t(y) * size_t(Width) + size_t(x);
      Indices[at] = v;
      Written[at] = 1;
    }
    ++x;
  };
  while (p + 1 < Size && y < Height) {
    const uint8_t n = Data[p], c = Data[p + 1];
    p += 2;
    if (n > 0) {
      // An encoded run: one index (RLE8) or two alternating indices (RLE4).
      const int64_t room = std::max<int64_t>(0, Width - x);
      // In RLE4 the high four bits come first: n = 5 with c = 0x3A gives 3, 10, 3, 10, 3.
      for (int32_t i = 0; i < n && i < room; ++i) put(four ? ((i & 1) ? c & 15 : c >> 4) : c);
      // The cut part still counts: a run of 10 at x = 6 in a row of 8 writes 2 pixels and leaves x
      // at 16.
      x += std::max<int64_t>(0, n - room);
      continue;
    }
    if (c == 0) {  // end of line
      x = 0;
      ++y;
    } else if (c == 1) {  // end of bitmap
      break;
    } else if (c == 2) {  // delta: move right and up
      if (p + 1 >= Size) break;
      x += Data[p];
      y += Data[p + 1];
      p += 2;
    } else {  // an absolute run of c indices, padded to a 16-bit boundary
      const size_t bytes = four ? (size_t(c) + 1) / 2 : size_t(c);
      if (p + bytes > Size) break;
      for (int32_t i = 0; i < c; ++i) put(four ? ((i & 1) ? Data[p + size_t(i / 2)] & 15 : Data[p + size_t(i / 2)] >> 4)
                                              : Data[p + size_t(i)]);
      // Five RLE4 indices take 3 bytes, and p moves on by 4.
      p += (bytes + 1) & ~size_t(1);
    }
  }
  return true;
}

}  // namespace platform
