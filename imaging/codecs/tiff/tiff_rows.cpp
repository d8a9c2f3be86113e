/*
 * Turns the bytes of one strip or tile into rows of samples. The cursor must be begun first; each
 * TIFFDecodeRow call then picks the decoder by compression, moves the cursor on and widens samples
 * of 2 to 7 bits to bytes. Where the strip stands is kept as a byte count, a bit position, an LZW
 * state or an inflater, depending on the coding, so rows can only be decoded in order. Undoing the
 * predictor is a separate pass over a row already decoded.
 */
#include "imaging/codecs/tiff/tiff_rows.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <zlib.h>

#include "imaging/codecs/tiff/tif_ccitt.h"

namespace imaging {

namespace {

// Swaps nibbles, then bit pairs, then neighbouring bits: 0x01 becomes 0x10, 0x40 and finally 0x80.
uint8_t ReverseBits(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

int32_t ClampLength(int64_t Length) { return int32_t(std::clamp<int64_t>(Length, 0, INT_MAX)); }

// False when the data ran out before the row was complete.
bool DecodePackBits(uint8_t* Row, TIFFStripCursor& C, int64_t RowBytes, bool Reverse) {
  auto next = [&]() -> uint8_t {
    const uint8_t b = C.Start[C.Consumed++];
    return Reverse ? ReverseBits(b) : b;
  };
  int64_t out = 0;
  while (out < RowBytes && C.Consumed < C.Length) {
    const int8_t h = int8_t(next());
    // A header of -128 is a no-op in PackBits: it yields no bytes and the next byte is again a
    // header.
    if (h == -128) continue;
    if (h < 0) {
      if (C.Consumed >= C.Length) break;
      const uint8_t v = next();
      // The rest of a run that crosses the row end is dropped.
      const int64_t n = std::min<int64_t>(1 - h, RowBytes - out);
      // A negative header h repeats one byte 1 - h times: 0xFE is -2 and gives three copies.
      std::memset(Row + out, v, size_t(n));
      out += n;
    } else {
      // A header h of 0 or more is followed by h + 1 literal bytes. Those beyond the row end are
      // still consumed, so that the next row starts on a header.
      for (int32_t k = 0; k <= h && C.Consumed < C.Length; ++k) {
        const uint8_t v = next();
        if (out < RowBytes) Row[out++] = v;
      }
    }
  }
  if (out < RowBytes) std::memset(Row + out, 0, size_t(RowBytes - out));
  return out == RowBytes;
}

// Samples of 2, 3, 5, 6 or 7 bits to one byte each, most significant bits first.
void UnpackSamples(uint8_t* Row, int64_t RowBytes, int32_t Bits) {
  const int64_t samples = RowBytes * 8 / Bits;
  // The unpacked row is longer than the packed one, so writing in place would overwrite bytes not
  // yet read.
  std::vector<uint8_t> tmp(static_cast<size_t>(samples));
  const uint32_t mask = (1u << Bits) - 1;
  int64_t bit = 0;
  for (int64_t i = 0; i < samples; ++i, bit += Bits) {
    // Up to 7 bits from at most two bytes.
    const int64_t byte = bit >> 3;
    const uint32_t two = (uint32_t(Row[byte]) << 8) | (byte + 1 < RowBytes ? Row[byte + 1] : 0);
    // With 3-bit samples the third starts at bit 6: the shift is 16 - 3 - 6 = 7, which joins the
    // last two bits of one byte to the first bit of the next.
    tmp[size_t(i)] = uint8_t((two >> (16 - Bits - (bit & 7))) & mask);
  }
  std::memcpy(Row, tmp.data(), tmp.size());
}

}  // namespace

// The strip's zlib stream, inflated straight into the rows as they are asked for.
struct TIFFInflater {
  z_stream Z{};
  bool Open = false;
  bool Ended = false;  // the stream or its data ended

  TIFFInflater(const uint8_t* Data, int64_t Length) {
    // zlib reads from the caller's bytes without copying them, so the strip's data must outlive
    // the inflater.
    Z.next_in = const_cast<Bytef*>(Data);
    Z.avail_in = uInt(std::clamp<int64_t>(Length, 0, UINT_MAX));
    Open = inflateInit(&Z) == Z_OK;
    Ended = !Open;
  }
  ~TIFFInflater() {
    if (Open) inflateEnd(&Z);
  }
  // zlib's internal state refers back to its z_stream, so a copy could neither inflate nor be
  // released properly.
  TIFFInflater(const TIFFInflater&) = delete;
  TIFFInflater& operator=(const TIFFInflater&) = delete;

  // Inflates up to Count bytes into Out; the number made, or -1 on invalid data.
  int64_t Read(uint8_t* Out, int64_t Count) {
    if (Ended) return 0;
    Z.next_out = Out;
    Z.avail_out = uInt(Count);
    while (Z.avail_out > 0) {
      const int rc = inflate(&Z, Z_NO_FLUSH);
      // Z_BUF_ERROR with no input left means truncated data. It ends the stream like a regular
      // end, and the bytes made so far still count.
      if (rc == Z_STREAM_END || (rc == Z_BUF_ERROR && Z.avail_in == 0)) {
        Ended = true;
        break;
      }
      if (rc != Z_OK) {
        Ended = true;
        return -1;
      }
    }
    return Count - int64_t(Z.avail_out);
  }
};

namespace {

template <typename T>
void UndoDifferences(T* Row, int32_t Width, int32_t Stride) {
  // Runs left to right because each sample needs its left neighbour already restored. Sums wrap at
  // the sample's width: in 8 bits, 250 + 10 gives 4.
  for (int64_t i = Stride; i < int64_t(Width) * Stride; ++i) Row[i] = T(Row[i] + Row[i - Stride]);
}

}  // namespace

int64_t TIFFRowBytes(int64_t Width, int32_t SamplesPerPixel, int32_t BitsPerSample) {
  // Rows are padded to whole bytes: 10 pixels of one 1-bit sample take (10 + 7) / 8 = 2 bytes.
  return (Width * SamplesPerPixel * BitsPerSample + 7) / 8;
}

int64_t TIFFRowBufferSize(int64_t Width, int32_t SamplesPerPixel, int32_t BitsPerSample) {
  // Samples of 2 to 7 bits are unpacked to a byte each (at most four per stored byte).
  const int64_t bytes = TIFFRowBytes(Width, SamplesPerPixel, BitsPerSample);
  // Padding bits are unpacked as well: five 4-bit samples are stored in 3 bytes and unpack to 6.
  const int64_t unpacked = BitsPerSample > 1 && BitsPerSample < 8 ? bytes * 8 / BitsPerSample : 0;
  return std::max(bytes, unpacked) + 32;
}

void TIFFStripCursor::Begin(const TTIFFVars& V, const uint8_t* Data, int64_t Bytes, int32_t Width) {
  // A strip without data reads as an empty block, never through a null pointer.
  static const uint8_t KNoData[1] = {0};
  // Must come before Vars changes, since End releases the old LZW state through the old page's
  // decoder.
  End();
  // Only the pointer is kept, so the page state must outlive the cursor's use of it.
  Vars = &V;
  Start = Data ? Data : KNoData;
  Length = Data ? std::max<int64_t>(0, Bytes) : 0;
  Consumed = 0;
  BitPos = 0;
  Short = false;
  // Two-dimensional fax codes describe a row by its changes from the row above; the first row is
  // coded against an imaginary white one.
  if (V.Compression >= 2 && V.Compression <= 4) RefLine.assign(size_t((int64_t(Width) + 7) / 8), 0xFF);
}

bool TIFFStripCursor::Exhausted() const {
  switch (Vars ? Vars->Compression : 0) {
    case 1: case 2: case 32773: return Consumed >= Length;
    // Before the first row is decoded there is no inflater, and the strip does not count as
    // exhausted.
    case 8: case 32946: return Inflater && Inflater->Ended;
    default: return false;
  }
}

void TIFFStripCursor::End() {
  // A call with no data and the old state asks the decoder to free it. Clearing the pointer
  // afterwards makes a second End harmless.
  if (LZWState && Vars && Vars->LZWDecoder) Vars->LZWDecoder(nullptr, 0, 0, 1, LZWState);
  LZWState = nullptr;
  Inflater.reset();
}

bool TIFFDecodeRow(uint8_t*& Row, TIFFStripCursor& C, int64_t RowBytes, int32_t Width,
                   const TTIFFVars& V, std::atomic<bool>* Aborting) {
  const bool reverse = V.FillOrder == 2;
  switch (V.Compression) {
    case 1: {
      const int64_t left = std::max<int64_t>(0, C.Length - C.Consumed);
      uint8_t* src = const_cast<uint8_t*>(C.Start) + C.Consumed;
      if (left <= 0) return false;
      // Only complete 8-bit rows are used in place. Narrower samples grow when unpacked and would
      // overwrite the strip's following rows.
      if (V.BitsPerSample == 8 && left >= RowBytes) {
        Row = src;
      } else {
        std::memcpy(Row, src, size_t(std::min(left, RowBytes)));
        if (left < RowBytes) std::memset(Row + left, 0, size_t(RowBytes - left));
      }
      C.Short = left < RowBytes;
      // When Row points into the strip this rewrites the strip's own bytes, so the data must be
      // writable and each row decoded once.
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
      // Bit 0 of T4Options selects two-dimensional Group 3 coding. BitPos counts from the strip's
      // start, as the whole strip is passed for every row.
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
      // The strip's start is passed for every row; the decoder's progress is carried in LZWState.
      const uint8_t* r = V.LZWDecoder(C.Start, ClampLength(C.Length), int32_t(RowBytes), V.FillOrder, C.LZWState);
      if (!r) return false;
      std::memcpy(Row, r, size_t(RowBytes));
      break;
    }
    case 8:
    case 32946: {
      if (!C.Inflater) C.Inflater = std::make_shared<TIFFInflater>(C.Start, C.Length);
      const int64_t got = C.Inflater->Read(Row, RowBytes);
      // Covers both invalid data (-1) and a stream that ended before this row (0).
      if (got <= 0) return false;
      if (got < RowBytes) std::memset(Row + got, 0, size_t(RowBytes - got));
      C.Short = got < RowBytes;
      break;
    }
    case 32773:
      if (C.Consumed >= C.Length) return false;
      C.Short = !DecodePackBits(Row, C, RowBytes, reverse);
      break;
    default:
      break;
  }

  const int32_t bits = V.BitsPerSample;
  int64_t samples = RowBytes;
  if (bits == 4) {
    // Goes backwards because byte i expands to bytes 2i and 2i + 1, which a forward pass would
    // overwrite before reading them. A byte 0xA3 becomes 10 and 3.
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
  // Only grey samples are scaled; others, such as palette indices, keep their values. A 4-bit 7
  // becomes (7 * 255 + 7) / 15 = 119.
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
  // Differences are taken between equal channels of neighbouring pixels, so interleaved RGB looks
  // back three samples and a planar row one.
  const int32_t stride = Planar ? 1 : V.SamplesPerPixel;
  if (V.BitsPerSample == 8)
    UndoDifferences(Row, Width, stride);
  else if (V.BitsPerSample == 16)
    UndoDifferences(reinterpret_cast<uint16_t*>(Row), Width, stride);
}

}  // namespace imaging
