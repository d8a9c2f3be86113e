#include "imaging/codecs/jpeg2000/jpeg2000_codec.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/codecs/jpeg2000/j2k_library_adapter.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_defaults.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/core/ie_routines.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/formats/ie_formats_startup.h"

namespace imaging {

int32_t IEJ2KCrToR[256];
int32_t IEJ2KCbToB[256];
int32_t IEJ2KCrToG[256];
int32_t IEJ2KCbToG[256];

void IEJ2KBuildYCbCrTables() {
  // The coefficients are single precision, as the tables were always built.
  const float kr = 0.299f, kg = 0.587f, kb = 0.114f;
  const float cR = 2 - 2 * kr;
  const float cB = 2 - 2 * kb;
  const float gR = kr * cR / kg;
  const float gB = kb * cB / kg;
  for (int32_t i = 0; i < 256; ++i) {
    const double d = i - 128;
    IEJ2KCrToR[i] = int32_t(std::nearbyint(double(cR) * d));
    IEJ2KCbToB[i] = int32_t(std::nearbyint(double(cB) * d));
    IEJ2KCrToG[i] = -int32_t(std::nearbyint(double(gR) * d));
    IEJ2KCbToG[i] = -int32_t(std::nearbyint(double(gB) * d));
  }
}

void IEJ2000StaticInit() {
  IEJ2KBuildYCbCrTables();
  J2KInit();
}

void IEJ2000StaticFree() { J2KClearFormats(); }

namespace {

// False when the handler changed the picture whose rows the loop addresses: it stops there.
bool ReportRow(const TIEBitmapGuard& Sized, TIEProgressRec& Progress, int32_t Row, int32_t Height) {
  return !Progress.fOnProgress.Assigned() ||
         IEGuardedProgress(Sized, Progress, int32_t(std::trunc(Row * (100.0 / Height))));
}

bool Aborted(const TIEProgressRec& Progress) { return Progress.Aborting && *Progress.Aborting; }

// The library's sample planes are allocated before a row is decoded: each plane (32 bits a
// sample) must be within the memory budget of loads, as each of a bitmap's allocations is, and
// the planes together within what may be allocated. How far the data compresses is no measure:
// a uniform picture of millions of pixels codes to a few hundred bytes, and any image within
// the budget costs no more than a plain one of its size.
bool AdmitSamples(int64_t SampleBytes, int64_t Width, int64_t Height, void*) {
  // Held to the budget even outside a load: the planes are the library's, no bitmap asks. Not
  // while this process reads back its own stream (a lifted scope).
  const int64_t budget = IELoadBudgetInForce();
  if (Width <= 0 || Height <= 0 || (budget > 0 && IEPictureBytes(Width, Height, 32) > budget)) {
    IELoadBudgetAllows(Width, Height, 32);  // records the refusal for the load in progress
    return false;
  }
  return IEAllocationAllowed(SampleBytes);
}

struct TImageGuard {
  TJ2KImage* Image = nullptr;
  ~TImageGuard() { J2KImageDestroy(Image); }
};

// Sample index of every image column and row in one component; outside it, 0.
struct TIndexMaps {
  std::vector<int32_t> Cols, Rows;
  TIndexMaps(const TJ2KCmptParams& C, int32_t Width, int32_t Height) : Cols(size_t(Width)), Rows(size_t(Height)) {
    for (int32_t x = 0; x < Width; ++x) {
      int32_t i = (x - C.Left) / std::max(C.HStep, 1);
      Cols[size_t(x)] = i < 0 || i >= C.Width ? 0 : i;
    }
    for (int32_t y = 0; y < Height; ++y) {
      int32_t i = (y - C.Top) / std::max(C.VStep, 1);
      Rows[size_t(y)] = i < 0 || i >= C.Height ? 0 : i;
    }
  }
};

// One component drawn on the image grid. Its samples are scaled to 8 bits a sample row at a
// time (through a table up to 16 bits), and the row kept: the image rows and columns a
// subsampled component spans read the same scaled samples, so no sample is scaled twice.
struct TChannel {
  TJ2KMatrix M;
  TIndexMaps Maps;
  int32_t Precision;
  bool Signed;
  std::vector<uint8_t> Table;  // by sample value (moved up by half the range when signed)
  std::vector<uint8_t> Scaled;
  int32_t ScaledRow = -1;
  TChannel(const TJ2KImage* Image, int32_t Cmpt, int32_t Width, int32_t Height)
      : M(J2KImageReadCmpt(Image, Cmpt)),
        Maps(J2KImageCmpt(Image, Cmpt), Width, Height),
        Precision(std::clamp(J2KImageCmpt(Image, Cmpt).Precision, 1, 31)),
        Signed(J2KImageCmpt(Image, Cmpt).Signed),
        Scaled(size_t(std::max(M.Cols, 1)), 0) {
    if (Precision > 16) return;
    const int32_t half = Signed ? 1 << (Precision - 1) : 0;
    Table.resize(size_t(1) << Precision);
    for (size_t v = 0; v < Table.size(); ++v) Table[v] = IEJ2KScaleTo8(int32_t(v) - half, Precision, Signed);
  }
  const int32_t* Row(int32_t Y) const { return M.Data + int64_t(Maps.Rows[size_t(Y)]) * M.Cols; }
  // The component's sample row under image row Y, scaled.
  const uint8_t* Row8(int32_t Y) {
    const int32_t r = Maps.Rows[size_t(Y)];
    if (r == ScaledRow) return Scaled.data();
    const int32_t* in = M.Data + int64_t(r) * M.Cols;
    if (Table.empty()) {
      for (int32_t i = 0; i < M.Cols; ++i) Scaled[size_t(i)] = IEJ2KScaleTo8(in[i], Precision, Signed);
    } else {
      const int64_t half = Signed ? int64_t(1) << (Precision - 1) : 0, top = int64_t(Table.size()) - 1;
      for (int32_t i = 0; i < M.Cols; ++i) Scaled[size_t(i)] = Table[size_t(std::clamp(in[i] + half, int64_t(0), top))];
    }
    ScaledRow = r;
    return Scaled.data();
  }
  uint8_t At8(const uint8_t* Row8, int32_t X) const { return Row8[Maps.Cols[size_t(X)]]; }
  // Whether image row Y shows the same samples as the row above it.
  bool SameAsAbove(int32_t Y) const { return Y > 0 && Maps.Rows[size_t(Y)] == Maps.Rows[size_t(Y) - 1]; }
};

uint32_t BE32(const uint8_t* P) { return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]; }
uint16_t BE16(const uint8_t* P) { return uint16_t(P[0] << 8 | P[1]); }

bool ReadAt(platform::TStream& S, int64_t Pos, int64_t End, uint8_t* Out, int64_t N) {
  return Pos >= 0 && N <= End - Pos && S.Seek(Pos, platform::soBeginning) == Pos && S.Read(Out, N) == N;
}

// The end-of-code-stream marker at or after Pos, before End: packet data never hold it (a byte
// 0xFF is followed by one below 0x90 there). -1 when there is none.
int64_t FindEOC(platform::TStream& S, int64_t Pos, int64_t End) {
  if (!IEStreamEndKnown(S)) {
    // A stream read forward only (a pipe) is read a byte at a time: a block would take what
    // follows the code stream.
    if (S.Seek(Pos, platform::soBeginning) != Pos) return -1;
    uint8_t prev = 0, b = 0;
    for (int64_t p = Pos; p < End && S.Read(&b, 1) == 1; ++p, prev = b)
      if (p > Pos && prev == 0xFF && b == 0xD9) return p - 1;
    return -1;
  }
  std::vector<uint8_t> buf(65536);
  while (Pos + 2 <= End) {
    const int64_t n = std::min<int64_t>(int64_t(buf.size()), End - Pos);
    if (!ReadAt(S, Pos, End, buf.data(), n)) return -1;
    for (int64_t i = 0; i + 1 < n; ++i)
      if (buf[i] == 0xFF && buf[i + 1] == 0xD9) return Pos + i;
    Pos += n - 1;
  }
  return -1;
}

// The bytes of the code stream at At, up to and with its end-of-code-stream marker, as its
// marker lengths and tile-part lengths tell; -1 when they do not (the code stream is cut or
// damaged).
int64_t CodeStreamLength(platform::TStream& S, int64_t At, int64_t End) {
  uint8_t b[10];
  if (!ReadAt(S, At, End, b, 2) || BE16(b) != 0xFF4F) return -1;
  int64_t p = At + 2;
  for (;;) {
    if (!ReadAt(S, p, End, b, 2) || b[0] != 0xFF) return -1;
    const uint16_t marker = BE16(b);
    if (marker == 0xFFD9) return p + 2 - At;
    if (marker == 0xFF90) {
      // A tile-part: its length counts from its marker; 0 for the last one, which runs to the
      // end-of-code-stream marker after its header.
      if (!ReadAt(S, p, End, b, 10)) return -1;
      const uint32_t psot = BE32(b + 6);
      if (psot != 0) {
        if (psot < 14) return -1;
        p += psot;
        continue;
      }
      p += 2 + BE16(b + 2);
      while (ReadAt(S, p, End, b, 4) && b[0] == 0xFF && BE16(b) != 0xFF93) p += 2 + BE16(b + 2);
      if (!ReadAt(S, p, End, b, 2) || BE16(b) != 0xFF93) return -1;
      const int64_t eoc = FindEOC(S, p + 2, End);
      return eoc < 0 ? -1 : eoc + 2 - At;
    }
    if (!ReadAt(S, p, End, b, 4) || BE16(b + 2) < 2) return -1;
    p += 2 + BE16(b + 2);
  }
}

// The bytes of the JP2 file at At: its boxes, up to one that runs to the end of the data, or
// to what is not a box of it (another file's signature box, other data). A box longer than
// the data that remain takes them all. CodeEnd receives where the code stream's box ends (-1
// without one): the picture is decoded from the bytes up to there, the same whether what
// follows (boxes the decoder has no use for, or damage) was read or, from a pipe, not.
int64_t JP2Length(platform::TStream& S, int64_t At, int64_t End, int64_t& CodeEnd) {
  CodeEnd = -1;
  constexpr uint32_t kSignatureBox = 0x6A502020, kCodeStreamBox = 0x6A703263;  // "jP  ", "jp2c"
  int64_t p = At;
  uint8_t b[16];
  while (ReadAt(S, p, End, b, 8)) {
    uint64_t len = BE32(b);
    const uint32_t type = BE32(b + 4);
    int64_t header = 8;
    if (len == 1) {
      if (!ReadAt(S, p + 8, End, b, 8)) break;
      len = uint64_t(BE32(b)) << 32 | BE32(b + 4);
      header = 16;
    }
    if (p > At && type == kSignatureBox) break;
    if (len == 0) {
      const int64_t code = type == kCodeStreamBox ? CodeStreamLength(S, p + header, End) : -1;
      if (code >= 0) return p + header + code - At;
      // A box that runs to the end of the data: as far as a pipe gives them.
      S.Seek(p, platform::soBeginning);
      return p + IEStreamLeft(S, End - p) - At;
    }
    if (len < uint64_t(header)) break;
    // Asked of the stream as far as the box reaches, so that a pipe is read no further; a box
    // longer than the data that remain takes them all.
    const int64_t reach = int64_t(std::min<uint64_t>(len, uint64_t(End - p)));
    if (S.Seek(p, platform::soBeginning) != p) break;
    const int64_t held = IEStreamLeft(S, reach);
    if (held < reach || len > uint64_t(End - p)) return p + held - At;
    p += int64_t(len);
    if (type == kCodeStreamBox && CodeEnd < 0) CodeEnd = p - At;
    // Boxes after the code stream's are told from another file only by reading them: a
    // stream read forward only (a pipe) is not read past the code stream.
    if (type == kCodeStreamBox && !IEStreamEndKnown(S)) break;
  }
  return p - At;
}

// The bytes of the JPEG 2000 data at the stream position (the position is restored); -1 when
// they cannot be told. Decoded receives how many of them the decoder is given (a JP2 file's up
// to the end of its code stream's box).
int64_t DataLength(platform::TStream& Stream, int64_t& Decoded) {
  const int64_t at = Stream.Position();
  int64_t n = -1, code = -1;
  try {
    // A stream read forward only (a pipe) has no end to give: its data tell where they end.
    const int64_t end = IEStreamEndKnown(Stream) ? Stream.Size() : INT64_MAX;
    if (IsJP2(Stream))
      n = JP2Length(Stream, at, end, code);
    else if (IsJ2K(Stream))
      n = CodeStreamLength(Stream, at, end);
  } catch (...) {
    n = -1;
  }
  Decoded = n >= 0 && code >= 0 ? std::min(n, code) : n;
  Stream.SetPosition(at);
  return n;
}

// Decodes the image at the stream position, its sample planes bounded by the budget; null when
// the data is not JPEG 2000 or cannot be decoded. The library sees only the file's or code
// stream's own bytes, and the stream is left at their end: another file may follow.
TJ2KImage* DecodeImage(platform::TStream& Stream) {
  if (!IsJP2(Stream) && !IsJ2K(Stream)) return nullptr;
  const int64_t start = Stream.Position();
  int64_t decoded = -1;
  const int64_t length = DataLength(Stream, decoded);
  TJ2KStream* js = J2KStreamOpen(Stream, "rb");
  J2KStreamSetLength(js, decoded);
  TJ2KImage* image = J2KImageDecode(js, -1, nullptr, AdmitSamples, nullptr);
  J2KStreamClose(js);
  if (image && length >= 0) Stream.SetPosition(start + length);
  return image;
}

// The opacity component: the one so typed (a JP2 file's channel definitions), else the one
// after the colour channels of a code stream that has exactly one more (as other readers
// take a fourth component of RGB and a second of gray); -1 without one.
int32_t OpacityComponent(const TJ2KImage* Image, int32_t Samples) {
  const int32_t typed = J2KImageGetCmptByType(Image, kJ2KTypeOpacity);
  if (typed >= 0) return typed;
  return J2KImageNumCmpts(Image) == Samples + 1 ? Samples : -1;
}

}  // namespace

uint8_t IEJ2KScaleTo8(int32_t Value, int32_t Precision, bool Signed) {
  const int64_t top = (int64_t(1) << std::clamp(Precision, 1, 31)) - 1;
  const int64_t v = std::clamp<int64_t>(Signed ? int64_t(Value) + (top + 1) / 2 : int64_t(Value), 0, top);
  return uint8_t(v * 255 / top);
}

bool ReadJPEG2000GraySamples(platform::TStream& Stream, TJ2KGraySamples& Out) {
  TImageGuard image;
  image.Image = DecodeImage(Stream);
  if (!image.Image || J2KImageNumCmpts(image.Image) < 1) return false;
  Out.Width = J2KImageWidth(image.Image);
  Out.Height = J2KImageHeight(image.Image);
  const TChannel ch(image.Image, 0, Out.Width, Out.Height);
  Out.Precision = ch.Precision;
  Out.Signed = ch.Signed;
  Out.Values.resize(size_t(int64_t(Out.Width) * Out.Height));
  for (int32_t y = 0; y < Out.Height; ++y) {
    const int32_t* row = ch.Row(y);
    int32_t* out = Out.Values.data() + int64_t(y) * Out.Width;
    for (int32_t x = 0; x < Out.Width; ++x) out[x] = row[ch.Maps.Cols[size_t(x)]];
  }
  return true;
}

void ReadJPEG2000Stream(platform::TStream& Source, TIEBitmap& Bitmap, TIOParamsVals& Params,
                        TIEProgressRec& Progress, bool Preview) {
  // A stream that cannot seek (a pipe) is read through a forward view, which leaves it where
  // the reader stops.
  std::unique_ptr<TIEForwardReadStream> view;
  platform::TStream& Stream = IESeekableView(Source, view);
  TImageGuard image;
  image.Image = DecodeImage(Stream);
  if (!image.Image) {
    Progress.Abort();
    return;
  }
  TJ2KImage* img = image.Image;
  const int32_t width = J2KImageWidth(img);
  const int32_t height = J2KImageHeight(img);
  Params.SetImageCount(1);

  auto byType = [&](int32_t Type, int32_t Fallback) {
    const int32_t c = J2KImageGetCmptByType(img, Type);
    return c >= 0 ? c : Fallback;
  };
  const int32_t space = J2KImageColorSpace(img);
  int32_t chosen[3] = {0, 0, 0};
  int32_t samples;
  switch (space) {
    case kJ2KColorRGB:
      chosen[0] = byType(0, 0), chosen[1] = byType(1, 1), chosen[2] = byType(2, 2);
      samples = 3;
      break;
    case kJ2KColorYCbCr:
      chosen[0] = byType(0, 0), chosen[1] = byType(1, 0), chosen[2] = byType(2, 0);
      samples = 3;
      break;
    case kJ2KColorGray:
      chosen[0] = byType(0, 0);
      samples = 1;
      break;
    default: Progress.Abort(); return;
  }
  const int32_t numCmpts = J2KImageNumCmpts(img);
  // A colour image needs its three channels; fewer are shown as gray from the first.
  if (samples == 3 && numCmpts < 3) samples = 1;
  for (int32_t& c : chosen) c = std::min(c, numCmpts - 1);
  Params.SamplesPerPixel = samples;
  Params.BitsPerSample = J2KImageCmpt(img, chosen[0]).Precision;
  Params.SetDpiX(DefaultDpiX);
  Params.SetDpiY(DefaultDpiY);
  Params.FreeColorMap();
  Params.Width = Params.OriginalWidth = width;
  Params.Height = Params.OriginalHeight = height;
  if (Preview) return;

  const bool bilevel = Params.BitsPerSample == 1 && samples == 1;
  if (!Bitmap.Allocate(width, height, bilevel ? ie1g : ie24RGB)) {
    Progress.Abort();
    return;
  }
  std::vector<std::unique_ptr<TChannel>> ch;
  for (int32_t i = 0; i < samples; ++i) ch.push_back(std::make_unique<TChannel>(img, chosen[i], width, height));
  const int32_t opacity = OpacityComponent(img, samples);
  std::unique_ptr<TChannel> alpha;
  TIEBitmap* alphaPlane = nullptr;
  if (opacity >= 0 && opacity < numCmpts) {
    alpha = std::make_unique<TChannel>(img, opacity, width, height);
    alphaPlane = Bitmap.GetAlphaChannel();
    if (!alphaPlane) {
      Progress.Abort();
      return;
    }
  }
  const bool ycc = space == kJ2KColorYCbCr && samples == 3;
  bool plain8 = !ycc && samples == 3;
  for (int32_t i = 0; i < samples; ++i) {
    const TJ2KCmptParams p = J2KImageCmpt(img, chosen[i]);
    plain8 = plain8 && p.Precision == 8 && !p.Signed && p.Left == 0 && p.Top == 0 && p.HStep == 1 && p.VStep == 1 &&
             p.Width == width && p.Height == height;
  }
  // A row that shows the same samples as the one above (components subsampled vertically) is
  // a copy of it.
  const int64_t rowBytes = bilevel ? (int64_t(width) + 7) / 8 : int64_t(width) * 3;
  std::vector<uint8_t> above, alphaAbove;
  const TIEBitmapGuard sized{&Bitmap};
  for (int32_t y = 0; y < height; ++y) {
    auto* out = static_cast<uint8_t*>(Bitmap.ScanLine(y));
    bool repeat = !plain8;
    for (const auto& c : ch) repeat = repeat && c->SameAsAbove(y);
    if (alpha) repeat = repeat && alpha->SameAsAbove(y);
    if (repeat) {
      std::memcpy(out, above.data(), size_t(rowBytes));
      if (alpha) std::memcpy(alphaPlane->ScanLine(y), alphaAbove.data(), size_t(width));
      if (!ReportRow(sized, Progress, y, height) || Aborted(Progress)) return;
      continue;
    }
    if (samples == 3 && plain8) {
      // Full-size 8-bit channels: the common case, without the index maps.
      const int32_t* r0 = ch[0]->Row(y);
      const int32_t* r1 = ch[1]->Row(y);
      const int32_t* r2 = ch[2]->Row(y);
      for (int32_t x = 0; x < width; ++x, out += 3) {
        out[0] = uint8_t(r2[x]);
        out[1] = uint8_t(r1[x]);
        out[2] = uint8_t(r0[x]);
      }
    } else if (samples == 3) {
      const uint8_t* r0 = ch[0]->Row8(y);
      const uint8_t* r1 = ch[1]->Row8(y);
      const uint8_t* r2 = ch[2]->Row8(y);
      for (int32_t x = 0; x < width; ++x, out += 3) {
        const uint8_t a = ch[0]->At8(r0, x), b = ch[1]->At8(r1, x), c = ch[2]->At8(r2, x);
        if (ycc) {
          out[0] = uint8_t(std::clamp(a + IEJ2KCbToB[b], 0, 255));
          out[1] = uint8_t(std::clamp(a + IEJ2KCbToG[b] + IEJ2KCrToG[c], 0, 255));
          out[2] = uint8_t(std::clamp(a + IEJ2KCrToR[c], 0, 255));
        } else {
          out[0] = c;
          out[1] = b;
          out[2] = a;
        }
      }
    } else {
      const uint8_t* r0 = ch[0]->Row8(y);
      if (bilevel) {
        std::fill(out, out + (width + 7) / 8, uint8_t(0));
        for (int32_t x = 0; x < width; ++x)
          if (ch[0]->At8(r0, x) != 0) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
      } else {
        for (int32_t x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = ch[0]->At8(r0, x);
      }
    }
    if (!plain8 && y + 1 < height) {
      const auto* row = static_cast<const uint8_t*>(Bitmap.ScanLine(y));
      above.assign(row, row + rowBytes);
    }
    if (alpha) {
      const uint8_t* ra = alpha->Row8(y);
      auto* a = static_cast<uint8_t*>(alphaPlane->ScanLine(y));
      for (int32_t x = 0; x < width; ++x) a[x] = alpha->At8(ra, x);
      if (!plain8 && y + 1 < height) alphaAbove.assign(a, a + width);
    }
    if (!ReportRow(sized, Progress, y, height) || Aborted(Progress)) return;
  }
  if (alphaPlane) alphaPlane->SyncFull();
}

namespace {

void WriteJPEG2000(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params,
                   TIEProgressRec& Progress, int32_t FileKind) {
  const TIEPixelFormat pf = Bitmap.PixelFormat();
  const int32_t width = Bitmap.Width(), height = Bitmap.Height();
  const int32_t format = J2KFormatLookup(FileKind == 0 ? "jp2" : "jpc");
  if ((pf != ie1g && pf != ie24RGB) || width <= 0 || height <= 0 || format < 0) {
    Progress.Abort();
    return;
  }
  if (pf == ie1g) {
    Params.BitsPerSample = 1;
    Params.J2000ColorSpace = 0;
  }
  if (Params.J2000ColorSpace > 2) {
    Progress.Abort();
    return;
  }
  TJ2KCmptParams cp;
  cp.Width = width;
  cp.Height = height;
  cp.Precision = std::clamp(Params.BitsPerSample, 1, 16);
  const double maxval = double((int64_t(1) << cp.Precision) - 1);
  auto scale = [maxval](int32_t v) { return int32_t(std::trunc(v / 255.0 * maxval)); };

  const bool gray = Params.J2000ColorSpace == 0;
  TIEBitmap* alpha = !gray && Bitmap.HasAlphaChannel() ? Bitmap.GetAlphaChannel() : nullptr;
  if (alpha && alpha->Full) alpha = nullptr;
  const int32_t wR = IEGrayWeightR, wG = IEGrayWeightG, wB = IEGrayWeightB;
  const TIEBitmapGuard sized{&Bitmap};
  // The library's image of the picture's samples: kMade, or kStopped when the handler of a
  // reported row stopped the save, kFailed when it cannot be made.
  enum TBuilt { kMade, kStopped, kFailed };
  auto build = [&](TImageGuard& Image, bool Report) {
    if (gray) {
      Image.Image = J2KImageCreate(1, &cp, kJ2KColorGray);
      if (Image.Image) J2KImageSetCmptType(Image.Image, 0, 0);
    } else {
      Image.Image = J2KImageCreate0();
      if (Image.Image) {
        J2KImageSetColorSpace(Image.Image, kJ2KColorRGB);
        const int32_t n = alpha ? 4 : 3;
        for (int32_t i = 0; i < n; ++i) {
          if (!J2KImageAddCmpt(Image.Image, i, cp)) return kFailed;
          J2KImageSetCmptType(Image.Image, i, i < 3 ? i : kJ2KTypeOpacity);
        }
      }
    }
    if (!Image.Image) return kFailed;
    for (int32_t y = 0; y < height; ++y) {
      const auto* in = static_cast<const uint8_t*>(Bitmap.ScanLine(y));
      if (gray) {
        int32_t* out = J2KImageCmptRow(Image.Image, 0, y);
        if (pf == ie1g) {
          for (int32_t x = 0; x < width; ++x) out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
        } else {
          for (int32_t x = 0; x < width; ++x, in += 3)
            out[x] = scale((in[2] * wR + in[1] * wG + in[0] * wB) / 100);
        }
      } else {
        int32_t* r = J2KImageCmptRow(Image.Image, 0, y);
        int32_t* g = J2KImageCmptRow(Image.Image, 1, y);
        int32_t* b = J2KImageCmptRow(Image.Image, 2, y);
        for (int32_t x = 0; x < width; ++x, in += 3) {
          r[x] = scale(in[2]);
          g[x] = scale(in[1]);
          b[x] = scale(in[0]);
        }
        if (alpha) {
          const auto* a = static_cast<const uint8_t*>(alpha->ScanLine(y));
          int32_t* o = J2KImageCmptRow(Image.Image, 3, y);
          for (int32_t x = 0; x < width; ++x) o[x] = scale(a[x]);
        }
      }
      if (Report && (!ReportRow(sized, Progress, y, height) || Aborted(Progress))) return kStopped;
    }
    return kMade;
  };
  const std::string options = "rate=" + IEFloatToAnsiStrDot(Params.J2000Rate) +
                              (Params.J2000ProgressionOrder == 1 ? " prg=rlcp" : " prg=lrcp");
  // Lossless code of busy samples of few bits (a 1-bit picture of fine detail) can take more
  // than the library's output buffer for a tile. Such a picture is coded again without wavelet
  // levels (its samples as they are, about a bit each for a 1-bit picture), and then in tiles of
  // 32 x 32, each with the buffer's 500 spare bytes: 5 bits a sample more than its precision
  // gives. The library drops the samples of an image it failed on, so each try makes its own.
  // The encoder writes the file only when it is whole: the caller's stream is left as it was by
  // a try that failed, and by a save that fails.
  int32_t rc = -1;
  bool first = true;
  for (const char* fallback : {"", " levels=0", " levels=0 tile=32"}) {
    TImageGuard image;
    const TBuilt built = build(image, first);
    if (built == kStopped) return;
    if (built == kFailed) return Progress.Abort();
    first = false;
    TJ2KStream* js = J2KStreamOpen(Stream, "w+b");
    rc = J2KImageEncode(image.Image, js, format, (options + fallback).c_str());
    J2KStreamFlush(js);
    J2KStreamClose(js);
    if (rc == 0) break;
  }
  // The encoder's result is the only sign of a stream that took nothing or of options it
  // refused: a file that did not come out is a failed save.
  if (rc != 0) Progress.Abort();
}

}  // namespace

void WriteJPEG2000Stream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params,
                         TIEProgressRec& Progress, int32_t FileKind) {
  IEWriteFrame(Stream, &Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { WriteJPEG2000(S, Bitmap, Params, R, FileKind); });
}

}  // namespace imaging
