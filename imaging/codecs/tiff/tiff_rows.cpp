#include "imaging/codecs/tiff/tiff_rows.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "imaging/codecs/tiff/tif_ccitt.h"
#include "imaging/core/streams/ie_zlib_streams.h"

namespace imaging {

namespace {

uint8_t ReverseBits(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

int32_t ClampLength(int64_t Length) { return int32_t(std::clamp<int64_t>(Length, 0, INT_MAX)); }

void DecodePackBits(uint8_t* Row, TIFFStripCursor& C, int64_t RowBytes, bool Reverse) {
  auto next = [&]() -> uint8_t {
    const uint8_t b = C.Start[C.Consumed++];
    return Reverse ? ReverseBits(b) : b;
  };
  int64_t out = 0;
  while (out < RowBytes && C.Consumed < C.Length) {
    const int8_t h = int8_t(next());
    if (h == -128) continue;
    if (h < 0) {
      if (C.Consumed >= C.Length) break;
      const uint8_t v = next();
      // The rest of a run that crosses the row end is dropped.
      const int64_t n = std::min<int64_t>(1 - h, RowBytes - out);
      std::memset(Row + out, v, size_t(n));
      out += n;
    } else {
      for (int32_t k = 0; k <= h && C.Consumed < C.Length; ++k) {
        const uint8_t v = next();
        if (out < RowBytes) Row[out++] = v;
      }
    }
  }
  if (out < RowBytes) std::memset(Row + out, 0, size_t(RowBytes - out));
}

// Samples of 2, 3, 5, 6 or 7 bits to one byte each, most significant bits first.
void UnpackSamples(uint8_t* Row, int64_t RowBytes, int32_t Bits) {
  const int64_t samples = RowBytes * 8 / Bits;
  std::vector<uint8_t> tmp(static_cast<size_t>(samples));
  const uint32_t mask = (1u << Bits) - 1;
  int64_t bit = 0;
  for (int64_t i = 0; i < samples; ++i, bit += Bits) {
    // Up to 7 bits from at most two bytes.
    const int64_t byte = bit >> 3;
    const uint32_t two = (uint32_t(Row[byte]) << 8) | (byte + 1 < RowBytes ? Row[byte + 1] : 0);
    tmp[size_t(i)] = uint8_t((two >> (16 - Bits - (bit & 7))) & mask);
  }
  std::memcpy(Row, tmp.data(), tmp.size());
}

template <typename T>
void UndoDifferences(T* Row, int32_t Width, int32_t Stride) {
  for (int64_t i = Stride; i < int64_t(Width) * Stride; ++i) Row[i] = T(Row[i] + Row[i - Stride]);
}

}  // namespace

int64_t TIFFRowBytes(int64_t Width, int32_t SamplesPerPixel, int32_t BitsPerSample) {
  return (Width * SamplesPerPixel * BitsPerSample + 7) / 8;
}

int64_t TIFFRowBufferSize(int64_t Width, int32_t SamplesPerPixel, int32_t BitsPerSample) {
  // Samples of 2 to 7 bits are unpacked to a byte each (at most four per stored byte).
  const int64_t bytes = TIFFRowBytes(Width, SamplesPerPixel, BitsPerSample);
  const int64_t unpacked = BitsPerSample > 1 && BitsPerSample < 8 ? bytes * 8 / BitsPerSample : 0;
  return std::max(bytes, unpacked) + 32;
}

void TIFFStripCursor::Begin(const TTIFFVars& V, const uint8_t* Data, int64_t Bytes, int32_t Width, int32_t ARows) {
  // A strip without data reads as an empty block, never through a null pointer.
  static const uint8_t KNoData[1] = {0};
  Vars = &V;
  Rows = ARows;
  Start = Data ? Data : KNoData;
  Length = Data ? std::max<int64_t>(0, Bytes) : 0;
  Consumed = 0;
  BitPos = 0;
  Inflated.clear();
  InflateDone = false;
  LZWState = nullptr;
  if (V.Compression >= 2 && V.Compression <= 4) RefLine.assign(size_t((int64_t(Width) + 7) / 8), 0xFF);
}

bool TIFFStripCursor::Exhausted(int32_t RowInStrip, int64_t RowBytes) const {
  switch (Vars ? Vars->Compression : 0) {
    case 1: case 2: case 32773: return Consumed >= Length;
    case 8: case 32946: return InflateDone && int64_t(RowInStrip) * RowBytes >= int64_t(Inflated.size());
    default: return false;
  }
}

void TIFFStripCursor::End() {
  if (LZWState && Vars && Vars->LZWDecoder) Vars->LZWDecoder(nullptr, 0, 0, 1, LZWState);
  LZWState = nullptr;
  Inflated.clear();
  Inflated.shrink_to_fit();
}

bool TIFFDecodeRow(int32_t RowInStrip, uint8_t*& Row, TIFFStripCursor& C, int64_t RowBytes, int32_t Width,
                   const TTIFFVars& V, std::atomic<bool>* Aborting) {
  const bool reverse = V.FillOrder == 2;
  switch (V.Compression) {
    case 1: {
      const int64_t left = std::max<int64_t>(0, C.Length - C.Consumed);
      uint8_t* src = const_cast<uint8_t*>(C.Start) + C.Consumed;
      if (V.BitsPerSample == 8 && left >= RowBytes) {
        Row = src;
      } else {
        if (left > 0) std::memcpy(Row, src, size_t(std::min(left, RowBytes)));
        if (left < RowBytes) std::memset(Row + left, 0, size_t(RowBytes - left));
      }
      if (reverse && V.BitsPerSample <= 8)
        for (int64_t i = 0; i < RowBytes; ++i) Row[i] = ReverseBits(Row[i]);
      C.Consumed += std::min(left, RowBytes);
      break;
    }
    case 2: {
      const int64_t left = std::max<int64_t>(0, C.Length - C.Consumed);
      C.Consumed += CCITTDecodeMHRow(Row, C.Start + C.Consumed, ClampLength(left), Width, V.FillOrder, Aborting);
      break;
    }
    case 3:
      if (V.T4Options & 1)
        C.BitPos = CCITTDecodeRow2D(Row, C.Start, ClampLength(C.Length), Width, C.RefLine.data(), C.BitPos,
                                    V.FillOrder, true, Aborting);
      else
        C.BitPos = CCITTDecodeRow1D(Row, C.Start, ClampLength(C.Length), Width, C.BitPos, V.FillOrder, Aborting);
      break;
    case 4:
      C.BitPos = CCITTDecodeRow2D(Row, C.Start, ClampLength(C.Length), Width, C.RefLine.data(), C.BitPos,
                                  V.FillOrder, (V.T4Options & 4) != 0, Aborting);
      break;
    case 5: {
      if (!V.LZWDecoder || RowBytes > INT_MAX) return false;
      const uint8_t* r = V.LZWDecoder(C.Start, ClampLength(C.Length), int32_t(RowBytes), V.FillOrder, C.LZWState);
      if (!r) return false;
      std::memcpy(Row, r, size_t(RowBytes));
      break;
    }
    case 8:
    case 32946: {
      if (!C.InflateDone) {
        C.InflateDone = true;
        // Never more than the strip's rows need, whatever the data would inflate to, nor
        // more room at first than deflate can make of the data (about 1032:1).
        const int64_t want = RowBytes * std::max(C.Rows, 1);
        try {
          ZDecompressBuffer(C.Start, C.Length, C.Inflated, std::min(want, C.Length * 1032 + 1024), want);
        } catch (const platform::Exception&) {
          C.Inflated.clear();
          return false;
        }
      }
      const int64_t at = int64_t(RowInStrip) * RowBytes;
      const int64_t have = std::clamp<int64_t>(int64_t(C.Inflated.size()) - at, 0, RowBytes);
      if (have == RowBytes && V.BitsPerSample == 8) {
        Row = C.Inflated.data() + at;
        break;
      }
      if (have > 0) std::memcpy(Row, C.Inflated.data() + at, size_t(have));
      if (have < RowBytes) std::memset(Row + have, 0, size_t(RowBytes - have));
      break;
    }
    case 32773:
      DecodePackBits(Row, C, RowBytes, reverse);
      break;
    default:
      break;
  }

  const int32_t bits = V.BitsPerSample;
  int64_t samples = RowBytes;
  if (bits == 4) {
    for (int64_t i = RowBytes - 1; i >= 0; --i) {
      const uint8_t b = Row[i];
      Row[2 * i] = uint8_t(b >> 4);
      Row[2 * i + 1] = uint8_t(b & 15);
    }
    samples = 2 * RowBytes;
  } else if ((bits == 2 || bits == 3 || (bits >= 5 && bits <= 7)) && (V.Compression < 2 || V.Compression > 4)) {
    UnpackSamples(Row, RowBytes, bits);
    samples = RowBytes * 8 / bits;
  }
  if ((V.Photometric == 0 || V.Photometric == 1) && bits > 1 && bits < 8) {
    // 7-bit samples are doubled; the other depths are stretched so that the largest is 255.
    const int32_t maxv = (1 << bits) - 1;
    for (int64_t i = 0; i < samples; ++i)
      Row[i] = uint8_t(bits == 7 ? Row[i] * 2 : (Row[i] * 255 + maxv / 2) / maxv);
  }
  return true;
}

void TIFFUndoPredictor(const TTIFFVars& V, uint8_t* Row, int32_t Width, bool Planar) {
  if (V.Predictor != 2 || (V.Compression != 5 && V.Compression != 8 && V.Compression != 32946)) return;
  const int32_t stride = Planar ? 1 : V.SamplesPerPixel;
  if (V.BitsPerSample == 8)
    UndoDifferences(Row, Width, stride);
  else if (V.BitsPerSample == 16)
    UndoDifferences(reinterpret_cast<uint16_t*>(Row), Width, stride);
}

}  // namespace imaging
