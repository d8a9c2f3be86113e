// The texture images' own files read from arbitrary bytes; the first byte picks the kind:
// the blank and float-data description texts, the cube-map file of six BMP images, or the
// picture-file text that names the picture. Whatever loads is asked for its bitmap (the
// description kinds), saved, and loaded again into a fresh image, which must have the same
// sizes, face pixels or picture name. Every failure is an exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine3d/base/base_startup.h"
#include "engine3d/texture/texture_image.h"
#include "engine3d/texture/texture_startup.h"
#include "fuzz_files.h"
#include "platform/graphics/bitmap.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine3d::InitEngineBase();
  engine3d::InitEngineTextures();
  return 0;
}

namespace {

template <class TImage>
void FuzzDescription(const std::string& Path) {
  TImage image;
  image.LoadFromFile(Path);
  image.GetBitmap32(GL_TEXTURE_2D);
  image.SaveToFile(FuzzFolder() + "again.txt");
  TImage again;
  again.LoadFromFile(FuzzFolder() + "again.txt");
  if (again.GetWidth() != image.GetWidth() || again.GetHeight() != image.GetHeight() ||
      again.GetDepth() != image.GetDepth())
    std::abort();
}

bool SamePixels(platform::TPicture& A, platform::TPicture& B) {
  auto* a = dynamic_cast<platform::TBitmap*>(A.Graphic());
  auto* b = dynamic_cast<platform::TBitmap*>(B.Graphic());
  if (!a || !b) return a == b;
  if (a->Width() != b->Width() || a->Height() != b->Height()) return false;
  if (a->PixelFormat() != b->PixelFormat()) return false;
  const size_t row = static_cast<size_t>(a->Width()) * (a->PixelFormat() == platform::TPixelFormat::pf32bit ? 4 : 3);
  for (int32_t y = 0; y < a->Height(); ++y)
    if (std::memcmp(a->ScanLine(y), b->ScanLine(y), row) != 0) return false;
  return true;
}

void FuzzCubeMap(const std::string& Path) {
  engine3d::TGLCubeMapImage image;
  image.LoadFromFile(Path);
  image.SaveToFile(FuzzFolder() + "again.cube");
  engine3d::TGLCubeMapImage again;
  again.LoadFromFile(FuzzFolder() + "again.cube");
  for (int32_t face = 0; face < 6; ++face)
    if (!SamePixels(*image.Picture(face), *again.Picture(face))) std::abort();
}

void FuzzPicFile(const std::string& Path) {
  engine3d::TGLPicFileImage image;
  image.LoadFromFile(Path);
  // The name read is not opened here: any file of the machine could be named.
  if (image.PictureFileName() == Path) return;
  image.SaveToFile(FuzzFolder() + "again.pic");
  engine3d::TGLPicFileImage again;
  again.LoadFromFile(FuzzFolder() + "again.pic");
  if (again.PictureFileName() != image.PictureFileName()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 4) {
      case 0: FuzzDescription<engine3d::TGLBlankImage>(WriteFuzzFile("image.txt", bytes)); break;
      case 1: FuzzDescription<engine3d::TGLFloatDataImage>(WriteFuzzFile("image.txt", bytes)); break;
      case 2: FuzzCubeMap(WriteFuzzFile("image.cube", bytes)); break;
      default: FuzzPicFile(WriteFuzzFile("image.pic", bytes)); break;
    }
  } catch (const platform::Exception&) {
  }
  return 0;
}
