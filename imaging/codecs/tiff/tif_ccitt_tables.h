// What the fax row decoders and encoders share: the run-code tables, the decode lookup tables
// built at start-up, and the search for changing elements.
#pragma once

#include <cstdint>
#include <cstring>

namespace imaging::ccitt {

// One run code: entries 0-63 terminate runs 0-63, 64-90 are the make-up codes 64-1728, 91-103
// the extended make-up codes 1792-2560 (the same for both colours).
struct TRunCode {
  uint8_t Length;
  uint16_t Code;
};
constexpr int32_t KRunCodeCount = 104;
extern const TRunCode KWhiteCodes[KRunCodeCount];
extern const TRunCode KBlackCodes[KRunCodeCount];

// Decode entries beyond the run codes: 104 is EOL (eleven zeros and a one), 105-107 are eight
// to ten zeros and a one (no pixels), 108-127 EOLs with 1 to 20 more zeros; 128 is no code.
constexpr int32_t KEntryEOL = 104;
constexpr int32_t KNoCode = 128;

// The run of a decode entry: pixels, -1 for no pixels, -3 for EOL.
inline int32_t EntryRun(int32_t Entry) {
  if (Entry < 64) return Entry;
  if (Entry < KEntryEOL) return (Entry - 63) * 64;
  if (Entry >= 105 && Entry <= 107) return -1;
  return -3;
}

// Two-dimensional modes, in the order they are tried.
enum TMode : uint8_t {
  mdZeros = 0,  // twelve zero bits
  mdPass = 1,
  mdHorizontal = 2,
  mdVL3 = 3,  // vertical modes 3-9: a1 = b1 + mode - 6
  mdV0 = 6,
  mdVR3 = 9,
  mdExt1D = 10,
  mdExt2D = 11,
  mdEOL = 12,
  mdNone = 13,  // no mode code matches: the twelve bits are skipped
};

struct TLookup {
  uint8_t Length;
  uint8_t Value;
};

// Filled by TifCCITTStaticInit: run entries by the next 13 bits (for windows with fewer than
// eight leading zeros) and modes by the next 12 bits.
struct TDecodeTables {
  TLookup White[1 << 13];
  TLookup Black[1 << 13];
  TLookup Modes[1 << 12];
};
// Null outside start-up and shut-down.
const TDecodeTables* DecodeTables();

// The first position >= From whose bit equals Bit (0 or 1), or Width. Reads only the
// Ceil(Width / 8) bytes of Row.
inline int32_t NextBit(const uint8_t* Row, int32_t From, int32_t Width, uint32_t Bit) {
  if (From >= Width) return Width;
  if (From < 0) From = 0;
  const uint32_t flip = Bit ? 0x00 : 0xFF;
  const int32_t bytes = (Width + 7) >> 3;
  int32_t i = From >> 3;
  uint32_t x = (Row[i] ^ flip) & (0xFFu >> (From & 7));
  if (x == 0) {
    const uint64_t same = flip ? ~uint64_t(0) : 0;
    for (++i;; ++i) {
      while (i + 8 <= bytes) {
        uint64_t v;
        std::memcpy(&v, Row + i, 8);
        if (v != same) break;
        i += 8;
      }
      if (i >= bytes) return Width;
      x = Row[i] ^ flip;
      if (x) break;
    }
  }
  const int32_t p = i * 8 + __builtin_clz(x) - 24;
  return p < Width ? p : Width;
}

inline uint32_t GetBit(const uint8_t* Row, int32_t Pos) { return (Row[Pos >> 3] >> (7 - (Pos & 7))) & 1u; }

// b1 and b2 of the two-dimensional codes on Ref: b1 is the first changing element after A0
// (which may be -1) whose colour is not Colour; b2 the next change after it. White is the bit
// value of white pixels; the imaginary pixel before the row is white.
inline void FindB1B2(const uint8_t* Ref, int32_t A0, int32_t Width, uint32_t Colour, uint32_t White, int32_t& B1,
                     int32_t& B2) {
  const int32_t start = A0 + 1 < 0 ? 0 : A0 + 1;
  if (start >= Width) {
    B1 = B2 = Width;
    return;
  }
  const uint32_t before = start > 0 ? GetBit(Ref, start - 1) : White;
  int32_t p = start;
  if (before != Colour) p = NextBit(Ref, p, Width, Colour);
  B1 = NextBit(Ref, p, Width, Colour ^ 1u);
  B2 = NextBit(Ref, B1, Width, Colour);
}

}  // namespace imaging::ccitt
