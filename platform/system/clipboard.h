// The clipboard as the system's code uses it: registered format names and an in-process
// store with the open/empty/set/get/close protocol. The GUI layer may install a bridge that
// carries the contents to and from the desktop clipboard.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace platform {

constexpr uint32_t CF_TEXT = 1;
constexpr uint32_t CF_BITMAP = 2;
constexpr uint32_t CF_DIB = 8;
constexpr uint32_t CF_UNICODETEXT = 13;
// Registered formats are numbered from here on.
constexpr uint32_t CF_FIRSTREGISTERED = 0xC000;

// The same name, in any ASCII case, always gives the same id; 0 for an empty name.
uint32_t RegisterClipboardFormat(const std::string& Name);
// The registered name of a format, empty for standard or unknown ids.
std::string GetClipboardFormatName(uint32_t Format);

// Who holds the clipboard open: a window handle or any other token the caller chooses.
using TClipboardOwner = uintptr_t;

// Fails (false) while another owner, or another thread, holds the clipboard; the caller
// retries later, as on the desktop. Opening again by the holder succeeds.
bool OpenClipboard(TClipboardOwner Owner = 0);
// Retries OpenClipboard until it succeeds or TimeoutMs has passed, waiting for the holder
// to close rather than spinning.
bool OpenClipboardWait(TClipboardOwner Owner, uint32_t TimeoutMs);
// These fail unless the calling thread holds the clipboard open.
bool EmptyClipboard();
bool SetClipboardData(uint32_t Format, std::string Bytes);
bool GetClipboardData(uint32_t Format, std::string& Bytes);
bool CloseClipboard();
// Needs no open clipboard.
bool IsClipboardFormatAvailable(uint32_t Format);

using TClipboardContents = std::map<uint32_t, std::string>;

// Connects the store with the desktop clipboard. Publish receives the contents after an
// owner that emptied and filled the clipboard closes it; Fetch is asked on every open and,
// when it returns true, its contents replace the store's (the desktop has newer data).
class TClipboardBridge {
public:
  virtual ~TClipboardBridge();
  virtual void Publish(const TClipboardContents& Contents) = 0;
  virtual bool Fetch(TClipboardContents& Contents) = 0;
};
// Null removes the bridge.
void SetClipboardBridge(std::shared_ptr<TClipboardBridge> Bridge);

// Empties the store, closes it and forgets the bridge; for tests.
void ResetClipboardForTesting();

}  // namespace platform
