#include "imaging/codecs/pnm_codec.h"

#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/core/ie_memory.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/lists.h"

namespace imaging {

namespace {

bool IsAlnum(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Trim(const std::string& S) {
  size_t b = 0, e = S.size();
  while (b < e && static_cast<uint8_t>(S[b]) <= ' ') ++b;
  while (e > b && static_cast<uint8_t>(S[e - 1]) <= ' ') --e;
  return S.substr(b, e - b);
}

// Decimal value of a token; -1 when it is not a number (or is too large to matter).
int64_t TokenValue(const std::string& T) {
  if (T.empty() || T.size() > 12) return -1;
  int64_t v = 0;
  for (char c : T) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// False when the handler changed the picture whose rows the loop addresses: it stops there.
bool ReportRow(const TIEBitmapGuard& Sized, TIEProgressRec& Progress, int32_t RowsDone, int32_t Height) {
  return !Progress.fOnProgress.Assigned() ||
         IEGuardedProgress(Sized, Progress, static_cast<int32_t>(int64_t(RowsDone) * 100 / Height));
}

// Scales a sample from 0..MaxVal to 0..Top, truncating; values above MaxVal clamp to Top.
uint32_t Scale(uint64_t V, uint64_t MaxVal, uint32_t Top) {
  if (V >= MaxVal) return Top;
  return static_cast<uint32_t>(V * Top / MaxVal);
}

bool ReadBytes(platform::TStream& Stream, std::vector<uint8_t>& Buf) {
  return Stream.Read(Buf.data(), static_cast<int64_t>(Buf.size())) == static_cast<int64_t>(Buf.size());
}

// The last sample of a text raster: its digits, read no further than the number can still
// grow under MaxVal, and never into the byte after it (the raster ends the image; whitespace or
// another image may follow). Empty when the data ended first.
std::string ReadLastSample(platform::TStream& Stream, uint64_t MaxVal) {
  uint8_t c;
  std::string digits;
  for (;;) {
    if (Stream.Read(&c, 1) != 1) return {};
    if (c == '#') {
      while (Stream.Read(&c, 1) == 1 && c != '\r' && c != '\n') {
      }
      continue;
    }
    if (IsAlnum(c)) break;
  }
  if (c < '0' || c > '9') {
    // Not a number: the token is read whole, as any other sample is.
    digits.assign(1, char(c));
    while (Stream.Read(&c, 1) == 1 && IsAlnum(c)) digits += char(c);
    return digits;
  }
  uint64_t v = 0;
  for (;;) {
    digits += char(c);
    v = v * 10 + uint64_t(c - '0');
    if (v > MaxVal / 10 || digits.size() >= 12) break;
    if (Stream.Read(&c, 1) != 1) break;
    if (c < '0' || c > '9') {
      Stream.Seek(-1, platform::soCurrent);
      break;
    }
  }
  return digits;
}

}  // namespace

std::string ReadPXMHeaderToken(platform::TStream& Stream) {
  uint8_t c;
  while (Stream.Read(&c, 1) == 1) {
    if (c == '#') {
      std::string text;
      while (Stream.Read(&c, 1) == 1 && c != '\r' && c != '\n') text += static_cast<char>(c);
      return "#" + Trim(text);
    }
    if (IsAlnum(c)) {
      std::string tok(1, static_cast<char>(c));
      while (Stream.Read(&c, 1) == 1 && IsAlnum(c)) tok += static_cast<char>(c);
      return tok;
    }
  }
  return {};
}

void ReadPXMStream(platform::TStream& Source, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress) {
  // A stream that cannot seek (a pipe) is read through a forward view, which leaves it where
  // the reader stops.
  std::unique_ptr<TIEForwardReadStream> view;
  platform::TStream& Stream = IESeekableView(Source, view);
  if (!Params.PXMComments) Params.PXMComments = std::make_unique<platform::TStringList>();
  Params.PXMComments->Clear();
  std::string magic;
  int64_t width = -1, height = -1, maxval = -1;
  int field = 0;  // 0 magic, 1 width, 2 height, 3 maxval
  while (IEStreamLeft(Stream, 1) > 0) {
    std::string t = ReadPXMHeaderToken(Stream);
    if (t.empty()) break;
    if (t[0] == '#') {
      Params.PXMComments->Add(t.substr(1));
      continue;
    }
    if (field == 0) {
      magic = t;
      if (magic == "P1" || magic == "P4") maxval = 1;
    } else if (field == 1) {
      width = TokenValue(t);
    } else if (field == 2) {
      height = TokenValue(t);
      if (maxval != -1) break;
    } else {
      maxval = TokenValue(t);
      break;
    }
    ++field;
  }
  if (width < 1 || height < 1 || width > PXMMaxSide || height > PXMMaxSide) {
    Progress.Abort();
    return;
  }
  const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  Params.FreeColorMap();
  Params.Width = w;
  Params.Height = h;
  Params.OriginalWidth = w;
  Params.OriginalHeight = h;
  Params.SetDpiX(DefaultDpiX);
  Params.SetDpiY(DefaultDpiY);
  Progress.per1 = 100.0 / h;
  // A maxval of 0 or below would be a divisor: such a file is refused. Text samples scale from
  // any maxval a token can give (12 digits); binary ones are one or two bytes.
  const bool text = magic == "P2" || magic == "P3";
  if (maxval < 1 || (maxval > 65535 && !text)) {
    Progress.Abort();
    return;
  }
  const uint64_t mv = static_cast<uint64_t>(maxval);
  {
    const bool bits = magic == "P1" || magic == "P4";
    const int64_t pixelBytes = bits ? int64_t((w + 7) / 8) * h : int64_t(w) * h * 3;
    if (!Preview && !IEStreamCanFill(Stream, Stream.Position(), pixelBytes)) {
      Progress.Abort();
      return;
    }
  }

  if (magic == "P1" || magic == "P4") {
    Params.BitsPerSample = 1;
    Params.SamplesPerPixel = 1;
    if (Preview) return;
    if (!Bitmap.Allocate(w, h, ie1g)) {
      Progress.Abort();
      return;
    }
    const int32_t rowBytes = (w + 7) / 8;
    for (int32_t y = 0; y < h; ++y) {
      auto* row = static_cast<uint8_t*>(Bitmap.ScanLine(y));
      std::fill(row, row + rowBytes, 0xFF);
    }
    const TIEBitmapGuard sized{&Bitmap};
    if (magic == "P1") {
      uint8_t c;
      int32_t x = 0, y = 0;
      auto* row = static_cast<uint8_t*>(Bitmap.ScanLine(0));
      while (y < h && Stream.Read(&c, 1) == 1) {
        if (c != '0' && c != '1') continue;
        if (c == '1') row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
        if (++x == w) {
          x = 0;
          ++y;
          if (!ReportRow(sized, Progress, y, h)) return;
          if (y < h) row = static_cast<uint8_t*>(Bitmap.ScanLine(y));
        }
      }
      if (y < h) Progress.Abort();
    } else {
      std::vector<uint8_t> buf(rowBytes);
      for (int32_t y = 0; y < h; ++y) {
        if (!ReadBytes(Stream, buf)) {
          Progress.Abort();
          break;
        }
        auto* row = static_cast<uint8_t*>(Bitmap.ScanLine(y));
        for (int32_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(~buf[i]);
        if (!ReportRow(sized, Progress, y + 1, h)) return;
      }
    }
    return;
  }

  if (text) {
    const int32_t spp = magic == "P2" ? 1 : 3;
    Params.BitsPerSample = 8;
    Params.SamplesPerPixel = spp;
    if (Preview) return;
    if (!Bitmap.Allocate(w, h, ie24RGB)) {
      Progress.Abort();
      return;
    }
    bool ended = false;
    const TIEBitmapGuard sized{&Bitmap};
    for (int32_t y = 0; y < h; ++y) {
      auto* row = static_cast<uint8_t*>(Bitmap.ScanLine(y));
      if (ended) {
        // Past the end of the data every sample is black; filled at once rather than parsed
        // one empty token at a time across a large declared size.
        std::fill(row, row + size_t(w) * 3, 0);
        if (!ReportRow(sized, Progress, y + 1, h)) return;
        continue;
      }
      for (int32_t x = 0; x < w; ++x) {
        uint8_t s[3] = {};
        for (int32_t k = 0; k < spp && !ended; ++k) {
          const bool last = y == h - 1 && x == w - 1 && k == spp - 1;
          const std::string t = last ? ReadLastSample(Stream, mv) : ReadPXMHeaderToken(Stream);
          ended = t.empty();
          const int64_t v = TokenValue(t);
          s[k] = static_cast<uint8_t>(Scale(static_cast<uint64_t>(std::max<int64_t>(v, 0)), mv, 255));
        }
        if (spp == 1) s[1] = s[2] = s[0];
        row[x * 3] = s[2];
        row[x * 3 + 1] = s[1];
        row[x * 3 + 2] = s[0];
        if (ended) {
          std::fill(row + size_t(x + 1) * 3, row + size_t(w) * 3, 0);
          break;
        }
      }
      if (!ReportRow(sized, Progress, y + 1, h)) return;
    }
    // The data ended before the last sample: what it held is loaded, and the file is damaged.
    if (ended) Progress.Abort();
    return;
  }

  if (magic == "P5" || magic == "P6") {
    const int32_t spp = magic == "P5" ? 1 : 3;
    const bool wide = mv > 255;
    Params.BitsPerSample = wide ? 16 : 8;
    Params.SamplesPerPixel = spp;
    if (Preview) return;
    const bool native = wide && Params.NativePixelFormat;
    const TIEPixelFormat pf = native ? (spp == 1 ? ie16g : ieRGB48) : ie24RGB;
    if (!Bitmap.Allocate(w, h, pf)) {
      Progress.Abort();
      return;
    }
    std::vector<uint8_t> buf(size_t(w) * spp * (wide ? 2 : 1));
    const size_t outRowBytes = size_t(w) * (native ? 2 * spp : 3);
    const TIEBitmapGuard sized{&Bitmap};
    for (int32_t y = 0; y < h; ++y) {
      const int64_t got = std::max<int64_t>(0, Stream.Read(buf.data(), int64_t(buf.size())));
      if (got < int64_t(buf.size())) Progress.Abort();
      if (got == 0) {
        // Rows past the end of the data are black, never what the storage held before.
        for (int32_t r = y; r < h; ++r) {
          auto* rest = static_cast<uint8_t*>(Bitmap.ScanLine(r));
          std::fill(rest, rest + outRowBytes, 0);
        }
        break;
      }
      std::fill(buf.begin() + got, buf.end(), 0);
      void* out = Bitmap.ScanLine(y);
      for (int32_t x = 0; x < w; ++x) {
        uint32_t s[3];
        for (int32_t k = 0; k < spp; ++k) {
          const size_t i = size_t(x) * spp + k;
          s[k] = wide ? (uint32_t(buf[i * 2]) << 8 | buf[i * 2 + 1]) : buf[i];
        }
        if (spp == 1) s[1] = s[2] = s[0];
        if (native) {
          auto* o = static_cast<uint16_t*>(out);
          if (spp == 1)
            o[x] = static_cast<uint16_t>(Scale(s[0], mv, 65535));
          else
            for (int32_t k = 0; k < 3; ++k) o[x * 3 + k] = static_cast<uint16_t>(Scale(s[k], mv, 65535));
        } else {
          auto* o = static_cast<uint8_t*>(out);
          for (int32_t k = 0; k < 3; ++k)
            o[x * 3 + 2 - k] = static_cast<uint8_t>(mv == 255 ? s[k] : Scale(s[k], mv, 255));
        }
      }
      if (!ReportRow(sized, Progress, y + 1, h)) return;
    }
    return;
  }
  Progress.Abort();
}

namespace {

void WritePXM(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  if (w < 1 || h < 1 || w > PXMMaxSide || h > PXMMaxSide) {
    Progress.Abort();
    return;
  }
  Progress.per1 = 100.0 / h;
  // Short writes raise this flag and are passed on; writing carries on as the format requires.
  std::atomic<bool> aborting{false};
  auto put = [&](const void* p, size_t n) { IEStreamWriteChecked(Stream, aborting, p, static_cast<int64_t>(n)); };

  std::string comments;
  if (Params.PXMComments)
    for (int32_t i = 0; i < Params.PXMComments->Count(); ++i) comments += "\n# " + (*Params.PXMComments)[i] + "\n";

  const TIEPixelFormat pf = Bitmap.PixelFormat();
  const int32_t bps = Params.BitsPerSample, spp = Params.SamplesPerPixel;
  // One sample per pixel in the parameters may only describe the file last loaded (an
  // indexed PNG, say): a greymap is written only when the image holds nothing but greys.
  const bool greyFormat = pf == ie8g || pf == ie16g || pf == ie32f;
  const bool rgbFormat = pf == ie24RGB || pf == ie32RGB || pf == ieRGB48 || pf == ie8p;
  const bool grey = greyFormat || (rgbFormat && Bitmap.IsGrayScale());
  enum { kP4, kP5, kP6From24Wide, kP6From48, kP6 } form;
  if (pf == ie1g || (bps == 1 && spp == 1))
    form = kP4;
  else if (bps == 8 && spp == 1 && grey)
    form = kP5;
  else if (bps == 16 && spp == 3 && pf == ie24RGB)
    form = kP6From24Wide;
  else if (pf == ieRGB48)
    form = kP6From48;
  else if ((bps == 8 && spp == 3) || pf == ie24RGB || (spp == 1 && !grey))
    form = kP6;
  else
    return;
  // Rows are taken as the form expects; a mismatched image is written through an ie24RGB copy
  // (or an ie1g copy for P4) so the rows always hold what the header says.
  TIEBitmap* src = &Bitmap;
  std::unique_ptr<TIEBitmap> copy;
  const TIEPixelFormat need = form == kP4 ? ie1g : form == kP6From48 ? ieRGB48 : ie24RGB;
  if (pf != need) {
    // One that cannot be made writes nothing, with the abort flag.
    if (!(copy = IEWriterCopy(Bitmap, need, Progress))) return;
    src = copy.get();
  }

  std::string head;
  switch (form) {
    case kP4: head = "P4 "; break;
    case kP5: head = "P5 "; break;
    default: head = "P6 "; break;
  }
  head += comments + std::to_string(w) + " " + std::to_string(h);
  if (form == kP5 || form == kP6) head += " 255";
  if (form == kP6From24Wide || form == kP6From48) head += " 65535";
  head += "\n";
  put(head.data(), head.size());

  std::vector<uint8_t> out;
  const TIEBitmapGuard sized{src};
  for (int32_t y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint8_t*>(src->ScanLine(y));
    out.clear();
    switch (form) {
      case kP4:
        for (int32_t i = 0; i < (w + 7) / 8; ++i) out.push_back(static_cast<uint8_t>(~row[i]));
        if (w % 8) out.back() &= static_cast<uint8_t>(0xFF00 >> (w % 8));
        break;
      case kP5:
        for (int32_t x = 0; x < w; ++x)
          out.push_back(static_cast<uint8_t>((row[x * 3 + 2] * 21 + row[x * 3 + 1] * 71 + row[x * 3] * 8) / 100));
        break;
      case kP6From24Wide:
        for (int32_t x = 0; x < w; ++x)
          for (int32_t k = 2; k >= 0; --k) {
            const uint16_t v = static_cast<uint16_t>(row[x * 3 + k] * 257);
            out.push_back(static_cast<uint8_t>(v >> 8));
            out.push_back(static_cast<uint8_t>(v));
          }
        break;
      case kP6From48: {
        const auto* r16 = reinterpret_cast<const uint16_t*>(row);
        for (int32_t i = 0; i < w * 3; ++i) {
          out.push_back(static_cast<uint8_t>(r16[i] >> 8));
          out.push_back(static_cast<uint8_t>(r16[i]));
        }
        break;
      }
      case kP6:
        for (int32_t x = 0; x < w; ++x) {
          out.push_back(row[x * 3 + 2]);
          out.push_back(row[x * 3 + 1]);
          out.push_back(row[x * 3]);
        }
        break;
    }
    put(out.data(), out.size());
    if (!ReportRow(sized, Progress, y + 1, h)) return;
  }
  if (aborting) Progress.Abort();
}

}  // namespace

void WritePXMStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  IEWriteFrame(Stream, &Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { WritePXM(S, Bitmap, Params, R); });
}

}  // namespace imaging
