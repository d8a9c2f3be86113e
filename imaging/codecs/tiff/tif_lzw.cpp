#include "imaging/codecs/tiff/tif_lzw.h"

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/ie_pixel_helpers.h"

namespace imaging {

namespace {

constexpr int32_t KClear = 256;
constexpr int32_t KEnd = 257;
constexpr int32_t KFirstFree = 258;
constexpr int32_t KTableSize = 4096;
constexpr int32_t KLongest = KTableSize;  // no string is longer than the table

// --- decoder --------------------------------------------------------------------------

// One strip. Strings are kept as prefix chains and written backwards straight into the row
// buffer, which has room for one whole string past the row end; the bytes that cross the end
// start the next row.
struct TTIFFLZWDecoderState {
  std::vector<uint8_t> Reversed;  // the strip with its bits reversed, for FillOrder 2
  const uint8_t* Data = nullptr;
  int64_t Length = 0;
  int64_t BitPos = 0;
  int32_t Width = 9;
  int32_t RowBytes = 0;
  std::unique_ptr<uint8_t[]> Out;
  int32_t Used = 0;  // bytes decoded into Out by the last call, the row and what crossed it
  int32_t Prev = -1;
  int32_t NextFree = KFirstFree;
  bool Failed = false;
  uint16_t Prefix[KTableSize];
  uint8_t Suffix[KTableSize];
  uint8_t First[KTableSize];
  uint16_t Len[KTableSize];

  TTIFFLZWDecoderState(const uint8_t* Source, int32_t SourceLength, int32_t Row, int32_t FillOrder)
      : Length(SourceLength > 0 ? SourceLength : 0), RowBytes(Row), Out(new uint8_t[size_t(Row) + KLongest]) {
    if (FillOrder == 2) {
      const uint8_t* rev = IEReverseBitsTable();
      Reversed.resize(size_t(Length));
      for (int64_t i = 0; i < Length; ++i) Reversed[size_t(i)] = rev[Source[i]];
      Data = Reversed.data();
    } else {
      Data = Source;
    }
    for (int32_t c = 0; c < 256; ++c) {
      Suffix[c] = First[c] = uint8_t(c);
      Len[c] = 1;
    }
  }

  // The next code, or -1 when the strip has not got all of its bits.
  int32_t ReadCode() {
    if (BitPos + Width > Length * 8) return -1;
    const int64_t i = BitPos >> 3;
    uint32_t v;
    if (i + 4 <= Length) {
      std::memcpy(&v, Data + i, 4);
      v = __builtin_bswap32(v);
    } else {
      v = 0;
      for (int32_t k = 0; k < 4; ++k) v = (v << 8) | (i + k < Length ? Data[i + k] : 0u);
    }
    const int32_t code = int32_t((v << (BitPos & 7)) >> (32 - Width));
    BitPos += Width;
    return code;
  }

  void Reset() {
    NextFree = KFirstFree;
    Width = 9;
  }

  // Adds the string of Prev followed by Byte; false when the table is full.
  bool Add(uint8_t Byte) {
    if (NextFree >= KTableSize) return false;
    Prefix[NextFree] = uint16_t(Prev);
    Suffix[NextFree] = Byte;
    First[NextFree] = First[Prev];
    Len[NextFree] = uint16_t(Len[Prev] + 1);
    ++NextFree;
    if (NextFree == 511 || NextFree == 1023 || NextFree == 2047) ++Width;
    return true;
  }

  // Writes the string of Code at Out + Pos; returns its length.
  int32_t Emit(int32_t Code, int32_t Pos) {
    const int32_t n = Len[Code];
    uint8_t* p = Out.get() + Pos + n - 1;
    while (Code > 255) {
      *p-- = Suffix[Code];
      Code = Prefix[Code];
    }
    *p = uint8_t(Code);
    return n;
  }

  // Decodes up to the row end; false when the strip cannot give a whole row.
  bool DecodeRow() {
    int32_t pos = 0;
    if (Used > RowBytes) {
      pos = Used - RowBytes;
      std::memmove(Out.get(), Out.get() + RowBytes, size_t(pos));
    }
    bool ok = true;
    while (pos < RowBytes) {
      int32_t k = ReadCode();
      if (k == KClear) {
        Reset();
        Prev = -1;
        k = ReadCode();
      }
      if (k < 0 || k == KEnd) {
        ok = false;  // the data ends inside the row
        break;
      }
      if (Prev < 0) {
        // After the start or a clear code: a single byte, and no new string yet.
        if (k > 255) {
          ok = false;
          break;
        }
        Out[size_t(pos++)] = uint8_t(k);
        Prev = k;
        continue;
      }
      if (k < NextFree) {
        const int32_t n = Emit(k, pos);
        if (!Add(Out[size_t(pos)])) {
          ok = false;
          break;
        }
        pos += n;
      } else if (k == NextFree) {
        if (!Add(First[Prev])) {
          ok = false;
          break;
        }
        pos += Emit(k, pos);
      } else {
        ok = false;  // a code beyond the table
        break;
      }
      Prev = k;
    }
    if (!ok) std::memset(Out.get() + pos, 0, size_t(RowBytes > pos ? RowBytes - pos : 0));
    Used = pos;
    return ok;
  }
};

// --- encoder --------------------------------------------------------------------------

constexpr int32_t KHashSize = 5003;
constexpr int32_t KHashShift = 4;
constexpr int32_t KPacket = 254;

struct TTIFFLZWEncoderState {
  uint64_t Acc = 0;
  int32_t Bits = 0;
  int32_t Width = 9;
  int32_t MaxCode = 511;
  int32_t NextFree = KFirstFree;
  bool ClearFlag = false;
  int32_t Prefix = -1;
  uint8_t Buffer[KPacket];
  int32_t Used = 0;
  int32_t Keys[KHashSize];
  uint16_t Codes[KHashSize];

  void ClearHash() {
    for (int32_t& k : Keys) k = -1;
  }

  void Flush(platform::TStream& Target) {
    if (Used > 0) Target.Write(Buffer, Used);
    Used = 0;
  }

  void PutCode(int32_t Code, platform::TStream& Target) {
    Acc = (Acc << Width) | uint32_t(Code);
    Bits += Width;
    while (Bits >= 8) {
      Bits -= 8;
      Buffer[Used++] = uint8_t(Acc >> Bits);
      if (Used == KPacket) Flush(Target);
    }
    if (ClearFlag) {
      Width = 9;
      MaxCode = 511;
      ClearFlag = false;
    } else if (NextFree >= MaxCode && Width < 12) {
      ++Width;
      MaxCode = (1 << Width) - 1;
    }
  }

  void Compress(const uint8_t* Data, int32_t Count, platform::TStream& Target) {
    int32_t i0 = 0;
    if (Prefix < 0 && Count > 0) Prefix = Data[i0++];
    int32_t prefix = Prefix;
    for (int32_t n = i0; n < Count; ++n) {
      const int32_t b = Data[n];
      const int32_t key = (b << 12) + prefix;
      int32_t i = (b << KHashShift) ^ prefix;
      if (Keys[i] == key) {
        prefix = Codes[i];
        continue;
      }
      if (Keys[i] >= 0) {
        const int32_t disp = i == 0 ? 1 : KHashSize - i;
        bool found = false;
        do {
          i -= disp;
          if (i < 0) i += KHashSize;
          if (Keys[i] == key) {
            found = true;
            break;
          }
        } while (Keys[i] >= 0);
        if (found) {
          prefix = Codes[i];
          continue;
        }
      }
      PutCode(prefix, Target);
      prefix = b;
      if (NextFree > 4093) {
        ClearHash();
        NextFree = KFirstFree;
        ClearFlag = true;
        PutCode(KClear, Target);
      } else {
        Keys[i] = key;
        Codes[i] = uint16_t(NextFree++);
      }
    }
    Prefix = prefix;
  }

  void Finish(platform::TStream& Target) {
    if (Prefix >= 0) PutCode(Prefix, Target);
    PutCode(KEnd, Target);
    if (Bits > 0) {
      Buffer[Used++] = uint8_t(Acc << (8 - Bits));
      Bits = 0;
    }
    Flush(Target);
  }
};

}  // namespace

uint8_t* TIFFLZWDecompress(const uint8_t* Source, int32_t SourceLength, int32_t RowBytes, int32_t FillOrder,
                           void*& State) {
  auto* s = static_cast<TTIFFLZWDecoderState*>(State);
  if (!Source) {
    delete s;
    State = nullptr;
    return nullptr;
  }
  if (!s) {
    if (RowBytes <= 0) return nullptr;
    s = new TTIFFLZWDecoderState(Source, SourceLength, RowBytes, FillOrder);
    State = s;
  }
  if (s->Failed || !s->DecodeRow()) {
    s->Failed = true;
    return nullptr;
  }
  return s->Out.get();
}

void TIFFLZWCompress(const uint8_t* Data, int32_t Count, platform::TStream& Target, void*& State) {
  auto* s = static_cast<TTIFFLZWEncoderState*>(State);
  if (!s) {
    if (!Data) return;
    s = new TTIFFLZWEncoderState();
    State = s;
    s->ClearHash();
    s->PutCode(KClear, Target);
  }
  if (Data) {
    s->Compress(Data, Count, Target);
    return;
  }
  s->Finish(Target);
  delete s;
  State = nullptr;
}

}  // namespace imaging
