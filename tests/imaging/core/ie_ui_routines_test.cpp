/*
 * Feeds button states and the swap flag to the platform layer and checks that
 * IEPrimaryMouseButtonDown follows the left button, or the right one when swapped.
 */
#include <gtest/gtest.h>

#include "imaging/core/ie_ui_routines.h"
#include "platform/gui/input.h"

using namespace imaging;

TEST(UIRoutines, PrimaryMouseButtonFollowsTheSwap) {
  struct Case { bool left, right, swapped, primary; };
  const Case cases[] = {{true, false, false, true},  {false, true, false, false}, {false, true, true, true},
                        {true, false, true, false},  {false, false, false, false}};
  const bool oldSwap = platform::MouseButtonsSwapped();
  for (const Case& c : cases) {
    platform::NoteKeyState(platform::VK_LBUTTON, c.left);
    platform::NoteKeyState(platform::VK_RBUTTON, c.right);
    platform::SetMouseButtonsSwapped(c.swapped);
    // A failed EXPECT lets the loop go on, so the shared input state is still reset below; an
    // ASSERT would return before that.
    EXPECT_EQ(IEPrimaryMouseButtonDown(), c.primary) << c.left << c.right << c.swapped;
  }
  platform::NoteKeyState(platform::VK_LBUTTON, false);
  platform::NoteKeyState(platform::VK_RBUTTON, false);
  platform::SetMouseButtonsSwapped(oldSwap);
}
