#include "imaging/codecs/tiff/tiff_strips.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/core/dib/ie_dib.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/metadata/ie_params.h"

namespace imaging {

namespace {

constexpr int64_t KChunkBytes = int64_t(1) << 20;

bool Aborted(const TIEProgressRec& P) { return P.Aborting && P.Aborting->load(); }

// Up to Want bytes at Offset, never past the end of the stream; empty for offsets at or past
// its end. The buffer grows with the bytes that arrive, never ahead of them.
int64_t ReadBlock(const TIFFIFDReader& IFD, uint32_t Offset, int64_t Want, std::vector<uint8_t>& Out) {
  IFD.ReadItemsAt(Offset, std::max<int64_t>(Want, 0), 1, Out);
  return int64_t(Out.size());
}

int64_t ByteCount(const std::vector<int32_t>& Counts, size_t I) {
  return I < Counts.size() ? int64_t(uint32_t(Counts[I])) : 0;
}

// Whether the stream ends before the Count bytes declared at Offset (or before Offset).
bool CutShort(const TIFFIFDReader& IFD, uint32_t Offset, int64_t Count) { return !IFD.Holds(Offset, std::max<int64_t>(Count, 1)); }

// The most bytes a compressed strip or tile of Rows rows of Width pixels can take in the
// worst case of its coding, with room for headers: LZW codes of up to 12 bits a byte, PackBits
// and deflate headers; fax codes of up to 16 bits a pixel and an end-of-line a row; JPEG of
// MCU-padded blocks behind its own tables. A strip is never read further: the decoder stops
// after its rows, and strips that share an offset cannot each read the rest of the stream.
int64_t MaxCodedBytes(const TTIFFVars& V, int32_t Width, int32_t Rows) {
  const int64_t rows = std::max(Rows, 1);
  switch (V.Compression) {
    case 2: case 3: case 4:
      return rows * (int64_t(Width) * 2 + 16) + 64;
    case 6: case 7:
      return TIFFRowBytes(int64_t(Width) + 16, std::max(V.SamplesPerPixel, 3), 8) * (rows + 16) * 4 + 65536;
    default:
      return TIFFStoredRowBytes(V, Width) * rows * 2 + rows * 4 + 32;
  }
}

// Where the data of a strip without a byte count can end: at the next strip's start (the
// strips of a page lie one after the other) or at the end of the stream (where it is known).
class TStripEnds {
public:
  TStripEnds(const std::vector<int32_t>& Offsets, int64_t DataSize) : FDataSize(DataSize) {
    FStarts.reserve(Offsets.size());
    for (const int32_t o : Offsets) FStarts.push_back(uint32_t(o));
    std::sort(FStarts.begin(), FStarts.end());
    FStarts.erase(std::unique(FStarts.begin(), FStarts.end()), FStarts.end());
  }
  int64_t EndOf(uint32_t Offset) const {
    const auto next = std::upper_bound(FStarts.begin(), FStarts.end(), Offset);
    return next == FStarts.end() ? FDataSize : std::min<int64_t>(*next, FDataSize);
  }
  // Whether a read of Want bytes at Offset that Got fewer was cut short. A strip without a
  // count that runs to the end of a stream whose end is not known (a pipe) ends where the
  // bytes stop: reaching them is no damage.
  bool CutShort(uint32_t Offset, int64_t Count, int64_t Want, int64_t Got) const {
    return Got < Want && !(Count <= 0 && EndOf(Offset) == INT64_MAX);
  }

private:
  std::vector<uint32_t> FStarts;
  int64_t FDataSize;
};

// Compressed strips are read as their byte count says, never past what their rows can need;
// without a count, up to the next strip. Uncompressed ones as their rows need.
int64_t StripWant(const TTIFFVars& V, const TStripEnds& Ends, uint32_t Offset, int64_t Count, int64_t Needed,
                  int32_t Width, int32_t Rows) {
  if (V.Compression == 1) return Needed;
  const int64_t most = MaxCodedBytes(V, Width, Rows);
  return std::min(Count > 0 ? Count : Ends.EndOf(Offset) - int64_t(Offset), most);
}

// JPEG data go to the JPEG codec, the other codings to the row conversion.
void ConvertStrip(TTIFFVars& V, const TIFFRowTarget& T, uint8_t* Data, int64_t DataBytes, int32_t Width,
                  int32_t Rows, TIEProgressRec& Progress) {
  if (V.Compression == 7)
    TIFFReadJPEGStrip(V, T, Data, DataBytes, Width, Rows, Progress);
  else
    TIFFConvertRows(V, T, Data, DataBytes, Width, Rows, Progress);
}

void ReadChunkyStrips(const TIFFIFDReader& IFD, TTIFFVars& V, TIEBitmap& Bitmap, TIEProgressRec& Progress) {
  const int32_t W = V.ImageWidth, H = V.ImageLength, rps = std::max(1, V.RowsPerStrip);
  const int64_t rowBytes = TIFFStoredRowBytes(V, W);
  V.StripCount = int32_t(std::max<size_t>(1, V.StripOffsets.size()));
  const TStripEnds ends(V.StripOffsets, IFD.KnownSize());
  std::vector<uint8_t> data;
  int64_t y = 0;
  for (size_t i = 0; i < V.StripOffsets.size() && y < H && !Aborted(Progress); ++i, y += rps) {
    const uint32_t offset = uint32_t(V.StripOffsets[i]);
    const int32_t rows = int32_t(std::min<int64_t>(rps, H - y));
    // Rows are converted from what the stream holds; a strip it cuts short marks the page.
    const int64_t declared = V.Compression == 1 ? rows * rowBytes : ByteCount(V.StripByteCounts, i);
    bool cut = CutShort(IFD, offset, declared);
    TIFFRowTarget t{&Bitmap, 0, int32_t(y), W, rows, true};
    if (V.Compression == 1) {
      // Uncompressed rows are read a block at a time: a strip holding the whole picture
      // never needs a buffer of its size.
      const int32_t chunk = int32_t(std::clamp<int64_t>(KChunkBytes / std::max<int64_t>(rowBytes, 1), 1, rows));
      for (int32_t r0 = 0; r0 < rows && !Aborted(Progress); r0 += chunk) {
        const int32_t n = std::min(chunk, rows - r0);
        const int64_t at = int64_t(offset) + int64_t(r0) * rowBytes;
        const int64_t got = ReadBlock(IFD, uint32_t(std::min<int64_t>(at, UINT32_MAX)), n * rowBytes, data);
        if (got > 0) {
          TIFFRowTarget part{&Bitmap, 0, int32_t(y) + r0, W, n, true};
          TIFFConvertRows(V, part, data.data(), got, W, n, Progress);
        }
        // A block the stream no longer holds (the file was cut while it loads) is damage,
        // whatever the stream's size said when the strip began.
        if (got < n * rowBytes) {
          Progress.Abort();
          break;
        }
      }
    } else {
      const int64_t count = ByteCount(V.StripByteCounts, i);
      const int64_t want = StripWant(V, ends, offset, count, 0, W, rows);
      const int64_t got = ReadBlock(IFD, offset, want, data);
      ConvertStrip(V, t, data.data(), got, W, rows, Progress);
      // The stream ended before what was asked for: also when it was cut after the page began.
      cut = cut || ends.CutShort(offset, count, want, got);
    }
    ++V.StripCounter;
    if (cut) Progress.Abort();
  }
  // A strip table that ends before the page does leaves rows unread.
  if (y < H) Progress.Abort();
}

void ReadPlanarStrips(const TIFFIFDReader& IFD, TTIFFVars& V, TIEBitmap& Bitmap, TIEProgressRec& Progress) {
  const int32_t W = V.ImageWidth, H = V.ImageLength, rps = std::max(1, V.RowsPerStrip);
  const int32_t planes = std::min(V.SamplesPerPixel, 10);
  const size_t perPlane = V.StripOffsets.size() / size_t(V.SamplesPerPixel);
  const int64_t rowBytes = TIFFStoredRowBytes(V, W);
  V.StripCount = int32_t(std::max<size_t>(1, perPlane));
  std::vector<std::vector<uint8_t>> data(static_cast<size_t>(planes));
  int64_t y = 0;
  for (size_t a = 0; a < perPlane && y < H && !Aborted(Progress); ++a, y += rps) {
    const int32_t rows = int32_t(std::min<int64_t>(rps, H - y));
    bool cut = false;
    for (int32_t p = 0; p < planes; ++p) {
      const size_t i = size_t(p) * perPlane + a;
      const uint32_t offset = uint32_t(V.StripOffsets[i]);
      // A strip without a byte count is read only when uncompressed (its rows say how much).
      const int64_t count = ByteCount(V.StripByteCounts, i);
      const int64_t declared = V.Compression == 1 ? int64_t(rows) * rowBytes : count;
      cut = cut || CutShort(IFD, offset, declared);
      const int64_t want = V.Compression == 1 ? declared : std::min(count, MaxCodedBytes(V, W, rows));
      const int64_t got = ReadBlock(IFD, offset, want, data[size_t(p)]);
      cut = cut || got < want;
    }
    TIFFRowTarget t{&Bitmap, 0, int32_t(y), W, rows, true};
    TIFFConvertPlanarRows(V, t, data, W, rows, Progress);
    ++V.StripCounter;
    if (cut) Progress.Abort();
  }
  if (y < H) Progress.Abort();
}

// A few blocks read one after the other as one stream, without copying them. The blocks
// must outlive the stream.
class TJoinedStream : public platform::TStream {
public:
  void Add(const std::vector<uint8_t>& Block) {
    if (!Block.empty()) FBlocks.push_back(&Block), FSize += int64_t(Block.size());
  }
  int64_t Read(void* Buffer, int64_t Count) override {
    int64_t done = 0, start = 0;
    for (const std::vector<uint8_t>* b : FBlocks) {
      const int64_t n = int64_t(b->size());
      if (FPos < start + n && done < Count) {
        const int64_t at = FPos - start, k = std::min(n - at, Count - done);
        std::memcpy(static_cast<uint8_t*>(Buffer) + done, b->data() + at, size_t(k));
        done += k;
        FPos += k;
      }
      start += n;
    }
    return done;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override {
    const int64_t from = Origin == platform::soBeginning ? 0 : Origin == platform::soCurrent ? FPos : FSize;
    FPos = std::clamp<int64_t>(from + Offset, 0, FSize);
    return FPos;
  }
  int64_t Size() override { return FSize; }

private:
  std::vector<const std::vector<uint8_t>*> FBlocks;
  int64_t FSize = 0;
  int64_t FPos = 0;
};

// Walks the marker segments at the start of a JPEG stream (after SOI, when it has one), up to
// its first scan header or its end: Visit(Marker, At, Length) is given each segment's marker,
// place and length field (the segment is 2 + Length bytes) and returns false to stop. A segment
// that runs past the data, or whose length is less than its own field, ends the walk; the scan
// header is the last segment visited.
template <typename TVisit>
void WalkJPEGHeader(const uint8_t* Data, size_t Bytes, TVisit Visit) {
  size_t i = Bytes >= 2 && Data[0] == 0xFF && Data[1] == 0xD8 ? 2 : 0;
  while (i + 4 <= Bytes && Data[i] == 0xFF) {
    const uint8_t m = Data[i + 1];
    if (m == 0xFF) {
      ++i;  // fill byte
      continue;
    }
    if (m == 0xD9) return;
    const size_t len = size_t(Data[i + 2] << 8 | Data[i + 3]);
    if (len < 2 || i + 2 + len > Bytes) return;
    if (!Visit(m, i, len) || m == 0xDA) return;
    i += 2 + len;
  }
}

// The start of an interchange stream that the strips are decoded behind: SOI and the marker
// segments a decoder needs (tables, frame, restart interval, and the JFIF and Adobe segments
// that tell its colour transform), up to the first scan. Other segments, the scan and
// whatever follows are left out, so that a header block that runs on into a scan, or over a
// large part of the file, is neither decoded nor copied for every strip. Empty for an empty
// block (strips that carry their own header).
std::vector<uint8_t> JPEGTablesOf(const std::vector<uint8_t>& Block) {
  constexpr size_t KMaxHeader = 65536;
  if (Block.empty()) return {};
  std::vector<uint8_t> out = {0xFF, 0xD8};
  WalkJPEGHeader(Block.data(), Block.size(), [&](uint8_t M, size_t At, size_t Length) {
    if (M == 0xDA) return false;
    const bool needed = (M >= 0xC0 && M <= 0xCF) || M == 0xDB || M == 0xDD || M == 0xE0 || M == 0xEE;
    if (!needed) return true;
    if (out.size() + 2 + Length > KMaxHeader) return false;
    out.insert(out.end(), Block.begin() + int64_t(At), Block.begin() + int64_t(At + 2 + Length));
    return true;
  });
  return out;
}

// The picture size the frame header of a JPEG stream declares; False when no frame header
// comes before the first scan.
bool JPEGFrameSize(const uint8_t* Data, int64_t Bytes, int32_t& Width, int32_t& Height) {
  bool found = false;
  WalkJPEGHeader(Data, size_t(std::max<int64_t>(Bytes, 0)), [&](uint8_t M, size_t At, size_t Length) {
    const bool frame = M >= 0xC0 && M <= 0xCF && M != 0xC4 && M != 0xC8 && M != 0xCC;
    if (M == 0xDA) return false;
    if (!frame) return true;
    if (Length >= 7) {
      Height = (Data[At + 5] << 8) | Data[At + 6];
      Width = (Data[At + 7] << 8) | Data[At + 8];
      found = true;
    }
    return false;
  });
  return found;
}

// Whether the frame a JPEG stream declares (read from Header, or from Data when Header has
// none) is at most MostWidth x MostRows: a decoder given a larger frame than the picture it
// is decoded for would allocate it and decode it whole for the few rows wanted. A bound of 0
// or less is no bound; a stream whose frame header cannot be found is left to the decoder.
bool JPEGFrameWithin(const std::vector<uint8_t>& Header, const std::vector<uint8_t>& Data, int64_t MostWidth,
                     int64_t MostRows) {
  int32_t jw = 0, jh = 0;
  if (!JPEGFrameSize(Header.data(), int64_t(Header.size()), jw, jh) &&
      !JPEGFrameSize(Data.data(), int64_t(Data.size()), jw, jh))
    return true;
  return (MostWidth <= 0 || jw <= MostWidth) && (MostRows <= 0 || jh <= MostRows);
}

// The JPEG tables every strip is decoded behind, cut once to the segments a decoder needs:
// a tables block padded with other segments would else be parsed again for every strip.
void TrimJPEGTables(TTIFFVars& V) {
  if (V.Compression == 7 && !V.JPEGTables.empty()) V.JPEGTables = JPEGTablesOf(V.JPEGTables);
}

// The marker segment Marker of a JPEG block's header (its scan header for 0xDA), from the
// block's start up to its first scan; empty when there is none.
std::vector<uint8_t> JPEGSegmentOf(const std::vector<uint8_t>& Block, uint8_t Marker) {
  std::vector<uint8_t> segment;
  WalkJPEGHeader(Block.data(), Block.size(), [&](uint8_t M, size_t At, size_t Length) {
    if (M != Marker) return true;
    segment.assign(Block.begin() + int64_t(At), Block.begin() + int64_t(At + 2 + Length));
    return false;
  });
  return segment;
}

bool IsRestartMarker(uint8_t First, uint8_t Second) { return First == 0xFF && Second >= 0xD0 && Second <= 0xD7; }

// An old-style JPEG page whose interchange stream describes the whole page, its strips being
// pieces of that stream's one scan (its restart intervals, as scanners wrote them): the strips
// are decoded in order as that one stream, once. The scan header comes from the start of
// strip 0 or else from the interchange block; restart markers the strips leave out between
// them are put back. The strips together may not hold more bytes than the file: they are
// pieces of one stream.
void ReadOldJPEGScan(const TIFFIFDReader& IFD, TTIFFVars& V, TIEBitmap& Bitmap, const std::vector<uint8_t>& Block,
                     std::vector<uint8_t> Tables, size_t Strips, TIEGuardedProgressRec& Guard,
                     TIOParamsVals& Scratch) {
  TIEProgressRec& progress = Guard.Rec();
  const int32_t rps = std::max(1, V.RowsPerStrip);
  std::vector<std::vector<uint8_t>> data(Strips);
  bool cut = false;
  int64_t total = 0;
  for (size_t r = 0; r < Strips; ++r) {
    const uint32_t offset = uint32_t(V.StripOffsets[r]);
    const int64_t count = ByteCount(V.StripByteCounts, r);
    const int64_t want = std::min(count, MaxCodedBytes(V, V.ImageWidth, rps));
    const int64_t got = ReadBlock(IFD, offset, want, data[r]);
    cut = cut || CutShort(IFD, offset, count) || got < want;
    total += got;
    if (!IFD.Holds(0, total)) {
      progress.Abort();
      return;
    }
  }
  std::vector<uint8_t> scan = JPEGSegmentOf(Block, 0xDA);
  std::vector<uint8_t>& first = data[0];
  if (first.size() >= 4 && first[0] == 0xFF && first[1] == 0xDA) {
    const size_t len = size_t(2 + (first[2] << 8 | first[3]));
    if (len <= first.size()) {
      scan.assign(first.begin(), first.begin() + int64_t(len));
      first.erase(first.begin(), first.begin() + int64_t(len));
    }
  }
  if (scan.empty()) {
    progress.Abort();
    return;
  }
  // A restart interval the stream does not declare comes from the page's tag.
  const std::vector<uint8_t> dri = JPEGSegmentOf(Block, 0xDD);
  int32_t interval = dri.size() >= 6 ? (dri[4] << 8 | dri[5]) : 0;
  if (dri.empty() && V.JPEGRestartInterval > 0 && V.JPEGRestartInterval <= 0xFFFF) {
    interval = V.JPEGRestartInterval;
    const uint8_t segment[] = {0xFF, 0xDD, 0, 4, uint8_t(interval >> 8), uint8_t(interval)};
    Tables.insert(Tables.end(), std::begin(segment), std::end(segment));
  }
  std::vector<std::vector<uint8_t>> markers(Strips);
  const std::vector<uint8_t> eoi = {0xFF, 0xD9};
  TJoinedStream m;
  m.Add(Tables);
  m.Add(scan);
  // Markers are numbered on from those the strips hold (a strip may hold several intervals).
  int32_t restarts = 0;
  for (size_t r = 0; r < Strips; ++r) {
    const std::vector<uint8_t>& here = data[r];
    if (r > 0 && interval > 0) {
      const std::vector<uint8_t>& before = data[r - 1];
      const bool ended = before.size() >= 2 && IsRestartMarker(before[before.size() - 2], before.back());
      const bool starts = here.size() >= 2 && IsRestartMarker(here[0], here[1]);
      if (!ended && !starts) {
        markers[r - 1] = {0xFF, uint8_t(0xD0 + (restarts++ & 7))};
        m.Add(markers[r - 1]);
      }
    }
    for (size_t i = 0; i + 1 < here.size(); ++i)
      if (IsRestartMarker(here[i], here[i + 1])) ++restarts;
    m.Add(here);
  }
  const std::vector<uint8_t>& last = data[Strips - 1];
  if (!(last.size() >= 2 && last[last.size() - 2] == 0xFF && last.back() == 0xD9)) m.Add(eoi);
  TIEBitmap picture;
  int32_t rows = 0;
  try {
    rows = ReadJPEGStreamEx(m, nullptr, picture, false, -1, false, false, false, false, false, false, progress,
                            Scratch);
  } catch (const platform::Exception&) {
    progress.Abort();
  }
  if (Guard.Changed()) return;
  if (cut || rows < V.ImageLength) progress.Abort();
  if (!picture.IsEmpty() && (picture.PixelFormat() == ie24RGB || picture.ConvertToPixelFormat(ie24RGB)))
    picture.CopyRectTo(&Bitmap, 0, 0, std::min(picture.Width(), V.ImageWidth),
                       std::min({rows, picture.Height(), V.ImageLength}), 0, 0);
}

// The strips of an old-style JPEG page with byte counts, into Bitmap (allocated to the page).
// A header whose frame is the whole page makes the strips pieces of its scan (one strip too,
// when it holds coded data without a header of its own: the scan header is then the block's);
// otherwise each strip is a picture of its own, decoded behind the header (strips after the
// first behind the scan header that starts strip 0 too).
void ReadOldJPEGStrips(const TIFFIFDReader& IFD, TTIFFVars& V, TIEBitmap& Bitmap, TIEGuardedProgressRec& Guard,
                       TIOParamsVals& Scratch) {
  TIEProgressRec& progress = Guard.Rec();
  const int32_t rps = std::max(1, V.RowsPerStrip);
  // Strips past the page's last row are not decoded.
  const size_t n =
      size_t(std::min<int64_t>(int64_t(V.StripOffsets.size()), (int64_t(V.ImageLength) + rps - 1) / rps));
  if (n == 0) {
    progress.Abort();
    return;
  }
  // What every strip is decoded behind, read once: the header of the interchange stream
  // and, for the strips after the first, the scan header that starts strip 0.
  std::vector<uint8_t> part;
  ReadBlock(IFD, uint32_t(V.JPEGInterchangeFormat), uint32_t(V.JPEGInterchangeFormatLength), part);
  std::vector<uint8_t> head = JPEGTablesOf(part);
  int32_t jw = 0, jh = 0;
  uint8_t lead[2] = {};
  IFD.ReadAt(uint32_t(V.StripOffsets[0]), lead, 2);
  const bool bareData = !(lead[0] == 0xFF && lead[1] != 0x00);
  if ((n > 1 || bareData) && JPEGFrameSize(head.data(), int64_t(head.size()), jw, jh) && jh >= V.ImageLength) {
    if (int64_t(jw) > int64_t(V.ImageWidth) + 16 || int64_t(jh) > int64_t(V.ImageLength) + 16) {
      progress.Abort();
      return;
    }
    ReadOldJPEGScan(IFD, V, Bitmap, part, std::move(head), n, Guard, Scratch);
    return;
  }
  std::vector<uint8_t> scan;
  if (n > 1) {
    uint8_t h[4] = {};
    IFD.ReadAt(uint32_t(V.StripOffsets[0]), h, 4);
    ReadBlock(IFD, uint32_t(V.StripOffsets[0]), 2 + ((h[2] << 8) | h[3]), scan);
  }
  for (size_t r = 0; r < n && !Aborted(progress); ++r) {
    const uint32_t offset = uint32_t(V.StripOffsets[r]);
    const int64_t count = ByteCount(V.StripByteCounts, r);
    ReadBlock(IFD, offset, std::min(count, MaxCodedBytes(V, V.ImageWidth, rps)), part);
    // A strip that starts a stream of its own (SOI) and declares its frame carries its whole
    // header (the page's one strip may be the interchange stream itself): it is decoded alone,
    // not behind a second SOI.
    int32_t fw = 0, fh = 0;
    const bool ownFrame = part.size() >= 2 && part[0] == 0xFF && part[1] == 0xD8 &&
                          JPEGFrameSize(part.data(), int64_t(part.size()), fw, fh);
    // Each strip is decoded as a picture of its own: a frame larger than the strip (one
    // picture's header over thousands of one-row strips) is not decoded, as with JPEG strips.
    if (!JPEGFrameWithin(ownFrame ? std::vector<uint8_t>() : head, part, int64_t(V.ImageWidth) + 16,
                         int64_t(rps) + 16)) {
      progress.Abort();
      break;
    }
    TJoinedStream m;
    if (!ownFrame) {
      m.Add(head);
      if (r > 0) m.Add(scan);
    }
    m.Add(part);
    std::atomic<bool> stripAbort{false};
    TIEProgressRec rec;
    if (n == 1) rec = progress;
    rec.Aborting = &stripAbort;
    TIEBitmap strip;
    int32_t rows = 0;
    try {
      rows = ReadJPEGStreamEx(m, nullptr, strip, false, rps, false, false, false, false, false, false, rec, Scratch);
    } catch (const platform::Exception&) {
      stripAbort = true;
    }
    if (Guard.Changed()) return;
    // A strip that decodes more than half its rows is kept without complaint, unless the
    // file itself ends inside it.
    if ((stripAbort.load() && rows <= rps / 2) || CutShort(IFD, offset, count)) progress.Abort();
    if (!strip.IsEmpty() && (strip.PixelFormat() == ie24RGB || strip.ConvertToPixelFormat(ie24RGB)))
      strip.CopyRectTo(&Bitmap, 0, 0, std::min(strip.Width(), V.ImageWidth), std::min(rows, strip.Height()), 0,
                       int32_t(std::min<int64_t>(int64_t(rps) * int64_t(r), INT32_MAX)));
    if (n > 1) TIFFReportProgress(V, progress, int64_t(r) * 100 / int64_t(n));
  }
}

}  // namespace

void TIFFReadStrips(const TIFFIFDReader& IFD, TTIFFVars& V, TIEBitmap& Bitmap, TIEProgressRec& Progress) {
  TrimJPEGTables(V);
  if (V.PlanarConfig == 2 && V.SamplesPerPixel > 1)
    ReadPlanarStrips(IFD, V, Bitmap, Progress);
  else
    ReadChunkyStrips(IFD, V, Bitmap, Progress);
}

void TIFFReadTiles(const TIFFIFDReader& IFD, TTIFFVars& V, TIEBitmap& Bitmap, TIEProgressRec& Progress) {
  const int32_t TW = V.TileWidth, TL = V.TileLength;
  if ((V.PlanarConfig == 2 && V.SamplesPerPixel > 1) || TW <= 0 || TL <= 0 ||
      (Bitmap.PixelFormat() == ie1g && TW % 8 != 0)) {
    Progress.Abort();
    return;
  }
  TrimJPEGTables(V);
  const int32_t W = V.ImageWidth, H = V.ImageLength;
  const int32_t single = V.Params ? V.Params->TIFFGetTile : -1;
  const int64_t tileBytes = TIFFStoredRowBytes(V, TW) * TL;
  const int64_t across = (int64_t(W) + TW - 1) / TW, down = (int64_t(H) + TL - 1) / TL;
  V.StripCount = single >= 0 ? 1 : int32_t(std::clamp<int64_t>(across * down, 1, int64_t(V.TileOffsets.size())));
  const TStripEnds ends(V.TileOffsets, IFD.KnownSize());
  std::vector<uint8_t> data;
  int64_t tx = 0, ty = 0;
  for (size_t t = size_t(std::max(single, 0)); t < V.TileOffsets.size() && ty < H && !Aborted(Progress); ++t) {
    const uint32_t offset = uint32_t(V.TileOffsets[t]);
    bool cut = CutShort(IFD, offset, V.Compression == 1 ? tileBytes : ByteCount(V.TileByteCounts, t));
    if (IFD.Holds(offset, 1)) {
      const int64_t count = ByteCount(V.TileByteCounts, t);
      const int64_t want = StripWant(V, ends, offset, count, tileBytes, TW, TL);
      const int64_t got = ReadBlock(IFD, offset, want, data);
      TIFFRowTarget target{&Bitmap, int32_t(tx), int32_t(ty), int32_t(std::min<int64_t>(TW, W - tx)),
                           int32_t(std::min<int64_t>(TL, H - ty)), false};
      ConvertStrip(V, target, data.data(), got, TW, TL, Progress);
      cut = cut || (V.Compression == 1 ? got < want : ends.CutShort(offset, count, want, got));
    }
    ++V.StripCounter;
    TIFFReportProgress(V, Progress, int64_t(V.StripCounter) * 100 / V.StripCount);
    if (cut) Progress.Abort();
    if (single >= 0) return;
    tx += TW;
    if (tx >= W) tx = 0, ty += TL;
  }
  // A tile table that ends before the page does leaves tiles unread.
  if (ty < H) Progress.Abort();
}

void TIFFReadJPEGStrip(TTIFFVars& V, const TIFFRowTarget& T, const uint8_t* Data, int64_t DataBytes, int32_t Width,
                       int32_t Rows, TIEProgressRec& Progress) {
  TIOParamsVals& P = *V.Params;
  const bool single = V.StripCount <= 1;
  TIEProgressRec rec;
  if (single)
    rec = Progress;
  else
    rec.Aborting = Progress.Aborting;
  // RGB samples stored without a colour transform must not be taken for YCbCr.
  const bool keep = V.Photometric == 2;
  TIEBitmap strip;
  bool kept = false;
  // The stream describes the strip (the last one may be shorter, or declare a whole strip) or
  // the tile: one that declares a larger picture, which the codec would allocate and decode
  // whole for every strip or tile, is not decoded.
  int32_t jw = 0, jh = 0;
  const int64_t mostRows = T.CountRows ? std::max(Rows, V.RowsPerStrip) : Rows;
  const bool oversized = JPEGFrameSize(Data, DataBytes, jw, jh) &&
                         (int64_t(jw) > int64_t(Width) + 16 || int64_t(jh) > mostRows + 16);
  if (oversized) {
    Progress.Abort();
  } else {
    // The JPEG codec describes what it decoded in the params: the page's values come back,
    // also when the codec or a progress handler raises.
    struct TPageValues {
      TIOParamsVals& P;
      const int32_t DpiX = P.DpiX, DpiY = P.DpiY, Width = P.Width, Height = P.Height;
      const int32_t StoredW = P.OriginalWidth, StoredH = P.OriginalHeight, Images = P.ImageCount;
      const int32_t Samples = P.SamplesPerPixel, Bits = P.BitsPerSample;
      ~TPageValues() {
        P.SetDpiX(DpiX);
        P.SetDpiY(DpiY);
        P.Width = Width, P.Height = Height, P.OriginalWidth = StoredW, P.OriginalHeight = StoredH;
        P.SetImageCount(Images);
        P.SamplesPerPixel = Samples, P.BitsPerSample = Bits;
      }
    } page{P};
    platform::TPointerStream data(Data, DataBytes);
    std::unique_ptr<platform::TPointerStream> tables;
    if (!V.JPEGTables.empty())
      tables = std::make_unique<platform::TPointerStream>(V.JPEGTables.data(), int64_t(V.JPEGTables.size()));
    try {
      ReadJPEGStreamEx(data, tables.get(), strip, false, -1, false, false, V.Photometric == 5, false, keep, false, rec,
                       P);
      kept = keep && P.JPEGColorSpace == 2;
    } catch (const platform::Exception&) {
      Progress.Abort();
    }
  }
  V.RowCounter += Rows;
  if (!single) {
    ++V.StripCounter;
    TIFFReportProgress(V, Progress, int64_t(V.StripCounter) * 100 / V.StripCount);
  }
  if (Aborted(Progress) || strip.IsEmpty()) return;
  if (strip.PixelFormat() != ie24RGB && !strip.ConvertToPixelFormat(ie24RGB)) return;
  const int32_t w = std::min(strip.Width(), T.OutWidth), h = std::min(strip.Height(), T.OutRows);
  if (kept)
    for (int32_t y = 0; y < h; ++y) IESwapRB(static_cast<uint8_t*>(strip.ScanLine(y)), w);
  strip.CopyRectTo(T.Bitmap, 0, 0, w, h, T.X, T.Y);
}

void TIFFReadOldJPEG(const TIFFIFDReader& IFD, TTIFFVars& V, TIEBitmap& Bitmap, TIEProgressRec& Progress) {
  TIOParamsVals scratch(nullptr);
  std::vector<uint8_t> part;
  if (!V.StripByteCounts.empty()) {
    if (!Bitmap.Allocate(V.ImageWidth, V.ImageLength, ie24RGB)) {
      Progress.Abort();
      return;
    }
    Bitmap.Fill(0);
    // The strips are copied into the picture by the size set above: a progress handler that
    // changes or replaces it stops the page, and nothing more is copied.
    TIEGuardedProgressRec guard(Progress, &Bitmap);
    ReadOldJPEGStrips(IFD, V, Bitmap, guard, scratch);
    return;
  }
  int64_t start = V.JPEGInterchangeFormat != 0 ? uint32_t(V.JPEGInterchangeFormat)
                                               : (V.StripOffsets.empty() ? -1 : uint32_t(V.StripOffsets[0]));
  if (start < 0 || !IFD.Holds(start, 1)) {
    Progress.Abort();
    return;
  }
  IFD.Stream->SetPosition(IFD.BaseOffset + start);
  const int64_t length = IEJpegStreamLength(*IFD.Stream);
  if (length < 0 || !IFD.Holds(start, length)) {
    Progress.Abort();
    return;
  }
  ReadBlock(IFD, uint32_t(start), length, part);
  // The stream is decoded into the page: its frame must fit a thumbnail's sides when one is
  // read (its size is the stream's), else the page (give or take the padding of a block row).
  const bool thumbnail = V.MostJPEGFrameSide > 0;
  if (!JPEGFrameWithin({}, part, thumbnail ? V.MostJPEGFrameSide : int64_t(V.ImageWidth) + 16,
                       thumbnail ? V.MostJPEGFrameSide : int64_t(V.ImageLength) + 16)) {
    Progress.Abort();
    return;
  }
  platform::TPointerStream m(part.data(), int64_t(part.size()));
  try {
    ReadJPEGStreamEx(m, nullptr, Bitmap, false, -1, false, false, false, false, false, false, Progress, scratch);
  } catch (const platform::Exception&) {
    Progress.Abort();
  }
}

}  // namespace imaging
