// Resolution adjustment after a load: an image with different horizontal and vertical
// resolutions is stretched so that it shows at its true proportions with one resolution.
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/processing/resample/ie_resample.h"
#include "imaging/processing/resample/ie_resample_nearest.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

namespace {
std::string AdjustWarning(int64_t Width, int64_t Height, const std::string& Why) {
  return "Resolution adjustment to " + std::to_string(Width) + " x " + std::to_string(Height) +
         " pixels not done: " + Why;
}
}  // namespace

// The stretched image is held to the memory budget of loads: resolutions from a file could ask
// for any size (2000 x 1000 pixels at 100000 x 1 dpi wanted 2000 x 100000000). A size refused,
// or one that cannot be allocated, leaves image and parameters as they were and sets the
// abort flag and LastWarning.
void TVoradIrIO::AdjustDPI() {
  if (!MakeConsistentBitmap(TIEPixelFormatSet())) return;
  TIOParamsVals& p = Params();
  TIEBitmap* bmp = IEBitmap();
  if (p.DpiX == p.DpiY || p.DpiX <= 0 || p.DpiY <= 0) return;
  if (bmp->Width() <= 0 || bmp->Height() <= 0 || p.Width <= 0 || p.Height <= 0) return;
  const bool scaleHeight = p.Height < p.Width;
  const double side = scaleHeight ? double(p.Height) / p.DpiY * p.DpiX : double(p.Width) / p.DpiX * p.DpiY;
  const int64_t n = side < 4.0e18 ? int64_t(side) : INT64_MAX;
  const int64_t w = scaleHeight ? p.Width : n, h = scaleHeight ? n : p.Height;
  if (w <= 0 || h <= 0) return;
  auto refuse = [&](const std::string& Why) {
    Aborting = true;
    LastWarning = AdjustWarning(w, h, Why);
    IEIODebugLog(LastWarning);
  };
  const int64_t budget = IEGetLoadBudget();
  const TIEPixelFormat pf = FilteredAdjustDPI ? ie24RGB : bmp->PixelFormat();
  const int64_t bytes = IEPictureBytes(w, h, IEPixelFormatBits[pf]);
  if (w > INT32_MAX || h > INT32_MAX) return refuse("a side is longer than " + std::to_string(INT32_MAX) + " pixels");
  if (budget > 0 && bytes > budget)
    return refuse("its " + std::to_string(bytes) + " bytes are over the limit of " + std::to_string(budget) + " bytes");
  auto result = std::make_unique<TIEBitmap>();
  std::unique_ptr<TIEBitmap> alpha, newAlpha;
  bool made = result->Allocate(int32_t(w), int32_t(h), pf);
  if (made && bmp->HasAlphaChannel()) {
    alpha = std::make_unique<TIEBitmap>();
    newAlpha = TIEBitmap::CreateAlpha(int32_t(w), bmp->Location(), int32_t(h), false);
    made = alpha->Assign(bmp->GetAlphaChannel()) && !alpha->IsEmpty() && newAlpha->Width() == w;
  }
  if (!made) return refuse("the image cannot be allocated");
  if (scaleHeight) {
    p.Height = int32_t(h);
    p.DpiY = p.DpiX;
  } else {
    p.Width = int32_t(w);
    p.DpiX = p.DpiY;
  }
  try {
    if (FilteredAdjustDPI) {
      if (bmp->PixelFormat() != ie24RGB && !bmp->ConvertToPixelFormat(ie24RGB))
        return refuse("the image cannot be allocated");
      IEResampleFiltered(bmp, result.get(), rfFastLinear, nullptr, TIEProgressEvent());
    } else {
      IEStretchNearest(bmp, result.get(), nullptr, TIEProgressEvent());
    }
  } catch (const platform::EOutOfMemory&) {
    return refuse("the image cannot be allocated");
  }
  if (alpha) IEStretchNearest(alpha.get(), newAlpha.get(), nullptr, TIEProgressEvent());
  // The image takes the stretched pixels and alpha over (storage moved, not copied where it can
  // be); either refused leaves it as it was.
  if (!bmp->TakeImage(*result) || (newAlpha && !bmp->TakeAlphaChannel(*newAlpha)))
    return refuse("the image cannot be allocated");
}

}  // namespace imaging
