// Creation and activation of the parameters preview dialog, the loading of its working copy,
// the change handlers of its pages and the write-back of the visible page.
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_routines.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/display/dialogs/ie_io_previews_form.h"
#include "imaging/display/ie_palette_dialog.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/font_record.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/gui/application.h"

namespace imaging {

using namespace platform;

namespace {

// A decimal integer typed by the user; anything else gives Default.
int32_t IntOr(const std::string& Text, int32_t Default) {
  // strtol would accept an empty text as 0, so it is caught before the call and gives Default.
  if (Text.empty()) return Default;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(Text.c_str(), &end, 10);
  // The whole text must be consumed: "12" gives 12, "12px" gives Default. The range test matters
  // where long has 64 bits, since 3000000000 then parses without ERANGE but does not fit the
  // result.
  if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return Default;
  return int32_t(v);
}

// Nearest integer, ties to even.
int32_t Round(double V) { return int32_t(std::nearbyint(V)); }

void SetNumber(TEdit* Edit, int32_t Value) { Edit->SetText(std::to_string(Value)); }

// TIFF compression values and their places in the compression list, which holds "LZW" only
// when an LZW compressor is installed.
int32_t CompressionPosition(uint8_t Value, bool WithLZW) {
  // Positions up to 4 equal the values. Above that the list shifts by one when "LZW" is missing:
  // JPEG, value 7, is at position 6 with it and at 5 without. Unknown values show as the first
  // entry. The numbers must match the order in which FormActivate fills the lists.
  if (Value <= 4) return Value;
  switch (Value) {
    // Without the LZW entry a stored 5 has no place of its own and selects position 6, "PACKBITS".
    case 5: return WithLZW ? 5 : 6;
    case 7: return WithLZW ? 6 : 5;
    case 8: return WithLZW ? 7 : 6;
    case 9: return WithLZW ? 8 : 7;
    default: return 0;
  }
}

uint8_t CompressionValue(int32_t Position, bool WithLZW) {
  // The inverse of CompressionPosition. Position 6 gives 7 with LZW in the list and 8 without; no
  // selection (-1) and positions past the end give 0, uncompressed.
  if (Position >= 0 && Position <= 4) return uint8_t(Position);
  static constexpr uint8_t KWith[] = {5, 7, 8, 9}, KWithout[] = {7, 8, 9, 0};
  if (Position >= 5 && Position <= 8) return (WithLZW ? KWith : KWithout)[Position - 5];
  return 0;
}

// The colours index of the PNG and TGA lists for a layout.
int32_t TrueColorsIndex(int32_t Bits, int32_t Samples) {
  // A single sample of 1 bit is index 0, a single sample of another depth is index 1 and several
  // samples are index 2; so 4 bits with one sample shows as 1.
  if (Samples == 1) return Bits == 1 ? 0 : 1;
  return 2;
}

// A swatch's colour with system colours resolved, as a colour value with red in the low byte.
TColor SwatchColor(const TPanel* Swatch) {
  const uint32_t p = ColorToPixel(Swatch->Color());
  // The pixel value has red in its third byte and the colour value has it in the lowest, so the
  // outer bytes change places: 0x112233 becomes 0x332211. The top byte is dropped.
  return TColor(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
}

// An index the list does not hold shows no selection.
void ShowIndex(TComboBox* List, int32_t Index) {
  // The sign is tested before the cast, since a negative index turned into size_t would become a
  // huge number.
  List->SetItemIndex(Index >= 0 && size_t(Index) < List->Items.size() ? Index : -1);
}

}  // namespace

// --- creation and activation ---------------------------------------------------------------

void TfIOPreviews::FormCreate(TObject*) {
  // Holds back UpdatePreview until FormActivate has filled the pages and views.
  Activated = false;
  // A starting value only: IEShowPreviewsDialog replaces it with the component's own mode before
  // showing the form.
  BWConversion = 1;
  for (TVoradIrView* v : {VoradIr1, VoradIr2}) {
    TFont* f = v->GetIO()->PreviewFont();
    f->SetCharset(DEFAULT_CHARSET);
    f->SetColor(clWindowText);
    f->SetHeight(-11);
    f->SetName("MS Sans Serif");
    f->SetStyle(TFontStyles());
  }
  PaletteCancelCaption = "&Cancel";
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* t = dynamic_cast<TTrackBar*>(Components(i))) t->SetThumbLength(10);
  // Becomes available with the first change a handler records, and is switched off again after
  // applying or changing page.
  Button4->SetEnabled(false);
}

void TfIOPreviews::FormDestroy(TObject*) {}

void TfIOPreviews::FormResize(TObject*) {
  TBitmap* background = Image1->Picture()->Bitmap();
  // Styles other than 1 and 2 leave the background picture untouched, and then no repaint is asked
  // for.
  if (IEDialogBackgroundStyle == 1)
    IEFillStripePattern(background, Image1->Width(), Image1->Height());
  else if (IEDialogBackgroundStyle == 2)
    IEFillGrayNoiseTexture(background, Image1->Width(), Image1->Height());
  else
    return;
  Image1->Invalidate();
}

void TfIOPreviews::FormActivate(TObject*) {
  // Only the first activation sets the form up. The form is activated again whenever a
  // colour or palette dialog it opened closes, and reloading then would drop what the user
  // entered and turn back to the file type's page.
  if (Prepared) return;
  // Set before the work starts, because ProcessMessages further down may deliver another
  // activation while this one is still running.
  Prepared = true;
  Ready = true;
  chkLockPreview->SetChecked(LockPreviewDefault);
  Button3->SetEnabled(!chkLockPreview->Checked());
  // The page control stays hidden while tabs are switched and controls are moved, and is shown
  // again once the lists are filled.
  PageControl1->Hide();
  // Hides every tab first, so that the page variant not chosen below (full or simplified) stays
  // hidden.
  for (int i = 0; i < PageControl1->PageCount(); ++i) PageControl1->Pages(i)->TabVisible = false;
  // Without parameters there is no file type to look up; row stays null and the page is chosen by
  // the fallback after the loop.
  const TIEFileFormatInfo* row = Params ? IEFileFormatGetInfo(Params->FileType) : nullptr;

  // Pairs each page with its bit in PageSet and in the file format's DialogPage. The order counts
  // too: the fallback below takes the first visible entry.
  const std::pair<TTabSheet*, uint16_t> order[] = {
      {Simplified ? TabSheetJPEG2 : TabSheetJPEG1, ppJPEG}, {Simplified ? TabSheetTIFF2 : TabSheetTIFF1, ppTIFF},
      {Simplified ? TabSheetGIF2 : TabSheetGIF1, ppGIF},    {TabSheetBMP1, ppBMP},
      {TabSheetPCX1, ppPCX},                                {TabSheetPNG1, ppPNG},
      {TabSheetTGA1, ppTGA},                                {TabSheetJ20001, ppJ2000}};
  auto shortSizes = [&](TTabSheet* Page) {
    TIOPreviewsSizeLabels& s = SizesOf(Page);
    s.OrigCaption->SetTop(61);
    s.CompCaption->SetTop(61);
    s.OrigValue->SetTop(77);
    s.CompValue->SetTop(77);
  };
  for (const auto& [page, bit] : order) {
    // ppALL offers all the pages listed here, whatever other bits are set.
    page->TabVisible = (PageSet & ppALL) || (PageSet & bit);
    // Opens the page belonging to the file type of the parameters, provided the caller offers that
    // page.
    if (row && (row->DialogPage & bit) && page->TabVisible) PageControl1->SetActivePage(page);
    if (!Simplified) continue;
    if (page == TabSheetPCX1) {
      shortSizes(TabSheetBMP1);
      shortSizes(TabSheetPCX1);
      // Scaled with the screen's resolution: at 96 dpi it gives 96 * 151 / 48 = 302.
      chkLockPreview->SetTop(int32_t(ScreenDpiY * 151 / 48));
    } else if (page == TabSheetPNG1) {
      for (TControl* c : std::initializer_list<TControl*>{Label54, Panel1, GroupBox3}) c->Hide();
      shortSizes(page);
    } else if (page == TabSheetTGA1) {
      for (TControl* c : std::initializer_list<TControl*>{Label63, Panel5, Label64, Edit13, Label65, Edit14}) c->Hide();
      shortSizes(page);
    } else if (page == TabSheetJ20001) {
      Label71->Hide();
      ComboBox15->Hide();
      shortSizes(page);
    }
  }
  // An active page whose tab is hidden gives way to the first offered one.
  if (!PageControl1->ActivePage() || !PageControl1->ActivePage()->TabVisible)
    for (const auto& entry : order)
      if (entry.first->TabVisible) {
        PageControl1->SetActivePage(entry.first);
        break;
      }

  std::vector<std::string> compressions{"UNCOMPRESSED", "CCITT1D", "G3FAX1D", "G3FAX2D", "G4FAX"};
  // The entry is present only with a compressor installed. CompressionPosition and
  // CompressionValue ask the same question through their WithLZW argument, and the answers must
  // agree or positions past 4 would mean another method.
  if (HasLZWCompressor()) compressions.push_back("LZW");
  compressions.insert(compressions.end(), {"JPEG", "PACKBITS", "ZIP"});
  ComboBox2->Items = compressions;
  ComboBox16->Items = compressions;

  for (TVoradIrView* v : {VoradIr1, VoradIr2}) {
    v->ChessboardSize = 12;
    v->ChessboardBrushStyle = TBrushStyle::bsSolid;
  }
  PageControl1->Show();
  // The working copy has to be loaded before ShowParams, which reads the values from Work.
  LoadParams();
  ShowParams();
  VoradIr1->Fit();
  // Lets the form handle its pending messages before the first encoding, which may take a while.
  if (Application) Application->ProcessMessages();
  // Enters the page as a tab change would. Its preview request has no effect yet because Activated
  // is still false.
  PageControl1Change(this);
  Activated = true;
  // The first preview is computed whether or not the lock box is checked.
  UpdatePreview();
}

// --- working copy ---------------------------------------------------------------------------

void TfIOPreviews::LoadParams() {
  // Without parameters the working copy keeps the values it has.
  if (!Params) return;
  const TIOParamsVals& p = *Params;
  TIOPreviewsWork& w = Work;
  w.JPEGQuality = p.JPEGQuality;
  w.JPEGColorSpace = p.JPEGColorSpace;
  // A method outside 0 to 2 is ignored and the previous one stays, so the list has an entry to
  // show.
  if (p.JPEGDCTMethod <= 2) w.JPEGDCTMethod = p.JPEGDCTMethod;
  w.JPEGOptimalHuffman = p.JPEGOptimalHuffman;
  w.JPEGSmooth = p.JPEGSmooth;
  w.JPEGProgressive = p.JPEGProgressive;

  w.J2000Rate = p.J2000Rate;
  w.J2000ColorSpace = p.J2000ColorSpace;

  w.TIFFCompression = p.TIFFCompression;
  w.TIFFImageIndex = p.TIFFImageIndex;
  w.TIFFPhotometric = p.TIFFPhotometric;
  w.TIFFXPos = p.TIFFXPos;
  w.TIFFYPos = p.TIFFYPos;
  w.TIFFDocumentName = p.TIFFDocumentName;
  w.TIFFImageDescription = p.TIFFImageDescription;
  w.TIFFPageName = p.TIFFPageName;
  w.TIFFPageNumber = p.TIFFPageNumber;
  w.TIFFPageCount = p.TIFFPageCount;
  w.TIFFLZWDecompress = p.TIFFLZWDecompress;
  w.TIFFLZWCompress = p.TIFFLZWCompress;

  const int32_t bits = p.BitsPerSample, samples = p.SamplesPerPixel;
  w.SamplesPerPixel = samples;
  w.BitsPerSample = bits;
  // GIF has a depth of its own in the working copy, so changing it on the GIF page does not alter
  // the depth the TIFF page works with.
  w.GIFBitsPerPixel = bits;

  w.GIFImageIndex = p.GIFImageIndex;
  w.GIFXPos = p.GIFXPos;
  w.GIFYPos = p.GIFYPos;
  w.GIFDelayTime = p.GIFDelayTime;
  w.GIFTransparent = p.GIFTransparent;
  w.GIFTranspColor = p.GIFTranspColor;
  w.GIFInterlaced = p.GIFInterlaced;
  w.GIFBackground = p.GIFBackground;

  // BMP and PCX colours: the palette layouts, and true colour (5 or 8 bits for BMP).
  auto paletted = [&](int32_t& Index) {
    // The result tells whether the layout has a single sample, not whether an index was found.
    // With one sample of 16 bits it returns true and leaves the index alone, and the true colour
    // test after the call is skipped.
    if (samples != 1) return false;
    if (bits == 1) Index = 0;
    else if (bits == 4) Index = 1;
    else if (bits == 8) Index = 2;
    return true;
  };
  w.BMPCompression = p.BMPCompression != 0;
  // With three samples of 8 bits paletted returns false and the index becomes 3; with one sample
  // of 4 bits it has already set 1 and returns true.
  if (!paletted(w.BMPColors) && samples == 3 && (bits == 5 || bits == 8)) w.BMPColors = 3;
  w.PCXCompression = p.PCXCompression != 0;
  if (!paletted(w.PCXColors) && samples == 3) w.PCXColors = 3;

  w.PNGColors = TrueColorsIndex(bits, samples);
  w.TGAColors = w.PNGColors;
  w.PNGInterlaced = p.PNGInterlaced;
  w.PNGBackground = p.PNGBackground;
  w.PNGFilter = p.PNGFilter;
  w.PNGCompression = p.PNGCompression;
  w.TGABackground = p.TGABackground;
  w.TGACompressed = p.TGACompressed;
  w.TGAImageName = p.TGAImageName;
  w.TGADescriptor = p.TGADescriptor;
}

void TfIOPreviews::ShowParams() {
  // The controls' change handlers stay quiet while the values are shown, and listen again
  // however the showing ends.
  Ready = false;
  const platform::TScopeExit listen([this] { Ready = true; });
  TTabSheet* page = PageControl1->ActivePage();
  const TIOPreviewsWork& w = Work;
  if (page) {
    TIEBitmap* source = VoradIr1->GetIEBitmap();
    // The uncompressed size in memory. One factor is widened before multiplying, since rows of
    // 60000 bytes times 40000 lines make 2.4 billion, too much for 32 bits.
    ShowBytes(SizesOf(page).OrigValue, int64_t(source->RowLen()) * source->Height());
  }
  const bool lzw = HasLZWCompressor();
  auto swatch = [](TPanel* Panel, const TRGB& C) { Panel->SetColor(IERGBToTColor(C)); };
  if (page == TabSheetJPEG1) {
    SetNumber(Edit22, w.JPEGQuality);
    TrackBar13->SetPosition(w.JPEGQuality);
    ShowIndex(ComboBox13, w.JPEGColorSpace);
    ShowIndex(ComboBox1, w.JPEGDCTMethod);
    CheckBox2->SetChecked(w.JPEGOptimalHuffman);
    CheckBox3->SetChecked(w.JPEGProgressive);
    SetNumber(Edit23, w.JPEGSmooth);
  } else if (page == TabSheetJPEG2) {
    SetNumber(Edit16, w.JPEGQuality);
    TrackBar2->SetPosition(w.JPEGQuality);
  } else if (page == TabSheetJ20001) {
    // The rate is shown and edited in whole thousandths: 0.035 appears as 35 in both the field and
    // the track bar.
    SetNumber(Edit15, Round(w.J2000Rate * 1000));
    TrackBar1->SetPosition(Round(w.J2000Rate * 1000));
    ShowIndex(ComboBox15, w.J2000ColorSpace);
  } else if (page == TabSheetTIFF1) {
    const int32_t b = w.BitsPerSample, s = w.SamplesPerPixel;
    int32_t colors = -1;
    // A first guess from the layout alone: one sample of 4 bits gives 1, one of 8 bits gives 2,
    // and a layout the list does not know gives -1, no selection.
    if (s == 1) colors = b == 1 ? 0 : b >= 2 && b <= 4 ? 1 : b >= 5 && b <= 8 ? 2 : b == 16 ? 3 : -1;
    else if (s == 3 && b == 8) colors = 4;
    // Needs no range check: the position is at most 8 with LZW, where the list has nine entries,
    // and at most 7 without, where it has eight.
    ComboBox2->SetItemIndex(CompressionPosition(w.TIFFCompression, lzw));
    SetNumber(Edit1, w.TIFFImageIndex);
    ShowIndex(ComboBox3, w.TIFFPhotometric);
    // The photometric then overrides the guess: 5 to 7 show the last entry, 0 and 1 show entry 0
    // or 2 depending on the depth, and for the others entry 0 gives way to 4. One sample of 4 bits
    // with photometric 3 passes all three tests and stays at 1.
    if (w.TIFFPhotometric >= 5 && w.TIFFPhotometric <= 7) colors = 4;
    else if (w.TIFFPhotometric <= 1) colors = b == 1 ? 0 : 2;
    else if (colors == 0) colors = 4;
    ShowIndex(ComboBox4, colors);
    Edit4->SetText(w.TIFFDocumentName);
    Edit5->SetText(w.TIFFImageDescription);
    Edit6->SetText(w.TIFFPageName);
    SetNumber(Edit7, w.TIFFPageNumber);
    SetNumber(Edit8, w.TIFFPageCount);
    SetNumber(Edit2, w.TIFFXPos);
    SetNumber(Edit3, w.TIFFYPos);
  } else if (page == TabSheetTIFF2) {
    ComboBox16->SetItemIndex(CompressionPosition(w.TIFFCompression, lzw));
    // The simplified page has no photometric list, so the layout is made to follow the
    // compression: the fax methods 1 to 4 need one bit, and JPEG (7) gets three samples of 8 bits.
    if (w.TIFFCompression >= 1 && w.TIFFCompression <= 4) {
      Work.BitsPerSample = 1;
      Work.SamplesPerPixel = 1;
    } else if (w.TIFFCompression == 7) {
      Work.BitsPerSample = 8;
      Work.SamplesPerPixel = 3;
    }
    // Read after the adjustment above; w refers to Work itself, so it already sees the new layout.
    const int32_t b = w.BitsPerSample, s = w.SamplesPerPixel;
    int32_t colors = -1;
    if (s == 1) colors = b == 1 ? 0 : b >= 2 && b <= 4 ? 1 : b >= 5 && b <= 8 ? 2 : -1;
    else if (s == 3 && b == 8) colors = 3;
    ShowIndex(ComboBox17, colors);
  } else if (page == TabSheetGIF1) {
    // The list starts at 1 bit, so the index is one less than the depth: 8 bits selects entry 7.
    // ComboBox5Click adds the one again.
    ShowIndex(ComboBox5, w.GIFBitsPerPixel - 1);
    SetNumber(Edit9, w.GIFImageIndex);
    CheckBox4->SetChecked(w.GIFTransparent);
    // The transparent colour can be picked only while transparency is on; ComboBox5Click keeps
    // this in step with the check box.
    Label34->SetEnabled(w.GIFTransparent);
    Panel3->SetEnabled(w.GIFTransparent);
    swatch(Panel3, w.GIFTranspColor);
    CheckBox5->SetChecked(w.GIFInterlaced);
    SetNumber(Edit10, w.GIFXPos);
    SetNumber(Edit11, w.GIFYPos);
    SetNumber(Edit12, w.GIFDelayTime);
    swatch(Panel4, w.GIFBackground);
  } else if (page == TabSheetGIF2) {
    ShowIndex(ComboBox18, w.GIFBitsPerPixel - 1);
  } else if (page == TabSheetBMP1) {
    ComboBox6->SetItemIndex(w.BMPCompression ? 1 : 0);
    ShowIndex(ComboBox7, w.BMPColors);
  } else if (page == TabSheetPCX1) {
    ComboBox8->SetItemIndex(w.PCXCompression ? 1 : 0);
    ShowIndex(ComboBox9, w.PCXColors);
  } else if (page == TabSheetPNG1) {
    ShowIndex(ComboBox10, w.PNGColors);
    CheckBox6->SetChecked(w.PNGInterlaced);
    swatch(Panel1, w.PNGBackground);
    ShowIndex(ComboBox11, w.PNGFilter);
    ShowIndex(ComboBox12, w.PNGCompression);
  } else if (page == TabSheetTGA1) {
    ShowIndex(ComboBox14, w.TGAColors);
    swatch(Panel5, w.TGABackground);
    CheckBox1->SetChecked(w.TGACompressed);
    Edit13->SetText(w.TGAImageName);
    Edit14->SetText(w.TGADescriptor);
  }
}

// --- change handlers ---------------------------------------------------------------------------

void TfIOPreviews::Refresh() {
  // With the box unchecked changes are only recorded in Work, and the preview waits for Button3.
  if (!chkLockPreview->Checked()) return;
  UpdatePreview();
  VoradIr2->Invalidate();
}

void TfIOPreviews::TrackBar13Change(TObject*) {
  if (!Ready) return;
  TIOPreviewsWork& w = Work;
  const int32_t smooth = IntOr(Edit23->Text(), 0);
  // Leaves when no control differs from Work. This also ends the chain of events when storing a
  // value writes to the edit field, whose own handler comes back here.
  if (TrackBar13->Position() == w.JPEGQuality && ComboBox13->ItemIndex() == w.JPEGColorSpace &&
      ComboBox1->ItemIndex() == w.JPEGDCTMethod && CheckBox2->Checked() == w.JPEGOptimalHuffman &&
      CheckBox3->Checked() == w.JPEGProgressive && smooth == w.JPEGSmooth)
    return;
  w.JPEGQuality = TrackBar13->Position();
  w.JPEGColorSpace = uint8_t(ComboBox13->ItemIndex());
  w.JPEGDCTMethod = ComboBox1->ItemIndex();
  w.JPEGOptimalHuffman = CheckBox2->Checked();
  w.JPEGProgressive = CheckBox3->Checked();
  w.JPEGSmooth = smooth;
  // Brings the field in line with the track bar. Edit22Change, if this triggers it, finds the
  // quality already stored and returns.
  SetNumber(Edit22, w.JPEGQuality);
  Refresh();
  Button4->SetEnabled(true);
}

void TfIOPreviews::Edit22Change(TObject* Sender) {
  if (!Ready) return;
  // Text that is not a number counts as 50, so an emptied field sets the quality to 50 and
  // TrackBar13Change writes that number back into it.
  const int32_t quality = IntOr(Edit22->Text(), 50);
  // The smoothing field is compared too, so a change in it alone still goes on to
  // TrackBar13Change, which stores both.
  if (quality == Work.JPEGQuality && IntOr(Edit23->Text(), 0) == Work.JPEGSmooth) return;
  // The track bar is the value's source: TrackBar13Change stores its position and not the typed
  // text. If moving it has already run that handler, the call below finds nothing changed.
  TrackBar13->SetPosition(quality);
  TrackBar13Change(Sender);
}

void TfIOPreviews::Edit16Change(TObject* Sender) {
  if (!Ready) return;
  const int32_t quality = IntOr(Edit16->Text(), 50);
  if (quality == Work.JPEGQuality) return;
  // Works as on the full JPEG page: the number goes through the track bar, and TrackBar2Change
  // stores the position and ignores a repeated call.
  TrackBar2->SetPosition(quality);
  TrackBar2Change(Sender);
}

void TfIOPreviews::TrackBar2Change(TObject*) {
  if (!Ready || TrackBar2->Position() == Work.JPEGQuality) return;
  Work.JPEGQuality = TrackBar2->Position();
  SetNumber(Edit16, Work.JPEGQuality);
  Refresh();
  Button4->SetEnabled(true);
}

void TfIOPreviews::Edit15Change(TObject* Sender) {
  if (!Ready) return;
  // The field holds thousandths, so 35 becomes 0.035; text that is not a number counts as 1000, a
  // rate of 1.
  const double rate = IntOr(Edit15->Text(), 1000) / 1000.0;
  if (rate == Work.J2000Rate) return;
  TrackBar1->SetPosition(int32_t(rate * 1000));
  TrackBar1Change(Sender);
}

void TfIOPreviews::TrackBar1Change(TObject*) {
  if (!Ready) return;
  // Compared in whole thousandths, the precision of the controls: a stored 0.0704 counts as equal
  // to position 70 and is not overwritten by merely showing it.
  if (TrackBar1->Position() == Round(Work.J2000Rate * 1000) && ComboBox15->ItemIndex() == Work.J2000ColorSpace) return;
  Work.J2000Rate = TrackBar1->Position() / 1000.0;
  Work.J2000ColorSpace = ComboBox15->ItemIndex();
  SetNumber(Edit15, Round(Work.J2000Rate * 1000));
  Refresh();
  Button4->SetEnabled(true);
}

// Serves the whole full TIFF page. It first adjusts the list that was not touched, then works out
// the layout, and refreshes the preview only for values that affect it.
void TfIOPreviews::ComboBox2Click(TObject* Sender) {
  if (!Ready) return;
  TIOPreviewsWork& w = Work;
  // The photometric and the colours keep each other plausible.
  const int32_t ph = ComboBox3->ItemIndex();
  // The Sender decides which list gives way: the one the user has just changed is left alone and
  // the other is adjusted.
  if (Sender == ComboBox3) {
    // Photometrics 0 and 1 accept the one-bit entry 0; any other colours choice is moved to entry
    // 2.
    if ((ph == 0 || ph == 1) && ComboBox4->ItemIndex() != 0) ComboBox4->SetItemIndex(2);
    else if (ph == 2 || ph >= 5) ComboBox4->SetItemIndex(4);
    else if (ph == 3) ComboBox4->SetItemIndex(2);
  } else if (Sender == ComboBox4) {
    const int32_t colors = ComboBox4->ItemIndex();
    // One-bit colours do not go with a photometric above 1, so it is set to 1; a photometric of 0
    // or 1 is kept as chosen.
    if (colors == 0 && ph > 1) ComboBox3->SetItemIndex(1);
    else if (colors == 1) ComboBox3->SetItemIndex(3);
    else if (colors == 2 && (ph == 2 || ph >= 4)) ComboBox3->SetItemIndex(3);
  }
  const uint8_t compression = CompressionValue(ComboBox2->ItemIndex(), HasLZWCompressor());
  // Read again from the list, because the adjustment above may have moved it; ph still holds the
  // earlier choice.
  const uint8_t photometric = uint8_t(ComboBox3->ItemIndex());
  int32_t bits = w.BitsPerSample, samples = w.SamplesPerPixel;
  // Photometric 5 has a fixed layout of four samples of 8 bits, which the colours list does not
  // decide.
  if (photometric == 5) {
    bits = 8;
    samples = 4;
  } else {
    IOPreviewsLayoutOf(KTIFFLayouts, ComboBox4->ItemIndex(), bits, samples);
  }
  // Compares exactly the four values that change the encoded result; the position, page and text
  // fields below are stored without a new encoding.
  if (compression != w.TIFFCompression || photometric != w.TIFFPhotometric || bits != w.BitsPerSample ||
      samples != w.SamplesPerPixel) {
    w.TIFFCompression = compression;
    w.TIFFPhotometric = photometric;
    w.BitsPerSample = bits;
    w.SamplesPerPixel = samples;
    Refresh();
  }
  // Numbers that cannot be read are stored as 0.
  w.TIFFImageIndex = IntOr(Edit1->Text(), 0);
  w.TIFFXPos = IntOr(Edit2->Text(), 0);
  w.TIFFYPos = IntOr(Edit3->Text(), 0);
  w.TIFFPageNumber = IntOr(Edit7->Text(), 0);
  w.TIFFPageCount = IntOr(Edit8->Text(), 0);
  w.TIFFDocumentName = Edit4->Text();
  w.TIFFImageDescription = Edit5->Text();
  w.TIFFPageName = Edit6->Text();
  Button4->SetEnabled(true);
}

void TfIOPreviews::ComboBox16Change(TObject* Sender) {
  if (!Ready) return;
  TIOPreviewsWork& w = Work;
  const bool lzw = HasLZWCompressor();
  uint8_t compression = w.TIFFCompression, photometric = w.TIFFPhotometric;
  int32_t bits = w.BitsPerSample, samples = w.SamplesPerPixel;
  if (Sender == ComboBox16) {
    compression = CompressionValue(ComboBox16->ItemIndex(), lzw);
    // The fax methods work on one-bit images, so the colours list, the layout and the photometric
    // are all moved there together.
    if (compression >= 1 && compression <= 4) {
      ComboBox17->SetItemIndex(0);
      bits = samples = 1;
      photometric = 1;
    } else if (compression == 7) {
      ComboBox17->SetItemIndex(3);
      bits = 8;
      samples = 3;
      photometric = 6;
    }
  } else if (Sender == ComboBox17) {
    IOPreviewsLayoutOf(KTIFFShortLayouts, ComboBox17->ItemIndex(), bits, samples);
    // The opposite direction of the rule above: choosing more than one bit while a fax method is
    // selected falls back to uncompressed, since the colours were the user's latest choice.
    if ((bits > 1 && compression <= 4) || (compression == 7 && bits != 8 && samples != 3)) {
      ComboBox16->SetItemIndex(0);
      compression = 0;
    }
    if (bits == 16 && samples == 1) photometric = 1;
  }
  // The lists may have been adjusted above, so the comparison uses the final values, and one
  // choice leads to at most one refresh.
  if (compression != w.TIFFCompression || photometric != w.TIFFPhotometric || bits != w.BitsPerSample ||
      samples != w.SamplesPerPixel) {
    w.TIFFCompression = compression;
    w.TIFFPhotometric = photometric;
    w.BitsPerSample = bits;
    w.SamplesPerPixel = samples;
    Refresh();
  }
  Button4->SetEnabled(true);
}

void TfIOPreviews::ComboBox5Click(TObject*) {
  if (!Ready) return;
  TIOPreviewsWork& w = Work;
  const int32_t bits = ComboBox5->ItemIndex() + 1;
  // Depth and interlacing are the GIF settings UpdatePreview hands to the encoder, so a change in
  // the others costs no new preview.
  if (bits != w.GIFBitsPerPixel || CheckBox5->Checked() != w.GIFInterlaced) {
    w.GIFBitsPerPixel = bits;
    w.GIFInterlaced = CheckBox5->Checked();
    Refresh();
  }
  // Stored on each call without comparing, as Button1Click takes them from Work when the dialog's
  // values are applied.
  w.GIFImageIndex = IntOr(Edit9->Text(), 0);
  w.GIFXPos = IntOr(Edit10->Text(), 0);
  w.GIFYPos = IntOr(Edit11->Text(), 0);
  w.GIFDelayTime = IntOr(Edit12->Text(), 0);
  w.GIFTransparent = CheckBox4->Checked();
  Label34->SetEnabled(w.GIFTransparent);
  Panel3->SetEnabled(w.GIFTransparent);
  w.GIFInterlaced = CheckBox5->Checked();
  Button4->SetEnabled(true);
}

void TfIOPreviews::ComboBox18Change(TObject*) {
  if (!Ready) return;
  // Entry 0 stands for 1 bit, as in the list of the full GIF page.
  const int32_t bits = ComboBox18->ItemIndex() + 1;
  if (bits != Work.GIFBitsPerPixel) {
    Work.GIFBitsPerPixel = bits;
    Refresh();
  }
  Button4->SetEnabled(true);
}

namespace {

// BMP and PCX: a colours list and an uncompressed / RLE list.
bool TakeColorsAndRLE(TComboBox* Compression, TComboBox* Colors, int32_t& WorkColors, bool& WorkRLE) {
  // WorkRLE converts to 0 or 1, the two entries of the compression list. False tells the caller
  // that nothing changed and no refresh is needed.
  if (Colors->ItemIndex() == WorkColors && Compression->ItemIndex() == int32_t(WorkRLE)) return false;
  // Both values are written through references into Work, so they are in place before the caller
  // refreshes.
  WorkColors = Colors->ItemIndex();
  WorkRLE = Compression->ItemIndex() != 0;
  return true;
}

}  // namespace

void TfIOPreviews::ComboBox6Change(TObject*) {
  if (!Ready) return;
  // The BMP page passes its own pair of lists and fields; ComboBox8Change does the same for PCX.
  if (TakeColorsAndRLE(ComboBox6, ComboBox7, Work.BMPColors, Work.BMPCompression)) Refresh();
  Button4->SetEnabled(true);
}

void TfIOPreviews::ComboBox8Change(TObject*) {
  if (!Ready) return;
  if (TakeColorsAndRLE(ComboBox8, ComboBox9, Work.PCXColors, Work.PCXCompression)) Refresh();
  Button4->SetEnabled(true);
}

void TfIOPreviews::ComboBox10Change(TObject*) {
  if (!Ready) return;
  TIOPreviewsWork& w = Work;
  // All four settings go to the PNG encoder, so a change in one of them calls for a new preview.
  if (ComboBox10->ItemIndex() != w.PNGColors || CheckBox6->Checked() != w.PNGInterlaced ||
      ComboBox11->ItemIndex() != w.PNGFilter || ComboBox12->ItemIndex() != w.PNGCompression) {
    w.PNGColors = ComboBox10->ItemIndex();
    w.PNGInterlaced = CheckBox6->Checked();
    w.PNGFilter = ComboBox11->ItemIndex();
    w.PNGCompression = ComboBox12->ItemIndex();
    Refresh();
  }
  Button4->SetEnabled(true);
}

void TfIOPreviews::ComboBox14Click(TObject*) {
  if (!Ready) return;
  TIOPreviewsWork& w = Work;
  // The image name and descriptor below are left out of the test: UpdatePreview does not pass them
  // to the encoder.
  if (ComboBox14->ItemIndex() != w.TGAColors || CheckBox1->Checked() != w.TGACompressed) {
    w.TGAColors = ComboBox14->ItemIndex();
    w.TGACompressed = CheckBox1->Checked();
    Refresh();
  }
  w.TGAImageName = Edit13->Text();
  w.TGADescriptor = Edit14->Text();
  Button4->SetEnabled(true);
}

// --- pages and buttons -----------------------------------------------------------------------

void TfIOPreviews::PageControl1Changing(TObject*, bool&) { Ready = false; }

void TfIOPreviews::PageControl1Change(TObject*) {
  // PageControl1Changing silenced the handlers while the old page was being left; they listen
  // again from here, apart from the time ShowParams fills the controls.
  Ready = true;
  // Reloads from the caller's parameters, so values entered on the previous page and not applied
  // are dropped. That is also why the apply button is switched off at the end.
  LoadParams();
  ShowParams();
  // With the box unchecked the result view keeps its picture until Button3 is pressed.
  if (chkLockPreview->Checked()) UpdatePreview();
  Button4->SetEnabled(false);
}

void TfIOPreviews::SpeedButton1Click(TObject*) {
  if (chkLockPreview->Checked()) UpdatePreview();
  // The manual update is offered only while automatic updating is off.
  Button3->SetEnabled(!chkLockPreview->Checked());
}

void TfIOPreviews::Button3Click(TObject*) { UpdatePreview(); }

void TfIOPreviews::Button4Click(TObject* Sender) {
  // Applying uses the same write-back as Button1; the button then stays disabled until a handler
  // records another change.
  Button1Click(Sender);
  Button4->SetEnabled(false);
}

void TfIOPreviews::Button1Click(TObject*) {
  // Without parameters there is nowhere to write, and the working copy is simply left as it is.
  if (!Params) return;
  TIOParamsVals& p = *Params;
  const TIOPreviewsWork& w = Work;
  // Writes back the visible page alone and sets the file type to match it, so the page left open
  // decides the format.
  switch (ActiveFormat()) {
    case iofJPEG:
      IOPreviewsStoreJPEG(w, p);
      p.FileType = 3;
      break;
    case iofTIFF:
      p.TIFFCompression = w.TIFFCompression;
      // The image index goes through the parameters' setter here and for GIF, not into the
      // format's own field.
      p.SetImageIndex(w.TIFFImageIndex);
      p.TIFFPhotometric = w.TIFFPhotometric;
      p.TIFFXPos = w.TIFFXPos;
      p.TIFFYPos = w.TIFFYPos;
      p.TIFFDocumentName = w.TIFFDocumentName;
      p.TIFFImageDescription = w.TIFFImageDescription;
      p.TIFFPageName = w.TIFFPageName;
      p.TIFFPageNumber = w.TIFFPageNumber;
      p.TIFFPageCount = w.TIFFPageCount;
      p.SamplesPerPixel = w.SamplesPerPixel;
      p.BitsPerSample = w.BitsPerSample;
      p.FileType = 1;
      break;
    case iofGIF:
      p.SetImageIndex(w.GIFImageIndex);
      p.GIFXPos = w.GIFXPos;
      p.GIFYPos = w.GIFYPos;
      p.GIFDelayTime = w.GIFDelayTime;
      p.GIFTransparent = w.GIFTransparent;
      p.GIFTranspColor = w.GIFTranspColor;
      p.GIFInterlaced = w.GIFInterlaced;
      p.GIFBackground = w.GIFBackground;
      p.BitsPerSample = w.GIFBitsPerPixel;
      p.FileType = 2;
      break;
    case iofBMP:
      p.BMPCompression = w.BMPCompression ? 1 : 0;
      // The colours index is turned back into bits and samples through the same table the preview
      // used, so the file gets the layout that was shown.
      IOPreviewsLayoutOf(KBMPLayouts, w.BMPColors, p.BitsPerSample, p.SamplesPerPixel);
      p.FileType = 5;
      break;
    case iofPCX:
      p.PCXCompression = w.PCXCompression ? 1 : 0;
      IOPreviewsLayoutOf(KPCXLayouts, w.PCXColors, p.BitsPerSample, p.SamplesPerPixel);
      p.FileType = 4;
      break;
    case iofPNG:
      IOPreviewsLayoutOf(KPNGLayouts, w.PNGColors, p.BitsPerSample, p.SamplesPerPixel);
      p.PNGBackground = w.PNGBackground;
      p.PNGInterlaced = w.PNGInterlaced;
      p.PNGFilter = uint8_t(w.PNGFilter);
      p.PNGCompression = w.PNGCompression;
      p.FileType = 8;
      break;
    case iofTGA:
      IOPreviewsLayoutOf(KPNGLayouts, w.TGAColors, p.BitsPerSample, p.SamplesPerPixel);
      p.TGABackground = w.TGABackground;
      p.TGACompressed = w.TGACompressed;
      p.TGAImageName = w.TGAImageName;
      p.TGADescriptor = w.TGADescriptor;
      p.FileType = 11;
      break;
    case iofJ2000:
      p.BitsPerSample = 8;
      // Colour space 0 is written with a single sample, the others with three.
      p.SamplesPerPixel = w.J2000ColorSpace == 0 ? 1 : 3;
      p.J2000ColorSpace = uint8_t(w.J2000ColorSpace);
      p.J2000Rate = w.J2000Rate;
      p.FileType = 14;
      break;
    case iofNone:
      break;
  }
}

// Shared by the preview and the write-back, so both take the same set of JPEG values from the
// working copy.
void IOPreviewsStoreJPEG(const TIOPreviewsWork& Work, TIOParamsVals& Params) {
  Params.JPEGQuality = Work.JPEGQuality;
  Params.JPEGColorSpace = Work.JPEGColorSpace;
  // A list without a selection gives -1; the parameters then keep the method they had.
  if (Work.JPEGDCTMethod >= 0 && Work.JPEGDCTMethod <= 2) Params.JPEGDCTMethod = uint8_t(Work.JPEGDCTMethod);
  Params.JPEGOptimalHuffman = Work.JPEGOptimalHuffman;
  Params.JPEGSmooth = Work.JPEGSmooth;
  Params.JPEGProgressive = Work.JPEGProgressive;
}

// --- colour swatches ----------------------------------------------------------------------------

void TfIOPreviews::PickSwatchColor(TPanel* Swatch, bool RefreshWithoutMap, TRGB& Target) {
  // The map offered is the result view's, that is the palette the last reduction made, not the one
  // of the source.
  TIOParamsVals& rp = VoradIr2->GetIO()->Params();
  // The GIF swatches ask for a preview when there is no map yet, even with the lock box unchecked,
  // so that their colour can be picked from the reduced palette. The PNG and TGA swatches take a
  // map only if one is there.
  if (RefreshWithoutMap && !rp.ColorMap) UpdatePreview();
  // The palette only over a map that holds the colours it offers; else any colour.
  if (rp.ColorMap && rp.ColorMapCount > 0) {
    // The smaller number is used, so the dialog is not told of more colours than the map has
    // entries.
    const int32_t count = std::min(IEColorCount(rp.BitsPerSample, rp.SamplesPerPixel), rp.ColorMapCount);
    auto* dialog = new TVoradIrPaletteDialog(this);
    dialog->SetPalette({rp.ColorMap.get(), size_t(rp.ColorMapCount)}, count);
    dialog->CancelButton->SetCaption(PaletteCancelCaption);
    if (dialog->Execute()) Swatch->SetColor(dialog->SelectedColor);
    // Freed here after use, although the form was given as its owner, so that repeated clicks do
    // not pile up dialogs.
    dialog->Free();
  } else {
    // Starts from the swatch's present colour, with system colours resolved to real ones.
    ColorDialog1->Color = SwatchColor(Swatch);
    if (ColorDialog1->Execute()) Swatch->SetColor(ColorDialog1->Color);
  }
  // Runs after a cancelled dialog as well; the swatch then still has its old colour, and that is
  // what is stored.
  Target = IETColorToRGB(SwatchColor(Swatch));
  Button4->SetEnabled(true);
}

// The two GIF swatches pass true and so may start a preview to get a palette; the PNG and TGA ones
// pass false. Each hands over the field of Work that receives the colour.
void TfIOPreviews::Panel3Click(TObject*) { PickSwatchColor(Panel3, true, Work.GIFTranspColor); }
void TfIOPreviews::Panel4Click(TObject*) { PickSwatchColor(Panel4, true, Work.GIFBackground); }
void TfIOPreviews::Panel1Click(TObject*) { PickSwatchColor(Panel1, false, Work.PNGBackground); }
void TfIOPreviews::Panel5Click(TObject*) { PickSwatchColor(Panel5, false, Work.TGABackground); }

}  // namespace imaging
