// Pixel-format tables and the small stateless number, colour, bit and row helpers that
// codecs, processing and the image container call per pixel or per row.
//
// One pixel in memory, by format:
//   ie1g      1 bit, most significant bit leftmost, 1 white
//   ie8p      palette index          ie8g   gray byte
//   ie16g     little-endian gray word
//   ie24RGB   blue, green, red       ie32RGB blue, green, red, unused byte (never alpha)
//   ie32f     single, 0.0 black .. 1.0 white
//   ieCMYK    C, M, Y, K each inverted (255 = no ink)
//   ieRGB48   red, green, blue words
//   ieCIELab  L* 0..255 for 0..100, a* and b* signed bytes
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"

namespace imaging {

extern const int32_t IEPixelFormatBits[IEPixelFormatCount];
extern const int32_t IEPixelFormatChannels[IEPixelFormatCount];
// "ie24RGB" etc.: the enumeration names, used in messages.
const char* IEPixelFormatName(TIEPixelFormat pf);

// Numbers.
int32_t IECeil(long double x);
int32_t IEFloor(long double x);
inline int32_t IEMin(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t IEMax(int32_t a, int32_t b) { return a > b ? a : b; }
inline double IEMinFloat(double a, double b) { return b < a ? b : a; }
inline double IEMaxFloat(double a, double b) { return b > a ? b : a; }
inline int32_t IEClamp(int32_t v, int32_t lo, int32_t hi) { return v <= lo ? lo : (v >= hi ? hi : v); }
inline int32_t IEClampToByte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline void IESwapInt(int32_t& a, int32_t& b) {
  int32_t t = a;
  a = b;
  b = t;
}
inline void IESwapByte(uint8_t& a, uint8_t& b) {
  uint8_t t = a;
  a = b;
  b = t;
}
void IEOrderCorners(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2);

// Colours.
inline TRGB IECreateRGB(uint8_t r, uint8_t g, uint8_t b) { return TRGB{b, g, r}; }
inline TCMYK IECreateCMYK(uint8_t c, uint8_t m, uint8_t y, uint8_t k) { return TCMYK{c, m, y, k}; }
inline bool IESameRGB(const TRGB& a, const TRGB& b) { return a == b; }
inline TColor IERGBToTColor(const TRGB& c) { return TColor(uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16)); }
// A TRGB passed as one 32-bit value: blue bits 0-7, green 8-15, red 16-23.
inline uint32_t IERGBToDWord(const TRGB& c) { return uint32_t(c.b) | (uint32_t(c.g) << 8) | (uint32_t(c.r) << 16); }
// System colours (high bit set) are resolved to their RGB value first.
TColor IEColorToRGB(TColor c);
TRGB IETColorToRGB(TColor c);
TRGBA IETColorToRGBA(TColor c, uint8_t alpha);
int32_t IERGBToGray(const TRGB& c);
void IEYCbCrToRGB(TRGB& out, int32_t Y, int32_t Cb, int32_t Cr);

// Bits, rows and words.
int32_t IEBitmapRowLen(int32_t width, int32_t bits, int32_t alignment);
int32_t IEMaskBitLength(uint32_t mask);
int32_t IECeilLog2(int32_t n);
void IEReverseBits8(uint8_t& b);
// The 256 bytes with their bit order reversed, for coders that reverse whole buffers.
const uint8_t* IEReverseBitsTable();
void IEReverseBits32(uint32_t& v);
// Four-byte blue, green, red, alpha pixels split into a 24-bit row and an alpha row (Alpha
// may be null), and the reverse (a null Alpha joins 255). The rows must not overlap.
void IESplitBGRARow(const uint8_t* BGRA, uint8_t* BGR, uint8_t* Alpha, int32_t Width);
// The same from red, green, blue, alpha pixels (red and blue exchanged on the way).
void IESplitRGBARow(const uint8_t* RGBA, uint8_t* BGR, uint8_t* Alpha, int32_t Width);
void IEJoinBGRARow(const uint8_t* BGR, const uint8_t* Alpha, uint8_t* BGRA, int32_t Width);
// The bitwise or and the bitwise and of Count bytes folded into Or and And (an alpha row:
// Or is 0 when it is all clear, And 255 when it is all opaque).
void IEFoldOrAnd(const uint8_t* Row, int32_t Count, uint8_t& Or, uint8_t& And);
inline uint16_t IESwapWord(uint16_t v) { return uint16_t((v << 8) | (v >> 8)); }
void IESwapWordArray(uint16_t* words, int32_t count);
inline uint32_t IESwapDWord(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Powers.
long double IEIntPower(int32_t n, long double x);
long double IEPower(long double base, long double exponent);
double IEPowerDouble(double base, double exponent);

// True when the processor reports MMX (the display controls pick drawing routines by it).
bool IECPUHasMMX();

}  // namespace imaging
