// The EXIF group of TIOParamsVals: reset to the absent values and the presence list.
#include <algorithm>
#include <cstring>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_params.h"
#include "platform/rtl/numbers.h"

namespace imaging {

namespace {
// An APP1 payload that begins with the zero-terminated text "Exif".
bool IsEXIFPayload(const std::vector<uint8_t>& Data) {
  // The count of 5 takes in the literal's terminating zero, so "Exif" followed by another byte
  // does not match; the size test runs first and keeps memcmp inside a shorter payload.
  return Data.size() >= 5 && std::memcmp(Data.data(), "Exif", 5) == 0;
}
}  // namespace

// Absence has no single value: text becomes empty and numbers take 0, -1 or -1000 by field, so a
// test for it must use the field's own value. EXIFMakerNote and JPEGMarkerList are used unchecked
// and must exist. TIFFOrientation, which SetEXIFOrientation also writes, is not reset here.
void TIOParamsVals::ResetEXIF() {
  EXIFTags.clear();
  HasEXIFData = false;
  FEXIFBitmap.reset();
  EXIFImageDescription.clear();
  EXIFMake.clear();
  EXIFModel.clear();
  // EXIF orientations run from 1 to 8, so 0 cannot be mistaken for a stored one.
  EXIFOrientation = 0;
  EXIFXResolution = 0;
  EXIFYResolution = 0;
  EXIFResolutionUnit = 0;
  EXIFSoftware.clear();
  EXIFArtist.clear();
  EXIFDateTime.clear();
  EXIFWhitePoint.fill(-1);
  EXIFPrimaryChromaticities.fill(-1);
  EXIFYCbCrCoefficients.fill(-1);
  EXIFYCbCrPositioning = -1;
  EXIFReferenceBlackWhite.fill(-1);
  EXIFCopyright.clear();
  EXIFExposureTime = -1;
  EXIFFNumber = -1;
  EXIFExposureProgram = -1;
  EXIFISOSpeedRatings = {0, 0};
  EXIFVersion.clear();
  EXIFDateTimeOriginal.clear();
  EXIFDateTimeDigitized.clear();
  EXIFCompressedBitsPerPixel = 0;
  EXIFShutterSpeedValue = -1;
  EXIFApertureValue = -1;
  // -1 is a possible brightness or exposure bias, so the absent value lies far outside the usual
  // range.
  EXIFBrightnessValue = -1000;
  EXIFExposureBiasValue = -1000;
  EXIFMaxApertureValue = -1000;
  EXIFSubjectDistance = -1;
  EXIFMeteringMode = -1;
  EXIFLightSource = -1;
  EXIFFlash = -1;
  EXIFFocalLength = -1;
  EXIFSubsecTime.clear();
  EXIFSubsecTimeOriginal.clear();
  EXIFSubsecTimeDigitized.clear();
  EXIFFlashPixVersion.clear();
  EXIFColorSpace = -1;
  EXIFPixelXDimension = 0;
  EXIFPixelYDimension = 0;
  EXIFRelatedSoundFile.clear();
  EXIFFocalPlaneXResolution = -1;
  EXIFFocalPlaneYResolution = -1;
  EXIFFocalPlaneResolutionUnit = -1;
  EXIFExposureIndex = -1;
  EXIFSensingMethod = -1;
  EXIFFileSource = -1;
  EXIFSceneType = -1;
  EXIFUserComment.clear();
  EXIFUserCommentCode.clear();
  EXIFMakerNote->Clear();
  EXIFRating = -1;
  EXIFXPTitle.clear();
  EXIFXPComment.clear();
  EXIFXPAuthor.clear();
  EXIFXPKeywords.clear();
  EXIFXPSubject.clear();
  EXIFExposureMode = -1;
  EXIFWhiteBalance = -1;
  EXIFDigitalZoomRatio = -1;
  EXIFFocalLengthIn35mmFilm = -1;
  EXIFSceneCaptureType = -1;
  EXIFGainControl = -1;
  EXIFContrast = -1;
  EXIFSaturation = -1;
  EXIFSharpness = -1;
  EXIFSubjectDistanceRange = -1;
  EXIFImageUniqueID.clear();
  EXIFGPSVersionID.clear();
  EXIFGPSLatitudeRef.clear();
  // A zero triple is also the equator, so the number alone does not show absence.
  EXIFGPSLatitude = {0, 0, 0};
  EXIFGPSLongitudeRef.clear();
  EXIFGPSLongitude = {0, 0, 0};
  EXIFGPSAltitudeRef.clear();
  EXIFGPSAltitude = 0;
  EXIFGPSTimeStamp = {0, 0, 0};
  EXIFGPSSatellites.clear();
  EXIFGPSStatus.clear();
  EXIFGPSMeasureMode.clear();
  EXIFGPSDOP = 0;
  EXIFGPSSpeedRef.clear();
  EXIFGPSSpeed = 0;
  EXIFGPSTrackRef.clear();
  EXIFGPSTrack = 0;
  EXIFGPSImgDirectionRef.clear();
  EXIFGPSImgDirection = 0;
  EXIFGPSMapDatum.clear();
  EXIFGPSDestLatitudeRef.clear();
  EXIFGPSDestLatitude = {0, 0, 0};
  EXIFGPSDestLongitudeRef.clear();
  EXIFGPSDestLongitude = {0, 0, 0};
  EXIFGPSDestBearingRef.clear();
  EXIFGPSDestBearing = 0;
  EXIFGPSDestDistanceRef.clear();
  EXIFGPSDestDistance = 0;
  EXIFGPSDateStamp.clear();
  // The "Exif" APP1 marker describes what was just cleared: only the first one goes.
  for (int32_t i = 0; i < JPEGMarkerList->Count(); ++i)
    if (JPEGMarkerList->MarkerType(i) == 0xE1 && IsEXIFPayload(JPEGMarkerList->MarkerData(i))) {
      // Deleting moves the later markers down one index: with 2 removed, the old 3 sits at 2 and
      // ++i would pass over it.
      JPEGMarkerList->DeleteMarker(i);
      break;
    }
}

// Keeps the list free of duplicates, in the order the tags were first added.
void TIOParamsVals::AddEXIFTag(uint16_t Tag) {
  if (!HasEXIFTag(Tag)) EXIFTags.push_back(Tag);
}

// Erasing one match is enough while tags enter through AddEXIFTag; an unlisted tag changes
// nothing.
void TIOParamsVals::RemoveEXIFTag(uint16_t Tag) {
  auto it = std::find(EXIFTags.begin(), EXIFTags.end(), Tag);
  if (it != EXIFTags.end()) EXIFTags.erase(it);
}

bool TIOParamsVals::HasEXIFTag(uint16_t Tag) const {
  return std::find(EXIFTags.begin(), EXIFTags.end(), Tag) != EXIFTags.end();
}

// Sets the EXIF and TIFF copies together so that they agree; the value is not range-checked and
// EXIFTags is not updated.
void TIOParamsVals::SetEXIFOrientation(int32_t Value) {
  EXIFOrientation = Value;
  TIFFOrientation = Value;
}

// The dpi gets the integer from TruncSat32 while the field keeps the fraction, e.g. 72 against
// 72.5.
void TIOParamsVals::SetEXIFXResolution(double Value) {
  SetDpiX(platform::TruncSat32(Value));
  EXIFXResolution = Value;
}

void TIOParamsVals::SetEXIFYResolution(double Value) {
  SetDpiY(platform::TruncSat32(Value));
  EXIFYResolution = Value;
}

}  // namespace imaging
