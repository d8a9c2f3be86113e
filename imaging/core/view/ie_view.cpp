#include "imaging/core/view/ie_view.h"

#include <algorithm>

#include "platform/graphics/colors.h"
#include "platform/graphics/screen.h"
#include "platform/rtl/scopes.h"

namespace imaging {

PLATFORM_CLASS_INFO(TIEView, platform::TCustomControl, {})

TIEView::TIEView(platform::TComponent* AOwner)
    : platform::TCustomControl(AOwner), FBackground(platform::clBtnFace) {
  using platform::TControlStyleItem;
  ControlStyle.Include(TControlStyleItem::csAcceptsControls);
  ControlStyle.Include(TControlStyleItem::csOpaque);
  OnMouseEnter = {};
  OnMouseLeave = {};
  FBorderStyle = bsSingle;
  SetCtl3D(true);
  // Ctl3D on is the class library's default, which leaves the control following its parent.
  ParentCtl3D = true;
}

TIEView::~TIEView() {
  // Each item leaves the list before its call, so a registrant that removes its handle
  // while being told finds nothing left to free. A raise cannot leave a destructor: a callback
  // that raises is done with, and the next ones are told all the same.
  while (!FBitmapChangeCallbacks.empty()) {
    std::unique_ptr<TIEBitmapChangeEvent> item = std::move(FBitmapChangeCallbacks.front());
    FBitmapChangeCallbacks.erase(FBitmapChangeCallbacks.begin());
    if (item) platform::WithoutRaise([&] { (*item)(this, true); });
  }
}

void TIEView::DefaultWndProc(platform::TMessage& Message) {
  if (Message.Msg == IEM_IMAGECHANGE) {
    ImageChange();
    return;
  }
  platform::TCustomControl::DefaultWndProc(Message);
}

void TIEView::SetBackground(TColor Value) { FBackground = Value; }

void TIEView::SetDpiX(int32_t Value) {
  if (Value != 0) FDpiX = Value;
}

void TIEView::SetDpiY(int32_t Value) {
  if (Value != 0) FDpiY = Value;
}

void TIEView::SetDPI(int32_t X, int32_t Y) {
  SetDpiX(X);
  SetDpiY(Y);
}

void* TIEView::AddBitmapChangeEvent(const TIEBitmapChangeEvent& Callback) {
  FBitmapChangeCallbacks.push_back(std::make_unique<TIEBitmapChangeEvent>(Callback));
  return FBitmapChangeCallbacks.back().get();
}

void TIEView::RemoveBitmapChangeEvent(void* Handle) {
  if (!Handle) return;
  auto it = std::find_if(FBitmapChangeCallbacks.begin(), FBitmapChangeCallbacks.end(),
                         [Handle](const auto& e) { return e.get() == Handle; });
  if (it != FBitmapChangeCallbacks.end()) FBitmapChangeCallbacks.erase(it);
}

void TIEView::CallBitmapChangeEvents() {
  // The walk covers the items present when it starts; one removed by an earlier callback
  // is not called.
  std::vector<TIEBitmapChangeEvent*> items;
  for (auto& e : FBitmapChangeCallbacks) items.push_back(e.get());
  for (TIEBitmapChangeEvent* e : items) {
    const bool present = std::any_of(FBitmapChangeCallbacks.begin(), FBitmapChangeCallbacks.end(),
                                     [e](const auto& p) { return p.get() == e; });
    // A callback that removes its own handle frees the item while it runs: the call holds
    // the closure (and what it captured) until it returns.
    if (present) (*e)(this, false);
  }
}

void TIEView::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  CreateParams();
  RecreateWnd();
}

void TIEView::SetCtl3D(bool Value) {
  if (Value == FCtl3D) return;
  FCtl3D = Value;
  ParentCtl3D = false;
  CreateParams();
  RecreateWnd();
}

void TIEView::CreateParams() {
  using platform::GetSystemMetrics;
  int32_t border = 0;
  if (FBorderStyle == bsSingle)
    border = FCtl3D ? GetSystemMetrics(platform::SM_CXEDGE) : GetSystemMetrics(platform::SM_CXBORDER);
  SetBorderSize(border);
}

}  // namespace imaging
