// ReadPCXStream and the plane-line decoder. 1-bit single-plane images load as ie1g, the other
// layouts (4 and 8-bit palette, 24-bit three-plane, 16-colour four-plane) as ie24RGB.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/pcx/pcx_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_defaults.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/binary_io.h"

namespace imaging {

bool PCXDecodeLine(const uint8_t* Data, int64_t Size, int64_t& Pos, uint8_t* Line, int32_t Length, bool Encoded,
                   TPCXRun& Run) {
  if (!Encoded) {
    const int64_t n = std::clamp<int64_t>(Size - Pos, 0, Length);
    if (n > 0) std::memcpy(Line, Data + Pos, size_t(n));
    std::memset(Line + n, 0, size_t(Length - n));
    Pos += n;
    return n == Length;
  }
  int32_t x = 0;
  while (x < Length) {
    if (Run.Count == 0) {
      if (Pos >= Size) break;
      const uint8_t b = Data[Pos++];
      if (b < 0xC0) {
        Line[x++] = b;
        continue;
      }
      // A run code whose byte is missing is where the data end.
      if (Pos >= Size) break;
      Run.Count = b & 0x3F;
      Run.Value = Data[Pos++];
      continue;
    }
    const int32_t n = std::min(Run.Count, Length - x);
    std::memset(Line + x, Run.Value, size_t(n));
    x += n;
    Run.Count -= n;
  }
  std::memset(Line + x, 0, size_t(Length - x));
  return x == Length;
}

namespace {

bool Aborted(const TIEProgressRec& Progress) { return Progress.Aborting && *Progress.Aborting; }

using TPalette = std::array<TRGB, 256>;

// Red-green-blue triples of the file as TRGB.
void ToPalette(const uint8_t* Raw, int32_t Count, TPalette& Out) {
  for (int32_t i = 0; i < Count; ++i) Out[size_t(i)] = TRGB{Raw[3 * i + 2], Raw[3 * i + 1], Raw[3 * i]};
}

void StoreColorMap(TIOParamsVals& Params, const TPalette& Palette, int32_t Count) {
  Params.FreeColorMap();
  Params.ColorMap.reset(new TRGB[size_t(Count)]);
  std::copy_n(Palette.begin(), Count, Params.ColorMap.get());
  Params.ColorMapCount = Count;
}

// The layouts the decoder knows: one plane of 1, 4 or 8 bits, three planes of 8, four of 1.
bool KnownLayout(int32_t Bits, int32_t Planes) {
  return (Planes == 1 && (Bits == 1 || Bits == 4 || Bits == 8)) || (Planes == 3 && Bits == 8) ||
         (Planes == 4 && Bits == 1);
}

int32_t Brightness(const TRGB& C) { return C.r * IEGrayWeightR + C.g * IEGrayWeightG + C.b * IEGrayWeightB; }

// A 1-bit image's set bits are the colour of palette entry 1: ie1g shows them white unless
// that entry is the darker one. Two equal entries (an empty palette) keep set bits white.
bool SetBitsDark(const TPalette& Header) { return Brightness(Header[1]) < Brightness(Header[0]); }

void DecodeRow(const uint8_t* Line, int32_t BytesPerLine, int32_t Bits, int32_t Planes, int32_t Width,
               const TPalette& Header, const TPalette& Trailer, uint8_t* Row) {
  auto* px = reinterpret_cast<TRGB*>(Row);
  if (Planes == 1 && Bits == 8) {
    for (int32_t x = 0; x < Width; ++x) px[x] = Trailer[Line[x]];
  } else if (Planes == 1 && Bits == 4) {
    for (int32_t x = 0; x < Width; ++x) px[x] = Header[(x & 1) ? (Line[x >> 1] & 15) : (Line[x >> 1] >> 4)];
  } else if (Planes == 1) {
    const size_t n = size_t((Width + 7) / 8);
    if (SetBitsDark(Header))
      for (size_t i = 0; i < n; ++i) Row[i] = uint8_t(~Line[i]);
    else
      std::memcpy(Row, Line, n);
  } else if (Planes == 3) {
    for (int32_t x = 0; x < Width; ++x)
      px[x] = TRGB{Line[2 * BytesPerLine + x], Line[BytesPerLine + x], Line[x]};
  } else {
    for (int32_t x = 0; x < Width; ++x) {
      int32_t index = 0;
      for (int32_t p = 0; p < 4; ++p)
        if (Line[p * BytesPerLine + (x >> 3)] & (0x80 >> (x & 7))) index |= 1 << p;
      px[x] = Header[size_t(index)];
    }
  }
}

struct TPCXHeader {
  bool Valid = false;
  bool Encoded = false;
  int32_t Bits = 0, Planes = 0, Width = 0, Height = 0, BytesPerLine = 0;
  // A single plane of more than 4 bits takes its colours from a palette after the rows.
  bool TrailingPalette() const { return Planes == 1 && Bits > 4; }
};

TPCXHeader ParseHeader(const uint8_t* H) {
  TPCXHeader r;
  r.Bits = H[3];
  r.Planes = H[65];
  r.Valid = H[0] == 10 && r.Bits <= 8 && H[2] <= 1;
  r.Encoded = H[2] == 1;
  r.Width = int32_t(platform::GetLE16(H + 8)) - platform::GetLE16(H + 4) + 1;
  r.Height = int32_t(platform::GetLE16(H + 10)) - platform::GetLE16(H + 6) + 1;
  r.BytesPerLine = platform::GetLE16(H + 66);
  return r;
}

// The bytes of Data (Size of them) that code Count bytes of plane lines; -1 when the data end
// first. A run code takes its byte, also where the run reaches past the last line.
int64_t CodedLength(const uint8_t* Data, int64_t Size, int64_t Count, bool Encoded) {
  if (!Encoded) return Count <= Size ? Count : -1;
  int64_t pos = 0, made = 0;
  while (made < Count) {
    if (pos >= Size) return -1;
    const uint8_t b = Data[pos++];
    if (b < 0xC0) {
      ++made;
      continue;
    }
    if (pos >= Size) return -1;
    ++pos;
    made += b & 0x3F;
  }
  return pos;
}

// Where the parts of an image's data lie, counted from the end of its header.
struct TPCXExtent {
  bool Measured = false;
  int64_t PaletteAt = -1;  // the 256 colours after the rows; -1: missing or cut
  int64_t End = 0;         // the image's end
};

// The rows end where their coding says. A palette follows them behind the byte 12; files
// without that byte have it in their last 768 bytes. A file cut inside its palette keeps the
// byte 12 and less than the 768 bytes after it: it has no palette.
TPCXExtent MeasureData(const TPCXHeader& H, const uint8_t* Data, int64_t Size) {
  TPCXExtent e;
  e.Measured = true;
  const int64_t lines = H.Height > 0 ? int64_t(H.Height) * H.Planes : 0;
  const int64_t rowsEnd = CodedLength(Data, Size, lines * H.BytesPerLine, H.Encoded);
  e.End = rowsEnd < 0 ? Size : rowsEnd;
  if (!H.TrailingPalette() || rowsEnd < 0) return e;
  if (rowsEnd < Size && Data[rowsEnd] == 12) {
    if (rowsEnd + 769 <= Size) e.PaletteAt = rowsEnd + 1;
    e.End = std::min(rowsEnd + 769, Size);
  } else if (rowsEnd + 768 <= Size) {
    e.PaletteAt = Size - 768;
    e.End = Size;
  }
  return e;
}

// The data after the header, at most MaxBytes: from a stream that tells its end, all of them;
// from one read forward only whose end is not known (a pipe), no more than the rows' coding
// and the palette after them say is there, so that what follows the image stays unread. The
// rows are read in steps no larger than the fewest bytes that can still code what is missing
// (a run makes at most 63 bytes of a row); a palette follows them behind the byte 12, and
// without that byte ends the data. The steps are looked at in a small buffer (the stream's
// forward view keeps them), and the data read whole, once, when their extent is known.
std::vector<uint8_t> ReadData(platform::TStream& Stream, const TPCXHeader& H, int64_t MaxBytes) {
  std::vector<uint8_t> data;
  MaxBytes = std::max<int64_t>(MaxBytes, 0);
  if (IEStreamEndKnown(Stream)) {
    IEReadItems(Stream, IEStreamLeft(Stream, MaxBytes), 1, data);
    return data;
  }
  const int64_t start = Stream.Position();
  std::vector<uint8_t> step(65536);
  int64_t extent = 0;
  // Reads up to Count bytes more (as many as the buffer holds) into it; True when they all came.
  int64_t got = 0;
  auto take = [&](int64_t Count) {
    Count = std::min({Count, MaxBytes - extent, int64_t(step.size())});
    got = Count > 0 ? std::clamp<int64_t>(Stream.Read(step.data(), Count), 0, Count) : 0;
    extent += got;
    return Count > 0 && got == Count;
  };
  auto finish = [&] {
    Stream.SetPosition(start);
    IEReadItems(Stream, extent, 1, data);
    return data;
  };
  const int64_t want = H.Height > 0 ? int64_t(H.Height) * H.Planes * H.BytesPerLine : 0;
  if (!H.Encoded) {
    const int64_t rows = IEStreamLeft(Stream, std::min(want, MaxBytes));
    extent = rows;
    Stream.Seek(rows, platform::soCurrent);
    if (rows < want) return finish();
  } else {
    int64_t made = 0, run = -1;  // run: the count of a run whose value byte is still to come
    while (made < want) {
      if (!take(std::max<int64_t>(1, (want - made + 62) / 63))) return finish();
      for (int64_t i = 0; i < got; ++i) {
        if (run >= 0) {
          made += run;
          run = -1;
        } else if (step[size_t(i)] < 0xC0) {
          ++made;
        } else {
          run = step[size_t(i)] & 0x3F;
        }
      }
    }
  }
  if (!H.TrailingPalette() || !take(1)) return finish();
  if (step[0] == 12) {
    take(768);
    return finish();
  }
  // Without the byte 12 the palette is the last 768 bytes of the data, wherever the rows ended:
  // only the stream's end tells where, as it does from memory. Read in steps, as the rest may
  // be short.
  while (take(int64_t(1) << 16)) {
  }
  return finish();
}

void ReadPCX(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
             TIEProgressRec& Progress, int64_t DataSize) {
  // DataSize bounds the image's bytes (INT64_MAX: up to the stream's end); a length past the end
  // of the stream counts to the end, which its data tell.
  const int64_t start = Stream.Position();
  uint8_t h[KPCXHeaderSize];
  if (DataSize < KPCXHeaderSize || Stream.Read(h, KPCXHeaderSize) != KPCXHeaderSize) return Progress.Abort();
  const TPCXHeader head = ParseHeader(h);
  if (!head.Valid) return Progress.Abort();
  const int32_t bits = head.Bits, planes = head.Planes, width = head.Width, height = head.Height;
  const int32_t bytesPerLine = head.BytesPerLine;

  Params.SetImageCount(1);
  Params.SetDpiX(platform::GetLE16(h + 12));
  Params.SetDpiY(platform::GetLE16(h + 14));
  if (Params.DpiX == 0) {
    Params.SetDpiX(DefaultDpiX);
    Params.SetDpiY(DefaultDpiY);
  }

  // Layouts the decoder does not know, empty or inverted sizes and lines too short for the
  // width are refused before any pixel memory is taken.
  const int64_t lineNeeds = (int64_t(width) * bits + 7) / 8;
  const bool decodable = KnownLayout(bits, planes) && width > 0 && height > 0 && bytesPerLine >= lineNeeds;
  const TIEPixelFormat pf = (bits == 1 && planes == 1) ? ie1g : ie24RGB;
  const int64_t pixelBytes = pf == ie1g ? lineNeeds * height : int64_t(width) * height * 3;
  const int64_t dataBytes = DataSize - KPCXHeaderSize;
  // Asked of the stream no further than the fewest bytes that could fill the picture.
  const bool fillable =
      decodable && IEDataCanFill(std::min(dataBytes, IEStreamLeft(Stream, std::min(dataBytes, pixelBytes / 256))), pixelBytes);

  // The coded rows, and the palette that follows them, are found in the data: a preview reads
  // them only for the palette.
  std::vector<uint8_t> data;
  TPCXExtent extent;
  if (head.TrailingPalette() || (!Preview && fillable)) {
    data = ReadData(Stream, head, dataBytes);
    extent = MeasureData(head, data.data(), int64_t(data.size()));
  }

  TPalette header{}, trailer{};
  ToPalette(h + 16, 16, header);
  if (extent.PaletteAt >= 0) ToPalette(data.data() + extent.PaletteAt, 256, trailer);

  Params.BitsPerSample = bits;
  Params.SamplesPerPixel = planes;
  Params.Width = Params.OriginalWidth = width;
  Params.Height = Params.OriginalHeight = height;
  Params.PCXVersion = h[1];
  if (bits == 8 && planes == 1) {
    StoreColorMap(Params, trailer, 256);
  } else if (bits == 1 && planes == 4) {
    StoreColorMap(Params, header, 16);
    Params.BitsPerSample = 4;
    Params.SamplesPerPixel = 1;
  } else if (bits < 8) {
    StoreColorMap(Params, header, std::min(1 << bits, 16));
  } else {
    Params.FreeColorMap();
  }
  // The stream is left at the image's end: after its palette, or after its last coded row.
  if (extent.Measured) Stream.SetPosition(start + KPCXHeaderSize + extent.End);
  if (Preview) return;

  if (!fillable || !Bitmap.Allocate(width, height, pf)) return Progress.Abort();

  std::vector<uint8_t> line(size_t(bytesPerLine) * size_t(planes));
  TPCXRun run;
  int64_t pos = 0;
  bool complete = true;
  const double perRow = 100.0 / height;
  int32_t reported = -1;
  // Rows are addressed by the size set above: a handler that changes the picture stops the read.
  const TIEBitmapGuard sized{&Bitmap};
  for (int32_t y = 0; y < height; ++y) {
    const int32_t pct = int32_t(y * perRow);
    if (pct != reported && Progress.fOnProgress.Assigned() && !IEGuardedProgress(sized, Progress, reported = pct))
      return;
    if (Aborted(Progress)) return;
    for (int32_t p = 0; p < planes; ++p)
      complete &= PCXDecodeLine(data.data(), int64_t(data.size()), pos, line.data() + size_t(p) * bytesPerLine,
                                bytesPerLine, head.Encoded, run);
    DecodeRow(line.data(), bytesPerLine, bits, planes, width, header, trailer,
              static_cast<uint8_t*>(Bitmap.ScanLine(y)));
  }
  // Rows past the end of the data are black, a missing palette leaves the colours black: the
  // image is not reported as read.
  if (!complete || (head.TrailingPalette() && extent.PaletteAt < 0)) Progress.Abort();
}

}  // namespace

int64_t PCXImageLength(platform::TStream& Stream, int64_t MaxLength) {
  const int64_t start = Stream.Position();
  int64_t length = -1;
  uint8_t h[KPCXHeaderSize];
  if (MaxLength >= KPCXHeaderSize && Stream.Read(h, KPCXHeaderSize) == KPCXHeaderSize) {
    const TPCXHeader head = ParseHeader(h);
    if (head.Valid) {
      const std::vector<uint8_t> data = ReadData(Stream, head, MaxLength - KPCXHeaderSize);
      length = KPCXHeaderSize + MeasureData(head, data.data(), int64_t(data.size())).End;
    }
  }
  Stream.SetPosition(start);
  // What is no image runs to the end of the data.
  return length >= 0 ? length : IEStreamLeft(Stream, MaxLength);
}

void ReadPCXStream(platform::TStream& Source, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress, int64_t DataLength) {
  // A stream that cannot seek (a pipe) is read through a forward view, which leaves it where
  // the reader stops.
  std::unique_ptr<TIEForwardReadStream> view;
  platform::TStream& Stream = IESeekableView(Source, view);
  try {
    ReadPCX(Stream, Bitmap, Params, Preview, Progress, DataLength);
  } catch (...) {
    Progress.Abort();
  }
}

}  // namespace imaging
