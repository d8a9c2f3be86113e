// The palette dialog: a small modal window showing the colours of a palette as a grid of
// 15 x 15 squares, 32 to a row, 16 pixels apart; hovering highlights a colour and a click
// on the window picks it.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/core/ie_types.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_controls.h"

namespace imaging {

// The background of the library's dialogs: 0 plain (the form's colour; set by the display's
// start-up), 1 grey stripes, 2 a grey noise texture.
extern uint8_t IEDialogBackgroundStyle;

class TIEPaletteDialogSurface;

class TVoradIrPaletteDialog : public platform::TForm {
  PLATFORM_CLASS(TVoradIrPaletteDialog, platform::TForm)
public:
  // Builds the window in code: 520 x 199, dialog border, centred, caption "Palette",
  // the Cancel button at (4, 136).
  explicit TVoradIrPaletteDialog(platform::TComponent* AOwner);
  ~TVoradIrPaletteDialog() override;

  // The highlighted entry; -1 while none is.
  int32_t SelectedIndex = -1;
  // The caller's entries; they must outlive the modal loop.
  const TRGB* Palette = nullptr;
  int32_t ColorCount = 0;
  platform::TButton* CancelButton = nullptr;
  // The picked colour (red in the low byte); valid after Execute returned true.
  TColor SelectedColor = 0;

  // Stores the reference and the count; a count beyond the entries given is cut to them.
  void SetPalette(std::span<const TRGB> APalette, int32_t Count);
  // Shows the window modally: true when a colour was picked, false after Cancel, Escape
  // or closing the window.
  bool Execute();

  // The form's drawing surface: its whole client area, painted by OnPaint, whose mouse
  // moves and clicks are the form's own (same client coordinates).
  platform::TCustomControl* ClientSurface() const;
  platform::TCanvas* Canvas();
  platform::TNotifyEvent OnPaint;

  // The handlers the constructor installs as OnPaint, OnMouseMove and OnClick.
  void PaintColors(platform::TObject* Sender);
  void HighlightAt(platform::TObject* Sender, platform::TShiftState Shift, int32_t X, int32_t Y);
  void PickColor(platform::TObject* Sender);

  // The square of entry Index, as drawn: left and top included, right and bottom not.
  static platform::TRect EntryRect(int32_t Index);

private:
  TIEPaletteDialogSurface* FSurface = nullptr;
};

}  // namespace imaging
