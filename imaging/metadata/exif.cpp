#include "imaging/metadata/exif.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/metadata/ie_metadata_hooks.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/tiff_ifd.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text_encoding.h"

namespace imaging {

namespace {

// Directory chains and sub-directories of hostile blocks can loop or nest without end:
// every directory offset is visited once and nesting stops at this depth.
constexpr int32_t kMaxDepth = 4;
constexpr uint16_t kTagExifIFD = 34665;
constexpr uint16_t kTagGPSIFD = 34853;
constexpr uint16_t kTagInteropIFD = 40965;
// Tags kept without a field are metadata: a bigger one is not carried, and all of them
// together keep at most this much and no more than the block holds (entries pointing at one
// large block could else multiply it). A tag left out for either bound is told in the load's
// warning (IELoadBudgetNote), never dropped unsaid.
constexpr uint64_t kMaxRawTag = 1 << 20;
constexpr uint64_t kMaxRawTotal = 16 << 20;

// The directories of an EXIF block, read with the shared TIFF directory reader over the block
// (offsets count from its TIFF header). Entries are looked at one by one, in file order.
class TExifReader {
public:
  TExifReader(platform::TStream& S, bool Little, TIOParamsVals& P)
      : FStream(S), FLittle(Little), FP(P) {}

  // Whether the first directory read points to an EXIF or a GPS directory.
  bool SubDirectories = false;

  // Only the first directory holds the main image's tags (the next one is the thumbnail).
  // Others, when given, receives the tags that have no field (those of the EXIF directory).
  // The first entry of a tag counts; later ones of the same tag are passed over unread.
  void ReadIFD(uint32_t Offset, int32_t Depth, bool Gps = false, std::vector<TIEEXIFRawTag>* Others = nullptr) {
    if (Offset == 0 || Depth >= kMaxDepth || !FVisited.insert(Offset).second) return;
    TIFFIFDReader r(FStream, FLittle, 0);
    int32_t count = 0;
    if (!r.TIFFLoadIFD(0, Offset, count)) return;
    std::vector<bool> seen(65536);
    for (const TIFFIFDEntry& e : r.Entries) {
      if (seen[e.Tag]) continue;
      seen[e.Tag] = true;
      TEntry t{r, e};
      if (!Valid(t)) continue;
      if (!UseEntry(t, Depth, Gps) && Others) KeepRaw(t, *Others);
    }
  }

  // The directory after the first one describes the thumbnail: its JPEG bytes, when they
  // lie inside the block, decode into EXIFBitmap (given up above 400 pixels).
  void ReadThumbnail(uint32_t FirstIFD) {
    TIFFIFDReader r(FStream, FLittle, 0);
    int32_t count = 0;
    if (!r.TIFFLoadIFD(1, FirstIFD, count)) return;
    const double start = r.TIFFGetNumberAt(513, 0, -1), length = r.TIFFGetNumberAt(514, 0, -1);
    // Offsets are 32-bit values; anything else (a rational, a double) is not a position.
    if (!(start >= 0 && start <= double(UINT32_MAX)) || !(length > 0 && length <= double(UINT32_MAX)) ||
        !r.Holds(int64_t(start), int64_t(length)))
      return;
    std::vector<uint8_t> jpeg(static_cast<size_t>(length));
    r.ReadAt(int64_t(start), jpeg.data(), int64_t(length));
    platform::TPointerStream s(jpeg.data(), int64_t(jpeg.size()));
    TIOParamsVals scratch(nullptr);
    std::atomic<bool> abort{false};
    TIEProgressRec rec;
    rec.Aborting = &abort;
    TIEBitmap* thumb = FP.GetEXIFBitmap();
    thumb->FreeImage(true);
    if (!IEEXIFThumbnailRead) return;
    s.SetPosition(0);
    IEEXIFThumbnailRead(s, *thumb, false, -1, false, true, rec, scratch);
    if (abort.load() || scratch.Width > 400 || scratch.Height > 400) return;
    s.SetPosition(0);
    IEEXIFThumbnailRead(s, *thumb, false, -1, false, false, rec, scratch);
    if (abort.load()) thumb->FreeImage(true);
  }

private:
  struct TEntry {
    const TIFFIFDReader& R;
    const TIFFIFDEntry& E;
  };

  // An entry whose values lie inside the block.
  static bool Valid(const TEntry& T) {
    const int64_t bytes = int64_t(TIFFTypeSize(T.E.Type)) * T.E.Count;
    if (bytes <= 0) return false;
    return bytes <= 4 || T.R.Holds(T.E.Value, bytes);
  }
  static bool Number(const TEntry& T, double& V, uint32_t Index = 0) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double v = T.R.TIFFGetNumberAt(T.E.Tag, int32_t(Index), nan);
    if (std::isnan(v)) return false;
    V = v;
    return true;
  }
  static std::string Text(const TEntry& T) {
    if (T.E.Type != 2 && T.E.Type != 7 && T.E.Type != 1) return {};
    return T.R.TIFFGetText(T.E.Tag, true);
  }
  static std::vector<uint8_t> Bytes(const TEntry& T) { return T.R.TIFFGetRawBytes(T.E.Tag); }
  // UTF-16 text of the XP tags (always little-endian), without its trailing zeros. With
  // KeepOddByte a last byte without its pair is a character of its own, high byte 0.
  std::u16string Wide(const TEntry& T, bool Little, uint64_t Skip = 0, bool KeepOddByte = false) const {
    const std::vector<uint8_t> b = Bytes(T);
    std::u16string out;
    uint64_t i = Skip;
    for (; i + 1 < b.size(); i += 2)
      out.push_back(Little ? char16_t(b[i] | (b[i + 1] << 8)) : char16_t((b[i] << 8) | b[i + 1]));
    if (KeepOddByte && i < b.size()) out.push_back(char16_t(b[i]));
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
  }
  static void Numbers(const TEntry& T, double* Out, uint32_t N) {
    for (uint32_t i = 0; i < N; ++i) {
      double v = 0;
      if (Number(T, v, i)) Out[i] = v;
    }
  }
  static int32_t Int(double v) { return platform::TruncSat32(v); }

  // The entry as it was, its values turned little-endian; a pointer to the interoperability
  // directory keeps that directory's entries.
  void KeepRaw(const TEntry& T, std::vector<TIEEXIFRawTag>& Out) {
    const TIFFIFDEntry& e = T.E;
    const uint64_t bytes = uint64_t(TIFFTypeSize(e.Type)) * uint32_t(e.Count);
    if (bytes > kMaxRawTag) {
      IELoadBudgetNote("EXIF tag " + std::to_string(e.Tag) + " of " + std::to_string(bytes) +
                       " bytes not kept: it is over the limit of " + std::to_string(kMaxRawTag) + " bytes a tag");
      return;
    }
    if (FRawKept + bytes > kMaxRawTotal) {
      IELoadBudgetNote("EXIF tag " + std::to_string(e.Tag) + " of " + std::to_string(bytes) +
                       " bytes not kept: the tags kept are over the limit of " + std::to_string(kMaxRawTotal) +
                       " bytes together");
      return;
    }
    // Each tag's values lie in the block (Valid): past this, tags point at bytes kept before.
    if (!BlockHolds(FRawKept + bytes)) {
      IELoadBudgetNote("EXIF tag " + std::to_string(e.Tag) + " of " + std::to_string(bytes) +
                       " bytes not kept: the tags kept would hold more than the file's EXIF data");
      return;
    }
    TIEEXIFRawTag t;
    t.Tag = e.Tag;
    t.Type = e.Type;
    t.Count = uint32_t(e.Count);
    if (e.Tag == kTagInteropIFD) {
      double v = 0;
      if (!Number(T, v) || v <= 0 || v > double(UINT32_MAX)) return;
      const uint32_t at = uint32_t(v);
      TIFFIFDReader r(FStream, FLittle, 0);
      int32_t count = 0;
      if (!FVisited.insert(at).second || !r.TIFFLoadIFD(0, at, count)) return;
      std::vector<bool> seen(65536);
      for (const TIFFIFDEntry& s : r.Entries) {
        const TEntry sub{r, s};
        if (!seen[s.Tag] && Valid(sub) && s.Tag != kTagInteropIFD) KeepRaw(sub, t.Sub);
        seen[s.Tag] = true;
      }
      if (!t.Sub.empty()) Out.push_back(std::move(t));
      return;
    }
    t.Bytes = Bytes(T);
    FRawKept += t.Bytes.size();
    const uint32_t unit = (e.Type == 5 || e.Type == 10) ? 4 : uint32_t(TIFFTypeSize(e.Type));
    if (!FLittle && unit > 1)
      for (size_t i = 0; i + unit <= t.Bytes.size(); i += unit)
        std::reverse(t.Bytes.begin() + int64_t(i), t.Bytes.begin() + int64_t(i + unit));
    Out.push_back(std::move(t));
  }

  // False for a tag that has no field.
  bool UseEntry(const TEntry& e, int32_t Depth, bool Gps) {
    double v = 0;
    const bool num = Number(e, v);
    if (Gps) {
      UseGPS(e, v);
      return true;
    }
    switch (e.E.Tag) {
      case kTagExifIFD:
      case kTagGPSIFD:
        if (num && v > 0 && v <= double(UINT32_MAX)) {
          SubDirectories = SubDirectories || Depth == 0;
          ReadIFD(uint32_t(v), Depth + 1, e.E.Tag == kTagGPSIFD, e.E.Tag == kTagExifIFD ? &FP.EXIFOtherTags : nullptr);
        }
        return true;
      case 270: FP.EXIFImageDescription = FP.TIFFImageDescription = Text(e); break;
      case 271: FP.EXIFMake = Text(e); break;
      case 272: FP.EXIFModel = Text(e); break;
      case 274: if (num) FP.SetEXIFOrientation(Int(v)); break;
      case 282: if (num) FP.SetEXIFXResolution(v); break;
      case 283: if (num) FP.SetEXIFYResolution(v); break;
      case 296: if (num) FP.EXIFResolutionUnit = Int(v); break;
      case 305: FP.EXIFSoftware = Text(e); break;
      case 306: FP.EXIFDateTime = Text(e); break;
      case 315: FP.EXIFArtist = Text(e); break;
      case 318: Numbers(e, FP.EXIFWhitePoint.data(), 2); break;
      case 319: Numbers(e, FP.EXIFPrimaryChromaticities.data(), 6); break;
      case 529: Numbers(e, FP.EXIFYCbCrCoefficients.data(), 3); break;
      case 531: if (num) FP.EXIFYCbCrPositioning = Int(v); break;
      case 532: Numbers(e, FP.EXIFReferenceBlackWhite.data(), 6); break;
      case 18246: if (num) FP.EXIFRating = Int(v); break;
      case 33432: FP.EXIFCopyright = Text(e); break;
      case 33434: if (num) FP.SetEXIFExposureTime(v); break;
      case 33437: if (num) FP.SetEXIFFNumber(v); break;
      case 34850: if (num) FP.SetEXIFExposureProgram(Int(v)); break;
      case 34855: {
        double iso[2] = {0, 0};
        Numbers(e, iso, 2);
        FP.EXIFISOSpeedRatings = {Int(iso[0]), Int(iso[1])};
        break;
      }
      case 36864: FP.EXIFVersion = Text(e).substr(0, 4); break;
      case 36867: FP.EXIFDateTimeOriginal = Text(e); break;
      case 36868: FP.EXIFDateTimeDigitized = Text(e); break;
      case 37122: if (num) FP.SetEXIFCompressedBitsPerPixel(v); break;
      case 37377: if (num) FP.SetEXIFShutterSpeedValue(v); break;
      case 37378: if (num) FP.SetEXIFApertureValue(v); break;
      case 37379: if (num) FP.SetEXIFBrightnessValue(v); break;
      case 37380: if (num) FP.SetEXIFExposureBiasValue(v); break;
      case 37381: if (num) FP.SetEXIFMaxApertureValue(v); break;
      case 37382: if (num) FP.SetEXIFSubjectDistance(v); break;
      case 37383: if (num) FP.SetEXIFMeteringMode(Int(v)); break;
      case 37384: if (num) FP.SetEXIFLightSource(Int(v)); break;
      case 37385: if (num) FP.SetEXIFFlash(Int(v)); break;
      case 37386: if (num) FP.SetEXIFFocalLength(v); break;
      case 37500: {
        if (e.E.Count <= 4) break;
        FStream.SetPosition(int64_t(e.E.Value));
        FP.EXIFMakerNote->ReadFromStream(FStream, int64_t(e.E.Count), !FLittle);
        break;
      }
      case 37510: {
        const std::vector<uint8_t> b = Bytes(e);
        // Without a character of text the comment is an empty UNICODE one.
        if (b.size() < 9) {
          FP.EXIFUserCommentCode = std::string("UNICODE\0", 8);
          FP.EXIFUserComment.clear();
          break;
        }
        FP.EXIFUserCommentCode.assign(b.begin(), b.begin() + 8);
        if (std::memcmp(b.data(), "UNICODE", 7) == 0) {
          // A count cut to an odd number of bytes still holds the last character's low byte.
          FP.EXIFUserComment = Wide(e, FLittle, 8, true);
        } else {
          std::string t(b.begin() + 8, b.end());
          while (!t.empty() && (t.back() == 0 || t.back() == ' ')) t.pop_back();
          FP.EXIFUserComment = platform::AnsiToUtf16(t);
        }
        break;
      }
      case 37520: FP.EXIFSubsecTime = Text(e); break;
      case 37521: FP.EXIFSubsecTimeOriginal = Text(e); break;
      case 37522: FP.EXIFSubsecTimeDigitized = Text(e); break;
      case 40091: FP.EXIFXPTitle = Wide(e, true); break;
      case 40092: FP.EXIFXPComment = Wide(e, true); break;
      case 40093: FP.EXIFXPAuthor = Wide(e, true); break;
      case 40094: FP.EXIFXPKeywords = Wide(e, true); break;
      case 40095: FP.EXIFXPSubject = Wide(e, true); break;
      case 40960: FP.EXIFFlashPixVersion = Text(e).substr(0, 4); break;
      case 40961: if (num) FP.SetEXIFColorSpace(Int(v)); break;
      case 40962: if (num) FP.SetEXIFPixelXDimension(Int(v)); break;
      case 40963: if (num) FP.SetEXIFPixelYDimension(Int(v)); break;
      case 40964: FP.EXIFRelatedSoundFile = Text(e); break;
      case 41486: if (num) FP.SetEXIFFocalPlaneXResolution(v); break;
      case 41487: if (num) FP.SetEXIFFocalPlaneYResolution(v); break;
      case 41488: if (num) FP.SetEXIFFocalPlaneResolutionUnit(Int(v)); break;
      case 41493: if (num) FP.SetEXIFExposureIndex(v); break;
      case 41495: if (num) FP.SetEXIFSensingMethod(Int(v)); break;
      case 41728: if (num) FP.SetEXIFFileSource(Int(v)); break;
      case 41729: if (num) FP.SetEXIFSceneType(Int(v)); break;
      case 41986: if (num) FP.EXIFExposureMode = Int(v); break;
      case 41987: if (num) FP.EXIFWhiteBalance = Int(v); break;
      case 41988: if (num) FP.EXIFDigitalZoomRatio = v; break;
      case 41989: if (num) FP.EXIFFocalLengthIn35mmFilm = Int(v); break;
      case 41990: if (num) FP.EXIFSceneCaptureType = Int(v); break;
      case 41991: if (num) FP.EXIFGainControl = Int(v); break;
      case 41992: if (num) FP.EXIFContrast = Int(v); break;
      case 41993: if (num) FP.EXIFSaturation = Int(v); break;
      case 41994: if (num) FP.EXIFSharpness = Int(v); break;
      case 41996: if (num) FP.EXIFSubjectDistanceRange = Int(v); break;
      case 42016: FP.EXIFImageUniqueID = Text(e); break;
      default: return false;
    }
    return true;
  }

  void UseGPS(const TEntry& e, double v) {
    switch (e.E.Tag) {
      case 0: {
        std::string id;
        for (const uint8_t b : Bytes(e)) id += (id.empty() ? "" : ".") + std::to_string(b);
        FP.EXIFGPSVersionID = id;
        break;
      }
      case 1: FP.EXIFGPSLatitudeRef = Text(e); break;
      case 2: Numbers(e, FP.EXIFGPSLatitude.data(), 3); break;
      case 3: FP.EXIFGPSLongitudeRef = Text(e); break;
      case 4: Numbers(e, FP.EXIFGPSLongitude.data(), 3); break;
      case 5: FP.EXIFGPSAltitudeRef = std::to_string(Int(v)); break;
      case 6: FP.EXIFGPSAltitude = v; break;
      case 7: Numbers(e, FP.EXIFGPSTimeStamp.data(), 3); break;
      case 8: FP.EXIFGPSSatellites = Text(e); break;
      case 9: FP.EXIFGPSStatus = Text(e); break;
      case 10: FP.EXIFGPSMeasureMode = Text(e); break;
      case 11: FP.EXIFGPSDOP = v; break;
      case 12: FP.EXIFGPSSpeedRef = Text(e); break;
      case 13: FP.EXIFGPSSpeed = v; break;
      case 14: FP.EXIFGPSTrackRef = Text(e); break;
      case 15: FP.EXIFGPSTrack = v; break;
      case 16: FP.EXIFGPSImgDirectionRef = Text(e); break;
      case 17: FP.EXIFGPSImgDirection = v; break;
      case 18: FP.EXIFGPSMapDatum = Text(e); break;
      case 19: FP.EXIFGPSDestLatitudeRef = Text(e); break;
      case 20: Numbers(e, FP.EXIFGPSDestLatitude.data(), 3); break;
      case 21: FP.EXIFGPSDestLongitudeRef = Text(e); break;
      case 22: Numbers(e, FP.EXIFGPSDestLongitude.data(), 3); break;
      case 23: FP.EXIFGPSDestBearingRef = Text(e); break;
      case 24: FP.EXIFGPSDestBearing = v; break;
      case 25: FP.EXIFGPSDestDistanceRef = Text(e); break;
      case 26: FP.EXIFGPSDestDistance = v; break;
      case 29: FP.EXIFGPSDateStamp = Text(e); break;
      default: break;
    }
  }

  platform::TStream& FStream;
  bool FLittle;
  TIOParamsVals& FP;
  std::set<uint32_t> FVisited;
  uint64_t FRawKept = 0;

  // Whether the block holds Bytes: asked of its stream no further than that (a pipe's size is
  // not known).
  bool BlockHolds(uint64_t Bytes) {
    FStream.SetPosition(0);
    return IEStreamLeft(FStream, int64_t(Bytes)) >= int64_t(Bytes);
  }
};

}  // namespace

bool IEIsEXIFBlock(const void* Buffer, int64_t Length) {
  static const uint8_t header[6] = {'E', 'x', 'i', 'f', 0, 0};
  return Buffer && Length >= 6 && std::memcmp(Buffer, header, 6) == 0;
}

namespace {

// The byte order and first directory of the TIFF header at the start of Block (whatever its
// version word: HD Photo and camera files use their own); False when there is none.
bool ReadTIFFHeader(platform::TStream& Block, bool& Little, uint32_t& First) {
  uint8_t h[8] = {};
  Block.SetPosition(0);
  if (Block.Read(h, 8) != 8) return false;
  Little = h[0] == 'I' && h[1] == 'I';
  if (!Little && !(h[0] == 'M' && h[1] == 'M')) return false;
  First = Little ? uint32_t(h[4]) | uint32_t(h[5]) << 8 | uint32_t(h[6]) << 16 | uint32_t(h[7]) << 24
                 : uint32_t(h[4]) << 24 | uint32_t(h[5]) << 16 | uint32_t(h[6]) << 8 | uint32_t(h[7]);
  return true;
}

// The EXIF group of the directory at IFDOffset of the structure in Block and of the EXIF and
// GPS directories it points to, through a scratch record (so that the presence list is
// rebuilt by the setters). Only these directories are read, through the stream. True when
// the directory points to an EXIF or a GPS directory.
bool ReadEXIFDirectory(platform::TStream& Block, bool Little, uint32_t IFDOffset, TIOParamsVals& Params) {
  TIOParamsVals scratch(nullptr);
  TExifReader reader(Block, Little, scratch);
  reader.ReadIFD(IFDOffset, 0);
  // The tags without a field are moved over, not copied a second time.
  std::vector<TIEEXIFRawTag> others = std::move(scratch.EXIFOtherTags);
  scratch.EXIFOtherTags.clear();
  IECopyEXIF(scratch, Params);
  Params.EXIFOtherTags = std::move(others);
  return reader.SubDirectories;
}

// Reads the TIFF structure at the start of Block into Params and, when asked, the JPEG
// thumbnail of its second directory. False when no TIFF header is there.
bool ReadEXIFStructure(platform::TStream& Block, TIOParamsVals& Params, bool Thumbnail, bool Upright) {
  bool little = true;
  uint32_t first = 0;
  if (!ReadTIFFHeader(Block, little, first)) return false;
  ReadEXIFDirectory(Block, little, first, Params);
  Params.HasEXIFData = true;
  if (Thumbnail) {
    Params.GetEXIFBitmap()->FreeImage(true);
    TExifReader thumbs(Block, little, Params);
    thumbs.ReadThumbnail(first);
    if (TIEBitmap* t = Params.EXIFBitmap(); Upright && t && !t->IsEmpty())
      IEApplyEXIFOrientation(t, Params.EXIFOrientation);
  }
  return true;
}

// The bytes from the stream position to its end, at most Limit.
std::vector<uint8_t> ReadRest(platform::TStream& Stream, int64_t Limit) {
  const int64_t n = IEStreamLeft(Stream, Limit);
  std::vector<uint8_t> b(static_cast<size_t>(n));
  b.resize(static_cast<size_t>(std::max<int64_t>(0, Stream.Read(b.data(), n))));
  return b;
}

// Page Index of the structure at the stream position, read by the TIFF reader in thumbnail
// mode (pages over 400 pixels a side are refused); empty when it cannot be had.
void ReadThumbnailPage(platform::TStream& Stream, int32_t Index, TIEBitmap& Page) {
  if (!IEEXIFTIFFPageRead) return;
  const int64_t start = Stream.Position();
  TIOParamsVals scratch(nullptr);
  scratch.TIFFImageIndex = Index;
  std::atomic<bool> abort{false};
  TIEProgressRec rec;
  rec.Aborting = &abort;
  int32_t pages = 0;
  TIEMask* mask = nullptr;
  IEEXIFTIFFPageRead(&Page, Stream, pages, true, mask, rec, scratch, false, true, true);
  Stream.SetPosition(start);
  if (abort.load()) Page.FreeImage(true);
}

bool AllZero(TIEBitmap& B) {
  for (int32_t y = 0; y < B.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(B.ScanLine(y));
    const int32_t bytes = (B.Width() * B.BitCount() + 7) / 8;
    if (std::any_of(row, row + bytes, [](uint8_t v) { return v != 0; })) return false;
  }
  return true;
}

}  // namespace

bool IELoadEXIFFromBuffer(const void* Buffer, int64_t Length, TIOParamsVals& Params) {
  if (!IEIsEXIFBlock(Buffer, Length)) return false;
  platform::TPointerStream block(static_cast<const uint8_t*>(Buffer) + 6, Length - 6);
  return ReadEXIFStructure(block, Params, true, true);
}

int64_t IEFindTIFFHeader(platform::TStream& Stream) {
  const int64_t start = Stream.Position();
  std::vector<uint8_t> b = ReadRest(Stream, 131072);
  // The stream holds the directory's offset (counted from its start): asked of the stream no
  // further than that.
  auto holds = [&](uint32_t Offset) {
    Stream.SetPosition(0);
    return IEStreamLeft(Stream, int64_t(Offset) + 1) > int64_t(Offset);
  };
  for (size_t i = 0; i + 8 <= b.size(); ++i) {
    const bool mm = b[i] == 'M' && b[i + 1] == 'M';
    if (!mm && !(b[i] == 'I' && b[i + 1] == 'I')) continue;
    const uint8_t* p = b.data() + i;
    const uint32_t version = mm ? (p[2] << 8) | p[3] : p[2] | (p[3] << 8);
    const uint32_t ifd = mm ? (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7]
                            : uint32_t(p[4]) | (uint32_t(p[5]) << 8) | (uint32_t(p[6]) << 16) | (uint32_t(p[7]) << 24);
    if ((version == 42 || version == 0x4F52 || version == 0x5352) && holds(ifd)) {
      Stream.SetPosition(start);
      return int64_t(i);
    }
  }
  Stream.SetPosition(start);
  return -1;
}

// Offsets inside the structure count from the stream position (its TIFF header).
bool IEReadTIFFEXIF(platform::TStream& Stream, TIOParamsVals& Params) {
  const int64_t start = Stream.Position();
  Params.GetEXIFBitmap()->FreeImage(true);
  TIFFWindowStream block(Stream, start);
  ReadEXIFStructure(block, Params, false, false);
  Stream.SetPosition(start);
  return true;
}

void IEReadTIFFPageEXIF(platform::TStream& Structure, bool LittleEndian, uint32_t IFDOffset, TIOParamsVals& Params) {
  Params.GetEXIFBitmap()->FreeImage(true);
  Params.HasEXIFData = ReadEXIFDirectory(Structure, LittleEndian, IFDOffset, Params);
}

// The thumbnail is the narrower of the first two pages that the reader can give and that
// are not all black.
bool IEReadTIFFEXIFAndThumbnail(platform::TStream& Stream, TIOParamsVals& Params) {
  const int64_t start = Stream.Position();
  TIEBitmap* thumb = Params.GetEXIFBitmap();
  thumb->FreeImage(true);
  {
    TIFFWindowStream block(Stream, start);
    ReadEXIFStructure(block, Params, false, false);
  }
  Stream.SetPosition(start);
  TIEBitmap a, b;
  ReadThumbnailPage(Stream, 0, a);
  ReadThumbnailPage(Stream, 1, b);
  // An all-black page counts as none (a preview never written).
  const bool aUsable = a.Width() > 0 && !AllZero(a), bUsable = b.Width() > 0 && !AllZero(b);
  // A thumbnail that cannot be copied is left out, never kept from another file.
  if (aUsable && (!bUsable || a.Width() < b.Width())) {
    if (!thumb->Assign(&a)) thumb->FreeImage(true);
  } else if (bUsable && !thumb->Assign(&b)) {
    thumb->FreeImage(true);
  }
  Stream.SetPosition(start);
  return true;
}

}  // namespace imaging
