// The metafile import: enhanced and Windows metafiles read by the graphics layer's metafile
// class and rendered into a DIB section at a chosen size, then copied into the working image.
#include <algorithm>
#include <memory>

#include "imaging/core/dib/ie_dib_bitmap.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/graphics/fill.h"
#include "platform/graphics/metafile.h"

namespace imaging {

int32_t IEMetafileRasterLimit = 8000;

namespace {

// The key colour of the second rendering: pixels that keep it are transparent.
constexpr TColor kAlphaKey = platform::RGB(3, 2, 1);

// The rendering size for the asked Width x Height (see ImportMetafile).
void ImportSize(const platform::TMetafile& M, int32_t Width, int32_t Height, int32_t& W, int32_t& H) {
  const int64_t mw = M.Width(), mh = M.Height();
  int64_t w = mw, h = mh;
  if (Width > 0 || Height > 0) {
    if (Width >= 1 && Height >= 1) {
      w = Width, h = Height;
    } else if (Width < 0) {
      w = int64_t(Height) * mw / mh, h = Height;
    } else {
      w = Width, h = int64_t(Width) * mh / mw;
    }
  }
  const int64_t limit = std::max(IEMetafileRasterLimit, 1);
  if (w > limit || h > limit) {
    if (w >= h) {
      h = h * limit / w, w = limit;
    } else {
      w = w * limit / h, h = limit;
    }
  }
  W = int32_t(std::max<int64_t>(w, 1));
  H = int32_t(std::max<int64_t>(h, 1));
}

void Render(const platform::TMetafile& M, TIEDibbitmap& Dib, TColor Fill) {
  platform::HBRUSH brush = platform::CreateSolidBrush(Fill);
  platform::FillRect(Dib.DC(), platform::Rect(0, 0, Dib.Width(), Dib.Height()), brush);
  platform::DeleteObject(brush);
  M.Play(*Dib.DC(), platform::Rect(0, 0, Dib.Width(), Dib.Height()));
}

}  // namespace

bool IERenderMetafile(const platform::TMetafile& Metafile, TIEBitmap& Target, int32_t Width, int32_t Height,
                      TColor Background, bool WithAlpha) {
  if (Metafile.Width() == 0 || Metafile.Height() == 0 || Width == 0 || Height == 0) return false;
  int32_t w, h;
  ImportSize(Metafile, Width, Height, w, h);
  TIEDibbitmap dib;
  if (!dib.CreateDIB(w, h, 24)) return false;
  Render(Metafile, dib, Background);
  if (!Target.CopyFromTIEDibbitmap(&dib)) return false;
  Target.RemoveAlphaChannel();
  if (Target.Width() != w || Target.Height() != h) return false;
  if (!WithAlpha) return true;
  Render(Metafile, dib, kAlphaKey);
  // A channel that cannot be made fails the import: the picture would lose its transparency.
  TIEBitmap* alpha = Target.GetAlphaChannel();
  if (!alpha || alpha->IsEmpty()) return false;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = static_cast<uint8_t*>(dib.ScanLine(y));
    auto* a = static_cast<uint8_t*>(alpha->ScanLine(y));
    for (int32_t x = 0; x < w; ++x, s += 3) a[x] = (s[0] == 1 && s[1] == 2 && s[2] == 3) ? 0 : 255;
  }
  alpha->SyncFull();
  return true;
}

void IESetMetafileParams(TIOParamsVals& Params, const platform::TMetafile& Metafile, int32_t Width, int32_t Height) {
  Params.FileName.clear();
  Params.FileType = Metafile.Enhanced() ? ioEMF : ioWMF;
  Params.BitsPerSample = 8;
  Params.SamplesPerPixel = 3;
  Params.Width = Params.OriginalWidth = Width;
  Params.Height = Params.OriginalHeight = Height;
  Params.SetDpiX(DefaultDpiX);
  Params.SetDpiY(DefaultDpiY);
  Params.FreeColorMap();
}

void IEReadMetafileEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                         TIEProgressRec& Progress) {
  platform::TMetafile m;
  try {
    m.LoadFromStream(Stream);
  } catch (const platform::Exception&) {
    if (Progress.Aborting) *Progress.Aborting = true;
    return;
  }
  int32_t w = 0, h = 0;
  if (m.Width() > 0 && m.Height() > 0) ImportSize(m, -1, -1, w, h);
  IESetMetafileParams(Params, m, Preview ? m.Width() : w, Preview ? m.Height() : h);
  // A metafile cut short draws what it holds, and the load is flagged.
  if (!m.Complete()) Progress.Abort();
  if (Preview) return;
  if (!IERenderMetafile(m, Bitmap, -1, -1, platform::clWhite, true)) Progress.Abort();
}

void TVoradIrIO::ImportMetafile(const platform::TMetafile& Metafile, int32_t Width, int32_t Height, bool WithAlpha) {
  Aborting = false;
  if (Metafile.Width() == 0 || Metafile.Height() == 0) {
    Aborting = true;
    return;
  }
  if (Width == 0 || Height == 0 || !MakeConsistentBitmap(TIEPixelFormatSet())) return;
  FParams->ResetInfo();
  int32_t w, h;
  ImportSize(Metafile, Width, Height, w, h);
  IESetMetafileParams(*FParams, Metafile, w, h);
  ApplyDPIToView();
  // A metafile cut short draws what it holds, and the import is flagged.
  if (!IERenderMetafile(Metafile, *FIEBitmap, Width, Height, Background(), WithAlpha) || !Metafile.Complete())
    Aborting = true;
  UpdateAttachedImage();
}

// A file that is no metafile raises after OnFinishWork, with the abort flag set.
void TVoradIrIO::ImportMetafileFile(const std::string& FileName, int32_t Width, int32_t Height, bool WithAlpha) {
  if (HandOff([=, this] { ImportMetafileFile(FileName, Width, Height, WithAlpha); })) return;
  platform::TMetafile m;
  try {
    m.LoadFromFile(FileName);
  } catch (...) {
    Aborting = true;
    FParams->FileName = FileName;
    DoFinishWork();
    throw;
  }
  ImportMetafile(m, Width, Height, WithAlpha);
  FParams->FileName = FileName;
  DoFinishWork();
}

void TVoradIrIO::ImportMetafileStream(platform::TStream& Stream, int32_t Width, int32_t Height, bool WithAlpha) {
  if (HandOff([=, this, &Stream] { ImportMetafileStream(Stream, Width, Height, WithAlpha); })) return;
  platform::TMetafile m;
  try {
    m.LoadFromStream(Stream);
  } catch (...) {
    Aborting = true;
    DoFinishWork();
    throw;
  }
  ImportMetafile(m, Width, Height, WithAlpha);
  DoFinishWork();
}

void TVoradIrIO::MetafileParams(platform::TStream& Stream) {
  platform::TMetafile m;
  m.LoadFromStream(Stream);
  IESetMetafileParams(*FParams, m, m.Width(), m.Height());
}

}  // namespace imaging
