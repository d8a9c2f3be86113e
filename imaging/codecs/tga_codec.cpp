#include "imaging/codecs/tga_codec.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/core/convert/ie_quantizer.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/processing/ie_color_ops.h"
#include "platform/rtl/datetime.h"

namespace imaging {

namespace {

constexpr int32_t kExtSize = 495;
constexpr char kSignature[] = "TRUEVISION-XFILE.";

bool Aborted(const TIEProgressRec& Progress) { return Progress.Aborting && *Progress.Aborting; }

uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, v), Put16(p + 2, v >> 16); }

// Read-ahead over the stream; past its end every byte reads as 0 and Short is set. A stream
// in memory is read where it lies, without the copy into a buffer.
class TByteSource {
public:
  explicit TByteSource(platform::TStream& S) : FStream(S), FData(FBuf) {
    auto* m = dynamic_cast<platform::TCustomMemoryStream*>(&S);
    const int64_t at = m ? m->Position() : 0;
    if (m && m->Memory() && at < m->Size()) {
      FMemory = m;
      FStart = at;
      FData = m->Memory() + at;
      FFill = m->Size() - at;
    }
    // A stream read forward only whose end is not known (a pipe) is read no further than
    // asked: what a read-ahead took past the image would be lost to what follows it.
    FExact = !FMemory && !IEStreamEndKnown(S);
  }
  TByteSource(const TByteSource&) = delete;
  TByteSource& operator=(const TByteSource&) = delete;
  ~TByteSource() {
    if (FMemory) FMemory->SetPosition(FStart + FPos);
  }
  uint8_t Next() {
    if (FPos == FFill && !Refill()) {
      Short = true;
      return 0;
    }
    return FData[FPos++];
  }
  void Read(uint8_t* Out, int64_t Count) {
    while (Count > 0) {
      if (FPos == FFill) {
        // Large blocks go from the stream straight to their place.
        const bool direct = !FMemory && (FExact || Count >= int64_t(sizeof(FBuf)));
        const int64_t n = direct ? std::max<int64_t>(0, FStream.Read(Out, Count)) : 0;
        FTaken += n;
        if (direct ? n == 0 : !Refill()) {
          std::memset(Out, 0, size_t(Count));
          Short = true;
          return;
        }
        Out += n, Count -= n;
        continue;
      }
      const int64_t n = std::min<int64_t>(Count, FFill - FPos);
      std::memcpy(Out, FData + FPos, size_t(n));
      FPos += n, Out += n, Count -= n;
    }
  }
  // At least Need bytes read ahead (what is left moves to the front first), or false when
  // the stream ends before that; Data() and Skip() then work on them.
  bool Ensure(int32_t Need) {
    if (FFill - FPos >= Need || FMemory || FExact) return FFill - FPos >= Need;
    std::memmove(FBuf, FBuf + FPos, size_t(FFill - FPos));
    FFill -= FPos;
    FPos = 0;
    const int64_t n = std::max<int64_t>(0, FStream.Read(FBuf + FFill, int64_t(sizeof(FBuf)) - FFill));
    FFill += n;
    FTaken += n;
    return FFill >= Need;
  }
  // The bytes read so far, counted from where the source began.
  int64_t Consumed() const { return FMemory ? FPos : FTaken - (FFill - FPos); }
  // False when a stream read where it lies no longer holds the block read from (a progress
  // handler emptied, refilled or resized it): the bytes to come are gone.
  bool StillThere() const {
    return !FMemory || (FMemory->Memory() + FStart == FData && FMemory->Size() - FStart == FFill);
  }
  const uint8_t* Data() const { return FData + FPos; }
  int64_t Available() const { return FFill - FPos; }
  void Skip(int64_t N) { FPos += N; }
  bool Short = false;

private:
  bool Refill() {
    if (FMemory) return false;
    FFill = std::max<int64_t>(0, FStream.Read(FBuf, FExact ? 1 : int64_t(sizeof(FBuf))));
    FTaken += FFill;
    FPos = 0;
    return FFill > 0;
  }
  platform::TStream& FStream;
  platform::TCustomMemoryStream* FMemory = nullptr;
  int64_t FStart = 0;
  const uint8_t* FData;
  uint8_t FBuf[8192];
  int64_t FFill = 0, FPos = 0;
  int64_t FTaken = 0;  // bytes read from a stream not in memory
  bool FExact = false;  // reads only what is asked, nothing ahead
};

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// Whole run-length packets of N-byte pixels from In (Avail bytes) into Row from pixel X, while
// the longest packet fits in what is left of In and each one ends inside the row; returns the
// bytes used. The packet that crosses the row's end is left to the caller.
template <int32_t N>
int64_t DecodeWholePackets(const uint8_t* In, int64_t Avail, uint8_t* Row, int32_t& X, int32_t Units) {
  int64_t i = 0;
  if constexpr (N == 3) {
    // Grainy pictures are mostly packets of a few pixels. The next header's place is the one
    // chain through the loop: packets of four bytes (runs, and literals of one pixel, most of
    // them) are the branch the processor guesses, so that it reads on without waiting for the
    // header. A packet of up to six pixels at least seven from the row's end is three
    // overlapping 8-byte stores (20 bytes); the next packet writes over what lies past its end.
    // A pixel takes at most four bytes of packets, so stopping after (Avail - longest packet) / 4
    // pixels keeps every packet started inside In.
    const uint8_t* p = In;
    uint8_t* o = Row + size_t(X) * N;
    const int64_t pixels = std::min<int64_t>(int64_t(Units) - 7 - X, (Avail - (1 + 128 * N)) / 4);
    uint8_t* const oStop = o + std::max<int64_t>(pixels, 0) * N;
    uint8_t* const oEnd = Row + size_t(Units) * N;
    while (pixels >= 0 && o <= oStop) {
      const uint32_t ph = p[0];
      const int32_t n = int32_t(ph & 127) + 1;
      if (uint8_t(ph - 1) >= 127) {
        const uint64_t pattern = (Load64(p + 1) & 0xFFFFFFu) * 0x0001000001000001u;
        if (n > 6) {
          if (o + n * N > oEnd) break;
          int32_t j = 0;
          for (; j + 8 <= n * N; j += 6) Store64(o + j, pattern);
          for (j /= N; j < n; ++j) std::memcpy(o + j * N, p + 1, N);
        } else {
          Store64(o, pattern), Store64(o + 6, pattern), Store64(o + 12, pattern);
        }
        p += 1 + N;
      } else {
        if (n > 6) {
          if (o + n * N > oEnd) break;
          std::memcpy(o, p + 1, size_t(n) * N);
        } else {
          Store64(o, Load64(p + 1)), Store64(o + 6, Load64(p + 7)), Store64(o + 12, Load64(p + 13));
        }
        p += 1 + n * N;
      }
      o += n * N;
    }
    i = p - In;
    X = int32_t((o - Row) / N);
  }
  while (X < Units && Avail - i >= 1 + 128 * N) {
    const uint8_t ph = In[i];
    const int32_t n = (ph & 127) + 1;
    if (X + n > Units) break;
    uint8_t* o = Row + size_t(X) * N;
    if (ph & 128) {
      uint8_t px[N];
      std::memcpy(px, In + i + 1, N);
      for (int32_t j = 0; j < n; ++j) std::memcpy(o + j * N, px, N);
      i += 1 + N;
    } else {
      std::memcpy(o, In + i + 1, size_t(n) * N);
      i += 1 + n * N;
    }
    X += n;
  }
  return i;
}

bool ValidHeader(const uint8_t* h) {
  const uint8_t type = h[2], depth = h[16];
  const bool typeOk = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  const bool depthOk = depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
  return typeOk && depthOk && h[1] < 2 && LE16(h + 12) > 0 && LE16(h + 14) > 0;
}

TRGB From16(uint16_t v) {
  return TRGB{uint8_t((v & 31) << 3), uint8_t(((v >> 5) & 31) << 3), uint8_t(((v >> 10) & 31) << 3)};
}

std::string FixedText(const uint8_t* p, size_t n) {
  size_t len = 0;
  while (len < n && p[len]) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

// The extension area's fields as a file without one gives them.
void ResetExtensionFields(TIOParamsVals& Params) {
  Params.TGAAuthor.clear();
  Params.TGAImageName.clear();
  Params.TGADate = platform::Date();
  Params.TGABackground = TRGB{};
  Params.TGAAspectRatio = 1.0;
  Params.TGAGamma = 2.2;
}

void ParseExtension(const uint8_t* e, TIOParamsVals& Params) {
  Params.TGAAuthor = FixedText(e + 2, 41);
  Params.TGAImageName = FixedText(e + 379, 41);
  const int32_t mo = LE16(e + 367), d = LE16(e + 369), y = LE16(e + 371), h = LE16(e + 373), mi = LE16(e + 375),
                s = LE16(e + 377);
  platform::TDateTime date = 0, time = 0;
  if (mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && y >= 1 && y <= 2499 && h < 24 && mi < 60 && s < 60 &&
      platform::TryEncodeDate(y, mo, d, date) && platform::TryEncodeTime(h, mi, s, 0, time))
    Params.TGADate = date + time;
  Params.TGABackground = TRGB{e[473], e[472], e[471]};
  if (LE16(e + 474) && LE16(e + 476)) Params.TGAAspectRatio = double(LE16(e + 474)) / LE16(e + 476);
  if (LE16(e + 478) && LE16(e + 480)) Params.TGAGamma = double(LE16(e + 478)) / LE16(e + 480);
}

// The extension offset of the TGA 2.0 footer at At, -1 when there is none.
int64_t FooterAt(platform::TStream& Stream, int64_t At) {
  uint8_t foot[26];
  if (At < 0) return -1;
  Stream.SetPosition(At);
  if (Stream.Read(foot, 8) != 8) return -1;
  // The signature is compared as it is read: a stream read forward only gives up no more of
  // what is not a footer than its first byte that differs.
  for (size_t i = 0; i < sizeof(kSignature); ++i)
    if (Stream.Read(foot + 8 + i, 1) != 1 || foot[8 + i] != uint8_t(kSignature[i])) return -1;
  return LE32(foot);
}

// Whether an extension area's size field belongs to one: the size, or 0 in an area that lies
// right before its footer, as this program's writer laid out its textures before it gave the
// size (their author selects how a sculpt map is decoded).
bool ExtensionSize(uint16_t Size, bool BeforeFooter) { return Size == kExtSize || (Size == 0 && BeforeFooter); }

bool ReadExtensionAt(platform::TStream& Stream, int64_t At, bool BeforeFooter, TIOParamsVals& Params) {
  uint8_t e[kExtSize];
  if (At < 0) return false;
  Stream.SetPosition(At);
  if (Stream.Read(e, kExtSize) != kExtSize) return false;
  // An extension area says its own size; bytes that do not are another file's.
  if (!ExtensionSize(LE16(e), BeforeFooter)) return false;
  ParseExtension(e, Params);
  return true;
}

// Reads the extension area of the image at Start whose pixels end at PixelsEnd (-1: not known)
// and returns the image's end (-1: not known). A TGA 2.0 file ends with its footer: right
// after the pixels, or after the extension area that follows them (as our writer puts them),
// when another file follows in the stream; else the footer is the stream's last 26 bytes, and
// the extension area it names must lie past the pixels.
int64_t ReadTrailer(platform::TStream& Stream, int64_t Start, int64_t PixelsEnd, TIOParamsVals& Params) {
  if (PixelsEnd >= 0) {
    // A footer right after the pixels is looked for first: it reads no further than the
    // signature's first byte that differs.
    const int64_t off = FooterAt(Stream, PixelsEnd);
    if (off >= 0) {
      if (off > 0) ReadExtensionAt(Stream, Start + off, false, Params);
      return PixelsEnd + 26;
    }
    // An extension area says its own size first: only then is a footer that names it looked
    // for after it.
    uint8_t size[2];
    Stream.SetPosition(PixelsEnd);
    const bool extension = Stream.Read(size, 2) == 2 && ExtensionSize(LE16(size), true);
    if (extension && FooterAt(Stream, PixelsEnd + kExtSize) == PixelsEnd - Start &&
        ReadExtensionAt(Stream, PixelsEnd, true, Params))
      return PixelsEnd + kExtSize + 26;
  }
  // A footer at the stream's end belongs to this file only when the extension area it names
  // (whose offset counts from this file's start) lies past the pixels and says its own size:
  // a footer of a file that follows in the stream names one of its own. A stream whose end is
  // not known without reading it whole (a pipe) is not read to its end for a footer that need
  // not be there: the file ends with its pixels.
  if (!IEStreamEndKnown(Stream)) return PixelsEnd;
  const int64_t size = Stream.Size();
  const int64_t from = PixelsEnd >= 0 ? PixelsEnd : Start + 18;
  const int64_t off = size - 26 >= from ? FooterAt(Stream, size - 26) : -1;
  if (off == 0 || (off > 0 && Start + off >= from && Start + off + kExtSize <= size - 26 &&
                   ReadExtensionAt(Stream, Start + off, Start + off + kExtSize == size - 26, Params)))
    return size;
  return PixelsEnd;
}

// Sets the abort flag; the image's end is not known.
int64_t Abort(TIEProgressRec& Progress) {
  Progress.Abort();
  return -1;
}

// Reads the header, the colour map and the pixels of the image at Start; returns the stream
// position after its pixels, -1 when that is not known (a preview of run-length data, a
// refused or stopped read).
int64_t ReadTGAImage(platform::TStream& Stream, int64_t start, TIEBitmap& Bitmap, TIOParamsVals& Params,
                     bool Preview, TIEProgressRec& Progress) {
  TByteSource src(Stream);
  uint8_t h[18];
  src.Read(h, 18);
  if (src.Short || !ValidHeader(h)) return Abort(Progress);
  Params.TGAXPos = LE16(h + 8);
  Params.TGAYPos = LE16(h + 10);
  const int32_t width = LE16(h + 12), height = LE16(h + 14), depth = h[16], type = h[2];
  const uint8_t descriptor = h[17];

  std::string id(h[0], '\0');
  for (auto& c : id) c = char(src.Next());
  // The writer ends the ID with a zero byte; it is not part of the text.
  while (!id.empty() && id.back() == '\0') id.pop_back();
  Params.TGADescriptor = id;

  TRGB pal[256];
  uint8_t palAlpha[256];
  std::fill(palAlpha, palAlpha + 256, 255);
  bool paletteAlpha = false;
  for (int i = 0; i < 256; ++i)
    pal[i] = TRGB{uint8_t((i % 4) * 64 + 60), uint8_t(((i / 4) % 8) * 32 + 28), uint8_t((i / 32) * 32 + 28)};
  if (h[1] == 1) {
    const int32_t first = LE16(h + 3), length = LE16(h + 5), entry = h[7];
    if (entry != 15 && entry != 16 && entry != 24 && entry != 32) return Abort(Progress);
    // Entries past the 256 the palette holds are read and dropped.
    for (int32_t i = 0; i < length; ++i) {
      TRGB c;
      uint8_t a = 255;
      if (entry <= 16) {
        uint8_t b[2];
        src.Read(b, 2);
        c = From16(LE16(b));
      } else {
        c.b = src.Next(), c.g = src.Next(), c.r = src.Next();
        if (entry == 32) a = src.Next(), paletteAlpha = true;
      }
      const int32_t at = first + i;
      if (at < 256) pal[at] = c, palAlpha[at] = a;
    }
    Params.FreeColorMap();
    const int32_t n = std::min(length, 256);
    Params.ColorMapCount = n;
    if (n > 0) {
      Params.ColorMap = std::make_unique<TRGB[]>(size_t(n));
      std::copy(pal, pal + n, Params.ColorMap.get());
    }
    Params.TGAGrayLevel = false;
    if (src.Short) return Abort(Progress);
  } else if (depth == 8) {
    for (int i = 0; i < 256; ++i) pal[i] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
    Params.TGAGrayLevel = true;
  } else if (depth == 1) {
    pal[0] = TRGB{0, 0, 0};
    pal[1] = TRGB{255, 255, 255};
  }
  const int64_t pixelsAt = start + src.Consumed();
  const int64_t previewRowBytes = depth == 1 ? (int64_t(width) + 7) / 8 : int64_t(width) * (depth / 8);
  Params.TGACompressed = type >= 9;
  Params.Width = Params.OriginalWidth = width;
  Params.Height = Params.OriginalHeight = height;
  Params.SetDpiX(DefaultDpiX);
  Params.SetDpiY(DefaultDpiY);
  Params.SetImageCount(1);
  switch (depth) {
    case 1: Params.BitsPerSample = 1, Params.SamplesPerPixel = 1; break;
    case 8: Params.BitsPerSample = 8, Params.SamplesPerPixel = 1; break;
    case 16: Params.BitsPerSample = 5, Params.SamplesPerPixel = 3; break;
    case 24: Params.BitsPerSample = 8, Params.SamplesPerPixel = 3; break;
    case 32: Params.BitsPerSample = 8, Params.SamplesPerPixel = 4; break;
    default: break;
  }
  if (Preview) return type < 9 && depth != 4 ? pixelsAt + int64_t(height) * previewRowBytes : -1;
  // 4-bit pixels have no decoder; run-length 1-bit data is not defined by the format.
  if (depth == 4 || (depth == 1 && type >= 9)) return Abort(Progress);
  const int64_t storageBytes = int64_t(height) * (depth == 1 ? (int64_t(width) + 7) / 8 : int64_t(width) * 3);
  if (!IEStreamCanFill(Stream, start + 18, storageBytes)) return Abort(Progress);
  if (!Bitmap.Allocate(width, height, depth == 1 ? ie1g : ie24RGB)) return Abort(Progress);
  const bool withAlpha = depth == 32 || paletteAlpha;
  TIEBitmap* alpha = nullptr;
  if (withAlpha) {
    alpha = Bitmap.GetAlphaChannel();
    if (!alpha) return Abort(Progress);
    alpha->Full = false;
  }
  const int32_t pixelBytes = depth == 1 ? 1 : depth / 8;
  const int32_t units = depth == 1 ? (width + 7) / 8 : width;
  const size_t fileRowBytes = size_t(units) * size_t(pixelBytes);
  const size_t rowBytes = depth == 1 ? size_t(units) : size_t(width) * 3;
  // 1- and 24-bit pixels are stored as the file holds them: they go straight into the row.
  const bool direct = depth == 1 || depth == 24;
  std::vector<uint8_t> pix(direct ? 0 : fileRowBytes);
  // File pixels of one row into the bitmap's row and its alpha row.
  auto convert = [&](const uint8_t* v, uint8_t* dst, uint8_t* a) {
    switch (depth) {
      case 8:
        for (int32_t x = 0; x < width; ++x) std::memcpy(dst + x * 3, &pal[v[x]], 3);
        if (a)
          for (int32_t x = 0; x < width; ++x) a[x] = palAlpha[v[x]];
        return;
      case 16:
        for (int32_t x = 0; x < width; ++x) {
          const TRGB c = From16(LE16(v + x * 2));
          dst[x * 3] = c.b, dst[x * 3 + 1] = c.g, dst[x * 3 + 2] = c.r;
        }
        break;
      case 32: IESplitBGRARow(v, dst, a, width); return;
      default:
        if (v != dst) std::memcpy(dst, v, rowBytes);
        break;
    }
    if (a) std::memset(a, 255, size_t(width));
  };
  auto fill = [&](uint8_t* o, const uint8_t* value, int32_t n) {
    switch (pixelBytes) {
      case 1: std::memset(o, value[0], size_t(n)); break;
      case 2:
        for (int32_t i = 0; i < n; ++i) std::memcpy(o + i * 2, value, 2);
        break;
      case 3:
        for (int32_t i = 0; i < n; ++i) std::memcpy(o + i * 3, value, 3);
        break;
      default:
        for (int32_t i = 0; i < n; ++i) std::memcpy(o + i * 4, value, 4);
        break;
    }
  };
  // Run-length state carried over row ends.
  int32_t pending = 0;
  bool pendingRun = false;
  uint8_t runValue[4] = {};
  const bool topDown = descriptor & 0x20;
  const bool mirrored = (descriptor & 0x10) && depth != 1 && depth != 16;
  int32_t last = -1;
  // Rows and alpha rows are addressed by the size set above.
  const TIEBitmapGuard sized{&Bitmap};
  for (int32_t k = 0; k < height && !Aborted(Progress); ++k) {
    const int32_t y = topDown ? k : height - 1 - k;
    auto* dst = static_cast<uint8_t*>(Bitmap.ScanLine(y));
    auto* a = alpha ? static_cast<uint8_t*>(alpha->ScanLine(y)) : nullptr;
    uint8_t* v = direct ? dst : pix.data();
    int32_t x = 0;
    if (type < 9) {
      src.Read(v, int64_t(fileRowBytes));
      x = units;
    } else {
      while (x < units) {
        if (pending == 0 && src.Ensure(1 + 128 * pixelBytes)) {
          int64_t used = 0;
          switch (pixelBytes) {
            case 1: used = DecodeWholePackets<1>(src.Data(), src.Available(), v, x, units); break;
            case 2: used = DecodeWholePackets<2>(src.Data(), src.Available(), v, x, units); break;
            case 3: used = DecodeWholePackets<3>(src.Data(), src.Available(), v, x, units); break;
            default: used = DecodeWholePackets<4>(src.Data(), src.Available(), v, x, units); break;
          }
          src.Skip(used);
          if (x == units) break;
        }
        if (pending == 0) {
          const uint8_t ph = src.Next();
          pending = (ph & 127) + 1;
          pendingRun = ph & 128;
          if (pendingRun) src.Read(runValue, pixelBytes);
        }
        const int32_t n = std::min(pending, units - x);
        uint8_t* o = v + size_t(x) * pixelBytes;
        if (pendingRun)
          fill(o, runValue, n);
        else
          src.Read(o, int64_t(n) * pixelBytes);
        x += n;
        pending -= n;
        if (src.Short) break;
      }
    }
    // Past the end of the stream every byte reads as 0, the rest of this row included.
    if (x < units) std::memset(v + size_t(x) * pixelBytes, 0, size_t(units - x) * pixelBytes);
    convert(v, dst, a);
    if (mirrored) {
      for (int32_t i = 0, j = width - 1; i < j; ++i, --j) {
        std::swap_ranges(dst + i * 3, dst + i * 3 + 3, dst + j * 3);
        if (a) std::swap(a[i], a[j]);
      }
    }
    if (Progress.fOnProgress.Assigned()) {
      const int32_t pct = int32_t(int64_t(k + 1) * 100 / height);
      // A handler that changed the picture stops the read, leaving the picture as it made it.
      if (pct != last && !IEGuardedProgress(sized, Progress, last = pct)) return -1;
      if (!src.StillThere()) return Abort(Progress);
    }
    if (src.Short) {
      // The remaining rows decode from zero bytes too, so that nothing of what the storage
      // held before shows through.
      std::vector<uint8_t> zero(fileRowBytes, 0);
      for (int32_t r = k + 1; r < height; ++r) {
        const int32_t ry = topDown ? r : height - 1 - r;
        convert(zero.data(), static_cast<uint8_t*>(Bitmap.ScanLine(ry)),
                alpha ? static_cast<uint8_t*>(alpha->ScanLine(ry)) : nullptr);
      }
      // The file ends before the picture does: what it held is there, and it is damaged.
      Progress.Abort();
      break;
    }
  }
  if (alpha) {
    bool any = false;
    for (int32_t y = 0; y < height && !any; ++y) {
      auto* a = static_cast<const uint8_t*>(alpha->ScanLine(y));
      any = std::any_of(a, a + width, [](uint8_t b) { return b != 0; });
    }
    if (!any) Bitmap.RemoveAlphaChannel();
  }
  return Aborted(Progress) ? -1 : start + src.Consumed();
}

}  // namespace

void ReadTGAStream(platform::TStream& Source, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress) {
  // A stream that cannot seek (a pipe) is read through a forward view, which leaves it where
  // the reader stops.
  std::unique_ptr<TIEForwardReadStream> view;
  platform::TStream& Stream = IESeekableView(Source, view);
  const int64_t start = Stream.Position();
  ResetExtensionFields(Params);
  const int64_t pixelsEnd = ReadTGAImage(Stream, start, Bitmap, Params, Preview, Progress);
  if (pixelsEnd < 0 && (!Preview || Aborted(Progress))) return;
  const int64_t end = ReadTrailer(Stream, start, pixelsEnd, Params);
  if (end >= 0) Stream.SetPosition(end);
}

namespace {

// The first K in [From, End) whose pixel equals the next one, or End; End < Count. Grainy
// pictures spend most of their pixels in literal packets, looking for such a pair: 24-bit
// rows compare five pairs at a time (bytes against the bytes three further on).
template <int32_t N>
int32_t FirstEqualPair(const uint8_t* Row, int32_t Count, int32_t From, int32_t End) {
  int32_t k = From;
  if constexpr (N == 3) {
    for (; k < End && k + 7 <= Count; k += 5) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + k * 3));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + k * 3 + 3));
      const uint32_t eq = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
      const uint32_t pairs = eq & (eq >> 1) & (eq >> 2) & 0x1249u;  // bit 3j: pair j equal
      if (pairs) return std::min(End, k + int32_t(__builtin_ctz(pairs)) / 3);
    }
  }
  for (; k < End; ++k)
    if (std::memcmp(Row + k * N, Row + (k + 1) * N, N) == 0) return k;
  return End;
}

// One packet from pixel P: Out from byte O; both move past it.
template <int32_t N>
void EncodePacket(const uint8_t* Row, int32_t Count, uint8_t* Out, int32_t& P, int32_t& O) {
  int32_t p = P, o = O;
  auto same = [&](int32_t a, int32_t b) { return std::memcmp(Row + a * N, Row + b * N, N) == 0; };
  int32_t run = 1;
  while (p + run < Count && run < 128 && same(p, p + run)) ++run;
  if (run >= 2) {
    Out[o++] = uint8_t(128 + run - 1);
    std::memcpy(Out + o, Row + p * N, N);
    P = p + run, O = o + N;
    return;
  }
  // A literal packet ends before a pair of equal pixels, after 128 pixels or at the row's end.
  const int32_t limit = std::min(p + 128, Count);
  const int32_t pair = FirstEqualPair<N>(Row, Count, p + 1, std::min(limit, Count - 1));
  const int32_t n = (pair < std::min(limit, Count - 1) ? pair : limit) - p;
  Out[o++] = uint8_t(n - 1);
  std::memcpy(Out + o, Row + p * N, size_t(n) * N);
  P = p + n, O = o + n * N;
}

template <int32_t N>
int32_t EncodeRowOf(const uint8_t* Row, int32_t Count, uint8_t* Out) {
  int32_t o = 0, p = 0;
  while (p < Count) EncodePacket<N>(Row, Count, Out, p, o);
  return o;
}

// Widest 24-bit row the bit map below is sized for (the format's own limit).
constexpr int32_t kMaxEncodeWidth = 65535;

// 24-bit rows: first a bit map of equal neighbours (bit 3k set when pixel k equals pixel k + 1,
// every other bit clear), sixteen bytes compared at a time. Where the packets start follows
// from it without walking the pixels: a run at the first pixel of two or more equal ones, a
// literal at the first pixel after such a group that equals neither neighbour (and at pixel
// 0). Bit 3k is also pixel k's byte offset. The packets between two starts are written
// without a branch on their kind; those longer than 128 pixels, which split, and the row's
// last pixels go through EncodePacket until it reaches a start again.
int32_t EncodeRow24(const uint8_t* Row, int32_t Count, uint8_t* Out) {
  constexpr size_t kWords = (size_t(kMaxEncodeWidth) * 3 + 63) / 64 + 2;
  uint64_t eq[kWords];
  const int64_t end = int64_t(Count) * 3;
  const size_t words = size_t(end + 63) / 64 + 1;
  std::memset(eq, 0, words * 8);
  auto* eqBytes = reinterpret_cast<uint8_t*>(eq);
  // Byte i's bit: byte i equals byte i + 3, for the bytes of pixels that have a next one.
  const int64_t paired = end - 3;
  int64_t i = 0;
  for (; i + 16 <= paired; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + i + 3));
    const auto m = uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
    std::memcpy(eqBytes + i / 8, &m, 2);
  }
  for (; i < paired; ++i)
    if (Row[i] == Row[i + 3]) eq[i >> 6] |= uint64_t(1) << (i & 63);
  // A pixel's pair is equal when all three of its bytes are: bit 3k and the two above it.
  constexpr uint64_t kPixelStart[3] = {0x9249249249249249u, 0x4924924924924924u, 0x2492492492492492u};
  for (size_t w = 0; w + 1 < words; ++w) {
    const uint64_t v = eq[w], next = eq[w + 1];
    eq[w] = v & (v >> 1 | next << 63) & (v >> 2 | next << 62) & kPixelStart[w % 3];
  }
  auto bit = [&](int64_t at) { return at >= 0 && (eq[at >> 6] >> (at & 63) & 1); };
  auto isStart = [&](int64_t at) { return at == 0 || (!bit(at - 3) && (bit(at) || bit(at - 6))); };

  int32_t o = 0;
  int64_t cur = 0;  // byte offset of the packet being found
  auto emit = [&](int64_t next) __attribute__((always_inline)) {
    const auto n = int32_t(uint32_t(next - cur) / 3u);
    const int32_t run = int32_t(eq[cur >> 6] >> (cur & 63) & 1);
    if (__builtin_expect(n > 128, 0)) {
      // Packets split at 128 pixels do not end where the bit map says; the plain encoder
      // goes on until it meets a start again.
      int32_t p = int32_t(cur / 3), to = o;
      do EncodePacket<3>(Row, Count, Out, p, to);
      while (p < Count && !isStart(int64_t(p) * 3));
      cur = int64_t(p) * 3, o = to;
      return;
    }
    // A run is its header and one pixel, a literal its header and n pixels.
    Out[o] = uint8_t((n - 1) | run << 7);
    const auto* from = reinterpret_cast<const __m128i*>(Row + cur);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + o + 1), _mm_loadu_si128(from));
    if (__builtin_expect((run ^ 1) & (n > 5), 0)) std::memcpy(Out + o + 1, Row + cur, size_t(n) * 3);
    o += 1 + 3 * (n - (n - 1) * run);
    cur = next;
  };
  // Starts from 1 up to where the 16-byte copies of the packets before them stay in the row.
  const int64_t fastEnd = end - 16;
  for (size_t w = 0; int64_t(w) * 64 < fastEnd; ++w) {
    const uint64_t v = eq[w], before = w ? eq[w - 1] : 0;
    // Bit 3k: pixel k - 1 differs from it, and pixel k starts a pair or k - 2 ended one.
    uint64_t starts = ~(v << 3 | before >> 61) & (v | v << 6 | before >> 58) & kPixelStart[w % 3];
    if (w == 0) starts &= ~uint64_t(1);
    if (int64_t(w) * 64 + 64 > fastEnd) starts &= (uint64_t(1) << (fastEnd - int64_t(w) * 64)) - 1;
    while (starts) {
      const int64_t at = int64_t(w) * 64 + __builtin_ctzll(starts);
      starts &= starts - 1;
      // After a packet that went through EncodePacket, the starts it passed.
      if (__builtin_expect(at > cur, 1)) emit(at);
    }
  }
  int32_t to = o;
  for (int32_t p = int32_t(cur / 3); p < Count;) EncodePacket<3>(Row, Count, Out, p, to);
  return to;
}

}  // namespace

int32_t TGAEncodeRow(const uint8_t* Row, int32_t Count, int32_t PixelSize, uint8_t* Out) {
  // The pixel size is a constant of each form, so that comparing two pixels is a load or two.
  switch (PixelSize) {
    case 1: return EncodeRowOf<1>(Row, Count, Out);
    case 2: return EncodeRowOf<2>(Row, Count, Out);
    case 3: return Count <= kMaxEncodeWidth ? EncodeRow24(Row, Count, Out) : EncodeRowOf<3>(Row, Count, Out);
    default: return EncodeRowOf<4>(Row, Count, Out);
  }
}

namespace {

void WriteTGA(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  TIEWriteGather out(Stream, Progress.Aborting);
  auto write = [&](const void* p, int64_t n) { out.Write(p, size_t(n)); };
  const int64_t start = Stream.Position();
  // Transparency is kept at 32 bits whatever depth the params ask for; an opaque alpha
  // channel leaves a palette or one-bit request as it is.
  TIEBitmap* alpha = Bitmap.HasAlphaChannel() ? Bitmap.GetAlphaChannel() : nullptr;
  if (alpha && alpha->Full && Params.SamplesPerPixel == 1) alpha = nullptr;
  // Rows are read by their real pixel format: everything but ie1g and ie24RGB is converted.
  // One bit per pixel is asked for: ie1g rows, written as 8-bit indices into a two-entry
  // colour map (other readers refuse 1-bit TGA files). A picture of exactly two colours keeps
  // them (the darker as entry 0); any other becomes black and white. Four bits are written
  // the same way, as 8-bit indices into a 16-entry map, for the same reason.
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* work = &Bitmap;
  const bool oneBit = !alpha && Params.SamplesPerPixel == 1 && Params.BitsPerSample == 1;
  const bool fourBit = !alpha && Params.SamplesPerPixel == 1 && Params.BitsPerSample == 4;
  const TIEPixelFormat want = oneBit ? ie1g : ie24RGB;
  TRGB twoColours[2] = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
  TRGB first, second;
  if (oneBit && Bitmap.PixelFormat() != ie1g) copy = IEConvertTwoColorsTo1Bit(&Bitmap, first, second);
  if (copy) {
    work = copy.get();
    twoColours[0] = first, twoColours[1] = second;
  } else if (Bitmap.PixelFormat() != want) {
    // One that cannot be made writes nothing, with the abort flag.
    if (!(copy = IEWriterCopy(Bitmap, want, Progress))) return;
    work = copy.get();
  }
  const int32_t width = work->Width(), height = work->Height();
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return Progress.Abort();
  int32_t outBits = 24;
  TRGB pal[256] = {};
  std::unique_ptr<TIEQuantizer> quant;
  if (alpha) {
    outBits = 32;
    Params.TGACompressed = false;
  } else if (oneBit) {
    outBits = 8;
    pal[0] = twoColours[0], pal[1] = twoColours[1];
    Params.TGACompressed = false;
  } else if (Params.SamplesPerPixel == 1) {
    outBits = 8;
    const int32_t colours = fourBit ? 16 : 256;
    quant = std::make_unique<TIEQuantizer>(*work, pal, colours);
    Params.FreeColorMap();
    Params.ColorMap = std::make_unique<TRGB[]>(size_t(colours));
    std::copy(pal, pal + colours, Params.ColorMap.get());
    Params.ColorMapCount = colours;
    if (fourBit) Params.TGACompressed = false;
  }
  const bool rle = Params.TGACompressed;
  uint8_t h[18] = {};
  const bool grey = outBits == 8 && Params.TGAGrayLevel && !oneBit && !fourBit;
  const bool mapped = outBits == 8 && !grey;
  const int32_t mapLength = oneBit ? 2 : fourBit ? 16 : 256;
  h[1] = mapped ? 1 : 0;
  h[2] = outBits == 8 ? (grey ? (rle ? 11 : 3) : (rle ? 9 : 1)) : (rle ? 10 : 2);
  if (outBits == 8) Put16(h + 5, uint32_t(mapLength)), h[7] = 24;
  Put16(h + 8, uint32_t(Params.TGAXPos));
  Put16(h + 10, uint32_t(Params.TGAYPos));
  Put16(h + 12, uint32_t(width));
  Put16(h + 14, uint32_t(height));
  h[16] = uint8_t(outBits);
  h[17] = outBits == 32 ? 40 : 32;
  // The image ID is written as it is: a trailing zero of its own is not doubled on every save.
  std::string id = Params.TGADescriptor;
  while (!id.empty() && id.back() == '\0') id.pop_back();
  if (id.size() > 254) id.resize(254);
  if (!id.empty()) id.push_back('\0');
  h[0] = uint8_t(id.size());
  write(h, 18);
  write(id.data(), int64_t(id.size()));
  if (mapped)
    for (int32_t i = 0; i < mapLength; ++i) write(&pal[i], 3);

  const int32_t pixelBytes = outBits == 32 ? 4 : outBits == 24 ? 3 : 1;
  const size_t rowBytes = size_t(width) * pixelBytes;
  const bool packs = rle && (outBits == 8 || outBits == 24);
  std::vector<uint8_t> row(rowBytes);
  const bool inMemory = work->Location() == ieMemory;
  // Rows are read by the size taken above, and rows written in place stay in the bitmap until
  // the flush: a handler that changes the picture stops the write with nothing of it flushed.
  const TIEBitmapGuard sized{work, &Bitmap};
  for (int32_t y = 0; y < height && !Aborted(Progress); ++y) {
    auto* src = static_cast<const uint8_t*>(work->ScanLine(y));
    // Rows that need no change are packed or written from the bitmap itself.
    const uint8_t* pixels = src;
    if (oneBit) {
      for (int32_t x = 0; x < width; ++x) row[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
      pixels = row.data();
    } else if (outBits == 32) {
      IEJoinBGRARow(src, static_cast<const uint8_t*>(alpha->ScanLine(y)), out.Reserve(rowBytes), width);
      out.Commit(rowBytes);
      pixels = nullptr;
    } else if (outBits == 8) {
      for (int32_t x = 0; x < width; ++x) {
        const TRGB c{src[x * 3], src[x * 3 + 1], src[x * 3 + 2]};
        const int32_t i = quant->RGBIndex(c);
        row[x] = grey ? uint8_t(IEClampToByte(IERGBToGray(pal[i]))) : uint8_t(i);
      }
      pixels = row.data();
    }
    if (packs)
      out.Commit(size_t(TGAEncodeRow(pixels, width, pixelBytes, out.Reserve(size_t(width) * (pixelBytes + 1)))));
    else if (pixels == src && inMemory)
      out.WriteInPlace(pixels, rowBytes);  // the bitmap's rows stay put until the flush below
    else if (pixels)
      out.Write(pixels, rowBytes);
    if (Progress.fOnProgress.Assigned() && !IEGuardedProgress(sized, Progress, int32_t(int64_t(y + 1) * 100 / height))) {
      out.Discard();
      return;
    }
  }

  uint8_t e[kExtSize] = {};
  Put16(e, kExtSize);
  std::memcpy(e + 2, Params.TGAAuthor.data(), std::min<size_t>(40, Params.TGAAuthor.size()));
  int32_t yy, mo, d, hh, mi, ss, ms;
  platform::DecodeDateTime(Params.TGADate, yy, mo, d, hh, mi, ss, ms);
  Put16(e + 367, uint32_t(mo)), Put16(e + 369, uint32_t(d)), Put16(e + 371, uint32_t(yy));
  Put16(e + 373, uint32_t(hh)), Put16(e + 375, uint32_t(mi)), Put16(e + 377, uint32_t(ss));
  std::memcpy(e + 379, Params.TGAImageName.data(), std::min<size_t>(40, Params.TGAImageName.size()));
  e[471] = Params.TGABackground.r, e[472] = Params.TGABackground.g, e[473] = Params.TGABackground.b;
  Put16(e + 474, uint32_t(std::min(65535.0, std::trunc(Params.TGAAspectRatio * 10000)))), Put16(e + 476, 10000);
  Put16(e + 478, uint32_t(std::min(65535.0, std::trunc(Params.TGAGamma * 10000)))), Put16(e + 480, 10000);
  out.Flush();
  const int64_t extAt = Stream.Position() - start;
  write(e, kExtSize);
  uint8_t foot[26] = {};
  Put32(foot, uint32_t(extAt));
  std::memcpy(foot + 8, kSignature, sizeof(kSignature));
  write(foot, 26);
}

}  // namespace

void WriteTGAStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  IEWriteFrame(Stream, &Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { WriteTGA(S, Bitmap, Params, R); });
}

}  // namespace imaging
