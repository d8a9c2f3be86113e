// TIFF pages written and read back through the I/O component: every coding the writer offers
// over every pixel format, with and without stream headers, two pictures in one stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "roundtrip_pictures.h"

using namespace imaging;
using namespace roundtrip_pictures;

namespace {

// One picture saved after Before bytes of the stream and read back from there.
void RoundTrip(const TPictureCase& Pic, const TCoding& Coding, bool Headers, size_t Before) {
  const std::unique_ptr<TIEBitmap> source = MakePicture(Pic);
  TVoradIrIO writer(nullptr);
  EXPECT_TRUE(writer.IEBitmap()->Assign(source.get()));
  DescribeFormat(writer.Params(), Pic.Format);
  writer.Params().TIFFCompression = uint8_t(Coding.Code);
  writer.StreamHeaders = Headers;
  platform::TMemoryStream s;
  const std::vector<uint8_t> before(Before, 0xA5);
  s.WriteBuffer(before.data(), int64_t(before.size()));
  writer.SaveToStream(s, ioTIFF);
  ASSERT_FALSE(writer.Aborting);
  ASSERT_EQ(std::vector<uint8_t>(s.Memory(), s.Memory() + Before), before);
  EXPECT_EQ(s.Position(), s.Size());

  TVoradIrIO reader(nullptr);
  reader.Params().NativePixelFormat = true;
  reader.StreamHeaders = Headers;
  s.SetPosition(int64_t(Before));
  reader.LoadFromStream(s);
  ASSERT_FALSE(reader.Aborting);
  const bool lossy = Coding.Lossy && TIFFTakesJPEG(Pic.Format);
  ExpectSamePicture(*source, *reader.IEBitmap(), TIFFWrittenFormat(Pic.Format, Coding.Lossy), lossy ? 12 : 0);
}

// Every pixel format saved with every coding comes back equal (the formats a page cannot hold
// as 24-bit RGB, the JPEG codings within a JPEG's error), with and without stream headers,
// at the stream's start and after what it already holds.
TEST(TIFFRoundTrip, EveryCodingOfEveryPixelFormatReadsBack) {
  for (size_t before : {size_t(0), size_t(5)})
    for (bool headers : {false, true})
      for (const TPictureCase& pic : PictureCases())
        for (const TCoding& coding : TIFFCodings()) {
          SCOPED_TRACE(std::string(pic.Name) + ", " + coding.Name + (headers ? ", stream headers" : "") +
                       (before ? ", after other bytes" : ""));
          RoundTrip(pic, coding, headers, before);
        }
}

}  // namespace
