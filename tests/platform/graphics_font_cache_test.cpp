// The cache of realised faces: a face asked for again is the one made before, and the cache
// keeps only the faces used last, so that asking for thousands of heights (a hostile objects
// file can) does not keep thousands of faces alive.
#include <gtest/gtest.h>

#include <memory>

#include "platform/graphics/font_engine.h"

using namespace platform;

namespace {

TLogFont TestFace(int32_t Height) {
  TLogFont lf;
  lf.SetFaceName(kTestFaceName);
  lf.lfHeight = Height;
  return lf;
}

}  // namespace

TEST(FontCache, KeepsOnlyTheFacesUsedLast) {
  ClearFontCache();
  std::shared_ptr<const TFontFace> first = RealizeFont(TestFace(-10));
  EXPECT_EQ(RealizeFont(TestFace(-10)), first);
  const std::weak_ptr<const TFontFace> old = first;
  first.reset();
  std::shared_ptr<const TFontFace> last;
  for (int32_t h = 1; h <= 300; ++h) last = RealizeFont(TestFace(h));
  EXPECT_TRUE(old.expired());
  EXPECT_EQ(RealizeFont(TestFace(300)), last);
  // A face still held by its user stays usable after it left the cache.
  EXPECT_EQ(last->Metrics().tmHeight, 300);
  ClearFontCache();
}

// Text output turns a line itself, so the face does not depend on the angle: labels turned to
// hundreds of angles (a ruler's at each of its slopes) share one face instead of pushing every
// other face out of the cache.
TEST(FontCache, OneFaceServesEveryAngle) {
  ClearFontCache();
  const std::shared_ptr<const TFontFace> level = RealizeFont(TestFace(-12));
  for (int32_t angle = -1800; angle <= 1800; angle += 5) {
    TLogFont lf = TestFace(-12);
    lf.lfEscapement = angle;
    lf.lfOrientation = angle;
    ASSERT_EQ(RealizeFont(lf), level) << angle;
  }
  ClearFontCache();
}
