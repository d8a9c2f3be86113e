// The file component reading the display controls' own files (objects, layers, both): into
// an attached control, and with nothing attached into its image through a temporary control,
// including files whose objects or layers lie where no image can reach.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/io/ie_io.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/stream.h"
#include "tests/common/test_paths.h"
#include "tests/imaging/display/vector_fixture.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using vectortest::AppendObject;
using viewtest::ViewTest;

namespace {

constexpr TColor Red = 0x0000FF;

class ViewFormatLoadTest : public ViewTest {
protected:
  void SetUp() override {
    ViewTest::SetUp();
    Form = new platform::TForm(nullptr);
  }

  // A 30 x 12 white image with a solid red box (2,3)-(9,7) and a line whose far end sets the
  // objects' extent to 26 x 10.
  TVoradIrVect* MakeSource() {
    auto* v = new TVoradIrVect(Form);
    EXPECT_TRUE(v->GetIEBitmap()->Allocate(30, 12, ie24RGB));
    v->GetIEBitmap()->Fill(double(0xFFFFFF));
    v->Update();
    const int32_t box = AppendObject(v, ievkBOX, 2, 3, 9, 7);
    v->GetObjRecord(box)->PenColor = Red;
    v->GetObjRecord(box)->BrushColor = Red;
    v->GetObjRecord(box)->BrushStyle = platform::TBrushStyle::bsSolid;
    AppendObject(v, ievkLINE, 20, 9, 25, 9);
    return v;
  }

  std::string Save(const std::vector<uint8_t>& Bytes, const std::string& Name) {
    const std::string path = Dir.File(Name);
    platform::TMemoryStream s;
    s.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
    s.SaveToFile(path);
    return path;
  }

  std::string SaveAs(TVoradIrView* From, TIEFileType Type, const std::string& Name) {
    platform::TMemoryStream s;
    bool ok = false;
    auto* vect = dynamic_cast<TVoradIrVect*>(From);
    if (Type == ioIEV) ok = vect->SaveToStreamIEV(s);
    if (Type == ioALL) ok = vect->SaveToStreamALL(s, -1);
    if (Type == ioLYR) ok = From->SaveToStreamLYR(s, -1);
    EXPECT_TRUE(ok);
    return Save({s.Memory(), s.Memory() + s.Size()}, Name);
  }

  // From (holding no object images) saved as Type with Mark forged into Value.
  std::string SaveForged(TVoradIrVect* From, TIEFileType Type, const std::string& Name,
                         const std::vector<uint8_t>& Mark, const std::vector<uint8_t>& Value) {
    platform::TMemoryStream s;
    EXPECT_TRUE(Type == ioIEV ? From->SaveToStreamIEV(s) : From->SaveToStreamALL(s, -1));
    int found = 0;
    const std::vector<uint8_t> b =
        vectortest::ForgeObjects({s.Memory(), s.Memory() + s.Size()}, Type == ioALL, Mark, Value, &found);
    EXPECT_GT(found, 0) << Name;
    return Save(b, Name);
  }

  // Loads Path through a file component with nothing attached; its abort flag.
  bool LoadUnattached(const std::string& Path, TIEBitmap& Into, TIEFileType& Type) {
    std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&Into));
    io->Params().FileName = "before";
    io->LoadFromFile(Path);
    Type = io->Params().FileType;
    EXPECT_EQ(io->Params().FileName, "before");
    return io->Aborting;
  }

  static bool IsRGB(const TIEBitmap& B, int32_t X, int32_t Y, uint8_t R, uint8_t G, uint8_t Bl) {
    const TRGB c = const_cast<TIEBitmap&>(B).GetPixel24(X, Y);
    return c.r == R && c.g == G && c.b == Bl;
  }

  testing_support::TempDir Dir;
};

}  // namespace

// With nothing attached, the objects are drawn into an image of their extent; an objects file
// leaves the rest white and transparent, a combined file merges its layers under them.
TEST_F(ViewFormatLoadTest, UnattachedLoadsDrawTheObjectsIntoTheImage) {
  TVoradIrVect* src = MakeSource();
  struct Case {
    TIEFileType Type;
    const char* Name;
    int32_t Width, Height;
    bool Transparent;
  } cases[] = {{ioIEV, "objects.iev", 26, 10, true}, {ioALL, "both.all", 30, 12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap image;
    TIEFileType type = ioUnknown;
    ASSERT_FALSE(LoadUnattached(SaveAs(src, c.Type, c.Name), image, type));
    EXPECT_EQ(type, c.Type);
    ASSERT_EQ(image.Width(), c.Width);
    ASSERT_EQ(image.Height(), c.Height);
    EXPECT_TRUE(IsRGB(image, 5, 5, 255, 0, 0));
    EXPECT_TRUE(IsRGB(image, 15, 5, 255, 255, 255));
    EXPECT_TRUE(IsRGB(image, 1, 1, 255, 255, 255));
    EXPECT_EQ(image.HasAlphaChannel(), c.Transparent);
    if (c.Transparent) {
      EXPECT_EQ(image.GetAlphaChannel()->GetPixel8(15, 5), 0);
      EXPECT_EQ(image.GetAlphaChannel()->GetPixel8(1, 1), 0);
      EXPECT_EQ(image.GetAlphaChannel()->GetPixel8(5, 5), 255);
    }
  }
}

// An attached vector control keeps the objects as objects on a white, transparent image of
// their extent.
TEST_F(ViewFormatLoadTest, AnAttachedVectorControlKeepsTheObjects) {
  const std::string path = SaveAs(MakeSource(), ioIEV, "objects.iev");
  auto* dst = new TVoradIrVect(Form);
  LoadPattern(dst, 6, 4);
  dst->GetIO()->LoadFromFile(path);
  EXPECT_FALSE(dst->GetIO()->Aborting);
  EXPECT_EQ(dst->GetIO()->Params().FileType, ioIEV);
  EXPECT_EQ(dst->ObjectsCount(), 2);
  TIEBitmap* b = dst->GetIEBitmap();
  ASSERT_EQ(b->Width(), 26);
  ASSERT_EQ(b->Height(), 10);
  EXPECT_TRUE(IsRGB(*b, 5, 5, 255, 255, 255));
  EXPECT_TRUE(IsRGB(*b, 0, 0, 255, 255, 255));
  ASSERT_TRUE(b->HasAlphaChannel());
  EXPECT_EQ(b->GetAlphaChannel()->GetPixel8(5, 5), 0);

  // A file without objects empties the control and leaves its image.
  dst->GetIO()->LoadFromFile(SaveAs(new TVoradIrVect(Form), ioIEV, "none.iev"));
  EXPECT_FALSE(dst->GetIO()->Aborting);
  EXPECT_EQ(dst->ObjectsCount(), 0);
  EXPECT_EQ(dst->GetIEBitmap()->Width(), 26);
}

// Cut or forged files read with nothing attached set the abort flag and leave the image as it
// was: truncated blocks, an object at the largest coordinate, layers placed where their merge
// would not fit an image (or anywhere far beyond one), text on a curve far outside its box; an
// objects file without objects has nothing to make an image of.
TEST_F(ViewFormatLoadTest, DamagedOrForgedFilesAbortUnattachedLoads) {
  TVoradIrVect* src = MakeSource();
  std::vector<std::string> paths;
  for (TIEFileType t : {ioIEV, ioALL}) {
    platform::TMemoryStream s;
    ASSERT_TRUE(t == ioIEV ? src->SaveToStreamIEV(s) : src->SaveToStreamALL(s, -1));
    const std::vector<uint8_t> whole(s.Memory(), s.Memory() + s.Size());
    paths.push_back(Save({whole.begin(), whole.begin() + int64_t(whole.size() / 2)},
                         t == ioIEV ? "cut.iev" : "cut.all"));
  }
  // The writers refuse the objects below: each is written at a marked place, then forged.
  constexpr int32_t Mark = 0x5A5A5A;
  TVoradIrVect* far = MakeSource();
  AppendObject(far, ievkBOX, 0, 0, Mark, 5);
  // Text on a curve whose point lies a trillion box widths away.
  TVoradIrVect* curve = MakeSource();
  const int32_t text = AppendObject(curve, ievkTEXT, 0, 0, 20, 5);
  curve->GetObjRecord(text)->Text = "ab";
  curve->GetObjRecord(text)->CurvePoints = {{0, 0}, {12.375, 1}};
  paths.push_back(SaveForged(curve, ioIEV, "curve.iev", vectortest::F64Bytes(12.375), vectortest::F64Bytes(1e12)));
  paths.push_back(SaveForged(curve, ioALL, "curve.all", vectortest::F64Bytes(12.375), vectortest::F64Bytes(1e12)));
  // An angle whose arm ends far out (its arc's geometry overflowed).
  TVoradIrVect* arm = MakeSource();
  const int32_t angle = AppendObject(arm, ievkANGLE, 0, 0, 20, 20);
  arm->GetObjRecord(angle)->AnglePoints[0] = {10, 10};
  arm->GetObjRecord(angle)->AnglePoints[1] = {0, 0};
  arm->GetObjRecord(angle)->AnglePoints[2] = {Mark, 5};
  paths.push_back(SaveForged(arm, ioIEV, "arm.iev", vectortest::I32Bytes(Mark), vectortest::I32Bytes(1800000000)));
  paths.push_back(SaveForged(arm, ioALL, "arm.all", vectortest::I32Bytes(Mark), vectortest::I32Bytes(1800000000)));
  paths.push_back(SaveForged(far, ioIEV, "far.iev", vectortest::I32Bytes(Mark), vectortest::I32Bytes(INT32_MAX)));
  // Read into a control, such an object refuses the block too.
  auto* into = new TVoradIrVect(Form);
  into->GetIO()->LoadFromFile(paths.back());
  EXPECT_TRUE(into->GetIO()->Aborting);
  EXPECT_EQ(into->ObjectsCount(), 0);
  paths.push_back(SaveAs(new TVoradIrVect(Form), ioIEV, "none.iev"));

  const int32_t positions[][2] = {
      {INT32_MAX - 2, 0}, {0, INT32_MAX - 1}, {INT32_MIN, 0}, {-5, INT32_MIN}, {(1 << 24) + 1, 0}};
  for (const auto& p : positions) {
    auto* v = new TVoradIrView(Form);
    LoadPattern(v, 6, 4);
    TIELayer* l = v->Layer(v->AddLayer());
    EXPECT_TRUE(l->Bitmap->Allocate(3, 2, ie24RGB));
    // The writer refuses such a layer: it is written at marked places, then forged.
    constexpr uint32_t MarkX = 0xABCDE1, MarkY = 0xBCDEF2;
    l->PosX = int32_t(MarkX);
    l->PosY = int32_t(MarkY);
    platform::TMemoryStream s;
    ASSERT_TRUE(v->SaveToStreamLYR(s, -1));
    std::vector<uint8_t> b(s.Memory(), s.Memory() + s.Size());
    for (const auto& [mark, value] : {std::pair{MarkX, p[0]}, std::pair{MarkY, p[1]}}) {
      int found = 0;
      for (size_t at = 0; at + 4 <= b.size(); ++at)
        if (platform::GetLE32(&b[at]) == mark) platform::PutLE32(&b[at], uint32_t(value)), ++found;
      ASSERT_EQ(found, 1);
    }
    paths.push_back(Save(b, "far" + std::to_string(paths.size()) + ".lyr"));
    // A control reading such a layer refuses the file too and keeps its layers.
    auto* dst = new TVoradIrView(Form);
    LoadPattern(dst, 6, 4);
    dst->GetIO()->LoadFromFile(paths.back());
    EXPECT_TRUE(dst->GetIO()->Aborting);
    EXPECT_EQ(dst->LayersCount(), 1);
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    TIEBitmap image;
    EXPECT_TRUE(image.Allocate(2, 2, ie24RGB));
    image.Fill(double(0x00FF00));
    TIEFileType type;
    EXPECT_TRUE(LoadUnattached(path, image, type));
    EXPECT_EQ(image.Width(), 2);
    EXPECT_TRUE(IsRGB(image, 1, 1, 0, 255, 0));
  }
}

// Merging layers whose positions put the merge beyond the largest image refuses and leaves
// the target as it was.
TEST_F(ViewFormatLoadTest, MergingLayersBeyondTheLargestImageIsRefused) {
  auto* v = new TVoradIrView(Form);
  LoadPattern(v, 6, 4);
  TIELayer* l = v->Layer(v->AddLayer());
  EXPECT_TRUE(l->Bitmap->Allocate(3, 2, ie24RGB));
  for (const auto& p : {std::pair{INT32_MAX - 1, 0}, std::pair{0, INT32_MIN}}) {
    l->PosX = p.first;
    l->PosY = p.second;
    TIEBitmap out;
    EXPECT_TRUE(out.Allocate(1, 1, ie24RGB));
    EXPECT_FALSE(v->RenderLayersTo(&out));
    EXPECT_EQ(out.Width(), 1);
    EXPECT_FALSE(v->FlattenLayers());
    EXPECT_EQ(v->LayersCount(), 2);
    EXPECT_EQ(v->Layer(0)->Bitmap->Width(), 6);
  }
}

// Flattening a vector control's layers merges only the layers: the objects stay objects and
// are not burnt into the merged image as well.
TEST_F(ViewFormatLoadTest, FlatteningAVectorControlLeavesTheObjectsOut) {
  TVoradIrVect* v = MakeSource();
  TIELayer* l = v->Layer(v->AddLayer());
  EXPECT_TRUE(l->Bitmap->Allocate(3, 2, ie24RGB));
  l->Bitmap->Fill(double(0x00FF00));
  ASSERT_TRUE(v->FlattenLayers());
  EXPECT_EQ(v->LayersCount(), 1);
  EXPECT_EQ(v->ObjectsCount(), 2);
  EXPECT_TRUE(IsRGB(*v->Layer(0)->Bitmap, 5, 5, 255, 255, 255));
  EXPECT_TRUE(IsRGB(*v->Layer(0)->Bitmap, 1, 1, 0, 255, 0));
}
