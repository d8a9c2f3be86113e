/*
 * Reads TIFF directories and their tag values from a stream in either byte order. TIFFLoadIFD
 * comes first: it walks the chain, keeps one directory's entries and builds a tag index over them.
 * The accessors then look an entry up through Find and take its value from the 32-bit value field
 * or, when it is too large for that, from the stream through ReadAt, which bounds the access and
 * zero-fills what is missing. Reads move the position of the shared stream. TIFFWindowStream
 * shifts positions for a structure that starts inside a larger stream.
 */
#include "imaging/metadata/tiff_ifd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "imaging/core/streams/ie_streams.h"

namespace imaging {

// The underlying stream is positioned anew on each call, because other users may have moved it in
// between. A negative result counts as 0, so FPosition advances only by the bytes delivered.
int64_t TIFFWindowStream::Read(void* Buffer, int64_t Count) {
  FStream.SetPosition(FBase + FPosition);
  const int64_t n = std::max<int64_t>(0, FStream.Read(Buffer, Count));
  FPosition += n;
  return n;
}

int64_t TIFFWindowStream::Write(const void* Buffer, int64_t Count) {
  FStream.SetPosition(FBase + FPosition);
  const int64_t n = std::max<int64_t>(0, FStream.Write(Buffer, Count));
  FPosition += n;
  return n;
}

// A target before the window's start is clamped to 0, so the view cannot reach data ahead of
// FBase; a target past the end is kept as it is.
int64_t TIFFWindowStream::Seek(int64_t Offset, platform::TSeekOrigin Origin) {
  const int64_t from = Origin == platform::soBeginning ? 0 : Origin == platform::soCurrent ? FPosition : Size();
  FPosition = std::max<int64_t>(0, from + Offset);
  return FPosition;
}

int64_t TIFFWindowStream::Size() { return std::max<int64_t>(0, FStream.Size() - FBase); }

int64_t TIFFWindowStream::SizeBound() { return std::max<int64_t>(0, IEStreamSizeBound(FStream) - FBase); }

int32_t TIFFTypeSize(uint16_t Type) {
  switch (Type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

uint16_t TIFFIFDReader::U16(const uint8_t* P) const {
  return LittleEndian ? uint16_t(P[0] | (P[1] << 8)) : uint16_t((P[0] << 8) | P[1]);
}

uint32_t TIFFIFDReader::U32(const uint8_t* P) const {
  return LittleEndian ? uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24)
                      : (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | uint32_t(P[3]);
}

// A bound of the size, which reads nothing: a stream read forward only (a pipe) is read no
// further than the directories and data asked for.
int64_t TIFFStreamSizeBound(platform::TStream& Stream) {
  // A window is measured by the stream under it, so that the bound holds through it too.
  if (auto* window = dynamic_cast<TIFFWindowStream*>(&Stream)) return window->SizeBound();
  return IEStreamSizeBound(Stream);
}

// This may be more than the stream really delivers, so callers also look at the number of bytes
// ReadAt returns.
int64_t TIFFIFDReader::DataSize() const { return std::max<int64_t>(0, TIFFStreamSizeBound(*Stream) - BaseOffset); }

int64_t TIFFIFDReader::ReadAt(int64_t Offset, void* Buffer, int64_t Count) const {
  if (Count <= 0) return 0;
  // The whole buffer is cleared before any early return, so callers that ignore the result see
  // zeros and not stale memory. With 100 bytes of data, 8 bytes asked at offset 96 give 4 read
  // bytes, 4 zeros and a result of 4.
  std::memset(Buffer, 0, size_t(Count));
  if (Offset < 0 || Offset >= DataSize()) return 0;
  Stream->SetPosition(BaseOffset + Offset);
  return std::max<int64_t>(0, Stream->Read(Buffer, std::min(Count, DataSize() - Offset)));
}

// The walk goes on after the wanted directory has been loaded, because Count must cover the whole
// chain. Of the other directories only the entry count and the link to the next one are read.
bool TIFFIFDReader::TIFFLoadIFD(int32_t Index, uint32_t FirstOffset, int32_t& Count) {
  Count = 0;
  Entries.clear();
  Offset = 0;
  Truncated = false;
  bool loaded = false;
  const int64_t size = DataSize();
  std::unordered_set<uint32_t> visited;
  uint32_t offset = FirstOffset;
  // The insert fails for an offset already seen, which ends a chain that loops back through
  // several directories.
  while (offset != 0 && Count < TIFFMaxIFDs && visited.insert(offset).second) {
    uint8_t b[4];
    if (ReadAt(offset, b, 2) != 2) break;
    int64_t n = U16(b);
    // A directory without entries ends the chain and is not counted.
    if (n == 0) break;
    const int64_t first = int64_t(offset) + 2;
    if (Count == Index) {
      // A count that the stream cannot hold is cut to the entries present, also where the
      // stream delivers less than its size says.
      const int64_t declared = n;
      // With 100 bytes of data and the entries starting at 10, at most 90 / 12 = 7 of them are
      // kept. This bounds the allocation before anything is read.
      n = std::min<int64_t>(n, std::max<int64_t>(0, size - first) / 12);
      std::vector<uint8_t> raw(size_t(n) * 12);
      n = std::min<int64_t>(n, ReadAt(first, raw.data(), int64_t(raw.size())) / 12);
      Truncated = n < declared;
      Entries.resize(size_t(n));
      for (int64_t i = 0; i < n; ++i) {
        const uint8_t* p = raw.data() + i * 12;
        TIFFIFDEntry& e = Entries[size_t(i)];
        e.Tag = U16(p);
        e.Type = U16(p + 2);
        e.Count = int32_t(U32(p + 4));
        e.Value = U32(p + 8);
      }
      loaded = true;
      Offset = offset;
    }
    ++Count;
    // The link follows the last entry: a directory at offset 8 with 10 entries has it at 10 + 120
    // = 130.
    const int64_t next = first + n * 12;
    if (next + 4 > size) break;
    ReadAt(next, b, 4);
    const uint32_t following = U32(b);
    // Offsets below 8 would fall into the TIFF header. These, a link to the directory itself and
    // one past the data all end the chain.
    offset = (following == offset || following < 8 || int64_t(following) >= size) ? 0 : following;
  }
  if (!loaded) Entries.clear();
  FIndex.clear();
  FIndex.reserve(Entries.size());
  for (size_t i = 0; i < Entries.size(); ++i) FIndex.emplace_back(Entries[i].Tag, int32_t(i));
  // Stable: of entries with the same tag, the first stays first and the others are dropped.
  std::stable_sort(FIndex.begin(), FIndex.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  FIndex.erase(std::unique(FIndex.begin(), FIndex.end(), [](const auto& A, const auto& B) { return A.first == B.first; }),
               FIndex.end());
  // Entries is public and may change after loading; a different size tells TIFFFindTag that the
  // index no longer fits.
  FIndexed = Entries.size();
  return loaded;
}

const TIFFIFDEntry* TIFFIFDReader::Find(uint16_t Tag) const {
  const int32_t i = TIFFFindTag(Tag);
  return i < 0 ? nullptr : &Entries[size_t(i)];
}

// Searches the index by bisection while its recorded size matches Entries, and scans the entries
// in order otherwise. Both ways give the first entry of a repeated tag.
int32_t TIFFIFDReader::TIFFFindTag(uint16_t Tag) const {
  if (FIndexed == Entries.size() && !Entries.empty()) {
    const auto at = std::lower_bound(FIndex.begin(), FIndex.end(), Tag,
                                     [](const std::pair<uint16_t, int32_t>& E, uint16_t T) { return E.first < T; });
    // A hit counts only if the entry still bears the tag; if it was changed in place, the scan
    // below decides.
    if (at != FIndex.end() && at->first == Tag && size_t(at->second) < Entries.size() &&
        Entries[size_t(at->second)].Tag == Tag)
      return at->second;
    if (at == FIndex.end() || at->first != Tag) return -1;
  }
  for (size_t i = 0; i < Entries.size(); ++i)
    if (Entries[i].Tag == Tag) return int32_t(i);
  return -1;
}

// In a big-endian file small types sit at the top of the value field: a SHORT of 5 is held as
// 0x00050000, so it is shifted down by 16. The stream is not read.
int32_t TIFFIFDReader::TIFFGetInteger(uint16_t Tag, int32_t Default) const {
  const TIFFIFDEntry* e = Find(Tag);
  if (!e) return Default;
  switch (e->Type) {
    case 1: case 6: case 7: return int32_t(LittleEndian ? e->Value & 0xFF : e->Value >> 24);
    case 3: case 8: return int32_t(LittleEndian ? e->Value & 0xFFFF : e->Value >> 16);
    default: return int32_t(e->Value);
  }
}

int32_t TIFFIFDReader::TIFFGetIntegerAt(uint16_t Tag, int32_t I, int32_t Default) const {
  const TIFFIFDEntry* e = Find(Tag);
  if (!e || I < 0 || I >= e->Count) return Default;
  uint8_t b[4];
  if (e->Type == 4) {
    if (e->Count == 1) return int32_t(e->Value);
    // The sum is made in 64 bits, so a large offset plus index cannot wrap round to a position
    // inside the data.
    if (ReadAt(int64_t(e->Value) + 4 * int64_t(I), b, 4) != 4) return Default;
    return int32_t(U32(b));
  }
  if (e->Type == 3) {
    if (e->Count <= 2) {
      // Two SHORTs share the value field, the first one in the high half in big-endian files: 8
      // and 16 are held as 0x00080010, and I = 0 gives 8.
      const bool high = LittleEndian ? I == 1 : I == 0;
      return int32_t(high ? e->Value >> 16 : e->Value & 0xFFFF);
    }
    if (ReadAt(int64_t(e->Value) + 2 * int64_t(I), b, 2) != 2) return Default;
    return U16(b);
  }
  return Default;
}

std::vector<int32_t> TIFFIFDReader::TIFFGetIntegerArray(uint16_t Tag) const {
  const TIFFIFDEntry* e = Find(Tag);
  if (!e || (e->Type != 3 && e->Type != 4) || e->Count <= 0) return {};
  const int32_t ts = TIFFTypeSize(e->Type);
  const int64_t bytes = int64_t(e->Count) * ts;
  // The count is checked against the stream before anything is allocated.
  if (bytes > 4 && int64_t(e->Value) + bytes > DataSize()) return {};
  std::vector<int32_t> out(size_t(e->Count));
  if (bytes <= 4) {
    for (int32_t i = 0; i < e->Count; ++i) out[size_t(i)] = TIFFGetIntegerAt(Tag, i, 0);
    return out;
  }
  std::vector<uint8_t> raw(static_cast<size_t>(bytes));
  // The result is not checked: elements the stream fails to deliver come out as 0, while the array
  // keeps its full length.
  ReadAt(e->Value, raw.data(), bytes);
  for (int32_t i = 0; i < e->Count; ++i)
    out[size_t(i)] = ts == 4 ? int32_t(U32(raw.data() + 4 * i)) : int32_t(U16(raw.data() + 2 * i));
  return out;
}

double TIFFIFDReader::TIFFGetRationalAt(uint16_t Tag, int32_t I, double Default) const {
  const TIFFIFDEntry* e = Find(Tag);
  if (!e || I < 0 || I >= e->Count) return Default;
  uint8_t b[8];
  if (ReadAt(int64_t(e->Value) + 8 * int64_t(I), b, 8) != 8) return Default;
  const int32_t num = int32_t(U32(b));
  int32_t den = int32_t(U32(b + 4));
  // 7/0 therefore gives 7 here, whereas TIFFGetNumberAt gives 0 for a zero denominator.
  if (den == 0) den = 1;
  return double(num) / double(den);
}

// Brings the element's bytes into b in file order, whether they come from the value field or the
// stream, so that one switch can decode both. Text (type 2) and unknown types give Default.
double TIFFIFDReader::TIFFGetNumberAt(uint16_t Tag, int32_t I, double Default) const {
  const TIFFIFDEntry* e = Find(Tag);
  const int32_t size = e ? TIFFTypeSize(e->Type) : 0;
  if (!e || size == 0 || e->Type == 2 || I < 0 || I >= e->Count) return Default;
  uint8_t b[8] = {};
  if (int64_t(e->Count) * size <= 4) {
    for (int32_t k = 0; k < size; ++k) {
      // Undoes the conversion of the value field: for the second SHORT of a big-endian file, at is
      // 2 and 3 and the shifts are 8 and 0, the low half with its high byte first.
      const int32_t at = I * size + k;
      b[k] = uint8_t(LittleEndian ? e->Value >> (8 * at) : e->Value >> (24 - 8 * at));
    }
  } else if (ReadAt(int64_t(e->Value) + int64_t(size) * I, b, size) != size) {
    return Default;
  }
  // All three are decoded whatever the type; b starts zeroed, so bytes beyond a short element are
  // defined.
  const uint16_t s = U16(b);
  const uint32_t a = U32(b), d = U32(b + 4);
  double v = Default;
  switch (e->Type) {
    case 1: case 7: v = b[0]; break;
    case 6: v = int8_t(b[0]); break;
    case 3: v = s; break;
    case 8: v = int16_t(s); break;
    case 4: case 13: v = a; break;
    case 9: v = int32_t(a); break;
    case 5: v = d ? double(a) / double(d) : 0; break;
    case 10: v = d ? double(int32_t(a)) / double(int32_t(d)) : 0; break;
    case 11: {
      float f;
      std::memcpy(&f, &a, 4);
      v = f;
      break;
    }
    case 12: {
      // An 8-byte float is joined from two 32-bit words; the first word in the file is the low
      // half in little-endian order and the high half in big-endian order.
      const uint64_t bits = (uint64_t(LittleEndian ? d : a) << 32) | (LittleEndian ? a : d);
      std::memcpy(&v, &bits, 8);
      break;
    }
    default: break;
  }
  // Infinities and NaN from float fields stop here, so callers can calculate with the result.
  return std::isfinite(v) ? v : Default;
}

double TIFFIFDReader::TIFFGetRational(uint16_t Tag, double Default) const { return TIFFGetRationalAt(Tag, 0, Default); }

std::vector<uint8_t> TIFFIFDReader::TIFFGetRawBytes(uint16_t Tag) const {
  const TIFFIFDEntry* e = Find(Tag);
  if (!e || e->Count <= 0) return {};
  // A value of unknown type counts as one byte, so its data can still be fetched.
  const int64_t bytes = int64_t(e->Count) * std::max(1, TIFFTypeSize(e->Type));
  if (bytes <= 4) {
    // The value field in file order.
    uint8_t b[4];
    for (int32_t k = 0; k < 4; ++k) b[k] = uint8_t(LittleEndian ? e->Value >> (8 * k) : e->Value >> (24 - 8 * k));
    return std::vector<uint8_t>(b, b + bytes);
  }
  if (int64_t(e->Value) + bytes > DataSize()) return {};
  std::vector<uint8_t> out(static_cast<size_t>(bytes));
  ReadAt(e->Value, out.data(), bytes);
  return out;
}

// The bytes of a text of Count bytes at Offset, as far as the data holds them: a text is as long
// as the file makes it. The buffer grows with the bytes that arrive, so that a count no data
// backs allocates little also where the data's size is only a bound (a pipe).
std::vector<uint8_t> TIFFIFDReader::TextBytes(uint32_t Offset, uint32_t Count) const {
  // An offset past the data makes n negative; the loop does not run and the text is empty.
  const int64_t n = std::min<int64_t>(Count, DataSize() - int64_t(Offset));
  std::vector<uint8_t> b;
  for (int64_t at = 0; at < n;) {
    // The first step is 64 KiB and later ones equal what has arrived so far, so the buffer grows
    // to 64, 128, then 256 KiB.
    const int64_t chunk = std::min(n - at, std::max<int64_t>(at, int64_t(1) << 16));
    b.resize(size_t(at + chunk));
    const int64_t got = ReadAt(int64_t(Offset) + at, b.data() + at, chunk);
    at += got;
    if (got < chunk) {
      // Drops the part of the chunk that ReadAt only zero-filled.
      b.resize(size_t(at));
      break;
    }
  }
  return b;
}

std::string TIFFIFDReader::TIFFGetText(uint16_t Tag, bool Cut) const {
  const TIFFIFDEntry* e = Find(Tag);
  if (!e || e->Count == 0) return {};
  // Read as unsigned, a count of 2^31 or more, negative in the entry, is still a long text;
  // TextBytes cuts it to the data.
  const uint32_t count = uint32_t(e->Count);
  const std::vector<uint8_t> b = count <= 4 ? TIFFGetRawBytes(Tag) : TextBytes(e->Value, count);
  std::string s(b.begin(), b.end());
  if (Cut) {
    const size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
  }
  return s;
}

// The type is ignored: the count alone decides how many bytes of the value field are returned.
std::string TIFFIFDReader::TIFFGetShortBytes(uint16_t Tag) const {
  const TIFFIFDEntry* e = Find(Tag);
  if (!e || e->Count <= 0) return {};
  std::string s;
  for (int32_t k = 0; k < std::min(e->Count, 4); ++k)
    s.push_back(char(LittleEndian ? e->Value >> (8 * k) : e->Value >> (24 - 8 * k)));
  return s;
}

// The count is in bytes and includes the 2-byte NUL: a text of two characters has count 6, of
// which 4 bytes are read. A count of up to 4 leaves room for one character and its NUL in the
// value field, so one character is returned.
std::u16string TIFFIFDReader::TIFFGetUTF16Text(uint16_t Tag) const {
  const TIFFIFDEntry* e = Find(Tag);
  if (!e || e->Count == 0) return {};
  const uint32_t count = uint32_t(e->Count);
  if (count <= 4) {
    const uint16_t c = uint16_t(LittleEndian ? e->Value & 0xFFFF : e->Value >> 16);
    return std::u16string(1, char16_t(c));
  }
  // The characters before the trailing NUL, as far as the data holds them.
  const std::vector<uint8_t> b = TextBytes(e->Value, count - 2);
  std::u16string s;
  // An odd byte left at the end of cut data is dropped.
  for (size_t k = 0; k + 1 < b.size(); k += 2) s.push_back(char16_t(b[k] | (b[k + 1] << 8)));
  return s;
}

}  // namespace imaging
