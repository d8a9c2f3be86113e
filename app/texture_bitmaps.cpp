/*
 * Makes, resets, copies, loads and saves a texture held as two bitmaps, 32-bit colour and 8-bit
 * alpha. Loading and saving go through a TIEBitmap, which carries both planes in one image. The
 * copying functions work on bitmaps that already have their size and format, so CreateTexturePair
 * comes first.
 */
#include "app/texture_bitmaps.h"

#include <algorithm>
#include <cstring>

#include "app/imaging_adapter.h"
#include "app/sculpt_reader.h"
#include "imaging/core/ie_bitmap.h"
#include "platform/graphics/colors.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/string_utils.h"
#include "toolkit/module_use_count.h"

namespace app {

namespace {
toolkit::TModuleUseCount TextureUnitUseCount;
}  // namespace

void InitTextureUnit() { TextureUnitUseCount.Enter(); }
void FinalizeTextureUnit() { TextureUnitUseCount.Leave(); }

using platform::TBitmap;

void CreateTexturePair(TBitmapPtr& Colour, TBitmapPtr& Alpha, int32_t Size, bool MeshTextureOn) {
  auto C = std::make_unique<TBitmap>();
  C->SetPixelFormat(platform::TPixelFormat::pf32bit);
  C->SetSize(Size, Size);
  auto A = std::make_unique<TBitmap>();
  A->SetPixelFormat(platform::TPixelFormat::pf8bit);
  A->SetSize(Size, Size);
  ResetTexture(*C, *A, Size, MeshTextureOn);
  // The caller's pair is replaced after both bitmaps are complete, so an exception before this
  // point leaves the old pair in place.
  Colour = std::move(C);
  Alpha = std::move(A);
}

void FreeTexturePair(TBitmapPtr& Colour, TBitmapPtr& Alpha) {
  Colour.reset();
  Alpha.reset();
}

void GridPenColor(int32_t Line, platform::TPen& Pen, int32_t) {
  if (Line % 8 == 0)
    Pen.SetColor(0x0000FF);
  else if (Line % 4 == 0)
    Pen.SetColor(0xFF0000);
  else if (Line % 2 == 0)
    Pen.SetColor(0x000000);
  else
    Pen.SetColor(0x808080);
}

void ResetTexture(TBitmap& Colour, TBitmap& Alpha, int32_t Size, bool MeshTextureOn) {
  platform::TCanvas& C = *Colour.Canvas();
  C.Pen()->SetColor(platform::clWhite);
  C.Pen()->SetWidth(1);
  C.Pen()->SetStyle(platform::TPenStyle::psSolid);
  C.Brush()->SetColor(platform::clWhite);
  C.Brush()->SetStyle(platform::TBrushStyle::bsSolid);
  C.Rectangle(0, 0, Size, Size);
  if (MeshTextureOn) {
    C.Brush()->SetStyle(platform::TBrushStyle::bsClear);
    const int32_t Cell = Size / 32;
    auto Lines = [&](int32_t i, int32_t p) {
      GridPenColor(i, *C.Pen(), 0);
      C.MoveTo(p, 0);
      C.LineTo(p, Size - 1);
      GridPenColor(i, *C.Pen(), 1);
      C.MoveTo(0, p);
      C.LineTo(Size - 1, p);
    };
    for (int32_t i = 1; i <= 32; ++i) Lines(i, Cell * i - 1);
    for (int32_t i = 0; i <= 31; ++i) Lines(i, Cell * i);
  }
  for (int32_t y = 0; y < Alpha.Height(); ++y) std::memset(Alpha.ScanLine(y), 255, static_cast<size_t>(Alpha.Width()));
}

void CopyAlphaPlane(TBitmap& Source, TBitmap& Dest, int32_t Size) {
  // One byte per pixel, copied row by row because rows may be padded. Both bitmaps must be at
  // least Size x Size.
  for (int32_t y = 0; y < Size; ++y) std::memcpy(Dest.ScanLine(y), Source.ScanLine(y), static_cast<size_t>(Size));
}

void CopyTexturePair(TBitmap& SourceColour, TBitmap& SourceAlpha, TBitmap& DestColour, TBitmap& DestAlpha,
                     int32_t Size) {
  DestColour.Canvas()->Draw(0, 0, &SourceColour);
  CopyAlphaPlane(SourceAlpha, DestAlpha, Size);
}

void TexturePairFromImage(imaging::TIEBitmap& Image, TBitmap& Colour, TBitmap& Alpha) {
  TBitmap Picture;
  ImageToBitmap32(Image, Picture);
  // Copies the common area alone, so a smaller picture leaves the remaining colour pixels as they
  // were.
  const int32_t W = std::min(Picture.Width(), Colour.Width()), H = std::min(Picture.Height(), Colour.Height());
  for (int32_t y = 0; y < H; ++y) std::memcpy(Colour.ScanLine(y), Picture.ScanLine(y), static_cast<size_t>(W) * 4);
  // Without an alpha channel the picture is opaque; keeping the old alpha would save a
  // stale transparency with it later.
  if (ImageHasAlpha(Image))
    ImageAlphaToBitmap8(Image, Alpha);
  else
    for (int32_t y = 0; y < Alpha.Height(); ++y) std::memset(Alpha.ScanLine(y), 255, static_cast<size_t>(Alpha.Width()));
}

void LoadTexture(TBitmap& Colour, TBitmap& Alpha, const std::string& FileName, int32_t Size) {
  imaging::TIEBitmap Image;
  LoadImageFile(FileName, Image, nullptr);
  // Both sides are forced to Size, so a picture that is not square is stretched. The pair is still
  // untouched here, and a load that raises leaves it as it was.
  ResampleImageLanczos3(Image, Size, Size);
  TexturePairFromImage(Image, Colour, Alpha);
}

void TextureToImage(TBitmap& Colour, TBitmap* Alpha, imaging::TIEBitmap& Image) {
  BitmapToImage24(Colour, Image);
  if (Alpha) Bitmap8ToImageAlpha(*Alpha, Image);
}

std::string TextureSaveName(const std::string& FileName, bool& Png, std::string& ImageName) {
  // The case of the extension does not matter, and everything but PNG is saved as TGA: Head.Png
  // gives Head.png, while head.bmp and a bare head both give head.tga. ImageName is head without
  // folder or extension.
  Png = platform::UpperCase(platform::ExtractFileExt(FileName)) == ".PNG";
  const std::string Base = platform::ChangeFileExt(FileName, "");
  ImageName = platform::ExtractFileName(Base);
  return Base + (Png ? ".png" : ".tga");
}

std::string SaveTexture(const std::string& FileName, TBitmap& Colour, TBitmap* Alpha) {
  bool Png = false;
  std::string ImageName;
  const std::string Target = TextureSaveName(FileName, Png, ImageName);
  imaging::TIEBitmap Image;
  TextureToImage(Colour, Alpha, Image);
  if (Png)
    SaveImagePNG(Target, Image, {"Author", "ImageName"}, {VendrilAuthor, ImageName}, false, 9);
  else
    SaveImageTGA(Target, Image, VendrilAuthor, ImageName, true);
  // Can differ from FileName in its extension, so callers should use this name to find the file.
  return Target;
}

}  // namespace app
