// JPEG reader: sample files against their reference decodes, truncated data, the scale
// choice, junk before the start-of-image marker, JFIF resolution, saved markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/codecs/jpeg/jpeg_decoder.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/color_hook.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/ie_params_metadata.h"
#include "platform/rtl/stream.h"

using namespace imaging;

namespace {

std::string JpegFixture(const std::string& name) {
  return std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/imaging/jpeg/" + name;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A binary PPM (P6) or PGM (P5) with maxval 255.
struct TRef {
  int32_t W = 0, H = 0, Channels = 0;
  std::vector<uint8_t> Pixels;
};
TRef ReadPNM(const std::string& path) {
  std::vector<uint8_t> d = ReadFile(path);
  TRef r;
  size_t p = 2;
  auto num = [&] {
    while (p < d.size() && std::isspace(d[p])) ++p;
    int32_t v = 0;
    while (p < d.size() && std::isdigit(d[p])) v = v * 10 + (d[p++] - '0');
    return v;
  };
  r.Channels = d.size() > 1 && d[1] == '6' ? 3 : 1;
  r.W = num();
  r.H = num();
  num();
  ++p;
  r.Pixels.assign(d.begin() + static_cast<std::ptrdiff_t>(p), d.end());
  return r;
}

struct TLoad {
  std::unique_ptr<TIEBitmap> Bitmap = std::make_unique<TIEBitmap>();
  std::unique_ptr<TIOParamsVals> Params = std::make_unique<TIOParamsVals>(nullptr);
  std::atomic<bool> Aborting{false};
};

void Load(TLoad& L, const std::vector<uint8_t>& bytes, bool native = false) {
  platform::TMemoryStream s;
  if (!bytes.empty()) s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
  TIEProgressRec rec;
  rec.Aborting = &L.Aborting;
  L.Params->NativePixelFormat = native;
  ReadJPEGStream(s, *L.Bitmap, *L.Params, false, rec);
}

// Largest difference between the decoded ie24RGB / ie8g image and the reference.
int32_t MaxDiff(TIEBitmap& b, const TRef& ref) {
  int32_t worst = 0;
  for (int32_t y = 0; y < ref.H; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int32_t x = 0; x < ref.W; ++x) {
      for (int32_t c = 0; c < ref.Channels; ++c) {
        const int32_t got = ref.Channels == 3 ? row[3 * x + 2 - c] : row[x];
        const int32_t want = ref.Pixels[(static_cast<size_t>(y) * ref.W + x) * ref.Channels + c];
        worst = std::max(worst, std::abs(got - want));
      }
    }
  }
  return worst;
}

}  // namespace

// JPEGProgressive follows the frame marker: a baseline frame written as three sequential
// scans (one per component) is not progressive.
TEST(CodecJpegRead, MatchesReferenceDecodes) {
  struct Case {
    const char* Jpeg;
    const char* Ref;
    int32_t Tolerance;
    TIEPixelFormat Native;
    bool Progressive;
  };
  const Case cases[] = {
      {"video-001.jpeg", "video-001.ref.ppm", 1, ie24RGB, false},
      {"video-001.progressive.jpeg", "video-001.progressive.ref.ppm", 1, ie24RGB, true},
      {"video-001.221212.jpeg", "video-001.221212.ref.ppm", 1, ie24RGB, false},
      {"video-001.rgb.jpeg", "video-001.rgb.ref.ppm", 1, ie24RGB, false},
      {"video-005.gray.jpeg", "video-005.gray.ref.pgm", 1, ie8g, false},
      {"im-1x1.jpeg", "im-1x1.ref.ppm", 1, ie24RGB, false},
      {"im-2x1.jpeg", "im-2x1.ref.ppm", 1, ie24RGB, false},
      {"im-2x2.jpeg", "im-2x2.ref.ppm", 1, ie24RGB, false},
      {"im-progressive.jpeg", "im-progressive.ref.ppm", 1, ie24RGB, true},
      {"im-gray.jpeg", "im-gray.ref.pgm", 1, ie8g, false},
      {"sequential-3scans.jpeg", "sequential-3scans.ref.ppm", 1, ie24RGB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Jpeg);
    const TRef ref = ReadPNM(JpegFixture(c.Ref));
    TLoad L;
    Load(L, ReadFile(JpegFixture(c.Jpeg)), true);
    ASSERT_FALSE(L.Aborting.load());
    ASSERT_EQ(L.Bitmap->Width(), ref.W);
    ASSERT_EQ(L.Bitmap->Height(), ref.H);
    EXPECT_EQ(L.Bitmap->PixelFormat(), c.Native);
    EXPECT_LE(MaxDiff(*L.Bitmap, ref), c.Tolerance);
    EXPECT_EQ(L.Params->JPEGProgressive, c.Progressive);
    if (ref.Channels == 1) {
      // Without the native format a grey file loads as ie24RGB with equal channels.
      TLoad R;
      Load(R, ReadFile(JpegFixture(c.Jpeg)));
      ASSERT_EQ(R.Bitmap->PixelFormat(), ie24RGB);
      auto* row = static_cast<uint8_t*>(R.Bitmap->ScanLine(5));
      auto* grey = static_cast<uint8_t*>(L.Bitmap->ScanLine(5));
      EXPECT_EQ(row[3 * 7], grey[7]);
      EXPECT_EQ(row[3 * 7 + 2], grey[7]);
    }
  }
}

TEST(CodecJpegRead, CMYKThroughFormulasOrNative) {
  TLoad L;
  Load(L, ReadFile(JpegFixture("video-001.cmyk.jpeg")));
  ASSERT_FALSE(L.Aborting.load());
  EXPECT_EQ(L.Params->JPEGColorSpace, 3);
  EXPECT_EQ(L.Params->SamplesPerPixel, 4);
  ASSERT_EQ(L.Bitmap->PixelFormat(), ie24RGB);
  // The formulas are not the reference's colour engine: only the rough picture is compared.
  const TRef ref = ReadPNM(JpegFixture("video-001.cmyk.ref.ppm"));
  EXPECT_LE(MaxDiff(*L.Bitmap, ref), 128);

  TLoad N;
  Load(N, ReadFile(JpegFixture("video-001.cmyk.jpeg")), true);
  EXPECT_EQ(N.Bitmap->PixelFormat(), ieCMYK);
}

TEST(CodecJpegRead, TruncatedLoadsWhatItCanAndAborts) {
  TLoad L;
  Load(L, ReadFile(JpegFixture("video-001.progressive.truncated.jpeg")));
  EXPECT_TRUE(L.Aborting.load());
  EXPECT_EQ(L.Bitmap->Width(), 150);
  EXPECT_EQ(L.Bitmap->Height(), 103);
  // The rows that came are the reference decode of the same bytes.
  EXPECT_LE(MaxDiff(*L.Bitmap, ReadPNM(JpegFixture("video-001.progressive.truncated.ref.ppm"))), 1);
}

TEST(CodecJpegRead, BadInputAbortsWithoutCrash) {
  const std::vector<uint8_t> good = ReadFile(JpegFixture("video-001.jpeg"));
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      {0xFF, 0xD8, 0xFF},
      std::vector<uint8_t>(good.begin(), good.begin() + 300),
      std::vector<uint8_t>(500, 0xFF),
  };
  for (const auto& in : inputs) {
    TLoad L;
    Load(L, in);
    EXPECT_TRUE(L.Aborting.load()) << in.size();
  }
}

// A small file whose frame header declares 30000 x 30000 pixels: the decoder must not
// allocate and fill gigabytes for the few bytes that are there.
TEST(CodecJpegRead, HugeDeclaredSizeWithLittleDataAborts) {
  for (const char* name : {"im-gray.jpeg", "im-progressive.jpeg"}) {
    std::vector<uint8_t> bytes = ReadFile(JpegFixture(name));
    size_t sof = 0;
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
      if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
        sof = i;
        break;
      }
    ASSERT_NE(sof, 0u) << name;
    for (size_t k : {sof + 5, sof + 7}) bytes[k] = 0x75, bytes[k + 1] = 0x30;  // 30000, big-endian
    for (bool native : {false, true}) {
      TLoad L;
      Load(L, bytes, native);
      EXPECT_TRUE(L.Aborting.load()) << name;
      EXPECT_TRUE(L.Bitmap->IsEmpty()) << name;
    }
  }
}

// Arithmetic-coded files load, through the codec and through the I/O component: 6000 x 6000
// pixels of one colour in 217 bytes (Huffman data could not hold them in so few; they were
// refused as a file too small for its frame), and a progressive file decodes as libjpeg does.
TEST(CodecJpegRead, ArithmeticCodedFilesLoad) {
  const std::vector<uint8_t> flat = ReadFile(JpegFixture("arith-6000.jpeg"));
  ASSERT_EQ(flat.size(), 217u);
  auto isFlat = [](TIEBitmap& B) {
    for (int32_t y : {0, 2999, 5999})
      for (int32_t x : {0, 3001, 5999}) {
        const auto* p = static_cast<const uint8_t*>(B.ScanLine(y)) + 3 * x;
        if (std::abs(p[2] - 0x33) > 1 || std::abs(p[1] - 0x66) > 1 || std::abs(p[0] - 0x99) > 1) return false;
      }
    return true;
  };
  TLoad L;
  Load(L, flat);
  ASSERT_FALSE(L.Aborting.load());
  ASSERT_EQ(L.Bitmap->Width(), 6000);
  ASSERT_EQ(L.Bitmap->Height(), 6000);
  EXPECT_TRUE(isFlat(*L.Bitmap));
  L.Bitmap->FreeImage(true);

  TVoradIrIO io(nullptr);
  io.LoadFromFile(JpegFixture("arith-6000.jpeg"));
  ASSERT_FALSE(io.Aborting) << io.LastWarning;
  ASSERT_EQ(io.IEBitmap()->Width(), 6000);
  ASSERT_EQ(io.IEBitmap()->Height(), 6000);
  EXPECT_TRUE(isFlat(*io.IEBitmap()));
  io.IEBitmap()->FreeImage(true);

  TLoad P;
  Load(P, ReadFile(JpegFixture("arith-progressive.jpeg")));
  ASSERT_FALSE(P.Aborting.load());
  EXPECT_TRUE(P.Params->JPEGProgressive);
  const TRef ref = ReadPNM(JpegFixture("arith-progressive.ref.ppm"));
  ASSERT_EQ(P.Bitmap->Width(), ref.W);
  ASSERT_EQ(P.Bitmap->Height(), ref.H);
  EXPECT_EQ(MaxDiff(*P.Bitmap, ref), 0);
}

// With no size of file to bound them, arithmetic-coded pictures are held to the memory budget
// of loads, in a load and outside one, and so are the coefficients the library keeps for data
// in several scans (two bytes a sample, whatever the scale the picture is decoded at): both are
// weighed before anything is allocated. Sequential data keep no coefficients.
TEST(CodecJpegRead, ArithmeticCodedPicturesAndCoefficientsAreHeldToTheBudget) {
  struct TCase {
    const char* File;
    uint8_t Scale;  // 4: an eighth of each side
    int64_t Budget;
    bool Loads;
  };
  // arith-6000: 108 MB at full size, 1.7 MB at an eighth; arith-2000-progressive: 12 MB of
  // picture and 12 MB of coefficients at full size, its coefficients alone at an eighth.
  const TCase cases[] = {{"arith-6000.jpeg", 1, 64 << 20, false},
                         {"arith-6000.jpeg", 4, 64 << 20, true},
                         {"arith-2000-progressive.jpeg", 4, 8 << 20, false},
                         {"arith-2000-progressive.jpeg", 1, 16 << 20, true}};
  struct TBudget {
    explicit TBudget(int64_t Bytes) { IESetLoadBudget(Bytes); }
    ~TBudget() { IESetLoadBudget(IEDefaultLoadBudget); }
  };
  for (const TCase& c : cases)
    for (bool inLoad : {false, true}) {
      SCOPED_TRACE(std::string(c.File) + " at scale " + std::to_string(c.Scale) + (inLoad ? " in a load" : ""));
      TBudget budget(c.Budget);
      const std::vector<uint8_t> bytes = ReadFile(JpegFixture(c.File));
      platform::TMemoryStream s;
      s.Write(bytes.data(), int64_t(bytes.size()));
      s.SetPosition(0);
      TIEBitmap b;
      TIOParamsVals p(nullptr);
      p.JPEGScale = c.Scale;
      std::atomic<bool> aborting{false};
      TIEProgressRec rec;
      rec.Aborting = &aborting;
      std::unique_ptr<TIELoadBudgetScope> scope;
      if (inLoad) scope = std::make_unique<TIELoadBudgetScope>();
      ReadJPEGStream(s, b, p, false, rec);
      EXPECT_EQ(aborting.load(), !c.Loads);
      EXPECT_EQ(b.IsEmpty(), !c.Loads);
      if (scope) EXPECT_EQ(scope->Refused(), !c.Loads) << scope->Warning();
    }
}

// A progressive file whose last scan comes 2700 times, more scans than a valid file of three
// components can have (each a pass over every block, however few bytes it takes), is refused
// while the library reads them; the file as it was made loads.
TEST(CodecJpegRead, MoreScansThanAValidFileCanHaveAreRefused) {
  const std::vector<uint8_t> made = ReadFile(JpegFixture("arith-progressive.jpeg"));
  size_t last = 0;
  for (size_t i = 0; i + 1 < made.size(); ++i)
    if (made[i] == 0xFF && made[i + 1] == 0xDA) last = i;
  ASSERT_GT(last, 0u);
  ASSERT_EQ(made[made.size() - 2], 0xFF);
  ASSERT_EQ(made.back(), 0xD9);
  std::vector<uint8_t> repeated(made.begin(), made.begin() + int64_t(last));
  for (int32_t k = 0; k < 2700; ++k) repeated.insert(repeated.end(), made.begin() + int64_t(last), made.end() - 2);
  repeated.push_back(0xFF);
  repeated.push_back(0xD9);
  TLoad whole, many;
  Load(whole, made);
  EXPECT_FALSE(whole.Aborting.load());
  Load(many, repeated);
  EXPECT_TRUE(many.Aborting.load());
  EXPECT_TRUE(many.Bitmap->IsEmpty());
}

TEST(CodecJpegRead, JunkBeforeStartOfImage) {
  const std::vector<uint8_t> good = ReadFile(JpegFixture("video-001.jpeg"));
  for (size_t junk : {size_t(30), size_t(200)}) {
    std::vector<uint8_t> bytes(junk, 0x5A);
    bytes.insert(bytes.end(), good.begin(), good.end());
    TLoad L;
    Load(L, bytes);
    EXPECT_EQ(L.Aborting.load(), junk == 200) << junk;
    if (junk == 30) {
      EXPECT_EQ(L.Bitmap->Width(), 150);
    }
  }
  std::vector<uint8_t> bytes(10, 0);
  bytes.insert(bytes.end(), good.begin(), good.end());
  platform::TMemoryStream s;
  s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
  EXPECT_EQ(IEJpegFindSOI(s, true), 10);
  EXPECT_EQ(IEJpegFindSOI(s, false), -1);
  EXPECT_EQ(s.Position(), 0);
}

TEST(CodecJpegRead, AutomaticScaleForTheWantedSize) {
  TLoad L;
  L.Params->JPEGScale = 0;
  L.Params->Width = 100;
  L.Params->Height = 100;
  Load(L, ReadFile(JpegFixture("big-1600x1200.jpeg")));
  EXPECT_FALSE(L.Aborting.load());
  EXPECT_EQ(L.Bitmap->Width(), 200);
  EXPECT_EQ(L.Bitmap->Height(), 150);
  EXPECT_EQ(L.Params->JPEGScaleUsed, 8);
  EXPECT_EQ(L.Params->OriginalWidth, 1600);

  TLoad H;
  H.Params->JPEGScale = 2;
  Load(H, ReadFile(JpegFixture("big-1600x1200.jpeg")));
  EXPECT_EQ(H.Bitmap->Width(), 800);
  EXPECT_EQ(H.Params->JPEGScaleUsed, 2);
}

TEST(CodecJpegRead, JFIFDotsPerCentimetre) {
  TLoad L;
  Load(L, ReadFile(JpegFixture("dpcm-118.jpeg")));
  EXPECT_EQ(L.Params->DpiX, 299);
  EXPECT_EQ(L.Params->DpiY, 299);
}

// A file without a JFIF density (nor an EXIF one) takes the library's default resolution,
// even in parameters that a file of another resolution filled before.
TEST(CodecJpegRead, NoJFIFMarkerGivesTheDefaultResolution) {
  TLoad L;
  Load(L, ReadFile(JpegFixture("dpcm-118.jpeg")));
  ASSERT_EQ(L.Params->DpiX, 299);
  Load(L, ReadFile(JpegFixture("nojfif.jpeg")));
  ASSERT_FALSE(L.Aborting);
  EXPECT_EQ(L.Params->DpiX, DefaultDpiX);
  EXPECT_EQ(L.Params->DpiY, DefaultDpiY);
}

// An EXIF resolution of 28 per centimetre behind a JFIF aspect ratio: 71 DPI, with the
// centimetre value and unit kept as the file has them.
TEST(CodecJpegRead, ExifResolutionPerCentimetre) {
  TLoad L;
  Load(L, ReadFile(JpegFixture("aspect-exif28cm.jpeg")));
  ASSERT_FALSE(L.Aborting);
  EXPECT_EQ(L.Params->DpiX, 71);
  EXPECT_EQ(L.Params->DpiY, 71);
  EXPECT_EQ(L.Params->EXIFResolutionUnit, 3);
  EXPECT_DOUBLE_EQ(L.Params->EXIFXResolution, 28);
  // A new DPI goes into the EXIF resolution in its unit.
  L.Params->SetDpiX(150);
  EXPECT_NEAR(L.Params->EXIFXResolution, 150 / 2.54, 1e-9);
}

TEST(CodecJpegRead, HeaderOnlyGivesSizeAndNoPixels) {
  platform::TMemoryStream s;
  const std::vector<uint8_t> d = ReadFile(JpegFixture("big-1600x1200.jpeg"));
  s.Write(d.data(), static_cast<int64_t>(d.size()));
  s.SetPosition(0);
  TIEBitmap b;
  TIOParamsVals p(nullptr);
  std::atomic<bool> abort{false};
  TIEProgressRec rec;
  rec.Aborting = &abort;
  ReadJPEGStream(s, b, p, true, rec);
  EXPECT_FALSE(abort.load());
  EXPECT_EQ(p.Width, 1600);
  EXPECT_EQ(p.Height, 1200);
  EXPECT_EQ(b.Width(), 0);
}

TEST(CodecJpegRead, MessageTextPlaceholders) {
  EXPECT_EQ(IEJpegMessageText(67), "Application transferred too few scanlines");
  EXPECT_EQ(IEJpegMessageText(0), "Bogus message code ?");
  EXPECT_EQ(IEJpegMessageText(-5), "Corrupted");
  EXPECT_EQ(IEJpegMessageText(100000), "Corrupted");
  EXPECT_EQ(IEJpegMessageText(93), "Corrupted");
  EXPECT_EQ(IEJpegMessageText(1), "Sorry, there are legal restrictions on arithmetic coding");
  EXPECT_EQ(IEJpegMessageText(116), "Corrupt JPEG data: ? extraneous bytes before marker ?");
}

TEST(CodecJpegRead, ICCProfileFromChunks) {
  // A profile over three APP2 chunks, stored out of order, comes back byte-identical.
  std::vector<uint8_t> profile(150000);
  for (size_t i = 0; i < profile.size(); ++i) profile[i] = uint8_t(i * 7 + (i >> 9));
  auto chunk = [&](int seq, size_t from, size_t n, int count = 3) {
    std::vector<uint8_t> c(std::begin("ICC_PROFILE"), std::end("ICC_PROFILE"));
    c.push_back(uint8_t(seq));
    c.push_back(uint8_t(count));
    c.insert(c.end(), profile.begin() + std::ptrdiff_t(from), profile.begin() + std::ptrdiff_t(from + n));
    return c;
  };
  const size_t n = 65519;
  const auto c1 = chunk(1, 0, n), c2 = chunk(2, n, n), c3 = chunk(3, 2 * n, profile.size() - 2 * n);

  TLoad src;
  Load(src, ReadFile(JpegFixture("video-001.jpeg")));
  TIEMarkerList& m = *src.Params->JPEGMarkerList;
  m.Clear();
  m.AddMarker(0xE2, c2.data(), int32_t(c2.size()));
  m.AddMarker(0xE2, c1.data(), int32_t(c1.size()));
  m.AddMarker(0xE2, c3.data(), int32_t(c3.size()));
  platform::TMemoryStream out;
  std::atomic<bool> abort{false};
  TIEProgressRec rec;
  rec.Aborting = &abort;
  WriteJPEGStream(out, *src.Bitmap, *src.Params, rec);
  ASSERT_FALSE(abort.load());
  std::vector<uint8_t> bytes(static_cast<size_t>(out.Size()));
  out.SetPosition(0);
  out.Read(bytes.data(), int64_t(bytes.size()));
  TLoad L;
  Load(L, bytes);
  ASSERT_FALSE(L.Aborting.load());
  ASSERT_TRUE(L.Params->HasInputICCProfile());
  EXPECT_EQ(L.Params->GetInputICCProfile()->RawData(), profile);

  // Faulty chunk sets give no profile.
  const auto bad0 = chunk(0, 0, 10), badCount = chunk(2, 0, 10, 2), shortHdr = std::vector<uint8_t>(c1.begin(), c1.begin() + 13);
  const std::vector<std::vector<const std::vector<uint8_t>*>> sets = {
      {&c1, &c3},           // chunk 2 missing
      {&c1, &c1, &c2, &c3}, // repeated chunk
      {&bad0},              // sequence number 0
      {&c1, &badCount},     // counts disagree
      {&shortHdr},          // no sequence bytes
  };
  for (const auto& set : sets) {
    TIEMarkerList list;
    for (const auto* c : set) list.AddMarker(0xE2, c->data(), int32_t(c->size()));
    TIEICC icc;
    EXPECT_FALSE(IEJpegICCFromMarkers(list, icc));
    EXPECT_TRUE(icc.RawData().empty());
  }
}

TEST(CodecJpegRead, ICCProfileAsAnOutsideToolExtractsIt) {
  TLoad L;
  Load(L, ReadFile(JpegFixture("icc.jpeg")));
  ASSERT_TRUE(L.Params->HasInputICCProfile());
  EXPECT_EQ(L.Params->GetInputICCProfile()->RawData(), ReadFile(JpegFixture("icc.icc")));
}

namespace {

// Reads with every option of the full entry point; Tables may be empty (none).
struct TFullRead {
  TIEBitmap Bitmap;
  TIOParamsVals Params{nullptr};
  std::atomic<bool> Aborting{false};
  int32_t Rows = 0;
};
void ReadFull(TFullRead& R, const std::vector<uint8_t>& Bytes, const std::vector<uint8_t>& Tables, bool InvertCMYK,
              bool KeepYCbCr, bool Native = false) {
  platform::TPointerStream s(Bytes.data(), int64_t(Bytes.size()));
  platform::TPointerStream t(Tables.data(), int64_t(Tables.size()));
  TIEProgressRec rec;
  rec.Aborting = &R.Aborting;
  R.Rows = ReadJPEGStreamEx(s, Tables.empty() ? nullptr : &t, R.Bitmap, Native, -1, true, true, InvertCMYK, true,
                            KeepYCbCr, false, rec, R.Params);
}

bool SameRows(TIEBitmap& A, TIEBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int32_t y = 0; y < A.Height(); ++y)
    if (std::memcmp(A.ScanLine(y), B.ScanLine(y), size_t(A.Width()) * 3) != 0) return false;
  return true;
}

}  // namespace

// Tables stored apart from the image (as TIFF does): the tables-only stream and the
// abbreviated image decode to the same pixels as the whole file; the image alone does not.
TEST(CodecJpegRead, TablesStreamReadBeforeTheImage) {
  const std::vector<uint8_t> whole = ReadFile(JpegFixture("video-001.jpeg"));
  std::vector<uint8_t> tables = {0xFF, 0xD8}, image = {0xFF, 0xD8};
  size_t p = 2;
  while (p + 4 <= whole.size()) {
    ASSERT_EQ(whole[p], 0xFF);
    const uint8_t code = whole[p + 1];
    const size_t len = (size_t(whole[p + 2]) << 8) | whole[p + 3];
    if (code == 0xDA) {
      image.insert(image.end(), whole.begin() + int64_t(p), whole.end());
      break;
    }
    auto& to = code == 0xDB || code == 0xC4 ? tables : image;
    to.insert(to.end(), whole.begin() + int64_t(p), whole.begin() + int64_t(p + 2 + len));
    p += 2 + len;
  }
  tables.insert(tables.end(), {0xFF, 0xD9});
  TFullRead full, split, alone;
  ReadFull(full, whole, {}, false, false);
  ReadFull(split, image, tables, false, false);
  ReadFull(alone, image, {}, false, false);
  ASSERT_FALSE(full.Aborting.load());
  EXPECT_FALSE(split.Aborting.load());
  EXPECT_EQ(split.Rows, 103);
  EXPECT_TRUE(SameRows(full.Bitmap, split.Bitmap));
  EXPECT_TRUE(alone.Aborting.load());
}

TEST(CodecJpegRead, KeepYCbCrAndInvertCMYK) {
  // Y, Cb, Cr kept: a grey file region has Cb and Cr near 128 where RGB output would not.
  TFullRead rgb, ycc;
  const std::vector<uint8_t> file = ReadFile(JpegFixture("video-001.jpeg"));
  ReadFull(rgb, file, {}, false, false);
  ReadFull(ycc, file, {}, false, true);
  ASSERT_FALSE(ycc.Aborting.load());
  const uint8_t* a = static_cast<const uint8_t*>(rgb.Bitmap.ScanLine(50));
  const uint8_t* b = static_cast<const uint8_t*>(ycc.Bitmap.ScanLine(50));
  // Y from the decoded B, G, R of the same pixel.
  const double y = 0.299 * a[2] + 0.587 * a[1] + 0.114 * a[0];
  EXPECT_NEAR(b[0], y, 2.0);
  EXPECT_FALSE(SameRows(rgb.Bitmap, ycc.Bitmap));

  // Inverted CMYK samples give the complementary reading of the inks.
  TFullRead plain, inverted;
  const std::vector<uint8_t> cmyk = ReadFile(JpegFixture("video-001.cmyk.jpeg"));
  ReadFull(plain, cmyk, {}, false, false);
  ReadFull(inverted, cmyk, {}, true, false);
  TFullRead native;
  ReadFull(native, cmyk, {}, false, false, true);
  ASSERT_EQ(native.Bitmap.PixelFormat(), ieCMYK);
  const uint8_t* k = static_cast<const uint8_t*>(native.Bitmap.ScanLine(10));
  const uint8_t* inv = static_cast<const uint8_t*>(inverted.Bitmap.ScanLine(10));
  // B = (255 - Y) x (255 - K) / 255.
  EXPECT_EQ(inv[0], (255 - k[2]) * (255 - k[3]) / 255);
  EXPECT_EQ(inv[2], (255 - k[0]) * (255 - k[3]) / 255);
}

// With colour management on, an embedded sRGB profile changes the rows by a level at most
// (it is the output profile too); once applied, its markers are not kept for a save.
TEST(CodecJpegRead, ColourManagedRowsThroughAnSRGBProfile) {
  TLoad plain, managed;
  Load(plain, ReadFile(JpegFixture("icc.jpeg")));
  IEEnableCMS = true;
  Load(managed, ReadFile(JpegFixture("icc.jpeg")));
  IEEnableCMS = false;
  ASSERT_FALSE(managed.Aborting.load());
  TIEBitmap& a = *plain.Bitmap;
  TIEBitmap& b = *managed.Bitmap;
  int32_t worst = 0;
  for (int32_t y = 0; y < a.Height(); ++y) {
    const auto* ra = static_cast<const uint8_t*>(a.ScanLine(y));
    const auto* rb = static_cast<const uint8_t*>(b.ScanLine(y));
    for (int32_t x = 0; x < a.Width() * 3; ++x) worst = std::max(worst, std::abs(ra[x] - rb[x]));
  }
  EXPECT_LE(worst, 1);
  EXPECT_TRUE(managed.Params->GetInputICCProfile()->Applied());
  EXPECT_EQ(managed.Params->JPEGMarkerList->IndexOf(0xE2), -1);
  EXPECT_GE(plain.Params->JPEGMarkerList->IndexOf(0xE2), 0);
}

TEST(CodecJpegRead, StreamLengthEndsAfterTheImage) {
  const std::vector<uint8_t> file = ReadFile(JpegFixture("video-001.jpeg"));
  std::vector<uint8_t> bytes(5, 0xAA);
  bytes.insert(bytes.end(), file.begin(), file.end());
  bytes.insert(bytes.end(), 100, 0x55);
  platform::TPointerStream s(bytes.data(), int64_t(bytes.size()));
  s.SetPosition(5);
  EXPECT_EQ(IEJpegStreamLength(s), int64_t(file.size()));
  EXPECT_EQ(s.Position(), 5);
  // Cut inside the scan: the rest of the stream.
  platform::TPointerStream cut(file.data(), int64_t(file.size() / 2));
  EXPECT_EQ(IEJpegStreamLength(cut), int64_t(file.size() / 2));
  // A segment length that runs past the end.
  const std::vector<uint8_t> bad = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 1, 2};
  platform::TPointerStream b(bad.data(), int64_t(bad.size()));
  EXPECT_EQ(IEJpegStreamLength(b), int64_t(bad.size()));
}

namespace {

struct TChunks {
  const std::vector<uint8_t>* Bytes;
  size_t Pos = 0;
};
// Hands the data over 100 bytes at a time.
bool FillChunk(TIEJpegDecompressor* D, void* User) {
  auto* c = static_cast<TChunks*>(User);
  const size_t n = std::min<size_t>(100, c->Bytes->size() - c->Pos);
  IEJpegSetSourceBuffer(D, c->Bytes->data() + c->Pos, n);
  c->Pos += n;
  return n > 0;
}

// Decodes all rows into one B, G, R block through the decoder interface.
std::vector<uint8_t> DecodeThroughInterface(const std::vector<uint8_t>& Bytes, bool Chunked) {
  platform::TPointerStream s(Bytes.data(), int64_t(Bytes.size()));
  TChunks chunks{&Bytes};
  TIEJpegDecompressor* d = IEJpegNewDecompress();
  IEJpegNewErrorManager(d);
  IEJpegCreateDecompress(d);
  std::vector<uint8_t> out;
  try {
    if (Chunked)
      IEJpegSetFillInputBuffer(d, FillChunk, &chunks);
    else
      IEJpegStreamSource(d, s);
    EXPECT_EQ(IEJpegReadHeader(d, true), 1);
    IEJpegStartDecompress(d);
    const int32_t w = IEJpegGetOutputWidth(d), c = IEJpegGetOutputComponents(d);
    uint8_t** rows = IEJpegAllocSampleArray(d, 1, w * c, 1);
    while (IEJpegGetOutputScanline(d) < IEJpegGetOutputHeight(d)) {
      if (IEJpegReadScanlines(d, rows, 1) != 1) break;
      for (int32_t x = 0; x < w; ++x)
        for (int32_t k = 2; k >= 0; --k) out.push_back(rows[0][x * c + k]);
    }
    IEJpegFinishDecompress(d);
  } catch (...) {
    IEJpegFreeDecompress(d);
    throw;
  }
  IEJpegFreeDecompress(d);
  return out;
}

}  // namespace

TEST(CodecJpegRead, DecoderInterfaceForOtherReaders) {
  const std::vector<uint8_t> file = ReadFile(JpegFixture("video-001.jpeg"));
  TLoad L;
  Load(L, file);
  std::vector<uint8_t> want;
  for (int32_t y = 0; y < L.Bitmap->Height(); ++y) {
    const auto* r = static_cast<const uint8_t*>(L.Bitmap->ScanLine(y));
    want.insert(want.end(), r, r + L.Bitmap->Width() * 3);
  }
  EXPECT_EQ(DecodeThroughInterface(file, false), want);
  EXPECT_EQ(DecodeThroughInterface(file, true), want);

  const std::vector<uint8_t> junk(64, 0x42);
  try {
    DecodeThroughInterface(junk, false);
    ADD_FAILURE() << "no exception";
  } catch (const EIEJpegException& e) {
    EXPECT_EQ(std::string(e.Message()), "Not a JPEG file: starts with ?");
  }
  TIEJpegDecompressor* d = IEJpegNewDecompress();
  EXPECT_THROW(IEJpegStartDecompress(d), EIEJpegException);
  IEJpegFreeDecompress(d);
}
