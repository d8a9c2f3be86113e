// The screen object: the forms, the active form and focused control, the cursor table
// and the screen-wide cursor override.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "platform/gui/gui_types.h"
#include "platform/gui/window_surface.h"

namespace platform {

class TForm;
class TWinControl;

class TScreen {
public:
  int FormCount() const { return static_cast<int>(FForms.size()); }
  TForm* Forms(int Index) const { return FForms.at(static_cast<size_t>(Index)); }
  TForm* ActiveForm() const { return FActiveForm; }
  TWinControl* FocusedControl() const { return FFocused; }
  TWinControl* ActiveControl() const { return FFocused; }

  // Cursor shown everywhere while not crDefault (for example crHourGlass during work).
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor V);
  // Registered cursors by id (application cursors use positive ids); the value is a
  // shape number of the desktop's cursor set.
  void SetCursors(TCursor Id, int32_t Shape) {
    FCursorImages.erase(Id);
    FCursorStandards.erase(Id);
    FCursors[Id] = Shape;
  }
  int32_t Cursors(TCursor Id) const;
  // A registered id (above 0) shown as one of the built-in cursors (crCross, crSizeNS...).
  void SetCursorStandard(TCursor Id, TCursor Standard);
  // The standard cursor Id stands for; crDefault when it stands for none.
  TCursor CursorStandard(TCursor Id) const;
  // A cursor drawn from an image (pixels with alpha 0 are see-through) with its hot spot.
  struct TCursorImage {
    TWindowSurface Image;
    TPoint HotSpot;
  };
  void SetCursorImage(TCursor Id, const TWindowSurface& Image, TPoint HotSpot);
  const TCursorImage* CursorImage(TCursor Id) const;
  bool CursorRegistered(TCursor Id) const {
    return Id <= 0 || FCursors.count(Id) != 0 || FCursorImages.count(Id) != 0 || FCursorStandards.count(Id) != 0;
  }
  // The cursor a control under the mouse shows: the override, else its own.
  TCursor EffectiveCursor(TCursor ControlCursor) const { return FCursor != crDefault ? FCursor : ControlCursor; }

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  void SetSize(int32_t W, int32_t H) { FWidth = W; FHeight = H; }

  // Bookkeeping used by forms and controls.
  void AddForm(TForm* F);
  void RemoveForm(TForm* F);
  void SetActiveFormRaw(TForm* F) { FActiveForm = F; }
  void SetFocusedControlRaw(TWinControl* C) { FFocused = C; }
  // Moves the keyboard focus: WM_KILLFOCUS to the old control, WM_SETFOCUS to the new.
  void ChangeFocus(TWinControl* C);
  void ForgetControl(TWinControl* C);

private:
  std::vector<TForm*> FForms;
  TForm* FActiveForm = nullptr;
  TWinControl* FFocused = nullptr;
  TCursor FCursor = crDefault;
  std::map<TCursor, int32_t> FCursors;
  std::map<TCursor, TCursorImage> FCursorImages;
  std::map<TCursor, TCursor> FCursorStandards;
  int32_t FWidth = 1920, FHeight = 1080;
};

// Created by InitGuiUnit, freed by FinalizeGuiUnit.
extern TScreen* Screen;

}  // namespace platform
