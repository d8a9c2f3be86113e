// The EXIF group of TIOParamsVals: reset to the absent values and the presence list.
#include <algorithm>
#include <cstring>

#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/numbers.h"

namespace imaging {


// Puts each EXIF field back to the default it has in the class declaration, so a new field needs
// the same absent value in both places; one missed here would carry over from the previous file.
// Fields are assigned directly, not through the setters.
void TIOParamsVals::ResetEXIF() {
  // Emptying the list at once is what allows the direct assignments below: no setter has to unlist
  // its tag one by one.
  EXIFTags.clear();
  HasEXIFData = false;
  // Frees the thumbnail; a pointer obtained earlier from EXIFBitmap or GetEXIFBitmap dangles from
  // here on.
  FEXIFBitmap.reset();
  EXIFImageDescription.clear();
  EXIFMake.clear();
  EXIFModel.clear();
  // Assigned directly because SetEXIFOrientation would also write 0 to TIFFOrientation, which does
  // not belong to this group.
  EXIFOrientation = 0;
  // Likewise SetEXIFXResolution would recompute the DPI from 0; this way DpiX and DpiY keep their
  // values.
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
  // Must equal the value the setter compares with: if this were -1, a later IECopyEXIF from this
  // record would list tag 37122 for a value nobody read.
  EXIFCompressedBitsPerPixel = 0;
  EXIFShutterSpeedValue = -1;
  EXIFApertureValue = -1;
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
  EXIFOtherTags.clear();
  // The "Exif" APP1 marker describes what was just cleared: only the first one goes.
  for (int32_t i = 0; i < JPEGMarkerList->Count(); ++i)
    if (JPEGMarkerList->MarkerType(i) == 0xE1 &&
        IEIsEXIFBlock(JPEGMarkerList->MarkerData(i).data(), int64_t(JPEGMarkerList->MarkerData(i).size()))) {
      // Deleting moves the later markers down one index, and leaving the loop at once avoids
      // skipping one. The content test above matters because APP1 (0xE1) also carries XMP packets,
      // which have to stay.
      JPEGMarkerList->DeleteMarker(i);
      break;
    }
}

void TIOParamsVals::AddEXIFTag(uint16_t Tag) {
  // Listing a tag twice is a no-op, so setters can call this on each assignment; the order of
  // first listing is kept.
  if (!HasEXIFTag(Tag)) EXIFTags.push_back(Tag);
}

void TIOParamsVals::RemoveEXIFTag(uint16_t Tag) {
  // Erasing one match is enough while the list holds no duplicates, which AddEXIFTag ensures. A
  // tag that is not listed is ignored.
  auto it = std::find(EXIFTags.begin(), EXIFTags.end(), Tag);
  if (it != EXIFTags.end()) EXIFTags.erase(it);
}

bool TIOParamsVals::HasEXIFTag(uint16_t Tag) const {
  return std::find(EXIFTags.begin(), EXIFTags.end(), Tag) != EXIFTags.end();
}

// Writes both fields itself without calling SetTIFFOrientation, and checks no range: what is
// passed, 0 included, lands in both.
void TIOParamsVals::SetEXIFOrientation(int32_t Value) {
  EXIFOrientation = Value;
  TIFFOrientation = Value;
}

// The DPI follows the resolution in its unit (2.54 dots per inch for each one per centimetre).
void TIOParamsVals::SetEXIFXResolution(double Value) {
  // The DPI is whole and truncated: with unit 3, 28.5 dots per centimetre are 72.39 per inch, and
  // SetDpiX receives 72.
  SetDpiX(IEDpiOfEXIFResolution(Value, EXIFResolutionUnit));
  // Stored after the DPI call, so the field ends up holding Value itself and not something derived
  // from the truncated DPI.
  EXIFXResolution = Value;
}

void TIOParamsVals::SetEXIFYResolution(double Value) {
  SetDpiY(IEDpiOfEXIFResolution(Value, EXIFResolutionUnit));
  EXIFYResolution = Value;
}

// One setter per listed tag: the number is in EXIFTags exactly while the value differs from
// the tag's absent value.
void TIOParamsVals::SetEXIFTagPresence(uint16_t Tag, bool Present) {
  // Both branches tolerate a tag already in the wanted state, so setting the same value twice
  // changes nothing.
  if (Present)
    AddEXIFTag(Tag);
  else
    RemoveEXIFTag(Tag);
}
void TIOParamsVals::SetEXIFExposureTime(double Value) {
  EXIFExposureTime = Value;
  // Setting 0.005 lists 33434 and setting -1 takes it off again. The exact comparison of doubles
  // is reliable here because -1 is representable exactly and is assigned, not calculated.
  SetEXIFTagPresence(33434, Value != -1);
}
void TIOParamsVals::SetEXIFFNumber(double Value) {
  EXIFFNumber = Value;
  SetEXIFTagPresence(33437, Value != -1);
}
void TIOParamsVals::SetEXIFCompressedBitsPerPixel(double Value) {
  EXIFCompressedBitsPerPixel = Value;
  SetEXIFTagPresence(37122, Value != 0);
}
void TIOParamsVals::SetEXIFShutterSpeedValue(double Value) {
  EXIFShutterSpeedValue = Value;
  SetEXIFTagPresence(37377, Value != -1);
}
void TIOParamsVals::SetEXIFApertureValue(double Value) {
  EXIFApertureValue = Value;
  SetEXIFTagPresence(37378, Value != -1);
}
void TIOParamsVals::SetEXIFBrightnessValue(double Value) {
  EXIFBrightnessValue = Value;
  SetEXIFTagPresence(37379, Value != -1000);
}
void TIOParamsVals::SetEXIFExposureBiasValue(double Value) {
  EXIFExposureBiasValue = Value;
  // A bias of -1 is real and stays listed; only -1000 unlists the tag.
  SetEXIFTagPresence(37380, Value != -1000);
}
void TIOParamsVals::SetEXIFMaxApertureValue(double Value) {
  EXIFMaxApertureValue = Value;
  // This aperture uses -1000 as its absent value, whereas EXIFApertureValue uses -1, so the two
  // cannot be cleared with the same number.
  SetEXIFTagPresence(37381, Value != -1000);
}
void TIOParamsVals::SetEXIFSubjectDistance(double Value) {
  EXIFSubjectDistance = Value;
  SetEXIFTagPresence(37382, Value != -1);
}
void TIOParamsVals::SetEXIFFocalLength(double Value) {
  EXIFFocalLength = Value;
  SetEXIFTagPresence(37386, Value != -1);
}
// Describes the sensor plane, not the image: unlike SetEXIFXResolution, it leaves the DPI alone.
void TIOParamsVals::SetEXIFFocalPlaneXResolution(double Value) {
  EXIFFocalPlaneXResolution = Value;
  SetEXIFTagPresence(41486, Value != -1);
}
void TIOParamsVals::SetEXIFFocalPlaneYResolution(double Value) {
  EXIFFocalPlaneYResolution = Value;
  SetEXIFTagPresence(41487, Value != -1);
}
void TIOParamsVals::SetEXIFExposureIndex(double Value) {
  EXIFExposureIndex = Value;
  SetEXIFTagPresence(41493, Value != -1);
}
void TIOParamsVals::SetEXIFExposureProgram(int32_t Value) {
  EXIFExposureProgram = Value;
  SetEXIFTagPresence(34850, Value != -1);
}
void TIOParamsVals::SetEXIFMeteringMode(int32_t Value) {
  EXIFMeteringMode = Value;
  SetEXIFTagPresence(37383, Value != -1);
}
void TIOParamsVals::SetEXIFLightSource(int32_t Value) {
  EXIFLightSource = Value;
  SetEXIFTagPresence(37384, Value != -1);
}
void TIOParamsVals::SetEXIFFlash(int32_t Value) {
  EXIFFlash = Value;
  // 0 is a real flash value, meaning that it did not fire, and keeps the tag listed.
  SetEXIFTagPresence(37385, Value != -1);
}
void TIOParamsVals::SetEXIFColorSpace(int32_t Value) {
  EXIFColorSpace = Value;
  SetEXIFTagPresence(40961, Value != -1);
}
void TIOParamsVals::SetEXIFFocalPlaneResolutionUnit(int32_t Value) {
  EXIFFocalPlaneResolutionUnit = Value;
  SetEXIFTagPresence(41488, Value != -1);
}
void TIOParamsVals::SetEXIFSensingMethod(int32_t Value) {
  EXIFSensingMethod = Value;
  SetEXIFTagPresence(41495, Value != -1);
}
void TIOParamsVals::SetEXIFFileSource(int32_t Value) {
  EXIFFileSource = Value;
  SetEXIFTagPresence(41728, Value != -1);
}
void TIOParamsVals::SetEXIFSceneType(int32_t Value) {
  EXIFSceneType = Value;
  SetEXIFTagPresence(41729, Value != -1);
}
void TIOParamsVals::SetEXIFPixelXDimension(int32_t Value) {
  EXIFPixelXDimension = Value;
  // An image has at least one pixel across, so 0 can stand for absent.
  SetEXIFTagPresence(40962, Value != 0);
}
void TIOParamsVals::SetEXIFPixelYDimension(int32_t Value) {
  EXIFPixelYDimension = Value;
  SetEXIFTagPresence(40963, Value != 0);
}

}  // namespace imaging

namespace imaging {

// Copies the EXIF group into D field by field, through the setters where a copied value has to
// update the tag list, the orientation or the DPI. D's HasEXIFData flag, thumbnail bitmap and JPEG
// markers stay as they are. A field added to the group needs a line here too, or copies lose it.
void IECopyEXIF(const TIOParamsVals& S, TIOParamsVals& D) {
  // Copying a record onto itself would still run the setters and so overwrite its DPI and TIFF
  // orientation.
  if (&S == &D) return;
  // The whole list comes first because some tags, white point and ISO speed among them, have
  // setters that do not list. The setters further down then correct their own numbers: a source
  // that lists 33434 with an exposure time of -1 leaves D without that tag.
  D.EXIFTags = S.EXIFTags;
  D.EXIFImageDescription = S.TIFFImageDescription;
  D.EXIFMake = S.EXIFMake;
  D.EXIFModel = S.EXIFModel;
  // Through the setter, so that D.TIFFOrientation follows the copied value.
  D.SetEXIFOrientation(S.EXIFOrientation);
  // The unit first, so that the DPI taken from the resolutions reads them in it.
  D.EXIFResolutionUnit = S.EXIFResolutionUnit;
  // D's DPI is worked out again from the copied resolution, not taken from S.DpiX.
  D.SetEXIFXResolution(S.EXIFXResolution);
  D.SetEXIFYResolution(S.EXIFYResolution);
  D.EXIFSoftware = S.EXIFSoftware;
  D.EXIFRating = S.EXIFRating;
  D.EXIFXPTitle = S.EXIFXPTitle;
  D.EXIFXPComment = S.EXIFXPComment;
  D.EXIFXPAuthor = S.EXIFXPAuthor;
  D.EXIFXPKeywords = S.EXIFXPKeywords;
  D.EXIFXPSubject = S.EXIFXPSubject;
  D.EXIFArtist = S.EXIFArtist;
  D.EXIFDateTime = S.EXIFDateTime;
  for (int32_t i = 0; i < 2; ++i) D.SetEXIFWhitePoint(i, S.GetEXIFWhitePoint(i));
  for (int32_t i = 0; i < 6; ++i) D.SetEXIFPrimaryChromaticities(i, S.GetEXIFPrimaryChromaticities(i));
  for (int32_t i = 0; i < 3; ++i) D.SetEXIFYCbCrCoefficients(i, S.GetEXIFYCbCrCoefficients(i));
  D.EXIFYCbCrPositioning = S.EXIFYCbCrPositioning;
  for (int32_t i = 0; i < 6; ++i) D.SetEXIFReferenceBlackWhite(i, S.GetEXIFReferenceBlackWhite(i));
  D.EXIFCopyright = S.EXIFCopyright;
  // From here to the scene type, the setters also list or unlist the tag in D, based on the value.
  D.SetEXIFExposureTime(S.EXIFExposureTime);
  D.SetEXIFFNumber(S.EXIFFNumber);
  D.SetEXIFExposureProgram(S.EXIFExposureProgram);
  D.SetEXIFCompressedBitsPerPixel(S.EXIFCompressedBitsPerPixel);
  D.SetEXIFShutterSpeedValue(S.EXIFShutterSpeedValue);
  D.SetEXIFApertureValue(S.EXIFApertureValue);
  D.SetEXIFBrightnessValue(S.EXIFBrightnessValue);
  D.SetEXIFExposureBiasValue(S.EXIFExposureBiasValue);
  D.SetEXIFMaxApertureValue(S.EXIFMaxApertureValue);
  D.SetEXIFSubjectDistance(S.EXIFSubjectDistance);
  D.SetEXIFMeteringMode(S.EXIFMeteringMode);
  D.SetEXIFLightSource(S.EXIFLightSource);
  D.SetEXIFFlash(S.EXIFFlash);
  D.SetEXIFFocalLength(S.EXIFFocalLength);
  D.SetEXIFColorSpace(S.EXIFColorSpace);
  D.SetEXIFPixelXDimension(S.EXIFPixelXDimension);
  D.SetEXIFPixelYDimension(S.EXIFPixelYDimension);
  D.SetEXIFFocalPlaneXResolution(S.EXIFFocalPlaneXResolution);
  D.SetEXIFFocalPlaneYResolution(S.EXIFFocalPlaneYResolution);
  D.SetEXIFFocalPlaneResolutionUnit(S.EXIFFocalPlaneResolutionUnit);
  D.SetEXIFExposureIndex(S.EXIFExposureIndex);
  D.SetEXIFSensingMethod(S.EXIFSensingMethod);
  D.SetEXIFFileSource(S.EXIFFileSource);
  D.SetEXIFSceneType(S.EXIFSceneType);
  for (int32_t i = 0; i < 2; ++i) D.SetEXIFISOSpeedRatings(i, S.GetEXIFISOSpeedRatings(i));
  D.EXIFVersion = S.EXIFVersion;
  D.EXIFDateTimeOriginal = S.EXIFDateTimeOriginal;
  D.EXIFDateTimeDigitized = S.EXIFDateTimeDigitized;
  D.EXIFSubsecTime = S.EXIFSubsecTime;
  D.EXIFSubsecTimeOriginal = S.EXIFSubsecTimeOriginal;
  D.EXIFSubsecTimeDigitized = S.EXIFSubsecTimeDigitized;
  D.EXIFFlashPixVersion = S.EXIFFlashPixVersion;
  D.EXIFRelatedSoundFile = S.EXIFRelatedSoundFile;
  D.EXIFUserComment = S.EXIFUserComment;
  D.EXIFUserCommentCode = S.EXIFUserCommentCode;
  // Works on the two objects, not the pointers, so D keeps its own handler; neither may be null.
  D.EXIFMakerNote->Assign(*S.EXIFMakerNote);
  // These fields have no setter; whether their tags are listed in D rests on the list copied at
  // the top.
  D.EXIFExposureMode = S.EXIFExposureMode;
  D.EXIFWhiteBalance = S.EXIFWhiteBalance;
  D.EXIFDigitalZoomRatio = S.EXIFDigitalZoomRatio;
  D.EXIFFocalLengthIn35mmFilm = S.EXIFFocalLengthIn35mmFilm;
  D.EXIFSceneCaptureType = S.EXIFSceneCaptureType;
  D.EXIFGainControl = S.EXIFGainControl;
  D.EXIFContrast = S.EXIFContrast;
  D.EXIFSaturation = S.EXIFSaturation;
  D.EXIFSharpness = S.EXIFSharpness;
  D.EXIFSubjectDistanceRange = S.EXIFSubjectDistanceRange;
  D.EXIFImageUniqueID = S.EXIFImageUniqueID;
  // Every GPS field goes into its own field.
  D.EXIFGPSVersionID = S.EXIFGPSVersionID;
  D.EXIFGPSLatitudeRef = S.EXIFGPSLatitudeRef;
  D.EXIFGPSLatitude = S.EXIFGPSLatitude;
  D.EXIFGPSLongitudeRef = S.EXIFGPSLongitudeRef;
  D.EXIFGPSLongitude = S.EXIFGPSLongitude;
  D.EXIFGPSAltitudeRef = S.EXIFGPSAltitudeRef;
  D.EXIFGPSAltitude = S.EXIFGPSAltitude;
  D.EXIFGPSTimeStamp = S.EXIFGPSTimeStamp;
  D.EXIFGPSSatellites = S.EXIFGPSSatellites;
  D.EXIFGPSStatus = S.EXIFGPSStatus;
  D.EXIFGPSMeasureMode = S.EXIFGPSMeasureMode;
  D.EXIFGPSDOP = S.EXIFGPSDOP;
  D.EXIFGPSSpeedRef = S.EXIFGPSSpeedRef;
  D.EXIFGPSSpeed = S.EXIFGPSSpeed;
  D.EXIFGPSTrackRef = S.EXIFGPSTrackRef;
  D.EXIFGPSTrack = S.EXIFGPSTrack;
  D.EXIFGPSImgDirectionRef = S.EXIFGPSImgDirectionRef;
  D.EXIFGPSImgDirection = S.EXIFGPSImgDirection;
  D.EXIFGPSMapDatum = S.EXIFGPSMapDatum;
  D.EXIFGPSDestLatitudeRef = S.EXIFGPSDestLatitudeRef;
  D.EXIFGPSDestLatitude = S.EXIFGPSDestLatitude;
  D.EXIFGPSDestLongitudeRef = S.EXIFGPSDestLongitudeRef;
  D.EXIFGPSDestLongitude = S.EXIFGPSDestLongitude;
  D.EXIFGPSDestBearingRef = S.EXIFGPSDestBearingRef;
  D.EXIFGPSDestBearing = S.EXIFGPSDestBearing;
  D.EXIFGPSDestDistanceRef = S.EXIFGPSDestDistanceRef;
  D.EXIFGPSDestDistance = S.EXIFGPSDestDistance;
  D.EXIFGPSDateStamp = S.EXIFGPSDateStamp;
  // Copying the vector copies each raw tag with its bytes and nested directories, so the two
  // records share no storage.
  D.EXIFOtherTags = S.EXIFOtherTags;
}

}  // namespace imaging
