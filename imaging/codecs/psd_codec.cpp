#include "imaging/codecs/psd_codec.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/core/streams/ie_zlib_streams.h"
#include "imaging/core/view/ie_layer.h"
#include "imaging/metadata/color_hook.h"
#include "imaging/metadata/ie_params_metadata.h"
#include "imaging/processing/ie_color_ops.h"
#include "imaging/processing/resample/ie_resample.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

TIEPSDThumbnailReader IEPSDThumbnailReader = ReadJPEGStream;

namespace {

void PutBE16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v >> 8));
  o.push_back(uint8_t(v));
}
void PutBE32(std::vector<uint8_t>& o, uint32_t v) {
  PutBE16(o, v >> 16);
  PutBE16(o, v & 0xFFFF);
}

struct TPSDHeader {
  uint16_t Channels = 0;
  uint32_t Height = 0;
  uint32_t Width = 0;
  uint16_t Depth = 0;
  uint16_t Mode = 0;
};

bool ReadHeader(platform::TStream& Stream, TPSDHeader& H) {
  uint8_t h[26];
  if (Stream.Read(h, 26) != 26) return false;
  if (std::memcmp(h, "8BPS", 4) != 0 || platform::GetBE16(h + 4) != 1) return false;
  H.Channels = platform::GetBE16(h + 12);
  H.Height = platform::GetBE32(h + 14);
  H.Width = platform::GetBE32(h + 18);
  H.Depth = platform::GetBE16(h + 22);
  H.Mode = platform::GetBE16(h + 24);
  return H.Channels >= 1 && H.Channels <= 24 && H.Depth >= 1 && H.Depth <= 16 && H.Mode < 10;
}

// Reads a length-prefixed section whole; false when the file ends inside it.
bool ReadSection(platform::TStream& Stream, std::vector<uint8_t>& Out) {
  uint8_t l[4];
  if (Stream.Read(l, 4) != 4) return false;
  Out.clear();
  return IEReadItems(Stream, platform::GetBE32(l), 1, Out);
}

int32_t ColourChannels(uint16_t Mode) {
  switch (Mode) {
    case 3:
    case 9: return 3;
    case 4: return 4;
    default: return 1;
  }
}

// Pixel format of the merged image, ieNull when nothing is decoded for it.
TIEPixelFormat ReadFormat(uint16_t Mode, uint16_t Depth) {
  if (Depth == 1) return Mode == 0 ? ie1g : ieNull;
  if (Depth == 8) {
    switch (Mode) {
      case 1:
      case 7:
      case 8: return ie8g;
      case 2: return ie8p;
      case 3: return ie24RGB;
      case 4: return ieCMYK;
      case 9: return ieCIELab;
      default: return ieNull;
    }
  }
  if (Depth == 16) {
    switch (Mode) {
      case 1:
      case 8: return ie16g;
      case 3: return ieRGB48;
      case 4: return ieCMYK;
      case 9: return ieCIELab;
      default: return ieNull;
    }
  }
  return ieNull;
}

struct TResourceResult {
  int32_t TransparentIndex = -1;
  bool HasThumbnail = false;
  bool HasICC = false;
};

void LoadThumbnail(const uint8_t* Data, uint32_t Size, TIOParamsVals& Params, TResourceResult& R) {
  if (Size <= 28) return;
  TIEMemStream ms(Data + 28, Size - 28);
  TIOParamsVals tp(nullptr);
  std::atomic<bool> abort{false};
  TIEProgressRec rec;
  rec.Aborting = &abort;
  TIEBitmap* thumb = Params.GetEXIFBitmap();
  // The size the JPEG declares is weighed first: a picture over the memory budget of loads is no
  // thumbnail, and decoding it would have the budget refuse the document it came with.
  IEPSDThumbnailReader(ms, *thumb, tp, true, rec);
  if (abort || tp.Width <= 0 || tp.Height <= 0 || !IELoadBudgetWouldAllow(tp.Width, tp.Height, 24)) {
    thumb->FreeImage(true);
    return;
  }
  ms.SetPosition(0);
  IEPSDThumbnailReader(ms, *thumb, tp, false, rec);
  if (abort || thumb->IsEmpty()) {
    thumb->FreeImage(true);
    return;
  }
  R.HasThumbnail = true;
}

// A later resource of an id replaces an earlier one; the thumbnail, a JPEG that may declare a
// picture of tens of megabytes, is decoded once, from the last thumbnail resource.
void LoadResources(const std::vector<uint8_t>& S, TIOParamsVals& Params, TResourceResult& R) {
  const size_t n = S.size();
  size_t pos = 0;
  const uint8_t* thumbnail = nullptr;
  uint32_t thumbnailSize = 0;
  while (pos < n) {
    if (pos & 1) ++pos;
    if (n - pos < 4 + 2 + 2 || std::memcmp(&S[pos], "8BIM", 4) != 0) break;
    const uint16_t id = platform::GetBE16(&S[pos + 4]);
    pos += 6;
    size_t nameLen = size_t(S[pos]) + 1;
    nameLen += nameLen & 1;
    if (n - pos < nameLen + 4) break;
    pos += nameLen;
    const uint32_t size = platform::GetBE32(&S[pos]);
    pos += 4;
    if (size > n - pos) break;
    const uint8_t* d = &S[pos];
    if (size > 0) {
      switch (id) {
        case 1005:
          // Some writers store a resolution below 1 dpi; the default then stays.
          if (size >= 16 && platform::GetBE32(d) >= 65536 && platform::GetBE32(d + 8) >= 65536) {
            Params.SetDpiX(int32_t(platform::GetBE32(d) / 65536));
            Params.SetDpiY(int32_t(platform::GetBE32(d + 8) / 65536));
          }
          break;
        case 1028:
          if (!Params.IPTCInfo) Params.IPTCInfo = std::make_unique<TIEIPTCInfoList>();
          Params.IPTCInfo->LoadFromBuffer(d, size);
          break;
        case 1036:
          thumbnail = d;
          thumbnailSize = size;
          break;
        case 1039:
          Params.GetInputICCProfile()->LoadFromBuffer(d, size);
          R.HasICC = true;
          break;
        case 1047:
          if (size >= 2) R.TransparentIndex = platform::GetBE16(d);
          break;
        case 1060: Params.XMPPacket.assign(reinterpret_cast<const char*>(d), size); break;
        default: break;
      }
    }
    pos += size;
  }
  if (thumbnail) LoadThumbnail(thumbnail, thumbnailSize, Params, R);
}

// With colour management on, the pictures of the file (its merged image or its layers) go to
// sRGB through the profile it embeds, else by the plain conversion. Whether the profile
// applies is settled before the first picture: converting marks it applied.
class TPSDToRGB {
public:
  TPSDToRGB(const TResourceResult& R, TIOParamsVals& Params)
      : FIn(*Params.GetInputICCProfile()), FOut(*Params.GetOutputICCProfile()) {
    FManaged = IEEnableCMS && R.HasICC && FIn.IsProfileOpen() && !FIn.Applied() && FOut.IsProfileOpen();
  }
  // False when the 24-bit form cannot be made (B as it was).
  [[nodiscard]] bool Convert(TIEBitmap& B) {
    if (FManaged && FIn.ConvertBitmap(B, ie24RGB, FOut)) return true;
    return B.SetPixelFormat(ie24RGB);
  }

private:
  TIEICC& FIn;
  TIEICC& FOut;
  bool FManaged = false;
};

// Stores one decoded channel row (RowBytes bytes) of the file into bitmap row Y.
void StoreRow(TIEBitmap& B, const TPSDHeader& H, int32_t Channel, int32_t Y, const uint8_t* Src) {
  const int32_t w = B.Width();
  const int32_t colour = ColourChannels(H.Mode);
  const bool wide = H.Depth == 16;
  if (Channel == colour && B.PixelFormat() != ie1g) {
    auto* a = static_cast<uint8_t*>(B.GetAlphaChannel()->ScanLine(Y));
    for (int32_t x = 0; x < w; ++x) a[x] = wide ? Src[2 * x] : Src[x];
    return;
  }
  if (Channel >= colour) return;
  auto* row = static_cast<uint8_t*>(B.ScanLine(Y));
  switch (B.PixelFormat()) {
    case ie1g: {
      const int32_t len = (w + 7) / 8;
      for (int32_t i = 0; i < len; ++i) row[i] = uint8_t(~Src[i]);
      break;
    }
    case ie8g:
    case ie8p: std::memcpy(row, Src, size_t(w)); break;
    case ie16g: {
      auto* r16 = reinterpret_cast<uint16_t*>(row);
      for (int32_t x = 0; x < w; ++x) r16[x] = platform::GetBE16(Src + 2 * x);
      break;
    }
    case ie24RGB:
      for (int32_t x = 0; x < w; ++x) row[3 * x + 2 - Channel] = Src[x];
      break;
    case ieRGB48: {
      auto* r16 = reinterpret_cast<uint16_t*>(row);
      for (int32_t x = 0; x < w; ++x) r16[3 * x + Channel] = platform::GetBE16(Src + 2 * x);
      break;
    }
    case ieCMYK:
      for (int32_t x = 0; x < w; ++x) row[4 * x + Channel] = wide ? Src[2 * x] : Src[x];
      break;
    case ieCIELab: {
      const uint8_t shift = Channel == 0 ? 0 : 128;
      for (int32_t x = 0; x < w; ++x) row[3 * x + Channel] = uint8_t((wide ? Src[2 * x] : Src[x]) - shift);
      break;
    }
    default: break;
  }
}

void ReportProgress(TIEProgressRec& Progress, int32_t Value) {
  if (Progress.fOnProgress.Assigned()) Progress.fOnProgress(Progress.Sender, Value);
}

// The merged image section's compression and the byte count of each of its rows (all rows of
// all channels), read from the stream position; the stream is left at the first row. False
// when the section cannot cover the picture: a file that holds less than one full channel, or
// a row table or shortest coding longer than what the stream claims, is refused before
// anything is allocated.
bool ReadMergedRowCounts(platform::TStream& Stream, const TPSDHeader& H, uint16_t& Compression,
                         std::vector<uint32_t>& Counts) {
  uint8_t c[2];
  if (Stream.Read(c, 2) != 2) return false;
  Compression = platform::GetBE16(c);
  const int64_t rowBytes = (int64_t(H.Width) * H.Depth + 7) / 8;
  const int64_t rows = int64_t(H.Channels) * H.Height;
  // Asked of the stream as far as the bytes needed: a pipe is read no further.
  auto holds = [&](int64_t Bytes) { return IEStreamLeft(Stream, Bytes) >= Bytes; };
  if (Compression == 0) {
    if (!holds(rowBytes * H.Height)) return false;
    Counts.assign(size_t(rows), uint32_t(rowBytes));
    return true;
  }
  if (Compression != 1) return false;
  const int64_t minRow = 2 * ((rowBytes + 127) / 128);
  if (!holds(2 * rows + minRow * H.Height)) return false;
  std::vector<uint8_t> table;
  if (!IEReadItems(Stream, rows, 2, table)) return false;
  Counts.resize(size_t(rows));
  for (int64_t i = 0; i < rows; ++i) Counts[size_t(i)] = platform::GetBE16(&table[2 * size_t(i)]);
  return true;
}

// Decodes the merged image section at the stream position into B, reading its rows as the row
// table (or the raw row length) marks them, so that the stream is left at the section's end.
// False when nothing was decoded; Complete is cleared when the data ends before the picture
// does (a read came back short).
bool DecodeMerged(platform::TStream& Stream, TIEBitmap& B, const TPSDHeader& H, TIEProgressRec& Progress,
                  bool& Complete) {
  Complete = true;
  uint16_t compression = 0;
  std::vector<uint32_t> counts;
  if (!ReadMergedRowCounts(Stream, H, compression, counts)) return false;
  const int64_t rowBytes = (int64_t(H.Width) * H.Depth + 7) / 8;
  if (!B.Allocate(int32_t(H.Width), int32_t(H.Height), ReadFormat(H.Mode, H.Depth))) return false;
  B.RemoveAlphaChannel();
  B.Fill(0);
  if (H.Channels > ColourChannels(H.Mode) && B.PixelFormat() != ie1g) {
    TIEBitmap* a = B.GetAlphaChannel();
    if (!a || a->Width() != B.Width() || a->Height() != B.Height()) return false;
    a->Fill(255);
  }
  std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
  std::vector<uint8_t> coded(compression == 1 ? size_t(65535) : size_t(0));
  bool cut = false;
  // Rows are stored by the header's size: a handler that changes the picture fails the read.
  const TIEBitmapGuard sized{&B};
  for (int32_t c = 0; c < H.Channels; ++c) {
    if (Progress.fOnProgress.Assigned() && !IEGuardedProgress(sized, Progress, int32_t(int64_t(c) * 100 / H.Channels)))
      return false;
    // Once a read came back short the data has ended: the rows after it stay black.
    for (uint32_t y = 0; y < H.Height && !cut; ++y) {
      const uint32_t want = counts[size_t(c) * H.Height + y];
      std::fill(row.begin(), row.end(), uint8_t(0));
      if (compression == 0) {
        cut = Stream.Read(row.data(), want) != int64_t(want);
      } else {
        const int64_t have = std::max<int64_t>(Stream.Read(coded.data(), want), 0);
        cut = have != int64_t(want);
        if (IEPackBitsDecode(coded.data(), int32_t(have), row.data(), int32_t(rowBytes)) < rowBytes) Complete = false;
      }
      if (cut) Complete = false;
      StoreRow(B, H, c, int32_t(y), row.data());
    }
  }
  ReportProgress(Progress, 100);
  return true;
}

// Moves the stream past the merged image section at its position (the end its row table
// marks), for a document whose layers were read instead; nothing is decoded.
void SkipMerged(platform::TStream& Stream, const TPSDHeader& H) {
  uint16_t compression = 0;
  std::vector<uint32_t> counts;
  if (!ReadMergedRowCounts(Stream, H, compression, counts)) return;
  int64_t bytes = 0;
  for (const uint32_t n : counts) bytes += n;
  Stream.Seek(bytes, platform::soCurrent);
}


// --- layer section: reading ------------------------------------------------------------------

// A bounded reader over the layer section held in memory; every read past the end fails.
struct TSectionReader {
  const uint8_t* Data;
  size_t Size;
  size_t Pos = 0;
  bool Need(size_t n) const { return Size - Pos >= n; }
  bool U8(uint8_t& v) {
    if (!Need(1)) return false;
    v = Data[Pos++];
    return true;
  }
  bool U16(uint16_t& v) {
    if (!Need(2)) return false;
    v = platform::GetBE16(Data + Pos);
    Pos += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (!Need(4)) return false;
    v = platform::GetBE32(Data + Pos);
    Pos += 4;
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u;
    if (!U32(u)) return false;
    v = int32_t(u);
    return true;
  }
  bool Skip(size_t n) {
    if (!Need(n)) return false;
    Pos += n;
    return true;
  }
};

struct TLayerChannel {
  int16_t Id = 0;
  uint32_t Length = 0;
};

struct TLayerRecord {
  int32_t Top = 0, Left = 0, Bottom = 0, Right = 0;
  std::vector<TLayerChannel> Channels;
  char Blend[4] = {'n', 'o', 'r', 'm'};
  uint8_t Opacity = 255, Clipping = 0, Flags = 0;
  std::string Name;
  bool HasMask = false;
  int32_t MaskTop = 0, MaskLeft = 0, MaskBottom = 0, MaskRight = 0;
};

bool ReadLayerRecord(TSectionReader& R, TLayerRecord& L) {
  uint16_t channels;
  if (!R.I32(L.Top) || !R.I32(L.Left) || !R.I32(L.Bottom) || !R.I32(L.Right) || !R.U16(channels)) return false;
  // Each channel entry takes six bytes: a count the section cannot hold is damage.
  if (!R.Need(size_t(channels) * 6)) return false;
  L.Channels.resize(channels);
  for (TLayerChannel& c : L.Channels) {
    uint16_t id = 0;
    R.U16(id);
    c.Id = int16_t(id);
    R.U32(c.Length);
  }
  if (!R.Need(12) || std::memcmp(R.Data + R.Pos, "8BIM", 4) != 0) return false;
  std::memcpy(L.Blend, R.Data + R.Pos + 4, 4);
  R.Pos += 8;
  uint8_t filler;
  uint32_t extra;
  if (!R.U8(L.Opacity) || !R.U8(L.Clipping) || !R.U8(L.Flags) || !R.U8(filler) || !R.U32(extra) || !R.Need(extra))
    return false;
  TSectionReader X{R.Data + R.Pos, extra};
  R.Pos += extra;
  uint32_t maskLen, rangesLen;
  if (!X.U32(maskLen) || !X.Need(maskLen)) return false;
  if (maskLen >= 16) {
    TSectionReader M{X.Data + X.Pos, maskLen};
    M.I32(L.MaskTop);
    M.I32(L.MaskLeft);
    M.I32(L.MaskBottom);
    M.I32(L.MaskRight);
    L.HasMask = true;
  }
  X.Pos += maskLen;
  if (!X.U32(rangesLen) || !X.Skip(rangesLen)) return false;
  uint8_t nameLen;
  if (X.U8(nameLen) && X.Need(nameLen)) L.Name.assign(reinterpret_cast<const char*>(X.Data + X.Pos), nameLen);
  return true;
}

// Deflate-compressed rows (channel compression 2, or 3 where each row holds every sample as
// its difference from the one before, 8 or 16-bit): False when the data cannot give all of
// them. Deflate expands at most about 1032 to 1, so a block too small for its rows is refused
// before anything is inflated.
bool InflateRows(const uint8_t* D, size_t N, int64_t RowBytes, int64_t Height, int32_t Depth, bool Predicted,
                 std::vector<uint8_t>& Rows) {
  const int64_t need = RowBytes * Height;
  if ((Predicted && Depth != 8 && Depth != 16) || !IEDataCanFill(int64_t(N), need, 1032) ||
      !IELoadBudgetAllowsBlock(RowBytes * 8 / Depth, Height, need))
    return false;
  try {
    ZDecompressBuffer(D, int64_t(N), Rows, need, need);
  } catch (const EZLibError&) {
    return false;
  }
  if (int64_t(Rows.size()) < need) return false;
  if (!Predicted) return true;
  for (int64_t y = 0; y < Height; ++y) {
    uint8_t* r = Rows.data() + y * RowBytes;
    if (Depth == 8) {
      for (int64_t i = 1; i < RowBytes; ++i) r[i] = uint8_t(r[i] + r[i - 1]);
    } else {
      for (int64_t i = 2; i + 1 < RowBytes; i += 2)
        platform::PutBE16(r + i, uint16_t(platform::GetBE16(r + i) + platform::GetBE16(r + i - 2)));
    }
  }
  return true;
}

// Decodes one channel's block (compression, row counts, rows) of Height rows of RowBytes
// into Store(y, row): raw, PackBits or deflate. Begin() runs once the block is known to cover
// the picture, before anything is inflated or stored (the place to weigh and allocate the
// picture); False from it, or from Store, ends the channel. False when the block cannot cover
// the picture (nothing is stored then) or Begin refused it.
template <class B, class F>
bool DecodeChannel(const uint8_t* D, size_t N, int64_t RowBytes, int64_t Height, int32_t Depth, B&& Begin,
                   F&& Store) {
  if (N < 2 || RowBytes <= 0 || Height <= 0) return false;
  const uint16_t compression = platform::GetBE16(D);
  size_t pos = 2;
  const int64_t avail = int64_t(N) - 2;
  std::vector<uint32_t> counts;
  if (compression == 2 || compression == 3) {
    std::vector<uint8_t> rows;
    if ((compression == 3 && Depth != 8 && Depth != 16) || !IEDataCanFill(avail, RowBytes * Height, 1032) ||
        !Begin() ||
        !InflateRows(D + 2, N - 2, RowBytes, Height, Depth, compression == 3, rows))
      return false;
    for (int64_t y = 0; y < Height; ++y)
      if (!Store(int32_t(y), rows.data() + y * RowBytes)) break;
    return true;
  }
  if (compression == 0) {
    if (avail < RowBytes * Height) return false;
    counts.assign(size_t(Height), uint32_t(RowBytes));
  } else if (compression == 1) {
    if (avail < 2 * Height || avail - 2 * Height < 2 * ((RowBytes + 127) / 128) * Height) return false;
    counts.resize(size_t(Height));
    for (int64_t y = 0; y < Height; ++y) counts[size_t(y)] = platform::GetBE16(D + pos + 2 * size_t(y));
    pos += size_t(2 * Height);
  } else {
    return false;
  }
  if (!Begin()) return false;
  std::vector<uint8_t> row(static_cast<size_t>(RowBytes));
  for (int64_t y = 0; y < Height; ++y) {
    const size_t have = std::min<size_t>(counts[size_t(y)], N - pos);
    std::fill(row.begin(), row.end(), uint8_t(0));
    if (compression == 0)
      std::memcpy(row.data(), D + pos, have);
    else
      IEPackBitsDecode(D + pos, int32_t(have), row.data(), int32_t(RowBytes));
    pos += have;
    if (!Store(int32_t(y), row.data())) break;
  }
  return true;
}

// The colour channels' layout of a document, for a layer of W x H.
bool AllocateLayerBitmap(TIEBitmap& B, const TPSDHeader& H, int32_t W, int32_t Hgt) {
  if (!B.IsEmpty()) return true;
  if (!B.Allocate(W, Hgt, ReadFormat(H.Mode, H.Depth))) {
    B.FreeImage(true);
    return false;
  }
  B.Fill(0);
  return true;
}

// The bytes a layer of W x Hgt keeps once read: its picture in the document's format, or in
// 24-bit colour when it is converted to that (the larger: both are held while it converts), and
// its transparency.
int64_t LayerBytes(const TPSDHeader& H, int64_t W, int64_t Hgt, bool Alpha, bool Native) {
  const TIEPixelFormat pf = ReadFormat(H.Mode, H.Depth);
  const int32_t bits = IEPixelFormatBits[pf];
  const int64_t own = IEPictureBytes(W, Hgt, bits);
  const int64_t shown = Native || pf == ie1g ? 0 : IEPictureBytes(W, Hgt, 24);
  const int64_t picture = std::max(own, shown);
  const int64_t alpha = Alpha && pf != ie1g ? IEPictureBytes(W, Hgt, 8) : 0;
  return picture > INT64_MAX - alpha ? INT64_MAX : picture + alpha;
}

// Reads the layer records and their channels; Out receives the layers that hold pixels. False
// when the layers together are over the memory budget of a load (Asked then says how many bytes
// they came to): each layer (and mask) is weighed before its data is inflated or decoded, and
// nothing after the one refused is read.
bool ReadLayers(const std::vector<uint8_t>& Section, const TPSDHeader& H, bool LoadLayers, bool Native,
                TIEPSDLayers& Out, TIEProgressRec& Progress, int64_t& Asked) {
  TSectionReader R{Section.data(), Section.size()};
  uint32_t infoLen;
  uint16_t rawCount;
  if (!R.U32(infoLen) || infoLen < 2 || !R.Need(infoLen)) return true;
  TSectionReader I{R.Data + R.Pos, infoLen};
  I.U16(rawCount);
  const int32_t count = std::abs(int32_t(int16_t(rawCount)));
  if (count == 0 || (count > 1 && !LoadLayers)) return true;
  std::vector<TLayerRecord> records;
  for (int32_t i = 0; i < count; ++i) {
    TLayerRecord rec;
    if (!ReadLayerRecord(I, rec)) break;
    records.push_back(std::move(rec));
  }
  if (ReadFormat(H.Mode, H.Depth) == ieNull) return true;
  const int32_t colour = ColourChannels(H.Mode);
  TIELoadBudgetTotal total;
  bool over = false;
  for (size_t i = 0; i < records.size(); ++i) {
    ReportProgress(Progress, int32_t(int64_t(i) * 100 / int64_t(records.size())));
    const TLayerRecord& rec = records[i];
    auto layer = std::make_unique<TIELayer>(nullptr, nullptr, false);
    layer->PosX = rec.Left;
    layer->PosY = rec.Top;
    layer->Opacity = rec.Opacity;
    layer->Name = rec.Name;
    layer->Visible = (rec.Flags & 2) == 0;
    layer->ClipToBackground = rec.Clipping != 0;
    layer->BlendOperation = IEPSDBlendOperation(rec.Blend);
    std::unique_ptr<TIELayer> mask;
    const int64_t w = int64_t(rec.Right) - rec.Left, h = int64_t(rec.Bottom) - rec.Top;
    const bool sized = w > 0 && h > 0 && w <= 300000 && h <= 300000;
    const int64_t rowBytes = (w * H.Depth + 7) / 8;
    // The layer is weighed and allocated once, at its first channel with data; a layer that
    // could not be allocated takes no more of its channels.
    bool weighed = false, failed = false;
    for (const TLayerChannel& c : rec.Channels) {
      // A channel's data must lie in the section; once it does not, neither does the rest.
      if (!I.Need(c.Length)) {
        I.Pos = I.Size;
        break;
      }
      const uint8_t* d = I.Data + I.Pos;
      I.Pos += c.Length;
      if (c.Id == -2 && rec.HasMask) {
        const int64_t mw = int64_t(rec.MaskRight) - rec.MaskLeft, mh = int64_t(rec.MaskBottom) - rec.MaskTop;
        if (mw <= 0 || mh <= 0 || mw > 300000 || mh > 300000 || mask) continue;
        auto m = std::make_unique<TIELayer>(nullptr, nullptr, false);
        m->IsMask = true;
        m->Visible = false;
        m->PosX = rec.MaskLeft;
        m->PosY = rec.MaskTop;
        TIEBitmap& mb = *m->Bitmap;
        const int64_t mRow = (mw * H.Depth + 7) / 8;
        bool allocated = false;
        auto begin = [&] {
          if (!total.Add(IEPictureBytes(mw, mh, 8))) {
            over = true;
            return false;
          }
          allocated = mb.Allocate(int32_t(mw), int32_t(mh), ie8g);
          return allocated;
        };
        DecodeChannel(d, c.Length, mRow, mh, H.Depth, begin, [&](int32_t y, const uint8_t* src) {
          auto* row = static_cast<uint8_t*>(mb.ScanLine(y));
          for (int64_t x = 0; x < mw; ++x) row[x] = H.Depth == 16 ? src[2 * x] : src[x];
          return true;
        });
        if (over) {
          Asked = total.Asked();
          return false;
        }
        if (allocated) mask = std::move(m);
        continue;
      }
      if (!sized || failed || c.Id < -1 || c.Id >= colour) continue;
      TIEBitmap& b = *layer->Bitmap;
      auto begin = [&] {
        const bool alpha = std::any_of(rec.Channels.begin(), rec.Channels.end(),
                                       [](const TLayerChannel& Ch) { return Ch.Id == -1; });
        if (!weighed && !total.Add(LayerBytes(H, w, h, alpha, Native))) {
          over = true;
          return false;
        }
        weighed = true;
        failed = !AllocateLayerBitmap(b, H, int32_t(w), int32_t(h));
        if (failed || c.Id != -1 || b.PixelFormat() == ie1g) return !failed;
        // A transparency that cannot be allocated is left out; the colours still load.
        TIEBitmap* a = b.GetAlphaChannel();
        if (a && a->Width() == b.Width() && a->Height() == b.Height()) {
          a->Fill(255);
          return true;
        }
        b.RemoveAlphaChannel();
        return false;
      };
      DecodeChannel(d, c.Length, rowBytes, h, H.Depth, begin, [&](int32_t y, const uint8_t* src) {
        StoreRow(b, H, c.Id == -1 ? colour : c.Id, y, src);
        return true;
      });
      if (over) {
        Asked = total.Asked();
        return false;
      }
    }
    // A layer without pixels is left out, with its mask.
    if (layer->Bitmap->IsEmpty()) continue;
    Out.push_back(std::move(layer));
    if (mask) Out.push_back(std::move(mask));
  }
  ReportProgress(Progress, 100);
  return true;
}

// Gives a palette image of an indexed document the document's palette (a file without one shows
// its indices as greys) and its transparent index: pixels of that index become fully
// transparent; the others keep the alpha of their own transparency channel when OwnAlpha,
// else are opaque.
void ApplyDocumentPalette(TIEBitmap& B, const std::vector<TRGB>& Palette, int32_t TransparentIndex, bool OwnAlpha) {
  for (int i = 0; i < 256; ++i)
    B.SetPaletteColor(i, Palette.empty() ? TRGB{uint8_t(i), uint8_t(i), uint8_t(i)} : Palette[size_t(i)]);
  if (TransparentIndex < 0) return;
  TIEBitmap* a = B.GetAlphaChannel();
  bool clear = false;
  for (int32_t y = 0; y < B.Height(); ++y) {
    const auto* src = static_cast<const uint8_t*>(B.ScanLine(y));
    auto* dst = static_cast<uint8_t*>(a->ScanLine(y));
    for (int32_t x = 0; x < B.Width(); ++x) {
      const bool hidden = src[x] == TransparentIndex;
      clear |= hidden;
      dst[x] = hidden ? 0 : OwnAlpha ? dst[x] : 255;
    }
  }
  if (clear) a->Full = false;
}

// The layer and mask section of a file of one layer that covers the whole canvas with its
// transparency and every colour channel, shown as it is (visible, normal blend, no mask): that
// layer is the picture. Its colours are as they are where the merged image may hold them
// composited over white, and its opacity is folded into the alpha. True when B received it.
bool DecodeSingleLayer(const std::vector<uint8_t>& S, TIEBitmap& B, const TPSDHeader& H) {
  TSectionReader R{S.data(), S.size()};
  uint32_t infoLen;
  uint16_t rawCount;
  if (!R.U32(infoLen) || infoLen < 2 || !R.Need(infoLen)) return false;
  TSectionReader I{R.Data + R.Pos, infoLen};
  TLayerRecord rec;
  if (!I.U16(rawCount) || std::abs(int32_t(int16_t(rawCount))) != 1 || !ReadLayerRecord(I, rec)) return false;
  const int32_t colour = ColourChannels(H.Mode);
  if (rec.Top != 0 || rec.Left != 0 || int64_t(rec.Bottom) != H.Height || int64_t(rec.Right) != H.Width ||
      (rec.Flags & 2) || rec.Clipping != 0 || std::memcmp(rec.Blend, "norm", 4) != 0 ||
      int32_t(rec.Channels.size()) != colour + 1)
    return false;
  uint32_t seen = 0;
  for (const TLayerChannel& c : rec.Channels) {
    if (c.Id < -1 || c.Id >= colour || (seen & (1u << (c.Id + 1)))) return false;
    seen |= 1u << (c.Id + 1);
  }
  const TIEPixelFormat pf = ReadFormat(H.Mode, H.Depth);
  if (pf == ieNull || pf == ie1g || pf == ie8p || !B.Allocate(int32_t(H.Width), int32_t(H.Height), pf)) return false;
  B.RemoveAlphaChannel();
  // The transparency channel's rows go to the alpha channel: one that cannot be had ends it.
  TIEBitmap* alpha = B.GetAlphaChannel();
  if (!alpha || alpha->Width() != B.Width() || alpha->Height() != B.Height()) return false;
  const int64_t rowBytes = (int64_t(H.Width) * H.Depth + 7) / 8;
  for (const TLayerChannel& c : rec.Channels) {
    if (!I.Need(c.Length)) return false;
    const uint8_t* d = I.Data + I.Pos;
    I.Pos += c.Length;
    if (!DecodeChannel(
            d, c.Length, rowBytes, H.Height, H.Depth, [] { return true; },
            [&](int32_t y, const uint8_t* row) {
              StoreRow(B, H, c.Id < 0 ? colour : c.Id, y, row);
              return true;
            }))
      return false;
  }
  if (rec.Opacity < 255) {
    TIEBitmap* a = B.GetAlphaChannel();
    for (int32_t y = 0; y < a->Height(); ++y) {
      auto* r = static_cast<uint8_t*>(a->ScanLine(y));
      for (int32_t x = 0; x < a->Width(); ++x) r[x] = uint8_t((r[x] * rec.Opacity + 127) / 255);
    }
  }
  return true;
}

}  // namespace


namespace {
// Layer combine operations with a blend mode of the same formula in the format.
struct TBlendKey {
  uint8_t Operation;
  char Key[5];
};
constexpr TBlendKey BlendKeys[] = {
    {0, "norm"},  {4, "mul "},  {11, "scrn"}, {14, "over"}, {15, "hLit"}, {16, "sLit"}, {2, "diff"},
    {8, "lite"},  {9, "dark"},  {1, "lddg"},  {28, "lbrn"}, {13, "smud"}, {18, "div "}, {19, "idiv"},
    {22, "vLit"}, {30, "lLit"}, {34, "hue "}, {35, "sat "}, {36, "colr"}};
}  // namespace

const char* IEPSDBlendKey(uint8_t Operation) {
  for (const TBlendKey& k : BlendKeys)
    if (k.Operation == Operation) return k.Key;
  return "norm";
}

uint8_t IEPSDBlendOperation(const char* Key) {
  for (const TBlendKey& k : BlendKeys)
    if (std::memcmp(k.Key, Key, 4) == 0) return k.Operation;
  return 0;
}

int32_t IEPackBitsDecode(const uint8_t* In, int32_t InLen, uint8_t* Out, int32_t OutLen) {
  int32_t i = 0, o = 0;
  while (i < InLen && o < OutLen) {
    const int8_t n = static_cast<int8_t>(In[i++]);
    if (n >= 0) {
      int32_t cnt = std::min({int32_t(n) + 1, InLen - i, OutLen - o});
      std::memcpy(Out + o, In + i, size_t(cnt));
      i += int32_t(n) + 1;
      o += cnt;
    } else if (n != -128) {
      if (i >= InLen) break;
      const int32_t cnt = std::min(1 - int32_t(n), OutLen - o);
      std::memset(Out + o, In[i++], size_t(cnt));
      o += cnt;
    }
  }
  return o;
}

void IEPackBitsEncode(const uint8_t* Row, int32_t Len, std::vector<uint8_t>& Out) {
  int32_t litStart = 0, litLen = 0;
  auto flush = [&] {
    if (litLen == 0) return;
    Out.push_back(uint8_t(litLen - 1));
    Out.insert(Out.end(), Row + litStart, Row + litStart + litLen);
    litLen = 0;
  };
  int32_t i = 0;
  while (i < Len) {
    int32_t run = 1;
    while (i + run < Len && run < 128 && Row[i + run] == Row[i]) ++run;
    if (run >= 4) {
      flush();
      Out.push_back(uint8_t(1 - run));
      Out.push_back(Row[i]);
      i += run;
      continue;
    }
    if (litLen == 0) litStart = i;
    ++litLen;
    ++i;
    if (litLen == 128) flush();
  }
  flush();
}

void ReadPSDStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress) {
  ReadPSDStream(Stream, Bitmap, Params, Preview, Progress, nullptr, false);
}

void ReadPSDStream(platform::TStream& Source, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress, TIEPSDLayers* Layers, bool LoadLayers) {
  // A stream that cannot seek (a pipe) is read through a forward view, which leaves it where
  // the reader stops.
  std::unique_ptr<TIEForwardReadStream> view;
  platform::TStream& Stream = IESeekableView(Source, view);
  // A GUI-library bitmap cannot hold every format read: such a target gets the picture by
  // assignment at the end, unless a progress handler changed it meanwhile (it keeps what the
  // handler made, and the read fails).
  const bool viaTemp = Bitmap.Location() == ieTBitmap;
  const TIEBitmapGuard untouched{&Bitmap};
  ReportProgress(Progress, 0);
  // Stopped by the first event (a handler that changed the picture, or the caller).
  if (Progress.Aborting && *Progress.Aborting) return;
  TPSDHeader h;
  if (!ReadHeader(Stream, h) || h.Width == 0 || h.Height == 0 || h.Width > 300000 || h.Height > 300000) {
    Progress.Abort();
    return;
  }
  Params.SetImageCount(1);
  Params.Width = int32_t(h.Width);
  Params.Height = int32_t(h.Height);
  Params.OriginalWidth = Params.Width;
  Params.OriginalHeight = Params.Height;
  Params.BitsPerSample = h.Depth;
  Params.SamplesPerPixel = h.Channels;
  Params.SetDpiX(96);
  Params.SetDpiY(96);

  std::vector<uint8_t> section;
  if (!ReadSection(Stream, section)) {
    Progress.Abort();
    return;
  }
  std::vector<TRGB> palette;
  if (section.size() == 768) {
    palette.resize(256);
    for (int i = 0; i < 256; ++i)
      palette[size_t(i)] = TRGB{section[size_t(512 + i)], section[size_t(256 + i)], section[size_t(i)]};
  }
  if (!ReadSection(Stream, section)) {
    Progress.Abort();
    return;
  }
  TResourceResult res;
  LoadResources(section, Params, res);
  // The layer and mask section: read into layers when the caller asks; a single layer holding
  // the whole transparent picture is read in place of the merged image.
  uint8_t len[4];
  if (Stream.Read(len, 4) != 4 || IEStreamLeft(Stream, int64_t(platform::GetBE32(len))) < int64_t(platform::GetBE32(len))) {
    Progress.Abort();
    return;
  }
  const uint32_t layersLen = platform::GetBE32(len);
  const int64_t layersAt = Stream.Position(), layersEnd = layersAt + layersLen;
  uint8_t head[6] = {};
  const bool single = !Preview && layersLen >= 6 && Stream.Read(head, 6) == 6 &&
                      std::abs(int32_t(int16_t(platform::GetBE16(head + 4)))) == 1;
  std::vector<uint8_t> layers;
  if (!Preview && (Layers || single)) {
    layers.resize(layersLen);
    Stream.SetPosition(layersAt);
    if (!layers.empty() && Stream.Read(layers.data(), int64_t(layers.size())) != int64_t(layers.size())) {
      if (Layers) {
        Progress.Abort();
        return;
      }
      layers.clear();
    }
    if (Layers) {
      int64_t asked = 0;
      if (!ReadLayers(layers, h, LoadLayers, Params.NativePixelFormat, *Layers, Progress, asked)) {
        // The layers together are over the memory budget of the load: the document's merged
        // picture loads without them, and the load says what was left out.
        Layers->clear();
        IELoadBudgetNote(IELoadBudgetTotalWarning(asked));
      }
      // The layers of an indexed document hold indices into its palette, as its merged image does.
      for (const auto& l : *Layers)
        if (!l->IsMask && l->Bitmap->PixelFormat() == ie8p)
          ApplyDocumentPalette(*l->Bitmap, palette, res.TransparentIndex, l->Bitmap->HasAlphaChannel());
      TPSDToRGB toRGB(res, Params);
      // A layer whose colour form cannot be made fails the load, as one that cannot be read does.
      if (!Params.NativePixelFormat)
        for (const auto& l : *Layers)
          if (!l->IsMask && l->Bitmap->PixelFormat() != ie1g && !toRGB.Convert(*l->Bitmap)) {
            Progress.Abort();
            return;
          }
    }
  }
  Stream.SetPosition(layersEnd);
  if (Preview) return;
  if (Layers && !Layers->empty()) {
    // The stream is left at the document's end, as after a read of its merged picture.
    SkipMerged(Stream, h);
    return;
  }

  TIEBitmap temp;
  TIEBitmap& target = viaTemp ? temp : Bitmap;
  // The thumbnail read with the resources may have been dropped by a progress handler since.
  if (Params.GetThumbnail && res.HasThumbnail && Params.EXIFBitmap() && !Params.EXIFBitmap()->IsEmpty()) {
    if (!target.Assign(Params.EXIFBitmap())) return Progress.Abort();
  } else {
    bool complete = false;
    if (ReadFormat(h.Mode, h.Depth) == ieNull || !DecodeMerged(Stream, target, h, Progress, complete)) {
      Progress.Abort();
      return;
    }
    if (!complete) Progress.Abort();
    TIEBitmap single;
    // A copy or a colour form the budget or the memory refuses fails the load.
    if (DecodeSingleLayer(layers, single, h) && !target.Assign(&single)) return Progress.Abort();
    if (target.PixelFormat() == ie8p) ApplyDocumentPalette(target, palette, res.TransparentIndex, false);
    if (!Params.NativePixelFormat && target.PixelFormat() != ie1g && !TPSDToRGB(res, Params).Convert(target))
      return Progress.Abort();
  }
  if (viaTemp) {
    if (untouched.Changed() || !Bitmap.Assign(&temp)) return Progress.Abort();
  }
}

namespace {

// The most pixels a side of a picture or layer may have in the format.
constexpr int32_t kMostSide = 30000;
// The layer count is a signed 16-bit field: readers take a negative count as a sign that the
// merged image's first extra channel is its transparency.
constexpr size_t kMostLayers = 32767;

struct TWriteFormat {
  uint16_t Mode;
  uint16_t Depth;
  int32_t Colour;
};

bool WriteFormatOf(TIEPixelFormat Pf, TWriteFormat& F) {
  switch (Pf) {
    case ie1g: F = {0, 1, 1}; return true;
    case ie8p: F = {2, 8, 1}; return true;
    case ie8g: F = {1, 8, 1}; return true;
    case ie16g: F = {1, 16, 1}; return true;
    case ie24RGB:
    case ie32RGB: F = {3, 8, 3}; return true;
    case ieRGB48: F = {3, 16, 3}; return true;
    case ieCMYK: F = {4, 8, 4}; return true;
    case ieCIELab: F = {9, 8, 3}; return true;
    default: return false;
  }
}

// Channel C of bitmap row Y in the file's layout; C == colour channel count is the alpha.
// With OverWhite the colour is the pixel composited over white by its alpha, as the merged
// image of a file with transparency holds it.
void ExtractRow(TIEBitmap& B, const TWriteFormat& F, int32_t C, int32_t Y, uint8_t* Dst, bool OverWhite = false) {
  if (OverWhite && C < F.Colour) {
    ExtractRow(B, F, C, Y, Dst);
    const auto* a = static_cast<const uint8_t*>(B.GetAlphaChannel()->ScanLine(Y));
    for (int32_t x = 0; x < B.Width(); ++x) {
      if (F.Depth == 16) {
        const uint32_t v = platform::GetBE16(Dst + 2 * x);
        const uint32_t o = (v * a[x] + 65535u * (255u - a[x]) + 127u) / 255u;
        Dst[2 * x] = uint8_t(o >> 8);
        Dst[2 * x + 1] = uint8_t(o);
      } else {
        Dst[x] = uint8_t((Dst[x] * a[x] + 255u * (255u - a[x]) + 127u) / 255u);
      }
    }
    return;
  }
  const int32_t w = B.Width();
  if (C == F.Colour) {
    const auto* a = static_cast<const uint8_t*>(B.GetAlphaChannel()->ScanLine(Y));
    for (int32_t x = 0; x < w; ++x) {
      if (F.Depth == 16) {
        Dst[2 * x] = a[x];
        Dst[2 * x + 1] = a[x];
      } else {
        Dst[x] = a[x];
      }
    }
    return;
  }
  const auto* row = static_cast<const uint8_t*>(B.ScanLine(Y));
  switch (B.PixelFormat()) {
    case ie1g:
      for (int32_t i = 0; i < (w + 7) / 8; ++i) Dst[i] = uint8_t(~row[i]);
      break;
    case ie8g:
    case ie8p: std::memcpy(Dst, row, size_t(w)); break;
    case ie16g: {
      const auto* r16 = reinterpret_cast<const uint16_t*>(row);
      for (int32_t x = 0; x < w; ++x) {
        Dst[2 * x] = uint8_t(r16[x] >> 8);
        Dst[2 * x + 1] = uint8_t(r16[x]);
      }
      break;
    }
    case ie24RGB:
      for (int32_t x = 0; x < w; ++x) Dst[x] = row[3 * x + 2 - C];
      break;
    case ie32RGB:
      for (int32_t x = 0; x < w; ++x) Dst[x] = row[4 * x + 2 - C];
      break;
    case ieRGB48: {
      const auto* r16 = reinterpret_cast<const uint16_t*>(row);
      for (int32_t x = 0; x < w; ++x) {
        Dst[2 * x] = uint8_t(r16[3 * x + C] >> 8);
        Dst[2 * x + 1] = uint8_t(r16[3 * x + C]);
      }
      break;
    }
    case ieCMYK:
      for (int32_t x = 0; x < w; ++x) Dst[x] = row[4 * x + C];
      break;
    case ieCIELab: {
      const uint8_t shift = C == 0 ? 0 : 128;
      for (int32_t x = 0; x < w; ++x) Dst[x] = uint8_t(row[3 * x + C] + shift);
      break;
    }
    default: break;
  }
}

void PutResource(std::vector<uint8_t>& R, uint16_t Id, const uint8_t* Data, size_t Size) {
  R.insert(R.end(), {'8', 'B', 'I', 'M'});
  PutBE16(R, Id);
  R.push_back(0);  // empty name, padded
  R.push_back(0);
  PutBE32(R, uint32_t(Size));
  R.insert(R.end(), Data, Data + Size);
  if (Size & 1) R.push_back(0);
}

// Whether an indexed document holds the alpha of palette image B: every pixel opaque but
// those of one index, which are fully transparent. Index is the index of the first fully
// transparent pixel, -1 when there is none.
bool IndexedTransparency(TIEBitmap& B, int32_t& Index) {
  TIEBitmap* a = B.GetAlphaChannel();
  auto alphaRow = [&](int32_t y) { return static_cast<const uint8_t*>(a->ScanLine(y)); };
  auto indexRow = [&](int32_t y) { return static_cast<const uint8_t*>(B.ScanLine(y)); };
  Index = -1;
  for (int32_t y = 0; y < B.Height() && Index < 0; ++y) {
    const uint8_t* ar = alphaRow(y);
    for (int32_t x = 0; x < B.Width() && Index < 0; ++x)
      if (ar[x] == 0) Index = indexRow(y)[x];
  }
  for (int32_t y = 0; y < B.Height(); ++y) {
    const uint8_t* ar = alphaRow(y);
    const uint8_t* pr = indexRow(y);
    for (int32_t x = 0; x < B.Width(); ++x)
      if (ar[x] != (pr[x] == Index ? 0 : 255)) return false;
  }
  return true;
}

std::vector<uint8_t> BuildResources(TIEBitmap& B, TIOParamsVals& Params, bool LayerIsThePicture) {
  std::vector<uint8_t> r, d;
  PutBE32(d, uint32_t(std::max(Params.DpiX, 0)) << 16);
  PutBE16(d, 1);
  PutBE16(d, 1);
  PutBE32(d, uint32_t(std::max(Params.DpiY, 0)) << 16);
  PutBE16(d, 1);
  PutBE16(d, 1);
  PutResource(r, 1005, d.data(), d.size());
  // A transparent index is only claimed when the image has a transparent pixel to name:
  // a fixed index would make every pixel of that colour vanish in other readers.
  int32_t index = -1;
  if (B.PixelFormat() == ie8p && B.HasAlphaChannel()) {
    IndexedTransparency(B, index);
    if (index >= 0) {
      d.clear();
      PutBE16(d, uint32_t(index));
      PutResource(r, 1047, d.data(), d.size());
    }
  }
  // Records of 32 KB and more take the extended length form.
  if (Params.IPTCInfo && Params.IPTCInfo->Count() > 0) {
    d = Params.IPTCInfo->SaveToBuffer(false);
    PutResource(r, 1028, d.data(), d.size());
  }
  // A profile already applied to the pixels no longer describes them.
  const TIEICC* profile = Params.HasInputICCProfile() ? Params.GetInputICCProfile() : nullptr;
  if (profile && profile->IsValid() && !profile->Applied()) {
    const auto& icc = profile->RawData();
    PutResource(r, 1039, icc.data(), icc.size());
  }
  TIEBitmap* thumb = Params.EXIFBitmap();
  if (thumb && !thumb->IsEmpty()) {
    platform::TMemoryStream js;
    TIOParamsVals tp(nullptr);
    std::atomic<bool> abort{false};
    TIEProgressRec rec;
    rec.Aborting = &abort;
    WriteJPEGStream(js, *thumb, tp, rec);
    if (!abort && js.Size() > 0) {
      d.clear();
      PutBE32(d, 1);
      PutBE32(d, uint32_t(thumb->Width()));
      PutBE32(d, uint32_t(thumb->Height()));
      PutBE32(d, uint32_t(thumb->Width()) * 3);
      PutBE32(d, uint32_t(thumb->Width()) * 3 * uint32_t(thumb->Height()));
      PutBE32(d, uint32_t(js.Size()));
      PutBE16(d, 24);
      PutBE16(d, 1);
      d.insert(d.end(), js.Memory(), js.Memory() + js.Size());
      PutResource(r, 1036, d.data(), d.size());
    }
  }
  if (!Params.XMPPacket.empty())
    PutResource(r, 1060, reinterpret_cast<const uint8_t*>(Params.XMPPacket.data()), Params.XMPPacket.size());
  if (LayerIsThePicture) {
    // Version information whose "has real merged data" byte is 0: readers build the picture
    // from the layer, which holds it exactly, rather than taking the colours back out of the
    // merged image's white matte (which cannot give them back exactly, and not at all under
    // full transparency). Writer and reader names are empty.
    d.clear();
    PutBE32(d, 1);
    d.push_back(0);
    PutBE32(d, 0);
    PutBE32(d, 0);
    PutBE32(d, 1);
    PutResource(r, 1057, d.data(), d.size());
  }
  return r;
}


// --- layer section: writing ------------------------------------------------------------------

// The image format of a colour mode and depth, for bringing layers to the document's.
TIEPixelFormat LayerFormatOf(const TWriteFormat& F) {
  switch (F.Mode) {
    case 0: return ie1g;
    case 1: return F.Depth == 16 ? ie16g : ie8g;
    case 2: return ie8p;
    case 3: return F.Depth == 16 ? ieRGB48 : ie24RGB;
    case 4: return ieCMYK;
    case 9: return ieCIELab;
    default: return ieNull;
  }
}

// Whether palette image B holds its colours as indices into Palette.
bool UsesPalette(TIEBitmap& B, const std::vector<TRGB>& Palette) {
  const int32_t n = std::min<int32_t>(B.PaletteLength(), int32_t(Palette.size()));
  for (int32_t i = 0; i < n; ++i) {
    const TRGB c = B.GetPaletteColor(i), d = Palette[size_t(i)];
    if (c.r != d.r || c.g != d.g || c.b != d.b) return false;
  }
  return true;
}

// B as a palette image of its colours as indices into the document's Palette, each colour at
// its nearest entry. (An indexed document keeps no alpha in its layers.)
bool ToDocumentPalette(TIEBitmap& B, const std::vector<TRGB>& Palette) {
  TIEBitmap rgb;
  if (!rgb.Assign(&B) || !rgb.SetPixelFormat(ie24RGB) || !B.Allocate(rgb.Width(), rgb.Height(), ie8p)) return false;
  for (int32_t i = 0; i < int32_t(Palette.size()); ++i) B.SetPaletteColor(i, Palette[size_t(i)]);
  std::unordered_map<uint32_t, uint8_t> nearest;  // a layer has few colours of its own
  for (int32_t y = 0; y < rgb.Height(); ++y) {
    const auto* src = static_cast<const uint8_t*>(rgb.ScanLine(y));
    auto* dst = static_cast<uint8_t*>(B.ScanLine(y));
    for (int32_t x = 0; x < rgb.Width(); ++x) {
      const TRGB c{src[3 * x], src[3 * x + 1], src[3 * x + 2]};
      const uint32_t key = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
      auto it = nearest.find(key);
      if (it == nearest.end())
        it = nearest.emplace(key, uint8_t(IENearestPaletteIndex(Palette.data(), int32_t(Palette.size()), c))).first;
      dst[x] = it->second;
    }
  }
  return true;
}

// A layer's image as the document needs it: in the document's format (an indexed document's
// palette: DocPalette), at the layer's shown size. The caller's image is used as it is when it
// already fits; otherwise a copy is made. Nil when the layer cannot be written: a shown size
// beyond the format's sides is refused before anything is allocated, and a copy that cannot be
// had (or comes out of the resampler at another size or without its alpha) is never written
// in the layer's place.
TIEBitmap* UniformLayerImage(TIELayer& L, TIEPixelFormat Format, const std::vector<TRGB>& DocPalette,
                             std::unique_ptr<TIEBitmap>& Copy) {
  TIEBitmap* b = L.Bitmap;
  const int32_t w = L.GetWidth(), h = L.GetHeight();
  if (b->Width() != w || b->Height() != h) {
    const int32_t cw = std::max(w, 1), ch = std::max(h, 1);
    if (cw > kMostSide || ch > kMostSide) return nullptr;
    Copy = std::make_unique<TIEBitmap>();
    if (!Copy->Allocate(cw, ch, b->PixelFormat() == ie1g ? ie24RGB : b->PixelFormat())) return nullptr;
    try {
      IEResampleBitmap(b, Copy.get(), L.UseResampleFilter ? L.ResampleFilter : rfNone, nullptr, {});
    } catch (const platform::EOutOfMemory&) {
      return nullptr;
    }
    if (Copy->Width() != cw || Copy->Height() != ch || (b->HasAlphaChannel() && !Copy->HasAlphaChannel()))
      return nullptr;
    b = Copy.get();
  }
  const bool remap = Format == ie8p && !(b->PixelFormat() == ie8p && UsesPalette(*b, DocPalette));
  if (b->PixelFormat() != Format || remap) {
    if (!Copy) {
      Copy = std::make_unique<TIEBitmap>();
      if (!Copy->Assign(b)) return nullptr;
      b = Copy.get();
    }
    if (remap ? !ToDocumentPalette(*b, DocPalette) : !b->SetPixelFormat(Format)) return nullptr;
  }
  return b;
}

// One channel as PackBits: compression, row counts, rows. Row counts are 16-bit: a layer
// whose packed row would need more (a row of over 64 KB) is stored raw, which has none.
void PackChannel(std::vector<uint8_t>& Out, int32_t Height, int32_t RowBytes,
                 const std::function<void(int32_t, uint8_t*)>& Row) {
  const size_t start = Out.size();
  PutBE16(Out, 1);
  const size_t table = Out.size();
  Out.resize(table + size_t(2) * size_t(Height));
  std::vector<uint8_t> row(static_cast<size_t>(RowBytes));
  for (int32_t y = 0; y < Height; ++y) {
    const size_t before = Out.size();
    Row(y, row.data());
    IEPackBitsEncode(row.data(), RowBytes, Out);
    const size_t n = Out.size() - before;
    if (n > 0xFFFF) {
      Out.resize(start);
      PutBE16(Out, 0);
      for (int32_t r = 0; r < Height; ++r) {
        Row(r, row.data());
        Out.insert(Out.end(), row.begin(), row.end());
      }
      return;
    }
    Out[table + 2 * size_t(y)] = uint8_t(n >> 8);
    Out[table + 2 * size_t(y) + 1] = uint8_t(n);
  }
}

// Whether a picture of W x H placed at (X, Y) has its right and bottom edges within the
// format's 32-bit coordinates.
bool EdgesFit(int32_t X, int32_t Y, int32_t W, int32_t H) {
  return int64_t(X) + W <= INT32_MAX && int64_t(Y) + H <= INT32_MAX;
}

// The layer and mask section, its length first; false when a layer cannot be brought to
// the document's format, a layer's or mask's edges lie past the format's coordinates, there
// are more layers than the count holds, or the section outgrows its 32-bit length.
bool BuildLayerSection(const TWriteFormat& F, const std::vector<TIELayer*>& Layers, const std::vector<TRGB>& DocPalette,
                       std::vector<uint8_t>& Out, TIEProgressRec& Progress) {
  auto written = [](const TIELayer* l) { return l && !l->IsMask && !l->Bitmap->IsEmpty(); };
  if (size_t(std::count_if(Layers.begin(), Layers.end(), written)) > kMostLayers) return false;
  struct TOutLayer {
    TIELayer* Layer;
    TIEBitmap* Image;
    TIELayer* Mask;
    TIEBitmap* MaskImage;
    bool Alpha;  // whether its alpha is written, decided once as the section is laid out
  };
  std::vector<std::unique_ptr<TIEBitmap>> copies;
  std::vector<TOutLayer> layers;
  const TIEPixelFormat format = LayerFormatOf(F);
  for (size_t i = 0; i < Layers.size(); ++i) {
    TIELayer* l = Layers[i];
    if (!written(l)) continue;
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* image = UniformLayerImage(*l, format, DocPalette, copy);
    // Layers are held to the picture's sides (which also keeps the 32-bit row arithmetic safe).
    if (!image || image->Width() > kMostSide || image->Height() > kMostSide ||
        !EdgesFit(l->PosX, l->PosY, image->Width(), image->Height()))
      return false;
    if (copy) copies.push_back(std::move(copy));
    TOutLayer o{l, image, nullptr, nullptr, image->HasAlphaChannel() && F.Mode != 0 && F.Mode != 2};
    if (i + 1 < Layers.size() && Layers[i + 1] && Layers[i + 1]->IsMask && !Layers[i + 1]->Bitmap->IsEmpty()) {
      o.Mask = Layers[i + 1];
      o.MaskImage = o.Mask->Bitmap;
      if (o.MaskImage->PixelFormat() != ie8g) {
        auto m = std::make_unique<TIEBitmap>();
        if (!m->Assign(o.MaskImage)) return false;
        m->RemoveAlphaChannel();
        if (!m->SetPixelFormat(ie8g)) return false;
        o.MaskImage = m.get();
        copies.push_back(std::move(m));
      }
      if (o.MaskImage->Width() > kMostSide || o.MaskImage->Height() > kMostSide ||
          !EdgesFit(o.Mask->PosX, o.Mask->PosY, o.MaskImage->Width(), o.MaskImage->Height()))
        return false;
    }
    layers.push_back(o);
  }
  if (layers.empty()) {
    PutBE32(Out, 0);
    return true;
  }
  std::vector<uint8_t> info, data;
  PutBE16(info, uint32_t(layers.size()));
  std::vector<size_t> lengthAt;  // where each channel's length goes, in channel order
  for (const TOutLayer& o : layers) {
    TIELayer& l = *o.Layer;
    const bool alpha = o.Alpha;
    PutBE32(info, uint32_t(l.PosY));
    PutBE32(info, uint32_t(l.PosX));
    PutBE32(info, uint32_t(int64_t(l.PosY) + o.Image->Height()));
    PutBE32(info, uint32_t(int64_t(l.PosX) + o.Image->Width()));
    PutBE16(info, uint32_t(F.Colour + (alpha ? 1 : 0) + (o.Mask ? 1 : 0)));
    auto channel = [&](int16_t id) {
      PutBE16(info, uint16_t(id));
      lengthAt.push_back(info.size());
      PutBE32(info, 0);
    };
    if (alpha) channel(-1);
    for (int16_t c = 0; c < F.Colour; ++c) channel(c);
    if (o.Mask) channel(-2);
    info.insert(info.end(), {'8', 'B', 'I', 'M'});
    const char* key = IEPSDBlendKey(l.BlendOperation);
    info.insert(info.end(), key, key + 4);
    info.push_back(uint8_t(std::clamp(l.Opacity, 0, 255)));
    info.push_back(0);                    // clipping
    info.push_back(l.Visible ? 0 : 2);    // flags
    info.push_back(0);                    // filler
    std::vector<uint8_t> extra;
    if (o.Mask) {
      PutBE32(extra, 20);
      PutBE32(extra, uint32_t(o.Mask->PosY));
      PutBE32(extra, uint32_t(o.Mask->PosX));
      PutBE32(extra, uint32_t(int64_t(o.Mask->PosY) + o.MaskImage->Height()));
      PutBE32(extra, uint32_t(int64_t(o.Mask->PosX) + o.MaskImage->Width()));
      extra.insert(extra.end(), {0, 0, 0, 0});  // default colour, flags, padding
    } else {
      PutBE32(extra, 0);
    }
    PutBE32(extra, 0);  // blending ranges
    const size_t nameLen = std::min<size_t>(l.Name.size(), 255);
    extra.push_back(uint8_t(nameLen));
    extra.insert(extra.end(), l.Name.begin(), l.Name.begin() + int64_t(nameLen));
    while (extra.size() % 4 != 0) extra.push_back(1);
    PutBE32(info, uint32_t(extra.size()));
    info.insert(info.end(), extra.begin(), extra.end());
  }
  // The section above was laid out by each layer's image as it is now; a progress handler that
  // changes or frees one of them stops the save.
  std::deque<TIEBitmapGuard> sized;
  for (const TOutLayer& o : layers) sized.emplace_back(std::initializer_list<TIEBitmap*>{o.Image, o.MaskImage});
  size_t next = 0;
  auto patch = [&](size_t before) {
    const uint32_t n = uint32_t(data.size() - before);
    uint8_t* p = &info[lengthAt[next++]];
    p[0] = uint8_t(n >> 24);
    p[1] = uint8_t(n >> 16);
    p[2] = uint8_t(n >> 8);
    p[3] = uint8_t(n);
  };
  for (size_t i = 0; i < layers.size(); ++i) {
    ReportProgress(Progress, int32_t(int64_t(i) * 100 / int64_t(layers.size())));
    for (size_t k = i; k < layers.size(); ++k)
      if (sized[k].Changed()) return false;
    TIEBitmap& b = *layers[i].Image;
    const bool alpha = layers[i].Alpha;
    const int32_t rowBytes = (b.Width() * F.Depth + 7) / 8;
    for (int32_t c = alpha ? -1 : 0; c < F.Colour; ++c) {
      const size_t before = data.size();
      PackChannel(data, b.Height(), rowBytes,
                  [&](int32_t y, uint8_t* row) { ExtractRow(b, F, c < 0 ? F.Colour : c, y, row); });
      patch(before);
    }
    if (TIEBitmap* m = layers[i].MaskImage) {
      const size_t before = data.size();
      const int32_t maskRow = (m->Width() * F.Depth + 7) / 8;
      PackChannel(data, m->Height(), maskRow, [&](int32_t y, uint8_t* row) {
        const auto* src = static_cast<const uint8_t*>(m->ScanLine(y));
        for (int32_t x = 0; x < m->Width(); ++x) {
          if (F.Depth == 16) {
            row[2 * x] = row[2 * x + 1] = src[x];
          } else if (F.Depth == 8) {
            row[x] = src[x];
          }
        }
      });
      patch(before);
    }
  }
  info.insert(info.end(), data.begin(), data.end());
  if (info.size() & 1) info.push_back(0);  // the layer info is an even number of bytes
  if (info.size() > 0xFFFFFFFFu - 8) return false;  // the section's length is 32-bit
  PutBE32(Out, uint32_t(4 + info.size() + 4));
  PutBE32(Out, uint32_t(info.size()));
  Out.insert(Out.end(), info.begin(), info.end());
  PutBE32(Out, 0);  // global layer mask info
  ReportProgress(Progress, 100);
  return true;
}

// PackBits rows of the merged image's channel C (C == colour channel count is the alpha): the
// packed bytes are appended to Packed and each row's byte count is stored big-endian at Counts.
void PackMergedChannel(TIEBitmap& B, const TWriteFormat& F, int32_t C, std::vector<uint8_t>& Row,
                 std::vector<uint8_t>& Packed, uint8_t* Counts, bool OverWhite = false) {
  for (int32_t y = 0; y < B.Height(); ++y) {
    const size_t before = Packed.size();
    ExtractRow(B, F, C, y, Row.data(), OverWhite);
    IEPackBitsEncode(Row.data(), int32_t(Row.size()), Packed);
    const uint32_t n = uint32_t(Packed.size() - before);
    Counts[size_t(y) * 2] = uint8_t(n >> 8);
    Counts[size_t(y) * 2 + 1] = uint8_t(n);
  }
}

// The layer and mask section of a grey or RGB image with alpha: one layer holding the whole
// picture, and a negative layer count, which tells readers that the merged image's first extra
// channel is its transparency and that its colours are composited over white (readers that
// see no layer take the merged image as opaque).
std::vector<uint8_t> TransparentLayerSection(TIEBitmap& B, const TWriteFormat& F) {
  const int32_t w = B.Width(), h = B.Height();
  const int32_t rowBytes = (w * F.Depth + 7) / 8;
  std::vector<uint8_t> data;
  std::vector<uint32_t> lengths;
  // Transparency first, then the colour channels.
  for (int32_t c = -1; c < F.Colour; ++c) {
    const size_t start = data.size();
    PackChannel(data, h, rowBytes, [&](int32_t y, uint8_t* r) { ExtractRow(B, F, c < 0 ? F.Colour : c, y, r); });
    lengths.push_back(uint32_t(data.size() - start));
  }
  std::vector<uint8_t> info;
  PutBE16(info, uint32_t(-1) & 0xFFFF);
  for (int32_t v : {0, 0, h, w}) PutBE32(info, uint32_t(v));
  PutBE16(info, uint32_t(F.Colour + 1));
  for (int32_t c = -1; c < F.Colour; ++c) {
    PutBE16(info, uint32_t(c) & 0xFFFF);
    PutBE32(info, lengths[size_t(c + 1)]);
  }
  info.insert(info.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0});
  // Extra data: no mask, no blending ranges, the name padded to a multiple of 4 bytes.
  const std::string name = "Layer 0";
  std::vector<uint8_t> extra;
  PutBE32(extra, 0);
  PutBE32(extra, 0);
  extra.push_back(uint8_t(name.size()));
  extra.insert(extra.end(), name.begin(), name.end());
  while (extra.size() % 4) extra.push_back(1);
  PutBE32(info, uint32_t(extra.size()));
  info.insert(info.end(), extra.begin(), extra.end());
  info.insert(info.end(), data.begin(), data.end());
  if (info.size() & 1) info.push_back(0);
  std::vector<uint8_t> section;
  PutBE32(section, uint32_t(info.size()));
  section.insert(section.end(), info.begin(), info.end());
  PutBE32(section, 0);  // no global layer mask
  return section;
}

}  // namespace

void WritePSDStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  WritePSDStream(Stream, Bitmap, Params, Progress, {});
}

namespace {

void WritePSD(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress,
              const std::vector<TIELayer*>& Layers) {
  // Transparency the picture's own colour mode cannot hold (bitmap mode has none, indexed
  // mode one fully transparent index) is kept by writing the picture as grey or RGB.
  int32_t index = -1;
  if (Layers.empty() && Bitmap.HasAlphaChannel() && !Bitmap.GetAlphaChannel()->Full &&
      (Bitmap.PixelFormat() == ie1g || (Bitmap.PixelFormat() == ie8p && !IndexedTransparency(Bitmap, index)))) {
    TIEBitmap copy;
    if (!copy.Assign(&Bitmap) || !copy.ConvertToPixelFormat(Bitmap.PixelFormat() == ie1g ? ie8g : ie24RGB) ||
        !copy.HasAlphaChannel())
      return Progress.Abort();
    return WritePSDStream(Stream, copy, Params, Progress, Layers);
  }
  TWriteFormat f{};
  // The format's row counts are 16-bit and its sides at most 30000 pixels.
  if (!WriteFormatOf(Bitmap.PixelFormat(), f) || Bitmap.Width() < 1 || Bitmap.Height() < 1 ||
      Bitmap.Width() > kMostSide || Bitmap.Height() > kMostSide) {
    Progress.Abort();
    return;
  }
  const bool alpha = Bitmap.HasAlphaChannel() && f.Mode != 0 && f.Mode != 2;
  // Without display layers, a grey or RGB picture with alpha is written as one layer.
  const bool singleLayer = alpha && (f.Mode == 1 || f.Mode == 3) && Layers.empty();
  const int32_t channels = f.Colour + (alpha ? 1 : 0);
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  // Rows are read by the size taken here: a handler that changes the picture stops the write.
  const TIEBitmapGuard sized{&Bitmap};
  bool aborting = false;
  std::vector<uint8_t> o;
  o.insert(o.end(), {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0});
  PutBE16(o, uint32_t(channels));
  PutBE32(o, uint32_t(h));
  PutBE32(o, uint32_t(w));
  PutBE16(o, f.Depth);
  PutBE16(o, f.Mode);
  std::vector<TRGB> palette;
  if (f.Mode == 2) {
    PutBE32(o, 768);
    const int32_t n = std::min(Bitmap.PaletteLength(), 256);
    for (int32_t i = 0; i < n; ++i) palette.push_back(Bitmap.GetPaletteColor(i));
    for (int comp = 0; comp < 3; ++comp)
      for (int32_t i = 0; i < 256; ++i) {
        const TRGB c = i < n ? palette[size_t(i)] : TRGB{0, 0, 0};
        o.push_back(comp == 0 ? c.r : comp == 1 ? c.g : c.b);
      }
    if (palette.empty()) palette.resize(256);
  } else {
    PutBE32(o, 0);
  }
  const std::vector<uint8_t> res = BuildResources(Bitmap, Params, singleLayer);
  PutBE32(o, uint32_t(res.size()));
  o.insert(o.end(), res.begin(), res.end());
  if (singleLayer) {
    const std::vector<uint8_t> layers = TransparentLayerSection(Bitmap, f);
    PutBE32(o, uint32_t(layers.size()));
    o.insert(o.end(), layers.begin(), layers.end());
  } else if (!BuildLayerSection(f, Layers, palette, o, Progress) || sized.Changed()) {
    Progress.Abort();
    return;
  }
  PutBE16(o, 1);  // PackBits
  const size_t table = o.size();
  o.resize(table + size_t(2) * size_t(channels) * size_t(h));
  IEStreamWriteChecked(Stream, aborting, o.data(), int64_t(o.size()));

  const int32_t rowBytes = (w * f.Depth + 7) / 8;
  std::vector<uint8_t> row(static_cast<size_t>(rowBytes)), packed, counts(o.size() - table);
  const int64_t countsPos = Stream.Position() - int64_t(counts.size());
  for (int32_t c = 0; c < channels; ++c) {
    if (Progress.fOnProgress.Assigned() && !IEGuardedProgress(sized, Progress, int32_t(int64_t(c) * 100 / channels)))
      return;
    packed.clear();
    PackMergedChannel(Bitmap, f, c, row, packed, &counts[size_t(c) * size_t(h) * 2], singleLayer);
    IEStreamWriteChecked(Stream, aborting, packed.data(), int64_t(packed.size()));
  }
  const int64_t end = Stream.Position();
  Stream.SetPosition(countsPos);
  IEStreamWriteChecked(Stream, aborting, counts.data(), int64_t(counts.size()));
  Stream.SetPosition(end);
  ReportProgress(Progress, 100);
  if (aborting) Progress.Abort();
}

}  // namespace

void WritePSDStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress,
                    const std::vector<TIELayer*>& Layers) {
  IEWriteFrame(Stream, &Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { WritePSD(S, Bitmap, Params, R, Layers); });
}

}  // namespace imaging
