#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine3d/base/file_io.h"
#include "engine3d/base/file_utils.h"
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
