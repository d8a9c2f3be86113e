// The largest side each format's reader takes is the writer's limit too: a picture at it is
// written and read back at its size, one a pixel past it is refused by the writer (the abort
// flag, nothing written), where each wrote a file its own reader then refused.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "imaging/codecs/bmp_codec.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/pnm_codec.h"
#include "imaging/codecs/wbmp_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

using namespace imaging;

namespace {

using TWriter = void (*)(platform::TStream&, TIEBitmap&, TIOParamsVals&, TIEProgressRec&);
using TReader = void (*)(platform::TStream&, TIEBitmap&, TIOParamsVals&, bool, TIEProgressRec&);

struct TFormat {
  const char* Name;
  TWriter Write;
  TReader Read;
  int64_t MaxSide;
  bool Heights;  // a 1-pixel-wide picture at the limit is small enough to try
};

}  // namespace

TEST(CodecSideLimits, WritersRefuseWhatTheirReadersRefuse) {
  const TFormat formats[] = {{"bitmap (BMP)", WriteBMPStream, ReadBMPStream, BMPMaxSide, true},
                             {"anymap (P4)", WritePXMStream, ReadPXMStream, PXMMaxSide, false},
                             {"wireless bitmap", WriteWBMPStream, ReadWBMPStream, WBMPMaxSide, false}};
  for (const TFormat& f : formats)
    for (bool tall : {false, true}) {
      if (tall && !f.Heights) continue;
      for (const int64_t side : {f.MaxSide, f.MaxSide + 1}) {
        const bool fits = side <= f.MaxSide;
        SCOPED_TRACE(std::string(f.Name) + (tall ? " height " : " width ") + std::to_string(side));
        const int32_t w = tall ? 1 : int32_t(side), h = tall ? int32_t(side) : 1;
        TIEBitmap picture;
        picture.FileThreshold = INT64_MAX;
        ASSERT_TRUE(picture.Allocate(w, h, ie1g));
        picture.Fill(0);
        static_cast<uint8_t*>(picture.ScanLine(0))[0] = 0x80;  // the first pixel white
        TIOParamsVals params(nullptr);
        params.BitsPerSample = 1;
        params.SamplesPerPixel = 1;
        std::atomic<bool> aborting{false};
        TIEProgressRec rec;
        rec.Aborting = &aborting;
        platform::TMemoryStream file;
        f.Write(file, picture, params, rec);
        picture.FreeImage(true);
        EXPECT_EQ(aborting.load(), !fits);
        if (!fits) {
          EXPECT_EQ(file.Size(), 0);
          continue;
        }
        file.SetPosition(0);
        TIEBitmap back;
        back.FileThreshold = INT64_MAX;
        TIOParamsVals readParams(nullptr);
        f.Read(file, back, readParams, false, rec);
        ASSERT_FALSE(aborting.load());
        EXPECT_EQ(back.Width(), w);
        EXPECT_EQ(back.Height(), h);
        EXPECT_EQ(static_cast<const uint8_t*>(back.ScanLine(0))[0] & 0x80, 0x80);
        const uint8_t last = static_cast<const uint8_t*>(back.ScanLine(h - 1))[(w - 1) / 8];
        EXPECT_EQ(last & (0x80 >> ((w - 1) & 7)), 0);
      }
    }
}
