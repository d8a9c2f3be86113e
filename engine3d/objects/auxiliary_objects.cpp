#include "engine3d/objects/auxiliary_objects.h"

#include <algorithm>
#include <vector>

#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/tex_coord_mapping.h"
#include "engine3d/scene/scene.h"
#include "platform/rtl/scopes.h"

namespace engine3d {

namespace {

// Sets a re-entrance flag for one call, cleared on every exit.
class TBusyFlag {
public:
  explicit TBusyFlag(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TBusyFlag() { FFlag = false; }
  TBusyFlag(const TBusyFlag&) = delete;
  TBusyFlag& operator=(const TBusyFlag&) = delete;

private:
  bool& FFlag;
};

// One more proxy drawing its master for the length of a call.
class TProxyLevel {
public:
  explicit TProxyLevel(TRenderContextInfo& rci) : FRci(rci) { ++FRci.proxyDepth; }
  ~TProxyLevel() { --FRci.proxyDepth; }
  TProxyLevel(const TProxyLevel&) = delete;
  TProxyLevel& operator=(const TProxyLevel&) = delete;

private:
  TRenderContextInfo& FRci;
};

// Visits Root and the visible objects below it, as drawing Root with its children reaches
// them, while Visit answers true. No recursion: a tree read from a file may be deep.
template <class TVisit>
void WalkDrawnTree(TGLBaseSceneObject* Root, TVisit&& Visit) {
  std::vector<TGLBaseSceneObject*> pending{Root};
  while (!pending.empty()) {
    TGLBaseSceneObject* o = pending.back();
    pending.pop_back();
    if (!Visit(o)) return;
    for (int32_t i = o->Count() - 1; i >= 0; --i)
      if (TGLBaseSceneObject* child = o->GetChild(i); child && child->Visible()) pending.push_back(child);
  }
}

}  // namespace

PLATFORM_CLASS_INFO(TGLDirectOpenGL, TGLImmaterialSceneObject, {
  b.Property("UseBuildList", &TGLDirectOpenGL::UseBuildList, &TGLDirectOpenGL::SetUseBuildList);
  b.Property("Blend", &TGLDirectOpenGL::Blend, &TGLDirectOpenGL::SetBlend);
})
PLATFORM_CLASS_INFO(TGLRenderPoint, TGLImmaterialSceneObject)
PLATFORM_CLASS_INFO(TGLProxyObject, TGLBaseSceneObject, {
  b.Property("MasterObject", &TGLProxyObject::MasterObject, &TGLProxyObject::SetMasterObject);
  b.Property("ProxyOptions", &TGLProxyObject::ProxyOptions, &TGLProxyObject::SetProxyOptions)
      .Default(TGLProxyObjectOptions{pooEffects, pooObjects, pooTransformation});
  PublishPlacementProperties(b);
})

TGLDirectOpenGL::TGLDirectOpenGL(platform::TComponent* AOwner) : TGLImmaterialSceneObject(AOwner) {
  ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  ObjectStyle.Include(TGLObjectStyle::ResetsStateAfterRender);
}

void TGLDirectOpenGL::Assign(const platform::TPersistent* Source) {
  TSceneUpdateHold hold(this);
  if (auto* src = dynamic_cast<const TGLDirectOpenGL*>(Source)) {
    SetUseBuildList(src->FUseBuildList);
    OnRender = src->OnRender;
    FBlend = src->FBlend;
  }
  TGLImmaterialSceneObject::Assign(Source);
  hold.Release();
}

void TGLDirectOpenGL::BuildGeometry(TRenderContextInfo& rci) {
  if (!OnRender.Assigned()) return;
  MapTexCoordToMain();
  OnRender(this, rci);
}

void TGLDirectOpenGL::SetUseBuildList(bool V) {
  if (V == FUseBuildList) return;
  FUseBuildList = V;
  if (V)
    ObjectStyle.Exclude(TGLObjectStyle::RenderWithoutList);
  else
    ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
}

void TGLDirectOpenGL::SetBlend(bool V) {
  if (V == FBlend) return;
  FBlend = V;
  StructureChanged();
}

TGLRenderPoint::TGLRenderPoint(platform::TComponent* AOwner) : TGLImmaterialSceneObject(AOwner) {
  ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  ObjectStyle.Include(TGLObjectStyle::ResetsStateAfterRender);
}

TGLRenderPoint::~TGLRenderPoint() {
  // The release callbacks are the registrants' code.
  const platform::TDestructorScope ending;
  Clear();
}

void TGLRenderPoint::BuildGeometry(TRenderContextInfo& rci) {
  // A callback may free the point, or register and drop callbacks: the walk ends with the point.
  const TFreeWatch self(this);
  for (size_t i = 0; i < FCallBacks.size(); ++i) {
    FCallBacks[i](this, rci);
    if (self.Freed()) return;
  }
}

void TGLRenderPoint::RegisterCallBack(const TDirectRenderEvent& Render, const platform::TNotifyEvent& Release) {
  FCallBacks.push_back(Render);
  FFreeCallBacks.push_back(Release);
}

void TGLRenderPoint::UnRegisterCallBack(const TDirectRenderEvent& Render) {
  for (size_t i = 0; i < FCallBacks.size(); ++i)
    if (FCallBacks[i] == Render) {
      FCallBacks.erase(FCallBacks.begin() + static_cast<ptrdiff_t>(i));
      FFreeCallBacks.erase(FFreeCallBacks.begin() + static_cast<ptrdiff_t>(i));
      return;
    }
}

void TGLRenderPoint::Clear() {
  // Each callback leaves the lists before its release handler runs, which may free the point.
  const TFreeWatch self(this);
  while (!FCallBacks.empty()) {
    const platform::TNotifyEvent release = FFreeCallBacks.back();
    FCallBacks.pop_back();
    FFreeCallBacks.pop_back();
    if (release.Assigned()) release(this);
    if (self.Freed()) return;
  }
}

TGLProxyObject::TGLProxyObject(platform::TComponent* AOwner) : TGLBaseSceneObject(AOwner) {
  ObjectStyle.Include(TGLObjectStyle::ResetsStateAfterRender);
}

TGLProxyObject::~TGLProxyObject() {
  const platform::TDestructorScope ending;
  // Losing the master is a notice whose handlers find the proxy going.
  EndFreeWatches();
  Destroying();
  SetMasterObject(nullptr);
}

void TGLProxyObject::Assign(const platform::TPersistent* Source) {
  TSceneUpdateHold hold(this);
  if (auto* src = dynamic_cast<const TGLProxyObject*>(Source)) SetMasterObject(src->FMasterObject);
  TGLBaseSceneObject::Assign(Source);
  hold.Release();
}

void TGLProxyObject::SetMasterObject(TGLBaseSceneObject* V) {
  if (V == FMasterObject) return;
  if (FMasterObject) FMasterObject->RemoveFreeNotification(this);
  FMasterObject = V;
  if (V) V->FreeNotification(this);
  StructureChanged();
}

void TGLProxyObject::Notification(platform::TComponent* AComponent, platform::TOperation Operation) {
  if (Operation == platform::TOperation::opRemove && AComponent == FMasterObject) {
    // Losing the master is a structure change, whose handler may free the proxy.
    const TFreeWatch self(this);
    SetMasterObject(nullptr);
    if (self.Freed()) return;
  }
  TGLBaseSceneObject::Notification(AComponent, Operation);
}

void TGLProxyObject::SetProxyOptions(TGLProxyObjectOptions V) {
  if (V == FProxyOptions) return;
  FProxyOptions = V;
  StructureChanged();
}

// A master that leads back to the proxy (itself, an ancestor dummy cube, another proxy of
// it) is asked once: the walk that reaches the proxy again takes the value it has without
// a master.
TVector4f TGLProxyObject::HalfExtents() {
  if (!FMasterObject || FMeasuring) return TGLBaseSceneObject::HalfExtents();
  TBusyFlag busy(FMeasuring);
  return FMasterObject->HalfExtents();
}

TVector4f TGLProxyObject::BarycenterPosition() {
  if (!FMasterObject || FMeasuring) return TGLBaseSceneObject::BarycenterPosition();
  TBusyFlag busy(FMeasuring);
  const TVector4f offset = Vec4Sub(FMasterObject->BarycenterPosition(), FMasterObject->AbsolutePosition());
  // Where the proxy's origin would be, were its position moved by the offset (without
  // moving it: that would send two change notices).
  const TVector4f moved = Vec4Add(Position()->AsVector(), offset);
  TGLBaseSceneObject* parent = Parent();
  if (!parent || parent->Is<TGLSceneRootObject>()) return moved;
  return Vec4MulMat4(moved, parent->AbsoluteMatrix());
}

bool TGLProxyObject::RayIntersect(const TVector4f& RayStart, const TVector4f& RayVector, TVector4f* IntersectPoint,
                                  TVector4f* IntersectNormal) {
  if (!FMasterObject || FMeasuring) return false;
  TBusyFlag busy(FMeasuring);
  const TVector4f start = FMasterObject->LocalToAbsolute(AbsoluteToLocal(RayStart));
  const TVector4f vector = Vec4Normalized(FMasterObject->LocalToAbsolute(AbsoluteToLocal(RayVector)));
  TVector4f point, normal;
  if (!FMasterObject->RayIntersect(start, vector, &point, &normal)) return false;
  if (IntersectPoint) *IntersectPoint = LocalToAbsolute(FMasterObject->AbsoluteToLocal(point));
  if (IntersectNormal) *IntersectNormal = LocalToAbsolute(FMasterObject->AbsoluteToLocal(normal));
  return true;
}

std::unique_ptr<TGLSilhouette> TGLProxyObject::BuildSilhouette(const TGLSilhouetteRequest& Request) {
  if (!FMasterObject || FMeasuring) return nullptr;
  TBusyFlag busy(FMeasuring);
  return FMasterObject->BuildSilhouette(Request);
}

int64_t TGLProxyObject::GeneratedVertexCount() const {
  if (!FMasterObject || !FProxyOptions.Contains(pooObjects)) return 0;
  int64_t n = 0;
  int32_t seen = 0;
  WalkDrawnTree(FMasterObject, [&](TGLBaseSceneObject* O) {
    // A proxy among them counts its own master: this count stays one walk of one tree.
    if (!dynamic_cast<TGLProxyObject*>(O)) n += O->GeneratedVertexCount();
    return ++seen < cMaxCountedObjects;
  });
  return n;
}

bool TGLProxyObject::ChargeMasterDrawing(TRenderContextInfo& rci) {
  const TGLScene* scene = Scene();
  const int64_t budget = scene ? scene->GeneratedVertexBudget : cSceneGeneratedVertexBudget;
  bool within = rci.proxiedVertices <= budget;
  if (!within) return false;
  // Proxies below the master charge their own masters when they draw them.
  WalkDrawnTree(FMasterObject, [&](TGLBaseSceneObject* O) {
    int64_t n = cProxiedObjectVertices;
    if (const int64_t full = dynamic_cast<TGLProxyObject*>(O) ? 0 : O->GeneratedVertexCount(); full > 0)
      n = std::max(n, static_cast<int64_t>(static_cast<double>(full) * O->DetailScale()));
    rci.proxiedVertices += n;
    within = rci.proxiedVertices <= budget;
    return within;
  });
  return within;
}

void TGLProxyObject::RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) {
  // A proxy that reaches itself through its master draws nothing more.
  if (FRendering) return;
  TFreeWatch watch(this);  // the master's render handlers may free the proxy
  FRendering = true;
  try {
    // The part of the scene's vertex total the proxy asks for follows its master's tree, which
    // does not tell it of changes: brought up to date once a pass (a proxy inside a master is
    // drawn as often as that master is).
    if (rci.proxyDepth == 0) RecountGeneratedVertices();
    if (FMasterObject && FProxyOptions.Contains(pooObjects) && rci.proxyDepth < cMaxProxyDepth &&
        ChargeMasterDrawing(rci)) {
      const bool oldNested = rci.nestedNames;
      rci.nestedNames = true;
      if (FProxyOptions.Contains(pooTransformation)) GL.glMultMatrixf(&FMasterObject->LocalMatrix()[0].X);
      try {
        const TProxyLevel level(rci);
        FMasterObject->RenderSelf(rci, ARenderSelf, FMasterObject->Count() > 0);
      } catch (...) {
        rci.nestedNames = oldNested;
        throw;
      }
      rci.nestedNames = oldNested;
    }
    if (watch.Freed()) return;
    if (ARenderChildren && Count() > 0) RenderChildren(0, Count() - 1, rci);
  } catch (...) {
    if (!watch.Freed()) FRendering = false;
    throw;
  }
  if (watch.Freed()) return;
  FRendering = false;
  ClearStructureChanged();
}

}  // namespace engine3d
