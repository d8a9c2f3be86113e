// Helpers of the imaging tests: images forced into memory or into a temporary file, and
// pixel bytes read and written format by format.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"

namespace imaging_test {

using namespace imaging;

enum class Storage { Memory, File, GUIBitmap };
inline const char* StorageName(Storage s) {
  return s == Storage::Memory ? "Memory" : s == Storage::File ? "File" : "GUIBitmap";
}
inline TIELocation LocationOf(Storage s) {
  return s == Storage::Memory ? ieMemory : s == Storage::File ? ieFile : ieTBitmap;
}
// Formats a GUI-library bitmap can hold.
inline bool GUIBitmapFormat(TIEPixelFormat pf) {
  return pf == ie1g || pf == ie8p || pf == ie8g || pf == ie24RGB || pf == ie32RGB;
}

// A new image whose allocations go to memory (huge threshold), to a file (threshold 0) or
// into a GUI-library bitmap.
inline std::unique_ptr<TIEBitmap> NewImage(Storage s) {
  auto b = std::make_unique<TIEBitmap>();
  b->FileThreshold = s == Storage::File ? 0 : INT64_MAX;
  if (s == Storage::GUIBitmap) {
    EXPECT_TRUE(b->SetLocation(ieTBitmap));
  }
  return b;
}

inline std::unique_ptr<TIEBitmap> NewImage(Storage s, int32_t w, int32_t h, TIEPixelFormat pf) {
  auto b = NewImage(s);
  EXPECT_TRUE(b->Allocate(w, h, pf));
  return b;
}

inline int32_t PixelSize(TIEPixelFormat pf) { return pf == ie1g ? 1 : IEPixelFormatBits[pf] / 8; }

// The bytes of pixel (x, y); for ie1g one byte 0 or 1.
inline std::vector<uint8_t> GetBytes(TIEBitmap& b, int32_t x, int32_t y) {
  const uint8_t* row = static_cast<const uint8_t*>(b.ScanLine(y));
  const TIEPixelFormat pf = b.PixelFormat();
  if (pf == ie1g) return {uint8_t((row[x >> 3] >> (7 - (x & 7))) & 1)};
  const int32_t n = PixelSize(pf);
  return std::vector<uint8_t>(row + int64_t(x) * n, row + int64_t(x + 1) * n);
}

inline void SetBytes(TIEBitmap& b, int32_t x, int32_t y, const std::vector<uint8_t>& v) {
  uint8_t* row = static_cast<uint8_t*>(b.ScanLine(y));
  const TIEPixelFormat pf = b.PixelFormat();
  if (pf == ie1g) {
    const uint8_t m = uint8_t(0x80 >> (x & 7));
    row[x >> 3] = v[0] ? uint8_t(row[x >> 3] | m) : uint8_t(row[x >> 3] & ~m);
    return;
  }
  std::copy(v.begin(), v.end(), row + int64_t(x) * PixelSize(pf));
}

// A distinct byte pattern for every pixel and format (bit pattern for ie1g).
inline std::vector<uint8_t> Pattern(TIEPixelFormat pf, int32_t x, int32_t y, int32_t seed = 0) {
  if (pf == ie1g) return {uint8_t((x * 3 + y * 5 + seed) % 2)};
  std::vector<uint8_t> v(size_t(PixelSize(pf)));
  for (size_t k = 0; k < v.size(); ++k) v[k] = uint8_t(x * 7 + y * 13 + int32_t(k) * 31 + seed * 17 + 1);
  return v;
}

inline void FillPattern(TIEBitmap& b, int32_t seed = 0) {
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) SetBytes(b, x, y, Pattern(b.PixelFormat(), x, y, seed));
}

// Bytes this process has read through system calls so far (Linux's /proc/self/io), -1 when
// unknown: how often an operation maps the rows of a file-backed image.
inline int64_t ProcessBytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

inline void ZeroRows(TIEBitmap& b) {
  for (int32_t y = 0; y < b.Height(); ++y) std::fill_n(static_cast<uint8_t*>(b.ScanLine(y)), b.RowLen(), 0);
}

// A hash of the bytes of every row that hold pixels (no padding): pictures compared by it are
// the same size, format and pixels. 0 for an image without pixels.
inline uint64_t HashRows(TIEBitmap& b) {
  if (b.Width() <= 0 || b.Height() <= 0 || b.IsEmpty()) return 0;
  const int64_t rowBytes = (int64_t(b.Width()) * IEPixelFormatBits[b.PixelFormat()] + 7) / 8;
  uint64_t h = 1469598103934665603ull;
  for (int32_t y = 0; y < b.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
    if (!row) return 1;
    for (int64_t i = 0; i < rowBytes; ++i) h = (h ^ row[i]) * 1099511628211ull;
  }
  return h;
}

inline std::vector<TIEPixelFormat> AllFormats() {
  return {ie1g, ie8p, ie8g, ie16g, ie24RGB, ie32f, ieCMYK, ieRGB48, ieCIELab, ie32RGB};
}

}  // namespace imaging_test
