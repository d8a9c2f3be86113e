// Independent scalar models of the blend formulas, written from their definitions
// with integer arithmetic only (no lookup tables, no packing, no lanes).
#pragma once

#include <cstdint>

namespace blend_model {

// round(a * b / 255); the quotient is never exactly halfway.
inline uint32_t Mul(uint32_t A, uint32_t B) { return (2 * A * B + 255) / 510; }
// round(n * 255 / d) with ties to even, low 8 bits; 0 for d = 0.
inline uint32_t Div(uint32_t D, uint32_t N) {
  if (D == 0) return 0;
  const uint32_t q = N * 255 / D, r = N * 255 % D;
  uint32_t v = q;
  if (2 * r > D || (2 * r == D && (q & 1))) ++v;
  return v & 0xFF;
}
inline uint32_t P(uint32_t C, uint32_t W) { return (C * W + 128) >> 8; }
inline uint32_t Q(uint32_t X, uint32_t Y, uint32_t W) { return (X * W + Y * (256 - W) + 128) >> 8; }

inline uint32_t Ch(uint32_t C, int I) { return (C >> (8 * I)) & 0xFF; }
template <class Fn>
inline uint32_t Build(Fn F) {  // F(channel index 0..3) -> value
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) r |= (F(i) & 0xFF) << (8 * i);
  return r;
}

// Colour channels by the table formula with weight A; alpha given.
inline uint32_t PlainMix(uint32_t X, uint32_t Y, uint32_t A, uint32_t Alpha) {
  return Build([&](int i) { return i == 3 ? Alpha : Mul(A, Ch(X, i)) + Mul(255 - A, Ch(Y, i)); });
}
inline uint32_t PackedMix(uint32_t X, uint32_t Y, uint32_t W) {
  return Build([&](int i) { return P(Ch(X, i), W) + P(Ch(Y, i), 255 - W); });
}
inline uint32_t LaneMix(uint32_t X, uint32_t Y, uint32_t W) {
  return Build([&](int i) { return Q(Ch(X, i), Ch(Y, i), W); });
}

inline uint32_t BlendPlain(uint32_t F, uint32_t B) {
  const uint32_t a = F >> 24;
  if (a == 0) return B;
  if (a == 255) return F;
  return PlainMix(F, B, a, B >> 24);
}
inline uint32_t BlendPacked(uint32_t F, uint32_t B) {
  const uint32_t a = F >> 24;
  if (a == 255) return F;
  if (a == 0) return B;
  return PackedMix(F, B, a);
}
inline uint32_t BlendLanes(uint32_t F, uint32_t B) { return LaneMix(F, B, F >> 24); }

inline uint32_t BlendScaledPlain(uint32_t F, uint32_t B, uint32_t M) {
  const uint32_t a = Mul(M, F >> 24);
  if (a == 0) return B;
  if (a == 255) return F;
  return PlainMix(F, B, a, B >> 24);
}
inline uint32_t BlendScaledPacked(uint32_t F, uint32_t B, uint32_t M) {
  if ((F >> 24) == 0) return B;
  const uint32_t a = ((M + 1) * (F >> 24)) >> 8;
  if (a == 0) return B;
  return PackedMix(F, B, a) & 0x00FFFFFF;
}
inline uint32_t BlendScaledLanes(uint32_t F, uint32_t B, uint32_t M) {
  const uint32_t a = ((M + 1) * (F >> 24)) >> 8;
  if (a == 0) return B;
  return LaneMix(F, B, a);
}

inline uint32_t MixPlain(uint32_t X, uint32_t Y, uint32_t W) {
  if (W == 0) return Y;
  if (W >= 255) return X;
  return PlainMix(X, Y, W, X >> 24);
}
inline uint32_t MixPacked(uint32_t X, uint32_t Y, uint32_t W) {
  if (W == 0) return Y;
  if (W == 255) return X;
  return PackedMix(X, Y, W);
}

// The composite of two translucent colours.
inline uint32_t MergeComposite(uint32_t F, uint32_t B) {
  const uint32_t fa = F >> 24, ba = B >> 24;
  const uint32_t ra = fa + ba - Mul(ba, fa);
  return Build([&](int i) -> uint32_t {
    if (i == 3) return ra;
    const int32_t t = Mul(ba, Ch(B, i));
    const int32_t d = int32_t(Ch(F, i)) - t;
    const int32_t v = d >= 0 ? t + Mul(fa, d) : t - Mul(fa, -d);
    return Div(ra, v);
  });
}

}  // namespace blend_model
