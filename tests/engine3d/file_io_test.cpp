#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine3d/base/file_io.h"
#include "engine3d/base/file_utils.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/mesh_startup.h"
#include "engine3d/texture/texture_image.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/stream.h"
#include "tests/common/test_paths.h"

using namespace engine3d;

namespace {

class TPlainDataFile : public TDataFile {
  PLATFORM_CLASS(TPlainDataFile, TDataFile)
public:
  using TDataFile::TDataFile;
};

}  // namespace

PLATFORM_CLASS_INFO(TPlainDataFile, TDataFile)

TEST(FileUtils, NumbersAndTables) {
  struct Case { int32_t In, Out; };
  for (Case c : {Case{0, 1}, Case{1, 1}, Case{3, 4}, Case{256, 256}, Case{257, 512}}) EXPECT_EQ(NextPowerOfTwo(c.In), c.Out);
  const uint8_t* t = SqrtByteTable();
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 15);
  EXPECT_EQ(t[64], 127);
  EXPECT_EQ(t[255], 255);
}

TEST(FileUtils, WholeFilesThroughTheDataStream) {
  testing_support::TempDir dir;
  EXPECT_EQ(ReadBytesFromFile(dir.File("none")), "");
  EXPECT_EQ(FileSizeOf(dir.File("none")), 0);
  WriteBytesToFile(dir.File("a.bin"), std::string("ab\0c", 4));
  EXPECT_EQ(ReadBytesFromFile(dir.File("a.bin")), std::string("ab\0c", 4));
  EXPECT_EQ(FileSizeOf(dir.File("a.bin")), 4);
  WriteBytesToFile(dir.File("empty.bin"), "");
  EXPECT_TRUE(DataStreamExists(dir.File("empty.bin")));
  EXPECT_EQ(FileSizeOf(dir.File("empty.bin")), 0);
}

TEST(FileIO, HooksRedirectAndMissingFilesRaise) {
  try {
    OpenDataStream("/nonexistent/x.glsm", cDataStreamRead);
    FAIL();
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.Message(), "File not found: \"/nonexistent/x.glsm\"");
  }
  EXPECT_FALSE(DataStreamHooksDefined());
  {
    TApplicationFileIO provider(nullptr);
    EXPECT_TRUE(DataStreamHooksDefined());
    provider.OnFileStream = [](const std::string& name, uint16_t) -> platform::TStream* {
      return name == "mem" ? new platform::TStringStream("xyz") : nullptr;
    };
    provider.OnFileStreamExists = [](const std::string& name) { return name == "mem"; };
    EXPECT_EQ(ReadBytesFromFile("mem"), "xyz");
    EXPECT_THROW(OpenDataStream("/nonexistent/y", cDataStreamRead), platform::Exception);
  }
  SetDataStreamHooks([](const std::string&, uint16_t) { return std::unique_ptr<platform::TStream>(); },
                     [](const std::string&) { return true; });
  EXPECT_TRUE(DataStreamHooksDefined());
  EXPECT_EQ(OpenDataStream("/nonexistent/z", cDataStreamRead), nullptr);  // the hook's null passes through
  SetDataStreamHooks(nullptr, nullptr);
}

// A host's create-stream hook may answer null; every loader and saver then raises the error
// of a missing or uncreatable file instead of using the stream.
TEST(FileIO, NullStreamFromTheHookRaisesTheFileError) {
  InitGLVectorFileObjects();
  SetDataStreamHooks([](const std::string&, uint16_t) { return std::unique_ptr<platform::TStream>(); },
                     [](const std::string&) { return true; });
  struct TRestore {
    ~TRestore() {
      SetDataStreamHooks(nullptr, nullptr);
      FinalGLVectorFileObjects();
    }
  } restore;
  TGLFreeForm mesh(nullptr);
  TGLPersistentImage image;
  platform::TBitmap bitmap;
  bitmap.SetSize(2, 2);
  image.Picture()->SetGraphic(&bitmap);
  TPlainDataFile dataFile(nullptr);
  struct Case {
    const char* Name;
    std::function<void()> Call;
    const char* Message;
  };
  const Case cases[] = {
      {"mesh load", [&] { mesh.LoadFromFile("m.glsm"); }, "File not found: \"m.glsm\""},
      {"mesh add", [&] { mesh.AddDataFromFile("m.glsm"); }, "File not found: \"m.glsm\""},
      {"mesh save", [&] { mesh.SaveToFile("m.glsm"); }, "Cannot create file \"m.glsm\""},
      {"picture", [&] { CreateGraphicFromFile("p.bmp"); }, "File not found: \"p.bmp\""},
      {"image save", [&] { image.SaveToFile("p.bmp"); }, "Cannot create file \"p.bmp\""},
      {"data file load", [&] { dataFile.LoadFromFile("d.bin"); }, "File not found: \"d.bin\""},
      {"data file save", [&] { dataFile.SaveToFile("d.bin"); }, "Cannot create file \"d.bin\""},
      {"bytes", [&] { WriteBytesToFile("b.bin", "x"); }, "Cannot create file \"b.bin\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      c.Call();
      ADD_FAILURE() << "no error";
    } catch (const platform::Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST(FileIO, DataFileBaseNamesItsResourceAndRefusesToLoad) {
  testing_support::TempDir dir;
  WriteBytesToFile(dir.File("mesh.obj"), "v 0 0 0");
  TPlainDataFile f(nullptr);
  try {
    f.LoadFromFile(dir.File("mesh.obj"));
    FAIL();
  } catch (const platform::EAssertionFailed& e) {
    EXPECT_EQ(e.Message().rfind("Imaport for TPlainDataFile to TFileStream not available.", 0), 0u);
  }
  EXPECT_EQ(f.ResourceName(), "mesh.obj");
  EXPECT_TRUE(f.Capabilities().Contains(TDataFileCapability::dfcRead));
  EXPECT_FALSE(f.Capabilities().Contains(TDataFileCapability::dfcWrite));
  std::unique_ptr<TDataFile> copy = TDataFile::CreateCopy(&f, nullptr);
  EXPECT_EQ(copy->ClassName(), "TPlainDataFile");
  EXPECT_EQ(TDataFile::CreateCopy(nullptr, nullptr), nullptr);
}
