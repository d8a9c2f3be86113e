#include "imaging/codecs/ico_codec.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/core/convert/ie_quantizer.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/processing/resample/ie_resample.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

namespace {

void PutLE16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
void PutLE32(std::vector<uint8_t>& o, uint32_t v) {
  PutLE16(o, v & 0xFFFF);
  PutLE16(o, v >> 16);
}

struct TDirEntry {
  uint8_t Width = 0, Height = 0, Colors = 0;
  uint16_t Planes = 0, BitCount = 0;
  uint32_t Bytes = 0, Offset = 0;
};

bool ReadEntry(platform::TStream& S, TDirEntry& E) {
  uint8_t e[16];
  if (S.Read(e, 16) != 16) return false;
  E.Width = e[0];
  E.Height = e[1];
  E.Colors = e[2];
  E.Planes = platform::GetLE16(e + 4);
  E.BitCount = platform::GetLE16(e + 6);
  E.Bytes = platform::GetLE32(e + 8);
  E.Offset = platform::GetLE32(e + 12);
  return true;
}

// Bits for a colour count: its highest set bit, one more when other bits are set too.
int32_t BitsForColours(uint32_t Colours) {
  if (Colours == 0) return 0;
  int32_t high = 31;
  while (!(Colours & (1u << high))) --high;
  return (Colours & ~(1u << high)) ? high + 1 : high;
}

struct TInfoHeader {
  int32_t Width = 0, Height = 0;
  uint16_t BitCount = 0;
  int32_t XPelsPerMeter = 0, YPelsPerMeter = 0;
};

TInfoHeader ParseInfo(const uint8_t* h) {
  TInfoHeader i;
  i.Width = int32_t(platform::GetLE32(h + 4));
  i.Height = int32_t(platform::GetLE32(h + 8));
  i.BitCount = platform::GetLE16(h + 14);
  i.XPelsPerMeter = int32_t(platform::GetLE32(h + 24));
  i.YPelsPerMeter = int32_t(platform::GetLE32(h + 28));
  return i;
}

int32_t DpiFromPelsPerMeter(int32_t Ppm, int32_t Default) {
  return Ppm > 0 ? int32_t(platform::Round(Ppm / 100.0 * 2.54)) : Default;
}

int32_t StrideOf(int32_t Width, int32_t Bits) { return int32_t(((int64_t(Width) * Bits + 31) / 32) * 4); }

struct TDecodeSetup {
  int32_t Width = 0, Height = 0, Bits = 0;
  bool Native = false;
  bool IgnoreAlpha = false;
  TRGB Background;
};

void SetMaskRowFromAnd(TIEMask* Mask, int32_t Y, const uint8_t* AndRow, int32_t W) {
  uint8_t* m = Mask->ScanLine(Y);
  for (int32_t x = 0; x < W; ++x) m[x] = (AndRow[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
}

// Decodes colour rows and the AND mask from the stream position into B and Mask. False
// when the data ends inside the image (the caller has checked that the colour rows are there,
// so this is a mask cut short).
bool DecodeImage(platform::TStream& S, TIEBitmap& B, const TDecodeSetup& D, TIOParamsVals& Params, TIEMask* Mask) {
  bool complete = true;
  const int32_t w = D.Width, h = D.Height;
  const int32_t stride = StrideOf(w, D.Bits);
  const int32_t maskStride = StrideOf(w, 1);
  std::vector<uint8_t> row(size_t(stride), 0), andRow(size_t(maskStride), 0);
  auto paletteColour = [&](int32_t Index) {
    return Index < Params.ColorMapCount ? Params.ColorMap[size_t(Index)] : TRGB{};
  };
  const bool bgWhite = D.Background.r == 255 && D.Background.g == 255 && D.Background.b == 255;
  switch (D.Bits) {
    case 1: {
      std::vector<uint8_t> colour(size_t(stride) * h, 0), mask(size_t(maskStride) * h, 0);
      S.Read(colour.data(), int64_t(colour.size()));
      complete = S.Read(mask.data(), int64_t(mask.size())) == int64_t(mask.size());
      const int32_t bytes = (w + 7) / 8;
      // The two palette entries say which index is white: writers differ in their order.
      auto white = [&](int32_t i) {
        const TRGB c = paletteColour(i);
        if (i >= Params.ColorMapCount) return i == 1;
        return (c.r * 21 + c.g * 71 + c.b * 8) / 100 >= 128;
      };
      const bool white0 = white(0), white1 = white(1);
      for (int32_t k = 0; k < h; ++k) {
        auto* dst = static_cast<uint8_t*>(B.ScanLine(h - 1 - k));
        const uint8_t* src = &colour[size_t(k) * stride];
        for (int32_t i = 0; i < bytes; ++i)
          dst[i] = uint8_t((white1 ? src[i] : 0) | (white0 ? ~src[i] : 0));
        const uint8_t* m = &mask[size_t(k) * maskStride];
        for (int32_t x = 0; x < w; ++x) {
          if (!((m[x >> 3] >> (7 - (x & 7))) & 1)) continue;
          const uint8_t bit = uint8_t(0x80 >> (x & 7));
          const bool colourBit = src[x >> 3] & bit;
          if (colourBit != bgWhite)
            dst[x >> 3] |= bit;
          else
            dst[x >> 3] &= uint8_t(~bit);
          if (Mask) Mask->SetPixel(x, h - 1 - k, 0);
        }
      }
      break;
    }
    case 4:
    case 8: {
      std::vector<uint8_t> colour(size_t(stride) * h, 0), mask(size_t(maskStride) * h, 0);
      S.Read(colour.data(), int64_t(colour.size()));
      complete = S.Read(mask.data(), int64_t(mask.size())) == int64_t(mask.size());
      for (int32_t k = 0; k < h; ++k) {
        const int32_t y = h - 1 - k;
        auto* dst = static_cast<uint8_t*>(B.ScanLine(y));
        const uint8_t* src = &colour[size_t(k) * stride];
        const uint8_t* m = &mask[size_t(k) * maskStride];
        for (int32_t x = 0; x < w; ++x) {
          const int32_t index = D.Bits == 8 ? src[x] : (x & 1 ? src[x >> 1] & 0x0F : src[x >> 1] >> 4);
          const bool transparent = (m[x >> 3] >> (7 - (x & 7))) & 1;
          if (D.Native) {
            dst[x] = uint8_t(index);
          } else {
            const TRGB c = transparent ? D.Background : paletteColour(index);
            dst[3 * x] = c.b;
            dst[3 * x + 1] = c.g;
            dst[3 * x + 2] = c.r;
          }
          if (transparent && Mask) Mask->SetPixel(x, y, 0);
        }
      }
      break;
    }
    case 24:
    case 32: {
      bool allZeroAlpha = true;
      for (int32_t k = 0; k < h; ++k) {
        const int32_t y = h - 1 - k;
        std::fill(row.begin(), row.end(), uint8_t(0));
        S.Read(row.data(), stride);
        auto* dst = static_cast<uint8_t*>(B.ScanLine(y));
        if (D.Bits == 24) {
          std::memcpy(dst, row.data(), size_t(w) * 3);
        } else {
          uint8_t* m = Mask ? Mask->ScanLine(y) : nullptr;
          for (int32_t x = 0; x < w; ++x) {
            std::memcpy(dst + 3 * x, &row[size_t(4 * x)], 3);
            if (row[size_t(4 * x + 3)] != 0) allZeroAlpha = false;
            if (m) m[x] = row[size_t(4 * x + 3)];
          }
        }
      }
      const bool useAnd = D.Bits == 24 || allZeroAlpha;
      // Writers may leave the mask of these depths out; a mask that begins and stops short
      // is damage.
      const int64_t maskBytes = int64_t(h) * maskStride, left = IEStreamLeft(S, maskBytes);
      complete = left <= 0 || left >= maskBytes;
      if (Mask && useAnd && left >= maskBytes) {
        for (int32_t k = 0; k < h; ++k) {
          S.Read(andRow.data(), maskStride);
          SetMaskRowFromAnd(Mask, h - 1 - k, andRow.data(), w);
        }
      }
      break;
    }
    default: break;
  }
  return complete;
}

void ReadPalette(platform::TStream& S, TIOParamsVals& Params, int32_t Count) {
  Params.FreeColorMap();
  if (Count <= 0) return;
  Params.ColorMap = std::make_unique<TRGB[]>(size_t(Count));
  Params.ColorMapCount = Count;
  std::vector<uint8_t> q(size_t(Count) * 4, 0);
  S.Read(q.data(), int64_t(q.size()));
  for (int32_t i = 0; i < Count; ++i)
    Params.ColorMap[size_t(i)] = TRGB{q[size_t(4 * i)], q[size_t(4 * i + 1)], q[size_t(4 * i + 2)]};
}

void PrepareMask(TIEMask*& Mask, int32_t W, int32_t H) {
  if (!Mask) Mask = new TIEMask();
  Mask->AllocateBits(W, H, 8);
  Mask->Fill(255);
  Mask->Full = false;
}

// Decodes into the allocated bitmap and, unless alpha is ignored, into a fresh mask whose
// Full flag then tells whether any pixel was transparent.
void DecodeWithMask(platform::TStream& S, TIEBitmap& B, const TDecodeSetup& D, TIOParamsVals& Params,
                    TIEMask*& Mask, TIEProgressRec& Progress) {
  if (!D.IgnoreAlpha) PrepareMask(Mask, D.Width, D.Height);
  if (!DecodeImage(S, B, D, Params, D.IgnoreAlpha ? nullptr : Mask)) Progress.Abort();
  if (!D.IgnoreAlpha) Mask->SyncFull();
}

void SetImageSize(TIOParamsVals& Params, int32_t W, int32_t H) {
  Params.Width = W;
  Params.Height = H;
  Params.OriginalWidth = W;
  Params.OriginalHeight = H;
}

// The colour rows of the image must be in the file: a header cannot make us allocate
// what the data would never fill.
bool DataCanHold(platform::TStream& S, int32_t W, int32_t H, int32_t Bits) {
  return W >= 1 && H >= 1 && int64_t(StrideOf(W, Bits)) * H <= IEStreamLeft(S, int64_t(StrideOf(W, Bits)) * H);
}

bool IsPNGSignature(const uint8_t* h) {
  static const uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  return std::memcmp(h, sig, 8) == 0;
}

// The end of the data a directory names: its entries, and the images they point at (as far
// as the stream holds them).
int64_t DirectoryEnd(platform::TStream& S, int64_t Start, const std::vector<TDirEntry>& Entries) {
  int64_t end = Start + 6 + 16 * int64_t(Entries.size());
  for (const TDirEntry& e : Entries) end = std::max(end, Start + int64_t(e.Offset) + int64_t(e.Bytes));
  S.SetPosition(Start);
  return Start + IEStreamLeft(S, end - Start);
}

// ReadICOStream; End receives where the icon's data end (-1 for a bare resource, and for a BMP
// file, which its own reader leaves at its end).
void ReadICOImage(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                  TIEProgressRec& Progress, TIEMask*& AlphaMask, bool IgnoreAlpha, int64_t& End) {
  const int64_t start = Stream.Position();
  TDirEntry entry;
  if (!Params.IsResource) {
    uint8_t head[6];
    if (Stream.Read(head, 6) != 6) {
      Progress.Abort();
      return;
    }
    if (head[0] == 0x42 && head[1] == 0x4D) {
      Stream.SetPosition(start);
      ReadBMPStream(Stream, Bitmap, Params, Preview, Progress);
      return;
    }
    const int32_t n = platform::GetLE16(head + 4);
    // No such entry: nothing is read, and the caller learns that the load failed.
    if (Params.ICOImageIndex < 0 || Params.ICOImageIndex >= n) return Progress.Abort();
    std::vector<TDirEntry> entries(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      if (!ReadEntry(Stream, entries[size_t(i)])) {
        Progress.Abort();
        return;
      }
    Params.ICOSizes = {};
    for (int32_t i = 0; i < std::min(n, 16); ++i) {
      const TDirEntry& e = entries[size_t(i)];
      if (e.Width == 0 || e.Height == 0) continue;
      Params.ICOSizes[size_t(i)] = {e.Width, e.Height};
      const int32_t byColours = BitsForColours(e.Colors);
      Params.ICOBitCount[size_t(i)] = e.BitCount > 0 ? e.BitCount : byColours > 0 ? byColours : 24;
    }
    End = DirectoryEnd(Stream, start, entries);
    // The entry asked for, whatever its size (a 256-pixel entry stores 0 in both bytes).
    entry = entries[size_t(Params.ICOImageIndex)];
    Stream.SetPosition(start + entry.Offset);
  }
  uint8_t hdr[40];
  if (Stream.Read(hdr, 40) != 40) {
    Progress.Abort();
    return;
  }
  if (IsPNGSignature(hdr)) {
    Stream.Seek(-40, platform::soCurrent);
    ReadPNGStream(Stream, Bitmap, Params, Preview, Progress);
    return;
  }
  const TInfoHeader info = ParseInfo(hdr);
  if (Params.IsResource) {
    Params.SetImageIndex(0);
    Params.ICOSizes[0] = {info.Width, info.Height / 2};
    entry.Width = uint8_t(info.Width);
    entry.Height = uint8_t(info.Height / 2);
  }
  Params.SetDpiX(DpiFromPelsPerMeter(info.XPelsPerMeter, DefaultDpiX));
  Params.SetDpiY(DpiFromPelsPerMeter(info.YPelsPerMeter, DefaultDpiY));
  int32_t bits = info.BitCount;
  if (bits <= 0) bits = entry.BitCount;
  if (bits <= 0) bits = BitsForColours(entry.Colors);
  if (bits <= 0) {
    Progress.Abort();
    return;
  }
  if (bits <= 8) {
    Params.BitsPerSample = bits;
    Params.SamplesPerPixel = 1;
  } else {
    Params.BitsPerSample = 8;
    Params.SamplesPerPixel = bits == 32 ? 4 : 3;
  }
  int32_t w = entry.Width ? entry.Width : info.Width;
  int32_t h = entry.Height ? entry.Height : info.Height / 2;
  if (entry.Width != 0 && info.Width != 0 && entry.Width != info.Width && info.Width < 2048 && info.Height < 2048) {
    w = info.Width;
    h = info.Height / 2;
  }
  Params.FreeColorMap();
  if (bits <= 8) ReadPalette(Stream, Params, 1 << bits);
  SetImageSize(Params, w, h);
  if (Preview) return;

  const bool native = Params.NativePixelFormat;
  TIEPixelFormat pf;
  if (bits == 1)
    pf = ie1g;
  else if (native && (bits == 4 || bits == 8))
    pf = ie8p;
  else if (bits == 24 || bits == 32 || (!native && (bits == 4 || bits == 8)))
    pf = ie24RGB;
  else if (native)
    throw platform::Exception("Unsupported pixel format");
  else
    pf = ieNull;  // nothing this reader can decode
  if (pf == ieNull || !DataCanHold(Stream, w, h, bits) || !Bitmap.Allocate(w, h, pf)) {
    Progress.Abort();
    return;
  }
  Bitmap.RemoveAlphaChannel();
  if (pf == ie8p) {
    for (int32_t i = 0; i < Params.ColorMapCount && i < 256; ++i) Bitmap.SetPaletteColor(i, Params.ColorMap[size_t(i)]);
  }
  DecodeWithMask(Stream, Bitmap, TDecodeSetup{w, h, bits, native, IgnoreAlpha, Params.ICOBackground}, Params,
                 AlphaMask, Progress);
  if (!IgnoreAlpha && AlphaMask->Full) {
    delete AlphaMask;
    AlphaMask = nullptr;
  }
}

void ReadCURImage(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                  TIEProgressRec& Progress, TIEMask*& AlphaMask, bool IgnoreAlpha, int64_t& End) {
  const int64_t start = Stream.Position();
  int32_t w = 256, h = 256;
  TDirEntry entry;
  bool sizeFromHeader = false;
  if (Params.IsResource) {
    uint8_t hot[4];
    if (Stream.Read(hot, 4) != 4) {
      Progress.Abort();
      return;
    }
    Params.CURXHotSpot = platform::GetLE16(hot);
    Params.CURYHotSpot = platform::GetLE16(hot + 2);
    sizeFromHeader = true;
  } else {
    uint8_t head[6];
    if (Stream.Read(head, 6) != 6) {
      Progress.Abort();
      return;
    }
    const int32_t n = platform::GetLE16(head + 4);
    if (Params.CURImageIndex < 0 || Params.CURImageIndex >= n) return Progress.Abort();
    std::vector<TDirEntry> entries;
    for (int32_t i = 0; i < n; ++i) {
      if (!ReadEntry(Stream, entry)) {
        // Only the entries up to the one asked for must be there.
        if (i <= Params.CURImageIndex) {
          Progress.Abort();
          return;
        }
        break;
      }
      entries.push_back(entry);
    }
    End = DirectoryEnd(Stream, start, entries);
    entry = entries[size_t(Params.CURImageIndex)];
    if (entry.Width) w = entry.Width;
    if (entry.Height) h = entry.Height;
    Params.CURXHotSpot = entry.Planes;
    Params.CURYHotSpot = entry.BitCount;
    Stream.SetPosition(start + entry.Offset);
  }
  uint8_t hdr[40];
  if (Stream.Read(hdr, 40) != 40) {
    Progress.Abort();
    return;
  }
  const TInfoHeader info = ParseInfo(hdr);
  if (sizeFromHeader) {
    w = info.Width;
    h = info.Height / 2;
  }
  Params.SetDpiX(DpiFromPelsPerMeter(info.XPelsPerMeter, DefaultDpiX));
  Params.SetDpiY(DpiFromPelsPerMeter(info.YPelsPerMeter, DefaultDpiY));
  int32_t bits = info.BitCount;
  if (bits <= 0) bits = BitsForColours(entry.Colors);
  if (bits <= 0) {
    Progress.Abort();
    return;
  }
  Params.SamplesPerPixel = 1;
  Params.BitsPerSample = bits;
  // 255 in the colour-count byte stands for 256; 0 for the full palette of the bit count.
  int64_t paletteSize = entry.Colors;
  if (entry.Colors == 255) paletteSize = 256;
  if (entry.Colors == 0) paletteSize = bits < 31 ? int64_t(1) << bits : 0;
  Params.FreeColorMap();
  if (paletteSize <= 256) ReadPalette(Stream, Params, int32_t(paletteSize));
  SetImageSize(Params, w, h);
  if (Preview) return;

  // The pixel format follows the bit count: an 8-bit cursor with a two-colour palette is
  // still 8-bit data.
  const TIEPixelFormat pf = bits == 1 ? ie1g : ie24RGB;
  if (!(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32) || !DataCanHold(Stream, w, h, bits) ||
      !Bitmap.Allocate(w, h, pf)) {
    Progress.Abort();
    return;
  }
  Bitmap.RemoveAlphaChannel();
  DecodeWithMask(Stream, Bitmap, TDecodeSetup{w, h, bits, false, IgnoreAlpha, Params.CURBackground}, Params,
                 AlphaMask, Progress);
}

}  // namespace

// The readers leave the stream at the end of the icon's data, after every image of its
// directory, so that what follows in the stream can be read next.
void ReadICOStream(platform::TStream& Source, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress, TIEMask*& AlphaMask, bool IgnoreAlpha) {
  // A stream that cannot seek (a pipe) is read through a forward view, which leaves it where
  // the reader stops.
  std::unique_ptr<TIEForwardReadStream> view;
  platform::TStream& Stream = IESeekableView(Source, view);
  int64_t end = -1;
  ReadICOImage(Stream, Bitmap, Params, Preview, Progress, AlphaMask, IgnoreAlpha, end);
  if (end >= 0) Stream.SetPosition(end);
}

void ReadCURStream(platform::TStream& Source, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress, TIEMask*& AlphaMask, bool IgnoreAlpha) {
  // A stream that cannot seek (a pipe) is read through a forward view, which leaves it where
  // the reader stops.
  std::unique_ptr<TIEForwardReadStream> view;
  platform::TStream& Stream = IESeekableView(Source, view);
  int64_t end = -1;
  ReadCURImage(Stream, Bitmap, Params, Preview, Progress, AlphaMask, IgnoreAlpha, end);
  if (end >= 0) Stream.SetPosition(end);
}

namespace {
// Runs a reader that hands back a transparency mask and moves the mask into the alpha channel;
// the mask is freed when the reader raises.
template <class Read>
void ReadAdoptingMask(TIEBitmap& Bitmap, Read ReadWithMask) {
  TIEMask* mask = nullptr;
  try {
    ReadWithMask(mask);
  } catch (...) {
    delete mask;
    throw;
  }
  IEAdoptTransparencyMask(Bitmap, mask);
}
}  // namespace

void ReadICOStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress) {
  ReadAdoptingMask(Bitmap, [&](TIEMask*& Mask) {
    ReadICOStream(Stream, Bitmap, Params, Preview, Progress, Mask, Preview);
  });
}

void ReadCURStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress) {
  ReadAdoptingMask(Bitmap, [&](TIEMask*& Mask) {
    ReadCURStream(Stream, Bitmap, Params, Preview, Progress, Mask, Preview);
  });
}

namespace {

struct TEntryOut {
  uint32_t Offset = 0, Bytes = 0;
  int32_t Bits = 0, Width = 0, Height = 0;
};

int32_t EntryBits(int32_t Requested, const TIOParamsVals& Params) {
  int32_t spp = 0, bps = 0;
  switch (Requested) {
    case 0: spp = Params.SamplesPerPixel, bps = Params.BitsPerSample; break;
    case 1: spp = 1, bps = 1; break;
    case 4: spp = 1, bps = 4; break;
    case 8: spp = 1, bps = 8; break;
    case 32: spp = 4, bps = 8; break;
    default: spp = 3, bps = 8; break;
  }
  if (spp == 3 && bps == 8) return 24;
  if (spp == 4 && bps == 8) return 32;
  if (spp == 1 && bps == 1) return 1;
  if (spp == 1 && bps == 4) return 4;
  return 8;
}

bool IsOpaque(TIEBitmap& W, int32_t X, int32_t Y) { return !W.HasAlphaChannel() || W.GetAlphaValue(X, Y) == 255; }

// Colour rows bottom-up for one entry, with the palette first for 1, 4 and 8 bits. False when
// the entry's image cannot be converted to the depth (nothing is put in Out then).
[[nodiscard]] bool EncodeEntry(TIEBitmap& Work, int32_t Bits, TIOParamsVals& Params, std::vector<uint8_t>& Out) {
  const int32_t w = Work.Width(), h = Work.Height();
  const int32_t stride = StrideOf(w, Bits);
  std::vector<uint8_t> row(static_cast<size_t>(stride));
  if (Bits == 1) {
    // A two-colour image: black, white, then the rows as they are.
    if (Work.PixelFormat() != ie1g && !Work.SetPixelFormat(ie1g)) return false;
    PutLE32(Out, 0);
    PutLE32(Out, 0x00FFFFFF);
    for (int32_t y = h - 1; y >= 0; --y) {
      std::fill(row.begin(), row.end(), uint8_t(0));
      std::memcpy(row.data(), Work.ScanLine(y), size_t((w + 7) / 8));
      Out.insert(Out.end(), row.begin(), row.end());
    }
    return true;
  }
  if (Bits == 24 || Bits == 32) {
    if (Work.PixelFormat() != ie24RGB && !Work.SetPixelFormat(ie24RGB)) return false;
    for (int32_t y = h - 1; y >= 0; --y) {
      std::fill(row.begin(), row.end(), uint8_t(0));
      const auto* src = static_cast<const uint8_t*>(Work.ScanLine(y));
      for (int32_t x = 0; x < w; ++x) {
        const int32_t at = Bits == 24 ? 3 * x : 4 * x;
        std::memcpy(&row[size_t(at)], src + 3 * x, 3);
        if (Bits == 32) row[size_t(at + 3)] = Work.HasAlphaChannel() ? Work.GetAlphaValue(x, y) : 255;
      }
      Out.insert(Out.end(), row.begin(), row.end());
    }
    return true;
  }
  const int32_t entries = 1 << Bits;
  std::vector<uint8_t> index(size_t(w) * h);
  if (Work.PixelFormat() == ie8p) {
    for (int32_t i = 0; i < entries; ++i) {
      const TRGB c = i < Work.PaletteLength() ? Work.GetPaletteColor(i) : TRGB{};
      Out.insert(Out.end(), {c.b, c.g, c.r, 0});
    }
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        index[size_t(y) * w + x] = uint8_t(static_cast<const uint8_t*>(Work.ScanLine(y))[x] & (entries - 1));
  } else {
    if (Work.PixelFormat() != ie24RGB && !Work.SetPixelFormat(ie24RGB)) return false;
    // Index 0 is black and left for transparent pixels; the rest hold the picture's own
    // colours when there are few enough (the quantiser gives a grey picture a fixed ramp of
    // levels, which 15 or 255 entries cannot hold exactly), else what the quantiser picks.
    Params.FreeColorMap();
    Params.ColorMap = std::make_unique<TRGB[]>(size_t(entries));
    Params.ColorMapCount = entries;
    const std::unique_ptr<TIEExactColors> exact = IEExactColorsCreate(Work, entries - 1, Params.ColorMap.get());
    std::unique_ptr<TIEQuantizer> q;
    if (!exact) q = std::make_unique<TIEQuantizer>(Work, Params.ColorMap.get(), entries - 1);
    Out.insert(Out.end(), {0, 0, 0, 0});
    for (int32_t i = 0; i < entries - 1; ++i) {
      const TRGB c = Params.ColorMap[size_t(i)];
      Out.insert(Out.end(), {c.b, c.g, c.r, 0});
    }
    for (int32_t y = 0; y < h; ++y) {
      const auto* src = static_cast<const uint8_t*>(Work.ScanLine(y));
      for (int32_t x = 0; x < w; ++x) {
        const TRGB c{src[3 * x], src[3 * x + 1], src[3 * x + 2]};
        const int32_t i = exact ? IEExactColorIndex(*exact, entries - 1, IEPackRGB(c)) : q->RGBIndex(c);
        index[size_t(y) * w + x] = IsOpaque(Work, x, y) ? uint8_t(i + 1) : 0;
      }
    }
  }
  for (int32_t y = h - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), uint8_t(0));
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t v = index[size_t(y) * w + x];
      if (Bits == 8)
        row[size_t(x)] = v;
      else
        row[size_t(x >> 1)] |= uint8_t(x & 1 ? v : v << 4);
    }
    Out.insert(Out.end(), row.begin(), row.end());
  }
  return true;
}

void WriteICO(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress,
              const std::vector<std::array<int32_t, 2>>& Sizes, const std::vector<int32_t>& BitCounts) {
  const int32_t n = int32_t(Sizes.size());
  // An icon's sides are 1 to 256 pixels: its directory holds them in a byte each (0 for 256).
  // A size past that is refused, nothing written, rather than written at another size.
  const auto iconSize = [](const std::array<int32_t, 2>& S) { return S[0] >= 1 && S[0] <= 256 && S[1] >= 1 && S[1] <= 256; };
  if (n < 1 || n > 0xFFFF || Bitmap.IsEmpty() || !std::all_of(Sizes.begin(), Sizes.end(), iconSize)) {
    Progress.Abort();
    return;
  }
  bool aborting = false;
  Progress.per1 = 100.0 / n;
  Params.FreeColorMap();
  if (Bitmap.PixelFormat() != ie24RGB) {
    Params.BitsPerSample = 1;
    Params.SamplesPerPixel = 1;
  }
  // Every entry is encoded before a byte is written: one whose image cannot be made at its size
  // or depth writes nothing, with the abort flag, rather than an icon of another picture.
  std::vector<TEntryOut> done;
  std::vector<std::vector<uint8_t>> encoded;
  uint32_t offset = uint32_t(6 + 16 * n);
  for (int32_t i = 0; i < n; ++i) {
    if (Progress.fOnProgress.Assigned()) Progress.fOnProgress(Progress.Sender, int32_t(int64_t(i) * 100 / n));
    if (Progress.Aborting && *Progress.Aborting) break;
    const int32_t w = Sizes[size_t(i)][0], h = Sizes[size_t(i)][1];
    TIEBitmap work;
    bool made = work.Allocate(w, h, Bitmap.PixelFormat());
    try {
      if (made)
        IEResampleBitmap(&Bitmap, &work, Bitmap.PixelFormat() == ie1g ? rfNone : rfFastLinear, nullptr,
                         TIEProgressEvent());
    } catch (const platform::EOutOfMemory&) {
      made = false;
    }
    TEntryOut e;
    e.Offset = offset;
    e.Bits = EntryBits(i < int32_t(BitCounts.size()) ? BitCounts[size_t(i)] : 0, Params);
    e.Width = w;
    e.Height = h;
    std::vector<uint8_t> colour;
    if (!made || !EncodeEntry(work, e.Bits, Params, colour)) {
      Progress.Abort();
      return;
    }
    const int32_t maskStride = StrideOf(w, 1);
    const uint32_t paletteBytes = e.Bits <= 8 ? 4u << e.Bits : 0;
    std::vector<uint8_t> out;
    PutLE32(out, 40);
    PutLE32(out, uint32_t(w));
    PutLE32(out, uint32_t(2 * h));
    PutLE16(out, 1);
    PutLE16(out, uint32_t(e.Bits));
    PutLE32(out, 0);
    // The image size counts the colour rows and the mask rows, each padded to 4 bytes.
    PutLE32(out, uint32_t(colour.size() - paletteBytes) + uint32_t(maskStride) * uint32_t(h));
    PutLE32(out, uint32_t(platform::Round(Params.DpiX / 2.54 * 100)));
    PutLE32(out, uint32_t(platform::Round(Params.DpiY / 2.54 * 100)));
    PutLE32(out, 0);
    PutLE32(out, 0);
    out.insert(out.end(), colour.begin(), colour.end());
    for (int32_t y = h - 1; y >= 0; --y) {
      std::vector<uint8_t> m(size_t(maskStride), 0);
      if (work.HasAlphaChannel())
        for (int32_t x = 0; x < w; ++x)
          if (work.GetAlphaValue(x, y) < 255) m[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
      out.insert(out.end(), m.begin(), m.end());
    }
    e.Bytes = uint32_t(out.size());
    offset += e.Bytes;
    done.push_back(e);
    encoded.push_back(std::move(out));
  }
  // Entries an abort left unmade stay out of the directory, whose room is kept for all.
  std::vector<uint8_t> head;
  PutLE16(head, 0);
  PutLE16(head, 1);
  PutLE16(head, uint32_t(done.size()));
  for (const TEntryOut& e : done) {
    head.push_back(uint8_t(e.Width));
    head.push_back(uint8_t(e.Height));
    head.push_back(e.Bits < 8 ? uint8_t(1 << e.Bits) : 0);  // 0 stands for 256 colours or more
    head.push_back(0);
    PutLE16(head, 1);
    PutLE16(head, uint32_t(e.Bits));
    PutLE32(head, e.Bytes);
    PutLE32(head, e.Offset);
  }
  head.resize(size_t(6 + 16 * n), 0);
  IEStreamWriteChecked(Stream, aborting, head.data(), int64_t(head.size()));
  for (const std::vector<uint8_t>& out : encoded)
    IEStreamWriteChecked(Stream, aborting, out.data(), int64_t(out.size()));
  if (aborting) Progress.Abort();
}

}  // namespace

void WriteICOStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress,
                    const std::vector<std::array<int32_t, 2>>& Sizes, const std::vector<int32_t>& BitCounts) {
  IEWriteFrame(Stream, &Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { WriteICO(S, Bitmap, Params, R, Sizes, BitCounts); });
}

namespace {

void WriteICOPicture(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  std::vector<std::array<int32_t, 2>> sizes;
  std::vector<int32_t> bits;
  for (size_t i = 0; i < Params.ICOSizes.size() && Params.ICOSizes[i][0] > 0; ++i) {
    sizes.push_back(Params.ICOSizes[i]);
    bits.push_back(Params.ICOBitCount[i]);
  }
  if (Bitmap.PixelFormat() == ie1g || Bitmap.PixelFormat() == ie24RGB) {
    WriteICOStream(Stream, Bitmap, Params, Progress, sizes, bits);
    return;
  }
  // From a 24-bit copy: one that cannot be made writes nothing, with the abort flag.
  std::unique_ptr<TIEBitmap> copy = IEWriterCopy(Bitmap, ie24RGB, Progress);
  if (copy) WriteICOStream(Stream, *copy, Params, Progress, sizes, bits);
}

}  // namespace

void WriteICOStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  IEWriteFrame(Stream, &Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { WriteICOPicture(S, Bitmap, Params, R); });
}

}  // namespace imaging
