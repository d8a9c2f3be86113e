/*
 * Builds the about window in code and supplies two helpers that work without it: one turns the
 * build's version into text, the other opens a web page. The constructor lays out a panel of
 * labels, paints the icon pixel by pixel and hooks up two handlers. The creation handler adds the
 * version to the name label, and a click on the address label passes that label's caption to the
 * page opener.
 */
#include "app/about_box.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/colors.h"
#include "platform/gui/application.h"
#include "platform/system/shell.h"
#include "platform/system/version.h"

namespace app {

using namespace platform;

PLATFORM_CLASS_INFO(TAboutBox, TForm, {})

TAboutBox* AboutBox = nullptr;

std::string GetVersionText() {
  const TFileVersion V = ProgramFileVersion();
  if (V.Major == 0 && V.Minor == 0 && V.Release == 0 && V.Build == 0) return "";
  return V.Text();
}

void OpenWebPage(const std::string& Address) {
  // Without an Application there is nothing to show the message with, so a failed start then
  // passes silently.
  if (ShellOpen(Address) || !Application) return;
  Application->MessageBox("Cannot open the web page " + Address +
                              ": the desktop's opener (xdg-open) could not be started.",
                          Application->Title, MB_OK | MB_ICONERROR);
}

void DrawProgramIcon(TBitmap& Icon, int32_t Size) {
  Icon.SetPixelFormat(TPixelFormat::pf24bit);
  Icon.SetSize(Size, Size);
  // The radius stops one pixel short of the edge: for Size 64, R is 31 and C is 32, so column 0
  // has dx = -31.5 / 31 and stays background.
  const double R = Size / 2.0 - 1, C = Size / 2.0;
  for (int32_t y = 0; y < Size; ++y) {
    uint8_t* p = Icon.ScanLine(y);
    for (int32_t x = 0; x < Size; ++x) {
      const double dx = (x + 0.5 - C) / R, dy = (y + 0.5 - C) / R, d2 = dx * dx + dy * dy;
      uint8_t b = 0xF0, g = 0xF0, r = 0xF0;  // background
      if (d2 <= 1) {
        // Lit from the upper left, as the bakes light the object.
        const double nz = std::sqrt(1 - d2), l = std::max(0.0, (-dx * 0.5 - dy * 0.5 + nz * 0.7071));
        // A quarter of the colour remains where no light falls, so blue runs from 64 on the dark
        // side to 255 facing the light.
        const double k = 0.25 + 0.75 * l;
        b = static_cast<uint8_t>(std::nearbyint(255 * k)), g = static_cast<uint8_t>(std::nearbyint(170 * k)),
        r = static_cast<uint8_t>(std::nearbyint(60 * k));
      }
      // Bytes go in blue, green, red order.
      p[x * 3] = b, p[x * 3 + 1] = g, p[x * 3 + 2] = r;
    }
  }
}

namespace {

TLabel* NewLabel(TComponent* Owner, TWinControl* Parent, int32_t Left, int32_t Top, int32_t Width,
                 const std::string& Caption) {
  auto* L = new TLabel(Owner);
  L->SetParent(Parent);
  L->SetBounds(Left, Top, Width, 16);
  L->SetCaption(Caption);
  return L;
}

}  // namespace

TAboutBox::TAboutBox(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Version infomation");
  SetBorderStyle(TFormBorderStyle::bsDialog);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-12);
  Position = TPosition::poMainFormCenter;
  // The panel leaves 8 pixels on each side (8 + 283 + 8 = 299), and the button is centred (112 +
  // 75 + 112); keep these sums when resizing.
  SetClientSize(299, 199);

  Panel1 = new TPanel(this);
  Panel1->SetParent(this);
  Panel1->SetBounds(8, 8, 283, 150);
  Panel1->SetBevelInner(TBevelCut::bvRaised);
  Panel1->SetBevelOuter(TBevelCut::bvLowered);

  ProgramIcon = new TImage(this);
  ProgramIcon->SetParent(Panel1);
  ProgramIcon->SetBounds(8, 8, 64, 64);
  ProgramIcon->SetStretch(true);
  TBitmap Icon;
  DrawProgramIcon(Icon, 64);
  ProgramIcon->Picture()->SetBitmap(&Icon);

  ProductName = NewLabel(this, Panel1, 80, 10, 196, "RAVELT");
  ProductName2 = NewLabel(this, Panel1, 80, 30, 196, "- Sculpted Prim Texture Maker -");
  Maker = NewLabel(this, Panel1, 80, 50, 196, "VENDRIL PROJECT");
  L1 = NewLabel(this, Panel1, 80, 70, 196, WebSiteAddress);
  L1->Font()->SetColor(clBlue);
  L1->SetCursor(crHandPoint);
  L1->OnClick = [this](TObject* S) { L1Click(S); };
  // The credits name the parts of this program the window stands on; their pages sit
  // under the project's address.
  const std::string Site = WebSiteAddress;
  Label1 = NewLabel(this, Panel1, 8, 104, 267, "3D engine: " + Site + "/3d");
  Label3 = NewLabel(this, Panel1, 8, 124, 267, "Bitmaps: " + Site + "/bt");
  for (TLabel* L : {Label1, Label3}) L->Font()->SetHeight(-10);

  OKButton = new TButton(this);
  OKButton->SetParent(this);
  OKButton->SetBounds(112, 166, 75, 25);
  OKButton->SetCaption("OK");
  OKButton->Default = true;
  OKButton->ModalResult = mrOk;

  OnCreate = [this](TObject* S) { FormCreate(S); };
}

TAboutBox::~TAboutBox() {
  // Destroying another instance must not clear the pointer to the shared one.
  if (AboutBox == this) AboutBox = nullptr;
}

// Appends to the current caption, so a second call would add the version twice.
void TAboutBox::FormCreate(TObject*) { ProductName->SetCaption(ProductName->Caption() + " Ver." + GetVersionText()); }

// The caption doubles as the link target: changing the label's text changes the page opened.
void TAboutBox::L1Click(TObject*) { OpenWebPage(L1->Caption()); }

}  // namespace app
