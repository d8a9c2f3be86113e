/*
 * Parses and rewrites TIFF-style tag directories held in memory. A maker note goes from raw bytes
 * through ReadFromStream into a little-endian block, from which LoadEntryTable builds the entries
 * that WriteToStream lays out again. A whole TIFF structure goes from ReadHeader, which fixes the
 * byte order, to ReadIFDChain, where one TReader loads every page and shares its visited offsets
 * and byte total among them. Edits work on the resulting entry lists, and WriteStream computes all
 * offsets anew, so no stored offset has to survive an edit.
 */
#include "imaging/metadata/tiff_tags.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "imaging/core/streams/ie_streams.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/numbers.h"

namespace imaging {

namespace {

// Nested directories of hostile files can loop or nest without end: every directory offset
// is read once and nesting stops at this depth.
constexpr int32_t kMaxDepth = 8;
// Exclusive limit: WriteToStream refuses a note of this size or more, so the largest one written
// has 65000 bytes.
constexpr int32_t kMaxMakerNoteSize = 65001;

// Bytes 01 02 give 0x0102 = 258 when Big and 0x0201 = 513 otherwise.
uint16_t Get16(const uint8_t* p, bool Big) {
  return Big ? uint16_t((p[0] << 8) | p[1]) : uint16_t(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p, bool Big) {
  // The bytes are widened to uint32_t before shifting; as plain int, a first byte of 0x80 or more
  // shifted by 24 would reach the sign bit.
  return Big ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
             : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Set16(uint8_t* p, uint16_t v, bool Big) {
  if (Big) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
  } else {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
  }
}
void Set32(uint8_t* p, uint32_t v, bool Big) {
  // Byte i counts from the least significant end, so it lands at index i in little-endian and at 3
  // - i in big-endian: 0x01020304 puts 04 at p[3] or p[0].
  for (int i = 0; i < 4; ++i) p[Big ? 3 - i : i] = uint8_t(v >> (8 * i));
}

// Writes into a growing byte block at an index, zero-filling any gap.
void Put(std::vector<uint8_t>& Out, size_t At, const void* Data, size_t Size) {
  // The resize can move the storage, so callers keep indexes into Out across a Put, not pointers.
  if (Out.size() < At + Size) Out.resize(At + Size, 0);
  if (Size) std::memcpy(Out.data() + At, Data, Size);
}
void Put16(std::vector<uint8_t>& Out, size_t At, uint16_t v, bool Big) {
  uint8_t b[2];
  Set16(b, v, Big);
  Put(Out, At, b, 2);
}
void Put32(std::vector<uint8_t>& Out, size_t At, uint32_t v, bool Big) {
  uint8_t b[4];
  Set32(b, v, Big);
  Put(Out, At, b, 4);
}

// The size of one element whose bytes swap as a unit (rationals are two 4-byte elements).
uint32_t ElementSize(uint16_t Type) {
  switch (Type) {
    case 3: case 8: return 2;
    case 4: case 5: case 9: case 10: case 11: return 4;
    case 12: return 8;
    default: return 1;
  }
}

// Converts Size bytes of values of Type between byte orders in place.
void SwapElements(uint8_t* p, size_t Size, uint16_t Type) {
  const uint32_t e = ElementSize(Type);
  if (e == 1) return;
  // A trailing part shorter than one element stays as it is. An 8-byte rational is turned around
  // as two separate 4-byte halves, which keeps the numerator first.
  for (size_t i = 0; i + e <= Size; i += e) std::reverse(p + i, p + i + e);
}

// The value of these tags is the offset of a nested directory, which TReader::ReadIFD follows
// instead of keeping the number.
bool IsSubIFDTag(uint16_t Tag) { return Tag == 34665 || Tag == 34853 || Tag == 40965; }

}  // namespace

// Used to work out how many bytes a value takes. Unlike ElementSize it counts a rational (5, 10)
// as a whole: 8 bytes, not its 4-byte swap unit.
uint32_t IETIFFTypeSize(uint16_t Type) {
  switch (Type) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 1;
  }
}

// ---------------------------------------------------------------------------------------
// Maker notes

const std::vector<TIEEXIFMakerNoteDeviceInfo>& IEMakerNoteDevices() {
  static const std::vector<TIEEXIFMakerNoteDeviceInfo> devices = [] {
    // The length is passed explicitly because the signatures contain zero bytes, at which a plain
    // string conversion would stop.
    auto sig = [](const char* s, size_t n) { return std::string(s, n); };
    std::vector<TIEEXIFMakerNoteDeviceInfo> d;
    // Index 0 must stay the default entry: Clear and FindMaker fall back to it, and the search for
    // a signature starts at 1.
    d.push_back({});
    d.push_back({sig("SONY CAM \0\0\0", 12), 0, 0, {}, 0});
    d.push_back({sig("SONY DSC \0\0\0", 12), 0, 0, {}, 0});
    d.push_back({sig("Nikon\0\x02\x10\0\0", 10), 1, 1, {}, 1});
    d.push_back({sig("QVC\0\0\0", 6), 0, 0, {}, 3});
    d.push_back({sig("EPSON\0\x01\0", 8), 0, 0, {}, 0});
    d.push_back({sig("Nikon\0\x01\0", 8), 0, 0, {}, 0});
    d.push_back({sig("Panasonic\0\0\0", 12), 0, 0, {}, 0});
    d.push_back({sig("FUJIFILM", 8), 1, 2, {}, 2});
    return d;
  }();
  return devices;
}

void TIETagsHandler::Clear() {
  FEntries.clear();
  FRaw.clear();
  FMaker = IEMakerNoteDevices()[0];
  FNormalised.clear();
}

void TIETagsHandler::Assign(const TIETagsHandler& Source) {
  if (&Source == this) return;
  Clear();
  FNormalised = Source.FNormalised;
  // The entries are rebuilt from the copied block. FRaw and FMaker are set separately because
  // neither can be derived from it.
  LoadEntryTable();
  FRaw = Source.FRaw;
  FMaker = Source.FMaker;
}

// Compares the start of FRaw with each signature in table order; the first match wins and
// otherwise the default entry remains. The maker info is a copy, so ReadFromStream can store the
// note's own header in it.
void TIETagsHandler::FindMaker() {
  const auto& devices = IEMakerNoteDevices();
  FMaker = devices[0];
  for (size_t i = 1; i < devices.size(); ++i) {
    const std::string& s = devices[i].Signature;
    // A note shorter than a signature is compared over its own length only, so a match does not
    // prove that the whole signature is present. ReadFromStream therefore checks its bounds again
    // after skipping it.
    const size_t n = std::min(s.size(), FRaw.size());
    if (n > 0 && std::memcmp(FRaw.data(), s.data(), n) == 0) {
      FMaker = devices[i];
      return;
    }
  }
}

// Replaces the raw bytes only. The maker info, the normalised block and the entries stay as they
// were until FindMaker or LoadEntryTable is called.
void TIETagsHandler::SetRawData(std::vector<uint8_t> Raw) { FRaw = std::move(Raw); }

void TIETagsHandler::LoadEntryTable() {
  FEntries.clear();
  if (FNormalised.size() < 2) return;
  const uint16_t count = Get16(FNormalised.data(), false);
  // A count larger than the block can hold is cut to the whole 12-byte entries present.
  for (uint32_t i = 0; i < count && 2 + (i + 1) * 12 <= FNormalised.size(); ++i) {
    const uint8_t* p = FNormalised.data() + 2 + i * 12;
    FEntries.push_back({Get16(p, false), Get16(p + 2, false), Get32(p + 4, false), Get32(p + 8, false)});
  }
}

std::vector<uint8_t> TIETagsHandler::EntryData(int32_t Index) const {
  const TEntry& e = Entry(Index);
  const uint64_t bytes = uint64_t(IETIFFTypeSize(e.Type)) * e.Count;
  if (bytes <= 4) {
    uint8_t v[4];
    // Undoes the little-endian Get32 of LoadEntryTable, giving back the inline bytes in the order
    // the normalised block has them.
    Set32(v, e.Value, false);
    return std::vector<uint8_t>(v, v + bytes);
  }
  // Comparing with the space left after Value, not with a sum, keeps a huge count from overflowing
  // the check.
  if (e.Value > FNormalised.size() || bytes > FNormalised.size() - e.Value) return {};
  return std::vector<uint8_t>(FNormalised.begin() + e.Value, FNormalised.begin() + e.Value + int64_t(bytes));
}

// Every value is normalised to little-endian element by element, so the note can be written
// back in another byte order than it was read in.
void TIETagsHandler::ReadFromStream(platform::TStream& Stream, int64_t Size, bool DefaultBigEndian) {
  Clear();
  const int64_t start = Stream.Position();
  const int64_t avail = IEStreamLeft(Stream, Size);
  if (Size <= 1 || avail <= 1) return;
  // The size is cut to what the stream has left before the buffer is allocated, and the buffer is
  // then cut again to what Read delivered.
  Size = std::min(Size, avail);
  std::vector<uint8_t> raw(static_cast<size_t>(Size));
  raw.resize(static_cast<size_t>(std::max<int64_t>(0, Stream.Read(raw.data(), Size))));
  FRaw = std::move(raw);
  const uint64_t size = FRaw.size();
  FindMaker();
  uint64_t skip = FMaker.Signature.size();
  uint64_t headerStart = 0;
  bool big = DefaultBigEndian;
  if (FMaker.ByteOrderKind == 2) big = false;
  if (FMaker.ByteOrderKind == 3) big = true;
  if (FMaker.HeaderKind == 1) {
    // A malformed note is given up completely: Clear also drops the raw bytes, so IsEmpty becomes
    // true.
    if (skip + 8 > size) return Clear();
    headerStart = skip;
    std::memcpy(FMaker.Header.data(), FRaw.data() + skip, 8);
    skip += 8;
    if (FMaker.ByteOrderKind == 1) big = FMaker.Header[0] == 'M' && FMaker.Header[1] == 'M';
  } else if (FMaker.HeaderKind == 2) {
    if (skip + 4 > size) return Clear();
    // The stored value counts from 8 bytes before the end of the signature. With an 8-byte
    // signature and a stored 12, the directory starts at 8 + 12 - 8 = 12.
    const int64_t to = int64_t(skip) + int64_t(Get32(FRaw.data() + skip, big)) - 8;
    if (to < 0) return Clear();
    skip = uint64_t(to);
  }
  if (skip + 2 > size) return Clear();
  const uint32_t count = Get16(FRaw.data() + skip, big);
  skip += 2;
  // Unlike LoadEntryTable, this does not accept part of a table: all entries must lie inside the
  // note, and there may be at most 256 of them.
  if (count > 256 || size < uint64_t(count) * 12 || skip + uint64_t(count) * 12 > size) return Clear();

  // The table gets its full size first, so outside data is appended behind it; with 3 entries the
  // first block starts at 2 + 36 = 38.
  FNormalised.assign(2 + size_t(count) * 12, 0);
  Set16(FNormalised.data(), uint16_t(count), false);
  // The entries' data together may not exceed the note: entries pointing at one block could
  // else each keep a copy of it.
  uint64_t held = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = FRaw.data() + skip + uint64_t(i) * 12;
    uint16_t tag = Get16(p, big), type = Get16(p + 2, big);
    uint32_t n = Get32(p + 4, big);
    uint32_t value = 0;
    const uint64_t bytes = uint64_t(IETIFFTypeSize(type)) * n;
    if (bytes <= 4) {
      uint8_t v[4];
      std::memcpy(v, p + 8, 4);
      // Only the bytes in use are swapped. A big-endian 16-bit value stored as 00 05 00 00 becomes
      // 05 00 00 00, which reads as 5.
      if (big) SwapElements(v, size_t(bytes), type);
      value = Get32(v, false);
    } else {
      const uint32_t off = Get32(p + 8, big);
      // Turns the stored offset into an index into FRaw, whose first byte came from stream
      // position start. With base 0, offset 620 in a note at 500 gives 120; with base 1, offset 26
      // and a header at 10 give 36.
      const int64_t pos = FMaker.OffsetBase == 0 ? int64_t(off) - start : int64_t(off) + int64_t(headerStart);
      if (pos < 0 || uint64_t(pos) > size || bytes > size - uint64_t(pos) || held + bytes > size) {
        // The entry keeps its place, tag and type but has no values, so the table still matches
        // the count written above.
        n = 0;
      } else {
        held += bytes;
        // The offset is taken before the insert, when the block's end is where this data will
        // begin.
        value = static_cast<uint32_t>(FNormalised.size());
        FNormalised.insert(FNormalised.end(), FRaw.begin() + pos, FRaw.begin() + pos + int64_t(bytes));
        if (big) SwapElements(FNormalised.data() + value, size_t(bytes), type);
      }
    }
    uint8_t* q = FNormalised.data() + 2 + size_t(i) * 12;
    Set16(q, tag, false);
    Set16(q + 2, type, false);
    Set32(q + 4, n, false);
    Set32(q + 8, value, false);
  }
  LoadEntryTable();
}

// Builds the note in memory in the order signature, header, directory, outside data, and writes it
// in one go at the end. Every refusal comes before that, so the stream is then left untouched.
int32_t TIETagsHandler::WriteToStream(platform::TStream& Stream) {
  if (FRaw.empty() && FEntries.empty()) return 0;
  const int64_t start = Stream.Position();
  std::vector<uint8_t> out(FMaker.Signature.begin(), FMaker.Signature.end());
  bool big = FMaker.ByteOrderKind == 3;
  // Offsets of a note relative to itself count from its TIFF header when it has one.
  uint64_t headerStart = 0;
  if (FMaker.HeaderKind == 1) {
    std::array<uint8_t, 8> h = FMaker.Header;
    const bool hbig = h[0] == 'M' && h[1] == 'M';
    // The directory follows the 8-byte header directly, so its offset from the header is set to 8
    // whatever the note had before.
    Set32(h.data() + 4, 8, hbig);
    headerStart = out.size();
    out.insert(out.end(), h.begin(), h.end());
    if (FMaker.ByteOrderKind == 1) big = hbig;
  } else if (FMaker.HeaderKind == 2) {
    // The reader skips (value - 8) bytes after the signature: 12 puts the directory right
    // after this 4-byte field.
    Put32(out, out.size(), 12, big);
  }
  const size_t countAt = out.size();
  Put16(out, countAt, uint16_t(FEntries.size()), big);
  // Outside data begins after the count, the table and the 4-byte next-directory link.
  size_t data = countAt + 2 + FEntries.size() * 12 + 4;
  for (size_t i = 0; i < FEntries.size(); ++i) {
    const TEntry& e = FEntries[i];
    const uint64_t bytes = uint64_t(IETIFFTypeSize(e.Type)) * e.Count;
    uint8_t v[4] = {};
    if (bytes > 4) {
      if (e.Value <= FNormalised.size() && bytes <= FNormalised.size() - e.Value) {
        Put(out, data, FNormalised.data() + e.Value, size_t(bytes));
        if (big) SwapElements(out.data() + data, size_t(bytes), e.Type);
      }
      // The inverse of the reader's calculation. With a 10-byte signature, a header at 10 and one
      // entry, data starts at 18 + 2 + 12 + 4 = 36 and is stored as 26.
      const uint64_t pos = FMaker.OffsetBase == 0 ? uint64_t(start) + data : data - headerStart;
      Set32(v, uint32_t(pos), big);
      // Blocks are advanced to an even length; the pad byte is zero-filled by a later Put or by
      // the final resize.
      data += size_t(bytes + (bytes & 1));
      if (data >= size_t(kMaxMakerNoteSize)) return 0;
    } else {
      Set32(v, e.Value, false);
      if (big) SwapElements(v, size_t(bytes), e.Type);
    }
    // An outside block already stretches the buffer past the table, but inline entries before it
    // do not, so the slot may have to be created here.
    if (out.size() < countAt + 2 + (i + 1) * 12) out.resize(countAt + 2 + (i + 1) * 12, 0);
    uint8_t* q = out.data() + countAt + 2 + i * 12;
    Set16(q, e.Tag, big);
    Set16(q + 2, e.Type, big);
    Set32(q + 4, e.Count, big);
    std::memcpy(q + 8, v, 4);
  }
  Put32(out, countAt + 2 + FEntries.size() * 12, 0, big);
  if (out.size() < data) out.resize(data, 0);
  if (out.size() >= size_t(kMaxMakerNoteSize)) return 0;
  Stream.WriteBuffer(out.data(), int64_t(out.size()));
  return static_cast<int32_t>(out.size());
}

// ---------------------------------------------------------------------------------------
// TIFF structures

TIETIFFHandler::TEntry TIETIFFHandler::TEntry::Clone() const {
  TEntry e;
  e.Tag = Tag;
  e.Type = Type;
  e.Count = Count;
  e.Value = Value;
  e.Data = Data;
  e.Blocks = Blocks;
  if (Sub) {
    e.Sub = std::make_unique<TEntryList>();
    // Sub is owned through a unique_ptr, so nested directories are cloned recursively and the copy
    // shares nothing with its source.
    for (const TEntry& s : *Sub) e.Sub->push_back(s.Clone());
  }
  return e;
}

// The stream's size is never asked: a pipe's is not known. What a file declares (a count, the
// bytes of all its blocks together) is asked of its bytes, no further than it reaches.
struct TIETIFFHandler::TReader {
  const TIETIFFHandler& H;
  platform::TStream& S;
  // Directory offsets already read, shared by all pages and nested directories of one chain.
  std::set<uint64_t> Visited;
  // Bytes copied so far into Data and Blocks, over the whole chain; Holds compares this total with
  // the stream.
  uint64_t BlockBytes = 0;

  // Whether the stream holds Bytes from its start.
  bool Holds(uint64_t Bytes) {
    if (Bytes > uint64_t(INT64_MAX)) return false;
    // Measuring moves the stream position, which is harmless because ReadAt and ReadBlock seek
    // before they read.
    S.SetPosition(0);
    return IEStreamLeft(S, int64_t(Bytes)) >= int64_t(Bytes);
  }
  bool ReadAt(uint64_t Offset, void* Buffer, uint64_t Count) {
    if (Offset > uint64_t(INT64_MAX) || Count > uint64_t(INT64_MAX) - Offset) return false;
    S.SetPosition(int64_t(Offset));
    return S.Read(Buffer, int64_t(Count)) == int64_t(Count);
  }
  // Count bytes at Offset, read as they arrive (never allocated ahead of them).
  bool ReadBlock(uint64_t Offset, uint64_t Count, std::vector<uint8_t>& Out) {
    Out.clear();
    if (Offset > uint64_t(INT64_MAX) || Count > uint64_t(INT64_MAX)) return false;
    S.SetPosition(int64_t(Offset));
    return IEReadItems(S, int64_t(Count), 1, Out);
  }

  // Reads the directory at Offset into List; False when it cannot be read at all. Next
  // receives the next-directory link.
  bool ReadIFD(uint64_t Offset, TEntryList& List, int32_t Depth, uint32_t& Next) {
    Next = 0;
    // Pages start at depth 0, so nine levels are possible. A chain A, B, A fails at the second A,
    // and the caller keeps the two pages it has.
    if (Depth > kMaxDepth || !Visited.insert(Offset).second) return false;
    uint8_t c[2];
    if (!ReadAt(Offset, c, 2)) return false;
    const bool big = H.FBigEndian;
    // A count the stream cannot hold is cut to the entries present.
    std::vector<uint8_t> table;
    ReadBlock(Offset + 2, uint64_t(Get16(c, big)) * 12, table);
    const uint64_t count = table.size() / 12;
    uint8_t link[4];
    // The link is looked for right after the entries actually present. If it cannot be read, Next
    // stays 0 and the chain ends here.
    if (ReadAt(Offset + 2 + count * 12, link, 4)) Next = Get32(link, big);
    std::vector<TEntry> entries(count);
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* p = table.data() + i * 12;
      TEntry& e = entries[i];
      e.Tag = Get16(p, big);
      e.Type = Get16(p + 2, big);
      e.Count = Get32(p + 4, big);
      // The four value bytes stay in the file's byte order; EntryValue decodes them on demand, and
      // WriteIFD can write them back unchanged.
      std::memcpy(e.Value.data(), p + 8, 4);
    }
    // Old-style JPEG pages keep only their interchange stream. Their strips lie inside it, so
    // they go before anything is read: the two copies of the scan could else come to more
    // than the structure holds, and the stream be dropped by the limit below.
    if (H.GetTagValue(entries, 259, 0) == 6 && Find(entries, 273) >= 0 && Find(entries, 513) >= 0)
      for (uint16_t t : {273, 519, 520, 521})
        while (true) {
          // Searching again after each erase also removes duplicates of the tag.
          const int32_t k = Find(entries, t);
          if (k < 0) break;
          entries.erase(entries.begin() + k);
        }
    for (TEntry& e : entries) {
      const uint64_t bytes = uint64_t(IETIFFTypeSize(e.Type)) * e.Count;
      const uint32_t at = Get32(e.Value.data(), big);
      if (IsSubIFDTag(e.Tag)) {
        e.Sub = std::make_unique<TEntryList>();
        uint32_t ignored = 0;
        // An entry whose directory is unreadable, too deep or already visited is left out of List.
        if (!ReadIFD(at, *e.Sub, Depth + 1, ignored)) continue;
        // WriteIFD stores exactly one offset for a nested directory, so the count is made to
        // agree.
        e.Count = 1;
      } else if (bytes > 4) {
        // Entries that point at one large block could else each keep a copy of it.
        if (!Holds(bytes + 1) || !Holds(BlockBytes + bytes)) continue;
        if (!ReadBlock(at, bytes, e.Data)) continue;
        BlockBytes += bytes;
      }
      List.push_back(std::move(e));
    }
    // Runs only when List is complete, because an offset tag such as 273 comes before its
    // byte-count partner 279 in tag order.
    ReadBlocks(List);
    std::stable_sort(List.begin(), List.end(), [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
    return true;
  }

  // Returns the first match by linear search, so it also works on lists that SetTag or CopyTag
  // left unsorted.
  static int32_t Find(const TEntryList& L, uint16_t Tag) {
    for (size_t i = 0; i < L.size(); ++i)
      if (L[i].Tag == Tag) return int32_t(i);
    return -1;
  }

  // The blocks offset tags point to, sized by their byte-count partners. All blocks of a
  // structure together may not exceed its size (overlapping strips could else multiply it).
  // Offset tags whose blocks cannot be had are dropped.
  void ReadBlocks(TEntryList& List) {
    std::map<uint16_t, int32_t> counts;  // first entry of each byte-count tag asked for
    // Entries are only marked during the loop, since counts holds indexes into List that an erase
    // would shift.
    std::vector<bool> drop(List.size());
    bool dropped = false;
    for (size_t i = 0; i < List.size(); ++i) {
      TEntry& e = List[i];
      if (!H.IsOffsetTag(e.Tag)) continue;
      const uint16_t countTag = H.ByteCountTag(e.Tag);
      auto known = counts.find(countTag);
      if (known == counts.end()) known = counts.emplace(countTag, Find(List, countTag)).first;
      const int32_t bc = known->second;
      // The partner must have a length for each offset; without that the tag is dropped as a
      // whole.
      bool ok = bc >= 0 && List[size_t(bc)].Count >= e.Count;
      std::vector<std::vector<uint8_t>> blocks;
      for (uint32_t k = 0; ok && k < e.Count; ++k) {
        // EntryValue returns a signed number; the cast to uint32_t before widening keeps offsets
        // of 2 GB and more positive.
        const uint64_t off = uint32_t(H.EntryValue(e, int32_t(k)));
        const uint64_t len = uint32_t(H.EntryValue(List[size_t(bc)], int32_t(k)));
        if (!Holds(len) || !Holds(BlockBytes + len)) {
          ok = false;
          break;
        }
        std::vector<uint8_t> b;
        // A zero length is not read but still adds an empty block, so block k keeps belonging to
        // offset k.
        if (len && !ReadBlock(off, len, b)) {
          ok = false;
          break;
        }
        BlockBytes += len;
        blocks.push_back(std::move(b));
      }
      if (!ok) {
        drop[i] = dropped = true;
        continue;
      }
      // Attached only after all offsets were read, because EntryValue answers 0 for an entry with
      // blocks. The old offsets are then cleared, as WriteIFD computes new ones of type 4.
      e.Blocks = std::move(blocks);
      e.Type = 4;
      e.Data.clear();
      e.Value = {};
    }
    if (!dropped) return;
    size_t kept = 0;
    for (size_t i = 0; i < List.size(); ++i)
      if (!drop[i]) List[kept++] = std::move(List[i]);
    List.resize(kept);
  }
};

// The result of reading is not passed on: the handler is returned even after a failure, and then
// has no pages.
std::unique_ptr<TIETIFFHandler> TIETIFFHandler::CreateFromFile(const std::string& FileName) {
  auto h = std::make_unique<TIETIFFHandler>();
  h->ReadFile(FileName);
  return h;
}

std::unique_ptr<TIETIFFHandler> TIETIFFHandler::CreateFromStream(platform::TStream& Stream) {
  auto h = std::make_unique<TIETIFFHandler>();
  h->ReadStream(Stream);
  return h;
}

bool TIETIFFHandler::ReadFile(const std::string& FileName) {
  // Returns before ReadStream clears anything, so a missing file leaves the loaded pages in place.
  if (!platform::FileExists(FileName)) return false;
  platform::TFileStream f(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
  return ReadStream(f);
}

bool TIETIFFHandler::ReadHeader(platform::TStream& Stream) {
  uint8_t h[8];
  Stream.SetPosition(0);
  if (Stream.Read(h, 8) != 8) return false;
  if (h[0] == 'M' && h[1] == 'M')
    FBigEndian = true;
  else if (h[0] == 'I' && h[1] == 'I')
    FBigEndian = false;
  else
    return false;
  // Any version number is accepted and kept: IsOffsetTag depends on it and WriteStream writes it
  // back.
  FVersion = Get16(h + 2, FBigEndian);
  // The stream position carries the first directory's offset to ReadStream, which must take it
  // before anything else moves the stream.
  Stream.SetPosition(Get32(h + 4, FBigEndian));
  return true;
}

bool TIETIFFHandler::ReadStream(platform::TStream& Stream) {
  Clear();
  if (!ReadHeader(Stream)) return false;
  ReadIFDChain(Stream, static_cast<uint32_t>(Stream.Position()));
  return true;
}

void TIETIFFHandler::ReadIFDChain(platform::TStream& Stream, uint32_t FirstIFD) {
  TReader r{*this, Stream, {}, 0};
  uint64_t at = FirstIFD;
  // Ends at a zero link or one past the end of the stream. A directory that cannot be read also
  // stops the loop, while the pages before it are kept.
  while (at != 0 && r.Holds(at + 1)) {
    TEntryList page;
    uint32_t next = 0;
    if (!r.ReadIFD(at, page, 0, next)) break;
    FPages.push_back(std::move(page));
    at = next;
  }
}

// The byte order and version stay, so pages added afterwards are written with those of the last
// header read.
void TIETIFFHandler::Clear() { FPages.clear(); }

void TIETIFFHandler::DeletePage(int32_t Page) {
  if (Page >= 0 && Page < PageCount()) FPages.erase(FPages.begin() + Page);
}

int32_t TIETIFFHandler::FindTag(int32_t Page, uint16_t Tag) const {
  if (Page < 0 || Page >= PageCount()) return -1;
  return TReader::Find(FPages[size_t(Page)], Tag);
}

void TIETIFFHandler::DeleteTag(int32_t Page, int32_t Index) {
  if (Page < 0 || Page >= PageCount()) return;
  TEntryList& l = FPages[size_t(Page)];
  if (Index >= 0 && size_t(Index) < l.size()) l.erase(l.begin() + Index);
}

bool TIETIFFHandler::IsOffsetTag(uint16_t Tag) const {
  // The last two tags count as offsets only under version 444; elsewhere they are ordinary
  // entries.
  return Tag == 273 || Tag == 324 || Tag == 513 || (FVersion == 444 && (Tag == 48320 || Tag == 48322));
}

uint16_t TIETIFFHandler::ByteCountTag(uint16_t Tag) const {
  switch (Tag) {
    case 273: return 279;
    case 324: return 325;
    case 513: return 514;
    case 48320: return 48321;
    case 48322: return 48323;
    default: return 0;
  }
}

// Gives 0 for a missing tag as well as for a stored zero; FindTag tells the two apart.
int32_t TIETIFFHandler::GetTagValue(const TEntryList& List, uint16_t Tag, int32_t ValueIndex) const {
  const int32_t k = TReader::Find(List, Tag);
  return k < 0 ? 0 : EntryValue(List[size_t(k)], ValueIndex);
}

// Decodes integer types only; rationals, floating-point and unknown types give 0. An unsigned
// 32-bit value above INT32_MAX comes back negative, so callers that need it cast it.
int32_t TIETIFFHandler::EntryValue(const TEntry& e, int32_t ValueIndex) const {
  if (ValueIndex < 0 || uint32_t(ValueIndex) >= e.Count || !e.Blocks.empty()) return 0;
  const uint64_t es = IETIFFTypeSize(e.Type);
  const uint64_t bytes = es * e.Count;
  // Two 16-bit values take 4 bytes and sit in Value; three take 6 and sit in Data, with index 2 at
  // byte 4.
  const uint8_t* base = bytes <= 4 ? e.Value.data() : e.Data.data();
  if (bytes > 4 && e.Data.size() < bytes) return 0;
  const uint8_t* p = base + es * uint64_t(ValueIndex);
  switch (e.Type) {
    case 1: case 2: case 7: return *p;
    case 6: return int8_t(*p);
    case 3: case 8: return Get16(p, FBigEndian);
    case 4: case 9: return int32_t(Get32(p, FBigEndian));
    default: return 0;
  }
}

// Replaces the first entry with this tag by a single value in the handler's byte order. The new
// entry goes to the end of the list, as writing sorts by tag anyway.
void TIETIFFHandler::SetTag(TEntryList& List, uint16_t Tag, double Value, uint16_t Type) {
  if (int32_t k = TReader::Find(List, Tag); k >= 0) List.erase(List.begin() + k);
  TEntry e;
  e.Tag = Tag;
  e.Type = Type;
  e.Count = 1;
  const bool big = FBigEndian;
  const int64_t iv = platform::SafeTrunc(Value);
  switch (Type) {
    case 1: case 6: e.Value[0] = uint8_t(iv); break;
    case 3: case 8: Set16(e.Value.data(), uint16_t(iv), big); break;
    case 4: case 9: Set32(e.Value.data(), uint32_t(iv), big); break;
    case 5: case 10: {
      e.Data.resize(8);
      // The rational has a fixed denominator of 10000, which keeps four decimals: 2.5 becomes
      // 25000/10000.
      Set32(e.Data.data(), uint32_t(platform::SafeTrunc(Value * 10000)), big);
      Set32(e.Data.data() + 4, 10000, big);
      break;
    }
    case 11: {
      const float f = float(Value);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      Set32(e.Value.data(), bits, big);
      break;
    }
    case 12: {
      uint64_t bits;
      std::memcpy(&bits, &Value, 8);
      e.Data.resize(8);
      // The high word goes first in big-endian and last in little-endian. For 1.0
      // (0x3FF0000000000000), little-endian data ends in F0 3F.
      Set32(e.Data.data() + (big ? 0 : 4), uint32_t(bits >> 32), big);
      Set32(e.Data.data() + (big ? 4 : 0), uint32_t(bits), big);
      break;
    }
    default: break;
  }
  List.push_back(std::move(e));
}

void TIETIFFHandler::SetTagText(TEntryList& List, uint16_t Tag, const std::string& Text) {
  if (int32_t k = TReader::Find(List, Tag); k >= 0) List.erase(List.begin() + k);
  TEntry e;
  e.Tag = Tag;
  e.Type = 2;
  // The count includes the closing zero: "abc" has 4 bytes and stays inline, while "abcd" has 5
  // and goes to Data.
  e.Count = uint32_t(Text.size() + 1);
  std::vector<uint8_t> bytes(Text.begin(), Text.end());
  bytes.push_back(0);
  if (bytes.size() <= 4)
    std::memcpy(e.Value.data(), bytes.data(), bytes.size());
  else
    e.Data = std::move(bytes);
  List.push_back(std::move(e));
}

void TIETIFFHandler::CopyTag(int32_t SourcePage, int32_t EntryIndex, int32_t DestPage, const TIETIFFHandler& Source) {
  if (SourcePage < 0 || SourcePage >= Source.PageCount() || DestPage < 0 || DestPage >= PageCount() ||
      EntryIndex < 0 || Source.FBigEndian != FBigEndian)
    return;
  const TEntryList& from = Source.FPages[size_t(SourcePage)];
  if (size_t(EntryIndex) >= from.size()) return;
  // Cloned before the erase below, because source and destination may be the same page. Equal byte
  // orders are required above since the bytes are copied unconverted.
  TEntry copy = from[size_t(EntryIndex)].Clone();
  TEntryList& to = FPages[size_t(DestPage)];
  if (int32_t k = TReader::Find(to, copy.Tag); k >= 0) to.erase(to.begin() + k);
  to.push_back(std::move(copy));
}

void TIETIFFHandler::WriteFile(const std::string& FileName, int32_t Page) {
  platform::TFileStream f(FileName, platform::fmCreate);
  WriteStream(f, Page);
}

// Writes the page asked for, or all pages when Page is out of range. Offsets count from the start
// of the stream, not from where writing begins, so origin is added to each. The pages themselves
// are left sorted by tag.
void TIETIFFHandler::WriteStream(platform::TStream& Stream, int32_t Page) {
  const int64_t origin = Stream.Position();
  const bool big = FBigEndian;
  std::vector<uint8_t> out;
  const uint8_t mark = big ? 'M' : 'I';
  Put(out, 0, &mark, 1);
  Put(out, 1, &mark, 1);
  Put16(out, 2, FVersion, big);
  Put32(out, 4, uint32_t(origin + 8), big);
  std::vector<TEntryList*> pages;
  if (Page >= 0 && Page < PageCount())
    pages.push_back(&FPages[size_t(Page)]);
  else
    for (TEntryList& p : FPages) pages.push_back(&p);
  size_t at = 8;
  if (pages.empty()) {
    // Without pages an empty directory is written, so the header's offset still points at a valid
    // one.
    Put16(out, at, 0, big);
    Put32(out, at + 2, 0, big);
  }
  for (size_t k = 0; k < pages.size(); ++k) {
    TEntryList& l = *pages[k];
    std::stable_sort(l.begin(), l.end(), [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
    size_t end = 0;
    WriteIFD(out, origin, at, l, end);
    if (k + 1 < pages.size()) {
      const size_t next = end + (end & 1);
      // Must repeat the test WriteIFD makes: its extra strip entry moves the link 12 bytes
      // further. With three entries at 8 and no strip, the link is at 8 + 2 + 36 = 46.
      const bool sub273 = TReader::Find(l, 513) >= 0 && TReader::Find(l, 273) < 0;
      Put32(out, at + 2 + (l.size() + (sub273 ? 1 : 0)) * 12, uint32_t(origin + int64_t(next)), big);
      at = next;
    }
  }
  Stream.WriteBuffer(out.data(), int64_t(out.size()));
}

// Writes one directory at index At of Out, its outside data behind it, and nested directories by
// recursion. End receives the index after everything written, where the caller can continue.
void TIETIFFHandler::WriteIFD(std::vector<uint8_t>& Out, int64_t Origin, size_t At, TEntryList& List,
                              size_t& End) const {
  const bool big = FBigEndian;
  // Sorting pointers lets the temporary strip entry join the table without changing List.
  std::vector<const TEntry*> order;
  for (const TEntry& e : List) order.push_back(&e);
  // An old-style JPEG page gets a strip offset at its start-of-scan marker while it is written.
  TEntry strip;
  const bool add273 = TReader::Find(List, 513) >= 0 && TReader::Find(List, 273) < 0;
  if (add273) {
    strip.Tag = 273;
    strip.Type = 4;
    strip.Count = 1;
    order.push_back(&strip);
  }
  std::stable_sort(order.begin(), order.end(), [](const TEntry* a, const TEntry* b) { return a->Tag < b->Tag; });
  const size_t n = order.size();
  Put16(Out, At, uint16_t(n), big);
  // The table and its link are reserved first, since the data position must be known before the
  // slots are filled.
  size_t data = At + 2 + n * 12 + 4;
  if (Out.size() < data) Out.resize(data, 0);
  size_t stripSlot = 0;
  uint32_t sosPos = 0;
  for (size_t i = 0; i < n; ++i) {
    const TEntry& e = *order[i];
    const size_t slot = At + 2 + i * 12;
    uint8_t v[4];
    std::memcpy(v, e.Value.data(), 4);
    uint32_t count = e.Count;
    uint16_t type = e.Type;
    if (&e == &strip) {
      // Only the slot is noted: tag 273 sorts before 513, so the position of the scan is not known
      // yet.
      stripSlot = slot;
    } else if (!e.Blocks.empty() || IsOffsetTag(e.Tag)) {
      std::vector<uint32_t> pos;
      for (const auto& b : e.Blocks) {
        pos.push_back(uint32_t(Origin + int64_t(data)));
        if (e.Tag == 513 && sosPos == 0) {
          // The block's start serves as the fallback when no FF DA marker is found in it.
          sosPos = pos.back();
          for (size_t j = 0; j + 1 < b.size(); ++j)
            if (b[j] == 0xFF && b[j + 1] == 0xDA) {
              sosPos = uint32_t(Origin + int64_t(data + j));
              break;
            }
        }
        Put(Out, data, b.data(), b.size());
        data += b.size();
      }
      // Count and type come from the blocks held, not from the entry, so they stay right if the
      // caller changed Blocks.
      count = uint32_t(pos.size());
      type = 4;
      // A single offset fits into the slot. Several go into a table behind the blocks, at an even
      // position, and the slot points to that table.
      if (pos.size() == 1) {
        Set32(v, pos[0], big);
      } else {
        data += data & 1;
        Set32(v, uint32_t(Origin + int64_t(data)), big);
        for (uint32_t p : pos) {
          Put32(Out, data, p, big);
          data += 4;
        }
        if (pos.empty()) std::memset(v, 0, 4);
      }
    } else if (e.Sub) {
      data += data & 1;
      Set32(v, uint32_t(Origin + int64_t(data)), big);
      size_t end = 0;
      WriteIFD(Out, Origin, data, *e.Sub, end);
      // The nested directory and its data may have any length, so writing continues where it
      // ended.
      data = end;
    } else if (e.Data.size() > 4) {
      if (data & 1) Put(Out, data++, "\0", 1);
      Set32(v, uint32_t(Origin + int64_t(data)), big);
      Put(Out, data, e.Data.data(), e.Data.size());
      data += e.Data.size();
    }
    Put16(Out, slot, e.Tag, big);
    Put16(Out, slot + 2, type, big);
    Put32(Out, slot + 4, count, big);
    Put(Out, slot + 8, v, 4);
  }
  if (add273) Put32(Out, stripSlot + 8, sosPos, big);
  // The link is zero by default; WriteStream overwrites it for each page that has a successor, and
  // nested directories keep it.
  Put32(Out, At + 2 + n * 12, 0, big);
  End = data;
}

}  // namespace imaging
