// The metafile import: files made by inkscape and libEMF loaded by extension and by content,
// the size rules and the raster limit, the background and the alpha channel, parameters
// only, and files that are no metafile.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/sysutils.h"
#include "tests/imaging/codecs/roundtrip_pictures.h"
#include "tests/imaging/io/io_fake_codecs.h"

using namespace imaging;
using roundtrip_pictures::FillStream;
using roundtrip_pictures::LoadFails;
using roundtrip_pictures::LoadFailsBy;

namespace {

std::string Metafile(const std::string& name) { return testing_support::FixturePath("graphics/metafile/" + name); }

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Red, green, blue of a pixel of an ie24RGB image.
std::vector<int32_t> Rgb(TIEBitmap& b, int32_t x, int32_t y) {
  const uint8_t* p = static_cast<uint8_t*>(b.ScanLine(y)) + 3 * x;
  return {p[2], p[1], p[0]};
}
uint8_t Alpha(TIEBitmap& b, int32_t x, int32_t y) { return static_cast<uint8_t*>(b.GetAlphaChannel()->ScanLine(y))[x]; }

}  // namespace

TEST(MetafileImport, FilesLoadByExtensionAndByContent) {
  // Each has a red rectangle around (40, 30): inkscape's files #d02020, libEMF's (210, 30, 30).
  const struct {
    const char* File;
    TIEFileType Type;
    std::vector<int32_t> Red;
  } cases[] = {{"shapes.emf", ioEMF, {208, 32, 32}},
               {"shapes.wmf", ioWMF, {208, 32, 32}},
               {"gdi_figures.emf", ioEMF, {210, 30, 30}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TVoradIrIO io(nullptr);
    io_test::EventLog log;
    log.Attach(io);
    io.SetBackground(platform::RGB(0, 0, 255));
    io.LoadFromFile(Metafile(c.File));
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(log.Finished, 1);
    TIEBitmap& b = *io.IEBitmap();
    EXPECT_NEAR(b.Width(), 200, 1);
    EXPECT_NEAR(b.Height(), 150, 1);
    EXPECT_EQ(b.PixelFormat(), ie24RGB);
    EXPECT_EQ(io.Params().FileType, c.Type);
    EXPECT_EQ(io.Params().FileName, Metafile(c.File));
    EXPECT_EQ(io.Params().BitsPerSample, 8);
    EXPECT_EQ(io.Params().SamplesPerPixel, 3);
    EXPECT_EQ(io.Params().Width, b.Width());
    EXPECT_EQ(Rgb(b, 40, 30), c.Red);
    ASSERT_TRUE(b.HasAlphaChannel());
    EXPECT_EQ(Alpha(b, 40, 30), 255);

    // The same bytes by content, from a stream.
    const std::vector<uint8_t> bytes = ReadFile(Metafile(c.File));
    platform::TMemoryStream ms;
    ms.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    ms.SetPosition(0);
    TVoradIrIO byContent(nullptr);
    byContent.LoadFromStream(ms);
    EXPECT_FALSE(byContent.Aborting);
    EXPECT_EQ(byContent.Params().FileType, c.Type);
    EXPECT_EQ(byContent.IEBitmap()->Width(), b.Width());
    EXPECT_EQ(Rgb(*byContent.IEBitmap(), 40, 30), c.Red);
  }
}

TEST(MetafileImport, BackgroundAndAlphaWhereNothingIsDrawn) {
  // gdi_figures leaves (75, 55) untouched (between the rectangles).
  TVoradIrIO io(nullptr);
  io.SetBackground(platform::RGB(0, 0, 255));
  io.ImportMetafileFile(Metafile("gdi_figures.emf"), -1, -1, true);
  TIEBitmap& b = *io.IEBitmap();
  EXPECT_EQ(Rgb(b, 75, 55), (std::vector<int32_t>{0, 0, 255}));
  EXPECT_EQ(Alpha(b, 75, 55), 0);
  EXPECT_EQ(Alpha(b, 40, 30), 255);
  EXPECT_FALSE(b.GetAlphaChannel()->Full);
  io.ImportMetafileFile(Metafile("gdi_figures.emf"), -1, -1, false);
  EXPECT_FALSE(b.HasAlphaChannel());
  EXPECT_EQ(Rgb(b, 75, 55), (std::vector<int32_t>{0, 0, 255}));
}

TEST(MetafileImport, SizeRulesAndTheRasterLimit) {
  // The picture is 200 x 150 (inkscape's frame may add a pixel).
  TVoradIrIO probe(nullptr);
  probe.ImportMetafileFile(Metafile("shapes.wmf"), -1, -1, false);
  const int32_t W = probe.IEBitmap()->Width(), H = probe.IEBitmap()->Height();
  const struct {
    int32_t Width, Height, ExpectW, ExpectH;
  } cases[] = {
      {100, 40, 100, 40},           // both given
      {-1, 75, 75 * W / H, 75},     // width follows the height
      {50, -1, 50, 50 * H / W},     // height follows the width
      {20000, 100, 8000, 40},       // the longer side is held to the limit
      {100, 16000, 50, 8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    TVoradIrIO io(nullptr);
    io.ImportMetafileFile(Metafile("shapes.wmf"), c.Width, c.Height, false);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(io.IEBitmap()->Width(), c.ExpectW);
    EXPECT_EQ(io.IEBitmap()->Height(), c.ExpectH);
    EXPECT_EQ(io.Params().Width, c.ExpectW);
    EXPECT_EQ(io.Params().OriginalHeight, c.ExpectH);
  }
  // A size of 0 reads nothing.
  TVoradIrIO zero(nullptr);
  EXPECT_TRUE(zero.IEBitmap()->Allocate(3, 3, ie8g));
  zero.ImportMetafileFile(Metafile("shapes.wmf"), 0, 10, false);
  EXPECT_EQ(zero.IEBitmap()->Width(), 3);
}

TEST(MetafileImport, ParametersOnlyAndFilesThatAreNoMetafile) {
  TVoradIrIO io(nullptr);
  io.ParamsFromFile(Metafile("shapes.emf"));
  EXPECT_EQ(io.Params().FileType, ioEMF);
  EXPECT_NEAR(io.Params().Width, 200, 1);
  EXPECT_TRUE(io.IEBitmap()->IsEmpty());

  testing_support::TempDir dir;
  const std::string bad = dir.File("not_a_metafile.wmf");
  {
    std::ofstream f(bad, std::ios::binary);
    f << std::string(100, 'x');
  }
  TVoradIrIO reader(nullptr);
  io_test::EventLog log;
  log.Attach(reader);
  EXPECT_THROW(reader.LoadFromFile(bad), platform::EInvalidGraphic);
  EXPECT_TRUE(reader.Aborting);
  EXPECT_EQ(log.Finished, 1);

  // The registry rows read the picture at its own size.
  TIEFileFormatInfo* row = IEFileFormatGetInfo(ioWMF);
  ASSERT_NE(row, nullptr);
  const std::vector<uint8_t> bytes = ReadFile(Metafile("shapes.wmf"));
  platform::TMemoryStream ms;
  ms.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  ms.SetPosition(0);
  TIEBitmap b;
  TIOParamsVals params(nullptr);
  std::atomic<bool> aborting{false};
  TIEProgressRec rec;
  rec.Aborting = &aborting;
  row->ReadFunction(ms, b, params, false, rec);
  EXPECT_FALSE(aborting);
  EXPECT_NEAR(b.Width(), 200, 1);
  EXPECT_EQ(params.FileType, ioWMF);
}

namespace {

const char* const kMetafiles[] = {"shapes.emf", "shapes.wmf", "clip.emf", "clip.wmf",
                                  "gdi_figures.emf", "gdi_state.emf", "gdi_text.emf"};

}  // namespace

// A metafile cut short draws part of its picture: the load and the import are flagged (or raise,
// when too little is left to be a metafile), cut anywhere from inside the header to one byte
// before the end.
TEST(MetafileImport, FilesCutShortAreNeverReportedWhole) {
  for (const char* name : kMetafiles) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> whole = ReadFile(Metafile(name));
    platform::TMemoryStream s;
    for (const size_t cut : {size_t(60), whole.size() / 4, whole.size() / 2, whole.size() * 3 / 4, whole.size() - 1}) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
      const std::vector<uint8_t> part(whole.begin(), whole.begin() + int64_t(cut));
      TVoradIrIO loader(nullptr), importer(nullptr);
      FillStream(s, part);
      EXPECT_TRUE(LoadFails(loader, s));
      FillStream(s, part);
      EXPECT_TRUE(LoadFailsBy(importer, [&] { importer.ImportMetafileStream(s, -1, -1, false); }));
    }
  }
}

// A metafile ends with its end record: two of them in one stream load one after the other, each
// leaving the stream where it ends (the first read the second as its own trailing bytes).
TEST(MetafileImport, TwoMetafilesInOneStreamLoadOneAfterTheOther) {
  for (const char* name : kMetafiles) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> one = ReadFile(Metafile(name));
    const std::vector<uint8_t> other = ReadFile(Metafile(name[0] == 's' ? "gdi_figures.emf" : "shapes.wmf"));
    std::vector<uint8_t> both = one;
    both.insert(both.end(), other.begin(), other.end());
    platform::TMemoryStream s;
    FillStream(s, both);
    TVoradIrIO first(nullptr), second(nullptr);
    first.LoadFromStream(s);
    EXPECT_FALSE(first.Aborting);
    EXPECT_EQ(s.Position(), int64_t(one.size()));
    second.LoadFromStream(s);
    EXPECT_FALSE(second.Aborting);
    EXPECT_EQ(s.Position(), int64_t(both.size()));
    EXPECT_EQ(second.Params().FileType, name[0] == 's' ? ioEMF : ioWMF);
  }
}
