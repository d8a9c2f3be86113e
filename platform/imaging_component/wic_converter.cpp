// The format converter: to 8-bit BGR from every format the decoder hands over (alpha is
// dropped, premultiplied colours are taken as they are), and the identity. Rows are converted
// one at a time through a row of the source's format. Fixed point, half and float samples hold
// linear light and go to 8 bits through the sRGB curve, as the component's own converter takes
// them to its 8-bit formats.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/imaging_component/wmp_codec.h"

namespace platform::wic_detail {

namespace {

// Adding 32767, half the divisor, rounds to the nearest value: 128 gives 0, 129 gives 1 and 65535
// gives 255. The largest product still fits in 32 bits.
uint8_t From16(uint16_t V) { return static_cast<uint8_t>((uint32_t(V) * 255 + 32767) / 65535); }
// Five bits to eight, the top bits repeated below so that 31 gives 255.
uint8_t Expand5(uint32_t V) { return static_cast<uint8_t>(V << 3 | V >> 2); }
// Copies the bytes so that P needs no alignment; the value is read in the machine's own byte
// order.
uint16_t Word(const uint8_t* P) {
  uint16_t v;
  std::memcpy(&v, P, 2);
  return v;
}
uint32_t Long(const uint8_t* P) {
  uint32_t v;
  std::memcpy(&v, P, 4);
  return v;
}

// Linear light (1.0 white) to an 8-bit sRGB sample; NaN and everything at or below 0 give 0.
uint8_t LinearTo8(double V) {
  // Written as a negation because comparisons with NaN are false: a test for V <= 0 would let NaN
  // through to the cast below.
  if (!(V > 0)) return 0;
  if (V >= 1) return 255;
  // The sRGB curve is a straight line near black and a power above it: 0.001 gives 3 and 0.5 gives
  // 188.
  const double s = V <= 0.0031308 ? V * 12.92 : 1.055 * std::pow(V, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::nearbyint(s * 255));
}

// Splits a half into its sign, 5 exponent bits and 10 mantissa bits. Exponent 0 has no implied
// leading bit, so 0x0001 is 2^-24.
double HalfToDouble(uint16_t H) {
  const int32_t exponent = (H >> 10) & 31, mantissa = H & 1023;
  const double sign = (H & 0x8000) ? -1 : 1;
  if (exponent == 0) return sign * std::ldexp(mantissa, -24);
  // Infinities and NaN pass through as such; LinearTo8 later makes them 255, or 0 for negative
  // infinity and NaN.
  if (exponent == 31) return mantissa ? std::nan("") : sign * HUGE_VAL;
  // The 1024 is the implied leading bit, and 25 is the bias of 15 plus the 10 mantissa bits:
  // 0x3800 has exponent 14, giving 1024 * 2^-11 = 0.5.
  return sign * std::ldexp(mantissa + 1024, exponent - 25);
}

double FloatAt(const uint8_t* P) {
  float f;
  std::memcpy(&f, P, 4);
  return f;
}

// The samples of a high-range format: their kind, the bytes of one pixel and whether it holds
// grey (one sample) or red, green and blue.
enum class TSampleKind { None, Fixed16, Fixed32, Half, Float };
struct THighRange {
  TSampleKind Kind;
  // Includes an alpha or unused fourth sample, so stepping by it skips what is not converted.
  uint32_t PixelBytes;
  bool Grey;
};
THighRange HighRangeOf(TWICPixelFormat F) {
  using K = TSampleKind;
  switch (F) {
    case TWICPixelFormat::Gray16Fixed: return {K::Fixed16, 2, true};
    case TWICPixelFormat::Gray16Half: return {K::Half, 2, true};
    case TWICPixelFormat::Gray32Fixed: return {K::Fixed32, 4, true};
    case TWICPixelFormat::Gray32Float: return {K::Float, 4, true};
    case TWICPixelFormat::RGB48Fixed: return {K::Fixed16, 6, false};
    case TWICPixelFormat::RGB48Half: return {K::Half, 6, false};
    case TWICPixelFormat::RGB64Fixed:
    case TWICPixelFormat::RGBA64Fixed: return {K::Fixed16, 8, false};
    case TWICPixelFormat::RGB64Half:
    case TWICPixelFormat::RGBA64Half: return {K::Half, 8, false};
    case TWICPixelFormat::RGB96Fixed: return {K::Fixed32, 12, false};
    case TWICPixelFormat::RGB96Float: return {K::Float, 12, false};
    case TWICPixelFormat::RGB128Fixed:
    case TWICPixelFormat::RGBA128Fixed: return {K::Fixed32, 16, false};
    case TWICPixelFormat::RGB128Float:
    case TWICPixelFormat::RGBA128Float:
    case TWICPixelFormat::PRGBA128Float: return {K::Float, 16, false};
    default: return {K::None, 0, false};
  }
}

double SampleAt(TSampleKind Kind, const uint8_t* P) {
  switch (Kind) {
    // The cast to a signed type must come before the division: 0x2000 gives 1.0, but 0xE000 has to
    // give -1.0, not 7.0.
    case TSampleKind::Fixed16: return static_cast<int16_t>(Word(P)) / 8192.0;
    case TSampleKind::Fixed32: return static_cast<int32_t>(Long(P)) / 16777216.0;
    case TSampleKind::Half: return HalfToDouble(Word(P));
    case TSampleKind::Float: return FloatAt(P);
    case TSampleKind::None: break;
  }
  return 0;
}

// Converts a row of a high-range format; false when From is not one.
bool HighRangeToBGR24(TWICPixelFormat From, const uint8_t* S, uint8_t* D, uint32_t Width) {
  const THighRange f = HighRangeOf(From);
  // Leaves D untouched, so ToBGR24 can go on with its own cases for the same row.
  if (f.Kind == TSampleKind::None) return false;
  const uint32_t sampleBytes = f.Kind == TSampleKind::Fixed16 || f.Kind == TSampleKind::Half ? 2 : 4;
  for (uint32_t x = 0; x < Width; ++x, D += 3, S += f.PixelBytes) {
    if (f.Grey) {
      D[0] = D[1] = D[2] = LinearTo8(SampleAt(f.Kind, S));
    } else {
      // Samples arrive red first but are stored blue first, hence the falling indexes.
      D[2] = LinearTo8(SampleAt(f.Kind, S));
      D[1] = LinearTo8(SampleAt(f.Kind, S + sampleBytes));
      D[0] = LinearTo8(SampleAt(f.Kind, S + 2 * sampleBytes));
    }
  }
  return true;
}

void ToBGR24(TWICPixelFormat From, const uint8_t* S, uint8_t* D, uint32_t Width) {
  if (HighRangeToBGR24(From, S, D, Width)) return;
  for (uint32_t x = 0; x < Width; ++x, D += 3) {
    uint8_t b, g, r;
    switch (From) {
      // The leftmost pixel is the highest bit of its byte: pixel 10 is read from byte 1 with mask
      // 0x20.
      case TWICPixelFormat::BlackWhite: b = g = r = (S[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0; break;
      case TWICPixelFormat::Gray8: b = g = r = S[x]; break;
      case TWICPixelFormat::Gray16: b = g = r = From16(Word(S + 2 * x)); break;
      case TWICPixelFormat::BGR24: b = S[3 * x], g = S[3 * x + 1], r = S[3 * x + 2]; break;
      case TWICPixelFormat::RGB24: r = S[3 * x], g = S[3 * x + 1], b = S[3 * x + 2]; break;
      case TWICPixelFormat::BGRA32:
      case TWICPixelFormat::BGRX32:
      case TWICPixelFormat::PBGRA32: b = S[4 * x], g = S[4 * x + 1], r = S[4 * x + 2]; break;
      case TWICPixelFormat::RGB48:
        r = From16(Word(S + 6 * x)), g = From16(Word(S + 6 * x + 2)), b = From16(Word(S + 6 * x + 4));
        break;
      case TWICPixelFormat::CMYK32:
      case TWICPixelFormat::CMYKA40: {
        const uint8_t* p = S + (From == TWICPixelFormat::CMYK32 ? 4 : 5) * x;
        // Black scales what each ink leaves: with magenta 128 and black 51, k is 204 and green is
        // 127 * 204 / 255 = 101, rounded down.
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
        // Green has six bits, so its top two are repeated below: 63 gives 255 and 32 gives 130.
        b = Expand5(w & 31), g = static_cast<uint8_t>(g6 << 2 | g6 >> 4), r = Expand5((w >> 11) & 31);
        break;
      }
      case TWICPixelFormat::RGBA64:
      case TWICPixelFormat::PRGBA64:
        r = From16(Word(S + 8 * x)), g = From16(Word(S + 8 * x + 2)), b = From16(Word(S + 8 * x + 4));
        break;
      case TWICPixelFormat::CMYK64:
      case TWICPixelFormat::CMYKA80: {
        // The 8-bit formula on the samples rounded to 8 bits.
        const uint8_t* p = S + (From == TWICPixelFormat::CMYK64 ? 8 : 10) * x;
        // Black is the fourth 16-bit sample, at byte 6; the alpha of CMYKA80 behind it is skipped
        // by the 10-byte step.
        const uint32_t k = 255 - From16(Word(p + 6));
        r = static_cast<uint8_t>((255 - From16(Word(p))) * k / 255);
        g = static_cast<uint8_t>((255 - From16(Word(p + 2))) * k / 255);
        b = static_cast<uint8_t>((255 - From16(Word(p + 4))) * k / 255);
        break;
      }
      case TWICPixelFormat::RGBE32: {
        // Mantissas scaled by the shared exponent (biased by 128, and 8 for the mantissa's bits).
        const uint8_t* p = S + 4 * x;
        // A zero exponent means black whatever the mantissas hold. Otherwise exponent 129 gives a
        // scale of 2^-7, so a mantissa of 128 becomes 1.0 and is stored as 255.
        const double scale = p[3] == 0 ? 0 : std::ldexp(1.0, int32_t(p[3]) - 136);
        r = LinearTo8(p[0] * scale), g = LinearTo8(p[1] * scale), b = LinearTo8(p[2] * scale);
        break;
      }
      case TWICPixelFormat::BGR101010: {
        const uint32_t w = Long(S + 4 * x);
        // Drops the low two bits instead of rounding: 1023 gives 255 and 515 gives 128.
        b = static_cast<uint8_t>((w & 1023) >> 2);
        g = static_cast<uint8_t>(((w >> 10) & 1023) >> 2);
        r = static_cast<uint8_t>(((w >> 20) & 1023) >> 2);
        break;
      }
      // Formats without a case turn black. TConverter does not get here with them, since
      // Initialize refuses them for BGR24.
      default: b = g = r = 0; break;
    }
    D[0] = b, D[1] = g, D[2] = r;
  }
}

// Pulls pixels from its source only when CopyPixels is called, so it keeps just a pointer and one
// row of scratch space. Initialize must succeed first; until then the format is Other, the size 0
// by 0 and copying fails. A later Initialize that fails leaves the previous setup in force.
class TConverter : public TWICFormatConverter {
public:
  bool Initialize(TWICBitmapSource* Source, TWICPixelFormat Target) override {
    if (!Source) return false;
    const TWICPixelFormat from = Source->GetPixelFormat();
    // The same format is accepted whatever it is, even Other. Indexed pixels are refused for BGR24
    // because they are palette positions and no palette reaches this class.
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
    // With nothing to convert, the source writes straight to the caller's buffer and its own
    // checks decide the result.
    if (FFrom == FTarget) return FSource->CopyPixels(Rect, Stride, BufferSize, Buffer);
    // Negative sizes must go before the casts below, which would turn them into huge unsigned
    // numbers.
    if (Rect.Width < 0 || Rect.Height < 0) return false;
    const uint64_t rowBytes = uint64_t(Rect.Width) * 3;
    // The last row needs no padding after it: 10 pixels by 3 rows at stride 32 need 2 * 32 + 30 =
    // 94 bytes, not 96. The sum is done in 64 bits so that it cannot wrap.
    if (Stride < rowBytes || (Rect.Height > 0 && uint64_t(Stride) * (Rect.Height - 1) + rowBytes > BufferSize))
      return false;
    // Rounds up to whole bytes: 10 BlackWhite pixels take (10 + 7) / 8 = 2 bytes.
    const uint32_t sourceRow = static_cast<uint32_t>((uint64_t(Rect.Width) * WICBitsPerPixel(FFrom) + 7) / 8);
    FRow.resize(sourceRow);
    for (int32_t i = 0; i < Rect.Height; ++i) {
      // The row is expected to start with pixel Rect.X at its first byte, as ToBGR24 counts from
      // 0. A failure partway leaves the rows already converted in Buffer.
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
