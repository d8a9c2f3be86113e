// The TIFF reader's limits: large valid pages pass the checks made before allocating, and
// hostile structures made of many tiny items (strips, tiles, duplicate tags) cost work, counted
// as bytes read from the stream, in proportion to the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/codec_run.h"
#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/tiff/tiff_reader.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/tiff_tags.h"
#include "platform/rtl/stream.h"

using namespace imaging;

namespace {

// A memory stream that counts the bytes read from it.
class TCountingStream : public platform::TPointerStream {
public:
  explicit TCountingStream(const std::vector<uint8_t>& Data) : TPointerStream(Data.data(), int64_t(Data.size())) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t n = TPointerStream::Read(Buffer, Count);
    BytesRead += n;
    return n;
  }
  int64_t BytesRead = 0;
};

// A little-endian TIFF assembled block by block; the directory is written last.
struct TBuilder {
  struct TEntry {
    uint16_t Tag, Type;
    uint32_t Count, Value;
  };
  std::vector<uint8_t> Bytes = {'I', 'I', 42, 0, 0, 0, 0, 0};

  size_t Append(const std::vector<uint8_t>& Data) {
    const size_t at = Bytes.size();
    Bytes.insert(Bytes.end(), Data.begin(), Data.end());
    if (Bytes.size() & 1) Bytes.push_back(0);
    return at;
  }
  size_t Longs(const std::vector<uint32_t>& V) {
    std::vector<uint8_t> b;
    b.reserve(V.size() * 4);
    for (const uint32_t v : V)
      for (int32_t k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
    return Append(b);
  }
  // The entries in the order given (duplicates kept); returns the directory's offset.
  uint32_t Directory(const std::vector<TEntry>& Entries) {
    std::vector<uint8_t> d;
    auto put = [&](uint32_t V, int32_t N) {
      for (int32_t k = 0; k < N; ++k) d.push_back(uint8_t(V >> (8 * k)));
    };
    put(uint32_t(Entries.size()), 2);
    for (const TEntry& e : Entries) put(e.Tag, 2), put(e.Type, 2), put(e.Count, 4), put(e.Value, 4);
    put(0, 4);
    return uint32_t(Append(d));
  }
  void First(uint32_t Offset) {
    for (int32_t k = 0; k < 4; ++k) Bytes[size_t(4 + k)] = uint8_t(Offset >> (8 * k));
  }
};

struct TLoad {
  TIEBitmap Bitmap;
  TIOParamsVals Params{nullptr};
  std::atomic<bool> Aborting{false};
  int64_t BytesRead = 0;
};

void Load(const std::vector<uint8_t>& File, TLoad& L) {
  TCountingStream s(File);
  TIEProgressRec rec;
  rec.Aborting = &L.Aborting;
  int32_t pages = 0;
  TIEMask* mask = nullptr;
  ReadTIFFStream(&L.Bitmap, s, pages, true, mask, rec, L.Params, false, false, false);
  delete mask;
  L.BytesRead = s.BytesRead;
}

}  // namespace

// Pages are weighed at what their strips decode to, not at the 24-bit bitmap they are read
// into: uncompressed grey and palette pages whose 24-bit bitmap is larger than their data
// load, and so does ImageMagick's white 6000 x 6000 grey page of 49 KB in deflate strips.
TEST(TIFFLimits, LargeGreyAndPalettePagesLoad) {
  constexpr uint32_t KSide = 4800;
  for (const bool palette : {false, true}) {
    SCOPED_TRACE(palette ? "palette" : "grey");
    TBuilder b;
    std::vector<uint8_t> pixels(size_t(KSide) * KSide);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % KSide + i / KSide);
    const uint32_t data = uint32_t(b.Append(pixels));
    std::vector<TBuilder::TEntry> e = {{256, 4, 1, KSide}, {257, 4, 1, KSide}, {258, 3, 1, 8}, {259, 3, 1, 1},
                                       {262, 3, 1, palette ? 3u : 1u}, {273, 4, 1, data}, {277, 3, 1, 1},
                                       {279, 4, 1, KSide * KSide}};
    if (palette) {
      // Grey ramp reversed: index i is 255 - i in every channel.
      std::vector<uint8_t> map;
      for (int32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < 256; ++i) map.push_back(uint8_t(255 - i)), map.push_back(uint8_t(255 - i));
      e.push_back({320, 3, 768, uint32_t(b.Append(map))});
    }
    b.First(b.Directory(e));
    TLoad l;
    Load(b.Bytes, l);
    ASSERT_FALSE(l.Aborting);
    ASSERT_EQ(l.Bitmap.Width(), int32_t(KSide));
    ASSERT_EQ(l.Bitmap.PixelFormat(), ie24RGB);
    for (const uint32_t y : {0u, 1234u, KSide - 1}) {
      const auto* row = static_cast<const uint8_t*>(l.Bitmap.ScanLine(int32_t(y)));
      for (const uint32_t x : {0u, 777u, KSide - 1}) {
        const uint8_t v = uint8_t(x + y);
        ASSERT_EQ(row[3 * x], palette ? uint8_t(255 - v) : v) << x << "," << y;
      }
    }
  }
  TLoad white;
  platform::TMemoryStream file;
  file.LoadFromFile(testing_support::FixturePath("imaging/tiff/reader/white-6000-zip.tif"));
  Load(std::vector<uint8_t>(static_cast<const uint8_t*>(file.Memory()),
                            static_cast<const uint8_t*>(file.Memory()) + file.Size()),
       white);
  ASSERT_FALSE(white.Aborting);
  ASSERT_EQ(white.Bitmap.Width(), 6000);
  ASSERT_EQ(white.Bitmap.Height(), 6000);
  for (const int32_t y : {0, 3000, 5999}) {
    const auto* row = static_cast<const uint8_t*>(white.Bitmap.ScanLine(y));
    EXPECT_TRUE(std::all_of(row, row + 3 * 6000, [](uint8_t v) { return v == 255; })) << y;
  }
}

// Strips and tiles coded with PackBits whose byte counts are missing or 0 are each read up to
// the next one (or as far as their rows can need), not to the end of the file: 25,600 strips
// of one row read about the file once. Strips that all share one offset each read only what
// their rows can take.
TEST(TIFFLimits, StripsWithoutByteCountsAreNotReadToTheEnd) {
  enum TCounts { Missing, Zero, SharedOffset, Tiles };
  constexpr uint32_t KWidth = 16, KRows = 25600;
  for (const TCounts c : {Missing, Zero, SharedOffset, Tiles}) {
    SCOPED_TRACE(int(c));
    // Strips of one row, or tiles of 16 x 16; each row is one literal run of 16 bytes: the
    // strip's or tile's number, then 15 x 7.
    const uint32_t rowsPerItem = c == Tiles ? 16 : 1, items = KRows / rowsPerItem;
    TBuilder b;
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < items; ++i) {
      if (c == SharedOffset && i > 0) {
        offsets.push_back(offsets[0]);
        continue;
      }
      std::vector<uint8_t> data;
      for (uint32_t r = 0; r < rowsPerItem; ++r) {
        data.push_back(15);
        data.push_back(uint8_t(i));
        data.resize(data.size() + 15, 7);
      }
      offsets.push_back(uint32_t(b.Append(data)));
    }
    const uint32_t offsetsAt = uint32_t(b.Longs(offsets));
    const uint32_t zerosAt = uint32_t(b.Longs(std::vector<uint32_t>(items, 0)));
    std::vector<TBuilder::TEntry> e = {{256, 4, 1, KWidth}, {257, 4, 1, KRows}, {258, 3, 1, 8},
                                       {259, 3, 1, 32773}, {262, 3, 1, 1}};
    if (c == Tiles) {
      e.push_back({277, 3, 1, 1});
      e.push_back({322, 3, 1, 16});
      e.push_back({323, 3, 1, 16});
      e.push_back({324, 4, items, offsetsAt});
      e.push_back({325, 4, items, zerosAt});
    } else {
      e.push_back({273, 4, items, offsetsAt});
      e.push_back({277, 3, 1, 1});
      e.push_back({278, 3, 1, 1});
      if (c != Missing) e.push_back({279, 4, items, zerosAt});
    }
    b.First(b.Directory(e));
    TLoad l;
    Load(b.Bytes, l);
    EXPECT_FALSE(l.Aborting);
    ASSERT_EQ(l.Bitmap.Width(), int32_t(KWidth));
    ASSERT_EQ(l.Bitmap.Height(), int32_t(KRows));
    // Strips that share one offset each read what their row can take, a few times its size.
    const int64_t pixels = c == SharedOffset ? int64_t(KWidth) * KRows * 8 : 0;
    EXPECT_LT(l.BytesRead, int64_t(b.Bytes.size()) * 3 + pixels);
    for (uint32_t y = 0; y < KRows; ++y) {
      const auto* row = static_cast<const uint8_t*>(l.Bitmap.ScanLine(int32_t(y)));
      const uint8_t first = c == SharedOffset ? 0 : uint8_t(y / rowsPerItem);
      ASSERT_EQ(row[0], first) << y;
      ASSERT_EQ(row[3 * (KWidth - 1)], 7) << y;
    }
  }
}

// Duplicate text entries in the main and the GPS directory: the first of each tag counts, and
// the others are not read again (20,000 entries pointing at one 64 KB text once cost 1.3 GB
// of reads).
TEST(TIFFLimits, DuplicateTagsAreReadOnce) {
  constexpr uint32_t KCopies = 20000, KText = 65536;
  for (const bool gps : {false, true}) {
    SCOPED_TRACE(gps ? "GPS directory" : "main directory");
    TBuilder b;
    std::vector<uint8_t> text(KText, 'A');
    text.back() = 0;
    const uint32_t textAt = uint32_t(b.Append(text));
    const uint32_t pixel = uint32_t(b.Append({200}));
    const uint16_t tag = gps ? 8 : 305;
    std::vector<TBuilder::TEntry> copies(KCopies, TBuilder::TEntry{tag, 2, KText, textAt});
    const uint32_t copiesAt = b.Directory(copies);
    std::vector<TBuilder::TEntry> e = {{256, 4, 1, 1}, {257, 4, 1, 1}, {258, 3, 1, 8}, {259, 3, 1, 1},
                                       {262, 3, 1, 1}, {273, 4, 1, pixel}, {277, 3, 1, 1}, {279, 4, 1, 1}};
    if (gps)
      e.push_back({34853, 4, 1, copiesAt});
    else
      e.insert(e.end(), copies.begin(), copies.end());
    b.First(b.Directory(e));
    TLoad l;
    Load(b.Bytes, l);
    EXPECT_FALSE(l.Aborting);
    EXPECT_LT(l.BytesRead, int64_t(b.Bytes.size()) * 4);
    const std::string expected(KText - 1, 'A');
    EXPECT_EQ(gps ? l.Params.EXIFGPSSatellites : l.Params.EXIFSoftware, expected);
  }
}

// Tags without a field that all point at one large block keep no more, together, than the
// file holds: 200 EXIF entries of 256 KB once kept 51 MB from a file of 260 KB.
TEST(TIFFLimits, KeptTagsAreBoundedByTheFile) {
  constexpr uint32_t KTags = 200, KBlock = 256 * 1024;
  TBuilder b;
  std::vector<uint8_t> block(KBlock);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
  const uint32_t blockAt = uint32_t(b.Append(block));
  const uint32_t pixel = uint32_t(b.Append({200}));
  std::vector<TBuilder::TEntry> unknown;
  for (uint32_t i = 0; i < KTags; ++i) unknown.push_back({uint16_t(50000 + i), 7, KBlock, blockAt});
  const uint32_t exifAt = b.Directory(unknown);
  b.First(b.Directory({{256, 4, 1, 1}, {257, 4, 1, 1}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
                       {273, 4, 1, pixel}, {277, 3, 1, 1}, {279, 4, 1, 1}, {34665, 4, 1, exifAt}}));
  TLoad l;
  Load(b.Bytes, l);
  EXPECT_FALSE(l.Aborting);
  uint64_t kept = 0;
  for (const TIEEXIFRawTag& t : l.Params.EXIFOtherTags) kept += t.Bytes.size();
  EXPECT_LE(kept, b.Bytes.size());
  // What is kept is kept whole: the first tag, as it was.
  ASSERT_FALSE(l.Params.EXIFOtherTags.empty());
  EXPECT_EQ(l.Params.EXIFOtherTags[0].Tag, 50000);
  EXPECT_EQ(l.Params.EXIFOtherTags[0].Bytes, block);

  // The tag editor that copies camera tags between files holds the same bound.
  platform::TPointerStream s(b.Bytes.data(), int64_t(b.Bytes.size()));
  TIETIFFHandler h;
  ASSERT_TRUE(h.ReadStream(s));
  ASSERT_EQ(h.PageCount(), 1);
  uint64_t held = 0;
  std::function<void(const TIETIFFHandler::TEntryList&)> sum = [&](const TIETIFFHandler::TEntryList& L) {
    for (const TIETIFFHandler::TEntry& e : L) {
      held += e.Data.size();
      for (const auto& blk : e.Blocks) held += blk.size();
      if (e.Sub) sum(*e.Sub);
    }
  };
  sum(h.Page(0));
  EXPECT_LE(held, b.Bytes.size());
}

// A tag without a field that a bound leaves out is told in the load's warning, never dropped
// unsaid: one over 1 MB, one past 16 MB kept in all, one whose values were kept already under
// another tag. The tags within the bounds are kept and the load tells nothing.
TEST(TIFFLimits, KeptTagsLeftOutByABoundAreTold) {
  constexpr uint32_t KMB = 1 << 20;
  struct TCase {
    const char* Name;
    std::vector<uint32_t> Sizes;  // one tag each, 50000 on, its own bytes unless Shared
    bool Shared;                  // every tag points at the first one's bytes
    size_t Kept;
    const char* Warning;  // what the warning holds; empty: no warning
  };
  const TCase cases[] = {
      {"a tag of 1 MB", {KMB, 10}, false, 2, ""},
      {"a tag over 1 MB", {KMB + 1, 10}, false, 1, "EXIF tag 50000 of 1048577 bytes not kept"},
      {"17 tags of 1 MB", std::vector<uint32_t>(17, KMB), false, 16, "EXIF tag 50016 of 1048576 bytes not kept"},
      {"two tags on one block", {4096, 4096}, true, 1, "EXIF tag 50001 of 4096 bytes not kept"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBuilder b;
    std::vector<TBuilder::TEntry> tags;
    for (size_t i = 0; i < c.Sizes.size(); ++i) {
      const uint32_t at = c.Shared && i > 0 ? tags[0].Value : uint32_t(b.Append(std::vector<uint8_t>(c.Sizes[i], uint8_t(i + 1))));
      tags.push_back({uint16_t(50000 + i), 7, c.Sizes[i], at});
    }
    const uint32_t pixel = uint32_t(b.Append({200}));
    const uint32_t exifAt = b.Directory(tags);
    b.First(b.Directory({{256, 4, 1, 1}, {257, 4, 1, 1}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
                         {273, 4, 1, pixel}, {277, 3, 1, 1}, {279, 4, 1, 1}, {34665, 4, 1, exifAt}}));
    platform::TPointerStream s(b.Bytes.data(), int64_t(b.Bytes.size()));
    TVoradIrIO io(nullptr);
    io.LoadFromStream(s);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(io.Params().EXIFOtherTags.size(), c.Kept);
    if (*c.Warning)
      EXPECT_NE(io.LastWarning.find(c.Warning), std::string::npos) << io.LastWarning;
    else
      EXPECT_EQ(io.LastWarning, "");
  }
}

// A JPEG strip describes its strip: one whose stream declares a larger picture than the strip
// holds is not decoded (the codec would allocate and decode all of it, for every strip), and
// the page is marked damaged. Strips of the strip's own size (the last one shorter) decode.
TEST(TIFFLimits, JPEGStripsLargerThanTheirStripAreRefused) {
  auto jpeg = [](int32_t W, int32_t H) { return testing_support::UniformJPEG(W, H, 0x808080); };
  for (const int32_t declared : {8, 512}) {
    SCOPED_TRACE(declared);
    constexpr uint32_t KStrips = 50;
    TBuilder b;
    const std::vector<uint8_t> strip = jpeg(16, declared), last = jpeg(16, 4);
    std::vector<uint32_t> offsets, counts;
    for (uint32_t i = 0; i < KStrips; ++i) {
      const std::vector<uint8_t>& s = i + 1 < KStrips ? strip : last;
      offsets.push_back(uint32_t(b.Append(s)));
      counts.push_back(uint32_t(s.size()));
    }
    const uint32_t offsetsAt = uint32_t(b.Longs(offsets)), countsAt = uint32_t(b.Longs(counts));
    b.First(b.Directory({{256, 4, 1, 16}, {257, 4, 1, (KStrips - 1) * 8 + 4}, {258, 3, 1, 8}, {259, 3, 1, 7},
                         {262, 3, 1, 6}, {273, 4, KStrips, offsetsAt}, {277, 3, 1, 3}, {278, 3, 1, 8},
                         {279, 4, KStrips, countsAt}}));
    TLoad l;
    Load(b.Bytes, l);
    ASSERT_EQ(l.Bitmap.Height(), int32_t((KStrips - 1) * 8 + 4));
    EXPECT_EQ(l.Aborting.load(), declared != 8);
    const TRGB c = l.Bitmap.GetPixel24(5, 3);
    EXPECT_NEAR(c.g, declared == 8 ? 0x80 : 0, 2);
  }
}

// The same holds for tiles, against the tile's own size: a tile whose JPEG declares a frame as
// tall as the page (which the strips' rows per strip, the page's height by default, allowed)
// is not decoded whole for each of its 16 rows.
TEST(TIFFLimits, JPEGTilesLargerThanTheirTileAreRefused) {
  for (const int32_t declared : {16, 512}) {
    SCOPED_TRACE(declared);
    constexpr uint32_t KTiles = 2 * 32;
    TBuilder b;
    const std::vector<uint8_t> tile = testing_support::UniformJPEG(16, declared, 0x808080);
    const uint32_t at = uint32_t(b.Append(tile));
    const uint32_t offsetsAt = uint32_t(b.Longs(std::vector<uint32_t>(KTiles, at)));
    const uint32_t countsAt = uint32_t(b.Longs(std::vector<uint32_t>(KTiles, uint32_t(tile.size()))));
    b.First(b.Directory({{256, 4, 1, 32}, {257, 4, 1, 512}, {258, 3, 1, 8}, {259, 3, 1, 7}, {262, 3, 1, 6},
                         {277, 3, 1, 3}, {322, 3, 1, 16}, {323, 3, 1, 16}, {324, 4, KTiles, offsetsAt},
                         {325, 4, KTiles, countsAt}}));
    TLoad l;
    Load(b.Bytes, l);
    ASSERT_EQ(l.Bitmap.Height(), 512);
    EXPECT_EQ(l.Aborting.load(), declared != 16);
    EXPECT_NEAR(l.Bitmap.GetPixel24(20, 500).g, declared == 16 ? 0x80 : 0, 2);
  }
}
