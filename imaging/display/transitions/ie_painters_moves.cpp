// Painters that move or squeeze what the frame already shows before the new picture's
// entering edge is copied in (effects 151..158), and the page flips (186, 187).
#include "imaging/display/transitions/ie_painter_support.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/rtl/numbers.h"

namespace imaging {

namespace {

// Turns the right half of the old picture over the centre like a page. With W = 200, 25 percent
// gives d = 50 and a fold at 150, 50 percent puts it at 100, and 75 percent at 50.
void PageFlip(bool FoldLine, const TPaintArgs& a) {
  const int32_t W = a.W, H = a.H, s = W / 2;
  platform::TPen* pen = a.Frame->Pen();
  pen->SetColor(platform::clBlack);
  pen->SetWidth(1);
  pen->SetStyle(platform::TPenStyle::psSolid);
  // The right page of the new picture goes down first, because in the first half of the flip the
  // squeezed old page is drawn over part of it.
  IEStretchFrom(a, a.NewDC, s, 0, s, H, s, 0, s, H);
  int32_t fold;
  if (a.Percent > 50) {
    const int32_t d = platform::MulDiv(W, a.Percent - 50, 50) / 2;
    // Past the middle the new left half widens leftwards from the centre, over whatever the frame
    // holds there.
    IEStretchFrom(a, a.NewDC, s - d, 0, d, H, 0, 0, s, H);
    fold = s - d;
  } else {
    const int32_t d = platform::MulDiv(W, 50 - a.Percent, 100);
    IEStretchFrom(a, a.Old->Canvas()->Handle(), s, 0, d, H, s, 0, s, H);
    fold = s + d;
  }
  if (FoldLine) {
    a.Frame->MoveTo(fold, 0);
    a.Frame->LineTo(fold, H);
  }
}

// The frame is both source and target, so its content must be shifted or squeezed before the new
// edge is copied; the other order would move the new pixels too. For 151 with W = 200 and cx = 50,
// columns 50..199 move to 0..149, then new columns 0..49 fill 150..199.
void DrawMoveFamily(int32_t E, const TPaintArgs& a) {
  const int32_t W = a.W, H = a.H, cx = a.cx, cy = a.cy;
  platform::HDC f = a.FrameDC;
  switch (E) {
    case 151:
      platform::BitBlt(f, 0, 0, W - cx, H, f, cx, 0, platform::SRCCOPY);
      return IECopyNew(a, W - cx, 0, cx, H, 0, 0);
    case 152:
      platform::BitBlt(f, cx, 0, W - cx, H, f, 0, 0, platform::SRCCOPY);
      return IECopyNew(a, 0, 0, cx, H, W - cx, 0);
    case 153:
      platform::BitBlt(f, 0, 0, W, H - cy, f, 0, cy, platform::SRCCOPY);
      return IECopyNew(a, 0, H - cy, W, cy, 0, 0);
    case 154:
      platform::BitBlt(f, 0, cy, W, H - cy, f, 0, 0, platform::SRCCOPY);
      return IECopyNew(a, 0, 0, W, cy, 0, H - cy);
    case 155:
      IEStretchFrom(a, f, 0, 0, W - cx, H, 0, 0, W, H);
      return IECopyNew(a, W - cx, 0, cx, H, 0, 0);
    case 156:
      IEStretchFrom(a, f, cx, 0, W - cx, H, 0, 0, W, H);
      return IECopyNew(a, 0, 0, cx, H, W - cx, 0);
    case 157:
      IEStretchFrom(a, f, 0, 0, W, H - cy, 0, 0, W, H);
      return IECopyNew(a, 0, H - cy, W, cy, 0, 0);
    case 158:
      IEStretchFrom(a, f, 0, cy, W, H - cy, 0, 0, W, H);
      return IECopyNew(a, 0, 0, W, cy, 0, H - cy);
    case 186: return PageFlip(false, a);
    case 187: return PageFlip(true, a);
  }
}

}  // namespace

TIEPainter IEMovePainter(int32_t Effect) {
  // IEFamilyPainterFor accepts the whole range 31..187, so this test is what keeps another
  // family's number from getting a painter that draws nothing.
  const bool mine = (Effect >= 151 && Effect <= 158) || Effect == 186 || Effect == 187;
  return mine ? IEFamilyPainterFor<DrawMoveFamily>(Effect) : nullptr;
}

}  // namespace imaging
