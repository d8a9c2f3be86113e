// JPEG writer: settings seen by an outside reader, markers kept through load and save,
// colour spaces, bad input; and the colour conversion hook's formula path.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/color_hook.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/ie_params_metadata.h"
#include "platform/rtl/stream.h"

using namespace imaging;
using testing_support::RunCommand;
using testing_support::ToolInstalled;

namespace {

std::string JpegFixture(const std::string& name) {
  return std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/imaging/jpeg/" + name;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool Load(const std::vector<uint8_t>& bytes, TIEBitmap& b, TIOParamsVals& p, bool native = false) {
  platform::TMemoryStream s;
  s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
  std::atomic<bool> abort{false};
  TIEProgressRec rec;
  rec.Aborting = &abort;
  p.NativePixelFormat = native;
  ReadJPEGStream(s, b, p, false, rec);
  return !abort.load();
}

bool Save(TIEBitmap& b, TIOParamsVals& p, std::vector<uint8_t>& out) {
  platform::TMemoryStream s;
  std::atomic<bool> abort{false};
  TIEProgressRec rec;
  rec.Aborting = &abort;
  WriteJPEGStream(s, b, p, rec);
  out.resize(static_cast<size_t>(s.Size()));
  s.SetPosition(0);
  if (!out.empty()) s.Read(out.data(), static_cast<int64_t>(out.size()));
  return !abort.load();
}

bool HasMarker(const TIEMarkerList& m, uint8_t type, const char* prefix) {
  for (int32_t i = 0; i < m.Count(); ++i) {
    const auto& d = m.MarkerData(i);
    const size_t n = std::strlen(prefix);
    if (m.MarkerType(i) == type && d.size() >= n && std::memcmp(d.data(), prefix, n) == 0) return true;
  }
  return false;
}

}  // namespace

TEST(CodecJpegWrite, OutsideReaderSeesQualitySamplingAndResolution) {
  if (!ToolInstalled("identify")) GTEST_SKIP() << "identify not installed";
  TIEBitmap b;
  TIOParamsVals p(nullptr);
  ASSERT_TRUE(Load(ReadFile(JpegFixture("video-001.jpeg")), b, p));
  p.SetDpiX(150);
  p.SetDpiY(150);
  p.JPEGQuality = 80;
  p.JPEGColorSpace = 2;
  p.JPEGChromaSubsampling = 1;
  std::vector<uint8_t> out;
  ASSERT_TRUE(Save(b, p, out));
  testing_support::TempDir dir;
  const std::string path = dir.File("out.jpg");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                              static_cast<std::streamsize>(out.size()));
  const std::string info = RunCommand("identify -verbose '" + path + "' 2>&1");
  EXPECT_NE(info.find("Quality: 80"), std::string::npos) << info;
  EXPECT_NE(info.find("2x2,1x1,1x1"), std::string::npos) << info;
  EXPECT_NE(info.find("Resolution: 150x150"), std::string::npos) << info;
  EXPECT_NE(info.find("PixelsPerInch"), std::string::npos) << info;
}

TEST(CodecJpegWrite, LoadThenSaveKeepsExifAndComment) {
  TIEBitmap b;
  TIOParamsVals p(nullptr);
  ASSERT_TRUE(Load(ReadFile(JpegFixture("meta.jpeg")), b, p));
  ASSERT_TRUE(HasMarker(*p.JPEGMarkerList, 0xE1, "Exif"));
  ASSERT_TRUE(HasMarker(*p.JPEGMarkerList, 0xFE, "ravelt comment"));
  // The JFIF header is libjpeg's to write, not a kept marker.
  EXPECT_FALSE(HasMarker(*p.JPEGMarkerList, 0xE0, "JFIF"));
  std::vector<uint8_t> exif = p.JPEGMarkerList->MarkerData(p.JPEGMarkerList->IndexOf(0xE1));
  std::vector<uint8_t> out;
  ASSERT_TRUE(Save(b, p, out));

  TIEBitmap b2;
  TIOParamsVals p2(nullptr);
  ASSERT_TRUE(Load(out, b2, p2));
  EXPECT_TRUE(HasMarker(*p2.JPEGMarkerList, 0xFE, "ravelt comment"));
  ASSERT_GE(p2.JPEGMarkerList->IndexOf(0xE1), 0);
  EXPECT_EQ(p2.JPEGMarkerList->MarkerData(p2.JPEGMarkerList->IndexOf(0xE1)), exif);
  EXPECT_FALSE(HasMarker(*p2.JPEGMarkerList, 0xE0, "JFIF"));

  if (!ToolInstalled("exiftool")) return;
  testing_support::TempDir dir;
  const std::string path = dir.File("out.jpg");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                              static_cast<std::streamsize>(out.size()));
  const std::string info = RunCommand("exiftool '" + path + "'");
  for (const char* want : {"TestMake", "TestModel", "1/125", "5.6", "48 deg 30"})
    EXPECT_NE(info.find(want), std::string::npos) << want << "\n" << info;
}

TEST(CodecJpegWrite, ColourSpacesRoundTrip) {
  TIEBitmap b;
  ASSERT_TRUE(b.Allocate(32, 16, ie24RGB));
  for (int32_t y = 0; y < 16; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int32_t x = 0; x < 32; ++x) {
      row[3 * x] = 40;      // blue
      row[3 * x + 1] = 90;  // green
      row[3 * x + 2] = 200; // red
    }
  }
  struct Case {
    uint8_t Space;
    int32_t Tolerance;
  };
  for (Case c : {Case{0, 2}, Case{2, 3}, Case{1, 255}, Case{3, 3}, Case{4, 3}}) {
    SCOPED_TRACE(int(c.Space));
    TIOParamsVals p(nullptr);
    p.JPEGColorSpace = c.Space;
    p.JPEGQuality = 95;
    std::vector<uint8_t> out;
    ASSERT_TRUE(Save(b, p, out));
    TIEBitmap r;
    TIOParamsVals rp(nullptr);
    ASSERT_TRUE(Load(out, r, rp));
    EXPECT_EQ(rp.JPEGColorSpace, c.Space);
    auto* row = static_cast<uint8_t*>(r.ScanLine(8));
    if (c.Space == 1) {
      EXPECT_EQ(row[3 * 5], row[3 * 5 + 2]);
      continue;
    }
    EXPECT_NEAR(row[3 * 5], 40, c.Tolerance);
    EXPECT_NEAR(row[3 * 5 + 1], 90, c.Tolerance);
    EXPECT_NEAR(row[3 * 5 + 2], 200, c.Tolerance);
  }
}

TEST(CodecJpegWrite, EmptyBitmapAbortsAndWritesNothing) {
  TIEBitmap b;
  TIOParamsVals p(nullptr);
  std::vector<uint8_t> out;
  EXPECT_FALSE(Save(b, p, out));
  EXPECT_TRUE(out.empty());
}

TEST(CodecJpegWrite, MarkerPayloadLimit) {
  TIEMarkerList m;
  std::vector<uint8_t> big(65534, 1);
  EXPECT_EQ(m.AddMarker(0xE3, big.data(), 65534), -1);
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.AddMarker(0xE3, big.data(), 65533), 0);
  EXPECT_EQ(m.MarkerData(0).size(), 65533u);
}

// Which frame a file has: 0xC0 baseline, 0xC2 progressive (0 when none is found).
uint8_t FrameMarker(const std::vector<uint8_t>& jpeg) {
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xC0 && jpeg[i + 1] <= 0xC2) return jpeg[i + 1];
  return 0;
}

// A baseline file written as several sequential scans is saved again as a baseline file, a
// progressive one as progressive.
TEST(CodecJpegWrite, ResavingKeepsTheFrameKind) {
  for (const char* name : {"sequential-3scans.jpeg", "im-progressive.jpeg"}) {
    const std::vector<uint8_t> in = ReadFile(JpegFixture(name));
    TIEBitmap b;
    TIOParamsVals p(nullptr);
    ASSERT_TRUE(Load(in, b, p)) << name;
    std::vector<uint8_t> out;
    ASSERT_TRUE(Save(b, p, out)) << name;
    EXPECT_EQ(FrameMarker(out), FrameMarker(in)) << name;
  }
}

// The JFIF densities are 16-bit: a larger resolution is written as the largest they hold,
// not wrapped (70000 once came back as 4464).
TEST(CodecJpegWrite, ResolutionAboveTheDensityRangeIsClamped) {
  TIEBitmap b(8, 8, ie24RGB);
  b.Fill(0x808080);
  TIOParamsVals p(nullptr);
  p.SetDpiX(70000);
  p.SetDpiY(600);
  std::vector<uint8_t> out;
  ASSERT_TRUE(Save(b, p, out));
  TIEBitmap back;
  TIOParamsVals q(nullptr);
  ASSERT_TRUE(Load(out, back, q));
  EXPECT_EQ(q.DpiX, 65535);
  EXPECT_EQ(q.DpiY, 600);
}

// An XMP packet too large for a JPEG marker leaves the packet the file had (the save once
// removed it and then could not write the new one), and LastWarning says so.
TEST(CodecJpegWrite, OversizeXMPPacketKeepsTheOneReadWithTheImage) {
  testing_support::TempDir dir;
  const std::string first = dir.File("first.jpg"), second = dir.File("second.jpg");
  {
    TVoradIrIO io(nullptr);
    EXPECT_TRUE(io.IEBitmap()->Allocate(8, 8, ie24RGB));
    io.IEBitmap()->Fill(0x808080);
    io.Params().XMPPacket = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">small</x:xmpmeta>";
    io.SaveToFile(first);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.LastWarning, "");
  }
  TVoradIrIO io(nullptr);
  io.LoadFromFile(first);
  ASSERT_FALSE(io.Aborting);
  const std::string kept = io.Params().XMPPacket;
  ASSERT_NE(kept.find("small"), std::string::npos);
  io.Params().XMPPacket = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + std::string(70000, 'x') + "</x:xmpmeta>";
  io.SaveToFile(second);
  EXPECT_FALSE(io.Aborting);  // the picture was written
  EXPECT_NE(io.LastWarning.find("XMP block of "), std::string::npos) << io.LastWarning;
  TVoradIrIO back(nullptr);
  back.LoadFromFile(second);
  ASSERT_FALSE(back.Aborting);
  EXPECT_EQ(back.Params().XMPPacket, kept);
}

TEST(ColorHook, FormulaPath) {
  const uint8_t white[4] = {255, 255, 255, 255}, black[4] = {0, 0, 0, 0};
  uint8_t out[6] = {};
  IEConvertColorRow(white, iecCMYK, out, nullptr, 1, iecBGR);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 255);
  EXPECT_EQ(out[2], 255);
  IEConvertColorRow(black, iecCMYK, out, nullptr, 1, iecBGR);
  EXPECT_EQ(out[0] | out[1] | out[2], 0);

  const uint16_t rgb48[3] = {0x1234, 0x5678, 0x9ABC};
  IEConvertColorRow(rgb48, iecRGB48, out, nullptr, 1, iecBGR);
  EXPECT_EQ(out[0], 0x9A);
  EXPECT_EQ(out[1], 0x56);
  EXPECT_EQ(out[2], 0x12);

  const TCMYK k = IERGBToCMYK(TRGB{0, 0, 0});
  EXPECT_EQ(k, (TCMYK{0, 0, 0, 1}));
  EXPECT_FALSE(IELoadCMYKProfile());

  // A pair with no rule leaves the destination alone.
  uint8_t grey[2] = {7, 9}, dest[6] = {1, 2, 3, 4, 5, 6};
  IEConvertColorRow(grey, iecGray, dest, nullptr, 2, iecBGR);
  EXPECT_EQ(dest[0], 1);
  EXPECT_EQ(dest[5], 6);

  // With colour management on, an RGB profile cannot take CMYK pixels: the rules apply.
  TIOParamsVals p(nullptr);
  const std::vector<uint8_t> profile = ReadFile(JpegFixture("icc.icc"));
  p.GetInputICCProfile()->LoadFromBuffer(profile.data(), int64_t(profile.size()));
  IEEnableCMS = true;
  const uint8_t cmyk[4] = {255, 128, 0, 200};
  uint8_t viaCMS[3] = {}, plain[3] = {};
  IEConvertColorRow(cmyk, iecCMYK, viaCMS, &p, 1, iecBGR);
  IEEnableCMS = false;
  IEConvertColorRow(cmyk, iecCMYK, plain, nullptr, 1, iecBGR);
  EXPECT_EQ(std::vector<uint8_t>(viaCMS, viaCMS + 3), std::vector<uint8_t>(plain, plain + 3));
  EXPECT_EQ(plain[2], 255 * 200 / 255);  // R = C x K / 255
  EXPECT_EQ(plain[0], 0);
}

// Through the I/O component: a file found by its content loads, and a save by extension
// writes a JPEG that loads again with the comment kept.
TEST(CodecJpegWrite, ThroughTheIOComponent) {
  TVoradIrIO io(nullptr);
  testing_support::TempDir dir;
  const std::string in = dir.File("in.bin");
  const std::vector<uint8_t> bytes = ReadFile(JpegFixture("meta.jpeg"));
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<std::streamsize>(bytes.size()));
  io.LoadFromFileAuto(in);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params().FileType, ioJPEG);
  EXPECT_EQ(io.IEBitmap()->Width(), 150);
  const std::string out = dir.File("out.jpg");
  io.SaveToFile(out);
  ASSERT_FALSE(io.Aborting);

  TVoradIrIO again(nullptr);
  again.LoadFromFile(out);
  ASSERT_FALSE(again.Aborting);
  EXPECT_EQ(again.IEBitmap()->Height(), 103);
  EXPECT_TRUE(HasMarker(*again.Params().JPEGMarkerList, 0xFE, "ravelt comment"));
  EXPECT_EQ(again.Params().EXIFMake, "TestMake");
}

// The writer fills a plain memory stream's own block: what it leaves there is what a stream
// that takes the bytes through Write gets, wherever the stream stood and whatever it held
// (a picture of noise, so that the file outgrows the first room the stream makes).
TEST(CodecJpegWrite, MemoryStreamsGetTheBytesWriteWouldGive) {
  TIEBitmap b;
  ASSERT_TRUE(b.Allocate(512, 384, ie24RGB));
  uint32_t seed = 1;
  for (int32_t y = 0; y < b.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int32_t x = 0; x < 3 * b.Width(); ++x) row[x] = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
  }
  auto save = [&](platform::TStream& s) {
    TIOParamsVals p(nullptr);
    p.JPEGQuality = 95;
    std::atomic<bool> abort{false};
    TIEProgressRec rec;
    rec.Aborting = &abort;
    WriteJPEGStream(s, b, p, rec);
    return !abort.load();
  };
  struct TWrites : platform::TMemoryStream {
    int32_t Calls = 0;
    int64_t Write(const void* Buffer, int64_t Count) override {
      ++Calls;
      return TMemoryStream::Write(Buffer, Count);
    }
  } through;
  ASSERT_TRUE(save(through));
  EXPECT_GT(through.Calls, 1);
  const std::string file(reinterpret_cast<const char*>(through.Memory()), size_t(through.Size()));
  ASSERT_GT(file.size(), 65536u);

  const std::string longer = file + std::string(1000, 'x');
  struct TCase {
    const char* Name;
    std::string Held;  // the stream's content before the save
    int64_t Position;  // where the save starts
    int64_t Capacity;  // set before the save (0: as the content left it)
    std::string Expected;
  };
  const TCase cases[] = {
      {"fresh", "", 0, 0, file},
      {"reused at 0 over a longer file", longer, 0, 0, longer},
      {"reused at 0 over a shorter file", "short", 0, 0, file},
      {"after a head", "head!", 5, 0, "head!" + file},
      {"past the end", "abc", 8, 0, std::string("abc\0\0\0\0\0", 8) + file},
      {"emptied, its block kept", "", 0, 4 << 20, file},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    platform::TMemoryStream s;
    s.WriteBuffer(c.Held.data(), int64_t(c.Held.size()));
    if (c.Capacity) s.SetCapacity(c.Capacity);
    s.SetPosition(c.Position);
    ASSERT_TRUE(save(s));
    EXPECT_EQ(s.Position(), c.Position + int64_t(file.size()));
    ASSERT_EQ(s.Size(), int64_t(c.Expected.size()));
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size())) == c.Expected);
  }
}

// A large uniform picture compresses to a few bits a block; the reader's guard against forged
// sizes must still let such files load: ours in colour and grey, and ImageMagick's white page,
// whose optimised tables reach about 770:1 against 24-bit rows.
TEST(CodecJpegWrite, LargeUniformPicturesLoad) {
  std::vector<std::vector<uint8_t>> files;
  for (TIEPixelFormat pf : {ie24RGB, ie8g}) {
    TIEBitmap b;
    ASSERT_TRUE(b.Allocate(6000, 6000, pf));
    b.Fill(255);
    TIOParamsVals p(nullptr);
    files.emplace_back();
    ASSERT_TRUE(Save(b, p, files.back()));
  }
  if (testing_support::ToolInstalled("convert")) {
    testing_support::TempDir dir;
    const std::string white = dir.File("white.jpg");
    ASSERT_EQ(std::system(("convert -size 8000x8000 xc:white '" + white + "'").c_str()), 0);
    files.push_back(ReadFile(white));
  }
  for (size_t i = 0; i < files.size(); ++i) {
    TIEBitmap back;
    TIOParamsVals p(nullptr);
    ASSERT_TRUE(Load(files[i], back, p)) << i;
    EXPECT_GT(back.Width(), 0) << i;
  }
}

// The writer fills a plain memory stream's own block, but never across a progress event: the
// handler finds the bytes written so far in the stream and may use it. A handler that empties
// the stream or writes to it stops the save (nothing more is written); one that only reads it or
// moves its block gets the same file as a save without a handler.
TEST(CodecJpegWrite, ProgressHandlerMayUseTheMemoryStreamBeingFilled) {
  TIEBitmap b;
  ASSERT_TRUE(b.Allocate(1200, 900, ie24RGB));
  uint32_t seed = 5;
  for (int32_t y = 0; y < b.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int32_t x = 0; x < 3 * b.Width(); ++x) row[x] = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
  }
  std::vector<uint8_t> plain;
  {
    TIOParamsVals p(nullptr);
    ASSERT_TRUE(Save(b, p, plain));
  }
  enum TAction { Clear, Append, Read, MoveBlock };
  struct TCase {
    const char* Name;
    TAction Action;
    bool Completes;
  };
  const TCase cases[] = {
      {"emptied", Clear, false},
      {"written to", Append, false},
      {"read", Read, true},
      {"block moved", MoveBlock, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    platform::TMemoryStream s;
    TIOParamsVals p(nullptr);
    std::atomic<bool> abort{false};
    TIEProgressRec rec;
    rec.Aborting = &abort;
    int64_t sizeAtEvent = -1;
    std::string head;
    rec.fOnProgress = TIEProgressEvent([&](platform::TObject*, int32_t percent) {
      if (percent < 10 || sizeAtEvent >= 0) return;
      sizeAtEvent = s.Size();
      head.assign(reinterpret_cast<const char*>(s.Memory()), size_t(std::min<int64_t>(s.Size(), 3)));
      switch (c.Action) {
        case Clear: s.Clear(); break;
        case Append: s.WriteBuffer("x", 1); break;
        case Read: break;
        case MoveBlock: s.SetCapacity(s.Capacity() + (64 << 20)); break;
      }
    });
    WriteJPEGStream(s, b, p, rec);
    EXPECT_EQ(head, "\xFF\xD8\xFF");  // the bytes so far were in the stream at the event
    ASSERT_GT(sizeAtEvent, 0);
    EXPECT_EQ(abort.load(), !c.Completes);
    if (c.Completes) {
      ASSERT_EQ(s.Size(), int64_t(plain.size()));
      EXPECT_EQ(std::memcmp(s.Memory(), plain.data(), plain.size()), 0);
    } else {
      EXPECT_EQ(s.Size(), c.Action == Clear ? 0 : sizeAtEvent + 1);
    }
  }
}
