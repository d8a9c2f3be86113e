// TIOParamsVals: the parameter and metadata record of one image file. Readers fill it while
// they decode; writers take their options from it. Fields are grouped by format prefix;
// mirrored fields (image index and count, thumbnail request, orientation, resolution) are
// separate storage kept in step by their setters.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_types.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/metadata/ie_params_metadata.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/lists.h"

namespace imaging {

class TIEBitmap;
class TVoradIrIO;

// One tag of an EXIF directory kept as it was read: values little-endian whatever the
// file's byte order; a directory pointer keeps the entries of that directory in Sub.
struct TIEEXIFRawTag {
  // Count is a number of values, not of bytes: two 32-bit values make Count 2 and eight bytes in
  // Bytes.
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  std::vector<uint8_t> Bytes;
  // A vector of the type still being defined is allowed since C++17, and it makes a copy of a tag
  // carry its whole subtree.
  std::vector<TIEEXIFRawTag> Sub;
};

// Nearly everything is a public field with its default beside it, so readers and writers may
// assign directly. Where a setter exists, prefer it: many also update the mirrored fields or the
// EXIF tag list, which a plain assignment leaves stale. The unique_ptr members rule out implicit
// copying, so a record is duplicated through Assign.
class TIOParamsVals : public platform::TObject {
public:
  explicit TIOParamsVals(TVoradIrIO* AOwner);
  // TIEBitmap is only declared above, and the unique_ptr that holds one needs the full type to
  // delete it, so the destructor has to be defined in a source file that includes the bitmap
  // header.
  ~TIOParamsVals() override;

  void SetDefaultParams();
  // Clears what describes the previous file; writer settings survive.
  void ResetInfo();
  void Assign(const TIOParamsVals& Source);

  void SetDpiX(int32_t Value);
  void SetDpiY(int32_t Value);
  void SetImageIndex(int32_t Value);
  void SetImageCount(int32_t Value);
  void SetGetThumbnail(bool Value);
  void SetRAWGetExifThumbnail(bool Value) { RAWGetExifThumbnail = Value; }
  void SetTIFFOrientation(int32_t Value);
  void FreeColorMap();
  TIEICC* GetInputICCProfile();
  TIEICC* GetOutputICCProfile();
  TIEICC* GetDefaultICCProfile();
  TIEImagingAnnot* GetImagingAnnot();
  // Looks at the pointer alone and creates nothing, so code holding a const record can ask whether
  // a profile is there without calling the non-const getter.
  bool HasInputICCProfile() const { return FInputICCProfile != nullptr; }
  bool HasDefaultICCProfile() const { return FDefaultICCProfile != nullptr; }
  bool HasImagingAnnot() const { return FImagingAnnot != nullptr; }

  // EXIF group
  void ResetEXIF();
  // EXIFTags is public, so the list is free of duplicates only as long as entries are added here
  // and not pushed straight into the vector.
  void AddEXIFTag(uint16_t Tag);
  void RemoveEXIFTag(uint16_t Tag);
  // Answers from the tag list, not from the field: a value assigned directly to a field is not
  // seen here.
  bool HasEXIFTag(uint16_t Tag) const;
  void SetEXIFOrientation(int32_t Value);
  // EXIFResolutionUnit must already be set, because the DPI is worked out from it during this
  // call; changing the unit later does not recompute the DPI.
  void SetEXIFXResolution(double Value);
  void SetEXIFYResolution(double Value);
  // Null when there is no thumbnail; the record keeps ownership. Use GetEXIFBitmap to have one
  // made.
  TIEBitmap* EXIFBitmap() const { return FEXIFBitmap.get(); }
  // Setters of the tags kept in EXIFTags: the tag is listed while the value is not absent.
  void SetEXIFExposureTime(double Value);
  void SetEXIFFNumber(double Value);
  void SetEXIFCompressedBitsPerPixel(double Value);
  void SetEXIFShutterSpeedValue(double Value);
  void SetEXIFApertureValue(double Value);
  void SetEXIFBrightnessValue(double Value);
  void SetEXIFExposureBiasValue(double Value);
  void SetEXIFMaxApertureValue(double Value);
  void SetEXIFSubjectDistance(double Value);
  void SetEXIFFocalLength(double Value);
  void SetEXIFFocalPlaneXResolution(double Value);
  void SetEXIFFocalPlaneYResolution(double Value);
  void SetEXIFExposureIndex(double Value);
  void SetEXIFExposureProgram(int32_t Value);
  void SetEXIFMeteringMode(int32_t Value);
  void SetEXIFLightSource(int32_t Value);
  void SetEXIFFlash(int32_t Value);
  void SetEXIFColorSpace(int32_t Value);
  void SetEXIFFocalPlaneResolutionUnit(int32_t Value);
  void SetEXIFSensingMethod(int32_t Value);
  void SetEXIFFileSource(int32_t Value);
  void SetEXIFSceneType(int32_t Value);
  // Absent is 0 for the pixel dimensions, so passing 0 takes the tag off the list, while -1 would
  // list it.
  void SetEXIFPixelXDimension(int32_t Value);
  void SetEXIFPixelYDimension(int32_t Value);
  // The indexed accessors use at(), so an index outside the array throws std::out_of_range instead
  // of touching a neighbouring field; here 0 and 1 are valid. They do not maintain EXIFTags: a
  // caller that fills these values lists the tag itself with AddEXIFTag.
  void SetEXIFWhitePoint(int32_t Index, double Value) { EXIFWhitePoint.at(Index) = Value; }
  double GetEXIFWhitePoint(int32_t Index) const { return EXIFWhitePoint.at(Index); }
  void SetEXIFPrimaryChromaticities(int32_t Index, double Value) { EXIFPrimaryChromaticities.at(Index) = Value; }
  double GetEXIFPrimaryChromaticities(int32_t Index) const { return EXIFPrimaryChromaticities.at(Index); }
  void SetEXIFYCbCrCoefficients(int32_t Index, double Value) { EXIFYCbCrCoefficients.at(Index) = Value; }
  double GetEXIFYCbCrCoefficients(int32_t Index) const { return EXIFYCbCrCoefficients.at(Index); }
  void SetEXIFReferenceBlackWhite(int32_t Index, double Value) { EXIFReferenceBlackWhite.at(Index) = Value; }
  double GetEXIFReferenceBlackWhite(int32_t Index) const { return EXIFReferenceBlackWhite.at(Index); }
  // Both slots read 0 while absent, not -1 as in the arrays above, and the tag list is not
  // touched.
  void SetEXIFISOSpeedRatings(int32_t Index, int32_t Value) { EXIFISOSpeedRatings.at(Index) = Value; }
  int32_t GetEXIFISOSpeedRatings(int32_t Index) const { return EXIFISOSpeedRatings.at(Index); }
  // Creates the thumbnail bitmap when missing.
  TIEBitmap* GetEXIFBitmap();

  TVoradIrIO* Owner() const { return FOwner; }

  // Common head
  int32_t BitsPerSample = 8;
  std::string FileName;
  int32_t SamplesPerPixel = 3;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t DpiX = 0;  // write through SetDpiX
  int32_t DpiY = 0;  // write through SetDpiY
  TIEFileType FileType = 0;
  int32_t ImageIndex = 0;
  int32_t ImageCount = 0;
  bool GetThumbnail = false;
  bool IsResource = false;
  int32_t OriginalWidth = 0;
  int32_t OriginalHeight = 0;

  // TIFF
  uint8_t TIFFCompression = 0;
  int32_t TIFFImageIndex = 0;
  int32_t TIFFSubIndex = -1;
  uint8_t TIFFPhotometric = 2;
  int32_t TIFFPlanarConfig = 1;
  int32_t TIFFXPos = 0;
  int32_t TIFFYPos = 0;
  int32_t TIFFGetTile = -1;
  std::string TIFFDocumentName;
  std::string TIFFImageDescription;
  std::string TIFFPageName;
  int32_t TIFFPageNumber = -1;
  int32_t TIFFPageCount = -1;
  // Starts at 1, while EXIFOrientation starts at 0. SetEXIFOrientation writes both, but ResetEXIF
  // clears just the EXIF one and leaves this value standing.
  int32_t TIFFOrientation = 1;
  // The LZW routines are plug-in points: both pointers start null here, so code that calls through
  // one has to test it first.
  TTIFFLZWDecompressFunc TIFFLZWDecompress = nullptr;
  TTIFFLZWCompressProc TIFFLZWCompress = nullptr;
  bool TIFFEnableAdjustOrientation = false;
  int32_t TIFFJPEGQuality = 80;
  uint8_t TIFFJPEGColorSpace = 2;
  int32_t TIFFZIPCompression = 1;
  int32_t TIFFImageCount = 0;
  int32_t TIFFFillOrder = 1;
  bool TIFFByteOrder = true;

  // DCX, GIF
  int32_t DCXImageIndex = 0;
  std::string GIFVersion = "GIF89a";
  int32_t GIFImageIndex = 0;
  int32_t GIFXPos = 0;
  int32_t GIFYPos = 0;
  int32_t GIFDelayTime = 0;
  bool GIFTransparent = false;
  TRGB GIFTranspColor{};
  bool GIFInterlaced = false;
  int32_t GIFWinWidth = 0;
  int32_t GIFWinHeight = 0;
  TRGB GIFBackground{};
  int32_t GIFRatio = 0;
  std::unique_ptr<platform::TStringList> GIFComments;
  uint8_t GIFAction = 2;
  TGIFLZWDecompressProc GIFLZWDecompress = nullptr;
  TGIFLZWCompressProc GIFLZWCompress = nullptr;
  int32_t GIFImageCount = 0;

  // JPEG
  uint8_t JPEGColorSpace = 2;
  int32_t JPEGQuality = 80;
  uint8_t JPEGDCTMethod = 0;
  uint8_t JPEGChromaSubsampling = 1;
  bool JPEGOptimalHuffman = false;
  int32_t JPEGSmooth = 0;
  bool JPEGProgressive = false;
  uint8_t JPEGScale = 1;
  // ResetEXIF walks this list without a null test, so the object has to exist before the first
  // reset.
  std::unique_ptr<TIEMarkerList> JPEGMarkerList;
  int32_t JPEGScaleUsed = 1;
  int32_t JPEGWarningTot = 0;
  int32_t JPEGWarningCode = 0;
  bool JPEGEnableAdjustOrientation = false;
  bool JPEGGetExifThumbnail = false;

  // JPEG 2000, PCX, BMP
  uint8_t J2000ColorSpace = 1;
  double J2000Rate = 1.0;
  uint8_t J2000ProgressionOrder = 0;
  int32_t PCXVersion = 5;
  uint8_t PCXCompression = 1;
  uint8_t BMPVersion = 1;
  uint8_t BMPCompression = 0;
  bool BMPHandleTransparency = false;

  // ICO, CUR, PNG, DICOM, TGA
  int32_t ICOImageIndex = 0;
  TRGB ICOBackground{255, 255, 255};
  int32_t CURImageIndex = 0;
  int32_t CURXHotSpot = 0;
  int32_t CURYHotSpot = 0;
  TRGB CURBackground{255, 255, 255};
  bool PNGInterlaced = false;
  TRGB PNGBackground{};
  uint8_t PNGFilter = 0;
  int32_t PNGCompression = 5;
  std::unique_ptr<platform::TStringList> PNGTextKeys;
  std::unique_ptr<platform::TStringList> PNGTextValues;
  std::unique_ptr<TIEDICOMTags> DICOMTags;
  int32_t TGAXPos = 0;
  int32_t TGAYPos = 0;
  bool TGACompressed = true;
  std::string TGADescriptor;
  std::string TGAAuthor;
  double TGADate = 0;
  std::string TGAImageName;
  TRGB TGABackground{};
  double TGAAspectRatio = 1.0;
  double TGAGamma = 2.2;
  bool TGAGrayLevel = false;

  // Metadata
  std::unique_ptr<TIEIPTCInfoList> IPTCInfo;
  std::unique_ptr<platform::TStringList> PXMComments;

  // EXIF (numbers hold their absent value when the tag is missing)
  std::vector<uint16_t> EXIFTags;
  // Independent of EXIFTags: the tag setters and IECopyEXIF leave it alone, and ResetEXIF puts it
  // back to false.
  bool HasEXIFData = false;
  // 0 is free to mean absent because real EXIF orientations run from 1 to 8.
  int32_t EXIFOrientation = 0;
  std::string EXIFImageDescription;
  std::string EXIFMake;
  std::string EXIFModel;
  double EXIFXResolution = 0;
  double EXIFYResolution = 0;
  int32_t EXIFResolutionUnit = 0;
  std::string EXIFSoftware;
  std::string EXIFArtist;
  std::string EXIFDateTime;
  std::array<double, 2> EXIFWhitePoint{-1, -1};
  std::array<double, 6> EXIFPrimaryChromaticities{-1, -1, -1, -1, -1, -1};
  std::array<double, 3> EXIFYCbCrCoefficients{-1, -1, -1};
  int32_t EXIFYCbCrPositioning = -1;
  std::array<double, 6> EXIFReferenceBlackWhite{-1, -1, -1, -1, -1, -1};
  std::string EXIFCopyright;
  double EXIFExposureTime = -1;
  double EXIFFNumber = -1;
  int32_t EXIFExposureProgram = -1;
  std::array<int32_t, 2> EXIFISOSpeedRatings{0, 0};
  std::string EXIFVersion;
  std::string EXIFDateTimeOriginal;
  std::string EXIFDateTimeDigitized;
  // 0 is the absent value here, and SetEXIFCompressedBitsPerPixel tests for 0; default, reset and
  // setter have to change together.
  double EXIFCompressedBitsPerPixel = 0;
  double EXIFShutterSpeedValue = -1;
  double EXIFApertureValue = -1;
  // Brightness and exposure bias are signed, and a bias of -1 is an ordinary setting, so their
  // absent value lies far outside the real range at -1000.
  double EXIFBrightnessValue = -1000;
  double EXIFExposureBiasValue = -1000;
  double EXIFMaxApertureValue = -1000;
  double EXIFSubjectDistance = -1;
  int32_t EXIFMeteringMode = -1;
  int32_t EXIFLightSource = -1;
  int32_t EXIFFlash = -1;
  double EXIFFocalLength = -1;
  std::string EXIFSubsecTime;
  std::string EXIFSubsecTimeOriginal;
  std::string EXIFSubsecTimeDigitized;
  std::string EXIFFlashPixVersion;
  int32_t EXIFColorSpace = -1;
  int32_t EXIFPixelXDimension = 0;
  int32_t EXIFPixelYDimension = 0;
  std::string EXIFRelatedSoundFile;
  double EXIFFocalPlaneXResolution = -1;
  double EXIFFocalPlaneYResolution = -1;
  int32_t EXIFFocalPlaneResolutionUnit = -1;
  double EXIFExposureIndex = -1;
  int32_t EXIFSensingMethod = -1;
  int32_t EXIFFileSource = -1;
  int32_t EXIFSceneType = -1;
  std::u16string EXIFUserComment;
  std::string EXIFUserCommentCode;
  // ResetEXIF and IECopyEXIF dereference this pointer unchecked, so it must not be null in a
  // record handed to them.
  std::unique_ptr<TIETagsHandler> EXIFMakerNote;
  int32_t EXIFRating = -1;
  // UTF-16 because Windows stores its XP tags that way; EXIFImageDescription and EXIFArtist, by
  // contrast, are byte strings.
  std::u16string EXIFXPTitle;
  std::u16string EXIFXPComment;
  std::u16string EXIFXPAuthor;
  std::u16string EXIFXPKeywords;
  std::u16string EXIFXPSubject;
  int32_t EXIFExposureMode = -1;
  int32_t EXIFWhiteBalance = -1;
  double EXIFDigitalZoomRatio = -1;
  int32_t EXIFFocalLengthIn35mmFilm = -1;
  int32_t EXIFSceneCaptureType = -1;
  int32_t EXIFGainControl = -1;
  int32_t EXIFContrast = -1;
  int32_t EXIFSaturation = -1;
  int32_t EXIFSharpness = -1;
  int32_t EXIFSubjectDistanceRange = -1;
  std::string EXIFImageUniqueID;
  std::string EXIFGPSVersionID;
  std::string EXIFGPSLatitudeRef;
  // Degrees, minutes and seconds, as EXIF stores them: {12, 30, 36} is 12 + 30/60 + 36/3600 =
  // 12.51 degrees. The hemisphere is not in the numbers but in the reference string beside them.
  // Zeros are also a real position, so the numbers alone do not show whether a location was read.
  std::array<double, 3> EXIFGPSLatitude{0, 0, 0};
  std::string EXIFGPSLongitudeRef;
  std::array<double, 3> EXIFGPSLongitude{0, 0, 0};
  std::string EXIFGPSAltitudeRef;
  double EXIFGPSAltitude = 0;
  std::array<double, 3> EXIFGPSTimeStamp{0, 0, 0};
  std::string EXIFGPSSatellites;
  std::string EXIFGPSStatus;
  std::string EXIFGPSMeasureMode;
  double EXIFGPSDOP = 0;
  std::string EXIFGPSSpeedRef;
  double EXIFGPSSpeed = 0;
  std::string EXIFGPSTrackRef;
  double EXIFGPSTrack = 0;
  std::string EXIFGPSImgDirectionRef;
  double EXIFGPSImgDirection = 0;
  std::string EXIFGPSMapDatum;
  std::string EXIFGPSDestLatitudeRef;
  std::array<double, 3> EXIFGPSDestLatitude{0, 0, 0};
  std::string EXIFGPSDestLongitudeRef;
  std::array<double, 3> EXIFGPSDestLongitude{0, 0, 0};
  std::string EXIFGPSDestBearingRef;
  double EXIFGPSDestBearing = 0;
  std::string EXIFGPSDestDistanceRef;
  double EXIFGPSDestDistance = 0;
  std::string EXIFGPSDateStamp;
  // EXIF-directory tags without a field of their own (lens data, the interoperability
  // directory, ...), carried from a load to a save as they were.
  std::vector<TIEEXIFRawTag> EXIFOtherTags;

  // AVI, PostScript, PDF, camera RAW
  int32_t AVIFrameCount = 0;
  int32_t AVIFrameDelay = 0;
  int32_t PSWidth = 595;
  int32_t PSHeight = 842;
  uint8_t PSCompression = 1;
  std::string PSTitle = "No Title";
  int32_t PDFWidth = 595;
  int32_t PDFHeight = 842;
  uint8_t PDFCompression = 2;
  std::string PDFTitle;
  std::string PDFAuthor;
  std::string PDFSubject;
  std::string PDFKeywords;
  std::string PDFCreator;
  std::string PDFProducer;
  bool RAWHalfSize = false;
  double RAWGamma = 0.6;
  double RAWBrightness = 1.0;
  double RAWRedScale = 1.0;
  double RAWBlueScale = 1.0;
  bool RAWQuickInterpolate = true;
  bool RAWAutoWB = false;
  bool RAWCameraWB = false;
  bool RAWFourColorRGB = false;
  std::string RAWCamera;
  bool RAWGetExifThumbnail = false;
  bool RAWAutoAdjustColors = false;

  // Raw bitmap, PSD, HD Photo, tail
  bool BMPRAWChannelOrder = false;
  uint8_t BMPRAWPlanes = 0;
  int32_t BMPRAWRowAlign = 8;
  int32_t BMPRAWHeaderSize = 0;
  uint8_t BMPRAWDataFormat = 0;
  bool PSDLoadLayers = false;
  bool PSDReplaceLayers = true;
  double HDPQuality = 0.9;
  bool HDPLossless = false;
  // The packet without the namespace header: IEXMPReadAPP1 strips that header and IEXMPWriteAPP1
  // puts it back. The string carries its own length, so zero bytes inside the packet survive.
  std::string XMPPacket;
  bool NativePixelFormat = false;
  // Palette of the file: ColorMapCount entries, owned.
  std::unique_ptr<TRGB[]> ColorMap;
  // The array pointer knows no length, so this count must change whenever ColorMap does; a stale
  // count would send readers past the end.
  int32_t ColorMapCount = 0;
  std::array<std::array<int32_t, 2>, 16> ICOSizes{};
  std::array<int32_t, 16> ICOBitCount{};

private:
  void ApplyTBitmapSizeFromOwner();
  void SetEXIFTagPresence(uint16_t Tag, bool Present);

  // A plain pointer with no default, so the constructor must set it; unlike the unique_ptr members
  // below, it is not released automatically.
  TVoradIrIO* FOwner;
  std::unique_ptr<TIEBitmap> FEXIFBitmap;
  std::unique_ptr<TIEImagingAnnot> FImagingAnnot;
  std::unique_ptr<TIEICC> FInputICCProfile;
  std::unique_ptr<TIEICC> FOutputICCProfile;
  std::unique_ptr<TIEICC> FDefaultICCProfile;
};

// The DPI an EXIF resolution stands for in its unit (3: per centimetre), truncated. A value
// that came from a DPI (dpi / 2.54) gives that DPI back.
int32_t IEDpiOfEXIFResolution(double Value, int32_t Unit);

}  // namespace imaging
