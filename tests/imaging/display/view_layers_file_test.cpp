// The layers file: writing a view's layer stack, reading it back, the probe, old versions and
// damaged blocks.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/streams/ie_zlib_streams.h"
#include "imaging/core/services/ie_display_services.h"
#include "common/pipe_stream.h"
#include "common/test_paths.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/stream.h"
#include "tests/common/pipe_stream.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using viewtest::ViewTest;

namespace {

// The bytes a layer image of a layers file is counted at: a raw record by what its header
// declares it holds, an image of another format by its rows and its alpha channel's.
int64_t CountedBytes(TIEBitmap& B, int32_t Format) {
  if (Format < 0) {
    platform::TMemoryStream raw;
    B.SaveRawToStream(nullptr, &raw);
    int32_t w = 0, h = 0;
    return TIEBitmap::RawStreamMaxLength(raw.Memory(), raw.Size(), w, h);
  }
  return IEPictureBytes(B.Width(), B.Height(), B.BitCount()) +
         (B.HasAlphaChannel() ? IEPictureBytes(B.Width(), B.Height(), 8) : 0);
}

std::vector<uint8_t> Bytes(platform::TMemoryStream& S) { return {S.Memory(), S.Memory() + S.Size()}; }

// Offsets inside a version-6 block: the header, then a record's fixed fields (36 bytes), its
// resample filter bytes (2), name, user data and three flags.
constexpr size_t Header = 25;
constexpr size_t NameAt = Header + 36 + 2;
// A record with an empty name and no user data.
constexpr size_t PlainRecord = 36 + 2 + 4 + 4 + 3;

// A view of two layers: a 6x4 pattern and a 3x2 layer with alpha, a name and user data.
class LayersFileTest : public ViewTest {
protected:
  TVoradIrView* MakeTwoLayers() {
    TVoradIrView* v = MakeView();
    LoadPattern(v, 6, 4);
    const int32_t i = v->AddLayer();
    TIELayer* l = v->Layer(i);
    EXPECT_TRUE(l->Bitmap->Allocate(3, 2, ie24RGB));
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x) {
        l->Bitmap->SetPixel24(x, y, TRGB{uint8_t(10 * x), uint8_t(50 + y), 200});
        l->Bitmap->GetAlphaChannel()->SetPixel8(x, y, uint8_t(40 * x + y));
      }
    l->PosX = 2;
    l->PosY = -1;
    l->Opacity = 128;
    l->Name = "top";
    l->Magnifier.Rate = 3.5;
    l->ShadeOutside = true;
    l->Selectable = false;
    std::memcpy(l->AllocUserData(3), "abc", 3);
    v->Update();
    return v;
  }

  // A one-layer block whose deflated raw image is Image followed by Tail zero bytes; Cut drops
  // that many bytes off the end of the deflated data.
  std::vector<uint8_t> OneLayerBlock(TIEBitmap& Image, size_t Tail, size_t Cut) {
    TVoradIrView* v = MakeView();
    LoadPattern(v, 2, 2);
    platform::TMemoryStream s;
    v->SaveToStreamLYR(s, -1);  // deflated raw images
    const std::vector<uint8_t> good = Bytes(s);
    const size_t image0 = size_t(platform::GetLE64(&good[Header + PlainRecord]));
    platform::TMemoryStream packed;
    {
      TZCompressionStream z(packed, zcMax);
      Image.SaveRawToStream(nullptr, &z);
      const std::vector<uint8_t> zeros(1 << 20, 0);
      for (size_t left = Tail; left > 0; left -= std::min(left, zeros.size()))
        z.WriteBuffer(zeros.data(), int64_t(std::min(left, zeros.size())));
      z.Finish();
    }
    std::vector<uint8_t> d(good.begin(), good.begin() + int64_t(image0));
    const size_t n = size_t(packed.Size()) - Cut;
    d.resize(image0 + 4);
    platform::PutLE32(&d[image0], uint32_t(n));
    d.insert(d.end(), packed.Memory(), packed.Memory() + n);
    delete Form;
    Form = nullptr;
    return d;
  }

  // A one-layer block whose deflated raw image is Raw as it stands (a header, say, with no rows
  // after it).
  std::vector<uint8_t> OneLayerBlockOf(const std::vector<uint8_t>& Raw) {
    TVoradIrView* v = MakeView();
    LoadPattern(v, 2, 2);
    platform::TMemoryStream s;
    v->SaveToStreamLYR(s, -1);
    const std::vector<uint8_t> good = Bytes(s);
    const size_t image0 = size_t(platform::GetLE64(&good[Header + PlainRecord]));
    platform::TMemoryStream packed;
    {
      TZCompressionStream z(packed, zcMax);
      z.WriteBuffer(Raw.data(), int64_t(Raw.size()));
      z.Finish();
    }
    std::vector<uint8_t> d(good.begin(), good.begin() + int64_t(image0) + 4);
    platform::PutLE32(&d[image0], uint32_t(packed.Size()));
    d.insert(d.end(), packed.Memory(), packed.Memory() + packed.Size());
    delete Form;
    Form = nullptr;
    return d;
  }

  static void ExpectSameImage(TIEBitmap* A, TIEBitmap* B) {
    ASSERT_EQ(A->Width(), B->Width());
    ASSERT_EQ(A->Height(), B->Height());
    ASSERT_EQ(A->HasAlphaChannel(), B->HasAlphaChannel());
    for (int32_t y = 0; y < A->Height(); ++y)
      for (int32_t x = 0; x < A->Width(); ++x) {
        const TRGB a = A->GetPixel24(x, y), b = B->GetPixel24(x, y);
        EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << x << "," << y;
        if (A->HasAlphaChannel()) {
          EXPECT_EQ(A->GetAlphaValue(x, y), B->GetAlphaValue(x, y));
        }
      }
  }
};

}  // namespace

// Every stored field and the images come back, for raw, deflated raw and PNG images.
TEST_F(LayersFileTest, RoundTripKeepsFieldsAndImages) {
  for (int32_t format : {-1, -2, int32_t(ioPNG)}) {
    SCOPED_TRACE(format);
    TVoradIrView* src = MakeTwoLayers();
    platform::TMemoryStream s;
    ASSERT_TRUE(src->SaveToStreamLYR(s, format));
    TVoradIrView* dst = new TVoradIrView(Form);
    s.SetPosition(0);
    ASSERT_TRUE(dst->LoadFromStreamLYR(s));
    ASSERT_EQ(dst->GetLayerCount(), 2);
    TIELayer* a = src->Layer(1);
    TIELayer* b = dst->Layer(1);
    EXPECT_EQ(b->PosX, 2);
    EXPECT_EQ(b->PosY, -1);
    EXPECT_EQ(b->Opacity, 128);
    EXPECT_EQ(b->Name, "top");
    EXPECT_EQ(b->Magnifier.Rate, 3.5);
    EXPECT_TRUE(b->ShadeOutside);
    EXPECT_FALSE(b->Selectable);
    ASSERT_EQ(b->UserDataSize(), 3);
    EXPECT_EQ(std::memcmp(b->UserData(), "abc", 3), 0);
    ExpectSameImage(src->Layer(0)->Bitmap, dst->Layer(0)->Bitmap);
    ExpectSameImage(a->Bitmap, b->Bitmap);
    EXPECT_EQ(dst->LayersCurrent(), 1);  // the top layer, though not selectable
    EXPECT_EQ(dst->GetIEBitmap(), b->Bitmap);
    delete Form;
    Form = nullptr;
  }
}

// A layers file and a combined file load from a pipe (no size, no seek) as from memory, and a
// combined file leaves what follows it in the pipe: raw, deflated raw and PNG images.
TEST_F(LayersFileTest, LayersAndCombinedFilesLoadFromAPipe) {
  for (int32_t format : {-1, -2, int32_t(ioPNG)}) {
    SCOPED_TRACE(format);
    TVoradIrView* src = MakeTwoLayers();
    auto* vect = new TVoradIrVect(Form);
    vect->Assign(src);
    ASSERT_TRUE(vect->Layer(vect->AddLayer())->Bitmap->Assign(src->Layer(1)->Bitmap));
    TIEVObjectRec box;
    box.Kind = ievkBOX;
    box.X2 = box.Y2 = 5;
    vect->AppendObject(box);
    platform::TMemoryStream lyr, all;
    ASSERT_TRUE(src->SaveToStreamLYR(lyr, format));
    ASSERT_TRUE(vect->SaveToStreamALL(all, format));
    const std::vector<uint8_t> after = {1, 2, 3};
    std::vector<uint8_t> lyrBytes(lyr.Memory(), lyr.Memory() + lyr.Size());
    testing_support::TPipeStream lyrPipe(lyrBytes);
    auto* dst = new TVoradIrView(Form);
    ASSERT_TRUE(dst->LoadFromStreamLYR(lyrPipe));
    ASSERT_EQ(dst->GetLayerCount(), 2);
    ExpectSameImage(src->Layer(0)->Bitmap, dst->Layer(0)->Bitmap);
    ExpectSameImage(src->Layer(1)->Bitmap, dst->Layer(1)->Bitmap);
    EXPECT_EQ(dst->Layer(1)->Name, "top");
    // The combined file through a system pipe, with bytes after it that stay in the pipe.
    std::vector<uint8_t> allBytes(all.Memory(), all.Memory() + all.Size());
    allBytes.insert(allBytes.end(), after.begin(), after.end());
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    struct TPipeEnd : platform::TFileStream {
      explicit TPipeEnd(int Handle) : TFileStream(Handle, "pipe") {}
    };
    std::thread writer([&] {
      TPipeEnd out(fds[1]);
      out.WriteBuffer(allBytes.data(), int64_t(allBytes.size()));
    });
    TPipeEnd in(fds[0]);
    auto* back = new TVoradIrVect(Form);
    const bool loaded = back->LoadFromStreamALL(in);
    std::vector<uint8_t> rest(16);
    rest.resize(size_t(in.Read(rest.data(), int64_t(rest.size()))));
    writer.join();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(back->GetLayerCount(), 2);
    EXPECT_EQ(back->ObjectsCount(), 1);
    ExpectSameImage(src->Layer(1)->Bitmap, back->Layer(1)->Bitmap);
    EXPECT_EQ(rest, after);
    delete Form;
    Form = nullptr;
  }
}

// Every image format the writer offers reads back: a block of three layers (of three sizes),
// written after bytes of the caller's own, keeps those bytes, and reads back with every
// layer's size, also as the layers part of a combined file, where the objects follow the last
// image. A format whose images cannot come back (no reader, or a writer whose image its reader
// does not give back) is refused with nothing written.
TEST_F(LayersFileTest, EveryOfferedFormatReadsBack) {
  TVoradIrView* src = MakeTwoLayers();
  TIELayer* third = src->Layer(src->AddLayer());
  EXPECT_TRUE(third->Bitmap->Allocate(9, 7, ie24RGB));
  third->Bitmap->Fill(double(0x336699));
  const char prefix[] = "caller's bytes";
  std::vector<int32_t> offered, refused;
  for (int32_t format = -2; format <= 40; ++format) {
    // Nothing to offer in a format without a writer.
    if (format == 0 || (format > 0 && (!IEFileFormatGetInfo(format) || !IEFileFormatGetInfo(format)->WriteFunction)))
      continue;
    SCOPED_TRACE(format);
    platform::TMemoryStream s;
    s.WriteBuffer(prefix, sizeof prefix);
    bool saved = false;
    try {
      saved = src->SaveToStreamLYR(s, format);
    } catch (const platform::Exception& e) {
      ADD_FAILURE() << e.Message();
    }
    if (!saved) {
      refused.push_back(format);
      EXPECT_EQ(s.Size(), int64_t(sizeof prefix)) << "a refused block wrote something";
      // A combined block refuses as a whole, its offset field too.
      auto* vect = new TVoradIrVect(Form);
      vect->Assign(src);
      platform::TMemoryStream all;
      EXPECT_FALSE(vect->SaveToStreamALL(all, format));
      EXPECT_EQ(all.Size(), 0);
      continue;
    }
    offered.push_back(format);
    ASSERT_GT(s.Size(), int64_t(sizeof prefix));
    EXPECT_EQ(std::memcmp(s.Memory(), prefix, sizeof prefix), 0);
    TVoradIrView* dst = new TVoradIrView(Form);
    s.SetPosition(sizeof prefix);
    ASSERT_TRUE(dst->LoadFromStreamLYR(s));
    ASSERT_EQ(dst->GetLayerCount(), 3);
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(dst->Layer(k)->Bitmap->Width(), src->Layer(k)->Bitmap->Width()) << k;
      EXPECT_EQ(dst->Layer(k)->Bitmap->Height(), src->Layer(k)->Bitmap->Height()) << k;
    }
    if (format == -1 || format == -2 || format == ioPNG || format == ioBMP || format == ioTGA)
      ExpectSameImage(src->Layer(0)->Bitmap, dst->Layer(0)->Bitmap);

    // In a combined file the last image is followed by the objects.
    auto* vect = new TVoradIrVect(Form);
    vect->Assign(src);
    for (int32_t k = 1; k < 3; ++k) EXPECT_TRUE(vect->Layer(vect->AddLayer())->Bitmap->Assign(src->Layer(k)->Bitmap));
    TIEVObjectRec box;
    box.Kind = ievkBOX;
    box.X2 = box.Y2 = 5;
    vect->AppendObject(box);
    platform::TMemoryStream all;
    ASSERT_TRUE(vect->SaveToStreamALL(all, format));
    auto* back = new TVoradIrVect(Form);
    all.SetPosition(0);
    ASSERT_TRUE(back->LoadFromStreamALL(all));
    EXPECT_EQ(back->GetLayerCount(), 3);
    EXPECT_EQ(back->ObjectsCount(), 1);
  }
  // Those that have no reader, the icon (written at the icon sizes asked for, not the
  // layer's), the headerless raw bitmap (whose reader needs the size it was written with) and
  // the view's own formats.
  EXPECT_EQ(refused, (std::vector<int32_t>{ioICO, ioPS, ioPDF, ioBMPRAW, ioIEV, ioLYR, ioALL}));
  for (int32_t format : {-2, -1, int32_t(ioTIFF), int32_t(ioPNG), int32_t(ioJPEG), int32_t(ioJP2), int32_t(ioJ2K),
                         int32_t(ioDCX), int32_t(ioPSD)})
    EXPECT_NE(std::find(offered.begin(), offered.end(), format), offered.end()) << format;
}

// A layer placed or sized beyond what the reader takes (2^24 pixels) makes a block nobody can
// read: the writer refuses it with nothing written.
TEST_F(LayersFileTest, LayersBeyondWhatTheReaderTakesAreNotWritten) {
  TVoradIrView* v = MakeTwoLayers();
  for (int32_t field = 0; field < 4; ++field) {
    SCOPED_TRACE(field);
    TIELayer* l = v->Layer(1);
    const int32_t far = field % 2 ? -(1 << 24) - 1 : (1 << 24) + 1;
    (field == 0 ? l->PosX : field == 1 ? l->PosY : field == 2 ? l->Width : l->Height) = far;
    platform::TMemoryStream s;
    EXPECT_FALSE(v->SaveToStreamLYR(s, -1));
    EXPECT_EQ(s.Size(), 0);
    l->PosX = 2, l->PosY = -1, l->Width = 3, l->Height = 2;
  }
  platform::TMemoryStream s;
  ASSERT_TRUE(v->SaveToStreamLYR(s, -1));
  s.SetPosition(0);
  EXPECT_TRUE((new TVoradIrView(Form))->LoadFromStreamLYR(s));
}

// A layer whose bitmap holds no pixels (never given any, freed, or given a size after a refused
// allocation) reads back as such a layer from a raw block, as the undo of a document without a
// background image needs (the block was written and then refused); a file format holds no image
// without pixels, so there the block is refused with nothing written.
TEST_F(LayersFileTest, ALayerWithoutPixelsReadsBackFromARawBlock) {
  TVoradIrView* v = MakeTwoLayers();
  {
    auto* fresh = new TVoradIrView(Form);
    ASSERT_TRUE(fresh->Layer(0)->Bitmap->IsEmpty());
    platform::TMemoryStream s;
    ASSERT_TRUE(fresh->SaveToStreamLYR(s, -2));
    s.SetPosition(0);
    auto* back = new TVoradIrView(Form);
    LoadPattern(back, 3, 3);
    ASSERT_TRUE(back->LoadFromStreamLYR(s));
    EXPECT_EQ(back->GetLayerCount(), 1);
    EXPECT_TRUE(back->Layer(0)->Bitmap->IsEmpty());
  }
  TIEBitmap* b = v->Layer(1)->Bitmap;
  for (int32_t state = 0; state < 2; ++state) {
    b->FreeImage(true);
    if (state == 1) {
      EXPECT_TRUE(b->SetWidth(3));
      EXPECT_TRUE(b->SetHeight(2));
    }
    ASSERT_TRUE(b->IsEmpty());
    for (int32_t format : {-2, -1, int32_t(ioPNG), int32_t(ioBMP), int32_t(ioTGA), int32_t(ioDCX)}) {
      SCOPED_TRACE(testing::Message() << "state " << state << " format " << format);
      platform::TMemoryStream s;
      if (format >= 0) {
        EXPECT_FALSE(v->SaveToStreamLYR(s, format));
        EXPECT_EQ(s.Size(), 0);
        continue;
      }
      ASSERT_TRUE(v->SaveToStreamLYR(s, format));
      s.SetPosition(0);
      TVoradIrView* back = new TVoradIrView(Form);
      ASSERT_TRUE(back->LoadFromStreamLYR(s));
      ASSERT_EQ(back->GetLayerCount(), 2);
      EXPECT_TRUE(back->Layer(1)->Bitmap->IsEmpty());
      EXPECT_EQ(back->Layer(1)->Name, "top");
      ExpectSameImage(v->Layer(0)->Bitmap, back->Layer(0)->Bitmap);
    }
  }
}

// Header and slots: version 6, TIFF asked for is stored as PNG, each slot holds the position of
// its image and the images follow the records.
TEST_F(LayersFileTest, HeaderAndSlots) {
  TVoradIrView* v = MakeTwoLayers();
  platform::TMemoryStream s;
  s.WriteBuffer("pre", 3);  // offsets are absolute positions in the stream
  ASSERT_TRUE(v->SaveToStreamLYR(s, ioTIFF));
  const std::vector<uint8_t> b = Bytes(s);
  EXPECT_EQ(std::string(b.begin() + 3, b.begin() + 16), "VORADIRLAYERS");
  EXPECT_EQ(platform::GetLE32(&b[16]), 6u);
  EXPECT_EQ(platform::GetLE32(&b[20]), uint32_t(ioPNG));
  EXPECT_EQ(platform::GetLE32(&b[24]), 2u);
  const size_t slot0 = 3 + Header + PlainRecord;
  const uint64_t image0 = platform::GetLE64(&b[slot0]);
  EXPECT_EQ(std::memcmp(&b[image0], "\x89PNG", 4), 0);
  EXPECT_GT(image0, slot0);
}

// Records of older versions lack fields: those keep what the layer had.
TEST_F(LayersFileTest, OldVersionsKeepAbsentFields) {
  TVoradIrView* v = MakeTwoLayers();
  platform::TMemoryStream s;
  ASSERT_TRUE(v->SaveToStreamLYR(s, -2));
  // Rewrite as version 5: drop the ShadeOutside byte of each record and move the slots.
  std::vector<uint8_t> b = Bytes(s);
  platform::PutLE32(&b[13], 5);
  const size_t rec0 = Header, len0 = PlainRecord;
  const size_t rec1 = rec0 + len0 + 8, len1 = PlainRecord + 3 + 3;  // "top", "abc"
  std::vector<uint8_t> out(b.begin(), b.begin() + rec0 + len0 - 1);
  out.insert(out.end(), b.begin() + rec0 + len0, b.begin() + rec1 + len1 - 1);
  out.insert(out.end(), b.begin() + rec1 + len1, b.end());
  for (size_t slot : {rec0 + len0 - 1, rec1 + len1 - 2}) platform::PutLE64(&out[slot], platform::GetLE64(&out[slot]) - 2);
  TVoradIrView* dst = new TVoradIrView(Form);
  platform::TPointerStream in(out.data(), int64_t(out.size()));
  ASSERT_TRUE(dst->LoadFromStreamLYR(in));
  ASSERT_EQ(dst->GetLayerCount(), 2);
  EXPECT_FALSE(dst->Layer(1)->ShadeOutside);  // a new layer's value
  EXPECT_EQ(dst->Layer(1)->Name, "top");
  ExpectSameImage(v->Layer(1)->Bitmap, dst->Layer(1)->Bitmap);
}

// A version-2 record ends after the size fields: the magnifier's source, the filter, name,
// user data and the mask, selectable and shade flags keep what the layer had (for a new
// layer the defaults it was made with).
TEST_F(LayersFileTest, VersionTwoRecordsKeepTheLaterFields) {
  TVoradIrView* v = MakeTwoLayers();
  v->Layer(1)->Magnifier.Source = 0;
  v->Layer(1)->IsMask = true;
  platform::TMemoryStream s;
  ASSERT_TRUE(v->SaveToStreamLYR(s, -2));
  const std::vector<uint8_t> b = Bytes(s);
  // Each record keeps its first 26 bytes (up to the magnifier's shape) and the 9 after the
  // magnifier's source (blend, width, height), then its slot.
  const size_t rec0 = Header, len0 = PlainRecord, rec1 = rec0 + len0 + 8, len1 = PlainRecord + 3 + 3;
  const size_t dropped = (len0 - 35) + (len1 - 35);
  std::vector<uint8_t> out(b.begin(), b.begin() + Header);
  platform::PutLE32(&out[13], 2);
  for (const auto& [at, len] : {std::pair{rec0, len0}, std::pair{rec1, len1}}) {
    out.insert(out.end(), b.begin() + at, b.begin() + at + 26);
    out.insert(out.end(), b.begin() + at + 27, b.begin() + at + 36);
    const size_t slot = out.size();
    out.insert(out.end(), b.begin() + at + len, b.begin() + at + len + 8);
    platform::PutLE64(&out[slot], platform::GetLE64(&out[slot]) - dropped);
  }
  out.insert(out.end(), b.begin() + rec1 + len1 + 8, b.end());
  TVoradIrView* dst = new TVoradIrView(Form);
  dst->Layer(0)->Name = "kept";
  dst->Layer(0)->ShadeOutside = true;
  platform::TPointerStream in(out.data(), int64_t(out.size()));
  ASSERT_TRUE(dst->LoadFromStreamLYR(in));
  ASSERT_EQ(dst->GetLayerCount(), 2);
  EXPECT_EQ(dst->Layer(0)->Name, "kept");
  EXPECT_TRUE(dst->Layer(0)->ShadeOutside);
  const TIELayer* l = dst->Layer(1);
  EXPECT_EQ(l->PosX, 2);
  EXPECT_EQ(l->PosY, -1);
  EXPECT_EQ(l->Opacity, 128);
  EXPECT_EQ(l->Magnifier.Rate, 3.5);
  EXPECT_EQ(l->Magnifier.Source, 1);
  EXPECT_EQ(l->Name, "");
  EXPECT_EQ(l->UserDataSize(), 0);
  EXPECT_FALSE(l->IsMask);
  EXPECT_TRUE(l->Selectable);
  EXPECT_FALSE(l->ShadeOutside);
  ExpectSameImage(v->Layer(0)->Bitmap, dst->Layer(0)->Bitmap);
  ExpectSameImage(v->Layer(1)->Bitmap, dst->Layer(1)->Bitmap);
}

TEST_F(LayersFileTest, ReadingReplacesEveryLayer) {
  TVoradIrView* src = MakeTwoLayers();
  platform::TMemoryStream s;
  ASSERT_TRUE(src->SaveToStreamLYR(s, -1));
  TVoradIrView* dst = new TVoradIrView(Form);
  for (int i = 0; i < 4; ++i) dst->AddLayer();
  ASSERT_EQ(dst->GetLayerCount(), 5);
  s.SetPosition(0);
  ASSERT_TRUE(dst->LoadFromStreamLYR(s));
  EXPECT_EQ(dst->GetLayerCount(), 2);
}

// The probe: position kept, version above 0, whole header present.
TEST_F(LayersFileTest, Probe) {
  TVoradIrView* v = MakeTwoLayers();
  platform::TMemoryStream s;
  ASSERT_TRUE(v->SaveToStreamLYR(s, -2));
  std::vector<uint8_t> b = Bytes(s);
  const struct {
    int32_t Version;
    size_t Length;
    bool Expected;
  } cases[] = {{6, b.size(), true}, {1, 25, true}, {0, b.size(), false}, {-3, b.size(), false}, {6, 24, false}};
  for (const auto& c : cases) {
    std::vector<uint8_t> d(b.begin(), b.begin() + c.Length);
    platform::PutLE32(&d[13], uint32_t(c.Version));
    platform::TPointerStream in(d.data(), int64_t(d.size()));
    EXPECT_EQ(IsLYR(in), c.Expected) << c.Version << " " << c.Length;
    EXPECT_EQ(in.Position(), 0);
  }
}

// Damaged blocks are refused and leave the view as it was: cut short anywhere, counts and
// lengths beyond the data, offsets outside the stream.
TEST_F(LayersFileTest, DamagedBlocksLeaveTheViewUnchanged) {
  TVoradIrView* v = MakeTwoLayers();
  platform::TMemoryStream s;
  ASSERT_TRUE(v->SaveToStreamLYR(s, -1));
  const std::vector<uint8_t> good = Bytes(s);
  std::vector<std::vector<uint8_t>> bad;
  for (size_t cut : {size_t(20), size_t(30), size_t(70), good.size() - 30, good.size() - 1})
    bad.emplace_back(good.begin(), good.begin() + cut);
  auto patched = [&](size_t At, uint32_t V) {
    std::vector<uint8_t> d = good;
    platform::PutLE32(&d[At], V);
    bad.push_back(d);
  };
  patched(21, 0x7FFFFFFF);                      // layer count
  patched(21, 0);                               // no layers
  patched(NameAt, 0x7FFFFFF0);                  // name length
  patched(NameAt + 4, 0x7FFFFFF0);              // user data size
  patched(Header + PlainRecord, 0xFFFFFF);      // image offset of layer 0
  patched(Header + PlainRecord + 4, 0x80);      // its high half
  patched(17, uint32_t(ioLYR));                 // a layers file inside itself
  patched(17, uint32_t(ioRAW));                 // formats the writer cannot produce
  patched(17, 0);
  {
    // Layer 1's image slot pointing back at layer 0's image.
    std::vector<uint8_t> d = good;
    const size_t slot1 = Header + PlainRecord + 8 + PlainRecord + 3 + 3;
    platform::PutLE64(&d[slot1], platform::GetLE64(&d[Header + PlainRecord]));
    bad.push_back(d);
  }
  TVoradIrView* dst = new TVoradIrView(Form);
  LoadPattern(dst, 5, 5);
  ASSERT_EQ(dst->AddLayer(), 1);
  for (const auto& d : bad) {
    platform::TPointerStream in(d.data(), int64_t(d.size()));
    EXPECT_FALSE(dst->LoadFromStreamLYR(in)) << d.size();
    EXPECT_EQ(dst->GetLayerCount(), 2);
    EXPECT_EQ(dst->Layer(0)->Bitmap->Width(), 5);
  }
}

// A deflated layer image is inflated only as far as its header says the image goes: what
// follows (here 64 MB of zeros, cut short) is never inflated, and an image over the pixel
// budget is refused before any of its rows are.
TEST_F(LayersFileTest, DeflatedImagesInflateOnlyWhatTheirHeaderDeclares) {
  TIEBitmap image;
  EXPECT_TRUE(image.Allocate(20, 20, ie24RGB));
  image.Fill(0x123456);
  image.GetAlphaChannel()->Fill(77);
  const std::vector<uint8_t> tailed = OneLayerBlock(image, size_t(64) << 20, 8);
  const std::vector<uint8_t> plain = OneLayerBlock(image, 0, 0);
  TVoradIrView* dst = MakeView();
  {
    platform::TPointerStream in(tailed.data(), int64_t(tailed.size()));
    ASSERT_TRUE(dst->LoadFromStreamLYR(in));
  }
  ExpectSameImage(&image, dst->Layer(0)->Bitmap);

  const int64_t bytes = CountedBytes(image, -1);
  IESetLoadBudget(bytes - 1);
  platform::TPointerStream in(plain.data(), int64_t(plain.size()));
  const bool overBudget = dst->LoadFromStreamLYR(in);
  IESetLoadBudget(bytes);
  in.SetPosition(0);
  const bool atBudget = dst->LoadFromStreamLYR(in);
  IESetLoadBudget(IEDefaultLoadBudget);
  EXPECT_FALSE(overBudget);
  EXPECT_TRUE(atBudget);
}

// The most memory this process had resident since the peak was last cleared (0 when the
// system does not keep it).
static int64_t PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  return 0;
}
static bool ClearPeakResident() { return bool(std::ofstream("/proc/self/clear_refs") << "5"); }

// A deflated layer image whose header declares 12000 x 12000 pixels (within the budget) but
// whose data end with the header is refused without a block of the declared size being made
// first: a kilobyte of such data had each load take and clear over half a gigabyte.
TEST_F(LayersFileTest, DeflatedHeaderOfAnImageItDoesNotHoldTakesNoBlockOfItsSize) {
  TIEBitmap one(1, 1, ie24RGB);
  platform::TMemoryStream rawStream;
  one.SaveRawToStream(nullptr, &rawStream);
  std::vector<uint8_t> raw(rawStream.Memory(), rawStream.Memory() + rawStream.Size());
  const size_t sizeAt = 20 + 3 * size_t(platform::GetLE32(&raw[16]));
  platform::PutLE32(&raw[sizeAt], 12000);
  platform::PutLE32(&raw[sizeAt + 4], 12000);
  int32_t w = 0, h = 0;
  ASSERT_GT(TIEBitmap::RawStreamMaxLength(raw.data(), int64_t(raw.size()), w, h), int64_t(400) << 20);
  const std::vector<uint8_t> d = OneLayerBlockOf(raw);
  TVoradIrView* dst = MakeView();
  LoadPattern(dst, 5, 4);
  if (!ClearPeakResident() || PeakResidentKiB() == 0) GTEST_SKIP() << "no peak resident size to read";
  const int64_t before = PeakResidentKiB();
  platform::TPointerStream in(d.data(), int64_t(d.size()));
  EXPECT_FALSE(dst->LoadFromStreamLYR(in));
  EXPECT_LT(PeakResidentKiB() - before, 64 * 1024);
  EXPECT_EQ(dst->GetLayerCount(), 1);
  EXPECT_EQ(dst->Layer(0)->Bitmap->Width(), 5);
}

// The layers of one block are held to the memory budget together, in every image format: three
// layers of 40 x 40 each fit a budget on their own, not all three at once (ten deflated layers of
// 8000 x 8000, each within the default budget, took 2 GB). A refused block leaves the view as it
// was.
TEST_F(LayersFileTest, LayersTogetherAreHeldToTheMemoryBudget) {
  for (const int32_t format : {-1, -2, int32_t(ioPNG)}) {
    SCOPED_TRACE(format);
    TVoradIrView* v = MakeView();
    LoadPattern(v, 40, 40);
    for (int k = 0; k < 2; ++k) {
      TIELayer* l = v->Layer(v->AddLayer());
      EXPECT_TRUE(l->Bitmap->Allocate(40, 40, ie24RGB));
      l->Bitmap->Fill(double(0x00FF00));
    }
    int64_t each = 0, all = 0;
    for (int32_t i = 0; i < 3; ++i) {
      const int64_t bytes = CountedBytes(*v->Layer(i)->Bitmap, format);
      each = std::max(each, bytes);
      all += bytes;
    }
    platform::TMemoryStream s;
    ASSERT_TRUE(v->SaveToStreamLYR(s, format));
    delete Form;
    Form = nullptr;
    TVoradIrView* dst = MakeView();
    LoadPattern(dst, 7, 5);
    const struct {
      int64_t Budget;
      bool Loads;
    } budgets[] = {{each, false}, {all - 1, false}, {all, true}};
    for (const auto& b : budgets) {
      IESetLoadBudget(b.Budget);
      s.SetPosition(0);
      const bool loaded = dst->LoadFromStreamLYR(s);
      IESetLoadBudget(IEDefaultLoadBudget);
      EXPECT_EQ(loaded, b.Loads) << b.Budget;
      EXPECT_EQ(dst->GetLayerCount(), b.Loads ? 3 : 1) << b.Budget;
      if (!b.Loads) {
        EXPECT_EQ(dst->Layer(0)->Bitmap->Width(), 7);
      }
    }
    delete Form;
    Form = nullptr;
  }
}

// The I/O component reads a layers file through its attached view, and without one merges the
// layers into its own image.
TEST_F(LayersFileTest, IOComponentReadsLayersFiles) {
  TVoradIrView* v = MakeTwoLayers();
  testing_support::TempDir dir;
  const std::string path = dir.File("two.lyr");
  {
    platform::TMemoryStream s;
    ASSERT_TRUE(v->SaveToStreamLYR(s, -1));
    s.SaveToFile(path);
  }
  TVoradIrView* dst = new TVoradIrView(Form);
  dst->GetIO()->LoadFromFile(path);
  EXPECT_FALSE(dst->GetIO()->Aborting);
  EXPECT_EQ(dst->GetLayerCount(), 2);
  EXPECT_EQ(dst->GetIO()->Params().FileType, ioLYR);

  TIEBitmap image;
  std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&image));
  io->LoadFromFile(path);
  EXPECT_FALSE(io->Aborting);
  EXPECT_EQ(image.Width(), 6);
  // Layer 1 starts one row above layer 0: the merged image grows by that row.
  EXPECT_EQ(image.Height(), 5);
  const TRGB under = v->Layer(0)->Bitmap->GetPixel24(0, 3), got = image.GetPixel24(0, 4);
  EXPECT_TRUE(under.r == got.r && under.g == got.g && under.b == got.b);
}

// A view that fits its layers to the largest grows each to the largest width and height: a
// block whose layers so grown pass the memory budget is refused, directly and through the file
// component, as one whose layers pass it as they are (a 471-byte block of a 1 x 12000 and a
// 12000 x 1 layer took 1.1 GB), and the view stays as it was. Within the budget, or into a view
// that keeps the layers' sizes, the block loads.
TEST_F(LayersFileTest, LayersGrownToTheLargestAreHeldToTheMemoryBudget) {
  constexpr int32_t Side = 200;
  // Each layer grown to 200 x 200 takes 120,000 bytes and its alpha 40,000, each within the
  // budget; the two grown take 320,000.
  constexpr int64_t Budget = 130000;
  TVoradIrView* v = MakeView();
  LoadPattern(v, 1, Side);
  TIELayer* l = v->Layer(v->AddLayer());
  EXPECT_TRUE(l->Bitmap->Allocate(Side, 1, ie24RGB));
  l->Bitmap->Fill(double(0x00FF00));
  platform::TMemoryStream s;
  ASSERT_TRUE(v->SaveToStreamLYR(s, -1));
  testing_support::TempDir dir;
  const std::string path = dir.File("strips.lyr");
  s.SaveToFile(path);
  const struct {
    bool Fit;
    int64_t Budget;
    bool Loads;
  } cases[] = {{true, Budget, false}, {false, Budget, true}, {true, IEDefaultLoadBudget, true}};
  for (const auto& c : cases) {
    for (const bool component : {false, true}) {
      SCOPED_TRACE(testing::Message() << "fit " << c.Fit << ", budget " << c.Budget << (component ? ", component" : ""));
      TVoradIrView* dst = new TVoradIrView(Form);
      LoadPattern(dst, 7, 5);
      dst->LayersFitToLargest = c.Fit;
      IESetLoadBudget(c.Budget);
      bool loaded;
      if (component) {
        dst->GetIO()->LoadFromFile(path);
        loaded = !dst->GetIO()->Aborting;
      } else {
        s.SetPosition(0);
        loaded = dst->LoadFromStreamLYR(s);
      }
      IESetLoadBudget(IEDefaultLoadBudget);
      EXPECT_EQ(loaded, c.Loads);
      ASSERT_EQ(dst->GetLayerCount(), c.Loads ? 2 : 1);
      const int32_t width = c.Loads ? (c.Fit ? Side : 1) : 7;
      EXPECT_EQ(dst->Layer(0)->Bitmap->Width(), width);
      delete dst;
    }
  }
}

namespace {

// A 5 x 3 PNG: what follows a block in the stream tests below.
std::vector<uint8_t> SmallPNG() {
  TIEBitmap b(5, 3, ie24RGB);
  b.Fill(double(0x336699));
  std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&b));
  platform::TMemoryStream s;
  io->SaveToStreamPNG(s);
  return Bytes(s);
}

bool LoadsSmallPNG(platform::TStream& S) {
  TVoradIrIO io(nullptr);
  io.LoadFromStream(S);
  return !io.Aborting && io.IEBitmap()->Width() == 5 && io.IEBitmap()->Height() == 3;
}

}  // namespace

// A layers block followed by a PNG loads as it does from memory, by the view's own reader and
// through its file component (by format and by content), from memory and from a stream that
// cannot seek: the stream is left at the block's end, where the PNG then loads (a block of PNG
// images left memory at the stream's end, a pipe gave False, and from a pipe even a block of
// raw images took the whole pipe).
TEST_F(LayersFileTest, ABlockFollowedByAPictureLoadsFromEveryStream) {
  TVoradIrView* v = MakeTwoLayers();
  const std::vector<uint8_t> png = SmallPNG();
  for (const int32_t format : {-1, -2, int32_t(ioPNG), int32_t(ioBMP)}) {
    platform::TMemoryStream s;
    ASSERT_TRUE(v->SaveToStreamLYR(s, format));
    const std::vector<uint8_t> block = Bytes(s);
    std::vector<uint8_t> both = block;
    both.insert(both.end(), png.begin(), png.end());
    for (const int32_t route : {0, 1, 2}) {
      for (const bool pipe : {false, true}) {
        SCOPED_TRACE(testing::Message() << "format " << format << (route == 0 ? ", the view's reader" : route == 1 ? ", by format" : ", by content")
                                        << (pipe ? ", a pipe" : ", memory"));
        platform::TMemoryStream m;
        m.WriteBuffer(both.data(), int64_t(both.size()));
        m.SetPosition(0);
        testing_support::TPipeStream p(both);
        platform::TStream& in = pipe ? static_cast<platform::TStream&>(p) : m;
        TVoradIrView* dst = new TVoradIrView(Form);
        bool loaded;
        if (route == 0) {
          loaded = dst->LoadFromStreamLYR(in);
        } else {
          if (route == 1)
            dst->GetIO()->LoadFromStreamFormat(in, ioLYR);
          else
            dst->GetIO()->LoadFromStream(in);
          loaded = !dst->GetIO()->Aborting;
        }
        EXPECT_TRUE(loaded);
        ASSERT_EQ(dst->GetLayerCount(), 2);
        // A BMP keeps no alpha channel.
        if (format != ioBMP) ExpectSameImage(dst->Layer(1)->Bitmap, v->Layer(1)->Bitmap);
        EXPECT_EQ(dst->Layer(1)->Bitmap->Width(), 3);
        EXPECT_EQ(pipe ? p.Delivered() : m.Position(), int64_t(block.size()));
        EXPECT_TRUE(LoadsSmallPNG(in));
        delete dst;
      }
    }
  }
}

// Written to a stream that cannot seek, a block is the one a file gets, in every image format
// (a pipe got other bytes, the writer having sought back to fill in the images' places).
TEST_F(LayersFileTest, ABlockWrittenToAPipeIsTheOneAFileGets) {
  TVoradIrView* v = MakeTwoLayers();
  for (const int32_t format : {-1, -2, int32_t(ioPNG)}) {
    SCOPED_TRACE(format);
    platform::TMemoryStream s;
    ASSERT_TRUE(v->SaveToStreamLYR(s, format));
    testing_support::TPipeSink pipe;
    ASSERT_TRUE(v->SaveToStreamLYR(pipe, format));
    EXPECT_EQ(pipe.Written(), Bytes(s));
  }
}
