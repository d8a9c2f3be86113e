// Building the EXIF block: a little-endian TIFF structure without image whose first
// directory carries the main tags and points to the EXIF and GPS sub-directories, and whose
// second directory, when there is a thumbnail, holds it as an old-style JPEG stream. The
// directories are built with the TIFF writer's entry list, which also puts the EXIF group
// into the page of a TIFF file.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/ie_metadata_hooks.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/tiff_entries.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text_encoding.h"

namespace imaging {

namespace {

// An EXIF block travels in one APP1 segment: the thumbnail is left out when it would not fit.
constexpr size_t kMaxBlock = 65533 - 6;

// Writes the low Bytes bytes of V at At, lowest first, and grows Out with zeros when it is too
// short. Called with At equal to Out.size(), as the callers here do, it appends.
void PutLE(std::vector<uint8_t>& Out, size_t At, uint64_t V, int Bytes) {
  if (Out.size() < At + size_t(Bytes)) Out.resize(At + size_t(Bytes), 0);
  for (int i = 0; i < Bytes; ++i) Out[At + size_t(i)] = uint8_t(V >> (8 * i));
}

// The closest fraction with a denominator up to 100000 (continued fractions), so that
// 0.008 is 1/125 and 5.6 is 28/5.
void ToRational(double V, int64_t Limit, int64_t& N, int64_t& D) {
  // 0/1 is the answer for zero, NaN and both infinities, so the denominator is not 0 even when
  // there is no usable value.
  N = 0;
  D = 1;
  if (!std::isfinite(V)) return;
  const bool neg = V < 0;
  double x = std::fabs(V);
  // Magnitudes at or above Limit are pinned to Limit over 1, keeping their sign, because the
  // numerator has to fit the 32-bit field it is stored in.
  if (x >= double(Limit)) {
    N = neg ? -Limit : Limit;
    return;
  }
  // h1/k1 is the current convergent and h0/k0 the one before it. For 2.5 the first step takes a =
  // 2 and gives 2/1, the rest 0.5 turns into r = 2, and the second step gives (2*2+1)/(2*1+0) =
  // 5/2, which is exact and ends the loop.
  int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
  double r = x;
  for (int i = 0; i < 32; ++i) {
    const double a = std::floor(r);
    // Tested before the cast, so that a huge quotient, left by a remainder close to zero, is not
    // converted to an integer.
    if (!(a <= double(Limit))) break;
    const int64_t ai = int64_t(a);
    const int64_t h2 = ai * h1 + h0, k2 = ai * k1 + k0;
    // Stopping here keeps the previous convergent. A value such as 0.000001 would need the
    // denominator 1000000 and therefore comes out as 0/1.
    if (k2 > 100000 || h2 > Limit) break;
    h0 = h1, h1 = h2, k0 = k1, k1 = k2;
    if (r - a < 1e-12 || std::fabs(double(h1) / double(k1) - x) < 1e-12 * x) break;
    r = 1.0 / (r - a);
  }
  if (k1 == 0) return;
  N = neg ? -h1 : h1;
  D = k1;
}

// An ASCII text with its NUL, short ones too; empty texts are not written.
void AddText(TIFFEntryList& List, uint16_t Tag, const std::string& S) {
  if (S.empty()) return;
  std::vector<uint8_t> b(S.begin(), S.end());
  // The NUL is part of the entry's count: "Abc" is stored with count 4.
  b.push_back(0);
  List.AddData(Tag, 2, uint32_t(b.size()), b);
}

// The EXIF tags of one directory over the writer's entry list: their data go to the stream as
// they are added, the directory is written by the caller.
class TIfd {
public:
  TIfd(platform::TStream& AStream, std::atomic<bool>& AAborting)
      : Stream(AStream), Aborting(AAborting), List(AStream, AAborting) {}

  void Ascii(uint16_t Tag, const std::string& S) { AddText(List, Tag, S); }
  void Bytes(uint16_t Tag, uint16_t Type, const std::vector<uint8_t>& B) {
    // An empty value adds no entry, so callers can pass optional data without testing it first.
    if (!B.empty()) List.AddData(Tag, Type, uint32_t(B.size()), B);
  }
  void Short(uint16_t Tag, std::initializer_list<int32_t> V) {
    std::vector<uint8_t> b;
    // Only the low 16 bits are kept: -1 would be stored as 65535, so callers must filter out their
    // "not set" marks beforehand.
    for (int32_t v : V) PutLE(b, b.size(), uint16_t(v), 2);
    List.AddData(Tag, 3, uint32_t(V.size()), b);
  }
  void Long(uint16_t Tag, uint32_t V) { List.AddLong(Tag, V); }
  void Rational(uint16_t Tag, std::initializer_list<double> V, bool Signed = false) {
    std::vector<uint8_t> b;
    for (double v : V) {
      int64_t n, d;
      // Unsigned rationals have no room for a sign, so negative values become 0. A signed -0.5
      // becomes -1 and 2, each stored as a 32-bit two's complement number.
      ToRational(Signed ? v : std::max(v, 0.0), Signed ? INT32_MAX : UINT32_MAX, n, d);
      PutLE(b, b.size(), uint32_t(n), 4);
      PutLE(b, b.size(), uint32_t(d), 4);
    }
    List.AddData(Tag, Signed ? 10 : 5, uint32_t(V.size()), b);
  }
  // The maker note at an even position, in its maker's layout; left out when it refuses.
  void MakerNote(const TIETagsHandler& Note) {
    TIETagsHandler copy;
    copy.Assign(Note);
    // The alignment has to come before the offset is taken, and the offset before the note is
    // written, or the entry would not point at the first byte of the note.
    List.TIFFAlignWord();
    const uint32_t at = List.Offset32();
    if (List.Aborted()) return;
    const int32_t n = copy.WriteToStream(Stream);
    // The note's bytes are already in the stream, so only an entry with their length and position
    // is added. A result of zero or less leaves the directory without the tag.
    if (n > 0) List.AddRaw(37500, 7, uint32_t(n), at);
  }
  bool Empty() const { return List.Entries.empty(); }
  bool Has(uint16_t Tag) const { return List.Has(Tag); }
  // A tag kept as it was read (little-endian values).
  void Raw(const TIEEXIFRawTag& T) {
    // A tag already in the directory wins, so raw tags must be added after the ones built from
    // Params. Among raw tags with the same number the first one stays.
    if (!Has(T.Tag) && !T.Bytes.empty()) List.AddData(T.Tag, T.Type, T.Count, T.Bytes);
  }
  // Writes the directory of Child and points Tag at it.
  void Sub(uint16_t Tag, TIfd& Child) {
    // The child is written first because the parent's entry is its offset. Entries added to Child
    // after this call would no longer reach the written directory.
    const uint32_t at = Child.List.WriteIFD(0);
    if (!Aborting) List.AddLong(Tag, at);
  }

  // The directories of a block share one stream, which is what makes an offset noted by one of
  // them valid in another. Both references must outlive the object.
  platform::TStream& Stream;
  std::atomic<bool>& Aborting;
  TIFFEntryList List;
};

// The text ends with a 16-bit zero and has no byte order mark; "ab" gives 6 bytes. An empty text
// gives no bytes at all, not a lone terminator, so that the caller can skip the tag.
std::vector<uint8_t> Utf16LE(const std::u16string& S) {
  if (S.empty()) return {};
  std::vector<uint8_t> b;
  for (char16_t c : S) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
  b.push_back(0);
  b.push_back(0);
  return b;
}

// -1 marks a component that is not set; one component that is set is enough to write the pair.
bool Present(const std::array<double, 2>& V) { return V[0] != -1 || V[1] != -1; }
// The same test for longer groups. A group is written whole, so a component still at -1 next to
// one that is set goes out as 0/1 through the unsigned Rational.
template <size_t N>
bool AnySet(const std::array<double, N>& V) {
  return std::any_of(V.begin(), V.end(), [](double d) { return d != -1; });
}

// Only fills the three entry lists; the caller writes the directories and links them. "Not set" is
// told in several ways: an empty text, -1, a value not above 0, or a tag number missing from the
// list in Params. A new tag must use the test that fits its field's default.
void MainTags(const TIOParamsVals& P, int32_t ImageWidth, int32_t ImageHeight, TIfd& Ifd0, TIfd& Exif, TIfd& Gps) {
  Ifd0.Ascii(270, P.EXIFImageDescription);
  TIFFWriteCameraTags(Ifd0.List, P);
  if (P.EXIFOrientation > 0) Ifd0.Short(274, {P.EXIFOrientation});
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

  // For these fields the value alone does not decide: a 0 is written when its tag is listed, and a
  // value whose tag is not listed is left out.
  auto listed = [&](uint16_t Tag) { return P.HasEXIFTag(Tag); };
  if (listed(33434)) Exif.Rational(33434, {P.EXIFExposureTime});
  if (listed(33437)) Exif.Rational(33437, {P.EXIFFNumber});
  if (listed(34850)) Exif.Short(34850, {P.EXIFExposureProgram});
  // The second speed counts only behind a first one: {400, 0} is stored as one value, {400, 800}
  // as two, and {0, 800} not at all.
  if (P.EXIFISOSpeedRatings[0] > 0) {
    if (P.EXIFISOSpeedRatings[1] > 0)
      Exif.Short(34855, {P.EXIFISOSpeedRatings[0], P.EXIFISOSpeedRatings[1]});
    else
      Exif.Short(34855, {P.EXIFISOSpeedRatings[0]});
  }
  const std::string exifVersion = P.EXIFVersion.empty() ? "0230" : P.EXIFVersion;
  // The version is stored as type 7, its characters without a NUL, which is why Ascii is not used
  // for it.
  Exif.Bytes(36864, 7, std::vector<uint8_t>(exifVersion.begin(), exifVersion.end()));
  Exif.Bytes(37121, 7, {1, 2, 3, 0});
  Exif.Ascii(36867, P.EXIFDateTimeOriginal);
  Exif.Ascii(36868, P.EXIFDateTimeDigitized);
  if (listed(37122)) Exif.Rational(37122, {P.EXIFCompressedBitsPerPixel});
  // Shutter speed, brightness and exposure bias are signed rationals because they can be below
  // zero, as with a bias of -1/3.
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
  if (!P.EXIFMakerNote->IsEmpty()) Exif.MakerNote(*P.EXIFMakerNote);
  if (!P.EXIFUserComment.empty()) {
    // Without a code the comment is UNICODE; other codes carry the text in the ANSI code page.
    std::string code = P.EXIFUserCommentCode.empty() ? std::string("UNICODE\0", 8) : P.EXIFUserCommentCode;
    // The code field takes exactly 8 bytes in front of the text: "ASCII" is padded with three
    // zeros and a longer code is cut. Readers find the text by this fixed length.
    code.resize(8, '\0');
    std::vector<uint8_t> b(code.begin(), code.end());
    // rfind with position 0 tests only the start of the code, so the padding behind "UNICODE" does
    // not matter.
    if (code.rfind("UNICODE", 0) == 0) {
      for (char16_t c : P.EXIFUserComment) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
      b.push_back(0), b.push_back(0);
    } else {
      const std::string ansi = platform::Utf16ToAnsi(P.EXIFUserComment);
      b.insert(b.end(), ansi.begin(), ansi.end());
      b.push_back(0);
    }
    Exif.Bytes(37510, 7, std::move(b));
  }
  Exif.Ascii(37520, P.EXIFSubsecTime);
  Exif.Ascii(37521, P.EXIFSubsecTimeOriginal);
  Exif.Ascii(37522, P.EXIFSubsecTimeDigitized);
  const std::string flashPix = P.EXIFFlashPixVersion.empty() ? "0100" : P.EXIFFlashPixVersion;
  Exif.Bytes(40960, 7, std::vector<uint8_t>(flashPix.begin(), flashPix.end()));
  Exif.Short(40961, {listed(40961) ? P.EXIFColorSpace : 1});
  // The size of the image being saved outranks the one kept in Params, which may describe the
  // picture before it was resized. The kept size is used only when the caller gives no size.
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
  // These fields use -1 for "not set" and do not depend on the tag list, so a 0, which is a valid
  // setting for them, is written.
  for (const auto& [tag, v] : shorts)
    if (v != -1) Exif.Short(tag, {v});
  if (P.EXIFDigitalZoomRatio != -1) Exif.Rational(41988, {P.EXIFDigitalZoomRatio});
  Exif.Ascii(42016, P.EXIFImageUniqueID);

  // The GPS version switches the whole group. Without it Gps stays empty, and the caller then
  // writes neither the directory nor the pointer to it.
  if (P.EXIFGPSVersionID.empty()) return;
  std::vector<uint8_t> version;
  size_t pos = 0;
  const std::string& id = P.EXIFGPSVersionID;
  // Splits the dotted text into four bytes: "2.3" gives 2 and 3, and the resize below completes it
  // to 2, 3, 0, 0. Parts after the fourth are ignored, and a part that is not a number counts as
  // 0.
  while (pos <= id.size() && version.size() < 4) {
    const size_t dot = std::min(id.find('.', pos), id.size());
    version.push_back(uint8_t(std::atoi(id.substr(pos, dot - pos).c_str())));
    pos = dot + 1;
  }
  version.resize(4, 0);
  Gps.Bytes(0, 1, version);
  // With a reference, three zeros are a real position and are written; without one they mean a
  // missing value. A value other than zero is written even when its reference is missing.
  auto triple = [&](uint16_t RefTag, const std::string& Ref, uint16_t Tag, const std::array<double, 3>& V) {
    Gps.Ascii(RefTag, Ref);
    if (!Ref.empty() || V[0] != 0 || V[1] != 0 || V[2] != 0) Gps.Rational(Tag, {V[0], V[1], V[2]});
  };
  // The same rule for a single number: speed 0 with the reference "K" is written, speed 0 without
  // a reference is not.
  auto single = [&](uint16_t RefTag, const std::string& Ref, uint16_t Tag, double V) {
    Gps.Ascii(RefTag, Ref);
    if (!Ref.empty() || V != 0) Gps.Rational(Tag, {V});
  };
  triple(1, P.EXIFGPSLatitudeRef, 2, P.EXIFGPSLatitude);
  triple(3, P.EXIFGPSLongitudeRef, 4, P.EXIFGPSLongitude);
  // Altitude, time stamp and DOP have no reference that tells a 0 from a missing value: they
  // are always written (sea level and midnight are values).
  if (!P.EXIFGPSAltitudeRef.empty()) Gps.Bytes(5, 1, {uint8_t(std::atoi(P.EXIFGPSAltitudeRef.c_str()))});
  Gps.Rational(6, {P.EXIFGPSAltitude});
  const auto& t = P.EXIFGPSTimeStamp;
  Gps.Rational(7, {t[0], t[1], t[2]});
  Gps.Ascii(8, P.EXIFGPSSatellites);
  Gps.Ascii(9, P.EXIFGPSStatus);
  Gps.Ascii(10, P.EXIFGPSMeasureMode);
  Gps.Rational(11, {P.EXIFGPSDOP});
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
  // The encoder is a hook that may not be installed; the block is then built without a thumbnail.
  if (!IEEXIFThumbnailWrite) return {};
  TIEBitmap Thumb;
  if (!Thumb.Assign(&Upright)) return {};  // no copy, no thumbnail
  // Orientations 6 and 8 are quarter turns in opposite directions, so each is undone by the other.
  // The remaining ones are mirrorings, a half turn or no change, and undo themselves when applied
  // again.
  IEApplyEXIFOrientation(&Thumb, Orientation == 6 ? 8 : Orientation == 8 ? 6 : Orientation);
  platform::TMemoryStream s;
  TIOParamsVals p(nullptr);
  std::atomic<bool> abort{false};
  TIEProgressRec rec;
  rec.Aborting = &abort;
  // A platform exception from the encoder costs only the thumbnail: the empty result makes the
  // caller write the block without it.
  try {
    IEEXIFThumbnailWrite(s, Thumb, p, rec);
  } catch (const platform::Exception&) {
    return {};
  }
  if (abort.load()) return {};
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

}  // namespace

// Needs nothing but an entry list, so the EXIF directory and the plain page directory share it.
// Empty texts add no entry.
void TIFFWriteCameraTags(TIFFEntryList& List, const TIOParamsVals& Params) {
  auto ascii = [&](uint16_t Tag, const std::string& S) { AddText(List, Tag, S); };
  auto wide = [&](uint16_t Tag, const std::u16string& S) {
    const std::vector<uint8_t> b = Utf16LE(S);
    // The wide texts are stored as type 1, so the count is in bytes, not characters.
    if (!b.empty()) List.AddData(Tag, 1, uint32_t(b.size()), b);
  };
  ascii(271, Params.EXIFMake);
  ascii(272, Params.EXIFModel);
  ascii(305, Params.EXIFSoftware);
  ascii(306, Params.EXIFDateTime);
  ascii(315, Params.EXIFArtist);
  ascii(33432, Params.EXIFCopyright);
  wide(40091, Params.EXIFXPTitle);
  wide(40092, Params.EXIFXPComment);
  wide(40093, Params.EXIFXPAuthor);
  wide(40094, Params.EXIFXPKeywords);
  wide(40095, Params.EXIFXPSubject);
}

// Collects the main tags in a list of its own, writes the sub-directories to Stream and then hands
// the main entries over to List. List must write to the same Stream, since the entries carry
// offsets into it. The main directory itself is not written here; that is left to the caller, who
// may add more entries first.
void TIFFWriteEXIFTags(TIFFEntryList& List, platform::TStream& Stream, std::atomic<bool>& Aborting,
                       const TIOParamsVals& Params, int32_t ImageWidth, int32_t ImageHeight) {
  TIfd ifd0(Stream, Aborting), exif(Stream, Aborting), gps(Stream, Aborting), interop(Stream, Aborting);
  MainTags(Params, ImageWidth, ImageHeight, ifd0, exif, gps);
  // Runs after MainTags, so a value edited in Params is not replaced by the raw copy of the same
  // tag.
  for (const TIEEXIFRawTag& t : Params.EXIFOtherTags) {
    if (t.Sub.empty()) {
      exif.Raw(t);
    } else if (interop.Empty() && !exif.Has(t.Tag)) {
      // A raw tag with tags of its own is a nested directory. Only one is written: once interop
      // has entries, later ones are passed over. One whose tags are all empty adds no pointer.
      for (const TIEEXIFRawTag& s : t.Sub) interop.Raw(s);
      if (!interop.Empty()) exif.Sub(t.Tag, interop);
    }
  }
  // The resolutions are in the unit the block states; without one they are per inch.
  const bool perCentimetre = Params.EXIFResolutionUnit == 3;
  // A resolution stated in the block is taken as it is; otherwise the Dpi is converted to the
  // unit. With 300 dpi and centimetres this gives 300 / 2.54, about 118.11.
  const double xres =
      Params.EXIFXResolution > 0 ? Params.EXIFXResolution : perCentimetre ? Params.DpiX / 2.54 : Params.DpiX;
  const double yres =
      Params.EXIFYResolution > 0 ? Params.EXIFYResolution : perCentimetre ? Params.DpiY / 2.54 : Params.DpiY;
  ifd0.Rational(282, {xres > 0 ? xres : 72});
  ifd0.Rational(283, {yres > 0 ? yres : 72});
  ifd0.Short(296, {Params.EXIFResolutionUnit > 0 ? Params.EXIFResolutionUnit : 2});
  // This must follow the last change to exif and gps, because Sub writes them out. The nested
  // directory was written by its own Sub call above, as exif holds its offset.
  if (!exif.Empty()) ifd0.Sub(34665, exif);
  if (!gps.Empty()) ifd0.Sub(34853, gps);
  // Tags the caller has already put into List keep their values, which matters for a TIFF page
  // with its own resolution or description.
  for (const TIFFIFDEntry& e : ifd0.List.Entries)
    if (!List.Has(e.Tag)) List.Entries.push_back(e);
}

// The stream receives room for the header, the tag data and sub-directories, the thumbnail page,
// the first directory, and at the end the real header over the reserved bytes. Directories come
// after whatever they point to, because an offset is known only once its target is written.
std::vector<uint8_t> IESaveEXIFToBuffer(const TIOParamsVals& Params, bool WithHeader, int32_t ImageWidth,
                                        int32_t ImageHeight) {
  platform::TMemoryStream out;
  std::atomic<bool> aborting{false};
  const uint8_t placeholder[8] = {};
  out.Write(placeholder, 8);
  TIfd ifd0(out, aborting);
  const double xres = Params.EXIFXResolution > 0 ? Params.EXIFXResolution : Params.DpiX;
  const double yres = Params.EXIFYResolution > 0 ? Params.EXIFYResolution : Params.DpiY;
  if (Params.HasEXIFData) {
    TIFFWriteEXIFTags(ifd0.List, out, aborting, Params, ImageWidth, ImageHeight);
  } else {
    ifd0.Ascii(270, Params.EXIFImageDescription);
    ifd0.Rational(282, {xres});
    ifd0.Rational(283, {yres});
    ifd0.Short(296, {2});
  }
  // The thumbnail page goes in only when the block, its directory included, stays within one
  // APP1 segment.
  const int64_t thumbAt = out.Position();
  uint32_t next = 0;
  TIEBitmap* thumb = Params.EXIFBitmap();
  if (thumb && !thumb->IsEmpty()) {
    const std::vector<uint8_t> jpeg = ThumbnailJPEG(*thumb, Params.EXIFOrientation);
    // Bytes still to come: the page directory with its count, five entries and next offset, then
    // the first directory likewise, and 4 spare. With 20 entries in the first directory that is 66
    // + 246 + 4 = 316.
    const int64_t dirs = 2 + 5 * 12 + 4 + 2 + int64_t(ifd0.List.Entries.size()) * 12 + 4 + 4;
    const int64_t rationals = 2 * 8 + 2;
    // The 1 allows for the alignment byte before the JPEG data. With 1000 bytes written, a
    // thumbnail of 8000 and 20 entries the sum is 1000 + 1 + 8000 + 18 + 316 = 9335, well below
    // the limit of 65527.
    if (!jpeg.empty() && thumbAt + 1 + int64_t(jpeg.size()) + rationals + dirs <= int64_t(kMaxBlock)) {
      TIfd page(out, aborting);
      page.List.TIFFAlignWord();
      // Taken after the alignment and before the data, as tag 513 must give the position of the
      // first JPEG byte.
      const uint32_t at = page.List.Offset32();
      page.List.Write(jpeg.data(), int64_t(jpeg.size()));
      page.Short(259, {6});
      page.Rational(282, {xres > 0 ? xres : 72});
      page.Rational(283, {yres > 0 ? yres : 72});
      page.Long(513, at);
      page.Long(514, uint32_t(jpeg.size()));
      // The thumbnail page ends the chain, hence the 0. Its offset becomes the link in the first
      // directory, so it has to be written before that one.
      next = page.List.WriteIFD(0);
    }
  }
  const uint32_t first = ifd0.List.WriteIFD(next);
  // The offset of the first directory is stored lowest byte first: 0x1234 becomes 34 12 00 00.
  const uint8_t header[8] = {'I', 'I', 42, 0, uint8_t(first), uint8_t(first >> 8), uint8_t(first >> 16),
                             uint8_t(first >> 24)};
  out.SetPosition(0);
  out.Write(header, 8);
  std::vector<uint8_t> block(out.Memory(), out.Memory() + out.Size());
  // Added last, in front of the finished block: the offsets count from the "II" mark, not from
  // this prefix.
  if (WithHeader) block.insert(block.begin(), {'E', 'x', 'i', 'f', 0, 0});
  return block;
}

// With EXIF data the page tags are the full block without its prefix. Otherwise a single directory
// is built from the TIFF description, the camera texts, the orientation and the resolution, using
// the same reserve-and-fill-in header.
std::vector<uint8_t> IESavePageTagsToBuffer(const TIOParamsVals& Params) {
  if (Params.HasEXIFData) return IESaveEXIFToBuffer(Params, false);
  platform::TMemoryStream out;
  std::atomic<bool> aborting{false};
  const uint8_t placeholder[8] = {};
  out.Write(placeholder, 8);
  TIfd ifd0(out, aborting);
  ifd0.Ascii(270, Params.TIFFImageDescription);
  TIFFWriteCameraTags(ifd0.List, Params);
  // Only the eight defined orientations are stored; any other value leaves the tag out.
  if (Params.TIFFOrientation >= 1 && Params.TIFFOrientation <= 8) ifd0.Short(274, {Params.TIFFOrientation});
  ifd0.Rational(282, {double(Params.DpiX)});
  ifd0.Rational(283, {double(Params.DpiY)});
  ifd0.Short(296, {2});
  const uint32_t first = ifd0.List.WriteIFD(0);
  const uint8_t header[8] = {'I', 'I', 42, 0, uint8_t(first), uint8_t(first >> 8), uint8_t(first >> 16),
                             uint8_t(first >> 24)};
  out.SetPosition(0);
  out.Write(header, 8);
  return std::vector<uint8_t>(out.Memory(), out.Memory() + out.Size());
}

}  // namespace imaging
