/*
 * Converts single pixels between RGB and two other colour forms. The CMYK pair works in integers
 * and truncates, so a round trip may lose a level. The CIELab pair goes through linear light and
 * XYZ in doubles, and packs the result into three bytes that the reverse function unpacks with the
 * same scales.
 */
#include "imaging/core/convert/ie_color_conversion.h"

#include <algorithm>
#include <cmath>

#include "imaging/core/ie_pixel_helpers.h"

namespace imaging {

void IECMYKToRGB(const TCMYK& Value, TRGB& Out) {
  const int32_t k = Value.k;
  Out.r = uint8_t(int32_t(Value.c) * k / 255);
  Out.g = uint8_t(int32_t(Value.m) * k / 255);
  Out.b = uint8_t(int32_t(Value.y) * k / 255);
}

// The largest channel becomes k and the others are scaled against it. For example (200, 100, 50)
// gives k 200 and c, m, y of 255, 127, 63, which convert back to (200, 99, 49).
void IERGBToCMYK(const TRGB& Value, TCMYK& Out) {
  int32_t k = std::max({int32_t(Value.r), int32_t(Value.g), int32_t(Value.b)});
  const int32_t big = k;
  // Black would divide by zero. The divisor becomes 1 while big still stores 0 as k.
  if (k == 0) k = 1;
  Out.c = uint8_t(int32_t(Value.r) * 255 / k);
  Out.m = uint8_t(int32_t(Value.g) * 255 / k);
  Out.y = uint8_t(int32_t(Value.b) * 255 / k);
  Out.k = uint8_t(big);
}

namespace {

// Undoes the sRGB transfer curve, for t in 0..1.
double Linearise(double t) { return t <= 0.03928 ? t / 12.92 : IEPowerDouble((t + 0.055) / 1.055, 2.4); }

// The CIELab cube root, with a straight line near zero where the root would be too steep.
double LabF(double t) { return t > 0.008856 ? IEPowerDouble(t, 1.0 / 3.0) : 7.787 * t + 16.0 / 116.0; }

// Trunc of a double into a byte, keeping the low byte of out-of-range values.
uint8_t TruncByte(double v) {
  // Converting an infinity or NaN to an integer is undefined, so it is caught first.
  if (!std::isfinite(v)) return 0;
  return uint8_t(int64_t(std::trunc(v)) & 0xFF);
}

// Inverse of LabF; the subtracted constant is 16/116.
double LabInv(double f) {
  const double f3 = f * f * f;
  return f3 > 0.008856 ? f3 : (f - 0.13793103448) / 7.787;
}

// Applies the sRGB curve and rounds. Lab values outside the RGB range are clamped here, and the
// negated test also sends NaN to 0.
uint8_t Compand(double t) {
  t = t <= 0.0031308 ? 12.92 * t : 1.055 * IEPowerDouble(t, 1.0 / 2.4) - 0.055;
  const double v = std::nearbyint(t * 255);
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8_t(IEClampToByte(int32_t(v)));
}

}  // namespace

void IERGBToCIELab(uint8_t* Out, const TRGB& c) {
  const double r = Linearise(c.r / 255.0), g = Linearise(c.g / 255.0), b = Linearise(c.b / 255.0);
  // X and Z are divided by the D65 white point, whose Y is 1, so neutral colours get a* and b*
  // near 0.
  const double X = (0.412453 * r + 0.35758 * g + 0.180423 * b) / 0.95047;
  const double Y = 0.212671 * r + 0.71516 * g + 0.072169 * b;
  const double Z = (0.019334 * r + 0.119193 * g + 0.950227 * b) / 1.08883;
  const double fy = LabF(Y);
  const double L = Y > 0.008856 ? 116 * fy - 16 : 903.3 * Y;
  const double a = 500 * (LabF(X) - fy);
  const double bb = 200 * (fy - LabF(Z));
  Out[0] = TruncByte(L * 255 / 100);
  // A negative value keeps its two's complement byte: -20 is stored as 236 and read back through
  // int8_t as -20.
  Out[1] = TruncByte(a);
  Out[2] = TruncByte(bb);
}

void IECIELabToRGB(TRGB& Out, const uint8_t* Pixel) {
  // The factor is 100/255 and brings the stored byte back to L* 0..100.
  const double fy = (Pixel[0] * 0.39215686275 + 16) / 116;
  const double fx = fy + int8_t(Pixel[1]) / 500.0;
  const double fz = fy - int8_t(Pixel[2]) / 200.0;
  const double X = 0.95047 * LabInv(fx), Y = LabInv(fy), Z = 1.08883 * LabInv(fz);
  const double R = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
  const double G = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
  const double B = 0.0557 * X - 0.204 * Y + 1.057 * Z;
  Out.r = Compand(R);
  Out.g = Compand(G);
  Out.b = Compand(B);
}

}  // namespace imaging
