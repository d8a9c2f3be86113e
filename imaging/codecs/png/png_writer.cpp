#include "imaging/codecs/png/png_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/codecs/png/png_common.h"
#include "imaging/core/convert/ie_quantizer.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/processing/ie_color_ops.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/text_encoding.h"

namespace imaging {

namespace {

struct TPNGWriteStructs {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPNGWriteStructs() {
    if (Png) png_destroy_write_struct(&Png, Info ? &Info : nullptr);
  }
};

[[noreturn]] void Fail() { throw platform::EInvalidGraphic("Error on creating PNG"); }

bool Aborted(const TIEProgressRec& Progress) { return Progress.Aborting && *Progress.Aborting; }

// The distinct colour and alpha pairs of an ie24RGB image, when there are at most 256: a
// palette that keeps every pixel as it is. Entries are red, green, blue, alpha packed from
// the top byte down; those not fully opaque come first, so that tRNS holds only them.
struct TPNGAlphaPalette {
  std::vector<uint32_t> Entries;
  int32_t Translucent = 0;
  std::unordered_map<uint32_t, uint8_t> Lookup;

  static uint32_t Key(const TRGB& C, uint8_t A) {
    return uint32_t(C.r) << 24 | uint32_t(C.g) << 16 | uint32_t(C.b) << 8 | A;
  }
  static std::unique_ptr<TPNGAlphaPalette> Create(TIEBitmap& Image, TIEBitmap& Alpha) {
    auto p = std::make_unique<TPNGAlphaPalette>();
    for (int32_t y = 0; y < Image.Height(); ++y) {
      const auto* row = static_cast<const uint8_t*>(Image.ScanLine(y));
      const auto* a = static_cast<const uint8_t*>(Alpha.ScanLine(y));
      for (int32_t x = 0; x < Image.Width(); ++x) {
        const uint32_t k = Key(TRGB{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]}, a[x]);
        if (p->Lookup.emplace(k, 0).second && p->Lookup.size() > 256) return nullptr;
      }
    }
    for (const auto& e : p->Lookup) p->Entries.push_back(e.first);
    std::sort(p->Entries.begin(), p->Entries.end(), [](uint32_t l, uint32_t r) {
      const bool lo = (l & 255) == 255, ro = (r & 255) == 255;
      return lo != ro ? ro : l < r;
    });
    for (size_t i = 0; i < p->Entries.size(); ++i) {
      p->Lookup[p->Entries[i]] = uint8_t(i);
      if ((p->Entries[i] & 255) != 255) p->Translucent = int32_t(i) + 1;
    }
    return p;
  }
  uint8_t Index(const TRGB& C, uint8_t A) const { return Lookup.at(Key(C, A)); }
};

// One row of grey and alpha samples from a grey work image (ie1g, ie8g, ie16g, or ie24RGB
// whose pixels are all grey); 16-bit samples most significant byte first.
void GreyAlphaRow(const uint8_t* Row, TIEPixelFormat Format, const uint8_t* A, int BitDepth, uint32_t Width,
                  uint8_t* Out) {
  for (uint32_t x = 0; x < Width; ++x) {
    if (BitDepth == 16) {
      const uint16_t v = reinterpret_cast<const uint16_t*>(Row)[x];
      Out[x * 4] = uint8_t(v >> 8), Out[x * 4 + 1] = uint8_t(v);
      Out[x * 4 + 2] = Out[x * 4 + 3] = A[x];
      continue;
    }
    uint8_t g;
    switch (Format) {
      case ie1g: g = (Row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0; break;
      case ie8g: g = Row[x]; break;
      case ie16g: g = uint8_t(reinterpret_cast<const uint16_t*>(Row)[x] >> 8); break;
      default: g = Row[x * 3]; break;
    }
    Out[x * 2] = g, Out[x * 2 + 1] = A[x];
  }
}

void WritePNG(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  TPNGStreamIO io{&Stream, Progress.Aborting};
  TPNGWriteStructs s;
  s.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGError, PNGWarning);
  if (!s.Png) Fail();
  s.Info = png_create_info_struct(s.Png);
  if (!s.Info) Fail();
  png_set_write_fn(s.Png, &io, PNGWriteData, PNGFlushData);

  if (Params.SamplesPerPixel == 1 && Params.BitsPerSample != 1 && Params.BitsPerSample != 8 &&
      Params.BitsPerSample != 16)
    Params.BitsPerSample = 8;

  TIEBitmap* alpha = Bitmap.HasAlphaChannel() ? Bitmap.GetAlphaChannel() : nullptr;
  if (alpha && (alpha->Full || alpha->Width() != Bitmap.Width() || alpha->Height() != Bitmap.Height()))
    alpha = nullptr;

  // Work image: rows are read by the pixel format they really have, so anything the row
  // builders below do not know is converted first.
  const TIEPixelFormat src = Bitmap.PixelFormat();
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* work = &Bitmap;
  // A copy that cannot be made writes nothing, with the abort flag.
  auto useConverted = [&](TIEPixelFormat Format) {
    if (work->PixelFormat() == Format) return true;
    std::unique_ptr<TIEBitmap> c = IEWriterCopy(*work, Format, Progress);
    if (!c) return false;
    copy = std::move(c);
    work = copy.get();
    return true;
  };
  int colorType = PNG_COLOR_TYPE_RGB, bitDepth = 8;
  // One sample per pixel with alpha: grey and alpha for a grey image, else a palette whose
  // entries carry the transparency. Neither loses the alpha to the depth asked for.
  bool greyOut = false;
  if (Params.SamplesPerPixel == 1 && alpha) {
    bool grey = src == ie1g || src == ie8g || src == ie16g;
    if (!grey) {
      if (!useConverted(ie24RGB)) return;
      grey = work->IsGrayScale();
    }
    if (grey) {
      colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
      bitDepth = src == ie16g && Params.BitsPerSample == 16 ? 16 : 8;
    } else {
      colorType = PNG_COLOR_TYPE_PALETTE;
    }
  } else if (Params.SamplesPerPixel == 1 && Params.BitsPerSample == 1) {
    // A picture of exactly two colours keeps them apart: the darker as 0, the other as 1.
    if (src != ie1g) {
      TRGB first, second;
      copy = IEConvertTwoColorsTo1Bit(&Bitmap, first, second);
      if (copy)
        work = copy.get();
      else if (!useConverted(ie1g))
        return;
    }
    colorType = PNG_COLOR_TYPE_GRAY;
    bitDepth = 1;
  } else if (Params.SamplesPerPixel == 1 && src == ie8g && Params.BitsPerSample == 8) {
    colorType = PNG_COLOR_TYPE_GRAY;
  } else if (Params.SamplesPerPixel == 1 && src == ie16g && Params.BitsPerSample == 16) {
    colorType = PNG_COLOR_TYPE_GRAY;
    bitDepth = 16;
  } else if (Params.SamplesPerPixel == 1) {
    if (!useConverted(ie24RGB)) return;
    colorType = PNG_COLOR_TYPE_PALETTE;
    bitDepth = Params.BitsPerSample;
  } else {
    if (!useConverted(ie24RGB)) return;
    if (alpha) colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  }
  const uint32_t width = uint32_t(work->Width()), height = uint32_t(work->Height());
  if (width == 0 || height == 0) Fail();
  const TIEPixelFormat workFormat = work->PixelFormat();

  // Palette output goes through the quantizer; with alpha, the exact colour and alpha pairs
  // make the palette when there are at most 256 of them.
  std::unique_ptr<TIEQuantizer> quant;
  std::unique_ptr<TPNGAlphaPalette> exact;
  TRGB qmap[256] = {};
  png_color plte[256] = {};
  if (colorType == PNG_COLOR_TYPE_PALETTE && alpha) {
    exact = TPNGAlphaPalette::Create(*work, *alpha);
    if (exact) {
      png_byte trans[256];
      for (size_t i = 0; i < exact->Entries.size(); ++i) {
        const uint32_t e = exact->Entries[i];
        plte[i] = png_color{uint8_t(e >> 24), uint8_t(e >> 16), uint8_t(e >> 8)};
        trans[i] = uint8_t(e);
      }
      if (!PNGSafeSetPLTE(s.Png, s.Info, plte, int(exact->Entries.size()))) Fail();
      png_set_tRNS(s.Png, s.Info, trans, exact->Translucent, nullptr);
    } else {
      // Too many pairs: the quantizer's 255 colours after a transparent entry 0, which every
      // pixel not fully opaque takes.
      quant = std::make_unique<TIEQuantizer>(*work, qmap, 255);
      const TRGB bg = Params.PNGBackground;
      plte[0] = png_color{bg.r, bg.g, bg.b};
      for (int i = 0; i < 255; ++i) plte[i + 1] = png_color{qmap[i].r, qmap[i].g, qmap[i].b};
      if (!PNGSafeSetPLTE(s.Png, s.Info, plte, 256)) Fail();
      png_byte trans = 0;
      png_set_tRNS(s.Png, s.Info, &trans, 1, nullptr);
    }
  } else if (colorType == PNG_COLOR_TYPE_PALETTE) {
    quant = std::make_unique<TIEQuantizer>(*work, qmap, 256);
    if (quant->Gray) {
      colorType = PNG_COLOR_TYPE_GRAY;
      greyOut = true;
    } else {
      for (int i = 0; i < 256; ++i) plte[i] = png_color{qmap[i].r, qmap[i].g, qmap[i].b};
      if (!PNGSafeSetPLTE(s.Png, s.Info, plte, 256)) Fail();
    }
  }

  const int interlace = Params.PNGInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
  if (!PNGSafeSetIHDR(s.Png, s.Info, width, height, bitDepth, colorType, interlace)) Fail();
  png_set_pHYs(s.Png, s.Info, png_uint_32(platform::Round(Params.DpiX * 100.0 / 2.54)),
               png_uint_32(platform::Round(Params.DpiY * 100.0 / 2.54)), PNG_RESOLUTION_METER);
  switch (Params.PNGFilter) {
    case 0: png_set_filter(s.Png, 0, PNG_FILTER_NONE); break;
    case 1: png_set_filter(s.Png, 0, PNG_FILTER_SUB); break;
    case 2: png_set_filter(s.Png, 0, PNG_FILTER_PAETH); break;
    default: break;
  }
  png_color_16 bkgd{};
  if (colorType == PNG_COLOR_TYPE_PALETTE && !alpha) {
    bkgd.index = png_byte(quant->RGBIndex(Params.PNGBackground));
  } else if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
    bkgd.red = Params.PNGBackground.r;
    bkgd.green = Params.PNGBackground.g;
    bkgd.blue = Params.PNGBackground.b;
  }
  if (colorType != PNG_COLOR_TYPE_PALETTE || !alpha) png_set_bKGD(s.Png, s.Info, &bkgd);
  png_set_compression_level(s.Png, Params.PNGCompression);
  if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA) png_set_bgr(s.Png);

  // Text entries: the strings live in these vectors until png_set_text has copied them.
  // tEXt chunks hold 8-bit text: the keys and values go to the ansi code page.
  std::vector<std::string> keys, values;
  if (Params.PNGTextKeys && Params.PNGTextValues) {
    int32_t n = std::min(Params.PNGTextKeys->Count(), Params.PNGTextValues->Count());
    for (int32_t i = 0; i < n; ++i) {
      keys.push_back(platform::Utf8ToAnsi(Params.PNGTextKeys->Strings(i)));
      values.push_back(platform::Utf8ToAnsi(Params.PNGTextValues->Strings(i)));
    }
  }
  std::vector<png_text> texts(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = keys[i].data();
    texts[i].text = values[i].data();
    texts[i].text_length = values[i].size();
  }
  if (!texts.empty() && !PNGSafeSetText(s.Png, s.Info, texts.data(), int(texts.size()))) Fail();

  if (!PNGSafeWriteInfo(s.Png, s.Info)) Fail();
  const int passes = png_set_interlace_handling(s.Png);
  const double factor = 100.0 / (double(height) * passes);
  const size_t bytesPerSample = bitDepth == 16 ? 2 : 1;
  std::vector<uint8_t> buf(size_t(width) * 4 * bytesPerSample + 8);
  int64_t counter = 0;
  // Rows are read by the size taken above: a handler that changes the picture stops the write.
  const TIEBitmapGuard sized{work, &Bitmap};
  for (int pass = 0; pass < passes && !Aborted(Progress); ++pass) {
    for (uint32_t y = 0; y < height && !Aborted(Progress); ++y) {
      auto* row = static_cast<uint8_t*>(work->ScanLine(int32_t(y)));
      const uint8_t* a = alpha ? static_cast<const uint8_t*>(alpha->ScanLine(int32_t(y))) : nullptr;
      uint8_t* out = buf.data();
      if (colorType == PNG_COLOR_TYPE_RGB) {
        std::memcpy(out, row, size_t(width) * 3);
      } else if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
        IEJoinBGRARow(row, a, out, int32_t(width));
      } else if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        GreyAlphaRow(row, workFormat, a, bitDepth, width, out);
      } else if (workFormat == ie1g || (workFormat == ie8g && bitDepth == 8)) {
        std::memcpy(out, row, workFormat == ie1g ? (width + 7) / 8 : width);
      } else if (workFormat == ie16g) {
        // Both bytes of each sample, most significant first.
        auto* px = reinterpret_cast<const uint16_t*>(row);
        for (uint32_t x = 0; x < width; ++x) {
          out[x * 2] = uint8_t(px[x] >> 8);
          out[x * 2 + 1] = uint8_t(px[x]);
        }
      } else {
        // Palette indices, or grey levels (the grey quantizer's indices).
        std::vector<uint8_t> idx(width);
        for (uint32_t x = 0; x < width; ++x) {
          const TRGB c{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
          if (exact)
            idx[x] = exact->Index(c, a[x]);
          else if (a)
            idx[x] = a[x] < 255 ? 0 : uint8_t(quant->RGBIndex(c) + 1);
          else
            idx[x] = uint8_t(quant->RGBIndex(c));
        }
        std::memset(out, 0, buf.size());
        if (bitDepth == 8) {
          std::memcpy(out, idx.data(), width);
        } else if (bitDepth == 16) {
          for (uint32_t x = 0; x < width; ++x) out[x * 2] = out[x * 2 + 1] = idx[x];
        } else {
          const int per = 8 / bitDepth;
          for (uint32_t x = 0; x < width; ++x) {
            uint8_t v = greyOut ? uint8_t(idx[x] >> (8 - bitDepth)) : idx[x];
            out[x / per] |= uint8_t((v & ((1 << bitDepth) - 1)) << (8 - bitDepth * (x % per + 1)));
          }
        }
      }
      if (!PNGSafeWriteRow(s.Png, out)) Fail();
      ++counter;
      if (Progress.fOnProgress.Assigned() && !IEGuardedProgress(sized, Progress, int32_t(counter * factor))) return;
    }
  }
  if (!Aborted(Progress) && !PNGSafeWriteEnd(s.Png, s.Info)) Fail();
}

}  // namespace

void WritePNGStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  IEWriteFrame(Stream, &Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { WritePNG(S, Bitmap, Params, R); });
}

}  // namespace imaging
