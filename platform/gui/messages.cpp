/*
 * Maps window handles to controls and carries messages to them, either at once or through one
 * queue. SendMessage looks the handle up and calls the control's Perform directly. PostMessage
 * only stamps and queues the message and wakes the application; DeliverPostedMessages later does
 * the same lookup and Perform. Handles, queue and registered names share one state object under
 * one mutex, which is released before a control's code runs, because a handler may post or look up
 * handles itself.
 */
#include "platform/gui/messages.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/window_registry.h"

namespace platform {

namespace {

struct TPosted {
  HWND Wnd;
  TMessage Msg;
  uint32_t Time;
  uint64_t Seq;
};

// Handles are never reused, so a message posted to a window that has gone cannot
// reach a newer window.
struct TMessageState {
  std::mutex Lock;
  std::deque<TPosted> Queue;
  HWND LastHandle = 0x10000;
  HWND HighestHandle = 0;
  std::unordered_map<HWND, TWinControl*> Windows;  // GUI thread only
  std::map<std::string, uint32_t> Registered;
  uint32_t NextRegistered = 0xC000;
  uint64_t NextSeq = 0;
  uint32_t MessageTime = 0;  // GUI thread only
};

TMessageState& State() {
  static TMessageState s;
  return s;
}

std::string Upper(const std::string& S) {
  std::string r = S;
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

HWND AllocateWindowHandle(TWinControl* Control) {
  TMessageState& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  // Counting starts above 0x10000, so the first handle is 0x10004 and the next 0x10008; zero stays
  // free to mean no window.
  s.LastHandle += 4;
  s.HighestHandle = s.LastHandle;
  s.Windows[s.LastHandle] = Control;
  return s.LastHandle;
}

void ReleaseWindowHandle(HWND Wnd) {
  TMessageState& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  s.Windows.erase(Wnd);
}

TWinControl* FindControl(HWND Wnd) {
  TMessageState& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  auto it = s.Windows.find(Wnd);
  return it == s.Windows.end() ? nullptr : it->second;
}

uint32_t RegisterWindowMessage(const std::string& Name) {
  if (Name.empty()) return 0;
  TMessageState& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  const std::string key = Upper(Name);
  auto it = s.Registered.find(key);
  if (it != s.Registered.end()) return it->second;
  // Once 0xFFFF is handed out, new names get 0, while known names still resolve because the lookup
  // comes first.
  if (s.NextRegistered > 0xFFFF) return 0;
  const uint32_t id = s.NextRegistered++;
  s.Registered[key] = id;
  return id;
}

LRESULT SendMessage(HWND Wnd, uint32_t Msg, WPARAM WParam, LPARAM LParam) {
  TWinControl* c = FindControl(Wnd);
  return c ? c->Perform(Msg, WParam, LParam) : 0;
}

uint32_t MessageClockNow() {
  if (Application) return static_cast<uint32_t>(Application->Clock().NowMs());
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint32_t GetMessageTime() { return State().MessageTime; }
void SetMessageTime(uint32_t Time) { State().MessageTime = Time; }

bool PostMessage(HWND Wnd, uint32_t Msg, WPARAM WParam, LPARAM LParam) {
  TMessageState& s = State();
  const uint32_t now = MessageClockNow();
  {
    std::lock_guard<std::mutex> g(s.Lock);
    // Tests against the highest handle issued, not the live table, so a post to a window already
    // released returns true and is dropped at delivery.
    if (Wnd == 0 || Wnd > s.HighestHandle) return false;
    s.Queue.push_back({Wnd, TMessage{Msg, WParam, LParam, 0}, now, s.NextSeq++});
  }
  TApplication::WakeUp();
  return true;
}

bool PostedMessagesPending() {
  TMessageState& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return !s.Queue.empty();
}

bool DeliverPostedMessages() {
  TMessageState& s = State();
  uint64_t last;
  {
    std::lock_guard<std::mutex> g(s.Lock);
    if (s.Queue.empty()) return false;
    // Marks where this call stops. With 5, 6 and 7 queued, a message posted by the handler of 5
    // becomes 8 and waits; if that handler runs a nested delivery, the outer loop finds the queue
    // empty and ends.
    last = s.Queue.back().Seq;
  }
  bool any = false;
  for (;;) {
    TPosted p;
    {
      std::lock_guard<std::mutex> g(s.Lock);
      if (s.Queue.empty() || s.Queue.front().Seq > last) break;
      p = s.Queue.front();
      s.Queue.pop_front();
    }
    any = true;
    // Set before the lookup and Perform, so GetMessageTime gives the handler the time of posting
    // rather than of delivery.
    s.MessageTime = p.Time;
    // A handler that throws leaves the later messages queued; the loop reports the error.
    if (TWinControl* c = FindControl(p.Wnd)) c->Perform(p.Msg.Msg, p.Msg.WParam, p.Msg.LParam);
  }
  return any;
}

}  // namespace platform
