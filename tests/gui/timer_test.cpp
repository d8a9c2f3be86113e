// Timers driven by an injected clock: no test sleeps.
#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "platform/gui/timer.h"

using namespace platform;

namespace {

// Moves the fixture's Clock and pumps with ProcessMessages to see which timers fire. A timer ticks
// only inside a pump, once its interval has passed on that clock, so each check is a clock step
// followed by a pump. The later tests disable or free timers from handlers or through their owner,
// and check that none fires afterwards.
class TimerTest : public guitest::GuiTest {};

TEST_F(TimerTest, FiresOncePerIntervalWhenTheClockMoves) {
  TTimer t(nullptr);
  t.SetInterval(100);
  int ticks = 0;
  t.OnTimer = [&](TObject*) { ++ticks; };
  Clock.Now += 99;
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 0);
  Clock.Now += 1;
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 1);
  // The clock has not moved since the last tick, so pumping again must not repeat it.
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 1);
  // A long stall gives one tick, not a burst.
  Clock.Now += 1000;
  // Ten intervals have passed, yet the count goes only from 1 to 2.
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 2);
}

TEST_F(TimerTest, DisabledOrZeroIntervalTimersDoNotFire) {
  TTimer t(nullptr);
  t.SetInterval(10);
  int ticks = 0;
  t.OnTimer = [&](TObject*) { ++ticks; };
  t.SetEnabled(false);
  Clock.Now += 50;
  Application->ProcessMessages();
  t.SetEnabled(true);
  // Enabled again but with interval 0, which also keeps the timer silent.
  t.SetInterval(0);
  Clock.Now += 50;
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 0);
  // Enabling restarts the period from now.
  t.SetInterval(10);
  Clock.Now += 9;
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 0);
  Clock.Now += 1;
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 1);
}

TEST_F(TimerTest, AHandlerMayDisableOrFreeItsTimer) {
  auto* a = new TTimer(nullptr);
  auto* b = new TTimer(nullptr);
  a->SetInterval(10);
  b->SetInterval(10);
  int aTicks = 0, bTicks = 0;
  a->OnTimer = [&](TObject* s) {
    ++aTicks;
    static_cast<TTimer*>(s)->SetEnabled(false);
  };
  b->OnTimer = [&](TObject* s) {
    ++bTicks;
    // This destroys the handler while it runs, so it has to be the last statement and nothing
    // captured may be used after it.
    delete static_cast<TTimer*>(s);
  };
  Clock.Now += 10;
  Application->ProcessMessages();
  // The second pump shows that the disabled timer stays quiet and the freed one is not called
  // again.
  Clock.Now += 10;
  Application->ProcessMessages();
  EXPECT_EQ(aTicks, 1);
  EXPECT_EQ(bTicks, 1);
  delete a;
}

TEST_F(TimerTest, FreeingAnotherTimerInAHandlerIsSafe) {
  auto* a = new TTimer(nullptr);
  auto* b = new TTimer(nullptr);
  a->SetInterval(10);
  b->SetInterval(10);
  int bTicks = 0;
  a->OnTimer = [&](TObject*) {
    // Both timers are due in the same pump and a is served first, so b must drop out although its
    // time had come.
    delete b;
    b = nullptr;
  };
  b->OnTimer = [&](TObject*) { ++bTicks; };
  Clock.Now += 10;
  Application->ProcessMessages();
  EXPECT_EQ(bTicks, 0);
  delete a;
}

TEST_F(TimerTest, OwnerFreesItsTimers) {
  auto* owner = new TComponent(nullptr);
  auto* t = new TTimer(owner);
  t->SetInterval(5);
  int ticks = 0;
  t->OnTimer = [&](TObject*) { ++ticks; };
  delete owner;
  Clock.Now += 10;
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 0);
}

}  // namespace
