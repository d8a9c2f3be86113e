// The raw bitmap stream: exact layout, round trips, and hostile headers.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/rtl/stream.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

// Reads a little-endian value byte by byte, so unaligned offsets such as 71 work on any host. The
// shifts are done unsigned because a top byte of 128 or more would overflow a signed int. Four
// bytes must be readable from o.
int32_t I32At(const uint8_t* p, size_t o) {
  return int32_t(uint32_t(p[o]) | (uint32_t(p[o + 1]) << 8) | (uint32_t(p[o + 2]) << 16) | (uint32_t(p[o + 3]) << 24));
}

TEST(RawStream, LayoutOfTwoPixelRGB) {
  auto b = NewImage(Storage::Memory, 2, 1, ie24RGB);
  SetBytes(*b, 0, 0, {1, 2, 3});
  SetBytes(*b, 1, 0, {4, 5, 6});
  platform::TMemoryStream s;
  b->SaveRawToStream(nullptr, &s);
  // 75 bytes come before the rows, the six pixel bytes are padded to 8 for 32-bit alignment, and
  // one byte follows: 75 + 8 + 1 = 84.
  ASSERT_EQ(s.Size(), 84);
  const uint8_t* m = s.Memory();
  EXPECT_EQ(std::memcmp(m, "TIEBITMAPRAW", 12), 0);
  // The fields in order are version, palette count, width, height and pixel format; the row
  // alignment in bits sits at 71, right before the rows.
  EXPECT_EQ(I32At(m, 12), 0);
  EXPECT_EQ(I32At(m, 16), 0);
  EXPECT_EQ(I32At(m, 20), 2);
  EXPECT_EQ(I32At(m, 24), 1);
  EXPECT_EQ(m[28], ie24RGB);
  EXPECT_EQ(I32At(m, 71), 32);
  EXPECT_EQ(std::vector<uint8_t>(m + 75, m + 81), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(m[83], 0);
  // The buffer form writes the same bytes.
  std::vector<uint8_t> buf(84, 0xEE);
  // The caller's buffer must hold the whole 84 bytes. The comparison includes the row padding, so
  // that must be the same in both forms.
  b->SaveRawToStream(buf.data(), nullptr);
  EXPECT_EQ(std::memcmp(buf.data(), m, 84), 0);
}

TEST(RawStream, RoundTripsPaletteAlphaAndSettings) {
  for (Storage st : {Storage::Memory, Storage::File}) {
    auto b = NewImage(st, 5, 3, ie8p);
    FillPattern(*b);
    for (int32_t i = 0; i < 256; ++i) b->SetPaletteColor(i, IECreateRGB(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)));
    b->GetAlphaChannel()->Fill(77);
    // One differing value in the last pixel would expose alpha rows or columns read out of step.
    b->SetAlphaValue(4, 2, 9);
    b->Contrast = 12;
    b->GrayRangeHigh = 3.5;
    platform::TMemoryStream s;
    b->SaveRawToStream(nullptr, &s);
    EXPECT_EQ(I32At(s.Memory(), 16), 256);
    // Saving leaves the position at the end, so the stream is rewound before loading.
    s.SetPosition(0);
    auto c = NewImage(st);
    ASSERT_TRUE(c->LoadRawFromStream(nullptr, &s)) << StorageName(st);
    // Loading must consume exactly what saving wrote, neither stopping short nor reading past it.
    EXPECT_EQ(s.Position(), s.Size());
    ASSERT_EQ(c->PixelFormat(), ie8p);
    ASSERT_EQ(c->Width(), 5);
    for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(c->GetPaletteColor(i), b->GetPaletteColor(i));
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x) {
        ASSERT_EQ(GetBytes(*c, x, y), GetBytes(*b, x, y));
        ASSERT_EQ(c->GetAlphaValue(x, y), b->GetAlphaValue(x, y));
      }
    EXPECT_EQ(c->Contrast, 12);
    EXPECT_EQ(c->GrayRangeHigh, 3.5);
    // A stream without alpha removes the alpha channel of the image it loads into.
    auto plain = NewImage(st, 2, 2, ie24RGB);
    platform::TMemoryStream s2;
    plain->SaveRawToStream(nullptr, &s2);
    s2.SetPosition(0);
    ASSERT_TRUE(c->LoadRawFromStream(nullptr, &s2));
    EXPECT_FALSE(c->HasAlphaChannel());
  }
}

TEST(RawStream, RejectsHostileHeaders) {
  auto b = NewImage(Storage::Memory, 4, 4, ie24RGB);
  platform::TMemoryStream good;
  b->SaveRawToStream(nullptr, &good);
  // The unpatched stream is 75 + 4 rows of 12 bytes + 1 = 124 bytes long.
  const std::vector<uint8_t> base(good.Memory(), good.Memory() + good.Size());
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
    bool loads;
  };
  // Numbers are little-endian: A0 86 01 00 is 0x186A0, or 100000. Height 00 10 00 00 is 4096 rows,
  // 49152 bytes at 12 a row, where the stream holds 48. Version 7 still loads, so a higher version
  // number alone is no reason to refuse.
  const Case cases[] = {
      {"magic case", 0, {'t'}, false},
      {"negative version", 12, {0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"version 7", 12, {7, 0, 0, 0}, true},
      {"palette count 100000", 16, {0xA0, 0x86, 0x01, 0x00}, false},
      {"negative palette count", 16, {0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"pixel format 200", 28, {200}, false},
      {"pixel format 0", 28, {0}, false},
      {"huge width", 20, {0xFF, 0xFF, 0xFF, 0x7F}, false},
      {"negative height", 24, {0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"height beyond the data", 24, {0x00, 0x10, 0x00, 0x00}, false},
      {"row alignment 0", 71, {0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = base;
    // Bytes are overwritten in place, so the length stays the same and only the patched field can
    // change the outcome.
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + ptrdiff_t(c.offset));
    platform::TMemoryStream s;
    s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    s.SetPosition(0);
    auto t = NewImage(Storage::Memory);
    EXPECT_EQ(t->LoadRawFromStream(nullptr, &s), c.loads) << c.what;
  }
  // A stream cut inside the rows is refused before anything is allocated.
  platform::TMemoryStream cut;
  // 80 bytes end five bytes into the first row, after a complete and valid header.
  cut.WriteBuffer(base.data(), 80);
  cut.SetPosition(0);
  auto t = NewImage(Storage::Memory);
  EXPECT_FALSE(t->LoadRawFromStream(nullptr, &cut));
}

}  // namespace
