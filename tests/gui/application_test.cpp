// The application object: the exception box, the idle step, posted messages from
// worker threads, modal dialogs answered by the script.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "gui_fixture.h"
#include "platform/gui/input_injection.h"
#include "platform/gui/messages.h"
#include "platform/gui/std_controls.h"

using namespace platform;

namespace {

class ApplicationTest : public guitest::GuiTest {};

// A thrown message and the text the box must show for it.
struct BoxCase {
  const char* Message;
  const char* Shown;
};

// A dot is added only when the last character sorts above '.', so letters and '?' get one, while
// '.', '!' and ')' do not.
TEST_F(ApplicationTest, ExceptionBoxShowsTitleAndInnermostMessageWithTheDotRule) {
  const BoxCase cases[] = {
      {"Cannot open file", "Cannot open file."},
      {"Done.", "Done."},
      {"Really?", "Really?."},  // '?' sorts above '.'
      {"Oops!", "Oops!"},       // '!' sorts below '.'
      {"Size (512)", "Size (512)"},
      {"", ""},
  };
  Application->Title = "RAVELT";
  for (const BoxCase& c : cases) {
    // Requests pile up over the whole test, so the list is cleared to make entry 0 belong to this
    // case.
    Script.Requests.clear();
    try {
      throw Exception(c.Message);
    } catch (...) {
      // HandleException is given only a sender, so it must be called inside the catch block, where
      // the exception is still the current one.
      Application->HandleException(nullptr);
    }
    ASSERT_EQ(Script.Requests.size(), 1u) << c.Message;
    EXPECT_EQ(Script.Requests[0].Kind, "MessageBox");
    EXPECT_EQ(Script.Requests[0].Caption, "RAVELT");
    EXPECT_EQ(Script.Requests[0].Text, c.Shown);
    EXPECT_EQ(Script.Requests[0].Flags, MB_OK | MB_ICONSTOP);
  }
}

TEST_F(ApplicationTest, NestedErrorsShowTheInnermostMessageAndAbortShowsNothing) {
  Application->Title = "RAVELT";
  try {
    try {
      throw EReadError("Stream read error");
    } catch (...) {
      // Wraps the read error inside a new exception. The box must look through the outer one and
      // show the text of the first cause.
      std::throw_with_nested(Exception("Loading failed"));
    }
  } catch (...) {
    Application->HandleException(nullptr);
  }
  ASSERT_EQ(Script.Requests.size(), 1u);
  EXPECT_EQ(Script.Requests[0].Text, "Stream read error.");
  try {
    // Abort leaves by an exception too, but one that is meant to be silent, so the request count
    // stays at 1.
    Abort();
  } catch (...) {
    Application->HandleException(nullptr);
  }
  EXPECT_EQ(Script.Requests.size(), 1u);
}

TEST_F(ApplicationTest, ExceptionFromAClickIsShownAndTheLoopKeepsRunning) {
  Application->Title = "RAVELT";
  TForm* f = MakeForm();
  auto* b = new TButton(f);
  b->SetParent(f);
  int clicks = 0;
  b->OnClick = [&](TObject*) {
    ++clicks;
    // Only the first click throws. The error has to stop at the application's handler and not
    // escape from InjectClick, or the second click would never be reached.
    if (clicks == 1) throw EFOpenError("Cannot open file x.obj");
  };
  f->Show();
  InjectClick(b, 5, 5);
  ASSERT_EQ(Script.Requests.size(), 1u);
  EXPECT_EQ(Script.Requests[0].Caption, "RAVELT");
  EXPECT_EQ(Script.Requests[0].Text, "Cannot open file x.obj.");
  InjectClick(b, 5, 5);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(Script.Requests.size(), 1u);
}

TEST_F(ApplicationTest, RunShowsAnExceptionFromAPostedMessageAndGoesOn) {
  TForm* f = MakeForm();
  const uint32_t fail = RegisterWindowMessage("RaveltTestFail");
  const uint32_t stop = RegisterWindowMessage("RaveltTestStop");
  f->SetMessageHandler(fail, [](TMessage&) { throw Exception("Bad thing"); });
  f->SetMessageHandler(stop, [](TMessage&) { Application->Terminate(); });
  // The failing message is queued first, so Run reaches the stop message only if it survives the
  // exception.
  PostMessage(f->Handle(), fail, 0, 0);
  PostMessage(f->Handle(), stop, 0, 0);
  Application->Run();
  ASSERT_EQ(Script.Requests.size(), 1u);
  EXPECT_EQ(Script.Requests[0].Text, "Bad thing.");
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(ApplicationTest, OnExceptionReplacesTheBox) {
  std::string seen;
  // With a handler assigned, the exception goes there and no box is requested.
  Application->OnException = [&](TObject*, const std::exception& e) { seen = e.what(); };
  try {
    throw Exception("handled elsewhere");
  } catch (...) {
    Application->HandleException(nullptr);
  }
  EXPECT_EQ(seen, "handled elsewhere");
  EXPECT_TRUE(Script.Requests.empty());
}

TEST_F(ApplicationTest, RegisteredMessagesAreStablePerNameAndApart) {
  const uint32_t a = RegisterWindowMessage("RaveltA");
  // Registered messages lie in 0xC000 to 0xFFFF, apart from the fixed system numbers and those
  // starting at WM_USER.
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  // Names are compared without regard to case.
  EXPECT_EQ(RegisterWindowMessage("raveltA"), a);
  EXPECT_NE(RegisterWindowMessage("RaveltB"), a);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(ApplicationTest, MessageFromAWorkerThreadRunsOnTheGuiThread) {
  TForm* f = MakeForm();
  const uint32_t msg = RegisterWindowMessage("RaveltProgress");
  std::thread::id ranOn;
  WPARAM got = 0;
  f->SetMessageHandler(msg, [&](TMessage& m) {
    ranOn = std::this_thread::get_id();
    got = m.WParam;
  });
  // The handle is fetched here because asking for it may create the window, which has to belong to
  // the GUI thread. The worker receives only the number.
  const HWND wnd = f->Handle();
  std::atomic<bool> posted{false};
  std::thread worker([&] {
    posted = PostMessage(wnd, msg, 42, 0);
  });
  // Joining before the queue is pumped shows that posting neither runs the handler on the worker
  // nor waits for it.
  worker.join();
  EXPECT_TRUE(posted);
  EXPECT_EQ(got, 0u);  // nothing runs until the GUI thread pumps
  Application->ProcessMessages();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(got, 42u);
}

TEST_F(ApplicationTest, PostedMessagesToAFreedWindowAreDropped) {
  auto* f = new TForm(nullptr);
  const HWND wnd = f->Handle();
  delete f;
  // Posting to a handle whose window is gone still succeeds; the message is dropped when the queue
  // is pumped. Posting to handle 0 is refused at once.
  EXPECT_TRUE(PostMessage(wnd, WM_USER, 0, 0));
  Application->ProcessMessages();
  EXPECT_FALSE(PostMessage(0, WM_USER, 0, 0));
}

TEST_F(ApplicationTest, IdleRunsOnceEachTimeTheQueueEmpties) {
  TForm* f = MakeForm();
  const uint32_t msg = RegisterWindowMessage("RaveltIdleTick");
  int handled = 0, idles = 0;
  f->SetMessageHandler(msg, [&](TMessage&) { ++handled; });
  Application->OnIdle = [&](TObject*, bool& Done) {
    ++idles;
    // Done tells the loop to wait for the next message instead of calling the idle step again.
    Done = true;
    if (idles < 3)
      PostMessage(f->Handle(), msg, 0, 0);
    else
      Application->Terminate();
  };
  Application->Run();
  // Idle 1 and idle 2 each post a message, which is handled before the next idle. Idle 3 posts
  // nothing and ends the loop, giving three idles and two handled messages.
  EXPECT_EQ(idles, 3);
  EXPECT_EQ(handled, 2);
}

TEST_F(ApplicationTest, ScriptedModalDialogReturnsItsModalResult) {
  TForm* main = MakeForm();
  int activations = 0;
  main->OnActivate = [&](TObject*) { ++activations; };
  main->Show();
  EXPECT_EQ(activations, 1);

  TForm dlg(nullptr);
  dlg.SetCaption("Version infomation");
  auto* ok = new TButton(&dlg);
  ok->SetParent(&dlg);
  // A click on a button with a nonzero ModalResult passes that value to its form, which ends the
  // modal state.
  ok->ModalResult = mrOk;
  ok->Default = true;

  // The answer clicks OK on the shown dialog.
  Script.Answer([&](TDialogRequest& r) {
    EXPECT_EQ(r.Kind, "ShowModal");
    EXPECT_EQ(r.Dialog, &dlg);
    EXPECT_TRUE(dlg.Visible());
    InjectClick(ok, 3, 3);
    // The dialog already has its result from the click; 0 adds none of its own.
    return 0;
  });
  EXPECT_EQ(dlg.ShowModal(), mrOk);
  EXPECT_FALSE(dlg.Visible());
  EXPECT_EQ(activations, 2);  // the main form is active again and hears it

  // Enter clicks the default button.
  Script.Answer([&](TDialogRequest&) {
    InjectKey(&dlg, VK_RETURN);
    return 0;
  });
  EXPECT_EQ(dlg.ShowModal(), mrOk);

  // Closing the dialog gives mrCancel; an unanswered dialog is refused the same way.
  Script.Answer([&](TDialogRequest&) {
    dlg.Close();
    return 0;
  });
  EXPECT_EQ(dlg.ShowModal(), mrCancel);
  // Each scripted answer serves one dialog. The close above was used up by the previous call, so
  // this one counts as unanswered.
  EXPECT_EQ(dlg.ShowModal(), mrCancel);
  EXPECT_EQ(Script.Unanswered, 1);
  // A fixed answer.
  Script.Answer(mrOk);
  EXPECT_EQ(dlg.ShowModal(), mrOk);
}

TEST_F(ApplicationTest, ModalLoopWithoutAScriptEndsWhenAPostedMessageSetsTheResult) {
  // Without a script, ShowModal has to run its own message loop.
  SetDialogScript(nullptr);
  TForm dlg(nullptr);
  const uint32_t msg = RegisterWindowMessage("RaveltCloseDialog");
  dlg.SetMessageHandler(msg, [&](TMessage&) { dlg.SetModalResult(mrYes); });
  dlg.Show();
  dlg.Hide();
  // Posted ahead of the call, the message waits in the queue until the modal loop takes it and
  // sets the result that ends the loop.
  PostMessage(dlg.Handle(), msg, 0, 0);
  EXPECT_EQ(dlg.ShowModal(), mrYes);
}

}  // namespace
