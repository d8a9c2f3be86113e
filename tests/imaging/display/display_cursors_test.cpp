// The display controls' cursor table: what each cursor id shows once a view exists.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "imaging/display/ie_cursors.h"
#include "platform/gui/screen.h"
#include "view_fixture.h"

namespace {

using namespace platform;

class ViewCursorsTest : public viewtest::ViewTest {};

std::vector<uint32_t> PixelsOf(const TScreen::TCursorImage& C) {
  std::vector<uint32_t> p;
  for (int32_t y = 0; y < C.Image.Height(); ++y)
    for (int32_t x = 0; x < C.Image.Width(); ++x) p.push_back(C.Image.Pixel(x, y));
  return p;
}

// Size arrows on the grips by direction, the cross for drawing, the hand for scrolling and the
// four-way arrow for moving come from the desktop; the rest are pictures of their own.
TEST_F(ViewCursorsTest, EveryIdShowsAFittingShape) {
  MakeView();
  struct Case {
    TCursor Id;
    TCursor Standard;  // crDefault: a picture
    TPoint HotSpot;
  };
  const Case cases[] = {
      {1785, crCross, {}},        {1780, crCross, {}},        {1782, crHandPoint, {}},
      {1786, crSizeNWSE, {}},     {1787, crSizeNS, {}},       {1788, crSizeNESW, {}},
      {1789, crSizeWE, {}},       {1790, crSizeAll, {}},      {1778, crDefault, {6, 6}},
      {1779, crDefault, {6, 6}},  {1781, crDefault, {1, 13}}, {1783, crDefault, {1, 14}},
      {1791, crDefault, {7, 7}},  {1792, crDefault, {7, 7}},  {1794, crDefault, {7, 7}},
      {1811, crDefault, {8, 7}},  {1812, crDefault, {7, 8}},  {1813, crDefault, {7, 7}},
      {1814, crDefault, {8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Id);
    EXPECT_EQ(Screen->CursorStandard(c.Id), c.Standard);
    const TScreen::TCursorImage* image = Screen->CursorImage(c.Id);
    ASSERT_EQ(image != nullptr, c.Standard == crDefault);
    if (!image) continue;
    EXPECT_EQ(image->HotSpot, c.HotSpot);
    EXPECT_EQ(image->Image.Width(), 16);
    EXPECT_EQ(image->Image.Height(), 16);
  }
  // No id is left to the desktop's arrow.
  for (TCursor id = imaging::IEFirstCursorId; id <= imaging::IELastCursorId; ++id) {
    const TCursor standard = Screen->CursorStandard(id);
    EXPECT_TRUE(Screen->CursorImage(id) || (standard < 0 && standard != crArrow)) << id;
  }
  // The adding and removing crosses, and the four rotation quadrants, look different.
  EXPECT_NE(PixelsOf(*Screen->CursorImage(1791)), PixelsOf(*Screen->CursorImage(1792)));
  std::set<std::vector<uint32_t>> rotations;
  for (TCursor id = 1811; id <= 1814; ++id) rotations.insert(PixelsOf(*Screen->CursorImage(id)));
  EXPECT_EQ(rotations.size(), 4u);
  // The crosses' hot spot is their black centre, drawn opaque.
  EXPECT_EQ(Screen->CursorImage(1791)->Image.Pixel(7, 7), 0xFF000000u);
}

}  // namespace
