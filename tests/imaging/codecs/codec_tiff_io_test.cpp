// TIFF pages loaded through the I/O component: old-style JPEG pages laid out as scanners wrote
// them, progress handlers that replace the picture or raise, and files cut short.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "codec_test_pnm.h"
#include "common/test_paths.h"
#include "imaging/codecs/tiff/tif_lzw.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

using namespace imaging;
using codec_test::MaxChannelDiff;
using testing_support::FixturePath;

namespace {

std::string Reader(const std::string& Name) { return FixturePath("imaging/tiff/reader/" + Name); }

void Fill(platform::TMemoryStream& S, const std::vector<uint8_t>& Bytes) {
  S.Clear();
  S.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  S.SetPosition(0);
}

// Old-style JPEG pages whose JPEG stream describes the whole page, its strips being the
// stream's restart intervals (with or without the markers in the strips, the interval told by
// the stream or by the page alone): each strip was taken for a picture of its own and the page
// refused, black.
TEST(TIFFIOLoad, OldStyleJPEGPagesInRestartIntervalsLoadWhole) {
  const codec_test::TRef ref = codec_test::ReadPNM(Reader("ojpeg-restart.ppm"));
  ASSERT_TRUE(ref.Ok);
  for (const char* name : {"ojpeg-restart.tif", "ojpeg-restart-rst.tif", "ojpeg-restart-tag.tif"}) {
    SCOPED_TRACE(name);
    TVoradIrIO io(nullptr);
    io.LoadFromFile(Reader(name));
    EXPECT_FALSE(io.Aborting);
    ASSERT_EQ(io.IEBitmap()->Width(), 64);
    ASSERT_EQ(io.IEBitmap()->Height(), 256);
    EXPECT_LE(MaxChannelDiff(*io.IEBitmap(), ref), 2);
  }
}

// A progress handler that puts another picture in place while a one-strip old-style JPEG page
// loads keeps it: the decoded strip was copied over it.
TEST(TIFFIOLoad, AHandlersPictureStaysWhenAnOldStyleJPEGPageLoads) {
  TVoradIrIO writer(nullptr);
  writer.IEBitmap()->Allocate(40, 30, ie24RGB);
  writer.IEBitmap()->Fill(0x2060A0);
  writer.Params().TIFFCompression = 6;
  platform::TMemoryStream s;
  writer.SaveToStreamTIFF(s);
  ASSERT_FALSE(writer.Aborting);

  TVoradIrIO io(nullptr);
  bool replaced = false;
  io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) {
    if (replaced) return;
    replaced = true;
    io.IEBitmap()->Allocate(7, 5, ie24RGB);
    io.IEBitmap()->Fill(0x00FF00);
  });
  s.SetPosition(0);
  io.LoadFromStream(s);
  ASSERT_TRUE(replaced);
  EXPECT_TRUE(io.Aborting);
  ASSERT_EQ(io.IEBitmap()->Width(), 7);
  ASSERT_EQ(io.IEBitmap()->Height(), 5);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) ASSERT_EQ(io.IEBitmap()->GetPixel24(x, y).g, 255) << x << "," << y;
}

// Counts the LZW decoder states made and given back, around the library's decoder.
std::atomic<int32_t> GLZWStarted{0}, GLZWEnded{0};
uint8_t* CountingLZW(const uint8_t* Source, int32_t Length, int32_t RowBytes, int32_t FillOrder, void*& State) {
  const bool starts = State == nullptr, ends = State != nullptr && Source == nullptr;
  uint8_t* row = TIFFLZWDecompress(Source, Length, RowBytes, FillOrder, State);
  if (starts && State) ++GLZWStarted;
  if (ends) ++GLZWEnded;
  return row;
}

// A progress handler that raises while LZW strips are decoded (to cancel the load) leaves no
// decoder state behind: each was lost with its strip, chunky or planar.
TEST(TIFFIOLoad, AHandlerRaisingDuringLZWStripsLeavesNoDecoderState) {
  for (const char* name : {"rgb-lzw.tif", "rgb-planar-lzw.tif", "gray16-be-lzw.tif", "rgb-tiles-lzw.tif"}) {
    SCOPED_TRACE(name);
    for (int32_t at : {0, 1, 3}) {
      TVoradIrIO io(nullptr);
      io.Params().TIFFLZWDecompress = &CountingLZW;
      GLZWStarted = GLZWEnded = 0;
      int32_t events = 0;
      io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) {
        if (events++ == at) throw platform::Exception("cancelled");
      });
      EXPECT_THROW(io.LoadFromFile(Reader(name)), platform::Exception);
      EXPECT_GT(GLZWStarted.load(), 0) << "raised at event " << at;
      EXPECT_EQ(GLZWStarted.load(), GLZWEnded.load()) << "raised at event " << at;
    }
  }
}

}  // namespace
