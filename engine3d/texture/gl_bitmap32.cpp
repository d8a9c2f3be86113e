/*
 * Keeps a picture as one byte block plus the fields that describe it, and moves it between GUI
 * bitmaps, plain RGBA bytes and the bound OpenGL texture. Changing a dimension marks the bitmap
 * blank, and SetBlank(false) then gives it storage of the matching size. Most per-texel operations
 * first pass through MakePlainRGBA, which lets the driver convert other layouts and so may need an
 * OpenGL context of its own. UploadToTexture comes last: it fits the size to the driver, rescales
 * or drops the pixels, and hands over each level and face. The fields and the block can disagree
 * while a bitmap is blank, so code that touches texels compares the block's real size first.
 */
#include "engine3d/texture/gl_bitmap32.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/base/color.h"
#include "engine3d/base/file_utils.h"
#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_errors.h"
#include "engine3d/opengl/gl_pixel_buffer.h"
#include "platform/graphics/canvas.h"
#include "platform/opengl/wgl_context.h"
#include "platform/rtl/numbers.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLBaseImage, TDataFile, {})
PLATFORM_CLASS_INFO(TGLBitmap32, TGLBaseImage, {})

namespace {

// The six cube face constants are consecutive in OpenGL, so Face - cCubeFaceFirst gives a face
// index from 0 to 5.
constexpr GLenum cCubeFaceFirst = GL_TEXTURE_CUBE_MAP_POSITIVE_X;

// Unpack and pack alignment 1 while pixel rows travel: 24-bit rows are kept at 3·Width bytes,
// which the default alignment of 4 would read as padded (skewed image, reads past the block).
class TByteAlignedRows {
public:
  // Needs a current context, since both the saved values and the new ones live there. The object
  // must be destroyed while that same context is still current.
  TByteAlignedRows() {
    GL.glGetIntegerv(GL_UNPACK_ALIGNMENT, &FUnpack);
    GL.glGetIntegerv(GL_PACK_ALIGNMENT, &FPack);
    GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  }
  ~TByteAlignedRows() {
    GL.glPixelStorei(GL_UNPACK_ALIGNMENT, FUnpack);
    GL.glPixelStorei(GL_PACK_ALIGNMENT, FPack);
  }
  // A copy would restore the saved alignments a second time from its own destructor, perhaps in
  // the middle of another transfer.
  TByteAlignedRows(const TByteAlignedRows&) = delete;
  TByteAlignedRows& operator=(const TByteAlignedRows&) = delete;

private:
  GLint FUnpack = 4;
  GLint FPack = 4;
};

}  // namespace

// ---------------------------------------------------------------------------------------

TGLBaseImage::TGLBaseImage(platform::TPersistent* AOwner) : TDataFile(AOwner) {}

void TGLBaseImage::Assign(const platform::TPersistent* Source) {
  if (const auto* src = dynamic_cast<const TGLBaseImage*>(Source)) {
    LevelOffsets = src->LevelOffsets;
    Width = src->Width;
    Height = src->Height;
    Depth = src->Depth;
    LevelCount = src->LevelCount;
    ColorFormat = src->ColorFormat;
    InternalFormat = src->InternalFormat;
    DataType = src->DataType;
    ElementSize = src->ElementSize;
    CubeMap = src->CubeMap;
    TextureArray = src->TextureArray;
    // The block is sized by the layout just copied, not by what the source holds. A source with
    // fewer bytes than its layout asks for gives its bytes, and the rest is filled with zeros.
    const int64_t n = static_cast<int64_t>(CheckedBlockSize(src->DataSize()));
    FData.assign(src->FData.begin(), src->FData.begin() + std::min<size_t>(src->FData.size(), static_cast<size_t>(n)));
    FData.resize(static_cast<size_t>(n));
    return;
  }
  TDataFile::Assign(Source);
}

size_t TGLBaseImage::CheckedBlockSize(int64_t Size) {
  if (Size < 0 || Size > cMaxDataSize) throw platform::EOutOfMemory("Out of memory");
  return static_cast<size_t>(Size);
}

// Each dimension is halved once per level and held at 1 or more. A 64 x 16 RGBA image at level 5
// gives w = 2 and h = 0, raised to 1, so the level takes 2 * 1 * 1 * 4 = 8 bytes.
int64_t TGLBaseImage::LevelSize(int32_t Level) const {
  int32_t w = static_cast<int32_t>(static_cast<uint32_t>(Width) >> Level);
  // Layers do not shrink with the level: those of a 2D array are its depth, those of a 1D
  // array (an array of depth 0 or 1) its rows, uploaded whole at every level.
  const bool layeredRows = TextureArray && Depth <= 1;
  int32_t h = layeredRows ? Height : static_cast<int32_t>(static_cast<uint32_t>(Height) >> Level);
  int32_t d = TextureArray ? Depth : static_cast<int32_t>(static_cast<uint32_t>(Depth) >> Level);
  if (w == 0) w = 1;
  if (h == 0) h = 1;
  if (d == 0) d = 1;
  // For a compressed format ElementSize counts the bytes of a 4 x 4 block, so the sizes are turned
  // into blocks, rounded up. A 10 x 6 level has 3 x 2 blocks, which at 8 bytes each makes 48
  // bytes.
  if (IsCompressed()) {
    w = (w + 3) / 4;
    h = (h + 3) / 4;
  }
  // The cast comes first so that the whole product is computed in 64 bits; large dimensions would
  // overflow 32 bits before any check could see it.
  return static_cast<int64_t>(d) * w * h * ElementSize;
}

// Sums one face's levels and multiplies by six for a cube map. A 4 x 4 RGBA image with three
// levels takes 64 + 16 + 4 = 84 bytes, and 504 as a cube map.
int64_t TGLBaseImage::DataSize() const {
  if (IsEmpty()) return 0;
  int64_t s = 0;
  for (int32_t i = 0; i < LevelCount; ++i) s += LevelSize(i);
  return CubeMap ? s * 6 : s;
}

uint8_t* TGLBaseImage::LevelAddress(int32_t Level, GLenum Face) {
  PLATFORM_ASSERT(Level < LevelCount);
  const int32_t f = static_cast<int32_t>(Face) - static_cast<int32_t>(cCubeFaceFirst);
  PLATFORM_ASSERT(f >= 0 && f < 6);
  // Offsets are ordered face by face, with all levels of a face together: with four levels, level
  // 1 of face 2 is entry 9. If LevelOffsets has no such entry the start of the block is returned,
  // which is right for a single image without an offset table.
  const int32_t index = Level + f * LevelCount;
  if (index < static_cast<int32_t>(LevelOffsets.size())) return FData.data() + LevelOffsets[static_cast<size_t>(index)];
  return FData.data();
}

// Looks at the layout fields alone. It says nothing of how many bytes are held, so callers that
// read texels still compare FData.size() with the size they need.
bool TGLBaseImage::IsPlainRGBA() const {
  return ColorFormat == GL_RGBA && DataType == GL_UNSIGNED_BYTE && InternalFormat == tfRGBA8 && Depth == 0 &&
         LevelCount == 1 && !CubeMap && !TextureArray;
}

void TGLBaseImage::ClearLevels() {
  LevelOffsets.clear();
  LevelCount = 1;
}

// The virtual ClearLevels runs first, so a TGLBitmap32 that is not blank has its block cut to one
// level before the size test below. What gets converted is the first Width x Height image in the
// block; further slices and faces are dropped, as Depth and the flags are reset.
void TGLBaseImage::MakePlainRGBA() {
  if (IsPlainRGBA()) return;
  ClearLevels();
  // A block that does not hold the image its fields describe (one given a new size, depth or
  // layout and no pixels yet) has nothing to convert: the driver would read the old block
  // as the new size, past its end.
  if (IsEmpty() || static_cast<int64_t>(FData.size()) < DataSize()) {
    FData.clear();
    FData.shrink_to_fit();
    ColorFormat = GL_RGBA;
    DataType = GL_UNSIGNED_BYTE;
    InternalFormat = tfRGBA8;
    ElementSize = 4;
    Depth = 0;
    CubeMap = TextureArray = false;
    return;
  }
  std::unique_ptr<TGLPixelBuffer> pbuffer;
  GLuint name = 0;
  // Conversion goes through a texture object, which needs a context. If the thread has none
  // current, a 1 x 1 pixel buffer is created just for this call and its texture is used.
  const bool contextCurrent = platform::gl::wglGetCurrentDC() && platform::gl::wglGetCurrentContext();
  if (contextCurrent) {
    // Saves the texture binding and the GL_TEXTURE_2D enable that the conversion changes, so the
    // caller's state comes back with glPopAttrib in finish.
    GL.glPushAttrib(GL_TEXTURE_BIT);
    GL.glGenTextures(1, &name);
  } else {
    pbuffer = std::make_unique<TGLPixelBuffer>();
    pbuffer->Initialize(1, 1);
    name = pbuffer->TextureID;
  }
  // Must run exactly once on each way out, or the attribute stack and the texture name leak. The
  // temporary texture is deleted before the pop, which then puts the caller's binding back.
  auto finish = [&] {
    if (pbuffer) {
      pbuffer.reset();
    } else {
      GL.glDeleteTextures(1, &name);
      GL.glPopAttrib();
    }
  };
  try {
    // With a format the driver lacks, the texels and format fields stay as they are and no error
    // is raised. Callers that must have RGBA bytes, such as ToBitmap, test IsPlainRGBA afterwards.
    if (InternalFormatAvailable(InternalFormat)) {
      // Only an error the conversion raises is its own: one an earlier call left pending
      // would fail it, and with it the step that asked for plain RGBA.
      DrainGLErrors();
      TByteAlignedRows aligned;
      GL.glEnable(GL_TEXTURE_2D);
      GL.glBindTexture(GL_TEXTURE_2D, name);
      if (IsCompressed()) {
        PLATFORM_ASSERT(GL.glCompressedTexImage2D != nullptr);
        GL.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GLInternalFormatOf(InternalFormat), Width, Height, 0,
                                  ((Width + 3) / 4) * ((Height + 3) / 4) * ElementSize, FData.data());
      } else {
        GL.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(GLInternalFormatOf(InternalFormat)), Width, Height, 0,
                        ColorFormat, DataType, FData.data());
      }
      // Throws before any field is changed, so after a failed upload the format fields still
      // describe the bytes in the block.
      RaiseOnGLError();
      ColorFormat = GL_RGBA;
      DataType = GL_UNSIGNED_BYTE;
      InternalFormat = tfRGBA8;
      ElementSize = 4;
      Depth = 0;
      CubeMap = TextureArray = false;
      // The driver holds the pixels by now, so the old block can be replaced by the buffer for the
      // read-back. Doing this before the upload would destroy its source.
      FData.assign(static_cast<size_t>(Width) * static_cast<size_t>(Height) * 4, 0);
      GL.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, FData.data());
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// ---------------------------------------------------------------------------------------

TGLBitmap32::TGLBitmap32(platform::TPersistent* AOwner) : TGLBaseImage(AOwner) { SetBlank(false); }

// Like the other layout setters, only records the value and marks the image blank. The block keeps
// its old size until SetBlank(false), so several fields can be set in a row with a single resize
// at the end.
void TGLBitmap32::SetWidth(int32_t V) {
  if (V == Width) return;
  PLATFORM_ASSERT(V >= 0);
  Width = V;
  FBlank = true;
}

void TGLBitmap32::SetHeight(int32_t V) {
  if (V == Height) return;
  PLATFORM_ASSERT(V >= 0);
  Height = V;
  FBlank = true;
}

void TGLBitmap32::SetDepth(int32_t V) {
  if (V == Depth) return;
  PLATFORM_ASSERT(V >= 0);
  Depth = V;
  FBlank = true;
}

void TGLBitmap32::SetCubeMap(bool V) {
  if (V == CubeMap) return;
  CubeMap = V;
  FBlank = true;
}

void TGLBitmap32::SetTextureArray(bool V) {
  if (V == TextureArray) return;
  TextureArray = V;
  FBlank = true;
}

void TGLBitmap32::SetColorFormat(GLenum F) {
  // The texel size may change here, so the image has to be blank already: set a new dimension
  // first, then the format, then SetBlank(false).
  PLATFORM_ASSERT(FBlank);
  ColorFormat = F;
  ElementSize = TexelSizeOf(F, DataType);
}

void TGLBitmap32::SetBlank(bool V) {
  // Leaving the blank state gives the block the size the fields ask for: 64 x 64 with 3-byte
  // texels makes 12288 bytes. Old bytes stay at the front and any growth is zeroed, so the caller
  // is expected to write the pixels next.
  if (FBlank && !IsEmpty()) FData.resize(CheckedBlockSize(DataSize()));
  FBlank = V;
}

void TGLBitmap32::ClearLevels() {
  TGLBaseImage::ClearLevels();
  // With LevelCount back at 1, DataSize counts the first level only, so this cuts the smaller
  // levels off the block. A blank image is left alone because its block does not match its fields.
  if (!FBlank && !IsEmpty()) FData.resize(CheckedBlockSize(DataSize()));
}

// May convert the whole image first, which replaces the block. A row pointer therefore holds only
// until the next call that converts, resizes or assigns the image.
uint8_t* TGLBitmap32::ScanLine(int32_t Y) {
  MakePlainRGBA();
  PLATFORM_ASSERT(Y >= 0 && Y < Height);
  // A blank image has no rows to hand out until SetBlank(false) gives it storage.
  PLATFORM_ASSERT(FData.size() >= (static_cast<size_t>(Y) + 1) * static_cast<size_t>(Width) * 4);
  return FData.data() + static_cast<size_t>(Y) * static_cast<size_t>(Width) * 4;
}

// Another engine image is copied with its layout, blank state and resource name. A GUI bitmap of
// 24 or 32 bits is copied row by row if its width suits the driver, and other graphics are drawn
// into a 24-bit bitmap first, which loses any alpha.
void TGLBitmap32::Assign(const platform::TPersistent* Source) {
  if (!Source) {
    Width = Height = 0;
    // With a size of 0 there is nothing to convert, so this only resets the format fields, without
    // touching OpenGL.
    MakePlainRGBA();
    FData.clear();
    FData.shrink_to_fit();
    return;
  }
  if (Source == this) return;  // the copy below clears what it would copy from
  if (const auto* img = dynamic_cast<const TGLBaseImage*>(Source)) {
    // A source that is not a TGLBitmap32 has no blank state to copy, so this image keeps its own.
    const bool blank = [&] {
      if (const auto* b = dynamic_cast<const TGLBitmap32*>(Source)) return b->FBlank;
      return FBlank;
    }();
    // Computed before any field is written: a size that is too large throws while this image is
    // still whole.
    const size_t n = blank ? 0 : CheckedBlockSize(img->DataSize());
    FBlank = blank;
    Width = img->Width;
    Height = img->Height;
    Depth = img->Depth;
    LevelCount = img->LevelCount;
    CubeMap = img->CubeMap;
    ColorFormat = img->ColorFormat;
    InternalFormat = img->InternalFormat;
    DataType = img->DataType;
    ElementSize = img->ElementSize;
    LevelOffsets = img->LevelOffsets;
    TextureArray = img->TextureArray;
    SetResourceName(img->ResourceName());
    if (!FBlank) {
      // The block is zeroed first, so a source that holds fewer bytes than its layout asks for
      // leaves zeros at the end, and the copy reads no further than the source's stored bytes.
      FData.assign(n, 0);
      std::memcpy(FData.data(), img->GetData(), std::min(n, img->StoredSize()));
    }
    return;
  }
  if (const auto* g = dynamic_cast<const platform::TGraphic*>(Source)) {
    auto* graphic = const_cast<platform::TGraphic*>(g);
    if (auto* bmp = dynamic_cast<platform::TBitmap*>(graphic)) {
      const auto pf = bmp->PixelFormat();
      // Without EXT_bgra, CopyBitmapRows insists on a width that divides by 4, so such a bitmap
      // takes the drawing path below instead.
      const bool widthOk = (bmp->Width() % 4) == 0 || GLFlags.EXT_bgra;
      if (pf == platform::TPixelFormat::pf24bit && widthOk) return AssignFrom24BitBitmap(*bmp);
      if (pf == platform::TPixelFormat::pf32bit && widthOk) return AssignFrom32BitBitmap(*bmp);
    }
    platform::TBitmap tmp;
    tmp.SetPixelFormat(platform::TPixelFormat::pf24bit);
    const int32_t w = graphic->Width();
    const int32_t h = graphic->Height();
    // Widens the picture to the next multiple of 4 and stretches it to fit: a width of 5 becomes
    // (5 / 4) * 4 + 4 = 8.
    if (w % 4 != 0) {
      tmp.SetSize((w / 4) * 4 + 4, h);
      tmp.Canvas()->StretchDraw(platform::TRect{0, 0, tmp.Width(), h}, graphic);
    } else {
      tmp.SetSize(w, h);
      tmp.Canvas()->Draw(0, 0, graphic);
    }
    AssignFrom24BitBitmap(tmp);
    return;
  }
  TGLBaseImage::Assign(Source);
}

// Shared by the 24-bit and 32-bit imports; the caller has checked that SrcBytesPerTexel fits the
// bitmap. With EXT_bgra the rows are copied as they are and keep their blue-first order, otherwise
// each texel is reordered to R, G, B, A.
void TGLBitmap32::CopyBitmapRows(platform::TBitmap& Bitmap, int32_t SrcBytesPerTexel) {
  // Checks the larger case of 4 bytes per texel, whichever form is stored later, so that an
  // oversized bitmap throws before the fields below are overwritten.
  CheckedBlockSize(static_cast<int64_t>(Bitmap.Width()) * Bitmap.Height() * 4);
  Width = Bitmap.Width();
  Height = Bitmap.Height();
  Depth = 0;
  LevelCount = 1;
  LevelOffsets.clear();
  CubeMap = TextureArray = false;
  InternalFormat = tfRGBA8;
  DataType = GL_UNSIGNED_BYTE;
  const bool bgra = GLFlags.EXT_bgra;
  if (bgra) {
    ColorFormat = SrcBytesPerTexel == 3 ? GL_BGR : GL_BGRA;
    ElementSize = SrcBytesPerTexel;
  } else {
    PLATFORM_ASSERT((Width % 4) == 0);
    ColorFormat = GL_RGBA;
    ElementSize = 4;
  }
  FData.assign(CheckedBlockSize(DataSize()), 0);
  const size_t rowBytes = static_cast<size_t>(Width) * static_cast<size_t>(ElementSize);
  for (int32_t y = 0; y < Height; ++y) {
    const uint8_t* src = Bitmap.ScanLine(BitmapRowOfGLRow(y, Height, KeepRowOrder));
    uint8_t* dst = FData.data() + static_cast<size_t>(y) * rowBytes;
    if (bgra) {
      std::memcpy(dst, src, rowBytes);
      continue;
    }
    // GUI bitmaps store blue first, so bytes 0 and 2 change places. A 24-bit source has no alpha
    // and gets 255, fully opaque.
    for (int32_t x = 0; x < Width; ++x, src += SrcBytesPerTexel, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = SrcBytesPerTexel == 4 ? src[3] : 255;
    }
  }
  FBlank = false;
}

void TGLBitmap32::AssignFrom24BitBitmap(platform::TBitmap& Bitmap) {
  PLATFORM_ASSERT(Bitmap.PixelFormat() == platform::TPixelFormat::pf24bit);
  CopyBitmapRows(Bitmap, 3);
}

void TGLBitmap32::AssignFrom32BitBitmap(platform::TBitmap& Bitmap) {
  PLATFORM_ASSERT(Bitmap.PixelFormat() == platform::TPixelFormat::pf32bit);
  CopyBitmapRows(Bitmap, 4);
}

// Not const: an image in another layout is converted in place and stays plain RGBA afterwards.
std::unique_ptr<platform::TBitmap> TGLBitmap32::ToBitmap() {
  if (FBlank) return nullptr;
  MakePlainRGBA();
  // A format the driver lacks is not converted: the image keeps its layout, and its block
  // holds no RGBA texels of its size to give.
  if (!IsPlainRGBA() || FData.size() < static_cast<size_t>(Width) * static_cast<size_t>(Height) * 4) return nullptr;
  auto bmp = std::make_unique<platform::TBitmap>();
  bmp->SetPixelFormat(platform::TPixelFormat::pf32bit);
  bmp->SetSize(Width, Height);
  for (int32_t i = 0; i < Height; ++i) {
    // GUI bitmaps start at the top, so with a height of 3 bitmap row 0 is read from OpenGL row 2.
    const uint8_t* src = FData.data() + static_cast<size_t>(BitmapRowOfGLRow(i, Height, false)) * Width * 4;
    uint8_t* dst = bmp->ScanLine(i);
    for (int32_t x = 0; x < Width; ++x, src += 4, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = src[3];
    }
  }
  return bmp;
}

// Alpha operations visit DataSize div 4 texels (every level and face).

void TGLBitmap32::SetAlphaFromIntensity() {
  MakePlainRGBA();
  // The smaller of the two sizes is taken because a blank image may hold fewer bytes than its
  // fields describe. The other loops over texels keep the same bound.
  for (size_t i = 0, n = std::min(static_cast<size_t>(DataSize()), FData.size()) / 4; i < n; ++i) {
    uint8_t* p = FData.data() + 4 * i;
    // Plain mean, rounded down: 30, 60 and 91 give 181 / 3 = 60.
    p[3] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
  }
}

void TGLBitmap32::SetAlphaTransparentForColor(platform::TColor Color) {
  // Packs red in the lowest byte, then green, then blue, which is the order
  // SetAlphaTransparentForValue unpacks: red 255, green 128 and blue 0 make 0x80FF.
  const uint32_t rgb = static_cast<uint32_t>(ColorRedByte(Color)) | (static_cast<uint32_t>(ColorGreenByte(Color)) << 8) |
                       (static_cast<uint32_t>(ColorBlueByte(Color)) << 16);
  SetAlphaTransparentForValue(rgb);
}

void TGLBitmap32::SetAlphaTransparentForValue(uint32_t Value) {
  MakePlainRGBA();
  const uint8_t r = Value & 0xFF, g = (Value >> 8) & 0xFF, b = (Value >> 16) & 0xFF;
  for (size_t i = 0, n = std::min(static_cast<size_t>(DataSize()), FData.size()) / 4; i < n; ++i) {
    uint8_t* p = FData.data() + 4 * i;
    // The match is exact, with no tolerance, and texels that do not match get 255, so any earlier
    // alpha is lost.
    p[3] = (p[0] == r && p[1] == g && p[2] == b) ? 0 : 255;
  }
}

void TGLBitmap32::SetAlphaToValue(uint8_t A) {
  MakePlainRGBA();
  for (size_t i = 0, n = std::min(static_cast<size_t>(DataSize()), FData.size()) / 4; i < n; ++i) FData[4 * i + 3] = A;
}

// Does no conversion, so the block must already hold 4-byte texels. PrepareImage meets this by
// calling SetAlphaFromIntensity first.
void TGLBitmap32::InvertAlpha() {
  for (size_t i = 0, n = std::min(static_cast<size_t>(DataSize()), FData.size()) / 4; i < n; ++i)
    FData[4 * i + 3] = static_cast<uint8_t>(255 - FData[4 * i + 3]);
}

void TGLBitmap32::SqrtAlpha() {
  const uint8_t* table = SqrtByteTable();
  for (size_t i = 0, n = std::min(static_cast<size_t>(DataSize()), FData.size()) / 4; i < n; ++i) {
    uint8_t* p = FData.data() + 4 * i;
    // The table is indexed by the mean of the colour bytes, not by the alpha byte. Straight after
    // SetAlphaFromIntensity both are the same number. As in InvertAlpha, the layout must already
    // be plain RGBA.
    p[3] = table[(p[0] + p[1] + p[2]) / 3];
  }
}

// Replaces the three colour bytes and leaves alpha alone. The callers convert to plain RGBA first,
// as this steps by 4 bytes.
void TGLBitmap32::ApplyColorTable(const uint8_t Table[256]) {
  for (size_t i = 0, n = std::min(static_cast<size_t>(DataSize()), FData.size()) / 4; i < n; ++i) {
    uint8_t* p = FData.data() + 4 * i;
    p[0] = Table[p[0]];
    p[1] = Table[p[1]];
    p[2] = Table[p[2]];
  }
}

void TGLBitmap32::BrightnessCorrection(float Factor) {
  if (FData.empty()) return;
  PLATFORM_ASSERT(Factor >= 0);
  MakePlainRGBA();
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) {
    // Rounded and then capped at 255: with a factor of 1.5, 100 becomes 150 and 200 becomes 255
    // instead of 300. The factor must not be negative, as the result would not fit a byte.
    const double v = std::nearbyint(static_cast<double>(i) * Factor);
    table[i] = static_cast<uint8_t>(std::min(255.0, v));
  }
  ApplyColorTable(table);
}

void TGLBitmap32::GammaCorrection(float Gamma) {
  if (FData.empty()) return;
  PLATFORM_ASSERT(Gamma > 0);
  MakePlainRGBA();
  // Gammas below 0.1 share the exponent 10, which keeps it finite and bounded. With a gamma of 2
  // the exponent is 0.5 and byte 64 becomes 255 * sqrt(64 / 255), rounded to 128.
  const double e = Gamma < 0.1f ? 10.0 : 1.0 / Gamma;
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(std::nearbyint(255.0 * std::pow(i / 255.0, e)));
  ApplyColorTable(table);
}

// Takes the green byte as the height and turns the differences between neighbours into a normal
// per texel, stored as R, G, B with alpha 255. The result goes to a separate buffer, because later
// texels still need the original heights of earlier ones.
void TGLBitmap32::HeightToNormalMap(float Scale, bool WrapX, bool WrapY) {
  // A blank bitmap's block is what its last size left: neighbours at the new size lie past it.
  if (FData.empty() || FBlank) return;
  MakePlainRGBA();
  const int32_t w = Width, h = Height;
  if (FData.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4) return;
  std::vector<uint8_t> out(static_cast<size_t>(DataSize()));
  auto green = [&](int32_t x, int32_t y) -> float { return FData[(static_cast<size_t>(y) * w + x) * 4 + 1]; };
  // Moves the range -128..127 to 0..255, so a component of 0 is stored as 128.
  auto clampByte = [](float v) {
    const float c = std::clamp(v, -128.0f, 127.0f) + 128.0f;
    return static_cast<uint8_t>(std::nearbyint(c));
  };
  for (int32_t y = 0; y < h; ++y) {
    int32_t p, n;
    if (WrapY) {
      // The mask does the wrap for sizes that are powers of two: with h = 8, row 0 has row 7
      // before it and row 7 has row 0 after it. The same holds for the columns below.
      p = (y - 1) & (h - 1);
      n = (y + 1) & (h - 1);
    } else {
      // At the edges the row stands in for its missing neighbour, so the slope there spans one row
      // instead of two.
      p = y > 0 ? y - 1 : y;
      n = y < h - 1 ? y + 1 : y;
    }
    for (int32_t x = 0; x < w; ++x) {
      float dx;
      if (WrapX) {
        dx = Scale * (green((x - 1) & (w - 1), y) - green((x + 1) & (w - 1), y));
      } else if (x == 0) {
        // The bound keeps a picture one texel wide from reading past its row; both terms are then
        // the same texel and the slope is 0.
        dx = Scale * (green(0, y) - green(std::min(1, w - 1), y));
      } else if (x == w - 1) {
        dx = Scale * (green(x - 1, y) - green(x, y));
      } else {
        dx = Scale * (green(x - 1, y) - green(x + 1, y));
      }
      const float dy = Scale * (green(x, p) - green(x, n));
      // Scales the vector (dx, dy, 1) to length 127. On flat ground dx and dy are 0 and l is 127,
      // so the texel becomes 128, 128, 255.
      const float l = 127.0f / std::sqrt(dx * dx + dy * dy + 1.0f);
      uint8_t* d = out.data() + (static_cast<size_t>(y) * w + x) * 4;
      d[0] = clampByte(dx * l);
      d[1] = clampByte(dy * l);
      d[2] = clampByte(l);
      d[3] = 255;
    }
  }
  std::memcpy(FData.data(), out.data(), std::min(out.size(), FData.size()));
}

bool TGLBitmap32::UploadToTexture(GLenum Target, int32_t MinFilter, GLenum InternalGLFormat, int32_t& TexWidth,
                                  int32_t& TexHeight, int32_t& TexDepth, TBlankUploadBudget* Budget) {
  // Pixels that do not fill the layout are never handed to the driver.
  if (!FBlank && FData.size() < static_cast<size_t>(DataSize())) FBlank = true;
  // The fitting below works on copies, so the image keeps its own size and the caller learns the
  // texture's size through TexWidth, TexHeight and TexDepth.
  int32_t w = Width, h = Height, d = Depth;
  if (!GLFlags.ARB_texture_non_power_of_two) {
    w = NextPowerOfTwo(w);
    h = NextPowerOfTwo(h);
    // A depth of 0 means no slices and has to stay 0.
    if (d > 0) d = NextPowerOfTwo(d);
  }
  GLint maxSize = 0;
  GL.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // maxSize is still 0 if the query fails, and clamping to that would leave no texture at all.
  if (maxSize > 0) {
    w = std::min(w, static_cast<int32_t>(maxSize));
    h = std::min(h, static_cast<int32_t>(maxSize));
  }
  // Set before the rescaling as well as the uploads, since gluScaleImage follows the same pixel
  // storage modes when it reads and writes rows.
  TByteAlignedRows aligned;
  // The rescaled level 0, one block per cube face (one block for any other image).
  std::vector<std::vector<uint8_t>> scratch;
  if (w != Width || h != Height) {
    // Rescaling covers a single uncompressed level without depth. Other images whose size must
    // change lose their pixels and are uploaded blank at the new size.
    if (Depth > 0 || IsCompressed() || LevelCount > 1 || FBlank) {
      FBlank = true;
    } else {
      scratch.resize(CubeMap ? 6 : 1);
      for (size_t f = 0; f < scratch.size(); ++f) {
        scratch[f].resize(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(ElementSize));
        const uint8_t* source = LevelAddress(0, cCubeFaceFirst + static_cast<GLenum>(f));
        // gluScaleImage returns 0 on success. One failed face drops them all, so that a cube map
        // does not end up with some faces scaled and some empty.
        if (GL.gluScaleImage(ColorFormat, Width, Height, DataType, source, w, h, DataType, scratch[f].data()) != 0) {
          scratch.clear();
          FBlank = true;
          break;
        }
      }
    }
  }

  // Used for the memory estimate alone: either the image brings its own levels or the driver will
  // generate them.
  const bool mipmaps = LevelCount > 1 || (GLFlags.SGIS_generate_mipmap && Target != GL_TEXTURE_RECTANGLE &&
                                          IsMipmapMinFilter(MinFilter));
  // Reset even when the image has pixels, so the caller can add Reserved without asking which case
  // it was.
  if (Budget) {
    Budget->Reserved = 0;
    Budget->Reduced = false;
  }
  if (FBlank && Budget) {
    // Sizes from a file or a form are any size: what the driver reserves for them is held to
    // the budget. Texture coordinates do not depend on the size, so the texture keeps its use.
    const bool cube = Target == GL_TEXTURE_CUBE_MAP || (Target >= cCubeFaceFirst && Target <= cCubeFaceFirst + 5);
    // A single face target counts as one face, since its caller uploads the six faces one by one
    // and adds up what each reserved.
    const int64_t faces = Target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    const auto reserved = [&] {
      // Each mipmap level takes a quarter of the one before, so the whole chain adds about a
      // third: 1024 x 1024 at 4 bytes is 4194304, plus 1398101 for the levels.
      const int64_t level = int64_t{w} * h * std::max(d, 1) * faces * std::max(Budget->TexelBytes, 1);
      return mipmaps ? level + level / 3 : level;
    };
    // With 1000000 bytes allowed, 4 bytes per texel and no mipmaps, 1024 x 512 needs 2097152;
    // halving the width gives 1048576, still too much, and halving it again gives 256 x 512 at
    // 524288. The loop ends at one texel even if that is over the budget.
    while (reserved() > Budget->Bytes && (w > 1 || h > 1 || (!cube && d > 1))) {
      Budget->Reduced = true;
      if (cube) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        continue;
      }
      int32_t& largest = (w >= h && w >= d) ? w : (h >= d ? h : d);
      largest = std::max(1, largest / 2);
    }
    Budget->Reserved = reserved();
  }
  TexWidth = w;
  TexHeight = h;
  TexDepth = d;

  if (GLFlags.SGIS_generate_mipmap && Target != GL_TEXTURE_RECTANGLE) {
    // Texture parameters belong to the cube map as a whole; a face constant is not a valid target
    // for glTexParameteri.
    const GLenum paramTarget = (Target >= cCubeFaceFirst && Target <= cCubeFaceFirst + 5) ? GL_TEXTURE_CUBE_MAP : Target;
    // Set before the upload, because the driver builds the mipmaps when level 0 arrives. An image
    // with its own levels instead tells the driver which level is the last, as a chain that stops
    // early would otherwise be incomplete.
    if (LevelCount == 1)
      GL.glTexParameteri(paramTarget, GL_GENERATE_MIPMAP, IsMipmapMinFilter(MinFilter) ? GL_TRUE : GL_FALSE);
    else
      GL.glTexParameteri(paramTarget, GL_TEXTURE_MAX_LEVEL, LevelCount - 1);
  }

  const bool compressed = IsCompressed();
  // Cleared by a level that no entry point can take; the driver then sees no call at all.
  bool uploaded = true;
  auto data = [&](int32_t Level, GLenum Face) -> const void* {
    // A null pointer makes glTexImage reserve the storage without reading any pixels.
    if (FBlank) return nullptr;
    // Scratch holds level 0 only, which is enough because images with more levels are not
    // rescaled. With six blocks the face picks one, otherwise there is just the first.
    if (!scratch.empty()) return scratch[scratch.size() == 6 ? Face - cCubeFaceFirst : 0].data();
    return LevelAddress(Level, Face);
  };
  const GLint ifmt = static_cast<GLint>(InternalGLFormat);
  auto upload2D = [&](GLenum T, int32_t Level, int32_t lw, int32_t lh, GLenum Face) {
    if (compressed) {
      if (GL.glCompressedTexImage2D)
        GL.glCompressedTexImage2D(T, Level, InternalGLFormat, lw, lh, 0, static_cast<GLsizei>(LevelSize(Level)),
                                  data(Level, Face));
      else
        uploaded = false;
    } else {
      GL.glTexImage2D(T, Level, ifmt, lw, lh, 0, ColorFormat, DataType, data(Level, Face));
    }
  };
  auto upload3D = [&](GLenum T, int32_t Level, int32_t lw, int32_t lh, int32_t ld) {
    // No compressed 3D entry point is bound.
    if (compressed || !GL.glTexImage3D) {
      uploaded = false;
      return;
    }
    GL.glTexImage3D(T, Level, ifmt, lw, lh, ld, 0, ColorFormat, DataType, data(Level, cCubeFaceFirst));
  };
  // Stops at 1, so the shorter side stays valid while the longer one goes on shrinking: 5, 2, 1,
  // 1.
  auto half = [](int32_t v) { return std::max(1, v / 2); };

  switch (Target) {
    case GL_TEXTURE_1D:
      // No compressed 1D entry point is bound.
      if (compressed) uploaded = false;
      for (int32_t l = 0, lw = w; l < LevelCount && !compressed; ++l, lw = half(lw))
        GL.glTexImage1D(Target, l, ifmt, lw, 0, ColorFormat, DataType, data(l, cCubeFaceFirst));
      break;
    case GL_TEXTURE_2D:
      for (int32_t l = 0, lw = w, lh = h; l < LevelCount; ++l, lw = half(lw), lh = half(lh))
        upload2D(Target, l, lw, lh, cCubeFaceFirst);
      break;
    case GL_TEXTURE_3D:
      // The slices of a 3D texture shrink with the level, unlike the layers of an array below.
      // Depth 0 is uploaded as one slice.
      for (int32_t l = 0, lw = w, lh = h, ld = std::max(1, d); l < LevelCount;
           ++l, lw = half(lw), lh = half(lh), ld = half(ld))
        upload3D(Target, l, lw, lh, ld);
      break;
    case GL_TEXTURE_RECTANGLE:
      // Rectangle textures have no mipmaps, so only level 0 is sent.
      upload2D(Target, 0, w, h, cCubeFaceFirst);
      break;
    case GL_TEXTURE_CUBE_MAP:
      for (int32_t l = 0, lw = w, lh = h; l < LevelCount; ++l, lw = half(lw), lh = half(lh))
        for (GLenum f = cCubeFaceFirst; f <= cCubeFaceFirst + 5; ++f) upload2D(f, l, lw, lh, f);
      break;
    case GL_TEXTURE_1D_ARRAY:
      // For a 1D array the height is the number of layers, so it stays the same at each level, as
      // LevelSize counts it.
      for (int32_t l = 0, lw = w; l < LevelCount; ++l, lw = half(lw)) upload2D(Target, l, lw, h, cCubeFaceFirst);
      break;
    case GL_TEXTURE_2D_ARRAY:
      for (int32_t l = 0, lw = w, lh = h; l < LevelCount; ++l, lw = half(lw), lh = half(lh))
        upload3D(Target, l, lw, lh, std::max(1, d));
      break;
    default:
      // One face per call: the target also picks the face's pixels, and the caller makes six calls
      // to fill the cube map.
      if (Target >= cCubeFaceFirst && Target <= cCubeFaceFirst + 5)
        for (int32_t l = 0, lw = w, lh = h; l < LevelCount; ++l, lw = half(lw), lh = half(lh))
          upload2D(Target, l, lw, lh, Target);
      else
        uploaded = false;  // a cube-map array: no layout of ours fills one
      break;
  }
  return uploaded;
}

void InitGLBitmap32Classes() {
  platform::RegisterClasses({TGLBaseImage::StaticClass(), TGLBitmap32::StaticClass()});
}

}  // namespace engine3d
