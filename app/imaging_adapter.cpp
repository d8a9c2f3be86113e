#include "app/imaging_adapter.h"

#include <algorithm>
#include <cstring>

#include "imaging/core/ie_bitmap.h"

namespace app {

namespace {

[[noreturn]] void FileIOUnavailable() {
  throw EImagingUnavailable("Image file input/output is not available yet");
}

[[noreturn]] void ProcessingUnavailable() {
  throw EImagingUnavailable("Image processing is not available yet");
}

}  // namespace

bool ImageFileIOAvailable() { return false; }

void LoadImageFile(const std::string&, imaging::TIEBitmap&, TImageFileInfo*) { FileIOUnavailable(); }

void SaveImagePNG(const std::string&, imaging::TIEBitmap&, const std::vector<std::string>&,
                  const std::vector<std::string>&, bool, int32_t) {
  FileIOUnavailable();
}

void SaveImageTGA(const std::string&, imaging::TIEBitmap&, const std::string&, const std::string&, bool) {
  FileIOUnavailable();
}

void ResampleImageLanczos3(imaging::TIEBitmap&, int32_t, int32_t) { ProcessingUnavailable(); }
void RotateImage(imaging::TIEBitmap&, double, bool, platform::TColor) { ProcessingUnavailable(); }
void FlipImage(imaging::TIEBitmap&, int32_t) { ProcessingUnavailable(); }

void ImageToBitmap32(imaging::TIEBitmap& Image, platform::TBitmap& Bitmap) {
  const int32_t W = Image.Width(), H = Image.Height();
  Bitmap.SetPixelFormat(platform::TPixelFormat::pf32bit);
  Bitmap.SetSize(W, H);
  if (W <= 0 || H <= 0) return;
  imaging::TIEBitmap* Src = &Image;
  imaging::TIEBitmap Converted;
  if (Image.PixelFormat() != imaging::ie24RGB) {
    Converted.AssignImage(&Image);
    if (!Converted.SetPixelFormat(imaging::ie24RGB)) throw platform::EInvalidGraphic("Invalid pixel format");
    Src = &Converted;
  }
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* s = static_cast<const uint8_t*>(Src->ScanLine(y));
    uint8_t* d = Bitmap.ScanLine(y);
    for (int32_t x = 0; x < W; ++x, s += 3, d += 4) {
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
    }
  }
}

void BitmapToImage24(platform::TBitmap& Bitmap, imaging::TIEBitmap& Image) {
  const int32_t W = Bitmap.Width(), H = Bitmap.Height();
  if (Bitmap.PixelFormat() != platform::TPixelFormat::pf32bit) Bitmap.SetPixelFormat(platform::TPixelFormat::pf32bit);
  if (!Image.Allocate(W, H, imaging::ie24RGB)) throw platform::EOutOfMemory("Out of memory");
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* s = Bitmap.ScanLine(y);
    uint8_t* d = static_cast<uint8_t*>(Image.ScanLine(y));
    for (int32_t x = 0; x < W; ++x, s += 4, d += 3) {
      d[0] = s[0], d[1] = s[1], d[2] = s[2];
    }
  }
}

void ImageAlphaToBitmap8(imaging::TIEBitmap& Image, platform::TBitmap& Alpha) {
  if (!Image.HasAlphaChannel()) return;
  imaging::TIEBitmap* A = Image.GetAlphaChannel();
  const int32_t W = std::min(A->Width(), Alpha.Width()), H = std::min(A->Height(), Alpha.Height());
  for (int32_t y = 0; y < H; ++y)
    std::memcpy(Alpha.ScanLine(y), A->ScanLine(y), static_cast<size_t>(std::max(W, 0)));
}

void Bitmap8ToImageAlpha(platform::TBitmap& Alpha, imaging::TIEBitmap& Image) {
  imaging::TIEBitmap* A = Image.GetAlphaChannel();
  if (!A->Allocate(Alpha.Width(), Alpha.Height(), imaging::ie8g)) throw platform::EOutOfMemory("Out of memory");
  for (int32_t y = 0; y < Alpha.Height(); ++y)
    std::memcpy(A->ScanLine(y), Alpha.ScanLine(y), static_cast<size_t>(Alpha.Width()));
}

bool ImageHasAlpha(imaging::TIEBitmap& Image) { return Image.HasAlphaChannel(); }

}  // namespace app
