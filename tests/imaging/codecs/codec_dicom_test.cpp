// DICOM files made by dcmtk (tests/fixtures/imaging/dicom/make_fixtures.sh): the element
// list against dcmdump's, pixels against the raw data dcmdump extracts, and the shared
// samples written by other software.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/imaging/codecs/codec_samples.h"
#include "common/codec_run.h"
#include "common/test_paths.h"
#include "imaging/codecs/dicom/dicom_dictionary.h"
#include "imaging/codecs/dicom/dicom_reader.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/ie_params_metadata.h"
#include "platform/rtl/binary_io.h"

using namespace imaging;
using codec_test::ReadAll;
using testing_support::FixturePath;

namespace {

void ReadDCM(platform::TStream& S, TIEBitmap& B, TIOParamsVals& P, bool Preview, TIEProgressRec& R) {
  ReadDICOMStream(S, P, B, Preview, R);
}
using TDICOMRun = testing_support::TCodecRun<ReadDCM>;

std::string DCM(const std::string& Name) { return FixturePath("imaging/dicom/" + Name); }

struct TDumped {
  uint16_t Group, Element;
  std::string VR, Value;
};

// The top-level elements dcmdump lists (items and pixel data left out).
std::vector<TDumped> ReadDump(const std::string& Path) {
  std::vector<TDumped> out;
  std::ifstream f(Path);
  std::string line;
  const std::regex re(R"(^\(([0-9a-f]{4}),([0-9a-f]{4})\) (\S\S) (.*?)\s+#)");
  std::smatch m;
  while (std::getline(f, line)) {
    if (!std::regex_search(line, m, re)) continue;
    TDumped d{uint16_t(std::stoi(m[1], nullptr, 16)), uint16_t(std::stoi(m[2], nullptr, 16)), m[3], m[4]};
    if (d.Group == 0x7FE0 || d.Group == 0xFFFE) continue;
    out.push_back(d);
  }
  return out;
}

std::string TagText(const TIEDICOMTags::TTag& T) {
  std::string s(T.Data.begin(), T.Data.end());
  while (!s.empty() && (s.back() == 0 || s.back() == ' ')) s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

uint32_t TagNumber(const TIEDICOMTags::TTag& T, bool BigEndian) {
  uint32_t v = 0;
  const int32_t n = std::min(T.Length, 4);
  for (int32_t i = 0; i < n; ++i) v |= uint32_t(T.Data[size_t(i)]) << (BigEndian ? 8 * (n - 1 - i) : 8 * i);
  return v;
}

std::vector<uint8_t> Plane8(TIEBitmap& B) {
  std::vector<uint8_t> v;
  for (int32_t y = 0; y < B.Height(); ++y) {
    const auto* r = static_cast<const uint8_t*>(B.ScanLine(y));
    const int32_t n = B.Width() * (B.PixelFormat() == ie24RGB ? 3 : 1);
    v.insert(v.end(), r, r + n);
  }
  return v;
}

std::vector<int32_t> Plane16(TIEBitmap& B) {
  std::vector<int32_t> v;
  for (int32_t y = 0; y < B.Height(); ++y) {
    const auto* r = static_cast<const uint16_t*>(B.ScanLine(y));
    v.insert(v.end(), r, r + B.Width());
  }
  return v;
}

// 16-bit little-endian samples of a raw file, signed or not.
std::vector<int32_t> Raw16(const std::string& Name, bool Signed) {
  const std::vector<uint8_t> d = ReadAll(DCM(Name));
  std::vector<int32_t> v;
  for (size_t i = 0; i + 1 < d.size(); i += 2) {
    const uint16_t u = uint16_t(d[i] | d[i + 1] << 8);
    v.push_back(Signed ? int32_t(int16_t(u)) : int32_t(u));
  }
  return v;
}

// The decoder's contrast stretch of stored values to the full range, truncated.
template <class T>
std::vector<T> Stretched(const std::vector<T>& V, double Max) {
  const auto [lo, hi] = std::minmax_element(V.begin(), V.end());
  std::vector<T> out;
  for (T x : V) out.push_back(T(double(x - *lo) / double(*hi - *lo) * Max));
  return out;
}

// The RGB samples of a bitmap's blue-green-red rows.
std::vector<uint8_t> RGBOf(TIEBitmap& B) {
  std::vector<uint8_t> v = Plane8(B);
  for (size_t i = 0; i + 2 < v.size(); i += 3) std::swap(v[i], v[i + 2]);
  return v;
}

}  // namespace

// Every element dcmdump lists at the top level is in our list with its VR and value, and we
// list nothing else.
TEST(DICOMStructure, ElementsMatchDcmdump) {
  for (const char* name : {"gray8", "gray8_implicit", "gray8_big", "gray8_rle", "gray8_ljpeg", "gray16_big", "frames",
                           "rgb", "jpeg_baseline", "window16", "text_ut"}) {
    SCOPED_TRACE(name);
    TDICOMRun run;
    run.LoadFile(DCM(std::string(name) + ".dcm"));
    ASSERT_FALSE(run.Aborting);
    const std::vector<TDumped> dump = ReadDump(DCM(std::string(name) + ".dump"));
    ASSERT_GT(dump.size(), 10u);
    const TIEDICOMTags& tags = *run.Params.DICOMTags;
    std::map<uint32_t, const TIEDICOMTags::TTag*> ours;
    for (int32_t i = 0; i < tags.Count(); ++i) ours[uint32_t(tags.Items(i).Group) << 16 | tags.Items(i).Element] = &tags.Items(i);
    EXPECT_EQ(ours.size(), dump.size());
    const bool big = std::string(name).find("_big") != std::string::npos;
    for (const TDumped& d : dump) {
      SCOPED_TRACE(::testing::Message() << std::hex << d.Group << "," << d.Element);
      auto it = ours.find(uint32_t(d.Group) << 16 | d.Element);
      ASSERT_NE(it, ours.end());
      const TIEDICOMTags::TTag& t = *it->second;
      EXPECT_EQ(std::string(t.VR.data(), 2), d.VR);
      if (d.Value.size() >= 2 && d.Value.front() == '[') {
        // dcmdump shortens long values with "..".
        const std::string shown = d.Value.substr(1, d.Value.size() - 2);
        const bool cut = shown.size() > 2 && shown.compare(shown.size() - 2, 2, "..") == 0;
        EXPECT_EQ(cut ? TagText(t).substr(0, shown.size() - 2) : TagText(t),
                  cut ? shown.substr(0, shown.size() - 2) : shown);
      } else if (d.VR == "US" || d.VR == "UL") {
        EXPECT_EQ(TagNumber(t, big && d.Group != 2), uint32_t(std::stoul(d.Value)));
      }
    }
  }
}

// An implicit file takes its VRs from the dictionary: those the reader interprets must be exact.
TEST(DICOMStructure, DictionaryVRsOfTheInterpretedTags) {
  const std::map<uint32_t, std::string> want = {
      {0x00020010, "UI"}, {0x00280002, "US"}, {0x00280004, "CS"}, {0x00280006, "US"}, {0x00280008, "IS"},
      {0x00280010, "US"}, {0x00280011, "US"}, {0x00280100, "US"}, {0x00280101, "US"}, {0x00280103, "US"},
      {0x00281050, "DS"}, {0x00281051, "DS"}, {0x00281052, "DS"}, {0x00281053, "DS"}, {0x00281201, "OW"},
      {0x00281202, "OW"}, {0x00281203, "OW"}, {0x7FE00010, "xs"}, {0xFFFEE000, "!!"}, {0xFFFEE00D, "!!"},
      {0xFFFEE0DD, "!!"}, {0x00090010, "xs"}, {0x00000000, "UL"}};
  for (const auto& [tag, vr] : want) {
    const std::array<char, 2> got = DICOMLookupVR(uint16_t(tag >> 16), uint16_t(tag));
    EXPECT_EQ(std::string(got.data(), 2), vr) << std::hex << tag;
  }
}

// Native 8-bit gray is neither rescaled nor stretched; RLE, lossless JPEG and JPEG 2000 are (a full
// range stretches onto itself); all equal the samples dcmdump extracts.
TEST(DICOMPixels, EightBitGrayInEveryEncoding) {
  const std::vector<uint8_t> raw = ReadAll(DCM("gray8.raw"));
  ASSERT_EQ(raw.size(), 240u);
  for (const char* name : {"gray8", "gray8_implicit", "gray8_big", "gray8_rle", "gray8_ljpeg", "text_ut", "gray8_dataset", "gray8_j2k"}) {
    SCOPED_TRACE(name);
    TDICOMRun run;
    run.LoadFile(DCM(std::string(name) + ".dcm"));
    ASSERT_FALSE(run.Aborting);
    ASSERT_EQ(run.Bitmap.PixelFormat(), ie8g);
    EXPECT_EQ(run.Bitmap.Width(), 20);
    EXPECT_EQ(run.Params.Height, 12);
    EXPECT_EQ(run.Params.BitsPerSample, 8);
    EXPECT_EQ(run.Params.ImageCount, 1);
    EXPECT_EQ(Plane8(run.Bitmap), raw);
  }
  TDICOMRun inverted;
  inverted.LoadFile(DCM("mono1.dcm"));
  ASSERT_FALSE(inverted.Aborting);
  std::vector<uint8_t> want;
  for (uint8_t v : raw) want.push_back(uint8_t(255 - v));
  EXPECT_EQ(Plane8(inverted.Bitmap), want);
}

// 16-bit samples before windowing are dcmdump's; without a window they are stretched to the
// full range.
TEST(DICOMPixels, SixteenBitGrayInEveryEncoding) {
  const std::vector<int32_t> raw = Raw16("gray16.raw", false);
  ASSERT_EQ(Raw16("gray16_big.raw", false), raw);
  const std::vector<int32_t> want = Stretched(raw, 65535);
  for (const char* name : {"gray16", "gray16_big", "gray16_rle", "gray16_ljpeg_sv7"}) {
    SCOPED_TRACE(name);
    TDICOMRun run;
    run.LoadFile(DCM(std::string(name) + ".dcm"));
    ASSERT_FALSE(run.Aborting);
    ASSERT_EQ(run.Bitmap.PixelFormat(), ie16g);
    EXPECT_EQ(run.Params.BitsPerSample, 12);
    EXPECT_EQ(Plane16(run.Bitmap), want);
  }
}

// Centre 40, width 400: -160 and below give 0, 239 and above 65535, 0 lands at 26279.
TEST(DICOMPixels, LinearWindow) {
  const std::vector<int32_t> raw = Raw16("window16.raw", true);
  TDICOMRun run;
  run.LoadFile(DCM("window16.dcm"));
  ASSERT_FALSE(run.Aborting);
  const std::vector<int32_t> got = Plane16(run.Bitmap);
  ASSERT_EQ(got.size(), raw.size());
  bool sawZero = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] <= -160) {
      EXPECT_EQ(got[i], 0) << raw[i];
    }
    if (raw[i] >= 239) {
      EXPECT_EQ(got[i], 65535) << raw[i];
    }
    if (raw[i] == 0) {
      EXPECT_EQ(got[i], 26279);
      sawZero = true;
    }
  }
  EXPECT_TRUE(sawZero);
}

// Signed 16-bit samples in a JPEG 2000 frame take the sign, rescale and window of native ones:
// the frame decodes to what the same samples give uncompressed.
TEST(DICOMPixels, SignedJPEG2000FrameAsNative) {
  TDICOMRun native, j2k;
  native.LoadFile(DCM("window16.dcm"));
  j2k.LoadFile(DCM("window16_j2k.dcm"));
  ASSERT_FALSE(native.Aborting);
  ASSERT_FALSE(j2k.Aborting);
  ASSERT_EQ(j2k.Bitmap.PixelFormat(), ie16g);
  EXPECT_EQ(j2k.Params.BitsPerSample, 16);
  EXPECT_EQ(Plane16(j2k.Bitmap), Plane16(native.Bitmap));
}

// Window and rescale texts: a window centre of "0" is no window, a width or slope that cannot
// be read is -1 (no window; a slope of -1 turns the values over). Without a window the
// stretch alone maps the values to the full range.
TEST(DICOMPixels, WindowAndRescaleTexts) {
  const std::vector<int32_t> raw = Raw16("window16.raw", true);
  std::vector<int32_t> turned;
  for (int32_t v : raw) turned.push_back(-v - 1024);
  auto patched = [](const char* Name, std::vector<uint8_t> From, std::vector<uint8_t> To) {
    std::vector<uint8_t> d = ReadAll(DCM(Name));
    auto at = std::search(d.begin(), d.end(), From.begin(), From.end());
    EXPECT_NE(at, d.end());
    if (at != d.end()) std::copy(To.begin(), To.end(), at + int64_t(From.size() - To.size()));
    return d;
  };
  // (0028,1050) DS "40", (0028,1051) DS "400", (0028,1053) DS "2 ".
  const std::vector<uint8_t> centre = {0x28, 0, 0x50, 0x10, 'D', 'S', 2, 0, '4', '0'};
  const std::vector<uint8_t> width = {0x28, 0, 0x51, 0x10, 'D', 'S', 4, 0, '4', '0', '0', ' '};
  const std::vector<uint8_t> slope = {0x28, 0, 0x53, 0x10, 'D', 'S', 2, 0, '2', ' '};
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Data;
    std::vector<int32_t> Values;
  };
  const TCase cases[] = {
      {"centre 0", patched("window16.dcm", centre, {'0', ' '}), raw},
      {"width unreadable", patched("window16.dcm", width, {'w', 'i', 'd', 'e'}), raw},
      {"slope unreadable", patched("rescale16.dcm", slope, {'?', ' '}), turned},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDICOMRun run;
    run.LoadBytes(c.Data);
    ASSERT_FALSE(run.Aborting);
    EXPECT_EQ(Plane16(run.Bitmap), Stretched(c.Values, 65535));
  }
}

// A negative intercept lifts every sample by the same offset: the result orders the pixels as
// their stored values do, from 0 to 65535, whatever order they come in.
TEST(DICOMPixels, RescaleKeepsTheOrderOfValues) {
  const std::vector<int32_t> raw = Raw16("rescale16.raw", true);
  TDICOMRun run;
  run.LoadFile(DCM("rescale16.dcm"));
  ASSERT_FALSE(run.Aborting);
  const std::vector<int32_t> got = Plane16(run.Bitmap);
  ASSERT_EQ(got.size(), raw.size());
  std::vector<size_t> order(raw.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return raw[a] < raw[b]; });
  EXPECT_EQ(got[order.front()], 0);
  EXPECT_EQ(got[order.back()], 65535);
  for (size_t i = 1; i < order.size(); ++i) EXPECT_LE(got[order[i - 1]], got[order[i]]) << "at " << order[i];
}

// Frame 2 of three in every encoding (the RLE file has an empty offset table); an index past
// the end gives the last frame and is stored back.
TEST(DICOMPixels, FramesOfAMultiFrameFile) {
  const std::vector<uint8_t> raw = ReadAll(DCM("frames.raw"));
  ASSERT_EQ(raw.size(), 720u);
  for (const char* name : {"frames", "frames_rle", "frames_ljpeg"}) {
    for (int32_t index : {0, 2, 7}) {
      SCOPED_TRACE(::testing::Message() << name << " frame " << index);
      TDICOMRun run;
      run.Params.ImageIndex = index;
      run.LoadFile(DCM(std::string(name) + ".dcm"));
      ASSERT_FALSE(run.Aborting);
      EXPECT_EQ(run.Params.ImageCount, 3);
      EXPECT_EQ(run.Params.ImageIndex, std::min(index, 2));
      const size_t at = size_t(std::min(index, 2)) * 240;
      std::vector<uint8_t> want(raw.begin() + int64_t(at), raw.begin() + int64_t(at + 240));
      if (std::string(name) != "frames") want = Stretched(want, 255);
      EXPECT_EQ(Plane8(run.Bitmap), want);
    }
  }
}

// Native frames follow each other whatever the transfer syntax: none (a data set without its
// meta group) or one the reader does not know; frame 2 is frame 2.
TEST(DICOMPixels, FramesWithoutAKnownTransferSyntax) {
  const std::vector<uint8_t> raw = ReadAll(DCM("frames.raw"));
  std::vector<uint8_t> unknown = ReadAll(DCM("frames.dcm"));
  const std::string syntax = "1.2.840.10008.1.2.1";
  auto at = std::search(unknown.begin(), unknown.end(), syntax.begin(), syntax.end());
  ASSERT_NE(at, unknown.end());
  at[18] = '9';  // 1.2.840.10008.1.2.9
  for (const auto& [name, data] : {std::pair{"no syntax", ReadAll(DCM("frames_dataset.dcm"))}, std::pair{"unknown", unknown}}) {
    SCOPED_TRACE(name);
    TDICOMRun run;
    run.Params.ImageIndex = 2;
    run.LoadBytes(data);
    ASSERT_FALSE(run.Aborting);
    EXPECT_EQ(run.Params.ImageIndex, 2);
    EXPECT_EQ(Plane8(run.Bitmap), std::vector<uint8_t>(raw.begin() + 480, raw.end()));
  }
}

// RGB interleaved, planar and RLE keep their colours (no stretch of colour images).
TEST(DICOMPixels, ColourImages) {
  const std::vector<uint8_t> rgb = ReadAll(DCM("rgb.raw"));
  const std::vector<uint8_t> planar = ReadAll(DCM("planar.raw"));
  std::vector<uint8_t> interleaved(planar.size());
  for (size_t i = 0; i < 240; ++i)
    for (size_t c = 0; c < 3; ++c) interleaved[i * 3 + c] = planar[c * 240 + i];
  struct TCase {
    const char* Name;
    const std::vector<uint8_t>* Want;
  };
  for (const TCase& c : {TCase{"rgb", &rgb}, TCase{"rgb_rle", &rgb}, TCase{"planar", &interleaved}}) {
    SCOPED_TRACE(c.Name);
    TDICOMRun run;
    run.LoadFile(DCM(std::string(c.Name) + ".dcm"));
    ASSERT_FALSE(run.Aborting);
    ASSERT_EQ(run.Bitmap.PixelFormat(), ie24RGB);
    EXPECT_EQ(run.Params.SamplesPerPixel, 3);
    EXPECT_EQ(RGBOf(run.Bitmap), *c.Want);
  }
}

// Palette colour through the red, green and blue lookup tables, as dcm2pnm renders it: 8-bit
// indices native and RLE coded into 24-bit colour (entries divided by 257, where dcm2pnm drops
// their low byte: one level apart at most), 16-bit indices into 48-bit colour, exactly.
TEST(DICOMPixels, PaletteColour) {
  for (const char* name : {"palette8", "palette8_rle", "palette16"}) {
    SCOPED_TRACE(name);
    const bool wide = std::string(name) == "palette16";
    codec_samples::TSamples ref = codec_samples::ReadPNMSamples(DCM(wide ? "palette16.ppm" : "palette8.ppm"));
    ASSERT_TRUE(ref.Ok);
    TDICOMRun run;
    run.LoadFile(DCM(std::string(name) + ".dcm"));
    ASSERT_FALSE(run.Aborting);
    ASSERT_EQ(run.Bitmap.PixelFormat(), wide ? ieRGB48 : ie24RGB);
    int32_t worst = 0;
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 20; ++x) {
        int32_t got[3];
        if (wide) {
          const TRGB48 p = run.Bitmap.GetPixel48(x, y);
          got[0] = p.r, got[1] = p.g, got[2] = p.b;
        } else {
          const TRGB p = run.Bitmap.GetPixel24(x, y);
          got[0] = p.r, got[1] = p.g, got[2] = p.b;
        }
        for (int32_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got[c] - int32_t(ref.At(x, y, c))));
      }
    EXPECT_LE(worst, wide ? 0 : 1);
  }
}

// A baseline JPEG frame is the JPEG's own decode, stretched like any 8-bit gray frame.
TEST(DICOMPixels, BaselineJPEGFrame) {
  codec_samples::TSamples ref = codec_samples::ReadPNMSamples(DCM("jpeg_baseline.pgm"));
  ASSERT_TRUE(ref.Ok);
  std::vector<uint8_t> want(ref.V.begin(), ref.V.end());
  want = Stretched(want, 255);
  TDICOMRun run;
  run.LoadFile(DCM("jpeg_baseline.dcm"));
  ASSERT_FALSE(run.Aborting);
  ASSERT_EQ(run.Bitmap.PixelFormat(), ie8g);
  EXPECT_EQ(Plane8(run.Bitmap), want);
}

// Samples written by other software (copies from ../shared/fixtures/dicom): the MR image
// reads the same from every encoding; compressed data without a decoder, a cut-off file and
// one whose elements do not start at its first byte (dcmdump reads none of it) fail cleanly.
TEST(DICOMPixels, SharedSamples) {
  std::vector<int32_t> mr;
  for (const char* name : {"MR_small.dcm", "MR_small_bigendian.dcm", "MR_small_implicit.dcm", "MR_small_RLE.dcm"}) {
    SCOPED_TRACE(name);
    TDICOMRun run;
    run.LoadFile(DCM(std::string("shared/") + name));
    ASSERT_FALSE(run.Aborting);
    ASSERT_EQ(run.Bitmap.PixelFormat(), ie16g);
    if (mr.empty()) mr = Plane16(run.Bitmap);
    EXPECT_EQ(Plane16(run.Bitmap), mr);
  }
  struct TCase {
    const char* Name;
    bool Loads;
  };
  for (const TCase& c : {TCase{"CT_small.dcm", true}, TCase{"ExplVR_BigEnd.dcm", true}, TCase{"no_meta.dcm", false},
                         TCase{"SC_rgb_rle.dcm", true}, TCase{"SC_rgb_small_odd.dcm", true},
                         TCase{"JPEG-lossy.dcm", false}}) {
    SCOPED_TRACE(c.Name);
    TDICOMRun run;
    run.LoadFile(DCM(std::string("shared/") + c.Name));
    EXPECT_EQ(run.Aborting.load(), !c.Loads);
    EXPECT_EQ(run.Bitmap.IsEmpty(), !c.Loads);
  }
  // The MR image cut inside its pixel data keeps the rows it has, and says it is damaged. The
  // missing samples are 0, which moves the stretch: the rows kept order their pixels as the
  // whole image does, and the last pixels are black.
  TDICOMRun cut;
  cut.LoadFile(DCM("shared/MR_truncated.dcm"));
  EXPECT_TRUE(cut.Aborting);
  ASSERT_EQ(cut.Bitmap.PixelFormat(), ie16g);
  const std::vector<int32_t> rows = Plane16(cut.Bitmap);
  ASSERT_EQ(rows.size(), mr.size());
  std::vector<std::pair<int32_t, int32_t>> kept;
  for (size_t i = 0; i < 64 * 62; ++i) kept.push_back({mr[i], rows[i]});
  std::sort(kept.begin(), kept.end());
  for (size_t i = 1; i < kept.size(); ++i) ASSERT_LE(kept[i - 1].second, kept[i].second) << i;
  EXPECT_EQ(rows.back(), 0);
}

TEST(DICOMPixels, UndecodableDataFailsCleanly) {
  // Extended JPEG has no decoder here: its fragments are not samples.
  TDICOMRun ext;
  ext.LoadFile(DCM("frames_extended.dcm"));
  EXPECT_TRUE(ext.Aborting);
  EXPECT_TRUE(ext.Bitmap.IsEmpty());

  auto patched = [](const std::string& Name, const std::string& From, const std::string& To) {
    std::vector<uint8_t> d = ReadAll(DCM(Name));
    auto at = std::search(d.begin(), d.end(), From.begin(), From.end());
    EXPECT_NE(at, d.end());
    if (at != d.end()) std::copy(To.begin(), To.end(), at);
    return d;
  };
  // A refused syntax, and lossless JPEG whose frame is not the size the attributes give.
  const std::string ljpeg = "1.2.840.10008.1.2.4.70";
  const std::vector<uint8_t> refused = patched("gray8_ljpeg.dcm", ljpeg, "1.2.840.10008.1.2.4.100");
  std::vector<uint8_t> resized = ReadAll(DCM("gray8_ljpeg.dcm"));
  const uint8_t rows[] = {0x28, 0x00, 0x10, 0x00, 'U', 'S', 2, 0, 12, 0};
  auto at = std::search(resized.begin(), resized.end(), rows, rows + sizeof rows);
  ASSERT_NE(at, resized.end());
  at[8] = 11;
  for (const auto& data : {refused, resized}) {
    TDICOMRun run;
    EXPECT_TRUE(run.Bitmap.Allocate(2, 2, ie24RGB));
    run.LoadBytes(data);
    EXPECT_TRUE(run.Aborting);
    EXPECT_EQ(run.Bitmap.Width(), 2);
  }
}

// RLE segments that start outside their fragment or hold too little data for their plane
// fail; a flat 16-bit image keeps its one value (the stretch has no range to work with).
TEST(DICOMPixels, BoundsOfHostileValues) {
  std::vector<uint8_t> rle = ReadAll(DCM("gray8_rle.dcm"));
  const uint8_t header[] = {1, 0, 0, 0, 64, 0, 0, 0};
  auto at = std::search(rle.begin(), rle.end(), header, header + sizeof header);
  ASSERT_NE(at, rle.end());
  at[6] = 0xFF;
  TDICOMRun bad;
  bad.LoadBytes(rle);
  EXPECT_TRUE(bad.Aborting);
  // Found by fuzzing: RGB RLE planes of millions of pixels from a few kilobytes of segments.
  TDICOMRun tiny;
  tiny.LoadFile(DCM("fuzz_rle_tiny_data.dcm"));
  EXPECT_TRUE(tiny.Aborting);

  std::vector<uint8_t> flat = ReadAll(DCM("gray16.dcm"));
  for (size_t i = flat.size() - 480; i < flat.size(); i += 2) flat[i] = 0x23, flat[i + 1] = 0x01;
  TDICOMRun run;
  run.LoadBytes(flat);
  ASSERT_FALSE(run.Aborting);
  EXPECT_EQ(Plane16(run.Bitmap), std::vector<int32_t>(240, 0x123));
}

// Huffman tables of a lossless JPEG frame (make_hostile.py: a 4 x 3 image whose scan is all
// zero bits): a table is refused before any of it is stored when its codes overflow the code
// space or name a category above 16; a full table of 17 codes decodes (every sample the
// category of the code "0", here 0: the flat middle value). A scan naming a table that was
// never defined takes the first one (found by fuzzing: table 4 of a mutated dcmtk frame).
TEST(DICOMPixels, LosslessHuffmanTables) {
  std::vector<uint8_t> values(17);
  for (size_t i = 0; i < values.size(); ++i) values[i] = uint8_t(i);
  std::vector<uint8_t> beyond = values;
  beyond[16] = 17;
  auto counts = [](std::initializer_list<std::pair<int, int>> LengthCount) {
    std::vector<uint8_t> c(16, 0);
    for (auto [len, n] : LengthCount) c[size_t(len - 1)] = uint8_t(n);
    return c;
  };
  std::vector<uint8_t> full(16, 1);
  full[15] = 2;
  struct TCase {
    const char* Name;
    uint8_t Id;
    std::vector<uint8_t> Counts, Values;
    bool Decodes;
  };
  const std::vector<TCase> cases = {
      {"17 codes of one bit, table 3", 3, counts({{1, 17}}), values, false},
      {"17 codes of one bit, table 0", 0, counts({{1, 17}}), values, false},
      {"3 codes of one bit", 3, counts({{1, 3}, {5, 14}}), values, false},
      {"17 codes of four bits", 3, counts({{4, 17}}), values, false},
      {"a category of 17", 3, full, beyond, false},
      {"17 codes filling the code space", 3, full, values, true},
      {"the same as table 0, the scan naming table 3", 0, full, values, true},
  };
  const std::vector<uint8_t> file = ReadAll(DCM("ljpeg_huffman_overflow.dcm"));
  const uint8_t dht[] = {0xFF, 0xC4, 0x00, 0x24};
  const auto at = std::search(file.begin(), file.end(), dht, dht + sizeof dht) - file.begin();
  ASSERT_LT(size_t(at), file.size());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> d = file;
    d[size_t(at) + 4] = c.Id;
    std::copy(c.Counts.begin(), c.Counts.end(), d.begin() + at + 5);
    std::copy(c.Values.begin(), c.Values.end(), d.begin() + at + 21);
    TDICOMRun run;
    EXPECT_TRUE(run.Bitmap.Allocate(2, 2, ie24RGB));
    run.LoadBytes(d);
    EXPECT_EQ(run.Aborting.load(), !c.Decodes);
    if (c.Decodes) {
      ASSERT_EQ(run.Bitmap.PixelFormat(), ie8g);
      EXPECT_EQ(Plane8(run.Bitmap), std::vector<uint8_t>(12, 128));
    } else {
      EXPECT_EQ(run.Bitmap.Width(), 2);  // untouched
    }
  }
  // The fuzzed frame (16-bit precision, predictor 7) decodes to a frame of its size.
  TDICOMRun selector;
  selector.LoadFile(DCM("fuzz_ljpeg_table_selector.dcm"));
  EXPECT_FALSE(selector.Aborting);
  EXPECT_EQ(selector.Bitmap.PixelFormat(), ie16g);
  EXPECT_EQ(selector.Bitmap.Width(), 20);
  EXPECT_EQ(selector.Bitmap.Height(), 12);
}

// A sequence of undefined length: the walk goes on inside its items (their elements join the
// list) and reaches the pixel data after the delimiters.
TEST(DICOMStructure, UndefinedLengthSequences) {
  TDICOMRun run;
  run.LoadFile(DCM("gray8_sequence.dcm"));
  ASSERT_FALSE(run.Aborting);
  EXPECT_EQ(Plane8(run.Bitmap), ReadAll(DCM("gray8.raw")));
  const TIEDICOMTags& tags = *run.Params.DICOMTags;
  bool sequence = false, inner = false, delimiter = false;
  for (int32_t i = 0; i < tags.Count(); ++i) {
    const TIEDICOMTags::TTag& t = tags.Items(i);
    sequence |= t.Group == 0x0008 && t.Element == 0x1140 && std::string(t.VR.data(), 2) == "SQ";
    inner |= t.Group == 0x0008 && t.Element == 0x1155 && TagText(t) == "1.2.3.4.5";
    delimiter |= t.Group == 0xFFFE && t.Element == 0xE0DD;
  }
  EXPECT_TRUE(sequence);
  EXPECT_TRUE(inner);
  EXPECT_TRUE(delimiter);
}

// A JPEG stored whole in the pixel data element (not as fragments) is found by its JFIF start
// and decoded after the walk, as the same JPEG in fragments is.
TEST(DICOMStructure, JPEGInAPlainPixelDataElement) {
  const std::vector<uint8_t> file = ReadAll(DCM("jpeg_baseline.dcm"));
  const uint8_t pixelTag[] = {0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0};
  const auto tagAt = std::search(file.begin(), file.end(), pixelTag, pixelTag + sizeof pixelTag) - file.begin();
  const uint8_t soi[] = {0xFF, 0xD8, 0xFF};
  const auto jpegAt = std::search(file.begin() + tagAt, file.end(), soi, soi + sizeof soi) - file.begin();
  ASSERT_LT(size_t(jpegAt), file.size());
  const uint32_t length = platform::GetLE32(&file[size_t(jpegAt) - 4]);
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  jpeg.insert(jpeg.end(), file.begin() + jpegAt + 2, file.begin() + jpegAt + length);
  std::vector<uint8_t> bare(file.begin(), file.begin() + tagAt + 8);
  const uint32_t n = uint32_t(jpeg.size());
  bare.insert(bare.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
  bare.insert(bare.end(), jpeg.begin(), jpeg.end());
  codec_samples::TSamples ref = codec_samples::ReadPNMSamples(DCM("jpeg_baseline.pgm"));
  ASSERT_TRUE(ref.Ok);
  TDICOMRun run;
  run.LoadBytes(bare);
  ASSERT_FALSE(run.Aborting);
  ASSERT_EQ(run.Bitmap.PixelFormat(), ie8g);
  EXPECT_EQ(Plane8(run.Bitmap), Stretched(std::vector<uint8_t>(ref.V.begin(), ref.V.end()), 255));
}

// Without a transfer syntax (a data set without its meta group) the first element tells
// explicit from implicit VR for the whole data set: an implicit element whose length reads as
// two capital letters (16706 bytes, "BA") is not taken for an explicit one, and explicit data
// sets read as before.
TEST(DICOMStructure, DataSetsWithoutMetaGroupKeepTheirVRForm) {
  const std::vector<uint8_t> raw = ReadAll(DCM("gray8.raw"));
  for (const char* name : {"gray8_implicit_letters", "gray8_dataset"}) {
    SCOPED_TRACE(name);
    TDICOMRun run;
    run.LoadFile(DCM(std::string(name) + ".dcm"));
    ASSERT_FALSE(run.Aborting);
    EXPECT_EQ(Plane8(run.Bitmap), raw);
  }
}

TEST(DICOMStructure, ProbeAndPreview) {
  const std::vector<uint8_t> good = ReadAll(DCM("gray16.dcm"));
  platform::TPointerStream s(good.data(), int64_t(good.size()));
  s.SetPosition(0);
  EXPECT_TRUE(IsDICOM(s));
  EXPECT_EQ(s.Position(), 0);
  const std::vector<uint8_t> noMeta = ReadAll(DCM("shared/no_meta.dcm"));
  platform::TPointerStream n(noMeta.data(), int64_t(noMeta.size()));
  EXPECT_FALSE(IsDICOM(n));
  TDICOMRun run;
  run.LoadBytes(good, true);
  EXPECT_FALSE(run.Aborting);
  EXPECT_TRUE(run.Bitmap.IsEmpty());
  EXPECT_EQ(run.Params.Width, 20);
  EXPECT_EQ(run.Params.BitsPerSample, 12);
  EXPECT_EQ(run.Params.SamplesPerPixel, 1);
  EXPECT_GT(run.Params.DICOMTags->Count(), 10);
}
