// The page control and its tab sheets.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/controls.h"

namespace platform {

class TPageControl;

class TTabSheet : public TWinControl {
  PLATFORM_CLASS(TTabSheet, TWinControl)
public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;
  TPageControl* PageControl() const { return FPageControl; }
  void SetPageControl(TPageControl* V);
  // A plain field read when a click is matched to a tab; setting it neither repaints nor changes
  // the active page.
  bool TabVisible = true;
  int PageIndex() const;

private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
};

class TPageControl : public TWinControl {
  PLATFORM_CLASS(TPageControl, TWinControl)
public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;
  int PageCount() const { return static_cast<int>(FPages.size()); }
  // Throws std::out_of_range for a bad index, negative ones included, because the cast makes them
  // huge.
  TTabSheet* Pages(int Index) const { return FPages.at(static_cast<size_t>(Index)); }
  TTabSheet* ActivePage() const { return FActivePage; }
  // In code: no OnChange.
  void SetActivePage(TTabSheet* V);
  int ActivePageIndex() const;
  void SetActivePageIndex(int V);
  // As the user's tab click: OnChanging (may refuse), then OnChange.
  void SelectTab(int Index);
  // AllowChange arrives true; a handler that sets it to false keeps the current page, and OnChange
  // does not follow.
  TEvent<void(TObject* Sender, bool& AllowChange)> OnChanging;
  TNotifyEvent OnChange;
  static constexpr int32_t TabHeight = 24;

protected:
  friend class TTabSheet;
  void AdjustClientRect(TRect& R) const override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  std::unique_ptr<TControlView> CreateView() override;
  void InsertPage(TTabSheet* P);
  void RemovePage(TTabSheet* P);

private:
  // Pages in tab order, not owned: the destructor only detaches them.
  std::vector<TTabSheet*> FPages;
  // Null when there are no pages or when code deselected them; otherwise one of FPages.
  TTabSheet* FActivePage = nullptr;
};

}  // namespace platform
