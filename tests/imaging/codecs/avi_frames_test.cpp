// AVI frames: small files built here chunk by chunk, so that each shows one property of
// the RIFF structure (stream order, chunk ids, rates, codecs, a cut-off end).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/test_paths.h"
#include "imaging/codecs/avi_frames.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

using namespace imaging;
using testing_support::TempDir;
using namespace std::string_literals;

namespace {

// Shifts out the low byte first, because RIFF numbers are little-endian: 0x0000FF00 becomes the
// bytes 00 FF 00 00.
std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char(v >> (8 * i));
  return s;
}
std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
// The size field holds the length without padding, while an odd body gets one extra zero byte so
// that the next chunk starts at an even offset. A 7-byte body is stored as size 7 and takes 16
// bytes with its header.
std::string Chunk(const std::string& Id, const std::string& Body) {
  std::string c = Id + U32(uint32_t(Body.size())) + Body;
  if (Body.size() & 1) c += '\0';
  return c;
}
// The four-character list type is part of the body, so the size counts it.
std::string List(const std::string& Type, const std::string& Body) { return Chunk("LIST", Type + Body); }

// The defaults match what Frame24 draws. A test that changes Width, Height or Bits must supply
// Frames of the matching row size itself.
struct TAviLayout {
  uint32_t Rate = 15;
  uint32_t Scale = 1;
  int32_t Width = 5;
  int32_t Height = 3;
  uint16_t Bits = 24;
  // Four zero bytes mean uncompressed pixels.
  std::string Compression = std::string(4, '\0');
  bool AudioFirst = false;
  std::vector<std::string> Frames;  // rows bottom-up, padded to 4 bytes
  // Entries of 4 bytes in the order blue, green, red, reserved; they are written straight after
  // the bitmap header.
  std::string Palette;
};

std::string StreamList(const std::string& Type, uint32_t Scale, uint32_t Rate, uint32_t Length,
                       const std::string& Format) {
  // The fields add up to the 56 bytes of a stream header, so their order and widths must stay.
  // Scale comes before Rate, and frames per second are Rate / Scale.
  std::string strh = Type + std::string(4, '\0') + U32(0) + U32(0) + U32(0) + U32(Scale) + U32(Rate) + U32(0) +
                     U32(Length) + U32(0) + U32(0) + U32(0) + std::string(8, '\0');
  return List("strl", Chunk("strh", strh) + Chunk("strf", Format));
}

std::string BuildAvi(const TAviLayout& a) {
  // The header size stays 40 even with a palette, whose entries are counted in the colours-used
  // field: 12 palette bytes give 3.
  std::string bih = U32(40) + U32(uint32_t(a.Width)) + U32(uint32_t(a.Height)) + U16(1) + U16(a.Bits) +
                    a.Compression + U32(0) + U32(2835) + U32(2835) +
                    U32(a.Palette.empty() ? 0 : uint32_t(a.Palette.size() / 4)) + U32(0) + a.Palette;
  // The main header is all zeros, so the frame counts and delays the tests expect cannot come from
  // it.
  std::string avih(56, '\0');
  std::string streams;
  std::string movi;
  // A chunk id starts with the number of its stream, so the video becomes stream 01 once an audio
  // stream precedes it.
  const char* video = a.AudioFirst ? "01db" : "00db";
  if (a.AudioFirst) streams += StreamList("auds", 1, 22050, 100, std::string(18, '\0'));
  streams += StreamList("vids", a.Scale, a.Rate, uint32_t(a.Frames.size()), bih);
  for (const std::string& f : a.Frames) {
    // Seven bytes force a pad byte before each video chunk, so a walk that ignores padding would
    // lose its place.
    if (a.AudioFirst) movi += Chunk("00wb", std::string(7, 'a'));
    movi += Chunk(video, f);
  }
  // No index chunk follows movi, so frames can be found only through the movi list itself.
  std::string body = "AVI " + List("hdrl", Chunk("avih", avih) + streams) + List("movi", movi);
  return "RIFF" + U32(uint32_t(body.size())) + body;
}

// A 5 x 3 24-bit frame whose pixel (x, y) (top row 0) is (B, G, R) = (x, y, Seed).
std::string Frame24(uint8_t Seed) {
  std::string f;
  // A positive height in the bitmap header means bottom-up rows, so picture row 2 is stored first.
  for (int32_t row = 2; row >= 0; --row) {
    for (int32_t x = 0; x < 5; ++x) f += {char(x), char(row), char(Seed)};
    f += std::string(1, '\0');  // 15 bytes padded to 16
  }
  return f;
}

// The file name is fixed, so tests needing two files at once need two directories.
std::string WriteTemp(TempDir& Dir, const std::string& Bytes) {
  const std::string name = Dir.File("v.avi");
  platform::TMemoryStream s;
  s.Write(Bytes.data(), int64_t(Bytes.size()));
  s.SaveToFile(name);
  return name;
}

}  // namespace

TEST(AVIFrames, FramesOfTheVideoStreamAfterAnAudioStream) {
  TempDir dir;
  TAviLayout layout;
  layout.AudioFirst = true;
  layout.Frames = {Frame24(10), Frame24(20)};
  const std::string file = WriteTemp(dir, BuildAvi(layout));
  TVoradIrIO io(nullptr);
  EXPECT_EQ(io.OpenAVIFile(file), 2);
  EXPECT_FALSE(io.Aborting);
  // 1000 * 1 / 15 is 66.67 milliseconds, cut to 66.
  EXPECT_EQ(io.Params().AVIFrameDelay, 66);
  io.LoadFromAVIFrame(1);
  ASSERT_FALSE(io.Aborting);
  TIEBitmap& b = *io.IEBitmap();
  ASSERT_EQ(b.Width(), 5);
  ASSERT_EQ(b.Height(), 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(b.GetPixel24(x, y), (TRGB{uint8_t(x), uint8_t(y), 20}));
  EXPECT_EQ(io.Params().BitsPerSample, 8);
  EXPECT_EQ(io.Params().SamplesPerPixel, 3);
  EXPECT_EQ(io.Params().Width, 5);
  EXPECT_EQ(io.Params().OriginalHeight, 3);
  // Indexes start at 0, so 2 is the first one past the end.
  io.LoadFromAVIFrame(2);
  EXPECT_TRUE(io.Aborting);
  io.CloseAVIFile();
  io.LoadFromAVIFrame(0);
  EXPECT_TRUE(io.Aborting);
}

TEST(AVIFrames, PalettedFrameAndLoadFromFile) {
  TempDir dir;
  TAviLayout layout;
  layout.Bits = 8;
  layout.Width = 4;
  layout.Height = 2;
  // In stored byte order entry 1 is red and entry 2 is green.
  layout.Palette = U32(0x000000) + U32(0x00FF0000) + U32(0x0000FF00);
  layout.Frames = {std::string{0, 1, 2, 1, 2, 2, 0, 0}, std::string{1, 1, 1, 1, 2, 2, 2, 2}};
  const std::string file = WriteTemp(dir, BuildAvi(layout));
  TVoradIrIO io(nullptr);
  // Picks the second frame, and has to be set before the load.
  io.Params().ImageIndex = 1;
  io.LoadFromFile(file);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params().FileType, ioAVI);
  EXPECT_EQ(io.Params().BitsPerSample, 8);
  EXPECT_EQ(io.Params().SamplesPerPixel, 1);
  // Bottom-up: the second row of the frame is the top one; index 2 is green.
  EXPECT_EQ(io.IEBitmap()->GetPixel24(0, 0), (TRGB{0, 0xFF, 0}));
  // This pixel tells the frames apart: it is red in frame 1 but black in frame 0, while (0, 0) is
  // green in both.
  EXPECT_EQ(io.IEBitmap()->GetPixel24(0, 1), (TRGB{0, 0, 0xFF}));
}

TEST(AVIFrames, CraftedHeadersFailCleanly) {
  struct Case {
    const char* Name;
    uint32_t Rate, Scale;
    std::string Compression;
    size_t Cut;  // bytes cut off the end
    int32_t Frames, Delay;
    bool FirstFrameLoads;
  } cases[] = {
      {"zero rate", 0, 1, std::string(4, '\0'), 0, 2, 0, true},
      {"zero scale", 15, 0, std::string(4, '\0'), 0, 2, 0, true},
      {"fractional", 30000, 1001, std::string(4, '\0'), 0, 2, 33, true},
      {"compressed", 15, 1, "MJPG", 0, 2, 66, false},
      {"cut in the last frame", 15, 1, std::string(4, '\0'), 5, 2, 66, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TAviLayout layout;
    layout.Rate = c.Rate;
    layout.Scale = c.Scale;
    layout.Compression = c.Compression;
    layout.Frames = {Frame24(1), Frame24(2)};
    std::string bytes = BuildAvi(layout);
    bytes.resize(bytes.size() - c.Cut);
    TVoradIrIO io(nullptr);
    EXPECT_EQ(io.OpenAVIFile(WriteTemp(dir, bytes)), c.Frames) << c.Name;
    EXPECT_EQ(io.Params().AVIFrameDelay, c.Delay) << c.Name;
    io.LoadFromAVIFrame(0);
    EXPECT_EQ(!io.Aborting, c.FirstFrameLoads) << c.Name;
    if (c.Cut) {
      io.LoadFromAVIFrame(1);
      EXPECT_TRUE(io.Aborting) << c.Name;
    }
  }
}

TEST(AVIFrames, NotAnAVI) {
  TempDir dir;
  // The s suffix keeps the zero bytes, which would otherwise end the string. The inputs are an
  // empty file, a RIFF of another form, an AVI with no lists, and bytes without a signature.
  const std::string inputs[] = {"", "RIFF\x04\0\0\0WAVE"s, "RIFF\x04\0\0\0AVI "s, std::string(64, 'x')};
  for (const std::string& in : inputs) {
    TVoradIrIO io(nullptr);
    EXPECT_EQ(io.OpenAVIFile(WriteTemp(dir, in)), 0);
    EXPECT_TRUE(io.Aborting);
  }
  TVoradIrIO io(nullptr);
  EXPECT_EQ(io.OpenAVIFile(dir.File("missing.avi")), 0);
  EXPECT_TRUE(io.Aborting);
}

// With an attached bitmap and AsyncMode the frame read runs on an I/O thread, after the call
// has returned and the file has been closed on the calling thread: the read keeps its reader
// until it is done. Repeated, since the thread's start races with the close.
TEST(AVIFrames, AsynchronousLoadsKeepTheirReader) {
  TempDir dir;
  TAviLayout layout;
  layout.Frames = {Frame24(10), Frame24(20)};
  const std::string file = WriteTemp(dir, BuildAvi(layout));
  for (int32_t run = 0; run < 25; ++run) {
    for (bool direct : {false, true}) {
      // Declared before io so that it outlives the component attached to it.
      TIEBitmap bmp;
      std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&bmp));
      io->AsyncMode = true;
      io->Params().ImageIndex = 1;
      if (direct) {
        ASSERT_EQ(io->OpenAVIFile(file), 2);
        io->LoadFromAVIFrame(1);
        io->CloseAVIFile();
      } else {
        io->LoadFromFile(file);
      }
      // The result may be looked at only after this wait, since the read fills the bitmap on its
      // own thread.
      io->WaitThreads();
      ASSERT_FALSE(io->Aborting) << (direct ? "open, read, close" : "LoadFromFile") << " run " << run;
      ASSERT_EQ(bmp.Width(), 5);
      // The last pixel of the bottom row; red 20 shows that frame 1 was loaded, not frame 0.
      EXPECT_EQ(bmp.GetPixel24(4, 2), (TRGB{4, 2, 20}));
      if (!direct) { EXPECT_EQ(io->Params().FileType, ioAVI); }
    }
  }
}
