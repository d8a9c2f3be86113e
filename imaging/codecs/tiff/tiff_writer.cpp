#include "imaging/codecs/tiff/tiff_writer.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>

#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/metadata/tiff_entries.h"
#include "imaging/codecs/tiff/tiff_write_rows.h"
#include "imaging/core/convert/ie_quantizer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/ie_icc.h"
#include "imaging/metadata/ie_imaging_annot.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/processing/ie_color_ops.h"

namespace imaging {

namespace {

uint32_t LE32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// Formats the rows are written from; anything else is written from a 24-bit copy.
bool WritableFormat(TIEPixelFormat F) {
  return F == ie1g || F == ie8p || F == ie8g || F == ie16g || F == ie24RGB || F == ieCMYK || F == ieRGB48;
}

bool HasTransparency(TIEBitmap& B) { return B.HasAlphaChannel() && !B.GetAlphaChannel()->Full; }

// Whether a palette picture uses an index of First or above.
bool UsesIndexFrom(TIEBitmap& B, int32_t First) {
  for (int32_t y = 0; y < B.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(B.ScanLine(y));
    if (std::any_of(row, row + B.Width(), [&](uint8_t i) { return i >= First; })) return true;
  }
  return false;
}

// The page's work bitmap: the caller's, or a converted copy that this owns. A copy that cannot be
// made fails the page (the abort flag, nothing written): the rows of the unconverted picture
// would be written as if converted.
struct TWorkBitmap {
  TIEBitmap* Bitmap = nullptr;
  std::unique_ptr<TIEBitmap> Owned;
  const TIEProgressRec* Progress = nullptr;

  [[nodiscard]] bool ConvertTo(TIEPixelFormat F) {
    std::unique_ptr<TIEBitmap> copy = IEWriterCopy(*Bitmap, F, *Progress);
    if (!copy) return false;
    Owned = std::move(copy);
    Bitmap = Owned.get();
    return true;
  }
  [[nodiscard]] bool MakeOwned() { return Owned || ConvertTo(Bitmap->PixelFormat()); }
};

// Steps 1-2: the bitmap the rows come from, and the palette reduction. False when a copy the
// page needs cannot be made.
[[nodiscard]] bool PrepareWorkBitmap(TWorkBitmap& W, TIOParamsVals& P, TTIFFPageState& S) {
  TIEPixelFormat f = W.Bitmap->PixelFormat();
  if (!WritableFormat(f)) {
    if (!W.ConvertTo(ie24RGB)) return false;
    f = ie24RGB;
  }
  // One sample a pixel leaves no room for alpha: a grey picture with transparency goes as
  // grey and alpha, a colour one as RGB and alpha (JPEG pages hold no alpha anyway).
  const bool jpeg = P.TIFFCompression == 6 || P.TIFFCompression == 7;
  if (HasTransparency(*W.Bitmap) && P.SamplesPerPixel == 1 && f != ie16g && !jpeg) {
    P.BitsPerSample = 8;
    if (f == ie1g || f == ie8g || W.Bitmap->IsGrayScale()) {
      if (f != ie8g && !W.ConvertTo(ie8g)) return false;
      P.TIFFPhotometric = 1;
      return true;
    }
    P.SamplesPerPixel = 3;
  }
  const bool oneBit = P.BitsPerSample == 1 && P.SamplesPerPixel == 1;
  // A 1-bit palette page maps bit 0 and bit 1 to the picture's two colours (black and white
  // when it has other than two).
  if (oneBit) S.Palette = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
  if (!oneBit && f == ie1g) {
    if (!W.ConvertTo(ie24RGB)) return false;
  } else if (oneBit && f != ie1g) {
    TRGB first{}, second{};
    if (auto two = IEConvertTwoColorsTo1Bit(W.Bitmap, first, second)) {
      S.Palette = {first, second};
      W.Owned = std::move(two);
      W.Bitmap = W.Owned.get();
    } else if (!W.ConvertTo(ie1g)) {
      return false;
    }
  } else if (f == ie8p && P.SamplesPerPixel == 1 && P.BitsPerSample < 8 &&
             UsesIndexFrom(*W.Bitmap, 1 << P.BitsPerSample)) {
    // Indices that do not fit the depth: the palette is built again from the colours.
    if (!W.ConvertTo(ie24RGB)) return false;
  } else if (P.SamplesPerPixel != 1 && (f == ie8p || f == ie8g || f == ie16g)) {
    // Several samples asked of a one-channel bitmap: its pixels are expanded to RGB.
    if (!W.ConvertTo(f == ie16g ? ieRGB48 : ie24RGB)) return false;
  }
  const int32_t b = P.BitsPerSample;
  if (P.SamplesPerPixel == 1 && ((b >= 2 && b <= 8) || b == 16)) {
    const int32_t colours = std::min(1 << std::min(b, 8), 256);
    S.Palette.assign(size_t(colours), TRGB{});
    if (W.Bitmap->PixelFormat() == ie8p) {
      for (int32_t i = 0; i < colours && i < W.Bitmap->PaletteLength(); ++i)
        S.Palette[size_t(i)] = W.Bitmap->GetPaletteColor(i);
    } else {
      S.Quantizer = std::make_unique<TIEQuantizer>(*W.Bitmap, S.Palette.data(), colours);
    }
    if (P.TIFFCompression != 5 && P.TIFFCompression != 8 && P.TIFFCompression != 9) P.TIFFCompression = 0;
    if (W.Bitmap->PixelFormat() != ie8p && W.Bitmap->IsGrayScale()) {
      P.TIFFPhotometric = 1;
    } else {
      P.TIFFPhotometric = 3;
      if (P.BitsPerSample == 16) P.BitsPerSample = 8;
    }
  }
  return true;
}

// Step 3: what the bitmap and the compression allow.
void AdjustParams(TIEPixelFormat F, TIOParamsVals& P) {
  int32_t& s = P.SamplesPerPixel;
  int32_t& b = P.BitsPerSample;
  uint8_t& ph = P.TIFFPhotometric;
  auto rgb48 = [&] {
    if (F == ieRGB48) s = 3, b = 16, ph = 2;
  };
  if (ph == 3 && s > 1) ph = 2;
  rgb48();
  if (b > 8 && s != 1) s = 3, b = 8, ph = 2;
  if ((ph == 0 || ph == 1) && b == 8 && s == 3) ph = 2;
  if (ph == 2 && s == 1 && b == 1) ph = 1;
  if (ph == 6 && P.TIFFCompression != 7) ph = 2;
  if (ph == 2 && s > 3) s = 3;
  rgb48();
  if (F == ieCMYK) s = 4, b = 8, ph = 5;
}

// JPEG pages take their photometric from the JPEG colour space. The JPEG codec stores CMYK
// inverted, which TIFF readers would take for ink: CMYK is written as YCbCr.
void ChooseJPEG(TIEBitmap& Work, const TIOParamsVals& P, TTIFFPageState& S) {
  if (Work.PixelFormat() != ie24RGB) {
    S.Compression = 1;
    return;
  }
  S.JPEGQuality = P.TIFFJPEGQuality;
  // Chroma is halved both ways (what readers assume without YCbCrSubsampling), but across only
  // in old-style pages of an odd height: readers of those decode whole chroma rows, which
  // would end past the last row of the page.
  S.JPEGChromaSubsampling = S.Compression == 6 && Work.Height() % 2 != 0 ? 0 : 1;
  switch (P.TIFFJPEGColorSpace) {
    case 1: S.State = 1, S.Samples = 1, S.JPEGColorSpace = 1; break;
    case 2: case 3: S.State = 6, S.Samples = 3, S.JPEGColorSpace = 2; break;
    default: S.State = 2, S.Samples = 3, S.JPEGColorSpace = 0; break;
  }
  S.BitsPerSample = 8;
  S.Predictor = 1;
  S.Alpha = false;
  S.Quantizer.reset();
}

// Layouts written with an alpha sample: every one with 8 or 16 bits per sample but palettes.
bool CarriesAlpha(TIEPixelFormat F, const TTIFFPageState& S) {
  switch (F) {
    case ie24RGB: return S.State == 2 || S.State == 5 || S.State == 7;
    case ie8g: return S.State == 1 && S.BitsPerSample == 8;
    case ie16g: return S.State == 1;
    case ieRGB48: case ieCMYK: return true;
    default: return false;
  }
}

// Steps 4-7: photometric state, compression, predictor and alpha.
void ChooseCoding(TIEBitmap& Work, TIOParamsVals& P, TTIFFPageState& S) {
  switch (P.TIFFPhotometric) {
    case 0: case 1: S.State = 1; break;
    case 3: S.State = 3; break;
    case 5: S.State = 5, P.SamplesPerPixel = 4; break;
    case 7: S.State = 7; break;
    default: S.State = 2; break;
  }
  S.Predictor = 1;
  bool toOneBit = false;
  switch (P.TIFFCompression) {
    case 1: S.Compression = 2, S.State = 0, toOneBit = true; break;
    case 2: S.Compression = 3, S.State = 0, toOneBit = true; break;
    case 3: S.Compression = 3, S.TwoD = true, S.State = 0, toOneBit = true; break;
    case 4: S.Compression = 4, S.State = 0, toOneBit = true; break;
    case 5:
      S.LZW = P.TIFFLZWCompress ? P.TIFFLZWCompress : DefTIFFLZWCompress;
      if (S.LZW)
        S.Compression = 5, S.Predictor = 2;
      else
        S.Compression = 1;
      break;
    case 6: case 7: S.Compression = P.TIFFCompression; break;
    case 8: S.Compression = 32773; break;
    case 9: case 10: S.Compression = 32946; break;
    default: S.Compression = 1; break;
  }
  S.FillOrder = P.TIFFFillOrder == 2 ? 2 : 1;
  const TIEPixelFormat f = Work.PixelFormat();
  if (f != ie1g && (S.Compression == 2 || S.Compression == 3 || S.Compression == 4)) {
    S.Compression = 1;
    S.TwoD = false;
    toOneBit = false;
    if (S.State == 0) S.State = P.TIFFPhotometric == 3 ? 3 : (P.TIFFPhotometric <= 1 ? 1 : 2);
  }
  // Differencing is done for 8-bit RGB only; other layouts are written with Predictor 1.
  const int32_t b = P.BitsPerSample, s = P.SamplesPerPixel;
  if (!(S.Predictor == 2 && b == 8 && s == 3 && f == ie24RGB && S.State == 2 && !Work.HasAlphaChannel()))
    S.Predictor = 1;
  S.InvertBits = toOneBit;
  S.BitsPerSample = f == ie1g ? 1 : b;
  S.Samples = S.State <= 1 || S.State == 3 ? 1 : (S.State == 5 ? 4 : 3);
  if (f == ie1g || f == ie8p || f == ie8g || f == ie16g) S.Samples = 1;
  if (f == ie8p || f == ie8g) S.BitsPerSample = S.State == 3 || S.State == 1 ? std::min(b, 8) : 8;
  if (f == ie16g) S.BitsPerSample = 16;
  if (f == ieCMYK) S.Samples = 4, S.BitsPerSample = 8, S.State = 5;
  if (f == ieRGB48) S.Samples = 3, S.BitsPerSample = 16, S.State = 2;
  if (f == ie8p) S.State = 3;
  if ((f == ie8g || f == ie16g) && S.State != 3) S.State = 1;
  if (f == ie24RGB && (S.State == 1 || S.State == 3) && !S.Quantizer) S.State = 2, S.Samples = 3;
  // RGB rows are written from the 24-bit pixels: 8 bits per sample whatever was asked.
  if (f == ie24RGB && S.State != 1 && S.State != 3) S.BitsPerSample = 8;
  if (S.State == 7 && f != ie24RGB) S.State = 2;
  // Every lossless coding carries the alpha as an extra sample after the colour samples.
  const bool lossless = S.Compression == 1 || S.Compression == 5 || S.Compression == 32773 || S.Compression == 32946;
  S.Alpha = HasTransparency(Work) && lossless && CarriesAlpha(f, S);
  if (S.Alpha) ++S.Samples;
  if (S.Compression == 6 || S.Compression == 7) ChooseJPEG(Work, P, S);
}

// Step 9, insert mode: finds the link the new page goes behind. Returns the page count after
// insertion, 0 when the file is refused.
int32_t FindInsertLink(platform::TStream& Stream, int32_t Index, int64_t& LinkPos, uint32_t& LinkValue) {
  const int64_t start = Stream.Position();
  const int64_t size = Stream.Size();
  uint8_t h[8] = {};
  if (Stream.Read(h, 8) != 8 || h[0] != 'I' || h[1] != 'I' || h[2] != 42 || h[3] != 0) return 0;
  int64_t linkPos = start + 4;
  uint32_t link = LE32(h + 4);
  std::set<uint32_t> seen;
  int32_t i = 0;
  LinkPos = -1;
  for (;;) {
    if (i == Index || (link == 0 && i < Index)) {
      if (LinkPos < 0) LinkPos = linkPos, LinkValue = link;
    }
    if (link == 0) break;
    if (!seen.insert(link).second || int64_t(link) + 2 > size || i >= TIFFMaxIFDs) return 0;
    Stream.SetPosition(int64_t(link));
    uint8_t n2[2];
    if (Stream.Read(n2, 2) != 2) return 0;
    const int64_t next = int64_t(link) + 2 + 12 * int64_t(n2[0] | n2[1] << 8);
    uint8_t l4[4];
    Stream.SetPosition(next);
    if (Stream.Read(l4, 4) != 4) return 0;
    linkPos = next;
    link = LE32(l4);
    ++i;
  }
  if (LinkPos < 0) return 0;
  return i + 1;
}

void WriteLE32At(platform::TStream& Stream, int64_t Pos, uint32_t V, std::atomic<bool>& Aborting) {
  const uint8_t b[4] = {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)};
  Stream.SetPosition(Pos);
  IEStreamWriteChecked(Stream, Aborting, b, 4);
}

// Step 10: the tags written before the image.
void AddLeadingTags(TIFFEntryList& L, platform::TStream& Stream, std::atomic<bool>& Aborting, TIOParamsVals& P,
                    TIEBitmap* Bitmap) {
  if (P.HasEXIFData) {
    TIFFWriteEXIFTags(L, Stream, Aborting, P, Bitmap ? Bitmap->Width() : 0, Bitmap ? Bitmap->Height() : 0);
    return;
  }
  L.AddAscii(270, P.TIFFImageDescription);
  if (Bitmap) {
    TIFFWriteCameraTags(L, P);
    if (P.TIFFOrientation >= 1 && P.TIFFOrientation <= 8) L.AddShort(274, uint16_t(P.TIFFOrientation));
  }
  L.AddRational(282, P.DpiX);
  L.AddRational(283, P.DpiY);
  L.AddShort(296, 2);
}

// One value per sample written, alpha included.
std::vector<uint16_t> BitsPerSampleValues(const TTIFFPageState& S) {
  return std::vector<uint16_t>(size_t(S.Samples), uint16_t(S.BitsPerSample));
}

uint16_t PhotometricTag(const TTIFFPageState& S) {
  switch (S.State) {
    case 0: return 0;
    case 1: return 1;
    case 3: return 3;
    case 5: return 5;
    case 6: return 6;
    case 7: return 8;
    default: return 2;
  }
}

// Step 12: the tags written after the image.
void AddTrailingTags(TIFFEntryList& L, TIOParamsVals& P, const TTIFFPageState& S) {
  L.AddShort(277, uint16_t(S.Samples));
  // The colours are stored as they are, not premultiplied: unassociated alpha.
  if (S.Alpha) L.AddShort(338, 2);
  if (S.Predictor == 2) L.AddShort(317, 2);
  L.AddAscii(285, P.TIFFPageName);
  if (P.TIFFXPos != 0) L.AddRational(286, P.TIFFXPos);
  if (P.TIFFYPos != 0) L.AddRational(287, P.TIFFYPos);
  // Each fax coding gets its own options tag only: readers warn about the other one.
  if (S.Compression == 3) L.AddLong(292, S.TwoD ? 1 : 0);
  if (S.Compression == 4) L.AddLong(293, 0);
  if ((S.Compression == 6 || S.Compression == 7) && S.State == 6)
    L.AddShortArray(530, {2, uint16_t(S.JPEGChromaSubsampling == 1 ? 2 : 1)});
  L.AddLong(254, 0);
  if (P.TIFFPageNumber >= 0 || P.TIFFPageCount >= 0)
    L.AddShortArray(297, {uint16_t(std::max(P.TIFFPageNumber, 0)), uint16_t(std::max(P.TIFFPageCount, 0))});
  if (P.IPTCInfo) {
    const std::vector<uint8_t> iptc = P.IPTCInfo->SaveToBuffer(false);
    if (!iptc.empty()) {
      std::vector<uint8_t> padded = iptc;
      padded.resize((iptc.size() + 3) / 4 * 4, 0);
      L.AddData(33723, 4, uint32_t(padded.size() / 4), padded);
    }
  }
  if (!P.XMPPacket.empty())
    L.AddData(700, 1, uint32_t(P.XMPPacket.size()), std::vector<uint8_t>(P.XMPPacket.begin(), P.XMPPacket.end()));
  if (P.HasImagingAnnot()) {
    const std::vector<uint8_t> annot = P.GetImagingAnnot()->SaveToBuffer();
    if (!annot.empty()) L.AddData(32932, 1, uint32_t(annot.size()), annot);
  }
  if (P.HasInputICCProfile()) {
    TIEICC* icc = P.GetInputICCProfile();
    if (icc->IsValid() && !icc->Applied()) L.AddData(34675, 7, uint32_t(icc->RawData().size()), icc->RawData());
  }
  if (S.State == 3) {
    const size_t n = size_t(1) << std::clamp(S.BitsPerSample, 1, 8);
    std::vector<uint16_t> map(3 * n, 0);
    for (size_t i = 0; i < n && i < S.Palette.size(); ++i) {
      map[i] = uint16_t(S.Palette[i].r * 257);
      map[n + i] = uint16_t(S.Palette[i].g * 257);
      map[2 * n + i] = uint16_t(S.Palette[i].b * 257);
    }
    L.AddShortArray(320, map);
  }
}

int32_t WriteTIFF(platform::TStream& Stream, bool Insert, TIEBitmap* Bitmap, TIOParamsVals& Params,
                  TIEProgressRec& Progress) {
  std::atomic<bool> localAbort{false};
  std::atomic<bool>& aborting = Progress.Aborting ? *Progress.Aborting : localAbort;
  TWorkBitmap work;
  TTIFFPageState state;
  state.Params = &Params;
  if (Bitmap && (Bitmap->Width() <= 0 || Bitmap->Height() <= 0)) Bitmap = nullptr;
  if (Bitmap) {
    if (Params.BitsPerSample < 1 || Params.BitsPerSample > 16) Params.BitsPerSample = 8;
    if (Params.SamplesPerPixel < 1) Params.SamplesPerPixel = 3;
    work.Bitmap = Bitmap;
    work.Progress = &Progress;
    if (!PrepareWorkBitmap(work, Params, state)) return 0;
    const TIEPixelFormat f = work.Bitmap->PixelFormat();
    if ((Params.TIFFCompression == 6 || Params.TIFFCompression == 7) && f != ie1g && f != ie24RGB &&
        !work.ConvertTo(ie24RGB))
      return 0;
    AdjustParams(work.Bitmap->PixelFormat(), Params);
    ChooseCoding(*work.Bitmap, Params, state);
    if (state.InvertBits) {
      if (!work.MakeOwned()) return 0;
      IEInvertBitmapBits(work.Bitmap);
    }
  }

  int32_t result = 1;
  const int64_t start = Stream.Position();
  int64_t linkPos = -1;
  uint32_t linkValue = 0;
  if (Insert) {
    result = FindInsertLink(Stream, Params.TIFFImageIndex, linkPos, linkValue);
    if (result == 0) {
      aborting = true;
      return 0;
    }
    Stream.Seek(0, platform::soEnd);
  } else {
    const uint8_t placeholder[8] = {};
    IEStreamWriteChecked(Stream, aborting, placeholder, 8);
  }

  TIFFEntryList list(Stream, aborting);
  AddLeadingTags(list, Stream, aborting, Params, Bitmap);
  if (Bitmap && !list.Aborted()) {
    TIEBitmap& w = *work.Bitmap;
    list.AddLong(256, uint32_t(w.Width()));
    list.AddLong(257, uint32_t(w.Height()));
    list.AddShortArray(258, BitsPerSampleValues(state));
    list.AddShort(259, uint16_t(state.Compression));
    list.AddShort(262, PhotometricTag(state));
    list.AddAscii(269, Params.TIFFDocumentName);
    if (state.Compression >= 2 && state.Compression <= 4) {
      list.AddShort(266, uint16_t(state.FillOrder));
      list.AddShort(284, 1);
      list.AddShort(327, 0);
    }
    if (state.Compression == 6)
      TIFFWriteOldJPEG(list, Stream, w, state, Progress);
    else
      TIFFWriteImageData(list, Stream, w, state, Progress);
    if (!list.Aborted()) AddTrailingTags(list, Params, state);
  }
  if (list.Aborted()) return result;

  const uint32_t ifd = list.WriteIFD(Insert ? linkValue : 0);
  if (list.Aborted()) return result;
  const int64_t end = Stream.Position();
  if (Insert) {
    WriteLE32At(Stream, linkPos, ifd, aborting);
  } else {
    const uint8_t header[8] = {'I', 'I', 42, 0, uint8_t(ifd), uint8_t(ifd >> 8), uint8_t(ifd >> 16),
                               uint8_t(ifd >> 24)};
    Stream.SetPosition(start);
    IEStreamWriteChecked(Stream, aborting, header, 8);
  }
  Stream.SetPosition(end);
  return result;
}

}  // namespace

int32_t WriteTIFFStream(platform::TStream& Stream, bool Insert, TIEBitmap* Bitmap, TIOParamsVals& Params,
                        TIEProgressRec& Progress) {
  int32_t result{};
  IEWriteFrame(Stream, Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { result = WriteTIFF(S, Insert, Bitmap, Params, R); });
  return result;
}

}  // namespace imaging
