// Building the EXIF block: a little-endian TIFF structure without image whose first
// directory carries the main tags and points to the EXIF and GPS sub-directories, and whose
// second directory, when there is a thumbnail, holds it as an old-style JPEG stream.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/ie_metadata_hooks.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "platform/rtl/stream.h"

namespace imaging {

namespace {

// An EXIF block travels in one APP1 segment: the thumbnail is left out when it would not fit.
constexpr size_t kMaxBlock = 65533 - 6;

void PutLE(std::vector<uint8_t>& Out, size_t At, uint64_t V, int Bytes) {
  if (Out.size() < At + size_t(Bytes)) Out.resize(At + size_t(Bytes), 0);
  for (int i = 0; i < Bytes; ++i) Out[At + size_t(i)] = uint8_t(V >> (8 * i));
}

// The closest fraction with a denominator up to 100000 (continued fractions), so that
// 0.008 is 1/125 and 5.6 is 28/5.
void ToRational(double V, int64_t Limit, int64_t& N, int64_t& D) {
  N = 0;
  D = 1;
  if (!std::isfinite(V)) return;
  const bool neg = V < 0;
  double x = std::fabs(V);
  if (x >= double(Limit)) {
    N = neg ? -Limit : Limit;
    return;
  }
  int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
  double r = x;
  for (int i = 0; i < 32; ++i) {
    const double a = std::floor(r);
    if (!(a <= double(Limit))) break;
    const int64_t ai = int64_t(a);
    const int64_t h2 = ai * h1 + h0, k2 = ai * k1 + k0;
    if (k2 > 100000 || h2 > Limit) break;
    h0 = h1, h1 = h2, k0 = k1, k1 = k2;
    if (r - a < 1e-12 || std::fabs(double(h1) / double(k1) - x) < 1e-12 * x) break;
    r = 1.0 / (r - a);
  }
  if (k1 == 0) return;
  N = neg ? -h1 : h1;
  D = k1;
}

struct TField {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  std::vector<uint8_t> Bytes;
  // Data whose bytes depend on where they land (sub-directories, the maker note): given the
  // position, returns the bytes and sets the count.
  std::function<std::vector<uint8_t>(size_t, uint32_t&)> Late;
};

class TIfd {
public:
  void Ascii(uint16_t Tag, const std::string& S) {
    if (S.empty()) return;
    std::vector<uint8_t> b(S.begin(), S.end());
    b.push_back(0);
    const uint32_t n = uint32_t(b.size());
    Add(Tag, 2, n, std::move(b));
  }
  void Bytes(uint16_t Tag, uint16_t Type, std::vector<uint8_t> B) {
    if (B.empty()) return;
    const uint32_t n = uint32_t(B.size());
    Add(Tag, Type, n, std::move(B));
  }
  void Short(uint16_t Tag, std::initializer_list<int32_t> V) {
    std::vector<uint8_t> b;
    for (int32_t v : V) PutLE(b, b.size(), uint16_t(v), 2);
    Add(Tag, 3, uint32_t(V.size()), std::move(b));
  }
  void Long(uint16_t Tag, uint32_t V) {
    std::vector<uint8_t> b;
    PutLE(b, 0, V, 4);
    Add(Tag, 4, 1, std::move(b));
  }
  void Rational(uint16_t Tag, std::initializer_list<double> V, bool Signed = false) {
    std::vector<uint8_t> b;
    for (double v : V) {
      int64_t n, d;
      ToRational(Signed ? v : std::max(v, 0.0), Signed ? INT32_MAX : UINT32_MAX, n, d);
      PutLE(b, b.size(), uint32_t(n), 4);
      PutLE(b, b.size(), uint32_t(d), 4);
    }
    Add(Tag, Signed ? 10 : 5, uint32_t(V.size()), std::move(b));
  }
  void Late(uint16_t Tag, uint16_t Type, std::function<std::vector<uint8_t>(size_t, uint32_t&)> F) {
    TField f;
    f.Tag = Tag;
    f.Type = Type;
    f.Late = std::move(F);
    Fields.push_back(std::move(f));
  }
  bool Empty() const { return Fields.empty(); }
  bool Has(uint16_t Tag) const {
    return std::any_of(Fields.begin(), Fields.end(), [Tag](const TField& f) { return f.Tag == Tag; });
  }
  // A tag kept as it was read (little-endian values).
  void Raw(const TIEEXIFRawTag& T) {
    if (!Has(T.Tag) && !T.Bytes.empty()) Add(T.Tag, T.Type, T.Count, T.Bytes);
  }

  // Writes the directory at At with its data after it; returns the end. LinkAt receives the
  // position of the next-directory link.
  size_t Write(std::vector<uint8_t>& Out, size_t At, size_t& LinkAt) {
    std::stable_sort(Fields.begin(), Fields.end(), [](const TField& a, const TField& b) { return a.Tag < b.Tag; });
    std::vector<TField>& fields = Fields;
    PutLE(Out, At, fields.size(), 2);
    size_t data = At + 2 + fields.size() * 12 + 4;
    for (size_t i = 0; i < fields.size(); ++i) {
      TField& f = fields[i];
      const size_t slot = At + 2 + i * 12;
      if (f.Late) {
        data += data & 1;
        uint32_t count = 0;
        f.Bytes = f.Late(data, count);
        f.Count = count;
      }
      PutLE(Out, slot, f.Tag, 2);
      PutLE(Out, slot + 2, f.Type, 2);
      PutLE(Out, slot + 4, f.Count, 4);
      if (f.Bytes.size() <= 4 && !f.Late) {
        for (size_t k = 0; k < f.Bytes.size(); ++k) PutLE(Out, slot + 8 + k, f.Bytes[k], 1);
      } else {
        data += data & 1;
        PutLE(Out, slot + 8, data, 4);
        if (Out.size() < data + f.Bytes.size()) Out.resize(data + f.Bytes.size(), 0);
        std::memcpy(Out.data() + data, f.Bytes.data(), f.Bytes.size());
        data += f.Bytes.size();
      }
    }
    LinkAt = At + 2 + fields.size() * 12;
    PutLE(Out, LinkAt, 0, 4);
    if (Out.size() < data) Out.resize(data, 0);
    return data;
  }

private:
  void Add(uint16_t Tag, uint16_t Type, uint32_t Count, std::vector<uint8_t> B) {
    TField f;
    f.Tag = Tag;
    f.Type = Type;
    f.Count = Count;
    f.Bytes = std::move(B);
    Fields.push_back(std::move(f));
  }
  std::vector<TField> Fields;
};

std::vector<uint8_t> Utf16LE(const std::u16string& S) {
  if (S.empty()) return {};
  std::vector<uint8_t> b;
  for (char16_t c : S) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
  b.push_back(0);
  b.push_back(0);
  return b;
}

bool Present(const std::array<double, 2>& V) { return V[0] != -1 || V[1] != -1; }
template <size_t N>
bool AnySet(const std::array<double, N>& V) {
  return std::any_of(V.begin(), V.end(), [](double d) { return d != -1; });
}

// A sub-directory as a late field: written where the data area reaches.
void SubIFD(TIfd& Parent, uint16_t Tag, TIfd& Child) {
  Parent.Late(Tag, 4, [&Child](size_t At, uint32_t& Count) {
    std::vector<uint8_t> block;
    size_t link = 0;
    // Written at its final position so that its own offsets are right, then cut out.
    std::vector<uint8_t> tmp(At, 0);
    const size_t end = Child.Write(tmp, At, link);
    block.assign(tmp.begin() + int64_t(At), tmp.begin() + int64_t(end));
    Count = 1;
    return block;
  });
}

void MainTags(const TIOParamsVals& P, int32_t ImageWidth, int32_t ImageHeight, TIfd& Ifd0, TIfd& Exif, TIfd& Gps) {
  Ifd0.Ascii(270, P.EXIFImageDescription);
  Ifd0.Ascii(271, P.EXIFMake);
  Ifd0.Ascii(272, P.EXIFModel);
  if (P.EXIFOrientation > 0) Ifd0.Short(274, {P.EXIFOrientation});
  Ifd0.Ascii(305, P.EXIFSoftware);
  Ifd0.Ascii(306, P.EXIFDateTime);
  Ifd0.Ascii(315, P.EXIFArtist);
  if (Present(P.EXIFWhitePoint)) Ifd0.Rational(318, {P.EXIFWhitePoint[0], P.EXIFWhitePoint[1]});
  if (AnySet(P.EXIFPrimaryChromaticities)) {
    const auto& c = P.EXIFPrimaryChromaticities;
    Ifd0.Rational(319, {c[0], c[1], c[2], c[3], c[4], c[5]});
  }
  if (AnySet(P.EXIFYCbCrCoefficients))
    Ifd0.Rational(529, {P.EXIFYCbCrCoefficients[0], P.EXIFYCbCrCoefficients[1], P.EXIFYCbCrCoefficients[2]});
  // Tags an EXIF block must hold are written with the usual values when Params have none:
  // centred chroma, version 2.3, Y Cb Cr components, FlashPix 1.0, sRGB.
  Ifd0.Short(531, {P.EXIFYCbCrPositioning >= 0 ? P.EXIFYCbCrPositioning : 1});
  if (AnySet(P.EXIFReferenceBlackWhite)) {
    const auto& c = P.EXIFReferenceBlackWhite;
    Ifd0.Rational(532, {c[0], c[1], c[2], c[3], c[4], c[5]});
  }
  if (P.EXIFRating >= 0) Ifd0.Short(18246, {P.EXIFRating});
  Ifd0.Ascii(33432, P.EXIFCopyright);
  Ifd0.Bytes(40091, 1, Utf16LE(P.EXIFXPTitle));
  Ifd0.Bytes(40092, 1, Utf16LE(P.EXIFXPComment));
  Ifd0.Bytes(40093, 1, Utf16LE(P.EXIFXPAuthor));
  Ifd0.Bytes(40094, 1, Utf16LE(P.EXIFXPKeywords));
  Ifd0.Bytes(40095, 1, Utf16LE(P.EXIFXPSubject));

  auto listed = [&](uint16_t Tag) { return P.HasEXIFTag(Tag); };
  if (listed(33434)) Exif.Rational(33434, {P.EXIFExposureTime});
  if (listed(33437)) Exif.Rational(33437, {P.EXIFFNumber});
  if (listed(34850)) Exif.Short(34850, {P.EXIFExposureProgram});
  if (P.EXIFISOSpeedRatings[0] > 0) {
    if (P.EXIFISOSpeedRatings[1] > 0)
      Exif.Short(34855, {P.EXIFISOSpeedRatings[0], P.EXIFISOSpeedRatings[1]});
    else
      Exif.Short(34855, {P.EXIFISOSpeedRatings[0]});
  }
  const std::string exifVersion = P.EXIFVersion.empty() ? "0230" : P.EXIFVersion;
  Exif.Bytes(36864, 7, std::vector<uint8_t>(exifVersion.begin(), exifVersion.end()));
  Exif.Bytes(37121, 7, {1, 2, 3, 0});
  Exif.Ascii(36867, P.EXIFDateTimeOriginal);
  Exif.Ascii(36868, P.EXIFDateTimeDigitized);
  if (listed(37122)) Exif.Rational(37122, {P.EXIFCompressedBitsPerPixel});
  if (listed(37377)) Exif.Rational(37377, {P.EXIFShutterSpeedValue}, true);
  if (listed(37378)) Exif.Rational(37378, {P.EXIFApertureValue});
  if (listed(37379)) Exif.Rational(37379, {P.EXIFBrightnessValue}, true);
  if (listed(37380)) Exif.Rational(37380, {P.EXIFExposureBiasValue}, true);
  if (listed(37381)) Exif.Rational(37381, {P.EXIFMaxApertureValue});
  if (listed(37382)) Exif.Rational(37382, {P.EXIFSubjectDistance});
  if (listed(37383)) Exif.Short(37383, {P.EXIFMeteringMode});
  if (listed(37384)) Exif.Short(37384, {P.EXIFLightSource});
  if (listed(37385)) Exif.Short(37385, {P.EXIFFlash});
  if (listed(37386)) Exif.Rational(37386, {P.EXIFFocalLength});
  // A note that would not fit its size limit is left out.
  platform::TMemoryStream probe;
  TIETagsHandler check;
  check.Assign(*P.EXIFMakerNote);
  if (!P.EXIFMakerNote->IsEmpty() && check.WriteToStream(probe) > 0) {
    const TIETagsHandler* note = P.EXIFMakerNote.get();
    Exif.Late(37500, 7, [note](size_t At, uint32_t& Count) {
      platform::TMemoryStream s;
      s.SetSize(int64_t(At));
      s.SetPosition(int64_t(At));
      TIETagsHandler copy;
      copy.Assign(*note);
      const int32_t n = copy.WriteToStream(s);
      Count = uint32_t(n);
      return n > 0 ? std::vector<uint8_t>(s.Memory() + At, s.Memory() + At + n) : std::vector<uint8_t>();
    });
  }
  if (!P.EXIFUserComment.empty() || !P.EXIFUserCommentCode.empty()) {
    std::string code = P.EXIFUserCommentCode;
    const bool unicode = code.rfind("UNICODE", 0) == 0;
    if (code.empty()) code = std::string("ASCII\0\0\0", 8);
    code.resize(8, '\0');
    std::vector<uint8_t> b(code.begin(), code.end());
    for (char16_t c : P.EXIFUserComment) {
      if (unicode) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
      } else {
        b.push_back(c < 256 ? uint8_t(c) : uint8_t('?'));
      }
    }
    Exif.Bytes(37510, 7, std::move(b));
  }
  Exif.Ascii(37520, P.EXIFSubsecTime);
  Exif.Ascii(37521, P.EXIFSubsecTimeOriginal);
  Exif.Ascii(37522, P.EXIFSubsecTimeDigitized);
  const std::string flashPix = P.EXIFFlashPixVersion.empty() ? "0100" : P.EXIFFlashPixVersion;
  Exif.Bytes(40960, 7, std::vector<uint8_t>(flashPix.begin(), flashPix.end()));
  Exif.Short(40961, {listed(40961) ? P.EXIFColorSpace : 1});
  if (ImageWidth > 0 && ImageHeight > 0) {
    Exif.Long(40962, uint32_t(ImageWidth));
    Exif.Long(40963, uint32_t(ImageHeight));
  } else {
    if (listed(40962)) Exif.Long(40962, uint32_t(P.EXIFPixelXDimension));
    if (listed(40963)) Exif.Long(40963, uint32_t(P.EXIFPixelYDimension));
  }
  Exif.Ascii(40964, P.EXIFRelatedSoundFile);
  if (listed(41486)) Exif.Rational(41486, {P.EXIFFocalPlaneXResolution});
  if (listed(41487)) Exif.Rational(41487, {P.EXIFFocalPlaneYResolution});
  if (listed(41488)) Exif.Short(41488, {P.EXIFFocalPlaneResolutionUnit});
  if (listed(41493)) Exif.Rational(41493, {P.EXIFExposureIndex});
  if (listed(41495)) Exif.Short(41495, {P.EXIFSensingMethod});
  if (listed(41728)) Exif.Bytes(41728, 7, {uint8_t(P.EXIFFileSource)});
  if (listed(41729)) Exif.Bytes(41729, 7, {uint8_t(P.EXIFSceneType)});
  const std::pair<uint16_t, int32_t> shorts[] = {
      {41986, P.EXIFExposureMode},       {41987, P.EXIFWhiteBalance},     {41989, P.EXIFFocalLengthIn35mmFilm},
      {41990, P.EXIFSceneCaptureType},   {41991, P.EXIFGainControl},      {41992, P.EXIFContrast},
      {41993, P.EXIFSaturation},         {41994, P.EXIFSharpness},        {41996, P.EXIFSubjectDistanceRange}};
  for (const auto& [tag, v] : shorts)
    if (v != -1) Exif.Short(tag, {v});
  if (P.EXIFDigitalZoomRatio != -1) Exif.Rational(41988, {P.EXIFDigitalZoomRatio});
  Exif.Ascii(42016, P.EXIFImageUniqueID);

  if (P.EXIFGPSVersionID.empty()) return;
  std::vector<uint8_t> version;
  size_t pos = 0;
  const std::string& id = P.EXIFGPSVersionID;
  while (pos <= id.size() && version.size() < 4) {
    const size_t dot = std::min(id.find('.', pos), id.size());
    version.push_back(uint8_t(std::atoi(id.substr(pos, dot - pos).c_str())));
    pos = dot + 1;
  }
  version.resize(4, 0);
  Gps.Bytes(0, 1, version);
  auto triple = [&](uint16_t RefTag, const std::string& Ref, uint16_t Tag, const std::array<double, 3>& V) {
    Gps.Ascii(RefTag, Ref);
    if (!Ref.empty() || V[0] != 0 || V[1] != 0 || V[2] != 0) Gps.Rational(Tag, {V[0], V[1], V[2]});
  };
  auto single = [&](uint16_t RefTag, const std::string& Ref, uint16_t Tag, double V) {
    Gps.Ascii(RefTag, Ref);
    if (!Ref.empty() || V != 0) Gps.Rational(Tag, {V});
  };
  triple(1, P.EXIFGPSLatitudeRef, 2, P.EXIFGPSLatitude);
  triple(3, P.EXIFGPSLongitudeRef, 4, P.EXIFGPSLongitude);
  if (!P.EXIFGPSAltitudeRef.empty()) Gps.Bytes(5, 1, {uint8_t(std::atoi(P.EXIFGPSAltitudeRef.c_str()))});
  if (!P.EXIFGPSAltitudeRef.empty() || P.EXIFGPSAltitude != 0) Gps.Rational(6, {P.EXIFGPSAltitude});
  const auto& t = P.EXIFGPSTimeStamp;
  if (t[0] != 0 || t[1] != 0 || t[2] != 0) Gps.Rational(7, {t[0], t[1], t[2]});
  Gps.Ascii(8, P.EXIFGPSSatellites);
  Gps.Ascii(9, P.EXIFGPSStatus);
  Gps.Ascii(10, P.EXIFGPSMeasureMode);
  if (P.EXIFGPSDOP != 0) Gps.Rational(11, {P.EXIFGPSDOP});
  single(12, P.EXIFGPSSpeedRef, 13, P.EXIFGPSSpeed);
  single(14, P.EXIFGPSTrackRef, 15, P.EXIFGPSTrack);
  single(16, P.EXIFGPSImgDirectionRef, 17, P.EXIFGPSImgDirection);
  Gps.Ascii(18, P.EXIFGPSMapDatum);
  triple(19, P.EXIFGPSDestLatitudeRef, 20, P.EXIFGPSDestLatitude);
  triple(21, P.EXIFGPSDestLongitudeRef, 22, P.EXIFGPSDestLongitude);
  single(23, P.EXIFGPSDestBearingRef, 24, P.EXIFGPSDestBearing);
  single(25, P.EXIFGPSDestDistanceRef, 26, P.EXIFGPSDestDistance);
  Gps.Ascii(29, P.EXIFGPSDateStamp);
}

// The reader turns the thumbnail upright by the EXIF orientation; it is stored turned back,
// so that a load and a save do not turn it once more.
std::vector<uint8_t> ThumbnailJPEG(TIEBitmap& Upright, int32_t Orientation) {
  if (!IEEXIFThumbnailWrite) return {};
  TIEBitmap Thumb;
  Thumb.Assign(&Upright);
  IEApplyEXIFOrientation(&Thumb, Orientation == 6 ? 8 : Orientation == 8 ? 6 : Orientation);
  platform::TMemoryStream s;
  TIOParamsVals p(nullptr);
  std::atomic<bool> abort{false};
  TIEProgressRec rec;
  rec.Aborting = &abort;
  try {
    IEEXIFThumbnailWrite(s, Thumb, p, rec);
  } catch (const platform::Exception&) {
    return {};
  }
  if (abort.load()) return {};
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

}  // namespace

std::vector<uint8_t> IESaveEXIFToBuffer(const TIOParamsVals& Params, bool WithHeader, int32_t ImageWidth,
                                        int32_t ImageHeight) {
  TIfd ifd0, exif, gps, interop;
  // The resolutions are in the unit the block states; without one they are per inch.
  const bool perCentimetre = Params.EXIFResolutionUnit == 3;
  const double xres =
      Params.EXIFXResolution > 0 ? Params.EXIFXResolution : perCentimetre ? Params.DpiX / 2.54 : Params.DpiX;
  const double yres =
      Params.EXIFYResolution > 0 ? Params.EXIFYResolution : perCentimetre ? Params.DpiY / 2.54 : Params.DpiY;
  if (Params.HasEXIFData) {
    MainTags(Params, ImageWidth, ImageHeight, ifd0, exif, gps);
    for (const TIEEXIFRawTag& t : Params.EXIFOtherTags) {
      if (t.Sub.empty()) {
        exif.Raw(t);
      } else if (interop.Empty() && !exif.Has(t.Tag)) {
        for (const TIEEXIFRawTag& s : t.Sub) interop.Raw(s);
        if (!interop.Empty()) SubIFD(exif, t.Tag, interop);
      }
    }
    ifd0.Rational(282, {xres > 0 ? xres : 72});
    ifd0.Rational(283, {yres > 0 ? yres : 72});
    ifd0.Short(296, {Params.EXIFResolutionUnit > 0 ? Params.EXIFResolutionUnit : 2});
    if (!exif.Empty()) SubIFD(ifd0, 34665, exif);
    if (!gps.Empty()) SubIFD(ifd0, 34853, gps);
  } else {
    ifd0.Ascii(270, Params.EXIFImageDescription);
    ifd0.Rational(282, {xres});
    ifd0.Rational(283, {yres});
    ifd0.Short(296, {2});
  }
  std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  size_t link = 0;
  size_t end = ifd0.Write(out, 8, link);

  TIEBitmap* thumb = Params.EXIFBitmap();
  if (thumb && !thumb->IsEmpty()) {
    const std::vector<uint8_t> jpeg = ThumbnailJPEG(*thumb, Params.EXIFOrientation);
    const size_t at = end + (end & 1);
    // Directory of 5 entries and its link, then the JPEG stream.
    const size_t jpegAt = at + 2 + 5 * 12 + 4;
    if (!jpeg.empty() && jpegAt + jpeg.size() <= kMaxBlock) {
      TIfd page;
      page.Short(259, {6});
      page.Rational(282, {xres > 0 ? xres : 72});
      page.Rational(283, {yres > 0 ? yres : 72});
      page.Long(514, uint32_t(jpeg.size()));
      page.Long(513, 0);
      std::vector<uint8_t> tmp = out;
      size_t plink = 0;
      size_t pend = page.Write(tmp, at, plink);
      // 513 is the fourth entry (sorted); its value is the stream's position after the data.
      const size_t jat = pend + (pend & 1);
      PutLE(tmp, at + 2 + 3 * 12 + 8, jat, 4);
      tmp.resize(jat);
      tmp.insert(tmp.end(), jpeg.begin(), jpeg.end());
      if (tmp.size() <= kMaxBlock) {
        PutLE(tmp, link, at, 4);
        out = std::move(tmp);
      }
    }
  }
  if (WithHeader) out.insert(out.begin(), {'E', 'x', 'i', 'f', 0, 0});
  return out;
}

}  // namespace imaging
