// TIEBitmap over a GUI-library bitmap (ieTBitmap). The raster bitmap of the platform layer
// is not available to this library yet: such storage cannot be made, so allocation in
// ieTBitmap reports False and the images stay where they are.
#include "imaging/core/ie_bitmap.h"

namespace imaging {

bool TIEBitmap::AllocateTBitmapStorage() { return false; }

void TIEBitmap::FreeTBitmap() { FTBitmap = nullptr; }

void TIEBitmap::WrapTBitmap(platform::TBitmap* Bmp, bool FreeFirst) {
  if (FreeFirst) FreeImage(true);
  (void)Bmp;
}

void TIEBitmap::SyncFromTBitmap() {}

void TIEBitmap::BuildRowCache() { FRowCache.clear(); }

void TIEBitmap::FreeRowCache() { FRowCache.clear(); }

platform::TBitmap* TIEBitmap::GetTBitmap() {
  if (!SetLocation(ieTBitmap)) return nullptr;
  ApplyCanvasTransform();
  return FTBitmap;
}

platform::TCanvas* TIEBitmap::GetCanvas() { return nullptr; }

void TIEBitmap::ApplyCanvasTransform() {}

void TIEBitmap::UpdateTBitmapPalette() {}

bool TIEBitmap::CopyFromTBitmap(platform::TBitmap*) { return false; }

bool TIEBitmap::StretchTo(TIEBitmap*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                          TResampleFilter, int32_t) {
  return false;
}

bool TIEBitmap::StretchToTBitmap(platform::TBitmap*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 int32_t, int32_t, TResampleFilter, int32_t) {
  return false;
}

}  // namespace imaging
