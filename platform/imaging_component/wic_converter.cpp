// The format converter: to 8-bit BGR from every format the decoder hands over (alpha is
// dropped), and the identity. Rows are converted one at a time through a row of the source's
// format.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/imaging_component/wmp_codec.h"

namespace platform::wic_detail {

namespace {

uint8_t From16(uint16_t V) { return static_cast<uint8_t>((uint32_t(V) * 255 + 32767) / 65535); }
// Five bits to eight, the top bits repeated below so that 31 gives 255.
uint8_t Expand5(uint32_t V) { return static_cast<uint8_t>(V << 3 | V >> 2); }
uint16_t Word(const uint8_t* P) {
  uint16_t v;
  std::memcpy(&v, P, 2);
  return v;
}

void ToBGR24(TWICPixelFormat From, const uint8_t* S, uint8_t* D, uint32_t Width) {
  for (uint32_t x = 0; x < Width; ++x, D += 3) {
    uint8_t b, g, r;
    switch (From) {
      case TWICPixelFormat::BlackWhite: b = g = r = (S[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0; break;
      case TWICPixelFormat::Gray8: b = g = r = S[x]; break;
      case TWICPixelFormat::Gray16: b = g = r = From16(Word(S + 2 * x)); break;
      case TWICPixelFormat::BGR24: b = S[3 * x], g = S[3 * x + 1], r = S[3 * x + 2]; break;
      case TWICPixelFormat::RGB24: r = S[3 * x], g = S[3 * x + 1], b = S[3 * x + 2]; break;
      case TWICPixelFormat::BGRA32: b = S[4 * x], g = S[4 * x + 1], r = S[4 * x + 2]; break;
      case TWICPixelFormat::RGB48:
        r = From16(Word(S + 6 * x)), g = From16(Word(S + 6 * x + 2)), b = From16(Word(S + 6 * x + 4));
        break;
      case TWICPixelFormat::CMYK32:
      case TWICPixelFormat::CMYKA40: {
        const uint8_t* p = S + (From == TWICPixelFormat::CMYK32 ? 4 : 5) * x;
        const uint32_t k = 255 - p[3];
        r = static_cast<uint8_t>((255 - p[0]) * k / 255);
        g = static_cast<uint8_t>((255 - p[1]) * k / 255);
        b = static_cast<uint8_t>((255 - p[2]) * k / 255);
        break;
      }
      case TWICPixelFormat::BGR555: {
        const uint16_t w = Word(S + 2 * x);
        b = Expand5(w & 31), g = Expand5((w >> 5) & 31), r = Expand5((w >> 10) & 31);
        break;
      }
      case TWICPixelFormat::BGR565: {
        const uint16_t w = Word(S + 2 * x);
        const uint32_t g6 = (w >> 5) & 63;
        b = Expand5(w & 31), g = static_cast<uint8_t>(g6 << 2 | g6 >> 4), r = Expand5((w >> 11) & 31);
        break;
      }
      case TWICPixelFormat::RGBA64:
        r = From16(Word(S + 8 * x)), g = From16(Word(S + 8 * x + 2)), b = From16(Word(S + 8 * x + 4));
        break;
      default: b = g = r = 0; break;
    }
    D[0] = b, D[1] = g, D[2] = r;
  }
}

class TConverter : public TWICFormatConverter {
public:
  bool Initialize(TWICBitmapSource* Source, TWICPixelFormat Target) override {
    if (!Source) return false;
    const TWICPixelFormat from = Source->GetPixelFormat();
    if (Target != from && (Target != TWICPixelFormat::BGR24 || WICBitsPerPixel(from) == 0 ||
                           from == TWICPixelFormat::Indexed1 || from == TWICPixelFormat::Indexed8))
      return false;
    FSource = Source;
    FFrom = from;
    FTarget = Target;
    return true;
  }
  TWICPixelFormat GetPixelFormat() override { return FSource ? FTarget : TWICPixelFormat::Other; }
  void GetSize(uint32_t& Width, uint32_t& Height) override {
    Width = Height = 0;
    if (FSource) FSource->GetSize(Width, Height);
  }
  bool CopyPixels(const TWICRect& Rect, uint32_t Stride, uint32_t BufferSize, uint8_t* Buffer) override {
    if (!FSource) return false;
    if (FFrom == FTarget) return FSource->CopyPixels(Rect, Stride, BufferSize, Buffer);
    if (Rect.Width < 0 || Rect.Height < 0) return false;
    const uint64_t rowBytes = uint64_t(Rect.Width) * 3;
    if (Stride < rowBytes || (Rect.Height > 0 && uint64_t(Stride) * (Rect.Height - 1) + rowBytes > BufferSize))
      return false;
    const uint32_t sourceRow = static_cast<uint32_t>((uint64_t(Rect.Width) * WICBitsPerPixel(FFrom) + 7) / 8);
    FRow.resize(sourceRow);
    for (int32_t i = 0; i < Rect.Height; ++i) {
      if (!FSource->CopyPixels({Rect.X, Rect.Y + i, Rect.Width, 1}, sourceRow, sourceRow, FRow.data())) return false;
      ToBGR24(FFrom, FRow.data(), Buffer + size_t(i) * Stride, static_cast<uint32_t>(Rect.Width));
    }
    return true;
  }

private:
  TWICBitmapSource* FSource = nullptr;
  TWICPixelFormat FFrom = TWICPixelFormat::Other;
  TWICPixelFormat FTarget = TWICPixelFormat::Other;
  std::vector<uint8_t> FRow;
};

}  // namespace

std::unique_ptr<TWICFormatConverter> CreateConverter() { return std::make_unique<TConverter>(); }

}  // namespace platform::wic_detail
