// The as-soon-as-possible driver: the shared timer's ticks step every registered cadencer;
// a cadencer whose step fails is switched off while the others keep running, and a step
// asked for from inside the scene's progress does nothing.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine3d/cadencer/cadencer.h"
#include "engine3d/scene/scene.h"
#include "platform/gui/timer.h"
#include "platform/rtl/sysutils.h"

namespace {

using namespace engine3d;

class TFakeClock : public TGLCadencerClock {
public:
  double Now = 10.0;
  double Seconds() override { return Now; }
};

// Fires the driver's timer as the event loop would, a second later each time.
void Tick() {
  static int64_t now = std::numeric_limits<int32_t>::max();
  now += 1000;
  platform::FireTimers(now);
}

TEST(CadencerDriver, TimerTicksStepEachCadencerAndAFailingOneStops) {
  TFakeClock clock;
  TGLScene scene(nullptr);
  TGLCadencer good(nullptr), bad(nullptr);
  std::vector<double> goodDeltas;
  int badCalls = 0;
  good.SetClock(&clock);
  bad.SetClock(&clock);
  good.OnProgress = [&](platform::TObject*, double d, double) { goodDeltas.push_back(d); };
  bad.OnProgress = [&](platform::TObject*, double, double) {
    ++badCalls;
    throw platform::Exception("step failed");
  };
  good.SetScene(&scene);
  bad.SetScene(&scene);
  ASSERT_NE(ASAPHandlerInstance(), nullptr);

  clock.Now += 0.25;
  Tick();
  ASSERT_EQ(goodDeltas.size(), 1u);
  EXPECT_NEAR(goodDeltas[0], 0.25, 1e-12);
  EXPECT_EQ(badCalls, 1);
  EXPECT_FALSE(bad.Enabled()) << "a failing cadencer stays on";
  EXPECT_TRUE(good.Enabled());

  clock.Now += 0.5;
  Tick();
  ASSERT_EQ(goodDeltas.size(), 2u);
  EXPECT_NEAR(goodDeltas[1], 0.5, 1e-12);
  EXPECT_EQ(badCalls, 1);

  good.SetEnabled(false);
  Tick();  // nothing registered any more: the driver goes
  EXPECT_EQ(ASAPHandlerInstance(), nullptr);
  EXPECT_EQ(ASAPCadencers(), nullptr);
}

TEST(CadencerDriver, StepFromInsideTheScenesProgressIsIgnored) {
  TFakeClock clock;
  TGLScene scene(nullptr);
  TGLCadencer cad(nullptr);
  cad.SetMode(TGLCadencerMode::cmManual);
  cad.SetClock(&clock);
  cad.SetScene(&scene);
  int progress = 0, nested = 0;
  auto* object = scene.Objects()->AddNewChild<TGLBaseSceneObject>();
  object->OnProgress = [&](platform::TObject*, double, double) {
    ++progress;
    const double before = cad.AccumulatedTime();
    cad.Step();
    nested += cad.AccumulatedTime() != before;
  };
  clock.Now += 1;
  cad.Step();
  EXPECT_EQ(progress, 1);
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(cad.ProgressDepth(), 0);
}

}  // namespace
