#include "imaging/codecs/png/png_writer.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/png/png_common.h"
#include "imaging/core/convert/ie_quantizer.h"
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

}  // namespace

void WritePNGStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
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

  // Work image: rows are read by the pixel format they really have, so anything the
  // row builders below do not know is converted first. A grey image with alpha goes the
  // palette way, whose transparent entry keeps the alpha.
  const TIEPixelFormat src = Bitmap.PixelFormat();
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* work = &Bitmap;
  TIEPixelFormat want = ie24RGB;
  if (Params.SamplesPerPixel == 1 && Params.BitsPerSample == 1)
    want = ie1g;
  else if (Params.SamplesPerPixel == 1 && src == ie8g && Params.BitsPerSample == 8 && !alpha)
    want = ie8g;
  else if (Params.SamplesPerPixel == 1 && src == ie16g && Params.BitsPerSample == 16 && !alpha)
    want = ie16g;
  if (src != want) {
    copy = std::make_unique<TIEBitmap>();
    copy->Assign(&Bitmap);
    if (!copy->ConvertToPixelFormat(want)) Fail();
    work = copy.get();
  }
  const uint32_t width = uint32_t(work->Width()), height = uint32_t(work->Height());
  if (width == 0 || height == 0) Fail();

  int colorType = PNG_COLOR_TYPE_RGB, bitDepth = 8;
  if (want == ie1g) {
    colorType = PNG_COLOR_TYPE_GRAY;
    bitDepth = 1;
    alpha = nullptr;
  } else if (want == ie8g || want == ie16g) {
    colorType = PNG_COLOR_TYPE_GRAY;
    bitDepth = want == ie16g ? 16 : 8;
    alpha = nullptr;
  } else if (Params.SamplesPerPixel == 1) {
    colorType = PNG_COLOR_TYPE_PALETTE;
    // A palette with its transparent entry is always 8 bits, whatever depth was asked for.
    bitDepth = alpha ? 8 : Params.BitsPerSample;
  } else if (alpha) {
    colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  }

  // Palette output goes through the quantizer.
  std::unique_ptr<TIEQuantizer> quant;
  TRGB qmap[256] = {};
  png_color plte[256] = {};
  bool greyOut = false;
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    if (alpha) {
      quant = std::make_unique<TIEQuantizer>(*work, qmap, 255);
      const TRGB bg = Params.PNGBackground;
      plte[0] = png_color{bg.r, bg.g, bg.b};
      for (int i = 0; i < 255; ++i) plte[i + 1] = png_color{qmap[i].r, qmap[i].g, qmap[i].b};
      if (!PNGSafeSetPLTE(s.Png, s.Info, plte, 256)) Fail();
      png_byte trans = 0;
      png_set_tRNS(s.Png, s.Info, &trans, 1, nullptr);
    } else {
      quant = std::make_unique<TIEQuantizer>(*work, qmap, 256);
      if (quant->Gray) {
        colorType = PNG_COLOR_TYPE_GRAY;
        greyOut = true;
      } else {
        for (int i = 0; i < 256; ++i) plte[i] = png_color{qmap[i].r, qmap[i].g, qmap[i].b};
        if (!PNGSafeSetPLTE(s.Png, s.Info, plte, 256)) Fail();
      }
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
  for (int pass = 0; pass < passes && !Aborted(Progress); ++pass) {
    for (uint32_t y = 0; y < height && !Aborted(Progress); ++y) {
      auto* row = static_cast<uint8_t*>(work->ScanLine(int32_t(y)));
      uint8_t* out = buf.data();
      if (want == ie1g || (want == ie8g && bitDepth == 8)) {
        std::memcpy(out, row, want == ie1g ? (width + 7) / 8 : width);
      } else if (want == ie16g) {
        // Both bytes of each sample, most significant first.
        auto* px = reinterpret_cast<const uint16_t*>(row);
        for (uint32_t x = 0; x < width; ++x) {
          out[x * 2] = uint8_t(px[x] >> 8);
          out[x * 2 + 1] = uint8_t(px[x]);
        }
      } else if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
        auto* a = static_cast<const uint8_t*>(alpha->ScanLine(int32_t(y)));
        for (uint32_t x = 0; x < width; ++x) {
          out[x * 4] = row[x * 3];
          out[x * 4 + 1] = row[x * 3 + 1];
          out[x * 4 + 2] = row[x * 3 + 2];
          out[x * 4 + 3] = a[x];
        }
      } else if (colorType == PNG_COLOR_TYPE_RGB) {
        std::memcpy(out, row, size_t(width) * 3);
      } else {
        // Palette indices or grey levels from the quantizer.
        const uint8_t* a = alpha ? static_cast<const uint8_t*>(alpha->ScanLine(int32_t(y))) : nullptr;
        std::vector<uint8_t> idx(width);
        for (uint32_t x = 0; x < width; ++x) {
          const TRGB c{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
          if (a)
            idx[x] = a[x] < 255 ? 0 : uint8_t(quant->RGBIndex(c) + 1);
          else
            idx[x] = greyOut ? uint8_t((c.r * 21 + c.g * 71 + c.b * 8) / 100) : uint8_t(quant->RGBIndex(c));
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
      if (Progress.fOnProgress.Assigned()) Progress.fOnProgress(Progress.Sender, int32_t(counter * factor));
    }
  }
  if (!Aborted(Progress) && !PNGSafeWriteEnd(s.Png, s.Info)) Fail();
}

}  // namespace imaging
