/*
 * Keeps a set of sheets of which at most one is shown, and switches between them by code or by a
 * click on the tab strip. A sheet joins or leaves through SetPageControl, which keeps its back
 * pointer and the page list in step. Switching ends in SetActivePage, which hides the old sheet
 * and shows the new one; SelectTab wraps it with the events that code-driven changes skip.
 */
#include "platform/gui/page_control.h"

#include <algorithm>


namespace platform {

PLATFORM_CLASS_INFO(TTabSheet, TWinControl, {})
PLATFORM_CLASS_INFO(TPageControl, TWinControl, {})

// ---------------------------------------------------------------------------
// TTabSheet, TPageControl

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  FAlign = TAlign::alClient;
  // A sheet starts hidden, and SetActivePage shows it when its turn comes; otherwise sheets
  // aligned to the same client area would cover each other.
  FVisible = false;
  ControlStyle.Include(TControlStyleItem::csAcceptsControls);
}

TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* V) {
  if (V == FPageControl) return;
  if (FPageControl) FPageControl->RemovePage(this);
  // Must be set before InsertPage, since SetActivePage ignores a sheet whose PageControl is not
  // this one and the first page would never become active.
  FPageControl = V;
  if (V) V->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  for (int i = 0; i < FPageControl->PageCount(); ++i)
    if (FPageControl->Pages(i) == this) return i;
  return -1;
}

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) {
  UpdateBoundsRaw(0, 0, 289, 193);
  TabStop = true;
}

TPageControl::~TPageControl() {
  // Cuts the back pointers, so a sheet destroyed later does not call RemovePage on a page control
  // that is gone.
  for (TTabSheet* p : std::vector<TTabSheet*>(FPages)) p->FPageControl = nullptr;
  FPages.clear();
}

void TPageControl::InsertPage(TTabSheet* P) {
  FPages.push_back(P);
  P->SetParent(this);
  if (!FActivePage) SetActivePage(P);
}

void TPageControl::RemovePage(TTabSheet* P) {
  auto it = std::find(FPages.begin(), FPages.end(), P);
  if (it == FPages.end()) return;
  const size_t idx = static_cast<size_t>(it - FPages.begin());
  FPages.erase(it);
  if (FActivePage == P) {
    FActivePage = nullptr;
    // The page that moves into the gap takes over, or the new last one. Of A, B and C, removing B
    // (index 1) activates C; removing C (index 2) gives min(2, 1) and activates B.
    if (!FPages.empty()) SetActivePage(FPages[std::min(idx, FPages.size() - 1)]);
  }
  if (P->Parent() == this) P->SetParent(nullptr);
}

void TPageControl::SetActivePage(TTabSheet* V) {
  if (V && V->PageControl() != this) return;
  if (V == FActivePage) return;
  if (FActivePage) FActivePage->SetVisible(false);
  FActivePage = V;
  if (V) {
    V->SetVisible(true);
    V->BringToFront();
  }
  Invalidate();
}

int TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int V) {
  // An index out of range leaves no page active, whereas SelectTab ignores it.
  SetActivePage(V >= 0 && V < PageCount() ? FPages[static_cast<size_t>(V)] : nullptr);
}

void TPageControl::SelectTab(int Index) {
  if (Index < 0 || Index >= PageCount() || FPages[static_cast<size_t>(Index)] == FActivePage) return;
  bool allow = true;
  OnChanging(this, allow);
  if (!allow) return;
  SetActivePageIndex(Index);
  OnChange(this);
}

void TPageControl::AdjustClientRect(TRect& R) const {
  R.Top += TabHeight;
  R.Left += 4;
  R.Right -= 4;
  R.Bottom -= 4;
}

void TPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TWinControl::MouseDown(Button, Shift, X, Y);
  if (Button != TMouseButton::mbLeft || Y >= TabHeight) return;
  // Tabs are 80 pixels wide, visible ones only.
  int32_t x = 2;
  for (int i = 0; i < PageCount(); ++i) {
    // Hidden tabs take no width. With page 1 of three hidden, X = 100 misses page 0 (2 to 81) and
    // hits page 2 (82 to 161).
    if (!FPages[static_cast<size_t>(i)]->TabVisible) continue;
    if (X >= x && X < x + 80) {
      SelectTab(i);
      return;
    }
    x += 80;
  }
}

}  // namespace platform
