// The engine's texture pixels: TGLBaseImage holds any layout OpenGL accepts (levels, faces,
// slices, compressed blocks); TGLBitmap32 is the working form, 4 bytes R, G, B, A per texel
// in OpenGL row order (row 0 is the bottom row of the picture), with imports from GUI
// bitmaps, per-texel operations and the upload into the bound texture.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/base/file_io.h"
#include "engine3d/opengl/gl_texture_format.h"
#include "platform/graphics/bitmap.h"

namespace engine3d {

// The one place where OpenGL rows meet GUI bitmap rows: GUI bitmaps number rows from the top,
// OpenGL from the bottom. With KeepRowOrder the numbers are taken as they are.
inline int32_t BitmapRowOfGLRow(int32_t GLRow, int32_t Height, bool KeepRowOrder) {
  return KeepRowOrder ? GLRow : Height - 1 - GLRow;
}

class TGLBaseImage : public TDataFile {
  PLATFORM_CLASS(TGLBaseImage, TDataFile)
public:
  explicit TGLBaseImage(platform::TPersistent* AOwner = nullptr);

  // From another base image: layout and DataSize bytes; anything else is refused.
  void Assign(const platform::TPersistent* Source) override;

  uint8_t* GetData() { return FData.data(); }
  const uint8_t* GetData() const { return FData.data(); }
  // Bytes actually held (a blank image holds none).
  size_t StoredSize() const { return FData.size(); }
  // Sizes in 64 bits: the dimensions are the caller's and may be large.
  int64_t LevelSize(int32_t Level) const;
  int64_t DataSize() const;
  // Largest pixel block an image holds (the 32-bit byte count uploads and offsets use).
  static constexpr int64_t cMaxDataSize = INT32_MAX;
  // The byte count of a pixel block of Size bytes, or EOutOfMemory "Out of memory" when it
  // is negative or above cMaxDataSize; callers check before they change the image.
  static size_t CheckedBlockSize(int64_t Size);
  uint8_t* LevelAddress(int32_t Level, GLenum Face);
  bool IsEmpty() const { return Width == 0 || Height == 0; }
  bool IsCompressed() const { return IsCompressedInternalFormat(InternalFormat); }
  bool IsPlainRGBA() const;
  virtual void ClearLevels();
  // Converts any stored layout to one level of R, G, B, A bytes through OpenGL.
  void MakePlainRGBA();

  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Depth = 0;
  int32_t LevelCount = 1;
  GLenum ColorFormat = GL_RGBA;
  TGLInternalFormat InternalFormat = tfRGBA8;
  GLenum DataType = GL_UNSIGNED_BYTE;
  int32_t ElementSize = 4;
  std::vector<int32_t> LevelOffsets;
  bool CubeMap = false;
  bool TextureArray = false;

protected:
  void ResizeData(int32_t Size) { FData.assign(static_cast<size_t>(Size), 0); }
  std::vector<uint8_t> FData;
};

// What an upload without pixels may reserve in the driver: its sizes are halved, the largest
// first (a cube map's width and height together, so that its faces stay square), until the
// texture (its faces and mipmaps) takes no more than Bytes, or is one texel. Reserved tells
// what it took, Reduced whether it was made smaller; an upload with pixels is not held and
// reserves nothing here.
struct TBlankUploadBudget {
  int64_t Bytes = 0;
  int32_t TexelBytes = 4;
  int64_t Reserved = 0;
  bool Reduced = false;
};

class TGLBitmap32 : public TGLBaseImage {
  PLATFORM_CLASS(TGLBitmap32, TGLBaseImage)
public:
  explicit TGLBitmap32(platform::TPersistent* AOwner = nullptr);

  void SetWidth(int32_t V);
  void SetHeight(int32_t V);
  void SetDepth(int32_t V);
  void SetCubeMap(bool V);
  void SetTextureArray(bool V);
  void SetColorFormat(GLenum F);
  bool Blank() const { return FBlank; }
  void SetBlank(bool V);
  void ClearLevels() override;

  // Row y in OpenGL order (0 = bottom of the picture).
  uint8_t* ScanLine(int32_t Y);

  // Null, another image, or a GUI graphic (imported upright unless KeepRowOrder).
  void Assign(const platform::TPersistent* Source) override;
  void AssignFrom24BitBitmap(platform::TBitmap& Bitmap);
  void AssignFrom32BitBitmap(platform::TBitmap& Bitmap);
  // A new 32-bit bitmap (caller owns it), top row first; null when blank, or when the image
  // could not be made plain RGBA (the driver lacks its format).
  std::unique_ptr<platform::TBitmap> ToBitmap();

  void SetAlphaFromIntensity();
  void SetAlphaTransparentForColor(platform::TColor Color);
  void SetAlphaTransparentForValue(uint32_t Value);
  void SetAlphaToValue(uint8_t A);
  void InvertAlpha();
  void SqrtAlpha();
  void BrightnessCorrection(float Factor);
  void GammaCorrection(float Gamma);
  void HeightToNormalMap(float Scale, bool WrapX, bool WrapY);

  // Uploads into the texture bound to Target in the current context; returns the texture's
  // size. OpenGL errors are left pending for the caller. False when a level could not be
  // handed over at all (a compressed 1D or 3D image, a missing entry point, a cube-map array).
  // An upload without pixels (blank) is held to Budget when one is given.
  [[nodiscard]] bool UploadToTexture(GLenum Target, int32_t MinFilter, GLenum InternalGLFormat, int32_t& TexWidth,
                                     int32_t& TexHeight, int32_t& TexDepth, TBlankUploadBudget* Budget = nullptr);

  bool KeepRowOrder = false;

private:
  void CopyBitmapRows(platform::TBitmap& Bitmap, int32_t SrcBytesPerTexel);
  void ApplyColorTable(const uint8_t Table[256]);
  bool FBlank = false;
};

// Minification filters from miNearestMipmapNearest on use mipmaps (the texture's order:
// miNearest, miLinear, miNearestMipmapNearest, ...).
inline bool IsMipmapMinFilter(int32_t MinFilter) { return MinFilter >= 2; }

void InitGLBitmap32Classes();

}  // namespace engine3d
