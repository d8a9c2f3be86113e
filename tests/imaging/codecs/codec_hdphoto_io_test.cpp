// HD Photo through the I/O component: every pixel format saved and loaded back, several
// pictures in one stream, and files cut short.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec_test_pnm.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"
#include "roundtrip_pictures.h"

using namespace imaging;
using namespace roundtrip_pictures;

namespace {

std::string HDPFixture(const std::string& Name) { return testing_support::FixturePath("imaging/hdphoto/" + Name); }

// The format a picture comes back in: its own where the container holds it, else 24-bit RGB.
TIEPixelFormat HDPhotoFormat(TIEPixelFormat F) {
  switch (F) {
    case ie1g: case ie8g: case ie16g: case ieCMYK: case ieRGB48: return F;
    default: return ie24RGB;
  }
}

// Every pixel format saved losslessly and at the default quality comes back equal (within the
// quality's error); a bilevel picture always equal, at any quality. Pixel formats the container
// cannot hold are saved as 24-bit RGB (an assertion stopped the save). Two pictures saved one
// after the other into one stream load back one after the other: the writer left the stream at
// the first picture's start and the second overwrote it, and the reader stopped nowhere (with
// stream headers, the length a header gives was 0).
TEST(HDPhotoRoundTrip, EveryPixelFormatReadsBack) {
  struct TWay {
    bool Lossless, Headers;
  };
  for (const TWay way : {TWay{true, false}, TWay{false, false}, TWay{true, true}})
    for (const TPictureCase& pic : PictureCases()) {
      const bool lossless = way.Lossless;
      SCOPED_TRACE(std::string(pic.Name) + (lossless ? ", lossless" : ", default quality") +
                   (way.Headers ? ", stream headers" : ""));
      const std::unique_ptr<TIEBitmap> first = MakePicture(pic);
      const std::unique_ptr<TIEBitmap> second = MakePicture(pic, 1);
      platform::TMemoryStream s;
      const std::vector<uint8_t> before = {7, 7, 7};
      s.WriteBuffer(before.data(), int64_t(before.size()));
      std::vector<int64_t> ends;
      for (TIEBitmap* b : {first.get(), second.get()}) {
        TVoradIrIO writer(nullptr);
        EXPECT_TRUE(writer.IEBitmap()->Assign(b));
        writer.Params().HDPLossless = lossless;
        writer.StreamHeaders = way.Headers;
        writer.SaveToStream(s, ioHDP);
        ASSERT_FALSE(writer.Aborting);
        ends.push_back(s.Position());
      }
      ASSERT_EQ(std::vector<uint8_t>(s.Memory(), s.Memory() + 3), before);
      EXPECT_EQ(ends[1], s.Size());
      ASSERT_GT(ends[0], 3);
      s.SetPosition(3);
      for (size_t i = 0; i < 2; ++i) {
        TVoradIrIO reader(nullptr);
        reader.Params().NativePixelFormat = true;
        reader.StreamHeaders = way.Headers;
        reader.LoadFromStream(s);
        ASSERT_FALSE(reader.Aborting) << "picture " << i;
        EXPECT_EQ(s.Position(), ends[i]) << "picture " << i;
        const bool exact = lossless || pic.Format == ie1g;
        // The writer stores no alpha plane.
        ExpectSamePicture(i == 0 ? *first : *second, *reader.IEBitmap(), HDPhotoFormat(pic.Format), exact ? 0 : 4,
                          false);
      }
    }
}

// A file cut short loads with the abort flag (or raises), never as a whole picture: files of the
// reference encoder (a planar alpha among them) and ours, cut at a quarter, a half, three
// quarters and one byte short, and cut by another program as the load begins (the progress
// handler at the first event).
TEST(HDPhotoIOLoad, FilesCutShortAreNeverReportedWhole) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const char* n : {"bw.wdp", "bgr24.wdp", "bgr24_q90.wdp", "gray8.wdp", "gray16.wdp", "rgb48.wdp", "cmyk64.wdp",
                        "rgba64fixed.wdp", "tall_spatial.wdp"})
    files.emplace_back(n, codec_test::ReadAll(HDPFixture(n)));
  for (bool lossless : {true, false}) {
    TVoradIrIO writer(nullptr);
    EXPECT_TRUE(writer.IEBitmap()->Assign(MakePicture(PictureCases()[4]).get()));
    writer.Params().HDPLossless = lossless;
    platform::TMemoryStream s;
    writer.SaveToStream(s, ioHDP);
    ASSERT_FALSE(writer.Aborting);
    files.emplace_back(lossless ? "ours, lossless" : "ours", std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size()));
  }
  for (const auto& [name, whole] : files) {
    SCOPED_TRACE(name);
    ExpectCutsFlagged(whole, {whole.size() / 4, whole.size() / 2, whole.size() * 3 / 4, whole.size() - 1},
                      whole.size() * 2 / 3);
  }
}


// A progress handler that raises at the last event of a save or a load (to cancel) reaches the
// caller: the save's last event came from a clean-up's destructor, and the raise ended the
// program.
TEST(HDPhotoIOLoad, AHandlerRaisingAtTheLastEventReachesTheCaller) {
  TVoradIrIO io(nullptr);
  EXPECT_TRUE(io.IEBitmap()->Assign(MakePicture(PictureCases()[4]).get()));
  io.OnProgress = TIEProgressEvent([](platform::TObject*, int32_t Percent) {
    if (Percent == 100) throw platform::Exception("cancelled");
  });
  platform::TMemoryStream s;
  EXPECT_THROW(io.SaveToStream(s, ioHDP), platform::Exception);
  TVoradIrIO plain(nullptr);
  EXPECT_TRUE(plain.IEBitmap()->Assign(MakePicture(PictureCases()[4]).get()));
  s.Clear();
  plain.SaveToStream(s, ioHDP);
  ASSERT_FALSE(plain.Aborting);
  s.SetPosition(0);
  EXPECT_THROW(io.LoadFromStream(s), platform::Exception);
}

}  // namespace
