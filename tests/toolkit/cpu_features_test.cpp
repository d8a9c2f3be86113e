// Processor feature detection from identification leaves, and the timer.
#include <gtest/gtest.h>

#include "toolkit/cpu_features.h"
#include "toolkit/perf_timer.h"
#include "toolkit_startup.h"

namespace {

using namespace toolkit;
using F = TCPUFeature;

// Checks feature detection against fabricated processor answers, then the timer's arithmetic and
// the start-up state. Each case is copied into a snapshot and forced on the toolkit for one loop
// pass, after which the detected set is compared with the expected one. The caching test resets
// the shared known flag first, because detection runs only while that flag is false.
struct LeafCase {
  const char* Name;
  bool HasCpuid;
  // The family sits in bits 8 to 11 of the signature, so 0x6F1 is family 6. Std and Ext are the
  // feature bits of the standard and the extended leaf.
  uint32_t Signature, MaxExtended, Std, Ext;
  TCPUFeatures Expected;
};

TEST(CPUFeatures, DetectedFromTheLeaves) {
  // Extended bits count only if the highest extended leaf goes beyond 0x80000000, so the first
  // case ignores an Ext of all ones. SSE in the standard bits also brings in the extended MMX set.
  const LeafCase cases[] = {
      {"sse without extended leaf", true, 0x6F1, 0x80000000, 0x02000000, 0xFFFFFFFF, {F::cfExtMMX, F::cfSSE}},
      {"sse with mmx and sse2", true, 0x6F1, 0x80000000, 0x06800000, 0, {F::cfMMX, F::cfExtMMX, F::cfSSE, F::cfSSE2}},
      {"extended leaf announces ext mmx and 3dnow", true, 0x5F1, 0x80000001, 0x00800000, 0xC0400000,
       {F::cfMMX, F::cfExtMMX, F::cf3DNow, F::cf3DNowExt}},
      {"extended leaf maximum exactly 0x80000000", true, 0x6F1, 0x80000000, 0x00800000, 0xC0400000, {F::cfMMX}},
      {"family 4", true, 0x4F1, 0x80000001, 0xFFFFFFFF, 0xFFFFFFFF, {}},
      {"no identification instruction", false, 0x6F1, 0x80000001, 0xFFFFFFFF, 0xFFFFFFFF, {}},
  };
  for (const LeafCase& c : cases) {
    platform::TCpuidSnapshot s;
    s.HasCpuid = c.HasCpuid;
    s.Leaf1Eax = c.Signature;
    s.MaxExtendedLeaf = c.MaxExtended;
    s.Leaf1Edx = c.Std;
    s.Ext1Edx = c.Ext;
    // The forced processor lives until the end of this pass, so the comparison has to stay inside
    // the loop.
    toolkit_test::ForcedProcessor cpu(s);
    EXPECT_EQ(CurrentCPUFeatures(), c.Expected) << c.Name;
  }
}

TEST(CPUFeatures, CurrentFeaturesDetectOnTheSpotAndOnlyOnce) {
  toolkit_test::ForcedProcessor cpu(toolkit_test::SnapshotWith({F::cfMMX}));
  CPUFeaturesKnown = false;
  EXPECT_EQ(CurrentCPUFeatures(), TCPUFeatures{F::cfMMX});
  EXPECT_TRUE(CPUFeaturesKnown);
  // Never refreshed afterwards, even when the processor's answer changes.
  platform::SetCpuidSnapshotOverride(toolkit_test::SnapshotWith({}));
  // With the flag already true this call must leave the stored set alone, although the override
  // now reports no features.
  DetectCPUFeatures();
  EXPECT_EQ(CurrentCPUFeatures(), TCPUFeatures{F::cfMMX});
}

TEST(PerfTimer, MicrosecondsUseAWideProduct) {
  // A nanosecond counter three hours after start: a 64-bit product would overflow.
  const int64_t threeHours = int64_t(3) * 3600 * 1000000000;
  // The count is 1.08e13, and times one million it is 1.08e19, above the signed 64-bit limit of
  // about 9.22e18.
  EXPECT_EQ(CountsToMicroseconds(threeHours, 1000000000), int64_t(3) * 3600 * 1000000);
  // 2^62 / 1000 ends in 387.904 and rounds up to 388; going through a double would lose these last
  // digits.
  EXPECT_EQ(CountsToMicroseconds(int64_t(1) << 62, 1000000000), int64_t(4611686018427388));
  // Rounded to nearest, ties to even.
  EXPECT_EQ(CountsToMicroseconds(1, 2000000), 0);  // 0.5
  EXPECT_EQ(CountsToMicroseconds(3, 2000000), 2);  // 1.5
  EXPECT_EQ(CountsToMicroseconds(-3, 2000000), -2);
}

TEST(PerfTimer, KeepsRunningFromTheSameStart) {
  TPerfTimer t;
  t.Start();
  const int64_t a = t.ElapsedMicroseconds();
  const int64_t b = t.ElapsedMicroseconds();
  // Both reads may fall in the same microsecond, so equality is allowed.
  EXPECT_GE(a, 0);
  EXPECT_GE(b, a);
}

TEST(SystemModule, StartupCreatedTheTimerAndCountedProcessors) {
  EXPECT_NE(SharedPerfTimer, nullptr);
  EXPECT_EQ(ProcessorCount, QueryProcessorCount());
  EXPECT_GE(ProcessorCount, 1);
  // A second start-up does nothing; its shut-down only balances it.
  TPerfTimer* before = SharedPerfTimer;
  BT32SystemStartup();
  EXPECT_EQ(SharedPerfTimer, before);
  // Start-up and shut-down must come in pairs, and this one undoes only the nested start-up above.
  BT32SystemShutdown();
  EXPECT_EQ(SharedPerfTimer, before);
}

}  // namespace
