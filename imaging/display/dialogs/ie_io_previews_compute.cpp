// The result preview: lossy formats are encoded into memory and decoded back by the result
// view's own component; the others are encoded into a counting stream and the result is
// simulated by a copy of the source reduced to the layout's colours.
#include "imaging/core/ie_routines.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/display/dialogs/ie_io_previews_form.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/processing/ie_proc.h"
#include "platform/gui/screen.h"
#include "platform/rtl/stream.h"

namespace imaging {

using namespace platform;

namespace {

// Restores the cursor and the progress bar on every way out.
struct TPreviewScope {
  TPreviewScope(TProgressBar* Bar) : FBar(Bar), FCursor(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
  ~TPreviewScope() {
    FBar->SetPosition(0);
    Screen->SetCursor(FCursor);
  }
  TProgressBar* FBar;
  TCursor FCursor;
};

}  // namespace

// Formats with a full and a simplified page answer the same for either, so callers need not know
// which variant is open. With no active page the null pointer matches no tab sheet and the result
// is iofNone, for which UpdatePreview and Button1Click do nothing.
TIOPreviewsFormat TfIOPreviews::ActiveFormat() const {
  const TTabSheet* p = PageControl1->ActivePage();
  if (p == TabSheetJPEG1 || p == TabSheetJPEG2) return iofJPEG;
  if (p == TabSheetTIFF1 || p == TabSheetTIFF2) return iofTIFF;
  if (p == TabSheetGIF1 || p == TabSheetGIF2) return iofGIF;
  if (p == TabSheetBMP1) return iofBMP;
  if (p == TabSheetPCX1) return iofPCX;
  if (p == TabSheetPNG1) return iofPNG;
  if (p == TabSheetTGA1) return iofTGA;
  if (p == TabSheetJ20001) return iofJ2000;
  return iofNone;
}

// Copies the visible page's settings from Work into the source view's own parameters, encodes the
// source with them, shows the size and then fills the result view. The caller's parameters are not
// written here; that is left to Button1Click.
void TfIOPreviews::UpdatePreview() {
  // FormActivate reaches this through PageControl1Change before the dialog is ready; the flag
  // turns that call into a no-op, and the first preview is computed once at the end of the
  // activation.
  if (!Activated) return;
  TVoradIrIO* src = VoradIr1->GetIO();
  TVoradIrIO* res = VoradIr2->GetIO();
  TIOParamsVals& sp = src->Params();
  TIOParamsVals& rp = res->Params();
  // Mode 1 is passed on as the threshold flag of the reductions, so that the simulated result
  // turns to black and white the same way as the encoder set up below.
  const bool threshold = BWConversion == 1;
  {
    TPreviewScope scope(ProgressBar1);
    TMemoryStream mem;
    TNulStream nul;
    src->SetBWConversionMode(BWConversion);
    ProgressOffset = 0;

    // An encoder that gives up (Aborting) leaves its size unknown: "---".
    auto showSize = [&](int64_t Count, std::initializer_list<TLabel*> Labels) {
      // Formats with two page variants pass both labels, so the size is right on whichever variant
      // is visible.
      for (TLabel* l : Labels) {
        if (src->Aborting)
          l->SetCaption("---");
        else
          ShowBytes(l, Count);
      }
    };
    auto copySource = [&] {
      try {
        VoradIr2->Assign(VoradIr1);
      } catch (const std::exception&) {
        SetCaption("Result can not be shown but parameters may be entered");
      }
    };
    auto paletteReduction = [&](bool Assigned) {
      // TIFF has already copied the parameters when it gets here and passes true; GIF, PNG and TGA
      // pass false and have them copied now, because the colour count below is taken from the
      // result's parameters.
      if (!Assigned) rp.Assign(sp);
      const int32_t n = IEColorCount(rp.BitsPerSample, rp.SamplesPerPixel);
      rp.FreeColorMap();
      // More than 256 colours means true colour: the copied source stays as it is and the result
      // is left without a map. PickSwatchColor relies on that to choose between the palette and
      // the colour dialog.
      if (n > 256) return;
      rp.ColorMap = std::make_unique<TRGB[]>(size_t(n));
      rp.ColorMapCount = n;
      // The map is allocated with n entries first, because the conversion receives it as a bare
      // pointer together with n.
      VoradIr2->GetProc()->ConvertToPalette(n, rp.ColorMap.get(), threshold);
    };
    // The lossy results are our own encoder's stream read back: the caller's memory budget does
    // not hold them (the result view's component reads them as its own data for this one load).
    // One that cannot be read shows nothing, not the result of the page shown before.
    auto readBack = [&](void (TVoradIrIO::*Load)(platform::TStream&)) {
      // The encoder leaves the stream at its end, so it is rewound before decoding.
      mem.SetPosition(0);
      // The encoder has used the first half of the bar; decoding reports into the second half.
      ProgressOffset = 50;
      struct TOwn {
        TVoradIrIO* IO;
        // Clearing the flag in a destructor covers the early, the failed and the throwing load
        // alike, so the exemption lasts for this one read.
        ~TOwn() { IO->ReadsOwnData = false; }
      } own{res};
      res->ReadsOwnData = true;
      bool read = false;
      try {
        // After an abandoned encoding the stream may be incomplete, so it is not decoded; read
        // stays false and the result view is cleared.
        if (!src->Aborting) {
          (res->*Load)(mem);
          read = !res->Aborting;
        }
      } catch (...) {
        VoradIr2->ClearImage();
        throw;
      }
      if (!read) {
        VoradIr2->ClearImage();
        SetCaption("Result can not be shown but parameters may be entered");
      }
    };
    auto plainReduction = [&] {
      rp.Assign(sp);
      const int32_t n = IEColorCount(rp.BitsPerSample, rp.SamplesPerPixel);
      // Unlike paletteReduction this builds no colour map for the parameters; BMP and PCX have no
      // swatch that would offer one.
      if (n <= 256) VoradIr2->GetProc()->ConvertTo(n, threshold);
    };

    switch (ActiveFormat()) {
      case iofJPEG:
        // Encoding and decoding share the bar, half each: a report of 60 shows as 60 / 2 + 0 = 30
        // while encoding and as 60 / 2 + 50 = 80 while reading back.
        ProgressDivisor = 2;
        IOPreviewsStoreJPEG(Work, sp);
        src->SaveToStreamJPEG(mem);
        showSize(mem.Size(), {Sizes[0].CompValue, Sizes[1].CompValue});
        readBack(&TVoradIrIO::LoadFromStreamJPEG);
        break;
      case iofJ2000:
        ProgressDivisor = 2;
        sp.J2000Rate = Work.J2000Rate;
        sp.J2000ColorSpace = uint8_t(Work.J2000ColorSpace);
        sp.BitsPerSample = 8;
        sp.SamplesPerPixel = 3;
        src->SaveToStreamJ2K(mem);
        showSize(mem.Size(), {Sizes[10].CompValue});
        readBack(&TVoradIrIO::LoadFromStreamJ2K);
        break;
      case iofTIFF:
        ProgressDivisor = 1;
        sp.TIFFLZWDecompress = Work.TIFFLZWDecompress;
        sp.TIFFLZWCompress = Work.TIFFLZWCompress;
        sp.TIFFCompression = Work.TIFFCompression;
        sp.TIFFPhotometric = Work.TIFFPhotometric;
        sp.SamplesPerPixel = Work.SamplesPerPixel;
        sp.BitsPerSample = Work.BitsPerSample;
        // The counting stream is enough here: the size is the only thing wanted from the encoded
        // data, as the picture is simulated from the source.
        src->SaveToStreamTIFF(nul);
        showSize(nul.Size(), {Sizes[2].CompValue, Sizes[3].CompValue});
        copySource();
        rp.Assign(sp);
        // Eight-bit grey needs no palette, so the image is converted directly and any map that
        // came with the copied parameters is dropped. Photometrics from 5 upwards skip both
        // branches and show the copied source unreduced.
        if (Work.TIFFPhotometric <= 1 && Work.BitsPerSample == 8 && Work.SamplesPerPixel == 1) {
          VoradIr2->GetProc()->ConvertToGray();
          rp.FreeColorMap();
        } else if (Work.TIFFPhotometric < 5) {
          paletteReduction(true);
        }
        break;
      case iofGIF:
        ProgressDivisor = 1;
        sp.BitsPerSample = Work.GIFBitsPerPixel;
        sp.SamplesPerPixel = 1;
        sp.GIFInterlaced = Work.GIFInterlaced;
        src->SaveToStreamGIF(nul);
        showSize(nul.Size(), {Sizes[4].CompValue, Sizes[5].CompValue});
        // The reduction works on the result view's own image, so the source has to be copied there
        // first.
        copySource();
        paletteReduction(false);
        break;
      case iofBMP:
        ProgressDivisor = 1;
        sp.BMPCompression = Work.BMPCompression ? 1 : 0;
        IOPreviewsLayoutOf(KBMPLayouts, Work.BMPColors, sp.BitsPerSample, sp.SamplesPerPixel);
        src->SaveToStreamBMP(nul);
        showSize(nul.Size(), {Sizes[6].CompValue});
        copySource();
        plainReduction();
        break;
      case iofPCX:
        ProgressDivisor = 1;
        sp.PCXCompression = Work.PCXCompression ? 1 : 0;
        IOPreviewsLayoutOf(KPCXLayouts, Work.PCXColors, sp.BitsPerSample, sp.SamplesPerPixel);
        src->SaveToStreamPCX(nul);
        showSize(nul.Size(), {Sizes[7].CompValue});
        copySource();
        plainReduction();
        break;
      case iofPNG:
        ProgressDivisor = 1;
        IOPreviewsLayoutOf(KPNGLayouts, Work.PNGColors, sp.BitsPerSample, sp.SamplesPerPixel);
        sp.PNGInterlaced = Work.PNGInterlaced;
        sp.PNGFilter = uint8_t(Work.PNGFilter);
        sp.PNGCompression = Work.PNGCompression;
        src->SaveToStreamPNG(nul);
        showSize(nul.Size(), {Sizes[8].CompValue});
        copySource();
        paletteReduction(false);
        break;
      case iofTGA:
        ProgressDivisor = 1;
        // TGA shares the PNG layout table, which is why LoadParams gives both formats the same
        // colours index.
        IOPreviewsLayoutOf(KPNGLayouts, Work.TGAColors, sp.BitsPerSample, sp.SamplesPerPixel);
        sp.TGACompressed = Work.TGACompressed;
        src->SaveToStreamTGA(nul);
        showSize(nul.Size(), {Sizes[9].CompValue});
        copySource();
        paletteReduction(false);
        break;
      case iofNone:
        break;
    }
  }
  // Runs after the scope has restored the cursor and emptied the bar, and also when no format is
  // active.
  FollowSourceView();
}

void TfIOPreviews::FollowSourceView() {
  // The lock spans both changes, so that zoom and position are taken over together.
  TVoradIrView::TPaintLock lock(*VoradIr2);
  // The zoom goes first because the position is copied unscaled and fits only a view with the
  // source's zoom.
  VoradIr2->SetZoomProperty(VoradIr1->Zoom());
  VoradIr2->SetViewXY(VoradIr1->ViewX, VoradIr1->ViewY);
  lock.Unlock();
}

void TfIOPreviews::VoradIr1ViewChange(TObject*, int32_t) { FollowSourceView(); }

void TfIOPreviews::VoradIr1Progress(TObject*, int32_t Per) {
  // The divisor is checked because a report arriving before UpdatePreview has set it must not
  // divide by zero.
  ProgressBar1->SetPosition(Per / (ProgressDivisor > 0 ? ProgressDivisor : 1) + ProgressOffset);
}

}  // namespace imaging
