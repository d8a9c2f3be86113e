/*
 * Wraps the imaging library so that callers deal with plain functions and exceptions. File and
 * processing calls attach a short-lived component to the caller's image, set its parameters, run
 * one operation and, for files, turn the component's abort flag into an exception. The pixel
 * functions use no component: they copy between the image and a bitmap row by row through
 * ScanLine, so the two sides may pad their rows differently.
 */
#include "app/imaging_adapter.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/processing/ie_proc.h"
#include "platform/rtl/lists.h"

namespace app {

namespace {

// An I/O component working on the caller's image for one operation, as the baker uses it:
// no owner, no asynchronous mode.
class TImageIO {
public:
  // Keeps a pointer to Image, which therefore has to outlive this object; the functions below hold
  // it as a local for that reason.
  explicit TImageIO(imaging::TIEBitmap& Image) : FIO(nullptr) { FIO.SetAttachedIEBitmap(&Image); }
  imaging::TVoradIrIO* operator->() { return &FIO; }
  imaging::TIOParamsVals& Params() { return FIO.Params(); }

private:
  imaging::TVoradIrIO FIO;
};

class TImageProc {
public:
  explicit TImageProc(imaging::TIEBitmap& Image) : FProc(nullptr) { FProc.SetAttachedIEBitmap(&Image); }
  imaging::TVoradIrProc* operator->() { return &FProc; }

private:
  imaging::TVoradIrProc FProc;
};

// Creates the list when the parameters hold none and clears it otherwise, so that no earlier
// entries remain in front of the new ones. Keys and values are passed as two parallel lists, in
// the caller's order.
void SetTextList(std::unique_ptr<platform::TStringList>& List, const std::vector<std::string>& Items) {
  if (!List) List = std::make_unique<platform::TStringList>();
  List->Clear();
  for (const std::string& s : Items) List->Add(s);
}

}  // namespace

bool ImageFileIOAvailable() { return true; }

void LoadImageFile(const std::string& FileName, imaging::TIEBitmap& Image, TImageFileInfo* Info) {
  TImageIO io(Image);
  io->LoadFromFile(FileName);  // raises when the file cannot be opened
  // A reader that gave up sets the abort flag; the caller must not take half a picture for a whole one.
  if (io->Aborting) {
    // A picture over the memory budget says which limit it passed.
    const std::string why = io->LastWarning.empty() ? std::string() : ": " + io->LastWarning;
    throw platform::EInvalidGraphic("Cannot read the image file " + FileName + why);
  }
  // Info may be null, and it is filled only after a complete load; when this function throws, it
  // keeps its old content.
  if (Info) Info->TGAAuthor = io.Params().TGAAuthor;
}

void SaveImagePNG(const std::string& FileName, imaging::TIEBitmap& Image, const std::vector<std::string>& TextKeys,
                  const std::vector<std::string>& TextValues, bool Interlaced, int32_t Compression) {
  TImageIO io(Image);
  imaging::TIOParamsVals& p = io.Params();
  SetTextList(p.PNGTextKeys, TextKeys);
  SetTextList(p.PNGTextValues, TextValues);
  p.PNGInterlaced = Interlaced;
  p.PNGCompression = Compression;
  io->SaveToFilePNG(FileName);
  // A failed write is reported through the flag, as with reading, so it has to be tested before io
  // goes out of scope.
  if (io->Aborting) throw platform::EInvalidGraphic("Cannot write the image file " + FileName);
}

void SaveImageTGA(const std::string& FileName, imaging::TIEBitmap& Image, const std::string& Author,
                  const std::string& ImageName, bool Compressed) {
  TImageIO io(Image);
  imaging::TIOParamsVals& p = io.Params();
  p.TGAAuthor = Author;
  p.TGAImageName = ImageName;
  p.TGACompressed = Compressed;
  io->SaveToFileTGA(FileName);
  if (io->Aborting) throw platform::EInvalidGraphic("Cannot write the image file " + FileName);
}

void ResampleImageLanczos3(imaging::TIEBitmap& Image, int32_t Width, int32_t Height) {
  TImageProc proc(Image);
  proc->Resample(Width, Height, imaging::rfLanczos3);
}

void RotateImage(imaging::TIEBitmap& Image, double Angle, bool Antialias, platform::TColor Background) {
  TImageProc proc(Image);
  proc->Rotate(Angle, Antialias, 0, Background);
}

void FlipImage(imaging::TIEBitmap& Image, int32_t Direction) {
  TImageProc proc(Image);
  // The cast keeps the low 8 bits, so 256 would act as 0; pass the documented values.
  proc->Flip(static_cast<uint8_t>(Direction));
}

void ImageToBitmap32(imaging::TIEBitmap& Image, platform::TBitmap& Bitmap) {
  const int32_t W = Image.Width(), H = Image.Height();
  Bitmap.SetPixelFormat(platform::TPixelFormat::pf32bit);
  Bitmap.SetSize(W, H);
  // An empty picture still gives the bitmap its format and size, but there are no rows to touch.
  if (W <= 0 || H <= 0) return;
  imaging::TIEBitmap* Src = &Image;
  // Declared outside the branch because Src may point to it until the last row is copied.
  // Converting this copy leaves the caller's image in its own pixel format.
  imaging::TIEBitmap Converted;
  if (Image.PixelFormat() != imaging::ie24RGB) {
    if (!Converted.AssignImage(&Image)) throw platform::EOutOfMemory("Out of memory");
    if (!Converted.SetPixelFormat(imaging::ie24RGB)) throw platform::EInvalidGraphic("Invalid pixel format");
    Src = &Converted;
  }
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* s = static_cast<const uint8_t*>(Src->ScanLine(y));
    uint8_t* d = Bitmap.ScanLine(y);
    for (int32_t x = 0; x < W; ++x, s += 3, d += 4) {
      // The colour bytes keep their order: 10 20 30 becomes 10 20 30 255.
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
    }
  }
}

void BitmapToImage24(platform::TBitmap& Bitmap, imaging::TIEBitmap& Image) {
  const int32_t W = Bitmap.Width(), H = Bitmap.Height();
  // Unlike the opposite direction, this converts the caller's own bitmap, which stays 32-bit
  // afterwards.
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

// Without an alpha channel the bitmap keeps its bytes, so the caller has to fill it with a default
// beforehand.
void ImageAlphaToBitmap8(imaging::TIEBitmap& Image, platform::TBitmap& Alpha) {
  if (!Image.HasAlphaChannel()) return;
  imaging::TIEBitmap* A = Image.GetAlphaChannel();
  // Only the common area is copied: a 100 x 50 channel into a 64 x 64 bitmap writes 64 bytes in
  // each of 50 rows and leaves the last 14 rows alone. One byte per pixel is assumed on both
  // sides.
  const int32_t W = std::min(A->Width(), Alpha.Width()), H = std::min(A->Height(), Alpha.Height());
  for (int32_t y = 0; y < H; ++y)
    std::memcpy(Alpha.ScanLine(y), A->ScanLine(y), static_cast<size_t>(std::max(W, 0)));
}

void Bitmap8ToImageAlpha(platform::TBitmap& Alpha, imaging::TIEBitmap& Image) {
  imaging::TIEBitmap* A = Image.GetAlphaChannel();
  // The channel takes the bitmap's size, not Image's, so the caller has to pass a bitmap that fits
  // the picture.
  if (!A->Allocate(Alpha.Width(), Alpha.Height(), imaging::ie8g)) throw platform::EOutOfMemory("Out of memory");
  for (int32_t y = 0; y < Alpha.Height(); ++y)
    std::memcpy(A->ScanLine(y), Alpha.ScanLine(y), static_cast<size_t>(Alpha.Width()));
}

bool ImageHasAlpha(imaging::TIEBitmap& Image) { return Image.HasAlphaChannel(); }

}  // namespace app
