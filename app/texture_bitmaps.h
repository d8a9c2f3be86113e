// The texture pairs the user works on: a 32-bit colour bitmap (blue, green, red, alpha)
// and an 8-bit alpha bitmap, both TextureSize square, row 0 on top.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/bitmap.h"

namespace imaging {
class TIEBitmap;
}

namespace app {

using TBitmapPtr = std::unique_ptr<platform::TBitmap>;

// The texture unit's start-up and shut-down steps. The unit's state (the texture pairs
// and the bakes' per-face light values) lives in the main window's objects, so the steps
// only keep the unit's start-up count.
void InitTextureUnit();
void FinalizeTextureUnit();

// Both bitmaps made at Size x Size and reset.
void CreateTexturePair(TBitmapPtr& Colour, TBitmapPtr& Alpha, int32_t Size, bool MeshTextureOn);
void FreeTexturePair(TBitmapPtr& Colour, TBitmapPtr& Alpha);
// White, with the 32 x 32 UV grid when MeshTextureOn; the alpha fully opaque.
void ResetTexture(platform::TBitmap& Colour, platform::TBitmap& Alpha, int32_t Size, bool MeshTextureOn);
// Grid line colour by line number: red every 8th, blue every 4th, black even, grey odd.
void GridPenColor(int32_t Line, platform::TPen& Pen, int32_t Kind);
void CopyAlphaPlane(platform::TBitmap& Source, platform::TBitmap& Dest, int32_t Size);
void CopyTexturePair(platform::TBitmap& SourceColour, platform::TBitmap& SourceAlpha, platform::TBitmap& DestColour,
                     platform::TBitmap& DestAlpha, int32_t Size);

// Loads a picture stretched to Size x Size. A picture without alpha loads fully opaque.
// Errors raise, and then the pair is left as it was.
void LoadTexture(platform::TBitmap& Colour, platform::TBitmap& Alpha, const std::string& FileName, int32_t Size);

// The pair takes a loaded picture already of the texture size; without an alpha channel
// the alpha becomes fully opaque.
void TexturePairFromImage(imaging::TIEBitmap& Image, platform::TBitmap& Colour, platform::TBitmap& Alpha);
// What SaveTexture writes: a 24-bit image of the colour bitmap with the alpha bitmap as
// its alpha channel when one is given.
void TextureToImage(platform::TBitmap& Colour, platform::TBitmap* Alpha, imaging::TIEBitmap& Image);

// Where SaveTexture writes: the name with ".png" when its extension is ".PNG" in any case,
// otherwise with ".tga"; ImageName is the file part without extension.
std::string TextureSaveName(const std::string& FileName, bool& Png, std::string& ImageName);
// Writes the pair as PNG (text chunks "Author" and "ImageName", level 9) or TGA (author,
// image name, compressed) and returns the name written. Errors raise.
std::string SaveTexture(const std::string& FileName, platform::TBitmap& Colour, platform::TBitmap* Alpha);

}  // namespace app
