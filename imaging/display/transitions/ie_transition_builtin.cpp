// The transition engine's own effects 1..30: fades and pushes on the pixel rows, wipes,
// slides, random points and boxes and centre wipes through block copies.
#include <cmath>
#include <cstring>

#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/display/transitions/ie_transition_effects.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/colors.h"
#include "platform/rtl/random.h"

namespace imaging {

namespace {

// Rounds to the nearest integer, with halves going to the even neighbour in the default rounding
// mode, unlike the >> 10 steps below, which round down.
int32_t Nearest(double V) { return int32_t(std::nearbyint(V)); }

// Every byte (a x wa + b x wb) >> 10, the weights adding up to 1024.
void BlendRows(const std::vector<uint8_t*>& Dst, const std::vector<uint8_t*>& A, int32_t WA,
               const std::vector<uint8_t*>& B, int32_t WB, int32_t RowBytes) {
  // The row count comes from Dst alone, so A and B must have at least as many rows. SetFrameSize
  // and FillRowTables see to that by giving the three pictures one size.
  for (size_t y = 0; y < Dst.size(); ++y) {
    // Rows of different bitmaps never overlap; saying so lets the loop vectorise.
    uint8_t* __restrict d = Dst[y];
    const uint8_t* __restrict a = A[y];
    const uint8_t* __restrict b = B[y];
    // The largest sum is 255 * 1024, so nothing overflows and the result fits a byte. Weights of
    // 1024 and 0 reproduce one picture exactly; 100 and 200 at 512 each give 150.
    for (int32_t i = 0; i < RowBytes; ++i) d[i] = uint8_t((uint32_t(a[i]) * WA + uint32_t(b[i]) * WB) >> 10);
  }
}

// Every byte (colour x wc + picture x wp) >> 10 with a constant colour.
void BlendWithColor(const std::vector<uint8_t*>& Dst, const std::vector<uint8_t*>& Pic, int32_t WP, TRGB Color,
                    int32_t WC, int32_t Width) {
  // The colour's weighted bytes laid out as one row, so the loop runs byte by byte.
  const uint32_t c[3] = {uint32_t(Color.b * WC), uint32_t(Color.g * WC), uint32_t(Color.r * WC)};
  std::vector<uint32_t> colorRow(size_t(3) * size_t(Width));
  // The blue, green, red order is that of the bytes in a 24-bit bitmap row. The row holds exactly
  // 3 * Width entries, so padding at the end of a bitmap row is not touched.
  for (size_t i = 0; i < colorRow.size(); ++i) colorRow[i] = c[i % 3];
  const uint32_t* __restrict cr = colorRow.data();
  const size_t n = colorRow.size();
  for (size_t y = 0; y < Dst.size(); ++y) {
    uint8_t* __restrict d = Dst[y];
    const uint8_t* __restrict p = Pic[y];
    for (size_t i = 0; i < n; ++i) d[i] = uint8_t((uint32_t(p[i]) * uint32_t(WP) + cr[i]) >> 10);
  }
}

}  // namespace

// Draws one frame into FrameBitmap at progress Step, 0..1024. The row effects write through the
// row tables and the others through device contexts, so the tables must still point into the
// current bitmaps; TimerTick checks this after its step handlers.
void TIETransitionEffects::DrawBuiltin() {
  const int32_t p = Step, q = 1024 - p, W = FrameWidth, H = FrameHeight;
  const int32_t rowBytes = 3 * W;
  platform::TCanvas* fc = FrameBitmap->Canvas();
  const platform::HDC frame = fc->Handle();
  const platform::HDC oldDC = OldPicture->Canvas()->Handle();
  const platform::HDC newDC = NewPicture->Canvas()->Handle();
  auto copyNew = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    platform::BitBlt(frame, x, y, w, h, newDC, x, y, platform::SRCCOPY);
  };
  auto drawWhole = [&](platform::HDC Src, int32_t x, int32_t y) {
    platform::BitBlt(frame, x, y, W, H, Src, 0, 0, platform::SRCCOPY);
  };
  auto redLine = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    fc->Pen()->SetColor(platform::clRed);
    fc->MoveTo(x1, y1);
    fc->LineTo(x2, y2);
  };
  // These effects paint only new areas and rely on the frame keeping its contents between ticks.
  // The old picture is laid down once at progress 0, which Start sets for the first tick. The
  // remaining effects rewrite the whole frame each time.
  const bool adds = (Effect >= 5 && Effect <= 16) || (Effect >= 25 && Effect <= 27) || Effect == 29;
  if (adds && p == 0) drawWhole(oldDC, 0, 0);
  const TRGB bg = IETColorToRGB(Owner->Background());
  // The centre rectangle of effects 27..30 at progress v.
  auto centre = [&](int32_t v, int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    // For a 200 x 100 frame, v = 512 gives x = 50, y = 25, w = 100 and h = 50.
    x = W / 2 - ((v * (W / 2)) >> 10);
    y = H / 2 - ((v * (H / 2)) >> 10);
    w = (v * W) >> 10;
    h = (v * H) >> 10;
  };

  switch (Effect) {
    case 1: BlendRows(FrameRows, OldRows, q, NewRows, p, rowBytes); break;
    case 2: BlendWithColor(FrameRows, OldRows, q, bg, p, W); break;
    case 3: BlendWithColor(FrameRows, NewRows, p, bg, q, W); break;
    // Fades through the background colour in two halves, each with weights adding up to 1024. At p
    // = 256 old picture and colour count 512 each, at 512 only the colour is left, and at 768 the
    // new picture has reached 512.
    case 4:
      if (p < 512) BlendWithColor(FrameRows, OldRows, 1024 - 2 * p, bg, 2 * p, W);
      else BlendWithColor(FrameRows, NewRows, 2 * p - 1024, bg, 2048 - 2 * p, W);
      break;
    case 5: case 6: {
      const int32_t w = (p * W) >> 10;
      copyNew(0, 0, w, H);
      // The line sits just past the uncovered area, so the next wider copy paints over it and no
      // trail remains.
      if (Effect == 6) redLine(w, 0, w, H);
      break;
    }
    // Wipes from the right edge: for W = 200 and p = 256, x is 150 and w is 50. The red line lies
    // on the first uncovered column, which the next frame's copy covers again.
    case 7: case 8: {
      const int32_t x = Nearest(W * double(q) / 1024), w = Nearest(p * double(W) / 1024);
      copyNew(x, 0, w, H);
      if (Effect == 8) redLine(x, 0, x, H);
      break;
    }
    case 9: case 10: {
      const int32_t h = Nearest(p * double(H) / 1024);
      copyNew(0, 0, W, h);
      if (Effect == 10) redLine(0, h, W, h);
      break;
    }
    case 11: case 12: {
      const int32_t y = Nearest(H * double(q) / 1024), h = Nearest(p * double(H) / 1024);
      copyNew(0, y, W, h);
      if (Effect == 12) redLine(0, y, W, y);
      break;
    }
    // The new picture slides in diagonally over the old one, from the top left, top right, bottom
    // left and bottom right for 13 to 16. With W = 200 and p = 256, dx is 150; BitBlt clips what
    // falls outside the frame.
    case 13: case 14: case 15: case 16: {
      const int32_t dx = (q * W) >> 10, dy = (q * H) >> 10;
      const bool right = Effect == 14 || Effect == 16, down = Effect == 15 || Effect == 16;
      drawWhole(newDC, right ? dx : -dx, down ? dy : -dy);
      break;
    }
    case 17: case 18: case 19: case 20: {
      // s is where the two pictures meet. It grows with p for 17 and 18 and shrinks with q for 19
      // and 20: W = 100 and p = 256 give 25 and 75. Progress within 0..1024 keeps both copy
      // lengths from going negative.
      const int32_t s = ((Effect <= 18 ? p : q) * W) >> 10;
      for (int32_t y = 0; y < H; ++y) {
        uint8_t* d = FrameRows[size_t(y)];
        const uint8_t* o = OldRows[size_t(y)];
        const uint8_t* n = NewRows[size_t(y)];
        switch (Effect) {
          // Both pictures move right together, whereas 18 keeps the new one still while the old
          // one moves off. In 19 both move left, and in 20 the new one slides over a still old
          // one.
          case 17:
            std::memcpy(d, n + 3 * (W - s), size_t(3) * s);
            std::memcpy(d + 3 * s, o, size_t(3) * (W - s));
            break;
          case 18:
            std::memcpy(d, n, size_t(3) * s);
            std::memcpy(d + 3 * s, o, size_t(3) * (W - s));
            break;
          case 19:
            std::memcpy(d, o + 3 * (W - s), size_t(3) * s);
            std::memcpy(d + 3 * s, n, size_t(3) * (W - s));
            break;
          default:
            std::memcpy(d, o, size_t(3) * s);
            std::memcpy(d + 3 * s, n, size_t(3) * (W - s));
        }
      }
      break;
    }
    case 21: case 22: case 23: case 24: {
      const int32_t k = ((Effect <= 22 ? p : q) * H) >> 10;
      // Whole rows are copied with their padding to 32 bits, which all three bitmaps share because
      // they have the same width and format.
      const size_t padded = size_t(IEBitmapRowLen(W, 24, 32));
      auto row = [&](const std::vector<uint8_t*>& T, int32_t i) { return T[size_t(i)]; };
      for (int32_t y = 0; y < H; ++y) {
        const uint8_t* src;
        switch (Effect) {
          // For H = 100 and p = 256, k is 25: frame row 0 takes new row 75 and frame row 25 takes
          // old row 0, so the new picture pushes the old one down. In 23 the push goes up, while
          // 22 and 24 uncover a new picture that stands still.
          case 21: src = y < k ? row(NewRows, H - k + y) : row(OldRows, y - k); break;
          case 22: src = y < k ? row(NewRows, y) : row(OldRows, y - k); break;
          case 23: src = y < k ? row(OldRows, H - k + y) : row(NewRows, y - k); break;
          default: src = y < k ? row(OldRows, H - k + y) : row(NewRows, y); break;
        }
        std::memcpy(FrameRows[size_t(y)], src, padded);
      }
      break;
    }
    case 25: {
      if (p == 0) break;
      // The target is a running total of points per row, growing with the square of p: W = 200 and
      // p = 512 give 284. It exceeds W later on because random columns repeat, and even then some
      // old pixels can remain.
      const int32_t n = Nearest(double(W * p) * (p / 180.0) / 1024);
      for (int32_t y = 0; y < H; ++y) {
        uint8_t* d = FrameRows[size_t(y)];
        const uint8_t* s = NewRows[size_t(y)];
        // Draws only the points added since the last frame. RandomCount must change after the row
        // loop, or later rows would get none; Start resets it.
        for (int32_t i = RandomCount; i < n; ++i) {
          const int32_t x = platform::Random(W);
          std::memcpy(d + 3 * x, s + 3 * x, 3);
        }
      }
      RandomCount = n;
      break;
    }
    case 26: {
      if (p == 0) break;
      const int32_t n = Nearest(double(int64_t(W * H / 64) * p) * (p / 180.0) / 1024);
      for (int32_t i = RandomCount; i < n; ++i) {
        // Clearing the low three bits puts the blocks on a grid of 8, so 37 becomes 32. Blocks
        // reaching past the right or bottom edge are clipped by BitBlt.
        const int32_t x = platform::Random(W) & ~7;
        const int32_t y = platform::Random(H) & ~7;
        copyNew(x, y, 8, 8);
      }
      RandomCount = n;
      break;
    }
    case 27: {
      int32_t x, y, w, h;
      centre(p, x, y, w, h);
      copyNew(x, y, w, h);
      break;
    }
    case 28: {
      int32_t x, y, w, h;
      // The box shrinks because it is computed from q. The new picture has to go down first, since
      // the old one's box is then copied over it.
      centre(q, x, y, w, h);
      drawWhole(newDC, 0, 0);
      platform::BitBlt(frame, x, y, w, h, oldDC, x, y, platform::SRCCOPY);
      break;
    }
    case 29: case 30: {
      int32_t x, y, w, h;
      // Unlike 27 and 28, the whole picture is scaled into the box: the new one grows over the old
      // in 29, and the old one shrinks over the new in 30.
      centre(Effect == 29 ? p : q, x, y, w, h);
      platform::SetStretchBltMode(frame, platform::HALFTONE);
      if (Effect == 30) drawWhole(newDC, 0, 0);
      platform::StretchBlt(frame, x, y, w, h, Effect == 29 ? newDC : oldDC, 0, 0, W, H, platform::SRCCOPY);
      break;
    }
  }
}

}  // namespace imaging
