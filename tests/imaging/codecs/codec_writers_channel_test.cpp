// An alpha channel saved as a picture of its own: every registry write entry writes it as the
// grey picture it is, also one that brought a channel of its own along (the storage of an image
// with alpha moved into it), which is no part of its picture.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

struct TSaved {
  std::string Bytes;
  bool Aborted = false;
};

TSaved Save(TIEFileFormatInfo& Row, TIEBitmap& Picture) {
  TIOParamsVals params(nullptr);
  std::atomic<bool> aborting{false};
  TIEProgressRec progress;
  progress.Aborting = &aborting;
  platform::TMemoryStream m;
  Row.WriteFunction(m, Picture, params, progress);
  return {std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size())), aborting.load()};
}

// Documents that carry the time they were written agree in size only.
bool Dated(TIEFileType Id) { return Id == ioPS || Id == ioPDF; }

TEST(CodecWritersChannel, AChannelThatBroughtAChannelOfItsOwnSavesAsItsGreyPicture) {
  for (const auto& row : IEFileFormats) {
    if (!row->WriteFunction) continue;
    SCOPED_TRACE(row->FullName);
    TIEBitmap host, other;
    ASSERT_TRUE(host.Allocate(7, 5, ie24RGB));
    ASSERT_TRUE(other.Allocate(7, 5, ie8g));
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 7; ++x) {
        other.SetPixel8(x, y, uint8_t(x * 31 + y * 17));
        other.SetAlphaValue(x, y, uint8_t(x * 5));
      }
    TIEBitmap plain;
    ASSERT_TRUE(plain.Assign(&other));
    plain.RemoveAlphaChannel();
    TIEBitmap* channel = host.GetAlphaChannel();
    other.MoveStorageTo(*channel);
    ASSERT_EQ(host.GetAlphaChannel(), channel);
    const TSaved want = Save(*row, plain);
    const TSaved got = Save(*row, *channel);
    EXPECT_EQ(got.Aborted, want.Aborted);
    if (Dated(row->FileType))
      EXPECT_EQ(got.Bytes.size(), want.Bytes.size());
    else
      EXPECT_TRUE(got.Bytes == want.Bytes) << got.Bytes.size() << " bytes against " << want.Bytes.size();
  }
}

}  // namespace
