// The layer section of layered documents: files written by ImageMagick and by an independent
// script load as layers; ours round-trip and ImageMagick reads our layers back.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/codecs/psd_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/view/ie_layer.h"
#include "imaging/metadata/color_hook.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/codecs/codec_test_pnm.h"

using namespace imaging;
using testing_support::FixturePath;
using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

std::string Fixture(const std::string& N) { return FixturePath("imaging/psd_layers/" + N); }

struct TLayerRun {
  std::atomic<bool> Aborting{false};
  TIEBitmap Bitmap;
  TIOParamsVals Params{nullptr};
  TIEProgressRec Rec;
  TIEPSDLayers Layers;
  TLayerRun() { Rec.Aborting = &Aborting; }
  void Load(platform::TStream& S, bool LoadLayers = true) {
    ReadPSDStream(S, Bitmap, Params, false, Rec, &Layers, LoadLayers);
  }
  void LoadBytes(const std::vector<uint8_t>& D, bool LoadLayers = true) {
    platform::TPointerStream s(D.data(), int64_t(D.size()));
    Load(s, LoadLayers);
  }
  void LoadFile(const std::string& Path, bool LoadLayers = true) { LoadBytes(codec_test::ReadAll(Path), LoadLayers); }
};

// Channels of an image that differ from a reference by more than Tolerance.
int32_t Diff(TIEBitmap& B, const codec_test::TRef& Ref, int32_t Tolerance = 0) {
  if (!Ref.Ok || B.Width() != Ref.Width || B.Height() != Ref.Height) return -1;
  int32_t n = 0;
  for (int32_t y = 0; y < Ref.Height; ++y)
    for (int32_t x = 0; x < Ref.Width; ++x) {
      uint8_t p[3];
      codec_test::PixelRGB(B, x, y, p);
      for (int c = 0; c < 3; ++c) n += std::abs(p[c] - Ref.RGB[(size_t(y) * Ref.Width + x) * 3 + c]) > Tolerance;
    }
  return n;
}

// Alpha (or grey) values that differ from a PGM reference (its grey in every channel).
int32_t GreyDiff(TIEBitmap& Grey, const codec_test::TRef& Ref) {
  if (!Ref.Ok || Grey.Width() != Ref.Width || Grey.Height() != Ref.Height) return -1;
  int32_t n = 0;
  for (int32_t y = 0; y < Ref.Height; ++y)
    for (int32_t x = 0; x < Ref.Width; ++x) n += Grey.GetPixel8(x, y) != Ref.RGB[(size_t(y) * Ref.Width + x) * 3];
  return n;
}

struct TWantLayer {
  const char* Name;
  int32_t X, Y, W, H, Opacity;
  uint8_t Blend;
  bool Visible, IsMask, Alpha;
};

void ExpectLayers(const TIEPSDLayers& Got, const std::vector<TWantLayer>& Want, const char* File) {
  ASSERT_EQ(Got.size(), Want.size()) << File;
  for (size_t i = 0; i < Want.size(); ++i) {
    const TIELayer& l = *Got[i];
    const TWantLayer& w = Want[i];
    SCOPED_TRACE(std::string(File) + " layer " + std::to_string(i));
    EXPECT_EQ(l.Name, w.Name);
    EXPECT_EQ(l.PosX, w.X);
    EXPECT_EQ(l.PosY, w.Y);
    EXPECT_EQ(l.Bitmap->Width(), w.W);
    EXPECT_EQ(l.Bitmap->Height(), w.H);
    EXPECT_EQ(l.Opacity, w.Opacity);
    EXPECT_EQ(l.BlendOperation, w.Blend);
    EXPECT_EQ(l.Visible, w.Visible);
    EXPECT_EQ(l.IsMask, w.IsMask);
    EXPECT_EQ(l.Bitmap->HasAlphaChannel(), w.Alpha);
  }
}

constexpr uint8_t kMultiply = 4, kScreen = 11;

}  // namespace

// Three layers of a script-made file (raw and PackBits channels, alpha, opacity, blend mode,
// a hidden layer with a user mask) and of an ImageMagick file.
TEST(PsdLayersRead, LayersComeWithTheirSettingsAndPixels) {
  TLayerRun s;
  s.LoadFile(Fixture("script_layers.psd"));
  ASSERT_FALSE(s.Aborting);
  ExpectLayers(s.Layers,
               {{"Back", 0, 0, 16, 12, 255, 0, true, false, false},
                {"Multiply me", 3, 2, 6, 4, 128, kMultiply, true, false, true},
                {"Hidden one", -2, -1, 5, 4, 255, 0, false, false, false},
                {"", 0, 0, 3, 3, 255, 0, false, true, false}},
               "script");
  if (s.Layers.size() == 4) {
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Diff(*s.Layers[size_t(i)]->Bitmap, codec_test::ReadPNM(Fixture("script_layer" + std::to_string(i) + ".ppm"))), 0) << i;
    EXPECT_EQ(GreyDiff(*s.Layers[1]->Bitmap->GetAlphaChannel(), codec_test::ReadPNM(Fixture("script_layer1.pgm"))), 0);
    EXPECT_EQ(s.Layers[3]->Bitmap->PixelFormat(), ie8g);
    EXPECT_EQ(GreyDiff(*s.Layers[3]->Bitmap, codec_test::ReadPNM(Fixture("script_layer2.pgm"))), 0);
  }
  // With layers kept, the merged image is not decoded; the header's size stays known.
  EXPECT_TRUE(s.Bitmap.IsEmpty());
  EXPECT_EQ(s.Params.Width, 16);

  TLayerRun m;
  m.LoadFile(Fixture("im_layers.psd"));
  ASSERT_FALSE(m.Aborting);
  ExpectLayers(m.Layers,
               {{"Base", 0, 0, 24, 16, 255, kScreen, true, false, true},
                {"Green patch", 5, 3, 10, 6, 255, kScreen, true, false, true},
                {"Fade", 14, 6, 8, 8, 255, kScreen, true, false, true}},
               "ImageMagick");
  if (m.Layers.size() == 3) {
    const TRGB green = m.Layers[1]->Bitmap->GetPixel24(4, 2);
    EXPECT_EQ(green.r, 0x20);
    EXPECT_EQ(green.g, 0xC0);
    EXPECT_EQ(green.b, 0x40);
    // The fade's alpha runs from 0 on the left to 255 * 7 / 8 on the right.
    TIEBitmap* a = m.Layers[2]->Bitmap->GetAlphaChannel();
    EXPECT_EQ(a->GetPixel8(0, 3), 0);
    EXPECT_NEAR(a->GetPixel8(7, 3), 255 * 7 / 8, 1);
  }
}

// Without LoadLayers only a single-layer file gives layers; otherwise the merged image loads.
TEST(PsdLayersRead, MergedImageWhenNoLayerIsKept) {
  TLayerRun r;
  r.LoadFile(Fixture("script_layers.psd"), false);
  ASSERT_FALSE(r.Aborting);
  EXPECT_TRUE(r.Layers.empty());
  EXPECT_EQ(Diff(r.Bitmap, codec_test::ReadPNM(Fixture("script_layer0.ppm"))), 0);
}

// ImageMagick's default deflate-compressed channels give the same layers as its PackBits ones.
TEST(PsdLayersRead, DeflateChannelsReadLikePackBitsOnes) {
  TLayerRun zip, rle;
  zip.LoadFile(Fixture("im_layers_zip.psd"));
  rle.LoadFile(Fixture("im_layers.psd"));
  ASSERT_FALSE(zip.Aborting);
  ASSERT_EQ(zip.Layers.size(), 3u);
  ASSERT_EQ(rle.Layers.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    TIEBitmap& a = *zip.Layers[i]->Bitmap;
    TIEBitmap& b = *rle.Layers[i]->Bitmap;
    ASSERT_EQ(a.Width(), b.Width()) << i;
    ASSERT_EQ(a.Height(), b.Height()) << i;
    EXPECT_EQ(zip.Layers[i]->PosX, rle.Layers[i]->PosX) << i;
    for (int32_t y = 0; y < a.Height(); ++y)
      for (int32_t x = 0; x < a.Width(); ++x) {
        ASSERT_EQ(a.GetPixel24(x, y), b.GetPixel24(x, y)) << i << " at " << x << "," << y;
        ASSERT_EQ(a.GetAlphaValue(x, y), b.GetAlphaValue(x, y)) << i << " at " << x << "," << y;
      }
  }
}

// A document of one translucent layer over the whole canvas (8 and 16 bits; channels deflated
// with and without prediction, raw and PackBits) loads as that layer: its own colours, not the
// merged image's white matte, and its alpha at the layer's opacity (128).
TEST(PsdLayersRead, SingleFullCanvasLayerIsThePicture) {
  const codec_test::TRef colours = codec_test::ReadPNM(Fixture("script_single.ppm"));
  const codec_test::TRef alpha = codec_test::ReadPNM(Fixture("script_single.pgm"));
  ASSERT_TRUE(colours.Ok && alpha.Ok);
  for (const char* file : {"script_single8.psd", "script_single16.psd"}) {
    TLayerRun r;
    platform::TMemoryStream s;
    s.LoadFromFile(Fixture(file));
    ReadPSDStream(s, r.Bitmap, r.Params, false, r.Rec);
    ASSERT_FALSE(r.Aborting) << file;
    EXPECT_EQ(Diff(r.Bitmap, colours), 0) << file;
    ASSERT_TRUE(r.Bitmap.HasAlphaChannel()) << file;
    for (int32_t y = 0; y < alpha.Height; ++y)
      for (int32_t x = 0; x < alpha.Width; ++x)
        EXPECT_NEAR(r.Bitmap.GetAlphaValue(x, y), alpha.RGB[(size_t(y) * alpha.Width + x) * 3] * 128 / 255.0, 1)
            << file << " at " << x << "," << y;
  }
}

// Damage in the layer section never crashes: a cut channel leaves its layer (and mask) out,
// a cut section aborts.
TEST(PsdLayersRead, DamagedLayerSectionsAreContained) {
  const std::vector<uint8_t> good = codec_test::ReadAll(Fixture("script_layers.psd"));
  ASSERT_GT(good.size(), 200u);
  const uint32_t sectionLen = platform::GetBE32(good.data() + 34);
  const size_t sectionEnd = 38 + sectionLen;
  struct TCase {
    const char* What;
    std::vector<uint8_t> Data;
    bool Aborts;
    size_t MaxLayers;
  };
  std::vector<uint8_t> cutSection(good.begin(), good.begin() + int64_t(sectionEnd) - 40);
  // The layer info length shortened by 300 bytes: the last layers' channels fall outside.
  std::vector<uint8_t> shortInfo = good;
  const uint32_t infoLen = platform::GetBE32(good.data() + 38);
  platform::PutBE32(shortInfo.data() + 38, infoLen - 300);
  // A channel count far beyond the record.
  std::vector<uint8_t> manyChannels = good;
  platform::PutBE16(manyChannels.data() + 44 + 16, 0xFFFF);
  const TCase cases[] = {{"section cut", cutSection, true, 0},
                         {"info shorter than its layers", shortInfo, false, 3},
                         {"channel count beyond the record", manyChannels, false, 0}};
  for (const TCase& c : cases) {
    TLayerRun r;
    r.LoadBytes(c.Data);
    EXPECT_EQ(bool(r.Aborting), c.Aborts) << c.What;
    EXPECT_LE(r.Layers.size(), c.MaxLayers) << c.What;
    for (const auto& l : r.Layers) EXPECT_FALSE(l->Bitmap->IsEmpty()) << c.What;
    if (!c.Aborts && r.Layers.empty()) {
      EXPECT_EQ(r.Bitmap.Width(), 16) << c.What;
    }
  }
}

namespace {

void PutBE(std::vector<uint8_t>& O, uint32_t V, int Bytes) {
  for (int k = Bytes - 1; k >= 0; --k) O.push_back(uint8_t(V >> (8 * k)));
}

// A grey document of Count layers of W x H (pixels of value 0, PackBits or deflated), the
// first with a user mask of MaskW x MaskH when MaskW > 0.
std::vector<uint8_t> GreyLayersDocument(int32_t Count, int32_t W, int32_t H, bool Deflate, int32_t MaskW = 0,
                                        int32_t MaskH = 0) {
  auto channel = [&](int32_t Cw, int32_t Ch) {
    std::vector<uint8_t> d;
    if (Deflate) {
      PutBE(d, 2, 2);
      std::vector<uint8_t> zeros(size_t(Cw) * size_t(Ch), 0);
      uLongf n = compressBound(uLong(zeros.size()));
      std::vector<uint8_t> z(n);
      compress(z.data(), &n, zeros.data(), uLong(zeros.size()));
      d.insert(d.end(), z.begin(), z.begin() + int64_t(n));
    } else {
      PutBE(d, 1, 2);
      std::vector<uint8_t> row;
      for (int32_t left = Cw; left > 0; left -= 128) row.insert(row.end(), {uint8_t(1 - std::min(left, 128)), 0});
      for (int32_t y = 0; y < Ch; ++y) PutBE(d, uint32_t(row.size()), 2);
      for (int32_t y = 0; y < Ch; ++y) d.insert(d.end(), row.begin(), row.end());
    }
    return d;
  };
  std::vector<uint8_t> info, data;
  PutBE(info, uint32_t(Count), 2);
  for (int32_t i = 0; i < Count; ++i) {
    const bool masked = i == 0 && MaskW > 0;
    for (int32_t v : {0, 0, H, W}) PutBE(info, uint32_t(v), 4);
    const std::vector<uint8_t> grey = channel(W, H);
    PutBE(info, masked ? 2 : 1, 2);
    PutBE(info, 0, 2);
    PutBE(info, uint32_t(grey.size()), 4);
    data.insert(data.end(), grey.begin(), grey.end());
    if (masked) {
      const std::vector<uint8_t> m = channel(MaskW, MaskH);
      PutBE(info, 0xFFFE, 2);
      PutBE(info, uint32_t(m.size()), 4);
      data.insert(data.end(), m.begin(), m.end());
    }
    info.insert(info.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0});
    std::vector<uint8_t> extra;
    if (masked) {
      PutBE(extra, 20, 4);
      for (int32_t v : {0, 0, MaskH, MaskW}) PutBE(extra, uint32_t(v), 4);
      PutBE(extra, 0, 4);
    } else {
      PutBE(extra, 0, 4);
    }
    PutBE(extra, 0, 4);
    extra.insert(extra.end(), {1, 'L', 1, 1});
    PutBE(info, uint32_t(extra.size()), 4);
    info.insert(info.end(), extra.begin(), extra.end());
  }
  info.insert(info.end(), data.begin(), data.end());
  if (info.size() & 1) info.push_back(0);
  std::vector<uint8_t> f = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  PutBE(f, 1, 2);
  PutBE(f, uint32_t(H), 4);
  PutBE(f, uint32_t(W), 4);
  PutBE(f, 8, 2);
  PutBE(f, 1, 2);
  PutBE(f, 0, 4);  // colour mode data
  PutBE(f, 0, 4);  // resources
  PutBE(f, uint32_t(4 + info.size() + 4), 4);
  PutBE(f, uint32_t(info.size()), 4);
  f.insert(f.end(), info.begin(), info.end());
  PutBE(f, 0, 4);  // global layer mask
  PutBE(f, 0, 2);  // merged image, raw
  f.resize(f.size() + size_t(W) * size_t(H), 0);
  return f;
}

class TBudget {
public:
  explicit TBudget(int64_t Bytes) { IESetLoadBudget(Bytes); }
  ~TBudget() { IESetLoadBudget(IEDefaultLoadBudget); }
};

}  // namespace

// The memory budget of a load holds for a document's layers together, not only for each: when
// layers that each fit are together over it (each weighed before its data is inflated, at the
// 24-bit colour it is shown in), they are left out, the merged picture loads in their place and
// the load says what was left out; it is not refused. (Eight deflated layers of 12000 x 12000 in
// a file of 1.1 MB loaded 1.15 gigapixels; later such a document lost its merged picture too.)
TEST(PsdLayersRead, LayersTogetherOverTheBudgetLeaveTheMergedPicture) {
  const TBudget budget(30000);  // a grey layer of 60 x 60 takes 10800 bytes in 24-bit colour
  struct TCase {
    const char* What;
    int32_t Layers, Side;
    bool Deflate;
    int32_t MaskW, MaskH;
    int64_t OverBy;  // bytes the layers came to when left out, else 0
  };
  const TCase cases[] = {{"two PackBits layers of 60 x 60", 2, 60, false, 0, 0, 0},
                         {"two deflated layers of 60 x 60", 2, 60, true, 0, 0, 0},
                         {"three PackBits layers of 60 x 60", 3, 60, false, 0, 0, 32400},
                         {"eight deflated layers of 60 x 60", 8, 60, true, 0, 0, 32400},
                         {"a layer's user mask of 40 x 1000", 1, 4, false, 40, 1000, 48 + 40000}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TLayerRun r;
    TIELoadBudgetScope scope;
    r.LoadBytes(GreyLayersDocument(c.Layers, c.Side, c.Side, c.Deflate, c.MaskW, c.MaskH));
    EXPECT_FALSE(r.Aborting);
    EXPECT_FALSE(scope.Refused());
    if (c.OverBy > 0) {
      EXPECT_EQ(scope.Warning(), "Images of " + std::to_string(c.OverBy) +
                                     " bytes in all not loaded: they are over the limit of 30000 bytes");
      EXPECT_TRUE(r.Layers.empty());
      EXPECT_EQ(r.Bitmap.Width(), c.Side);
      EXPECT_EQ(r.Bitmap.Height(), c.Side);
    } else {
      EXPECT_EQ(scope.Warning(), "");
      EXPECT_EQ(r.Layers.size(), size_t(c.Layers));
    }
  }
  // Outside a load the file is read whole, as every picture is.
  TLayerRun free;
  free.LoadBytes(GreyLayersDocument(8, 60, 60, true));
  EXPECT_FALSE(free.Aborting);
  EXPECT_EQ(free.Layers.size(), 8u);
}

namespace {

// Layers of each kind the writer meets: a base, a placed one with alpha, opacity and a blend
// mode, a hidden one with a user mask, and one shown at another size than its image.
std::vector<std::unique_ptr<TIELayer>> SampleLayers() {
  std::vector<std::unique_ptr<TIELayer>> v;
  auto add = [&](const char* Name, int32_t W, int32_t H, int32_t X, int32_t Y) {
    auto l = std::make_unique<TIELayer>(nullptr, nullptr, false);
    l->Name = Name;
    EXPECT_TRUE(l->Bitmap->Allocate(W, H, ie24RGB));
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) l->Bitmap->SetPixel24(x, y, TRGB{uint8_t(x * 9), uint8_t(y * 13), uint8_t(x ^ y)});
    l->PosX = X;
    l->PosY = Y;
    v.push_back(std::move(l));
    return v.back().get();
  };
  add("Base", 20, 14, 0, 0);
  TIELayer* a = add("Translucent", 7, 5, 4, 3);
  TIEBitmap* alpha = a->Bitmap->GetAlphaChannel();
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) alpha->SetPixel8(x, y, uint8_t(x * 40));
  a->Opacity = 150;
  a->BlendOperation = kMultiply;
  TIELayer* h = add("Hidden", 6, 6, -3, 9);
  h->Visible = false;
  TIELayer* m = add("", 4, 3, 1, 10);
  m->IsMask = true;
  m->Visible = false;
  EXPECT_TRUE(m->Bitmap->SetPixelFormat(ie8g));
  TIELayer* s = add("Stretched", 3, 2, 12, 1);
  s->Width = 6;
  s->Height = 4;
  return v;
}

// A layered save into memory, with its progress record and abort flag.
struct TLayeredSave {
  std::atomic<bool> Aborting{false};
  TIEProgressRec Rec;
  platform::TMemoryStream Stream;
  TLayeredSave() { Rec.Aborting = &Aborting; }
  void Run(TIEBitmap& Merged, const std::vector<TIELayer*>& Layers) {
    TIOParamsVals params(nullptr);
    WritePSDStream(Stream, Merged, params, Rec, Layers);
  }
  std::vector<uint8_t> Bytes() {
    const auto* p = static_cast<const uint8_t*>(Stream.Memory());
    return std::vector<uint8_t>(p, p + Stream.Size());
  }
};

std::vector<uint8_t> WriteLayers(TIEBitmap& Merged, const std::vector<TIELayer*>& Layers) {
  TLayeredSave save;
  save.Run(Merged, Layers);
  EXPECT_FALSE(save.Aborting);
  return save.Bytes();
}

}  // namespace

TEST(PsdLayersWrite, OurLayersReadBackTheSame) {
  auto layers = SampleLayers();
  std::vector<TIELayer*> ptrs;
  for (auto& l : layers) ptrs.push_back(l.get());
  TIEBitmap merged;
  EXPECT_TRUE(merged.Assign(layers[0]->Bitmap));
  TLayerRun r;
  r.LoadBytes(WriteLayers(merged, ptrs));
  ASSERT_FALSE(r.Aborting);
  ExpectLayers(r.Layers,
               {{"Base", 0, 0, 20, 14, 255, 0, true, false, false},
                {"Translucent", 4, 3, 7, 5, 150, kMultiply, true, false, true},
                {"Hidden", -3, 9, 6, 6, 255, 0, false, false, false},
                {"", 1, 10, 4, 3, 255, 0, false, true, false},
                {"Stretched", 12, 1, 6, 4, 255, 0, true, false, false}},
               "ours");
  if (r.Layers.size() != 5) return;
  for (size_t i : {0, 1, 2}) {
    TIEBitmap& got = *r.Layers[i]->Bitmap;
    TIEBitmap& want = *layers[i]->Bitmap;
    for (int32_t y = 0; y < want.Height(); ++y)
      for (int32_t x = 0; x < want.Width(); ++x) {
        ASSERT_EQ(got.GetPixel24(x, y), want.GetPixel24(x, y)) << i << " at " << x << "," << y;
        if (i == 1) {
          ASSERT_EQ(got.GetAlphaValue(x, y), want.GetAlphaValue(x, y)) << x << "," << y;
        }
      }
  }
  TIEBitmap& mask = *r.Layers[3]->Bitmap;
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(mask.GetPixel8(x, y), layers[3]->Bitmap->GetPixel8(x, y));
  // Shown at 6 x 4 from 3 x 2: each pixel doubled.
  EXPECT_EQ(r.Layers[4]->Bitmap->GetPixel24(5, 3), layers[4]->Bitmap->GetPixel24(2, 1));
}

// The merged image follows the layer section and still loads alone.
TEST(PsdLayersWrite, MergedImageStaysReadable) {
  auto layers = SampleLayers();
  std::vector<TIELayer*> ptrs;
  for (auto& l : layers) ptrs.push_back(l.get());
  TIEBitmap merged(9, 8, ie24RGB);
  merged.Fill(0x405060);
  std::vector<uint8_t> bytes = WriteLayers(merged, ptrs);
  TLayerRun r;
  r.LoadBytes(bytes, false);
  ASSERT_FALSE(r.Aborting);
  EXPECT_TRUE(r.Layers.empty());
  ASSERT_EQ(r.Bitmap.Width(), 9);
  EXPECT_EQ(r.Bitmap.GetPixel24(8, 7), merged.GetPixel24(8, 7));
}

// ImageMagick lists our layers with their names and offsets and reads their pixels.
TEST(PsdLayersWriteInterop, ImageMagickReadsOurLayers) {
  TempDir tmp;
  auto layers = SampleLayers();
  layers.erase(layers.begin() + 3);  // ImageMagick composes user masks into the layer: leave it out
  std::vector<TIELayer*> ptrs;
  for (auto& l : layers) ptrs.push_back(l.get());
  TIEBitmap merged;
  EXPECT_TRUE(merged.Assign(layers[0]->Bitmap));
  const std::vector<uint8_t> bytes = WriteLayers(merged, ptrs);
  const std::string path = tmp.File("ours.psd");
  platform::TMemoryStream s;
  s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  s.SaveToFile(path);
  const std::string listing = RunCommand("identify -format '%s|%l|%X%Y|%wx%h\\n' '" + path + "' 2>&1");
  EXPECT_EQ(listing,
            "0||+0+0|20x14\n1|Base|+0+0|20x14\n2|Translucent|+4+3|7x5\n3|Hidden|-3+9|6x6\n4|Stretched|+12+1|6x4\n");
  for (int i : {1, 3}) {
    RunCommand("convert '" + path + "[" + std::to_string(i) + "]' -depth 8 -alpha off '" + tmp.File("l.ppm") + "' 2>&1");
    EXPECT_EQ(Diff(*layers[size_t(i - 1)]->Bitmap, codec_test::ReadPNM(tmp.File("l.ppm"))), 0) << i;
  }
  // ImageMagick folds the layer's opacity (150) into its alpha.
  RunCommand("convert '" + path + "[2]' -alpha extract -depth 8 '" + tmp.File("a.pgm") + "' 2>&1");
  const codec_test::TRef alpha = codec_test::ReadPNM(tmp.File("a.pgm"));
  ASSERT_TRUE(alpha.Ok);
  ASSERT_EQ(alpha.Width, 7);
  for (int32_t x = 0; x < 7; ++x)
    EXPECT_NEAR(alpha.RGB[size_t(x) * 3], layers[1]->Bitmap->GetAlphaValue(x, 2) * 150 / 255.0, 1) << x;
}

namespace {

// Layers of one document go through its embedded profile as its merged image does: an Adobe RGB
// picture (ImageMagick's file) written as two layers with the profile, read back with colour
// management on, gives both layers within 2 levels of ImageMagick's conversion to sRGB.
TEST(PsdLayersRead, LayersConvertThroughTheFileProfile) {
  TLayerRun src;
  platform::TMemoryStream file;
  file.LoadFromFile(FixturePath("imaging/color/adobergb.psd"));
  ReadPSDStream(file, src.Bitmap, src.Params, false, src.Rec);
  ASSERT_FALSE(src.Aborting);
  ASSERT_TRUE(src.Params.GetInputICCProfile()->IsValid());
  std::vector<std::unique_ptr<TIELayer>> layers;
  std::vector<TIELayer*> ptrs;
  for (int i = 0; i < 2; ++i) {
    layers.push_back(std::make_unique<TIELayer>(nullptr, nullptr, false));
    EXPECT_TRUE(layers.back()->Bitmap->Assign(&src.Bitmap));
    ptrs.push_back(layers.back().get());
  }
  std::atomic<bool> aborting{false};
  TIEProgressRec rec;
  rec.Aborting = &aborting;
  platform::TMemoryStream s;
  WritePSDStream(s, src.Bitmap, src.Params, rec, ptrs);
  ASSERT_FALSE(aborting);
  s.SetPosition(0);
  TLayerRun r;
  IEEnableCMS = true;
  r.Load(s);
  IEEnableCMS = false;
  ASSERT_FALSE(r.Aborting);
  ASSERT_EQ(r.Layers.size(), 2u);
  const codec_test::TRef ref = codec_test::ReadPNM(FixturePath("imaging/color/adobergb.psd.ref.ppm"));
  for (size_t i = 0; i < 2; ++i) {
    const codec_test::TImageDiff d = codec_test::CompareToReference(*r.Layers[i]->Bitmap, ref);
    EXPECT_LE(d.MaxErr, 2) << "layer " << i << " worst at " << d.X << ',' << d.Y << " channel " << d.Channel;
  }
}

// Layers are held to the sides the format allows the picture, 30000 pixels: the widest layer
// of noise (16-bit samples, the longest rows) reads back whole; one pixel more, in a layer or
// in its mask, and nothing is written.
TEST(PsdLayersWrite, LayersAreHeldToTheFormatsSides) {
  auto layer = std::make_unique<TIELayer>(nullptr, nullptr, false);
  TIEBitmap& b = *layer->Bitmap;
  ASSERT_TRUE(b.Allocate(30000, 2, ieRGB48));
  uint32_t v = 12345;
  for (int32_t y = 0; y < 2; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int32_t i = 0; i < 30000 * 6; ++i) row[i] = uint8_t((v = v * 1103515245u + 12345u) >> 16);
  }
  TIEBitmap merged(4, 4, ieRGB48);
  merged.Fill(0);
  TLayerRun r;
  r.Params.NativePixelFormat = true;
  r.LoadBytes(WriteLayers(merged, {layer.get()}));
  ASSERT_FALSE(r.Aborting);
  ASSERT_EQ(r.Layers.size(), 1u);
  TIEBitmap& got = *r.Layers[0]->Bitmap;
  ASSERT_EQ(got.Width(), 30000);
  ASSERT_EQ(got.PixelFormat(), ieRGB48);
  for (int32_t y = 0; y < 2; ++y) EXPECT_EQ(std::memcmp(got.ScanLine(y), b.ScanLine(y), 30000 * 6), 0) << y;

  auto wide = std::make_unique<TIELayer>(nullptr, nullptr, false);
  ASSERT_TRUE(wide->Bitmap->Allocate(30001, 1, ie24RGB));
  wide->Bitmap->Fill(0);
  auto small = std::make_unique<TIELayer>(nullptr, nullptr, false);
  ASSERT_TRUE(small->Bitmap->Allocate(3, 3, ie24RGB));
  small->Bitmap->Fill(0);
  auto mask = std::make_unique<TIELayer>(nullptr, nullptr, false);
  mask->IsMask = true;
  ASSERT_TRUE(mask->Bitmap->Allocate(1, 30001, ie8g));
  mask->Bitmap->Fill(0);
  TIEBitmap merged8(4, 4, ie24RGB);
  merged8.Fill(0);
  for (const std::vector<TIELayer*>& layers :
       {std::vector<TIELayer*>{wide.get()}, std::vector<TIELayer*>{small.get(), mask.get()}}) {
    TLayeredSave save;
    save.Run(merged8, layers);
    EXPECT_TRUE(save.Aborting) << layers.size();
  }
}

// A layer shown at a size the document cannot hold, or whose copy at that size cannot be had,
// stops the save: nothing is written and the abort flag is set. (Such a layer was written as an
// empty 0 x 0 layer and the save reported success; one shown at 200000 pixels tried to allocate
// its copy before the side was looked at.)
TEST(PsdLayersWrite, LayersShownAtASizeThatCannotBeMadeStopTheSave) {
  struct TCase {
    const char* What;
    int32_t ShownWidth, ShownHeight;
    int64_t AllocationLimit;
  };
  const TCase cases[] = {{"shown 200000 x 200000", 200000, 200000, -1},
                         {"shown one pixel wider than the format", 30001, 10, -1},
                         {"copy of 2000 x 2000 over the memory there is", 2000, 2000, int64_t(1) << 20}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto layer = std::make_unique<TIELayer>(nullptr, nullptr, false);
    ASSERT_TRUE(layer->Bitmap->Allocate(10, 10, ie24RGB));
    layer->Bitmap->Fill(0x102030);
    layer->Width = c.ShownWidth;
    layer->Height = c.ShownHeight;
    TIEBitmap merged(4, 4, ie24RGB);
    merged.Fill(0);
    TLayeredSave save;
    const bool fallback = IEFileFallback, fragments = IEFragmentedAlloc;
    if (c.AllocationLimit >= 0) IEFileFallback = IEFragmentedAlloc = false;
    IESetAllocationLimit(c.AllocationLimit);
    save.Run(merged, {layer.get()});
    IESetAllocationLimit(-1);
    IEFileFallback = fallback;
    IEFragmentedAlloc = fragments;
    EXPECT_TRUE(save.Aborting);
    EXPECT_EQ(save.Stream.Size(), 0);
  }
}

// A layer (or user mask) whose right or bottom edge lies past the format's 32-bit coordinates
// cannot be stored: the save stops with nothing written. (The edge wrapped round, the file
// held a layer of negative width, and the layer was lost on reading back.) One that ends just
// inside them reads back in place.
TEST(PsdLayersWrite, LayersPastTheFormatsCoordinatesStopTheSave) {
  struct TCase {
    const char* What;
    int32_t X, Y;
    bool Mask;
    bool Written;
  };
  const TCase cases[] = {{"right edge at the largest coordinate", INT32_MAX - 10, 0, false, true},
                         {"right edge past it", INT32_MAX - 5, 0, false, false},
                         {"bottom edge past it", 0, INT32_MAX - 3, false, false},
                         {"mask's bottom edge past it", 0, INT32_MAX - 3, true, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto layer = std::make_unique<TIELayer>(nullptr, nullptr, false);
    ASSERT_TRUE(layer->Bitmap->Allocate(10, 4, ie24RGB));
    layer->Bitmap->Fill(0x203040);
    layer->Name = "Far";
    auto mask = std::make_unique<TIELayer>(nullptr, nullptr, false);
    mask->IsMask = true;
    ASSERT_TRUE(mask->Bitmap->Allocate(10, 4, ie8g));
    mask->Bitmap->Fill(0x80);
    (c.Mask ? mask : layer)->PosX = c.X;
    (c.Mask ? mask : layer)->PosY = c.Y;
    std::vector<TIELayer*> layers = {layer.get()};
    if (c.Mask) layers.push_back(mask.get());
    TIEBitmap merged(4, 4, ie24RGB);
    merged.Fill(0);
    TLayeredSave save;
    save.Run(merged, layers);
    EXPECT_EQ(bool(save.Aborting), !c.Written);
    if (!c.Written) {
      EXPECT_EQ(save.Stream.Size(), 0);
      continue;
    }
    TLayerRun r;
    r.LoadBytes(save.Bytes());
    ASSERT_FALSE(r.Aborting);
    ASSERT_EQ(r.Layers.size(), 1u);
    EXPECT_EQ(r.Layers[0]->PosX, c.X);
    EXPECT_EQ(r.Layers[0]->Bitmap->Width(), 10);
  }
}

// The layer count is a signed 16-bit field, and readers take a negative count as the merged
// image's transparency: a document of more layers than it holds is refused with nothing
// written (32768 layers were written as -32768). Masks and empty layers are not counted.
TEST(PsdLayersWrite, MoreLayersThanTheCountHoldsStopTheSave) {
  TIEBitmap pixel(1, 1, ie24RGB);
  pixel.Fill(0x102030);
  TIEBitmap empty;
  struct TCase {
    size_t Layers;
    bool WithMaskAndEmpty;
    bool Written;
  };
  for (const TCase& c : {TCase{32767, true, true}, TCase{32768, false, false}}) {
    SCOPED_TRACE(c.Layers);
    std::vector<std::unique_ptr<TIELayer>> owned;
    std::vector<TIELayer*> layers;
    auto add = [&](TIEBitmap* Image, bool Mask) {
      owned.push_back(std::make_unique<TIELayer>(nullptr, Image, true));
      owned.back()->OwnsBitmap = false;
      owned.back()->IsMask = Mask;
      layers.push_back(owned.back().get());
    };
    for (size_t i = 0; i < c.Layers; ++i) add(&pixel, false);
    if (c.WithMaskAndEmpty) {
      add(&pixel, true);
      add(&empty, false);
    }
    TIEBitmap merged(1, 1, ie24RGB);
    merged.Fill(0);
    TLayeredSave save;
    save.Run(merged, layers);
    EXPECT_EQ(bool(save.Aborting), !c.Written);
    if (!c.Written) {
      EXPECT_EQ(save.Stream.Size(), 0);
      continue;
    }
    // Header, colour mode data, resources, then the section's and the layer info's lengths.
    const uint8_t* d = save.Stream.Memory();
    size_t at = 26;
    at += 4 + platform::GetBE32(d + at);
    at += 4 + platform::GetBE32(d + at);
    at += 8;
    ASSERT_LT(at + 2, size_t(save.Stream.Size()));
    EXPECT_EQ(int16_t(platform::GetBE16(d + at)), 32767);
  }
}

// The layer section is laid out (bounds, channels) before the layers' pixels are packed, with a
// progress event before each layer: a handler that changes a layer's image or the merged picture
// meanwhile stops the save with nothing written; an alpha channel only asked for meanwhile is not
// written, as the layout had none. (A layer turned to 16-bit grey was packed into rows sized for
// 8 bits; a layer given alpha overran the channel table.)
TEST(PsdLayersWrite, AProgressHandlerChangingWhatIsWrittenStopsTheSave) {
  struct TCase {
    const char* What;
    std::function<void(std::vector<std::unique_ptr<TIELayer>>&, TIEBitmap&)> Change;
    bool Stops = true;
  };
  const TCase cases[] = {
      {"a layer turned to 16-bit grey",
       [](auto& L, TIEBitmap&) { ASSERT_TRUE(L[1]->Bitmap->SetPixelFormat(ie16g)); }},
      {"a layer made larger", [](auto& L, TIEBitmap&) { ASSERT_TRUE(L[2]->Bitmap->Allocate(60, 40, ie24RGB)); }},
      {"a layer given an alpha channel", [](auto& L, TIEBitmap&) { L[0]->Bitmap->GetAlphaChannel(); }, false},
      {"a layer freed", [](auto& L, TIEBitmap&) { L[2].reset(); }},
      {"the merged picture made larger", [](auto&, TIEBitmap& M) { ASSERT_TRUE(M.Allocate(90, 70, ie24RGB)); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto layers = SampleLayers();
    std::vector<TIELayer*> ptrs;
    for (auto& l : layers) ptrs.push_back(l.get());
    TIEBitmap merged(20, 14, ie24RGB);
    merged.Fill(0x405060);
    TLayeredSave save;
    int events = 0;
    save.Rec.fOnProgress = [&](platform::TObject*, int32_t) {
      if (events++ == 0) c.Change(layers, merged);
    };
    save.Run(merged, ptrs);
    EXPECT_EQ(bool(save.Aborting), c.Stops);
    if (c.Stops) {
      EXPECT_EQ(save.Stream.Size(), 0);
      continue;
    }
    TLayerRun r;
    save.Stream.SetPosition(0);
    r.Load(save.Stream);
    EXPECT_FALSE(r.Aborting);
    ASSERT_EQ(r.Layers.size(), 5u);
    EXPECT_FALSE(r.Layers[0]->Bitmap->HasAlphaChannel());
    EXPECT_EQ(r.Layers[4]->Bitmap->Width(), 6);
  }
}

// An indexed document's layers hold indices into its palette. On reading, each layer takes the
// palette (and the transparent index), kept as a palette image with native formats and turned
// to RGB without; on writing, layers of other colours or another palette are brought to the
// document's palette, each colour to its nearest entry.
TEST(PsdLayersIndexed, LayersUseTheDocumentPalette) {
  const TRGB colours[4] = {TRGB{0, 0, 0}, TRGB{0, 0, 220}, TRGB{0, 200, 0}, TRGB{230, 0, 0}};  // b, g, r
  TIEBitmap merged(5, 3, ie8p);
  for (int i = 0; i < 4; ++i) merged.SetPaletteColor(i, colours[i]);
  merged.Fill(0);
  TIEBitmap* mergedAlpha = merged.GetAlphaChannel();
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      merged.SetPixel8(x, y, uint8_t((x + y) % 4));
      mergedAlpha->SetPixel8(x, y, (x + y) % 4 == 0 ? 0 : 255);
    }
  mergedAlpha->Full = false;
  // Index (x + y) % 4 in the document's palette; the same colours as RGB; and as indices into
  // a palette of its own, in reverse order.
  std::vector<std::unique_ptr<TIELayer>> layers;
  auto add = [&](TIEPixelFormat Format) {
    layers.push_back(std::make_unique<TIELayer>(nullptr, nullptr, false));
    TIEBitmap& b = *layers.back()->Bitmap;
    EXPECT_TRUE(b.Allocate(4, 2, Format));
    if (Format == ie8p)
      for (int i = 0; i < 4; ++i) b.SetPaletteColor(i, colours[layers.size() == 1 ? i : 3 - i]);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        const int i = (x + y) % 4;
        if (Format == ie8p)
          b.SetPixel8(x, y, uint8_t(layers.size() == 1 ? i : 3 - i));
        else
          b.SetPixel24(x, y, colours[i]);
      }
  };
  add(ie8p);
  add(ie24RGB);
  add(ie8p);
  std::vector<TIELayer*> ptrs;
  for (auto& l : layers) ptrs.push_back(l.get());
  const std::vector<uint8_t> file = WriteLayers(merged, ptrs);
  for (const bool native : {true, false}) {
    SCOPED_TRACE(native ? "native" : "RGB");
    TLayerRun r;
    r.Params.NativePixelFormat = native;
    r.LoadBytes(file);
    ASSERT_FALSE(r.Aborting);
    ASSERT_EQ(r.Layers.size(), 3u);
    for (size_t l = 0; l < 3; ++l) {
      TIEBitmap& got = *r.Layers[l]->Bitmap;
      EXPECT_EQ(got.PixelFormat(), native ? ie8p : ie24RGB) << l;
      for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) {
          const int i = (x + y) % 4;
          TRGB p;
          got.GetPixelRGB(x, y, p);
          EXPECT_EQ(std::vector<int>({p.r, p.g, p.b}), std::vector<int>({colours[i].r, colours[i].g, colours[i].b}))
              << "layer " << l << " at " << x << "," << y;
          ASSERT_TRUE(got.HasAlphaChannel());
          EXPECT_EQ(got.GetAlphaValue(x, y), i == 0 ? 0 : 255) << "layer " << l << " at " << x << "," << y;
        }
    }
  }
}

}  // namespace
