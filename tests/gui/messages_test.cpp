// Worker threads and the loop: synchronize calls and posted messages in order; message
// windows, window timers and message times.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "gui_fixture.h"
#include "platform/gui/message_window.h"
#include "platform/gui/messages.h"
#include "platform/system/thread.h"

using namespace platform;

namespace {

// Checks the path of a message from PostMessage, Synchronize or SetTimer to a window's handler.
// Each test sets a handler on a form or a bare message window, queues work for its handle, then
// pumps with Run, ProcessMessages or DeliverPostedMessages and compares what the handler recorded.
// Handlers run on the thread that pumps, so they fill plain locals without a lock. Time is read
// from the fixture's Clock, which the tests move by hand.
class MessagesTest : public guitest::GuiTest {};

// Posts progress and finishes through Synchronize, as the asynchronous loaders do.
class TWorker : public TThread {
public:
  // The base is built before FTarget and FMsg, so a thread running from that moment could read
  // them unset. The test calls Start once the object is complete.
  TWorker(HWND Target, uint32_t Msg) : TThread(true), FTarget(Target), FMsg(Msg) {}
  // The wait belongs here and not in the base destructor: Execute uses members of this class, and
  // they are gone by the time the base is destroyed.
  ~TWorker() override {
    Terminate();
    WaitFor();
  }
  std::thread::id SyncThread;

protected:
  void Execute() override {
    for (WPARAM i = 1; i <= 3; ++i) PostMessage(FTarget, FMsg, i, 0);
    // 99 is posted from inside the synchronized call, after 1 to 3 are already queued, so it must
    // arrive last.
    Synchronize([this] {
      SyncThread = std::this_thread::get_id();
      PostMessage(FTarget, FMsg, 99, 0);
    });
  }

private:
  HWND FTarget;
  uint32_t FMsg;
};

TEST_F(MessagesTest, RunDeliversPostedMessagesInOrderAndRunsSynchronizeCalls) {
  TForm* f = MakeForm();
  const uint32_t msg = RegisterWindowMessage("RaveltWorkerProgress");
  std::vector<WPARAM> got;
  f->SetMessageHandler(msg, [&](TMessage& m) {
    got.push_back(m.WParam);
    // Only the synchronized call posts 99, so Run ends here only once that call has been carried
    // out.
    if (m.WParam == 99) Application->Terminate();
  });
  TWorker w(f->Handle(), msg);
  w.Start();
  Application->Run();
  EXPECT_EQ(got, (std::vector<WPARAM>{1, 2, 3, 99}));
  EXPECT_EQ(w.SyncThread, std::this_thread::get_id());
}

TEST_F(MessagesTest, ManyThreadsPostingLoseNothing) {
  TForm* f = MakeForm();
  const uint32_t msg = RegisterWindowMessage("RaveltCount");
  int count = 0;
  f->SetMessageHandler(msg, [&](TMessage&) { ++count; });
  // The handle is taken before the threads start, so they share two plain values and never touch
  // the form.
  const HWND h = f->Handle();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([h, msg] {
      for (int i = 0; i < 250; ++i) PostMessage(h, msg, 0, 0);
    });
  for (auto& t : threads) t.join();
  Application->ProcessMessages();
  // 4 threads times 250 posts. All are joined before the pump, so one ProcessMessages must find
  // every message.
  EXPECT_EQ(count, 1000);
}

}  // namespace

namespace {

TEST_F(MessagesTest, ALoopRunByAHandlerHandlesTheMessagesWaitingBehindIt) {
  // Waiting messages leave the queue one at a time, so a handler that processes messages
  // sees those queued after its own; one it posts meanwhile waits for the next round.
  std::vector<std::string> log;
  // Declared before the call because the handler captures it by reference and posts to it.
  HWND w = 0;
  w = AllocateHWnd([&](TMessage& m) {
    log.push_back(std::to_string(m.WParam));
    if (m.WParam == 1) {
      PostMessage(w, WM_USER, 9, 0);
      // The nested pump enters this same handler again. 9 was posted behind 2 and 3, so the log
      // grows 1, 2, 3, 9, and "back" follows only when the inner pump returns.
      Application->ProcessMessages();
      log.push_back("back");
    }
  });
  PostMessage(w, WM_USER, 1, 0);
  PostMessage(w, WM_USER, 2, 0);
  PostMessage(w, WM_USER, 3, 0);
  DeliverPostedMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"1", "2", "3", "9", "back"}));
  DeallocateHWnd(w);
}

TEST_F(MessagesTest, MessageTimeIsWhenTheMessageWasPosted) {
  std::vector<uint32_t> times;
  const HWND w = AllocateHWnd([&](TMessage&) { times.push_back(GetMessageTime()); });
  Clock.Now = 5000;
  PostMessage(w, WM_USER, 0, 0);
  Clock.Now = 5007;
  PostMessage(w, WM_USER, 0, 0);
  // Delivery happens at 6000, so a time taken on delivery would show up as 6000 twice.
  Clock.Now = 6000;
  DeliverPostedMessages();
  EXPECT_EQ(times, (std::vector<uint32_t>{5000, 5007}));
  EXPECT_EQ(MessageClockNow(), 6000u);
  DeallocateHWnd(w);
}

TEST_F(MessagesTest, WindowTimersSendTimerMessagesUntilKilled) {
  std::vector<WPARAM> ids;
  std::vector<uint32_t> times;
  const HWND w = AllocateHWnd([&](TMessage& m) {
    if (m.Msg != WM_TIMER) return;
    ids.push_back(m.WParam);
    times.push_back(GetMessageTime());
  });
  EXPECT_EQ(SetTimer(w, 0, 10), 0u) << "timer 0 is not a timer";
  EXPECT_EQ(SetTimer(w + 1000, 1, 10), 0u) << "no such window";
  EXPECT_EQ(SetTimer(w, 7, 10), 7u);
  // One millisecond short of the period; the next step of 1 makes the timer due exactly.
  Clock.Now += 9;
  Application->ProcessMessages();
  EXPECT_TRUE(ids.empty());
  Clock.Now += 1;
  Application->ProcessMessages();
  EXPECT_EQ(ids, std::vector<WPARAM>{7});
  EXPECT_EQ(times, std::vector<uint32_t>{static_cast<uint32_t>(Clock.Now)});
  EXPECT_TRUE(KillTimer(w, 7));
  EXPECT_FALSE(KillTimer(w, 7));
  Clock.Now += 100;
  Application->ProcessMessages();
  EXPECT_EQ(ids.size(), 1u);
  // A window freed with a timer running takes the timer with it.
  SetTimer(w, 3, 5);
  DeallocateHWnd(w);
  EXPECT_FALSE(KillTimer(w, 3));
}

TEST_F(MessagesTest, AMessageWindowFreedByItsOwnHandlerGoesAfterTheHandler) {
  int calls = 0;
  HWND w = 0;
  w = AllocateHWnd([&](TMessage& m) {
    // Counted ahead of the message check, so any further message raises the total. One delivery
    // gives 2: this step and the one after DeallocateHWnd.
    ++calls;
    if (m.Msg == WM_USER) {
      DeallocateHWnd(w);
      ++calls;  // the handler still runs to its end
    }
  });
  PostMessage(w, WM_USER, 0, 0);
  PostMessage(w, WM_USER + 1, 0, 0);
  DeliverPostedMessages();
  EXPECT_EQ(calls, 2) << "the freed window heard another message (or its WM_DESTROY)";
  EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);
  EXPECT_EQ(FindControl(w), nullptr);
}

}  // namespace
