#include "imaging/codecs/tiff/tiff_write_rows.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/codecs/tiff/tif_ccitt.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/metadata/tiff_entries.h"
#include "imaging/core/dib/ie_dib.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/streams/ie_zlib_streams.h"
#include "imaging/metadata/color_hook.h"
#include "imaging/metadata/ie_params.h"

namespace imaging {

namespace {

// Strips of uncompressed data stay near this size.
constexpr int64_t KStripBytes = 524288;

// Low Bits bits of each value, most significant bit first.
void PackBits(const uint8_t* Values, int32_t Count, int32_t Bits, uint8_t* Out) {
  int32_t acc = 0, n = 0, o = 0;
  for (int32_t i = 0; i < Count; ++i) {
    acc = (acc << Bits) | (Values[i] & ((1 << Bits) - 1));
    n += Bits;
    while (n >= 8) {
      n -= 8;
      Out[o++] = uint8_t(acc >> n);
    }
  }
  if (n > 0) Out[o] = uint8_t(acc << (8 - n));
}

void PutWord(uint8_t* Out, uint16_t V) {
  Out[0] = uint8_t(V);
  Out[1] = uint8_t(V >> 8);
}

// For each 16-byte piece of 48 bytes of blue-green-red pixels, which bytes of the red-green-blue
// ones come from two bytes on (red), from their own place (green) and from two bytes back (blue).
struct TSwapMasks {
  alignas(16) uint8_t M[3][3][16];
};
constexpr TSwapMasks MakeSwapMasks() {
  TSwapMasks m{};
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t j = 0; j < 16; ++j)
      for (int32_t from = 0; from < 3; ++from) m.M[k][from][j] = (16 * k + j) % 3 == from ? 0xFF : 0;
  return m;
}
constexpr TSwapMasks KSwapMasks = MakeSwapMasks();

// For each 32-byte piece of 96 bytes of red-green-blue output, the byte of the blue-green-red
// pixels that each byte comes from, as a shuffle of the 16 bytes from two before its lane
// (Low) and of those from two after its start (High); 0x80 takes the byte from the other.
struct TShuffleMasks {
  alignas(32) uint8_t Low[3][32];
  alignas(32) uint8_t High[3][32];
};
constexpr TShuffleMasks MakeShuffleMasks() {
  TShuffleMasks m{};
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t j = 0; j < 32; ++j) {
      const int32_t p = j % 16;
      const int32_t from = p + ((32 * k + j) % 3 == 0 ? 2 : (32 * k + j) % 3 == 1 ? 0 : -2);
      m.Low[k][j] = from <= 13 ? uint8_t(from + 2) : 0x80;
      m.High[k][j] = from <= 13 ? 0x80 : uint8_t(from - 2);
    }
  return m;
}
constexpr TShuffleMasks KShuffleMasks = MakeShuffleMasks();

// Pixels X to at most N of CopyBGRToRGB, 32 at a time with AVX2 byte shuffles; X must be at
// least 1 (each piece reads two bytes before itself). Returns the first pixel not done.
__attribute__((target("avx2"))) int32_t CopyBGRToRGBAVX2(const uint8_t* Src, uint8_t* Dst, int32_t X, int32_t N) {
  const auto* low = reinterpret_cast<const __m256i*>(&KShuffleMasks.Low[0][0]);
  const auto* high = reinterpret_cast<const __m256i*>(&KShuffleMasks.High[0][0]);
  for (; 3 * int64_t(X) + 98 <= 3 * int64_t(N); X += 32) {
    const uint8_t* s = Src + 3 * int64_t(X);
    uint8_t* d = Dst + 3 * int64_t(X);
    for (int32_t k = 0; k < 3; ++k) {
      const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * k - 2));
      const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * k + 2));
      const __m256i v = _mm256_or_si256(_mm256_shuffle_epi8(before, _mm256_load_si256(low + k)),
                                        _mm256_shuffle_epi8(after, _mm256_load_si256(high + k)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32 * k), v);
    }
  }
  return X;
}

bool HasAVX2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

// N blue-green-red pixels as red-green-blue into Dst, which must not overlap Src: with AVX2
// where the processor has it, then sixteen pixels at a time from three loads per piece (the
// picture's rows in file order are most of an uncompressed page's work).
void CopyBGRToRGB(const uint8_t* Src, uint8_t* Dst, int32_t N) {
  int32_t x = 0;
  if (N >= 18) {
    // Pixel 0 alone, so that every piece can look two bytes back.
    Dst[0] = Src[2], Dst[1] = Src[1], Dst[2] = Src[0];
    x = 1;
    if (HasAVX2()) x = CopyBGRToRGBAVX2(Src, Dst, x, N);
    const auto* m = reinterpret_cast<const __m128i*>(&KSwapMasks.M[0][0][0]);
    for (; 3 * int64_t(x) + 50 <= 3 * int64_t(N); x += 16) {
      const uint8_t* s = Src + 3 * int64_t(x);
      uint8_t* d = Dst + 3 * int64_t(x);
      for (int32_t k = 0; k < 3; ++k) {
        const __m128i on = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k + 2));
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
        const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k - 2));
        const __m128i v = _mm_or_si128(_mm_or_si128(_mm_and_si128(on, _mm_load_si128(m + 3 * k)),
                                                    _mm_and_si128(here, _mm_load_si128(m + 3 * k + 1))),
                                       _mm_and_si128(back, _mm_load_si128(m + 3 * k + 2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k), v);
      }
    }
  }
  for (; x < N; ++x) {
    Dst[3 * x] = Src[3 * x + 2];
    Dst[3 * x + 1] = Src[3 * x + 1];
    Dst[3 * x + 2] = Src[3 * x];
  }
}

// Horizontal differencing of N three-sample pixels in place: each byte minus the same sample
// of the pixel before (bytes wrap), from the last pixel down, sixteen bytes at a time.
void DifferenceRGB(uint8_t* Row, int32_t N) {
  int64_t i = 3 * int64_t(N) - 16;
  for (; i >= 3; i -= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + i));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + i - 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Row + i), _mm_sub_epi8(v, before));
  }
  for (int64_t k = i + 15; k >= 3; --k) Row[k] = uint8_t(Row[k] - Row[k - 3]);
}

// One row of the file's samples from row Y of the bitmap.
class TRowMaker {
public:
  TRowMaker(TIEBitmap& AWork, TTIFFPageState& AState) : Work(AWork), S(AState) {
    const int64_t w = Work.Width();
    RowBytes = int32_t((w * S.BitsPerSample * S.Samples + 7) / 8);
    // The fax coders read whole 32-bit words of a row.
    Row.assign(size_t(std::max<int64_t>(RowBytes, (w + 31) / 32 * 4) + 8), 0);
    Tmp.assign(size_t(w * 4 + 8), 0);
    const TIEPixelFormat f = Work.PixelFormat();
    const bool fax = S.Compression >= 2 && S.Compression <= 4;
    const bool little = std::endian::native == std::endian::little;
    InPlace = !S.Alpha && ((f == ie1g && !fax) || ((f == ie8g || f == ie8p) && S.BitsPerSample == 8) ||
                           (little && (f == ie16g || f == ieRGB48)));
  }

  // Row Y for a coder: the bitmap's own row where it already is the file's, or one made here
  // (padded for the fax coders).
  const uint8_t* Make(int32_t Y) {
    if (InPlace) return static_cast<const uint8_t*>(Work.ScanLine(Y));
    Build(Y, Row.data());
    return Row.data();
  }
  // Row Y's RowBytes bytes into Out.
  void MakeInto(int32_t Y, uint8_t* Out) {
    if (InPlace)
      std::memcpy(Out, Work.ScanLine(Y), size_t(RowBytes));
    else
      Build(Y, Out);
  }

  int32_t RowBytes = 0;
  // Whether the bitmap's rows are the file's as they stand: bilevel (but for the fax coders),
  // 8-bit grey and palette, and 16-bit grey and RGB on a little-endian machine, without alpha.
  bool InPlace = false;

private:
  void Build(int32_t Y, uint8_t* out) {
    const int32_t w = Work.Width();
    const auto* src = static_cast<const uint8_t*>(Work.ScanLine(Y));
    switch (Work.PixelFormat()) {
      case ie1g:
        std::memcpy(out, src, size_t((w + 7) / 8));
        break;
      case ie8p:
      case ie8g:
        if (S.Alpha) {
          for (int32_t x = 0; x < w; ++x) out[2 * x] = src[x];
          ByteAlpha(Y, out + 1, 2);
        } else if (S.BitsPerSample == 8) {
          std::memcpy(out, src, size_t(w));
        } else {
          // Gray levels are scaled to the depth; palette indices keep their low bits.
          const int32_t shift = Work.PixelFormat() == ie8g ? 8 - S.BitsPerSample : 0;
          for (int32_t x = 0; x < w; ++x) Tmp[size_t(x)] = uint8_t(src[x] >> shift);
          PackBits(Tmp.data(), w, S.BitsPerSample, out);
        }
        break;
      case ie16g: {
        const auto* p = reinterpret_cast<const uint16_t*>(src);
        const int32_t step = S.Alpha ? 4 : 2;
        for (int32_t x = 0; x < w; ++x) PutWord(out + step * x, p[x]);
        if (S.Alpha) WideAlpha(Y, out + 2, step);
        break;
      }
      case ieCMYK: {
        const int32_t step = S.Alpha ? 5 : 4;
        for (int32_t x = 0; x < w; ++x)
          for (int32_t c = 0; c < 4; ++c) out[step * x + c] = uint8_t(~src[4 * x + c]);
        if (S.Alpha) ByteAlpha(Y, out + 4, step);
        break;
      }
      case ieRGB48: {
        const auto* p = reinterpret_cast<const TRGB48*>(src);
        const int32_t step = S.Alpha ? 8 : 6;
        for (int32_t x = 0; x < w; ++x) {
          PutWord(out + step * x, p[x].r);
          PutWord(out + step * x + 2, p[x].g);
          PutWord(out + step * x + 4, p[x].b);
        }
        if (S.Alpha) WideAlpha(Y, out + 6, step);
        break;
      }
      default:
        MakeRGB(src, Y, out);
        break;
    }
  }

  const uint8_t* AlphaRow(int32_t Y) { return static_cast<const uint8_t*>(Work.GetAlphaChannel()->ScanLine(Y)); }
  // Row Y's alpha into every Step bytes from Out: a byte, or a word of alpha x 257.
  void ByteAlpha(int32_t Y, uint8_t* Out, int32_t Step) {
    const uint8_t* a = AlphaRow(Y);
    for (int32_t x = 0; x < Work.Width(); ++x) Out[Step * x] = a[x];
  }
  void WideAlpha(int32_t Y, uint8_t* Out, int32_t Step) {
    const uint8_t* a = AlphaRow(Y);
    for (int32_t x = 0; x < Work.Width(); ++x) PutWord(Out + Step * x, uint16_t(a[x] * 257));
  }
  // Pixels of Bytes samples converted into Tmp, then each followed by its alpha in Out.
  void WithAlpha(int32_t Y, int32_t Bytes, uint8_t* Out) {
    for (int32_t x = 0; x < Work.Width(); ++x) std::memcpy(Out + (Bytes + 1) * x, Tmp.data() + Bytes * x, size_t(Bytes));
    ByteAlpha(Y, Out + Bytes, Bytes + 1);
  }

  void MakeRGB(const uint8_t* Src, int32_t Y, uint8_t* Out) {
    const int32_t w = Work.Width();
    const auto* px = reinterpret_cast<const TRGB*>(Src);
    if (S.State == 5) {
      uint8_t* cmyk = S.Alpha ? Tmp.data() : Out;
      IEConvertColorFunction(Src, iecBGR, cmyk, S.Params, w, iecCMYK);
      for (int32_t i = 0; i < 4 * w; ++i) cmyk[i] = uint8_t(~cmyk[i]);
      if (S.Alpha) WithAlpha(Y, 4, Out);
      return;
    }
    if (S.State == 7) {
      IEConvertColorFunction(Src, iecBGR, S.Alpha ? Tmp.data() : Out, S.Params, w, iecCIELab);
      if (S.Alpha) WithAlpha(Y, 3, Out);
      return;
    }
    if (S.State == 1 || S.State == 3) {
      for (int32_t x = 0; x < w; ++x) {
        const int32_t index = S.Quantizer->RGBIndex(px[x]);
        if (S.BitsPerSample == 16)
          PutWord(Out + 2 * x, uint16_t(index * 257));
        else
          Tmp[size_t(x)] = uint8_t(index);
      }
      if (S.BitsPerSample == 8)
        std::memcpy(Out, Tmp.data(), size_t(w));
      else if (S.BitsPerSample < 8)
        PackBits(Tmp.data(), w, S.BitsPerSample, Out);
      return;
    }
    if (S.Alpha) {
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* o = Out + 4 * x;
        o[0] = px[x].r;
        o[1] = px[x].g;
        o[2] = px[x].b;
      }
      ByteAlpha(Y, Out + 3, 4);
    } else {
      CopyBGRToRGB(Src, Out, w);
    }
    if (S.Predictor == 2) DifferenceRGB(Out, w);
  }

  TIEBitmap& Work;
  TTIFFPageState& S;
  std::vector<uint8_t> Row;
  std::vector<uint8_t> Tmp;
};

TZCompressionLevel DeflateLevel(int32_t Setting) {
  switch (Setting) {
    case 0: return zcFastest;
    case 2: return zcMax;
    default: return zcDefault;
  }
}

// The page's data on its way to the stream: the coders' many small writes (LZW packets,
// PackBits and fax rows) and the uncompressed rows gathered into few large ones (a file stream
// makes a system call per write). Its position counts what it was handed, so that asking for it
// costs none either. A short write sets the abort flag when the gathered bytes go out.
class TPageSink : public platform::TStream {
public:
  TPageSink(platform::TStream& Target, std::atomic<bool>& Aborting, size_t BlockSize)
      : FTarget(Target), FGather(Target, &Aborting, BlockSize), FPosition(Target.Position()) {}
  // Left by a raise, nothing gathered goes out: rows written in place point into a bitmap
  // the raising handler may have changed or freed.
  ~TPageSink() override {
    if (std::uncaught_exceptions() > FRaising) FGather.Discard();
  }

  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* Buffer, int64_t Count) override {
    if (Count <= 0) return 0;
    FGather.Write(Buffer, size_t(Count));
    FPosition += Count;
    return Count;
  }
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override {
    if ((Origin == platform::soCurrent && Offset == 0) || (Origin == platform::soBeginning && Offset == FPosition))
      return FPosition;
    FGather.Flush();
    FPosition = FTarget.Seek(Offset, Origin);
    return FPosition;
  }
  int64_t Size() override {
    FGather.Flush();
    return FTarget.Size();
  }

  // Room for Count bytes that the caller fills.
  uint8_t* Reserve(size_t Count) {
    FPosition += int64_t(Count);
    uint8_t* p = FGather.Reserve(Count);
    FGather.Commit(Count);
    return p;
  }
  // Bytes that stay where they are until the next flush.
  void WriteInPlace(const void* Data, size_t Count) {
    FGather.WriteInPlace(Data, Count);
    FPosition += int64_t(Count);
  }
  void Flush() { FGather.Flush(); }
  void Discard() { FGather.Discard(); }

private:
  platform::TStream& FTarget;
  TIEWriteGather FGather;
  int64_t FPosition;
  const int32_t FRaising = std::uncaught_exceptions();
};

// The coder of one strip (compressed codings); Finish ends its data.
class TStripCoder {
public:
  // Buffer is the page's: fresh memory costs a page fault per 4 KiB, so one block serves
  // every strip.
  TStripCoder(platform::TStream& AStream, TTIFFPageState& AState, std::atomic<bool>& AAborting, int32_t AWidth,
              std::vector<uint8_t>& ABuffer)
      : Stream(AStream), S(AState), Aborting(AAborting), Width(AWidth), Packed(ABuffer) {
    Packed.clear();
    if (S.Compression == 32946) Deflate = std::make_unique<TZCompressionStream>(Stream, DeflateLevel(S.Params->TIFFZIPCompression));
  }
  ~TStripCoder() { Release(); }

  void Row(const uint8_t* Data, int32_t Length) {
    switch (S.Compression) {
      case 2: IECCITTMHEncodeRow(Data, Width, Stream, S.FillOrder, &Aborting); break;
      case 3:
        if (S.TwoD)
          IECCITTG3EncodeRow(Data, Width, Stream, S.FillOrder, &Aborting, RefRow, PendingBits, PendingByte);
        else
          IECCITTG3Encode1DRow(Data, Width, Stream, S.FillOrder, &Aborting, PendingBits, PendingByte);
        break;
      case 4: IECCITTG4EncodeRow(Data, Width, Stream, S.FillOrder, &Aborting, RefRow, PendingBits, PendingByte); break;
      case 5: S.LZW(Data, Length, Stream, LZWState); break;
      case 32773:
        Packed.clear();
        TIFFPackBitsEncode(Data, Length, Packed);
        IEStreamWriteChecked(Stream, Aborting, Packed.data(), int64_t(Packed.size()));
        break;
      case 32946: Deflate->Write(Data, Length); break;
      default: break;
    }
  }

  void Finish() {
    switch (S.Compression) {
      case 3:
        if (S.TwoD)
          IECCITTG3EncodeRow(nullptr, Width, Stream, S.FillOrder, &Aborting, RefRow, PendingBits, PendingByte);
        else
          IECCITTG3Encode1DRow(nullptr, Width, Stream, S.FillOrder, &Aborting, PendingBits, PendingByte);
        break;
      case 4: IECCITTG4EncodeRow(nullptr, Width, Stream, S.FillOrder, &Aborting, RefRow, PendingBits, PendingByte); break;
      case 5: S.LZW(nullptr, 0, Stream, LZWState); break;
      case 32946: Deflate->Finish(); break;
      default: break;
    }
    Release();
  }

private:
  void Release() {
    if (LZWState) S.LZW(nullptr, 0, *NulTarget(), LZWState);
    delete[] RefRow;
    RefRow = nullptr;
    Deflate.reset();
  }
  static platform::TStream* NulTarget() {
    static thread_local TNulStream nul;
    return &nul;
  }

  platform::TStream& Stream;
  TTIFFPageState& S;
  std::atomic<bool>& Aborting;
  int32_t Width;
  void* LZWState = nullptr;
  uint8_t* RefRow = nullptr;
  int32_t PendingBits = 0;
  uint8_t PendingByte = 0;
  std::unique_ptr<TZCompressionStream> Deflate;
  std::vector<uint8_t>& Packed;
};

// The work bitmap as one JPEG stream, with the page's quality and colour space.
void EncodeJPEG(platform::TStream& Out, TIEBitmap& Work, const TTIFFPageState& S, TIEProgressRec& Progress) {
  TIOParamsVals jpeg(nullptr);
  jpeg.JPEGQuality = S.JPEGQuality;
  jpeg.JPEGColorSpace = S.JPEGColorSpace;
  jpeg.JPEGChromaSubsampling = S.JPEGChromaSubsampling;
  jpeg.DpiX = S.Params->DpiX;
  jpeg.DpiY = S.Params->DpiY;
  WriteJPEGStream(Out, Work, jpeg, Progress);
}

}  // namespace

void TIFFPackBitsEncode(const uint8_t* Row, int32_t Length, std::vector<uint8_t>& Out) {
  int32_t p = 0, l = 0;
  auto flush = [&](int32_t End) {
    if (End > l) {
      Out.push_back(uint8_t(End - l - 1));
      Out.insert(Out.end(), Row + l, Row + End);
    }
  };
  while (p < Length) {
    int32_t run = 1;
    while (p + run < Length && run < 128 && Row[p + run] == Row[p]) ++run;
    if (run >= 4) {
      flush(p);
      Out.push_back(uint8_t(1 - run));
      Out.push_back(Row[p]);
      p += run;
      l = p;
    } else if (p - l == 128) {
      flush(p);
      l = p;
    } else {
      ++p;
    }
  }
  flush(p);
}

void TIFFWriteImageData(TIFFEntryList& List, platform::TStream& Stream, TIEBitmap& Work, TTIFFPageState& State,
                        TIEProgressRec& Progress) {
  // The strips' offsets are the stream's positions.
  if (IEWritePartRefused(Stream, Work, Progress)) return;
  std::atomic<bool> localAbort{false};
  std::atomic<bool>& aborting = Progress.Aborting ? *Progress.Aborting : localAbort;
  const int32_t height = Work.Height();
  if (State.Compression == 7) {
    List.TIFFAlignWord();
    const uint32_t start = List.Offset32();
    TIEProgressRec rec = Progress;
    rec.Aborting = &aborting;
    EncodeJPEG(Stream, Work, State, rec);
    const int64_t end = Stream.Position();
    if (end > TIFFClassicLimit) aborting = true;
    if (aborting) return;
    List.AddLong(278, uint32_t(height));
    List.AddLong(273, start);
    List.AddLong(279, uint32_t(end - start));
    return;
  }
  int32_t rowsPerStrip = height;
  if (State.Compression != 32946) {
    // Strips of about half a megabyte, but never fewer rows than one: a row longer than that
    // is a strip of its own.
    const int64_t padded = (int64_t(Work.Width()) * Work.BitCount() + 31) / 32 * 4;
    const int64_t strips = std::clamp<int64_t>(int64_t(height) * padded / KStripBytes, 1, std::max(height, 1));
    rowsPerStrip = std::max(int32_t(height / strips), 1);
  }
  TRowMaker rows(Work, State);
  const size_t rowBytes = size_t(rows.RowBytes);
  // Uncompressed rows are made straight into the sink's block, a strip of them going out in one
  // write; rows already in the file's order stay in the bitmap until they go out.
  const bool raw = State.Compression == 1;
  const bool inPlace = raw && rows.InPlace && Work.Location() == ieMemory;
  const size_t block = raw ? std::max<size_t>(rowBytes * size_t(rowsPerStrip), 65536) : 262144;
  std::vector<uint8_t> buffer;
  std::vector<uint32_t> offsets, counts;
  List.TIFFAlignWord();
  TPageSink sink(Stream, aborting, block);
  // Rows are made from the bitmap by the size taken above, and rows written in place stay
  // there until the flush: a handler that changes the bitmap stops the page, nothing flushed.
  const TIEBitmapGuard sized{&Work};
  for (int32_t y = 0; y < height && !aborting;) {
    const int64_t start = sink.Position();
    {
      TStripCoder coder(sink, State, aborting, Work.Width(), buffer);
      const int32_t last = std::min(height, y + rowsPerStrip);
      try {
        for (; y < last && !aborting; ++y) {
          if (Progress.fOnProgress.Assigned() &&
              !IEGuardedProgress(sized, Progress, int32_t(int64_t(y) * 100 / height))) {
            sink.Discard();
            aborting = true;
            break;
          }
          if (inPlace)
            sink.WriteInPlace(rows.Make(y), rowBytes);
          else if (raw)
            rows.MakeInto(y, sink.Reserve(rowBytes));
          else
            coder.Row(rows.Make(y), rows.RowBytes);
          if (sink.Position() > TIFFClassicLimit) aborting = true;
        }
        if (!aborting) coder.Finish();
      } catch (const std::exception&) {
        // A coder out of memory, or a progress handler raising to cancel: the rows gathered
        // may point into a bitmap the handler changed, and the page is not finished anyway.
        sink.Discard();
        aborting = true;
      }
    }
    const int64_t end = sink.Position();
    if (start < 0 || end > TIFFClassicLimit) aborting = true;
    if (aborting) return;
    offsets.push_back(uint32_t(start));
    counts.push_back(uint32_t(end - start));
  }
  sink.Flush();
  if (aborting) return;
  List.AddLong(278, uint32_t(rowsPerStrip));
  if (offsets.size() == 1) {
    List.AddLong(273, offsets[0]);
    List.AddLong(279, counts[0]);
  } else {
    List.AddLongArray(273, offsets);
    List.AddLongArray(279, counts);
  }
}

void TIFFWriteOldJPEG(TIFFEntryList& List, platform::TStream& Stream, TIEBitmap& Work, TTIFFPageState& State,
                      TIEProgressRec& Progress) {
  // The JPEG stream's and its scan's offsets are the stream's positions (the list writes there).
  if (IEWritePartRefused(Stream, Work, Progress)) return;
  std::atomic<bool> localAbort{false};
  std::atomic<bool>& aborting = Progress.Aborting ? *Progress.Aborting : localAbort;
  platform::TMemoryStream jpeg;
  TIEProgressRec rec = Progress;
  rec.Aborting = &aborting;
  EncodeJPEG(jpeg, Work, State, rec);
  if (aborting) return;
  const auto* data = static_cast<const uint8_t*>(jpeg.Memory());
  const int64_t size = jpeg.Size();
  int64_t scan = -1;
  for (int64_t i = 0; i + 1 < size && scan < 0; ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xDA) scan = i;
  if (scan < 0) {
    aborting = true;
    return;
  }
  List.TIFFAlignWord();
  const uint32_t at = List.Offset32();
  List.Write(data, size);
  if (aborting) return;
  List.AddLong(513, at);
  List.AddLong(514, uint32_t(size));
  List.AddLong(278, uint32_t(Work.Height()));
  List.AddLong(273, at + uint32_t(scan));
  List.AddLong(279, uint32_t(size - scan));
  List.AddShort(512, 1);
}

}  // namespace imaging
