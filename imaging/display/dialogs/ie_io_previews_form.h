// The parameters preview dialog: the user chooses the save parameters of one image for
// JPEG, TIFF, GIF, BMP, PCX, PNG, TGA or JPEG 2000, sees the source beside the image as the
// format would store it with both sizes in bytes, and OK or Apply writes the visible page's
// fields back to the I/O component's parameters. The form is built in code
// (ie_io_previews_form.cpp, ie_io_previews_pages.cpp); the result preview is computed in
// ie_io_previews_compute.cpp, the handlers and the write-back live in ie_io_previews_edit.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "imaging/core/ie_types.h"
#include "imaging/formats/ie_formats_services.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/page_control.h"
#include "platform/gui/panels.h"
#include "platform/gui/picture_controls.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"

namespace imaging {

class TIOParamsVals;
class TVoradIrView;

// The values the pages edit, loaded from the parameters and written back to them.
struct TIOPreviewsWork {
  int32_t JPEGQuality = 0;
  uint8_t JPEGColorSpace = 0;
  int32_t JPEGDCTMethod = 0;
  bool JPEGOptimalHuffman = false;
  int32_t JPEGSmooth = 0;
  bool JPEGProgressive = false;

  double J2000Rate = 0;
  int32_t J2000ColorSpace = 0;

  uint8_t TIFFCompression = 0;
  int32_t TIFFImageIndex = 0;
  uint8_t TIFFPhotometric = 0;
  int32_t TIFFXPos = 0, TIFFYPos = 0;
  std::string TIFFDocumentName, TIFFImageDescription, TIFFPageName;
  int32_t TIFFPageNumber = 0, TIFFPageCount = 0;
  TTIFFLZWDecompressFunc TIFFLZWDecompress = nullptr;
  TTIFFLZWCompressProc TIFFLZWCompress = nullptr;

  int32_t BitsPerSample = 0;
  int32_t SamplesPerPixel = 0;

  int32_t GIFImageIndex = 0;
  int32_t GIFXPos = 0, GIFYPos = 0;
  int32_t GIFDelayTime = 0;
  bool GIFTransparent = false;
  TRGB GIFTranspColor{};
  bool GIFInterlaced = false;
  TRGB GIFBackground{};
  int32_t GIFBitsPerPixel = 0;

  bool BMPCompression = false;
  int32_t BMPColors = 0;
  bool PCXCompression = false;
  int32_t PCXColors = 0;

  int32_t PNGColors = 0;
  bool PNGInterlaced = false;
  TRGB PNGBackground{};
  int32_t PNGFilter = 0;
  int32_t PNGCompression = 0;

  int32_t TGAColors = 0;
  TRGB TGABackground{};
  bool TGACompressed = false;
  std::string TGAImageName, TGADescriptor;
};

// The JPEG values of the working copy into parameters (the DCT method only when it is 0..2):
// the preview encodes with them and OK writes them back.
void IOPreviewsStoreJPEG(const TIOPreviewsWork& Work, TIOParamsVals& Params);

// The formats of the pages (the short and full pages of a format are one format).
enum TIOPreviewsFormat : uint8_t { iofJPEG, iofTIFF, iofGIF, iofBMP, iofPCX, iofPNG, iofTGA, iofJ2000, iofNone };

// A colours list entry as bits per sample and samples per pixel.
struct TIOPreviewsLayout {
  int32_t Bits;
  int32_t Samples;
};
inline constexpr TIOPreviewsLayout KBMPLayouts[] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}, {8, 3}};
inline constexpr TIOPreviewsLayout KPCXLayouts[] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}};
inline constexpr TIOPreviewsLayout KPNGLayouts[] = {{1, 1}, {8, 1}, {8, 3}};  // PNG and TGA
inline constexpr TIOPreviewsLayout KTIFFLayouts[] = {{1, 1}, {4, 1}, {8, 1}, {16, 1}, {8, 3}};
inline constexpr TIOPreviewsLayout KTIFFShortLayouts[] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}};

// Entry Index of a colours list into Bits and Samples; false (both left) outside the list.
template <size_t N>
bool IOPreviewsLayoutOf(const TIOPreviewsLayout (&Table)[N], int32_t Index, int32_t& Bits, int32_t& Samples) {
  if (Index < 0 || size_t(Index) >= N) return false;
  Bits = Table[Index].Bits;
  Samples = Table[Index].Samples;
  return true;
}

// The two size pairs every page carries: "Original size:" and "Compressed size:" with
// their value labels.
struct TIOPreviewsSizeLabels {
  platform::TLabel* OrigCaption = nullptr;
  platform::TLabel* OrigValue = nullptr;
  platform::TLabel* CompCaption = nullptr;
  platform::TLabel* CompValue = nullptr;
};

class TfIOPreviews : public platform::TForm {
  PLATFORM_CLASS(TfIOPreviews, platform::TForm)
public:
  // Builds the form and its pages, then runs FormCreate.
  explicit TfIOPreviews(platform::TComponent* AOwner);
  ~TfIOPreviews() override;

  // --- components outside the pages -------------------------------------------------
  platform::TImage* Image1 = nullptr;
  platform::TLabel* Label1 = nullptr;
  platform::TLabel* Label2 = nullptr;
  TVoradIrView* VoradIr1 = nullptr;  // the source
  TVoradIrView* VoradIr2 = nullptr;  // the result
  platform::TProgressBar* ProgressBar1 = nullptr;
  platform::TPageControl* PageControl1 = nullptr;
  platform::TButton* Button1 = nullptr;  // OK
  platform::TButton* Button2 = nullptr;  // Cancel
  platform::TButton* Button3 = nullptr;  // Preview
  platform::TButton* Button4 = nullptr;  // Apply
  platform::TCheckBox* chkLockPreview = nullptr;
  platform::TColorDialog* ColorDialog1 = nullptr;

  // --- pages, in tab order ---------------------------------------------------------------
  platform::TTabSheet *TabSheetJPEG1 = nullptr, *TabSheetJPEG2 = nullptr, *TabSheetTIFF1 = nullptr,
                      *TabSheetTIFF2 = nullptr, *TabSheetGIF1 = nullptr, *TabSheetGIF2 = nullptr,
                      *TabSheetBMP1 = nullptr, *TabSheetPCX1 = nullptr, *TabSheetPNG1 = nullptr,
                      *TabSheetTGA1 = nullptr, *TabSheetJ20001 = nullptr;

  // JPEG
  platform::TLabel *Label23 = nullptr, *Label26 = nullptr, *Label27 = nullptr, *Label57 = nullptr;
  platform::TEdit *Edit22 = nullptr, *Edit23 = nullptr;
  platform::TTrackBar* TrackBar13 = nullptr;
  platform::TGroupBox* GroupBox5 = nullptr;
  platform::TComboBox *ComboBox1 = nullptr, *ComboBox13 = nullptr;
  platform::TUpDown* UpDown11 = nullptr;
  platform::TCheckBox *CheckBox2 = nullptr, *CheckBox3 = nullptr;
  platform::TLabel* Label72 = nullptr;
  platform::TEdit* Edit16 = nullptr;
  platform::TTrackBar* TrackBar2 = nullptr;
  // TIFF
  platform::TLabel *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label19 = nullptr, *Label12 = nullptr,
                   *Label13 = nullptr, *Label14 = nullptr, *Label15 = nullptr, *Label16 = nullptr, *Label8 = nullptr,
                   *Label10 = nullptr;
  platform::TComboBox *ComboBox2 = nullptr, *ComboBox3 = nullptr, *ComboBox4 = nullptr;
  platform::TEdit *Edit1 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr,
                  *Edit8 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr;
  platform::TUpDown* UpDown1 = nullptr;
  platform::TGroupBox* GroupBox1 = nullptr;
  platform::TLabel *Label81 = nullptr, *Label82 = nullptr;
  platform::TComboBox *ComboBox16 = nullptr, *ComboBox17 = nullptr;
  // GIF
  platform::TLabel *Label20 = nullptr, *Label21 = nullptr, *Label34 = nullptr, *Label35 = nullptr, *Label31 = nullptr,
                   *Label32 = nullptr, *Label33 = nullptr, *Label36 = nullptr;
  platform::TEdit *Edit9 = nullptr, *Edit10 = nullptr, *Edit11 = nullptr, *Edit12 = nullptr;
  platform::TUpDown* UpDown2 = nullptr;
  platform::TComboBox* ComboBox5 = nullptr;
  platform::TCheckBox *CheckBox4 = nullptr, *CheckBox5 = nullptr;
  platform::TPanel *Panel3 = nullptr, *Panel4 = nullptr;
  platform::TGroupBox* GroupBox2 = nullptr;
  platform::TLabel* Label87 = nullptr;
  platform::TComboBox* ComboBox18 = nullptr;
  // BMP, PCX
  platform::TLabel *Label37 = nullptr, *Label38 = nullptr, *Label43 = nullptr, *Label44 = nullptr;
  platform::TComboBox *ComboBox6 = nullptr, *ComboBox7 = nullptr, *ComboBox8 = nullptr, *ComboBox9 = nullptr;
  // PNG
  platform::TLabel *Label49 = nullptr, *Label54 = nullptr, *Label55 = nullptr, *Label56 = nullptr;
  platform::TComboBox *ComboBox10 = nullptr, *ComboBox11 = nullptr, *ComboBox12 = nullptr;
  platform::TPanel* Panel1 = nullptr;
  platform::TGroupBox* GroupBox3 = nullptr;
  platform::TCheckBox* CheckBox6 = nullptr;
  // TGA
  platform::TLabel *Label62 = nullptr, *Label63 = nullptr, *Label64 = nullptr, *Label65 = nullptr;
  platform::TComboBox* ComboBox14 = nullptr;
  platform::TPanel* Panel5 = nullptr;
  platform::TCheckBox* CheckBox1 = nullptr;
  platform::TEdit *Edit13 = nullptr, *Edit14 = nullptr;
  // JPEG 2000
  platform::TLabel *Label66 = nullptr, *Label71 = nullptr;
  platform::TEdit* Edit15 = nullptr;
  platform::TTrackBar* TrackBar1 = nullptr;
  platform::TComboBox* ComboBox15 = nullptr;

  // The size labels of each page, in tab order (Label3/4 and Label24/25 on TabSheetJPEG1...).
  std::array<TIOPreviewsSizeLabels, 11> Sizes{};
  TIOPreviewsSizeLabels& SizesOf(platform::TTabSheet* Page);

  // --- state ---------------------------------------------------------------------------
  uint16_t PageSet = 0;
  std::string PaletteCancelCaption;
  bool Ready = false;
  bool Simplified = false;
  TIOParamsVals* Params = nullptr;
  TIOPreviewsWork Work;
  bool LockPreviewDefault = false;
  int32_t ProgressOffset = 0;
  int32_t ProgressDivisor = 1;
  uint8_t BWConversion = 1;  // 0 ordered dithering, 1 threshold
  bool Activated = false;
  // The first activation has run (pages offered, working copy loaded).
  bool Prepared = false;

  // --- operations ---------------------------------------------------------------------
  TIOPreviewsFormat ActiveFormat() const;
  void SetLanguage(TMsgLanguage Language);
  // Stores Pages (TPreviewParams bits, ppAUTO adding the page of Params' file type); false
  // when only ppAUTO was asked for and that type has no page.
  bool SelectPages(uint16_t Pages);
  static bool HasLZWCompressor();
  void LoadParams();
  void ShowParams();
  void UpdatePreview();
  // Height of the page control and of the form in the short mode, at the screen's resolution.
  static int32_t SimplifiedPageHeight();
  static int32_t SimplifiedFormHeight();

  // --- handlers ----------------------------------------------------------------------------
  void FormCreate(platform::TObject* Sender);
  void FormDestroy(platform::TObject* Sender);
  void FormActivate(platform::TObject* Sender);
  void FormResize(platform::TObject* Sender);
  void PageControl1Change(platform::TObject* Sender);
  void PageControl1Changing(platform::TObject* Sender, bool& AllowChange);
  void Button1Click(platform::TObject* Sender);
  void Button3Click(platform::TObject* Sender);
  void Button4Click(platform::TObject* Sender);
  void SpeedButton1Click(platform::TObject* Sender);
  void VoradIr1ViewChange(platform::TObject* Sender, int32_t Change);
  void VoradIr1Progress(platform::TObject* Sender, int32_t Per);
  void ComboBox2Click(platform::TObject* Sender);
  void ComboBox5Click(platform::TObject* Sender);
  void ComboBox6Change(platform::TObject* Sender);
  void ComboBox8Change(platform::TObject* Sender);
  void ComboBox10Change(platform::TObject* Sender);
  void ComboBox14Click(platform::TObject* Sender);
  void ComboBox16Change(platform::TObject* Sender);
  void ComboBox18Change(platform::TObject* Sender);
  void Edit15Change(platform::TObject* Sender);
  void Edit16Change(platform::TObject* Sender);
  void Edit22Change(platform::TObject* Sender);
  void TrackBar1Change(platform::TObject* Sender);
  void TrackBar2Change(platform::TObject* Sender);
  void TrackBar13Change(platform::TObject* Sender);
  void Panel1Click(platform::TObject* Sender);
  void Panel3Click(platform::TObject* Sender);
  void Panel4Click(platform::TObject* Sender);
  void Panel5Click(platform::TObject* Sender);

private:
  void BuildForm();
  void BuildJPEGPages();
  void BuildTIFFPages();
  void BuildGIFPages();
  void BuildOtherPages();
  void BuildSizes(int32_t Index, platform::TTabSheet* Page, int32_t Top);
  platform::TTabSheet* AddPage(const char* Caption);
  // Shows Count bytes in Label.
  static void ShowBytes(platform::TLabel* Label, int64_t Count);
  // "Refresh": the result follows when Lock Preview is ticked.
  void Refresh();
  // The colour swatches: a palette over the result's colour map, or the colour dialog.
  void PickSwatchColor(platform::TPanel* Swatch, bool RefreshWithoutMap, TRGB& Target);
  void FollowSourceView();
};

}  // namespace imaging
