#include <gtest/gtest.h>

#include "app/depth_buffer.h"
#include "app/obj_reader.h"
#include "app/projection_bake.h"
#include "app/sculpt_reader.h"
#include "app/settings.h"
#include "app/shading_bake.h"
#include "app_test_support.h"

using namespace app;

namespace {

// A window whose message handlers try to start another long operation, as a user
// clicking during a bake would.
class TReenteringPump : public app_test::TCountingPump {
public:
  std::function<void()> Handler;
  int32_t Refused = 0;
  int32_t Ran = 0;

protected:
  void DoProcessMessages() override {
    TCountingPump::DoProcessMessages();
    if (!Handler) return;
    try {
      Handler();
      ++Ran;
    } catch (const EBusyError&) {
      ++Refused;
    }
  }
};

}  // namespace

TEST(ProgressPump, BusyStateAndDeferredClose) {
  TProgressPump Pump;
  std::vector<bool> Changes;
  int32_t Closes = 0;
  Pump.OnBusyChanged = [&](bool Busy) { Changes.push_back(Busy); };
  Pump.OnCloseRequested = [&]() { ++Closes; };
  EXPECT_TRUE(Pump.RequestClose());
  {
    TBusyScope Outer(Pump);
    TBusyScope Nested(Pump);  // a reader calling the normals on the same call chain
    EXPECT_TRUE(Pump.Busy());
    EXPECT_FALSE(Pump.RequestClose());
    EXPECT_EQ(Closes, 0);
  }
  EXPECT_FALSE(Pump.Busy());
  EXPECT_EQ(Changes, (std::vector<bool>{true, false}));
  EXPECT_EQ(Closes, 1);
  EXPECT_FALSE(Pump.ClosePending());
}

TEST(ProgressPump, LongOperationsRefuseToStartFromPumpedMessages) {
  TOBJState Model, Other;
  TReenteringPump Pump;
  MakeDefaultSphere(Model, Pump);
  TSettings S;
  TBakeBuffers Buffers;
  platform::TBitmap Src, Dst;
  app_test::MakeBitmap(Src, 512, 512, [](int32_t, int32_t) { return std::array<uint8_t, 3>{100, 100, 100}; });
  app_test::MakeBitmap(Dst, 512, 512, [](int32_t, int32_t) { return std::array<uint8_t, 3>{0, 0, 0}; });

  // Every message pumped during the bake tries a model load.
  Pump.Pumps = 0;
  Pump.Handler = [&]() {
    MakeDefaultSphere(Other, Pump);
  };
  BakeShading(Model, Src, Dst, Pump, 0, 0, 3, S, Buffers);
  EXPECT_EQ(Pump.Ran, 0);
  EXPECT_EQ(Pump.Refused, Pump.Pumps);
  EXPECT_GT(Pump.Refused, 2048);
  EXPECT_EQ(Other.Count, 0);
  EXPECT_FALSE(Pump.Busy());
  EXPECT_EQ(Buffers.Shadow.Size(), 0);  // the lit-texel map is freed at the end

  Pump.Refused = 0;
  Pump.Handler = [&]() { BakeFromSource(Model, SourceDirTable[0], Pump, Dst, Src, TSourcePlacement{}, S, Buffers); };
  MakeDefaultSphere(Other, Pump);
  EXPECT_EQ(Pump.Ran, 0);
  EXPECT_GT(Pump.Refused, 0);
  EXPECT_EQ(Other.Count, 2048);

  // Outside a long operation the same handlers run.
  Pump.Handler = nullptr;
  Pump.ProcessMessages();
  MakeDefaultSphere(Other, Pump);
  EXPECT_FALSE(Pump.Busy());
}

namespace {

// A pump on a clock the test moves.
class TClockPump : public TProgressPump {
public:
  int64_t Now = 1000;
  int64_t Tick = 0;  // added on every reading
  std::vector<int64_t> PumpedAt;

protected:
  int64_t NowMs() const override {
    const int64_t t = Now;
    const_cast<TClockPump*>(this)->Now += Tick;
    return t;
  }
  void DoProcessMessages() override { PumpedAt.push_back(Now); }
  void DoSetPosition(int32_t V) override { Shown.push_back(V); }

public:
  std::vector<int32_t> Shown;
};

}  // namespace

TEST(ProgressPump, MessagesRunAtMostOncePerInterval) {
  TClockPump Pump;
  ASSERT_EQ(Pump.PumpInterval, 20);
  struct {
    int64_t At;
    bool Runs;
  } Calls[] = {{1000, true}, {1005, false}, {1019, false}, {1020, true}, {1039, false}, {1100, true}, {1100, false}};
  for (const auto& C : Calls) {
    Pump.Now = C.At;
    const size_t Before = Pump.PumpedAt.size();
    Pump.ProcessMessages();
    EXPECT_EQ(Pump.PumpedAt.size() - Before, C.Runs ? 1u : 0u) << C.At;
  }
  // With no interval every call runs them.
  Pump.PumpInterval = 0;
  Pump.ProcessMessages();
  Pump.ProcessMessages();
  EXPECT_EQ(Pump.PumpedAt.size(), 5u);

  // A bake of 2048 faces on a clock moving 1 ms per reading pumps about once per 20 faces,
  // and the position still follows every face.
  Pump.PumpInterval = 20;
  Pump.PumpedAt.clear();
  Pump.Tick = 1;
  TOBJState Model;
  MakeDefaultSphere(Model, Pump);
  const size_t AfterModel = Pump.PumpedAt.size();
  EXPECT_GT(AfterModel, 2048u / 20 - 5);
  EXPECT_LT(AfterModel, 2048u / 20 + 5);
  EXPECT_EQ(Pump.Position(), 2047);
}

TEST(ProgressPump, BarShowsThePositionWhenMessagesRun) {
  TClockPump Pump;
  Pump.SetPosition(7);  // no operation running: shown at once
  EXPECT_EQ(Pump.Shown, (std::vector<int32_t>{7}));
  {
    TBusyScope Busy(Pump);
    Pump.Now = 1000;
    Pump.SetPosition(1);
    Pump.ProcessMessages();  // runs: the bar catches up first
    Pump.SetPosition(2);
    Pump.Now = 1010;
    Pump.ProcessMessages();  // too soon: nothing shown
    Pump.SetPosition(3);
    EXPECT_EQ(Pump.Shown, (std::vector<int32_t>{7, 1}));
    EXPECT_EQ(Pump.Position(), 3);
  }
  // The operation's end shows where it stopped.
  EXPECT_EQ(Pump.Shown, (std::vector<int32_t>{7, 1, 3}));
  {
    TBusyScope Busy(Pump);
    Pump.SetPosition(5);
    Pump.SetPosition(0);  // a reset is shown at once
    EXPECT_EQ(Pump.Shown.back(), 0);
  }
  EXPECT_EQ(Pump.Shown.size(), 4u);
}
