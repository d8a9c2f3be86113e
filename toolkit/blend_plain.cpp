// Portable blend variants: one channel at a time through the lookup tables.
#include <algorithm>

#include "toolkit/blend.h"
#include "toolkit/blend_tables.h"
#include "toolkit/blend_variants.h"

namespace toolkit {

namespace {

// Both arguments are table indexes and must be byte values. The result is widened so that callers
// can add and shift it in 32 bits.
inline uint32_t Mul(uint32_t A, uint32_t B) { return MulTable[A][B]; }

// A master alpha above 255 is opaque; the table has no row for it.
inline uint32_t MasterOf(uint32_t M) { return M < 255 ? M : 255; }

// Colour channels of F over B with alpha A (1..254); Alpha becomes the result's alpha.
inline TColor32 BlendColours(TColor32 F, TColor32 B, uint32_t A, uint32_t Alpha) {
  // The two weights add up to 255, not 256 as in the lane variants.
  const uint32_t ia = 255 - A;
  const uint32_t r = Mul(A, RedOf(F)) + Mul(ia, RedOf(B));
  const uint32_t g = Mul(A, GreenOf(F)) + Mul(ia, GreenOf(B));
  const uint32_t b = Mul(A, BlueOf(F)) + Mul(ia, BlueOf(B));
  // Nothing is masked here, so each pair of table products must sum to at most 255 or it would
  // spill into the next channel.
  return (Alpha << 24) | (r << 16) | (g << 8) | b;
}

// Runs op on the four byte pairs, alpha included, and keeps only the low byte of each result. An
// op that can exceed 255 has to clamp by itself.
template <class Op>
inline TColor32 PerChannel(TColor32 C1, TColor32 C2, Op op) {
  TColor32 r = 0;
  for (int s = 0; s < 32; s += 8) r |= (op((C1 >> s) & 0xFF, (C2 >> s) & 0xFF) & 0xFF) << s;
  return r;
}

}  // namespace

// Both merge variants share this composite; it is also what the tests model.
TColor32 MergeComposite(TColor32 F, TColor32 B) {
  // Both merge variants handle alphas 0 and 255 before calling, so from them fa and ba arrive as
  // 1..254.
  const uint32_t fa = AlphaOf(F), ba = AlphaOf(B);
  // Combined coverage: the sum of both alphas less their overlap.
  const uint32_t ra = fa + ba - Mul(ba, fa);
  TColor32 result = ra << 24;
  for (int s = 0; s < 24; s += 8) {
    // t is B's colour weighted by B's alpha; v then moves it towards F by F's alpha.
    const int32_t t = Mul(ba, (B >> s) & 0xFF);
    const int32_t d = static_cast<int32_t>((F >> s) & 0xFF) - t;
    // The table takes no negative index, so the sign of d is handled outside the lookup.
    const int32_t v = d >= 0 ? t + Mul(fa, d) : t - Mul(fa, -d);
    // v is still weighted by coverage, so the row for the result's alpha turns it back into a
    // stored colour.
    result |= static_cast<uint32_t>(DivTable[ra][v]) << s;
  }
  return result;
}

// Nothing to reset here; the empty routine lets callers end a batch whichever variant is bound.
void EndMMXPlain() {}

TColor32 MergeValuePlain(TColor32 F, TColor32 B) {
  const uint32_t fa = AlphaOf(F), ba = AlphaOf(B);
  if (fa == 255) return F;
  // Tested before ba, so two fully transparent pixels give B.
  if (fa == 0) return B;
  if (ba == 0) return F;
  // Calls through the routine variable, so BlendValue must be bound before any merge reaches an
  // opaque B.
  if (ba == 255) return BlendValue(F, B);
  return MergeComposite(F, B);
}

// Going through MergeValue makes this form follow whichever merge variant is bound; the row and
// scaled forms do the same.
void MergeIntoPlain(TColor32 F, TColor32& B) { B = MergeValue(F, B); }

void MergeRowPlain(const TColor32* Src, TColor32* Dst, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) Dst[i] = MergeValue(Src[i], Dst[i]);
}

TColor32 MergeValueScaledPlain(TColor32 F, TColor32 B, uint32_t M) {
  // M is folded into F's alpha first, so the ordinary merge and its shortcuts do the rest.
  return MergeValue((F & 0x00FFFFFF) | (static_cast<uint32_t>(Mul(MasterOf(M), AlphaOf(F))) << 24), B);
}

void MergeIntoScaledPlain(TColor32 F, TColor32& B, uint32_t M) { B = MergeValueScaled(F, B, M); }

void MergeRowScaledPlain(const TColor32* Src, TColor32* Dst, int32_t Count, uint32_t M) {
  for (int32_t i = 0; i < Count; ++i) Dst[i] = MergeValueScaled(Src[i], Dst[i], M);
}

TColor32 MixValuePlain(TColor32 X, TColor32 Y, uint32_t W) {
  if (W == 0) return Y;
  // Catching weights above 255 also keeps 255 - W from wrapping and the table index in range.
  if (W >= 255) return X;
  // In between, the result takes X's alpha unmixed; only the colours are weighted.
  return BlendColours(X, Y, W, AlphaOf(X));
}

void MixIntoPlain(TColor32 X, TColor32& Y, uint32_t W) {
  if (W == 0) return;
  Y = W >= 255 ? X : BlendColours(X, Y, W, AlphaOf(X));
}

void MixRowPlain(const TColor32* Src, TColor32* Dst, int32_t Count, uint32_t W) {
  for (int32_t i = 0; i < Count; ++i) MixInto(Src[i], Dst[i], W);
}

TColor32 BlendValuePlain(TColor32 F, TColor32 B) {
  const uint32_t fa = AlphaOf(F);
  if (fa == 0) return B;
  if (fa == 255) return F;
  // B keeps its own alpha under a translucent F, while an opaque F replaces the whole pixel, alpha
  // included.
  return BlendColours(F, B, fa, AlphaOf(B));
}

void BlendIntoPlain(TColor32 F, TColor32& B) {
  const uint32_t fa = AlphaOf(F);
  if (fa == 0) return;
  B = fa == 255 ? F : BlendColours(F, B, fa, AlphaOf(B));
}

void BlendRowPlain(const TColor32* Src, TColor32* Dst, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) BlendInto(Src[i], Dst[i]);
}

TColor32 BlendValueScaledPlain(TColor32 F, TColor32 B, uint32_t M) {
  const uint32_t a = Mul(MasterOf(M), AlphaOf(F));
  // These two exits leave BlendColours the range 1..254.
  if (a == 0) return B;
  if (a == 255) return F;
  return BlendColours(F, B, a, AlphaOf(B));
}

void BlendIntoScaledPlain(TColor32 F, TColor32& B, uint32_t M) {
  const uint32_t a = Mul(MasterOf(M), AlphaOf(F));
  if (a == 0) return;
  B = a == 255 ? F : BlendColours(F, B, a, AlphaOf(B));
}

void BlendRowScaledPlain(const TColor32* Src, TColor32* Dst, int32_t Count, uint32_t M) {
  // The scaling formula, and so the rounding, is that of the bound BlendIntoScaled.
  for (int32_t i = 0; i < Count; ++i) BlendIntoScaled(Src[i], Dst[i], M);
}

TColor32 ChannelMaxPlain(TColor32 C1, TColor32 C2) {
  return PerChannel(C1, C2, [](uint32_t a, uint32_t b) { return std::max(a, b); });
}

TColor32 ChannelMinPlain(TColor32 C1, TColor32 C2) {
  return PerChannel(C1, C2, [](uint32_t a, uint32_t b) { return std::min(a, b); });
}

// Shared bits plus half the differing bits give the average rounded down without a ninth bit: 5
// and 8 give 0 + (13 shr 1) = 6. The mask drops the bit each channel would shift into the one
// below.
TColor32 ChannelAveragePlain(TColor32 C1, TColor32 C2) { return (((C1 ^ C2) >> 1) & 0x7F7F7F7F) + (C1 & C2); }

TColor32 ChannelAddPlain(TColor32 C1, TColor32 C2) {
  return PerChannel(C1, C2, [](uint32_t a, uint32_t b) { return std::min(a + b, 255u); });
}

TColor32 ChannelSubPlain(TColor32 C1, TColor32 C2) {
  return PerChannel(C1, C2, [](uint32_t a, uint32_t b) { return a > b ? a - b : 0u; });
}

TColor32 ChannelDividePlain(TColor32 C1, TColor32 C2) {
  // C1 is the divisor: a = 128, b = 64 gives 16384 / 128 = 128. A zero divisor gives 255 even when
  // b is 0, and equal nonzero channels reach 256 and clamp to 255.
  return PerChannel(C1, C2, [](uint32_t a, uint32_t b) { return a == 0 ? 255u : std::min((b * 256) / a, 255u); });
}

TColor32 ChannelModulatePlain(TColor32 C1, TColor32 C2) {
  return PerChannel(C1, C2, [](uint32_t a, uint32_t b) { return (a * b) >> 8; });
}

TColor32 ChannelDifferencePlain(TColor32 C1, TColor32 C2) {
  return PerChannel(C1, C2, [](uint32_t a, uint32_t b) { return a > b ? a - b : b - a; });
}

TColor32 ChannelExclusionPlain(TColor32 C1, TColor32 C2) {
  // The difference cannot go below 0 or above 255: 255 with 0 gives 255, and 255 with 255 gives 2.
  return PerChannel(C1, C2, [](uint32_t a, uint32_t b) { return a + b - ((a * b) >> 7); });
}

TColor32 ChannelScalePlain(TColor32 C, int32_t W) {
  const uint32_t w = static_cast<uint32_t>(W);
  TColor32 r = 0;
  for (int s = 0; s < 32; s += 8)
    r |= static_cast<TColor32>(std::min<uint64_t>((uint64_t((C >> s) & 0xFF) * w) >> 8, 255)) << s;
  return r;
}

}  // namespace toolkit
