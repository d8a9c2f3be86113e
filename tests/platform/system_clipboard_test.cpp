/*
 * Checks a shared clipboard that is used in the order open, empty, set, close. An owner token and
 * the calling thread together hold it; data can be set, emptied or read only while it is open, but
 * asking for a format works at any time. A bridge links it to the desktop: opening fetches newer
 * desktop contents, and closing after a change publishes the new ones. The fixture resets the
 * shared state around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/system/clipboard.h"

using namespace platform;

namespace {

class SystemClipboard : public ::testing::Test {
protected:
  void SetUp() override { ResetClipboardForTesting(); }
  void TearDown() override { ResetClipboardForTesting(); }
};

// Records what the store hands to the desktop and offers desktop contents on open.
class TFakeBridge : public TClipboardBridge {
public:
  void Publish(const TClipboardContents& Contents) override {
    Published = Contents;
    ++Publishes;
  }
  // Delivers the desktop data once and then reports nothing new, so later opens keep what the
  // store has until a test sets HasDesktopData again.
  bool Fetch(TClipboardContents& Contents) override {
    if (!HasDesktopData) return false;
    Contents = Desktop;
    HasDesktopData = false;
    return true;
  }
  TClipboardContents Published, Desktop;
  int Publishes = 0;
  bool HasDesktopData = false;
};

}  // namespace

TEST_F(SystemClipboard, RegisteredFormatIdsAreStablePerNameWhateverTheCase) {
  const uint32_t raw = RegisterClipboardFormat("VORADIR RAW FORMAT");
  const uint32_t vect = RegisterClipboardFormat("VORADIR VECT");
  // Registered ids start at 0xC000, far above the fixed ones such as CF_UNICODETEXT (13), so the
  // two kinds cannot collide.
  EXPECT_GE(raw, 0xC000u);
  EXPECT_GE(vect, 0xC000u);
  EXPECT_NE(raw, vect);
  EXPECT_EQ(RegisterClipboardFormat("voradir raw format"), raw);
  EXPECT_EQ(RegisterClipboardFormat("VORADIR VECT"), vect);
  EXPECT_EQ(GetClipboardFormatName(raw), "VORADIR RAW FORMAT");
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
  EXPECT_EQ(GetClipboardFormatName(CF_DIB), "");
  EXPECT_EQ(CF_TEXT, 1u);
  EXPECT_EQ(CF_BITMAP, 2u);
  EXPECT_EQ(CF_DIB, 8u);
  EXPECT_EQ(CF_UNICODETEXT, 13u);
}

TEST_F(SystemClipboard, DataMovesOnlyWhileTheClipboardIsOpen) {
  std::string got;
  EXPECT_FALSE(SetClipboardData(CF_TEXT, "x"));
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_FALSE(CloseClipboard());
  ASSERT_TRUE(OpenClipboard(1));
  EXPECT_TRUE(OpenClipboard(1));  // the holder may open again
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_TRUE(SetClipboardData(CF_DIB, std::string("\0\1\2", 3)));
  // One close is enough after two opens: opening again as the holder does not nest.
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(GetClipboardData(CF_DIB, got));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(OpenClipboard(2));
  EXPECT_TRUE(GetClipboardData(CF_DIB, got));
  EXPECT_EQ(got, std::string("\0\1\2", 3));
  EXPECT_FALSE(GetClipboardData(CF_TEXT, got));
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(SystemClipboard, OpenFailsWhileAnotherOwnerHoldsItAndSucceedsAfterClose) {
  ASSERT_TRUE(OpenClipboard(1));
  EXPECT_FALSE(OpenClipboard(2));
  bool otherThread = true;
  std::thread([&] {
    otherThread = OpenClipboard(1);  // same token, other thread
  }).join();
  EXPECT_FALSE(otherThread);

  std::atomic<bool> opened{false};
  // The waiter may start before or after the close below; in both orders it must end up with the
  // clipboard.
  std::thread waiter([&] {
    opened = OpenClipboardWait(2, 60000);
    // Closes on the thread that holds the clipboard; otherwise the open with token 3 below would
    // find it taken.
    if (opened) CloseClipboard();
  });
  EXPECT_TRUE(CloseClipboard());
  waiter.join();
  EXPECT_TRUE(opened);
  ASSERT_TRUE(OpenClipboardWait(3, 0));
  bool timedOut = false;
  std::thread([&] { timedOut = !OpenClipboardWait(4, 1); }).join();
  EXPECT_TRUE(timedOut);
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(SystemClipboard, BridgeReceivesWrittenContentsAndSuppliesNewerDesktopData) {
  auto bridge = std::make_shared<TFakeBridge>();
  SetClipboardBridge(bridge);
  ASSERT_TRUE(OpenClipboard(1));
  EmptyClipboard();
  // "hi" in UTF-16 little endian with a two-byte zero at the end; the explicit 6 keeps the zero
  // bytes.
  SetClipboardData(CF_UNICODETEXT, std::string("h\0i\0\0\0", 6));
  EXPECT_EQ(bridge->Publishes, 0);
  CloseClipboard();
  EXPECT_EQ(bridge->Publishes, 1);
  EXPECT_EQ(bridge->Published.at(CF_UNICODETEXT), std::string("h\0i\0\0\0", 6));
  // Reading does not publish.
  ASSERT_TRUE(OpenClipboard(1));
  CloseClipboard();
  EXPECT_EQ(bridge->Publishes, 1);

  bridge->Desktop = {{CF_TEXT, "desk"}};
  bridge->HasDesktopData = true;
  ASSERT_TRUE(OpenClipboard(1));
  std::string got;
  EXPECT_TRUE(GetClipboardData(CF_TEXT, got));
  EXPECT_EQ(got, "desk");
  // Fetched contents replace everything in the store and are not merged with it, so the older text
  // format is gone.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  CloseClipboard();
}
