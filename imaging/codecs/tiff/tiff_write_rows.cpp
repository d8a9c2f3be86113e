#include "imaging/codecs/tiff/tiff_write_rows.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/tiff/tif_ccitt.h"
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

// One row of the file's samples from row Y of the bitmap.
class TRowMaker {
public:
  TRowMaker(TIEBitmap& AWork, TTIFFPageState& AState) : Work(AWork), S(AState) {
    const int64_t w = Work.Width();
    RowBytes = int32_t((w * S.BitsPerSample * S.Samples + 7) / 8);
    // The fax coders read whole 32-bit words of a row.
    Row.assign(size_t(std::max<int64_t>(RowBytes, (w + 31) / 32 * 4) + 8), 0);
    Tmp.assign(size_t(w * 4 + 8), 0);
  }

  const uint8_t* Make(int32_t Y) {
    const int32_t w = Work.Width();
    const auto* src = static_cast<const uint8_t*>(Work.ScanLine(Y));
    uint8_t* out = Row.data();
    switch (Work.PixelFormat()) {
      case ie1g:
        std::memcpy(out, src, size_t((w + 7) / 8));
        break;
      case ie8p:
      case ie8g:
        if (S.Alpha) {
          const auto* alpha = static_cast<const uint8_t*>(Work.GetAlphaChannel()->ScanLine(Y));
          for (int32_t x = 0; x < w; ++x) out[2 * x] = src[x], out[2 * x + 1] = alpha[x];
        } else if (S.BitsPerSample == 8) {
          std::memcpy(out, src, size_t(w));
        } else {
          // Gray levels are scaled to the depth; palette indices keep their low bits.
          const int32_t shift = Work.PixelFormat() == ie8g ? 8 - S.BitsPerSample : 0;
          for (int32_t x = 0; x < w; ++x) Tmp[size_t(x)] = uint8_t(src[x] >> shift);
          PackBits(Tmp.data(), w, S.BitsPerSample, out);
        }
        break;
      case ie16g:
        for (int32_t x = 0; x < w; ++x) PutWord(out + 2 * x, reinterpret_cast<const uint16_t*>(src)[x]);
        break;
      case ieCMYK:
        for (int32_t i = 0; i < 4 * w; ++i) out[i] = uint8_t(~src[i]);
        break;
      case ieRGB48: {
        const auto* p = reinterpret_cast<const TRGB48*>(src);
        for (int32_t x = 0; x < w; ++x) {
          PutWord(out + 6 * x, p[x].r);
          PutWord(out + 6 * x + 2, p[x].g);
          PutWord(out + 6 * x + 4, p[x].b);
        }
        break;
      }
      default:
        MakeRGB(src, Y, out);
        break;
    }
    return out;
  }

  int32_t RowBytes = 0;

private:
  void MakeRGB(const uint8_t* Src, int32_t Y, uint8_t* Out) {
    const int32_t w = Work.Width();
    const auto* px = reinterpret_cast<const TRGB*>(Src);
    if (S.State == 5) {
      IEConvertColorFunction(Src, iecBGR, Out, S.Params, w, iecCMYK);
      for (int32_t i = 0; i < 4 * w; ++i) Out[i] = uint8_t(~Out[i]);
      return;
    }
    if (S.State == 7) {
      IEConvertColorFunction(Src, iecBGR, Out, S.Params, w, iecCIELab);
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
      const auto* alpha = static_cast<const uint8_t*>(Work.GetAlphaChannel()->ScanLine(Y));
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* o = Out + 4 * x;
        o[0] = px[x].r;
        o[1] = px[x].g;
        o[2] = px[x].b;
        o[3] = alpha[x];
      }
    } else {
      IECopyAndSwapRB(Out, Src, w);
    }
    if (S.Predictor == 2)
      for (int32_t i = 3 * w - 1; i >= 3; --i) Out[i] = uint8_t(Out[i] - Out[i - 3]);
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

// The coder of one strip; Finish ends its data.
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
      // Uncompressed rows go out a strip at a time.
      default: Packed.insert(Packed.end(), Data, Data + Length); break;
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
      case 1: IEStreamWriteChecked(Stream, Aborting, Packed.data(), int64_t(Packed.size())); break;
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
    const int64_t padded = (int64_t(Work.Width()) * Work.BitCount() + 31) / 32 * 4;
    int64_t strips = std::max<int64_t>(int64_t(height) * padded / KStripBytes, 1);
    rowsPerStrip = int32_t(height / strips);
  }
  TRowMaker rows(Work, State);
  std::vector<uint8_t> buffer;
  if (State.Compression == 1) buffer.reserve(size_t(int64_t(rows.RowBytes) * rowsPerStrip));
  std::vector<uint32_t> offsets, counts;
  List.TIFFAlignWord();
  for (int32_t y = 0; y < height && !aborting;) {
    const uint32_t start = List.Offset32();
    {
      TStripCoder coder(Stream, State, aborting, Work.Width(), buffer);
      const int32_t last = std::min(height, y + rowsPerStrip);
      try {
        for (; y < last && !aborting; ++y) {
          if (Progress.fOnProgress.Assigned()) Progress.fOnProgress(Progress.Sender, int32_t(int64_t(y) * 100 / height));
          coder.Row(rows.Make(y), rows.RowBytes);
          if (Stream.Position() > TIFFClassicLimit) aborting = true;
        }
        if (!aborting) coder.Finish();
      } catch (const std::exception&) {
        aborting = true;
      }
    }
    const int64_t end = Stream.Position();
    if (end > TIFFClassicLimit) aborting = true;
    if (aborting) return;
    offsets.push_back(start);
    counts.push_back(uint32_t(end - start));
  }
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

void TIFFWriteOldJPEG(TIFFEntryList& List, platform::TStream& /*Stream*/, TIEBitmap& Work, TTIFFPageState& State,
                      TIEProgressRec& Progress) {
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
