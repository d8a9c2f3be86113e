#include "imaging/io/ie_io_gif.h"

#include <algorithm>
#include <memory>

#include "imaging/codecs/gif/gif_codec.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/metadata/ie_params.h"

namespace imaging {

namespace {

struct TFrameRect {
  int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // X2, Y2 exclusive
  bool Empty() const { return X2 <= X1 || Y2 <= Y1; }
};

// The part of a frame at (X, Y) that lies on a canvas of Width x Height; a frame wholly off the
// canvas gives an empty rectangle (never an inverted one).
TFrameRect Clip(int32_t X, int32_t Y, int32_t FrameWidth, int32_t FrameHeight, int32_t Width, int32_t Height) {
  const auto span = [](int32_t At, int32_t Size, int32_t Limit, int32_t& Lo, int32_t& Hi) {
    Lo = int32_t(std::clamp<int64_t>(At, 0, Limit));
    Hi = int32_t(std::clamp<int64_t>(int64_t(At) + Size, Lo, Limit));
  };
  TFrameRect r;
  span(X, FrameWidth, Width, r.X1, r.X2);
  span(Y, FrameHeight, Height, r.Y1, r.Y2);
  return r;
}

void FillArea(TIEBitmap& Canvas, const TFrameRect& R, const TRGB& Color, uint8_t Alpha) {
  if (R.Empty()) return;
  TIEBitmap* alpha = Canvas.GetAlphaChannel();
  for (int32_t y = R.Y1; y < R.Y2; ++y) {
    auto* px = static_cast<TRGB*>(Canvas.ScanLine(y));
    std::fill(px + R.X1, px + R.X2, Color);
    auto* a = static_cast<uint8_t*>(alpha->ScanLine(y));
    std::fill(a + R.X1, a + R.X2, Alpha);
  }
}

// A new canvas: the background colour, nothing drawn (alpha 0).
bool NewCanvas(TIEBitmap& Canvas, int32_t Width, int32_t Height, const TRGB& Background) {
  if (!Canvas.Allocate(Width, Height, ie24RGB) || !Canvas.GetAlphaChannel()) return false;
  FillArea(Canvas, TFrameRect{0, 0, Width, Height}, Background, 0);
  return true;
}

// Enlarges the canvas, anchored top left; the new area is background and opaque.
bool GrowCanvas(TIEBitmap& Canvas, int32_t Width, int32_t Height, const TRGB& Background) {
  TIEBitmap grown;
  if (!grown.Allocate(Width, Height, ie24RGB) || !grown.GetAlphaChannel()) return false;
  FillArea(grown, TFrameRect{0, 0, Width, Height}, Background, 255);
  TIEBitmap* oldAlpha = Canvas.GetAlphaChannel();
  TIEBitmap* newAlpha = grown.GetAlphaChannel();
  for (int32_t y = 0; y < Canvas.Height(); ++y) {
    std::copy_n(static_cast<TRGB*>(Canvas.ScanLine(y)), Canvas.Width(), static_cast<TRGB*>(grown.ScanLine(y)));
    std::copy_n(static_cast<uint8_t*>(oldAlpha->ScanLine(y)), Canvas.Width(),
                static_cast<uint8_t*>(newAlpha->ScanLine(y)));
  }
  return Canvas.Assign(&grown);
}

// Draws the opaque pixels of a frame (ie24RGB with alpha) at (X, Y) and keeps the larger
// alpha of canvas and frame.
void DrawFrame(TIEBitmap& Canvas, TIEBitmap& Frame, int32_t X, int32_t Y, const TFrameRect& R) {
  TIEBitmap* canvasAlpha = Canvas.GetAlphaChannel();
  TIEBitmap* frameAlpha = Frame.GetAlphaChannel();
  for (int32_t y = R.Y1; y < R.Y2; ++y) {
    const auto* src = static_cast<const TRGB*>(Frame.ScanLine(y - Y)) - X;
    const auto* srcA = static_cast<const uint8_t*>(frameAlpha->ScanLine(y - Y)) - X;
    auto* dst = static_cast<TRGB*>(Canvas.ScanLine(y));
    auto* dstA = static_cast<uint8_t*>(canvasAlpha->ScanLine(y));
    for (int32_t x = R.X1; x < R.X2; ++x) {
      if (srcA[x] > 0) dst[x] = src[x];
      dstA[x] = std::max(dstA[x], srcA[x]);
    }
  }
  canvasAlpha->Full = false;
}

}  // namespace

int32_t IEReadComposedGIF(platform::TStream& Stream, TIEBitmap& Target, TIOParamsVals& Params,
                          TIEProgressRec& Progress) {
  const int32_t wanted = Params.ImageIndex;
  // The frame index walks the frames; the caller's comes back however the read ends, a
  // progress handler's raise included.
  struct TIndexBack {
    TIOParamsVals& Params;
    int32_t Index;
    ~TIndexBack() { Params.SetImageIndex(Index); }
  } indexBack{Params, wanted};
  const int64_t start = Stream.Position();
  TIEBitmap canvas;
  TFrameRect previous;
  uint8_t previousDisposal = 0;
  TIEProgressRec quiet;
  quiet.Aborting = Progress.Aborting;
  TIEProgressRec& frameProgress = wanted > 0 ? quiet : Progress;
  const auto aborted = [&] { return Progress.Aborting && *Progress.Aborting; };
  // The target is written once, at the end: a progress handler that changed or freed it before
  // keeps what it made.
  const TIEBitmapGuard untouched{&Target};
  int32_t count = 0;
  // Each frame is read from where the one before it ended: walking the whole file for every
  // frame would make a file of many frames cost the square of its size.
  TGIFResume resume;
  // The first, whole walk ends at the file's trailer: the stream is left there whichever frame
  // was asked for.
  int64_t fileEnd = -1;
  for (int32_t i = 0;; ++i) {
    auto frame = std::make_unique<TIEBitmap>();
    Stream.SetPosition(start);
    Params.SetImageIndex(i);
    TIEMask* mask = nullptr;
    ReadGIFFrames(Stream, *frame, count, Params, frameProgress, mask, resume);
    if (i == 0) fileEnd = Stream.Position();
    const TIEPixelFormat format = frame->PixelFormat();
    std::unique_ptr<TIEMask> transparency(mask);
    TIEBitmap* shown = frame.get();
    // A frame the reader kept despite the abort flag (its data stopped early) is shown as far as
    // it goes, and it is the last one.
    if (count > 1 && !frame->IsEmpty()) {
      const int32_t width = std::max(Params.GIFWinWidth, frame->Width());
      const int32_t height = std::max(Params.GIFWinHeight, frame->Height());
      const TRGB background = Params.GIFBackground;
      // The screen size is the header's word: a few bytes could ask for gigabytes of canvas.
      // The canvas and its alpha channel (four bytes a pixel) are one picture of the memory
      // budget, held to it also outside a load.
      const int64_t budget = IEGetLoadBudget();
      if (!IELoadBudgetAllows(width, height, 32) ||
          (budget > 0 && IEPictureBytes(width, height, 32) > budget)) {
        Progress.Abort();
        break;
      }
      if (previousDisposal == 2 && !canvas.IsEmpty()) FillArea(canvas, previous, background, 0);
      bool ready = canvas.IsEmpty() ? NewCanvas(canvas, width, height, background) : true;
      if (ready && (canvas.Width() < width || canvas.Height() < height))
        ready = GrowCanvas(canvas, std::max(canvas.Width(), width), std::max(canvas.Height(), height), background);
      if (!ready || !frame->ConvertToPixelFormat(ie24RGB) || !frame->GetAlphaChannel()) {
        Progress.Abort();
        break;
      }
      mask = transparency.release();
      IEAdoptTransparencyMask(*frame, mask);
      previous = Clip(Params.GIFXPos, Params.GIFYPos, frame->Width(), frame->Height(), canvas.Width(),
                      canvas.Height());
      DrawFrame(canvas, *frame, Params.GIFXPos, Params.GIFYPos, previous);
      previousDisposal = Params.GIFAction;
      Params.GIFAction = 2;
      Params.GIFXPos = Params.GIFYPos = 0;
      shown = &canvas;
    }
    if (aborted() && frame->IsEmpty()) break;
    if (shown == frame.get()) {
      mask = transparency.release();
      IEAdoptTransparencyMask(*frame, mask);
    }
    const bool last = i + 1 >= count || i == wanted || aborted();
    // Only the frame shown goes to the target: a copy of the canvas for every frame would
    // cost a conversion of the whole screen per frame.
    if (count >= 1 && last) {
      if (untouched.Changed()) {
        Progress.Abort();
        break;
      }
      // A copy or a format the budget or the memory refuses fails the load.
      if (!Target.Assign(shown) || !Target.ConvertToPixelFormat(format)) {
        Progress.Abort();
        break;
      }
    }
    if (Progress.fOnProgress.Assigned() && count > 0) Progress.fOnProgress(Progress.Sender, int32_t(i * (100.0 / count)));
    if (last) break;
  }
  // A file without frames has nothing to show.
  if (count == 0) Progress.Abort();
  if (fileEnd >= 0 && !aborted()) Stream.SetPosition(fileEnd);
  return count;
}

}  // namespace imaging
