// Variant selection: the registries' names and counts, the selection rules, and the
// variant every routine variable holds under each forced processor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/blend.h"
#include "toolkit/blend_variants.h"
#include "toolkit/function_registry.h"
#include "toolkit/interpolate_quad.h"
#include "toolkit/low_level.h"
#include "toolkit/micro_tiles.h"
#include "toolkit/resamplers.h"
#include "toolkit/row_filters.h"
#include "toolkit/transfers.h"
#include "toolkit_startup.h"

namespace {

using namespace toolkit;
using toolkit_test::ForcedProcessor;
using toolkit_test::SnapshotWith;

using F = TCPUFeature;

// These bodies are never run. The registry tests only compare which address ends up in a variable.
void RoutineA() {}
void RoutineB() {}
void RoutineC() {}
using TProc = void (*)();

// Binds four variables to ids 0 to 3 and offers variants that differ in number, order and required
// features. Each Rebind then chooses afresh from the same registrations, so the steps build on one
// another.
TEST(FunctionRegistry, SelectionRules) {
  // Must exist before Rebind, since the choice depends on the features of the current processor.
  // Here that is MMX alone.
  ForcedProcessor cpu(SnapshotWith({F::cfMMX}));
  TFunctionRegistry r;
  TProc v0 = nullptr, v1 = nullptr, v2 = nullptr, v3 = nullptr;
  r.Bind(0, &v0);
  r.Bind(1, &v1);
  r.Bind(2, &v2);
  r.Bind(3, &v3);  // no variant at all
  r.AddVariant(0, &RoutineA);
  r.AddVariant(0, &RoutineB);  // later of two plain variants wins
  // Among plain variants B would win as the later one, but C is preferred because the processor
  // has the MMX it asks for.
  r.AddVariant(1, &RoutineA);
  r.AddVariant(1, &RoutineB);
  r.AddVariant(1, &RoutineC, {F::cfMMX});
  // This id has no plain variant. B comes later but needs a feature the processor lacks, so A is
  // left as the one usable choice.
  r.AddVariant(2, &RoutineA, {F::cfMMX});
  r.AddVariant(2, &RoutineB, {F::cfExtMMX}, 12345);  // flags do not matter
  r.Rebind();
  EXPECT_EQ(v0, &RoutineB);
  EXPECT_EQ(v1, &RoutineC);
  EXPECT_EQ(v2, &RoutineA);  // extended MMX missing
  EXPECT_EQ(v3, nullptr);

  // A second rebind overwrites variables changed by hand.
  v0 = &RoutineC;
  v3 = &RoutineC;
  // v3 goes back to nullptr as well: an id without variants is written too, not skipped.
  r.Rebind();
  EXPECT_EQ(v0, &RoutineB);
  EXPECT_EQ(v3, nullptr);

  // A custom priority picks its favourite wherever it was registered; one that
  // refuses everything leaves every variable nil.
  r.Rebind([](const TVariantEntry& e) -> int32_t {
    return e.Routine == reinterpret_cast<TCodeAddress>(&RoutineA) ? -5 : 0;
  });
  EXPECT_EQ(v0, &RoutineA);
  EXPECT_EQ(v1, &RoutineA);
  EXPECT_EQ(v2, &RoutineA);
  // This value marks a variant as not to be used at all, unlike a merely poor priority.
  r.Rebind([](const TVariantEntry&) { return UnusablePriority; });
  EXPECT_EQ(v0, nullptr);
  EXPECT_EQ(v1, nullptr);
  EXPECT_EQ(v2, nullptr);
}

// Both feature variants beat the plain one but do not outrank each other, so registration order
// decides between them. An extended MMX routine therefore has to be added after its MMX
// counterpart to be chosen.
TEST(FunctionRegistry, WithMMXAndExtendedMMXTheLaterWins) {
  ForcedProcessor cpu(SnapshotWith({F::cfMMX, F::cfExtMMX}));
  TFunctionRegistry r;
  TProc v = nullptr;
  r.Bind(0, &v);
  r.AddVariant(0, &RoutineA);
  r.AddVariant(0, &RoutineB, {F::cfMMX});
  r.AddVariant(0, &RoutineC, {F::cfExtMMX});
  r.Rebind();
  EXPECT_EQ(v, &RoutineC);
}

TEST(FunctionRegistry, NameIsPublished) {
  TFunctionRegistry r;
  // Set through the property system by its name as text and read back through the accessor, which
  // shows that both reach the same value.
  platform::SetPropValue(r, "Name", std::string("x bindings"));
  EXPECT_EQ(r.Name(), "x bindings");
}

TEST(FunctionRegistry, ModuleRegistriesHaveTheirNamesAndCounts) {
  struct Expect {
    const char* Name;
    int32_t Bindings, Variants;
  };
  // In the order the registries stand in the list. Adding a routine or a variant to a module means
  // changing its numbers here.
  const Expect expected[] = {
      {"BT32_LowLevel bindings", 1, 3},   {"BT32_Blend bindings", 26, 52},    {"BT32_Filters bindings", 6, 18},
      {"BT32_Resamplers bindings", 2, 5}, {"BT32_MicroTiles bindings", 2, 4}};
  TFunctionRegistryList* list = FunctionRegistryList();
  // The checks on the list and its size stop the test on failure, because the code below
  // dereferences and indexes it.
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    const TFunctionRegistry& r = *(*list)[i];
    EXPECT_EQ(r.Name(), expected[i].Name);
    EXPECT_EQ(r.BindingCount(), expected[i].Bindings) << r.Name();
    EXPECT_EQ(r.VariantCount(), expected[i].Variants) << r.Name();
    // Ids must equal positions, so they run from 0 without gaps or repeats.
    for (int32_t b = 0; b < r.BindingCount(); ++b) EXPECT_EQ(r.Bindings(b).FunctionID, b) << r.Name();
  }
  // The module pointers must refer to the very objects in the list, so that a rebind through
  // either reaches the same variables.
  EXPECT_EQ((*list)[0].get(), LowLevelRegistry);
  EXPECT_EQ((*list)[1].get(), BlendRegistry);
  EXPECT_EQ((*list)[2].get(), FilterRegistry);
  EXPECT_EQ((*list)[3].get(), ResamplerRegistry);
  EXPECT_EQ((*list)[4].get(), MicroTilesRegistry);
}

// Turns routines of different signatures into one address type, so that they fit in one table and
// can be compared.
template <class T>
TCodeAddress A(T P) {
  return reinterpret_cast<TCodeAddress>(P);
}

// Actual is a copy of the variable's value at the time the table is built, so a later rebind does
// not show in it.
struct Binding {
  std::string Name;
  TCodeAddress Actual;
  TCodeAddress Expected;
};

// What each variable must hold on a processor with the given features.
std::vector<Binding> PredictedBindings(TCPUFeatures f) {
  // The features are looked at separately, because a routine may depend on any one of them.
  // InterpolateQuad, for instance, changes with SSE, so with MMX and extended MMX alone it stays
  // portable.
  const bool mmx = f.Contains(F::cfMMX), ext = f.Contains(F::cfExtMMX), sse = f.Contains(F::cfSSE);
  const bool amd = f.Contains(F::cf3DNow);
  auto pick = [](bool c, TCodeAddress a, TCodeAddress b) { return c ? a : b; };
  return {
      {"FillWords32", A(FillWords32), pick(mmx, A(&FillWords32MMX), A(&FillWords32Rep))},
      {"EndMMX", A(EndMMX), pick(mmx, A(&EndMMXMMX), A(&EndMMXPlain))},
      {"MergeValue", A(MergeValue), A(&MergeValuePacked)},
      {"MergeInto", A(MergeInto), A(&MergeIntoPlain)},
      {"MergeRow", A(MergeRow), A(&MergeRowPlain)},
      {"MergeValueScaled", A(MergeValueScaled), A(&MergeValueScaledPlain)},
      {"MergeIntoScaled", A(MergeIntoScaled), A(&MergeIntoScaledPlain)},
      {"MergeRowScaled", A(MergeRowScaled), A(&MergeRowScaledPlain)},
      {"MixValue", A(MixValue), pick(mmx, A(&MixValueMMX), A(&MixValuePacked))},
      {"MixInto", A(MixInto), pick(mmx, A(&MixIntoMMX), A(&MixIntoPacked))},
      {"MixRow", A(MixRow), pick(mmx, A(&MixRowMMX), A(&MixRowPlain))},
      {"BlendValue", A(BlendValue), pick(mmx, A(&BlendValueMMX), A(&BlendValuePacked))},
      {"BlendInto", A(BlendInto), pick(mmx, A(&BlendIntoMMX), A(&BlendIntoPacked))},
      {"BlendRow", A(BlendRow), pick(mmx, A(&BlendRowMMX), A(&BlendRowPacked))},
      {"BlendValueScaled", A(BlendValueScaled), pick(mmx, A(&BlendValueScaledMMX), A(&BlendValueScaledPacked))},
      {"BlendIntoScaled", A(BlendIntoScaled), pick(mmx, A(&BlendIntoScaledMMX), A(&BlendIntoScaledPacked))},
      {"BlendRowScaled", A(BlendRowScaled), pick(mmx, A(&BlendRowScaledMMX), A(&BlendRowScaledPlain))},
      {"ChannelMax", A(ChannelMax), pick(ext, A(&ChannelMaxExtMMX), A(&ChannelMaxPlain))},
      {"ChannelMin", A(ChannelMin), pick(ext, A(&ChannelMinExtMMX), A(&ChannelMinPlain))},
      {"ChannelAverage", A(ChannelAverage), A(&ChannelAveragePlain)},
      {"ChannelAdd", A(ChannelAdd), pick(mmx, A(&ChannelAddMMX), A(&ChannelAddPlain))},
      {"ChannelSub", A(ChannelSub), pick(mmx, A(&ChannelSubMMX), A(&ChannelSubPlain))},
      {"ChannelDivide", A(ChannelDivide), A(&ChannelDividePlain)},
      {"ChannelModulate", A(ChannelModulate), pick(mmx, A(&ChannelModulateMMX), A(&ChannelModulatePlain))},
      {"ChannelDifference", A(ChannelDifference), pick(mmx, A(&ChannelDifferenceMMX), A(&ChannelDifferencePlain))},
      {"ChannelExclusion", A(ChannelExclusion), pick(mmx, A(&ChannelExclusionMMX), A(&ChannelExclusionPlain))},
      {"ChannelScale", A(ChannelScale), pick(mmx, A(&ChannelScaleMMX), A(&ChannelScalePlain))},
      {"AndRow", A(AndRow), A(&AndRowInt)},
      {"OrRow", A(OrRow), A(&OrRowInt)},
      {"XorRow", A(XorRow), A(&XorRowInt)},
      {"AndRowTo", A(AndRowTo), ext ? A(&AndRowToExtMMX) : pick(mmx, A(&AndRowToMMX), A(&AndRowToInt))},
      {"OrRowTo", A(OrRowTo), ext ? A(&OrRowToExtMMX) : pick(mmx, A(&OrRowToMMX), A(&OrRowToInt))},
      {"XorRowTo", A(XorRowTo), ext ? A(&XorRowToExtMMX) : pick(mmx, A(&XorRowToMMX), A(&XorRowToInt))},
      {"AverageBlock", A(AverageBlock),
       amd ? A(&AverageBlockPrefetch) : pick(mmx, A(&AverageBlockMMX), A(&AverageBlockPortable))},
      {"InterpolateQuad", A(InterpolateQuad), pick(sse, A(&InterpolateQuadMMX), A(&InterpolateQuadPortable))},
      {"MergeTileExtent", A(MergeTileExtent), pick(ext, A(&MergeTileExtentMMX), A(&MergeTileExtentPortable))},
      {"MergeGridTiles", A(MergeGridTiles), pick(ext, A(&MergeGridTilesMMX), A(&MergeGridTilesPortable))},
  };
}

struct FeatureCase {
  const char* Name;
  TCPUFeatures Features;
};

// Found by GoogleTest through argument lookup, so that a failure shows the case's name and not the
// raw bytes of the struct.
void PrintTo(const FeatureCase& c, std::ostream* os) { *os << c.Name; }

class ForcedFeatureSets : public ::testing::TestWithParam<FeatureCase> {};

// Compares the whole table first and then calls some of the bound routines. In the merge, two
// layers of alpha 128 give 128 + 128 - 128 * 128 / 255, about 192, which is the 0xC0 in the
// expected colour.
TEST_P(ForcedFeatureSets, EveryVariableHoldsThePredictedVariant) {
  const TCPUFeatures f = GetParam().Features;
  // Has to come before PredictedBindings, which reads the variables. It lives to the end of the
  // test, so the calls below use the same variants.
  ForcedProcessor cpu(SnapshotWith(f));
  // Stops here if the forced features did not take effect, since the predictions would then
  // describe another processor.
  ASSERT_EQ(CurrentCPUFeatures(), f);
  for (const Binding& b : PredictedBindings(f)) EXPECT_EQ(b.Actual, b.Expected) << b.Name;
  // Whatever is bound, the reference colours come out of the bound routines.
  EXPECT_EQ(MergeValue(0x80FF0000, 0x800000FF), 0xC0AA0055u);
  // The two variants differ by one step per channel: opaque black over white gives 1 with MMX and
  // 0 without, so the expected colour depends on the feature.
  EXPECT_EQ(BlendValue(0xFF000000, 0xFFFFFFFF), f.Contains(F::cfMMX) ? 0xFF010101u : 0xFF000000u);
  EXPECT_EQ(ChannelExclusion(0xFFFFFFFF, 0xFFFFFFFF), 0x02020202u);
  // MMX code shares registers with the x87 unit, so the state is cleared before any later
  // floating-point work.
  EndMMX();
}

// The sets grow step by step, so that each feature the table depends on changes between two cases.
// AverageBlock, for example, moves to its prefetch variant only in the last one.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, ForcedFeatureSets,
    ::testing::Values(FeatureCase{"None", {}}, FeatureCase{"MMX", {F::cfMMX}},
                      FeatureCase{"MMXExtMMX", {F::cfMMX, F::cfExtMMX}},
                      FeatureCase{"All", {F::cfMMX, F::cfExtMMX, F::cfSSE, F::cfSSE2}},
                      FeatureCase{"AllWith3DNow",
                                  {F::cfMMX, F::cfExtMMX, F::cfSSE, F::cfSSE2, F::cf3DNow, F::cf3DNowExt}}),
    [](const ::testing::TestParamInfo<FeatureCase>& i) { return std::string(i.param.Name); });

}  // namespace
