/*
 * Scalar helpers for the engine: angle conversion, trigonometry, powers, rounding to integers and
 * clamping. Most work in TExt and narrow to float once at the end. Rounding follows the thread's
 * current mode, which SetEngineFPUMode pins to nearest, and InitVectorGeometry must run before
 * PackedPathAvailable can report true.
 */
#include "engine3d/base/scalar_math.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "platform/system/sysinfo.h"

namespace engine3d {

namespace {

bool GPackedPath = false;

// Integer conversion of an already whole value, as the x87 store does it.
int32_t StoreInt32(TExt WholeValue) {
  // The negated range test also catches NaN, for which both comparisons are false; converting such
  // a value directly would be undefined.
  if (!(WholeValue >= -2147483648.0L && WholeValue <= 2147483647.0L)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(WholeValue);
}

}  // namespace

TExt DegreesToRadians(TExt Degrees) { return Degrees * cPIdiv180; }
TExt RadiansToDegrees(TExt Radians) { return Radians * c180divPI; }
float DegreesToRadiansSingle(float Degrees) { return static_cast<float>(static_cast<TExt>(Degrees) * cPIdiv180s); }
float RadiansToDegreesSingle(float Radians) { return static_cast<float>(static_cast<TExt>(Radians) * c180divPIs); }

// Removes whole turns, then folds the rest into -180..180: 725 gives 5, 190 gives -170 and -190
// gives 170. Both 180 and -180 stay as they are.
float NormalizeDegrees(float Angle) {
  TExt r = Angle - IntPart(static_cast<TExt>(Angle) * cInv360) * c360;
  if (r > c180)
    r -= c360;
  else if (r < -c180)
    r += c360;
  return static_cast<float>(r);
}

void SinCosExtended(TExt Angle, TExt& Sine, TExt& Cosine) {
  Sine = std::sin(Angle);
  Cosine = std::cos(Angle);
}

void SinCosSingle(float Angle, float& Sine, float& Cosine) {
  const TExt a = Angle;
  Sine = static_cast<float>(std::sin(a));
  Cosine = static_cast<float>(std::cos(a));
}

void SinCosScaled(TExt Angle, TExt Radius, TExt& Sine, TExt& Cosine) {
  Sine = std::sin(Angle) * Radius;
  Cosine = std::cos(Angle) * Radius;
}

// Result in 0..pi. X must lie within -1..1, or the square root is NaN.
TExt ArcCosExtended(TExt X) { return std::atan2(std::sqrt(1 - X * X), X); }
float ArcCosSingle(float X) { return static_cast<float>(ArcCosExtended(X)); }
TExt ArcSinExtended(TExt X) { return std::atan2(X, std::sqrt(1 - X * X)); }
TExt ArcTan2Extended(TExt Y, TExt X) { return std::atan2(Y, X); }
float ArcTan2Single(float Y, float X) { return static_cast<float>(std::atan2(static_cast<TExt>(Y), static_cast<TExt>(X))); }
TExt TanExtended(TExt X) { return std::tan(X); }
float RSqrt(float X) { return static_cast<float>(1 / std::sqrt(static_cast<TExt>(X))); }

TExt IntPower(TExt Base, int32_t N) {
  if (N == 0) return 1;
  // Negating as unsigned keeps the lowest int32_t valid. The loop then squares b for each bit of
  // e: base 2, N = -3 has e = 3, result goes 2, then 8, and the return is 1 / 8.
  uint32_t e = N < 0 ? 0u - static_cast<uint32_t>(N) : static_cast<uint32_t>(N);
  TExt result = 1, b = Base;
  while (e != 0) {
    if (e & 1u) result *= b;
    b *= b;
    e >>= 1;
  }
  return N < 0 ? 1 / result : result;
}

float PowerSingle(float Base, float Exponent) {
  if (Exponent == 0) return 1;
  if (Base == 0 && Exponent > 0) return 0;
  // Whole exponents avoid the logarithm, so a negative base works: -2 to the power 3 is -8. With a
  // fractional exponent a negative base gives NaN.
  if (RoundToFloat(Exponent) == Exponent) return static_cast<float>(IntPower(Base, RoundSingle(Exponent)));
  return static_cast<float>(std::exp(static_cast<TExt>(Exponent) * std::log(static_cast<TExt>(Base))));
}

// Under round-to-nearest, ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
float RoundToFloat(float X) { return std::nearbyint(X); }
int32_t RoundSingle(float X) { return StoreInt32(std::nearbyint(static_cast<TExt>(X))); }
int32_t TruncSingle(float X) { return StoreInt32(std::trunc(static_cast<TExt>(X))); }
TExt IntPart(TExt X) { return std::trunc(X); }
TExt FracPart(TExt X) { return X - std::trunc(X); }

int32_t FloorSingle(float X) {
  const int32_t t = TruncSingle(X);
  // Truncation already is the floor for whole and non-negative values. For -2.5 it gives -2, so
  // one is subtracted below to reach -3.
  if (X >= 0 || static_cast<TExt>(t) == static_cast<TExt>(X)) return t;
  // Wraps like the integer unit for the indefinite value of a NaN argument.
  return static_cast<int32_t>(static_cast<uint32_t>(t) - 1u);
}

TExt MaxExtended(TExt A, TExt B) { return A > B ? A : B; }
int32_t MaxInteger(int32_t A, int32_t B) { return A > B ? A : B; }

float ClampSingle(float Value, float Min, float Max) {
  if (Value < Min) return Min;
  if (Value > Max) return Max;
  // A NaN value fails every comparison here and ends up as Min.
  if (Value >= Min && Value <= Max) return Value;
  return Min;
}

void ScaleSingleArray(float* Values, int32_t Count, float Factor) {
  for (int32_t i = 0; i < Count; ++i) Values[i] = static_cast<float>(static_cast<TExt>(Values[i]) * Factor);
}

// The rounding mode belongs to the calling thread, so other running threads are not affected.
void SetEngineFPUMode() {
  // Nothing traps under the process defaults; the rounding mode is the one thing to pin.
  if (std::fegetround() != FE_TONEAREST) std::fesetround(FE_TONEAREST);
}

bool PackedPathAvailable() { return GPackedPath; }

void InitVectorGeometry() {
  const platform::TCpuidSnapshot& id = platform::CpuidSnapshot();
  // Ext1Edx counts only once CPUID exists and the processor reports an extended leaf above
  // 0x80000000.
  GPackedPath = id.HasCpuid && id.MaxExtendedLeaf > 0x80000000u && (id.Ext1Edx & 0x80000000u) != 0;
}

void FinalVectorGeometry() {}

}  // namespace engine3d
