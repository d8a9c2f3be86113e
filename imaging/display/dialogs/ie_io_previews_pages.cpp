// The eleven pages of the parameters preview dialog, with their resource captions (the
// vocabulary replaces most of them when the form opens).
#include "imaging/display/dialogs/ie_io_previews_form.h"
#include "imaging/display/dialogs/ie_io_previews_layout.h"

namespace imaging {

using namespace platform;
using namespace iopreviews;

namespace {

// Sizes sit lower on the two crowded pages and high on the short ones.
constexpr int32_t KSizesTop = 141, KSizesTopTIFF = 149, KSizesTopGIF = 150, KSizesTopShort = 61;

}  // namespace

// Builds the full JPEG page and the short one, which offers only the quality. On the full page the
// slider, lists and check boxes share one handler and the two edits share another, so a new
// control there has to be given the one that fits its kind.
void TfIOPreviews::BuildJPEGPages() {
  const TNotifyEvent track(this, &TfIOPreviews::TrackBar13Change);
  const TNotifyEvent edit(this, &TfIOPreviews::Edit22Change);
  TabSheetJPEG1 = AddPage("JPEG");
  TTabSheet* p = TabSheetJPEG1;
  Label23 = MakeLabel(this, p, 8, 12, "&Quality:");
  Edit22 = MakeEdit(this, p, 120, 8, 40, "0", edit);
  TrackBar13 = MakeTrack(this, p, 165, 6, 230, 100, 5, track);
  GroupBox5 = MakeGroup(this, p, 8, 38, 393, 98, " Advanced ");
  Label26 = MakeLabel(this, GroupBox5, 8, 22, "&DCT method:");
  // The order counts: the DCT method is stored by number and accepted only from 0 to 2, which
  // these three entries cover.
  ComboBox1 = MakeList(this, GroupBox5, 120, 18, 90, {"ISLOW", "IFAST", "FLOAT"}, track);
  Label27 = MakeLabel(this, GroupBox5, 8, 46, "&Smoothing factor:");
  Edit23 = MakeEdit(this, GroupBox5, 120, 42, 50, "0", edit);
  // The limit of 100 applies to the arrows; MakeEdit sets none on typed text.
  UpDown11 = MakeUpDown(this, Edit23, 100);
  Label57 = MakeLabel(this, GroupBox5, 8, 70, "P&hotometric:");
  ComboBox13 = MakeList(this, GroupBox5, 120, 66, 90, {"RGB", "GrayScale", "YCbCr", "CMYK", "YCbCrK"}, track);
  CheckBox2 = MakeCheck(this, GroupBox5, 230, 20, 150, "&Optimal Huffman", track);
  CheckBox3 = MakeCheck(this, GroupBox5, 230, 44, 150, "P&rogressive", track);
  // The group box ends at 38 + 98 = 136, so the size labels at 141 clear it.
  BuildSizes(0, p, KSizesTop);

  TabSheetJPEG2 = AddPage("JPEG");
  // From here p means the short page; without this the controls below would land on the full one.
  p = TabSheetJPEG2;
  Label72 = MakeLabel(this, p, 8, 12, "&Quality:");
  Edit16 = MakeEdit(this, p, 120, 8, 40, "0", TNotifyEvent(this, &TfIOPreviews::Edit16Change));
  TrackBar2 = MakeTrack(this, p, 165, 6, 230, 100, 5, TNotifyEvent(this, &TfIOPreviews::TrackBar2Change));
  BuildSizes(1, p, KSizesTopShort);
}

// Builds the full TIFF page, where every field reports to ComboBox2Click, and the short page with
// compression and colours only, which reports to ComboBox16Change.
void TfIOPreviews::BuildTIFFPages() {
  const TNotifyEvent click(this, &TfIOPreviews::ComboBox2Click);
  TabSheetTIFF1 = AddPage("TIFF");
  TTabSheet* p = TabSheetTIFF1;
  Label5 = MakeLabel(this, p, 8, 8, "&Compression:");
  // Created without entries; the compressions have to be added before the user can choose one. The
  // same holds for ComboBox16 on the short page.
  ComboBox2 = MakeList(this, p, 96, 4, 104, {}, click);
  Label6 = MakeLabel(this, p, 8, 32, "&Image index:");
  Edit1 = MakeEdit(this, p, 96, 28, 40, "0", click);
  UpDown1 = MakeUpDown(this, Edit1, 1000);
  Label7 = MakeLabel(this, p, 8, 56, "P&hotometric:");
  // The first seven entries stand at the numbers TIFF gives these photometric values, 0 to 6.
  // CIELAB is 8 in TIFF but has index 7 here, so index and tag value differ for it.
  ComboBox3 = MakeList(this, p, 96, 52, 104,
                       {"WHITEISZERO/Gray", "BLACKISZERO/Gray", "RGB", "RGBPALETTE", "TRANSPMASK", "CMYK", "YCBCR",
                        "CIELAB"},
                       click);
  Label19 = MakeLabel(this, p, 8, 80, "C&olors:");
  // The entries run parallel to KTIFFLayouts: index 3, "65536", is one sample of 16 bits, and
  // index 4, "16M", is three samples of 8 bits. Change both together.
  ComboBox4 = MakeList(this, p, 96, 76, 104, {"B/W", "16", "256", "65536", "16M"}, click);
  Label8 = MakeLabel(this, p, 8, 104, "H&oriz. Position (inch):");
  // Wider than the default for the longer caption: 8 + 150 = 158 still ends before the edit at
  // 160.
  Label8->SetWidth(150);
  Edit2 = MakeEdit(this, p, 160, 100, 40, "", click);
  Label10 = MakeLabel(this, p, 8, 128, "&Vert. Position (inch):");
  Label10->SetWidth(150);
  Edit3 = MakeEdit(this, p, 160, 124, 40, "", click);
  GroupBox1 = MakeGroup(this, p, 208, 2, 193, 144, " Scanned document info ");
  Label12 = MakeLabel(this, GroupBox1, 8, 22, "&Name:");
  Edit4 = MakeEdit(this, GroupBox1, 84, 18, 101, "", click);
  Label13 = MakeLabel(this, GroupBox1, 8, 48, "&Description:");
  Edit5 = MakeEdit(this, GroupBox1, 84, 44, 101, "", click);
  Label14 = MakeLabel(this, GroupBox1, 8, 74, "P&age name:");
  Edit6 = MakeEdit(this, GroupBox1, 84, 70, 101, "", click);
  Label15 = MakeLabel(this, GroupBox1, 8, 100, "Page N&umber:");
  Edit7 = MakeEdit(this, GroupBox1, 84, 96, 36, "", click);
  Label16 = MakeLabel(this, GroupBox1, 126, 100, "o&f");
  // At the default width of 110 the label would run across Edit8 and past the group box; 126 + 20
  // = 146 stops short of the edit at 149.
  Label16->SetWidth(20);
  Edit8 = MakeEdit(this, GroupBox1, 149, 96, 36, "", click);
  // The group box reaches down to 2 + 144 = 146, which is why the size labels start at 149 on this
  // page.
  BuildSizes(2, p, KSizesTopTIFF);

  const TNotifyEvent change(this, &TfIOPreviews::ComboBox16Change);
  TabSheetTIFF2 = AddPage("TIFF");
  p = TabSheetTIFF2;
  Label81 = MakeLabel(this, p, 8, 12, "&Compression:");
  ComboBox16 = MakeList(this, p, 120, 8, 104, {}, change);
  Label82 = MakeLabel(this, p, 8, 36, "C&olors:");
  // This list has no 65536 entry, so "16777216" is index 3 here while "16M" is index 4 on the full
  // page. It follows KTIFFShortLayouts, not KTIFFLayouts.
  ComboBox17 = MakeList(this, p, 120, 32, 104, {"2", "16", "256", "16777216"}, change);
  // In short mode the page control is only 122 high at 96 dpi. The labels start at 61, just below
  // the list that ends at 32 + 21 = 53, and their values end at 61 + 16 + 13 = 90.
  BuildSizes(3, p, KSizesTopShort);
}

void TfIOPreviews::BuildGIFPages() {
  const TNotifyEvent click(this, &TfIOPreviews::ComboBox5Click);
  // Entry i stands for 2 to the power i + 1 colours, so index 3 is 16 colours or 4 bits per pixel,
  // and "B/W" at index 0 is 1 bit. Both GIF pages use this list, which keeps their indexes the
  // same; MakeList takes it by value, so the first call leaves it intact for the second.
  const std::vector<std::string> colors{"B/W", "4", "8", "16", "32", "64", "128", "256"};
  TabSheetGIF1 = AddPage("GIF");
  TTabSheet* p = TabSheetGIF1;
  Label20 = MakeLabel(this, p, 8, 8, "&Image index:");
  Edit9 = MakeEdit(this, p, 120, 4, 40, "0", click);
  UpDown2 = MakeUpDown(this, Edit9, 1000);
  Label21 = MakeLabel(this, p, 8, 32, "&Colors:");
  ComboBox5 = MakeList(this, p, 120, 28, 70, colors, click);
  CheckBox4 = MakeCheck(this, p, 8, 56, 128, "&Transparent:", click);
  Label34 = MakeLabel(this, p, 8, 80, "T&ransparent color:");
  // Each swatch has its own handler, because a click picks a colour for that one field.
  Panel3 = MakeSwatch(this, p, 120, 76, TNotifyEvent(this, &TfIOPreviews::Panel3Click));
  CheckBox5 = MakeCheck(this, p, 8, 104, 128, "I&nterlaced:", click);
  Label35 = MakeLabel(this, p, 8, 128, "&Background:");
  Panel4 = MakeSwatch(this, p, 120, 124, TNotifyEvent(this, &TfIOPreviews::Panel4Click));
  GroupBox2 = MakeGroup(this, p, 208, 2, 193, 100, " Advanced ");
  Label31 = MakeLabel(this, GroupBox2, 8, 22, "&Horiz. Position:");
  Edit10 = MakeEdit(this, GroupBox2, 110, 18, 60, "", click);
  Label32 = MakeLabel(this, GroupBox2, 8, 48, "&Vert. Position:");
  Edit11 = MakeEdit(this, GroupBox2, 110, 44, 60, "", click);
  Label33 = MakeLabel(this, GroupBox2, 8, 74, "&Delay time:");
  Edit12 = MakeEdit(this, GroupBox2, 110, 70, 30, "", click);
  Label36 = MakeLabel(this, GroupBox2, 143, 74, "1/100 s");
  // Kept inside the group box: 143 + 45 = 188 of its 193 width.
  Label36->SetWidth(45);
  BuildSizes(4, p, KSizesTopGIF);

  TabSheetGIF2 = AddPage("GIF");
  p = TabSheetGIF2;
  Label87 = MakeLabel(this, p, 8, 12, "&Colors:");
  ComboBox18 = MakeList(this, p, 120, 8, 70, colors, TNotifyEvent(this, &TfIOPreviews::ComboBox18Change));
  BuildSizes(5, p, KSizesTopShort);
}

// Builds the formats that have a single page each. The handler is declared anew for each format,
// so that a change reaches the code for its own page.
void TfIOPreviews::BuildOtherPages() {
  TabSheetBMP1 = AddPage("BMP");
  TTabSheet* p = TabSheetBMP1;
  const TNotifyEvent bmp(this, &TfIOPreviews::ComboBox6Change);
  Label37 = MakeLabel(this, p, 8, 12, "&Compression:");
  ComboBox6 = MakeList(this, p, 120, 8, 110, {"UNCOMPRESSED", "RLE"}, bmp);
  Label38 = MakeLabel(this, p, 8, 36, "C&olors:");
  // The last two entries both map to three samples of 8 bits in KBMPLayouts, so the layout alone
  // does not tell 16M from the 32-bit choice.
  ComboBox7 = MakeList(this, p, 120, 32, 110, {"B/W", "16", "256", "16M", "16M (32bit)"}, bmp);
  BuildSizes(6, p, KSizesTop);

  TabSheetPCX1 = AddPage("PCX");
  p = TabSheetPCX1;
  const TNotifyEvent pcx(this, &TfIOPreviews::ComboBox8Change);
  Label43 = MakeLabel(this, p, 8, 12, "&Compression:");
  ComboBox8 = MakeList(this, p, 120, 8, 110, {"UNCOMPRESSED", "RLE"}, pcx);
  Label44 = MakeLabel(this, p, 8, 36, "C&olors:");
  // Matches KPCXLayouts, which has no 32-bit entry.
  ComboBox9 = MakeList(this, p, 120, 32, 110, {"B/W", "16", "256", "16M"}, pcx);
  BuildSizes(7, p, KSizesTop);

  TabSheetPNG1 = AddPage("PNG");
  p = TabSheetPNG1;
  const TNotifyEvent png(this, &TfIOPreviews::ComboBox10Change);
  Label49 = MakeLabel(this, p, 8, 12, "C&olors:");
  // PNG and TGA share KPNGLayouts, so this list and ComboBox14 must keep the same three entries in
  // the same order.
  ComboBox10 = MakeList(this, p, 120, 8, 70, {"B/W", "256", "16M"}, png);
  Label54 = MakeLabel(this, p, 8, 40, "&Background:");
  Panel1 = MakeSwatch(this, p, 120, 36, TNotifyEvent(this, &TfIOPreviews::Panel1Click));
  GroupBox3 = MakeGroup(this, p, 208, 2, 193, 100, " Advanced ");
  Label55 = MakeLabel(this, GroupBox3, 8, 22, "&Filter");
  // The index is not PNG's own filter number: Paeth is index 2 here but filter type 4 in the
  // format.
  ComboBox11 = MakeList(this, GroupBox3, 110, 18, 70, {"None", "Sub", "Paeth"}, png);
  Label56 = MakeLabel(this, GroupBox3, 8, 48, "Co&mpression");
  // Ten entries, so the index reads directly as a level from 0 for "None" to 9 for "Max".
  ComboBox12 = MakeList(this, GroupBox3, 110, 44, 70, {"None", "1", "2", "3", "4", "5", "6", "7", "8", "Max"}, png);
  CheckBox6 = MakeCheck(this, GroupBox3, 8, 72, 150, "I&nterlaced:", png);
  BuildSizes(8, p, KSizesTop);

  TabSheetTGA1 = AddPage("TGA");
  p = TabSheetTGA1;
  const TNotifyEvent tga(this, &TfIOPreviews::ComboBox14Click);
  Label62 = MakeLabel(this, p, 8, 12, "C&olors:");
  ComboBox14 = MakeList(this, p, 120, 8, 70, {"B/W", "256", "16M"}, tga);
  CheckBox1 = MakeCheck(this, p, 8, 36, 128, "Compression:", tga);
  Label63 = MakeLabel(this, p, 8, 68, "&Background:");
  Panel5 = MakeSwatch(this, p, 120, 64, TNotifyEvent(this, &TfIOPreviews::Panel5Click));
  Label64 = MakeLabel(this, p, 8, 96, "&Name:");
  Edit13 = MakeEdit(this, p, 120, 92, 180, "", tga);
  Label65 = MakeLabel(this, p, 8, 120, "&Description:");
  Edit14 = MakeEdit(this, p, 120, 116, 180, "", tga);
  BuildSizes(9, p, KSizesTop);

  TabSheetJ20001 = AddPage("JPEG2000");
  p = TabSheetJ20001;
  Label66 = MakeLabel(this, p, 8, 12, "&Rate:");
  Edit15 = MakeEdit(this, p, 120, 8, 40, "0", TNotifyEvent(this, &TfIOPreviews::Edit15Change));
  const TNotifyEvent j2k(this, &TfIOPreviews::TrackBar1Change);
  // The rate slider has ten times the steps of the quality sliders, 0 to 1000, with a tick every
  // 20.
  TrackBar1 = MakeTrack(this, p, 165, 6, 230, 1000, 20, j2k);
  Label71 = MakeLabel(this, p, 8, 40, "P&hotometric:");
  ComboBox15 = MakeList(this, p, 120, 36, 90, {"GrayScale", "RGB", "YCbCr"}, j2k);
  // Index 10 is the last entry of Sizes; a further page needs a larger array as well as its own
  // index.
  BuildSizes(10, p, KSizesTop);
}

}  // namespace imaging
