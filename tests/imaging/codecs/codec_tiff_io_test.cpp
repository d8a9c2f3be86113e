// TIFF pages loaded through the I/O component: old-style JPEG pages laid out as scanners wrote
// them, progress handlers that replace the picture or raise, and files cut short.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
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
#include "roundtrip_pictures.h"

using namespace imaging;
using codec_test::MaxChannelDiff;
using namespace roundtrip_pictures;
using testing_support::FixturePath;

namespace {

std::string Reader(const std::string& Name) { return FixturePath("imaging/tiff/reader/" + Name); }

// Old-style JPEG pages whose JPEG stream describes the whole page, its strips being the
// stream's restart intervals (with or without the markers in the strips, the interval told by
// the stream or by the page alone, two intervals a strip): each strip was taken for a picture of
// its own and the page refused, black.
TEST(TIFFIOLoad, OldStyleJPEGPagesInRestartIntervalsLoadWhole) {
  const codec_test::TRef ref = codec_test::ReadPNM(Reader("ojpeg-restart.ppm"));
  ASSERT_TRUE(ref.Ok);
  for (const char* name : {"ojpeg-restart.tif", "ojpeg-restart-rst.tif", "ojpeg-restart-tag.tif", "ojpeg-restart-two.tif"}) {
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
  EXPECT_TRUE(writer.IEBitmap()->Allocate(40, 30, ie24RGB));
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
    EXPECT_TRUE(io.IEBitmap()->Allocate(7, 5, ie24RGB));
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
// decoder state behind: each was lost with its strip, chunky or planar. Nor the alpha mask the
// reader made for the page (LeakSanitizer saw it lost).
TEST(TIFFIOLoad, AHandlerRaisingDuringLZWStripsLeavesNoDecoderState) {
  for (const char* name : {"rgb-lzw.tif", "rgb-planar-lzw.tif", "gray16-be-lzw.tif", "rgb-tiles-lzw.tif", "rgba-unassoc.tif"}) {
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


// The one-page files of the reader's fixtures and of other programs, a page of every coding,
// layout and byte order.
std::vector<std::string> OnePageFiles() {
  std::vector<std::string> files;
  for (const char* n :
       {"bw-g3-2d", "bw-g3", "bw-g4-lsb", "bw-g4-miniswhite", "bw-g4", "bw-none-miniswhite", "bw-none", "bw-packbits",
        "cmyk8-lzw", "gray16-be-lzw", "gray16-none", "gray2-none", "gray4-none", "gray4-zip", "gray8-miniswhite",
        "gray8-none", "graya8-none", "ojpeg-restart", "ojpeg-restart-rst", "pal4-none", "pal8-lzw", "rgb-be-lzw",
        "rgb-be-tiles-zip", "rgb-jpeg-rgb", "rgb-jpeg-ycbcr", "rgb-lzw-pred", "rgb-lzw", "rgb-none", "rgb-packbits",
        "rgb-planar-lzw", "rgb-planar-none", "rgb-tiles-jpeg", "rgb-tiles-lzw", "rgb-tiles-none", "rgb-zip-pred",
        "rgb-zip", "rgb16-none", "rgba-assoc", "rgba-unassoc", "rgba16-tiles", "rgba16-zip", "big-strips",
        "big-tiles256"})
    files.push_back(Reader(std::string(n) + ".tif"));
  for (const char* n : {"bw-deflate.tiff", "bw-gopher_ccittGroup3.tiff", "bw-gopher_ccittGroup4.tiff",
                        "bw-packbits.tiff", "bw-uncompressed.tiff", "video-001-gray.tiff", "video-001-paletted.tiff",
                        "video-001-uncompressed.tiff", "video-001.tiff"}) {
    // The shared samples sit beside the main checkout; a clone elsewhere has only ours.
    const std::string shared = testing_support::SharedFixturePath("tiff/" + std::string(n));
    if (std::filesystem::exists(shared)) files.push_back(shared);
  }
  return files;
}

// Loads the stream through the TIFF entry; whether the load was flagged or raised.
bool TIFFLoadFails(TVoradIrIO& IO, platform::TStream& S) {
  return LoadFailsBy(IO, [&] { IO.LoadFromStreamTIFF(S); });
}

// A file cut short loads with the abort flag (or raises), never as a whole picture: cut at a
// quarter, a half and three quarters. A directory the cut ends inside lost the tags after it
// (the predictor, the fax options, the sample layout), and the page was decoded without them
// and reported whole.
TEST(TIFFIOLoad, FilesCutShortAreNeverReportedWhole) {
  for (const std::string& path : OnePageFiles()) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> whole = codec_test::ReadAll(path);
    ASSERT_GT(whole.size(), 64u);
    ExpectCutsFlagged(whole, {whole.size() / 4, whole.size() / 2, whole.size() * 3 / 4}, 0, TIFFLoadFails);
  }
}

// A file another program cuts while it loads (here the progress handler, at the first event)
// is damaged: the strips and tiles read after the cut are missing.
TEST(TIFFIOLoad, FilesCutWhileTheyLoadAreNeverReportedWhole) {
  for (const char* name : {"big-strips.tif", "big-tiles256.tif"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> whole = codec_test::ReadAll(Reader(name));
    ExpectCutsFlagged(whole, {}, whole.size() / 2, TIFFLoadFails);
  }
}

// Texts longer than a megabyte (the XML microscopes write into the description) read back whole
// from the pages we write, with and without an EXIF block: every text over 1,048,575 bytes was
// left unread, and the file came back without it.
TEST(TIFFIOLoad, TextsOverAMegabyteReadBackWhole) {
  std::string text;
  for (int32_t i = 0; text.size() < 1100000; ++i) text += "<plane z=\"" + std::to_string(i) + "\"/>";
  for (const bool exif : {false, true}) {
    SCOPED_TRACE(exif ? "with an EXIF block" : "plain");
    TVoradIrIO io(nullptr);
    EXPECT_TRUE(io.IEBitmap()->Allocate(8, 6, ie24RGB));
    io.IEBitmap()->Fill(0x406080);
    io.Params().HasEXIFData = exif;
    io.Params().TIFFImageDescription = text;
    io.Params().EXIFImageDescription = text;
    io.Params().EXIFArtist = text + "by";
    platform::TMemoryStream s;
    io.SaveToStreamTIFF(s);
    ASSERT_FALSE(io.Aborting);
    s.SetPosition(0);
    TVoradIrIO back(nullptr);
    back.LoadFromStreamTIFF(s);
    ASSERT_FALSE(back.Aborting);
    EXPECT_EQ(back.Params().TIFFImageDescription.size(), text.size());
    EXPECT_TRUE(back.Params().TIFFImageDescription == text);
    EXPECT_TRUE(back.Params().EXIFArtist == text + "by");
  }
}

// A progress handler that reallocates the picture and raises while an uncompressed page is saved
// stops the save with nothing of the page written: the rows gathered in place still pointed into
// the freed pixels and went out.
TEST(TIFFIOSave, AHandlerRaisingAfterReallocatingThePictureWritesNoRows) {
  constexpr int32_t W = 300, H = 300;
  TVoradIrIO io(nullptr);
  EXPECT_TRUE(io.IEBitmap()->Allocate(W, H, ie8g));
  io.IEBitmap()->Fill(0x80);
  io.Params().BitsPerSample = 8;
  io.Params().SamplesPerPixel = 1;
  int32_t events = 0;
  io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) {
    if (++events < 200) return;
    EXPECT_TRUE(io.IEBitmap()->Allocate(4, 4, ie8g));
    throw platform::Exception("cancelled");
  });
  platform::TMemoryStream s;
  try {
    io.SaveToStreamTIFF(s);
  } catch (const platform::Exception&) {
  }
  EXPECT_GE(events, 200);
  EXPECT_TRUE(io.Aborting);
  EXPECT_LT(s.Size(), int64_t(W) * 100);
}

}  // namespace
