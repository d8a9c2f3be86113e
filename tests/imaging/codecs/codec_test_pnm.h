// Reference images for the codec tests: netpbm files (P1-P6) read into 8-bit RGB, and a
// TIEBitmap brought to the same shape.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"

namespace codec_test {

struct TRef {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> RGB;  // r, g, b per pixel
  bool Ok = false;
};

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// 16-bit samples keep their high byte (what an 8-bit decode of them gives).
inline TRef ReadPNM(const std::string& path) {
  TRef r;
  std::vector<uint8_t> d = ReadAll(path);
  size_t p = 0;
  auto skip = [&] {
    while (p < d.size()) {
      if (d[p] == '#')
        while (p < d.size() && d[p] != '\n') ++p;
      else if (std::isspace(d[p]))
        ++p;
      else
        break;
    }
  };
  auto num = [&] {
    skip();
    int32_t v = 0;
    while (p < d.size() && std::isdigit(d[p])) v = v * 10 + (d[p++] - '0');
    return v;
  };
  if (d.size() < 3 || d[0] != 'P') return r;
  const int kind = d[1] - '0';
  p = 2;
  r.Width = num();
  r.Height = num();
  const int32_t maxv = (kind == 1 || kind == 4) ? 1 : num();
  ++p;
  const size_t n = size_t(r.Width) * r.Height;
  r.RGB.resize(n * 3);
  const int bps = maxv > 255 ? 2 : 1;
  if (kind == 4) {
    const size_t rowBytes = (r.Width + 7) / 8;
    for (int32_t y = 0; y < r.Height; ++y)
      for (int32_t x = 0; x < r.Width; ++x) {
        bool black = (d[p + y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
        for (int c = 0; c < 3; ++c) r.RGB[(size_t(y) * r.Width + x) * 3 + c] = black ? 0 : 255;
      }
  } else if (kind == 5 || kind == 6) {
    const int ch = kind == 6 ? 3 : 1;
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) {
        size_t at = p + (i * ch + (ch == 3 ? c : 0)) * bps;
        uint32_t v = d[at];
        if (bps == 1 && maxv != 255) v = v * 255 / maxv;
        if (bps == 2 && maxv != 65535) v = ((uint32_t(d[at]) << 8 | d[at + 1]) * 255 / maxv);
        r.RGB[i * 3 + c] = uint8_t(v);
      }
  } else {
    return r;
  }
  r.Ok = true;
  return r;
}

// r, g, b of one pixel of the supported bitmap formats.
inline void PixelRGB(imaging::TIEBitmap& b, int32_t x, int32_t y, uint8_t out[3]) {
  auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
  switch (b.PixelFormat()) {
    case imaging::ie1g: out[0] = out[1] = out[2] = ((row[x / 8] >> (7 - x % 8)) & 1) ? 255 : 0; break;
    case imaging::ie8g: out[0] = out[1] = out[2] = row[x]; break;
    case imaging::ie16g: out[0] = out[1] = out[2] = uint8_t(reinterpret_cast<const uint16_t*>(row)[x] >> 8); break;
    case imaging::ie8p: {
      imaging::TRGB c = b.GetPaletteColor(row[x]);
      out[0] = c.r, out[1] = c.g, out[2] = c.b;
      break;
    }
    default: out[0] = row[x * 3 + 2], out[1] = row[x * 3 + 1], out[2] = row[x * 3]; break;
  }
}

// The largest channel difference from the reference and where it is; MaxErr is 1000 when
// the sizes differ.
struct TImageDiff {
  int32_t MaxErr = 0, X = 0, Y = 0, Channel = 0;
};
inline TImageDiff CompareToReference(imaging::TIEBitmap& b, const TRef& ref) {
  TImageDiff d;
  if (b.Width() != ref.Width || b.Height() != ref.Height) {
    d.MaxErr = 1000;
    return d;
  }
  for (int32_t y = 0; y < ref.Height; ++y)
    for (int32_t x = 0; x < ref.Width; ++x) {
      uint8_t px[3];
      PixelRGB(b, x, y, px);
      for (int c = 0; c < 3; ++c) {
        const int32_t e = px[c] - ref.RGB[(size_t(y) * ref.Width + x) * 3 + c];
        if (std::abs(e) > d.MaxErr) d = {std::abs(e), x, y, c};
      }
    }
  return d;
}

// Number of pixels that differ from the reference (every pixel when the sizes differ).
inline int64_t DiffCount(imaging::TIEBitmap& b, const TRef& ref) {
  if (b.Width() != ref.Width || b.Height() != ref.Height) return int64_t(ref.Width) * ref.Height + 1;
  int64_t diff = 0;
  for (int32_t y = 0; y < ref.Height; ++y)
    for (int32_t x = 0; x < ref.Width; ++x) {
      uint8_t px[3];
      PixelRGB(b, x, y, px);
      const uint8_t* e = &ref.RGB[(size_t(y) * ref.Width + x) * 3];
      if (px[0] != e[0] || px[1] != e[1] || px[2] != e[2]) ++diff;
    }
  return diff;
}

// Largest difference of any channel from the reference (256 when the sizes differ).
inline int32_t MaxChannelDiff(imaging::TIEBitmap& b, const TRef& ref) {
  if (b.Width() != ref.Width || b.Height() != ref.Height) return 256;
  int32_t worst = 0;
  for (int32_t y = 0; y < ref.Height; ++y)
    for (int32_t x = 0; x < ref.Width; ++x) {
      uint8_t px[3];
      PixelRGB(b, x, y, px);
      for (int32_t c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int32_t(px[c]) - ref.RGB[(size_t(y) * ref.Width + x) * 3 + c]));
    }
  return worst;
}

// Alpha differences against a grey reference; an image without alpha counts as opaque.
inline int64_t AlphaDiffCount(imaging::TIEBitmap& b, const TRef& ref) {
  imaging::TIEBitmap* a = b.HasAlphaChannel() ? b.GetAlphaChannel() : nullptr;
  int64_t diff = 0;
  for (int32_t y = 0; y < ref.Height; ++y)
    for (int32_t x = 0; x < ref.Width; ++x) {
      uint8_t v = a ? static_cast<const uint8_t*>(a->ScanLine(y))[x] : 255;
      if (v != ref.RGB[(size_t(y) * ref.Width + x) * 3]) ++diff;
    }
  return diff;
}

}  // namespace codec_test
