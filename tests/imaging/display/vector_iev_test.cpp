// The IEV vector-object stream: layout, round trips of every kind, shared images, old
// versions and damaged blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/pipe_stream.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/services/ie_display_services.h"
#include "imaging/core/streams/ie_zlib_streams.h"
#include "imaging/display/ie_display_startup.h"
#include "imaging/display/vector/ie_vect_user_objects.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/io/ie_io.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/display/vector_fixture.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using viewtest::ViewTest;

namespace {

class VectorStreamTest : public ViewTest {
protected:
  void SetUp() override {
    ViewTest::SetUp();
    Form = new platform::TForm(nullptr);
    V = new TVoradIrVect(Form);
  }

  TVoradIrVect* NewVect() { return new TVoradIrVect(Form); }

  std::vector<uint8_t> Save(TVoradIrVect* From) {
    platform::TMemoryStream s;
    EXPECT_TRUE(From->SaveToStreamIEV(s));
    return {s.Memory(), s.Memory() + s.Size()};
  }

  static bool Load(TVoradIrVect* Into, const std::vector<uint8_t>& B) {
    platform::TPointerStream s(B.data(), int64_t(B.size()));
    return Into->LoadFromStreamIEV(s);
  }

  // The inflated object block of a saved stream: it starts after the images.
  static std::vector<uint8_t> ObjectBlock(const std::vector<uint8_t>& B, size_t At) {
    std::vector<uint8_t> out;
    ZDecompressBuffer(B.data() + At, int64_t(B.size() - At), out, 0);
    return out;
  }

  // A block of no shared images around the given (inflated) objects.
  static std::vector<uint8_t> WithBlock(const std::vector<uint8_t>& Block) {
    platform::TMemoryStream s;
    s.WriteBuffer("IEVR\0\0\0\0", 8);
    platform::WriteLEDouble(s, 1.0);
    platform::WriteLE32(s, 0);
    {
      TZCompressionStream z(s);
      z.WriteBuffer(Block.data(), int64_t(Block.size()));
    }
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
  }

  // The objects of From (which holds no images) with every 32-bit field that held Marker set to
  // Far (the writer refuses objects beyond any image).
  std::vector<uint8_t> Forged(TVoradIrVect* From, int32_t Marker, int32_t Far) {
    int found = 0;
    std::vector<uint8_t> b =
        vectortest::ForgeObjects(Save(From), false, vectortest::I32Bytes(Marker), vectortest::I32Bytes(Far), &found);
    EXPECT_GT(found, 0);
    return b;
  }

  TVoradIrVect* V = nullptr;
};

}  // namespace

// An empty control: header, the template's entry with nothing stored, no objects.
TEST_F(VectorStreamTest, EmptyControlLayout) {
  V->MeasureScale = 2.5;
  const std::vector<uint8_t> b = Save(V);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "IEVR");
  EXPECT_EQ(platform::GetLE32(&b[4]), b.size());
  EXPECT_EQ(platform::GetLEDouble(&b[8]), 2.5);
  EXPECT_EQ(platform::GetLE32(&b[16]), 1u);
  EXPECT_EQ(platform::GetLE32(&b[20]), 0u);
  EXPECT_EQ(ObjectBlock(b, 24), (std::vector<uint8_t>{0, 0, 0, 0}));
  TVoradIrVect* w = NewVect();
  ASSERT_TRUE(Load(w, b));
  EXPECT_EQ(w->ObjectsCount(), 0);
  EXPECT_NE(w->GetSharedBitmap(w->NewObjectTemplate.BitmapIndex), nullptr);
  EXPECT_EQ(w->MeasureScale, 2.5);
}

// Two objects with one image: one entry stored with use count 2, shared again after loading;
// the image comes back equal.
TEST_F(VectorStreamTest, SharedImageStoredOnce) {
  TIEBitmap img(5, 3, ie24RGB);
  for (int32_t x = 0; x < 5; ++x) img.SetPixel24(x, 1, TRGB{uint8_t(x * 40), 7, 9});
  TIEVObjectRec r;
  r.Kind = ievkBITMAP;
  const int32_t a = V->AppendObject(r), b = V->AppendObject(r);
  V->SetObjBitmap(a, &img);
  V->SetObjBitmap(b, &img);
  const std::vector<uint8_t> s = Save(V);
  EXPECT_EQ(platform::GetLE32(&s[16]), 2u);  // the template's entry and the shared one
  const int32_t entry = V->GetObjRecord(a)->BitmapIndex;
  EXPECT_EQ(V->SharedBitmapUseCount(entry), 2);
  TVoradIrVect* w = NewVect();
  ASSERT_TRUE(Load(w, s));
  ASSERT_EQ(w->ObjectsCount(), 2);
  EXPECT_EQ(w->ObjectList(), (std::vector<int32_t>{0, 1}));
  const int32_t e = w->GetObjRecord(0)->BitmapIndex;
  EXPECT_EQ(w->GetObjRecord(1)->BitmapIndex, e);
  EXPECT_EQ(w->SharedBitmapUseCount(e), 2);
  TIEBitmap* got = w->GetSharedBitmap(e);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->Width(), 5);
  EXPECT_EQ(got->GetPixel24(3, 1).b, 120);
}

// Every kind's own fields survive a round trip.
TEST_F(VectorStreamTest, RoundTripOfEveryKind) {
  auto add = [&](TIEVObjKind K, auto Fill) {
    TIEVObjectRec r;
    r.Kind = K;
    r.X1 = 1;
    r.Y1 = 2;
    r.X2 = 30;
    r.Y2 = 40;
    Fill(r);
    return V->AppendObject(r);
  };
  add(ievkLINE, [](TIEVObjectRec& r) { r.EndShape = 2; r.ShapeWidth = 7; r.Name = "line"; r.Operation = 3; });
  add(ievkARC, [](TIEVObjectRec& r) { r.BeginAngle = 0.5; r.EndAngle = 2.25; });
  add(ievkTEXT, [](TIEVObjectRec& r) {
    r.Text = "hello";
    r.TextAlign = 2;
    r.CurvePoints = {{1.5, 2.5}, {3, 4}};
    r.CharAngle = 15;
    platform::TLogFont f;
    f.lfHeight = -20;
    f.SetFaceName("Mono");
    r.Font = f;
  });
  add(ievkLABELLEDLINE, [](TIEVObjectRec& r) { r.Text = "label"; r.LabelShape = 0; r.LabelBrushColor = 0x123456; });
  add(ievkRULER, [](TIEVObjectRec& r) { r.RulerUnit = ieuMILLIMETERS; r.RulerType = 3; r.Font.reset(); });
  add(ievkPOLYLINE, [](TIEVObjectRec& r) {
    r.PolyPoints = {{0, 0}, {9, 4}, {3, 7}};
    r.PolyBaseX2 = 9;
    r.PolyBaseY2 = 7;
    r.PolyClosed = 1;
  });
  add(ievkANGLE, [](TIEVObjectRec& r) { r.AnglePoints[0] = {7, 8}; });
  add(ievkMEMO, [](TIEVObjectRec& r) {
    r.Text = "ab";
    r.MemoCharIndex = std::vector<uint32_t>{1, 0};
    r.MemoFormats.resize(2);
    r.MemoFormats[1].Bytes[4] = 3;
    r.MemoMarginTop = 4.5;
    r.MemoTextBackStyle = 1;
  });
  add(ievkBOX, [](TIEVObjectRec& r) {
    r.SoftShadow.Enabled = 1;
    r.SoftShadow.ShadowColor = TRGB{1, 2, 3};
    r.Tag = -77;
    r.Transparency = 100;
  });
  const int32_t boxed = V->ObjectsCount() - 1;
  void* block = std::malloc(3);
  std::memcpy(block, "xyz", 3);
  V->SetObjUserBlock(boxed, block);
  V->SetObjUserBlockSize(boxed, 3);

  TVoradIrVect* w = NewVect();
  ASSERT_TRUE(Load(w, Save(V)));
  ASSERT_EQ(w->ObjectsCount(), V->ObjectsCount());
  auto R = [&](int32_t h) { return w->GetObjRecord(h); };
  EXPECT_EQ(R(0)->EndShape, 2);
  EXPECT_EQ(R(0)->ShapeWidth, 7);
  EXPECT_EQ(R(0)->Name, "line");
  EXPECT_EQ(R(0)->Operation, 3);
  EXPECT_EQ(R(1)->EndAngle, 2.25);
  EXPECT_EQ(R(2)->Text, "hello");
  EXPECT_EQ(R(2)->TextAlign, 2);
  ASSERT_EQ(R(2)->CurvePoints.size(), 2u);
  EXPECT_EQ(R(2)->CurvePoints[0].Y, 2.5);
  EXPECT_EQ(R(2)->CharAngle, 15);
  EXPECT_EQ(R(2)->Font->FaceName(), "Mono");
  EXPECT_EQ(R(2)->Font->lfHeight, -20);
  EXPECT_EQ(R(3)->Text, "label");
  EXPECT_EQ(R(3)->LabelShape, 0);
  EXPECT_EQ(R(3)->LabelBrushColor, 0x123456u);
  EXPECT_EQ(R(4)->RulerUnit, ieuMILLIMETERS);
  EXPECT_EQ(R(4)->RulerType, 3);
  ASSERT_TRUE(R(4)->Font);  // stored without: the fallback font
  EXPECT_EQ(R(4)->Font->lfHeight, 12);
  EXPECT_EQ(R(4)->Font->FaceName(), "Arial");
  EXPECT_EQ(R(5)->PolyPoints.size(), 3u);
  EXPECT_EQ(R(5)->PolyPoints[1].X, 9);
  EXPECT_EQ(R(5)->PolyClosed, 1);
  EXPECT_EQ(R(6)->AnglePoints[0].Y, 8);
  EXPECT_EQ(R(7)->Text, "ab");
  EXPECT_EQ(*R(7)->MemoCharIndex, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(R(7)->MemoFormats[1].Bytes[4], 3);
  EXPECT_EQ(R(7)->MemoMarginTop, 4.5);
  EXPECT_EQ(R(7)->MemoTextBackStyle, 1);
  EXPECT_EQ(R(8)->SoftShadow.ShadowColor.r, 3);
  EXPECT_EQ(R(8)->Tag, -77);
  EXPECT_EQ(R(8)->Transparency, 100);
  ASSERT_EQ(R(8)->UserBlockSize, 3);
  EXPECT_EQ(std::memcmp(R(8)->UserBlock, "xyz", 3), 0);
}

// Values read from a block that name nothing: a bitmap index outside the table or at a free
// entry gives no image; memo format indices past the formats take the first.
TEST_F(VectorStreamTest, StoredIndexesAreChecked) {
  TIEVObjectRec r;
  r.Kind = ievkBITMAP;
  r.BitmapIndex = -1;
  V->AppendObject(r);
  TIEVObjectRec m;
  m.Kind = ievkMEMO;
  m.Text = "abc";
  m.MemoCharIndex = std::vector<uint32_t>{0, 1, 0};
  m.MemoFormats.resize(2);
  V->AppendObject(m);
  const std::vector<uint8_t> saved = Save(V);
  // Rebuild the object block with a bitmap index of 5 (the table has 1 entry, free) and a
  // memo index of 9.
  std::vector<uint8_t> block = ObjectBlock(saved, 24);
  const size_t bitmapIndexAt = 4 + 4 + 16 + 1 + 1 + 1 + 17 + 7 + 4 + 4 + 4 + 1 + 4 + 4 + 1 + 1 + 4 + 1 + 1 + 4;
  ASSERT_EQ(platform::GetLE32(&block[bitmapIndexAt]), 0xFFFFFFFFu);
  platform::PutLE32(&block[bitmapIndexAt], 5);
  // The memo's font flag (0), index flag (1) and indexes 0, 1, 0.
  const uint8_t indexes[] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  auto it = std::search(block.begin() + bitmapIndexAt, block.end(), std::begin(indexes), std::end(indexes));
  ASSERT_NE(it, block.end());
  platform::PutLE32(&*(it + 6), 9);
  platform::TMemoryStream rebuilt;
  rebuilt.WriteBuffer(saved.data(), 24);
  {
    TZCompressionStream z(rebuilt);
    z.WriteBuffer(block.data(), int64_t(block.size()));
  }
  const std::vector<uint8_t> b(rebuilt.Memory(), rebuilt.Memory() + rebuilt.Size());
  TVoradIrVect* w = NewVect();
  ASSERT_TRUE(Load(w, b));
  EXPECT_EQ(w->GetObjRecord(0)->BitmapIndex, -1);
  EXPECT_EQ(*w->GetObjRecord(1)->MemoCharIndex, (std::vector<uint32_t>{0, 0, 0}));
}

// Kind 0 is no object: it is not appended, and a record turned into kind 0 afterwards is
// saved as a nesting record with nothing nested, so the objects around it load.
TEST_F(VectorStreamTest, KindZeroIsNoObject) {
  TIEVObjectRec none;
  none.Kind = ievkNONE;
  EXPECT_EQ(V->AppendObject(none), IEV_NONE);
  EXPECT_EQ(V->RecordCount(), 0);
  TIEVObjectRec r;
  for (TIEVObjKind k : {ievkBOX, ievkLINE, ievkELLIPSE}) {
    r.Kind = k;
    V->AppendObject(r);
  }
  V->GetObjRecord(1)->Kind = ievkNONE;
  TVoradIrVect* w = NewVect();
  ASSERT_TRUE(Load(w, Save(V)));
  ASSERT_EQ(w->ObjectsCount(), 2);
  EXPECT_EQ(w->GetObjRecord(0)->Kind, ievkBOX);
  EXPECT_EQ(w->GetObjRecord(1)->Kind, ievkELLIPSE);
}

// The block may begin inside a stream; its length field counts from "IEV", and the reader
// leaves the stream at its end.
TEST_F(VectorStreamTest, BlockInsideAStream) {
  TIEVObjectRec r;
  r.Kind = ievkBOX;
  V->AppendObject(r);
  platform::TMemoryStream s;
  s.WriteBuffer("head", 4);
  ASSERT_TRUE(V->SaveToStreamIEV(s));
  const int64_t end = s.Position();
  s.WriteBuffer("tail", 4);
  EXPECT_EQ(int64_t(platform::GetLE32(s.Memory() + 8)), end - 4);
  s.SetPosition(4);
  EXPECT_TRUE(IsIEV(s));
  EXPECT_EQ(s.Position(), 4);
  TVoradIrVect* w = NewVect();
  ASSERT_TRUE(w->LoadFromStreamIEV(s));
  EXPECT_EQ(s.Position(), end);
  EXPECT_EQ(w->ObjectsCount(), 1);
}

TEST_F(VectorStreamTest, Probe) {
  const struct {
    std::string Bytes;
    bool Expected;
  } cases[] = {{"IEV1", true}, {"IEVR", true}, {"IEVS", false}, {"IEV0", false}, {"IEV", false}, {"IEW1", false}};
  for (const auto& c : cases) {
    platform::TPointerStream s(c.Bytes.data(), int64_t(c.Bytes.size()));
    EXPECT_EQ(IsIEV(s), c.Expected) << c.Bytes;
    EXPECT_EQ(s.Position(), 0);
  }
}

// A wrong signature or version, and a damaged block (cut anywhere, nested too deep, a count
// beyond the data, an unknown user class), leave the objects as they were; the template keeps
// its image.
TEST_F(VectorStreamTest, DamagedBlocks) {
  TIEVObjectRec r;
  r.Kind = ievkTEXT;
  r.Text = "some text";
  V->AppendObject(r);
  TIEBitmap img(3, 3, ie24RGB);
  img.Fill(0x00FF00);
  TIEVObjectRec bm;
  bm.Kind = ievkBITMAP;
  V->SetObjBitmap(V->AppendObject(bm), &img);
  const std::vector<uint8_t> good = Save(V);

  TVoradIrVect* w = NewVect();
  ASSERT_TRUE(Load(w, good));
  for (std::string wrong : {"IEVS", "XEV1"}) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data(), wrong.data(), 4);
    EXPECT_FALSE(Load(w, b));
    EXPECT_EQ(w->ObjectsCount(), 2);
  }

  std::vector<std::vector<uint8_t>> bad;
  for (size_t cut : {size_t(10), size_t(22), size_t(60), good.size() - 20})
    bad.emplace_back(good.begin(), good.begin() + cut);
  std::vector<uint8_t> entries = good;
  platform::PutLE32(&entries[16], 0x10000000);
  bad.push_back(entries);
  // Nested records 40 deep: each a kind-0 record holding the next.
  auto withBlock = WithBlock;
  platform::TMemoryStream nest;
  platform::WriteLE32(nest, 1);
  for (int depth = 0; depth < 40; ++depth) {
    // Handle, corners, kind 0, then the common fields (all zero) up to the user block size.
    std::vector<uint8_t> record(4 + 16 + 1 + 2 + 17 + 7 + 4 + 4 + 4 + 1 + 4 + 4 + 1 + 1 + 4 + 1 + 1 + 4, 0);
    nest.WriteBuffer(record.data(), int64_t(record.size()));
    platform::WriteLE32(nest, depth < 39 ? 1 : 0);  // nested records
    platform::WriteByte(nest, 1);                   // Editable
  }
  bad.push_back(withBlock(std::vector<uint8_t>(nest.Memory(), nest.Memory() + nest.Size())));
  // More objects than the deflated bytes could hold.
  {
    std::vector<uint8_t> many(4 + 4000, 0);
    platform::PutLE32(many.data(), 0x7FFFFFFF);
    bad.push_back(withBlock(many));
  }
  // A user object of a class nobody registered.
  TIEVObjectRec u;
  u.Kind = ievkUSER;
  u.UserObject = std::make_unique<TIEVUserObject>();
  TVoradIrVect* withUser = NewVect();
  withUser->AppendObject(u);
  bad.push_back(Save(withUser));
  // Polyline vertices and base boxes are held to 2^24 pixels, as object boxes are.
  constexpr int32_t Marker = 0x5A5A5A;
  for (int32_t k = 0; k < 3; ++k) {
    TVoradIrVect* poly = NewVect();
    TIEVObjectRec p;
    p.Kind = ievkPOLYLINE;
    TIEVObjectRec* n = poly->GetObjRecord(poly->AppendObject(p));
    n->PolyPoints = {{0, 0}, {10, 10}};
    n->PolyBaseX2 = n->PolyBaseY2 = 10;
    if (k == 0) n->PolyPoints[1].X = Marker;
    if (k == 1) n->PolyPoints[0].Y = Marker;
    if (k == 2) n->PolyBaseX1 = Marker;
    bad.push_back(Forged(poly, Marker, k == 0 ? (1 << 24) + 1 : k == 1 ? INT32_MIN : -(1 << 24) - 1));
  }

  // The control keeps what it held, its selection and measurement scale too.
  ASSERT_TRUE(Load(w, good));
  w->SelectObject(1);
  w->SetMeasureScale(2.5);
  const std::vector<uint8_t> held = Save(w);
  for (const auto& b : bad) {
    EXPECT_FALSE(Load(w, b)) << b.size();
    EXPECT_EQ(Save(w), held) << b.size();
    EXPECT_EQ(w->SelectedObjects(), std::vector<int32_t>{1}) << b.size();
    EXPECT_EQ(w->MeasureFactorX, 2.5) << b.size();
    EXPECT_NE(w->GetSharedBitmap(w->NewObjectTemplate.BitmapIndex), nullptr);
  }
}

// A registered user class writes and reads its own data after its name.
TEST_F(VectorStreamTest, UserObjectsRoundTrip) {
  struct TCounter : TIEVUserObject {
    int32_t Value = 0;
    bool WasCreated = false;
    void Created() override { WasCreated = true; }
    void SaveToStream(platform::TStream& S) override { platform::WriteLE32(S, uint32_t(Value)); }
    void LoadFromStream(platform::TStream& S) override { Value = int32_t(platform::ReadLE32(S)); }
    std::unique_ptr<TIEVUserObject> Clone() const override {
      auto c = std::make_unique<TCounter>();
      c->Value = Value;
      c->WasCreated = WasCreated;
      return c;
    }
  };
  IEVRegisterUserObjectClass("Counter", typeid(TCounter).name(), [] { return std::unique_ptr<TIEVUserObject>(new TCounter); });
  TIEVObjectRec u;
  u.Kind = ievkUSER;
  auto c = std::make_unique<TCounter>();
  c->Value = 4242;
  u.UserObject = std::move(c);
  const int32_t h = V->AppendObject(u);
  EXPECT_EQ(V->GetObjRecord(h)->UserObject->Handle(), h);
  TVoradIrVect* w = NewVect();
  ASSERT_TRUE(Load(w, Save(V)));
  auto* got = dynamic_cast<TCounter*>(w->GetObjRecord(0)->UserObject.get());
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->Value, 4242);
  EXPECT_TRUE(got->WasCreated);
  EXPECT_EQ(got->Owner(), w);
  IEVectUnitFinal();
  IEVectUnitInit();
}

// Streams of the oldest versions, built by hand: '1' stores the scale as an int32 and its
// images as BMP, '2' the scale as a Double and its images as BMP, '6' images as PNG and the
// text alignment, ruler unit and type. Fields a version lacks take the fallbacks: shadow
// offsets 2, opaque, editable, the template's alignment and ruler settings, a ruler font of
// height 12 in "Arial".
TEST_F(VectorStreamTest, OldestVersionsReadWithTheirFallbacks) {
  TIEBitmap picture(3, 2, ie24RGB);
  picture.Fill(0x2040C0);
  platform::TLogFont textFont;
  textFont.SetFaceName("Courier New");
  textFont.lfHeight = -14;
  uint8_t fontRecord[platform::TLogFont::RecordSize];
  textFont.WriteTo(fontRecord);

  for (char version : {'1', '2', '6'}) {
    SCOPED_TRACE(version);
    const bool newer = version == '6';
    platform::TMemoryStream s;
    s.WriteBuffer("IEV", 3);
    platform::WriteByte(s, uint8_t(version));
    platform::WriteLE32(s, 0);  // block length: readers skip it
    if (version == '1')
      platform::WriteLE32(s, 2);
    else
      platform::WriteLEDouble(s, 2.0);
    platform::WriteLE32(s, 1);  // one shared image, used once
    platform::WriteLE32(s, 1);
    {
      std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&picture));
      newer ? io->SaveToStreamPNG(s) : io->SaveToStreamBMP(s);
    }
    {
      TZCompressionStream z(s);
      // The fields every version stores: box, kind, name, tag, pen, brush, flags.
      auto common = [&](TIEVObjKind Kind, const std::string& Name) {
        for (int32_t v : {10, 20, 40, 30}) platform::WriteLE32(z, uint32_t(v));
        platform::WriteByte(z, Kind);
        platform::WriteLE32(z, uint32_t(Name.size()));
        z.WriteBuffer(Name.data(), int64_t(Name.size()));
        platform::WriteLE32(z, 7);         // tag
        platform::WriteLE32(z, 0x0000FF);  // pen colour
        platform::WriteByte(z, 0);         // pen style
        platform::WriteLE32(z, 3);         // pen width
        platform::WriteLE32(z, 0x00FF00);  // brush colour
        platform::WriteByte(z, 0);         // brush style
        platform::WriteByte(z, ievfALL);
      };
      platform::WriteLE32(z, 3);
      common(ievkBITMAP, "pict");
      platform::WriteLE32(z, 0);  // bitmap index
      common(ievkTEXT, "");
      if (newer) platform::WriteByte(z, 2);  // text alignment
      platform::WriteLE32(z, 3);
      z.WriteBuffer("old", 3);
      platform::WriteByte(z, 1);
      z.WriteBuffer(fontRecord, sizeof fontRecord);
      common(ievkRULER, "");
      if (newer) {
        platform::WriteByte(z, ieuCENTIMETERS);
        platform::WriteByte(z, 1);
      }
    }
    const std::vector<uint8_t> b(s.Memory(), s.Memory() + s.Size());
    TVoradIrVect* w = NewVect();
    ASSERT_TRUE(Load(w, b));
    EXPECT_EQ(w->MeasureScale, 2.0);
    ASSERT_EQ(w->ObjectsCount(), 3);
    const TIEVObjectRec& bmp = *w->GetObjRecord(0);
    EXPECT_EQ(bmp.Name, "pict");
    EXPECT_EQ(bmp.Tag, 7);
    EXPECT_EQ(bmp.PenWidth, 3);
    EXPECT_EQ(bmp.Transparency, 255);
    EXPECT_EQ(bmp.SoftShadow.ShadowOffsetX, 2);
    EXPECT_EQ(bmp.SoftShadow.ShadowOffsetY, 2);
    EXPECT_EQ(bmp.Editable, 1);
    TIEBitmap* img = w->GetSharedBitmap(bmp.BitmapIndex);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->Width(), 3);
    EXPECT_EQ(img->GetPixel24(2, 1).r, 0xC0);
    EXPECT_EQ(img->GetPixel24(2, 1).b, 0x20);
    const TIEVObjectRec& text = *w->GetObjRecord(1);
    EXPECT_EQ(text.Text, "old");
    ASSERT_TRUE(text.Font);
    EXPECT_EQ(text.Font->FaceName(), "Courier New");
    EXPECT_EQ(text.TextAlign, newer ? 2 : w->NewObjectTemplate.TextAlign);
    const TIEVObjectRec& ruler = *w->GetObjRecord(2);
    EXPECT_EQ(ruler.RulerUnit, newer ? ieuCENTIMETERS : w->NewObjectTemplate.RulerUnit);
    EXPECT_EQ(ruler.RulerType, newer ? 1 : w->NewObjectTemplate.RulerType);
    ASSERT_TRUE(ruler.Font);
    EXPECT_EQ(ruler.Font->lfHeight, 12);
    EXPECT_EQ(ruler.Font->FaceName(), "Arial");
  }
}

// Versions '7' to '<' store each image's alpha channel after it, deflated, last row first, and
// a handle before each record; the handle is not kept.
TEST_F(VectorStreamTest, AlphaBlockOfMiddleVersions) {
  TIEBitmap rgb(3, 2, ie24RGB);
  rgb.Fill(0x203040);
  platform::TMemoryStream png;
  {
    std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&rgb));
    io->SaveToStreamPNG(png);
  }
  platform::TMemoryStream s;
  s.WriteBuffer("IEV<\0\0\0\0", 8);
  platform::WriteLEDouble(s, 1.0);
  platform::WriteLE32(s, 1);
  platform::WriteLE32(s, 1);
  s.WriteBuffer(png.Memory(), png.Size());
  // Alpha rows of y = 1, then y = 0, each padded to four bytes as the alpha channel's rows are.
  const uint8_t bottomFirst[] = {7, 8, 9, 0, 1, 2, 3, 0};
  platform::TMemoryStream packed;
  {
    TZCompressionStream z(packed);
    z.WriteBuffer(bottomFirst, sizeof bottomFirst);
  }
  platform::WriteLE32(s, uint32_t(packed.Size()));
  s.WriteBuffer(packed.Memory(), packed.Size());
  {
    TZCompressionStream z(s);
    platform::WriteLE32(z, 1);
    platform::WriteLE32(z, 55);  // the handle it had
    for (int32_t v : {0, 0, 3, 2}) platform::WriteLE32(z, uint32_t(v));
    platform::WriteByte(z, ievkBITMAP);
    platform::WriteLE32(z, 0);  // name
    for (int32_t v : {0, 0}) platform::WriteLE32(z, uint32_t(v));  // tag, pen colour
    platform::WriteByte(z, 0);
    platform::WriteLE32(z, 1);
    platform::WriteLE32(z, 0);
    platform::WriteByte(z, 1);
    platform::WriteByte(z, ievfALL);
    platform::WriteLE32(z, 0);  // bitmap index
  }
  const std::vector<uint8_t> b(s.Memory(), s.Memory() + s.Size());
  ASSERT_TRUE(Load(V, b));
  ASSERT_EQ(V->ObjectsCount(), 1);
  EXPECT_EQ(V->ObjectList()[0], 0);
  TIEBitmap* img = V->GetSharedBitmap(V->GetObjRecord(0)->BitmapIndex);
  ASSERT_NE(img, nullptr);
  ASSERT_TRUE(img->HasAlphaChannel());
  EXPECT_EQ(img->GetAlphaValue(0, 0), 1);
  EXPECT_EQ(img->GetAlphaValue(2, 0), 3);
  EXPECT_EQ(img->GetAlphaValue(1, 1), 8);
}

namespace {
// A user object whose own code removes every object of its control, once, when the test asks:
// while it is saved, or when it is attached to a record (as a loaded one is).
enum class TRemoveWhen { Never, Saving, Attached };
TRemoveWhen RemoveAllWhen = TRemoveWhen::Never;
struct TRemover : TIEVUserObject {
  void SaveToStream(platform::TStream& S) override {
    Fire(TRemoveWhen::Saving);
    platform::WriteLE32(S, 0x5EED);
  }
  void LoadFromStream(platform::TStream& S) override { Seed = platform::ReadLE32(S); }
  void SetHandle(int32_t hobj) override {
    TIEVUserObject::SetHandle(hobj);
    Fire(TRemoveWhen::Attached);
  }
  std::unique_ptr<TIEVUserObject> Clone() const override { return std::make_unique<TRemover>(); }
  void Fire(TRemoveWhen When) {
    if (RemoveAllWhen != When || !Owner()) return;
    RemoveAllWhen = TRemoveWhen::Never;
    Owner()->RemoveAllObjects();
  }
  uint32_t Seed = 0;
};
}  // namespace

// A user object whose code removes every object while the stream is written or read: the
// writer writes the objects it had not reached as records of no object (the stream still
// loads, with what was written), and the reader leaves the user block of the record that
// went alone.
TEST_F(VectorStreamTest, UserObjectCodeRemovingEveryObjectMidStream) {
  IEVRegisterUserObjectClass("Remover", typeid(TRemover).name(), [] { return std::unique_ptr<TIEVUserObject>(new TRemover); });
  auto add = [&](TIEVObjKind Kind, int32_t X) {
    TIEVObjectRec r;
    r.Kind = Kind;
    r.X1 = X, r.Y1 = 10, r.X2 = X + 20, r.Y2 = 30;
    if (Kind == ievkUSER) r.UserObject = std::make_unique<TRemover>();
    const int32_t h = V->AppendObject(r);
    void* block = std::malloc(8);
    std::memcpy(block, "userdata", 8);
    V->SetObjUserBlock(h, block);
    V->SetObjUserBlockSize(h, 8);
    return h;
  };
  RemoveAllWhen = TRemoveWhen::Never;
  add(ievkBOX, 0);
  add(ievkUSER, 40);
  add(ievkELLIPSE, 80);
  add(ievkBOX, 120);
  const std::vector<uint8_t> whole = Save(V);

  // Written while the user object's saving code removes them all.
  RemoveAllWhen = TRemoveWhen::Saving;
  const std::vector<uint8_t> cut = Save(V);
  EXPECT_EQ(RemoveAllWhen, TRemoveWhen::Never) << "the saving code never ran";
  EXPECT_EQ(V->ObjectsCount(), 0);
  TVoradIrVect* w = NewVect();
  ASSERT_TRUE(Load(w, cut));
  ASSERT_EQ(w->ObjectsCount(), 2);  // the box and the user object, written before the removal
  EXPECT_EQ(w->GetObjRecord(0)->Kind, ievkBOX);
  EXPECT_EQ(w->GetObjRecord(1)->Kind, ievkUSER);
  auto* got = dynamic_cast<TRemover*>(w->GetObjRecord(1)->UserObject.get());
  ASSERT_NE(got, nullptr);

  // Read while the loaded user object's attaching code removes them all: the objects after it
  // are appended, each with its own block.
  RemoveAllWhen = TRemoveWhen::Attached;
  TVoradIrVect* x = NewVect();
  EXPECT_TRUE(Load(x, whole));
  EXPECT_EQ(RemoveAllWhen, TRemoveWhen::Never) << "the attaching code never ran";
  ASSERT_EQ(x->ObjectsCount(), 2);
  for (int32_t h : x->ObjectList()) {
    const TIEVObjectRec* r = x->GetObjRecord(h);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->Kind, ievkUSER);
    ASSERT_EQ(r->UserBlockSize, 8);
    EXPECT_EQ(std::memcmp(r->UserBlock, "userdata", 8), 0);
  }
  RemoveAllWhen = TRemoveWhen::Never;
  IEVectUnitFinal();
  IEVectUnitInit();
}

// What a stream makes is held to the memory budget of loads: its images at four bytes a pixel,
// its objects by their records and the texts, points and formats they carry. A stream over it
// is refused (the control is left without objects), through the I/O component with the abort
// flag.
TEST_F(VectorStreamTest, WhatAStreamMakesIsHeldToTheMemoryBudget) {
  constexpr int64_t Budget = 40000;
  ASSERT_GT(100 * sizeof(TIEVObjectRec), size_t(Budget));
  const struct {
    const char* Name;
    void (*Fill)(TVoradIrVect* V);
  } cases[] = {
      {"a hundred boxes",
       [](TVoradIrVect* V) {
         TIEVObjectRec r;
         r.Kind = ievkBOX;
         for (int i = 0; i < 100; ++i) V->AppendObject(r);
       }},
      {"one long text",
       [](TVoradIrVect* V) {
         TIEVObjectRec r;
         r.Kind = ievkTEXT;
         r.Text = std::string(50000, 'x');
         V->AppendObject(r);
       }},
      {"four images, each within the budget",
       [](TVoradIrVect* V) {
         for (int i = 0; i < 4; ++i) {
           TIEBitmap img(60, 60, ie24RGB);
           img.Fill(double(0x102030 + i));
           TIEVObjectRec r;
           r.Kind = ievkBITMAP;
           V->SetObjBitmap(V->AppendObject(r), &img);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TVoradIrVect* src = NewVect();
    c.Fill(src);
    const std::vector<uint8_t> b = Save(src);
    TVoradIrVect* w = NewVect();
    IESetLoadBudget(Budget);
    const bool loaded = Load(w, b);
    const int32_t count = w->ObjectsCount();
    bool aborted = false;
    {
      platform::TPointerStream s(b.data(), int64_t(b.size()));
      w->GetIO()->LoadFromStreamFormat(s, ioIEV);
      aborted = w->GetIO()->Aborting;
    }
    IESetLoadBudget(IEDefaultLoadBudget);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(Load(w, b));
    EXPECT_EQ(w->ObjectsCount(), src->ObjectsCount());
  }
}

namespace {
// A user object that selects itself as it is attached to its record.
struct TSelfSelecting : TIEVUserObject {
  void SetHandle(int32_t hobj) override {
    TIEVUserObject::SetHandle(hobj);
    if (Owner()) Owner()->SelectObject(hobj);
  }
  std::unique_ptr<TIEVUserObject> Clone() const override { return std::make_unique<TSelfSelecting>(); }
};
}  // namespace

// A load that fails after a user object selected itself leaves no selection naming the records
// it dropped: painting the grips and the selection's bounds would read them.
TEST_F(VectorStreamTest, AFailedLoadLeavesNoSelectionOfTheDroppedRecords) {
  IEVRegisterUserObjectClass("SelfSelecting", typeid(TSelfSelecting).name(),
                             [] { return std::unique_ptr<TIEVUserObject>(new TSelfSelecting); });
  TVoradIrVect* src = NewVect();
  TIEVObjectRec u;
  u.Kind = ievkUSER;
  u.X1 = 5, u.Y1 = 5, u.X2 = 30, u.Y2 = 20;
  u.UserObject = std::make_unique<TSelfSelecting>();
  src->AppendObject(u);
  // A later record the reader refuses: a polyline vertex beyond any image.
  TIEVObjectRec p;
  p.Kind = ievkPOLYLINE;
  TIEVObjectRec* n = src->GetObjRecord(src->AppendObject(p));
  constexpr int32_t Marker = 0x5A5A5A;
  n->PolyPoints = {{0, 0}, {Marker, 10}};
  n->PolyBaseX2 = n->PolyBaseY2 = 10;
  const std::vector<uint8_t> damaged = Forged(src, Marker, (1 << 24) + 1);

  V->SetParent(Form);
  V->SetBounds(0, 0, 80, 60);
  V->HandleNeeded();
  EXPECT_TRUE(V->GetIEBitmap()->Allocate(60, 40, ie24RGB));
  TIEVObjectRec box;
  box.Kind = ievkBOX;
  box.X1 = 2, box.Y1 = 2, box.X2 = 20, box.Y2 = 20;
  const int32_t kept = V->AppendObject(box);
  V->SelectObject(kept);
  // The failed load leaves the document as it was: its own object, selected, and nothing of
  // what the stream's records selected while they were read.
  EXPECT_FALSE(Load(V, damaged));
  EXPECT_EQ(V->ObjectsCount(), 1);
  ASSERT_EQ(V->SelectedObjects().size(), 1u);
  EXPECT_EQ(V->SelectedObjects()[0], kept);
  platform::TRect bounds{};
  V->GetSelectionBounds(bounds);
  V->Update();
  V->Paint();
  IEVectUnitFinal();
  IEVectUnitInit();
}

// Each image of a block is weighed in its own bytes, as its header declares it before it is
// decoded, not at four bytes a pixel: a bitmap object's 1-bit picture (stored as a 24-bit PNG)
// that fits the budget at three bytes a pixel loads, directly and through the file component (a
// picture of 17000 x 17000, 36 MB in memory, saved to 844 KB that would not load); one past the
// budget in its own bytes is refused.
TEST_F(VectorStreamTest, ImagesAreWeighedInTheirOwnBytes) {
  constexpr int64_t Budget = 520000;
  const struct {
    TIEPixelFormat Format;
    int32_t Side;
    bool Fits;
  } cases[] = {{ie1g, 400, true}, {ie24RGB, 420, false}};
  ASSERT_LT(IEPictureBytes(400, 400, 24), Budget - 20000);
  ASSERT_GT(int64_t(400) * 400 * 4, Budget);
  ASSERT_GT(IEPictureBytes(420, 420, 24), Budget);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Format == ie1g ? "1-bit" : "24-bit");
    TVoradIrVect* src = NewVect();
    TIEBitmap picture(c.Side, c.Side, c.Format);
    for (int32_t y = 0; y < c.Side; ++y) {
      auto* row = static_cast<uint8_t*>(picture.ScanLine(y));
      for (int32_t i = 0; i < picture.RowLen(); ++i) row[i] = uint8_t((y / 8) % 2 ? 0xF0 : 0x0F);
    }
    TIEVObjectRec r;
    r.Kind = ievkBITMAP;
    r.X2 = r.Y2 = 20;
    src->SetObjBitmap(src->AppendObject(r), &picture);
    const std::vector<uint8_t> b = Save(src);
    TVoradIrVect* direct = NewVect();
    TVoradIrVect* component = NewVect();
    IESetLoadBudget(Budget);
    const bool loaded = Load(direct, b);
    {
      platform::TPointerStream s(b.data(), int64_t(b.size()));
      component->GetIO()->LoadFromStreamFormat(s, ioIEV);
    }
    IESetLoadBudget(IEDefaultLoadBudget);
    EXPECT_EQ(loaded, c.Fits);
    EXPECT_EQ(component->GetIO()->Aborting, !c.Fits);
    for (TVoradIrVect* w : {direct, component}) {
      ASSERT_EQ(w->ObjectsCount(), c.Fits ? 1 : 0);
      if (!c.Fits) continue;
      TIEBitmap* got = w->GetSharedBitmap(w->GetObjRecord(0)->BitmapIndex);
      ASSERT_NE(got, nullptr);
      ASSERT_EQ(got->Width(), c.Side);
      // The 1-bit rows: 0x0F and 0xF0 by turns every 8 rows, bits from the left.
      for (auto [x, y] : {std::pair{0, 0}, std::pair{4, 0}, std::pair{0, 8}, std::pair{5, 9}}) {
        const int bit = (((y / 8) % 2 ? 0xF0 : 0x0F) >> (7 - x % 8)) & 1;
        EXPECT_EQ(got->GetPixel24(x, y).r, bit ? 255 : 0) << x << "," << y;
      }
    }
  }
}

// A block read from a stream that cannot seek loads as it does from memory (a 70-byte block
// from a pipe was refused), and the stream is left just after the block.
TEST_F(VectorStreamTest, ABlockFromAStreamThatCannotSeek) {
  const struct {
    const char* Name;
    void (*Fill)(TVoradIrVect*);
  } documents[] = {
      {"no objects", [](TVoradIrVect*) {}},
      {"a box and a text",
       [](TVoradIrVect* To) {
         vectortest::AppendObject(To, ievkBOX, 1, 2, 30, 40);
         TIEVObjectRec t;
         t.Kind = ievkTEXT;
         t.Text = std::string("piped");
         To->AppendObject(t);
       }},
      {"two pictures",
       [](TVoradIrVect* To) {
         for (uint32_t c : {0x102030u, 0x405060u}) {
           TIEBitmap img(7, 5, ie24RGB);
           img.Fill(double(c));
           To->SetObjBitmap(vectortest::AppendObject(To, ievkBITMAP, 0, 0, 7, 5), &img);
         }
       }},
  };
  for (const auto& d : documents) {
    SCOPED_TRACE(d.Name);
    TVoradIrVect* src = NewVect();
    d.Fill(src);
    const std::vector<uint8_t> block = Save(src);
    std::vector<uint8_t> piped = block;
    for (char c : std::string("tail")) piped.push_back(uint8_t(c));
    testing_support::TPipeStream pipe(piped);
    TVoradIrVect* w = NewVect();
    ASSERT_TRUE(w->LoadFromStreamIEV(pipe));
    EXPECT_EQ(Save(w), block);
    char rest[8] = {};
    EXPECT_EQ(pipe.Read(rest, 8), 4);
    EXPECT_EQ(std::string(rest, 4), "tail");
  }
}

// Through the control's file component, by format and by content, a block followed by a PNG in
// a stream that cannot seek loads as from memory and leaves the PNG to the next load: the
// component handed the reader a view of the pipe that counted as seekable, whose size the reader
// asked, so the whole pipe was read (and the PNG lost).
TEST_F(VectorStreamTest, ABlockFromAPipeThroughTheFileComponentLeavesWhatFollows) {
  TIEBitmap img(7, 5, ie24RGB);
  img.Fill(double(0x102030));
  V->SetObjBitmap(vectortest::AppendObject(V, ievkBITMAP, 0, 0, 7, 5), &img);
  vectortest::AppendObject(V, ievkBOX, 1, 2, 30, 40);
  const std::vector<uint8_t> block = Save(V);
  TIEBitmap square(4, 3, ie24RGB);
  square.Fill(double(0x405060));
  platform::TMemoryStream png;
  std::unique_ptr<TVoradIrIO>(TVoradIrIO::CreateFromBitmap(&square))->SaveToStreamPNG(png);
  std::vector<uint8_t> both = block;
  both.insert(both.end(), png.Memory(), png.Memory() + png.Size());
  for (const bool byContent : {false, true}) {
    SCOPED_TRACE(byContent ? "by content" : "by format");
    testing_support::TPipeStream pipe(both);
    TVoradIrVect* w = NewVect();
    if (byContent)
      w->GetIO()->LoadFromStream(pipe);
    else
      w->GetIO()->LoadFromStreamFormat(pipe, ioIEV);
    EXPECT_FALSE(w->GetIO()->Aborting);
    EXPECT_EQ(Save(w), block);
    EXPECT_EQ(pipe.Delivered(), int64_t(block.size()));
    TVoradIrIO next(nullptr);
    next.LoadFromStream(pipe);
    EXPECT_FALSE(next.Aborting);
    EXPECT_EQ(next.IEBitmap()->Width(), 4);
  }
}

// An object given an image without pixels holds no picture, as one given none: the document
// stays writable (its writer gave up after writing into the caller's stream, and no undo
// snapshot was taken while the object was there), and its block reads back with the object. A
// shared image emptied behind the control's back is written as no picture too.
TEST_F(VectorStreamTest, AnImageWithoutPixelsIsNoPicture) {
  for (const bool behindItsBack : {false, true}) {
    SCOPED_TRACE(behindItsBack ? "emptied behind its back" : "given");
    TVoradIrVect* v = NewVect();
    TIEBitmap picture(5, 4, ie24RGB);
    picture.Fill(double(0x336699));
    const int32_t h = vectortest::AppendObject(v, ievkBITMAP, 0, 0, 5, 4);
    v->SetObjBitmap(h, &picture);
    vectortest::AppendObject(v, ievkBOX, 1, 1, 3, 3);
    if (behindItsBack) {
      EXPECT_FALSE(v->GetSharedBitmap(v->GetObjRecord(h)->BitmapIndex)->Allocate(0, 0, ie24RGB));
    } else {
      TIEBitmap empty;
      v->SetObjBitmap(h, &empty);
      EXPECT_EQ(v->GetSharedBitmap(v->GetObjRecord(h)->BitmapIndex), nullptr);
    }
    platform::TMemoryStream s;
    ASSERT_TRUE(v->SaveToStreamIEV(s));
    v->ObjAutoUndo = true;
    v->ObjUndoLimit = 3;
    v->SaveObjUndo();
    EXPECT_EQ(v->ObjUndoCount(), 1);
    TVoradIrVect* w = NewVect();
    s.SetPosition(0);
    ASSERT_TRUE(w->LoadFromStreamIEV(s));
    ASSERT_EQ(w->ObjectsCount(), 2);
    EXPECT_EQ(w->GetObjRecord(0)->Kind, ievkBITMAP);
    EXPECT_EQ(w->GetSharedBitmap(w->GetObjRecord(0)->BitmapIndex), nullptr);
  }
}

// A writer that refuses (or whose image writer raises: no PNG is wider than a million pixels)
// leaves the caller's stream as it was: its bytes, its size and its position.
TEST_F(VectorStreamTest, ARefusedBlockWritesNothing) {
  TIEBitmap wide(1000001, 1, ie1g);
  const int32_t h = vectortest::AppendObject(V, ievkBITMAP, 0, 0, 5, 5);
  V->SetObjBitmap(h, &wide);
  for (const bool combined : {false, true}) {
    SCOPED_TRACE(combined ? "combined" : "objects");
    platform::TMemoryStream s;
    bool written = true;
    try {
      written = combined ? V->SaveToStreamALL(s, -1) : V->SaveToStreamIEV(s);
    } catch (const platform::Exception&) {
      written = false;
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
    if (combined) continue;
    platform::TMemoryStream before;
    before.WriteBuffer("abc", 3);
    try {
      written = V->SaveToStreamIEV(before);
    } catch (const platform::Exception&) {
      written = false;
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(before.Size(), 3);
    EXPECT_EQ(before.Position(), 3);
  }
}
