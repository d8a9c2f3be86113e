// The texture images' own files: the blank and float-data description texts, the cube-map
// file of six BMP images and the picture-file image's link file.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "common/test_paths.h"
#include "engine3d/base/file_utils.h"
#include "engine3d/material/material_library.h"
#include "engine3d/texture/gl_texture.h"
#include "engine3d/texture/texture_image.h"
#include "engine3d/texture/texture_startup.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/bmp_stream.h"
#include "platform/graphics/picture.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

using namespace engine3d;

namespace {

struct TSizes {
  int32_t Width, Height, Depth;
};

TEST(TextureImageFiles, DescriptionFilesGiveSizesTheImageCanUse) {
  testing_support::TempDir dir;
  struct Case {
    const char* Name;
    bool Float;
    std::string Text;
    TSizes Want;
  };
  const Case cases[] = {
      {"blank", false, "[BlankImage]\r\nWidth=64\r\nHeight=32\r\nDepth=2", {64, 32, 2}},
      {"blank without depth", false, "[BlankImage]\nWidth=8\nHeight=4\n", {8, 4, 1}},
      {"blank of no size", false, "[BlankImage]\r\nWidth=0\r\nHeight=-3\r\nDepth=-1", {1, 1, 0}},
      {"float data", true, "[FloatDataImage]\r\nWidth=16\r\nHeight=8", {16, 8, 0}},
      {"float data of no size", true, "[FloatDataImage]\r\nWidth=-16\r\nHeight=0", {1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.File("image.txt");
    WriteBytesToFile(file, c.Text);
    std::unique_ptr<TGLTextureImage> image;
    if (c.Float)
      image = std::make_unique<TGLFloatDataImage>();
    else
      image = std::make_unique<TGLBlankImage>();
    image->LoadFromFile(file);
    EXPECT_EQ(image->GetWidth(), c.Want.Width);
    EXPECT_EQ(image->GetHeight(), c.Want.Height);
    EXPECT_EQ(image->GetDepth(), c.Want.Depth);
    const TGLBitmap32* bitmap = image->GetBitmap32(GL_TEXTURE_2D);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width, c.Want.Width);
    // What is saved reads back the same.
    image->SaveToFile(dir.File("again.txt"));
    const std::string saved = ReadBytesFromFile(dir.File("again.txt"));
    EXPECT_EQ(saved.rfind(c.Float ? "[FloatDataImage]\r\nWidth=" : "[BlankImage]\r\nWidth=", 0), 0u) << saved;
    std::unique_ptr<TGLTextureImage> again;
    if (c.Float)
      again = std::make_unique<TGLFloatDataImage>();
    else
      again = std::make_unique<TGLBlankImage>();
    again->LoadFromFile(dir.File("again.txt"));
    EXPECT_EQ(again->GetWidth(), c.Want.Width);
    EXPECT_EQ(again->GetHeight(), c.Want.Height);
    EXPECT_EQ(again->GetDepth(), c.Want.Depth);
  }

  TGLBlankImage blank;
  WriteBytesToFile(dir.File("nan.txt"), "[BlankImage]\r\nWidth=wide\r\nHeight=4");
  EXPECT_THROW(blank.LoadFromFile(dir.File("nan.txt")), platform::EConvertError);
  try {
    blank.LoadFromFile(dir.File("none.txt"));
    ADD_FAILURE() << "a missing file loaded";
  } catch (const platform::EAssertionFailed& e) {
    EXPECT_EQ(e.Message().rfind("Could not open file: " + dir.File("none.txt"), 0), 0u) << e.Message();
  }
}

TEST(TextureImageFiles, CubeMapFileKeepsSixFacesInOrder) {
  testing_support::TempDir dir;
  TGLCubeMapImage cube;
  for (int32_t face = 0; face < 6; ++face) {
    platform::TBitmap b;
    b.SetPixelFormat(platform::TPixelFormat::pf24bit);
    b.SetSize(2, 1);
    b.Canvas()->SetPixels(0, 0, static_cast<platform::TColor>(0x102030 * (face + 1)));
    b.Canvas()->SetPixels(1, 0, static_cast<platform::TColor>(0x010203 * face));
    cube.Picture(face)->SetGraphic(&b);
  }
  const std::string file = dir.File("faces.cube");
  cube.SaveToFile(file);
  const std::string bytes = ReadBytesFromFile(file);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x00\x01", 2));  // version 256, little-endian

  TGLCubeMapImage again;
  again.LoadFromFile(file);
  EXPECT_EQ(again.GetWidth(), 2);
  for (int32_t face = 0; face < 6; ++face) {
    auto* b = dynamic_cast<platform::TBitmap*>(again.Picture(face)->Graphic());
    ASSERT_NE(b, nullptr) << face;
    EXPECT_EQ(b->Canvas()->Pixels(0, 0), static_cast<platform::TColor>(0x102030 * (face + 1))) << face;
    EXPECT_EQ(b->Canvas()->Pixels(1, 0), static_cast<platform::TColor>(0x010203 * face)) << face;
  }

  // Another version word, or faces cut short, are refused.
  WriteBytesToFile(dir.File("v2.cube"), std::string("\x00\x02", 2) + bytes.substr(2));
  EXPECT_THROW(again.LoadFromFile(dir.File("v2.cube")), platform::EAssertionFailed);
  WriteBytesToFile(dir.File("short.cube"), bytes.substr(0, bytes.size() / 2));
  EXPECT_THROW(again.LoadFromFile(dir.File("short.cube")), platform::Exception);
}

// Read and write system calls this process has made so far (Linux's /proc/self/io). Reading
// the counters takes a few calls itself, and a checker such as valgrind adds some: the bounds
// below leave room for both, well under what a call per header part or row makes.
struct TSysCalls {
  int64_t Reads = -1, Writes = -1;
};

TSysCalls SysCalls() {
  std::ifstream io("/proc/self/io");
  TSysCalls r;
  std::string key;
  int64_t value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") r.Reads = value;
    if (key == "syscw:") r.Writes = value;
  }
  return r;
}

// A cube-map file goes through a buffer both ways: six faces of 32 rows each are a few
// calls on the file, not a call per header part and per row; so does a picture's BMP file.
TEST(TextureImageFiles, CubeMapAndPictureFilesGoThroughABuffer) {
  testing_support::TempDir dir;
  TGLCubeMapImage cube;
  for (int32_t face = 0; face < 6; ++face) {
    platform::TBitmap b;
    b.SetPixelFormat(platform::TPixelFormat::pf24bit);
    b.SetSize(32, 32);
    for (int32_t y = 0; y < 32; ++y)
      b.Canvas()->SetPixels(y, y, static_cast<platform::TColor>(0x010203 * (face + y)));
    cube.Picture(face)->SetGraphic(&b);
  }
  const std::string file = dir.File("faces.cube");
  const TSysCalls s0 = SysCalls();
  if (s0.Reads < 0 || s0.Writes < 0) GTEST_SKIP() << "no /proc/self/io";
  cube.SaveToFile(file);
  const TSysCalls s1 = SysCalls();
  EXPECT_LT(s1.Writes - s0.Writes, 20);
  TGLCubeMapImage again;
  again.LoadFromFile(file);
  const TSysCalls s2 = SysCalls();
  EXPECT_LT(s2.Reads - s1.Reads, 16);
  for (int32_t face = 0; face < 6; ++face) {
    auto* b = dynamic_cast<platform::TBitmap*>(again.Picture(face)->Graphic());
    ASSERT_NE(b, nullptr) << face;
    ASSERT_EQ(b->Width(), 32);
    for (int32_t y = 0; y < 32; y += 7)
      EXPECT_EQ(b->Canvas()->Pixels(y, y), static_cast<platform::TColor>(0x010203 * (face + y))) << face << "," << y;
  }
  // A persistent image saves its picture as a BMP file through a buffer too.
  TGLPersistentImage persistent;
  persistent.Picture()->SetGraphic(cube.Picture(2)->Graphic());
  const TSysCalls s3 = SysCalls();
  persistent.SaveToFile(dir.File("face.bmp"));
  EXPECT_LT(SysCalls().Writes - s3.Writes, 16);
  platform::TBitmap face;
  platform::TStringStream saved(ReadBytesFromFile(dir.File("face.bmp")));
  platform::LoadBitmapFromBMPStream(face, saved);
  EXPECT_EQ(face.Canvas()->Pixels(7, 7), static_cast<platform::TColor>(0x010203 * (2 + 7)));
  // What follows the faces is left alone, as it was.
  WriteBytesToFile(dir.File("tail.cube"), ReadBytesFromFile(file) + "tail");
  again.LoadFromFile(dir.File("tail.cube"));
  EXPECT_EQ(dynamic_cast<platform::TBitmap*>(again.Picture(5)->Graphic())->Height(), 32);
}

TEST(TextureImageFiles, PictureFileLinkNamesThePicture) {
  testing_support::TempDir dir;
  struct Case {
    const char* Name;
    std::string Content;
    bool Link;  // the content is taken as the picture's name
  };
  const Case cases[] = {
      {"a short text", "pictures/stone.bmp", true},
      {"a text with a zero byte", std::string("stone\0bmp", 9), false},
      {"a file of 512 bytes", std::string(512, 'a'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.File("link.pic");
    WriteBytesToFile(file, c.Content);
    TGLPicFileImage image;
    image.LoadFromFile(file);
    EXPECT_EQ(image.PictureFileName(), c.Link ? c.Content : file);
    image.SaveToFile(dir.File("again.pic"));
    EXPECT_EQ(ReadBytesFromFile(dir.File("again.pic")), image.PictureFileName());
  }
}

// A texture's OnTextureNeeded handler that gives the texture another image while that
// image's LoadFromFile or GetBitmap32 is running: the running call stops without touching
// the image again and the texture shows the new one.
TEST(TextureImageFiles, HandlerReplacingTheImageStopsTheRunningCall) {
  if (!FindGLTextureImageClass("TGLBlankImage")) InitEngineTextures();
  testing_support::TempDir dir;
  const std::string file = dir.File("blank.txt");
  WriteBytesToFile(file, "[BlankImage]\r\nWidth=8\r\nHeight=4");
  struct Case {
    const char* Name;
    const char* StartClass;
    bool ByBitmap;  // GetBitmap32 fires the handler, not LoadFromFile
    std::function<void(TGLTexture&)> Replace;
    const char* EndClass;
  };
  const Case cases[] = {
      {"SetImageClassName in LoadFromFile", "TGLPersistentImage", false,
       [](TGLTexture& t) { t.SetImageClassName("TGLBlankImage"); }, "TGLBlankImage"},
      {"Assign(nullptr) in LoadFromFile", "TGLBlankImage", false, [](TGLTexture& t) { t.Assign(nullptr); },
       "TGLPersistentImage"},
      {"SetImage of another class in LoadFromFile", "TGLFloatDataImage", false,
       [](TGLTexture& t) {
         TGLBlankImage other;
         t.SetImage(&other);
       },
       "TGLBlankImage"},
      {"two replacements in LoadFromFile", "TGLPicFileImage", false,
       [](TGLTexture& t) {
         t.SetImageClassName("TGLBlankImage");
         t.SetImage(nullptr);
       },
       "TGLPersistentImage"},
      {"SetImageClassName in GetBitmap32", "TGLPicFileImage", true,
       [](TGLTexture& t) { t.SetImageClassName("TGLBlankImage"); }, "TGLBlankImage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TGLTexture texture(nullptr);
    texture.SetImageClassName(c.StartClass);
    TGLTextureImage* first = texture.Image();
    if (c.ByBitmap) static_cast<TGLPicFileImage*>(first)->SetPictureFileName(file);
    int calls = 0;
    texture.OnTextureNeeded = [&](platform::TObject*, std::string&) {
      if (calls++ == 0) c.Replace(texture);
    };
    if (c.ByBitmap)
      EXPECT_EQ(first->GetBitmap32(GL_TEXTURE_2D), nullptr);
    else
      first->LoadFromFile(file);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(texture.Image(), first);
    EXPECT_EQ(texture.Image()->ClassName(), c.EndClass);
    // The new image is the texture's own and loads as usual.
    if (texture.Image()->Is<TGLBlankImage>()) {
      texture.Image()->LoadFromFile(file);
      EXPECT_EQ(texture.Image()->GetWidth(), 8);
    }
  }
}

// A texture-needed handler that frees the texture, its library material or the whole
// library while the image's LoadFromFile or GetBitmap32 runs: the call returns without
// touching the freed image or texture (run under valgrind or ASan to see the difference).
TEST(TextureImageFiles, HandlerFreeingTheTextureStopsTheRunningCall) {
  if (!FindGLTextureImageClass("TGLBlankImage")) InitEngineTextures();
  testing_support::TempDir dir;
  const std::string file = dir.File("blank.txt");
  WriteBytesToFile(file, "[BlankImage]\r\nWidth=8\r\nHeight=4");
  enum class TFree { Texture, LibMaterial, Library };
  struct Case {
    const char* Name;
    TFree What;
    const char* ImageClass;
    bool ByBitmap;
  };
  const Case cases[] = {
      {"a texture freed in LoadFromFile", TFree::Texture, "TGLBlankImage", false},
      {"a texture freed in a persistent image's LoadFromFile", TFree::Texture, "TGLPersistentImage", false},
      {"a texture freed in GetBitmap32", TFree::Texture, "TGLPicFileImage", true},
      {"its library material freed in LoadFromFile", TFree::LibMaterial, "TGLFloatDataImage", false},
      {"its library material freed in GetBitmap32", TFree::LibMaterial, "TGLPicFileImage", true},
      {"its library freed in LoadFromFile", TFree::Library, "TGLBlankImage", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* library = new TGLMaterialLibrary(nullptr);
    TGLTexture* standalone = nullptr;
    TGLTexture* texture;
    if (c.What == TFree::Texture) {
      texture = standalone = new TGLTexture(nullptr);
    } else {
      texture = library->Materials()->Add()->Material()->GetTexture();
    }
    texture->SetImageClassName(c.ImageClass);
    TGLTextureImage* image = texture->Image();
    if (c.ByBitmap) static_cast<TGLPicFileImage*>(image)->SetPictureFileName(file);
    int calls = 0;
    const auto free = [&](platform::TObject*, std::string&) {
      ++calls;
      if (c.What == TFree::Texture) delete standalone;
      else if (c.What == TFree::LibMaterial) library->Materials()->Delete(0);
      else delete std::exchange(library, nullptr);
    };
    if (standalone) standalone->OnTextureNeeded = free;
    else library->OnTextureNeeded = free;
    if (c.ByBitmap)
      EXPECT_EQ(image->GetBitmap32(GL_TEXTURE_2D), nullptr);
    else
      image->LoadFromFile(file);
    EXPECT_EQ(calls, 1);
    delete library;
  }
}

}  // namespace
