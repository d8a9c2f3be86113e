// Packed blend variants: red and blue, then alpha and green, side by side in one
// 32-bit register. Each 16-bit slot holds c * w + 128 < 65536, so no carry crosses.
#include <algorithm>

#include "toolkit/blend.h"
#include "toolkit/blend_variants.h"

namespace toolkit {

namespace {

// P(c, w) = (c * w + 128) shr 8 for all four channels.
inline TColor32 ScalePacked(TColor32 C, uint32_t W) {
  const uint32_t rb = (((C & 0x00FF00FF) * W + 0x00800080) >> 8) & 0x00FF00FF;
  const uint32_t ag = (((C >> 8) & 0x00FF00FF) * W + 0x00800080) & 0xFF00FF00;
  return rb | ag;
}

inline TColor32 CombinePacked(TColor32 X, TColor32 Y, uint32_t W) {
  return ScalePacked(X, W) + ScalePacked(Y, 255 - W);
}

}  // namespace

TColor32 MergeValuePacked(TColor32 F, TColor32 B) {
  const uint32_t fa = AlphaOf(F), ba = AlphaOf(B);
  if (fa == 0) return B;
  if (ba == 255) return BlendValue(F, B) | 0xFF000000;
  if (fa == 255) return F;
  if (ba == 0) return F;
  return MergeComposite(F, B);
}

TColor32 MixValuePacked(TColor32 X, TColor32 Y, uint32_t W) {
  if (W == 0) return Y;
  if (W == 255) return X;
  return CombinePacked(X, Y, W);
}

void MixIntoPacked(TColor32 X, TColor32& Y, uint32_t W) {
  if (W == 0) return;
  Y = W == 255 ? X : CombinePacked(X, Y, W);
}

TColor32 BlendValuePacked(TColor32 F, TColor32 B) {
  const uint32_t fa = AlphaOf(F);
  if (fa == 255) return F;
  if (fa == 0) return B;
  return CombinePacked(F, B, fa);
}

void BlendIntoPacked(TColor32 F, TColor32& B) {
  const uint32_t fa = AlphaOf(F);
  if (fa == 0) return;
  B = fa == 255 ? F : CombinePacked(F, B, fa);
}

void BlendRowPacked(const TColor32* Src, TColor32* Dst, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) {
    const TColor32 f = Src[i];
    const uint32_t fa = AlphaOf(f);
    if (fa == 0) continue;
    Dst[i] = fa == 255 ? f : CombinePacked(f, Dst[i], fa);
  }
}

// The scaled forms blend the colour channels only: the result's alpha byte is 0.
TColor32 BlendValueScaledPacked(TColor32 F, TColor32 B, uint32_t M) {
  M = std::min(M, 255u);  // opaque above
  const uint32_t fa = AlphaOf(F);
  if (fa == 0) return B;
  const uint32_t a = ((M + 1) * fa) >> 8;
  if (a == 0) return B;
  return CombinePacked(F & 0x00FFFFFF, B & 0x00FFFFFF, a);
}

void BlendIntoScaledPacked(TColor32 F, TColor32& B, uint32_t M) {
  M = std::min(M, 255u);
  const uint32_t fa = AlphaOf(F);
  if (fa == 0) return;
  const uint32_t a = ((M + 1) * fa) >> 8;
  if (a == 0) return;
  B = CombinePacked(F & 0x00FFFFFF, B & 0x00FFFFFF, a);
}

}  // namespace toolkit
