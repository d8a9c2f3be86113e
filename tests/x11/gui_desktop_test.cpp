// Desktop services on a real display: clipboard text both ways, cursor position.
#include <gtest/gtest.h>

#include "gui_display.h"
#include "platform/gui/clipboard_bridge.h"
#include "platform/gui/input.h"
#include "platform/system/clipboard.h"

using namespace platform;

namespace {

TEST(GuiDesktop, ClipboardTextReachesTheDesktopAndComesBack) {
  if (!guix11::StartOnDisplay()) GTEST_SKIP() << "no X display";
  // A bridge of its own, as start-up installs one: tests before this one (or a previous
  // round of it) may have reset the store and its bridge, or left text on the desktop.
  SetClipboardBridge(MakeDesktopClipboardBridge());
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, std::string("Sculpt: a.obj") + '\0');
  CloseClipboard();
  EXPECT_EQ(DesktopClipboardText(), "Sculpt: a.obj");
  // Newer desktop text replaces the store's on the next open.
  SetDesktopClipboardText("Größe");
  ASSERT_TRUE(OpenClipboard(0));
  std::string ansi, wide;
  ASSERT_TRUE(GetClipboardData(CF_TEXT, ansi));
  ASSERT_TRUE(GetClipboardData(CF_UNICODETEXT, wide));
  CloseClipboard();
  EXPECT_EQ(ansi, std::string("Gr\xF6\xDF" "e") + '\0');
  EXPECT_EQ(wide.size(), 12u);  // five UTF-16 units and the terminator
}

TEST(GuiDesktop, CursorPositionIsTheDisplaysPointer) {
  if (!guix11::StartOnDisplay()) GTEST_SKIP() << "no X display";
  ASSERT_TRUE(SetCursorPos(123, 45));
  TPoint p;
  ASSERT_TRUE(GetCursorPos(p));
  EXPECT_EQ(p, (TPoint{123, 45}));
}

}  // namespace
