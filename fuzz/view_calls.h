// The display control driven through its public calls while its own handlers act, shared by
// imaging_view_calls_fuzz and the tool that writes its seeds (tools/make_view_calls_seeds.cpp).
//
// A vector control (a view with layers, objects of every kind, user objects among them, a
// selection, a navigator and a transition) takes a sequence of calls the input chooses: zooms,
// scrolls, layer additions, removals, moves, rotations and resamples, mouse presses, moves and
// releases in every mouse mode, object edits, undo and redo, saves and loads of objects,
// layers and combined blocks, transitions started, stepped and stopped. Meanwhile every event
// the control sends (view changes, undo records, background, layer-box, grip, polygon and paint
// events, layer and selection events, object draw and edit events, user object code,
// transition events, bitmap-change callbacks, the navigator's events) takes an action the input
// chooses: removing every object or layer, adding many, replacing, freeing or clearing the
// image, reloading the layers or objects, starting or stopping a transition, raising an error.
// A transition's stop, step and paint events may also free the control, or the image a
// transition pans over, when they come from one call that ends a transition (ClearImage, a
// resize, a tick, a stop or a start); the run then ends. Nothing may crash, and after every call
// the control must still be whole: a current layer that holds the working image, and objects
// that all exist. A picture a call or handler sets up may be refused (the budget, the memory): the
// control then works on an empty image, which it must bear as well.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "fuzz_files.h"
#include "fuzz_view_support.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/view/ie_layer.h"
#include "imaging/display/transitions/ie_transition_effects.h"
#include "imaging/display/vector/ie_vect_user_objects.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/io/ie_io.h"
#include "imaging/processing/ie_proc.h"
#include "platform/gui/forms.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/scopes.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

namespace viewcalls {

using namespace imaging;
using platform::TMouseButton;
using platform::TShiftState;
using platform::TShiftStateItem;

// The input: the fuzzer's bytes, each value taken from the end as libFuzzer's
// FuzzedDataProvider takes it (big-endian bytes of the range's width, modulo the range; the
// range's minimum once the bytes are used up). For writing seeds, a chooser gives the values
// instead (by what is asked, Label) while More() says it has choices left, and the bytes that
// give them are kept: replayed, they make the same choices and end where the choices ended.
class TInput {
public:
  using TChooser = std::function<int64_t(const std::string& Label, int64_t Min, int64_t Max)>;
  TInput(const uint8_t* Data, size_t Size) : FData(Data), FLeft(Size) {}
  TInput(TChooser Chooser, std::function<bool()> More) : FChooser(std::move(Chooser)), FMore(std::move(More)) {}

  bool Any() const { return FChooser ? FMore() : FLeft > 0; }

  int64_t Int(const std::string& Label, int64_t Min, int64_t Max) {
    const uint64_t range = uint64_t(Max) - uint64_t(Min);
    int bytes = 0;
    for (int offset = 0; offset < 64 && (range >> offset) > 0; offset += 8) ++bytes;
    if (FChooser) {
      if (!FMore()) return Min;
      const uint64_t r = uint64_t(FChooser(Label, Min, Max)) - uint64_t(Min);
      for (int k = bytes - 1; k >= 0; --k) FTaken.push_back(uint8_t(r >> (8 * k)));
      const int64_t v = Min + int64_t(range == UINT64_MAX ? r : r % (range + 1));
      if (Trace) Trace(Label, v);
      return v;
    }
    uint64_t r = 0;
    for (int k = 0; k < bytes && FLeft > 0; ++k) r = (r << 8) | FData[--FLeft];
    if (range != UINT64_MAX) r %= range + 1;
    if (Trace) Trace(Label, int64_t(uint64_t(Min) + r));
    return int64_t(uint64_t(Min) + r);
  }
  // Told of every value taken from the bytes (to follow a finding).
  std::function<void(const std::string& Label, int64_t Value)> Trace;
  bool Bool(const std::string& Label) { return (Int(Label, 0, 255) & 1) != 0; }
  template <class T, size_t N>
  T Pick(const std::string& Label, const T (&Values)[N]) {
    return Values[size_t(Int(Label, 0, int64_t(N) - 1))];
  }
  // The seed: the bytes taken, last taken first.
  std::vector<uint8_t> Seed() const { return {FTaken.rbegin(), FTaken.rend()}; }

private:
  const uint8_t* FData = nullptr;
  size_t FLeft = 0;
  TChooser FChooser;
  std::function<bool()> FMore;
  std::vector<uint8_t> FTaken;
};

// The actions a handler takes; "nothing" for any other value (most events do nothing).
enum TAction : int32_t {
  actRemoveAllObjects, actRemoveLayer, actRemoveExtraLayers, actAddLayer, actAddManyObjects, actClearImage,
  actReallocateImage, actUseExternalImage, actStartTransition, actStopTransition, actReloadLayers, actReloadObjects,
  actFlattenLayers, actZoom, actScroll, actSetCurrentLayer, actMouseModes, actToggleLegacyBitmap, actDeselect,
  actNavigator, actCancelInteraction, actDrawObjectsOnImage, actUpdate, actPaint, actApplyRotations,
  actRemoveAlpha, actRemoveCallback, actFreeNavigator,
  // Raise an error out of the handler; free the control (from a transition event of a call that
  // ends a transition) or the image a transition pans over.
  actRaise, actFreeView, actFreePanImage,
  // The handler unassigns its own event, or puts a new handler of its kind in its place (freeing
  // the closure it runs in, unless the event's call holds it).
  actUnassignSelf, actReplaceSelf,
  actNothing = 255
};
constexpr int32_t actLastAction = actReplaceSelf;

// The calls of the sequence.
enum TStep : int32_t {
  stZoom, stZoomAxis, stZoomAt, stScroll, stFit, stAddLayer, stRemoveLayer, stEditLayer, stApplyRotations,
  stResampleLayers, stCropLayers, stSetCurrentLayer, stFlattenLayers, stMouseInteract, stVectorMouseModes,
  stMouseDown, stMouseMove, stMouseUp, stGesture, stObjectEdit, stAppendObject, stRemoveAllObjects, stUndo,
  stLayersFile, stObjectsFile, stCombinedFile, stStartTransition, stTransitionTick, stPaint, stSelection,
  stLegacyBitmap, stDrawObjectsOnImage, stKey, stWheel, stImage, stExternalImage, stRemoveExtraLayers,
  stNavigator, stSmoothScroll, stInteractionTick,
  // A resize of the control; a pan-and-zoom transition; one call that ends a transition.
  stResizeView, stPanTransition, stTransitionStopPath,
  // Undo, restore and layers blocks of the control's own states.
  stOwnStates,
  // An undo whose change handlers raise or load files meanwhile.
  stUndoUnderHandlers,
  // Shadowed objects never drawn and user code drawing outside its box, composed; then a box
  // composed after them.
  stComposeShadowed,
  // Loads through the control's file component while its layers of different sizes grow to the
  // largest.
  stFitLargestLoads,
  stCount
};

// The control with its mouse and key handlers reachable, as the platform's messages reach them.
class TFuzzVect : public TVoradIrVect {
public:
  using TVoradIrVect::TVoradIrVect;
  using TVoradIrVect::KeyDown;
  using TVoradIrVect::MouseDown;
  using TVoradIrVect::MouseMove;
  using TVoradIrVect::MouseUp;
};

struct TRun {
  TInput* In = nullptr;
  platform::TForm* Form = nullptr;
  TFuzzVect* V = nullptr;
  TVoradIrView* Nav = nullptr;
  // Handlers act only outside another handler's action, a few times a run.
  int32_t Depth = 0;
  int32_t ActionsLeft = 8;
  bool Ending = false;
  // Set while a step's call runs: a handler raises only then, to the step's caller (the run's
  // set-up has no caller to hear it).
  bool Stepping = false;
  std::vector<uint8_t> Layers, Objects;
  uint32_t Clock = 0;
  TIEBitmap* External = nullptr;
  void* Callback = nullptr;  // the bitmap-change callback's handle
  // The image pan-and-zoom transitions show, the run's own (a handler may free it).
  TIEBitmap* Pan = nullptr;
  // Set for the one call of a step that touches the control no more afterwards: a transition
  // event may free the control then.
  bool MayFreeView = false;
};
inline TRun*& Current() {
  static TRun* run = nullptr;
  return run;
}
// Told of every action a handler takes (the seed tool checks that its scenarios reach theirs).
inline std::function<void(const std::string& Event, int64_t Action)>& ActionTrace() {
  static std::function<void(const std::string&, int64_t)> trace;
  return trace;
}

inline int32_t Coordinate(TInput& In, const std::string& Label) {
  static constexpr int32_t extremes[] = {-1000000, -1, 0, 1, 2, 1 << 24, INT32_MAX, INT32_MIN};
  if (In.Bool(Label + ".far")) return In.Pick(Label, extremes);
  return int32_t(In.Int(Label, -20, 220));
}

// A point, its coordinates taken in order (x, then y).
struct TPair {
  int32_t X, Y;
};
inline TPair Point(TInput& In, const std::string& Label) {
  const int32_t x = Coordinate(In, Label + ".x");
  return {x, Coordinate(In, Label + ".y")};
}

inline double Zoom(TInput& In) {
  static constexpr double zooms[] = {1e-6, 0.5, 1, 10, 33, 50, 100, 150, 400, 3200, 100000, 1e12, -5, 0};
  if (In.Int("zoom.nan", 0, 9) == 0) return std::numeric_limits<double>::quiet_NaN();
  return In.Pick("zoom", zooms);
}

inline TShiftState Shift(TInput& In) {
  TShiftState s;
  const int64_t b = In.Int("shift", 0, 255);
  if (b & 1) s.Include(TShiftStateItem::ssShift);
  if (b & 2) s.Include(TShiftStateItem::ssCtrl);
  if (b & 4) s.Include(TShiftStateItem::ssAlt);
  if (b & 8) s.Include(TShiftStateItem::ssLeft);
  if (b & 16) s.Include(TShiftStateItem::ssDouble);
  return s;
}

inline TIEVObjectRec Object(TIEVObjKind Kind, int32_t X, int32_t Y) {
  TIEVObjectRec r;
  r.Kind = Kind;
  r.X1 = X, r.Y1 = Y, r.X2 = platform::Sat32(int64_t(X) + 30), r.Y2 = platform::Sat32(int64_t(Y) + 20);
  return r;
}

// Burning objects into the image goes through a work bitmap of the image's size for each
// object that needs composing: over a strip of millions of pixels, hundreds of objects take
// minutes under the sanitizers. The strip is there for the geometry; such a burn is left out.
inline bool HugeImage(TVoradIrView& V) { return int64_t(V.GetIEBitmap()->Width()) * V.GetIEBitmap()->Height() > 1000000; }

// What a handler armed by ArmSelf does to its own event: unassign it (false) or replace it (true).
using TSelfChange = std::function<void(bool Replace)>;

// What the handler of Event does, once the input says so. Self: how the handler changes its own
// event (none for the events it cannot reach).
inline void Act(const char* Event, const TSelfChange& Self = {}) {
  TRun* run = Current();
  if (!run || !run->V || run->Ending || run->Depth > 0 || run->ActionsLeft <= 0 || !run->In->Any()) return;
  TInput& in = *run->In;
  const int64_t what = in.Int(std::string("act.") + Event, 0, 255);
  if (what > actLastAction) return;
  --run->ActionsLeft;
  ++run->Depth;
  TFuzzVect& v = *run->V;
  switch (TAction(what)) {
    case actRemoveAllObjects: v.RemoveAllObjects(); break;
    case actRemoveLayer: v.RemoveLayer(int32_t(in.Int("act.layer", -1, 4))); break;
    case actRemoveExtraLayers: v.RemoveExtraLayers(); break;
    // A layer a load's budget refuses is not added, which is as good.
    case actAddLayer: static_cast<void>(v.AddLayer()); break;
    case actAddManyObjects:
      for (int i = 0; i < 600; ++i) v.AppendObject(Object(ievkBOX, i % 50, i % 40));
      break;
    case actClearImage: v.ClearImage(); break;
    case actReallocateImage: {
      const int32_t w = int32_t(in.Int("act.width", 1, 90)), h = int32_t(in.Int("act.height", 1, 90));
      (void)v.GetIEBitmap()->Allocate(w, h, ie24RGB);
      break;
    }
    case actUseExternalImage: v.UseExternalBitmap(in.Bool("act.external") ? run->External : nullptr); break;
    case actStartTransition:
      if (TIETransitionEffects* t = v.GetTransition()) t->Start(uint8_t(in.Int("act.effect", 0, 188)));
      break;
    case actStopTransition:
      if (TIETransitionEffects* t = v.Transition()) t->Stop();
      break;
    case actReloadLayers: {
      platform::TPointerStream s(run->Layers.data(), int64_t(run->Layers.size()));
      v.LoadFromStreamLYR(s);
      break;
    }
    case actReloadObjects: {
      platform::TPointerStream s(run->Objects.data(), int64_t(run->Objects.size()));
      v.LoadFromStreamIEV(s);
      break;
    }
    case actFlattenLayers: v.FlattenLayers(); break;
    case actZoom: v.SetZoomProperty(Zoom(in)); break;
    case actScroll: {
      const TPair p = Point(in, "act");
      v.SetViewXY(p.X, p.Y);
      break;
    }
    case actSetCurrentLayer: v.SetLayersCurrent(int32_t(in.Int("act.layer", 0, 4))); break;
    case actMouseModes: v.SetMouseInteract(uint16_t(in.Int("act.modes", 0, 0xFFFF))); break;
    case actToggleLegacyBitmap: v.SetLegacyBitmap(!v.LegacyBitmap()); break;
    case actDeselect: v.Deselect(); break;
    case actNavigator: v.SetNavigator(in.Bool("act.navigator") ? run->Nav : nullptr, 3); break;
    case actCancelInteraction: v.CancelInteraction(); break;
    case actDrawObjectsOnImage: {
      const bool antialias = in.Bool("act.antialias");
      if (!HugeImage(v)) v.DrawObjectsOnImage(antialias);
      break;
    }
    case actUpdate: v.Update(); break;
    case actPaint: v.Paint(); break;
    case actApplyRotations: v.ApplyLayerRotations(-1); break;
    case actRemoveAlpha: v.GetIEBitmap()->RemoveAlphaChannel(); break;
    case actRemoveCallback:
      v.RemoveBitmapChangeEvent(run->Callback);
      run->Callback = nullptr;
      break;
    case actFreeNavigator:
      // Not from the navigator's own events: a control is not freed inside its own handler.
      if (run->Nav && std::string(Event).rfind("Navigator.", 0) != 0) {
        delete run->Nav;
        run->Nav = nullptr;
      }
      break;
    case actFreeView:
      if (run->MayFreeView && std::string(Event).rfind("OnTransition", 0) == 0) {
        TFuzzVect* view = run->V;
        run->V = nullptr;
        delete view;
      }
      break;
    case actFreePanImage:
      delete run->Pan;
      run->Pan = nullptr;
      break;
    case actUnassignSelf:
    case actReplaceSelf:
      if (Self) Self(what == actReplaceSelf);
      break;
    default: break;
  }
  --run->Depth;
  // Told after the action, which may have freed what the handler holds (its closure among
  // them): the event's name must still be there.
  if (ActionTrace()) ActionTrace()(Event, what);
  // The caller of the event hears the error; what it had set for the call must be put back.
  if (what == actRaise && run->Stepping) platform::Abort();
}

// Arms Event with a handler that acts under Name and may unassign or replace itself meanwhile.
// Its closure holds its name: Act reads it after the action, and so does the handler (a call
// that freed the closure under a running handler shows as a use after free).
template <class R, class... A>
void ArmSelf(platform::TEvent<R(A...)>& Event, const std::string& Name) {
  platform::TEvent<R(A...)>* event = &Event;
  Event = [Name, event](A...) -> R {
    Act(Name.c_str(), [event, name = Name](bool Replace) {
      if (Replace)
        ArmSelf(*event, name);
      else
        *event = nullptr;
    });
    if (Name.empty()) std::abort();
    if constexpr (!std::is_void_v<R>) return R{};
  };
}

// A user object whose every call may act.
class TFuzzUser : public TIEVUserObject {
public:
  void Created() override { Act("user.Created"); }
  void SetHandle(int32_t hobj) override {
    TIEVUserObject::SetHandle(hobj);
    Act("user.SetHandle");
  }
  void SaveToStream(platform::TStream& S) override {
    Act("user.SaveToStream");
    const uint8_t b = 0x5A;
    S.WriteBuffer(&b, 1);
  }
  void LoadFromStream(platform::TStream& S) override {
    uint8_t b = 0;
    S.Read(&b, 1);
    Act("user.LoadFromStream");
  }
  std::unique_ptr<TIEVUserObject> Clone() const override {
    Act("user.Clone");
    return std::make_unique<TFuzzUser>();
  }
  void MouseDown(int32_t, TShiftState, int32_t, int32_t) override { Act("user.MouseDown"); }
  void MouseUp(int32_t, TShiftState, int32_t, int32_t) override { Act("user.MouseUp"); }
  void MouseMove(TShiftState, int32_t, int32_t) override { Act("user.MouseMove"); }
  void MouseEnter() override { Act("user.MouseEnter"); }
  void MouseLeave() override { Act("user.MouseLeave"); }
  void KeyDown(uint16_t, TShiftState) override { Act("user.KeyDown"); }
  void Draw(platform::TBitmap*, int32_t, int32_t, int32_t, int32_t, bool, double, double) override { Act("user.Draw"); }
};

// Grey written through ScanLine into the top third of whatever Target is (far outside the box of
// the object being drawn, past any clip of its canvas).
inline void Scribble(platform::TBitmap* Target) {
  if (!Target || Target->Width() <= 0) return;
  const int32_t bytes = Target->PixelFormat() == platform::TPixelFormat::pf8bit ? 1 : 3;
  for (int32_t y = 0; y < Target->Height() / 3; ++y)
    std::fill(Target->ScanLine(y), Target->ScanLine(y) + int64_t(Target->Width()) * bytes, uint8_t(0x80));
}

// A user object that draws outside its box.
class TFuzzScribbler : public TIEVUserObject {
public:
  std::unique_ptr<TIEVUserObject> Clone() const override { return std::make_unique<TFuzzScribbler>(); }
  void Draw(platform::TBitmap* Target, int32_t, int32_t, int32_t, int32_t, bool, double, double) override {
    Scribble(Target);
  }
};

// The process-wide parts: the user object classes and an image that is never the view's own.
inline TIEBitmap* InitViewCalls() {
  IEVRegisterUserObjectClass("FuzzUser", typeid(TFuzzUser).name(),
                             [] { return std::unique_ptr<TIEVUserObject>(new TFuzzUser); });
  IEVRegisterUserObjectClass("FuzzScribbler", typeid(TFuzzScribbler).name(),
                             [] { return std::unique_ptr<TIEVUserObject>(new TFuzzScribbler); });
  auto* external = new TIEBitmap(23, 17, ie24RGB);
  external->Fill(double(0x4080C0));
  return external;
}

inline void SaveBlocks(TRun& R) {
  platform::TMemoryStream l, o;
  R.V->SaveToStreamLYR(l, -1);
  R.V->SaveToStreamIEV(o);
  R.Layers.assign(l.Memory(), l.Memory() + l.Size());
  R.Objects.assign(o.Memory(), o.Memory() + o.Size());
}

inline void Build(TRun& R) {
  TInput& in = *R.In;
  R.Form = new platform::TForm(nullptr);
  R.Form->SetClientWidth(260);
  R.Form->SetClientHeight(200);
  R.V = new TFuzzVect(R.Form);
  TFuzzVect& v = *R.V;
  const int32_t viewWidth = int32_t(in.Int("view.width", 20, 180));
  v.SetBounds(0, 0, viewWidth, int32_t(in.Int("view.height", 20, 180)));
  v.SetParent(R.Form);
  v.HandleNeeded();
  v.SetCenter(in.Bool("view.center"));
  R.Nav = new TVoradIrView(R.Form);
  R.Nav->SetBounds(190, 0, 60, 50);
  R.Nav->SetParent(R.Form);
  ArmSelf(R.Nav->OnViewChange, "Navigator.OnViewChange");
  ArmSelf(R.Nav->OnPaint, "Navigator.OnPaint");

  TIEBitmap* image = v.GetIEBitmap();
  if (in.Int("image.wide", 0, 31) == 0) {
    // A strip so wide that zoomed in it passes the 32-bit range, in the image's own storage (a
    // GUI bitmap of millions of pixels is slow to fill).
    static constexpr int32_t widths[] = {100000, 3000000};
    const int32_t w = in.Pick("image.wide.width", widths);
    v.SetLegacyBitmap(false);
    image = v.GetIEBitmap();
    // Left as allocated (black): a fill of millions of pixels took a third of each input's time.
    (void)image->Allocate(w, int32_t(in.Int("image.wide.height", 1, 2)), ie24RGB);
  } else {
    const int32_t w = int32_t(in.Int("image.width", 1, 200));
    (void)image->Allocate(w, int32_t(in.Int("image.height", 1, 160)), ie24RGB);
    image->Fill(double(0x336699));
  }
  const int64_t layers = in.Int("layers", 0, 3);
  for (int64_t k = 0; k < layers; ++k) {
    TIELayer* l = v.Layer(v.AddLayer());
    const int32_t layerWidth = int32_t(in.Int("layer.width", 1, 60));
    (void)l->Bitmap->Allocate(layerWidth, int32_t(in.Int("layer.height", 1, 60)), ie24RGB);
    l->Bitmap->Fill(double(0x00AA00 + k));
    if (in.Bool("layer.alpha")) l->Bitmap->GetAlphaChannel()->Fill(double(in.Int("layer.alpha.value", 0, 255)));
    l->PosX = int32_t(in.Int("layer.x", -30, 150));
    l->PosY = int32_t(in.Int("layer.y", -30, 150));
    if (in.Bool("layer.rotated")) l->SetRotation(double(in.Int("layer.rotation", -400, 400)));
    if (in.Bool("layer.shown.width")) l->Width = int32_t(in.Int("layer.width.shown", 0, 80));
    l->IsMask = k > 0 && in.Int("layer.mask", 0, 3) == 0;
    l->Magnifier.Enabled = in.Int("layer.magnifier", 0, 5) == 0;
  }
  v.Update();
  v.LayersAutoUndo = in.Bool("view.layers.undo");
  v.AutoFit = in.Bool("view.autofit");
  v.ObjAutoUndo = in.Bool("view.objects.undo");

  // Objects of every kind.
  TIEBitmap picture(12, 9, ie24RGB);
  picture.Fill(double(0xC08040));
  for (int k = 1; k <= 12; ++k) {
    if (!in.Bool("object")) continue;
    const int32_t x = int32_t(in.Int("object.x", -10, 150));
    TIEVObjectRec o = Object(TIEVObjKind(k), x, int32_t(in.Int("object.y", -10, 120)));
    o.SoftShadow.Enabled = in.Bool("object.shadow");
    o.Transparency = in.Bool("object.transparent") ? 128 : 255;
    o.Highlight = in.Bool("object.highlight");
    if (k == ievkTEXT || k == ievkMEMO || k == ievkLABELLEDLINE) o.Text = std::string("abc");
    if (k == ievkPOLYLINE) {
      o.PolyPoints = {{0, 0}, {20, 5}, {10, 30}};
      o.PolyBaseX2 = 20;
      o.PolyBaseY2 = 30;
    }
    if (k == ievkANGLE) {
      o.AnglePoints[0] = {o.X1, o.Y1};
      o.AnglePoints[1] = {o.X1 + 10, o.Y1 + 10};
      o.AnglePoints[2] = {o.X1 + 20, o.Y1};
    }
    if (k == ievkUSER) o.UserObject = std::make_unique<TFuzzUser>();
    const int32_t h = v.AppendObject(o);
    if (k == ievkBITMAP) v.SetObjBitmap(h, &picture);
    if (in.Bool("object.userblock")) {
      // Each call updates the view, whose handlers may take the object away: the block is the
      // object's only once both are set (its size first), else it is still ours to free.
      void* block = std::malloc(4);
      std::memcpy(block, "user", 4);
      v.SetObjUserBlockSize(h, 4);
      v.SetObjUserBlock(h, block);
      const TIEVObjectRec* r = v.GetObjRecord(h);
      if (!r || r->UserBlock != block || r->UserBlockSize != 4) std::free(block);
    }
    if (in.Bool("object.selected")) v.SelectObject(h);
  }
  if (in.Bool("selection")) v.SelectRect(5, 5, 40, 30, 0);
  if (in.Bool("navigator") && R.Nav) v.SetNavigator(R.Nav, uint8_t(in.Int("navigator.options", 0, 3)));
  SaveBlocks(R);

  // Every event acts; each handler the control holds as an event of its own may unassign or
  // replace itself.
  ArmSelf(v.OnViewChange, "OnViewChange");
  ArmSelf(v.OnViewChanging, "OnViewChanging");
  v.SetOnSaveUndo([](platform::TObject*, TIEUndoSource) { Act("OnSaveUndo"); });
  ArmSelf(v.OnDrawBackground, "OnDrawBackground");
  ArmSelf(v.OnDrawLayerBox, "OnDrawLayerBox");
  ArmSelf(v.OnDrawLayerGrip, "OnDrawLayerGrip");
  ArmSelf(v.OnDrawPolygon, "OnDrawPolygon");
  ArmSelf(v.OnPaint, "OnPaint");
  ArmSelf(v.OnDrawCanvas, "OnDrawCanvas");
  ArmSelf(v.OnDrawBackBuffer, "OnDrawBackBuffer");
  ArmSelf(v.OnLayerNotify, "OnLayerNotify");
  ArmSelf(v.OnBeforeSelectionChange, "OnBeforeSelectionChange");
  ArmSelf(v.OnSelectionChanging, "OnSelectionChanging");
  ArmSelf(v.OnSelectionChange, "OnSelectionChange");
  ArmSelf(v.OnMouseInSel, "OnMouseInSel");
  ArmSelf(v.OnMouseInResizingGrip, "OnMouseInResizingGrip");
  ArmSelf(v.OnZoomIn, "OnZoomIn");
  ArmSelf(v.OnZoomOut, "OnZoomOut");
  ArmSelf(v.OnImageChange, "OnImageChange");
  // A closure holding something of its own, which its own removal must not free while it runs.
  auto held = std::make_shared<std::string>("BitmapChange");
  R.Callback = v.AddBitmapChangeEvent([held](platform::TObject*, bool Destroying) {
    if (!Destroying) Act(held->c_str());
  });
  ArmSelf(v.OnBeforeDrawObject, "OnBeforeDrawObject");
  ArmSelf(v.OnAfterDrawObject, "OnAfterDrawObject");
  ArmSelf(v.OnPresentMeasure, "OnPresentMeasure");
  ArmSelf(v.OnMeasureHint, "OnMeasureHint");
  ArmSelf(v.OnNewObject, "OnNewObject");
  ArmSelf(v.OnObjectMoveResize, "OnObjectMoveResize");
  ArmSelf(v.OnObjectClick, "OnObjectClick");
  ArmSelf(v.OnObjectDblClick, "OnObjectDblClick");
  ArmSelf(v.OnObjectOver, "OnObjectOver");
  ArmSelf(v.OnUserSelectObject, "OnUserSelectObject");
  ArmSelf(v.OnUserDeselectObject, "OnUserDeselectObject");
  ArmSelf(v.OnSelectObject, "OnSelectObject");
  ArmSelf(v.OnVectorialChanged, "OnVectorialChanged");
  ArmSelf(v.OnBeforeVectorialChanged, "OnBeforeVectorialChanged");
  ArmSelf(v.OnDragLenEnd, "OnDragLenEnd");
  ArmSelf(v.GetTransition()->OnTransitionStop, "OnTransitionStop");
  ArmSelf(v.GetTransition()->OnTransitionStep, "OnTransitionStep");
  ArmSelf(v.GetTransition()->OnTransitionPaint, "OnTransitionPaint");
  if (TIETransitionEffects* t = v.Transition()) {
    t->TickCount = [] { return Current() ? Current()->Clock : 0u; };
    t->Duration = 40;
  }
  // The user's own base, which the mouse messages and the events swap with the client area's
  // while they run: it must come back however they end.
  v.SelectionBase = iesbBitmap;
  R.Form->Show();
  // The windowing layer's answers to the showing (sizes, scroll bars) arrive now, not at some
  // later call, so that a run takes the same course each time.
  platform::Application->ProcessMessages();
}

// The control's own states, of a document past the load budget (lowered for the call to a few
// hundred pixels: the document's images pass it together, or one alone): an undo snapshot, an
// object step or an objects-and-layers step of the processing component, recorded and undone,
// must bring the document back whole; a layers or combined block in any image format a writer
// offers, once written, must read back under the default budget, and under the lowered one
// either read back or leave the layers and objects as they were. Only when no handler acted
// meanwhile is the outcome checked.
inline void OwnStates(TRun& R) {
  TInput& in = *R.In;
  TFuzzVect& v = *R.V;
  struct TLowBudget {
    explicit TLowBudget(int64_t Bytes) { IESetLoadBudget(Bytes); }
    ~TLowBudget() { IESetLoadBudget(IEDefaultLoadBudget); }
  };
  // Every format with a writer (the view's own ones and HD Photo, which runs a process, aside).
  static constexpr int32_t formats[] = {-1,    -2,    ioTIFF, ioGIF, ioJPEG, ioPCX, ioBMP, ioBMPRAW, ioICO, ioPNG,
                                        ioTGA, ioPXM, ioJP2,  ioJ2K, ioWBMP, ioPS,  ioPDF, ioDCX,    ioPSD};
  const int64_t budget = in.Int("own.budget", 1, 2000) * 4;  // bytes
  const int32_t actions = R.ActionsLeft;
  auto quiet = [&] { return R.ActionsLeft == actions; };
  const int32_t objects = v.ObjectsCount(), layers = v.GetLayerCount();
  const int64_t call = in.Int("own.call", 0, 4);
  switch (call) {
    case 0: {
      TLowBudget low(budget);
      const int32_t kept = v.ObjUndoCount();
      const bool autoUndo = v.ObjAutoUndo;
      const TIEVUndoMode mode = v.ObjUndoMode;
      const int32_t limit = v.ObjUndoLimit;
      v.ObjAutoUndo = true;
      v.ObjUndoMode = ieumSeparated;
      v.ObjUndoLimit = std::max(limit, kept + 2);
      v.SaveObjUndo();
      v.ObjAutoUndo = autoUndo;
      v.ObjUndoMode = mode;
      if (v.ObjUndoCount() <= kept || !quiet()) break;
      v.RemoveAllObjects();
      const bool restored = v.RestoreObjUndo();
      v.ObjUndoLimit = limit;
      if (quiet() && (!restored || v.ObjectsCount() != objects)) std::abort();
      break;
    }
    case 1:
    case 2: {
      const TIEUndoSource kind = call == 1 ? ieuObject : ieuObjectsAndLayers;
      TLowBudget low(budget);
      TVoradIrProc* p = v.GetProc();
      p->SetUndoLimit(std::max(p->UndoLimit(), 4));
      const int32_t steps = p->UndoCount();
      p->SaveUndo(kind);
      if (p->UndoCount() <= steps || !quiet()) break;
      const bool autoUndo = v.ObjAutoUndo;
      v.ObjAutoUndo = false;
      v.RemoveAllObjects();
      if (kind == ieuObjectsAndLayers) v.RemoveExtraLayers();
      v.ObjAutoUndo = autoUndo;
      p->Undo();
      if (quiet() && (v.ObjectsCount() != objects || (kind == ieuObjectsAndLayers && v.GetLayerCount() != layers)))
        std::abort();
      break;
    }
    default: {
      const bool combined = in.Bool("own.combined");
      const int32_t format = in.Pick("own.format", formats);
      platform::TMemoryStream s;
      bool saved = false;
      try {
        saved = combined ? v.SaveToStreamALL(s, format) : v.SaveToStreamLYR(s, format);
      } catch (const platform::Exception&) {
        break;
      }
      // A refused block writes nothing.
      if (!saved) {
        if (s.Size() != 0) std::abort();
        break;
      }
      if (!quiet()) break;
      {
        TLowBudget low(budget);
        s.SetPosition(0);
        const bool loaded = combined ? v.LoadFromStreamALL(s) : v.LoadFromStreamLYR(s);
        if (quiet() && !loaded && (v.GetLayerCount() != layers || v.ObjectsCount() != objects)) std::abort();
      }
      if (!quiet()) break;
      s.SetPosition(0);
      const bool loaded = combined ? v.LoadFromStreamALL(s) : v.LoadFromStreamLYR(s);
      if (quiet() && (!loaded || v.GetLayerCount() != layers || (combined && v.ObjectsCount() != objects)))
        std::abort();
      break;
    }
  }
}

// An undo of the document (the control's own list, an object step or an objects-and-layers step
// of the processing component, under a budget lowered to a few hundred pixels) while one of the
// control's handlers (the objects' change handler, or a bitmap-change callback), chosen by the
// input, raises, loads a picture past that budget through a file component of its own, or reads
// the run's objects and layers blocks. An open text edit, when asked, ends first (its handlers
// run before anything is read). Recording is as it was however the undo ends; a picture a
// handler loads is held to the budget (the undo lifts it for its own block alone); and when no
// other action intervened, a raise leaves the document either restored (layers and objects
// together) or as it was, with the snapshot kept for the next restore.
enum TUndoHandlerAction : int32_t { uhRaise, uhLoadPicture, uhReadBlocks, uhNothing };

inline void UndoUnderHandlers(TRun& R) {
  TInput& in = *R.In;
  TFuzzVect& v = *R.V;
  // A picture past every budget this step sets (at most 8,000 bytes), written once.
  static const std::vector<uint8_t> picture = [] {
    TVoradIrIO io(nullptr);
    (void)io.IEBitmap()->Allocate(120, 120, ie24RGB);
    io.IEBitmap()->Fill(double(0x2060A0));
    platform::TMemoryStream s;
    io.SaveToStreamPNG(s);
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
  }();
  struct TLowBudget {
    explicit TLowBudget(int64_t Bytes) { IESetLoadBudget(Bytes); }
    ~TLowBudget() { IESetLoadBudget(IEDefaultLoadBudget); }
  };
  const int64_t budget = in.Int("undo.budget", 1, 2000) * 4;  // bytes
  const auto action = TUndoHandlerAction(in.Int("undo.handler", 0, uhNothing));
  const bool onImage = in.Bool("undo.handler.image");
  const bool edit = in.Bool("undo.edit");
  const int64_t way = in.Int("undo.way", 0, 2);
  const int32_t actions = R.ActionsLeft;
  const int32_t objects = v.ObjectsCount(), layers = v.GetLayerCount();
  TVoradIrProc* p = v.GetProc();

  // The state recorded, then the document emptied (one text object left, to edit).
  const int32_t kept = v.ObjUndoCount();
  const bool autoUndo = v.ObjAutoUndo;
  const TIEVUndoMode mode = v.ObjUndoMode;
  const int32_t limit = v.ObjUndoLimit;
  const TIEUndoSource kind = way == 2 ? ieuObjectsAndLayers : ieuObject;
  bool recorded;
  {
    TLowBudget low(budget);
    if (way == 0) {
      v.ObjAutoUndo = true;
      v.ObjUndoMode = ieumSeparated;
      v.ObjUndoLimit = std::max(limit, kept + 2);
      v.SaveObjUndo();
      v.ObjUndoMode = mode;
      recorded = v.ObjUndoCount() > kept;
    } else {
      p->SetUndoLimit(std::max(p->UndoLimit(), 4));
      const int32_t steps = p->UndoCount();
      p->SaveUndo(kind);
      recorded = p->UndoCount() > steps;
    }
  }
  v.ObjAutoUndo = false;
  if (!recorded) {
    v.ObjAutoUndo = autoUndo;
    v.ObjUndoLimit = limit;
    return;
  }
  v.RemoveAllObjects();
  if (way == 2) v.RemoveExtraLayers();
  TIEVObjectRec text = Object(ievkTEXT, 5, 5);
  text.Text = std::string("edit");
  const int32_t h = v.AppendObject(text);
  const int32_t emptied = v.ObjectsCount(), emptiedLayers = v.GetLayerCount();
  if (edit && v.GetObjRecord(h)) {
    v.EditingObject = h;
    v.BeginTextEdit();
  }
  // Recording on or off while the undo runs (the restore turns it off for its read).
  v.ObjAutoUndo = in.Bool("undo.recording");
  const bool recording = v.ObjAutoUndo;

  // The handler: once, the action asked.
  struct TState {
    TRun* Run;
    TUndoHandlerAction Action;
    bool Done = false, Raised = false, Changed = false;
  } state{&R, action};
  auto act = [](TState& S) {
    if (S.Done || S.Action == uhNothing || !S.Run->V) return;
    S.Done = true;
    switch (S.Action) {
      case uhRaise:
        S.Raised = true;
        platform::Abort();
      case uhLoadPicture: {
        TVoradIrIO io(nullptr);
        platform::TPointerStream s(picture.data(), int64_t(picture.size()));
        io.LoadFromStreamPNG(s);
        // The undo's lift reached a load it did not begin.
        if (!io.Aborting || io.IEBitmap()->Width() == 120) std::abort();
        break;
      }
      case uhReadBlocks: {
        S.Changed = true;
        platform::TPointerStream o(S.Run->Objects.data(), int64_t(S.Run->Objects.size()));
        S.Run->V->LoadFromStreamIEV(o);
        platform::TPointerStream l(S.Run->Layers.data(), int64_t(S.Run->Layers.size()));
        S.Run->V->LoadFromStreamLYR(l);
        break;
      }
      case uhNothing: break;
    }
  };
  // The control's own handlers come back however the undo ends.
  struct THandlers {
    TFuzzVect& V;
    platform::TNotifyEvent Changed;
    void* Callback = nullptr;
    ~THandlers() {
      V.OnVectorialChanged = Changed;
      if (Callback) V.RemoveBitmapChangeEvent(Callback);
    }
  } handlers{v, v.OnVectorialChanged};
  if (onImage)
    handlers.Callback = v.AddBitmapChangeEvent([&state, act](platform::TObject*, bool Destroying) {
      if (!Destroying) act(state);
    });
  else
    v.OnVectorialChanged = [&state, act](platform::TObject*) { act(state); };

  const int32_t before = way == 0 ? v.ObjUndoCount() : p->UndoCount();
  {
    TLowBudget low(budget);
    try {
      if (way == 0)
        v.RestoreObjUndo();
      else
        p->Undo();
    } catch (const platform::EAbort&) {
    }
  }
  // Recording as it was when the restore began, a raise or not.
  if (v.ObjAutoUndo != recording) std::abort();
  v.ObjAutoUndo = autoUndo;
  v.ObjUndoLimit = limit;
  if (R.ActionsLeft != actions || state.Changed || !state.Raised) return;
  const bool restored = v.ObjectsCount() == objects && (way != 2 || v.GetLayerCount() == layers);
  const bool untouched = v.ObjectsCount() == emptied && v.GetLayerCount() == emptiedLayers;
  if (!restored && !untouched) std::abort();
  // A snapshot of the control's own list that was not read stays there for the next restore.
  if (way == 0 && untouched && !restored && v.ObjUndoCount() != before) std::abort();
}

// A stream that hands its bytes over once and can neither tell nor move its position, as a pipe.
class TPipe : public platform::TStream {
public:
  explicit TPipe(std::vector<uint8_t> Bytes) : FBytes(std::move(Bytes)) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t n = std::clamp<int64_t>(int64_t(FBytes.size()) - FAt, 0, std::max<int64_t>(Count, 0));
    if (n > 0) std::memcpy(Buffer, FBytes.data() + FAt, size_t(n));
    FAt += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t, platform::TSeekOrigin) override { return -1; }
  int64_t Delivered() const { return FAt; }

private:
  std::vector<uint8_t> FBytes;
  int64_t FAt = 0;
};

// Layers of different sizes that grow to the largest (LayersFitToLargest) while a load runs
// through the control's file component, under a budget lowered for the call, from memory or from
// a stream that cannot seek, with the component's progress handler updating the control (and
// acting) when asked: a small picture loads into the current layer (the user's layers grown were
// weighed as the load's, and the picture's own layer resized under the load stopped it); the
// run's objects, layers or a combined block of the run, by format or by content (an objects block
// also by name, which sizes the image to the objects), either loads, the stream left at the
// block's end, or leaves the layers and objects as they were. Only when no handler acted
// meanwhile is the outcome checked.
inline void FitLargestLoads(TRun& R) {
  TInput& in = *R.In;
  TFuzzVect& v = *R.V;
  // A 6 x 5 PNG, which every budget here holds.
  static const std::vector<uint8_t> picture = [] {
    TVoradIrIO io(nullptr);
    (void)io.IEBitmap()->Allocate(6, 5, ie24RGB);
    io.IEBitmap()->Fill(double(0x30A050));
    platform::TMemoryStream s;
    io.SaveToStreamPNG(s);
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
  }();
  // Layers grown to a strip of millions of pixels take minutes under the sanitizers.
  for (int32_t i = 0; i < v.GetLayerCount(); ++i) {
    TIEBitmap* b = v.Layer(i)->Bitmap;
    if (int64_t(b->Width()) * b->Height() > 1000000) return;
  }
  const int64_t extra = in.Int("fit.layers", 0, 2);
  for (int64_t k = 0; k < extra; ++k) {
    const int32_t added = v.AddLayer();
    if (added < 0) break;
    const int32_t w = int32_t(in.Int("fit.layer.width", 1, 160));
    (void)v.Layer(added)->Bitmap->Allocate(w, int32_t(in.Int("fit.layer.height", 1, 160)), ie24RGB);
    v.Layer(added)->Bitmap->Fill(double(0x0000C0 + k));
  }
  platform::TRollback<bool> fit(v.LayersFitToLargest, true);
  TVoradIrIO* io = v.GetIO();
  platform::TRollback<TIEProgressEvent> progress(io->OnProgress);
  if (in.Bool("fit.progress"))
    io->OnProgress = [&R](platform::TObject*, int32_t) {
      if (R.V) R.V->Update();
      Act("OnIOProgress");
    };
  // The file: 0 the picture, 1 the run's objects, 2 its layers, 3 a combined block of the run.
  const int64_t what = in.Int("fit.file", 0, 3);
  std::vector<uint8_t> bytes = what == 0 ? picture : what == 1 ? R.Objects : R.Layers;
  if (what == 3) {
    platform::TMemoryStream s;
    try {
      if (!v.SaveToStreamALL(s, -1)) return;
    } catch (const platform::Exception&) {
      return;
    }
    bytes.assign(s.Memory(), s.Memory() + s.Size());
  }
  const TIEFileType type = what == 0 ? ioPNG : what == 1 ? ioIEV : what == 2 ? ioLYR : ioALL;
  const int64_t route = in.Int("fit.route", 0, 2);  // by format, by content, by name (objects)
  const bool pipe = in.Bool("fit.pipe");
  const int64_t budget = in.Int("fit.budget", 16, 4000) * 16;  // bytes
  const int32_t actions = R.ActionsLeft;
  const int32_t objects = v.ObjectsCount(), layers = v.GetLayerCount();
  std::vector<uint8_t> stream = bytes;
  for (const char c : std::string("tail")) stream.push_back(uint8_t(c));
  TPipe p(stream);
  platform::TMemoryStream m;
  m.WriteBuffer(stream.data(), int64_t(stream.size()));
  m.SetPosition(0);
  bool loaded;
  {
    struct TLowBudget {
      explicit TLowBudget(int64_t Bytes) { IESetLoadBudget(Bytes); }
      ~TLowBudget() { IESetLoadBudget(IEDefaultLoadBudget); }
    } low(budget);
    if (route == 2 && type == ioIEV) {
      io->LoadFromFileFormat(WriteFuzzFile("objects.iev", std::string(bytes.begin(), bytes.end())), ioIEV);
    } else {
      platform::TStream& s = pipe ? static_cast<platform::TStream&>(p) : m;
      if (route == 1)
        io->LoadFromStream(s);
      else
        io->LoadFromStreamFormat(s, type);
    }
    // The control or its component freed by a handler's action would end the run: neither is.
    loaded = !io->Aborting;
  }
  if (!R.V || R.ActionsLeft != actions) return;
  if (type == ioPNG) {
    // Within the budget and nothing changed meanwhile: the picture loads.
    if (!loaded) std::abort();
    return;
  }
  if (!loaded) {
    if (v.ObjectsCount() != objects || v.GetLayerCount() != layers) std::abort();
    return;
  }
  // Loaded from a stream: left at the block's end, what follows still there.
  if (route != 2 && (pipe ? p.Delivered() : m.Position()) != int64_t(bytes.size())) std::abort();
}

inline void Mouse(TInput& In, TFuzzVect& V, int Kind) {
  const TMouseButton button = In.Int("mouse.button", 0, 4) == 0 ? TMouseButton::mbRight : TMouseButton::mbLeft;
  const TPair p = Point(In, "mouse");
  const int32_t x = p.X, y = p.Y;
  const TShiftState shift = Shift(In);
  if (Kind == 0) V.MouseDown(button, shift, x, y);
  if (Kind == 1) V.MouseMove(shift, x, y);
  if (Kind == 2) V.MouseUp(button, shift, x, y);
}

// A resize of the control, then the windowing layer's answers (the stop of a transition the
// resize ended is told then).
inline void ResizeView(TRun& R, const std::string& Label) {
  const int32_t w = int32_t(R.In->Int(Label + ".width", 0, 240));
  const int32_t h = int32_t(R.In->Int(Label + ".height", 0, 200));
  R.V->SetBounds(0, 0, w, h);
  platform::Application->ProcessMessages();
}

// A pan-and-zoom transition over the run's image (a new one when asked, the engine watching the
// old one go), between two rectangles of any place and size.
inline void PanTransition(TRun& R) {
  TInput& in = *R.In;
  if (!R.Pan || in.Bool("pan.new")) {
    delete R.Pan;
    R.Pan = new TIEBitmap(int32_t(in.Int("pan.width", 1, 80)), int32_t(in.Int("pan.height", 1, 60)), ie24RGB);
    R.Pan->Fill(double(0x8040C0));
  }
  TIETransitionEffects* t = R.V->GetTransition();
  t->PanImage = R.Pan;
  const TPair a = Point(in, "pan.from"), b = Point(in, "pan.from"), c = Point(in, "pan.to"), d = Point(in, "pan.to");
  t->PanFrom = platform::Rect(a.X, a.Y, b.X, b.Y);
  t->PanTo = platform::Rect(c.X, c.Y, d.X, d.Y);
  t->Start(188);
}

// One call that ends a transition (one is started first when asked): ClearImage, a resize, a
// tick, a stop or another start. Its transition events may free the control, which the call
// then leaves alone, and so does this step.
inline void TransitionStopPath(TRun& R) {
  TInput& in = *R.In;
  TIETransitionEffects* t = R.V->GetTransition();
  if (in.Bool("stop.start") && !t->Running) t->Start(uint8_t(in.Int("stop.effect", 1, 188)));
  const int64_t path = in.Int("stop.path", 0, 4);
  R.Clock += uint32_t(in.Int("stop.ms", 0, 60));
  R.MayFreeView = true;
  switch (path) {
    case 0: R.V->ClearImage(); break;
    case 1: ResizeView(R, "stop.resize"); break;
    case 2: t->TimerTick(nullptr); break;
    case 3: t->Stop(); break;
    case 4: t->Start(uint8_t(in.Int("stop.next", 0, 188))); break;
  }
  R.MayFreeView = false;
}

// Shadowed boxes never drawn (hidden, or far off screen) and user code that draws outside its
// object's box on the work bitmap (a user object, a draw event), composed on the view and burnt
// into an image while the handlers act; then a shadowed outline box burnt alone into an image of
// that size, the handlers quiet, must come out as a control of its own burns it: nothing the
// objects before it drew stays in the work bitmap's alpha channel for it to blend in.
inline void ComposeShadowed(TRun& R) {
  TInput& in = *R.In;
  TFuzzVect& v = *R.V;
  const int32_t W = int32_t(in.Int("compose.width", 8, 120)), H = int32_t(in.Int("compose.height", 8, 100));
  for (int64_t k = in.Int("compose.objects", 1, 6); k > 0; --k) {
    const int64_t kind = in.Int("compose.kind", 0, 2);  // hidden, shown, a user object drawing outside
    const TPair p = Point(in, "compose.object");         // far values lie off screen
    TIEVObjectRec o = Object(kind == 2 ? ievkUSER : ievkBOX, p.X, p.Y);
    o.SoftShadow.Enabled = 1;
    if (kind == 0) o.Flags &= ~ievfVISIBLE;
    if (kind == 2) o.UserObject = std::make_unique<TFuzzScribbler>();
    v.AppendObject(o);
  }
  const bool antialias = in.Bool("compose.antialias");
  if (in.Bool("compose.supersampled") != v.AlphaObjectDrawing()) v.SetAlphaObjectDrawing(!v.AlphaObjectDrawing());
  {
    const TIEDrawObjectEvent armed = v.OnAfterDrawObject;
    const platform::TScopeExit rearm([&v, &armed]() noexcept { v.OnAfterDrawObject = armed; });
    if (in.Bool("compose.event"))
      v.OnAfterDrawObject = [](platform::TObject*, int32_t, platform::TBitmap* Target, const platform::TRect&, bool,
                               bool&) { Scribble(Target); };
    if (in.Bool("compose.paint")) v.Paint();
    TIEBitmap image(W, H, ie24RGB);
    image.Fill(double(0xE0E0E0));
    v.DrawObjectsOnBitmap(&image, antialias);
  }
  if (v.DrawingSuspended) return;
  TIEVObjectRec probe = Object(ievkBOX, W / 4, H / 4);
  probe.X2 = 3 * W / 4;
  probe.Y2 = 3 * H / 4;
  probe.PenColor = 0x0000FF;
  probe.BrushStyle = platform::TBrushStyle::bsClear;
  probe.SoftShadow.Enabled = 1;
  ++R.Depth;
  const platform::TScopeExit loud([&R]() noexcept { --R.Depth; });
  const int32_t h = v.AppendObject(probe);
  TIEBitmap got(W, H, ie24RGB), expected(W, H, ie24RGB);
  got.Fill(double(0xE0E0E0));
  expected.Fill(double(0xE0E0E0));
  v.DrawObjectsOnBitmap(&got, antialias, h);
  TVoradIrVect alone(nullptr);
  alone.ObjAntialias = v.ObjAntialias;
  alone.SetAlphaObjectDrawing(v.AlphaObjectDrawing());
  alone.DrawObjectsOnBitmap(&expected, antialias, alone.AppendObject(probe));
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const TRGB a = got.GetPixel24(x, y), b = expected.GetPixel24(x, y);
      if (a.r != b.r || a.g != b.g || a.b != b.b) std::abort();
    }
}

inline void Step(TRun& R) {
  TInput& in = *R.In;
  TFuzzVect& v = *R.V;
  const TStep step = TStep(in.Int("step", 0, stCount - 1));
  const int32_t layer = int32_t(in.Int("layer", -1, 4));
  switch (step) {
    case stZoom: v.SetZoomProperty(Zoom(in)); break;
    case stZoomAxis:
      if (in.Bool("zoom.axis"))
        v.SetZoomXProperty(Zoom(in));
      else
        v.SetZoomYProperty(Zoom(in));
      break;
    case stZoomAt: {
      const TPair p = Point(in, "zoom");
      const double z = Zoom(in);
      v.ZoomAt(p.X, p.Y, z, in.Bool("zoom.centre"));
      break;
    }
    case stScroll: {
      const TPair p = Point(in, "scroll");
      v.SetViewXY(p.X, p.Y);
      break;
    }
    case stFit: v.Fit(); break;
    case stAddLayer: {
      // A handler run while the new layer was made current may have removed it (-1).
      const int32_t added = v.AddLayer();
      if (added < 0) break;
      TIELayer* l = v.Layer(added);
      const int32_t w = int32_t(in.Int("layer.width", 1, 50));
      (void)l->Bitmap->Allocate(w, int32_t(in.Int("layer.height", 1, 50)), ie24RGB);
      l->PosX = int32_t(in.Int("layer.x", -20, 100));
      break;
    }
    case stRemoveLayer: v.RemoveLayer(layer); break;
    case stEditLayer:
      if (layer >= 0 && layer < v.GetLayerCount()) {
        TIELayer* l = v.Layer(layer);
        l->PosX = int32_t(in.Int("layer.x", -50, 150));
        l->PosY = int32_t(in.Int("layer.y", -50, 150));
        l->Width = int32_t(in.Int("layer.width.shown", 0, 90));
        l->Height = int32_t(in.Int("layer.height.shown", 0, 90));
        l->SetRotation(double(in.Int("layer.rotation", -360, 360)));
        l->Visible = in.Int("layer.visible", 0, 5) != 0;
        l->Locked = in.Bool("layer.locked");
        v.Update();
      }
      break;
    case stApplyRotations: v.ApplyLayerRotations(layer); break;
    case stResampleLayers: v.ResampleLayers(layer); break;
    case stCropLayers: v.CropLayersToOpaque(layer); break;
    case stSetCurrentLayer: v.SetLayersCurrent(layer); break;
    case stFlattenLayers: v.FlattenLayers(); break;
    case stMouseInteract: v.SetMouseInteract(uint16_t(in.Int("modes", 0, 0xFFFF))); break;
    case stVectorMouseModes: v.VectorMouseModes = uint32_t(in.Int("vector.modes", 0, 0x1FFFF)); break;
    case stMouseDown: Mouse(in, v, 0); break;
    case stMouseMove: Mouse(in, v, 1); break;
    case stMouseUp: Mouse(in, v, 2); break;
    case stGesture: {
      // A whole gesture: press, moves with the button held, release.
      const TMouseButton button = in.Bool("gesture.left") ? TMouseButton::mbLeft : TMouseButton::mbRight;
      const TShiftState down = Shift(in);
      const TPair at = Point(in, "gesture");
      v.MouseDown(button, down, at.X, at.Y);
      for (int64_t k = in.Int("gesture.moves", 0, 4); k > 0; --k) {
        TShiftState s = Shift(in);
        s.Include(TShiftStateItem::ssLeft);
        const TPair to = Point(in, "gesture");
        v.MouseMove(s, to.X, to.Y);
      }
      const TShiftState up = Shift(in);
      const TPair end = Point(in, "gesture");
      v.MouseUp(button, up, end.X, end.Y);
      break;
    }
    case stObjectEdit: {
      const int32_t h = int32_t(in.Int("object", -3, v.RecordCount()));
      switch (in.Int("object.edit", 0, 5)) {
        case 0: {
          const TPair d = Point(in, "move");
          v.MoveObject(h, d.X, d.Y);
          break;
        }
        case 1: {
          const int32_t grip = int32_t(in.Int("grip", 0, 12));
          const bool aspect = in.Bool("aspect");
          const TPair a = Point(in, "resize"), b = Point(in, "resize");
          v.ResizeObjectByGrip(h, grip, aspect, a.X, a.Y, b.X, b.Y);
          break;
        }
        case 2: v.SelectObject(h); break;
        case 3: {
          const TPair p = Point(in, "vertex");
          v.AddPolylinePoint(h, p.X, p.Y);
          break;
        }
        case 4: v.DeselectAll(); break;
        case 5: v.CopyObjectTo(h, &v); break;
      }
      break;
    }
    case stAppendObject: {
      const TIEVObjKind kind = TIEVObjKind(in.Int("object.kind", 1, 12));
      const TPair p = Point(in, "object");
      TIEVObjectRec o = Object(kind, p.X, p.Y);
      if (o.Kind == ievkUSER) o.UserObject = std::make_unique<TFuzzUser>();
      v.AppendObject(o);
      break;
    }
    case stRemoveAllObjects: v.RemoveAllObjects(); break;
    case stUndo: {
      TVoradIrProc* p = v.GetProc();
      static constexpr TIEUndoSource kinds[] = {ieuLayer, ieuFullLayer, ieuObject, ieuSelection, ieuImage};
      switch (in.Int("undo", 0, 5)) {
        case 0: p->SaveUndo(in.Pick("undo.kind", kinds)); break;
        case 1: p->Undo(in.Bool("undo.redo")); break;
        case 2: p->Redo(); break;
        case 3: v.SaveObjUndo(); break;
        case 4: v.RestoreObjUndo(); break;
        case 5: v.ObjUndoMode = in.Bool("undo.mode") ? ieumShared : ieumSeparated; break;
      }
      break;
    }
    // The writers raise what their codecs and streams raise (a PNG wider than a million
    // pixels, say): the caller hears it, and the control goes on.
    case stLayersFile: {
      static constexpr int32_t formats[] = {-1, -2, int32_t(ioPNG)};
      const int32_t format = in.Pick("layers.format", formats);
      platform::TMemoryStream s;
      try {
        v.SaveToStreamLYR(s, format);
      } catch (const platform::Exception&) {
        break;
      }
      s.SetPosition(0);
      v.LoadFromStreamLYR(s);
      break;
    }
    case stObjectsFile: {
      platform::TMemoryStream s;
      v.SaveToStreamIEV(s);
      s.SetPosition(0);
      v.LoadFromStreamIEV(s);
      break;
    }
    case stCombinedFile: {
      platform::TMemoryStream s;
      try {
        v.SaveToStreamALL(s, -1);
      } catch (const platform::Exception&) {
        break;
      }
      s.SetPosition(0);
      v.LoadFromStreamALL(s);
      break;
    }
    case stStartTransition:
      if (TIETransitionEffects* t = v.GetTransition()) {
        if (in.Bool("transition.capture")) t->CaptureOld();
        t->Start(uint8_t(in.Int("transition.effect", 0, 188)));
      }
      break;
    case stTransitionTick:
      if (TIETransitionEffects* t = v.Transition()) {
        R.Clock += uint32_t(in.Int("transition.ms", 0, 30));
        if (in.Int("transition.stop", 0, 4) == 0)
          t->Stop();
        else
          t->TimerTick(nullptr);
      }
      break;
    case stPaint:
      if (in.Bool("paint"))
        v.Paint();
      else
        v.Update();
      break;
    case stSelection:
      switch (in.Int("selection", 0, 2)) {
        case 0: {
          const TPair a = Point(in, "selection"), b = Point(in, "selection");
          v.SelectRect(a.X, a.Y, b.X, b.Y, in.Bool("selection.add"));
          break;
        }
        case 1: v.Deselect(); break;
        case 2: {
          const TPair p = Point(in, "selection");
          v.SelectMagicWand(p.X, p.Y, in.Bool("selection.add"));
          break;
        }
      }
      break;
    case stLegacyBitmap: v.SetLegacyBitmap(!v.LegacyBitmap()); break;
    case stDrawObjectsOnImage: {
      const bool antialias = in.Bool("antialias");
      if (!HugeImage(v)) v.DrawObjectsOnImage(antialias);
      break;
    }
    case stKey: {
      static constexpr uint16_t keys[] = {0x2E, 0x25, 0x26, 0x27, 0x28, 0x1B, 0x0D, 0x41};
      uint16_t key = in.Pick("key", keys);
      v.KeyDown(key, Shift(in));
      break;
    }
    case stWheel: {
      static constexpr int32_t deltas[] = {-120, 120, 960};
      const int32_t delta = in.Pick("wheel", deltas);
      const TPair p = Point(in, "wheel");
      v.DoMouseWheel(delta, p.X, in.Bool("wheel.ctrl"), p.Y);
      break;
    }
    case stImage:
      if (in.Bool("image.clear")) {
        v.ClearImage();
      } else {
        const int32_t w = int32_t(in.Int("image.width", 1, 120));
        (void)v.GetIEBitmap()->Allocate(w, int32_t(in.Int("image.height", 1, 120)), ie24RGB);
      }
      v.Update();
      break;
    case stExternalImage: v.UseExternalBitmap(in.Bool("external") ? R.External : nullptr); break;
    case stRemoveExtraLayers: v.RemoveExtraLayers(); break;
    case stNavigator: {
      const bool link = in.Bool("navigator");
      v.SetNavigator(link ? R.Nav : nullptr, uint8_t(in.Int("navigator.options", 0, 3)));
      break;
    }
    case stSmoothScroll: {
      const TPair p = Point(in, "smooth");
      v.SmoothScrollTo(p.X, p.Y);
      for (int64_t k = in.Int("smooth.steps", 0, 3); k > 0; --k) v.SmoothScrollStep(nullptr);
      break;
    }
    case stInteractionTick: v.InteractionTimerTick(nullptr); break;
    case stResizeView: ResizeView(R, "resize"); break;
    case stPanTransition: PanTransition(R); break;
    case stTransitionStopPath: TransitionStopPath(R); break;
    case stOwnStates: OwnStates(R); break;
    case stUndoUnderHandlers: UndoUnderHandlers(R); break;
    case stComposeShadowed: ComposeShadowed(R); break;
    case stFitLargestLoads: FitLargestLoads(R); break;
    case stCount: break;
  }
}

// The control is whole: a current layer holding the working image (which the navigator shows
// alive), and every object that the lists name exists.
inline void Check(TRun& R) {
  TFuzzVect& v = *R.V;
  if (v.GetIEBitmap()->Width() < 0) std::abort();
  v.SyncLayers();
  const int32_t current = v.LayersCurrent();
  if (v.GetLayerCount() < 1 || current < 0 || current >= v.GetLayerCount()) std::abort();
  if (v.Layer(current)->Bitmap != v.GetIEBitmap()) std::abort();
  if (R.Nav && R.Nav->GetIEBitmap()->Height() < 0) std::abort();
  if (v.Navigator() != R.Nav && v.Navigator() != nullptr) std::abort();
  for (int32_t h : v.ObjectList())
    if (!v.GetObjRecord(h)) std::abort();
  for (int32_t h : v.SelectedObjects())
    if (!v.GetObjRecord(h)) std::abort();
  // Nothing a call set around its handlers stays set once it has returned or raised: the paint
  // lock is a running transition's alone.
  const TIETransitionEffects* t = v.Transition();
  if (v.PaintLockCount != (t && t->Running ? 1 : 0) || v.UpdateLockCount != 0) std::abort();
  if (v.InUpdate || v.UpdateNested || v.AutoScrolling || v.SelectionBase != iesbBitmap) std::abort();
  if (R.Nav && (R.Nav->PaintLockCount != 0 || R.Nav->UpdateLockCount != 0 || R.Nav->InUpdate)) std::abort();
}

// One run: the control built, the calls made, the control freed with the windowing layer's
// deferred work done, so that nothing of the run stays for the next one.
inline void RunViewCalls(TInput& In, TIEBitmap* External) {
  TRun run;
  run.In = &In;
  run.External = External;
  Current() = &run;
  Build(run);
  for (int steps = 0; steps < 48 && In.Any(); ++steps) {
    // A handler's error reaches the caller of the call that sent its event.
    run.Stepping = true;
    try {
      Step(run);
    } catch (const platform::EAbort&) {
    }
    run.Stepping = false;
    // A transition event freed the control.
    if (!run.V) break;
    Check(run);
  }
  run.Ending = true;
  delete run.Form;
  Current() = nullptr;
  platform::Application->ProcessMessages();
  delete run.Pan;
  // The external image was never the view's to free; a handler may have given it another size.
  if (External->Width() != 23 || External->Height() != 17) {
    (void)External->Allocate(23, 17, ie24RGB);
    External->Fill(double(0x4080C0));
  }
}

}  // namespace viewcalls
