// Every call the baker makes into the imaging library, in one place: loading an image
// file by its extension, writing PNG and TGA files with their text fields, Lanczos
// resampling, rotating and flipping, and moving pixels between the library's image
// container and GUI bitmaps. Each call makes its own I/O or processing component, attached
// to the caller's image, and frees it at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/rtl/sysutils.h"

namespace imaging {
class TIEBitmap;
}

namespace app {

class EImagingUnavailable : public platform::Exception {
public:
  using Exception::Exception;
  const char* ClassName() const override { return "EImagingUnavailable"; }
};

// What a load found besides the pixels.
struct TImageFileInfo {
  std::string TGAAuthor;  // the author of a TGA file's extension area; empty for other formats
};

// Whether image file input/output is connected (it is in this build).
bool ImageFileIOAvailable();

// Loads the file into Image with the reader chosen by the extension (any case). A file
// that cannot be read raises.
void LoadImageFile(const std::string& FileName, imaging::TIEBitmap& Image, TImageFileInfo* Info);
// Writes Image (with its alpha channel when it has one) as PNG with the given text chunks
// in order, interlacing and deflate level 0..9; failures raise.
void SaveImagePNG(const std::string& FileName, imaging::TIEBitmap& Image, const std::vector<std::string>& TextKeys,
                  const std::vector<std::string>& TextValues, bool Interlaced, int32_t Compression);
// Writes Image as TGA with the author and image name of its extension area; failures raise.
void SaveImageTGA(const std::string& FileName, imaging::TIEBitmap& Image, const std::string& Author,
                  const std::string& ImageName, bool Compressed);

// Resamples Image (and its alpha channel) to exactly Width x Height with the Lanczos-3 filter.
void ResampleImageLanczos3(imaging::TIEBitmap& Image, int32_t Width, int32_t Height);
// Rotates Image in place, positive angles counter-clockwise, the uncovered area in Background.
void RotateImage(imaging::TIEBitmap& Image, double Angle, bool Antialias, platform::TColor Background);
// Mirrors Image in place: 0 left to right, 1 upside down.
void FlipImage(imaging::TIEBitmap& Image, int32_t Direction);

// Bitmap becomes a 32-bit bitmap of Image's size showing the picture upright (alpha byte 255).
void ImageToBitmap32(imaging::TIEBitmap& Image, platform::TBitmap& Bitmap);
// Image becomes a 24-bit RGB image of the bitmap's size with its pixels (the alpha byte is dropped).
void BitmapToImage24(platform::TBitmap& Bitmap, imaging::TIEBitmap& Image);
// Copies the bytes of Image's alpha channel into the 8-bit Alpha bitmap at (0, 0), clipped.
void ImageAlphaToBitmap8(imaging::TIEBitmap& Image, platform::TBitmap& Alpha);
// Gives Image a new alpha channel holding the bytes of the 8-bit Alpha bitmap.
void Bitmap8ToImageAlpha(platform::TBitmap& Alpha, imaging::TIEBitmap& Image);
bool ImageHasAlpha(imaging::TIEBitmap& Image);

}  // namespace app
