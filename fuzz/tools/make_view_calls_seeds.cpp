// Writes the seeds of imaging_view_calls_fuzz: each a scenario of calls and handler actions
// that reached a fault of the display control, as the bytes that make the target's input
// (view_calls.h) choose it. A scenario lists, in the order the target asks, the values it
// wants by what they are asked as; whatever else the target asks takes a plain value (no
// handler action, the range's minimum, the left button). Each scenario is run as it is
// recorded, and must reach the handler actions it is about and use every value it lists.
// Usage: make_view_calls_seeds <out> [name-filter] (writes <out>/imaging_view_calls_fuzz/<scenario>)
#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../view_calls.h"

namespace fs = std::filesystem;
using namespace viewcalls;

namespace {

struct TScenario {
  std::string Name;
  std::vector<std::pair<std::string, int64_t>> Values;
  std::vector<std::pair<std::string, int64_t>> Actions;  // (event, action) that must happen
};

int64_t Plain(const std::string& Label, int64_t Min) {
  if (Label.rfind("act.", 0) == 0 && Label.find('.', 4) == std::string::npos) return actNothing;
  if (Label.rfind("act.user.", 0) == 0 || Label.rfind("act.Navigator.", 0) == 0) return actNothing;
  for (const char* one : {"mouse.button", "layer.magnifier", "layer.mask", "zoom.nan", "layer.visible", "transition.stop",
                          "image.wide"})
    if (Label == one) return 1;
  return Min;
}

bool Record(const TScenario& S, const std::string& Out, imaging::TIEBitmap* External) {
  std::deque<std::pair<std::string, int64_t>> left(S.Values.begin(), S.Values.end());
  bool failed = false;
  TInput in(
      [&](const std::string& Label, int64_t Min, int64_t Max) {
        if (!left.empty() && left.front().first == Label) {
          const int64_t v = std::clamp(left.front().second, Min, Max);
          left.pop_front();
          return v;
        }
        // A call the scenario did not list: it went another way than it was written for.
        if (Label == "step") {
          std::fprintf(stderr, "%s: a call asked for where %s was wanted\n", S.Name.c_str(), left.front().first.c_str());
          failed = true;
        }
        return std::clamp(Plain(Label, Min), Min, Max);
      },
      [&] { return !left.empty(); });
  if (getenv("VIEW_CALLS_TRACE"))
    in.Trace = [](const std::string& Label, int64_t Value) {
      std::fprintf(stderr, "%s = %lld\n", Label.c_str(), (long long)Value);
    };
  std::vector<std::pair<std::string, int64_t>> happened;
  ActionTrace() = [&](const std::string& Event, int64_t Action) { happened.emplace_back(Event, Action); };
  RunViewCalls(in, External);
  ActionTrace() = nullptr;
  bool ok = !failed;
  if (!left.empty()) {
    std::fprintf(stderr, "%s: never asked for %s\n", S.Name.c_str(), left.front().first.c_str());
    ok = false;
  }
  for (const auto& a : S.Actions)
    if (std::find(happened.begin(), happened.end(), a) == happened.end()) {
      std::fprintf(stderr, "%s: %s never took action %lld\n", S.Name.c_str(), a.first.c_str(), (long long)a.second);
      ok = false;
    }
  const std::vector<uint8_t> seed = in.Seed();
  fs::create_directories(Out);
  std::ofstream(Out + "/" + S.Name, std::ios::binary).write(reinterpret_cast<const char*>(seed.data()),
                                                            std::streamsize(seed.size()));
  return ok;
}

using V = std::vector<std::pair<std::string, int64_t>>;

// A 100 x 100 view (no scroll bars) over a 100 x 100 image with one 20 x 20 layer at (10, 10).
V OneLayerView() {
  return {{"view.width", 104}, {"view.height", 104}, {"image.width", 100}, {"image.height", 100}, {"layers", 1},
          {"layer.width", 20}, {"layer.height", 20}, {"layer.x", 10},      {"layer.y", 10}};
}

V Concat(V A, const V& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// A press at (X, Y), a move with the left button to (X + 6, Y + 7) in which Event takes Action
// (on Layer), and the release there.
V Drag(int32_t X, int32_t Y, const char* Event, int64_t Action, int64_t Layer) {
  return {{"step", stMouseDown}, {"mouse.x", X},         {"mouse.y", Y},     {"step", stMouseMove},
          {"mouse.x", X + 6},    {"mouse.y", Y + 7},     {"shift", 8},       {std::string("act.") + Event, Action},
          {"act.layer", Layer},  {"step", stMouseUp},    {"mouse.x", X + 6}, {"mouse.y", Y + 7}};
}

// Objects of the kinds listed (each at X, Y, the polyline selected, the user object with a
// user block); the others not made.
V Objects(std::vector<int> Kinds, int32_t X, int32_t Y) {
  V v;
  for (int k = 1; k <= 12; ++k) {
    const bool made = std::find(Kinds.begin(), Kinds.end(), k) != Kinds.end();
    v.push_back({"object", made ? 1 : 0});
    if (!made) continue;
    v.push_back({"object.x", X});
    v.push_back({"object.y", Y});
    if (k == imaging::ievkUSER) v.push_back({"object.userblock", 1});
    if (k == imaging::ievkPOLYLINE) v.push_back({"object.selected", 1});
  }
  return v;
}

// Undoes under handlers that raise or load (UndoUnderHandlers): a restore of the control's own
// list whose change handler raises as an open text edit ends, an objects-and-layers step whose
// change handler raises once both are read, and a listener that loads a picture past the lowered
// budget during an object step.
void AddUndoScenarios(std::vector<TScenario>& S) {
  const V document = Concat({{"view.width", 104}, {"view.height", 104}, {"image.width", 100}, {"image.height", 100},
                             {"layers", 1}, {"layer.width", 20}, {"layer.height", 20}},
                            Objects({imaging::ievkBOX, imaging::ievkBITMAP, imaging::ievkTEXT}, 10, 10));
  auto undo = [&](int64_t Way, int64_t Handler, bool Edit) {
    return Concat(document, {{"step", stUndoUnderHandlers},
                             {"undo.budget", 100},
                             {"undo.handler", Handler},
                             {"undo.handler.image", 0},
                             {"undo.edit", Edit ? 1 : 0},
                             {"undo.way", Way},
                             {"undo.recording", 1}});
  };
  S.push_back({"undo-restore-change-handler-raises-as-the-edit-ends", undo(0, uhRaise, true), {}});
  S.push_back({"undo-objects-and-layers-change-handler-raises", undo(2, uhRaise, false), {}});
  S.push_back({"undo-listener-loads-a-picture-past-the-budget", undo(1, uhLoadPicture, false), {}});
}

std::vector<TScenario> Scenarios() {
  std::vector<TScenario> s;
  AddUndoScenarios(s);
  // The press picks the layer by where the last paint drew it.
  s.push_back({"layer-move-undo-handler-removes-the-layer",
               Concat(Concat(OneLayerView(), {{"view.layers.undo", 1},
                                              {"step", stMouseInteract},
                                              {"modes", 256},
                                              {"step", stPaint},
                                              {"paint", 1}}),
                      Drag(20, 20, "OnSaveUndo", actRemoveLayer, 1)),
               {{"OnSaveUndo", actRemoveLayer}}});
  s.push_back({"layer-rotation-undo-handler-removes-the-layer",
               Concat(Concat(OneLayerView(), {{"view.layers.undo", 1}, {"step", stMouseInteract}, {"modes", 1024}}),
                      Drag(70, 70, "OnSaveUndo", actRemoveLayer, 1)),
               {{"OnSaveUndo", actRemoveLayer}}});
  s.push_back({"rotations-applied-view-changing-handler-removes-the-layer",
               {{"view.width", 104},        {"view.height", 104},       {"image.width", 100},
                {"image.height", 100},      {"layers", 2},              {"layer.width", 20},
                {"layer.height", 20},       {"layer.x", 10},            {"layer.y", 10},
                {"layer.rotated", 1},       {"layer.rotation", 30},     {"layer.shown.width", 1},
                {"layer.width.shown", 30},  {"layer.width", 20},        {"layer.height", 10},
                {"layer.x", 50},            {"layer.y", 50},            {"layer.rotated", 1},
                {"layer.rotation", 90},     {"layer.shown.width", 1},   {"layer.width.shown", 24},
                {"view.autofit", 1},        {"step", stMouseInteract},  {"modes", 1024},
                {"step", stMouseInteract},  {"modes", 4},               {"act.OnViewChanging", actRemoveLayer},
                {"act.layer", 1}},
               {{"OnViewChanging", actRemoveLayer}}});
  s.push_back({"legacy-bitmap-off-with-another-layer-current",
               {{"view.width", 104}, {"view.height", 104}, {"image.width", 200}, {"image.height", 150}, {"layers", 1},
                {"layer.width", 10}, {"layer.height", 10}, {"step", stLegacyBitmap}, {"step", stPaint}, {"paint", 1}},
               {}});
  s.push_back({"largest-zoom-scrolled-far",
               {{"view.width", 104},     {"view.height", 104}, {"image.wide", 0},      {"image.wide.width", 1},
                {"step", stZoom},        {"zoom.nan", 1},      {"zoom", 10},           {"step", stScroll},
                {"scroll.x.far", 1},     {"scroll.x", 5},      {"step", stPaint},      {"paint", 1}},
               {}});
  for (const auto& [name, action] : {std::pair<const char*, int64_t>{"removes-every-object", actRemoveAllObjects},
                                     {"adds-many-objects", actAddManyObjects}}) {
    s.push_back({std::string("vertex-dragged-past-the-edge-view-change-handler-") + name,
                 Concat(Concat({{"view.width", 104}, {"view.height", 104}, {"image.width", 200}, {"image.height", 160}},
                               Objects({imaging::ievkPOLYLINE}, 40, 40)),
                        {{"step", stVectorMouseModes},
                         {"vector.modes", 1 << imaging::ievmEDITPOINTS},
                         {"step", stPaint},
                         {"paint", 1},
                         {"step", stMouseDown},
                         {"mouse.x", 40},
                         {"mouse.y", 40},
                         {"step", stMouseMove},
                         {"mouse.x", 150},
                         {"mouse.y", 45},
                         {"shift", 8},
                         {"act.OnViewChange", action},
                         {"step", stMouseUp},
                         {"mouse.x", 150},
                         {"mouse.y", 45}}),
                 {{"OnViewChange", action}}});
  }
  for (const auto& [name, event] : {std::pair<const char*, const char*>{"while-saved", "user.SaveToStream"},
                                    {"when-loaded", "user.SetHandle"}}) {
    s.push_back({std::string("user-object-removes-every-object-") + name,
                 Concat(Concat({{"view.width", 104}, {"view.height", 104}, {"image.width", 100}, {"image.height", 100}},
                               Objects({imaging::ievkBOX, imaging::ievkELLIPSE, imaging::ievkUSER}, 10, 10)),
                        {{"step", stAppendObject},
                         {"object.kind", imaging::ievkBOX},
                         {"object.x", 50},
                         {"object.y", 50},
                         {"step", stObjectsFile},
                         {std::string("act.") + event, actRemoveAllObjects}}),
                 {{event, actRemoveAllObjects}}});
  }
  s.push_back({"navigator-freed-by-a-paint-handler-while-synchronised",
               {{"view.width", 104}, {"view.height", 104}, {"image.width", 200}, {"image.height", 150},
                {"navigator", 1}, {"step", stPaint}, {"act.OnPaint", actFreeNavigator}},
               {{"OnPaint", actFreeNavigator}}});
  s.push_back({"transition-started-by-a-view-change-handler",
               {{"view.width", 104},      {"view.height", 104},        {"image.width", 200},
                {"image.height", 150},    {"step", stScroll},          {"scroll.x", 40},
                {"act.OnViewChange", actStartTransition},              {"act.effect", 7},
                {"step", stTransitionTick}, {"transition.ms", 10},     {"step", stTransitionTick},
                {"transition.ms", 15},    {"step", stTransitionTick},  {"transition.ms", 30}},
               {{"OnViewChange", actStartTransition}}});
  s.push_back({"closure-removes-its-own-handle",
               Concat(OneLayerView(), {{"step", stSetCurrentLayer}, {"layer", 0}, {"act.BitmapChange", actRemoveCallback}}),
               {{"BitmapChange", actRemoveCallback}}});
  s.push_back({"layers-objects-and-combined-files",
               Concat(Concat(Concat(OneLayerView(), {{"layer.rotated", 1}, {"layer.rotation", 45}}),
                             Objects({imaging::ievkTEXT, imaging::ievkRULER, imaging::ievkMEMO, imaging::ievkUSER}, 5, 5)),
                      {{"step", stLayersFile},
                       {"layers.format", 0},
                       {"step", stObjectsFile},
                       {"step", stCombinedFile},
                       {"step", stLayersFile},
                       {"layers.format", 2}}),
               {}});
  // The control's own states of a document past a budget lowered for the call: an undo
  // snapshot, an object step and an objects-and-layers step, undone.
  for (int64_t call = 0; call < 3; ++call) {
    static const char* const names[] = {"undo-snapshot", "object-step", "objects-and-layers-step"};
    s.push_back({std::string("own-") + names[call] + "-past-a-lowered-budget",
                 Concat(Concat(OneLayerView(), Objects({imaging::ievkBOX, imaging::ievkBITMAP}, 10, 10)),
                        {{"step", stOwnStates}, {"own.budget", 300}, {"own.call", call}}),
                 {}});
  }
  // Layers and combined blocks in formats whose images could not come back: JPEG 2000 (whose
  // reader took the rest of the stream), DCX (whose writer cut the stream), PostScript (no
  // reader).
  for (const auto& [name, combined, format] :
       {std::tuple<const char*, int64_t, int64_t>{"layers-file-in-jpeg-2000", 0, 12},
        {"combined-file-in-jpeg-2000-code-stream", 1, 13}, {"layers-file-in-dcx", 0, 17},
        {"layers-file-in-postscript", 0, 15}}) {
    s.push_back({name,
                 Concat(Concat(OneLayerView(), Objects({imaging::ievkBOX}, 10, 10)),
                        {{"step", stOwnStates},
                         {"own.budget", 300},
                         {"own.call", 3},
                         {"own.combined", combined},
                         {"own.format", format}}),
                 {}});
  }
  // A ruler at the end of the range, burnt into the image: its end marks were placed by a
  // 32-bit sum (2147483647 + 9).
  s.push_back({"ruler-at-the-end-of-the-range",
               {{"view.width", 104},
                {"view.height", 104},
                {"image.width", 100},
                {"image.height", 100},
                {"step", stAppendObject},
                {"object.kind", imaging::ievkRULER},
                {"object.x.far", 1},
                {"object.x", 6},
                {"object.y.far", 1},
                {"object.y", 6},
                {"step", stDrawObjectsOnImage}},
               {}});
  // A transition's stop event frees the view when the stop comes from ClearImage or a resize
  // (told once the resize is over), its step event during a tick.
  for (const auto& [name, path, event] :
       {std::tuple<const char*, int64_t, const char*>{"clear-image", 0, "OnTransitionStop"},
        {"resize", 1, "OnTransitionStop"},
        {"tick", 2, "OnTransitionStep"}}) {
    V values = {{"view.width", 104},         {"view.height", 104}, {"image.width", 100}, {"image.height", 100},
                {"step", stTransitionStopPath}, {"stop.start", 1},    {"stop.effect", 1},    {"stop.path", path}};
    if (path == 1) values = Concat(values, {{"stop.resize.width", 60}, {"stop.resize.height", 50}});
    values.push_back({std::string("act.") + event, actFreeView});
    s.push_back({std::string("transition-handler-frees-the-view-in-") + name, values, {{event, actFreeView}}});
  }
  s.push_back({"pan-image-freed-by-a-transition-step-handler",
               {{"view.width", 104},      {"view.height", 104},     {"image.width", 100},
                {"image.height", 100},    {"step", stPanTransition}, {"pan.width", 40},
                {"pan.height", 30},       {"pan.from.x", 0},         {"pan.from.y", 0},
                {"pan.from.x", 40},       {"pan.from.y", 30},        {"pan.to.x", 10},
                {"pan.to.y", 5},          {"pan.to.x", 30},          {"pan.to.y", 25},
                {"step", stTransitionTick}, {"transition.ms", 10},   {"act.OnTransitionStep", actFreePanImage},
                {"step", stTransitionTick}, {"transition.ms", 10}},
               {{"OnTransitionStep", actFreePanImage}}});
  // Handlers that raise: a paint event, a transition's step event (the transition goes on), the
  // undo record of a layer drag.
  s.push_back({"paint-handler-raises",
               {{"view.width", 104}, {"view.height", 104}, {"image.width", 100}, {"image.height", 100},
                {"step", stPaint}, {"paint", 1}, {"act.OnPaint", actRaise}, {"step", stPaint}, {"paint", 1}},
               {{"OnPaint", actRaise}}});
  s.push_back({"transition-step-handler-raises",
               {{"view.width", 104},         {"view.height", 104},  {"image.width", 100},
                {"image.height", 100},       {"step", stTransitionStopPath}, {"stop.start", 1},
                {"stop.effect", 5},          {"stop.path", 2},      {"act.OnTransitionStep", actRaise},
                {"step", stTransitionTick},  {"transition.ms", 20}, {"step", stTransitionTick},
                {"transition.ms", 30}},
               {{"OnTransitionStep", actRaise}}});
  s.push_back({"layer-move-undo-handler-raises",
               Concat(OneLayerView(), {{"view.layers.undo", 1},
                                       {"step", stMouseInteract},
                                       {"modes", 256},
                                       {"step", stPaint},
                                       {"paint", 1},
                                       {"step", stMouseDown},
                                       {"mouse.x", 20},
                                       {"mouse.y", 20},
                                       {"step", stMouseMove},
                                       {"mouse.x", 26},
                                       {"mouse.y", 27},
                                       {"shift", 8},
                                       {"act.OnSaveUndo", actRaise},
                                       {"step", stMouseMove},
                                       {"mouse.x", 30},
                                       {"mouse.y", 30},
                                       {"shift", 8},
                                       {"step", stMouseUp},
                                       {"mouse.x", 30},
                                       {"mouse.y", 30}}),
               {{"OnSaveUndo", actRaise}}});
  // Handlers that unassign or replace themselves while they run (their closures hold what they
  // read afterwards): the selection events of a drag, the outline's polygon event, the objects'
  // selection event.
  const V selectDrag = {{"step", stMouseInteract}, {"modes", 4}, {"step", stMouseDown}, {"mouse.x", 20},
                        {"mouse.y", 20}};
  s.push_back({"selection-handlers-unassign-themselves",
               Concat(Concat({{"view.width", 104}, {"view.height", 104}, {"image.width", 100}, {"image.height", 100}},
                             selectDrag),
                      {{"act.OnBeforeSelectionChange", actUnassignSelf},
                       {"step", stMouseMove},
                       {"mouse.x", 50},
                       {"mouse.y", 45},
                       {"shift", 8},
                       {"act.OnSelectionChanging", actReplaceSelf},
                       {"step", stMouseUp},
                       {"mouse.x", 50},
                       {"mouse.y", 45},
                       {"act.OnSelectionChange", actUnassignSelf}}),
               {{"OnBeforeSelectionChange", actUnassignSelf},
                {"OnSelectionChanging", actReplaceSelf},
                {"OnSelectionChange", actUnassignSelf}}});
  s.push_back({"outline-polygon-handler-unassigns-itself",
               Concat(Concat({{"view.width", 104}, {"view.height", 104}, {"image.width", 100}, {"image.height", 100}},
                             selectDrag),
                      {{"step", stMouseMove},
                       {"mouse.x", 60},
                       {"mouse.y", 50},
                       {"shift", 8},
                       {"act.OnDrawPolygon", actUnassignSelf},
                       {"step", stMouseUp},
                       {"mouse.x", 60},
                       {"mouse.y", 50}}),
               {{"OnDrawPolygon", actUnassignSelf}}});
  s.push_back({"object-selection-handler-replaces-then-unassigns-itself",
               Concat(Concat({{"view.width", 104}, {"view.height", 104}, {"image.width", 100}, {"image.height", 100}},
                             Objects({imaging::ievkBOX}, 10, 10)),
                      {{"step", stObjectEdit},
                       {"object", 0},
                       {"object.edit", 2},
                       {"act.OnSelectObject", actReplaceSelf},
                       {"step", stObjectEdit},
                       {"object", 0},
                       {"object.edit", 4},
                       {"act.OnSelectObject", actUnassignSelf}}),
               {{"OnSelectObject", actReplaceSelf}, {"OnSelectObject", actUnassignSelf}}});
  // Handlers that raise while a zoom holds the paint locks (a fitted view tells the view-change
  // handlers from inside the zoom's update), and while a drag scrolls the view.
  // Layers of 150 x 20 and 20 x 150 grown to the largest while files load under a budget their
  // growth passes: an objects file by name (refused for a picture of the grown size no file
  // held, the objects applied), a picture whose progress handler updates the control, a layers
  // block from a pipe by content.
  const std::vector<std::pair<std::string, int64_t>> strips = {
      {"view.width", 104}, {"view.height", 104}, {"image.width", 150}, {"image.height", 20}, {"layers", 1},
      {"layer.width", 20}, {"layer.height", 150}};
  s.push_back({"fit-to-largest-objects-file-by-name-under-a-low-budget",
               Concat(strips, {{"step", stFitLargestLoads}, {"fit.file", 1}, {"fit.route", 2}, {"fit.budget", 800}}),
               {}});
  s.push_back({"fit-to-largest-picture-whose-progress-handler-updates",
               Concat(strips, {{"step", stFitLargestLoads},
                               {"fit.progress", 1},
                               {"fit.file", 0},
                               {"fit.budget", 800},
                               {"act.OnIOProgress", actUpdate}}),
               {{"OnIOProgress", actUpdate}}});
  s.push_back({"fit-to-largest-layers-block-from-a-pipe-by-content",
               Concat(strips, {{"step", stFitLargestLoads}, {"fit.layers", 1}, {"fit.layer.width", 90},
                               {"fit.layer.height", 7}, {"fit.file", 2}, {"fit.route", 1}, {"fit.pipe", 1},
                               {"fit.budget", 4000}}),
               {}});
  s.push_back({"zoom-view-changing-handler-raises-under-auto-fit",
               {{"view.width", 104}, {"view.height", 104}, {"image.width", 200}, {"image.height", 150},
                {"view.autofit", 1}, {"navigator", 1}, {"step", stZoom}, {"zoom.nan", 1}, {"zoom", 7},
                {"act.OnViewChanging", actNothing}, {"act.OnViewChanging", actRaise}, {"step", stPaint},
                {"paint", 1}},
               {{"OnViewChanging", actRaise}}});
  // Shadowed boxes hidden and far off screen, a user object and a draw event drawing outside
  // their boxes on the work bitmap, composed on the view and burnt; a box burnt after them.
  s.push_back({"compose-hidden-off-screen-and-scribbled-objects",
               {{"view.width", 104},
                {"view.height", 104},
                {"image.width", 100},
                {"image.height", 100},
                {"step", stComposeShadowed},
                {"compose.width", 80},
                {"compose.height", 60},
                {"compose.objects", 4},
                {"compose.kind", 0},
                {"compose.object.x", 10},
                {"compose.object.y", 10},
                {"compose.kind", 1},
                {"compose.object.x.far", 1},
                {"compose.object.x", 5},  // 2^24
                {"compose.object.y", 10},
                {"compose.kind", 2},
                {"compose.object.x", 5},
                {"compose.object.y", 5},
                {"compose.kind", 1},
                {"compose.object.x", 50},
                {"compose.object.y", 30},
                {"compose.event", 1},
                {"compose.paint", 1}},
               {}});
  s.push_back({"auto-scroll-view-changing-handler-raises",
               Concat(Concat({{"view.width", 104}, {"view.height", 104}, {"image.width", 200}, {"image.height", 150}},
                             selectDrag),
                      {{"step", stMouseMove},
                       {"mouse.x", 150},
                       {"mouse.y", 40},
                       {"shift", 8},
                       {"act.OnViewChanging", actRaise},
                       {"step", stPaint},
                       {"paint", 1}}),
               {{"OnViewChanging", actRaise}}});
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_view_calls_seeds <out>\n");
    return 2;
  }
  InitViewFuzzing();
  imaging::TIEBitmap* external = InitViewCalls();
  bool ok = true;
  for (const TScenario& s : Scenarios())
    if (argc < 3 || s.Name.find(argv[2]) != std::string::npos)
      ok = Record(s, std::string(argv[1]) + "/imaging_view_calls_fuzz", external) && ok;
  delete external;
  return ok ? 0 : 1;
}
