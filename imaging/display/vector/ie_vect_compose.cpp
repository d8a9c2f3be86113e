// The object loop of TVoradIrVect: each object drawn straight onto the target, or composed in
// the alpha work bitmap (transparency, highlighting, soft shadows, blend operations), or,
// without the anti-aliasing library, supersampled there. The passes that run the loop are
// in ie_vect_compose_passes.cpp.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "imaging/core/canvas/ie_gdiplus.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_tbitmap_helpers.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/processing/canvas/ie_canvas.h"
#include "imaging/processing/ie_analysis.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/scopes.h"

namespace imaging {

namespace {

bool IsPictureObject(const TVoradIrVect& V, const TIEVObjectRec& Obj) {
  return Obj.Kind == ievkBITMAP && V.GetSharedBitmap(Obj.BitmapIndex) != nullptr;
}

// The colours of an object swapped for the grey of its transparency while it is drawn onto
// the alpha channel.
class TAlphaColours {
public:
  TAlphaColours(const TVoradIrVect& V, TIEVObjectRec& Obj)
      : FView(V), FWatch(V.WatchRecord(Obj)), FObj(Obj), FPen(Obj.PenColor), FBrush(Obj.BrushColor),
        FLabel(Obj.LabelBrushColor), FBorder(Obj.MemoBorderColor) {
    const TColor t = TColor(std::clamp(Obj.Transparency, 0, 255));
    const TColor gray = t | (t << 8) | (t << 16);
    Obj.PenColor = Obj.BrushColor = Obj.LabelBrushColor = Obj.MemoBorderColor = gray;
  }
  ~TAlphaColours() {
    // A draw event that moved or removed the records took the object away.
    if (!FView.RecordHeld(FWatch)) return;
    FObj.PenColor = FPen;
    FObj.BrushColor = FBrush;
    FObj.LabelBrushColor = FLabel;
    FObj.MemoBorderColor = FBorder;
  }
  TAlphaColours(const TAlphaColours&) = delete;
  TAlphaColours& operator=(const TAlphaColours&) = delete;

private:
  const TVoradIrVect& FView;
  const TVoradIrVect::TRecordWatch FWatch;
  TIEVObjectRec& FObj;
  TColor FPen, FBrush, FLabel, FBorder;
};

// An inclusive rectangle; empty when Right < Left.
using platform::TRect;
constexpr TRect NoRect{0, 0, -1, -1};
bool Empty(const TRect& R) { return R.Right < R.Left || R.Bottom < R.Top; }

// Grown by Border on every side and held to a W x H image.
TRect Grown(const TRect& R, int32_t Border, int32_t W, int32_t H) {
  if (Empty(R)) return NoRect;
  const TRect g{std::max(R.Left - Border, 0), std::max(R.Top - Border, 0), std::min(R.Right + Border, W - 1),
                std::min(R.Bottom + Border, H - 1)};
  return Empty(g) ? NoRect : g;
}

// Left, top, width, height to inclusive corners, and back.
TRect Corners(const TRect& R) { return TRect{R.Left, R.Top, R.Left + R.Right - 1, R.Top + R.Bottom - 1}; }
TRect Sized(const TRect& R) { return TRect{R.Left, R.Top, R.Right - R.Left + 1, R.Bottom - R.Top + 1}; }

bool Touch(const TRect& A, const TRect& B) {
  return A.Left <= B.Right + 1 && B.Left <= A.Right + 1 && A.Top <= B.Bottom + 1 && B.Top <= A.Bottom + 1;
}
TRect Union(const TRect& A, const TRect& B) {
  if (Empty(A)) return B;
  if (Empty(B)) return A;
  return TRect{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
               std::max(A.Bottom, B.Bottom)};
}

// The target's pixels under an inclusive rectangle of the work bitmap, which is Scale times
// the target's size (each target pixel a Scale x Scale block, as a stretch without a filter
// gives them); the work bitmap's alpha channel is left alone.
void CopyTargetColours(platform::TBitmap* Target, TIEBitmap* Work, const TRect& R, int32_t Scale) {
  if (Empty(R)) return;
  TIEBitmap under;
  under.WrapTBitmap(Target, false);
  for (int32_t y = R.Top; y <= R.Bottom; ++y) {
    const int32_t sy = y / Scale;
    if (sy >= under.Height()) break;
    for (int32_t x = R.Left; x <= R.Right; ++x) {
      const int32_t sx = x / Scale;
      if (sx >= under.Width()) break;
      Work->SetPixel24(x, y, under.GetPixel24(sx, sy));
    }
  }
}

}  // namespace

// False, the work bitmap as it was, when one of that size cannot be made (no image, or one
// the memory budget of a running load refuses: twice the target on each axis is four times its
// pixels).
bool TVoradIrVect::PrepareWorkBitmap(int64_t Width, int64_t Height) {
  if (FAlphaWorkBitmap && FAlphaWorkBitmap->Width() == Width && FAlphaWorkBitmap->Height() == Height) return true;
  if (Width <= 0 || Height <= 0 || Width > INT32_MAX || Height > INT32_MAX) return false;
  // Not even asked for when a running load's budget would refuse it: the refusal would fail
  // the load, which the caller can do without the work bitmap.
  if (!IELoadBudgetWouldAllow(Width, Height, 24)) return false;
  auto work = std::make_unique<TIEBitmap>();
  if (!work->SetLocation(ieTBitmap) || !work->Allocate(int32_t(Width), int32_t(Height), ie24RGB) ||
      !work->GetTBitmap())
    return false;
  auto alpha = std::make_unique<TIEBitmap>();
  if (!alpha->SetLocation(ieTBitmap) || !alpha->Allocate(int32_t(Width), int32_t(Height), ie8g) ||
      !alpha->GetTBitmap())
    return false;
  IESetGrayPalette(*alpha->GetTBitmap());
  // Transparent to start with; afterwards only what an object touched is cleared again.
  alpha->Fill(0);
  work->SetAlphaChannelRef(alpha.release());
  // A draw event may burn objects into an image of another size while an object of the
  // running loop is being drawn on the work bitmap: that one lives until the loop ends.
  if (FInObjectLoop && FAlphaWorkBitmap) FRetiredWorkBitmaps.push_back(std::move(FAlphaWorkBitmap));
  FAlphaWorkBitmap = std::move(work);
  FWorkAlphaDirty.clear();
  return true;
}

void TVoradIrVect::ClearWorkAlpha() {
  TIEBitmap* alpha = FAlphaWorkBitmap ? FAlphaWorkBitmap->GetAlphaChannel() : nullptr;
  if (alpha)
    for (const TRect& r : FWorkAlphaDirty) {
      const TRect c = Grown(r, 0, alpha->Width(), alpha->Height());
      if (!Empty(c)) alpha->FillRect(c.Left, c.Top, c.Right, c.Bottom, 0);
    }
  FWorkAlphaDirty.clear();
}

platform::TRect TVoradIrVect::ComposedRect(const TIEVObjectRec& Obj) const {
  const int32_t w = FAlphaWorkBitmap->Width(), h = FAlphaWorkBitmap->Height(), m = Obj.DrawnMargin;
  auto clampTo = [](int64_t v, int32_t size) { return int32_t(std::clamp<int64_t>(v, 0, size - 1)); };
  int32_t x1 = clampTo(int64_t(Obj.DrawnRect.Left) - m, w), y1 = clampTo(int64_t(Obj.DrawnRect.Top) - m, h);
  int32_t x2 = clampTo(int64_t(Obj.DrawnRect.Right) + m, w), y2 = clampTo(int64_t(Obj.DrawnRect.Bottom) + m, h);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Left, top, width, height.
  return platform::Rect(x1, y1, std::min(x2 - x1 + 1, w), std::min(y2 - y1 + 1, h));
}

// The object is drawn on the work bitmap twice: once in the grey of its transparency onto
// the alpha channel (a picture, which brings its own alpha, in its colours), which tells the
// area it covers, then in its colours over its pen colour in that area only. Its shadow, then
// the area and the shadow are blended onto the target; what the object left in the alpha
// channel is cleared before the next object. Pixels of the work bitmap outside those areas
// are never read, so nothing costs more than the object's own surroundings.
void TVoradIrVect::ComposeObject(TIEVObjectRec& Obj, int32_t Handle, platform::TBitmap* Target, bool OnImage,
                                 int32_t Scale, bool Supersampled, bool Fill) {
  TIEBitmap* work = FAlphaWorkBitmap.get();
  TIEBitmap* alpha = work->GetAlphaChannel();
  const int32_t W = work->Width(), H = work->Height();
  ClearWorkAlpha();
  // While the object is composed, all of it: a draw event may run the object loop again on
  // this work bitmap, which then clears the whole channel. How the composition ends, a raise
  // included, says what is left: nothing for an object not drawn (hidden, off screen), the areas
  // the library drew in, or all of it once user code ran meanwhile.
  FWorkAlphaDirty.assign(1, TRect{0, 0, W - 1, H - 1});
  std::vector<TRect> touched, all(FWorkAlphaDirty);
  const uint64_t userCalls = FDrawUserCalls;
  const platform::TScopeExit leave([&]() noexcept {
    if (FAlphaWorkBitmap.get() == work) FWorkAlphaDirty.swap(FDrawUserCalls != userCalls ? all : touched);
  });
  const bool picture = IsPictureObject(*this, Obj);
  const bool highlight = Obj.Kind == ievkBOX && Obj.Highlight;
  // False, Obj not touched again, when a draw event moved or removed the records or took the
  // work bitmap's place.
  auto held = [&](const TRecordWatch& Watch) {
    return RecordHeld(Watch) && LoopTargetHeld() && FAlphaWorkBitmap.get() == work;
  };
  if (picture) {
    if (!DrawObject(Obj, Handle, work->GetTBitmap(), !OnImage, !OnImage, work, Scale, false) ||
        FAlphaWorkBitmap.get() != work)
      return;
  } else {
    const TRecordWatch watch = WatchRecord(Obj);
    bool drawn;
    {
      TAlphaColours gray(*this, Obj);
      drawn = DrawObject(Obj, Handle, alpha->GetTBitmap(), !OnImage, !OnImage, work, Scale, true);
    }
    if (!drawn || !held(watch)) return;
  }
  const TRecordWatch watch = WatchRecord(Obj);
  TRect drawn = Corners(ComposedRect(Obj));
  if (Supersampled && Scale > 1) drawn = TRect{drawn.Left + 2, drawn.Top + 2, drawn.Right - 2, drawn.Bottom - 2};
  const TIEVSoftShadow& s = Obj.SoftShadow;
  const int32_t ox = platform::Sat32(int64_t(s.ShadowOffsetX) * Scale);
  const int32_t oy = platform::Sat32(int64_t(s.ShadowOffsetY) * Scale);
  const double radius = s.Radius * Scale;
  TRect shadow = NoRect;
  if (s.Enabled && !Empty(drawn)) {
    const TIESoftShadowArea area =
        IESoftShadowArea(W, H, ox, oy, drawn.Left, drawn.Top, drawn.Right, drawn.Bottom, radius);
    shadow = Union(area.Blur, area.Shadow);
  }
  // What the object and its shadow touch, with a border for the stretch's filter and the
  // anti-aliased edges: their colour is the pen colour (or the target's, under a highlighted
  // box), their alpha empty but for what the object draws.
  const TRect areas[2] = {Grown(Corners(ComposedRect(Obj)), 4, W, H), Grown(shadow, 4, W, H)};
  for (const TRect& a : areas) {
    if (Empty(a)) continue;
    touched.push_back(a);
    // A picture's first drawing put its alpha there: it is drawn again onto an empty one.
    if (picture) alpha->FillRect(a.Left, a.Top, a.Right, a.Bottom, 0);
    if (!Fill) continue;
    if (highlight && Supersampled)
      CopyTargetColours(Target, work, a, Scale);
    else
      work->FillRect(a.Left, a.Top, a.Right, a.Bottom, double(Obj.PenColor));
  }
  if (highlight && !Supersampled) {
    // The highlight combines with what lies under it: bring that into the work bitmap.
    auto map = [&](int32_t v, bool x) { return OnImage ? v : (x ? BitmapToScreenX(v) : BitmapToScreenY(v)); };
    const TRect box{std::max(map(std::min(Obj.X1, Obj.X2), true), 0), std::max(map(std::min(Obj.Y1, Obj.Y2), false), 0),
                    std::min(map(std::max(Obj.X1, Obj.X2), true), Target->Width() - 1),
                    std::min(map(std::max(Obj.Y1, Obj.Y2), false), Target->Height() - 1)};
    CopyTargetColours(Target, work, box, 1);
  }
  if (!DrawObject(Obj, Handle, work->GetTBitmap(), !OnImage, !OnImage, work, Scale, false) || !held(watch)) return;
  if (Empty(drawn)) return;
  TRect changed = NoRect;
  if (s.Enabled) {
    IEAddSoftShadow(work, ox, oy, drawn.Left, drawn.Top, drawn.Right, drawn.Bottom, s.ShadowColor, s.Intensity, radius,
                    &changed);
  }
  // The object's area and its shadow's, together when they touch, else each on its own (the
  // space between them holds nothing to blend).
  TRect parts[2] = {drawn, NoRect};
  if (!Empty(changed)) {
    if (Touch(drawn, changed))
      parts[0] = Union(drawn, changed);
    else
      parts[1] = changed;
  }
  alpha->Full = false;
  const int32_t r = Scale;
  for (const TRect& part : parts) {
    if (Empty(part)) continue;
    const TRect p = Sized(part);
    if (Supersampled)
      work->StretchRectToTBitmap(Target, nullptr, nullptr, nullptr, nullptr, p.Left / r, p.Top / r, p.Right / r,
                                 p.Bottom / r, p.Left, p.Top, p.Right, p.Bottom, true, false, 255,
                                 r > 1 ? rfTriangle : rfNone, true, Obj.Operation);
    else
      work->StretchRectToTBitmap(Target, nullptr, nullptr, nullptr, nullptr, p.Left, p.Top, p.Right, p.Bottom, p.Left,
                                 p.Top, p.Right, p.Bottom, true, false, 255, rfNone, true, Obj.Operation);
  }
}

void TVoradIrVect::ComposeThroughWorkBitmap(TIEVObjectRec& Obj, int32_t Handle, platform::TBitmap* Target,
                                            bool OnImage) {
  // Without a work bitmap the object is drawn straight, as plain objects are.
  if (!PrepareWorkBitmap(Target->Width(), Target->Height())) {
    DrawObject(Obj, Handle, Target, !OnImage, !OnImage, nullptr, 1, false);
    return;
  }
  ComposeObject(Obj, Handle, Target, OnImage, 1, false, true);
}

void TVoradIrVect::ComposeSupersampled(TIEVObjectRec& Obj, int32_t Handle, platform::TBitmap* Target, bool OnImage,
                                       int32_t r) {
  ComposeObject(Obj, Handle, Target, OnImage, r, true, r > 1);
}

TIECanvas* TVoradIrVect::LoopCanvas(platform::TBitmap* Target, bool AntiAlias) {
  if (!FInObjectLoop) return nullptr;
  TIECanvas* c = nullptr;
  for (const auto& [target, canvas] : FLoopCanvases)
    if (target == Target) c = canvas;
  if (!c) {
    c = new TIECanvas(*Target->Canvas(), AntiAlias, true);
    FLoopCanvases.emplace_back(Target, c);
  }
  // What a new canvas would start with.
  c->SetSmoothingMode(AntiAlias ? 5 : 2);
  c->Pen->SetLineJoin(platform::LineJoinRound);
  return c;
}

void TVoradIrVect::FreeLoopCanvases() {
  for (const auto& entry : FLoopCanvases) delete entry.second;
  FLoopCanvases.clear();
  FRetiredWorkBitmaps.clear();
  FInObjectLoop = false;
}

TVoradIrVect::TLoopTarget TVoradIrVect::WatchLoopTarget(TIEBitmap* Image) const {
  TLoopTarget t;
  if (!Image) return t;
  t.Image = Image;
  t.LayerImage = IsLayerImage(Image);
  t.LayerImageReleases = LayerImageReleases();
  t.Shape.Watch(Image);
  return t;
}

bool TVoradIrVect::TargetHeld(const TLoopTarget& Target) const {
  if (!Target.Image) return true;
  // A layer's image is looked up before it is read: it may have been freed.
  if (Target.LayerImage && Target.LayerImageReleases != LayerImageReleases() && !IsLayerImage(Target.Image))
    return false;
  return !Target.Shape.Changed();
}

void TVoradIrVect::DrawObjects(TIEBitmap* Image, bool OnImage, int32_t Object, bool Antialias,
                               platform::TBitmap* Target) {
  if (DrawingSuspended || !Target) return;
  // A draw event handler may run the loop again: the outer run keeps the canvases, and its
  // image is watched again once the inner run ends.
  const TLoopTarget target = WatchLoopTarget(Image);
  struct TLoopEnd {
    TVoradIrVect& V;
    bool Outer;
    const TLoopTarget* Enclosing;
    ~TLoopEnd() {
      V.FLoopTarget = Enclosing;
      if (Outer) V.FreeLoopCanvases();
    }
  } loopEnd{*this, !FInObjectLoop, FLoopTarget};
  FInObjectLoop = true;
  FLoopTarget = &target;
  std::vector<int32_t> handles;
  if (Object == IEV_LAST_OBJECT) Object = RecordCount() - 1;
  if (Object == IEV_ALL_OBJECTS)
    handles = FObjectList;
  else if (Object >= 0 && Object < RecordCount())
    handles.push_back(Object);
  // The loop walks a copy of the handles and looks each record up again: a draw event may
  // grow the table (moving the records) or remove them all, which ends the loop.
  const uint64_t removals = FObjectTableRemovals;
  auto held = [&](int32_t h) { return removals == FObjectTableRemovals && h < RecordCount() && LoopTargetHeld(); };
  const bool fast = MouseHeldDrawing && FastDrawWhileDragging;
  // While the mouse is held everything is drawn straight, without anti-aliasing.
  if (fast || !FAlphaObjectDrawing || FObjectList.empty() || IEGDIPlusAvailable()) {
    for (int32_t h : handles) {
      if (!held(h)) return;
      TIEVObjectRec& o = FObjectRecords[size_t(h)];
      const bool plain = !o.SoftShadow.Enabled && !o.Highlight &&
                         (o.Transparency == 255 || (o.Kind != ievkTEXT && o.Kind != ievkMEMO)) && o.Operation == 0;
      if (plain || fast)
        DrawObject(o, h, Target, !OnImage, !OnImage, nullptr, 1, false);
      else
        ComposeThroughWorkBitmap(o, h, Target, OnImage);
    }
    return;
  }
  const int32_t r = Antialias ? 2 : 1;
  for (int32_t h : handles) {
    if (!held(h)) return;
    // A work bitmap twice the target's size that cannot be made (the memory budget of a load
    // refuses it) gives way to one of the target's size, and that to drawing straight.
    int32_t scale = r;
    if (!PrepareWorkBitmap(int64_t(Target->Width()) * r, int64_t(Target->Height()) * r)) {
      scale = 1;
      if (r == 1 || !PrepareWorkBitmap(Target->Width(), Target->Height())) {
        DrawObject(FObjectRecords[size_t(h)], h, Target, !OnImage, !OnImage, nullptr, 1, false);
        continue;
      }
    }
    ComposeSupersampled(FObjectRecords[size_t(h)], h, Target, OnImage, scale);
  }
}

}  // namespace imaging
