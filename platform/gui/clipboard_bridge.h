// Carries clipboard text between the in-process clipboard store and the desktop.
#pragma once

#include <memory>
#include <string>

#include "platform/system/clipboard.h"

namespace platform {

// Text in the store as the desktop should see it (UTF-8): the Unicode text when
// there is some, else the ansi text; empty when there is neither.
std::string ClipboardContentsText(const TClipboardContents& Contents);
// The store's contents for desktop text: Unicode text and its ansi form.
TClipboardContents ClipboardContentsFromText(const std::string& Utf8);

// The desktop clipboard's text itself (UTF-8), bypassing the store.
std::string DesktopClipboardText();
void SetDesktopClipboardText(const std::string& Utf8);

// The bridge to the desktop clipboard (installed at start-up when a display exists).
std::shared_ptr<TClipboardBridge> MakeDesktopClipboardBridge();

}  // namespace platform
