// WriteGIFStream: one image as a complete single-frame GIF file with a global colour table,
// a graphic control extension, a comment extension and the trailer.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/gif/gif_codec.h"
#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/core/convert/ie_quantizer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/processing/ie_color_ops.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/text_encoding.h"

namespace imaging {

namespace {

bool Aborted(const TIEProgressRec& Progress) { return Progress.Aborting && *Progress.Aborting; }

void Report(const TIEProgressRec& Progress, int32_t Percent) {
  if (Progress.fOnProgress.Assigned()) Progress.fOnProgress(Progress.Sender, Percent);
}

// Writes go through the checked write; a shortfall sets the abort flag and the writer goes on.
class TGIFOut {
public:
  TGIFOut(platform::TStream& S, TIEProgressRec& P) : FStream(S), FProgress(P) {}
  void Bytes(const void* Data, int64_t Count) {
    if (Count <= 0) return;
    if (FProgress.Aborting)
      IEStreamWriteChecked(FStream, *FProgress.Aborting, Data, Count);
    else
      FStream.Write(Data, Count);
  }
  void Byte(uint8_t B) { Bytes(&B, 1); }
  void Word(uint32_t W) {
    uint8_t b[2];
    platform::PutLE16(b, uint16_t(W));
    Bytes(b, 2);
  }

private:
  platform::TStream& FStream;
  TIEProgressRec& FProgress;
};

// The comment lines in the system code page, each as sub-blocks of at most 255 bytes (a line
// longer than that continues in the next sub-block; an empty line has none), then the
// terminator. Without any text the block is left out: an extension without data sub-blocks
// stops other readers (giflib takes the next byte for another sub-block).
void WriteComments(TGIFOut& Out, const platform::TStringList& Comments) {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < Comments.Count(); ++i)
    if (!Comments[i].empty()) lines.push_back(platform::Utf8ToAnsi(Comments[i]));
  if (lines.empty()) return;
  Out.Byte(0x21);
  Out.Byte(0xFE);
  for (const std::string& line : lines)
    for (size_t at = 0; at < line.size(); at += 255) {
      const size_t n = std::min<size_t>(255, line.size() - at);
      Out.Byte(uint8_t(n));
      Out.Bytes(line.data() + at, int64_t(n));
    }
  Out.Byte(0);
}

void WriteGIF(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  Report(Progress, 0);
  if (Aborted(Progress)) return;
  const int32_t width = Bitmap.Width(), height = Bitmap.Height();
  // The file's sizes are 16-bit.
  if (Bitmap.IsEmpty() || width > 65535 || height > 65535) return Progress.Abort();

  int32_t bits = std::clamp(Params.BitsPerSample, 1, 8);
  const bool alpha = Bitmap.HasAlphaChannel();
  if (alpha) Params.GIFTransparent = true;

  // The working image, ie1g, ie8p or ie24RGB.
  TIEBitmap* work = &Bitmap;
  std::unique_ptr<TIEBitmap> owned;
  const TIEPixelFormat pf = Bitmap.PixelFormat();
  // A copy that cannot be made writes nothing, with the abort flag.
  if (bits == 1) {
    if (pf != ie1g) {
      TRGB dark, light;
      owned = IEConvertTwoColorsTo1Bit(&Bitmap, dark, light);
      if (!owned && !(owned = IEWriterCopy(Bitmap, ie1g, Progress))) return;
    }
  } else if (pf != ie8p && pf != ie24RGB) {
    if (!(owned = IEWriterCopy(Bitmap, ie24RGB, Progress))) return;
  }
  if (owned) work = owned.get();
  if (work->IsEmpty()) return Progress.Abort();
  const bool oneBit = work->PixelFormat() == ie1g;

  // Colours N, and the index of transparent pixels. A 1-bit image with alpha is written with
  // 2 bits: black, white and a third entry for transparency, since white must stay white.
  if (oneBit && alpha) bits = std::max(bits, 2);
  const int32_t colors = oneBit ? 2 : (1 << bits) - (alpha ? 1 : 0);
  const int32_t transpSlot = oneBit ? 2 : colors;

  const int64_t count = int64_t(width) * height;
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size_t(count)]);
  if (!pixels) return Progress.Abort();

  TGIFColorTable palette{};
  std::unique_ptr<TIEQuantizer> quantizer;
  TIEBitmap* alphaChannel = alpha ? Bitmap.GetAlphaChannel() : nullptr;
  // A channel that cannot be fitted to the picture has no rows to read.
  if (alphaChannel && alphaChannel->IsEmpty()) return Progress.Abort();
  if (oneBit) {
    palette[0] = TRGB{0, 0, 0};
    palette[1] = TRGB{255, 255, 255};
  } else {
    quantizer = std::make_unique<TIEQuantizer>(*work, palette.data(), colors);
  }
  const bool eightBit = work->PixelFormat() == ie8p;
  // The entries that hold the picture's colours: a picture of few colours leaves the rest of
  // the table unused.
  int32_t written = 0;
  for (int32_t y = 0; y < height; ++y) {
    const auto* row = static_cast<const uint8_t*>(work->ScanLine(y));
    uint8_t* out = pixels.get() + int64_t(y) * width;
    if (oneBit) {
      for (int32_t x = 0; x < width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    } else if (eightBit) {
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t i = row[x];
        // Indices past the colours written take the nearest written colour.
        out[x] = i < colors ? i : uint8_t(IENearestPaletteIndex(palette.data(), colors, work->GetPaletteColor(i)));
      }
    } else {
      const auto* px = reinterpret_cast<const TRGB*>(row);
      TRGB last = px[0];
      uint8_t index = uint8_t(quantizer->RGBIndex(last));
      for (int32_t x = 0; x < width; ++x) {
        if (!(px[x] == last)) {
          last = px[x];
          index = uint8_t(quantizer->RGBIndex(last));
        }
        out[x] = index;
        written = std::max(written, index + 1);
      }
    }
    if (alphaChannel) {
      const auto* a = static_cast<const uint8_t*>(alphaChannel->ScanLine(y));
      for (int32_t x = 0; x < width; ++x)
        if (a[x] < 255) out[x] = uint8_t(transpSlot);
    }
  }
  Report(Progress, 30);
  if (Aborted(Progress)) return;

  // A colour the quantizer does not know (not one of a few-colour picture's) takes the nearest
  // entry written, as in a palette picture.
  const bool quantized24 = !oneBit && !eightBit;
  auto indexOf = [&](const TRGB& c) {
    if (quantized24) {
      const int32_t i = quantizer->RGBIndex(c);
      if (i >= 0 && i < written) return i;
    }
    return IENearestPaletteIndex(palette.data(), quantized24 && written > 0 ? written : colors, c);
  };
  TGIFOut out(Stream, Progress);
  std::string version = Params.GIFVersion.substr(0, 6);
  version += std::string("GIF89a").substr(version.size());
  out.Bytes(version.data(), 6);
  out.Word(uint32_t(width));
  out.Word(uint32_t(height));
  out.Byte(uint8_t(0x80 | ((bits - 1) << 4) | (bits - 1)));
  out.Byte(uint8_t(indexOf(Params.GIFBackground)));
  out.Byte(0);

  const int32_t entries = 1 << bits;
  std::unique_ptr<uint8_t[]> table(new uint8_t[size_t(entries) * 3]);
  for (int32_t i = 0; i < entries; ++i) {
    table[size_t(3 * i)] = palette[size_t(i)].r;
    table[size_t(3 * i + 1)] = palette[size_t(i)].g;
    table[size_t(3 * i + 2)] = palette[size_t(i)].b;
  }
  out.Bytes(table.get(), int64_t(entries) * 3);

  const int32_t transpIndex = alpha ? transpSlot : indexOf(Params.GIFTranspColor);
  const uint8_t control[8] = {0x21, 0xF9, 0x04, uint8_t((Params.GIFTransparent ? 1 : 0) | ((Params.GIFAction & 7) << 2)),
                              uint8_t(Params.GIFDelayTime), uint8_t(Params.GIFDelayTime >> 8), uint8_t(transpIndex), 0};
  out.Bytes(control, 8);

  out.Byte(0x2C);
  out.Word(uint32_t(Params.GIFXPos));
  out.Word(uint32_t(Params.GIFYPos));
  out.Word(uint32_t(width));
  out.Word(uint32_t(height));
  out.Byte(Params.GIFInterlaced ? 0x40 : 0);
  Report(Progress, 70);
  if (Aborted(Progress)) return;

  TGIFLZWCompressProc encode = Params.GIFLZWCompress ? Params.GIFLZWCompress : DefGIFLZWCompress;
  if (!encode) return Progress.Abort();
  encode(Stream, height, width, Params.GIFInterlaced, pixels.get(), bits);
  pixels.reset();
  quantizer.reset();
  owned.reset();

  WriteComments(out, *Params.GIFComments);
  out.Byte(0x3B);
  Report(Progress, 100);
}

}  // namespace

void WriteGIFStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  IEWriteFrame(Stream, &Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { WriteGIF(S, Bitmap, Params, R); });
}

}  // namespace imaging
