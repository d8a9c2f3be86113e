// Alignment of children, in the class library's order: the top band first, then the
// bottom band, left, right, and the client control in what is left.
#include <vector>

#include "platform/gui/controls.h"

namespace platform {

namespace {

// Whether C1 goes before C2 in the band of alignment A (ties keep the earlier control
// first, except at the bottom and right, where the later one wins, as the class
// library's comparisons do).
bool InsertBefore(const TControl* C1, const TControl* C2, TAlign A) {
  switch (A) {
    case TAlign::alTop: return C1->Top() < C2->Top();
    case TAlign::alBottom: return C1->Top() + C1->Height() >= C2->Top() + C2->Height();
    case TAlign::alLeft: return C1->Left() < C2->Left();
    case TAlign::alRight: return C1->Left() + C1->Width() >= C2->Left() + C2->Width();
    default: return false;
  }
}

}  // namespace

void TWinControl::AlignControl(TControl* AControl) {
  if (FAlignLevel > 0) {
    FAlignPending = true;
    return;
  }
  TRect r = ClientRect();
  AdjustClientRect(r);
  ++FAlignLevel;
  try {
    AlignControls(AControl, r);
  } catch (...) {
    --FAlignLevel;
    throw;
  }
  --FAlignLevel;
  FAlignPending = false;
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::EnableAlign() {
  if (FAlignLevel > 0) --FAlignLevel;
  if (FAlignLevel == 0 && FAlignPending) Realign();
}

void TWinControl::AlignControls(TControl* AControl, TRect& R) {
  static constexpr TAlign order[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight,
                                     TAlign::alClient};
  std::vector<TControl*> list;
  for (TAlign a : order) {
    list.clear();
    // The control that asked for the layout keeps its place ahead of equal positions.
    if (AControl && AControl->Align() == a && AControl->Visible() && AControl->Parent() == this)
      list.push_back(AControl);
    for (TControl* c : FControls) {
      if (c == AControl || c->Align() != a || !c->Visible()) continue;
      size_t j = 0;
      while (j < list.size() && !InsertBefore(c, list[j], a)) ++j;
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(j), c);
    }
    for (TControl* c : list) {
      const int32_t w = c->Width(), h = c->Height();
      switch (a) {
        case TAlign::alTop:
          c->SetBounds(R.Left, R.Top, R.Width(), h);
          R.Top += c->Height();
          break;
        case TAlign::alBottom:
          c->SetBounds(R.Left, R.Bottom - h, R.Width(), h);
          R.Bottom -= c->Height();
          break;
        case TAlign::alLeft:
          c->SetBounds(R.Left, R.Top, w, R.Height());
          R.Left += c->Width();
          break;
        case TAlign::alRight:
          c->SetBounds(R.Right - w, R.Top, w, R.Height());
          R.Right -= c->Width();
          break;
        case TAlign::alClient:
          c->SetBounds(R.Left, R.Top, R.Width(), R.Height());
          break;
        default:
          break;
      }
    }
  }
}

}  // namespace platform
