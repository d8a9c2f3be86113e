#include "imaging/display/transitions/ie_transition_effects.h"

#include <cmath>
#include <utility>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/transitions/ie_effect_table.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/canvas.h"
#include "platform/gui/timer.h"
#include "platform/rtl/classes.h"
#include "platform/system/sysinfo.h"

namespace imaging {

namespace {

// The curves' constant is 2.718 exactly, not e.
constexpr double kCurveShift = 2.718;

std::unique_ptr<platform::TBitmap> NewFrameBitmap() {
  auto b = std::make_unique<platform::TBitmap>();
  b->SetPixelFormat(platform::TPixelFormat::pf24bit);
  b->SetSize(1, 1);
  return b;
}

void FillRows(platform::TBitmap& B, std::vector<uint8_t*>& Rows) {
  Rows.resize(size_t(B.Height()));
  for (int32_t y = 0; y < B.Height(); ++y) Rows[size_t(y)] = B.ScanLine(y);
}

}  // namespace

// Watches the engine for one call that runs handlers.
class TTransitionLife {
public:
  explicit TTransitionLife(TIETransitionEffects* E) : FEngine(E) {
    FLife.Outer = E->FLife;
    E->FLife = &FLife;
  }
  ~TTransitionLife() {
    if (!FLife.Gone) FEngine->FLife = FLife.Outer;
  }
  TTransitionLife(const TTransitionLife&) = delete;
  TTransitionLife& operator=(const TTransitionLife&) = delete;
  bool Gone() const { return FLife.Gone; }

private:
  TIETransitionEffects* FEngine;
  TIETransitionEffects::TLife FLife;
};

// The view frees the timer it owns, and may go before an engine a caller made on it: this
// component hears of both ends.
class TIETransitionLinks : public platform::TComponent {
public:
  explicit TIETransitionLinks(TIETransitionEffects* E) : platform::TComponent(nullptr), FEngine(E) {
    if (platform::TComponent* view = E->Owner) view->FreeNotification(this);
    if (E->Timer) E->Timer->FreeNotification(this);
  }

protected:
  void Notification(platform::TComponent* AComponent, platform::TOperation Operation) override {
    platform::TComponent::Notification(AComponent, Operation);
    if (Operation != platform::TOperation::opRemove) return;
    if (AComponent == FEngine->Timer) FEngine->Timer = nullptr;
    if (AComponent == FEngine->Owner) FEngine->OwnerFreed();
  }

private:
  TIETransitionEffects* FEngine;
};

TIEWatchedBitmap& TIEWatchedBitmap::operator=(TIEBitmap* Bitmap) {
  FBitmap = Bitmap;
  FWatch.Watch(Bitmap);
  return *this;
}

int32_t IETransitionProgress(uint32_t Elapsed, int32_t Duration, uint8_t Curve) {
  const double t = double(Elapsed) / double(Duration);
  double p;
  switch (Curve) {
    case ietcExponential: p = std::floor(std::exp(5 * t - kCurveShift) / 10 * 1024); break;
    case ietcLogarithmic: p = std::floor((std::log(10 * t) + kCurveShift) / 5 * 1024); break;
    default: p = std::floor(t * 1024); break;
  }
  if (!(p >= 0)) return 0;  // negative, NaN and the logarithm of 0
  if (p > 1024) return 1024;
  return int32_t(p);
}

void IEFitCentered(int32_t w, int32_t h, int32_t BW, int32_t BH, int32_t& Width, int32_t& Height, int32_t& X,
                   int32_t& Y) {
  Width = Height = X = Y = 0;
  if (BW == 0 || BH == 0) return;
  double s;
  if (double(w) / BW > double(h) / BH) {
    if (w == 0) return;
    s = double(BW) / w;
  } else {
    if (h == 0) return;
    s = double(BH) / h;
  }
  Width = int32_t(std::nearbyint(w * s));
  Height = int32_t(std::nearbyint(h * s));
  X = int32_t(std::trunc(BW / 2.0 - Width / 2.0));
  Y = int32_t(std::trunc(BH / 2.0 - Height / 2.0));
}

TIETransitionEffects::TIETransitionEffects(TVoradIrView* AOwner)
    : OldPicture(NewFrameBitmap()), NewPicture(NewFrameBitmap()), FrameBitmap(NewFrameBitmap()), Owner(AOwner),
      TickCount(platform::GetTickCount) {
  Timer = new platform::TTimer(AOwner);
  Timer->SetEnabled(false);
  Timer->OnTimer = platform::TNotifyEvent(this, &TIETransitionEffects::TimerTick);
  Timer->SetInterval(1);
  FLinks = std::make_unique<TIETransitionLinks>(this);
}

TIETransitionEffects::~TIETransitionEffects() {
  for (TLife* l = FLife; l; l = l->Outer) l->Gone = true;
  FLinks.reset();
  delete Timer;  // nil once the view freed it
}

void TIETransitionEffects::OwnerFreed() {
  // The view's timer goes with it; a transition in progress ends without a word.
  Owner = nullptr;
  Running = false;
}

void TIETransitionEffects::SetFrameSize(int32_t W, int32_t H) {
  FrameWidth = W;
  FrameHeight = H;
  for (platform::TBitmap* b : {OldPicture.get(), NewPicture.get(), FrameBitmap.get()}) {
    b->SetPixelFormat(platform::TPixelFormat::pf24bit);
    b->SetSize(W, H);
  }
}

void TIETransitionEffects::FillRowTables() {
  FillRows(*OldPicture, OldRows);
  FillRows(*NewPicture, NewRows);
  FillRows(*FrameBitmap, FrameRows);
}

bool TIETransitionEffects::PicturesHeld() const {
  const std::pair<platform::TBitmap*, const std::vector<uint8_t*>*> pictures[] = {
      {OldPicture.get(), &OldRows}, {NewPicture.get(), &NewRows}, {FrameBitmap.get(), &FrameRows}};
  for (const auto& [b, rows] : pictures) {
    if (b->Width() != FrameWidth || b->Height() != FrameHeight || int32_t(rows->size()) != b->Height() ||
        b->PixelFormat() != platform::TPixelFormat::pf24bit)
      return false;
    // The rows are one block: its first and last rows tell whether it moved.
    if (!rows->empty() && (rows->front() != b->ScanLine(0) || rows->back() != b->ScanLine(b->Height() - 1)))
      return false;
  }
  return true;
}

void TIETransitionEffects::CaptureView(platform::TBitmap* Dest) {
  if (!Owner) return;
  const int32_t W = Owner->ExtentX(), H = Owner->ExtentY();
  Dest->SetPixelFormat(platform::TPixelFormat::pf24bit);
  Dest->SetSize(W, H);
  if (W <= 0 || H <= 0) return;
  TIEBitmap composed;
  if (!composed.Allocate(W, H, ie24RGB)) return;  // nothing to capture into: the picture stays blank
  composed.Fill(double(Owner->Background()));
  Owner->PaintToBackBuffer(&composed, false, true, nullptr);
  composed.StretchToTBitmap(Dest, 0, 0, W, H, 0, 0, W, H, 255, rfNone, 0);
}

void TIETransitionEffects::CaptureOld() { CaptureView(OldPicture.get()); }

void TIETransitionEffects::Start(uint8_t AEffect) {
  if (AEffect == 0 || AEffect > kIEPanZoomEffect) return;
  if (AEffect == kIEPanZoomEffect && PanImage == nullptr) return;
  if (!Owner) return;
  TTransitionLife life(this);
  if (Running) {
    Stop();
    // Its stop event may have freed the view, or started the next transition (a slideshow
    // does): that one runs and holds the view's paint lock, which a second lock here would
    // never give back.
    if (life.Gone() || !Owner || Running) return;
  }
  const int32_t W = Owner->ExtentX(), H = Owner->ExtentY();
  if (W <= 0 || H <= 0) return;
  if (AEffect != kIEPanZoomEffect) {
    // Composing the view runs its drawing events.
    CaptureView(NewPicture.get());
    if (life.Gone() || !Owner || Running) return;
  }
  SetFrameSize(W, H);
  FillRowTables();
  Step = 0;
  RandomCount = 0;
  Effect = AEffect;
  StartTick = TickCount();
  Owner->LockPaint();
  Running = true;
  ++FRunCount;
  Timer->SetEnabled(true);
}

bool TIETransitionEffects::Halt() {
  if (!Running || Effect == 0) return false;
  if (Timer) Timer->SetEnabled(false);
  Running = false;
  for (platform::TBitmap* b : {FrameBitmap.get(), OldPicture.get(), NewPicture.get()}) b->SetSize(1, 1);
  if (Owner) Owner->UnlockPaintNoUpdate();
  return true;
}

bool TIETransitionEffects::Stop() {
  if (!Halt()) return true;
  TTransitionLife life(this);
  if (RefreshOnEnd && Owner) {
    Owner->Update();
    if (life.Gone()) return false;
  }
  FireStop();
  return !life.Gone();
}

void TIETransitionEffects::FireStop() {
  if (Owner) OnTransitionStop(Owner);
}

void TIETransitionEffects::ShowOnView(platform::TBitmap* Bitmap) {
  if (!Owner) return;
  platform::TCanvas* canvas = Owner->GetCanvas();
  if (canvas == nullptr) return;
  platform::BitBlt(canvas->Handle(), 0, 0, FrameWidth, FrameHeight, Bitmap->Canvas()->Handle(), 0, 0,
                   platform::SRCCOPY);
}

void TIETransitionEffects::DrawFrame() {
  if (!Owner) return;
  if (Effect >= 1 && Effect <= kIEBuiltinEffects) return DrawBuiltin();
  if (Effect == kIEPanZoomEffect) return DrawPanZoom();
  if (Effect < 1 || Effect > kIEEffectCount) return;
  platform::HDC frame = FrameBitmap->Canvas()->Handle();
  if (Step == 0) {
    platform::BitBlt(frame, 0, 0, FrameWidth, FrameHeight, OldPicture->Canvas()->Handle(), 0, 0, platform::SRCCOPY);
    return;
  }
  const TIEPainter painter = IEEffectTable()[size_t(Effect) - 1].Painter;
  if (painter == nullptr) return;
  platform::SetStretchBltMode(frame, platform::HALFTONE);
  const int32_t percent = int32_t(std::nearbyint(Step / 1024.0 * 100));
  painter(FrameBitmap->Canvas(), OldPicture.get(), NewPicture.get(),
          platform::TRect{0, 0, FrameBitmap->Width(), FrameBitmap->Height()}, 1, percent);
}

void TIETransitionEffects::TimerTick(platform::TObject*) {
  if (!Running) return;
  // The step and paint handlers may stop the transition (the view's ClearImage does too),
  // which shrinks the pictures the row tables point into, or start another one; one that
  // resizes a picture itself ends the transition. A handler that frees the view frees this
  // engine (its delegates with it): nothing of it is touched afterwards.
  const uint64_t run = FRunCount;
  TTransitionLife life(this);
  if (OnTransitionStep.Assigned()) {
    OnTransitionStep(Owner, Step);
    if (life.Gone() || !Running) return;
    if (!PicturesHeld()) {
      Stop();
      return;
    }
  }
  ++FrameCount;
  DrawFrame();
  ShowOnView(FrameBitmap.get());
  if (OnTransitionPaint.Assigned()) {
    OnTransitionPaint(Owner, FrameBitmap.get(), this, Step);
    if (life.Gone() || !Running || run != FRunCount) return;
    if (!PicturesHeld()) {
      Stop();
      return;
    }
  }
  const uint32_t elapsed = TickCount() - StartTick;
  // A negative duration would otherwise read as some 49 days and keep the view locked.
  const uint32_t duration = Duration < 0 ? 0 : uint32_t(Duration);
  if (elapsed >= duration) {
    if (RefreshOnEnd && Effect != kIEPanZoomEffect) {
      ShowOnView(NewPicture.get());
      if (OnTransitionPaint.Assigned()) {
        OnTransitionPaint(Owner, NewPicture.get(), this, 1024);
        if (life.Gone() || !Running || run != FRunCount) return;
      }
    }
    // The stop event may start the next transition: its first frame keeps progress 0.
    Stop();
    return;
  }
  Step = IETransitionProgress(elapsed, Duration, Curve);
}

}  // namespace imaging
