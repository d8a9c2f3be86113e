/*
 * Reads uncompressed 24-bit and 32-bit BMP images from a stream into a TBitmap, and writes
 * graphics out in the same form. Loading checks the headers against the bytes left in the stream,
 * reads the pixels as one block, then fills the bitmap row by row, passing 32-bit pixels through
 * channel masks when the header calls for them. The target bitmap is not touched until those
 * checks and reads have succeeded. Both directions start at the stream's current position, so an
 * image may sit inside a larger stream. Saving draws other graphic kinds and pixel formats into a
 * 24-bit copy first.
 */
#include "platform/graphics/bmp_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/graphics/canvas.h"
#include "platform/rtl/binary_io.h"

namespace platform {

namespace {

[[noreturn]] void InvalidBitmap() { throw EInvalidGraphic("Bitmap image is not valid"); }

// Right shift and width of a contiguous channel mask.
void MaskShape(uint32_t Mask, int& Shift, int& Bits) {
  Shift = 0;
  Bits = 0;
  // A zero mask has no set bit to stop the loop below. For 0x00FF0000 the result is Shift 16, Bits
  // 8.
  if (Mask == 0) return;
  while (!(Mask & 1)) {
    Mask >>= 1;
    ++Shift;
  }
  while (Mask & 1) {
    Mask >>= 1;
    ++Bits;
  }
}

uint8_t Channel(uint32_t Pixel, uint32_t Mask, int Shift, int Bits) {
  // A channel without a mask reads as full, so pixels with no alpha mask come out opaque.
  if (Bits == 0) return 255;
  const uint32_t v = (Pixel & Mask) >> Shift;
  if (Bits >= 8) return static_cast<uint8_t>(v >> (Bits - 8));
  // Scales narrow channels to 0..255 with rounding: a 5-bit 16 gives (16 * 255 + 15) / 31 = 132,
  // and 31 gives 255.
  return static_cast<uint8_t>((v * 255 + ((1u << Bits) - 1) / 2) / ((1u << Bits) - 1));
}

}  // namespace

void LoadBitmapFromBMPStream(TBitmap& Bitmap, TStream& Stream) {
  const int64_t start = Stream.Position();
  // Counted from the image's start, like the offsets in its header, so the two compare directly.
  const int64_t available = Stream.Size() - start;
  uint8_t fh[14];
  if (available < 14 + 40 || Stream.Read(fh, 14) != 14) InvalidBitmap();
  if (fh[0] != 'B' || fh[1] != 'M') InvalidBitmap();
  const uint32_t fileSize = GetLE32(fh + 2);
  const uint32_t offBits = GetLE32(fh + 10);
  uint8_t ih[124] = {};
  if (Stream.Read(ih, 4) != 4) InvalidBitmap();
  const uint32_t headerSize = GetLE32(ih);
  // The upper bound keeps the read inside ih; the size field's own 4 bytes are already there.
  if (headerSize < 40 || headerSize > 124 || Stream.Read(ih + 4, headerSize - 4) != headerSize - 4) InvalidBitmap();
  const int32_t width = static_cast<int32_t>(GetLE32(ih + 4));
  const int32_t rawHeight = static_cast<int32_t>(GetLE32(ih + 8));
  const uint16_t bitCount = GetLE16(ih + 14);
  const uint32_t compression = GetLE32(ih + 16);
  // INT32_MIN has no positive counterpart, so negating it for the height would overflow.
  if (GetLE16(ih + 12) != 1 || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) InvalidBitmap();
  if (bitCount != 24 && bitCount != 32) InvalidBitmap();
  const bool topDown = rawHeight < 0;
  const int32_t height = topDown ? -rawHeight : rawHeight;
  uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
  bool useMasks = false;
  if (compression == 3 || compression == 6) {
    if (bitCount != 32) InvalidBitmap();
    useMasks = true;
    // Longer headers hold the masks themselves, with alpha from 56 bytes on; after a shorter one
    // they follow as 12 separate bytes.
    if (headerSize >= 52) {
      for (int i = 0; i < 3; ++i) masks[i] = GetLE32(ih + 40 + 4 * i);
      masks[3] = headerSize >= 56 ? GetLE32(ih + 52) : 0;
    } else {
      uint8_t m[12];
      if (Stream.Read(m, 12) != 12) InvalidBitmap();
      for (int i = 0; i < 3; ++i) masks[i] = GetLE32(m + 4 * i);
    }
  } else if (compression != 0) {
    InvalidBitmap();
  } else if (bitCount == 32) {
    masks[3] = 0xFF000000u;
  }
  // Rows are padded to 4 bytes: 3 pixels at 24 bits use 9 bytes and occupy 12.
  const uint64_t rowBytes = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
  // Dividing instead of multiplying keeps a huge height from overflowing the product below.
  if (rowBytes > static_cast<uint64_t>(available) || static_cast<uint64_t>(height) > static_cast<uint64_t>(available) / rowBytes)
    InvalidBitmap();
  const uint64_t pixelBytes = rowBytes * static_cast<uint64_t>(height);
  // The pixels must be in the stream before anything is allocated for them.
  if (offBits < 14 + headerSize || static_cast<uint64_t>(offBits) + pixelBytes > static_cast<uint64_t>(available))
    InvalidBitmap();
  Stream.SetPosition(start + offBits);
  std::vector<uint8_t> pixels(static_cast<size_t>(pixelBytes));
  Stream.ReadBuffer(pixels.data(), static_cast<int64_t>(pixelBytes));
  // A file image ends where its header says, when that is past the pixels.
  const uint64_t end = std::max<uint64_t>(fileSize, offBits + pixelBytes);
  // Clamped to the stream's end; a size field of 0 leaves the position just after the pixels.
  Stream.SetPosition(start + static_cast<int64_t>(std::min<uint64_t>(end, static_cast<uint64_t>(available))));

  int shift[4], bits[4];
  for (int i = 0; i < 4; ++i) MaskShape(masks[i], shift[i], bits[i]);
  Bitmap.SetPixelFormat(bitCount == 32 ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
  Bitmap.SetSize(width, height);
  for (int32_t y = 0; y < height; ++y) {
    // For a bottom-up image of 10 rows, y = 0 takes stored row 9.
    const uint8_t* src = pixels.data() + rowBytes * static_cast<uint64_t>(topDown ? y : height - 1 - y);
    uint8_t* dst = Bitmap.ScanLine(y);
    if (bitCount == 24) {
      std::memcpy(dst, src, static_cast<size_t>(width) * 3);
      continue;
    }
    for (int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
      if (!useMasks) {
        std::memcpy(dst, src, 4);
        continue;
      }
      const uint32_t p = GetLE32(src);
      // Masks are ordered red, green, blue, alpha, while the bitmap stores blue first.
      dst[2] = Channel(p, masks[0], shift[0], bits[0]);
      dst[1] = Channel(p, masks[1], shift[1], bits[1]);
      dst[0] = Channel(p, masks[2], shift[2], bits[2]);
      dst[3] = Channel(p, masks[3], shift[3], bits[3]);
    }
  }
}

void SaveGraphicToBMPStream(TGraphic& Graphic, TStream& Stream) {
  TBitmap copy;
  TBitmap* bmp = dynamic_cast<TBitmap*>(&Graphic);
  if (!bmp || (bmp->PixelFormat() != TPixelFormat::pf24bit &&
               bmp->PixelFormat() != TPixelFormat::pf32bit)) {
    copy.SetPixelFormat(TPixelFormat::pf24bit);
    copy.SetSize(Graphic.Width(), Graphic.Height());
    if (!Graphic.Empty()) copy.Canvas()->Draw(0, 0, &Graphic);
    bmp = &copy;
  }
  const int32_t w = bmp->Width(), h = bmp->Height();
  const int bitCount = bmp->PixelFormat() == TPixelFormat::pf32bit ? 32 : 24;
  const uint32_t rowBytes = static_cast<uint32_t>(((static_cast<uint64_t>(w) * bitCount + 31) / 32) * 4);
  const uint32_t imageSize = rowBytes * static_cast<uint32_t>(h);
  uint8_t head[54] = {};
  head[0] = 'B';
  head[1] = 'M';
  PutLE32(head + 2, 54 + imageSize);
  PutLE32(head + 10, 54);
  PutLE32(head + 14, 40);
  PutLE32(head + 18, static_cast<uint32_t>(w));
  // A positive height declares bottom-up rows, which the loop below must match.
  PutLE32(head + 22, static_cast<uint32_t>(h));
  PutLE16(head + 26, 1);
  PutLE16(head + 28, static_cast<uint16_t>(bitCount));
  PutLE32(head + 34, imageSize);
  Stream.WriteBuffer(head, 54);
  // The copy covers only the pixels, so the padding bytes stay zero in each row.
  std::vector<uint8_t> row(rowBytes, 0);
  for (int32_t y = h - 1; y >= 0; --y) {
    std::memcpy(row.data(), bmp->ScanLine(y), static_cast<size_t>(w) * (bitCount / 8));
    Stream.WriteBuffer(row.data(), rowBytes);
  }
}

void LoadGraphicFromBMPStream(TGraphic& Graphic, TStream& Stream) {
  auto* bmp = dynamic_cast<TBitmap*>(&Graphic);
  // Refused before the stream is read, so its position does not move.
  if (!bmp) InvalidBitmap();
  LoadBitmapFromBMPStream(*bmp, Stream);
}

}  // namespace platform
