#include "imaging/codecs/png/png_reader.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "imaging/core/streams/ie_streams.h"
#include "imaging/codecs/png/png_common.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/services/ie_display_values.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/text_encoding.h"

namespace imaging {

namespace {

// Largest image we accept: the staging buffers are sized in 64 bits and refused above this.
constexpr uint32_t kMaxSide = 1u << 20;
constexpr int64_t kDeflateMaxRatio = 1032;

struct TPNGReadStructs {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPNGReadStructs() {
    if (Png) png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
  }
};

uint8_t To8(png_uint_16 v, int bitDepth) { return bitDepth == 16 ? uint8_t(v >> 8) : uint8_t(v); }

int32_t DpiFrom(png_uint_32 ppm, int32_t fallback) {
  int32_t d = int32_t(platform::Round(double(ppm) / 100.0 * 2.54));
  return d != 0 ? d : fallback;
}

// False when the handler changed the picture.
bool Report(const TIEBitmapGuard& Sized, TIEProgressRec& Progress, int64_t counter, int64_t total, int32_t& last) {
  if (!Progress.fOnProgress.Assigned() || total <= 0) return true;
  int32_t pct = int32_t(counter * 100 / total);
  if (pct == last) return true;
  last = pct;
  return IEGuardedProgress(Sized, Progress, pct);
}

bool Aborted(const TIEProgressRec& Progress) { return Progress.Aborting && *Progress.Aborting; }

// Text chunks are read here, not by libpng, so that what compressed text inflates to is
// bounded for the file as a whole: libpng bounds each chunk only, and a thousand chunks of a
// few kilobytes each could fill gigabytes. Chunks are kept in file order until the bound;
// one that would pass it is left out whole.
constexpr int64_t kMaxTextBytes = int64_t(16) << 20;

struct TPNGTexts {
  std::vector<std::pair<std::string, std::string>> Items;  // keyword, text as UTF-8
  int64_t Left = kMaxTextBytes;
};

// Inflates Data into Out, at most Limit bytes; False when the stream is damaged, cut short or
// would inflate past Limit.
bool InflateText(const uint8_t* Data, size_t Size, int64_t Limit, std::string& Out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(Data);
  z.avail_in = uInt(Size);
  char buffer[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    const size_t n = sizeof buffer - z.avail_out;
    if (int64_t(Out.size() + n) > Limit) rc = Z_MEM_ERROR;
    else Out.append(buffer, n);
    if (rc == Z_BUF_ERROR && n > 0) rc = Z_OK;
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// tEXt: keyword, NUL, Latin-1 text. zTXt: keyword, NUL, method 0, deflated Latin-1 text.
// iTXt: keyword, NUL, compression flag and method, language tag, NUL, translated keyword, NUL,
// UTF-8 text (deflated when the flag is set). A keyword is 1 to 79 bytes.
bool ParseTextChunk(const png_unknown_chunk& C, TPNGTexts& T) {
  const std::string name(reinterpret_cast<const char*>(C.name), 4);
  const auto* d = static_cast<const uint8_t*>(C.data);
  // An empty chunk comes without data: no keyword, nothing to keep.
  if (!d || C.size == 0) return false;
  const size_t n = C.size;
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(d, 0, n));
  if (!nul || nul == d || nul - d > 79) return false;
  const std::string key(reinterpret_cast<const char*>(d), size_t(nul - d));
  size_t at = size_t(nul - d) + 1;
  bool compressed = name == "zTXt", utf8 = false;
  if (name == "zTXt") {
    if (at >= n || d[at] != 0) return false;
    ++at;
  } else if (name == "iTXt") {
    utf8 = true;
    if (at + 2 > n || d[at + 1] != 0) return false;
    compressed = d[at] != 0;
    at += 2;
    for (int32_t field = 0; field < 2; ++field) {
      const auto* end = static_cast<const uint8_t*>(std::memchr(d + at, 0, n - at));
      if (!end) return false;
      at = size_t(end - d) + 1;
    }
  }
  std::string text;
  if (compressed) {
    if (!InflateText(d + at, n - at, T.Left, text)) return false;
  } else {
    if (int64_t(n - at) > T.Left) return false;
    text.assign(reinterpret_cast<const char*>(d + at), n - at);
  }
  T.Left -= int64_t(text.size());
  T.Items.emplace_back(platform::AnsiToUtf8(key), utf8 ? text : platform::AnsiToUtf8(text));
  return true;
}

// libpng's hook for the chunks handed to us; 1 marks the chunk handled (kept or left out).
// Nothing may leave this frame by an exception: libpng's frames are below it.
int ReadTextChunk(png_structp Png, png_unknown_chunkp Chunk) {
  auto* t = static_cast<TPNGTexts*>(png_get_user_chunk_ptr(Png));
  if (!t || !Chunk) return 0;
  try {
    ParseTextChunk(*Chunk, *t);
  } catch (...) {
  }
  return 1;
}

// Rows of a file without interlacing that arrive as red, green, blue, alpha are split into
// the picture's planes from libpng's own row buffer, as its last transformation: libpng
// then copies no row out. Dst and Alpha are the rows of the row being read.
struct TSplitInPlace {
  uint8_t* Dst = nullptr;
  uint8_t* Alpha = nullptr;
  png_uint_32 Width = 0;
  bool Wrong = false;  // a row that is not Width four-byte pixels
};

void SplitInPlace(png_structp Png, png_row_infop Info, png_bytep Data) {
  auto* t = static_cast<TSplitInPlace*>(png_get_user_transform_ptr(Png));
  if (!t->Dst || Info->width != t->Width || Info->channels != 4 || Info->bit_depth != 8) {
    t->Wrong = true;
    return;
  }
  IESplitRGBARow(Data, t->Dst, t->Alpha, int32_t(t->Width));
  t->Dst = t->Alpha = nullptr;
}

// Asks for the cache lines of Bytes at Row ahead of writing them: the rows of a large picture
// are out of the caches, and their stores would wait on memory, where inflating the row
// before them leaves the time to fetch them.
void PrefetchForWriting(const void* Row, size_t Bytes) {
  const uintptr_t end = reinterpret_cast<uintptr_t>(Row) + Bytes;
  for (uintptr_t at = reinterpret_cast<uintptr_t>(Row) & ~uintptr_t(63); at < end; at += 64)
    __builtin_prefetch(reinterpret_cast<const void*>(at), 1, 3);
}

// Rows of the picture the last pass has not written, from Done down: cleared on the way out
// where the block was left uncleared, made opaque (padding cleared) in a new alpha channel.
struct TUnreadRows {
  TIEBitmap& Bitmap;
  uint32_t Height;
  bool ClearColour = false;
  TIEBitmap* Alpha = nullptr;
  uint32_t Done = 0;
  // The picture as the read sized it: one a progress handler changed is left as it is.
  TIEBitmapGuard Sized{};
  ~TUnreadRows() {
    if (Sized.Changed()) return;
    for (uint32_t y = Done; y < Height && (ClearColour || Alpha); ++y) {
      if (ClearColour) std::memset(Bitmap.ScanLine(int32_t(y)), 0, size_t(Bitmap.RowLen()));
      if (Alpha) {
        auto* a = static_cast<uint8_t*>(Alpha->ScanLine(int32_t(y)));
        const size_t w = size_t(Alpha->Width());
        std::memset(a, 255, w);
        std::memset(a + w, 0, size_t(Alpha->RowLen()) - w);
      }
    }
  }
};

void ReadPNGBody(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                 TIEProgressRec& Progress) {
  TPNGStreamIO io{&Stream, Progress.Aborting};
  io.NextChunk = Stream.Position() + 8;  // after the signature
  TPNGReadStructs s;
  s.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGError, PNGWarning);
  if (!s.Png) return Progress.Abort();
  s.Info = png_create_info_struct(s.Png);
  if (!s.Info) return Progress.Abort();
  png_set_read_fn(s.Png, &io, PNGReadData);
  png_set_user_limits(s.Png, kMaxSide, kMaxSide);
  TPNGTexts texts;
  static const png_byte kTextChunks[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0};
  png_set_read_user_chunk_fn(s.Png, &texts, ReadTextChunk);
  png_set_keep_unknown_chunks(s.Png, PNG_HANDLE_CHUNK_NEVER, kTextChunks, 3);
  // libpng's benign faults (a repeated pHYs, tRNS in an image with alpha) stay warnings, as
  // other readers take them; palette indices past the entries are mapped here, to black.
  if (!PNGSafeReadInfo(s.Png, s.Info)) return Progress.Abort();

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(s.Png, s.Info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  // Filtered rows as the file codes them (a filter byte each), before any transformation.
  const int64_t codedBytes = (int64_t(png_get_rowbytes(s.Png, s.Info)) + 1) * height;

  if (!Params.PNGTextKeys) Params.PNGTextKeys = std::make_unique<platform::TStringList>();
  if (!Params.PNGTextValues) Params.PNGTextValues = std::make_unique<platform::TStringList>();
  Params.PNGTextKeys->Clear();
  Params.PNGTextValues->Clear();
  // tEXt and zTXt hold 8-bit text; iTXt text is UTF-8 already (its keyword stays 8-bit).
  for (const auto& [key, value] : texts.Items) {
    Params.PNGTextKeys->Add(key);
    Params.PNGTextValues->Add(value);
  }

  png_color_16p bkgd = nullptr;
  if (png_get_bKGD(s.Png, s.Info, &bkgd) && bkgd) {
    Params.PNGBackground.r = To8(bkgd->red, bitDepth);
    Params.PNGBackground.g = To8(bkgd->green, bitDepth);
    Params.PNGBackground.b = To8(bkgd->blue, bitDepth);
  }

  const bool grey = colorType == PNG_COLOR_TYPE_GRAY;
  const bool palette = colorType == PNG_COLOR_TYPE_PALETTE;
  const bool native = Params.NativePixelFormat && (bitDepth == 8 || bitDepth == 16) && (grey || palette);
  // A transparent grey level turns 1-bit grey into colour with alpha, like the other depths.
  const bool hasTrns = png_get_valid(s.Png, s.Info, PNG_INFO_tRNS) != 0;
  const bool grey1 = bitDepth == 1 && grey && !hasTrns;
  bool swapInSplit = false;  // rows arrive red, green, blue, alpha
  if (native) {
    if (bitDepth == 16) png_set_swap(s.Png);
  } else if (palette) {
    // Indices are mapped here, so that each one is checked against the entries read.
    png_set_packing(s.Png);
  } else if (!grey1) {
    // Everything else arrives as 8-bit blue, green, red (and alpha when the file has any).
    png_set_expand(s.Png);
    png_set_strip_16(s.Png);
    if (grey || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(s.Png);
    // Rows with alpha are split into the picture's two planes here, which exchanges red and
    // blue on the way: libpng's own exchange would be one more pass over every row.
    swapInSplit = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;
    if (!swapInSplit) png_set_bgr(s.Png);
  }
  const int passes = png_set_interlace_handling(s.Png);
  TSplitInPlace inPlace;
  const bool splitInPlace = swapInSplit && passes == 1;
  if (splitInPlace) {
    png_set_read_user_transform_fn(s.Png, SplitInPlace);
    png_set_user_transform_info(s.Png, &inPlace, 0, 0);
  }
  if (!PNGSafeReadUpdateInfo(s.Png, s.Info)) return Progress.Abort();

  Params.SetImageCount(1);
  Params.Width = Params.OriginalWidth = int32_t(width);
  Params.Height = Params.OriginalHeight = int32_t(height);
  Params.BitsPerSample = bitDepth;
  switch (colorType) {
    case PNG_COLOR_TYPE_RGB: Params.SamplesPerPixel = 3; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: Params.SamplesPerPixel = 2; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: Params.SamplesPerPixel = 4; break;
    default: Params.SamplesPerPixel = 1; break;
  }
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  if (!png_get_pHYs(s.Png, s.Info, &resX, &resY, &unit) || unit != PNG_RESOLUTION_METER) resX = resY = 0;
  Params.SetDpiX(DpiFrom(resX, DefaultDpiX));
  Params.SetDpiY(DpiFrom(resY, DefaultDpiY));
  Params.FreeColorMap();
  png_colorp plte = nullptr;
  int nPlte = 0;
  if (palette && png_get_PLTE(s.Png, s.Info, &plte, &nPlte) && nPlte > 0) {
    Params.ColorMap = std::make_unique<TRGB[]>(size_t(nPlte));
    Params.ColorMapCount = nPlte;
    for (int i = 0; i < nPlte; ++i) Params.ColorMap[i] = TRGB{plte[i].blue, plte[i].green, plte[i].red};
  }
  Params.PNGInterlaced = interlace != PNG_INTERLACE_NONE;
  if (Preview) return;
  // Deflate expands at most about 1032 to 1: a header declaring more rows than the data left
  // could ever inflate to is refused before any picture memory is committed.
  TIEPixelFormat format = ie24RGB;
  if (grey1)
    format = ie1g;
  else if (native)
    format = palette ? ie8p : (bitDepth == 16 ? ie16g : ie8g);
  if (!IELoadBudgetAllows(width, height, IEPixelFormatBits[format]) ||
      !IEStreamCanFill(Stream, Stream.Position(), codedBytes, kDeflateMaxRatio))
    return Progress.Abort();
  // Every row of the last pass is written whole, so a new block is not cleared first; the
  // rows a stop or a fault leaves unread are cleared on the way out (black, and opaque where
  // the load made the alpha channel), as they stood in a cleared block.
  TUnreadRows unread{Bitmap, height, false, nullptr, 0, {}};
  if (!Bitmap.AllocateToOverwrite(int32_t(width), int32_t(height), format, unread.ClearColour))
    return Progress.Abort();
  if (format == ie8p) {
    for (int i = 0; i < 256; ++i) Bitmap.SetPaletteColor(i, i < nPlte ? Params.ColorMap[i] : TRGB{});
  }

  const bool mapPalette = palette && !native;
  png_bytep trns = nullptr;
  int nTrns = 0;
  png_color_16p trnsGrey = nullptr;
  if (palette || native) png_get_tRNS(s.Png, s.Info, &trns, &nTrns, &trnsGrey);
  if (!trns) nTrns = 0;
  // Native rows keep their indices or grey levels; their transparency goes to the alpha channel.
  const bool nativeAlpha = native && (palette ? nTrns > 0 : trnsGrey != nullptr && hasTrns);
  const int channels = mapPalette ? (nTrns > 0 ? 4 : 3) : png_get_channels(s.Png, s.Info);
  const size_t rowBytes = png_get_rowbytes(s.Png, s.Info);
  const uint64_t stagingRows = passes > 1 ? height : 1;
  const uint64_t stagingSize = uint64_t(rowBytes) * stagingRows;
  // The bitmap's own rows must hold what libpng writes into them.
  const size_t copyBytes = channels == 4 || mapPalette ? size_t(width) * 3 : rowBytes;
  if (copyBytes > size_t(Bitmap.RowLen())) return Progress.Abort();
  // Zeroed by the allocator: pages are committed as the passes write rows, not up front.
  std::unique_ptr<uint8_t, decltype(&std::free)> staging(
      stagingSize <= SIZE_MAX ? static_cast<uint8_t*>(std::calloc(size_t(stagingSize), 1)) : nullptr, &std::free);
  if (!staging) return Progress.Abort();
  TIEBitmap* alpha = nullptr;
  // Likewise a new alpha channel is neither filled nor cleared first.
  const bool freshAlpha = !Bitmap.HasAlphaChannel();
  if (channels == 4 || nativeAlpha) {
    alpha = Bitmap.GetAlphaChannelToOverwrite(false);
    if (!alpha) return Progress.Abort();
    alpha->Full = false;
    if (freshAlpha) unread.Alpha = alpha;
  }
  unread.Sized.Watch(&Bitmap);
  // What the rows hold past the pixels written into them.
  const size_t colourPad = unread.ClearColour ? size_t(Bitmap.RowLen()) - copyBytes : 0;
  const size_t alphaPad = unread.Alpha ? size_t(alpha->RowLen()) - width : 0;
  // Rows in memory are fetched a row ahead (a row of a picture in a file is mapped by itself).
  const bool fetchAhead = Bitmap.Location() == ieMemory && (!alpha || alpha->Location() == ieMemory);

  int64_t counter = 0;
  const int64_t total = int64_t(height) * passes;
  // The rows (and the alpha channel's) are addressed by the size set above: a handler that
  // reallocates or frees the picture stops the read.
  const TIEBitmapGuard sized{&Bitmap};
  for (int pass = 0; pass < passes && !Aborted(Progress); ++pass) {
    int32_t last = -1;
    for (uint32_t y = 0; y < height && !Aborted(Progress); ++y) {
      uint8_t* row = staging.get() + (passes > 1 ? size_t(y) * rowBytes : 0);
      if (splitInPlace) {
        inPlace.Width = width;
        inPlace.Dst = channels == 4 ? static_cast<uint8_t*>(Bitmap.ScanLine(int32_t(y))) : nullptr;
        inPlace.Alpha = channels == 4 ? static_cast<uint8_t*>(alpha->ScanLine(int32_t(y))) : nullptr;
        if (!PNGSafeReadRow(s.Png, nullptr) || inPlace.Wrong || inPlace.Dst) return Progress.Abort();
      } else if (!PNGSafeReadRow(s.Png, row)) {
        return Progress.Abort();
      }
      const bool lastPass = pass == passes - 1, copyOut = lastPass && !splitInPlace;
      if (copyOut && mapPalette) {
        auto* dst = static_cast<uint8_t*>(Bitmap.ScanLine(int32_t(y)));
        auto* a = alpha ? static_cast<uint8_t*>(alpha->ScanLine(int32_t(y))) : nullptr;
        for (uint32_t x = 0; x < width; ++x) {
          const uint8_t i = row[x];
          const TRGB c = i < nPlte ? TRGB{plte[i].blue, plte[i].green, plte[i].red} : TRGB{};
          dst[x * 3] = c.b;
          dst[x * 3 + 1] = c.g;
          dst[x * 3 + 2] = c.r;
          if (a) a[x] = i < nTrns ? trns[i] : 255;
        }
      } else if (copyOut) {
        auto* dst = static_cast<uint8_t*>(Bitmap.ScanLine(int32_t(y)));
        if (channels == 4) {
          auto* a = static_cast<uint8_t*>(alpha->ScanLine(int32_t(y)));
          if (swapInSplit)
            IESplitRGBARow(row, dst, a, int32_t(width));
          else
            IESplitBGRARow(row, dst, a, int32_t(width));
        } else if (swapInSplit) {
          for (uint32_t x = 0; x < width; ++x) {
            dst[x * 3] = row[x * 3 + 2];
            dst[x * 3 + 1] = row[x * 3 + 1];
            dst[x * 3 + 2] = row[x * 3];
          }
        } else {
          std::memcpy(dst, row, copyBytes);
          if (nativeAlpha) {
            auto* a = static_cast<uint8_t*>(alpha->ScanLine(int32_t(y)));
            const auto* grey16 = reinterpret_cast<const uint16_t*>(dst);
            for (uint32_t x = 0; x < width; ++x) {
              if (palette)
                a[x] = row[x] < nTrns ? trns[row[x]] : 255;
              else
                a[x] = (bitDepth == 16 ? grey16[x] : row[x]) == trnsGrey->gray ? 0 : 255;
            }
          }
        }
      }
      if (lastPass) {
        if (colourPad) std::memset(static_cast<uint8_t*>(Bitmap.ScanLine(int32_t(y))) + copyBytes, 0, colourPad);
        if (alphaPad) std::memset(static_cast<uint8_t*>(alpha->ScanLine(int32_t(y))) + width, 0, alphaPad);
        unread.Done = y + 1;
        if (fetchAhead && y + 1 < height) {
          PrefetchForWriting(Bitmap.ScanLine(int32_t(y + 1)), copyBytes);
          if (alpha) PrefetchForWriting(alpha->ScanLine(int32_t(y + 1)), width);
        }
      }
      ++counter;
      if (!Report(sized, Progress, counter, total, last)) return;
    }
  }
  if (!Aborted(Progress) && !PNGSafeReadEnd(s.Png, s.Info)) Progress.Abort();
}

}  // namespace

void ReadPNGStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress) {
  try {
    ReadPNGBody(Stream, Bitmap, Params, Preview, Progress);
  } catch (...) {
    Progress.Abort();
  }
}

}  // namespace imaging
