#include "imaging/codecs/tiff/tiff_reader.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "imaging/codecs/tiff/tiff_convert.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/metadata/tiff_ifd.h"
#include "imaging/codecs/tiff/tiff_rows.h"
#include "imaging/codecs/tiff/tiff_strips.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/ie_imaging_annot.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "platform/rtl/numbers.h"

namespace imaging {

namespace {

constexpr int32_t KThumbnailMax = 400;
constexpr int32_t KMaxSamples = 32;
// A decoded row of a hostile page could otherwise ask for gigabytes before a pixel is read.
constexpr int64_t KMaxRowBuffer = int64_t(256) << 20;

uint8_t CompressionCode(int32_t Tag, int32_t T4Options) {
  switch (Tag) {
    case 1: return 0;
    case 2: return 1;
    case 3: return (T4Options & 1) ? 3 : 2;
    case 4: return 4;
    case 5: return 5;
    case 6: return 6;
    case 7: return 7;
    case 32773: return 8;
    case 32946: return 9;
    case 8: return 10;
    default: return 11;
  }
}

bool KnownCompression(int32_t C) {
  return (C >= 1 && C <= 8) || C == 32773 || C == 32946;
}

// How far each coding may shrink a page: a picture whose declared size its data could never
// fill is refused before anything is allocated.
int64_t CodingRatio(int32_t C) {
  switch (C) {
    case 1: return 1;
    case 32773: return 256;
    case 2: case 3: case 4: return 65536;  // a white fax row is a handful of bits
    default: return 2048;
  }
}

// All values of BitsPerSample must agree; False when they do not.
bool ReadBitsPerSample(const TIFFIFDReader& R, int32_t& Bits) {
  Bits = 1;
  if (R.TIFFFindTag(258) < 0) return true;
  const std::vector<int32_t> all = R.TIFFGetIntegerArray(258);
  if (all.empty()) {
    Bits = R.TIFFGetInteger(258, 1);
    return true;
  }
  Bits = all.back();
  return std::all_of(all.begin(), all.end(), [&](int32_t b) { return b == Bits; });
}

// 3 x 2^bits SHORT values: red, green and blue ramps, 8-bit values as they are, 16-bit
// ones by their high byte. Empty when the tag is missing or short.
std::vector<TRGB> ReadColorMap(const TIFFIFDReader& R, int32_t Bits) {
  if (Bits < 1 || Bits > 8 || R.TIFFFindTag(320) < 0) return {};
  const size_t n = size_t(1) << Bits;
  const std::vector<int32_t> v = R.TIFFGetIntegerArray(320);
  if (v.size() < 3 * n) return {};
  const int32_t shift = *std::max_element(v.begin(), v.begin() + ptrdiff_t(3 * n)) < 256 ? 0 : 8;
  std::vector<TRGB> map(n);
  for (size_t i = 0; i < n; ++i) {
    map[i].r = uint8_t(v[i] >> shift);
    map[i].g = uint8_t(v[n + i] >> shift);
    map[i].b = uint8_t(v[2 * n + i] >> shift);
  }
  return map;
}

void ReadPageTags(const TIFFIFDReader& R, TIOParamsVals& P, TTIFFVars& V) {
  V.TileWidth = R.TIFFGetInteger(322, -1);
  V.TileLength = R.TIFFGetInteger(323, -1);
  if (P.TIFFGetTile == -1) {
    V.ImageWidth = R.TIFFGetInteger(256, 0);
    V.ImageLength = R.TIFFGetInteger(257, 0);
  } else {
    V.ImageWidth = V.TileWidth;
    V.ImageLength = V.TileLength;
  }
  V.SamplesPerPixel = R.TIFFGetInteger(277, 1);
  V.RowsPerStrip = R.TIFFGetInteger(278, V.ImageLength);
  if (V.RowsPerStrip <= 0 || V.RowsPerStrip > V.ImageLength) V.RowsPerStrip = V.ImageLength;
  V.Photometric = uint16_t(R.TIFFGetInteger(262, 2));
  V.PlanarConfig = uint16_t(R.TIFFGetInteger(284, 1));
  V.Orientation = uint16_t(R.TIFFGetInteger(274, 1));
  V.Compression = uint16_t(R.TIFFGetInteger(259, 1));
  V.Predictor = R.TIFFGetInteger(317, 1);
  V.ResolutionUnit = R.TIFFGetInteger(296, 2);
  V.XResolution = R.TIFFGetRational(282, DefaultDpiX);
  V.YResolution = R.TIFFGetRational(283, DefaultDpiY);
  V.T4Options = R.TIFFGetInteger(292, 0);
  V.T6Options = R.TIFFGetInteger(293, 0);
  V.FillOrder = R.TIFFGetInteger(266, 1);
  if (V.FillOrder != 1 && V.FillOrder != 2) V.FillOrder = 1;
  V.XPosition = R.TIFFGetRational(286, 0);
  V.YPosition = R.TIFFGetRational(287, 0);
  V.DocumentName = R.TIFFGetText(269, true);
  V.ImageDescription = R.TIFFGetText(270, true);
  V.PageName = R.TIFFGetText(285, true);
  V.Software = R.TIFFGetText(305, true);
  V.Artist = R.TIFFGetText(315, true);
  V.PageNumber[0] = R.TIFFGetIntegerAt(297, 0, 0);
  V.PageNumber[1] = R.TIFFGetIntegerAt(297, 1, 0);
  V.FirstExtraSample = R.TIFFGetIntegerAt(338, 0, 0);
  const int32_t extra = R.TIFFFindTag(338);
  V.ExtraSampleCount = extra < 0 ? 0 : std::clamp(R.Entries[size_t(extra)].Count, 0, 10);
  for (int32_t i = 0; i < V.ExtraSampleCount; ++i) V.ExtraSamples[i] = R.TIFFGetIntegerAt(338, i, 0);
  for (int32_t i = 0; i < 2; ++i) {
    V.YCbCrSubsampling[i] = R.TIFFGetIntegerAt(530, i, 0);
    if (V.YCbCrSubsampling[i] == 0) V.YCbCrSubsampling[i] = 2;
  }
  V.JPEGProc = R.TIFFGetInteger(512, 0);
  V.JPEGInterchangeFormat = R.TIFFGetInteger(513, 0);
  V.JPEGInterchangeFormatLength = R.TIFFGetInteger(514, 0);
  V.JPEGRestartInterval = R.TIFFGetInteger(515, 0);
  V.StripOffsets = R.TIFFGetIntegerArray(273);
  V.StripByteCounts = R.TIFFGetIntegerArray(279);
  V.TileOffsets = R.TIFFGetIntegerArray(324);
  V.TileByteCounts = R.TIFFGetIntegerArray(325);
  V.JPEGTables = R.TIFFGetRawBytes(347);
}

void ReadMetadataBlocks(const TIFFIFDReader& R, TIOParamsVals& P) {
  const std::vector<uint8_t> iptc = R.TIFFGetRawBytes(33723);
  if (iptc.empty())
    P.IPTCInfo->Clear();
  else
    P.IPTCInfo->LoadFromBuffer(iptc.data(), int64_t(iptc.size()));
  P.XMPPacket.clear();
  if (const int32_t i = R.TIFFFindTag(700); i >= 0 && (R.Entries[size_t(i)].Type == 1 || R.Entries[size_t(i)].Type == 7)) {
    const std::vector<uint8_t> xmp = R.TIFFGetRawBytes(700);
    P.XMPPacket.assign(xmp.begin(), xmp.end());
  }
  if (const std::vector<uint8_t> annot = R.TIFFGetRawBytes(32932); !annot.empty())
    P.GetImagingAnnot()->LoadFromBuffer(annot.data(), int64_t(annot.size()));
  if (const std::vector<uint8_t> icc = R.TIFFGetRawBytes(34675); !icc.empty())
    P.GetInputICCProfile()->LoadFromBuffer(icc.data(), int64_t(icc.size()));
}

void FillParams(const TTIFFVars& V, TIOParamsVals& P, int32_t PageCount) {
  P.BitsPerSample = V.BitsPerSample;
  P.SamplesPerPixel = V.SamplesPerPixel;
  P.Width = V.ImageWidth;
  P.Height = V.ImageLength;
  P.OriginalWidth = V.ImageWidth;
  P.OriginalHeight = V.ImageLength;
  P.TIFFByteOrder = V.LittleEndian;
  P.SetImageCount(PageCount);
  P.SetTIFFOrientation(V.Orientation);
  P.TIFFCompression = CompressionCode(V.Compression, V.T4Options);
  if (V.Photometric <= 6)
    P.TIFFPhotometric = uint8_t(V.Photometric);
  else if (V.Photometric == 8)
    P.TIFFPhotometric = 7;
  P.TIFFPlanarConfig = V.PlanarConfig;
  P.TIFFDocumentName = V.DocumentName;
  P.TIFFImageDescription = V.ImageDescription;
  P.TIFFPageName = V.PageName;
  P.TIFFPageNumber = V.PageNumber[0];
  P.TIFFPageCount = V.PageNumber[1];
  P.TIFFFillOrder = V.FillOrder;
  P.FreeColorMap();
  if (!V.ColorMap.empty()) {
    P.ColorMapCount = int32_t(V.ColorMap.size());
    P.ColorMap = std::make_unique<TRGB[]>(V.ColorMap.size());
    std::copy(V.ColorMap.begin(), V.ColorMap.end(), P.ColorMap.get());
  }
  const double factor = V.ResolutionUnit == 3 ? 2.54 : 1.0;
  const int32_t dpiX = platform::RoundSat32(V.XResolution * factor);
  const int32_t dpiY = platform::RoundSat32(V.YResolution * factor);
  P.SetDpiX(dpiX != 0 ? dpiX : DefaultDpiX);
  P.SetDpiY(dpiY != 0 ? dpiY : DefaultDpiY);
  // The EXIF resolution stays in the page's unit, so that it is written back as it was.
  P.EXIFResolutionUnit = V.ResolutionUnit;
  P.EXIFXResolution = V.XResolution;
  P.EXIFYResolution = V.YResolution;
  P.TIFFXPos = platform::TruncSat32(V.XPosition * factor);
  P.TIFFYPos = platform::TruncSat32(V.YPosition * factor);
}

bool NeedsMask(const TTIFFVars& V) {
  const int32_t S = V.SamplesPerPixel;
  return (S == 4 && V.FirstExtraSample == 2) || (S >= 4 && V.ExtraSampleCount >= 1) ||
         (S == 2 && (V.BitsPerSample == 8 || V.BitsPerSample == 16)) || (S >= 2 && V.ExtraSampleCount > 0 && V.FirstExtraSample == 1) ||
         (S == 4 && V.Photometric == 2);
}

// Sizes, depths and layouts checked before anything is allocated: what passes can be read
// without unbounded memory, and every pixel has a conversion. The data must be able to fill
// what the page's strips decode to, at the best ratio its coding reaches (JPEG pages decode to
// 24 bits whatever their bits per sample say); the bitmap, in whatever format it is read
// into, is held to the memory budget of loads (here at the fewest bits a pixel the page can be
// read into, its allocation at those of the format chosen). A page whose strips hold the bytes
// its size declares always passes.
bool PageCanBeRead(const TTIFFVars& V, const TIFFIFDReader& R) {
  if (V.ImageWidth <= 0 || V.ImageLength <= 0) return false;
  if (V.SamplesPerPixel < 1 || V.SamplesPerPixel > KMaxSamples) return false;
  if (!((V.BitsPerSample >= 1 && V.BitsPerSample <= 8) || V.BitsPerSample == 16)) return false;
  if (!KnownCompression(V.Compression) || (V.PlanarConfig != 1 && V.PlanarConfig != 2)) return false;
  if (V.Predictor != 1 && V.Predictor != 2) return false;
  const bool tiled = V.TileWidth > 0 || V.TileLength > 0;
  const int64_t rowWidth = tiled ? std::max(V.TileWidth, 1) : V.ImageWidth;
  if (TIFFRowBufferSize(rowWidth, V.SamplesPerPixel, V.BitsPerSample) > KMaxRowBuffer) return false;
  if (tiled && (V.TileWidth <= 0 || V.TileLength <= 0)) return false;
  if (V.Compression != 6 && !TIFFCanConvert(V)) return false;
  const bool bilevel = V.SamplesPerPixel == 1 && V.BitsPerSample == 1 && V.Compression != 6;
  if (!IELoadBudgetAllows(V.ImageWidth, V.ImageLength, bilevel ? 1 : 8)) return false;
  const bool jpeg = V.Compression == 6 || V.Compression == 7;
  const bool planar = V.PlanarConfig == 2 && V.SamplesPerPixel > 1;
  const int64_t row = jpeg     ? int64_t(V.ImageWidth) * 3
                      : planar ? TIFFStoredRowBytes(V, V.ImageWidth) * V.SamplesPerPixel
                               : TIFFStoredRowBytes(V, V.ImageWidth);
  // Asked of the stream no further than the fewest bytes that could fill the page.
  const int64_t bytes = row * V.ImageLength, ratio = CodingRatio(V.Compression);
  return IEDataCanFill(0, bytes, ratio) || IEDataCanFill(R.Left(0, bytes / std::max<int64_t>(ratio, 1)), bytes, ratio);
}

// The mask follows the picture when the orientation is applied.
void OrientMask(TIEMask& Mask, int32_t Orientation) {
  TIEBitmap plane(Mask.Width(), Mask.Height(), ie8g);
  for (int32_t y = 0; y < Mask.Height(); ++y)
    std::copy_n(Mask.ScanLine(y), Mask.Width(), static_cast<uint8_t*>(plane.ScanLine(y)));
  IEApplyEXIFOrientation(&plane, Orientation);
  Mask.AllocateBits(plane.Width(), plane.Height(), 8);
  for (int32_t y = 0; y < plane.Height(); ++y)
    std::copy_n(static_cast<uint8_t*>(plane.ScanLine(y)), plane.Width(), Mask.ScanLine(y));
  Mask.SyncFull();
}

bool ReadHeader(platform::TStream& Stream, bool& LittleEndian, uint32_t& FirstIFD) {
  uint8_t h[8] = {};
  if (Stream.Read(h, 8) != 8) return false;
  if (h[0] == 'I' && h[1] == 'I')
    LittleEndian = true;
  else if (h[0] == 'M' && h[1] == 'M')
    LittleEndian = false;
  else
    return false;
  FirstIFD = LittleEndian ? uint32_t(h[4]) | (uint32_t(h[5]) << 8) | (uint32_t(h[6]) << 16) | (uint32_t(h[7]) << 24)
                          : (uint32_t(h[4]) << 24) | (uint32_t(h[5]) << 16) | (uint32_t(h[6]) << 8) | uint32_t(h[7]);
  return true;
}

// Releases the input profile's transform on every way out.
struct TICCRelease {
  TIOParamsVals& P;
  ~TICCRelease() {
    if (P.HasInputICCProfile() && P.GetInputICCProfile()->HasTransform()) P.GetInputICCProfile()->FreeTransform();
  }
};

}  // namespace

void ReadTIFFStream(TIEBitmap* Bitmap, platform::TStream& Source, int32_t& PageCount, bool NoAlpha, TIEMask*& Mask,
                    TIEProgressRec& Progress, TIOParamsVals& Params, bool ParamsOnly, bool Thumbnail,
                    bool RelativePositions) {
  // A stream that cannot seek (a pipe) is read through a forward view, which leaves it where
  // the reader stops.
  std::unique_ptr<TIEForwardReadStream> view;
  platform::TStream& Stream = IESeekableView(Source, view);
  PageCount = 0;
  const int64_t base = RelativePositions ? Stream.Position() : 0;
  bool little = true;
  uint32_t first = 0;
  if (!ReadHeader(Stream, little, first) || first == 0) {
    Progress.Abort();
    return;
  }
  TIFFIFDReader ifd(Stream, little, base);
  if (!ifd.TIFFLoadIFD(Params.TIFFImageIndex, first, PageCount)) {
    Progress.Abort();
    return;
  }
  TICCRelease release{Params};
  if (Params.TIFFSubIndex >= 0) {
    const uint32_t sub = uint32_t(ifd.TIFFGetIntegerAt(330, Params.TIFFSubIndex, 0));
    int32_t unused = 0;
    if (sub != 0) {
      if (!ifd.TIFFLoadIFD(0, sub, unused)) {
        Progress.Abort();
        return;
      }
    }
  }

  TTIFFVars V;
  V.LittleEndian = little;
  V.Params = &Params;
  ReadPageTags(ifd, Params, V);
  if (!ReadBitsPerSample(ifd, V.BitsPerSample)) {
    Progress.Abort();
    return;
  }
  V.ColorMap = ReadColorMap(ifd, V.BitsPerSample);
  if (V.SamplesPerPixel == 1 && V.BitsPerSample == 1 && V.Compression >= 1 && V.Compression <= 4 &&
      V.Photometric == 2)
    V.Photometric = 0;
  ReadMetadataBlocks(ifd, Params);
  // The camera tags of the page and of its EXIF and GPS directories; the page's own
  // resolution and orientation are set after them.
  {
    TIFFWindowStream structure(Stream, base);
    IEReadTIFFPageEXIF(structure, little, ifd.Offset, Params);
  }
  FillParams(V, Params, PageCount);

  // A directory the file ends inside has lost tags that tell how to read the page.
  if (ifd.Truncated || ((Params.Width == 0 || Params.Height == 0) && !Thumbnail)) {
    Progress.Abort();
    return;
  }
  if (V.Compression == 5) {
    V.LZWDecoder = Params.TIFFLZWDecompress ? Params.TIFFLZWDecompress : DefTIFFLZWDecompress;
    if (!V.LZWDecoder) {
      Progress.Abort();
      return;
    }
  }
  if (ParamsOnly) return;
  const bool tiled = V.TileWidth > 0 || V.TileLength > 0;
  const size_t tiles = !V.TileOffsets.empty() ? V.TileOffsets.size() : V.StripOffsets.size();
  const bool tileMissing = Params.TIFFGetTile >= 0 && (!tiled || size_t(Params.TIFFGetTile) >= tiles);
  const bool oldJPEG = (V.Compression == 6 || (V.JPEGInterchangeFormat != 0 && V.Compression != 5)) && V.JPEGProc < 2;
  // A planar page needs a strip of each plane at least.
  const bool planar = V.PlanarConfig == 2 && V.SamplesPerPixel > 1;
  const size_t stripsNeeded = planar ? size_t(V.SamplesPerPixel) : 1;
  const bool noData = !oldJPEG && (tiled ? tiles == 0 : V.StripOffsets.size() < stripsNeeded);
  const TIEPixelFormat format = oldJPEG ? ie24RGB : TIFFPagePixelFormat(V, Params.NativePixelFormat);
  // An old-style JPEG thumbnail page may leave its size to its JPEG stream.
  const bool sizedByJPEG = oldJPEG && Thumbnail && (V.ImageWidth <= 0 || V.ImageLength <= 0);
  if (!Bitmap || tileMissing || noData || (!sizedByJPEG && !PageCanBeRead(V, ifd)) ||
      (Thumbnail && (V.ImageWidth > KThumbnailMax || V.ImageLength > KThumbnailMax))) {
    Progress.Abort();
    return;
  }

  V.NoAlpha = true;
  // A mask made here is the caller's once the page is read, however it ends, but not when a
  // raise (a progress handler's) passes through: the caller never takes it then.
  struct TMadeMask {
    TIEMask*& Out;
    const int32_t Raising = std::uncaught_exceptions();
    bool Made = false;
    ~TMadeMask() {
      if (Made && std::uncaught_exceptions() > Raising) {
        delete Out;
        Out = nullptr;
      }
    }
  } made{Mask};
  if (!NoAlpha) {
    if (NeedsMask(V) && !Mask) {
      Mask = new TIEMask();
      made.Made = true;
    }
    if (Mask) {
      Mask->AllocateBits(V.ImageWidth, V.ImageLength, 8);
      Mask->Fill(255);
      V.Mask = Mask;
      V.NoAlpha = false;
    }
  }

  if (oldJPEG) {
    if (Thumbnail) V.MostJPEGFrameSide = KThumbnailMax;
    TIFFReadOldJPEG(ifd, V, *Bitmap, Progress);
    if (Thumbnail && (Bitmap->Width() > KThumbnailMax || Bitmap->Height() > KThumbnailMax)) {
      Bitmap->FreeImage(true);
      Progress.Abort();
    }
  } else {
    if (!Bitmap->Allocate(V.ImageWidth, V.ImageLength, format)) {
      Progress.Abort();
      return;
    }
    if (Thumbnail || V.Compression == 7) Bitmap->Fill(0);
    if (format == ie8p)
      for (int32_t i = 0; i < int32_t(V.ColorMap.size()) && i < Bitmap->PaletteLength(); ++i)
        Bitmap->SetPaletteColor(i, V.ColorMap[size_t(i)]);
    // Rows are written by the size set above, and the strip and tile loops read the abort flag
    // after every event: a progress handler that changes the bitmap stops them.
    TIEGuardedProgressRec rows(Progress, Bitmap);
    if (tiled) {
      if (V.TileOffsets.empty()) {
        V.TileOffsets = V.StripOffsets;
        V.TileByteCounts = V.StripByteCounts;
      }
      TIFFReadTiles(ifd, V, *Bitmap, rows.Rec());
    } else {
      TIFFReadStrips(ifd, V, *Bitmap, rows.Rec());
    }
    if (rows.Changed()) return;
  }
  if (Params.TIFFEnableAdjustOrientation && V.Orientation > 1 && V.Orientation <= 8) {
    IEApplyEXIFOrientation(Bitmap, V.Orientation);
    if (Mask && !V.NoAlpha) OrientMask(*Mask, V.Orientation);
  }
}

}  // namespace imaging
