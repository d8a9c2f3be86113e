// The toolkit's start-up and shut-down sequence.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/blend.h"
#include "toolkit/blend_tables.h"
#include "toolkit/class_list.h"
#include "toolkit/function_registry.h"
#include "toolkit/gamma_table.h"
#include "toolkit/micro_tiles_optimizer.h"
#include "toolkit/perf_timer.h"
#include "toolkit/repaint_optimizer.h"
#include "toolkit/resamplers.h"
#include "toolkit/theme_nexus.h"
#include "toolkit/toolkit_startup.h"
#include "toolkit/interpolate_quad.h"
#include "toolkit/micro_tiles.h"
#include "toolkit/transfers.h"
#include "toolkit_startup.h"

namespace {

using namespace toolkit;

struct TraceEntry {
  std::string Module;
  bool StartingUp;
  bool operator==(const TraceEntry&) const = default;
};
// Filled by Record, which is a plain function and so keeps its results in globals.
std::vector<TraceEntry> Trace;
// What each step found when it began.
std::vector<std::string> Findings;

// Runs as a step begins, before its body. A finding is added only when the expected state holds,
// so a step that comes too early or too late shows as a missing string.
void Record(const TToolkitStep& Step, bool StartingUp) {
  Trace.push_back({Step.Module, StartingUp});
  const std::string m = Step.Module;
  if (StartingUp) {
    // Only BT32_System comes before this step, so that one must have made the timer.
    if (m == "BT32_Bindings" && SharedPerfTimer) Findings.push_back("timer before bindings");
    if (m == "BT32_Resamplers" && !KernelClassList && !ResamplerClassList) Findings.push_back("no class lists");
    // The class lists were still null when BT32_Resamplers began, so that step alone made the list
    // and its 14 kernels.
    if (m == "BT32_XPThemes" && KernelClassList && KernelClassList->Count() == 14) Findings.push_back("kernels");
    if (m == "BT32_XPThemes" && !ThemeNexus) Findings.push_back("no nexus");
    if (m == "BT32" && DefaultRepaintOptimizerClass && SystemFontHandle && !ScratchBitmap)
      Findings.push_back("all but scratch");
  } else if (m == "BT32_Bindings") {
    // At shut-down the bindings go near the end: the nexus and the kernel list are gone while the
    // registries still exist.
    if (FunctionRegistryList() && !ThemeNexus && !KernelClassList) Findings.push_back("registries last");
  }
}

// The start-up order; shut-down is expected to walk the same table from index 11 down to 0.
const char* const PartOrder[] = {"BT32_System",     "BT32_Bindings",     "BT32_LowLevel",   "BT32_Blend",
                                 "BT32_Filters",    "processor-count",   "BT32_Resamplers", "BT32_XPThemes",
                                 "BT32_MicroTiles", "default-optimizer", "stock-font",      "BT32"};

TEST(ToolkitStartup, StepsRunInOrderAndShutDownInReverse) {
  // The toolkit is already running here, started by the global environment, so the hook sees the
  // shut-down first and the start-up second. It is removed before the checks, so later tests leave
  // Trace alone.
  ToolkitStepHook = Record;
  FinalBitmapToolkit();
  EXPECT_EQ(FunctionRegistryList(), nullptr);
  EXPECT_EQ(SharedPerfTimer, nullptr);
  EXPECT_EQ(ThemeNexus, nullptr);
  EXPECT_EQ(ResamplerClassList, nullptr);
  EXPECT_EQ(KernelClassList, nullptr);
  EXPECT_EQ(ScratchBitmap, nullptr);
  InitBitmapToolkit();
  ToolkitStepHook = nullptr;

  std::vector<TraceEntry> want;
  for (int i = 11; i >= 0; --i) want.push_back({PartOrder[i], false});
  for (int i = 0; i < 12; ++i) want.push_back({PartOrder[i], true});
  EXPECT_EQ(Trace.size(), want.size());
  // Stops at the shorter of the two lists, so a missing step is reported without reading past the
  // end.
  for (size_t i = 0; i < want.size() && i < Trace.size(); ++i)
    EXPECT_EQ(Trace[i], want[i]) << i << ": " << Trace[i].Module;
  // The shut-down finding stands first because the test shuts down before it starts up.
  EXPECT_EQ(Findings, (std::vector<std::string>{"registries last", "timer before bindings", "no class lists",
                                                "kernels", "no nexus", "all but scratch"}));
}

TEST(ToolkitStartup, StateAfterStartup) {
  ASSERT_NE(SharedPerfTimer, nullptr);
  ASSERT_NE(FunctionRegistryList(), nullptr);
  EXPECT_EQ(FunctionRegistryList()->size(), 5u);
  EXPECT_EQ(MMXActive, CurrentCPUFeatures().Contains(TCPUFeature::cfMMX));
  EXPECT_EQ(ResamplerClassList->Count(), 4);
  EXPECT_EQ(KernelClassList->Count(), 14);
  EXPECT_NE(ThemeNexus, nullptr);
  EXPECT_EQ(DefaultRepaintOptimizerClass, TMicroTilesRepaintOptimizer::StaticClass());
  EXPECT_EQ(SystemFontHandle, platform::GetStockObject(platform::SYSTEM_FONT));
  ASSERT_NE(ScratchBitmap, nullptr);
  EXPECT_EQ(ScratchBitmap->Width(), 8);
  EXPECT_EQ(ScratchBitmap->Height(), 8);
  // A table left empty or linear would not hold 157 at index 128.
  EXPECT_EQ(GammaTable[128], 157);
}

TEST(ToolkitStartup, WithoutMMXNoAlphaTableAndPortableInnerRoutines) {
  // The toolkit goes down first so that the start-up below runs its steps under the forced
  // processor, instead of finding them already done.
  FinalBitmapToolkit();
  {
    toolkit_test::ForcedProcessor cpu(toolkit_test::SnapshotWith({}));
    InitBitmapToolkit();
    EXPECT_FALSE(MMXActive);
    EXPECT_EQ(AlphaWordTable, nullptr);
    EXPECT_EQ(AverageBlock, &AverageBlockPortable);
    EXPECT_EQ(InterpolateQuad, &InterpolateQuadPortable);
    EXPECT_EQ(MergeTileExtent, &MergeTileExtentPortable);
    // Shut down before the guard ends, so what was set up for the forced processor is gone by the
    // time the real features are detected. The start-up after the block then uses those.
    FinalBitmapToolkit();
  }
  InitBitmapToolkit();
  EXPECT_EQ(MMXActive, CurrentCPUFeatures().Contains(TCPUFeature::cfMMX));
}

// The system's processors, as getconf counts the online ones: not only those this process
// may run on, so a run limited by affinity or a container's processor set counts the same.
TEST(ToolkitStartup, ProcessorCountIsTheSystemsCount) {
  // getconf prints a single number, which is compared with the count stored at start-up and,
  // further down, with a fresh query.
  FILE* p = popen("getconf _NPROCESSORS_ONLN", "r");
  ASSERT_NE(p, nullptr);
  int n = 0;
  ASSERT_EQ(fscanf(p, "%d", &n), 1);
  pclose(p);
  EXPECT_EQ(ProcessorCount, n);

  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  // Takes the first processor this process is already allowed to use, since asking for one outside
  // its permitted set could fail.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  const int32_t limited = QueryProcessorCount();
  // The old mask is put back right after the query, before the result is checked, so later tests
  // are not confined to one processor.
  ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
  EXPECT_EQ(limited, n);
}

TEST(ToolkitStartup, RepeatedStepsRunTheirBodiesOnce) {
  TClassList* kernels = KernelClassList;
  TThemeNexus* nexus = ThemeNexus;
  const size_t registries = FunctionRegistryList()->size();
  // A second start-up on top of the environment's own. The same pointers and counts show that
  // nothing was made or registered twice.
  InitBitmapToolkit();
  EXPECT_EQ(KernelClassList, kernels);
  EXPECT_EQ(ThemeNexus, nexus);
  EXPECT_EQ(FunctionRegistryList()->size(), registries);
  EXPECT_EQ(KernelClassList->Count(), 14);
  // The matching second shut-down does nothing; the first one's work comes later.
  FinalBitmapToolkit();
  // The environment's start-up is still open, so the objects outlive this inner shut-down.
  EXPECT_EQ(KernelClassList, kernels);
  EXPECT_EQ(ThemeNexus, nexus);
  EXPECT_NE(ScratchBitmap, nullptr);
}

}  // namespace
