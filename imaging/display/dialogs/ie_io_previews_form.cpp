/*
 * Builds the outer part of the save-parameters dialog, translates its captions and records which
 * format pages are wanted. The constructor makes the controls outside the tabs, then the pages,
 * then connects the form's handlers and runs FormCreate and FormResize itself. Pages must be added
 * in a fixed order, because a page's size labels are found in Sizes by its tab index. SetLanguage
 * writes to controls on every page, so it needs all of them built.
 */
#include "imaging/display/dialogs/ie_io_previews_form.h"

#include "imaging/core/services/ie_display_values.h"
#include "imaging/display/dialogs/ie_io_previews_layout.h"
#include "imaging/display/ie_words.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/graphics/colors.h"
#include "platform/rtl/text_encoding.h"

namespace imaging {

PLATFORM_CLASS_INFO(TfIOPreviews, platform::TForm, {})

using namespace platform;
using namespace iopreviews;

// The form owns the controls and frees them, so the member pointers are not deleted here.
// BuildForm goes first because AddPage attaches each sheet to PageControl1. The page builders
// follow in tab order, which has to agree with the indexes 0 to 10 they pass to BuildSizes.
TfIOPreviews::TfIOPreviews(TComponent* AOwner) : TForm(AOwner) {
  BuildForm();
  BuildJPEGPages();
  BuildTIFFPages();
  BuildGIFPages();
  BuildOtherPages();
  OnCreate = TNotifyEvent(this, &TfIOPreviews::FormCreate);
  OnDestroy = TNotifyEvent(this, &TfIOPreviews::FormDestroy);
  OnActivate = TNotifyEvent(this, &TfIOPreviews::FormActivate);
  // BuildForm set the client size before this handler was connected, so that change did not reach
  // FormResize.
  OnResize = TNotifyEvent(this, &TfIOPreviews::FormResize);
  FormCreate(this);
  // The size the form was built at, as the desktop reports it when the window is made.
  FormResize(this);
}

// The body runs before the base class destructor, so FormDestroy still finds the members and the
// child controls alive.
TfIOPreviews::~TfIOPreviews() { FormDestroy(this); }

void TfIOPreviews::BuildForm() {
  SetBorderStyle(TFormBorderStyle::bsDialog);
  Position = TPosition::poScreenCenter;
  SetCaption("Parameters preview");
  SetClientSize(527, 425);
  Font()->SetName("MS Sans Serif");
  Font()->SetHeight(-11);
  SetColor(clBtnFace);

  // Created first and stretched over the client area, so it lies behind the rest; the two labels
  // are transparent to let it show through.
  Image1 = new TImage(this);
  Image1->SetParent(this);
  Image1->SetAlign(TAlign::alClient);
  Label1 = MakeLabel(this, this, 5, 1, "Source:");
  Label1->Transparent = true;
  Label2 = MakeLabel(this, this, 227, 1, "Result:");
  Label2->Transparent = true;

  VoradIr1 = new TVoradIrView(this);
  VoradIr1->SetParent(this);
  VoradIr1->SetBounds(6, 17, 191, 135);
  VoradIr1->SetBackground(0xFFFFFF);
  VoradIr1->SetCursor(1782);
  // Only the source view takes mouse zooming and scrolling and reports view changes; the result
  // view gets neither setting.
  VoradIr1->MouseInteract = miZoom | miScroll;
  VoradIr1->EnableInteractionHints = true;
  VoradIr1->OnViewChange = TViewChangeEvent(this, &TfIOPreviews::VoradIr1ViewChange);
  VoradIr1->SetOnProgress(TIEProgressEvent(this, &TfIOPreviews::VoradIr1Progress));
  VoradIr2 = new TVoradIrView(this);
  VoradIr2->SetParent(this);
  VoradIr2->SetBounds(227, 17, 191, 135);
  VoradIr2->SetBackground(0xFFFFFF);
  VoradIr2->SetCursor(1780);
  VoradIr2->EnableInteractionHints = true;
  VoradIr2->SetOnProgress(TIEProgressEvent(this, &TfIOPreviews::VoradIr1Progress));

  ProgressBar1 = new TProgressBar(this);
  ProgressBar1->SetParent(this);
  ProgressBar1->SetBounds(6, 157, 412, 10);

  PageControl1 = new TPageControl(this);
  PageControl1->SetParent(this);
  PageControl1->SetBounds(8, 172, 417, 217);
  PageControl1->OnChange = TNotifyEvent(this, &TfIOPreviews::PageControl1Change);
  PageControl1->OnChanging = TEvent<void(TObject*, bool&)>(this, &TfIOPreviews::PageControl1Changing);

  Button1 = MakeButton(this, 432, 15, "OK", TNotifyEvent(this, &TfIOPreviews::Button1Click));
  Button1->Default = true;
  // OK both runs its handler and ends the dialog with mrOk. Cancel needs only its modal result, so
  // it gets an empty event. Preview and Apply set no modal result and leave the dialog open.
  Button1->ModalResult = mrOk;
  Button2 = MakeButton(this, 432, 43, "Cancel", TNotifyEvent());
  Button2->Cancel = true;
  Button2->ModalResult = mrCancel;
  Button3 = MakeButton(this, 432, 76, "&Preview", TNotifyEvent(this, &TfIOPreviews::Button3Click));
  Button4 = MakeButton(this, 432, 106, "&Apply", TNotifyEvent(this, &TfIOPreviews::Button4Click));

  chkLockPreview = MakeCheck(this, this, 12, 398, 365, "Lock Preview", TNotifyEvent(this, &TfIOPreviews::SpeedButton1Click));
  chkLockPreview->Hint = "Automatically updates your preview with the changes you have selected";
  ColorDialog1 = new TColorDialog(this);
}

TTabSheet* TfIOPreviews::AddPage(const char* Caption) {
  auto* page = new TTabSheet(this);
  // Joining the page control appends the sheet, so the order of AddPage calls fixes each page's
  // index.
  page->SetPageControl(PageControl1);
  page->SetCaption(Caption);
  return page;
}

void TfIOPreviews::BuildSizes(int32_t Index, TTabSheet* Page, int32_t Top) {
  // Index is not checked here: it must be 0 to 10 and equal the page's position among the tabs.
  TIOPreviewsSizeLabels& s = Sizes[size_t(Index)];
  s.OrigCaption = MakeLabel(this, Page, 16, Top, "Original size:");
  s.OrigValue = MakeLabel(this, Page, 16, Top + 16, "---");
  s.CompCaption = MakeLabel(this, Page, 208, Top, "Compressed size:");
  s.CompValue = MakeLabel(this, Page, 208, Top + 16, "---");
}

// A page outside the eleven, or one with index -1, makes at() throw instead of returning a wrong
// entry.
TIOPreviewsSizeLabels& TfIOPreviews::SizesOf(TTabSheet* Page) { return Sizes.at(size_t(Page->PageIndex())); }

void TfIOPreviews::ShowBytes(TLabel* Label, int64_t Count) { Label->SetCaption(std::to_string(Count) + " bytes"); }

// Sizes scale with the vertical resolution: at 96 dpi the page control is 96 * 61 / 48 = 122 high
// and the form 96 * 3.75 = 360.
int32_t TfIOPreviews::SimplifiedPageHeight() { return int32_t(ScreenDpiY * 61 / 48); }
int32_t TfIOPreviews::SimplifiedFormHeight() { return int32_t(ScreenDpiY * 3.75); }

namespace {

std::string Word(uint8_t Index, TMsgLanguage Language) { return Utf16ToUtf8(IEGetLanguageWord(Index, Language)); }

}  // namespace

// Three caption styles are used: a word with a colon, a word padded with spaces for group boxes,
// and the bare word. Tab captions, list entries and Label36 keep the text they were built with.
void TfIOPreviews::SetLanguage(TMsgLanguage Language) {
  auto label = [&](TControl* C, uint8_t W) { C->SetCaption(Word(W, Language) + ":"); };
  auto group = [&](TControl* C, uint8_t W) { C->SetCaption(" " + Word(W, Language) + " "); };
  auto bare = [&](TControl* C, uint8_t W) { C->SetCaption(Word(W, Language)); };
  SetCaption(Word(37, Language));
  label(Label1, 1);
  label(Label2, 2);
  bare(Button1, 3);
  bare(Button2, 4);
  bare(Button3, 0);
  bare(chkLockPreview, 5);
  bare(Button4, 120);
  for (TIOPreviewsSizeLabels& s : Sizes) {
    label(s.OrigCaption, 43);
    label(s.CompCaption, 44);
  }
  // JPEG
  label(Label23, 38);
  group(GroupBox5, 45);
  label(Label26, 39);
  label(Label27, 40);
  label(Label57, 49);
  bare(CheckBox2, 42);
  bare(CheckBox3, 46);
  label(Label72, 38);
  // TIFF
  label(Label5, 47);
  label(Label6, 48);
  label(Label7, 49);
  label(Label19, 58);
  group(GroupBox1, 50);
  label(Label12, 51);
  label(Label13, 52);
  label(Label14, 53);
  label(Label15, 54);
  bare(Label16, 55);
  label(Label8, 56);
  label(Label10, 57);
  label(Label81, 47);
  label(Label82, 58);
  // GIF
  label(Label20, 48);
  label(Label21, 58);
  label(CheckBox4, 59);
  label(Label34, 60);
  label(CheckBox5, 61);
  label(Label35, 62);
  group(GroupBox2, 45);
  label(Label31, 63);
  label(Label32, 64);
  label(Label33, 65);
  label(Label87, 58);
  // BMP, PCX
  label(Label37, 47);
  label(Label38, 58);
  label(Label43, 47);
  label(Label44, 58);
  // PNG
  label(Label49, 58);
  label(Label54, 62);
  group(GroupBox3, 45);
  label(Label55, 66);
  label(Label56, 47);
  bare(CheckBox6, 61);
  // TGA
  label(Label62, 58);
  label(Label63, 62);
  label(CheckBox1, 47);
  label(Label64, 51);
  label(Label65, 52);
  // JPEG 2000
  label(Label66, 123);
  label(Label71, 49);
  PaletteCancelCaption = "&" + Word(4, Language);
}

bool TfIOPreviews::SelectPages(uint16_t Pages) {
  PageSet = Pages;
  // The page for the file type is added to those already asked for, so ppAUTO with ppGIF and file
  // type 1 offers both TIFF and GIF. Without Params, or for a type not listed, nothing is added.
  if ((PageSet & ppAUTO) && Params) {
    switch (Params->FileType) {
      case 1: PageSet |= ppTIFF; break;
      case 2: PageSet |= ppGIF; break;
      case 3: PageSet |= ppJPEG; break;
      case 4: PageSet |= ppPCX; break;
      case 5: PageSet |= ppBMP; break;
      case 8: PageSet |= ppPNG; break;
      case 11: PageSet |= ppTGA; break;
      case 13:
      case 14: PageSet |= ppJ2000; break;
      default: break;
    }
  }
  // The ppAUTO bit stays set, so equality means that no page was added to it.
  return PageSet != ppAUTO;
}

bool TfIOPreviews::HasLZWCompressor() { return DefTIFFLZWCompress != nullptr; }

}  // namespace imaging
