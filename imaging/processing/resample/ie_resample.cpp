// Dispatch of the resampling engine.
#include "imaging/processing/resample/ie_resample.h"

#include <memory>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/ie_rect_clip.h"
#include "imaging/processing/ie_work_image.h"
#include "imaging/processing/resample/ie_resample_interpolated.h"
#include "imaging/processing/resample/ie_resample_kernel.h"
#include "imaging/processing/resample/ie_resample_nearest.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

void IEResampleFiltered(TIEBaseBitmap* Source, TIEBaseBitmap* Target, TResampleFilter Filter,
                        platform::TObject* Sender, const TIEProgressEvent& OnProgress) {
  const int32_t W = Source->Width(), H = Source->Height();
  if (W <= 0 || H <= 0 || (W < 2 && H < 2)) return;
  auto* src = dynamic_cast<TIEBitmap*>(Source);
  auto* dst = dynamic_cast<TIEBitmap*>(Target);
  const TIEPixelFormat pf = Source->PixelFormat();
  if (Filter == rfBilinear || Filter == rfBicubic) {
    const int32_t mode = Filter == rfBicubic ? 1 : 0;
    if (src && dst && (pf == ie24RGB || pf == ie8g)) {
      IEResampleInterpolated8(src, dst, mode, Sender, OnProgress);
      return;
    }
    if (src && dst && (pf == ieRGB48 || pf == ie16g)) {
      IEResampleInterpolated16(src, dst, mode, Sender, OnProgress);
      return;
    }
    Filter = rfTriangle;
  }
  if (pf == ie8g) {
    if (src && dst) IEResampleGray8(src, dst, Filter);
    return;
  }
  TIEBaseBitmap* working = Source;
  std::unique_ptr<TIEBitmap> temp;
  if (pf != ie24RGB) {
    if (!src || !dst) return;
    // The source is resampled from a 24-bit copy, the target takes 24-bit rows: either that
    // cannot be made raises, rather than resampling pixels that are not there.
    temp = std::make_unique<TIEBitmap>();
    temp->FileThreshold = src->FileThreshold;
    IECopyWorkImage(*temp, *src);
    temp->RemoveAlphaChannel();
    IEConvertWorkImage(*temp, ie24RGB);
    if (!dst->SetPixelFormat(ie24RGB)) IEAllocateWorkImage(*dst, dst->Width(), dst->Height(), ie24RGB);
    working = temp.get();
  }
  auto* workingBitmap = dynamic_cast<TIEBitmap*>(working);
  switch (Filter) {
    case rfFastLinear:
      if (workingBitmap && dst) IEResampleFastLinear24(workingBitmap, dst, Sender, OnProgress);
      return;
    case rfProjectBW:
    case rfProjectWB:
      if (workingBitmap && dst) IEProject24To1Bit(workingBitmap, dst, Filter == rfProjectWB, Sender, OnProgress);
      return;
    default: IEResampleKernel24(working, Target, Filter, Sender, OnProgress); return;
  }
}

namespace {

// Passes the events of the pixel stage on, noting when a handler changed or freed the source
// or the target: the routine that fired the event stops, and the alpha stage must not run
// after it (the images may be gone, or be the handler's).
class TResampleRelay {
public:
  TResampleRelay(TIEBitmap* Source, TIEBitmap* Target, const TIEProgressEvent& OnProgress)
      : FSource(Source), FTarget(Target), FOuter(OnProgress) {}
  TIEProgressEvent Event() {
    return FOuter.Assigned() ? TIEProgressEvent(this, &TResampleRelay::Fire) : TIEProgressEvent();
  }
  bool Stopped() const { return FStopped; }

private:
  void Fire(platform::TObject* Sender, int32_t Percent) {
    if (FStopped) return;
    const TIEBitmapGuard guard{FSource, FTarget};
    FOuter(Sender, Percent);
    if (guard.Changed()) FStopped = true;
  }
  TIEBitmap* FSource;
  TIEBitmap* FTarget;
  const TIEProgressEvent& FOuter;
  bool FStopped = false;
};

}  // namespace

void IEResampleBitmap(TIEBitmap* Source, TIEBitmap* Target, TResampleFilter Filter, platform::TObject* Sender,
                      const TIEProgressEvent& OnProgress) {
  // An image given a size while it had no pixels has nothing to resample, or no rows to take it.
  if (Source->IsEmpty() || Target->IsEmpty()) return;
  if (Source->Width() == Target->Width() && Source->Height() == Target->Height()) {
    IECopyWorkImage(*Target, *Source);
    return;
  }
  TResampleRelay relay(Source, Target, OnProgress);
  if (Filter == rfNone) {
    IEStretchNearest(Source, Target, Sender, relay.Event());
  } else if (Source->PixelFormat() == ie1g) {
    const TIEPixelFormat pf = (Filter == rfProjectBW || Filter == rfProjectWB) ? ie1g : ie24RGB;
    // The target's own pixels are replaced: a new allocation serves when they cannot be converted.
    if (!Target->SetPixelFormat(pf)) IEAllocateWorkImage(*Target, Target->Width(), Target->Height(), pf);
    IEResample1Bit(Source, Target, Filter);
  } else {
    IEResampleFiltered(Source, Target, Filter, Sender, relay.Event());
  }
  if (relay.Stopped()) return;
  if (Source->HasAlphaChannel()) {
    // A channel that cannot be made would lose the transparency: that raises, as a target does.
    TIEBitmap* sa = Source->GetAlphaChannel();
    TIEBitmap* ta = Target->GetAlphaChannel();
    if (!ta || !sa || sa->IsEmpty() || ta->IsEmpty()) throw platform::EOutOfMemory("Out of memory");
    if (Filter == rfNone)
      IEStretchNearest(sa, ta, nullptr, TIEProgressEvent());
    else
      IEResampleGray8(sa, ta, Filter);
    ta->Full = sa->Full;
  }
}

std::unique_ptr<TIEBitmap> IEResampleRectForDrawing(TIEBitmap* Source, TIEBitmap* Alpha, int32_t SrcX, int32_t SrcY,
                                                    int32_t SrcWidth, int32_t SrcHeight, int32_t DstWidth,
                                                    int32_t DstHeight, TResampleFilter Filter, bool BoxAverage1Bit) {
  const TIEPixelFormat pf = Source->PixelFormat();
  auto scaled = std::make_unique<TIEBitmap>();
  if (pf == ie1g && BoxAverage1Bit) {
    if (!scaled->Allocate(DstWidth, DstHeight, ie24RGB)) return nullptr;
    IEStretch1BitToGray24(Source, SrcX, SrcY, IESaturate32(int64_t(SrcX) + SrcWidth - 1),
                          IESaturate32(int64_t(SrcY) + SrcHeight - 1), scaled.get());
    return scaled;
  }
  TIEBitmap part;
  if (!part.Allocate(SrcWidth, SrcHeight, pf)) return nullptr;
  if (pf == ie8p) Source->CopyPaletteTo(&part);
  Source->CopyRectTo(&part, SrcX, SrcY, SrcWidth, SrcHeight, 0, 0);
  if (Alpha) {
    TIEBitmap* pa = part.GetAlphaChannel();
    if (!pa) return nullptr;
    Alpha->CopyRectTo(pa, SrcX, SrcY, SrcWidth, SrcHeight, 0, 0);
    pa->Full = Alpha->Full;
  }
  const bool project = Filter == rfProjectBW || Filter == rfProjectWB;
  if (!scaled->Allocate(DstWidth, DstHeight, pf == ie1g && project ? ie1g : ie24RGB)) return nullptr;
  if (pf == ie1g)
    IEResample1Bit(&part, scaled.get(), Filter);
  else
    IEResampleFiltered(&part, scaled.get(), Filter, nullptr, TIEProgressEvent());
  if (scaled->Width() != DstWidth || scaled->Height() != DstHeight) return nullptr;
  if (Alpha) {
    TIEBitmap* sa = scaled->GetAlphaChannel();
    if (!sa) return nullptr;
    IEResampleGray8(part.GetAlphaChannel(), sa, Filter);
    sa->Full = Alpha->Full;
  }
  return scaled;
}

}  // namespace imaging
