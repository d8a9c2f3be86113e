// TIETransitionEffects: animates the change from one picture to another on a display
// control. A 1 ms timer draws frames that mix the old and the new picture at the progress
// the elapsed time gives, straight onto the control's canvas, until Duration has passed.
// Effects 1..30 are drawn here (ie_transition_builtin.cpp), 31..187 by the effect table's
// painters, 188 pans and zooms over an image (ie_transition_pan.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/core/ie_types.h"
#include "platform/graphics/gdi_types.h"
#include "platform/rtl/events.h"
#include "platform/rtl/free_watch.h"

namespace platform {
class TBitmap;
class TObject;
class TTimer;
}  // namespace platform

namespace imaging {

class TIEBitmap;
class TIETransitionEffects;
class TIETransitionLinks;
class TVoradIrView;

// An image pointer that reads nil once the image is freed: the image a transition pans over may
// be freed by a step or paint handler.
class TIEWatchedBitmap {
public:
  TIEWatchedBitmap() = default;
  TIEWatchedBitmap(const TIEWatchedBitmap&) = delete;
  TIEWatchedBitmap& operator=(const TIEWatchedBitmap&) = delete;
  TIEWatchedBitmap& operator=(TIEBitmap* Bitmap);
  TIEBitmap* Get() const { return FWatch.Ended() ? nullptr : FBitmap; }
  operator TIEBitmap*() const { return Get(); }
  TIEBitmap* operator->() const { return Get(); }

private:
  TIEBitmap* FBitmap = nullptr;
  platform::TFreeWatchable::TWatch FWatch;
};

using TIETransitionStepEvent = platform::TEvent<void(platform::TObject*, int32_t)>;
using TIEOnTransitionPaint =
    platform::TEvent<void(platform::TObject*, platform::TBitmap*, TIETransitionEffects*, int32_t)>;

enum TIETransitionCurve : uint8_t { ietcLinear = 0, ietcExponential = 1, ietcLogarithmic = 2 };

// Progress 0..1024 after Elapsed of Duration milliseconds on the curve; anything negative
// or undefined gives 0.
int32_t IETransitionProgress(uint32_t Elapsed, int32_t Duration, uint8_t Curve);

// Width, height, x, y of a w x h rectangle fitted centred into BW x BH keeping its aspect.
void IEFitCentered(int32_t w, int32_t h, int32_t BW, int32_t BH, int32_t& Width, int32_t& Height, int32_t& X,
                   int32_t& Y);

// The view owns the engine's timer (as its component owner). An engine made by a caller may
// outlive its view: it then forgets the view and the timer, and its calls do nothing.
class TIETransitionEffects {
public:
  explicit TIETransitionEffects(TVoradIrView* AOwner);
  ~TIETransitionEffects();
  TIETransitionEffects(const TIETransitionEffects&) = delete;
  TIETransitionEffects& operator=(const TIETransitionEffects&) = delete;

  // Copies what the view shows now into OldPicture (call before changing the image).
  void CaptureOld();
  // Begins effect 1..188 over the view's frame area: NewPicture becomes what the view
  // shows now (not for 188), OldPicture keeps what CaptureOld or the caller put there.
  // A running transition is stopped first, and when its stop event starts another one, that
  // one runs instead; 0, an unknown effect or an empty view start nothing.
  void Start(uint8_t AEffect);
  // Ends a running transition: False when a handler freed this engine meanwhile (the view's own
  // engine goes with the view).
  bool Stop();
  // Ends a running transition as Stop does but leaves the refresh and the stop event to the
  // caller (FireStop): False when none was running.
  bool Halt();
  // Calls the stop event (a handler may free the view and this engine).
  void FireStop();
  void TimerTick(platform::TObject* Sender);
  void SetOnTransitionPaint(const TIEOnTransitionPaint& Handler) { OnTransitionPaint = Handler; }
  // Sizes the three bitmaps to W x H at 24 bits (the frame area of a start).
  void SetFrameSize(int32_t W, int32_t H);

  std::unique_ptr<platform::TBitmap> OldPicture;
  std::unique_ptr<platform::TBitmap> NewPicture;
  std::unique_ptr<platform::TBitmap> FrameBitmap;
  TIEWatchedBitmap PanImage;
  std::vector<uint8_t*> OldRows, NewRows, FrameRows;
  int32_t FrameWidth = 0, FrameHeight = 0;
  bool Running = false;
  TVoradIrView* Owner;
  platform::TTimer* Timer = nullptr;
  int32_t Step = 0;
  int32_t RandomCount = 0;
  uint8_t Effect = 0;
  int32_t Duration = 1000;
  uint32_t StartTick = 0;
  bool RefreshOnEnd = false;
  platform::TRect PanFrom, PanTo;
  platform::TNotifyEvent OnTransitionStop;
  TIETransitionStepEvent OnTransitionStep;
  uint8_t Curve = ietcLinear;
  TIEOnTransitionPaint OnTransitionPaint;
  int32_t FrameCount = 0;
  // The system tick count in milliseconds; tests put a manual clock here.
  std::function<uint32_t()> TickCount;

  // Frame drawing, public so that a benchmark or test can draw a frame without a timer.
  void DrawFrame();

private:
  void FillRowTables();
  // False when a handler resized, reformatted or reallocated one of the three pictures (the
  // frame is handed to the paint event, the pictures are public): the row tables point into
  // their pixels.
  bool PicturesHeld() const;
  // Counts the starts: a handler that stopped this transition and started another is told
  // apart from one that left it running.
  uint64_t FRunCount = 0;
  // One for each call of this engine that runs handlers, innermost first: the destructor marks
  // them all, so that a handler that frees the view (and with it this engine) leaves those calls
  // nothing to touch.
  struct TLife {
    bool Gone = false;
    TLife* Outer = nullptr;
  };
  TLife* FLife = nullptr;
  friend class TTransitionLife;
  friend class TIETransitionLinks;
  // Hears of the end of the view and of the timer.
  std::unique_ptr<TIETransitionLinks> FLinks;
  void OwnerFreed();
  void DrawBuiltin();
  void DrawPanZoom();
  void ShowOnView(platform::TBitmap* Bitmap);
  void CaptureView(platform::TBitmap* Dest);
};

}  // namespace imaging
