// The as-soon-as-possible driver, run by the application's own loop with manual clocks: one
// tick message always waits in the queue; each tick steps every registered cadencer after
// the messages that were waiting; a saturated queue falls back to a 1 ms timer; a cadencer
// whose step fails is switched off while the others keep running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/cadencer/cadencer.h"
#include "engine3d/scene/scene.h"
#include "gl_test_support.h"
#include "platform/gui/application.h"
#include "platform/gui/message_window.h"
#include "platform/gui/messages.h"
#include "platform/gui/timer.h"
#include "platform/rtl/sysutils.h"

namespace {

using namespace engine3d;

class TFakeClock : public TGLCadencerClock {
public:
  double Now = 10.0;
  double Seconds() override { return Now; }
};

class TManualTimerClock : public platform::TTimerClock {
public:
  int64_t Now = 5000000;
  int64_t NowMs() override { return Now; }
};

class CadencerDrive : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gltest::EnsureRuntimeDir();
    if (!platform::Application) platform::InitGuiUnit();
    InitGLCadencer();
  }
  void SetUp() override {
    platform::Application->SetClock(&AppClock);
    platform::Application->OnException = [this](platform::TObject*, const std::exception& E) {
      Errors.push_back(E.what());
    };
    while (platform::DeliverPostedMessages()) {
    }
  }
  void TearDown() override {
    EXPECT_EQ(ASAPHandlerInstance(), nullptr) << "a test left a driver behind";
    platform::Application->OnException = nullptr;
    platform::Application->SetClock(nullptr);
  }
  // One turn of the application's loop. A turn with nothing to do would wait for the
  // desktop, so there must be work: a posted message or a due timer.
  void Turn() {
    const int64_t due = platform::NextTimerDue();
    ASSERT_TRUE(platform::PostedMessagesPending() || (due >= 0 && due <= AppClock.Now));
    platform::Application->HandleMessage();
  }
  // An as-soon-as-possible cadencer on the fake clock counting its steps, registered once it
  // has the scene.
  void StartCounting(TGLCadencer& Cad, TGLScene& Scene, int& Steps) {
    Cad.SetClock(&Clock);
    Cad.OnProgress = [&Steps](platform::TObject*, double, double) { ++Steps; };
    Cad.SetScene(&Scene);
  }
  TManualTimerClock AppClock;
  TFakeClock Clock;
  std::vector<std::string> Errors;
};

TEST_F(CadencerDrive, TicksStepEachCadencerAndAFailingOneStops) {
  TGLScene scene(nullptr);
  TGLCadencer good(nullptr), bad(nullptr);
  std::vector<double> goodDeltas;
  int badCalls = 0;
  good.SetClock(&Clock);
  bad.SetClock(&Clock);
  good.OnProgress = [&](platform::TObject*, double d, double) { goodDeltas.push_back(d); };
  bad.OnProgress = [&](platform::TObject*, double, double) {
    ++badCalls;
    throw platform::Exception("step failed");
  };
  good.SetScene(&scene);
  bad.SetScene(&scene);
  ASSERT_NE(ASAPHandlerInstance(), nullptr);
  EXPECT_TRUE(platform::PostedMessagesPending()) << "the driver starts with a tick queued";

  Clock.Now += 0.25;
  Turn();
  ASSERT_EQ(goodDeltas.size(), 1u);
  EXPECT_NEAR(goodDeltas[0], 0.25, 1e-12);
  EXPECT_EQ(badCalls, 1);
  EXPECT_EQ(Errors, std::vector<std::string>{"step failed"});
  EXPECT_FALSE(bad.Enabled()) << "a failing cadencer stays on";
  EXPECT_TRUE(good.Enabled());

  Clock.Now += 0.5;
  Turn();
  ASSERT_EQ(goodDeltas.size(), 2u);
  EXPECT_NEAR(goodDeltas[1], 0.5, 1e-12);
  EXPECT_EQ(badCalls, 1);

  good.SetEnabled(false);
  Turn();  // nothing registered any more: the driver goes, and no tick is left behind
  EXPECT_EQ(ASAPHandlerInstance(), nullptr);
  EXPECT_EQ(ASAPCadencers(), nullptr);
  EXPECT_FALSE(platform::PostedMessagesPending());
}

TEST_F(CadencerDrive, WaitingMessagesAreHandledBeforeTheStep) {
  TGLScene scene(nullptr);
  TGLCadencer cad(nullptr);
  cad.SetClock(&Clock);
  std::vector<std::string> log;
  cad.OnProgress = [&](platform::TObject*, double, double) { log.push_back("step"); };
  cad.SetScene(&scene);
  const platform::HWND recorder = platform::AllocateHWnd([&](platform::TMessage& M) {
    if (M.Msg == platform::WM_USER) log.push_back("message");
    if (M.Msg == platform::WM_USER + 1) cad.SetEnabled(false);
  });

  // The tick was queued before the message, yet the message is handled before the step.
  platform::PostMessage(recorder, platform::WM_USER, 0, 0);
  Turn();
  EXPECT_EQ(log, (std::vector<std::string>{"message", "step"}));

  // A waiting message that switches the cadencer off prevents the step it waited for.
  log.clear();
  platform::PostMessage(recorder, platform::WM_USER + 1, 0, 0);
  Turn();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(ASAPHandlerInstance(), nullptr);
  platform::DeallocateHWnd(recorder);
}

TEST_F(CadencerDrive, TheTickIsTheRegisteredTickGLCadencerMessage) {
  EXPECT_EQ(TickCadencerMessage(), platform::RegisterWindowMessage("TickGLCadencer"));
  TGLScene scene(nullptr);
  TGLCadencer cad(nullptr);
  int steps = 0;
  StartCounting(cad, scene, steps);
  const platform::HWND driver = ASAPHandlerInstance()->WindowHandle();
  platform::SendMessage(driver, platform::WM_USER, 0, 0);
  EXPECT_EQ(steps, 0) << "any message stepped the cadencers";
  platform::SendMessage(driver, platform::RegisterWindowMessage("tickglcadencer"), 0, 0);
  EXPECT_EQ(steps, 1);
  cad.SetScene(nullptr);
  while (ASAPHandlerInstance()) Turn();
}

TEST_F(CadencerDrive, ASaturatedQueueWaitsForAOneMillisecondTimer) {
  TGLScene scene(nullptr);
  TGLCadencer cad(nullptr);
  int steps = 0;
  StartCounting(cad, scene, steps);

  // While the clock moves, ticks posted in an earlier millisecond never count as too fast.
  for (int i = 0; i < 6000; ++i) {
    if (i % 1000 == 999) ++AppClock.Now;
    Turn();
  }
  EXPECT_EQ(steps, 6000);
  EXPECT_FALSE(ASAPHandlerInstance()->TimerRunning());

  // Within one millisecond, the tick after 5000 starts the timer and posts nothing more.
  ++AppClock.Now;
  Turn();  // a tick of the previous millisecond: the count starts again
  steps = 0;
  for (int i = 0; i < 5001; ++i) Turn();
  EXPECT_EQ(steps, 5000);
  EXPECT_TRUE(ASAPHandlerInstance()->TimerRunning());
  EXPECT_FALSE(platform::PostedMessagesPending());

  // The timer's message steps and posts the next tick.
  ++AppClock.Now;
  Turn();
  EXPECT_EQ(steps, 5001);
  EXPECT_FALSE(ASAPHandlerInstance()->TimerRunning());
  EXPECT_TRUE(platform::PostedMessagesPending());
  cad.SetScene(nullptr);
  Turn();
}

TEST_F(CadencerDrive, ACadencerFreedInsideItsStepIsReportedAndTheOthersGoOn) {
  TGLScene scene(nullptr);
  TGLCadencer survivor(nullptr);
  int survivorSteps = 0;
  StartCounting(survivor, scene, survivorSteps);
  auto* victim = new TGLCadencer(nullptr);
  victim->SetClock(&Clock);
  victim->OnProgress = [&](platform::TObject*, double, double) { delete victim; };
  victim->SetScene(&scene);
  Turn();
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("Cadencer freed inside its own step"), std::string::npos) << Errors[0];
  EXPECT_EQ(survivorSteps, 1);
  Turn();
  EXPECT_EQ(survivorSteps, 2);
  survivor.SetScene(nullptr);
  Turn();
}

TEST_F(CadencerDrive, RegistrationFollowsSceneEnabledAndMode) {
  TGLScene scene(nullptr);
  {
    TGLCadencer cad(nullptr);
    EXPECT_EQ(ASAPCadencers(), nullptr);  // no scene yet
    cad.SetScene(&scene);
    ASSERT_NE(ASAPCadencers(), nullptr);
    EXPECT_NE(ASAPHandlerInstance(), nullptr);
    EXPECT_EQ(ASAPCadencers()->back(), &cad);
    cad.SetEnabled(false);
    EXPECT_EQ(ASAPCadencers()->back(), nullptr);
    cad.SetEnabled(true);
    cad.SetMode(TGLCadencerMode::cmManual);
    for (TGLCadencer* c : *ASAPCadencers()) EXPECT_NE(c, &cad);
  }
  // Nothing left: the next tick frees the list and the driver.
  Turn();
  EXPECT_EQ(ASAPCadencers(), nullptr);
  EXPECT_EQ(ASAPHandlerInstance(), nullptr);
}

TEST(CadencerDriveWithoutLoop, StepFromInsideTheScenesProgressIsIgnored) {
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
