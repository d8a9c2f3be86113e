// Helpers of the fax and TIFF LZW coder tests: the strips of a TIFF file's first page, read
// without the TIFF reader, and a minimal one-strip TIFF around coded data for outside tools.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tiff_strips {

// The defaults stand for tags a file leaves out, as ReadPage overwrites only the fields whose tags
// it meets. Strips keep their bytes as stored, still coded and in the file's own FillOrder.
struct TPage {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerSample = 1;
  int32_t SamplesPerPixel = 1;
  int32_t Compression = 1;
  int32_t Photometric = 0;
  int32_t FillOrder = 1;
  int32_t RowsPerStrip = 0;
  int32_t T4Options = 0;
  std::vector<std::vector<uint8_t>> Strips;

  // Rows are padded to whole bytes: 37 one-bit pixels give (37 + 7) / 8 = 5 bytes.
  int32_t RowBytes() const { return (Width * BitsPerSample * SamplesPerPixel + 7) / 8; }
  // The last strip may be shorter: with Height 23 and RowsPerStrip 10, strip 2 has 23 - 20 = 3
  // rows.
  int32_t RowsInStrip(size_t Strip) const {
    const int32_t left = Height - int32_t(Strip) * RowsPerStrip;
    return left < RowsPerStrip ? left : RowsPerStrip;
  }
};

inline std::vector<uint8_t> ReadFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& Path, const std::vector<uint8_t>& Data) {
  std::ofstream f(Path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
}

// The first page of a TIFF file (either byte order); false when it cannot be read.
inline bool ReadPage(const std::string& Path, TPage& Page) {
  const std::vector<uint8_t> d = ReadFile(Path);
  if (d.size() < 8 || (d[0] != 'I' && d[0] != 'M')) return false;
  const bool le = d[0] == 'I';
  auto u16 = [&](size_t p) -> uint32_t { return le ? d[p] | d[p + 1] << 8 : d[p] << 8 | d[p + 1]; };
  auto u32 = [&](size_t p) -> uint32_t { return le ? u16(p) | u16(p + 2) << 16 : u16(p) << 16 | u16(p + 2); };
  const size_t ifd = u32(4);
  const uint32_t n = u16(ifd);
  std::vector<uint32_t> offsets, counts;
  for (uint32_t i = 0; i < n; ++i) {
    // Entries are 12 bytes each and follow the two-byte entry count.
    const size_t e = ifd + 2 + 12 * i;
    const uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
    // Type 3 is a two-byte SHORT; every other type is read as four-byte values.
    const size_t size = type == 3 ? 2 : 4;
    // Values that fit in four bytes sit in the entry itself, otherwise the entry holds their
    // offset. Three SHORTs take 6 bytes, so they are fetched from elsewhere in the file.
    const size_t at = count * size <= 4 ? e + 8 : u32(e + 8);
    std::vector<uint32_t> v;
    for (uint32_t k = 0; k < count; ++k) v.push_back(size == 2 ? u16(at + 2 * k) : u32(at + 4 * k));
    if (v.empty()) continue;
    switch (tag) {
      case 256: Page.Width = int32_t(v[0]); break;
      case 257: Page.Height = int32_t(v[0]); break;
      case 258: Page.BitsPerSample = int32_t(v[0]); break;
      case 259: Page.Compression = int32_t(v[0]); break;
      case 262: Page.Photometric = int32_t(v[0]); break;
      case 266: Page.FillOrder = int32_t(v[0]); break;
      case 273: offsets = v; break;
      case 277: Page.SamplesPerPixel = int32_t(v[0]); break;
      case 278: Page.RowsPerStrip = int32_t(v[0]); break;
      case 279: counts = v; break;
      case 292: Page.T4Options = int32_t(v[0]); break;
    }
  }
  // A missing or oversized value means one strip that spans the page, which keeps RowsInStrip
  // right.
  if (Page.RowsPerStrip <= 0 || Page.RowsPerStrip > Page.Height) Page.RowsPerStrip = Page.Height;
  if (offsets.size() != counts.size()) return false;
  for (size_t s = 0; s < offsets.size(); ++s) {
    // The sum is made in 64 bits, so a large offset plus count cannot wrap round and pass the
    // test.
    if (offsets[s] + uint64_t(counts[s]) > d.size()) return false;
    Page.Strips.emplace_back(d.begin() + offsets[s], d.begin() + offsets[s] + counts[s]);
  }
  return true;
}

// The rows of an uncompressed page, top to bottom, in FillOrder 1.
inline std::vector<std::vector<uint8_t>> PlainRows(const TPage& Page) {
  std::vector<std::vector<uint8_t>> rows;
  for (size_t s = 0; s < Page.Strips.size(); ++s)
    for (int32_t r = 0; r < Page.RowsInStrip(s); ++r) {
      // Needs every strip to hold at least RowsInStrip times RowBytes bytes, as the copy does not
      // check the strip's size.
      const auto at = Page.Strips[s].begin() + std::ptrdiff_t(r) * Page.RowBytes();
      rows.emplace_back(at, at + Page.RowBytes());
      if (Page.FillOrder == 2)
        for (uint8_t& b : rows.back()) {
          uint8_t v = 0;
          // Mirrors the bits of the byte, bit k going to bit 7 - k: 0x03 becomes 0xC0.
          for (int32_t k = 0; k < 8; ++k) v = uint8_t(v | (((b >> k) & 1) << (7 - k)));
          b = v;
        }
    }
  return rows;
}

// A little-endian TIFF of one page in one strip holding Data as it is.
inline std::vector<uint8_t> OneStripTIFF(const TPage& Page, const std::vector<uint8_t>& Data) {
  std::vector<uint8_t> f;
  f.reserve(Data.size() + 256);
  // The last four zeros hold the place of the directory offset, which is filled in once the data
  // before it has been written.
  for (uint8_t b : {uint8_t('I'), uint8_t('I'), uint8_t(42), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0)}) f.push_back(b);
  auto put16 = [&](uint32_t v) {
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const uint32_t dataAt = uint32_t(f.size());
  f.insert(f.end(), Data.begin(), Data.end());
  // The directory must begin on an even offset. The pad byte is not counted in tag 279, which
  // gives Data.size().
  if (f.size() & 1) f.push_back(0);
  const uint32_t bpsAt = uint32_t(f.size());
  // One SHORT per sample, which tag 258 points to when there is more than one sample; a single
  // value goes into the entry itself.
  for (int32_t s = 0; s < Page.SamplesPerPixel; ++s) put16(uint32_t(Page.BitsPerSample));
  const uint32_t ifd = uint32_t(f.size());
  f[4] = uint8_t(ifd);
  f[5] = uint8_t(ifd >> 8);
  f[6] = uint8_t(ifd >> 16);
  f[7] = uint8_t(ifd >> 24);
  struct TEntry {
    uint16_t Tag, Type;
    uint32_t Count, Value;
  };
  // TIFF wants entries in ascending tag order, so a new one has to go in at its place. The strip
  // covers the page, hence tag 278 is Height whatever RowsPerStrip says.
  std::vector<TEntry> e = {{256, 4, 1, uint32_t(Page.Width)},
                           {257, 4, 1, uint32_t(Page.Height)},
                           {258, 3, uint32_t(Page.SamplesPerPixel),
                            Page.SamplesPerPixel == 1 ? uint32_t(Page.BitsPerSample) : bpsAt},
                           {259, 3, 1, uint32_t(Page.Compression)},
                           {262, 3, 1, uint32_t(Page.Photometric)},
                           {266, 3, 1, uint32_t(Page.FillOrder)},
                           {273, 4, 1, dataAt},
                           {277, 3, 1, uint32_t(Page.SamplesPerPixel)},
                           {278, 4, 1, uint32_t(Page.Height)},
                           {279, 4, 1, uint32_t(Data.size())}};
  // T4Options applies to compression 3 only, and 292 is the highest tag, so appending it keeps the
  // order.
  if (Page.Compression == 3) e.push_back({292, 4, 1, uint32_t(Page.T4Options)});
  put16(uint32_t(e.size()));
  for (const TEntry& x : e) {
    put16(x.Tag);
    put16(x.Type);
    put32(x.Count);
    // A lone SHORT takes the first two bytes of the four-byte value field, and zeros fill the
    // rest.
    if (x.Type == 3 && x.Count == 1) {
      put16(x.Value);
      put16(0);
    } else {
      put32(x.Value);
    }
  }
  // A next-directory offset of zero marks this page as the last.
  put32(0);
  return f;
}

}  // namespace tiff_strips
