#include "platform/graphics/text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/graphics/raster.h"
#include "platform/rtl/numbers.h"

namespace platform {

namespace {

std::shared_ptr<const TFontFace> FaceOf(const TDeviceContext& DC) {
  TLogFont lf;
  if (DC.Font()) lf = DC.Font()->LogFont;
  return RealizeFont(lf);
}

// Exact sine and cosine for multiples of 90 degrees.
void Rotation(int32_t Tenths, double& c, double& s) {
  int32_t t = Tenths % 3600;
  if (t < 0) t += 3600;
  switch (t) {
    case 0: c = 1; s = 0; return;
    case 900: c = 0; s = 1; return;
    case 1800: c = -1; s = 0; return;
    case 2700: c = 0; s = -1; return;
    default: {
      const double a = t * 3.14159265358979323846 / 1800.0;
      c = std::cos(a);
      s = std::sin(a);
    }
  }
}

// The line laid out horizontally: coverage plus a cell mask, origin at (0, ascent).
struct TLine {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Cover;
  bool Cell(int32_t u, int32_t v) const { return u >= 0 && u < Width && v >= 0 && v < Height; }
  uint8_t At(int32_t u, int32_t v) const { return Cell(u, v) ? Cover[size_t(v) * size_t(Width) + size_t(u)] : 0; }
};

// Narrows [Lo, Hi) to the columns X whose text coordinate (X + 0.5 - X0) * Factor + Offset
// can fall in [Start, Start + Size), with two columns to spare for rounding.
void ColumnsWithin(int32_t X0, double Factor, double Offset, int32_t Start, int32_t Size, int32_t& Lo, int32_t& Hi) {
  const double from = Start - Offset, to = Start + Size - Offset;
  if (Factor == 0) {
    if (Offset < Start - 1 || Offset > Start + Size + 1) Hi = Lo;
    return;
  }
  double a = from / Factor, b = to / Factor;
  if (a > b) std::swap(a, b);
  // Column X has its centre at X + 0.5 - X0 from the reference point.
  const double first = std::floor(a + X0 - 0.5) - 2, last = std::ceil(b + X0 - 0.5) + 3;
  if (first > Lo) Lo = first >= Hi ? Hi : static_cast<int32_t>(first);
  if (last < Hi) Hi = last <= Lo ? Lo : static_cast<int32_t>(last);
}

// Cells of one laid-out line at most (the highest face and 16384 columns).
constexpr int64_t kMaxLineCells = int64_t(kMaxFontHeight) * 16384;

TLine Layout(const TFontFace& F, const std::u32string& Text, const int32_t* Dx, int32_t& Advance) {
  const TTextMetric& m = F.Metrics();
  // Advances come from callers' spacing arrays: summed wide and kept in range.
  int64_t advance = 0;
  std::vector<int32_t> pos;
  for (size_t i = 0; i < Text.size(); ++i) {
    pos.push_back(int32_t(advance));
    advance = std::clamp<int64_t>(advance + (Dx ? Dx[i] : F.Advance(Text[i])), INT32_MIN, INT32_MAX);
  }
  Advance = int32_t(advance);
  TLine l;
  l.Width = std::max(0, Advance);
  l.Height = std::max(0, m.tmHeight);
  // A line no surface could show (a huge advance or spacing array) is laid out empty.
  if (int64_t(l.Width) * l.Height > kMaxLineCells) l.Width = l.Height = 0;
  l.Cover.assign(size_t(l.Width) * size_t(l.Height), 0);
  for (size_t i = 0; i < Text.size(); ++i) {
    const TGlyphImage& g = F.Glyph(Text[i]);
    // The glyph's columns within the line, then each of its rows within it.
    const int64_t left = int64_t(pos[i]) + g.Left;
    const int64_t x0 = std::max<int64_t>(0, -left), x1 = std::min<int64_t>(g.Width, int64_t(l.Width) - left);
    if (x0 >= x1) continue;
    for (int32_t y = 0; y < g.Height; ++y) {
      const int64_t v = int64_t(m.tmAscent) + g.Top + y;
      if (v < 0 || v >= l.Height) continue;
      uint8_t* d = l.Cover.data() + size_t(v) * size_t(l.Width) + size_t(left + x0);
      const uint8_t* c = g.Coverage.data() + size_t(y) * size_t(g.Width) + size_t(x0);
      for (int64_t x = x0; x < x1; ++x, ++d, ++c) *d = std::max(*d, *c);
    }
  }
  auto rule = [&](int32_t v) {
    if (v < 0 || v >= l.Height) return;
    for (int32_t u = 0; u < l.Width; ++u) l.Cover[size_t(v) * size_t(l.Width) + size_t(u)] = 255;
  };
  if (m.tmUnderlined) rule(m.tmAscent + (m.tmDescent >= 2 ? 1 : 0));
  if (m.tmStruckOut) rule(m.tmAscent - m.tmAscent / 3);
  return l;
}

}  // namespace

uint32_t SetTextAlign(HDC DC, uint32_t Align) {
  if (!DC) return 0xFFFFFFFF;
  const uint32_t old = DC->TextAlign;
  DC->TextAlign = Align;
  return old;
}
uint32_t GetTextAlign(HDC DC) { return DC ? DC->TextAlign : 0xFFFFFFFF; }

bool GetTextMetrics(HDC DC, TTextMetric* TM) {
  if (!DC || !TM) return false;
  *TM = FaceOf(*DC)->Metrics();
  return true;
}

bool GetTextExtentPoint32(HDC DC, const std::string& Text, TSize* Size) {
  if (!DC || !Size) return false;
  const auto face = FaceOf(*DC);
  int32_t w = 0;
  for (char32_t c : DecodeText(Text)) w += face->Advance(c);
  *Size = TSize{w, face->Metrics().tmHeight};
  return true;
}

bool GetCharWidth32(HDC DC, char32_t First, char32_t Last, int32_t* Widths) {
  if (!DC || !Widths || Last < First) return false;
  const auto face = FaceOf(*DC);
  for (char32_t c = First; c <= Last; ++c) Widths[c - First] = face->Advance(c);
  return true;
}

bool GetGlyphMetrics(HDC DC, char32_t C, TGlyphMetrics* GM) {
  if (!DC || !GM) return false;
  const TGlyphImage& g = FaceOf(*DC)->Glyph(C);
  GM->gmBlackBoxX = static_cast<uint32_t>(std::max(1, g.Width));
  GM->gmBlackBoxY = static_cast<uint32_t>(std::max(1, g.Height));
  GM->gmptGlyphOrigin = TPoint{g.Left, -g.Top};
  GM->gmCellIncX = static_cast<int16_t>(g.Advance);
  GM->gmCellIncY = 0;
  return true;
}

namespace {

// Coverage Cov of the colour (B, G, R) onto the pixel at Q of a 24 or 32-bit surface over a
// transparent background, the coverage deciding what is written rather than whether (a branch
// on it would be mispredicted at every glyph edge). Blended, coverage 0 gives back the pixel
// as it was ((q * 255 + 127) / 255 is q) and 255 the colour; unblended, a cell below half
// writes the colour to Scratch instead. Callers keep the colour in locals: the pixel stores
// could otherwise be taken to change it.
[[gnu::always_inline]] inline void PutCoverage(uint8_t* Q, uint32_t Cov, uint32_t B, uint32_t G, uint32_t R,
                                               bool Blend, uint8_t* Scratch) {
  if (Blend) {
    const uint32_t k = 255u - Cov;
    Q[0] = static_cast<uint8_t>((B * Cov + Q[0] * k + 127) / 255);
    Q[1] = static_cast<uint8_t>((G * Cov + Q[1] * k + 127) / 255);
    Q[2] = static_cast<uint8_t>((R * Cov + Q[2] * k + 127) / 255);
    return;
  }
  // Picked by a mask: the compiler would otherwise choose between the two with a branch.
  const uintptr_t m = uintptr_t(0) - uintptr_t(Cov < 128);
  Q = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(Q) & ~m) | (reinterpret_cast<uintptr_t>(Scratch) & m));
  Q[0] = static_cast<uint8_t>(B), Q[1] = static_cast<uint8_t>(G), Q[2] = static_cast<uint8_t>(R);
}

}  // namespace

bool TextOut(HDC DC, int32_t x, int32_t y, const std::string& Text) {
  return ExtTextOut(DC, x, y, 0, nullptr, Text, nullptr);
}

bool ExtTextOut(HDC DC, int32_t x, int32_t y, uint32_t Options, const TRect* Rect, const std::string& Text,
                const int32_t* Dx) {
  if (!DC || !DC->Surface()) return false;
  TDeviceContext& dc = *DC;
  TDIBSurface& s = *dc.Surface();
  if ((Options & ETO_OPAQUE) && Rect) {
    raster::TPaint bk = raster::PenPaint(dc, dc.BkColor);
    bk.Rop2 = R2_COPYPEN;
    const TRect r = NormalizeRect(*Rect);
    for (int32_t yy = r.Top; yy < r.Bottom; ++yy) raster::FillSpan(dc, yy, r.Left, r.Right, bk);
  }
  const std::u32string text = DecodeText(Text);
  if (text.empty()) return true;
  const auto face = FaceOf(dc);
  const TTextMetric& m = face->Metrics();
  int32_t advance = 0;
  const TLine line = Layout(*face, text, Dx, advance);

  const bool updateCP = (dc.TextAlign & TA_UPDATECP) != 0;
  if (updateCP) {
    x = dc.Pos.X;
    y = dc.Pos.Y;
  }
  const uint32_t h = dc.TextAlign & TA_CENTER, v = dc.TextAlign & TA_BASELINE;
  // Text-space offset of the line's top-left corner from the reference point.
  int32_t u0 = 0;
  if (h == TA_RIGHT) u0 = -advance;
  else if (h == TA_CENTER) u0 = -(advance / 2);
  int32_t v0 = 0;
  if (v == TA_BASELINE) v0 = -m.tmAscent;
  else if (v == TA_BOTTOM) v0 = -m.tmHeight;
  double c, sn;
  Rotation(dc.Font() ? dc.Font()->LogFont.lfEscapement : 0, c, sn);
  if (updateCP) {
    // The position moves along the baseline by the advance (left alignment) or not at all.
    if (h == TA_LEFT) dc.Pos = TPoint{x + static_cast<int32_t>(std::nearbyint(advance * c)),
                                      y - static_cast<int32_t>(std::nearbyint(advance * sn))};
    else if (h == TA_RIGHT) dc.Pos = TPoint{x - static_cast<int32_t>(std::nearbyint(advance * c)),
                                            y + static_cast<int32_t>(std::nearbyint(advance * sn))};
  }

  // Screen box of the rotated line.
  const double cu[4] = {double(u0), double(u0 + line.Width), double(u0), double(u0 + line.Width)};
  const double cv[4] = {double(v0), double(v0), double(v0 + line.Height), double(v0 + line.Height)};
  double minX = 1e18, maxX = -1e18, minY = 1e18, maxY = -1e18;
  for (int k = 0; k < 4; ++k) {
    const double X = cu[k] * c + cv[k] * sn, Y = -cu[k] * sn + cv[k] * c;
    minX = std::min(minX, X); maxX = std::max(maxX, X);
    minY = std::min(minY, Y); maxY = std::max(maxY, Y);
  }
  // Saturated: a reference point far out and a long line must not wrap round into view.
  TRect box{TruncSat32(x + std::floor(minX)), TruncSat32(y + std::floor(minY)), TruncSat32(x + std::ceil(maxX)),
            TruncSat32(y + std::ceil(maxY))};
  if ((Options & ETO_CLIPPED) && Rect) IntersectRect(box, box, NormalizeRect(*Rect));
  if (box.IsEmpty()) return true;

  const bool opaque = dc.BkMode == OPAQUE;
  const uint32_t fg = s.ColorToPixel(dc.TextColor), bg = s.ColorToPixel(dc.BkColor);
  const COLORREF fgc = ColorToRGB(dc.TextColor), bgc = ColorToRGB(dc.BkColor);
  const bool blend = face->Antialiased() && !s.IsPaletted();
  const uint32_t mask = s.ValueMask();
  // On 24 and 32-bit surfaces a pixel is blue, green, red bytes (the value's low three):
  // coverage over a transparent background goes onto them directly, with the same
  // arithmetic as the conversions below.
  const int32_t bytes = s.BitCount() == 24 ? 3 : s.BitCount() == 32 ? 4 : 0;
  const bool direct = bytes != 0 && !opaque;
  const uint8_t fgB = GetBValue(fgc), fgG = GetGValue(fgc), fgR = GetRValue(fgc);
  // Brings a cell's coverage onto pixel X of row.
  auto put = [&](uint8_t* row, int32_t X, uint8_t cov) {
    if (cov == 0 && !opaque) return;
    if (direct) {
      uint8_t* q = row + X * bytes;
      if (blend && cov < 255) {
        const uint32_t k = 255u - cov;
        q[0] = static_cast<uint8_t>((fgB * cov + q[0] * k + 127) / 255);
        q[1] = static_cast<uint8_t>((fgG * cov + q[1] * k + 127) / 255);
        q[2] = static_cast<uint8_t>((fgR * cov + q[2] * k + 127) / 255);
      } else if (cov >= 128) {
        q[0] = fgB, q[1] = fgG, q[2] = fgR;
      }
      return;
    }
    const uint32_t d = ReadPixel(row, X, s.BitCount());
    uint32_t out;
    if (blend && cov > 0 && cov < 255) {
      const COLORREF under = opaque ? bgc : s.PixelToColor(d);
      auto mix = [cov](uint8_t f, uint8_t g) { return static_cast<uint8_t>((f * cov + g * (255 - cov) + 127) / 255); };
      out = s.ColorToPixel(RGB(mix(GetRValue(fgc), GetRValue(under)), mix(GetGValue(fgc), GetGValue(under)),
                               mix(GetBValue(fgc), GetBValue(under))));
    } else if (cov >= 128 || (blend && cov == 255)) {
      out = fg;
    } else if (opaque) {
      out = bg;
    } else {
      return;
    }
    WritePixel(row, X, s.BitCount(), (out & mask) | (d & ~mask));
  };
  // Unrotated, pixel centres fall on the middle of whole cells: the text-space walk below comes
  // down to an offset.
  const bool upright = c == 1 && sn == 0;
  for (int32_t Y = box.Top; Y < box.Bottom; ++Y) {
    const double dy = Y + 0.5 - y;
    int32_t lo = box.Left, hi = box.Right;
    // A rotated line crosses only part of its box's rows: narrow each row to the columns whose
    // centres can land in the line's cells (two pixels to spare), then test those exactly.
    ColumnsWithin(x, c, -dy * sn, u0, line.Width, lo, hi);
    ColumnsWithin(x, sn, dy * c, v0, line.Height, lo, hi);
    if (lo >= hi) continue;
    raster::ForVisible(dc, Y, lo, hi, [&](int32_t a, int32_t b) {
      uint8_t* row = s.ScanLine(Y);
      if (upright) {
        const int64_t vq = int64_t(Y) - y - v0;
        if (vq < 0 || vq >= line.Height) return;
        const uint8_t* cells = line.Cover.data() + size_t(vq) * size_t(line.Width);
        const int64_t first = int64_t(x) + u0;
        const int32_t e = int32_t(std::min<int64_t>(b, first + line.Width));
        const int32_t from = int32_t(std::max<int64_t>(a, first));
        if (direct) {
          const uint32_t fb = fgB, fgn = fgG, fr = fgR;
          const bool bl = blend;
          const int32_t step = bytes;
          uint8_t scratch[4];
          for (int32_t X = from; X < e; ++X)
            PutCoverage(row + int64_t(X) * step, cells[X - first], fb, fgn, fr, bl, scratch);
        } else {
          for (int32_t X = from; X < e; ++X) put(row, X, cells[X - first]);
        }
        return;
      }
      // The row's part of both text coordinates, and a floor by truncation (the values are
      // within the box, far inside int range).
      const double du = dy * sn, dv = dy * c;
      auto floorInt = [](double V) {
        const int32_t t = static_cast<int32_t>(V);
        return t - static_cast<int32_t>(static_cast<double>(t) > V);
      };
      // In locals: the pixel stores could otherwise be taken to change them.
      const uint32_t width = uint32_t(line.Width), height = uint32_t(line.Height);
      const uint8_t* cover = line.Cover.data();
      const size_t cells = line.Cover.size();
      const double cc = c, ss = sn;
      const int32_t uo = u0, vo = v0, xo = x;
      const bool skipEmpty = !opaque;
      // Hands each cell a pixel centre falls in to Put. Both text coordinates are rounded
      // from a product and a sum of the column, so neither ever steps back along the row:
      // the columns whose centres fall in the line are one run, found from its two ends.
      auto walk = [&](auto&& Put) {
        auto cellOf = [&](int32_t X, int32_t& U, int32_t& V) {
          // Back to text space through the pixel centre.
          const double dx = X + 0.5 - xo;
          U = floorInt(dx * cc - du) - uo;
          V = floorInt(dx * ss + dv) - vo;
          return uint32_t(U) < width && uint32_t(V) < height;
        };
        int32_t u, vq, first = a, last = b - 1;
        while (first <= last && !cellOf(first, u, vq)) ++first;
        while (last > first && !cellOf(last, u, vq)) --last;
        int32_t X = first;
#if defined(__SSE2__)
        // Two columns a step, with the same operations as cellOf (so the same cells).
        {
          const __m128d cv = _mm_set1_pd(cc), sv = _mm_set1_pd(ss), duv = _mm_set1_pd(du), dvv = _mm_set1_pd(dv);
          const __m128d two = _mm_set1_pd(2);
          const __m128i origin = _mm_set_epi32(vo, vo, uo, uo);
          __m128d dx = _mm_set_pd(X + 1.5 - xo, X + 0.5 - xo);
          // The floor of both lanes, as whole numbers in the two low lanes.
          auto floorPair = [](__m128d V) {
            const __m128i t = _mm_cvttpd_epi32(V);
            const __m128i down = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(t), V)),
                                                   _MM_SHUFFLE(3, 1, 2, 0));
            return _mm_add_epi32(t, down);
          };
          alignas(16) int32_t uv[4];
          for (; X < last; X += 2) {
            const __m128i fu = floorPair(_mm_sub_pd(_mm_mul_pd(dx, cv), duv));
            const __m128i fv = floorPair(_mm_add_pd(_mm_mul_pd(dx, sv), dvv));
            dx = _mm_add_pd(dx, two);
            _mm_store_si128(reinterpret_cast<__m128i*>(uv), _mm_sub_epi32(_mm_unpacklo_epi64(fu, fv), origin));
            Put(X, cover[std::min(size_t(uint32_t(uv[2])) * width + size_t(uint32_t(uv[0])), cells - 1)]);
            Put(X + 1, cover[std::min(size_t(uint32_t(uv[3])) * width + size_t(uint32_t(uv[1])), cells - 1)]);
          }
        }
#endif
        for (; X <= last; ++X) {
          cellOf(X, u, vq);
          // Held to the cells all the same, at the cost of a conditional move.
          Put(X, cover[std::min(size_t(uint32_t(vq)) * width + size_t(uint32_t(u)), cells - 1)]);
        }
      };
      if (direct) {
        const uint32_t fb = fgB, fgn = fgG, fr = fgR;
        const bool bl = blend;
        const int32_t step = bytes;
        uint8_t scratch[4];
        walk([&](int32_t X, uint32_t Cov) { PutCoverage(row + int64_t(X) * step, Cov, fb, fgn, fr, bl, scratch); });
      } else {
        walk([&](int32_t X, uint8_t Cov) {
          if (Cov != 0 || !skipEmpty) put(row, X, Cov);
        });
      }
    });
  }
  return true;
}

}  // namespace platform
