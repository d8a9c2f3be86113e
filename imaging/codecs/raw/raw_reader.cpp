// The camera RAW reader and its detection test: EXIF data and thumbnail, identification,
// loading and development into the caller's bitmap.
#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "imaging/codecs/raw/raw_develop.h"
#include "imaging/codecs/raw/raw_identify.h"
#include "imaging/codecs/raw/raw_loaders.h"
#include "imaging/codecs/raw/raw_metadata.h"
#include "imaging/codecs/raw/raw_state.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/processing/ie_analysis.h"

namespace imaging {

namespace {

bool Aborted(const TIEProgressRec& Progress) { return Progress.Aborting && Progress.Aborting->load(); }

void ReportProgress(const TIEProgressRec& Progress, int32_t Percent) {
  if (Progress.fOnProgress.Assigned()) Progress.fOnProgress(Progress.Sender, Percent);
}

bool HasPicture(TIEBitmap* Bitmap) { return Bitmap && !Bitmap->IsEmpty(); }

// The EXIF block of a TIFF structure within the first 128 KB, else the CIFF heap. Neither
// can fail the read.
void ReadMetadata(platform::TStream& Buffered, TIOParamsVals& Params) {
  try {
    Buffered.SetPosition(0);
    const int64_t header = IEFindTIFFHeader(Buffered);
    if (header >= 0) {
      Buffered.SetPosition(header);
      IEReadTIFFEXIFAndThumbnail(Buffered, Params);
    } else {
      Buffered.SetPosition(0);
      ReadCIFFMetadata(Buffered, Params);
    }
  } catch (const platform::Exception&) {
  } catch (const std::bad_alloc&) {
  }
}

void CopyOptions(const TIOParamsVals& Params, const TIEProgressRec& Progress, TIERAWState& S) {
  S.Gamma = float(Params.RAWGamma);
  S.Bright = float(Params.RAWBrightness);
  S.RedScale = float(Params.RAWRedScale);
  S.BlueScale = float(Params.RAWBlueScale);
  S.QuickInterpolate = Params.RAWQuickInterpolate;
  S.UseAutoWB = Params.RAWAutoWB;
  S.UseCameraWB = Params.RAWCameraWB;
  S.FourColorRGB = Params.RAWFourColorRGB;
  S.DocumentMode = false;
  S.FujiRotate = false;
  S.Progress = Progress;
  if (Params.RAWAutoAdjustColors && HasPicture(Params.EXIFBitmap())) S.Bright = 0.5f;
}

void DescribeCamera(const TIERAWState& S, TIOParamsVals& Params) {
  Params.RAWCamera = RAWText(S.Make) + " " + RAWText(S.Model) + " " + RAWText(S.Model2);
  Params.SetDpiX(DefaultDpiX);
  Params.SetDpiY(DefaultDpiY);
  Params.FreeColorMap();
  Params.Width = Params.OriginalWidth = S.Width - 2;
  Params.Height = Params.OriginalHeight = S.Height - 2;
}

// Loads and develops into Target; False (abort flag set) when any stage gave up. A file cut
// short inside its frame gives what its data holds, with the abort flag set: the rows it cannot
// fill are left out where its data comes in rows, else they stay black.
bool Decode(TIERAWState& S, TIOParamsVals& Params, TIEBitmap& Target) {
  const TIEProgressRec& progress = S.Progress;
  RAWFitFrameToData(S);
  const int32_t fittedHeight = S.Height;
  S.Shrink = Params.RAWHalfSize && S.Filters ? 1 : 0;
  S.IHeight = (S.Height + S.Shrink) >> S.Shrink;
  S.IWidth = (S.Width + S.Shrink) >> S.Shrink;
  // Both pictures of the decode are weighed against the memory budget of a load before any of
  // it is taken or filled: the sensor image (four 16-bit channels a pixel) and the developed
  // picture (8 or 16 bits a channel, repeated as the pixel aspect needs).
  const int64_t outCols = int64_t(S.IWidth - 2 * S.Trim) * std::max(S.XMag, 1);
  const int64_t outRows = int64_t(S.IHeight - 2 * S.Trim) * std::max(S.YMag, 1);
  if (S.IWidth > 0 && S.IHeight > 0 &&
      (!IELoadBudgetAllowsBlock(S.IWidth, S.IHeight, int64_t(S.IWidth) * S.IHeight * 8) ||
       !IELoadBudgetAllows(outCols, outRows, Params.NativePixelFormat ? 48 : 24))) {
    RAWSetAbort(S);
    return false;
  }
  if (!RAWAllocImage(S)) return false;
  // Identification that read past the end (a file cut inside its directories or maker notes)
  // took zeros for what was missing: what it found is not the file's, whatever the pixels.
  const bool describedPastEnd = S.InputPastEnd > 0;
  RAWSeek(S, S.DataOffset);
  S.InputPastEnd = 0;
  S.BitsOverrun = false;
  S.DataCut = false;
  S.LoadRaw(S);
  if (Aborted(progress)) return false;
  const bool cut = S.FrameCut || S.DataCut || RAWInputExhausted(S) || describedPastEnd;
  S.Height = S.IHeight;
  S.Width = S.IWidth;
  S.QuickInterpolate = true;

  if (S.IsFoveon)
    foveon_interpolate(S);
  else
    RAWScaleColors(S);
  ReportProgress(progress, 70);
  RAWInterpolate(S);
  RAWConvertToRGB(S);
  ReportProgress(progress, 85);
  if (Aborted(progress)) return false;
  Params.SetImageCount(1);

  const bool wide = Params.NativePixelFormat;
  if (!RAWWriteBitmap(S, RAWGammaTable(S, RAWWhitePoint(S), wide), wide, Target)) return false;
  Params.BitsPerSample = wide ? 16 : 8;
  Params.SamplesPerPixel = 3;
  RAWFreeImage(S);
  ReportProgress(progress, 90);
  if (Aborted(progress)) return false;
  if (S.FujiRotate) RAWStraightenDiagonal(Target);
  if (cut) {
    // The picture's size as described, less the rows left out.
    if (S.FrameCut) Params.Height = fittedHeight - 2;
    RAWSetAbort(S);
  }
  return true;
}

// Colours of the decoded picture follow the thumbnail's, which the camera developed itself.
void MatchThumbnail(TIEBitmap& Bitmap, TIEBitmap& Thumbnail) {
  if (Thumbnail.PixelFormat() == ie24RGB) return IEMatchHistogram(&Thumbnail, &Bitmap);
  // Without a 24-bit copy of the thumbnail the colours stay as developed.
  TIEBitmap colour;
  if (colour.Assign(&Thumbnail) && colour.ConvertToPixelFormat(ie24RGB)) IEMatchHistogram(&colour, &Bitmap);
}

void ReadRAW(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, const TIEProgressRec& Progress,
             bool Preview) {
  Stream.SetPosition(0);
  TIEBufferedReadStream buffered(Stream, false, 8192);
  ReadMetadata(buffered, Params);

  auto state = std::make_unique<TIERAWState>();
  TIERAWState& S = *state;
  InitRAWState(S, Stream);
  CopyOptions(Params, Progress, S);
  if (IdentifyRAW(S) != 0 || Aborted(Progress)) {
    Progress.Abort();
    return;
  }
  DescribeCamera(S, Params);

  const bool adjust = Params.RAWAutoAdjustColors && HasPicture(Params.EXIFBitmap());
  if (!Preview) {
    // A GUI-library bitmap cannot hold every output format: such a target gets the result
    // by assignment, unless a progress handler changed it meanwhile (it keeps what the handler
    // made, and the read fails).
    std::unique_ptr<TIEBitmap> work;
    if (Bitmap.Location() == ieTBitmap) work = std::make_unique<TIEBitmap>();
    const TIEBitmapGuard untouched{&Bitmap};
    TIEBitmap& target = work ? *work : Bitmap;
    if (!Decode(S, Params, target)) return;
    if (work && untouched.Changed()) return Progress.Abort();
    if (work && !Bitmap.Assign(work.get())) return Progress.Abort();
    // The progress handler may have dropped the EXIF data, thumbnail included, meanwhile.
    if (TIEBitmap* thumbnail = Params.EXIFBitmap(); adjust && HasPicture(thumbnail)) MatchThumbnail(Bitmap, *thumbnail);
  }
  ReportProgress(Progress, 100);
}

}  // namespace

void ReadRAWStream(platform::TStream& Source, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress,
                   bool Preview) {
  // A stream that cannot seek (a pipe) is read through a forward view, which leaves it where
  // the reader stops.
  std::unique_ptr<TIEForwardReadStream> view;
  platform::TStream& Stream = IESeekableView(Source, view);
  // The state's stages report damage through an abort flag even when the caller gave none.
  std::atomic<bool> ownFlag{false};
  TIEProgressRec progress = Progress;
  if (!progress.Aborting) progress.Aborting = &ownFlag;

  if (Params.RAWGetExifThumbnail) {
    if (TIEBitmap* thumbnail = Params.EXIFBitmap()) thumbnail->FreeImage(true);
    Params.SetRAWGetExifThumbnail(false);
    try {
      ReadRAW(Stream, Bitmap, Params, progress, true);
    } catch (...) {
      Params.SetRAWGetExifThumbnail(true);
      throw;
    }
    Params.SetRAWGetExifThumbnail(true);
    // An unsupported file stays unread, thumbnail or not.
    if (Aborted(progress)) return;
    if (TIEBitmap* thumbnail = Params.EXIFBitmap(); HasPicture(thumbnail)) {
      if (!Bitmap.Assign(thumbnail)) progress.Abort();
      return;
    }
  }
  ReadRAW(Stream, Bitmap, Params, progress, Preview);
}

bool IsRAW(platform::TStream& Stream) {
  const int64_t start = Stream.Position();
  bool supported = false;
  try {
    auto state = std::make_unique<TIERAWState>();
    std::atomic<bool> damaged{false};
    state->Progress.Aborting = &damaged;
    InitRAWState(*state, Stream);
    supported = IdentifyRAW(*state) == 0 && !damaged;
  } catch (const platform::Exception&) {
    supported = false;
  }
  Stream.SetPosition(start);
  return supported;
}

}  // namespace imaging
