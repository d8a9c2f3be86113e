// Blend, merge, mix and channel arithmetic: the tables, each variant against an
// independent model of its own formula, and the variants that must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "blend_models.h"
#include "toolkit/blend.h"
#include "toolkit/blend_tables.h"
#include "toolkit/blend_variants.h"
#include "toolkit_startup.h"

namespace {

using namespace toolkit;
namespace M = blend_model;
using F = TCPUFeature;

// Every (alpha, fore channel, back channel) triple, each channel of the colours
// carrying a different combination. Stops at the first mismatch.
template <class Got, class Want>
void ForAllBlendInputs(const char* What, Got got, Want want) {
  // The first loop fixes the alpha and the inner two run every fore and back value, about 16.7
  // million calls of both functions per use.
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t f = 0; f < 256; ++f)
      for (uint32_t b = 0; b < 256; ++b) {
        // Red carries the plain pair (f, b), so that channel meets all 65536 pairs for each alpha;
        // green and blue carry derived values, so a swapped or shared channel shows up. With f =
        // 0x10 and b = 0x20 the fore channels are 0x10, 0xEF and 0x7A.
        const TColor32 fc = (a << 24) | (f << 16) | ((255 - f) << 8) | (b ^ 0x5A);
        // The back alpha is f ^ b, independent of the fore alpha, which separates variants that
        // keep it from variants that compute or clear it.
        const TColor32 bc = ((f ^ b) << 24) | (b << 16) | (f << 8) | (255 - b);
        const TColor32 g = got(fc, bc), w = want(fc, bc);
        if (g != w) {
          // The failure is non-fatal and ends only this sweep, so the calling test still goes on
          // to its next variant.
          ADD_FAILURE() << What << std::hex << " F=" << fc << " B=" << bc << " got " << g << " want " << w;
          return;
        }
      }
}

TEST(BlendTables, MatchTheirDefinitions) {
  // The full 256 by 256 range includes divisor 0, whose whole row must be zero.
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t b = 0; b < 256; ++b) {
      ASSERT_EQ(MulTable[a][b], M::Mul(a, b)) << a << "," << b;
      // Symmetry lets a caller put weight and channel in either index. DivTable has no such
      // freedom: its first index is the divisor.
      ASSERT_EQ(MulTable[a][b], MulTable[b][a]);
      // The numerator may exceed the divisor, and then only the low byte counts: divisor 1 with
      // numerator 2 gives 510, stored as 254.
      ASSERT_EQ(DivTable[a][b], M::Div(a, b)) << a << "," << b;
    }
  // 128 * 128 / 255 is 64.25, which rounds down.
  EXPECT_EQ(MulTable[128][128], 64);
  // 128 * 255 / 192 is exactly 170, so no rounding is involved here.
  EXPECT_EQ(DivTable[192][128], 170);
  EXPECT_EQ(DivTable[2][1], 128);  // 127.5 to even
  EXPECT_EQ(DivTable[6][1], 42);   // 42.5 to even
}

TEST(BlendTables, AlphaWordTableOnlyWithMMX) {
  ASSERT_TRUE(CurrentCPUFeatures().Contains(F::cfMMX)) << "this machine has MMX";
  EXPECT_TRUE(MMXActive);
  // This check is fatal because the lines below read through the pointer.
  ASSERT_NE(AlphaWordTable, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(AlphaWordTable) % 8, 0u);
  // An entry repeats its index in four 16-bit lanes, so one 64-bit load supplies the weight for
  // four channels.
  EXPECT_EQ(AlphaWordTable[0x37], 0x0037003700370037u);
  // By the same pattern, entry 128 has 128 in each lane, which is the half that Q in the model
  // adds before it shifts right by 8.
  EXPECT_EQ(AlphaBias, &AlphaWordTable[128]);
}

TEST(BlendValue, EachVariantFollowsItsFormula) {
  // The three variants round differently, so each has its own model and they are not compared with
  // each other. The shortcuts matter too: without the one for alpha 0, the packed formula would
  // turn a back channel of 255 into (255 * 255 + 128) >> 8 = 254.
  ForAllBlendInputs("plain", BlendValuePlain, M::BlendPlain);
  ForAllBlendInputs("packed", BlendValuePacked, M::BlendPacked);
  ForAllBlendInputs("lanes", BlendValueMMX, M::BlendLanes);
}

TEST(BlendValue, ReferenceColours) {
  // A fore alpha of 0 must return the background whole, its alpha 0x89 included. The lane formula
  // does this without a shortcut, since (Y * 256 + 128) >> 8 is Y.
  for (auto v : {BlendValuePlain, BlendValuePacked, BlendValueMMX}) EXPECT_EQ(v(0x00123456, 0x89ABCDEF), 0x89ABCDEFu);
  EXPECT_EQ(BlendValuePlain(0xFF000000, 0xFFFFFFFF), 0xFF000000u);
  EXPECT_EQ(BlendValuePacked(0xFF000000, 0xFFFFFFFF), 0xFF000000u);
  // The lane value form has no shortcut for opaque colours: weight 255 leaves 1/256 of the white,
  // and (0 * 255 + 255 * 1 + 128) >> 8 is 1 in each colour channel.
  EXPECT_EQ(BlendValueMMX(0xFF000000, 0xFFFFFFFF), 0xFF010101u);
}

TEST(BlendValue, IntoAndRowAgreeWithValueWithinEachVariant) {
  struct Family {
    const char* Name;
    TBlendReg Value;
    TBlendMem Into;
    TBlendLine Row;
  };
  // The plain family has no row entry here; BlendRowPlain is compared with BlendInto in the row
  // test further down.
  const Family families[] = {{"plain", BlendValuePlain, BlendIntoPlain, nullptr},
                             {"packed", BlendValuePacked, BlendIntoPacked, BlendRowPacked},
                             {"lanes", BlendValueMMX, BlendIntoMMX, BlendRowMMX}};
  for (const Family& fam : families) {
    // Into and Row store F when its alpha is 255; otherwise they store the value form.
    auto want = [&](TColor32 f, TColor32 b) { return (f >> 24) == 255 ? f : fam.Value(f, b); };
    // The lambda takes b by value, lets the variant overwrite that copy and returns it, which
    // turns an in-place form into the value shape the sweep expects. For opaque black over white
    // the lanes must now store 0xFF000000, not the 0xFF010101 of the value form.
    ForAllBlendInputs(fam.Name, [&](TColor32 f, TColor32 b) { fam.Into(f, b); return b; }, want);
    if (fam.Row)
      ForAllBlendInputs(fam.Name, [&](TColor32 f, TColor32 b) { fam.Row(&f, &b, 1); return b; }, want);
  }
}

TEST(BlendValueScaled, EachVariantFollowsItsFormula) {
  // The scales cover both ends and the middle, where the roundings part: for M = 128 and alpha 1
  // the plain weight is (256 + 255) / 510 = 1, while the packed and lane weight is (129 * 1) >> 8
  // = 0 and returns the background.
  for (uint32_t m : {0u, 1u, 2u, 64u, 127u, 128u, 200u, 254u, 255u}) {
    ForAllBlendInputs("plain", [m](TColor32 f, TColor32 b) { return BlendValueScaledPlain(f, b, m); },
                      [m](TColor32 f, TColor32 b) { return M::BlendScaledPlain(f, b, m); });
    ForAllBlendInputs("packed", [m](TColor32 f, TColor32 b) { return BlendValueScaledPacked(f, b, m); },
                      [m](TColor32 f, TColor32 b) { return M::BlendScaledPacked(f, b, m); });
    ForAllBlendInputs("lanes", [m](TColor32 f, TColor32 b) { return BlendValueScaledMMX(f, b, m); },
                      [m](TColor32 f, TColor32 b) { return M::BlendScaledLanes(f, b, m); });
  }
}

TEST(BlendValueScaled, AlphaOfTheResultByVariant) {
  // Scale 200 turns alpha 0x80 into weight (201 * 128) >> 8 = 100. The packed form clears the
  // result's alpha, the plain form keeps the background's 0x40, and the lanes mix alpha like a
  // colour: (128 * 100 + 64 * 156 + 128) >> 8 = 89.
  const TColor32 f = 0x80FF8040, b = 0x40102030;
  EXPECT_EQ(BlendValueScaledPacked(f, b, 200) >> 24, 0u);
  EXPECT_EQ(BlendValueScaledPlain(f, b, 200) >> 24, 0x40u);
  EXPECT_EQ(BlendValueScaledMMX(f, b, 200) >> 24, M::Q(0x80, 0x40, (201 * 0x80) >> 8));
}

TEST(BlendValueScaled, IntoAndRowFollowTheirVariant) {
  // The scale adds a fourth dimension to the inputs, so this test samples them. The fixed seed
  // repeats the same draws on each run.
  std::mt19937 rng(7);
  for (int n = 0; n < 200000; ++n) {
    // b0 stays untouched as the background for the models; b is reset from it before each call
    // because the forms write their result into b.
    const TColor32 f = rng(), b0 = rng();
    const uint32_t m = rng() & 0xFF;
    TColor32 b = b0;
    BlendIntoScaledPlain(f, b, m);
    ASSERT_EQ(b, M::BlendScaledPlain(f, b0, m));
    b = b0;
    BlendIntoScaledPacked(f, b, m);
    ASSERT_EQ(b, M::BlendScaledPacked(f, b0, m));
    b = b0;
    BlendIntoScaledMMX(f, b, m);
    ASSERT_EQ(b, M::BlendScaledLanes(f, b0, m));
    // The lane row form increments the pixel's alpha rather than M.
    b = b0;
    BlendRowScaledMMX(&f, &b, 1, m);
    // The order of the increment changes results: with alpha 128 and M = 1 the row weight is (129
    // * 1) >> 8 = 0 and the pixel stays, while BlendIntoScaledMMX gets (2 * 128) >> 8 = 1 and
    // blends.
    const uint32_t a = (((f >> 24) + 1) * m) >> 8;
    ASSERT_EQ(b, ((f >> 24) == 0 || a == 0) ? b0 : M::LaneMix(f, b0, a));
  }
}

TEST(MixValue, EachVariantFollowsItsFormula) {
  // (W, X channel, Y channel) exhaustively; W takes the alpha slot of the inputs.
  ForAllBlendInputs("plain", [](TColor32 x, TColor32 y) { return MixValuePlain(x, y, x >> 24); },
                    [](TColor32 x, TColor32 y) { return M::MixPlain(x, y, x >> 24); });
  ForAllBlendInputs("packed", [](TColor32 x, TColor32 y) { return MixValuePacked(x, y, x >> 24); },
                    [](TColor32 x, TColor32 y) { return M::MixPacked(x, y, x >> 24); });
  // The lane value form is held to the bare formula at all weights, with no exact copy at 255.
  ForAllBlendInputs("lanes", [](TColor32 x, TColor32 y) { return MixValueMMX(x, y, x >> 24); },
                    [](TColor32 x, TColor32 y) { return M::LaneMix(x, y, x >> 24); });
  for (auto v : {MixValuePlain, MixValuePacked, MixValueMMX}) EXPECT_EQ(v(0x11223344, 0x55667788, 0), 0x55667788u);
  EXPECT_EQ(MixValuePlain(0x11223344, 0x55667788, 255), 0x11223344u);
  EXPECT_EQ(MixValuePacked(0x11223344, 0x55667788, 255), 0x11223344u);
  // At weight 255 a channel moves off X only when Y is at least 128 above it or more than 128
  // below it. Here each pair differs by 0x44, so the result still equals X.
  EXPECT_EQ(MixValueMMX(0x11223344, 0x55667788, 255), M::LaneMix(0x11223344, 0x55667788, 255));
}

TEST(MixInto, EachVariantFollowsItsFormula) {
  // W = 0 leaves Y; full weight stores X; otherwise the variant's own mix.
  ForAllBlendInputs("plain", [](TColor32 x, TColor32 y) { MixIntoPlain(x, y, x >> 24); return y; },
                    [](TColor32 x, TColor32 y) { return M::MixPlain(x, y, x >> 24); });
  ForAllBlendInputs("packed", [](TColor32 x, TColor32 y) { MixIntoPacked(x, y, x >> 24); return y; },
                    [](TColor32 x, TColor32 y) { return M::MixPacked(x, y, x >> 24); });
  ForAllBlendInputs("lanes", [](TColor32 x, TColor32 y) { MixIntoMMX(x, y, x >> 24); return y; },
                    [](TColor32 x, TColor32 y) {
                      // Unlike MixValueMMX, the in-place lane form copies X exactly at weight 255,
                      // so the expected value is spelled out here instead of using LaneMix alone.
                      const uint32_t w = x >> 24;
                      return w == 0 ? y : w == 255 ? x : M::LaneMix(x, y, w);
                    });
  // The plain form treats any weight from 255 up as full.
  TColor32 y = 0x01020304;
  MixIntoPlain(0xAABBCCDD, y, 300);
  EXPECT_EQ(y, 0xAABBCCDDu);
}

TEST(MixRow, LaneRowCopiesExactlyAtFullWeightAndLeavesAtZero) {
  // The destination has one element more than the 37 pixels passed, a guard that reveals a write
  // past the end. The odd length leaves a single pixel over for code that works on pairs.
  std::vector<TColor32> src(37), dst(38, 0xDEADBEEF), want;
  std::mt19937 rng(3);
  for (auto& c : src) c = rng();
  MixRowMMX(src.data(), dst.data(), 37, 0);
  // All 38 elements must still hold the fill, so weight 0 writes nothing.
  EXPECT_EQ(std::count(dst.begin(), dst.end(), 0xDEADBEEFu), 38);
  MixRowMMX(src.data(), dst.data(), 37, 255);
  EXPECT_TRUE(std::equal(src.begin(), src.end(), dst.begin()));
  EXPECT_EQ(dst[37], 0xDEADBEEFu);
  for (uint32_t w : {1u, 77u, 254u}) {
    // e is initialised from d after d is filled and keeps the old background, which the row call
    // overwrites in d.
    std::vector<TColor32> d(37, 0x80808080), e = d;
    MixRowMMX(src.data(), d.data(), 37, w);
    for (size_t i = 0; i < e.size(); ++i) ASSERT_EQ(d[i], M::LaneMix(src[i], e[i], w));
  }
}

TEST(MergeValue, ReferenceColourAndOpaqueBackground) {
  // Both alphas are 128, so the result alpha is 128 + 128 - 64 = 192. Red is 128 before division
  // and 128 * 255 / 192 = 170; blue is 128 - 64 = 64 and becomes 85.
  EXPECT_EQ(MergeValuePlain(0x80FF0000, 0x800000FF), 0xC0AA0055u);
  EXPECT_EQ(MergeValuePacked(0x80FF0000, 0x800000FF), 0xC0AA0055u);
  // With an opaque background the packed variant always answers alpha 255.
  std::mt19937 rng(11);
  for (int n = 0; n < 10000; ++n) {
    // Setting the lowest alpha bit rules out a transparent foreground, and the second mask makes
    // the background opaque.
    const TColor32 f = rng() | 0x01000000, b = rng() | 0xFF000000;
    ASSERT_EQ(MergeValuePacked(f, b) >> 24, 255u);
    // An opaque foreground is expected back as it is and not through BlendValue, because a lane
    // blend would change it slightly.
    ASSERT_EQ(MergeValuePlain(f, b), (f >> 24) == 255 ? f : BlendValue(f, b));
  }
}

TEST(MergeValue, CompositeFollowsItsDefinitionForEveryAlphaPair) {
  // Alphas 0 and 255 are left out because the composite formula does not hand colours back
  // unchanged there: with fore alpha 0, back alpha 1 and channel 100, the premultiplied value
  // rounds to 0 and the channel is lost.
  for (uint32_t fa = 1; fa < 255; ++fa)
    for (uint32_t ba = 1; ba < 255; ++ba)
      for (uint32_t c = 0; c < 256; c += 5) {
        const TColor32 f = (fa << 24) | (c << 16) | ((255 - c) << 8) | (c ^ 0xA5);
        // The factor 7 moves the back red at a different pace from the fore red, so both signs of
        // their difference occur: c = 100 gives 700 & 0xFF = 188.
        const TColor32 b = (ba << 24) | ((c * 7) & 0xFF) << 16 | (c << 8) | (255 - c);
        const TColor32 want = M::MergeComposite(f, b);
        ASSERT_EQ(MergeValuePlain(f, b), want) << std::hex << f << " " << b;
        ASSERT_EQ(MergeValuePacked(f, b), want) << std::hex << f << " " << b;
      }
}

TEST(MergeValue, ScaledFormsMergeWithTheScaledAlpha) {
  std::mt19937 rng(5);
  for (int n = 0; n < 100000; ++n) {
    const TColor32 f = rng(), b0 = rng();
    const uint32_t m = rng() & 0xFF;
    // The scaled alpha uses the rounded product, not the (M + 1) shift of the packed and lane
    // blends. The colour bits stay unscaled because the merge weights them itself.
    const TColor32 scaled = (f & 0x00FFFFFF) | (M::Mul(m, f >> 24) << 24);
    ASSERT_EQ(MergeValueScaledPlain(f, b0, m), MergeValue(scaled, b0));
    TColor32 b = b0;
    MergeIntoScaledPlain(f, b, m);
    ASSERT_EQ(b, MergeValue(scaled, b0));
    b = b0;
    MergeRowScaledPlain(&f, &b, 1, m);
    ASSERT_EQ(b, MergeValue(scaled, b0));
  }
}

TEST(ChannelOps, VariantsAgreeWithTheirDefinitionsOnEveryPair) {
  struct Op {
    const char* Name;
    std::vector<TChannelOp> Variants;
    uint32_t (*Model)(uint32_t, uint32_t);
  };
  // The lambdas capture nothing, so they convert to the plain function pointer in Model. Average
  // and Divide list a single variant and are checked against the model only.
  const Op ops[] = {
      {"Add", {ChannelAddPlain, ChannelAddMMX}, [](uint32_t a, uint32_t b) { return std::min(a + b, 255u); }},
      {"Sub", {ChannelSubPlain, ChannelSubMMX}, [](uint32_t a, uint32_t b) { return a > b ? a - b : 0u; }},
      {"Modulate", {ChannelModulatePlain, ChannelModulateMMX}, [](uint32_t a, uint32_t b) { return (a * b) / 256; }},
      {"Max", {ChannelMaxPlain, ChannelMaxExtMMX}, [](uint32_t a, uint32_t b) { return std::max(a, b); }},
      {"Min", {ChannelMinPlain, ChannelMinExtMMX}, [](uint32_t a, uint32_t b) { return std::min(a, b); }},
      {"Difference", {ChannelDifferencePlain, ChannelDifferenceMMX},
       [](uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }},
      {"Exclusion", {ChannelExclusionPlain, ChannelExclusionMMX},
       [](uint32_t a, uint32_t b) { return a + b - (a * b) / 128; }},
      {"Average", {ChannelAveragePlain}, [](uint32_t a, uint32_t b) { return (a + b) / 2; }},
      {"Divide", {ChannelDividePlain},
       [](uint32_t a, uint32_t b) { return a == 0 ? 255u : std::min(b * 256 / a, 255u); }},
  };
  for (const Op& op : ops)
    for (uint32_t a = 0; a < 256; ++a)
      for (uint32_t b = 0; b < 256; ++b) {
        // The pair in one channel, other pairs around it.
        const TColor32 c1 = M::Build([&](int i) { return (a + 85 * i) & 0xFF; });
        // The two colours step by different amounts, 85 and 51, so the four channels hold
        // different pairs and a carry or borrow between neighbours would show. Channel 0 holds (a,
        // b) itself.
        const TColor32 c2 = M::Build([&](int i) { return (b + 51 * i) & 0xFF; });
        const TColor32 want = M::Build([&](int i) { return op.Model(M::Ch(c1, i), M::Ch(c2, i)); });
        for (TChannelOp v : op.Variants) ASSERT_EQ(v(c1, c2), want) << op.Name << " " << a << "," << b;
      }
  // 255 + 255 - 65025 / 128 is 510 - 508 = 2, since the formula divides by 128 and drops the
  // fraction.
  EXPECT_EQ(ChannelExclusionPlain(0xFFFFFFFF, 0xFFFFFFFF), 0x02020202u);
  // A zero divisor answers 255 whatever the other operand is.
  EXPECT_EQ(ChannelDividePlain(0x00000000, 0x12345678), 0xFFFFFFFFu);
  // The average drops the half: (1 + 2) / 2 is 1.
  EXPECT_EQ(ChannelAveragePlain(0x00000001, 0x00000002), 0x00000001u);
}

TEST(ChannelOps, ScaleAgreesUpTo255AndThePlainFormSaturatesBeyond) {
  for (uint32_t w = 0; w < 256; ++w)
    for (uint32_t c = 0; c < 256; ++c) {
      const TColor32 col = M::Build([&](int i) { return (c + 64 * i) & 0xFF; });
      // The shift makes even weight 255 slightly lossy: 255 * 255 >> 8 is 254.
      const TColor32 want = M::Build([&](int i) { return (M::Ch(col, i) * w) >> 8; });
      ASSERT_EQ(ChannelScalePlain(col, w), want);
      ASSERT_EQ(ChannelScaleMMX(col, w), want);
    }
  // Weight 512 doubles each channel: 0x40 and 0x20 become 0x80 and 0x40, while 0x80 and 0xFF stop
  // at 0xFF without spilling into the next channel.
  EXPECT_EQ(ChannelScalePlain(0x80FF4020, 512), 0xFFFF8040u);
}

TEST(BlendRows, CountZeroOrLessChangesNothing) {
  // The source is half transparent and the weight below is 100, so a pixel processed by mistake
  // would alter the destination.
  TColor32 src[2] = {0x80FF0000, 0x80FF0000}, dst[2] = {0x12345678, 0x12345678};
  for (int32_t n : {0, -1}) {
    for (TBlendLine row : {BlendRowPlain, BlendRowPacked, BlendRowMMX, MergeRowPlain}) row(src, dst, n);
    for (TBlendLineEx row : {BlendRowScaledPlain, BlendRowScaledMMX, MergeRowScaledPlain, MixRowPlain, MixRowMMX})
      row(src, dst, n, 100);
  }
  EXPECT_EQ(dst[0], 0x12345678u);
  EXPECT_EQ(dst[1], 0x12345678u);
}

TEST(BlendRows, RowFormsAgreeWithTheirPerPixelForms) {
  std::mt19937 rng(9);
  std::vector<TColor32> src(1000), dst(1000);
  for (size_t i = 0; i < src.size(); ++i) {
    src[i] = rng();
    dst[i] = rng();
    if (i % 7 == 0) src[i] &= 0x00FFFFFF;  // transparent
    // This step comes second, so an index divisible by both 7 and 11, such as 77, ends up opaque.
    if (i % 11 == 0) src[i] |= 0xFF000000;  // opaque
  }
  // Row and pixel forms each start from their own copy of dst; sharing one buffer would blend the
  // second pass over the first.
  auto check = [&](const char* name, auto row, auto pixel) {
    std::vector<TColor32> a = dst, b = dst;
    row(a.data());
    for (size_t i = 0; i < b.size(); ++i) pixel(src[i], b[i]);
    EXPECT_EQ(a, b) << name;
  };
  // The plain rows are compared with the unsuffixed pixel functions, whereas the packed and lane
  // rows are compared with the pixel form of their own variant.
  check("BlendRowPlain", [&](TColor32* d) { BlendRowPlain(src.data(), d, 1000); },
        [](TColor32 f, TColor32& b) { BlendInto(f, b); });
  check("BlendRowPacked", [&](TColor32* d) { BlendRowPacked(src.data(), d, 1000); }, BlendIntoPacked);
  check("BlendRowMMX", [&](TColor32* d) { BlendRowMMX(src.data(), d, 1000); }, BlendIntoMMX);
  check("BlendRowScaledPlain", [&](TColor32* d) { BlendRowScaledPlain(src.data(), d, 1000, 99); },
        [](TColor32 f, TColor32& b) { BlendIntoScaled(f, b, 99); });
  check("MergeRowPlain", [&](TColor32* d) { MergeRowPlain(src.data(), d, 1000); },
        [](TColor32 f, TColor32& b) { b = MergeValue(f, b); });
  check("MixRowPlain", [&](TColor32* d) { MixRowPlain(src.data(), d, 1000, 77); },
        [](TColor32 f, TColor32& b) { MixInto(f, b, 77); });
}

TEST(CombineKind, TablesHoldTheBlendAndMergeVariables) {
  // The kind's integer value is the index, so reordering the enumeration without the tables would
  // send blend requests to merge code.
  EXPECT_EQ(IntoScaledByKind[int(TCombineKind::ckBlend)], &BlendIntoScaled);
  EXPECT_EQ(IntoScaledByKind[int(TCombineKind::ckMerge)], &MergeIntoScaled);
  EXPECT_EQ(RowByKind[int(TCombineKind::ckBlend)], &BlendRow);
  EXPECT_EQ(RowByKind[int(TCombineKind::ckMerge)], &MergeRow);
  EXPECT_EQ(RowScaledByKind[int(TCombineKind::ckBlend)], &BlendRowScaled);
  EXPECT_EQ(RowScaledByKind[int(TCombineKind::ckMerge)], &MergeRowScaled);
}

}  // namespace
