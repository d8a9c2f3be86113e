// Shared by the transition tests: an engine on a view of a chosen size with a manual clock,
// and pictures written straight into the engine's bitmaps.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/display/transitions/ie_transition_effects.h"
#include "platform/graphics/bitmap.h"
#include "tests/imaging/display/view_fixture.h"

namespace transtest {

// Blue, green, red of a pixel of a 24-bit bitmap.
struct TBgr {
  uint8_t b, g, r;
  bool operator==(const TBgr&) const = default;
};

inline TBgr At(platform::TBitmap& B, int32_t x, int32_t y) {
  const uint8_t* p = B.ScanLine(y) + 3 * x;
  return TBgr{p[0], p[1], p[2]};
}

inline void Put(platform::TBitmap& B, int32_t x, int32_t y, TBgr c) {
  uint8_t* p = B.ScanLine(y) + 3 * x;
  p[0] = c.b;
  p[1] = c.g;
  p[2] = c.r;
}

// Distinct, position-dependent pictures so that misplaced pixels show.
inline TBgr OldColor(int32_t x, int32_t y) { return TBgr{uint8_t(x * 5 + 1), uint8_t(y * 3 + 2), 10}; }
inline TBgr NewColor(int32_t x, int32_t y) { return TBgr{200, uint8_t(x * 3 + y), uint8_t(255 - y * 7)}; }

inline void FillPictures(imaging::TIETransitionEffects& E) {
  for (int32_t y = 0; y < E.FrameHeight; ++y)
    for (int32_t x = 0; x < E.FrameWidth; ++x) {
      Put(*E.OldPicture, x, y, OldColor(x, y));
      Put(*E.NewPicture, x, y, NewColor(x, y));
    }
}

inline bool SamePixels(platform::TBitmap& A, platform::TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int32_t y = 0; y < A.Height(); ++y)
    for (int32_t x = 0; x < A.Width(); ++x)
      if (!(At(A, x, y) == At(B, x, y))) return false;
  return true;
}

class TransitionTest : public viewtest::ViewTest {
protected:
  // An engine on a W x H view showing a pattern, clocked by Now.
  imaging::TIETransitionEffects& MakeEngine(int32_t W, int32_t H) {
    View = MakeView(W, H);
    LoadPattern(View, W, H);
    Engine = std::make_unique<imaging::TIETransitionEffects>(View);
    Engine->TickCount = [this] { return Now; };
    return *Engine;
  }
  // Starts the effect and puts the test pictures in place of what the view showed.
  void StartWithPictures(uint8_t Effect) {
    Engine->Start(Effect);
    FillPictures(*Engine);
  }
  void TearDown() override {
    Engine.reset();
    ViewTest::TearDown();
  }

  imaging::TVoradIrView* View = nullptr;
  std::unique_ptr<imaging::TIETransitionEffects> Engine;
  uint32_t Now = 1000;
};

}  // namespace transtest
