// The parameters preview dialog, offscreen and scripted: opening through the I/O component,
// the pages offered, the vocabulary, the result preview and its sizes, and the write-back of
// every page by OK and Apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/display/dialogs/ie_io_previews_form.h"
#include "imaging/display/ie_palette_dialog.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/processing/ie_analysis.h"
#include "platform/gui/application.h"
#include "platform/rtl/stream.h"
#include "view_fixture.h"

namespace imaging {
namespace {

using namespace platform;

// Drives the parameters preview dialog without a user. Each test sets the parameters of the
// component IO and calls Open, which hands a lambda to the dialog script and then runs DoPreviews.
// The lambda gets the live form, edits controls, clicks buttons and returns the modal answer.
// Inside the dialog the tests look at Work, the values being edited, and at VoradIr2, the result
// viewer; afterwards they read IO's Params to see what was written back. The script has to be
// registered before a dialog opens, and IO belongs to the fixture.
class IOPreviewsTest : public viewtest::ViewTest {
protected:
  // The script is registered by address, so it has to stay alive until TearDown passes nullptr. It
  // goes in before any test body runs, so a dialog opened there is answered by the script and does
  // not wait for a user.
  void SetUp() override {
    ViewTest::SetUp();
    SetDialogScript(&Script);
    NewIO();
  }
  void TearDown() override {
    delete IO;
    // Clearing the pointer after the delete keeps a stale address out of the fixture while the
    // base class tears down.
    IO = nullptr;
    ViewTest::TearDown();
    SetDialogScript(nullptr);
  }

  // A fresh component with default parameters over the test picture.
  void NewIO() {
    // Deleting null does nothing, so the first call from SetUp is fine. Later calls discard the
    // old component, and any image or parameter pointer taken from it is invalid from then on.
    delete IO;
    IO = new TVoradIrIO(nullptr);
    // A 40 x 30 picture with smooth gradients and a few sharp edges, so every format has work.
    TIEBitmap* b = IO->IEBitmap();
    EXPECT_TRUE(b->Allocate(40, 30, ie24RGB));
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        TRGB* p = b->GetRGBPixelPtr(x, y);
        // The gradients stay inside a byte over the whole picture: red ends at 39 * 6 = 234 and
        // green at 29 * 8 = 232, so neither wraps and makes an unplanned edge.
        p->r = uint8_t(x * 6);
        p->g = uint8_t(y * 8);
        // Blue gives the sharp edges as a checkerboard of 8 x 6 blocks. At (8, 0) the sum is 1 +
        // 0, odd, so 200; at (8, 6) it is 1 + 1, even, so 30.
        p->b = uint8_t((x / 8 + y / 6) % 2 ? 200 : 30);
      }
  }

  // Opens the dialog on Pages; Act runs while it is shown and gives the modal answer.
  bool Open(uint16_t Pages, const std::function<int32_t(TfIOPreviews*)>& Act) {
    // Act is captured by reference, so the answer has to be used up before Open returns. The cast
    // relies on the next dialog shown being the previews form; a test that expects no dialog calls
    // DoPreviews directly.
    Script.Answer([&](TDialogRequest& r) { return Act(static_cast<TfIOPreviews*>(r.Dialog)); });
    return IO->DoPreviews(Pages);
  }

  // Our JPEG writer's stream of the test picture with the dialog's parameters.
  std::string JPEGOf(int32_t Quality) {
    // A separate component does the encoding, so IO's image and parameters stay as the test left
    // them. Only the quality is set here, so the bytes match the dialog's only while IO's other
    // JPEG parameters keep their defaults.
    TVoradIrIO io(nullptr);
    EXPECT_TRUE(io.IEBitmap()->Assign(IO->IEBitmap()));
    io.Params().JPEGQuality = Quality;
    TMemoryStream m;
    io.SaveToStreamJPEG(m);
    // The length is passed explicitly because a JPEG stream contains zero bytes, at which a plain
    // C string would end.
    return std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
  }

  TDialogScript Script;
  TVoradIrIO* IO = nullptr;
};

TEST_F(IOPreviewsTest, SelectPagesAddsThePageOfTheFileType) {
  struct Case {
    uint16_t Pages;
    TIEFileType FileType;
    bool Result;
    uint16_t Set;
  };
  // Type 12 has no page: with ppAUTO alone the set stays as it was and the answer is false, while
  // ppGIF | ppAUTO still succeeds because a page was already asked for. Type 3 with ppAUTO adds
  // ppJPEG and succeeds.
  const Case cases[] = {
      {ppAUTO, 12, false, ppAUTO},           {ppAUTO, 3, true, ppAUTO | ppJPEG},
      {ppAUTO, 14, true, ppAUTO | ppJ2000},  {ppAUTO, 11, true, ppAUTO | ppTGA},
      {ppALL, 12, true, ppALL},              {ppGIF | ppAUTO, 12, true, ppGIF | ppAUTO},
  };
  for (const Case& c : cases) {
    TfIOPreviews form(nullptr);
    IO->Params().FileType = c.FileType;
    // The form reads the file type through this pointer, so it has to be set before SelectPages is
    // called.
    form.Params = &IO->Params();
    EXPECT_EQ(form.SelectPages(c.Pages), c.Result) << c.Pages << " " << c.FileType;
    EXPECT_EQ(form.PageSet, c.Set) << c.Pages << " " << c.FileType;
  }
}

TEST_F(IOPreviewsTest, NoPageForTheFileTypeShowsNoDialog) {
  IO->Params().FileType = 12;
  EXPECT_FALSE(IO->DoPreviews(ppAUTO));
  // A false answer alone would not tell a cancelled dialog from one that did not open. The empty
  // request list shows that nothing reached the script.
  EXPECT_TRUE(Script.Requests.empty());
}

TEST_F(IOPreviewsTest, HandledOnDoPreviewsReplacesTheDialog) {
  struct Handler {
    void Take(TObject*, bool& Handled) { Handled = true; }
  } handler;
  // The event keeps the address of a local object, so DoPreviews must not be called on this
  // component once the test body has ended.
  IO->OnDoPreviews = TIEDoPreviewsEvent(&handler, &Handler::Take);
  EXPECT_TRUE(IO->DoPreviews(ppALL));
  EXPECT_TRUE(Script.Requests.empty());
}

TEST_F(IOPreviewsTest, CaptionsComeFromTheVocabulary) {
  TfIOPreviews form(nullptr);
  // Going to German first and back to English on the same form shows that SetLanguage replaces
  // captions already set, and that the English texts are not just what the form started with.
  form.SetLanguage(msGerman);
  EXPECT_EQ(form.Button2->Caption(), "Abbrechen");
  EXPECT_EQ(form.Label1->Caption(), "Quelle:");
  EXPECT_EQ(form.PaletteCancelCaption, "&Abbrechen");
  form.SetLanguage(msEnglish);
  EXPECT_EQ(form.Button2->Caption(), "Cancel");
  EXPECT_EQ(form.Sizes[4].CompCaption->Caption(), "Compressed size:");
  EXPECT_EQ(form.GroupBox5->Caption(), " Advanced ");
  EXPECT_EQ(form.CheckBox2->Caption(), "Optimal Huffman");
}

TEST_F(IOPreviewsTest, OpensAtTheFileTypesPageInEitherMode) {
  struct Case {
    bool Simplified;
    TIEFileType FileType;
    uint16_t Pages;
    std::function<TTabSheet*(TfIOPreviews*)> Page;
    // With ppAUTO only the file type's page is offered, so one tab; ppALL gives eight tabs in the
    // simplified mode as well as in the full one.
    int32_t VisibleTabs;
  };
  const Case cases[] = {
      {false, 3, ppAUTO, [](TfIOPreviews* f) { return f->TabSheetJPEG1; }, 1},
      {true, 1, ppALL, [](TfIOPreviews* f) { return f->TabSheetTIFF2; }, 8},
      {false, 8, ppALL, [](TfIOPreviews* f) { return f->TabSheetPNG1; }, 8},
  };
  for (const Case& c : cases) {
    IO->SimplifiedParamsDialogs = c.Simplified;
    IO->Params().FileType = c.FileType;
    int32_t height = 0;
    Open(c.Pages, [&](TfIOPreviews* f) -> int32_t {
      EXPECT_EQ(f->PageControl1->ActivePage(), c.Page(f)) << c.FileType;
      int32_t visible = 0;
      // TabVisible counts as 0 or 1, so the sum is the number of pages offered.
      for (int i = 0; i < f->PageControl1->PageCount(); ++i) visible += f->PageControl1->Pages(i)->TabVisible;
      EXPECT_EQ(visible, c.VisibleTabs) << c.FileType;
      // The form is reachable only inside the lambda, so its height is copied out to be checked
      // once the dialog has closed.
      height = f->Height();
      return mrCancel;
    });
    if (c.Simplified) {
      EXPECT_EQ(height, 360);
    }
  }
}

TEST_F(IOPreviewsTest, JPEGSizeAndResultAreThoseOfOurWriter) {
  IO->Params().FileType = 3;
  IO->Params().JPEGQuality = 80;
  IO->SimplifiedParamsDialogs = false;
  std::string size;
  TIEBitmap result;
  // Encoded before the dialog opens, with quality 80 as in IO's parameters, so the size shown at
  // opening has an independent value to match.
  const std::string first = JPEGOf(80);
  Open(ppAUTO, [&](TfIOPreviews* f) -> int32_t {
    // The first activation computes the preview of the parameters as they are.
    EXPECT_EQ(f->Sizes[0].CompValue->Caption(), std::to_string(first.size()) + " bytes");
    f->Edit22->SetText("37");
    // Typing changes the working value; this click computes the preview again, so the size and
    // result read next belong to quality 37.
    f->Button3->Click();
    size = f->Sizes[0].CompValue->Caption();
    // The result is copied because the viewer's image belongs to the form, while the comparison
    // takes place after the dialog has closed.
    EXPECT_TRUE(result.Assign(f->VoradIr2->GetIEBitmap()));
    return mrCancel;
  });
  const std::string stream = JPEGOf(37);
  EXPECT_EQ(size, std::to_string(stream.size()) + " bytes");
  TVoradIrIO decoded(nullptr);
  TMemoryStream m;
  m.WriteBuffer(stream.data(), int64_t(stream.size()));
  // Writing leaves the position at the end of the stream. Without the rewind the reader would
  // start there and find no data.
  m.SetPosition(0);
  decoded.LoadFromStreamJPEG(m);
  // The size is asserted first, so that an empty result stops the test here with a clear message.
  ASSERT_EQ(result.Width(), 40);
  ASSERT_EQ(result.Height(), 30);
  EXPECT_TRUE(IEBitmapsEqual(&result, decoded.IEBitmap()));
  // Cancel leaves the parameters alone.
  EXPECT_EQ(IO->Params().JPEGQuality, 80);
}

TEST_F(IOPreviewsTest, JPEGStreamCarriesTheChosenQualityInterop) {
  if (!testing_support::ToolInstalled("identify")) GTEST_SKIP() << "ImageMagick is not installed";
  testing_support::TempDir dir;
  for (int32_t quality : {37, 90}) {
    const std::string path = dir.File("q" + std::to_string(quality) + ".jpg");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool opens it. Binary mode keeps line-end bytes in the JPEG data from being
    // translated.
    std::ofstream(path, std::ios::binary) << JPEGOf(quality);
    // A JPEG file has no quality field. The tool estimates the number from the quantization
    // tables, so a match shows that the chosen quality shaped the tables written.
    EXPECT_EQ(testing_support::RunCommand("identify -format %Q " + path), std::to_string(quality));
  }
}

TEST_F(IOPreviewsTest, QualityEditsAreReadAsNumbersAndHeldInRange) {
  IO->Params().FileType = 3;
  IO->SimplifiedParamsDialogs = false;
  struct Case {
    const char* Typed;
    int32_t Quality;
    const char* Shown;
  };
  // Text that is no number gives 50 here, 150 is held to 100 and -4 to 0, while 64 passes
  // unchanged. The edit box is rewritten with the value used, and the track bar follows it.
  const Case cases[] = {{"abc", 50, "50"}, {"150", 100, "100"}, {"-4", 0, "0"}, {"64", 64, "64"}};
  Open(ppAUTO, [&](TfIOPreviews* f) -> int32_t {
    for (const Case& c : cases) {
      // SetText alone is enough to bring the number into Work; no button is clicked between typing
      // and the checks.
      f->Edit22->SetText(c.Typed);
      EXPECT_EQ(f->Work.JPEGQuality, c.Quality) << c.Typed;
      EXPECT_EQ(f->Edit22->Text(), c.Shown) << c.Typed;
      EXPECT_EQ(f->TrackBar13->Position(), c.Quality) << c.Typed;
    }
    return mrCancel;
  });
}

TEST_F(IOPreviewsTest, SixteenGIFColoursGiveASixteenEntryMapOnBothPages) {
  IO->Params().FileType = 2;
  for (bool simplified : {false, true}) {
    IO->SimplifiedParamsDialogs = simplified;
    Open(ppAUTO, [&](TfIOPreviews* f) -> int32_t {
      (simplified ? f->ComboBox18 : f->ComboBox5)->SelectItem(3);
      // The fourth item stands for 16 colours, which is 4 bits per pixel as 2^4 = 16. The map's
      // length below has to agree with it.
      EXPECT_EQ(f->Work.GIFBitsPerPixel, 4);
      f->Button3->Click();
      const TIOParamsVals& rp = f->VoradIr2->GetIO()->Params();
      EXPECT_EQ(rp.ColorMapCount, 16) << simplified;
      EXPECT_NE(rp.ColorMap, nullptr);
      // Every pixel of the result is one of the map's colours.
      TIEBitmap* r = f->VoradIr2->GetIEBitmap();
      // Mismatches are counted and checked once, so a wrong map gives one failure and not up to
      // 1200 of them, one for each pixel of the 40 x 30 picture.
      int32_t strangers = 0;
      for (int32_t y = 0; y < r->Height(); ++y)
        for (int32_t x = 0; x < r->Width(); ++x) {
          const TRGB* p = r->GetRGBPixelPtr(x, y);
          bool found = false;
          for (int32_t i = 0; i < rp.ColorMapCount; ++i) {
            const TRGB& m = rp.ColorMap[size_t(i)];
            // The comparison is evaluated before the |=, so found turns true only when all three
            // channels match the same map entry.
            found |= m.r == p->r && m.g == p->g && m.b == p->b;
          }
          strangers += !found;
        }
      EXPECT_EQ(strangers, 0);
      // The full and the short GIF page have their own size labels, and both have to show the same
      // result. The next check rules out that they agree merely because both hold the placeholder.
      EXPECT_EQ(f->Sizes[4].CompValue->Caption(), f->Sizes[5].CompValue->Caption());
      EXPECT_NE(f->Sizes[4].CompValue->Caption(), "---");
      return mrCancel;
    });
  }
}

TEST_F(IOPreviewsTest, EveryPageWritesItsChangeBack) {
  struct Case {
    const char* Name;
    bool Simplified;
    TIEFileType FileType;
    // Change works on the open form, and Check sees the component's parameters after the dialog
    // has closed. A case therefore passes only if the value travelled the whole way back.
    std::function<void(TfIOPreviews*)> Change;
    std::function<void(const TIOParamsVals&)> Check;
  };
  const Case cases[] = {
      {"JPEG", false, 3, [](TfIOPreviews* f) { f->ComboBox1->SelectItem(2); },
       [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGDCTMethod, 2); }},
      {"JPEG short", true, 3, [](TfIOPreviews* f) { f->Edit16->SetText("55"); },
       [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGQuality, 55); }},
      {"TIFF", false, 1, [](TfIOPreviews* f) { f->ComboBox4->SelectItem(1); },
       [](const TIOParamsVals& p) {
         // One choice in the colour list sets three fields together: photometric 3 is a palette
         // image in TIFF, here with 4 bits in a single sample, so 16 colours.
         EXPECT_EQ(p.TIFFPhotometric, 3);
         EXPECT_EQ(p.BitsPerSample, 4);
         EXPECT_EQ(p.SamplesPerPixel, 1);
       }},
      {"TIFF short", true, 1, [](TfIOPreviews* f) { f->ComboBox16->SelectItem(4); },
       [](const TIOParamsVals& p) {
         // Choosing this compression also settles the colour layout: one bit and one sample with
         // photometric 1, although the source picture is 24-bit.
         EXPECT_EQ(p.TIFFCompression, 4);
         EXPECT_EQ(p.TIFFPhotometric, 1);
         EXPECT_EQ(p.BitsPerSample, 1);
         EXPECT_EQ(p.SamplesPerPixel, 1);
       }},
      {"GIF", false, 2, [](TfIOPreviews* f) { f->Edit12->SetText("25"); },
       [](const TIOParamsVals& p) { EXPECT_EQ(p.GIFDelayTime, 25); }},
      {"GIF short", true, 2, [](TfIOPreviews* f) { f->ComboBox18->SelectItem(3); },
       [](const TIOParamsVals& p) { EXPECT_EQ(p.BitsPerSample, 4); }},
      {"BMP", true, 5, [](TfIOPreviews* f) { f->ComboBox6->SelectItem(1); f->ComboBox7->SelectItem(0); },
       [](const TIOParamsVals& p) {
         EXPECT_EQ(p.BMPCompression, 1);
         EXPECT_EQ(p.BitsPerSample, 1);
       }},
      {"PCX", true, 4, [](TfIOPreviews* f) { f->ComboBox9->SelectItem(1); },
       [](const TIOParamsVals& p) {
         EXPECT_EQ(p.BitsPerSample, 4);
         EXPECT_EQ(p.SamplesPerPixel, 1);
       }},
      {"PNG", false, 8, [](TfIOPreviews* f) { f->ComboBox11->SelectItem(2); },
       [](const TIOParamsVals& p) { EXPECT_EQ(p.PNGFilter, 2); }},
      {"TGA", false, 11, [](TfIOPreviews* f) { f->Edit13->SetText("sculpt"); f->CheckBox1->SetChecked(false); },
       [](const TIOParamsVals& p) {
         EXPECT_EQ(p.TGAImageName, "sculpt");
         EXPECT_FALSE(p.TGACompressed);
       }},
      {"JPEG 2000", false, 14, [](TfIOPreviews* f) { f->Edit15->SetText("500"); f->ComboBox15->SelectItem(0); },
       [](const TIOParamsVals& p) {
         // The box holds the rate times a thousand: the typed 500 is stored as 0.5. The colour
         // space choice made with it also sets a single sample per pixel.
         EXPECT_DOUBLE_EQ(p.J2000Rate, 0.5);
         EXPECT_EQ(p.J2000ColorSpace, 0);
         EXPECT_EQ(p.SamplesPerPixel, 1);
       }},
  };
  for (bool apply : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (apply ? " (Apply)" : " (OK)"));
      // Each case starts from a fresh component, so a value written by an earlier case can't make
      // a later check pass.
      NewIO();
      IO->PreviewsParams = ioppApplyButton;
      IO->Params().FileType = c.FileType;
      IO->SimplifiedParamsDialogs = c.Simplified;
      const bool confirmed = Open(ppALL, [&](TfIOPreviews* f) -> int32_t {
        // Apply starts disabled, becomes enabled with the first change and is disabled again once
        // the change has been written.
        EXPECT_FALSE(f->Button4->Enabled());
        c.Change(f);
        EXPECT_TRUE(f->Button4->Enabled());
        if (!apply) {
          f->Button1->Click();
          // The answer here is 0, yet Open must return true: the click on OK decides the outcome,
          // not the value returned by the lambda.
          return 0;
        }
        f->Button4->Click();
        EXPECT_FALSE(f->Button4->Enabled());
        // Cancelling after Apply makes Open return false, but the checks below still expect the
        // new values: what Apply wrote is not taken back by Cancel.
        return int32_t(mrCancel);
      });
      EXPECT_EQ(confirmed, !apply);
      // With all pages offered the dialog still opens at the page of the file type, so confirming
      // there must leave the type as it was.
      EXPECT_EQ(IO->Params().FileType, c.FileType);
      c.Check(IO->Params());
    }
  }
}

TEST_F(IOPreviewsTest, SwatchesOfferThePaletteOnlyOverTheResultsMap) {
  IO->SimplifiedParamsDialogs = false;
  IO->Params().FileType = 2;
  // Four bits in one sample give the result a 16-entry map, which the swatch needs in order to
  // offer the palette.
  IO->Params().BitsPerSample = 4;
  IO->Params().SamplesPerPixel = 1;
  int32_t offered = -1;
  Open(ppAUTO, [&](TfIOPreviews* f) -> int32_t {
    f->Button3->Click();
    TIOParamsVals& rp = f->VoradIr2->GetIO()->Params();
    if (rp.ColorMapCount != 16) {
      // The fatal ASSERT macros return without a value and so can't be used in a lambda that
      // returns a number. The failure is recorded by hand and the dialog cancelled.
      ADD_FAILURE() << "no 16-entry map";
      return mrCancel;
    }
    // A map shorter than the layout's colour count: the palette shows only its entries.
    rp.ColorMapCount = 5;
    // The answer for the inner dialog is prepared before the swatch is clicked, because the click
    // opens the palette at once, inside this outer answer.
    Script.Answer([&](TDialogRequest& r) {
      auto* d = static_cast<TVoradIrPaletteDialog*>(r.Dialog);
      offered = d->ColorCount;
      EXPECT_EQ(d->CancelButton->Caption(), "&Cancel");
      // The cells are 16 wide, so x = 16 * 2 + 5 = 37 lies in column 2 and y = 5 in the first row:
      // entry 2, the one compared below.
      d->HighlightAt(d, TShiftState(), 16 * 2 + 5, 5);
      d->PickColor(d);
      return 0;
    });
    f->CheckBox4->SetChecked(true);
    f->Panel3->Click();
    EXPECT_EQ(f->Work.GIFTranspColor.r, rp.ColorMap[2].r);
    EXPECT_EQ(f->Work.GIFTranspColor.g, rp.ColorMap[2].g);
    EXPECT_EQ(f->Work.GIFTranspColor.b, rp.ColorMap[2].b);
    // The count was changed in the result's live parameters, so it is set back to the map's real
    // length before the form goes on using them.
    rp.ColorMapCount = 16;
    return mrCancel;
  });
  EXPECT_EQ(offered, 5);

  // True colour has no map: the PNG swatch asks the colour dialog.
  IO->Params().FileType = 8;
  Open(ppAUTO, [&](TfIOPreviews* f) -> int32_t {
    // The third item selects true colour, so the recomputed result has no map and the swatch can't
    // offer a palette.
    f->ComboBox10->SelectItem(2);
    f->Button3->Click();
    EXPECT_EQ(f->VoradIr2->GetIO()->Params().ColorMap, nullptr);
    Script.Answer([](TDialogRequest& r) {
      // A colour number keeps red in its lowest byte, so 0x3366CC is red 0xCC, green 0x66 and blue
      // 0x33, as the checks below expect.
      static_cast<TColorDialog*>(r.Dialog)->Color = 0x3366CC;
      return 1;
    });
    f->Panel1->Click();
    EXPECT_EQ(f->Work.PNGBackground.r, 0xCC);
    EXPECT_EQ(f->Work.PNGBackground.g, 0x66);
    EXPECT_EQ(f->Work.PNGBackground.b, 0x33);
    f->Button1->Click();
    return 0;
  });
  // The list also holds the requests of the previews form itself, so only the last entry tells
  // which dialog the swatch opened.
  EXPECT_EQ(Script.Requests.back().Kind, "ColorDialog");
  EXPECT_EQ(IO->Params().PNGBackground.r, 0xCC);
}

// Picking a colour keeps everything else the user entered and the page he is on, whether the
// swatch asks the palette dialog (a form of ours, which hands the activation back when it
// closes) or the desktop's colour dialog; OK then writes the picked colour of that page.
TEST_F(IOPreviewsTest, PickingASwatchColourKeepsTheUsersInput) {
  struct Case {
    const char* Name;
    TIEFileType FileType;
    std::function<TTabSheet*(TfIOPreviews*)> Page;
    std::function<void(TfIOPreviews*)> Edit;  // what the user enters before picking
    std::function<TPanel*(TfIOPreviews*)> Swatch;
    bool Palette;  // the result has a colour map: the palette dialog
    std::function<void(TfIOPreviews*)> CheckForm;
    // Returns the colour field belonging to the page under test, and on the way checks that the
    // other input of that page was written too.
    std::function<TRGB(const TIOParamsVals&)> Written;
    // OK writes the type of the page it is pressed on: a GIF file confirmed on the PNG page ends
    // as type 8, and on the TGA page as type 11.
    TIEFileType WrittenType;
  };
  const Case cases[] = {
      {"GIF transparent colour", 2, [](TfIOPreviews* f) { return f->TabSheetGIF1; },
       [](TfIOPreviews* f) {
         f->CheckBox4->SetChecked(true);
         f->Edit12->SetText("25");
       },
       [](TfIOPreviews* f) { return f->Panel3; }, true,
       [](TfIOPreviews* f) {
         EXPECT_TRUE(f->CheckBox4->Checked());
         EXPECT_TRUE(f->Panel3->Enabled());
         EXPECT_EQ(f->Edit12->Text(), "25");
       },
       [](const TIOParamsVals& p) {
         EXPECT_TRUE(p.GIFTransparent);
         EXPECT_EQ(p.GIFDelayTime, 25);
         return p.GIFTranspColor;
       },
       2},
      {"PNG background of a GIF file, from the palette", 2, [](TfIOPreviews* f) { return f->TabSheetPNG1; },
       [](TfIOPreviews* f) {
         f->ComboBox10->SelectItem(1);
         f->CheckBox6->SetChecked(true);
       },
       [](TfIOPreviews* f) { return f->Panel1; }, true,
       [](TfIOPreviews* f) { EXPECT_TRUE(f->CheckBox6->Checked()); },
       [](const TIOParamsVals& p) {
         EXPECT_TRUE(p.PNGInterlaced);
         // The second item is 8 bits in one sample, a layout with a map. That is why this PNG case
         // goes to the palette dialog and not to the colour dialog.
         EXPECT_EQ(p.BitsPerSample, 8);
         EXPECT_EQ(p.SamplesPerPixel, 1);
         return p.PNGBackground;
       },
       8},
      {"TGA background of a GIF file, from the colour dialog", 2, [](TfIOPreviews* f) { return f->TabSheetTGA1; },
       [](TfIOPreviews* f) {
         // The third item gives a result without a map, so this swatch asks the colour dialog.
         f->ComboBox14->SelectItem(2);
         f->Edit13->SetText("sculpt");
       },
       [](TfIOPreviews* f) { return f->Panel5; }, false,
       [](TfIOPreviews* f) { EXPECT_EQ(f->Edit13->Text(), "sculpt"); },
       [](const TIOParamsVals& p) {
         EXPECT_EQ(p.TGAImageName, "sculpt");
         return p.TGABackground;
       },
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    NewIO();
    IO->SimplifiedParamsDialogs = false;
    IO->Params().FileType = c.FileType;
    IO->Params().BitsPerSample = 4;
    IO->Params().SamplesPerPixel = 1;
    TRGB picked{};
    Open(ppALL, [&](TfIOPreviews* f) -> int32_t {
      bool allow = true;
      // A tab change by hand in the order a user's click gives: the leaving event, the new page,
      // then the arriving event that loads its values. The edits have to come after it.
      f->PageControl1Changing(f->PageControl1, allow);
      f->PageControl1->SetActivePage(c.Page(f));
      f->PageControl1Change(f->PageControl1);
      c.Edit(f);
      // The result is computed after the edits, because the presence of a colour map in it decides
      // which dialog the swatch opens.
      f->Button3->Click();
      const TIOParamsVals& rp = f->VoradIr2->GetIO()->Params();
      EXPECT_EQ(rp.ColorMap != nullptr, c.Palette);
      if (c.Palette) {
        // The third colour of the result's map.
        Script.Answer([&](TDialogRequest& r) {
          auto* d = static_cast<TVoradIrPaletteDialog*>(r.Dialog);
          d->HighlightAt(d, TShiftState(), 16 * 2 + 5, 5);
          d->PickColor(d);
          // The colour is noted from the palette dialog's own list, so the test needs no knowledge
          // of how the map was built.
          picked = d->Palette[2];
          return 0;
        });
      } else {
        // The same colour as 0x3366CC in the answer below: TRGB lists blue first, so 0x33 is blue
        // and 0xCC is red.
        picked = TRGB{0x33, 0x66, 0xCC};
        Script.Answer([](TDialogRequest& r) {
          static_cast<TColorDialog*>(r.Dialog)->Color = 0x3366CC;
          return 1;
        });
      }
      c.Swatch(f)->Click();
      // Closing the inner dialog activates the form again. Reloading its values or its starting
      // page at that moment would lose the input, which this check and the next one catch.
      EXPECT_EQ(f->PageControl1->ActivePage(), c.Page(f));
      c.CheckForm(f);
      f->Button1->Click();
      return 0;
    });
    EXPECT_EQ(Script.Requests.back().Kind, c.Palette ? "ShowModal" : "ColorDialog");
    EXPECT_EQ(IO->Params().FileType, c.WrittenType);
    const TRGB written = c.Written(IO->Params());
    // Compared as lists of ints so that a failure prints all three channels as numbers.
    EXPECT_EQ(std::vector<int>({written.r, written.g, written.b}), std::vector<int>({picked.r, picked.g, picked.b}));
  }
}

// The source preview is the component's own image, not a copy, and no page's preview
// changes it.
TEST_F(IOPreviewsTest, SourcePreviewShowsTheComponentsImageWithoutACopy) {
  TIEBitmap original;
  EXPECT_TRUE(original.Assign(IO->IEBitmap()));
  TIEBitmap* image = IO->IEBitmap();
  for (TIEFileType type : {3, 1, 2, 5, 4, 8, 11, 14}) {
    SCOPED_TRACE(type);
    IO->Params().FileType = type;
    // One bit per sample asks for a strong reduction of the 24-bit picture, so a preview that
    // converted the source in place would show up in the comparison below.
    IO->Params().BitsPerSample = 1;
    IO->Params().SamplesPerPixel = 1;
    IO->PreviewsParams = ioppDefaultLockPreview;
    Open(ppAUTO, [&](TfIOPreviews* f) -> int32_t {
      EXPECT_EQ(f->VoradIr1->GetIEBitmap(), image);
      f->Button3->Click();
      return mrCancel;
    });
    // The pointer shows that the component still has the same image object, and the pixel
    // comparison that its content was not altered.
    EXPECT_EQ(IO->IEBitmap(), image);
    EXPECT_TRUE(IEBitmapsEqual(image, &original));
  }
}

TEST_F(IOPreviewsTest, TrackBarsHaveShortThumbs) {
  TfIOPreviews form(nullptr);
  int32_t bars = 0;
  for (int32_t i = 0; i < form.ComponentCount(); ++i)
    if (auto* t = dynamic_cast<TTrackBar*>(form.Components(i))) {
      ++bars;
      EXPECT_EQ(t->ThumbLength(), 10) << t->Name();
    }
  // Without this check the test would pass if the loop found no track bar at all.
  EXPECT_GT(bars, 0);
}

// The form's background: plain, grey stripes of four levels, or a grey noise texture,
// filled at the form's size whenever it changes.
TEST_F(IOPreviewsTest, DialogBackgroundFollowsTheSetting) {
  struct Grey {
    bool AllGrey = true;
    // The limits start the wrong way round, so the first pixel sets both of them.
    int Min = 255, Max = 0;
    bool RowsCycleByFour = true;
    bool RowsDiffer = false;
  };
  auto survey = [](TBitmap* B) {
    Grey g;
    for (int32_t y = 0; y < B->Height(); ++y) {
      const uint8_t* row = B->ScanLine(y);
      for (int32_t x = 0; x < B->Width(); ++x) {
        // A row is read as three bytes per pixel, so the bitmap has to be 24-bit.
        const uint8_t* p = row + 3 * x;
        g.AllGrey &= p[0] == p[1] && p[1] == p[2];
        g.Min = std::min<int>(g.Min, p[0]);
        g.Max = std::max<int>(g.Max, p[0]);
        // Each row is compared with the one four above it, and rows 1 to 3 also with their
        // neighbour. The second test is needed because a plain grey area would pass the first.
        if (y >= 4) g.RowsCycleByFour &= p[0] == B->ScanLine(y - 4)[3 * x];
        if (y >= 1 && y < 4) g.RowsDiffer |= p[0] != B->ScanLine(y - 1)[3 * x];
      }
    }
    return g;
  };
  for (uint8_t style : {0, 1, 2}) {
    SCOPED_TRACE(int(style));
    IEDialogBackgroundStyle = style;
    TfIOPreviews form(nullptr);
    // Zero keeps the size the form was built with; 360 changes it and so checks that the
    // background is filled again.
    for (int32_t height : {0, 360}) {
      if (height) form.SetHeight(height);
      TBitmap* b = form.Image1->Picture()->Bitmap();
      if (style == 0) {
        EXPECT_EQ(b->Width(), 0);
        continue;
      }
      EXPECT_EQ(b->Width(), form.ClientWidth());
      EXPECT_EQ(b->Height(), form.ClientHeight());
      const Grey g = survey(b);
      EXPECT_TRUE(g.AllGrey);
      if (style == 1) {
        EXPECT_TRUE(g.RowsCycleByFour);
        EXPECT_TRUE(g.RowsDiffer);
      } else {
        EXPECT_GE(g.Min, 160);
        EXPECT_LE(g.Max, 218);
        EXPECT_LT(g.Min, g.Max);
      }
    }
  }
  // The style is a global setting, so it is put back; otherwise the noise of the last round would
  // stay on for dialogs opened by later tests.
  IEDialogBackgroundStyle = 0;
}

TEST_F(IOPreviewsTest, TIFFCompressionListFollowsTheLZWCompressor) {
  // Params holding LZW show "PACKBITS" when no LZW compressor is installed, and OK writes it.
  struct Case {
    bool WithLZW;
    const char* Shown;
    uint8_t Written;
  };
  // The compressor is a global hook that the second case sets to null. It is kept here and
  // restored at the end, so that later tests can still write LZW.
  const TTIFFLZWCompressProc installed = DefTIFFLZWCompress;
  for (const Case& c : {Case{true, "LZW", 5}, Case{false, "PACKBITS", 8}}) {
    DefTIFFLZWCompress = c.WithLZW ? installed : nullptr;
    NewIO();
    IO->SimplifiedParamsDialogs = false;
    IO->Params().FileType = 1;
    IO->Params().TIFFCompression = 5;
    Open(ppAUTO, [&](TfIOPreviews* f) -> int32_t {
      const int32_t i = f->ComboBox2->ItemIndex();
      // The index is checked before use, because -1 for no selection would turn into a huge
      // subscript.
      EXPECT_EQ(i >= 0 ? f->ComboBox2->Items[size_t(i)] : "", c.Shown);
      // The compression list is left alone; only the colours are changed, to a palette of 8 bits
      // in one sample. The compression written by OK is thus the one the list showed by itself.
      f->ComboBox3->SelectItem(3);
      f->Button1->Click();
      return 0;
    });
    EXPECT_EQ(IO->Params().TIFFCompression, c.Written);
    EXPECT_EQ(IO->Params().TIFFPhotometric, 3);
    EXPECT_EQ(IO->Params().BitsPerSample, 8);
    EXPECT_EQ(IO->Params().SamplesPerPixel, 1);
  }
  DefTIFFLZWCompress = installed;
}

// The TIFF page shows the size of the file our TIFF writer makes with the page's parameters,
// and the result reduced to the chosen colours.
TEST_F(IOPreviewsTest, TIFFPreviewShowsTheWritersSizeAndTheResult) {
  IO->Params().FileType = 1;
  IO->PreviewsParams = ioppDefaultLockPreview;
  std::string size;
  TIOParamsVals used(nullptr);
  Open(ppAUTO, [&](TfIOPreviews* f) -> int32_t {
    f->ComboBox17->SelectItem(1);
    const TIOParamsVals& rp = f->VoradIr2->GetIO()->Params();
    size = f->Sizes[3].CompValue->Caption();
    EXPECT_EQ(f->Sizes[2].CompValue->Caption(), size);
    // The parameters are copied from the source viewer while the form exists, so the same encoding
    // can be repeated outside the dialog and its length compared with the size shown.
    used.Assign(f->VoradIr1->GetIO()->Params());
    EXPECT_EQ(rp.ColorMapCount, 16);
    EXPECT_EQ(f->VoradIr2->GetIEBitmap()->Width(), 40);
    return mrCancel;
  });
  TVoradIrIO io(nullptr);
  EXPECT_TRUE(io.IEBitmap()->Assign(IO->IEBitmap()));
  io.Params().Assign(used);
  TMemoryStream m;
  io.SaveToStreamTIFF(m);
  // An aborted or empty write would make the size comparison below meaningless, so the test stops
  // here.
  ASSERT_FALSE(io.Aborting);
  ASSERT_GT(m.Size(), 0);
  EXPECT_EQ(used.BitsPerSample, 4);
  EXPECT_EQ(size, std::to_string(m.Size()) + " bytes");
}

TEST_F(IOPreviewsTest, SwitchingPagesDropsValuesNotApplied) {
  IO->SimplifiedParamsDialogs = false;
  IO->Params().FileType = 2;
  IO->Params().GIFDelayTime = 7;
  Open(ppALL, [&](TfIOPreviews* f) -> int32_t {
    f->Edit12->SetText("90");
    // The edit reaches Work at once, but IO's Params still hold 7 because neither Apply nor OK was
    // clicked.
    EXPECT_EQ(f->Work.GIFDelayTime, 90);
    bool allow = true;
    f->PageControl1Changing(f->PageControl1, allow);
    f->PageControl1->SetActivePage(f->TabSheetPNG1);
    f->PageControl1Change(f->PageControl1);
    f->PageControl1Changing(f->PageControl1, allow);
    f->PageControl1->SetActivePage(f->TabSheetGIF1);
    f->PageControl1Change(f->PageControl1);
    // Arriving on the GIF page loads its values from the parameters again, so the 90 in Work is
    // gone and Apply has nothing left to write.
    EXPECT_EQ(f->Edit12->Text(), "7");
    EXPECT_FALSE(f->Button4->Enabled());
    return mrCancel;
  });
  EXPECT_EQ(IO->Params().GIFDelayTime, 7);
}

TEST_F(IOPreviewsTest, ProgressRunsOverEncodingThenDecoding) {
  IO->Params().FileType = 3;
  std::vector<int32_t> seen;
  Open(ppAUTO, [&](TfIOPreviews* f) -> int32_t {
    struct Recorder {
      TfIOPreviews* Form;
      std::vector<int32_t>* Seen;
      void Step(TObject* Sender, int32_t Per) {
        // The recorder takes the place of the form's own handler, so it has to pass each step on;
        // otherwise the bar would not move and there would be nothing to record.
        Form->VoradIr1Progress(Sender, Per);
        Seen->push_back(Form->ProgressBar1->Position());
      }
    } recorder{f, &seen};
    // VoradIr1 reports the encoding and VoradIr2 the decoding. Both feed the same list, so its
    // order shows whether the bar ever moves back.
    f->VoradIr1->GetIO()->OnProgress = TIEProgressEvent(&recorder, &Recorder::Step);
    f->VoradIr2->GetIO()->OnProgress = TIEProgressEvent(&recorder, &Recorder::Step);
    f->Button3->Click();
    EXPECT_EQ(f->ProgressBar1->Position(), 0);
    return mrCancel;
  });
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // Encoding fills the first half of the bar and decoding the second, so the first step lies at 50
  // or below and the last between 50 and 100.
  EXPECT_LE(seen.front(), 50);
  EXPECT_GE(seen.back(), 50);
  EXPECT_LE(seen.back(), 100);
}

TEST_F(IOPreviewsTest, EveryControlLiesInsideItsParent) {
  for (bool simplified : {false, true}) {
    IO->SimplifiedParamsDialogs = simplified;
    Open(ppALL, [&](TfIOPreviews* f) -> int32_t {
      for (int32_t i = 0; i < f->ComponentCount(); ++i) {
        auto* c = dynamic_cast<TControl*>(f->Components(i));
        if (!c || !c->Visible() || !c->Parent()) continue;
        // Pages not offered in this mode keep their full-size layout.
        bool offered = true;
        // Climbs from the control through its parents to find the tab sheet holding it. A control
        // outside the pages meets none and stays in the check.
        for (TControl* a = c; a; a = a->Parent())
          if (auto* sheet = dynamic_cast<TTabSheet*>(a)) offered = sheet->TabVisible;
        if (!offered) continue;
        const TRect r = c->BoundsRect();
        // Pages other than the active one are laid out when they are shown; all share its size.
        const TWinControl* parent = c->Parent();
        // An inactive sheet may not have its final size yet, so the active one stands in for it as
        // the measure.
        if (dynamic_cast<const TTabSheet*>(parent)) parent = f->PageControl1->ActivePage();
        const TRect p = parent->ClientRect();
        // Right and Bottom lie one past the last pixel, so they may equal the parent's size.
        EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= p.Right && r.Bottom <= p.Bottom)
            << c->Caption() << " " << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom << " in "
            << p.Right << "x" << p.Bottom << (simplified ? " simplified" : "");
      }
      return mrCancel;
    });
  }
}

}  // namespace
}  // namespace imaging

namespace imaging {
namespace {

// A preview handler that gives the component another image, which frees the one the
// component made itself: the dialog works on the new image, never reading the old one.
TEST_F(IOPreviewsTest, PreviewHandlerThatReplacesTheImageLeavesTheDialogOnTheNewOne) {
  TIEBitmap replacement;
  EXPECT_TRUE(replacement.Allocate(20, 10, ie24RGB));
  replacement.Fill(0x123456);
  IO->Params().FileType = 3;
  IO->OnIOPreview = [&](TObject*, TForm*) { IO->SetAttachedIEBitmap(&replacement); };
  Open(ppAUTO, [&](TfIOPreviews* f) -> int32_t {
    // The form shows the replacement, so it took its source image after the handler had run.
    EXPECT_EQ(f->VoradIr1->GetIEBitmap(), &replacement);
    f->Button3->Click();
    return mrCancel;
  });
  EXPECT_EQ(IO->IEBitmap(), &replacement);
  // The replacement is a local object and the component lives until TearDown, so it is detached
  // before the end of the test leaves the component with a dangling pointer.
  IO->SetAttachedIEBitmap(nullptr);
}

}  // namespace
}  // namespace imaging

namespace imaging {
namespace {

// The JPEG and JPEG 2000 results are our own writers' streams read back: the caller's memory
// budget does not hold them (with 50,000 bytes a 200 x 200 result stayed empty, or kept the
// picture of the format shown before, while its size showed), from a 24-bit source or from a
// 1-bit one that fits it. A result that cannot be read shows no other format's picture.
TEST_F(IOPreviewsTest, LossyResultsAreReadBackWhateverTheBudget) {
  constexpr int32_t Side = 200;
  for (const TIEPixelFormat format : {ie24RGB, ie1g}) {
    SCOPED_TRACE(format == ie1g ? "1-bit source" : "24-bit source");
    TIEBitmap* b = IO->IEBitmap();
    EXPECT_TRUE(b->Allocate(Side, Side, format));
    // The 1-bit pattern uses blocks 16 pixels wide, two whole bytes, so all eight writes to a byte
    // store the same value. The 24-bit picture gets smooth gradients.
    for (int32_t y = 0; y < Side; ++y)
      for (int32_t x = 0; x < Side; ++x)
        if (format == ie1g)
          static_cast<uint8_t*>(b->ScanLine(y))[x / 8] = uint8_t((x / 16 + y / 16) % 2 ? 0xFF : 0);
        else
          b->SetPixel24(x, y, TRGB{uint8_t(x), uint8_t(y), uint8_t(x + y)});
    // Makes sure the two sources fall on different sides of the budget: 1-bit pixels need about
    // 5,000 bytes, whereas 200 * 200 * 3 = 120,000 bytes in 24-bit exceed it.
    if (format == ie1g) ASSERT_LT(IEPictureBytes(Side, Side, 1), 50000);
    IO->Params().FileType = 3;
    IO->SimplifiedParamsDialogs = false;
    // The budget is global. It is lowered only after the source has been made and is set back to
    // the default at the end of each round.
    IESetLoadBudget(50000);
    Open(ppALL, [&](TfIOPreviews* f) -> int32_t {
      // Goes to a page the way a tab click does and then recomputes, so that the result viewer
      // holds what that page produced.
      auto show = [&](TTabSheet* Page) {
        bool allow = true;
        f->PageControl1Changing(f->PageControl1, allow);
        f->PageControl1->SetActivePage(Page);
        f->PageControl1Change(f->PageControl1);
        f->Button3->Click();
      };
      show(f->TabSheetJPEG1);
      EXPECT_NE(f->Sizes[0].CompValue->Caption(), "---");
      EXPECT_EQ(f->VoradIr2->GetIEBitmap()->Width(), Side);
      EXPECT_FALSE(f->VoradIr2->GetIO()->Aborting);
      // The TIFF page comes in between so that the viewer holds another format's picture before
      // the JPEG 2000 result is read.
      show(f->TabSheetTIFF1);
      show(f->TabSheetJ20001);
      EXPECT_NE(f->Sizes[10].CompValue->Caption(), "---");
      EXPECT_EQ(f->VoradIr2->GetIEBitmap()->Width(), Side);
      EXPECT_FALSE(f->VoradIr2->GetIO()->Aborting);
      // A read stopped by its progress handler: the result is not the TIFF page's copy.
      show(f->TabSheetTIFF1);
      // The viewer now holds a picture 200 wide, so one left over after the stopped read could not
      // be mistaken for the empty result expected below.
      EXPECT_EQ(f->VoradIr2->GetIEBitmap()->Width(), Side);
      struct Stopper {
        TVoradIrIO* IO;
        void Step(TObject*, int32_t) { IO->Aborting = true; }
      } stopper{f->VoradIr2->GetIO()};
      // Only the result viewer's component is stopped, at its first progress step. The encoding
      // runs on the source viewer's component and is not touched.
      f->VoradIr2->GetIO()->OnProgress = TIEProgressEvent(&stopper, &Stopper::Step);
      show(f->TabSheetJPEG1);
      // Either no image or one at most a pixel wide counts as cleared, and the form's caption has
      // to tell the user that the result can't be shown.
      EXPECT_TRUE(f->VoradIr2->GetIEBitmap()->IsEmpty() || f->VoradIr2->GetIEBitmap()->Width() <= 1);
      EXPECT_EQ(f->Caption(), "Result can not be shown but parameters may be entered");
      return mrCancel;
    });
    IESetLoadBudget(IEDefaultLoadBudget);
  }
}

}  // namespace
}  // namespace imaging
