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

// Adds the object's soft shadow (offsets and radius times Scale) around R (left, top, width,
// height) in the work bitmap; R grows by the shadow's margin, within the bitmap.
platform::TRect AddShadow(TIEBitmap* Work, const TIEVObjectRec& Obj, const platform::TRect& R, int32_t Scale) {
  if (!Obj.SoftShadow.Enabled) return R;
  const TIEVSoftShadow& s = Obj.SoftShadow;
  const int32_t m = IEAddSoftShadow(Work, platform::Sat32(int64_t(s.ShadowOffsetX) * Scale),
                                    platform::Sat32(int64_t(s.ShadowOffsetY) * Scale), R.Left, R.Top,
                                    R.Left + R.Right - 1, R.Top + R.Bottom - 1, s.ShadowColor, s.Intensity,
                                    s.Radius * Scale);
  return platform::Rect(std::max(R.Left - m, 0), std::max(R.Top - m, 0), std::min(R.Right + 2 * m, Work->Width()),
                        std::min(R.Bottom + 2 * m, Work->Height()));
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
  work->SetLocation(ieTBitmap);
  if (!work->Allocate(int32_t(Width), int32_t(Height), ie24RGB) || !work->GetTBitmap()) return false;
  auto alpha = std::make_unique<TIEBitmap>();
  alpha->SetLocation(ieTBitmap);
  if (!alpha->Allocate(int32_t(Width), int32_t(Height), ie8g) || !alpha->GetTBitmap()) return false;
  IESetGrayPalette(*alpha->GetTBitmap());
  work->SetAlphaChannelRef(alpha.release());
  // A draw event may burn objects into an image of another size while an object of the
  // running loop is being drawn on the work bitmap: that one lives until the loop ends.
  if (FInObjectLoop && FAlphaWorkBitmap) FRetiredWorkBitmaps.push_back(std::move(FAlphaWorkBitmap));
  FAlphaWorkBitmap = std::move(work);
  return true;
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

bool TVoradIrVect::DrawAlphaPass(TIEVObjectRec& Obj, int32_t Handle, bool OnImage, int32_t Scale) {
  TIEBitmap* work = FAlphaWorkBitmap.get();
  TIEBitmap* alpha = work->GetAlphaChannel();
  // False, Obj not touched again, when a draw event moved or removed the records.
  if (!DrawObject(Obj, Handle, work->GetTBitmap(), !OnImage, !OnImage, work, Scale, false)) return false;
  alpha->Fill(0);
  if (IsPictureObject(*this, Obj)) {
    return DrawObject(Obj, Handle, work->GetTBitmap(), !OnImage, !OnImage, work, Scale, false);
  }
  TAlphaColours gray(*this, Obj);
  const TRecordWatch watch = WatchRecord(Obj);
  DrawObject(Obj, Handle, alpha->GetTBitmap(), !OnImage, !OnImage, work, Scale, true);
  return RecordHeld(watch) && LoopTargetHeld();
}

void TVoradIrVect::ComposeThroughWorkBitmap(TIEVObjectRec& Obj, int32_t Handle, platform::TBitmap* Target,
                                            bool OnImage) {
  // Without a work bitmap the object is drawn straight, as plain objects are.
  if (!PrepareWorkBitmap(Target->Width(), Target->Height())) {
    DrawObject(Obj, Handle, Target, !OnImage, !OnImage, nullptr, 1, false);
    return;
  }
  TIEBitmap* work = FAlphaWorkBitmap.get();
  work->Fill(double(Obj.PenColor));
  if (Obj.Kind == ievkBOX && Obj.Highlight) {
    // The highlight combines with what lies under it: bring that into the work bitmap.
    auto map = [&](int32_t v, bool x) { return OnImage ? v : (x ? BitmapToScreenX(v) : BitmapToScreenY(v)); };
    const int32_t x1 = std::max(map(std::min(Obj.X1, Obj.X2), true), 0);
    const int32_t y1 = std::max(map(std::min(Obj.Y1, Obj.Y2), false), 0);
    const int32_t x2 = std::min(map(std::max(Obj.X1, Obj.X2), true), Target->Width() - 1);
    const int32_t y2 = std::min(map(std::max(Obj.Y1, Obj.Y2), false), Target->Height() - 1);
    if (x1 <= x2 && y1 <= y2) {
      TIEBitmap under;
      under.WrapTBitmap(Target, false);
      under.CopyRectWithAlphaTo(work, x1, y1, 255, rfNone, x1, y1, x2 - x1 + 1, y2 - y1 + 1, x2 - x1 + 1,
                                y2 - y1 + 1);
    }
  }
  // A draw event that burnt objects elsewhere may have replaced the work bitmap.
  if (!DrawAlphaPass(Obj, Handle, OnImage, 1) || FAlphaWorkBitmap.get() != work) return;
  const platform::TRect r = AddShadow(work, Obj, ComposedRect(Obj), 1);
  work->GetAlphaChannel()->Full = false;
  work->StretchRectToTBitmap(Target, nullptr, nullptr, nullptr, nullptr, r.Left, r.Top, r.Right, r.Bottom, r.Left,
                             r.Top, r.Right, r.Bottom, true, false, 255, rfNone, true, Obj.Operation);
}

void TVoradIrVect::ComposeSupersampled(TIEVObjectRec& Obj, int32_t Handle, platform::TBitmap* Target, bool OnImage,
                                       int32_t r) {
  TIEBitmap* work = FAlphaWorkBitmap.get();
  if (r > 1) {
    work->Fill(double(Obj.PenColor));
    if (Obj.Kind == ievkBOX && Obj.Highlight) {
      TIEBitmap under;
      under.WrapTBitmap(Target, false);
      under.CopyRectWithAlphaTo(work, 0, 0, 255, rfNone, 0, 0, Target->Width(), Target->Height(), work->Width(),
                                work->Height());
    }
  }
  if (!DrawAlphaPass(Obj, Handle, OnImage, r) || FAlphaWorkBitmap.get() != work) return;
  platform::TRect rc = ComposedRect(Obj);  // left, top, width, height
  if (r > 1) rc = platform::Rect(rc.Left + 2, rc.Top + 2, rc.Right - 4, rc.Bottom - 4);
  rc = AddShadow(work, Obj, rc, r);
  if (rc.Right <= 0 || rc.Bottom <= 0) return;
  work->GetAlphaChannel()->Full = false;
  work->StretchRectToTBitmap(Target, nullptr, nullptr, nullptr, nullptr, rc.Left / r, rc.Top / r, rc.Right / r,
                             rc.Bottom / r, rc.Left, rc.Top, rc.Right, rc.Bottom, true, false, 255,
                             r > 1 ? rfTriangle : rfNone, true, Obj.Operation);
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
