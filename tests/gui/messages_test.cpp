// Worker threads and the loop: synchronize calls and posted messages in order.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "gui_fixture.h"
#include "platform/gui/messages.h"
#include "platform/system/thread.h"

using namespace platform;

namespace {

class MessagesTest : public guitest::GuiTest {};

// Posts progress and finishes through Synchronize, as the asynchronous loaders do.
class TWorker : public TThread {
public:
  TWorker(HWND Target, uint32_t Msg) : TThread(true), FTarget(Target), FMsg(Msg) {}
  ~TWorker() override {
    Terminate();
    WaitFor();
  }
  std::thread::id SyncThread;

protected:
  void Execute() override {
    for (WPARAM i = 1; i <= 3; ++i) PostMessage(FTarget, FMsg, i, 0);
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
  const HWND h = f->Handle();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([h, msg] {
      for (int i = 0; i < 250; ++i) PostMessage(h, msg, 0, 0);
    });
  for (auto& t : threads) t.join();
  Application->ProcessMessages();
  EXPECT_EQ(count, 1000);
}

}  // namespace
