// The save frame and an image given a size while it has no pixels (freed, then SetWidth and
// SetHeight): no writer reads the rows it does not have; the save writes nothing and says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/test_paths.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

TEST(IOSaveRowless, EveryWriterRefusesAnImageWithoutPixels) {
  testing_support::TempDir dir;
  for (TIEPixelFormat pf : AllFormats())
    for (const auto& row : IEFileFormats) {
      const std::string what = row->FullName + ", format " + std::to_string(int(pf));
      TIEBitmap image;
      ASSERT_TRUE(image.Allocate(8, 8, pf));
      image.FreeImage(true);
      EXPECT_TRUE(image.SetWidth(100));
      EXPECT_TRUE(image.SetHeight(80));
      TVoradIrIO io(nullptr);
      io.SetAttachedIEBitmap(&image);
      platform::TMemoryStream m;
      io.SaveToStream(m, row->FileType);
      EXPECT_EQ(m.Size(), 0) << what;
      EXPECT_TRUE(io.Aborting) << what;
      const std::string ext = IEFileFormatGetExt(row->FileType, 0);
      if (ext.empty()) continue;
      const std::string path = dir.File("rowless." + ext);
      io.SaveToFile(path);
      EXPECT_TRUE(io.Aborting) << what;
      EXPECT_FALSE(std::filesystem::exists(path) && std::filesystem::file_size(path) > 0) << what;
    }
}

}  // namespace
