// The fax row decoders. Runs and modes are looked up by the next 13 or 12 bits in the tables
// built at start-up; codes with eight or more leading zeros (EOL and its relatives) are told
// apart by counting the zeros.
#include <algorithm>
#include <cstring>

#include "imaging/codecs/tiff/tif_ccitt.h"
#include "imaging/codecs/tiff/tif_ccitt_tables.h"
#include "imaging/core/ie_pixel_helpers.h"

namespace imaging {

namespace {

using namespace ccitt;

constexpr uint32_t KWhite = 1;  // decoded rows: 1 is white

int32_t RowBytes(int32_t Width) { return (Width + 7) / 8; }

// The coded bytes as a bit string; FillOrder 2 bytes are reversed as they are read.
template <bool Reverse>
struct TBits {
  const uint8_t* Data;
  int64_t Length;
  int64_t End;  // in bits
  const uint8_t* Rev;

  uint8_t Byte(int64_t i) const {
    const uint8_t b = i < Length ? Data[i] : 0;
    return Reverse ? Rev[b] : b;
  }
  // The 32 bits from Pos on, zeros past the end.
  uint32_t Peek(int64_t Pos) const {
    const int64_t i = Pos >> 3;
    uint64_t v;
    if (i + 8 <= Length) {
      if (Reverse) {
        v = 0;
        for (int32_t k = 0; k < 8; ++k) v = (v << 8) | Rev[Data[i + k]];
      } else {
        std::memcpy(&v, Data + i, 8);
        v = __builtin_bswap64(v);
      }
    } else {
      v = 0;
      for (int32_t k = 0; k < 8; ++k) v = (v << 8) | Byte(i + k);
    }
    return uint32_t((v << (Pos & 7)) >> 32);
  }
  uint32_t Bit(int64_t Pos) const { return (Byte(Pos >> 3) >> (7 - (Pos & 7))) & 1u; }
};

// Clears the bits [From, To) of a decoded row (paints them black).
void PaintBlack(uint8_t* Row, int64_t From, int64_t To) {
  if (From < 0) From = 0;
  if (To <= From) return;
  const int64_t fb = From >> 3, tb = (To - 1) >> 3;
  const uint8_t fm = uint8_t(0xFFu >> (From & 7));
  const uint8_t tm = uint8_t(0xFFu << (7 - ((To - 1) & 7)));
  if (fb == tb) {
    Row[fb] &= uint8_t(~(fm & tm));
    return;
  }
  Row[fb] &= uint8_t(~fm);
  std::memset(Row + fb + 1, 0, size_t(tb - fb - 1));
  Row[tb] &= uint8_t(~tm);
}

// The decode entry of the run code at Pos (KNoCode when none) and its length.
template <bool R>
int32_t DecodeRun(const TBits<R>& S, int64_t Pos, const TLookup* Table, int32_t& Len) {
  const uint32_t w = S.Peek(Pos);
  if (w >> 24) {
    const TLookup l = Table[w >> 19];
    Len = l.Length;
    return l.Value;
  }
  if (w == 0) return KNoCode;
  const int32_t z = __builtin_clz(w);
  Len = z + 1;
  if (z <= 10) return 105 + (z - 8);
  return z == 11 ? KEntryEOL : 108 + (z - 12);
}

// Decodes one one-dimensional row; Short is set when the data ends before the row does.
template <bool R>
int64_t Decode1D(uint8_t* Row, const TBits<R>& S, int32_t Width, int64_t Pos, const TDecodeTables& T, bool& Short) {
  std::memset(Row, 0xFF, size_t(RowBytes(Width)));
  bool white = true, pending = false, coded = false;
  int64_t a0 = 0;
  while (a0 < Width || pending) {
    if (Pos >= S.End) {
      Short = a0 < Width;
      break;
    }
    int32_t len = 0;
    const int32_t e = DecodeRun(S, Pos, white ? T.White : T.Black, len);
    if (e == KNoCode) {
      ++Pos;
      continue;
    }
    const int32_t run = EntryRun(e);
    if (run == -3) {
      if (!coded) {
        Pos += len;
        continue;
      }
      // The EOL starts the next row: leave it there.
      if (!white) PaintBlack(Row, a0, Width);
      break;
    }
    Pos += len;
    if (run < 0) continue;
    coded = true;
    if (!white) PaintBlack(Row, a0, std::min<int64_t>(a0 + run, Width));
    a0 += run;
    pending = e >= 64;
    if (!pending) white = !white;
  }
  return Pos;
}

// The run of a horizontal-mode half: make-up codes summed up to the terminating code; -1 when
// anything else comes (left unread) or the data ends.
template <bool R>
int64_t ReadRun(const TBits<R>& S, int64_t& Pos, const TLookup* Table) {
  int64_t sum = 0;
  for (;;) {
    if (Pos >= S.End) return -1;
    int32_t len = 0;
    const int32_t e = DecodeRun(S, Pos, Table, len);
    if (e == KNoCode || EntryRun(e) < 0) return -1;
    Pos += len;
    sum += EntryRun(e);
    if (e < 64) return sum;
  }
}

template <bool R>
int64_t Decode2D(uint8_t* Row, const TBits<R>& S, int32_t Width, uint8_t* Ref, int64_t Pos, bool EOLMode,
                 const TDecodeTables& T, bool& Short) {
  std::memset(Row, 0xFF, size_t(RowBytes(Width)));
  int64_t a0 = -1;
  uint32_t colour = KWhite;
  bool begun = false;
  auto start = [&] {
    if (a0 < 0) a0 = 0;
  };
  while (a0 < Width) {
    if (Pos >= S.End) {
      Short = true;
      break;
    }
    const int64_t codeStart = Pos;
    const TLookup m = T.Modes[S.Peek(Pos) >> 20];
    Pos += m.Length;
    uint8_t mode = m.Value;
    if (mode == mdZeros && EOLMode) {
      while (Pos < S.End && !S.Bit(Pos)) ++Pos;
      ++Pos;
      mode = mdEOL;
    }
    const int32_t ca0 = int32_t(std::min<int64_t>(a0, Width));
    int32_t b1, b2;
    switch (mode) {
      case mdPass:
        FindB1B2(Ref, ca0, Width, colour, KWhite, b1, b2);
        start();
        if (colour != KWhite) PaintBlack(Row, a0, b2);
        a0 = b2;
        begun = true;
        break;
      case mdHorizontal: {
        const int64_t r1 = ReadRun(S, Pos, colour == KWhite ? T.White : T.Black);
        const int64_t r2 = r1 < 0 ? -1 : ReadRun(S, Pos, colour == KWhite ? T.Black : T.White);
        if (r1 < 0 || r2 < 0) break;
        start();
        const int64_t black = colour == KWhite ? a0 + r1 : a0;
        PaintBlack(Row, black, std::min<int64_t>(black + (colour == KWhite ? r2 : r1), Width));
        a0 += r1 + r2;
        begun = true;
        break;
      }
      case mdExt1D:
      case mdExt2D:
        // Uncompressed data: each code is up to five pixels ending in black, or an exit code
        // with up to four white pixels and the colour to go on with.
        start();
        begun = true;
        while (Pos < S.End && a0 < Width) {
          const uint32_t w = S.Peek(Pos);
          const int32_t k = w ? __builtin_clz(w) + 1 : 0;
          if (k == 0 || k > 11) break;
          Pos += k;
          if (k <= 5) {
            PaintBlack(Row, std::min<int64_t>(a0 + k - 1, Width), std::min<int64_t>(a0 + k, Width));
            a0 += k;
          } else if (k == 6) {
            a0 += 5;
          } else {
            colour = S.Bit(Pos) ? KWhite : 0;
            ++Pos;
            a0 += k - 7;
            break;
          }
        }
        break;
      case mdEOL:
        if (!begun) {
          // The tag bit: 1 codes this row one-dimensionally.
          if (Pos < S.End && S.Bit(Pos++)) {
            Pos = Decode1D(Row, S, Width, Pos, T, Short);
            std::memcpy(Ref, Row, size_t(RowBytes(Width)));
            return Pos;
          }
          break;
        }
        if (colour != KWhite && a0 >= 0) PaintBlack(Row, a0, Width);
        Pos = codeStart;
        std::memcpy(Ref, Row, size_t(RowBytes(Width)));
        return Pos;
      case mdZeros:
      case mdNone:
        break;
      default: {  // vertical
        FindB1B2(Ref, ca0, Width, colour, KWhite, b1, b2);
        const int64_t a1 = int64_t(b1) + mode - mdV0;
        start();
        if (colour != KWhite) PaintBlack(Row, a0, std::min<int64_t>(a1, Width));
        a0 = a1;
        colour ^= 1u;
        begun = true;
        break;
      }
    }
  }
  std::memcpy(Ref, Row, size_t(RowBytes(Width)));
  return Pos;
}

void SetAbort(std::atomic<bool>* Aborting) {
  if (Aborting) *Aborting = true;
}

template <bool R>
TBits<R> Bits(const uint8_t* Data, int32_t Length) {
  const int64_t n = Data ? std::max(Length, 0) : 0;
  return TBits<R>{Data, n, n * 8, R ? IEReverseBitsTable() : nullptr};
}

}  // namespace

int64_t CCITTDecodeRow1D(uint8_t* Row, const uint8_t* Data, int32_t Length, int32_t Width, int64_t BitPos,
                         int32_t FillOrder, std::atomic<bool>* Aborting) {
  if (Width <= 0) return BitPos;
  const TDecodeTables* t = DecodeTables();
  bool isShort = t == nullptr;
  if (!t)
    std::memset(Row, 0xFF, size_t(RowBytes(Width)));
  else if (FillOrder == 2)
    BitPos = Decode1D(Row, Bits<true>(Data, Length), Width, BitPos, *t, isShort);
  else
    BitPos = Decode1D(Row, Bits<false>(Data, Length), Width, BitPos, *t, isShort);
  if (isShort) SetAbort(Aborting);
  return BitPos;
}

int32_t CCITTDecodeMHRow(uint8_t* Row, const uint8_t* Data, int32_t Length, int32_t Width, int32_t FillOrder,
                         std::atomic<bool>* Aborting) {
  const int64_t bits = CCITTDecodeRow1D(Row, Data, Length, Width, 0, FillOrder, Aborting);
  return int32_t(std::min<int64_t>((bits + 7) / 8, std::max(Length, 0)));
}

int64_t CCITTDecodeRow2D(uint8_t* Row, const uint8_t* Data, int32_t Length, int32_t Width, uint8_t* RefRow,
                         int64_t BitPos, int32_t FillOrder, bool EOLMode, std::atomic<bool>* Aborting) {
  if (Width <= 0) return BitPos;
  const TDecodeTables* t = DecodeTables();
  bool isShort = t == nullptr;
  if (!t)
    std::memset(Row, 0xFF, size_t(RowBytes(Width)));
  else if (FillOrder == 2)
    BitPos = Decode2D(Row, Bits<true>(Data, Length), Width, RefRow, BitPos, EOLMode, *t, isShort);
  else
    BitPos = Decode2D(Row, Bits<false>(Data, Length), Width, RefRow, BitPos, EOLMode, *t, isShort);
  if (isShort) SetAbort(Aborting);
  return BitPos;
}

}  // namespace imaging
