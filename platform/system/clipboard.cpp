/*
 * Keeps the clipboard contents in one process-wide store behind a mutex, with a separate locked
 * table for format names registered at run time. Opening records the owner and thread, then pulls
 * newer data through the bridge; the holder empties, fills or reads entries; closing frees the
 * store, wakes waiting threads and hands changed contents to the bridge. Fetch and Publish run
 * without the state lock, so a slow desktop does not keep other threads waiting on the mutex.
 */
#include "platform/system/clipboard.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

TClipboardBridge::~TClipboardBridge() = default;

namespace {

struct TFormatTable {
  std::mutex Mutex;
  std::vector<std::string> Names;  // index i is format CF_FIRSTREGISTERED + i
};

// Allocated once and never deleted, so the table still works for code that runs during static
// destruction.
TFormatTable& Formats() {
  static TFormatTable* table = new TFormatTable;
  return *table;
}

std::string LowerAscii(std::string S) {
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return S;
}

struct TClipboardState {
  std::mutex Mutex;
  std::condition_variable Closed;
  bool Open = false;
  TClipboardOwner Holder = 0;
  std::thread::id HolderThread;
  // SetClipboardData sets it as well, so contents added without emptying first are also published
  // on close.
  bool Changed = false;  // emptied by the holder since it opened
  TClipboardContents Contents;
  std::shared_ptr<TClipboardBridge> Bridge;
};

TClipboardState& State() {
  static TClipboardState* state = new TClipboardState;
  return *state;
}

bool HeldByThisThread(const TClipboardState& S) { return S.Open && S.HolderThread == std::this_thread::get_id(); }

// Takes the clipboard for Owner; the caller holds the state lock.
bool TryOpen(TClipboardState& S, TClipboardOwner Owner, std::shared_ptr<TClipboardBridge>& Bridge) {
  // The holder may open again from the same thread, but opens are not counted: two opens and one
  // close leave the clipboard closed. Bridge stays null on this path, so a repeated open fetches
  // nothing and cannot overwrite data just set.
  if (S.Open) return S.Holder == Owner && HeldByThisThread(S);
  S.Open = true;
  S.Holder = Owner;
  S.HolderThread = std::this_thread::get_id();
  S.Changed = false;
  Bridge = S.Bridge;
  return true;
}

void FetchFromBridge(const std::shared_ptr<TClipboardBridge>& Bridge) {
  if (!Bridge) return;
  // Asked outside the lock: the bridge may talk to the desktop and take its time.
  TClipboardContents fresh;
  // False leaves the store as it was. Open is already true by now, so no other owner can take the
  // clipboard before the new contents are in.
  if (!Bridge->Fetch(fresh)) return;
  TClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.Mutex);
  s.Contents = std::move(fresh);
}

}  // namespace

uint32_t RegisterClipboardFormat(const std::string& Name) {
  if (Name.empty()) return 0;
  const std::string key = LowerAscii(Name);
  std::lock_guard<std::mutex> lock(Formats().Mutex);
  for (size_t i = 0; i < Formats().Names.size(); ++i)
    if (LowerAscii(Formats().Names[i]) == key) return CF_FIRSTREGISTERED + static_cast<uint32_t>(i);
  // 0x4000 names use the ids 0xC000 to 0xFFFF; one more would need 0x10000.
  if (Formats().Names.size() >= 0x4000) return 0;  // the registered range is full
  Formats().Names.push_back(Name);
  return CF_FIRSTREGISTERED + static_cast<uint32_t>(Formats().Names.size() - 1);
}

std::string GetClipboardFormatName(uint32_t Format) {
  std::lock_guard<std::mutex> lock(Formats().Mutex);
  if (Format < CF_FIRSTREGISTERED || Format - CF_FIRSTREGISTERED >= Formats().Names.size()) return {};
  return Formats().Names[Format - CF_FIRSTREGISTERED];
}

bool OpenClipboard(TClipboardOwner Owner) {
  std::shared_ptr<TClipboardBridge> bridge;
  {
    TClipboardState& s = State();
    std::lock_guard<std::mutex> lock(s.Mutex);
    if (!TryOpen(s, Owner, bridge)) return false;
  }
  FetchFromBridge(bridge);
  return true;
}

bool OpenClipboardWait(TClipboardOwner Owner, uint32_t TimeoutMs) {
  std::shared_ptr<TClipboardBridge> bridge;
  {
    TClipboardState& s = State();
    std::unique_lock<std::mutex> lock(s.Mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!TryOpen(s, Owner, bridge)) {
      // A timeout is followed by one last try, since the holder may have closed at that moment. If
      // it succeeds, the loop condition calls TryOpen again, which now finds this owner and thread
      // as the holder, returns true and leaves the bridge as set.
      if (s.Closed.wait_until(lock, deadline) == std::cv_status::timeout && !TryOpen(s, Owner, bridge)) return false;
    }
  }
  FetchFromBridge(bridge);
  return true;
}

bool EmptyClipboard() {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.Mutex);
  if (!HeldByThisThread(s)) return false;
  s.Contents.clear();
  s.Changed = true;
  return true;
}

bool SetClipboardData(uint32_t Format, std::string Bytes) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.Mutex);
  // Format 0 is refused; it is the value RegisterClipboardFormat returns on failure.
  if (!HeldByThisThread(s) || Format == 0) return false;
  s.Contents[Format] = std::move(Bytes);
  s.Changed = true;
  return true;
}

bool GetClipboardData(uint32_t Format, std::string& Bytes) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.Mutex);
  if (!HeldByThisThread(s)) return false;
  auto it = s.Contents.find(Format);
  if (it == s.Contents.end()) return false;
  Bytes = it->second;
  return true;
}

bool IsClipboardFormatAvailable(uint32_t Format) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.Mutex);
  return s.Contents.count(Format) != 0;
}

bool CloseClipboard() {
  std::shared_ptr<TClipboardBridge> bridge;
  TClipboardContents published;
  {
    TClipboardState& s = State();
    std::lock_guard<std::mutex> lock(s.Mutex);
    if (!HeldByThisThread(s)) return false;
    s.Open = false;
    if (s.Changed && s.Bridge) {
      bridge = s.Bridge;
      // Copied under the lock, because another owner may change the contents as soon as it is
      // released.
      published = s.Contents;
    }
    s.Changed = false;
  }
  State().Closed.notify_all();
  if (bridge) bridge->Publish(published);
  return true;
}

void SetClipboardBridge(std::shared_ptr<TClipboardBridge> Bridge) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.Mutex);
  s.Bridge = std::move(Bridge);
}

void ResetClipboardForTesting() {
  TClipboardState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.Open = false;
    s.Holder = 0;
    s.Changed = false;
    s.Contents.clear();
    s.Bridge.reset();
  }
  s.Closed.notify_all();
}

}  // namespace platform
