/*
 * Keeps the reading and writing parameters of many image formats together with their metadata, and
 * sets, clears and copies them. The constructor creates the lists and then applies the defaults;
 * later resets can use the same routine or a narrower one for metadata. Some values live in
 * several fields, such as the image index, the orientation, and the DPI with its EXIF resolution,
 * and their setters update the fields together. Profiles, annotations and the thumbnail have
 * getters that create them on request, while copying looks at the source's raw pointers and so
 * creates nothing there.
 */
#include "imaging/metadata/ie_params.h"

#include <algorithm>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/view/ie_view.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/metadata/ie_metadata_hooks.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/numbers.h"

namespace imaging {

// The lists have to exist before SetDefaultParams runs, as it calls Clear on several of them
// without a null test. Annotations and ICC profiles are not created here; their getters do that on
// first use.
TIOParamsVals::TIOParamsVals(TVoradIrIO* AOwner) : FOwner(AOwner) {
  JPEGMarkerList = std::make_unique<TIEMarkerList>();
  IPTCInfo = std::make_unique<TIEIPTCInfoList>();
  PXMComments = std::make_unique<platform::TStringList>();
  GIFComments = std::make_unique<platform::TStringList>();
  PNGTextKeys = std::make_unique<platform::TStringList>();
  PNGTextValues = std::make_unique<platform::TStringList>();
  DICOMTags = std::make_unique<TIEDICOMTags>();
  EXIFMakerNote = std::make_unique<TIETagsHandler>();
  SetDefaultParams();
}

TIOParamsVals::~TIOParamsVals() = default;

// Serves the constructor as well as later resets, so it has to work on a fresh record and on a
// used one: owned lists are emptied in place, and optional objects are deleted. Several values
// with mirror fields go through their setters, which reset the mirrors too.
void TIOParamsVals::SetDefaultParams() {
  FreeColorMap();
  FileName.clear();
  FileType = 0;
  BitsPerSample = 8;
  SamplesPerPixel = 3;
  NativePixelFormat = false;
  // Without an owner this block is skipped, and width, height and DPI are left as they are. With
  // an owner but no bitmap, just the size stays.
  if (FOwner) {
    if (TIEBitmap* bmp = IEParamsOwnerBitmap(FOwner)) {
      Width = bmp->Width();
      Height = bmp->Height();
    }
    // The DPI setters also recompute the EXIF resolution and pass the value on to the owner's
    // view, if there is one.
    SetDpiX(DefaultDpiX);
    SetDpiY(DefaultDpiY);
  }
  ImageIndex = 0;
  ImageCount = 0;
  GetThumbnail = false;
  IsResource = false;
  GIFVersion = "GIF89a";
  // Carries the zero on to the TIFF, GIF, DCX, icon and cursor indices.
  SetImageIndex(0);

  OriginalWidth = 0;
  OriginalHeight = 0;
  TIFFCompression = 0;
  TIFFSubIndex = -1;
  TIFFPhotometric = 2;
  TIFFPlanarConfig = 1;
  TIFFXPos = 0;
  TIFFYPos = 0;
  TIFFGetTile = -1;
  TIFFDocumentName.clear();
  TIFFImageDescription.clear();
  TIFFPageName.clear();
  TIFFPageNumber = -1;
  TIFFPageCount = -1;
  TIFFLZWDecompress = DefTIFFLZWDecompress;
  TIFFLZWCompress = DefTIFFLZWCompress;
  TIFFEnableAdjustOrientation = false;
  TIFFJPEGQuality = 80;
  TIFFJPEGColorSpace = 2;
  TIFFZIPCompression = 1;
  TIFFImageCount = 0;
  TIFFFillOrder = 1;
  TIFFByteOrder = true;
  // Resets EXIFOrientation to 1 as well, through the setter.
  SetTIFFOrientation(1);

  GIFXPos = 0;
  GIFYPos = 0;
  GIFDelayTime = 0;
  GIFTransparent = false;
  GIFTranspColor = TRGB{};
  GIFInterlaced = false;
  GIFWinWidth = 0;
  GIFWinHeight = 0;
  GIFBackground = TRGB{};
  GIFRatio = 0;
  GIFComments->Clear();
  GIFAction = 2;
  GIFLZWDecompress = DefGIFLZWDecompress;
  GIFLZWCompress = DefGIFLZWCompress;
  GIFImageCount = 0;

  JPEGColorSpace = 2;
  JPEGQuality = 80;
  JPEGDCTMethod = 0;
  JPEGChromaSubsampling = 1;
  JPEGOptimalHuffman = false;
  JPEGSmooth = 0;
  JPEGProgressive = false;
  JPEGScale = 1;
  JPEGScaleUsed = 1;
  JPEGWarningTot = 0;
  JPEGWarningCode = 0;
  JPEGEnableAdjustOrientation = false;
  // Also clears JPEGGetExifThumbnail, which has no line of its own among these defaults.
  SetGetThumbnail(false);

  J2000ColorSpace = 1;
  J2000Rate = 1.0;
  J2000ProgressionOrder = 0;
  PCXVersion = 5;
  PCXCompression = 1;
  BMPVersion = 1;
  BMPCompression = 0;
  BMPHandleTransparency = false;
  // Emptying both arrays first leaves entry 0 as the sole one filled: 64 by 64 at 8 bits. The size
  // and the bit count of one icon image share an index, so the arrays are set together.
  ICOSizes = {};
  ICOBitCount = {};
  ICOSizes[0] = {64, 64};
  ICOBitCount[0] = 8;
  ICOBackground = TRGB{255, 255, 255};
  CURXHotSpot = 0;
  CURYHotSpot = 0;
  CURBackground = TRGB{255, 255, 255};
  PNGInterlaced = false;
  PNGBackground = TRGB{};
  PNGFilter = 0;
  PNGCompression = 5;
  PNGTextKeys->Clear();
  PNGTextValues->Clear();
  DICOMTags->Clear();
  TGAXPos = 0;
  TGAYPos = 0;
  TGACompressed = true;
  TGADescriptor.clear();
  TGAAuthor.clear();
  // The date comes from a call made at each reset, unlike the fixed values around it.
  TGADate = platform::Date();
  TGAImageName.clear();
  TGABackground = TRGB{};
  TGAAspectRatio = 1.0;
  TGAGamma = 2.2;
  TGAGrayLevel = false;

  AVIFrameCount = 0;
  AVIFrameDelay = 0;
  IPTCInfo->Clear();
  PXMComments->Clear();
  // ResetInfo uses the same routine, so the EXIF defaults are kept in one place instead of being
  // listed here.
  ResetEXIF();

  PSWidth = 595;
  PSHeight = 842;
  PSCompression = 1;
  PSTitle = "No Title";
  PDFWidth = 595;
  PDFHeight = 842;
  PDFCompression = 2;
  PDFTitle.clear();
  PDFAuthor.clear();
  PDFSubject.clear();
  PDFKeywords.clear();
  PDFCreator.clear();
  PDFProducer.clear();
  RAWHalfSize = false;
  RAWGamma = 0.6;
  RAWBrightness = 1.0;
  RAWRedScale = 1.0;
  RAWBlueScale = 1.0;
  RAWQuickInterpolate = true;
  RAWAutoWB = false;
  RAWCameraWB = false;
  RAWFourColorRGB = false;
  RAWCamera.clear();
  SetRAWGetExifThumbnail(false);
  RAWAutoAdjustColors = false;
  BMPRAWChannelOrder = false;
  BMPRAWPlanes = 0;
  BMPRAWRowAlign = 8;
  BMPRAWHeaderSize = 0;
  BMPRAWDataFormat = 0;
  PSDLoadLayers = false;
  PSDReplaceLayers = true;
  HDPQuality = 0.9;
  HDPLossless = false;
  // Null is the default state of these objects. The getters build new ones on request, and the
  // output profile then starts as sRGB again. Pointers taken from the getters before this call are
  // invalid after it.
  FImagingAnnot.reset();
  FInputICCProfile.reset();
  FOutputICCProfile.reset();
  FDefaultICCProfile.reset();
  XMPPacket.clear();
}

// Drops what describes one particular picture, such as texts, tags, markers, annotations and XMP,
// and does not itself touch size, compression or quality settings. Of the three ICC profiles just
// the input one goes; the output and default profiles survive, unlike in SetDefaultParams.
void TIOParamsVals::ResetInfo() {
  IPTCInfo->Clear();
  FImagingAnnot.reset();
  JPEGMarkerList->Clear();
  ResetEXIF();
  GIFComments->Clear();
  DICOMTags->Clear();
  PNGTextKeys->Clear();
  PNGTextValues->Clear();
  TIFFDocumentName.clear();
  TIFFImageDescription.clear();
  TIFFPageName.clear();
  TGADescriptor.clear();
  TGAAuthor.clear();
  TGAImageName.clear();
  PXMComments->Clear();
  XMPPacket.clear();
  FInputICCProfile.reset();
}

// Gives whole dots per inch from an EXIF resolution, where unit 3 means per centimetre. The
// fraction is cut, not rounded: 118.11 per centimetre is 299.9994 and gives 299, while the
// unrounded 300 / 2.54 comes back as 300.
int32_t IEDpiOfEXIFResolution(double Value, int32_t Unit) {
  // The small margin keeps dpi / 2.54 * 2.54 from truncating one below.
  return platform::TruncSat32(Unit == 3 ? Value * 2.54 + 1e-9 : Value);
}

namespace {

// The EXIF resolution in its own unit (centimetres when the unit says so); a value that
// already gives this DPI keeps its fraction.
double EXIFResolutionFor(int32_t Dpi, double Current, int32_t Unit) {
  // With another unit the resolution becomes the whole DPI number, whatever fraction the current
  // value had.
  if (Unit != 3) return Dpi;
  // For example, 28.35 per centimetre is 72.009 dpi, so setting 72 keeps 28.35. Setting 300 does
  // not match and stores 300 / 2.54, about 118.11.
  if (IEDpiOfEXIFResolution(Current, Unit) == Dpi) return Current;
  return Dpi / 2.54;
}

}  // namespace

// Updates the DPI field, the horizontal EXIF resolution and the owner's view. The resolution is
// worked out in the unit in force at the time, so EXIFResolutionUnit has to be set before this
// call; changing it later converts nothing.
void TIOParamsVals::SetDpiX(int32_t Value) {
  DpiX = Value;
  EXIFXResolution = EXIFResolutionFor(Value, EXIFXResolution, EXIFResolutionUnit);
  if (FOwner)
    if (TIEView* view = IEParamsOwnerView(FOwner)) {
      // The resolution reaches the view inside its update lock, without a repaint.
      auto* host = dynamic_cast<TIEViewHost*>(view);
      // A view that is not a TIEViewHost gets the DPI without a lock. The same test guards the
      // unlock, so the two calls stay paired.
      if (host) host->LockUpdate();
      view->SetDpiX(Value);
      if (host) host->UnlockUpdateNoRefresh();
    }
}

// Works as SetDpiX does for the vertical direction. The two are independent, so a picture with
// different resolutions across and down keeps both.
void TIOParamsVals::SetDpiY(int32_t Value) {
  DpiY = Value;
  EXIFYResolution = EXIFResolutionFor(Value, EXIFYResolution, EXIFResolutionUnit);
  if (FOwner)
    if (TIEView* view = IEParamsOwnerView(FOwner)) {
      // The resolution reaches the view inside its update lock, without a repaint.
      auto* host = dynamic_cast<TIEViewHost*>(view);
      if (host) host->LockUpdate();
      view->SetDpiY(Value);
      if (host) host->UnlockUpdateNoRefresh();
    }
}

// Stores one index in the general field and in the five per-format fields. Writing one of those
// fields directly lets them drift apart until the next call.
void TIOParamsVals::SetImageIndex(int32_t Value) {
  ImageIndex = Value;
  TIFFImageIndex = Value;
  GIFImageIndex = Value;
  DCXImageIndex = Value;
  ICOImageIndex = Value;
  CURImageIndex = Value;
}

// Mirrors the count in the TIFF, GIF and AVI fields. The DCX, icon and cursor formats have an
// index in SetImageIndex but no count here.
void TIOParamsVals::SetImageCount(int32_t Value) {
  ImageCount = Value;
  TIFFImageCount = Value;
  GIFImageCount = Value;
  AVIFrameCount = Value;
}

// Keeps the general flag and the JPEG one equal. RAWGetExifThumbnail is a separate setting and is
// not changed.
void TIOParamsVals::SetGetThumbnail(bool Value) {
  GetThumbnail = Value;
  JPEGGetExifThumbnail = Value;
}

// TIFF and EXIF number the orientations alike, so the value goes into both fields without
// conversion.
void TIOParamsVals::SetTIFFOrientation(int32_t Value) {
  TIFFOrientation = Value;
  EXIFOrientation = Value;
}

// Clears pointer and count together, so that no count is left describing a deleted array.
void TIOParamsVals::FreeColorMap() {
  ColorMap.reset();
  ColorMapCount = 0;
}

// Creates the profile on the first call, so the result is not null. The record owns it: ResetInfo,
// SetDefaultParams and an Assign from a record without an input profile delete it, and callers
// must not keep the pointer across those.
TIEICC* TIOParamsVals::GetInputICCProfile() {
  if (!FInputICCProfile) FInputICCProfile = std::make_unique<TIEICC>();
  return FInputICCProfile.get();
}

// Unlike the input and default profiles, a new output profile is loaded with sRGB. That happens
// once, at creation, so what a caller puts into it later is not overwritten by further calls.
TIEICC* TIOParamsVals::GetOutputICCProfile() {
  if (!FOutputICCProfile) {
    FOutputICCProfile = std::make_unique<TIEICC>();
    FOutputICCProfile->LoadSRGB();
  }
  return FOutputICCProfile.get();
}

// Creates the profile on first use without loading sRGB into it.
TIEICC* TIOParamsVals::GetDefaultICCProfile() {
  if (!FDefaultICCProfile) FDefaultICCProfile = std::make_unique<TIEICC>();
  return FDefaultICCProfile.get();
}

// Creates the list on first use, with this record as its owner. Even a call that just wants to
// look leaves an empty list behind, which is why Assign tests the field of the source instead.
TIEImagingAnnot* TIOParamsVals::GetImagingAnnot() {
  if (!FImagingAnnot) FImagingAnnot = std::make_unique<TIEImagingAnnot>(this);
  return FImagingAnnot.get();
}

// A non-null result does not mean that there is a thumbnail: the first call creates a bitmap and
// puts no image into it.
TIEBitmap* TIOParamsVals::GetEXIFBitmap() {
  if (!FEXIFBitmap) FEXIFBitmap = std::make_unique<TIEBitmap>();
  return FEXIFBitmap.get();
}

namespace {

// Makes Dest match Source, including its absence. An existing Dest object is reused, so pointers
// to it stay valid in that case, and each record keeps a profile object of its own.
void CopyProfile(std::unique_ptr<TIEICC>& Dest, const std::unique_ptr<TIEICC>& Source) {
  if (Source) {
    if (!Dest) Dest = std::make_unique<TIEICC>();
    Dest->Assign(*Source);
  } else {
    Dest.reset();
  }
}

}  // namespace

// Copies settings and metadata into this record. FOwner is left alone, so the record stays with
// its own component, and the copied DPI reaches that component's view. The order matters where a
// setter also writes mirror fields: a later line may be there to replace what the setter stored.
void TIOParamsVals::Assign(const TIOParamsVals& S) {
  // Copying onto itself would lose the colour map, as FreeColorMap below deletes it before the
  // source's map is read.
  if (&S == this) return;
  BitsPerSample = S.BitsPerSample;
  FileName = S.FileName;
  SamplesPerPixel = S.SamplesPerPixel;
  Width = S.Width;
  Height = S.Height;
  // These setters have to run before the EXIF group is copied, because they also write the EXIF
  // resolution. Run afterwards, with a unit other than 3, they would turn a copied resolution of
  // 72.5 into 72.
  SetDpiX(S.DpiX);
  SetDpiY(S.DpiY);
  FileType = S.FileType;
  // Copied as a plain field, like the TIFF, GIF and AVI counts further down. SetImageCount would
  // make the four equal, while this way each keeps the source's own value.
  ImageCount = S.ImageCount;
  GetThumbnail = S.GetThumbnail;
  IsResource = S.IsResource;
  OriginalWidth = S.OriginalWidth;
  OriginalHeight = S.OriginalHeight;

  TIFFCompression = S.TIFFCompression;
  TIFFSubIndex = S.TIFFSubIndex;
  TIFFPhotometric = S.TIFFPhotometric;
  TIFFPlanarConfig = S.TIFFPlanarConfig;
  TIFFXPos = S.TIFFXPos;
  TIFFYPos = S.TIFFYPos;
  TIFFGetTile = S.TIFFGetTile;
  TIFFDocumentName = S.TIFFDocumentName;
  TIFFImageDescription = S.TIFFImageDescription;
  TIFFPageName = S.TIFFPageName;
  TIFFPageNumber = S.TIFFPageNumber;
  TIFFPageCount = S.TIFFPageCount;
  TIFFLZWDecompress = S.TIFFLZWDecompress;
  TIFFLZWCompress = S.TIFFLZWCompress;
  TIFFEnableAdjustOrientation = S.TIFFEnableAdjustOrientation;
  TIFFJPEGQuality = S.TIFFJPEGQuality;
  TIFFJPEGColorSpace = S.TIFFJPEGColorSpace;
  TIFFZIPCompression = S.TIFFZIPCompression;
  TIFFImageCount = S.TIFFImageCount;
  TIFFFillOrder = S.TIFFFillOrder;
  TIFFByteOrder = S.TIFFByteOrder;

  GIFVersion = S.GIFVersion;
  GIFXPos = S.GIFXPos;
  GIFYPos = S.GIFYPos;
  GIFDelayTime = S.GIFDelayTime;
  GIFTransparent = S.GIFTransparent;
  GIFTranspColor = S.GIFTranspColor;
  GIFInterlaced = S.GIFInterlaced;
  GIFWinWidth = S.GIFWinWidth;
  GIFWinHeight = S.GIFWinHeight;
  GIFBackground = S.GIFBackground;
  GIFRatio = S.GIFRatio;
  // The list object stays and takes over the source's contents, so a pointer to the list remains
  // valid.
  GIFComments->Assign(S.GIFComments.get());
  GIFAction = S.GIFAction;
  GIFLZWDecompress = S.GIFLZWDecompress;
  GIFLZWCompress = S.GIFLZWCompress;
  GIFImageCount = S.GIFImageCount;

  JPEGColorSpace = S.JPEGColorSpace;
  JPEGQuality = S.JPEGQuality;
  JPEGDCTMethod = S.JPEGDCTMethod;
  JPEGChromaSubsampling = S.JPEGChromaSubsampling;
  JPEGOptimalHuffman = S.JPEGOptimalHuffman;
  JPEGSmooth = S.JPEGSmooth;
  JPEGProgressive = S.JPEGProgressive;
  JPEGScale = S.JPEGScale;
  JPEGMarkerList->Assign(*S.JPEGMarkerList);
  JPEGScaleUsed = S.JPEGScaleUsed;
  JPEGEnableAdjustOrientation = S.JPEGEnableAdjustOrientation;
  // Sets both thumbnail flags from the source's JPEG flag, so this value replaces the GetThumbnail
  // copied above if the two differ.
  SetGetThumbnail(S.JPEGGetExifThumbnail);

  J2000ColorSpace = S.J2000ColorSpace;
  J2000Rate = S.J2000Rate;
  J2000ProgressionOrder = S.J2000ProgressionOrder;
  PCXVersion = S.PCXVersion;
  PCXCompression = S.PCXCompression;
  BMPVersion = S.BMPVersion;
  BMPCompression = S.BMPCompression;
  BMPHandleTransparency = S.BMPHandleTransparency;

  ICOBackground = S.ICOBackground;
  CURXHotSpot = S.CURXHotSpot;
  CURYHotSpot = S.CURYHotSpot;
  CURBackground = S.CURBackground;
  PNGInterlaced = S.PNGInterlaced;
  PNGBackground = S.PNGBackground;
  PNGFilter = S.PNGFilter;
  PNGCompression = S.PNGCompression;
  PNGTextKeys->Assign(S.PNGTextKeys.get());
  PNGTextValues->Assign(S.PNGTextValues.get());
  DICOMTags->Assign(*S.DICOMTags);
  TGAXPos = S.TGAXPos;
  TGAYPos = S.TGAYPos;
  TGACompressed = S.TGACompressed;
  TGADescriptor = S.TGADescriptor;
  TGAAuthor = S.TGAAuthor;
  TGADate = S.TGADate;
  TGAImageName = S.TGAImageName;
  TGABackground = S.TGABackground;
  TGAAspectRatio = S.TGAAspectRatio;
  TGAGamma = S.TGAGamma;
  TGAGrayLevel = S.TGAGrayLevel;

  IPTCInfo->Assign(*S.IPTCInfo);
  // Tests the field, since the source must not gain an empty list by being copied. The copied list
  // keeps this record as its owner, because its Assign takes over just the marks.
  if (S.FImagingAnnot)
    GetImagingAnnot()->Assign(*S.FImagingAnnot);
  else
    FImagingAnnot.reset();
  PXMComments->Assign(S.PXMComments.get());

  // EXIF group: the presence list is replaced, the orientation keeps its TIFF mirror.
  EXIFTags = S.EXIFTags;
  HasEXIFData = S.HasEXIFData;
  // A thumbnail that cannot be copied is left out, never kept from another picture.
  if (S.FEXIFBitmap && !GetEXIFBitmap()->Assign(S.FEXIFBitmap.get())) FEXIFBitmap->FreeImage(true);
  EXIFImageDescription = S.EXIFImageDescription;
  EXIFMake = S.EXIFMake;
  EXIFModel = S.EXIFModel;
  // Replaces the resolutions that the DPI setters worked out above from this record's previous
  // unit. Value and unit now come from the same source.
  EXIFXResolution = S.EXIFXResolution;
  EXIFYResolution = S.EXIFYResolution;
  EXIFResolutionUnit = S.EXIFResolutionUnit;
  EXIFSoftware = S.EXIFSoftware;
  EXIFArtist = S.EXIFArtist;
  EXIFDateTime = S.EXIFDateTime;
  EXIFWhitePoint = S.EXIFWhitePoint;
  EXIFPrimaryChromaticities = S.EXIFPrimaryChromaticities;
  EXIFYCbCrCoefficients = S.EXIFYCbCrCoefficients;
  EXIFYCbCrPositioning = S.EXIFYCbCrPositioning;
  EXIFReferenceBlackWhite = S.EXIFReferenceBlackWhite;
  EXIFCopyright = S.EXIFCopyright;
  EXIFExposureTime = S.EXIFExposureTime;
  EXIFFNumber = S.EXIFFNumber;
  EXIFExposureProgram = S.EXIFExposureProgram;
  EXIFISOSpeedRatings = S.EXIFISOSpeedRatings;
  EXIFVersion = S.EXIFVersion;
  EXIFDateTimeOriginal = S.EXIFDateTimeOriginal;
  EXIFDateTimeDigitized = S.EXIFDateTimeDigitized;
  EXIFCompressedBitsPerPixel = S.EXIFCompressedBitsPerPixel;
  EXIFShutterSpeedValue = S.EXIFShutterSpeedValue;
  EXIFApertureValue = S.EXIFApertureValue;
  EXIFBrightnessValue = S.EXIFBrightnessValue;
  EXIFExposureBiasValue = S.EXIFExposureBiasValue;
  EXIFMaxApertureValue = S.EXIFMaxApertureValue;
  EXIFSubjectDistance = S.EXIFSubjectDistance;
  EXIFMeteringMode = S.EXIFMeteringMode;
  EXIFLightSource = S.EXIFLightSource;
  EXIFFlash = S.EXIFFlash;
  EXIFFocalLength = S.EXIFFocalLength;
  EXIFSubsecTime = S.EXIFSubsecTime;
  EXIFSubsecTimeOriginal = S.EXIFSubsecTimeOriginal;
  EXIFSubsecTimeDigitized = S.EXIFSubsecTimeDigitized;
  EXIFFlashPixVersion = S.EXIFFlashPixVersion;
  EXIFColorSpace = S.EXIFColorSpace;
  EXIFPixelXDimension = S.EXIFPixelXDimension;
  EXIFPixelYDimension = S.EXIFPixelYDimension;
  EXIFRelatedSoundFile = S.EXIFRelatedSoundFile;
  EXIFFocalPlaneXResolution = S.EXIFFocalPlaneXResolution;
  EXIFFocalPlaneYResolution = S.EXIFFocalPlaneYResolution;
  EXIFFocalPlaneResolutionUnit = S.EXIFFocalPlaneResolutionUnit;
  EXIFExposureIndex = S.EXIFExposureIndex;
  EXIFSensingMethod = S.EXIFSensingMethod;
  EXIFFileSource = S.EXIFFileSource;
  EXIFSceneType = S.EXIFSceneType;
  EXIFUserComment = S.EXIFUserComment;
  EXIFUserCommentCode = S.EXIFUserCommentCode;
  EXIFMakerNote->Assign(*S.EXIFMakerNote);
  EXIFRating = S.EXIFRating;
  EXIFXPTitle = S.EXIFXPTitle;
  EXIFXPComment = S.EXIFXPComment;
  EXIFXPAuthor = S.EXIFXPAuthor;
  EXIFXPKeywords = S.EXIFXPKeywords;
  EXIFXPSubject = S.EXIFXPSubject;
  EXIFExposureMode = S.EXIFExposureMode;
  EXIFWhiteBalance = S.EXIFWhiteBalance;
  EXIFDigitalZoomRatio = S.EXIFDigitalZoomRatio;
  EXIFFocalLengthIn35mmFilm = S.EXIFFocalLengthIn35mmFilm;
  EXIFSceneCaptureType = S.EXIFSceneCaptureType;
  EXIFGainControl = S.EXIFGainControl;
  EXIFContrast = S.EXIFContrast;
  EXIFSaturation = S.EXIFSaturation;
  EXIFSharpness = S.EXIFSharpness;
  EXIFSubjectDistanceRange = S.EXIFSubjectDistanceRange;
  EXIFImageUniqueID = S.EXIFImageUniqueID;
  EXIFGPSVersionID = S.EXIFGPSVersionID;
  EXIFGPSLatitudeRef = S.EXIFGPSLatitudeRef;
  EXIFGPSLatitude = S.EXIFGPSLatitude;
  EXIFGPSLongitudeRef = S.EXIFGPSLongitudeRef;
  EXIFGPSLongitude = S.EXIFGPSLongitude;
  EXIFGPSAltitudeRef = S.EXIFGPSAltitudeRef;
  EXIFGPSAltitude = S.EXIFGPSAltitude;
  EXIFGPSTimeStamp = S.EXIFGPSTimeStamp;
  EXIFGPSSatellites = S.EXIFGPSSatellites;
  EXIFGPSStatus = S.EXIFGPSStatus;
  EXIFGPSMeasureMode = S.EXIFGPSMeasureMode;
  EXIFGPSDOP = S.EXIFGPSDOP;
  EXIFGPSSpeedRef = S.EXIFGPSSpeedRef;
  EXIFGPSSpeed = S.EXIFGPSSpeed;
  EXIFGPSTrackRef = S.EXIFGPSTrackRef;
  EXIFGPSTrack = S.EXIFGPSTrack;
  EXIFGPSImgDirectionRef = S.EXIFGPSImgDirectionRef;
  EXIFGPSImgDirection = S.EXIFGPSImgDirection;
  EXIFGPSMapDatum = S.EXIFGPSMapDatum;
  EXIFGPSDestLatitudeRef = S.EXIFGPSDestLatitudeRef;
  EXIFGPSDestLatitude = S.EXIFGPSDestLatitude;
  EXIFGPSDestLongitudeRef = S.EXIFGPSDestLongitudeRef;
  EXIFGPSDestLongitude = S.EXIFGPSDestLongitude;
  EXIFGPSDestBearingRef = S.EXIFGPSDestBearingRef;
  EXIFGPSDestBearing = S.EXIFGPSDestBearing;
  EXIFGPSDestDistanceRef = S.EXIFGPSDestDistanceRef;
  EXIFGPSDestDistance = S.EXIFGPSDestDistance;
  EXIFGPSDateStamp = S.EXIFGPSDateStamp;
  EXIFOtherTags = S.EXIFOtherTags;
  // EXIFOrientation is not in the list above; it receives the source's TIFF orientation here.
  SetTIFFOrientation(S.TIFFOrientation);

  AVIFrameCount = S.AVIFrameCount;
  AVIFrameDelay = S.AVIFrameDelay;
  PSWidth = S.PSWidth;
  PSHeight = S.PSHeight;
  PSCompression = S.PSCompression;
  PSTitle = S.PSTitle;
  PDFWidth = S.PDFWidth;
  PDFHeight = S.PDFHeight;
  PDFCompression = S.PDFCompression;
  PDFTitle = S.PDFTitle;
  PDFAuthor = S.PDFAuthor;
  PDFSubject = S.PDFSubject;
  PDFKeywords = S.PDFKeywords;
  PDFCreator = S.PDFCreator;
  PDFProducer = S.PDFProducer;
  RAWHalfSize = S.RAWHalfSize;
  RAWGamma = S.RAWGamma;
  RAWBrightness = S.RAWBrightness;
  RAWRedScale = S.RAWRedScale;
  RAWBlueScale = S.RAWBlueScale;
  RAWQuickInterpolate = S.RAWQuickInterpolate;
  RAWAutoWB = S.RAWAutoWB;
  RAWCameraWB = S.RAWCameraWB;
  RAWFourColorRGB = S.RAWFourColorRGB;
  RAWCamera = S.RAWCamera;
  RAWGetExifThumbnail = S.RAWGetExifThumbnail;
  RAWAutoAdjustColors = S.RAWAutoAdjustColors;

  BMPRAWChannelOrder = S.BMPRAWChannelOrder;
  BMPRAWPlanes = S.BMPRAWPlanes;
  BMPRAWRowAlign = S.BMPRAWRowAlign;
  BMPRAWHeaderSize = S.BMPRAWHeaderSize;
  BMPRAWDataFormat = S.BMPRAWDataFormat;
  PSDLoadLayers = S.PSDLoadLayers;
  PSDReplaceLayers = S.PSDReplaceLayers;
  HDPQuality = S.HDPQuality;
  HDPLossless = S.HDPLossless;
  XMPPacket = S.XMPPacket;
  NativePixelFormat = S.NativePixelFormat;
  // The old map goes first, as its length may differ from the new one. The entries are then copied
  // into an array of this record's own, so later changes to one map do not show in the other.
  FreeColorMap();
  if (S.ColorMap && S.ColorMapCount > 0) {
    ColorMap = std::make_unique<TRGB[]>(S.ColorMapCount);
    std::copy(S.ColorMap.get(), S.ColorMap.get() + S.ColorMapCount, ColorMap.get());
  }
  ColorMapCount = S.ColorMapCount;
  ICOSizes = S.ICOSizes;
  ICOBitCount = S.ICOBitCount;
  // A profile that the source does not have is deleted here too, so none is left over from an
  // earlier picture.
  CopyProfile(FInputICCProfile, S.FInputICCProfile);
  CopyProfile(FOutputICCProfile, S.FOutputICCProfile);
  CopyProfile(FDefaultICCProfile, S.FDefaultICCProfile);

  // The six index fields end equal to the source's cursor index, as the setter applies
  // each source index in turn.
  ImageIndex = S.ImageIndex;
  SetImageIndex(S.TIFFImageIndex);
  SetImageIndex(S.GIFImageIndex);
  SetImageIndex(S.DCXImageIndex);
  SetImageIndex(S.ICOImageIndex);
  // The last call decides: with a source TIFF index of 3 and a cursor index of 0, all six fields
  // end at 0.
  SetImageIndex(S.CURImageIndex);
}

}  // namespace imaging
