// Our layers files read by a short independent Python reader (struct, zlib) and pngcheck, and a
// vector-object file of the oldest version made by a Python script read by us (python3,
// pngcheck).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/io/ie_io.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::ToolInstalled;

namespace {

const std::string Scripts = std::string(RAVELT_SOURCE_DIR) + "/tests/imaging_interop/scripts/";

class LayersVectorInterop : public viewtest::ViewTest {
protected:
  // Two layers: a 7x5 pattern and a 3x4 layer with an alpha channel named "second".
  TVoradIrView* TwoLayers() {
    TVoradIrView* v = MakeView();
    LoadPattern(v, 7, 5);
    TIELayer* l = v->Layer(v->AddLayer());
    EXPECT_TRUE(l->Bitmap->Allocate(3, 4, ie24RGB));
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 3; ++x) {
        l->Bitmap->SetPixel24(x, y, TRGB{uint8_t(60 * x), uint8_t(50 * y), 90});
        l->Bitmap->GetAlphaChannel()->SetPixel8(x, y, uint8_t(255 - 20 * (x + y)));
      }
    l->Name = "second";
    v->Update();
    return v;
  }

  static std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> out;
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

}  // namespace

// PNG layers: header and slots as written, each embedded PNG passes pngcheck and reads back
// equal to its layer.
TEST_F(LayersVectorInterop, PngLayersReadByPythonAndPngcheck) {
  if (!ToolInstalled("python3") || !ToolInstalled("pngcheck")) GTEST_SKIP() << "python3 or pngcheck missing";
  TVoradIrView* v = TwoLayers();
  TempDir dir;
  const std::string path = dir.File("two.lyr");
  {
    platform::TMemoryStream s;
    ASSERT_TRUE(v->SaveToStreamLYR(s, ioPNG));
    s.SaveToFile(path);
  }
  const auto lines = Lines(RunCommand("python3 " + Scripts + "lyr_dump.py " + path + " " + dir.Path()));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "header 6 8 2");
  EXPECT_EQ(lines[1].rfind("layer 0 74 ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find(" png "), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(" second png "), std::string::npos) << lines[2];
  for (int k = 0; k < 2; ++k) {
    const std::string png = dir.File("layer" + std::to_string(k) + ".png");
    EXPECT_NE(RunCommand("pngcheck " + png + " 2>&1").find("OK:"), std::string::npos) << k;
    TIEBitmap read;
    std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&read));
    io->LoadFromFile(png);
    ASSERT_FALSE(io->Aborting);
    TIEBitmap* want = v->Layer(k)->Bitmap;
    ASSERT_EQ(read.Width(), want->Width());
    ASSERT_EQ(read.Height(), want->Height());
    for (int32_t y = 0; y < want->Height(); ++y)
      for (int32_t x = 0; x < want->Width(); ++x) {
        const TRGB a = want->GetPixel24(x, y), b = read.GetPixel24(x, y);
        EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << k << " " << x << "," << y;
        if (want->HasAlphaChannel()) {
          EXPECT_EQ(read.GetAlphaValue(x, y), want->GetAlphaValue(x, y));
        }
      }
  }
}

// Deflated raw layers inflate with zlib to raw bitmap records.
TEST_F(LayersVectorInterop, CompressedLayersInflateToRawRecords) {
  if (!ToolInstalled("python3")) GTEST_SKIP() << "python3 missing";
  TVoradIrView* v = TwoLayers();
  TempDir dir;
  const std::string path = dir.File("two.lyr");
  {
    platform::TMemoryStream s;
    ASSERT_TRUE(v->SaveToStreamLYR(s, -1));
    s.SaveToFile(path);
  }
  const auto lines = Lines(RunCommand("python3 " + Scripts + "lyr_dump.py " + path + " " + dir.Path()));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "header 6 -1 2");
  for (int k = 1; k <= 2; ++k) EXPECT_NE(lines[size_t(k)].find(" TIEBITMAPRAW "), std::string::npos) << lines[size_t(k)];
}

// The oldest version: an int32 scale and BMP images; the bitmap object finds its image.
TEST_F(LayersVectorInterop, OldestVectorVersionFromPython) {
  if (!ToolInstalled("python3")) GTEST_SKIP() << "python3 missing";
  TempDir dir;
  const std::string path = dir.File("old.iev");
  RunCommand("python3 " + Scripts + "iev_make_v1.py " + path);
  Form = new platform::TForm(nullptr);
  auto* v = new TVoradIrVect(Form);
  ASSERT_TRUE(v->LoadFromFileIEV(path));
  EXPECT_EQ(v->MeasureScale, 3.0);
  ASSERT_EQ(v->ObjectsCount(), 2);
  const TIEVObjectRec* box = v->GetObjRecord(0);
  EXPECT_EQ(box->Kind, ievkBOX);
  EXPECT_EQ(box->X1, 10);  // corners put in order
  EXPECT_EQ(box->X2, 40);
  EXPECT_EQ(box->Name, "name");
  EXPECT_EQ(box->Tag, 7);
  EXPECT_EQ(box->PenWidth, 3);
  EXPECT_EQ(box->Transparency, 255);
  EXPECT_EQ(box->SoftShadow.ShadowOffsetX, 2);
  const TIEVObjectRec* bm = v->GetObjRecord(1);
  TIEBitmap* img = v->GetSharedBitmap(bm->BitmapIndex);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->Width(), 2);
  EXPECT_EQ(img->GetPixel24(0, 1).r, 255);  // the bottom-left pixel, stored first
  EXPECT_EQ(v->SharedBitmapUseCount(bm->BitmapIndex), 1);
}
