/*
 * Owns the tree of scene objects under one root and the table of light slots, and gives access to
 * both. Adding or removing a subtree walks it recursively to hand out or take back slots. Progress
 * passes the frame times to the root, and RayCastAll searches the visible objects for the nearest
 * hit. BeginUpdate and EndUpdate nest around groups of changes, and the outermost EndUpdate sends
 * the closing notice. The streaming functions at the end read the tree and look up its objects by
 * name.
 */
#include "engine3d/scene/scene.h"

#include <vector>

#include "engine3d/base/bounding_box.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/scene/light_source.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/scopes.h"
#include "platform/rtl/string_utils.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLScene, TGLUpdateAbleComponent, {
  b.Property("ObjectsSorting", &TGLScene::ObjectsSorting, &TGLScene::SetObjectsSorting);
  b.Property("VisibilityCulling", &TGLScene::VisibilityCulling, &TGLScene::SetVisibilityCulling);
})

TGLScene::TGLScene(platform::TComponent* AOwner) : TGLUpdateAbleComponent(AOwner) {
  FObjects = std::make_unique<TGLSceneRootObject>(this);
  FObjects->SetName("ObjectRoot");
}

TGLScene::~TGLScene() {
  const platform::TDestructorScope ending;
  // No notices reach the buffers while the tree goes away.
  Destroying();
  InitializableObjects.clear();
  // Done while the tree is still whole, before its objects are freed below.
  FObjects->DestroyHandles();
  // The tree goes before the light table: lights give their slots back as they are freed.
  FObjects.reset();
  // What the scene owns goes after its parts: an object it owns that a handler caught between
  // two places (out of the tree, still naming the scene) forgets it first, with its subtree.
  for (int32_t i = 0; i < ComponentCount(); ++i)
    if (auto* o = dynamic_cast<TGLBaseSceneObject*>(Components(i)); o && o->Scene() == this) o->SetScene(nullptr);
  for (TGLLightSource*& l : FLights) l = nullptr;
}

void TGLScene::BeginUpdate() { ++FUpdateCount; }

void TGLScene::EndUpdate() {
  PLATFORM_ASSERT(FUpdateCount > 0);
  // With two nested BeginUpdate calls the first EndUpdate sends nothing and the second sends the
  // notice. The count is 0 by then, so a listener finds IsUpdating no longer held by it.
  if (--FUpdateCount == 0) NotifyChange(this);
}

bool TGLScene::IsUpdating() const {
  const auto state = ComponentState();
  // Loading and destruction count as updating even without a BeginUpdate.
  return FUpdateCount > 0 || state.Contains(platform::TComponentStateItem::csLoading) ||
         state.Contains(platform::TComponentStateItem::csDestroying);
}

void TGLScene::SetObjectsSorting(TGLObjectsSorting Value) {
  // The scene has nothing above it to inherit from, so a concrete value is stored. Replacing it
  // before the comparison avoids a notice when that value is already set.
  if (Value == osInherited) Value = osRenderBlendedLast;
  if (FObjectsSorting == Value) return;
  FObjectsSorting = Value;
  NotifyChange(this);
}

void TGLScene::SetVisibilityCulling(TGLVisibilityCulling Value) {
  // Resolved to a concrete value for the same reason as the sorting.
  if (Value == vcInherited) Value = vcNone;
  if (FVisibilityCulling == Value) return;
  FVisibilityCulling = Value;
  NotifyChange(this);
}

// Light slots --------------------------------------------------------------------------------

void TGLScene::AddLight(TGLLightSource* ALight) {
  // A light holds one slot at most.
  for (const TGLLightSource* l : FLights)
    if (l == ALight) return;
  // Takes the lowest free slot, so slot 2 gives GL_LIGHT2. When all slots are taken the light is
  // left without one and its LightID is not changed.
  for (int32_t i = 0; i < cSceneLightSlots; ++i) {
    if (!FLights[i]) {
      FLights[i] = ALight;
      // The link lets a light that is freed leave this scene's table.
      FSlotLights.Link(ALight->FSlotScenes);
      ALight->SetLightID(GL_LIGHT0 + i);
      return;
    }
  }
}

// A null light is accepted: clearing empty slots changes nothing, and the unlinking is skipped.
void TGLScene::RemoveLight(TGLLightSource* ALight) {
  SlotLightGone(ALight);
  if (ALight) FSlotLights.Unlink(ALight->FSlotScenes);
}

// Clears the table only; RemoveLight undoes the link as well.
void TGLScene::SlotLightGone(TGLLightSource* ALight) {
  for (TGLLightSource*& l : FLights)
    if (l == ALight) l = nullptr;
}

void TGLScene::AddLights(TGLBaseSceneObject* AnObj) {
  // An object comes before its children, so when slots run short lights nearer the root of the
  // subtree win. AnObj must not be null.
  if (auto* light = dynamic_cast<TGLLightSource*>(AnObj)) AddLight(light);
  for (int32_t i = 0; i < AnObj->Count(); ++i) AddLights(AnObj->GetChild(i));
}

void TGLScene::RemoveLights(TGLBaseSceneObject* AnObj) {
  if (auto* light = dynamic_cast<TGLLightSource*>(AnObj)) RemoveLight(light);
  for (int32_t i = 0; i < AnObj->Count(); ++i) RemoveLights(AnObj->GetChild(i));
}

TGLLightSource* TGLScene::LightInSlot(int32_t I) const {
  // An index outside the table gives null, the same answer as an empty slot.
  return I >= 0 && I < cSceneLightSlots ? FLights[I] : nullptr;
}

// Progress, ray casts, streaming -------------------------------------------------------------

void TGLScene::Progress(double DeltaTime, double NewTime) {
  FObjects->DoProgress(TProgressTimes{DeltaTime, NewTime});
}

namespace {

// State of one ray cast: a depth-first walk that keeps the nearest hit so far, by squared distance
// from the ray's start.
struct TRayCast {
  TVector4f RayStart, RayVector;
  TVector4f* IntersectPoint;
  TVector4f* IntersectNormal;
  // Hits at a distance of 1e10 or more do not count, since their square is not below this start
  // value.
  float BestDist2 = 1e20f;
  TGLBaseSceneObject* Result = nullptr;

  void Visit(TGLBaseSceneObject* Obj) {
    // Starts at the children, so the root itself is not tested. A hidden child is skipped together
    // with everything below it.
    for (int32_t i = 0; i < Obj->Count(); ++i) {
      TGLBaseSceneObject* child = Obj->GetChild(i);
      if (child->Visible()) Test(child);
    }
  }

  void Test(TGLBaseSceneObject* Obj) {
    const TAxisAlignedBox box = Obj->AbsoluteAxisAlignedBox();
    float tNear, tFar;
    // A missed box also skips the object's children, so the pruning relies on the box covering the
    // whole subtree.
    if (!RayAxisBoxIntersect(AsVec3(RayStart), AsVec3(RayVector), box, tNear, tFar)) return;
    // Prune on where the ray enters the box: its exit can lie beyond the best hit while a
    // nearer point of the box still could beat it. A start inside the box is never pruned.
    const float entry = tNear > 0 ? tNear : 0;
    // The entry is squared to match BestDist2: with the best hit at 5, a box entered at 6 is
    // dropped (36 > 25), while one entered at 4 is still tested.
    if (entry * entry > BestDist2 && !AxisBoxContainsPoint(AsVec3(RayStart), box)) return;
    TVector4f point, normal;
    if (Obj->RayIntersect(RayStart, RayVector, &point, IntersectNormal ? &normal : nullptr)) {
      const float d2 = static_cast<float>(Vec3DistanceSquared(AsVec3(RayStart), AsVec3(point)));
      // Strictly nearer, so of two hits at equal distance the one visited first stays.
      if (d2 < BestDist2) {
        BestDist2 = d2;
        Result = Obj;
        if (IntersectPoint) *IntersectPoint = point;
        if (IntersectNormal) *IntersectNormal = normal;
      }
    }
    // Children are tested even when the object itself was missed or lost to a nearer hit.
    Visit(Obj);
  }
};

}  // namespace

// Returns null when nothing is hit, and then leaves the caller's point and normal untouched.
// Either pointer may be null.
TGLBaseSceneObject* TGLScene::RayCastAll(const TVector4f& RayStart, const TVector4f& RayVector,
                                         TVector4f* IntersectPoint, TVector4f* IntersectNormal) {
  TRayCast cast{RayStart, RayVector, IntersectPoint, IntersectNormal};
  cast.Visit(FObjects.get());
  return cast.Result;
}

void TGLScene::GetChildren(const std::function<void(platform::TComponent*)>& Proc,
                           platform::TComponent* Root) const {
  FObjects->GetChildren(Proc, Root);
}

void TGLScene::ReadState(platform::TReader& Reader) {
  platform::TComponent* const savedRoot = Reader.Root();
  // The scene's owner stands in as the reader's root just for this read. The old root is put back
  // on both ways out, so the caller's reader is unchanged even when reading throws.
  if (Owner()) Reader.SetRoot(Owner());
  try {
    TGLUpdateAbleComponent::ReadState(Reader);
  } catch (...) {
    Reader.SetRoot(savedRoot);
    throw;
  }
  Reader.SetRoot(savedRoot);
}

platform::TComponent* TGLScene::FindReferencedComponent(const std::string& AName) const {
  if (platform::TComponent* c = FindComponent(AName)) return c;
  if (AName.empty()) return nullptr;
  std::vector<const TGLBaseSceneObject*> pending{FObjects.get()};
  // Searches the tree with a stack of its own instead of recursion. All children of an object are
  // compared, last to first, before any of them is entered; the first child is then entered first.
  while (!pending.empty()) {
    const TGLBaseSceneObject* o = pending.back();
    pending.pop_back();
    for (int32_t i = o->Count() - 1; i >= 0; --i) {
      TGLBaseSceneObject* child = o->GetChild(i);
      if (platform::SameText(child->Name(), AName)) return child;
      pending.push_back(child);
    }
  }
  return nullptr;
}

void TGLScene::SetChildOrder(platform::TComponent* Child, int32_t Order) {
  auto* obj = dynamic_cast<TGLBaseSceneObject*>(Child);
  // A null Child fails the cast as well and ends in this exception.
  if (!obj) throw platform::EInvalidCast("Invalid class typecast");
  obj->SetIndex(Order);
}

}  // namespace engine3d
