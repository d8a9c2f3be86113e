/*
 * Implements the scroll bar calls over the state each TWinControl keeps for its two bars. Position
 * and range setters build a TScrollInfo with one mask bit and go through SetScrollInfo, which
 * stores, clamps and then notifies the control. Visibility and enabling go through ForBars
 * instead, which also accepts SB_BOTH.
 */
#include "platform/gui/scroll_bars.h"

#include <algorithm>

#include "platform/gui/controls.h"

namespace platform {

namespace {

// With Min 0, Max 99 and Page 10 the last position is 90, so 95 becomes 90. A page of 0 counts as
// 1, and the max with S.Min keeps the upper bound from falling below the lower one, which
// std::clamp requires.
void Clamp(TWinControl::TScrollBarState& S) {
  const int32_t page = static_cast<int32_t>(std::max<int32_t>(S.Page, 1));
  const int32_t top = std::max(S.Min, S.Max - page + 1);
  S.Pos = std::clamp(S.Pos, S.Min, top);
}

template <class F>
bool ForBars(HWND Wnd, int32_t Bar, F Fn) {
  TWinControl* c = FindControl(Wnd);
  if (!c || (Bar != SB_HORZ && Bar != SB_VERT && Bar != SB_BOTH)) return false;
  if (Bar == SB_HORZ || Bar == SB_BOTH) Fn(*c, false);
  if (Bar == SB_VERT || Bar == SB_BOTH) Fn(*c, true);
  return true;
}

}  // namespace

int32_t SetScrollInfo(HWND Wnd, int32_t Bar, const TScrollInfo& Info, bool) {
  TWinControl* c = FindControl(Wnd);
  if (!c || (Bar != SB_HORZ && Bar != SB_VERT)) return 0;
  TWinControl::TScrollBarState& s = c->ScrollBarState(Bar == SB_VERT);
  if (Info.fMask & SIF_RANGE) {
    s.Min = Info.nMin;
    // A reversed range collapses to one value: nMin 5 with nMax 3 is stored as 5..5.
    s.Max = std::max(Info.nMin, Info.nMax);
  }
  // Comes after the range because it is limited by the range just stored: for 0..99 a page of 500
  // becomes 100.
  if (Info.fMask & SIF_PAGE)
    s.Page = static_cast<int32_t>(std::min<uint32_t>(Info.nPage, static_cast<uint32_t>(s.Max - s.Min + 1)));
  if (Info.fMask & SIF_POS) s.Pos = Info.nPos;
  Clamp(s);
  c->ScrollBarsChanged();
  return s.Pos;
}

bool GetScrollInfo(HWND Wnd, int32_t Bar, TScrollInfo& Info) {
  TWinControl* c = FindControl(Wnd);
  if (!c || (Bar != SB_HORZ && Bar != SB_VERT)) return false;
  const TWinControl::TScrollBarState& s = c->ScrollBar(Bar == SB_VERT);
  if (Info.fMask & SIF_RANGE) {
    Info.nMin = s.Min;
    Info.nMax = s.Max;
  }
  if (Info.fMask & SIF_PAGE) Info.nPage = static_cast<uint32_t>(s.Page);
  if (Info.fMask & SIF_POS) Info.nPos = s.Pos;
  // No separate drag position is kept, so the tracking position equals the stored one.
  if (Info.fMask & SIF_TRACKPOS) Info.nTrackPos = s.Pos;
  return true;
}

int32_t SetScrollPos(HWND Wnd, int32_t Bar, int32_t Pos, bool Redraw) {
  const int32_t old = GetScrollPos(Wnd, Bar);
  TScrollInfo i;
  i.fMask = SIF_POS;
  i.nPos = Pos;
  SetScrollInfo(Wnd, Bar, i, Redraw);
  return old;
}

int32_t GetScrollPos(HWND Wnd, int32_t Bar) {
  TScrollInfo i;
  i.fMask = SIF_POS;
  return GetScrollInfo(Wnd, Bar, i) ? i.nPos : 0;
}

bool SetScrollRange(HWND Wnd, int32_t Bar, int32_t Min, int32_t Max, bool Redraw) {
  TScrollInfo i;
  i.fMask = SIF_RANGE;
  i.nMin = Min;
  i.nMax = Max;
  // Success comes from the window lookup, since SetScrollInfo returns a position and 0 is a valid
  // one.
  return FindControl(Wnd) && (SetScrollInfo(Wnd, Bar, i, Redraw), true);
}

bool ShowScrollBar(HWND Wnd, int32_t Bar, bool Show) {
  return ForBars(Wnd, Bar, [Show](TWinControl& c, bool vert) { c.ShowScrollBar(vert, Show); });
}

bool EnableScrollBar(HWND Wnd, int32_t Bar, uint32_t Arrows) {
  return ForBars(Wnd, Bar, [Arrows](TWinControl& c, bool vert) {
    c.ScrollBarState(vert).Enabled = Arrows != ESB_DISABLE_BOTH;
    c.ScrollBarsChanged();
  });
}

bool InitializeFlatSB(HWND Wnd) { return FindControl(Wnd) != nullptr; }
void UninitializeFlatSB(HWND) {}

}  // namespace platform
