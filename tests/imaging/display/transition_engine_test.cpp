#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/display/transitions/ie_transition_effects.h"
#include "tests/imaging/display/transition_test_support.h"

using imaging::IETransitionProgress;
using transtest::TransitionTest;

namespace {

struct TCurveCase {
  uint8_t Curve;
  uint32_t Elapsed;
  int32_t Duration;
  int32_t Want;
};

}  // namespace

TEST(TransitionCurves, ProgressFollowsEachCurve) {
  const TCurveCase cases[] = {
      {imaging::ietcLinear, 0, 1000, 0},           {imaging::ietcLinear, 500, 1000, 512},
      {imaging::ietcLinear, 999, 1000, 1022},      {imaging::ietcLinear, 1000, 1000, 1024},
      {imaging::ietcLinear, 5000, 1000, 1024},     {imaging::ietcExponential, 0, 1000, 6},
      {imaging::ietcExponential, 1000, 1000, 1003}, {imaging::ietcLogarithmic, 0, 1000, 0},
      {imaging::ietcLogarithmic, 6, 1000, 0},      {imaging::ietcLogarithmic, 100, 1000, 556},
      {imaging::ietcLogarithmic, 980, 1000, 1024}, {imaging::ietcLogarithmic, 1000, 1000, 1024},
      // 0 / 0 is undefined: progress 0, never a wild value.
      {imaging::ietcLinear, 0, 0, 0},
  };
  for (const TCurveCase& c : cases)
    EXPECT_EQ(IETransitionProgress(c.Elapsed, c.Duration, c.Curve), c.Want)
        << "curve " << int(c.Curve) << " at " << c.Elapsed << " of " << c.Duration;
  // The logarithmic curve is still below 1024 just before 0.98.
  EXPECT_LT(IETransitionProgress(970, 1000, imaging::ietcLogarithmic), 1024);
}

TEST(TransitionCurves, FitCenteredKeepsAspectAndZeroSizesDrawNothing) {
  int32_t w, h, x, y;
  imaging::IEFitCentered(200, 100, 400, 300, w, h, x, y);
  EXPECT_EQ(std::vector<int32_t>({w, h, x, y}), std::vector<int32_t>({400, 200, 0, 50}));
  imaging::IEFitCentered(100, 300, 400, 300, w, h, x, y);
  EXPECT_EQ(std::vector<int32_t>({w, h, x, y}), std::vector<int32_t>({100, 300, 150, 0}));
  imaging::IEFitCentered(0, 0, 400, 300, w, h, x, y);
  EXPECT_EQ(std::vector<int32_t>({w, h}), std::vector<int32_t>({0, 0}));
}

TEST_F(TransitionTest, DurationZeroEndsAtFirstTickAfterTheOldPicture) {
  auto& e = MakeEngine(40, 30);
  e.Duration = 0;
  e.RefreshOnEnd = true;
  std::vector<int32_t> steps;
  std::vector<bool> wasNew;
  int32_t stops = 0;
  e.OnTransitionPaint = [&](platform::TObject*, platform::TBitmap* B, imaging::TIETransitionEffects*, int32_t S) {
    steps.push_back(S);
    wasNew.push_back(transtest::At(*B, 3, 4) == transtest::NewColor(3, 4));
  };
  e.OnTransitionStop = [&](platform::TObject* Sender) {
    EXPECT_EQ(Sender, View);
    ++stops;
  };
  StartWithPictures(1);
  ASSERT_TRUE(e.Running);
  EXPECT_EQ(View->PaintLockCount, 1);
  e.TimerTick(nullptr);
  EXPECT_FALSE(e.Running);
  EXPECT_EQ(steps, std::vector<int32_t>({0, 1024}));
  EXPECT_EQ(wasNew, std::vector<bool>({false, true}));
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(View->PaintLockCount, 0);
  EXPECT_EQ(e.FrameBitmap->Width(), 1);
  e.TimerTick(nullptr);  // idle: nothing more
  e.Stop();
  EXPECT_EQ(stops, 1);
}

TEST_F(TransitionTest, TickCountWrappingPast32BitsStillEndsOnTime) {
  auto& e = MakeEngine(20, 10);
  Now = 0xFFFFFF00u;  // 256 ms before the wrap
  e.Duration = 1000;
  StartWithPictures(5);
  std::vector<int32_t> steps;
  e.OnTransitionStep = [&](platform::TObject*, int32_t S) { steps.push_back(S); };
  for (uint32_t t : {0u, 200u, 500u, 999u}) {
    Now = 0xFFFFFF00u + t;
    e.TimerTick(nullptr);
    ASSERT_TRUE(e.Running) << "ended early at " << t;
  }
  Now = 0xFFFFFF00u + 1000u;  // wrapped to 744
  e.TimerTick(nullptr);
  EXPECT_FALSE(e.Running);
  // Each frame shows the progress of the tick before it.
  EXPECT_EQ(steps, std::vector<int32_t>({0, 0, 204, 512, 1022}));
}

TEST_F(TransitionTest, NegativeDurationEndsAtFirstTick) {
  auto& e = MakeEngine(20, 10);
  e.Duration = -5;
  StartWithPictures(1);
  e.TimerTick(nullptr);
  EXPECT_FALSE(e.Running);
  EXPECT_EQ(View->PaintLockCount, 0);
}

TEST_F(TransitionTest, StartAndStopEdgeCases) {
  auto& e = MakeEngine(20, 10);
  int32_t stops = 0;
  e.OnTransitionStop = [&](platform::TObject*) { ++stops; };
  e.Stop();  // idle
  e.Start(0);
  e.Start(189);
  e.Start(188);  // no pan image
  EXPECT_FALSE(e.Running);
  EXPECT_EQ(View->PaintLockCount, 0);
  e.Start(3);
  e.Start(4);  // a running transition is stopped first
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(View->PaintLockCount, 1);
  EXPECT_EQ(e.Effect, 4);
  EXPECT_EQ(e.FrameWidth, 20);
  EXPECT_EQ(e.FrameHeight, 10);
  e.Stop();
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(View->PaintLockCount, 0);
}

// The new picture a start takes is what the view shows.
TEST_F(TransitionTest, StartCapturesTheViewAsTheNewPicture) {
  auto& e = MakeEngine(24, 16);
  e.Start(1);
  imaging::TIEBitmap* img = View->GetIEBitmap();
  for (int32_t y : {0, 7, 15})
    for (int32_t x : {0, 11, 23}) {
      const imaging::TRGB c = img->GetPixel24(x, y);
      EXPECT_EQ(transtest::At(*e.NewPicture, x, y), (transtest::TBgr{c.b, c.g, c.r})) << x << "," << y;
    }
}

// The view makes its engine when a transition event is first assigned; a resize or a
// cleared image ends a running transition with one stop event.
TEST_F(TransitionTest, ViewResizeAndClearImageStopTheTransition) {
  View = MakeView(40, 30);
  LoadPattern(View, 40, 30);
  EXPECT_EQ(View->Transition(), nullptr);
  EXPECT_FALSE(View->GetOnTransitionStop().Assigned());
  int32_t stops = 0;
  View->SetOnTransitionStop([&](platform::TObject*) { ++stops; });
  imaging::TIETransitionEffects* e = View->Transition();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(View->GetOnTransitionStop().Assigned());
  EXPECT_FALSE(View->GetOnTransitionPaint().Assigned());
  e->Start(1);
  ASSERT_TRUE(e->Running);
  View->SetBounds(0, 0, 64, 54);
  platform::Application->ProcessMessages();
  EXPECT_FALSE(e->Running);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(View->PaintLockCount, 0);
  e->Start(2);
  View->ClearImage();
  EXPECT_FALSE(e->Running);
  EXPECT_EQ(stops, 2);
}

// A slideshow chains its transitions from the stop event: the one started there shows the
// old picture (progress 0) in its first frame, like any other start.
TEST_F(TransitionTest, TransitionStartedFromTheStopEventBeginsAtZero) {
  auto& e = MakeEngine(40, 30);
  e.Duration = 100;
  std::vector<int32_t> steps;
  int32_t stops = 0;
  e.OnTransitionStep = [&](platform::TObject*, int32_t S) { steps.push_back(S); };
  e.OnTransitionStop = [&](platform::TObject*) {
    if (++stops == 1) StartWithPictures(1);
  };
  StartWithPictures(1);
  Now += 50;
  e.TimerTick(nullptr);
  Now += 60;  // past the duration: the first transition ends and the next one starts
  e.TimerTick(nullptr);
  ASSERT_TRUE(e.Running);
  bool firstFrameOld = false;
  e.OnTransitionPaint = [&](platform::TObject*, platform::TBitmap* B, imaging::TIETransitionEffects*, int32_t) {
    firstFrameOld = transtest::SamePixels(*B, *e.OldPicture);
  };
  e.TimerTick(nullptr);
  EXPECT_EQ(steps, std::vector<int32_t>({0, 512, 0}));
  EXPECT_TRUE(firstFrameOld);
  EXPECT_EQ(View->PaintLockCount, 1);
}

// A start while a transition runs stops it first; when that stop event starts the next
// transition (a slideshow), that one runs and holds the view's one paint lock, so the view
// repaints again once it ends.
TEST_F(TransitionTest, StartWhoseStopEventStartsTheNextLocksTheViewOnce) {
  auto& e = MakeEngine(40, 30);
  int32_t stops = 0;
  e.OnTransitionStop = [&](platform::TObject*) {
    if (++stops == 1) e.Start(7);
  };
  e.Start(3);
  ASSERT_EQ(View->PaintLockCount, 1);
  e.Start(4);
  EXPECT_TRUE(e.Running);
  EXPECT_EQ(e.Effect, 7);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(View->PaintLockCount, 1);
  e.Stop();
  EXPECT_FALSE(e.Running);
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(View->PaintLockCount, 0);
}

// A handler may free the view, and with it the view's engine, in the middle of a call of that
// engine: a step, paint or stop event during a frame, or the stop event of a transition a start,
// ClearImage or a resize ends. Nothing of the engine or the view is used afterwards, and the
// handler's own closure lives until it returns (it reads what it holds after the free). The stop
// of a resize is told once the resize is over: the windowing layer still uses the control until
// then.
TEST_F(TransitionTest, AHandlerMayFreeTheViewAndItsEngine) {
  enum TWhere { Step, Paint, StopAtEnd, StopInStart, StopInClearImage, StopInResize };
  const char* names[] = {"step", "paint", "stop at the end", "stop in a start", "stop in ClearImage",
                         "stop in a resize"};
  for (int32_t c = Step; c <= StopInResize; ++c) {
    SCOPED_TRACE(names[c]);
    View = MakeView(40, 30);
    LoadPattern(View, 40, 30);
    imaging::TIETransitionEffects& t = *View->GetTransition();
    t.TickCount = [this] { return Now; };
    t.Duration = 100;
    t.RefreshOnEnd = true;
    int32_t calls = 0;
    auto frees = [this, &calls, held = std::make_shared<int32_t>(7)] {
      delete View;
      // Read from the closure after the free.
      View = nullptr;
      calls += *held;
    };
    if (c == Step) t.OnTransitionStep = [frees](platform::TObject*, int32_t) { frees(); };
    if (c == Paint)
      t.OnTransitionPaint = [frees](platform::TObject*, platform::TBitmap*, imaging::TIETransitionEffects*, int32_t) {
        frees();
      };
    if (c >= StopAtEnd) t.OnTransitionStop = [frees](platform::TObject*) { frees(); };
    Now = 1000;
    t.Start(1);
    ASSERT_TRUE(t.Running);
    switch (c) {
      case StopInStart: t.Start(2); break;
      case StopInClearImage: View->ClearImage(); break;
      case StopInResize:
        View->SetBounds(0, 0, 64, 54);
        EXPECT_EQ(calls, 0);
        ASSERT_FALSE(t.Running);
        platform::Application->ProcessMessages();
        break;
      default:
        Now = c == StopAtEnd ? 1200 : 1050;
        t.TimerTick(nullptr);
    }
    EXPECT_EQ(calls, 7);
    EXPECT_EQ(View, nullptr);
    delete Form;
    Form = nullptr;
  }
}

// The pan-and-zoom image is watched: a step handler that frees it leaves the frames as they
// were, and the transition ends on time.
TEST_F(TransitionTest, APanImageFreedByAHandlerIsNoLongerRead) {
  auto& e = MakeEngine(40, 20);
  auto* pan = new imaging::TIEBitmap();
  EXPECT_TRUE(pan->Allocate(20, 10, imaging::ie24RGB));
  pan->Fill(double(0x00336699));
  e.PanImage = pan;
  e.PanFrom = platform::Rect(0, 0, 20, 10);
  e.PanTo = platform::Rect(5, 2, 15, 8);
  e.Duration = 100;
  e.OnTransitionStep = [&](platform::TObject*, int32_t S) {
    if (S > 0 && pan) {
      delete pan;
      pan = nullptr;
    }
  };
  e.Start(188);
  ASSERT_TRUE(e.Running);
  e.TimerTick(nullptr);
  const transtest::TBgr first = transtest::At(*e.FrameBitmap, 10, 10);
  const imaging::TRGB c = pan->GetPixel24(5, 5);
  EXPECT_EQ(first, (transtest::TBgr{c.b, c.g, c.r}));
  Now += 50;
  e.TimerTick(nullptr);
  e.TimerTick(nullptr);
  EXPECT_EQ(pan, nullptr);
  EXPECT_EQ(e.PanImage, nullptr);
  EXPECT_EQ(transtest::At(*e.FrameBitmap, 10, 10), first);
  EXPECT_TRUE(e.Running);
  Now += 60;
  e.TimerTick(nullptr);
  EXPECT_FALSE(e.Running);
  e.Start(188);  // nothing to pan over
  EXPECT_FALSE(e.Running);
}

// An engine a caller made on a view may outlive the view: the view frees the engine's timer
// (its component owner), the engine forgets both, and its calls then do nothing.
TEST_F(TransitionTest, AnEngineMayOutliveItsView) {
  auto& e = MakeEngine(20, 10);
  int32_t stops = 0;
  e.OnTransitionStop = [&](platform::TObject*) { ++stops; };
  StartWithPictures(1);
  ASSERT_TRUE(e.Running);
  delete Form;
  Form = nullptr;
  View = nullptr;
  EXPECT_FALSE(e.Running);
  EXPECT_EQ(e.Owner, nullptr);
  EXPECT_EQ(e.Timer, nullptr);
  e.TimerTick(nullptr);
  e.Start(1);
  e.CaptureOld();
  e.Stop();
  EXPECT_FALSE(e.Running);
  EXPECT_EQ(stops, 0);
  Engine.reset();
}
