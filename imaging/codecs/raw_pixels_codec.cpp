#include "imaging/codecs/raw_pixels_codec.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/dib/ie_dib.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/ie_routines.h"
#include "imaging/core/streams/ie_streams.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

namespace {

enum class TSample { Byte, Word, Float };

TSample SampleOf(TIEPixelFormat Pf) {
  switch (Pf) {
    case ie16g:
    case ieRGB48: return TSample::Word;
    case ie32f: return TSample::Float;
    default: return TSample::Byte;
  }
}

class TRawReader {
public:
  TRawReader(platform::TStream& S, uint8_t Format) : FS(S), FFormat(Format) {}

  bool IsDigit(uint8_t c, bool Float) const {
    if (c >= '0' && c <= '9') return true;
    if (FFormat == 2) return c >= 'A' && c <= 'F';
    return Float && c == '.';
  }

  // The next number of the text: separators skipped, up to 34 digits, the byte after them
  // consumed. Empty at the end of the data.
  std::string Token(bool Float) {
    uint8_t c;
    for (;;) {
      if (FS.Read(&c, 1) != 1) {
        Short = true;
        return {};
      }
      if (IsDigit(c, Float)) break;
    }
    std::string t(1, char(c));
    while (t.size() < 34 && FS.Read(&c, 1) == 1) {
      if (!IsDigit(c, Float)) return t;
      t += char(c);
    }
    if (t.size() == 34) FS.Read(&c, 1);
    return t;
  }

  uint64_t Integer() {
    const std::string t = Token(false);
    uint64_t v = 0;
    for (char ch : t) v = v * (FFormat == 2 ? 16 : 10) + uint64_t(ch <= '9' ? ch - '0' : ch - 'A' + 10);
    return v;
  }

  float Float() {
    if (FFormat == 2) throw platform::Exception("Format unsupported");
    const std::string t = Token(true);
    return float(IEAnsiStrToFloatDef(t, 0));
  }

  // Fills Count samples of the given kind at Dst, Step samples apart.
  void Samples(uint8_t* Dst, int32_t Count, int32_t Step, TSample Kind) {
    for (int32_t i = 0; i < Count; ++i) {
      switch (Kind) {
        case TSample::Byte: Dst[size_t(i) * Step] = uint8_t(Integer()); break;
        case TSample::Word: {
          const uint16_t v = uint16_t(Integer());
          std::memcpy(Dst + size_t(i) * Step * 2, &v, 2);
          break;
        }
        case TSample::Float: {
          const float v = Float();
          std::memcpy(Dst + size_t(i) * Step * 4, &v, 4);
          break;
        }
      }
    }
  }

  void Skip(int64_t N) {
    if (N > 0) FS.Seek(N, platform::soCurrent);
  }

  // Reads Count bytes of the data; fewer (the data ended) marks the read short.
  void Bytes(void* Dst, int64_t Count) {
    if (Count > 0 && FS.Read(Dst, Count) != Count) Short = true;
  }

  platform::TStream& FS;
  uint8_t FFormat;
  bool Short = false;  // the data ended before the picture did
};

void Report(TIEProgressRec& Progress, int32_t Value) {
  if (Progress.fOnProgress.Assigned()) Progress.fOnProgress(Progress.Sender, Value);
}

// The same inside a loop over the picture's rows: False once the handler changed the picture,
// which stops the read.
bool Report(const TIEBitmapGuard& Sized, TIEProgressRec& Progress, int32_t Value) {
  return !Progress.fOnProgress.Assigned() || IEGuardedProgress(Sized, Progress, Value);
}

void ReadInterleaved(TRawReader& R, TIEBitmap& B, int32_t Align, TIEProgressRec& Progress) {
  const int32_t w = B.Width(), h = B.Height();
  const int32_t rowLen = B.RowLen();
  const int32_t stored = IEBitmapRowLen(w, B.BitCount(), Align);
  const TSample kind = SampleOf(B.PixelFormat());
  const int32_t channels = B.ChannelCount();
  int32_t last = -1;
  std::vector<uint8_t> bits;
  const TIEBitmapGuard sized{&B};
  for (int32_t y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(B.ScanLine(y));
    if (R.FFormat == 0) {
      R.Bytes(row, std::min(rowLen, stored));
    } else if (B.PixelFormat() == ie1g) {
      // One number per pixel: eight of them make a byte of the row.
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        if (R.Integer() != 0)
          row[x >> 3] |= bit;
        else
          row[x >> 3] &= uint8_t(~bit);
      }
    } else {
      R.Samples(row, w * channels, 1, kind);
    }
    R.Skip(int64_t(stored) - rowLen);
    const int32_t p = int32_t(int64_t(y) * 100 / h);
    if (p != last) {
      if (!Report(sized, Progress, p)) return;
      last = p;
    }
  }
}

// Plane k of Planes goes to sample k of every pixel (Step samples apart).
void ReadPlanes(TRawReader& R, TIEBitmap& B, int32_t Planes, int32_t Align, TIEProgressRec& Progress) {
  const int32_t w = B.Width(), h = B.Height();
  const bool word = B.PixelFormat() == ieRGB48;
  const int32_t sampleBytes = word ? 2 : 1;
  const int32_t stored = IEBitmapRowLen(w, 8 * sampleBytes, Align);
  std::vector<uint8_t> plane(size_t(w) * sampleBytes);
  const TIEBitmapGuard sized{&B};
  for (int32_t k = 0; k < Planes; ++k) {
    if (!Report(sized, Progress, 100 * k / Planes)) return;
    for (int32_t y = 0; y < h; ++y) {
      auto* row = static_cast<uint8_t*>(B.ScanLine(y));
      int64_t used;
      if (R.FFormat == 0) {
        // Samples past the data keep the bitmap's values.
        for (int32_t x = 0; x < w; ++x)
          std::memcpy(plane.data() + size_t(x) * sampleBytes, row + (size_t(x) * Planes + k) * sampleBytes,
                      size_t(sampleBytes));
        used = std::min<int64_t>(stored, int64_t(plane.size()));
        R.Bytes(plane.data(), used);
      } else {
        R.Samples(plane.data(), w, 1, word ? TSample::Word : TSample::Byte);
        used = int64_t(plane.size());
      }
      for (int32_t x = 0; x < w; ++x)
        std::memcpy(row + (size_t(x) * Planes + k) * sampleBytes, plane.data() + size_t(x) * sampleBytes,
                    size_t(sampleBytes));
      R.Skip(stored - used);
    }
  }
  Report(Progress, 100);
}

}  // namespace

void ReadRawPixelsStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params,
                         TIEProgressRec& Progress) {
  const int32_t h = Bitmap.Height();
  if (h <= 0 || Bitmap.Width() <= 0) return;
  Progress.per1 = 100.0 / h;
  TIEBufferedReadStream buf(Stream, true, 8192);
  if (Params.BMPRAWHeaderSize > 0) buf.Seek(Params.BMPRAWHeaderSize, platform::soCurrent);
  TRawReader r(buf, Params.BMPRAWDataFormat);
  const int32_t align = Params.BMPRAWRowAlign;
  const TIEPixelFormat pf = Bitmap.PixelFormat();
  const bool planarCapable = pf == ie24RGB || pf == ieCMYK || pf == ieRGB48;
  if (planarCapable) {
    const TIEBitmapGuard sized{&Bitmap};
    if (Params.BMPRAWPlanes == 0)
      ReadInterleaved(r, Bitmap, align, Progress);
    else if (Params.BMPRAWPlanes == 1)
      ReadPlanes(r, Bitmap, pf == ieCMYK ? 4 : 3, align, Progress);
    else
      return;
    // A picture a progress handler changed (or freed) is left as the handler made it: its rows
    // are no longer the ones read. Data that ended before the picture did is not a picture read.
    if (sized.Changed() || r.Short) return Progress.Abort();
    if (!Params.BMPRAWChannelOrder && pf != ieCMYK)
      for (int32_t y = 0; y < h; ++y) {
        if (pf == ie24RGB)
          IESwapRB(static_cast<uint8_t*>(Bitmap.ScanLine(y)), Bitmap.Width());
        else
          IESwapRB48(static_cast<uint16_t*>(Bitmap.ScanLine(y)), Bitmap.Width());
      }
    return;
  }
  if (pf == ie1g || pf == ie8p || pf == ie8g || pf == ie16g || pf == ie32f) ReadInterleaved(r, Bitmap, align, Progress);
  if (r.Short) Progress.Abort();
}

void ReadBMPRAWStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                      TIEProgressRec& Progress) {
  if (Preview) return;
  ReadRawPixelsStream(Stream, Bitmap, Params, Progress);
}

}  // namespace imaging
