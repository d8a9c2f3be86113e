// Colour-managed loading: JPEG and PSD files with an embedded profile (made by ImageMagick
// with Debian's profiles, tests/fixtures/imaging/color) against ImageMagick's own
// conversion to sRGB; colour management off; profiles that cannot be applied; what a save
// keeps of the profile.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/psd_codec.h"
#include "imaging/metadata/color_hook.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/codecs/codec_test_pnm.h"
#include "tests/imaging/metadata/color_engine_off.h"

using namespace imaging;
using codec_test::CompareToReference;
using codec_test::ReadAll;
using testing_support::FixturePath;

namespace {

std::string Color(const std::string& n) { return FixturePath("imaging/color/" + n); }

// Switches colour management on for one scope.
struct TCMSOn {
  TCMSOn() { IEEnableCMS = true; }
  ~TCMSOn() { IEEnableCMS = false; }
};

struct TFile {
  const char* Name;
  bool Psd;
};
const TFile kFiles[] = {{"cmyk.jpeg", false}, {"adobergb.jpeg", false}, {"cmyk.psd", true}, {"adobergb.psd", true}};

struct TLoaded {
  TIEBitmap Bitmap;
  TIOParamsVals Params{nullptr};
  std::atomic<bool> Aborting{false};
};

void Load(TLoaded& L, const std::vector<uint8_t>& Bytes, bool Psd) {
  platform::TPointerStream s(Bytes.data(), int64_t(Bytes.size()));
  TIEProgressRec rec;
  rec.Aborting = &L.Aborting;
  if (Psd)
    ReadPSDStream(s, L.Bitmap, L.Params, false, rec);
  else
    ReadJPEGStream(s, L.Bitmap, L.Params, false, rec);
}

// cmyk.jpeg -> cmyk.ref.ppm, cmyk.psd -> cmyk.psd.ref.ppm
std::string ReferenceFor(const TFile& F) {
  std::string n = F.Name;
  if (!F.Psd) n = n.substr(0, n.rfind('.'));
  return Color(n + ".ref.ppm");
}

// The JPEG with its ICC chunks replaced by one chunk holding Profile.
std::vector<uint8_t> WithProfile(const std::vector<uint8_t>& Jpeg, const std::vector<uint8_t>& Profile) {
  std::vector<uint8_t> out(Jpeg.begin(), Jpeg.begin() + 2);
  const size_t len = 2 + 14 + Profile.size();
  out.insert(out.end(), {0xFF, 0xE2, uint8_t(len >> 8), uint8_t(len)});
  static const char kTag[] = "ICC_PROFILE";
  out.insert(out.end(), kTag, kTag + 12);
  out.insert(out.end(), {1, 1});
  out.insert(out.end(), Profile.begin(), Profile.end());
  size_t p = 2;
  while (p + 4 <= Jpeg.size() && Jpeg[p] == 0xFF && Jpeg[p + 1] != 0xDA) {
    const size_t n = 2 + platform::GetBE16(&Jpeg[p + 2]);
    const bool icc = Jpeg[p + 1] == 0xE2 && std::memcmp(&Jpeg[p + 4], kTag, 12) == 0;
    if (!icc) out.insert(out.end(), Jpeg.begin() + std::ptrdiff_t(p), Jpeg.begin() + std::ptrdiff_t(p + n));
    p += n;
  }
  out.insert(out.end(), Jpeg.begin() + std::ptrdiff_t(p), Jpeg.end());
  return out;
}

bool SamePixels(TIEBitmap& A, TIEBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat()) return false;
  for (int32_t y = 0; y < A.Height(); ++y)
    if (std::memcmp(A.ScanLine(y), B.ScanLine(y), size_t(A.Width()) * 3) != 0) return false;
  return true;
}

}  // namespace

// Through the embedded profile the pixels come within 2 levels of ImageMagick's conversion;
// with colour management off, or without the engine, the rows are the plain ones, far from it.
TEST(ColorManaged, EmbeddedProfilesConvertAsImageMagickDoes) {
  for (const TFile& f : kFiles) {
    SCOPED_TRACE(f.Name);
    const std::vector<uint8_t> bytes = ReadAll(Color(f.Name));
    const codec_test::TRef ref = codec_test::ReadPNM(ReferenceFor(f));
    ASSERT_TRUE(ref.Ok);

    TLoaded managed;
    {
      TCMSOn on;
      Load(managed, bytes, f.Psd);
    }
    ASSERT_FALSE(managed.Aborting.load());
    ASSERT_EQ(managed.Bitmap.PixelFormat(), ie24RGB);
    const codec_test::TImageDiff d = CompareToReference(managed.Bitmap, ref);
    EXPECT_LE(d.MaxErr, 2) << "worst at " << d.X << ',' << d.Y << " channel " << d.Channel;
    EXPECT_TRUE(managed.Params.GetInputICCProfile()->Warning().empty());

    TLoaded plain;
    Load(plain, bytes, f.Psd);
    ASSERT_FALSE(plain.Aborting.load());
    EXPECT_GT(CompareToReference(plain.Bitmap, ref).MaxErr, 20);

    TLoaded noEngine;
    {
      color_test::TColorEngineOff off;
      TCMSOn on;
      Load(noEngine, bytes, f.Psd);
    }
    EXPECT_FALSE(noEngine.Params.GetInputICCProfile()->IsProfileOpen());
    EXPECT_TRUE(SamePixels(plain.Bitmap, noEngine.Bitmap));
  }
}

// A profile that is applied describes the pixels no more: a save carries it only when the
// pixels were left as the file had them.
TEST(ColorManaged, SavesKeepTheProfileOnlyWhileItWasNotApplied) {
  const std::vector<uint8_t> profile = ReadAll(Color("adobergb.icc"));
  for (const TFile& f : {kFiles[1], kFiles[3]}) {
    for (const bool cms : {false, true}) {
      SCOPED_TRACE(std::string(f.Name) + (cms ? " managed" : " plain"));
      TLoaded L;
      IEEnableCMS = cms;
      Load(L, ReadAll(Color(f.Name)), f.Psd);
      IEEnableCMS = false;
      ASSERT_FALSE(L.Aborting.load());
      // The bytes read stay as they were in either case.
      EXPECT_EQ(L.Params.GetInputICCProfile()->RawData(), profile);
      EXPECT_EQ(L.Params.GetInputICCProfile()->Applied(), cms);

      platform::TMemoryStream out;
      std::atomic<bool> ab{false};
      TIEProgressRec rec;
      rec.Aborting = &ab;
      if (f.Psd)
        WritePSDStream(out, L.Bitmap, L.Params, rec);
      else
        WriteJPEGStream(out, L.Bitmap, L.Params, rec);
      ASSERT_FALSE(ab.load());
      TLoaded back;
      Load(back, std::vector<uint8_t>(out.Memory(), out.Memory() + out.Size()), f.Psd);
      ASSERT_FALSE(back.Aborting.load());
      if (cms)
        EXPECT_FALSE(back.Params.HasInputICCProfile() && back.Params.GetInputICCProfile()->IsValid());
      else
        EXPECT_EQ(back.Params.GetInputICCProfile()->RawData(), profile);
    }
  }
}

// Profiles the engine refuses, or cannot link to sRGB, leave the pixels as they would be
// without colour management, with a warning on the profile and its bytes kept for saving;
// damage the engine reads past still converts.
TEST(ColorManaged, HostileProfilesLoadWithoutTheTransform) {
  const std::vector<uint8_t> jpeg = ReadAll(Color("adobergb.jpeg"));
  const std::vector<uint8_t> good = ReadAll(Color("adobergb.icc"));
  const codec_test::TRef ref = codec_test::ReadPNM(Color("adobergb.ref.ppm"));
  TLoaded plain;
  Load(plain, jpeg, false);
  auto with = [&](const std::function<void(std::vector<uint8_t>&)>& Edit) {
    std::vector<uint8_t> p = good;
    Edit(p);
    return p;
  };
  const uint32_t tags = platform::GetBE32(&good[128]);
  auto eachTag = [&](uint32_t Field, uint32_t Value) {
    return with([&](std::vector<uint8_t>& p) {
      for (uint32_t i = 0; i < tags; ++i) platform::PutBE32(&p[132 + 12 * i + Field], Value);
    });
  };
  std::vector<uint8_t> noise(1000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 131 + 7);
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Profile;
    bool Applies;
  };
  const TCase cases[] = {
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 300), false},
      {"tag count 5000", with([](std::vector<uint8_t>& p) { platform::PutBE32(&p[128], 5000); }), false},
      {"tag count 0xFFFFFFFF", with([](std::vector<uint8_t>& p) { platform::PutBE32(&p[128], 0xFFFFFFFF); }), false},
      {"tag sizes huge", eachTag(8, 0x7FFFFFF0), false},
      {"tag sizes 4", eachTag(8, 4), false},
      {"tag offsets past the end", eachTag(4, 0x10000), false},
      {"claims CMYK", with([](std::vector<uint8_t>& p) { std::memcpy(&p[16], "CMYK", 4); }), false},
      {"a CMYK profile", ReadAll(Color("cmyk.icc")), false},
      {"noise", noise, false},
      {"size field huge", with([](std::vector<uint8_t>& p) { platform::PutBE32(&p[0], 0x7FFFFFFF); }), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoaded L;
    {
      TCMSOn on;
      Load(L, WithProfile(jpeg, c.Profile), false);
    }
    ASSERT_FALSE(L.Aborting.load());
    const TIEICC& icc = *L.Params.GetInputICCProfile();
    EXPECT_EQ(icc.RawData(), c.Profile);
    if (c.Applies) {
      EXPECT_LE(CompareToReference(L.Bitmap, ref).MaxErr, 2);
    } else {
      EXPECT_TRUE(SamePixels(plain.Bitmap, L.Bitmap));
      EXPECT_FALSE(icc.Warning().empty());
      EXPECT_GE(L.Params.JPEGMarkerList->IndexOf(0xE2), 0);
    }
  }
}

// A full printer characterisation (Ghostscript's default CMYK profile, too large to commit
// inside a fixture): ImageMagick makes the CMYK JPEG and its sRGB conversion at test time.
TEST(ColorManagedInterop, PrinterProfileCMYKAsImageMagickConvertsIt) {
  const std::string printer = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
  const std::string srgb = "/usr/share/color/icc/sRGB.icc";
  if (!testing_support::ToolInstalled("convert") || ReadAll(printer).empty() || ReadAll(srgb).empty())
    GTEST_SKIP() << "ImageMagick, Ghostscript's profiles or icc-profiles-free missing";
  testing_support::TempDir dir;
  const std::string jpeg = dir.File("cmyk.jpg"), ref = dir.File("ref.ppm");
  testing_support::RunCommand("convert " + Color("rgb.png") + " -profile " + srgb + " -profile " + printer +
                              " -quality 95 " + jpeg + " && convert " + jpeg + " -profile " + srgb +
                              " -depth 8 ppm:" + ref);
  const codec_test::TRef r = codec_test::ReadPNM(ref);
  ASSERT_TRUE(r.Ok);
  TLoaded L;
  {
    TCMSOn on;
    Load(L, ReadAll(jpeg), false);
  }
  ASSERT_FALSE(L.Aborting.load());
  const codec_test::TImageDiff d = CompareToReference(L.Bitmap, r);
  EXPECT_LE(d.MaxErr, 2) << "worst at " << d.X << ',' << d.Y << " channel " << d.Channel;
}
