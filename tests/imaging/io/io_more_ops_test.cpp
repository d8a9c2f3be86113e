// The further TVoradIrIO operations: pixel formats handed to the writers, the PostScript and
// PDF saves through the general entry points, attachment and acquisition.
#include <gtest/gtest.h>

#include <string>

#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/graphics/bitmap.h"
#include "platform/gui/picture_controls.h"
#include "platform/rtl/stream.h"
#include "imaging/codecs/hdphoto/hdphoto_codec.h"
#include "platform/imaging_component/imaging_component.h"
#include "tests/imaging/codecs/codec_samples.h"
#include "tests/imaging/codecs/ps_pdf_test_util.h"

using namespace imaging;
using testing_support::TempDir;

namespace {

std::string Head(const std::string& Bytes, size_t N) { return Bytes.substr(0, std::min(N, Bytes.size())); }

std::string StreamText(platform::TMemoryStream& s) {
  return std::string(reinterpret_cast<char*>(s.Memory()), size_t(s.Size()));
}

}  // namespace

TEST(IOMoreOps, AnymapFileKeeps48BitsStreamWrites24) {
  TempDir dir;
  TVoradIrIO io(nullptr);
  EXPECT_TRUE(io.IEBitmap()->Allocate(3, 2, ieRGB48));
  io.IEBitmap()->Fill(0);
  io.SaveToFilePXM(dir.File("a.ppm"));
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.IEBitmap()->PixelFormat(), ieRGB48);
  EXPECT_EQ(Head(ps_pdf_test::ReadFileText(dir.File("a.ppm")), 11), "P6 3 2 6553");
  platform::TMemoryStream s;
  io.SaveToStreamPXM(s);
  ASSERT_FALSE(io.Aborting);
  // Written from a 24-bit copy: the picture keeps its 48 bits.
  EXPECT_EQ(io.IEBitmap()->PixelFormat(), ieRGB48);
  EXPECT_EQ(Head(StreamText(s), 11), "P6 3 2 255\n");
}

// A grey image saved by extension reaches the writers as 24-bit colour, and the file opens.
TEST(IOMoreOps, PostScriptAndPDFByExtensionConvertTheImage) {
  for (const char* ext : {".ps", ".pdf"}) {
    TempDir dir;
    TVoradIrIO io(nullptr);
    TIEBitmap& b = *io.IEBitmap();
    EXPECT_TRUE(b.Allocate(12, 7, ie8g));
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 12; ++x) b.SetPixel8(x, y, uint8_t(x * 20 + y));
    io.Params().PSCompression = 0;
    io.Params().PDFCompression = 0;
    io.Params().PSWidth = io.Params().PDFWidth = 12;
    io.Params().PSHeight = io.Params().PDFHeight = 7;
    const std::string file = dir.File(std::string("g") + ext);
    io.SaveToFile(file);
    ASSERT_FALSE(io.Aborting) << ext;
    EXPECT_EQ(io.Params().FileType, std::string(ext) == ".ps" ? ioPS : ioPDF);
    EXPECT_EQ(io.Params().FileName, file);
    ps_pdf_test::TRendered r = ps_pdf_test::RenderWithGhostscript(file, dir.Path(), 12, 7, true);
    ASSERT_TRUE(r.Ok) << r.Errors;
    EXPECT_EQ(ps_pdf_test::MaxDifference(r, b), 0) << ext;
  }
}

TEST(IOMoreOps, MissingCodecsFailCleanly) {
  TempDir dir;
  TVoradIrIO io(nullptr);
  EXPECT_TRUE(io.IEBitmap()->Allocate(4, 4, ie24RGB));
  int32_t finished = 0;
  io.OnFinishWork = platform::TNotifyEvent([&](platform::TObject*) { ++finished; });
  // HD Photo without the platform imaging component.
  platform::SetImagingComponentPresent(false);
  IEWICResetAvailable();
  io.SaveToFileHDP(dir.File("a.hdp"));
  platform::SetImagingComponentPresent(true);
  IEWICResetAvailable();
  EXPECT_TRUE(io.Aborting);
  platform::TMemoryStream s;
  io.Params().PDFCompression = 5;
  io.Params().TIFFLZWCompress = nullptr;  // no LZW encoder installed
  io.SaveToStreamPDF(s);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(finished, 2);
}

TEST(IOMoreOps, HDPhotoSavedAndLoadedByName) {
  TempDir dir;
  TVoradIrIO io(nullptr);
  EXPECT_TRUE(io.IEBitmap()->Allocate(20, 9, ie24RGB));
  imaging_test::FillPattern(*io.IEBitmap());
  TIEBitmap original;
  EXPECT_TRUE(original.AssignImage(io.IEBitmap()));
  io.Params().HDPLossless = true;
  io.SaveToFile(dir.File("a.wdp"));
  ASSERT_FALSE(io.Aborting);
  TVoradIrIO back(nullptr);
  back.LoadFromFile(dir.File("a.wdp"));
  ASSERT_FALSE(back.Aborting);
  EXPECT_EQ(back.Params().FileType, ioHDP);
  EXPECT_TRUE(codec_samples::SamePixels(*back.IEBitmap(), original));
}

TEST(IOMoreOps, AttachingABitmapWithAViewAttached) {
  TVoradIrView view(nullptr);
  TIEBitmap mine;
  {
    TVoradIrIO io(nullptr);
    io.SetAttachedVoradIr(&view);
    io.SetAttachedIEBitmap(nullptr);
    EXPECT_EQ(io.AttachedVoradIr(), &view);
    io.SetAttachedIEBitmap(&mine);
    EXPECT_EQ(io.AttachedVoradIr(), nullptr);
    EXPECT_EQ(io.IEBitmap(), &mine);
  }
  // The component is gone; the view must not call it back.
}

// No image control given while a view is attached changes nothing: the component keeps the view
// and goes on following its image. It let go of the view's change callback and kept the view, so
// once the view removed its current layer the setters wrote into the freed image and a JPEG save
// with EXIF data read it.
TEST(IOMoreOps, NoImageControlGivenWithAViewAttached) {
  TVoradIrView view(nullptr);
  EXPECT_TRUE(view.GetIEBitmap()->Allocate(10, 8, ie24RGB));
  view.GetIEBitmap()->Fill(0x204060);
  ASSERT_EQ(view.AddLayer(), 1);
  EXPECT_TRUE(view.GetIEBitmap()->Allocate(6, 4, ie24RGB));
  TVoradIrIO io(nullptr);
  io.SetAttachedVoradIr(&view);
  io.SetAttachedTImage(nullptr);
  EXPECT_EQ(io.AttachedVoradIr(), &view);
  ASSERT_NE(view.LayerBitmap(0)->BWConversion, 0);
  view.RemoveLayer(1);
  io.SetBWConversionMode(0);
  EXPECT_EQ(view.GetIEBitmap()->BWConversion, 0);
  io.Params().HasEXIFData = true;
  io.Params().EXIFMake = "Ravelt";
  platform::TMemoryStream s;
  io.SaveToStreamJPEG(s);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.IEBitmap(), view.GetIEBitmap());
  s.SetPosition(0);
  TVoradIrIO back(nullptr);
  back.LoadFromStreamJPEG(s);
  ASSERT_FALSE(back.Aborting);
  EXPECT_EQ(back.IEBitmap()->Width(), 10);
  EXPECT_EQ(back.Params().EXIFMake, "Ravelt");
}

TEST(IOMoreOps, AcquiredBitmapUnlessAHandlerTakesIt) {
  TVoradIrIO io(nullptr);
  TIEBitmap scan;
  EXPECT_TRUE(scan.Allocate(6, 3, ie24RGB));
  scan.Fill(0);
  bool take = true;
  int32_t calls = 0;
  io.OnAcquireBitmap = TIEAcquireBitmapEvent([&](platform::TObject*, TIEBitmap* b, bool& handled) {
    ++calls;
    EXPECT_EQ(b, &scan);
    handled = take;
  });
  EXPECT_EQ(io.ReceiveAcquiredBitmap(&scan), nullptr);
  EXPECT_EQ(io.IEBitmap()->Width(), 0);
  take = false;
  EXPECT_EQ(io.ReceiveAcquiredBitmap(&scan), &io.Params());
  EXPECT_EQ(io.IEBitmap()->Width(), 6);
  EXPECT_EQ(calls, 2);
}

TEST(IOMoreOps, FileTypeByExtension) {
  EXPECT_EQ(IEFindFileTypeByExt("PNG"), ioPNG);
  EXPECT_EQ(IEFindFileTypeByExt(".jpg"), ioJPEG);
  EXPECT_EQ(IEFindFileTypeByExt("nosuch"), ioUnknown);
}

// The image control's picture is the working image; when the control goes, the component
// lets go of its bitmap instead of keeping a dangling one.
TEST(IOMoreOps, AttachedImageControl) {
  TVoradIrIO io(nullptr);
  auto* image = new platform::TImage(nullptr);
  platform::TBitmap pic;
  pic.SetPixelFormat(platform::TPixelFormat::pf24bit);
  pic.SetSize(8, 4);
  image->Picture()->SetBitmap(&pic);
  io.SetAttachedTImage(image);
  ASSERT_EQ(io.IEBitmap()->Location(), ieTBitmap);
  EXPECT_EQ(io.GetTBitmap(), image->Picture()->Bitmap());
  EXPECT_EQ(io.IEBitmap()->Width(), 8);
  io.SetAttachedIEBitmap(nullptr);  // an attached control stays
  EXPECT_EQ(io.AttachedTImage(), image);
  delete image;
  EXPECT_EQ(io.AttachedTImage(), nullptr);
  EXPECT_EQ(io.GetTBitmap(), nullptr);
  EXPECT_EQ(io.IEBitmap()->Width(), 0);
}

// A load into an image control's picture: the picture keeps no alpha channel, and its bitmap
// reports the change also when the load only rewrote its rows (same size), so that the control
// repaints.
TEST(IOMoreOps, LoadIntoAnImageControl) {
  TVoradIrIO io(nullptr);
  platform::TImage image(nullptr);
  image.Picture()->Bitmap()->SetPixelFormat(platform::TPixelFormat::pf24bit);
  io.SetAttachedTImage(&image);
  const std::string rgba = testing_support::FixturePath("imaging/png/basn6a08.png");
  io.LoadFromFile(rgba);
  ASSERT_FALSE(io.Aborting);
  platform::TBitmap* bmp = image.Picture()->Bitmap();
  EXPECT_EQ(bmp->Width(), 32);
  EXPECT_FALSE(io.IEBitmap()->HasAlphaChannel());
  bmp->SetModified(false);
  io.LoadFromFile(rgba);
  ASSERT_FALSE(io.Aborting);
  EXPECT_TRUE(bmp->Modified());
  EXPECT_FALSE(io.IEBitmap()->HasAlphaChannel());
}

// The PSD and icon operations of the component reach their codecs: a colour picture saved by
// each comes back through the general load with its size and pixels.
TEST(IOMoreOps, PSDAndIconOperationsRoundTrip) {
  TempDir dir;
  TVoradIrIO io(nullptr);
  TIEBitmap& b = *io.IEBitmap();
  EXPECT_TRUE(b.Allocate(16, 16, ie24RGB));
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) b.SetPixel24(x, y, TRGB{uint8_t(x * 16), uint8_t(y * 16), 200});
  io.SaveToFilePSD(dir.File("a.psd"));
  ASSERT_FALSE(io.Aborting);
  io.Params().ICOSizes = {};
  io.Params().ICOSizes[0] = {16, 16};
  io.Params().ICOBitCount[0] = 24;
  io.SaveToFileICO(dir.File("a.ico"));
  ASSERT_FALSE(io.Aborting);

  for (const char* name : {"a.psd", "a.ico"}) {
    TVoradIrIO back(nullptr);
    back.LoadFromFile(dir.File(name));
    ASSERT_FALSE(back.Aborting) << name;
    TIEBitmap& r = *back.IEBitmap();
    ASSERT_EQ(r.Width(), 16) << name;
    ASSERT_EQ(r.Height(), 16) << name;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x)
        ASSERT_EQ(r.GetPixel24(x, y), (TRGB{uint8_t(x * 16), uint8_t(y * 16), 200})) << name << " " << x << "," << y;
  }
}
