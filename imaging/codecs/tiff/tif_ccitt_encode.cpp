// The fax row encoders. Each call codes its row into a byte buffer after the bits carried from
// the previous call, writes the whole bytes and carries the rest.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/codecs/tiff/tif_ccitt.h"
#include "imaging/codecs/tiff/tif_ccitt_tables.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/streams/ie_streams.h"

namespace imaging {

namespace {

using namespace ccitt;

constexpr uint32_t KWhite = 0;  // rows to encode: 0 is white
constexpr TRunCode KEOL = {12, 0x001};
constexpr TRunCode KPass = {4, 0x1};
constexpr TRunCode KHorizontal = {3, 0x1};
// VL3 .. V0 .. VR3, by a1 - b1 + 3.
constexpr TRunCode KVertical[7] = {{7, 0x02}, {6, 0x02}, {3, 0x2}, {1, 0x1}, {3, 0x3}, {6, 0x03}, {7, 0x03}};

// Rows are padded to whole 32-bit words: 1728 pixels take 216 bytes, 1730 take 220. The reference
// copies read all of it, so Row must include the padding.
int32_t RefBytes(int32_t Width) { return (Width + 31) / 32 * 4; }

// Packs codes most significant bit first. Between calls FBits is 0 to 7 and counts the low bits of
// FAcc that have not reached FOut yet.
class TBitWriter {
public:
  TBitWriter(int32_t Width, int32_t PendingBits, uint8_t PendingByte) {
    FOut.reserve(size_t(Width > 0 ? Width : 0) / 2 + 16);
    // The carry sits at the top of PendingByte, as Write left it: 3 bits in 0xA0 are shifted down
    // to 5 and put back as a 3-bit code.
    if (PendingBits > 0 && PendingBits < 8) Put(uint32_t(PendingByte >> (8 - PendingBits)), PendingBits);
  }
  void Put(uint32_t Code, int32_t Length) {
    // Code must have no bits set above Length, or the OR would alter earlier codes. Bits already
    // written out remain higher in FAcc and are dropped by the byte cast.
    FAcc = (FAcc << Length) | Code;
    FBits += Length;
    while (FBits >= 8) {
      FBits -= 8;
      FOut.push_back(uint8_t(FAcc >> FBits));
    }
  }
  void Put(const TRunCode& C) { Put(C.Code, C.Length); }
  void PutRun(const TRunCode* Codes, int32_t Run) {
    while (Run >= 64) {
      // A run of 3000 takes entry 103 (2560), then entry 69 (384), and ends with the terminating
      // code for 56. The terminating code is needed even when 0 pixels are left.
      const int32_t m = Run > 2560 ? 40 : Run / 64;
      Put(Codes[63 + m]);
      Run -= m * 64;
    }
    Put(Codes[Run]);
  }
  // Fills the partial byte with zero bits.
  void Align() {
    if (FBits > 0) Put(0, 8 - FBits);
  }
  // Writes the whole bytes; the partial byte goes to the carry.
  void Write(platform::TStream& Target, int32_t FillOrder, std::atomic<bool>* Aborting, int32_t& PendingBits,
             uint8_t& PendingByte) {
    // Only whole bytes are reversed. The carry keeps its normal bit order and is reversed once
    // later codes have completed its byte.
    if (FillOrder == 2) {
      const uint8_t* rev = IEReverseBitsTable();
      for (uint8_t& b : FOut) b = rev[b];
    }
    if (!FOut.empty()) {
      std::atomic<bool> local{false};
      IEStreamWriteChecked(Target, Aborting ? *Aborting : local, FOut.data(), int64_t(FOut.size()));
    }
    PendingBits = FBits;
    PendingByte = FBits ? uint8_t(FAcc << (8 - FBits)) : 0;
  }

private:
  std::vector<uint8_t> FOut;
  uint64_t FAcc = 0;
  int32_t FBits = 0;
};

const TRunCode* CodesOf(uint32_t Colour) { return Colour == KWhite ? KWhiteCodes : KBlackCodes; }

// Runs alternate from white (a row that starts black begins with a white run of 0).
void Encode1D(TBitWriter& W, const uint8_t* Row, int32_t Width) {
  int32_t p = 0;
  uint32_t colour = KWhite;
  do {
    const int32_t next = NextBit(Row, p, Width, colour ^ 1u);
    W.PutRun(CodesOf(colour), next - p);
    p = next;
    colour ^= 1u;
  } while (p < Width);
}

// The two-dimensional coding procedure, a0 starting on the imaginary white pixel before the row.
void Encode2D(TBitWriter& W, const uint8_t* Row, const uint8_t* Ref, int32_t Width) {
  int32_t a0 = -1;
  uint32_t colour = KWhite;
  // a0 reaches Width only through a vertical or horizontal code. A pass code stops at b2, which is
  // below a1, so at least one more code follows.
  while (a0 < Width) {
    const int32_t a1 = NextBit(Row, a0 + 1, Width, colour ^ 1u);
    int32_t b1, b2;
    FindB1B2(Ref, a0, Width, colour, KWhite, b1, b2);
    if (b2 < a1) {
      // The colour stays the same, because the current run continues beneath b2.
      W.Put(KPass);
      a0 = b2;
    } else if (std::abs(a1 - b1) <= 3) {
      // With a1 = 12 and b1 = 10 the index is 5, the code for two pixels to the right.
      W.Put(KVertical[a1 - b1 + 3]);
      a0 = a1;
      colour ^= 1u;
    } else {
      const int32_t a2 = NextBit(Row, a1, Width, colour);
      W.Put(KHorizontal);
      // At the row start a0 is -1, but the run is counted from pixel 0.
      W.PutRun(CodesOf(colour), a1 - (a0 < 0 ? 0 : a0));
      W.PutRun(CodesOf(colour ^ 1u), a2 - a1);
      a0 = a2;
    }
  }
}

void ReleaseRef(uint8_t*& RefRow) {
  delete[] RefRow;
  RefRow = nullptr;
}

}  // namespace

void IECCITTMHEncodeRow(const uint8_t* Row, int32_t Width, platform::TStream& Target, int32_t FillOrder,
                        std::atomic<bool>* Aborting) {
  if (!Row || Width <= 0) return;
  TBitWriter w(Width, 0, 0);
  Encode1D(w, Row, Width);
  w.Align();
  // Align has left no partial byte, so the carry is always zero here and can be discarded.
  int32_t bits;
  uint8_t byte;
  w.Write(Target, FillOrder, Aborting, bits, byte);
}

// Every row starts with EOL: readers of Group 3 data find rows by it.
void IECCITTG3Encode1DRow(const uint8_t* Row, int32_t Width, platform::TStream& Target, int32_t FillOrder,
                          std::atomic<bool>* Aborting, int32_t& PendingBits, uint8_t& PendingByte) {
  if (Row && Width <= 0) return;
  TBitWriter w(Width, PendingBits, PendingByte);
  if (Row) {
    w.Put(KEOL);
    Encode1D(w, Row, Width);
  } else {
    w.Align();
  }
  w.Write(Target, FillOrder, Aborting, PendingBits, PendingByte);
}

void IECCITTG3EncodeRow(const uint8_t* Row, int32_t Width, platform::TStream& Target, int32_t FillOrder,
                        std::atomic<bool>* Aborting, uint8_t*& RefRow, int32_t& PendingBits, uint8_t& PendingByte) {
  if (Row && Width <= 0) return;
  TBitWriter w(Width, PendingBits, PendingByte);
  w.Put(KEOL);
  if (!Row) {
    w.Align();
    ReleaseRef(RefRow);
  } else if (!RefRow) {
    // The tag bit after EOL tells the reader how the row is coded: 1 for one-dimensional, 0 for
    // coded against the previous row. Without a reference row only the first is possible.
    w.Put(1, 1);
    Encode1D(w, Row, Width);
    RefRow = new uint8_t[size_t(RefBytes(Width))];
    std::memcpy(RefRow, Row, size_t(RefBytes(Width)));
  } else {
    w.Put(0, 1);
    Encode2D(w, Row, RefRow, Width);
    // The buffer was sized by the first row, so Width must not change until a null Row releases
    // it.
    std::memcpy(RefRow, Row, size_t(RefBytes(Width)));
  }
  w.Write(Target, FillOrder, Aborting, PendingBits, PendingByte);
}

void IECCITTG4EncodeRow(const uint8_t* Row, int32_t Width, platform::TStream& Target, int32_t FillOrder,
                        std::atomic<bool>* Aborting, uint8_t*& RefRow, int32_t& PendingBits, uint8_t& PendingByte) {
  if (Row && Width <= 0) return;
  TBitWriter w(Width, PendingBits, PendingByte);
  if (!Row) {
    // Two EOLs in a row end the Group 4 data; the rows themselves carry none.
    w.Put(KEOL);
    w.Put(KEOL);
    w.Align();
    ReleaseRef(RefRow);
  } else {
    // The first row is coded against an all-white row, so the buffer has to start zeroed.
    if (!RefRow) RefRow = new uint8_t[size_t(RefBytes(Width))]();
    Encode2D(w, Row, RefRow, Width);
    std::memcpy(RefRow, Row, size_t(RefBytes(Width)));
  }
  w.Write(Target, FillOrder, Aborting, PendingBits, PendingByte);
}

}  // namespace imaging
