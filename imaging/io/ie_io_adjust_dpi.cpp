// Resolution adjustment after a load: an image with different horizontal and vertical
// resolutions is stretched so that it shows at its true proportions with one resolution.
#include <memory>

#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/processing/resample/ie_resample.h"
#include "imaging/processing/resample/ie_resample_nearest.h"

namespace imaging {

void TVoradIrIO::AdjustDPI() {
  if (!MakeConsistentBitmap(TIEPixelFormatSet())) return;
  TIOParamsVals& p = Params();
  TIEBitmap* bmp = IEBitmap();
  if (p.DpiX == p.DpiY || p.DpiX <= 0 || p.DpiY <= 0) return;
  if (bmp->Width() <= 0 || bmp->Height() <= 0 || p.Width <= 0 || p.Height <= 0) return;
  if (p.Height < p.Width) {
    p.Height = int32_t(double(p.Height) / p.DpiY * p.DpiX);
    p.DpiY = p.DpiX;
  } else {
    p.Width = int32_t(double(p.Width) / p.DpiX * p.DpiY);
    p.DpiX = p.DpiY;
  }
  if (p.Width <= 0 || p.Height <= 0) return;
  std::unique_ptr<TIEBitmap> alpha;
  if (bmp->HasAlphaChannel()) {
    alpha = std::make_unique<TIEBitmap>();
    alpha->Assign(bmp->GetAlphaChannel());
  }
  auto result = std::make_unique<TIEBitmap>();
  if (FilteredAdjustDPI) {
    result->Allocate(p.Width, p.Height, ie24RGB);
    if (bmp->PixelFormat() != ie24RGB) bmp->ConvertToPixelFormat(ie24RGB);
    IEResampleFiltered(bmp, result.get(), rfFastLinear, nullptr, TIEProgressEvent());
  } else {
    result->Allocate(p.Width, p.Height, bmp->PixelFormat());
    IEStretchNearest(bmp, result.get(), nullptr, TIEProgressEvent());
  }
  bmp->Assign(result.get());
  if (alpha) {
    TIEBitmap* newAlpha = bmp->GetAlphaChannel();
    newAlpha->Allocate(p.Width, p.Height, alpha->PixelFormat());
    IEStretchNearest(alpha.get(), newAlpha, nullptr, TIEProgressEvent());
  }
}

}  // namespace imaging
