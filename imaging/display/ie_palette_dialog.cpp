#include "imaging/display/ie_palette_dialog.h"

#include <algorithm>

#include "imaging/core/ie_pixel_helpers.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/gui/window_surface.h"

namespace imaging {

uint8_t IEDialogBackgroundStyle = 0;

PLATFORM_CLASS_INFO(TVoradIrPaletteDialog, platform::TForm, {})

namespace {

constexpr int32_t KColumns = 32;
constexpr int32_t KCell = 16;

// A control's colour as plain RGB for the canvas: the windowing layer numbers system
// colours differently from the drawing layer, so they are resolved through the former.
platform::TColor ResolvedColor(platform::TColorValue Color) {
  const uint32_t p = platform::ColorToPixel(Color);
  return platform::TColor(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
}

}  // namespace

// The form's client area as a drawn window: our forms have no canvas of their own, so
// this child fills the client area at (0, 0), runs the form's OnPaint, and hands its
// mouse moves and clicks to the form in the same coordinates.
class TIEPaletteDialogSurface : public platform::TCustomControl {
public:
  explicit TIEPaletteDialogSurface(TVoradIrPaletteDialog* Dialog) : platform::TCustomControl(Dialog), FDialog(Dialog) {}

  void Paint() override {
    // The background between the squares is the form's colour.
    platform::TCanvas* c = Canvas();
    c->Brush()->SetColor(ResolvedColor(FDialog->Color()));
    c->FillRect(ClientRect());
    FDialog->OnPaint(FDialog);
  }

  void Click() override { FDialog->Click(); }

protected:
  void MouseMove(platform::TShiftState Shift, int32_t X, int32_t Y) override {
    platform::TCustomControl::MouseMove(Shift, X, Y);
    FDialog->OnMouseMove(FDialog, Shift, X, Y);
  }

private:
  TVoradIrPaletteDialog* FDialog;
};

TVoradIrPaletteDialog::TVoradIrPaletteDialog(platform::TComponent* AOwner) : platform::TForm(AOwner) {
  OnPaint = platform::TNotifyEvent(this, &TVoradIrPaletteDialog::PaintColors);
  OnMouseMove = platform::TMouseMoveEvent(this, &TVoradIrPaletteDialog::HighlightAt);
  OnClick = platform::TNotifyEvent(this, &TVoradIrPaletteDialog::PickColor);

  SetBorderStyle(platform::TFormBorderStyle::bsDialog);
  Position = platform::TPosition::poScreenCenter;
  SetCaption("Palette");
  SetBounds(Left(), Top(), 520, 199);

  FSurface = new TIEPaletteDialogSurface(this);
  FSurface->SetParent(this);
  FSurface->SetAlign(platform::TAlign::alClient);

  CancelButton = new platform::TButton(this);
  CancelButton->SetParent(this);
  CancelButton->SetCaption("&Cancel");
  CancelButton->SetLeft(4);
  CancelButton->SetTop(136);
  CancelButton->Cancel = true;
  CancelButton->ModalResult = platform::mrCancel;

  SelectedIndex = -1;
}

TVoradIrPaletteDialog::~TVoradIrPaletteDialog() = default;

platform::TCustomControl* TVoradIrPaletteDialog::ClientSurface() const { return FSurface; }

platform::TCanvas* TVoradIrPaletteDialog::Canvas() { return FSurface->Canvas(); }

void TVoradIrPaletteDialog::SetPalette(std::span<const TRGB> APalette, int32_t Count) {
  Palette = APalette.data();
  ColorCount = std::clamp<int64_t>(Count, 0, int64_t(APalette.size()));
}

bool TVoradIrPaletteDialog::Execute() { return ShowModal() == platform::mrOk; }

platform::TRect TVoradIrPaletteDialog::EntryRect(int32_t Index) {
  const int32_t col = Index % KColumns, row = Index / KColumns;
  return platform::Rect(KCell * col + 1, KCell * row + 1, KCell * col + KCell, KCell * row + KCell);
}

void TVoradIrPaletteDialog::PaintColors(platform::TObject*) {
  platform::TCanvas* c = Canvas();
  for (int32_t i = 0; i < ColorCount; ++i) {
    c->Brush()->SetColor(platform::TColor(IERGBToTColor(Palette[i])));
    c->Pen()->SetColor(i == SelectedIndex ? platform::clBlack : platform::TColor(0xFFFFFF));
    c->Rectangle(EntryRect(i));
  }
}

void TVoradIrPaletteDialog::HighlightAt(platform::TObject*, platform::TShiftState, int32_t X, int32_t Y) {
  // Truncating division: the column is not limited to the grid's 32.
  const int32_t index = (X - 1) / KCell + KColumns * ((Y - 1) / KCell);
  if (index < 0 || index >= ColorCount || index == SelectedIndex) return;
  SelectedIndex = index;
  // Drawn at once over what is there; the window then shows the surface again.
  PaintColors(this);
  FSurface->Invalidate();
}

void TVoradIrPaletteDialog::PickColor(platform::TObject*) {
  // Before any highlight there is no entry to pick: the click is ignored.
  if (SelectedIndex < 0 || SelectedIndex >= ColorCount) return;
  SelectedColor = IERGBToTColor(Palette[SelectedIndex]);
  SetModalResult(platform::mrOk);
}

}  // namespace imaging
