// Editing TIFF-style tag structures without decoding images.
// TIETagsHandler keeps the maker note of an EXIF block: it recognises the camera maker by the
// note's leading signature, keeps the note's directory in a private normalised form and writes
// it back in the maker's layout. TIETIFFHandler loads a whole TIFF structure as pages of tag
// entries (with sub-directories and the image data blocks that offset tags point to), lets the
// caller find, read, set, delete and copy tags, and writes the structure back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/stream.h"

namespace imaging {

// Bytes per value of a TIFF field type; unknown types count one byte.
uint32_t IETIFFTypeSize(uint16_t Type);

struct TIEEXIFMakerNoteDeviceInfo {
  std::string Signature;  // may contain zero bytes
  uint8_t OffsetBase = 0;     // 0 relative to the containing structure, 1 to the note
  uint8_t HeaderKind = 0;     // 0 none, 1 TIFF header after the signature, 2 IFD offset after it
  std::array<uint8_t, 8> Header{};
  uint8_t ByteOrderKind = 0;  // 0 the container's, 1 the header's mark, 2 little, 3 big
};

// The known makers, after the default entry (index 0, empty signature).
const std::vector<TIEEXIFMakerNoteDeviceInfo>& IEMakerNoteDevices();

class TIETagsHandler {
public:
  // One directory entry in host numbers; Value is the inline value (as a little-endian 32-bit
  // number) or, for data above 4 bytes, its offset in the normalised block.
  struct TEntry {
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    uint32_t Value = 0;
  };

  void Clear();
  void Assign(const TIETagsHandler& Source);
  void FindMaker();
  // Reads a maker note of Size bytes at the stream position. Offsets of the note's entries
  // are taken relative to the stream's start (the containing TIFF header).
  void ReadFromStream(platform::TStream& Stream, int64_t Size, bool DefaultBigEndian);
  // Writes the note at the stream position; its size, or 0 (position restored) when it would
  // reach 65001 bytes.
  int32_t WriteToStream(platform::TStream& Stream);
  void SetRawData(std::vector<uint8_t> Raw);
  void LoadEntryTable();

  bool IsEmpty() const { return FRaw.empty(); }
  const std::vector<uint8_t>& RawData() const { return FRaw; }
  const TIEEXIFMakerNoteDeviceInfo& MakerInfo() const { return FMaker; }
  // Count, 12-byte entries, then outside data; numbers little-endian.
  const std::vector<uint8_t>& Normalised() const { return FNormalised; }
  int32_t EntryCount() const { return static_cast<int32_t>(FEntries.size()); }
  const TEntry& Entry(int32_t Index) const { return FEntries.at(static_cast<size_t>(Index)); }
  // The data bytes of an entry (inline or outside), in the note's original byte order;
  // empty when they are not held.
  std::vector<uint8_t> EntryData(int32_t Index) const;

private:
  std::vector<uint8_t> FRaw;
  TIEEXIFMakerNoteDeviceInfo FMaker;
  std::vector<uint8_t> FNormalised;
  std::vector<TEntry> FEntries;
};

class TIETIFFHandler {
public:
  struct TEntry;
  using TEntryList = std::vector<TEntry>;
  // An IFD entry. Inline values (4 bytes or less) and outside data keep the handler's byte
  // order; sub-directory tags hold their nested list, offset tags their image data blocks.
  struct TEntry {
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    std::array<uint8_t, 4> Value{};
    std::vector<uint8_t> Data;
    std::unique_ptr<TEntryList> Sub;
    std::vector<std::vector<uint8_t>> Blocks;

    TEntry() = default;
    TEntry(TEntry&&) = default;
    TEntry& operator=(TEntry&&) = default;
    TEntry Clone() const;
  };

  TIETIFFHandler() = default;
  static std::unique_ptr<TIETIFFHandler> CreateFromFile(const std::string& FileName);
  static std::unique_ptr<TIETIFFHandler> CreateFromStream(platform::TStream& Stream);

  bool ReadFile(const std::string& FileName);
  bool ReadStream(platform::TStream& Stream);
  bool ReadHeader(platform::TStream& Stream);
  void Clear();
  void DeletePage(int32_t Page);
  int32_t FindTag(int32_t Page, uint16_t Tag) const;
  void DeleteTag(int32_t Page, int32_t Index);
  int32_t GetTagValue(const TEntryList& List, uint16_t Tag, int32_t ValueIndex) const;
  void SetTag(TEntryList& List, uint16_t Tag, double Value, uint16_t Type);
  void SetTagText(TEntryList& List, uint16_t Tag, const std::string& Text);
  void CopyTag(int32_t SourcePage, int32_t EntryIndex, int32_t DestPage, const TIETIFFHandler& Source);
  void WriteFile(const std::string& FileName, int32_t Page);
  void WriteStream(platform::TStream& Stream, int32_t Page);

  int32_t PageCount() const { return static_cast<int32_t>(FPages.size()); }
  TEntryList& Page(int32_t Index) { return FPages.at(static_cast<size_t>(Index)); }
  const TEntryList& Page(int32_t Index) const { return FPages.at(static_cast<size_t>(Index)); }
  void AddPage() { FPages.emplace_back(); }
  bool BigEndian() const { return FBigEndian; }
  uint16_t Version() const { return FVersion; }

private:
  struct TReader;
  void ReadIFDChain(platform::TStream& Stream, uint32_t FirstIFD);
  void WriteIFD(std::vector<uint8_t>& Out, int64_t Origin, size_t At, TEntryList& List, size_t& End) const;
  bool IsOffsetTag(uint16_t Tag) const;
  uint16_t ByteCountTag(uint16_t Tag) const;
  // Value ValueIndex of the entry, as GetTagValue gives it.
  int32_t EntryValue(const TEntry& E, int32_t ValueIndex) const;

  bool FBigEndian = false;
  uint16_t FVersion = 42;
  std::vector<TEntryList> FPages;
};

}  // namespace imaging
