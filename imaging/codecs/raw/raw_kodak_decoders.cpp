// Kodak's compression 65000 (filter-pattern and luma/chroma variants) and the DC120's JPEG
// data, whose bytes come in swapped pairs.
#include <algorithm>
#include <memory>

#include "imaging/codecs/raw/raw_loaders.h"
#include "imaging/codecs/jpeg/jpeg_decoder.h"
#include "platform/rtl/binary_io.h"

namespace imaging {

namespace {

// One segment's code lengths and the little-endian bit buffer they are read against.
struct TSegment65000 {
  uint8_t Lengths[384] = {};
  uint64_t Bits = 0;
  int32_t Held = 0;
  int32_t RealHeld = 0;  // the bits at the bottom of Bits that came from the stream
};

// Bits the bit buffer takes in: 0 past the end of the stream (counted as invented, not as a
// read past the end: the buffer reads ahead of what it hands out).
int32_t LookAheadByte(TIERAWState& S, bool& Real) {
  const int32_t c = RAWGetc(S);
  Real = c >= 0;
  return Real ? c : 0;
}

// Hands out Len bits of the buffer: bits it invented past the stream's end mean the data ended
// before the picture did.
void TakeBits(TIERAWState& S, TSegment65000& G, int32_t Len) {
  if (Len > G.RealHeld) S.BitsOverrun = true;
  G.RealHeld -= std::min(Len, G.RealHeld);
}

// Reads Count 4-bit lengths (low nibble first) and primes the bit buffer.
void StartSegment(TIERAWState& S, TSegment65000& G, int32_t Count) {
  std::fill(std::begin(G.Lengths), std::end(G.Lengths), uint8_t(0));
  for (int32_t i = 0; i + 1 < Count && i + 1 < 384; i += 2) {
    const int32_t c = RAWGetByte(S);
    G.Lengths[i] = uint8_t(c & 15);
    G.Lengths[i + 1] = uint8_t(c >> 4);
  }
  G.Bits = 0;
  G.Held = 0;
  G.RealHeld = 0;
  if ((Count & 7) == 4) {
    bool realA = false, realB = false;
    const int32_t a = LookAheadByte(S, realA), b = LookAheadByte(S, realB);
    G.Bits = uint64_t(a) << 8 | uint64_t(b);
    G.Held = 16;
    G.RealHeld = realA && realB ? 16 : 0;
  }
}

int32_t SegmentDiff(TIERAWState& S, TSegment65000& G, int32_t Len) {
  if (G.Held < Len) {
    // The four bytes go in as two 16-bit words, each high byte above its low one: the bits come
    // from the stream up to the first word with an invented byte.
    bool real[4];
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t c = LookAheadByte(S, real[k]);
      G.Bits |= uint64_t(c) << (G.Held + ((k << 3) ^ 8));
    }
    if (G.RealHeld == G.Held) G.RealHeld += real[0] && real[1] ? (real[2] && real[3] ? 32 : 16) : 0;
    G.Held += 32;
  }
  int32_t d = int32_t(G.Bits & ((uint64_t(1) << Len) - 1));
  G.Bits >>= Len;
  G.Held -= Len;
  TakeBits(S, G, Len);
  if (Len > 0 && (d & (1 << (Len - 1))) == 0) d -= (1 << Len) - 1;
  return d;
}

uint32_t CurveAt(const uint16_t (&Curve)[RAWCurveSize], int32_t v) {
  return uint32_t(Curve[std::clamp(v, 0, RAWCurveSize - 1)]) << 2;
}

struct TJpegSourceData {
  TIERAWState* S;
};

// Hands the decoder the next bytes, no more than the stream holds: a short last block is the
// end of the data, not a read past it. Whether the data ended before the picture did is the
// decoder's to say.
bool FillSwapped(TIEJpegDecompressor* D, void* UserData) {
  TIERAWState& S = *static_cast<TJpegSourceData*>(UserData)->S;
  const int64_t left = S.FileSize - RAWTell(S);
  if (left <= 0) return false;  // the decoder then sees the end of the image
  const int64_t n = RAWRead(S, S.JpegBuffer, std::min<int64_t>(left, sizeof(S.JpegBuffer)));
  if (n <= 0) return false;
  for (int64_t i = 0; i + 1 < n; i += 2) std::swap(S.JpegBuffer[i], S.JpegBuffer[i + 1]);
  IEJpegSetSourceBuffer(D, S.JpegBuffer, size_t(n));
  return true;
}

struct TJpegCloser {
  void operator()(TIEJpegDecompressor* D) const {
    IEJpegDestroyDecompress(D);
    IEJpegFreeErrorManager(D);
    IEJpegFreeDecompress(D);
  }
};

}  // namespace

void kodak_65000_load_raw(TIERAWState& S) {
  uint16_t curve[RAWCurveSize];
  ReadKodakCurve(S, curve);
  TSegment65000 seg;
  int32_t values[256];
  for (int32_t row = 0; row < S.Height; ++row) {
    if (!RAWLoadProgress(S, row, S.Height)) break;
    for (int32_t col = 0; col < S.Width; col += 256) {
      const int32_t len = std::min(256, S.Width - col);
      const int64_t save = RAWTell(S);
      StartSegment(S, seg, len);
      bool raw = false;
      for (int32_t i = 0; i < len; ++i)
        if (seg.Lengths[i] > 12) raw = true;
      if (raw) {
        RAWSeek(S, save);
        for (int32_t i = 0; i < len; i += 8) {
          uint8_t b[12];
          RAWRead(S, b, 12);
          uint32_t w[6];
          for (int32_t k = 0; k < 6; ++k) w[k] = platform::GetBE16(b + 2 * k);
          int32_t group[8];
          group[0] = int32_t((w[0] >> 12) << 8 | (w[2] >> 12) << 4 | (w[4] >> 12));
          group[1] = int32_t((w[1] >> 12) << 8 | (w[3] >> 12) << 4 | (w[5] >> 12));
          for (int32_t k = 0; k < 6; ++k) group[k + 2] = int32_t(w[k] & 0xFFF);
          for (int32_t k = 0; k < 8 && i + k < 256; ++k) values[i + k] = group[k];
        }
      } else {
        int32_t pred[2] = {0, 0};
        for (int32_t i = 0; i < len; ++i) {
          pred[i & 1] += SegmentDiff(S, seg, seg.Lengths[i]);
          values[i] = pred[i & 1];
        }
      }
      for (int32_t i = 0; i < len; ++i) RAWStore(S, row, col + i, CurveAt(curve, values[i]));
    }
  }
}

void kodak_65000_ycc_load_raw(TIERAWState& S) {
  uint16_t curve[RAWCurveSize];
  ReadKodakCurve(S, curve);
  TSegment65000 seg;
  for (int32_t row = 0; row < S.Height; row += 2) {
    if (!RAWLoadProgress(S, row, S.Height)) break;
    int32_t y[4] = {}, cb = 0, cr = 0;
    int32_t next = 0;
    for (int32_t col = 0; col < S.Width; col += 2) {
      if (col % 128 == 0) {
        const int32_t len = std::min(((S.Width - col) * 3 + 3) & ~3, 384);
        StartSegment(S, seg, len);
        y[1] = y[3] = cb = cr = 0;
        next = 0;
      }
      int32_t d[6];
      for (int32_t& v : d) v = SegmentDiff(S, seg, next < 384 ? seg.Lengths[next++] : 0);
      y[0] = d[0] + y[1];
      y[1] = y[0] + d[1];
      y[2] = d[2] + y[3];
      y[3] = y[2] + d[3];
      cb += d[4];
      cr += d[5];
      for (int32_t i = 0; i < 4; ++i) {
        const int32_t rgb[3] = {y[i] + cr, y[i], y[i] + cb};
        for (int32_t c = 0; c < 3; ++c)
          if (rgb[c] > 0) RAWStoreChannel(S, row + i / 2, col + (i & 1), c, CurveAt(curve, rgb[c]));
      }
    }
  }
}

void kodak_ycc_jpeg_load_raw(TIERAWState& S) {
  TJpegSourceData source{&S};
  std::unique_ptr<TIEJpegDecompressor, TJpegCloser> d(IEJpegNewDecompress());
  IEJpegNewErrorManager(d.get());
  IEJpegCreateDecompress(d.get());
  IEJpegSetFillInputBuffer(d.get(), FillSwapped, &source);
  IEJpegReadHeader(d.get(), true);
  // The size is checked from the header: starting the decoder sizes its buffers by the frame
  // (a progressive one's whole coefficient planes), whatever the frame claims.
  IEJpegCalcOutputDimensions(d.get());
  if (IEJpegGetOutputWidth(d.get()) != S.Width || IEJpegGetOutputHeight(d.get()) * 2 != S.Height ||
      IEJpegGetOutputComponents(d.get()) != 3)
    RAWRaise(S, ": incorrect JPEG dimensions");
  IEJpegStartDecompress(d.get());
  uint8_t** rows = IEJpegAllocSampleArray(d.get(), 1, S.Width * 3, 1);
  const int32_t lines = S.Height / 2;
  int32_t s = 0;
  for (; s < lines; ++s) {
    if (!RAWLoadProgress(S, s, lines)) break;
    if (IEJpegReadScanlines(d.get(), rows, 1) != 1) break;
    const uint8_t* px = rows[0];
    for (int32_t col = 0; col + 1 < S.Width; col += 2) {
      const uint8_t* p = px + col * 3;
      const uint8_t* q = p + 3;
      RAWStore(S, 2 * s, col, uint32_t(p[1]) << 6);
      RAWStore(S, 2 * s + 1, col + 1, uint32_t(q[1]) << 6);
      RAWStore(S, 2 * s, col + 1, uint32_t(p[0] + q[0]) << 5);
      RAWStore(S, 2 * s + 1, col, uint32_t(p[2] + q[2]) << 5);
    }
  }
  if (IEJpegGetOutputScanline(d.get()) >= IEJpegGetOutputHeight(d.get())) IEJpegFinishDecompress(d.get());
  if (s < lines || IEJpegDataEndedEarly(d.get())) S.DataCut = true;
}

}  // namespace imaging
