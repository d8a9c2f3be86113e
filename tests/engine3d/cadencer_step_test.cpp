#include <gtest/gtest.h>

#include <vector>

#include "engine3d/cadencer/cadencer.h"
#include "engine3d/scene/scene.h"

namespace {

using namespace engine3d;

class TFakeClock : public TGLCadencerClock {
public:
  double Now = 100.0;
  double Seconds() override { return Now; }
};

struct TStepLog {
  std::vector<double> Deltas, Times;
};

class TCountingSubscriber : public TGLCadenceAbleComponent {
public:
  TCountingSubscriber() : TGLCadenceAbleComponent(nullptr) {}
  void DoProgress(const TProgressTimes& T) override { Deltas.push_back(T.deltaTime); }
  std::vector<double> Deltas;
};

// Frees the cadencer it is given from inside that cadencer's step.
class TFreeingSubscriber : public TGLCadenceAbleComponent {
public:
  explicit TFreeingSubscriber(TGLCadencer*& Victim) : TGLCadenceAbleComponent(nullptr), FVictim(Victim) {}
  void DoProgress(const TProgressTimes&) override { delete FVictim; }

private:
  TGLCadencer*& FVictim;
};

struct CadencerFixture : ::testing::Test {
  TFakeClock Clock;
  TGLCadencer Cad{nullptr};
  TStepLog Log;
  void SetUp() override {
    Cad.SetMode(TGLCadencerMode::cmManual);
    Cad.SetClock(&Clock);
    Cad.OnProgress = [this](platform::TObject*, double d, double t) {
      Log.Deltas.push_back(d);
      Log.Times.push_back(t);
    };
  }
};

TEST_F(CadencerFixture, FixedDeltaHandsOutWholeStepsAndKeepsTheRest) {
  Cad.FixedDeltaTime = 0.1;
  Clock.Now += 0.35;
  Cad.Step();
  ASSERT_EQ(Log.Deltas.size(), 3u);
  for (double d : Log.Deltas) EXPECT_DOUBLE_EQ(d, 0.1);
  EXPECT_NEAR(Cad.AccumulatedTime(), 0.3, 1e-12);
  EXPECT_NEAR(Cad.CurrentTime() - Cad.AccumulatedTime(), 0.05, 1e-12);
  // Less than one fixed step pending: nothing happens.
  Cad.Step();
  EXPECT_EQ(Log.Deltas.size(), 3u);
}

// One step hands out at most cMaxCadencerSteps fixed steps: a fixed step far below the time
// pending (one that the pending time does not even notice when it is taken away) no longer
// keeps the step running. Time beyond the steps handed out is dropped, as MaxDeltaTime drops
// its excess; time below the bound is all handed out.
TEST_F(CadencerFixture, FixedStepsHandedOutByOneStepAreBounded) {
  struct TCase {
    double Fixed, Elapsed;
    size_t Steps;
  } cases[] = {
      {1e-20, 0.01, size_t(cMaxCadencerSteps)},
      {1e-9, 0.5, size_t(cMaxCadencerSteps)},
      {0.001, 0.5, 500},
      {0.001, 3.0 * cMaxCadencerSteps / 1000, size_t(cMaxCadencerSteps)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Fixed << " s steps, " << c.Elapsed << " s pending");
    TFakeClock clock;
    TGLCadencer cad(nullptr);
    cad.SetMode(TGLCadencerMode::cmManual);
    cad.SetClock(&clock);
    size_t steps = 0;
    cad.OnProgress = [&](platform::TObject*, double d, double) {
      ++steps;
      EXPECT_EQ(d, c.Fixed);
    };
    cad.FixedDeltaTime = c.Fixed;
    clock.Now += c.Elapsed;
    cad.Step();
    EXPECT_NEAR(static_cast<double>(steps), static_cast<double>(c.Steps), 1.0);
    // What was not handed out is less than one step (up to the clock's rounding).
    EXPECT_LT(cad.CurrentTime() - cad.AccumulatedTime(), c.Fixed + 1e-9);
  }
}

TEST_F(CadencerFixture, MaxDeltaDropsTheExcess) {
  Cad.MaxDeltaTime = 0.2;
  Clock.Now += 1.0;
  Cad.Step();
  ASSERT_EQ(Log.Deltas.size(), 1u);
  EXPECT_NEAR(Log.Deltas[0], 0.2, 1e-12);
  EXPECT_NEAR(Log.Times[0], 0.2, 1e-12);
  // The dropped 0.8 s never comes back.
  EXPECT_NEAR(Cad.CurrentTime(), 0.2, 1e-12);
  Clock.Now += 0.1;
  Cad.Step();
  ASSERT_EQ(Log.Deltas.size(), 2u);
  EXPECT_NEAR(Log.Deltas[1], 0.1, 1e-12);
}

TEST_F(CadencerFixture, MinDeltaPostponesSmallSteps) {
  Cad.MinDeltaTime = 0.05;
  Clock.Now += 0.03;
  Cad.Step();
  EXPECT_TRUE(Log.Deltas.empty());
  Clock.Now += 0.03;
  Cad.Step();
  ASSERT_EQ(Log.Deltas.size(), 1u);
  EXPECT_NEAR(Log.Deltas[0], 0.06, 1e-12);
}

TEST_F(CadencerFixture, ZeroMultiplierStopsAndResumingDoesNotJump) {
  Clock.Now += 1.0;
  Cad.Step();
  EXPECT_NEAR(Cad.AccumulatedTime(), 1.0, 1e-12);
  Cad.SetTimeMultiplier(0);
  EXPECT_FALSE(Cad.Enabled());
  Clock.Now += 5.0;
  Cad.Step();
  EXPECT_EQ(Log.Deltas.size(), 1u);
  Cad.SetTimeMultiplier(2.0);
  EXPECT_TRUE(Cad.Enabled());
  EXPECT_NEAR(Cad.CurrentTime(), 1.0, 1e-9);
  Clock.Now += 0.5;
  Cad.Step();
  ASSERT_EQ(Log.Deltas.size(), 2u);
  EXPECT_NEAR(Log.Deltas[1], 1.0, 1e-9);
  EXPECT_NEAR(Cad.AccumulatedTime(), 2.0, 1e-9);
}

TEST_F(CadencerFixture, DisabledPeriodDoesNotCount) {
  Clock.Now += 1.0;
  Cad.SetEnabled(false);
  Clock.Now += 10.0;
  Cad.Step();
  EXPECT_TRUE(Log.Deltas.empty());
  Cad.SetEnabled(true);
  Clock.Now += 0.5;
  Cad.Step();
  ASSERT_EQ(Log.Deltas.size(), 1u);
  EXPECT_NEAR(Log.Deltas[0], 1.5, 1e-9);
}

TEST_F(CadencerFixture, SceneAndSubscribersReceiveEachStep) {
  TGLScene scene(nullptr);
  TCountingSubscriber sub;
  Cad.SetScene(&scene);
  Cad.Subscribe(&sub);
  Cad.Subscribe(&sub);  // once only
  int sceneSteps = 0;
  scene.Objects()->OnProgress = [&](platform::TObject*, double, double) {
    ++sceneSteps;
    Cad.Step();  // re-entry from inside the scene's progress is ignored
  };
  Cad.FixedDeltaTime = 0.25;
  Clock.Now += 0.5;
  Cad.Step();
  EXPECT_EQ(Log.Deltas.size(), 2u);
  EXPECT_EQ(sub.Deltas.size(), 2u);
  EXPECT_EQ(sceneSteps, 2);
  EXPECT_EQ(Cad.ProgressDepth(), 0);
  Cad.UnSubscribe(&sub);
  Clock.Now += 0.25;
  Cad.Step();
  EXPECT_EQ(sub.Deltas.size(), 2u);
  EXPECT_EQ(Log.Deltas.size(), 3u);
  Cad.SetScene(nullptr);
}

TEST(CadencerLifetime, FreedSceneAndSubscriberAreForgotten) {
  TFakeClock clock;
  TGLCadencer cad(nullptr);
  cad.SetMode(TGLCadencerMode::cmManual);
  cad.SetClock(&clock);
  auto* scene = new TGLScene(nullptr);
  auto* sub = new TCountingSubscriber();
  cad.SetScene(scene);
  cad.Subscribe(sub);
  delete scene;
  delete sub;
  EXPECT_EQ(cad.Scene(), nullptr);
  clock.Now += 1;
  cad.Step();  // must not touch the freed objects
  EXPECT_NEAR(cad.AccumulatedTime(), 1.0, 1e-12);
}

TEST(CadencerLifetime, FreedInsideItsOwnStepIsAnAssertionAndNothingOfItIsTouched) {
  // Freed by its scene's progress, by a subscriber or by its own event: the step raises to
  // its caller instead of going on in a freed object.
  enum class Where { Scene, Subscriber, Event };
  for (Where where : {Where::Scene, Where::Subscriber, Where::Event}) {
    TFakeClock clock;
    TGLScene scene(nullptr);
    TGLCadencer* cad = new TGLCadencer(nullptr);
    cad->SetMode(TGLCadencerMode::cmManual);
    cad->SetClock(&clock);
    cad->SetScene(&scene);
    auto* object = scene.Objects()->AddNewChild<TGLBaseSceneObject>();
    if (where == Where::Scene) object->OnProgress = [&](platform::TObject*, double, double) { delete cad; };
    if (where == Where::Event) cad->OnProgress = [&](platform::TObject*, double, double) { delete cad; };
    TFreeingSubscriber freeing(cad);
    if (where == Where::Subscriber) cad->Subscribe(&freeing);
    clock.Now += 1;
    EXPECT_THROW(cad->Step(), platform::EAssertionFailed) << static_cast<int>(where);
  }
}

}  // namespace
