// The camera RAW reader end to end on the synthetic files of make_raw_fixtures.py, its
// detection test, and the reads through the I/O component.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_memory.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/io/ie_format_detect.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/tiff_tags.h"
#include "platform/rtl/binary_io.h"
#include "raw_test_util.h"

using namespace imaging;

namespace {

// One read of a fixture held in memory.
struct TRead {
  explicit TRead(const std::string& Fixture) : TRead(rawtest::ReadRAWFixture(Fixture)) {}
  explicit TRead(std::vector<uint8_t> Data)
      : Bytes(std::move(Data)), Stream(Bytes.data(), int64_t(Bytes.size())), Params(nullptr) {
    Progress.Aborting = &Aborting;
  }
  void Run(bool Preview = false) { ReadRAWStream(Stream, Bitmap, Params, Progress, Preview); }

  std::vector<uint8_t> Bytes;
  platform::TPointerStream Stream;
  TIEBitmap Bitmap;
  TIOParamsVals Params;
  std::atomic<bool> Aborting{false};
  TIEProgressRec Progress;
};

// An independently made file, read as it is.
std::vector<uint8_t> Picture(const std::string& Name) {
  platform::TMemoryStream file;
  file.LoadFromFile(testing_support::FixturePath("imaging/raw/" + Name));
  return std::vector<uint8_t>(file.Memory(), file.Memory() + file.Size());
}

// Every pixel of an ie24RGB bitmap within Tolerance of red, green, blue.
::testing::AssertionResult AllPixels(TIEBitmap& B, int32_t R, int32_t G, int32_t Bl, int32_t Tolerance = 0) {
  for (int32_t y = 0; y < B.Height(); ++y)
    for (int32_t x = 0; x < B.Width(); ++x) {
      const uint8_t* p = static_cast<const uint8_t*>(B.ScanLine(y)) + x * 3;
      if (std::abs(p[2] - R) > Tolerance || std::abs(p[1] - G) > Tolerance || std::abs(p[0] - Bl) > Tolerance)
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << int(p[2]) << "," << int(p[1])
                                             << "," << int(p[0]);
    }
  return ::testing::AssertionSuccess();
}

// A Leaf back's 12 x 8 frame of 2000 everywhere, multipliers 1.1629 and 1.3556: red 2325,
// green 2000, blue 2711; luminance sqrt(2325² + 2000² + 2711²) / 2 = 2046 in bin 255, so
// white 4080; factor (4092 / 4080)^-0.4 x 442 / 4080 = 0.1082061: 251, 216, 293 -> 255.
TEST(RAWReader, FlatFieldDevelopsToTheWorkedOutColour) {
  TRead r("leaf_flat.bin");
  r.Run();
  ASSERT_FALSE(r.Aborting);
  ASSERT_EQ(r.Bitmap.PixelFormat(), ie24RGB);
  ASSERT_EQ(r.Bitmap.Width(), 10);
  ASSERT_EQ(r.Bitmap.Height(), 6);
  EXPECT_TRUE(AllPixels(r.Bitmap, 251, 216, 255));
  EXPECT_EQ(r.Params.RAWCamera, "Leaf Valeo 6 ");
  EXPECT_EQ(r.Params.Width, 10);
  EXPECT_EQ(r.Params.Height, 6);
  EXPECT_EQ(r.Params.OriginalWidth, 10);
  EXPECT_EQ(r.Params.BitsPerSample, 8);
  EXPECT_EQ(r.Params.SamplesPerPixel, 3);
  EXPECT_EQ(r.Params.ImageCount, 1);

  // The same through the 16-bit table: x 65535 / 255.
  TRead w("leaf_flat.bin");
  w.Params.NativePixelFormat = true;
  w.Run();
  ASSERT_FALSE(w.Aborting);
  ASSERT_EQ(w.Bitmap.PixelFormat(), ieRGB48);
  EXPECT_EQ(w.Bitmap.GetPixel48(4, 3), (TRGB48{64655, 55617, 65535}));
  EXPECT_EQ(w.Params.BitsPerSample, 16);
}

TEST(RAWReader, HalfSizeHalvesThePictureButNotTheReportedSize) {
  TRead r("leaf_3000x2000.bin");
  r.Params.RAWHalfSize = true;
  r.Run();
  ASSERT_FALSE(r.Aborting);
  EXPECT_EQ(r.Bitmap.Width(), 1500);
  EXPECT_EQ(r.Bitmap.Height(), 1000);
  EXPECT_EQ(r.Params.Width, 2998);
  EXPECT_EQ(r.Params.Height, 1998);
}

TEST(RAWReader, PreviewDescribesTheCameraWithoutPixels) {
  TRead r("leaf_flat.bin");
  r.Run(true);
  EXPECT_FALSE(r.Aborting);
  EXPECT_TRUE(r.Bitmap.IsEmpty());
  EXPECT_EQ(r.Params.RAWCamera, "Leaf Valeo 6 ");
  EXPECT_EQ(r.Params.Width, 10);
  EXPECT_EQ(r.Params.Height, 6);
}

TEST(RAWReader, EmbeddedThumbnail) {
  // Extracted with the EXIF data of an ordinary read.
  TRead full("leaf_thumb.bin");
  full.Run();
  ASSERT_FALSE(full.Aborting);
  EXPECT_EQ(full.Bitmap.Width(), 10);
  ASSERT_NE(full.Params.EXIFBitmap(), nullptr);
  EXPECT_EQ(full.Params.EXIFBitmap()->Width(), 8);
  EXPECT_EQ(full.Params.EXIFBitmap()->Height(), 6);

  // Returned instead of the picture on request (#3366CC, within JPEG's rounding).
  TRead thumb("leaf_thumb.bin");
  thumb.Params.RAWGetExifThumbnail = true;
  thumb.Run();
  ASSERT_FALSE(thumb.Aborting);
  ASSERT_EQ(thumb.Bitmap.Width(), 8);
  ASSERT_EQ(thumb.Bitmap.Height(), 6);
  EXPECT_TRUE(AllPixels(thumb.Bitmap, 0x33, 0x66, 0xCC, 3));
  EXPECT_TRUE(thumb.Params.RAWGetExifThumbnail);

  // A file without one is decoded.
  TRead none("leaf_flat.bin");
  none.Params.RAWGetExifThumbnail = true;
  none.Run();
  ASSERT_FALSE(none.Aborting);
  EXPECT_EQ(none.Bitmap.Width(), 10);
  EXPECT_TRUE(AllPixels(none.Bitmap, 251, 216, 255));
}

TEST(RAWReader, AutoAdjustedColoursFollowTheThumbnail) {
  TRead r("leaf_thumb.bin");
  r.Params.RAWAutoAdjustColors = true;
  r.Run();
  ASSERT_FALSE(r.Aborting);
  ASSERT_EQ(r.Bitmap.Width(), 10);
  EXPECT_TRUE(AllPixels(r.Bitmap, 0x33, 0x66, 0xCC, 3));
}

// A progress handler may drop the EXIF data, thumbnail included, while the file is developed:
// the colours are matched only against a thumbnail still there.
TEST(RAWReader, HandlerResettingTheEXIFDataMidRead) {
  TRead reset("leaf_thumb.bin");
  reset.Params.RAWAutoAdjustColors = true;
  reset.Progress.fOnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) { reset.Params.ResetEXIF(); });
  reset.Run();
  ASSERT_FALSE(reset.Aborting);
  EXPECT_EQ(reset.Bitmap.Width(), 10);
  EXPECT_EQ(reset.Params.EXIFBitmap(), nullptr);
}

// A target held as a GUI-library bitmap gets the developed picture by assignment at the end; a
// handler that changed that bitmap at any event keeps what it made, and the read is stopped,
// also when the reader is called without the component's frame (it assigned over it).
TEST(RAWReader, HandlerChangingAGUIBitmapKeepsItsPicture) {
  int32_t events = 0;
  {
    TRead count("leaf_flat.bin");
    count.Progress.fOnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) { ++events; });
    count.Run();
    ASSERT_FALSE(count.Aborting);
  }
  ASSERT_GT(events, 1);
  for (int32_t at = 0; at < events; ++at) {
    TRead r("leaf_flat.bin");
    EXPECT_TRUE(r.Bitmap.SetLocation(ieTBitmap));
    EXPECT_TRUE(r.Bitmap.Allocate(8, 8, ie24RGB));
    int32_t seen = 0;
    r.Progress.fOnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) {
      if (seen++ != at) return;
      EXPECT_TRUE(r.Bitmap.Allocate(5, 3, ie24RGB));
      r.Bitmap.Fill(double(0x102030));
    });
    r.Run();
    // The last event comes once the picture is delivered.
    if (at < events - 1) EXPECT_TRUE(r.Aborting) << "event " << at;
    ASSERT_EQ(r.Bitmap.Width(), 5) << "event " << at;
    ASSERT_EQ(r.Bitmap.Height(), 3) << "event " << at;
    EXPECT_TRUE(AllPixels(r.Bitmap, 0x30, 0x20, 0x10)) << "event " << at;  // a colour is 0x00BBGGRR
  }
}

TEST(RAWReader, UnsupportedFileLeavesTheBitmap) {
  for (const char* name : {"photo_Canon.tif", "photo_NIKON.tif"}) {
    std::vector<uint8_t> bytes = Picture(name);
    platform::TPointerStream s(bytes.data(), int64_t(bytes.size()));
    TIEBitmap b(3, 2, ie24RGB);
    b.Fill(7);
    TIOParamsVals params(nullptr);
    std::atomic<bool> aborting{false};
    TIEProgressRec progress;
    progress.Aborting = &aborting;
    ReadRAWStream(s, b, params, progress, false);
    EXPECT_TRUE(aborting) << name;
    EXPECT_EQ(b.Width(), 3) << name;
    EXPECT_EQ(static_cast<const uint8_t*>(b.ScanLine(1))[8], 7) << name;
  }
}

TEST(RAWReader, DetectionRestoresThePosition) {
  struct {
    std::vector<uint8_t> Bytes;
    bool RAW;
    const char* Name;
  } cases[] = {
      // TIFF photographs that name a camera's maker and model are no RAW files.
      {Picture("photo_Canon.tif"), false, "Canon photograph"},
      {Picture("photo_NIKON.tif"), false, "NIKON photograph"},
      {Picture("thumb_8x6.jpg"), false, "JPEG"},
      {rawtest::ReadRAWFixture("crw_nolowbits.bin"), true, "CIFF"},
      {rawtest::ReadRAWFixture("leaf_flat.bin"), true, "Leaf"},
      // Identified, but the model's name runs past its field.
      {rawtest::ReadRAWFixture("tiff_longname.bin"), false, "damaged"},
  };
  for (auto& c : cases) {
    platform::TPointerStream s(c.Bytes.data(), int64_t(c.Bytes.size()));
    s.SetPosition(3);
    EXPECT_EQ(IsRAW(s), c.RAW) << c.Name;
    EXPECT_EQ(s.Position(), 3) << c.Name;
  }
}

TEST(RAWReader, CIFFMetadata) {
  TRead r("crw_meta.bin");
  r.Run();
  ASSERT_FALSE(r.Aborting);
  EXPECT_EQ(r.Bitmap.Width(), 62);
  EXPECT_EQ(r.Bitmap.Height(), 14);
  EXPECT_EQ(r.Params.EXIFImageDescription, "A test picture");
  EXPECT_EQ(r.Params.EXIFMake, "Canon");
  EXPECT_EQ(r.Params.EXIFModel, "Canon PowerShot Test");
  EXPECT_EQ(r.Params.EXIFSoftware, "Fw 1.0");  // kept inside its directory entry
  EXPECT_EQ(r.Params.EXIFPixelXDimension, 64);
  EXPECT_EQ(r.Params.EXIFPixelYDimension, 16);
  // The smaller of the two JPEGs, #20A040.
  TIEBitmap* thumb = r.Params.EXIFBitmap();
  ASSERT_NE(thumb, nullptr);
  ASSERT_EQ(thumb->Width(), 10);
  ASSERT_EQ(thumb->Height(), 8);
  EXPECT_TRUE(AllPixels(*thumb, 0x20, 0xA0, 0x40, 3));
  // The camera settings as a maker note: the shot information (tag 4), then the settings
  // (tag 1), 16-bit arrays.
  const TIETagsHandler& note = *r.Params.EXIFMakerNote;
  ASSERT_EQ(note.EntryCount(), 2);
  EXPECT_EQ(note.Entry(0).Tag, 4);
  EXPECT_EQ(note.Entry(0).Type, 3);
  EXPECT_EQ(note.Entry(0).Count, 8u);
  EXPECT_EQ(note.EntryData(0), (std::vector<uint8_t>{1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0}));
  EXPECT_EQ(note.Entry(1).Tag, 1);
  EXPECT_EQ(note.EntryData(1), (std::vector<uint8_t>{100, 0, 200, 0, 44, 1}));
}

// The size a thumbnail's JPEG declares is weighed before it is decoded: JPEGs of a few hundred
// bytes that declare 3000 and 4000 pixels square, over the memory budget of the load, are left
// alone and the picture loads without a thumbnail. (The smaller was decoded, the budget refused
// it, and with it the load the thumbnail came with.)
TEST(RAWReader, CIFFThumbnailOverTheMemoryBudgetIsLeftOut) {
  std::vector<uint8_t> bytes = rawtest::ReadRAWFixture("crw_meta.bin");
  ASSERT_GT(bytes.size(), 8u);
  // The frame headers of both JPEGs (10 x 8 and 16 x 12), made 3000 and 4000 pixels square.
  int32_t patched = 0;
  for (size_t i = 0; i + 9 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0 && bytes[i + 4] == 8) {
      const uint32_t side = bytes[i + 6] == 8 ? 3000 : 4000;
      for (size_t k : {i + 5, i + 7}) platform::PutBE16(bytes.data() + k, uint16_t(side));
      ++patched;
    }
  ASSERT_EQ(patched, 2);
  // A megabyte of other data after the heap's directory, before its closing offset.
  bytes.insert(bytes.end() - 4, size_t(1) << 20, uint8_t(0));
  IESetLoadBudget(3000000);
  TRead r(bytes);
  {
    TIELoadBudgetScope scope;
    r.Run();
    EXPECT_FALSE(scope.Refused()) << scope.Warning();
  }
  IESetLoadBudget(IEDefaultLoadBudget);
  EXPECT_FALSE(r.Aborting);
  EXPECT_EQ(r.Bitmap.Width(), 62);
  EXPECT_TRUE(!r.Params.EXIFBitmap() || r.Params.EXIFBitmap()->IsEmpty());
}

// A file whose data ends inside its frame keeps what the data holds and sets the abort flag,
// as the other readers do; one whose frame starts past its end (a 3072 x 2047 frame in 1539
// bytes) has nothing to give.
TEST(RAWReader, FrameCutShortKeepsWhatTheDataHolds) {
  TRead none("contax_signature_only.bin");
  none.Run();
  EXPECT_TRUE(none.Aborting);
  EXPECT_TRUE(none.Bitmap.IsEmpty());

  // Half of a 12-bit frame (rows 1.5 x 3072 bytes long): its first 1023 rows.
  TRead half("contax_half_frame.bin");
  half.Run();
  EXPECT_TRUE(half.Aborting);
  EXPECT_EQ(half.Bitmap.Width(), 3070);
  EXPECT_EQ(half.Bitmap.Height(), 1021);
  EXPECT_EQ(half.Params.Height, 1021);

  // The flat Leaf frame cut after 5 of its 8 rows (and inside the sixth).
  std::vector<uint8_t> cut = rawtest::ReadRAWFixture("leaf_flat.bin");
  cut.resize(cut.size() - 2 * 12 * 2 - 7);
  TRead flat(cut);
  flat.Run();
  EXPECT_TRUE(flat.Aborting);
  ASSERT_EQ(flat.Bitmap.Width(), 10);
  ASSERT_EQ(flat.Bitmap.Height(), 3);
  EXPECT_TRUE(AllPixels(flat.Bitmap, 251, 216, 255));
}

// A LightPhase back's file: raw rows of 3080 words, 2060 of them, starting 12 bytes after the
// header; the picture is 2048 rows under a top margin of 5 and the 7 rows under it are never
// read. A file whose last raw row ends it loads whole without the abort flag (the fit counted the
// rows after the top margin against the full raw height, and flagged every such file as cut);
// so does one without the last bytes of the unread rows. A file that ends inside the
// picture's rows is still cut, and gives the rows it holds.
TEST(RAWReader, PhaseOneFileWhoseRowsEndItIsWhole) {
  std::vector<uint8_t> head = rawtest::ReadRAWFixture("phase_one.bin");
  ASSERT_GE(head.size(), 316u);  // the header and the keys
  platform::PutBE32(head.data() + 152, 3080);
  platform::PutBE32(head.data() + 168, 2060);
  const size_t row = 3080 * 2, whole = 12 + 2060 * row;
  struct TCase {
    const char* What;
    size_t Size;
    bool Cut;
    int32_t Height;
  };
  const TCase cases[] = {{"whole", whole, false, 2046},
                         {"of exactly 2060 rows, the unread last one 12 bytes short", whole - 12, false, 2046},
                         {"cut inside the picture", 12 + (5 + 1000) * row + row / 2, true, 998}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<uint8_t> bytes(c.Size, 0);
    std::copy(head.begin(), head.begin() + 316, bytes.begin());
    TRead r(bytes);
    r.Params.RAWHalfSize = true;
    r.Run();
    EXPECT_EQ(r.Params.RAWCamera, "Phase One LightPhase ");
    EXPECT_EQ(bool(r.Aborting), c.Cut);
    EXPECT_EQ(r.Params.Width, 3078);
    EXPECT_EQ(r.Params.Height, c.Height);
    EXPECT_EQ(r.Bitmap.Width(), 1540);
  }
}

namespace {

// A DC120 file: a big-endian TIFF structure naming the camera, whose sub-directory points at
// a JPEG of 848 x 488 (each line two sensor rows) stored in swapped byte pairs at the end of
// the file.
std::vector<uint8_t> DC120File() {
  TIEBitmap picture(848, 488, ie24RGB);
  for (int32_t y = 0; y < 488; ++y)
    for (int32_t x = 0; x < 848; ++x) picture.SetPixel24(x, y, TRGB{uint8_t(x * 3 + y), uint8_t(y * 5), uint8_t(x ^ y)});
  TIOParamsVals jp(nullptr);
  jp.JPEGQuality = 90;
  std::atomic<bool> failed{false};
  TIEProgressRec rec;
  rec.Aborting = &failed;
  platform::TMemoryStream js;
  WriteJPEGStream(js, picture, jp, rec);
  std::vector<uint8_t> jpeg(js.Memory(), js.Memory() + js.Size());
  jpeg.resize((jpeg.size() + 1) & ~size_t(1));
  for (size_t i = 0; i + 1 < jpeg.size(); i += 2) std::swap(jpeg[i], jpeg[i + 1]);

  std::vector<uint8_t> f(300, 0);
  auto u16 = [&](size_t At, uint32_t V) { platform::PutBE16(f.data() + At, uint16_t(V)); };
  auto u32 = [&](size_t At, uint32_t V) { platform::PutBE32(f.data() + At, V); };
  auto entry = [&](size_t At, uint32_t Tag, uint32_t Type, uint32_t Count, uint32_t Value) {
    u16(At, Tag);
    u16(At + 2, Type);
    u32(At + 4, Count);
    if (Type == 3)
      u16(At + 8, Value);
    else
      u32(At + 8, Value);
  };
  const size_t make = 100, model = 164, sub = 52, data = 300;
  f[0] = 'M', f[1] = 'M';
  u16(2, 42);
  u32(4, 8);
  u16(8, 3);  // IFD 0: Make, Model and the sub-directory
  entry(10, 271, 2, 64, make);
  entry(22, 272, 2, 64, model);
  entry(34, 330, 4, 1, sub);
  u32(46, 0);
  u16(sub, 3);  // the sub-directory: height, compression 7, the data
  entry(sub + 2, 257, 3, 1, 976);
  entry(sub + 14, 259, 3, 1, 7);
  entry(sub + 26, 273, 4, 1, data);
  u32(sub + 38, 0);
  std::memcpy(f.data() + make, "Kodak", 5);
  std::memcpy(f.data() + model, "DC120", 5);
  f.insert(f.end(), jpeg.begin(), jpeg.end());
  return f;
}

}  // namespace

// A DC120 file whose JPEG ends the file loads whole, without the abort flag: the short last
// block its input hands the decoder is the end of the data, not a read past it (it was taken
// for one, and every such file reported as cut short). A file cut inside its JPEG still is:
// the decoder's data ran out before its frame.
TEST(RAWReader, DC120FileIsCutShortOnlyWhenItsJpegIs) {
  const std::vector<uint8_t> whole = DC120File();
  struct TCase {
    const char* What;
    size_t Size;
    bool Cut;
  };
  const TCase cases[] = {{"whole", whole.size(), false}, {"cut inside its JPEG", 300 + (whole.size() - 300) / 2, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TRead r(std::vector<uint8_t>(whole.begin(), whole.begin() + int64_t(c.Size)));
    r.Run();
    EXPECT_EQ(r.Params.RAWCamera, "Kodak DC120 ");
    EXPECT_EQ(bool(r.Aborting), c.Cut);
    EXPECT_EQ(r.Bitmap.Width(), 846);
    EXPECT_EQ(r.Bitmap.Height(), 974);
  }
}

// What a cut file makes the reader allocate follows what its data can fill, not the frame its
// header declares: 100 rows of a 3000 x 2000 16-bit frame, and the three-layer sensor's six
// coded rows under a header declaring 30000, each load under an allocation limit the whole
// frame would pass.
TEST(RAWReader, CutFrameAllocatesWhatItsDataFills) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    int64_t Limit;
    int32_t MinRows, MaxRows;
  };
  std::vector<uint8_t> leaf = rawtest::ReadRAWFixture("leaf_3000x2000.bin");
  leaf.resize(leaf.size() - size_t(3000) * 2 * 1900);
  std::vector<uint8_t> foveon = rawtest::ReadRAWFixture("foveon.bin");
  ASSERT_GT(foveon.size(), 256u);
  platform::PutLE32(foveon.data() + 252, 30000);
  const TCase cases[] = {{"leaf", leaf, int64_t(8) << 20, 98, 98},
                         // Six rows and what the rest of the file could code at a bit a value.
                         {"three-layer", foveon, int64_t(256) << 10, 4, 200}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> bytes = c.Bytes;
    platform::TPointerStream stream(bytes.data(), int64_t(bytes.size()));
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    std::atomic<bool> aborting{false};
    TIEProgressRec progress;
    progress.Aborting = &aborting;
    IESetAllocationLimit(c.Limit);
    ReadRAWStream(stream, bitmap, params, progress, false);
    IESetAllocationLimit(-1);
    EXPECT_TRUE(aborting);
    EXPECT_GE(bitmap.Height(), c.MinRows);
    EXPECT_LE(bitmap.Height(), c.MaxRows);
  }
}

// 256 camera-settings entries that each claim the whole 1 MiB heap: the blocks together take no
// more than the file holds (they were each read whole, 256 MiB of values and as much again for
// the note).
TEST(RAWReader, CIFFCameraSettingsAreBoundedByTheFile) {
  TRead r("crw_many_notes.bin");
  r.Run();
  const TIETagsHandler& note = *r.Params.EXIFMakerNote;
  ASSERT_GT(note.EntryCount(), 0);
  int64_t bytes = 0;
  for (int32_t i = 0; i < note.EntryCount(); ++i) bytes += int64_t(note.Entry(i).Count) * 2;
  EXPECT_LE(bytes, int64_t(r.Bytes.size()));
  const std::vector<uint8_t> first = note.EntryData(0);
  ASSERT_GE(first.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 4), (std::vector<uint8_t>{1, 0, 2, 0}));
}

// A FinePix S5000 frame of 1000 everywhere on its diagonal sensor (2499 x 2500, developed
// 2497 x 2498 inside the border): the picture stands on its corner and comes out upright,
// flat inside: red 4000 x 1.639 = 6556, green
// 4000, blue 4000 x 1.438 = 5752; luminance 4797 in bin 599, white 9584; factor 0.0460993:
// 302 -> 255, 184, 265 -> 255.
TEST(RAWReader, DiagonalLayoutComesOutUpright) {
  TRead r("fuji_s5000_flat.bin");
  r.Run();
  ASSERT_FALSE(r.Aborting);
  // The first developed row (sensor row 1) holds pixels from column 1419 (interpolated from
  // the stored ones in columns 1421..1426 below) to 1425: 2 x 1425 columns and
  // 2 x (2498 - 1419) - 4 rows.
  const int32_t w = r.Bitmap.Width(), h = r.Bitmap.Height();
  EXPECT_EQ(w, 2850);
  EXPECT_EQ(h, 2154);
  for (const auto& [x, y] : {std::pair{w / 2, h / 2}, std::pair{w / 2 + 1, h / 2}, std::pair{w / 2, h / 2 + 1}}) {
    const uint8_t* p = static_cast<const uint8_t*>(r.Bitmap.ScanLine(y)) + x * 3;
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[1], 184);
    EXPECT_EQ(p[0], 255);
  }
}

// The I/O component finds the format by content and loads through the registry's row.
TEST(RAWReader, IOComponentLoadsByContent) {
  std::vector<uint8_t> bytes = rawtest::ReadRAWFixture("crw_nolowbits.bin");
  platform::TPointerStream s(bytes.data(), int64_t(bytes.size()));
  EXPECT_EQ(FindStreamFormat(s), ioRAW);
  TVoradIrIO io(nullptr);
  io.LoadFromStream(s);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.IEBitmap()->Width(), 62);
  EXPECT_EQ(io.IEBitmap()->Height(), 14);
  EXPECT_EQ(io.Params().FileType, ioRAW);
  EXPECT_EQ(io.Params().RAWCamera, "Canon PowerShot Test ");
}

}  // namespace
