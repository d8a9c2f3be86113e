#include "engine3d/scene/scene_object.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine3d/base/file_utils.h"
#include "engine3d/base/handler_scopes.h"
#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/scalar_math.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/opengl/gl_context_handles.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/light_source.h"
#include "engine3d/scene/scene.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/scopes.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLBaseSceneObject, TGLCoordinatesUpdateAbleComponent, {
  b.Property("TagFloat", &TGLBaseSceneObject::GetTagFloat, &TGLBaseSceneObject::SetTagFloat).Default(0.0f);
})
PLATFORM_CLASS_INFO(TGLSceneRootObject, TGLBaseSceneObject)

const TCornerBox NullBoundingBox{{{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
                                  {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}};

namespace {

TVector3f SideVector(const TVector4f& Direction, const TVector4f& Up) {
  TVector3f side = Vec4CrossToVec3(Direction, Up);
  if (Vec3Length(side) < 1e-5) {
    side = Vec3Cross(ZVector, AsVec3(Up));
    if (Vec3Length(side) < 1e-5) side = Vec3Cross(XVector, AsVec3(Up));
  }
  return side;
}

bool IsRootObject(const TGLBaseSceneObject* O) { return O && O->Is<TGLSceneRootObject>(); }

}  // namespace

TGLBaseSceneObject::TGLBaseSceneObject(platform::TComponent* AOwner)
    : TGLCoordinatesUpdateAbleComponent(AOwner),
      FPosition(std::make_unique<TGLCoordinates3>(this, NullHmgPoint, coordPoint)),
      FDirection(std::make_unique<TGLCoordinates3>(this, TVector4f{0, 0, 1, 0}, coordVector)),
      FUp(std::make_unique<TGLCoordinates3>(this, TVector4f{0, 1, 0, 0}, coordVector)),
      FScaling(std::make_unique<TGLCoordinates3>(this, TVector4f{1, 1, 1, 0}, coordVector)),
      FRotation(std::make_unique<TGLCoordinates3>(this, NullHmgVector, coordVector)),
      FBoundingBoxPersonalUnscaled(NullBoundingBox),
      FBoundingBoxOfChildren(NullBoundingBox),
      FBoundingBoxIncludingChildren(NullBoundingBox) {}

TGLBaseSceneObject::~TGLBaseSceneObject() {
  // Its end notifies its scene and buffers, lifts a camera's children, frees its subtree:
  // handlers run all along.
  const platform::TDestructorScope ending;
  // Calls still running on the object hear of its end before its parts go.
  EndFreeWatches();
  // The scene it is counted in is alive while the link holds (FScene may name a freed one).
  if (TGLScene* counted = FCountedIn.Single()) counted->FGeneratedVertices -= FCountedVertices;
  FCountedIn.UnlinkAll();
  FCountedVertices = 0;
  DeleteCameraChildren();
  DestroyHandle();
  FGLObjectEffects.reset();
  FGLBehaviours.reset();
  if (FParent) FParent->RemoveChild(this, false, false);
  if (FChildren) {
    DeleteChildren();
    FChildren.reset();
  }
  // Viewers that follow this object (as their camera) read its scene when told of its end.
  Destroying();
  SendFreeNotifications();
}

// Hierarchy --------------------------------------------------------------------------------

namespace {
// A child left out of the tree when the notice of its leaving freed its new parent (or the
// whole scene), or when placing it raised once its old parent had let go (a handler raised,
// or made the new parent its descendant), no longer reaches the scene, which may be gone.
void LeaveSceneIfOut(TGLBaseSceneObject* AChild, const TFreeWatch& ChildWatch) {
  if (!ChildWatch.Freed() && !AChild->Parent()) AChild->SetScene(nullptr);
}
}  // namespace

int32_t TGLBaseSceneObject::Count() const { return FChildren ? FChildren->Count() : 0; }

TGLBaseSceneObject* TGLBaseSceneObject::GetChild(int32_t Index) const {
  if (!FChildren) return nullptr;
  if (Index < 0 || Index >= FChildren->Count()) FChildren->RaiseIndexError();
  return static_cast<TGLBaseSceneObject*>(FChildren->GetItem(Index));
}

void TGLBaseSceneObject::CheckCanHoldChild(const TGLBaseSceneObject* AChild) const {
  // A scene owns its root object: under another parent, both would free it.
  if (IsRootObject(AChild)) throw platform::EInvalidOperation("A scene's root object cannot have a parent");
  for (const TGLBaseSceneObject* o = this; o; o = o->FParent)
    if (o == AChild) throw platform::EInvalidOperation("A scene object cannot be placed under itself or its descendants");
}

bool TGLBaseSceneObject::IsInLineOf(const TGLBaseSceneObject* Other) const {
  for (const TGLBaseSceneObject* o = FParent; o; o = o->FParent)
    if (o == Other) return true;
  for (const TGLBaseSceneObject* o = Other->FParent; o; o = o->FParent)
    if (o == this) return true;
  return false;
}

bool TGLBaseSceneObject::LeaveOldParent(TGLBaseSceneObject* AChild, const TFreeWatch& Self, const TFreeWatch& Child) {
  // A child sits in one children list only: both parents would free it.
  if (!AChild->FParent) return true;
  AChild->FParent->RemoveChild(AChild, false, false);
  if (Self.Freed() || Child.Freed() || AChild->FParent) {
    LeaveSceneIfOut(AChild, Child);
    return false;
  }
  CheckCanHoldChild(AChild);  // the handler may have moved this object under the child
  return true;
}

void TGLBaseSceneObject::AddChild(TGLBaseSceneObject* AChild) {
  CheckCanHoldChild(AChild);
  // The notices below reach handlers (a buffer's change event, the added-to-parent event)
  // that may free this object or the child: the call ends with either.
  const TFreeWatch self(this), child(AChild);
  try {
    if (!LeaveOldParent(AChild, self, child)) return;
    if (FScene) FScene->AddLights(AChild);
    if (!FChildren) FChildren = std::make_unique<TPersistentObjectList>();
    FChildren->Add(AChild);
    ++FChildrenVersion;
    AChild->FParent = this;
    AChild->SetScene(FScene);
    SetBoxChanges(FBBChanges | bcChildren);
    TransformationChanged();
    if (self.Freed() || child.Freed()) return;
    AChild->TransformationChanged();
    if (!child.Freed()) AChild->DoAddedToParent();
  } catch (...) {
    LeaveSceneIfOut(AChild, child);
    throw;
  }
}

TGLBaseSceneObject* TGLBaseSceneObject::AddNewChild(TGLBaseSceneObjectClass C) {
  auto* child = static_cast<TGLBaseSceneObject*>(platform::CreateInstance(C, Owner()));
  AddChild(child);
  return child;
}

TGLBaseSceneObject* TGLBaseSceneObject::AddNewChildFirst(TGLBaseSceneObjectClass C) {
  auto* child = static_cast<TGLBaseSceneObject*>(platform::CreateInstance(C, Owner()));
  Insert(0, child);
  return child;
}

void TGLBaseSceneObject::Insert(int32_t AIndex, TGLBaseSceneObject* AChild) {
  CheckCanHoldChild(AChild);
  // The index is checked against the list as it will be once the child has left it, before
  // anything changes: a refused insert leaves the child where it was.
  const int32_t room = Count() - (AChild->FParent == this ? 1 : 0);
  if (AIndex < 0 || AIndex > room) {
    if (!FChildren) FChildren = std::make_unique<TPersistentObjectList>();
    FChildren->RaiseIndexError();
  }
  if (!FChildren) FChildren = std::make_unique<TPersistentObjectList>();
  // As in AddChild, the notices may free this object or the child.
  const TFreeWatch self(this), child(AChild);
  try {
    if (!LeaveOldParent(AChild, self, child)) return;
    // A handler may have changed this list: the index is held to its end.
    AIndex = std::min(AIndex, Count());
    FChildren->Insert(AIndex, AChild);
    ++FChildrenVersion;
    AChild->FParent = this;
    if (AChild->FScene != FScene) AChild->DestroyHandles();
    AChild->SetScene(FScene);
    if (FScene) FScene->AddLights(AChild);
    SetBoxChanges(FBBChanges | bcChildren);
    AChild->TransformationChanged();
    if (!child.Freed()) AChild->DoAddedToParent();
  } catch (...) {
    LeaveSceneIfOut(AChild, child);
    throw;
  }
}

void TGLBaseSceneObject::Remove(TGLBaseSceneObject* AChild, bool KeepChildren) {
  RemoveChild(AChild, KeepChildren, true);
}

void TGLBaseSceneObject::RemoveChild(TGLBaseSceneObject* AChild, bool KeepChildren, bool LeaveScene) {
  if (!FChildren || AChild->FParent != this) return;
  if (FScene) FScene->RemoveLights(AChild);
  if (AChild->Owner() == this) RemoveComponent(AChild);
  FChildren->Remove(AChild);
  ++FChildrenVersion;
  AChild->FParent = nullptr;
  // An object taken out of the tree no longer reaches the scene, which may go before it. A
  // move within the tree (AddChild, Insert, MoveTo) gives it its new parent's scene itself.
  if (LeaveScene) AChild->SetScene(nullptr);
  SetBoxChanges(FBBChanges | bcChildren);
  if (!KeepChildren) {
    NotifyChange(this);
    return;
  }
  // The lifted children are appended in their own order; sub-components stay with the
  // object they belong to.
  std::vector<TGLBaseSceneObject*> lifted;
  for (int32_t i = 0; i < AChild->Count(); ++i)
    if (!IsSubComponent(AChild->GetChild(i))) lifted.push_back(AChild->GetChild(i));
  // Each move fires the added-to-parent event, whose handler may free this object or the
  // children still to be lifted, or place them elsewhere: those stay where it left them.
  const TFreeWatch self(this);
  std::vector<std::unique_ptr<TFreeWatch>> watches;
  watches.reserve(lifted.size());
  for (TGLBaseSceneObject* grandChild : lifted) watches.push_back(std::make_unique<TFreeWatch>(grandChild));
  BeginUpdate();
  try {
    for (size_t i = 0; i < lifted.size(); ++i) {
      if (watches[i]->Freed() || lifted[i]->FParent != AChild) continue;
      lifted[i]->MoveTo(this);
      if (self.Freed()) return;
    }
  } catch (...) {
    if (!self.Freed()) EndUpdate();
    throw;
  }
  EndUpdate();
}

void TGLBaseSceneObject::MoveTo(TGLBaseSceneObject* NewParent) {
  if (NewParent == FParent) return;
  if (NewParent) NewParent->CheckCanHoldChild(this);
  // Leaving the old parent notifies: a handler may free this object or the new parent, which
  // leaves this object out of the tree.
  const TFreeWatch self(this), target(NewParent);
  try {
    if (FParent) {
      FParent->RemoveChild(this, false, false);
      if (self.Freed()) return;
    }
    if (NewParent && !target.Freed())
      NewParent->AddChild(this);
    else if (!FParent)
      SetScene(nullptr);
  } catch (...) {
    LeaveSceneIfOut(this, self);
    throw;
  }
}

int32_t TGLBaseSceneObject::GetIndex() const {
  if (!FParent || !FParent->FChildren) return -1;
  return FParent->FChildren->IndexOf(this);
}

void TGLBaseSceneObject::SetIndex(int32_t NewIndex) {
  if (!FParent) return;
  const int32_t count = FParent->Count();
  if (NewIndex >= count) NewIndex = count - 1;
  if (NewIndex < 0) NewIndex = 0;
  if (NewIndex == GetIndex()) return;
  TGLBaseSceneObject* parent = FParent;
  // The added-to-parent event fires on the way: its handler may free this object, the
  // parent or the whole scene.
  TGLScene* scene = FScene;
  const TFreeWatch sceneWatch(scene), self(this);
  if (scene) scene->BeginUpdate();
  try {
    parent->RemoveChild(this, false, false);
    parent->Insert(NewIndex, this);
  } catch (...) {
    LeaveSceneIfOut(this, self);
    if (scene && !sceneWatch.Freed()) scene->EndUpdate();
    throw;
  }
  if (scene && !sceneWatch.Freed()) scene->EndUpdate();
}

void TGLBaseSceneObject::DeleteCameraChildren() {
  // Children may move during the walk: a camera lifts its children to its parent. Lifting
  // fires the children's added-to-parent event, whose handler may free the camera, the child
  // walked or this object.
  const TFreeWatch self(this);
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (i >= Count()) continue;
    TGLBaseSceneObject* child = GetChild(i);
    const TFreeWatch childWatch(child);
    child->DeleteCameraChildren();
    if (self.Freed()) return;
    if (childWatch.Freed()) continue;
    if (auto* camera = dynamic_cast<TGLCamera*>(child)) {
      try {
        RemoveChild(camera, true, false);
      } catch (...) {
        LeaveSceneIfOut(camera, childWatch);
        throw;
      }
      // The camera, out of the tree, is freed here; the scene may have gone meanwhile.
      if (!childWatch.Freed()) {
        if (self.Freed()) camera->SetScene(nullptr);
        delete camera;
      }
      if (self.Freed()) return;
    }
  }
}

void TGLBaseSceneObject::DeleteChildren() {
  // The handlers fired while cameras lift their children, and the notices of the children
  // freed, may free this object: the call ends with it.
  const TFreeWatch self(this);
  DeleteCameraChildren();
  if (self.Freed()) return;
  if (FScene) FScene->RemoveLights(this);
  if (FChildren) {
    while (FChildren->Count() > 0) {
      auto* child = static_cast<TGLBaseSceneObject*>(FChildren->Pop());
      ++FChildrenVersion;
      child->FParent = nullptr;
      delete child;
      if (self.Freed()) return;
    }
  }
  SetBoxChanges(FBBChanges | bcChildren);
}

void TGLBaseSceneObject::GetChildren(const std::function<void(platform::TComponent*)>& Proc,
                                     platform::TComponent* Root) const {
  (void)Root;
  for (int32_t i = 0; i < Count(); ++i)
    if (!IsSubComponent(GetChild(i))) Proc(GetChild(i));
}

platform::TComponent* TGLBaseSceneObject::GetParentComponent() const {
  if (IsRootObject(FParent) && FScene) return FScene;
  return FParent;
}

void TGLBaseSceneObject::SetParentComponent(platform::TComponent* Value) {
  if (Value == FParent) return;
  if (auto* scene = dynamic_cast<TGLScene*>(Value))
    MoveTo(scene->Objects());
  else if (auto* obj = dynamic_cast<TGLBaseSceneObject*>(Value))
    MoveTo(obj);
  else
    MoveTo(nullptr);
}

// Placement --------------------------------------------------------------------------------

void TGLBaseSceneObject::SetPosition(const TGLCoordinates3* V) { FPosition->SetPoint(V->X(), V->Y(), V->Z()); }

void TGLBaseSceneObject::SetDirection(const TGLCoordinates3* V) {
  if (!Vec4IsNull3(V->AsVector())) FDirection->SetVector(V->X(), V->Y(), V->Z());
}

void TGLBaseSceneObject::SetUp(const TGLCoordinates3* V) {
  if (!Vec4IsNull3(V->AsVector())) FUp->SetVector(V->X(), V->Y(), V->Z());
}

void TGLBaseSceneObject::SetScale(const TGLCoordinates3* V) {
  FScaling->Assign(V);
  TransformationChanged();
}

void TGLBaseSceneObject::SetAngle(int Axis, float Value) {
  if (Value == (*FRotation).AsVector()[Axis]) return;
  if (!IsLoading()) {
    TValueScope busy(this, FIsCalculating, true);
    const float angle = DegreesToRadiansSingle((*FRotation).AsVector()[Axis] - Value);
    // Pitch turns about the left vector, turn about Up, roll about Direction.
    const TVector4f axis = Axis == 0 ? LeftVector() : Axis == 1 ? FUp->AsVector() : FDirection->AsVector();
    const TMatrix4f rotMatrix = Mat4RotationAxisOf(axis, angle);
    FUp->SetDirectly(Vec4MulMat4(FUp->AsVector(), rotMatrix));
    FUp->Normalize();
    FDirection->SetDirectly(Vec4MulMat4(FDirection->AsVector(), rotMatrix));
    FDirection->Normalize();
    TransformationChanged();
    if (busy.Freed()) return;
  }
  TVector4f r = FRotation->AsVector();
  r[Axis] = NormalizeDegrees(Value);
  FRotation->SetDirectly(r);
}

void TGLBaseSceneObject::SetPitchAngle(float Value) { SetAngle(0, Value); }
void TGLBaseSceneObject::SetTurnAngle(float Value) { SetAngle(1, Value); }
void TGLBaseSceneObject::SetRollAngle(float Value) { SetAngle(2, Value); }

void TGLBaseSceneObject::RebuildMatrix() {
  if (!(FChanges & ocTransformation)) return;
  const TVector4f right = Vec4Cross(FUp->AsVector(), FDirection->AsVector());
  const TVector4f& s = FScaling->AsVector();
  FLocalMatrix[0] = Vec4Scaled(right, s.X);
  FLocalMatrix[1] = Vec4Scaled(FUp->AsVector(), s.Y);
  FLocalMatrix[2] = Vec4Scaled(FDirection->AsVector(), s.Z);
  FLocalMatrix[3] = FPosition->AsVector();
  FChanges = static_cast<uint8_t>((FChanges & ~ocTransformation) | ocAbsoluteMatrix | ocInvAbsoluteMatrix);
}

const TMatrix4f& TGLBaseSceneObject::LocalMatrix() {
  RebuildMatrix();
  return FLocalMatrix;
}

void TGLBaseSceneObject::SetMatrix(const TMatrix4f& M) {
  FLocalMatrix = M;
  FDirection->SetDirectly(Vec4Normalized(M[2]));
  FUp->SetDirectly(Vec4Normalized(M[1]));
  const TFreeWatch self(this);  // the scaling's notice may free the object
  FScaling->SetVector(static_cast<float>(Vec4Length3(M[0])), static_cast<float>(Vec4Length3(M[1])),
                      static_cast<float>(Vec4Length3(M[2])));
  if (self.Freed()) return;
  FPosition->SetDirectly(M[3]);
  TransformationChanged();
}

const TMatrix4f& TGLBaseSceneObject::AbsoluteMatrix() {
  if (FChanges & ocAbsoluteMatrix) {
    RebuildMatrix();
    if (!FParent || IsRootObject(FParent))
      FAbsoluteMatrix = FLocalMatrix;
    else
      FAbsoluteMatrix = Mat4Mul(FLocalMatrix, FParent->AbsoluteMatrix());
    FChanges = static_cast<uint8_t>((FChanges & ~ocAbsoluteMatrix) | ocInvAbsoluteMatrix);
  }
  return FAbsoluteMatrix;
}

const TMatrix4f& TGLBaseSceneObject::InvAbsoluteMatrix() {
  if (FChanges & ocInvAbsoluteMatrix) {
    if (FScaling->Equals(TVector4f{1, 1, 1, 0})) {
      RebuildMatrix();
      const TMatrix4f localInv = Mat4AnglePreservingInverse(FLocalMatrix);
      // The root object's placement is not part of its children's absolute matrices, so it
      // stays out of the inverse as well.
      if (FParent && !IsRootObject(FParent))
        FInvAbsoluteMatrix = Mat4Mul(FParent->InvAbsoluteMatrix(), localInv);
      else
        FInvAbsoluteMatrix = localInv;
    } else {
      FInvAbsoluteMatrix = AbsoluteMatrix();
      Mat4InvertInPlace(FInvAbsoluteMatrix);
    }
    FChanges = static_cast<uint8_t>(FChanges & ~ocInvAbsoluteMatrix);
  }
  return FInvAbsoluteMatrix;
}

TVector4f TGLBaseSceneObject::AbsolutePosition() { return AbsoluteMatrix()[3]; }

TVector4f TGLBaseSceneObject::AbsoluteUp() { return Vec4Normalized(AbsoluteMatrix()[1]); }

TVector4f TGLBaseSceneObject::AbsoluteDirection() { return Vec4Normalized(AbsoluteMatrix()[2]); }

TVector4f TGLBaseSceneObject::LocalToAbsolute(const TVector4f& V) { return Vec4MulMat4(V, AbsoluteMatrix()); }

TVector4f TGLBaseSceneObject::AbsoluteToLocal(const TVector4f& V) { return Vec4MulMat4(V, InvAbsoluteMatrix()); }

TVector4f TGLBaseSceneObject::LeftVector() const { return Vec4Cross(FDirection->AsVector(), FUp->AsVector()); }

void TGLBaseSceneObject::MoveAroundTarget(TGLBaseSceneObject* Target, float PitchDelta, float TurnDelta) {
  if (!Target) return;
  const TVector4f t = Target->AbsolutePosition();
  const TVector4f p = AbsolutePosition();
  const TVector4f offset = Vec4Sub(p, t);
  const float distance = static_cast<float>(Vec4Length3(offset));
  TVector4f n = Vec4Normalized(offset);
  const TVector4f up = AbsoluteUp();
  TVector4f right = Vec4Cross(up, n);
  if (Vec4Length3(right) < 0.001)
    right = {1, 0, 0, 0};
  else
    Vec4NormalizeInPlace(right);
  float pitch = ArcCosSingle(static_cast<float>(Vec4Dot3(up, n))) + DegreesToRadiansSingle(PitchDelta);
  if (pitch < 0.025f) pitch = 0.025f;
  if (pitch > 3.1165926f) pitch = 3.1165926f;
  n = up;
  Vec4RotateAroundAxis(n, AsVec3(right), -pitch);
  Vec4RotateAroundAxis(n, AsVec3(up), -DegreesToRadiansSingle(TurnDelta));
  Vec4ScaleInPlace(n, distance);
  TVector4f newAbsolute = Vec4Add(p, Vec4Sub(n, offset));
  if (FParent) newAbsolute = FParent->AbsoluteToLocal(newAbsolute);
  FPosition->SetAsVector(newAbsolute);
}

// Change and update ------------------------------------------------------------------------

bool TGLBaseSceneObject::IsLoading() const {
  return ComponentState().Contains(platform::TComponentStateItem::csLoading);
}

bool TGLBaseSceneObject::IsUpdating() const {
  return FUpdateCount > 0 || ComponentState().Contains(platform::TComponentStateItem::csReading);
}

void TGLBaseSceneObject::NotifyChange(platform::TObject* Sender) {
  (void)Sender;
  if (FScene && !IsUpdating()) FScene->NotifyChange(this);
}

void TGLBaseSceneObject::InvalidateAbsoluteMatrices() {
  const uint8_t both = ocAbsoluteMatrix | ocInvAbsoluteMatrix;
  if ((FChanges & both) == both) return;
  FChanges |= both;
  for (int32_t i = 0; i < Count(); ++i) GetChild(i)->InvalidateAbsoluteMatrices();
}

void TGLBaseSceneObject::TransformationChanged() {
  // The parent's box of its children holds this object where it was.
  if (FParent) FParent->SetBoxChanges(FParent->FBBChanges | bcChildren);
  if (FChanges & ocTransformation) return;
  FChanges |= ocTransformation;
  InvalidateAbsoluteMatrices();
  if (!IsLoading()) NotifyChange(this);
}

void TGLBaseSceneObject::StructureChanged() {
  // A new structure may be a new size, whether or not a display list is rebuilt, and another
  // number of vertices asked for.
  RecountGeneratedVertices();
  SetBoxChanges(FBBChanges | bcSelf);
  if (!(FChanges & ocStructure)) {
    FChanges |= ocStructure;
    NotifyChange(this);
  } else if (ObjectStyle.Contains(TGLObjectStyle::RenderWithoutList)) {
    NotifyChange(this);
  }
}

void TGLBaseSceneObject::ClearStructureChanged() {
  FChanges = static_cast<uint8_t>(FChanges & ~ocStructure);
  SetBoxChanges(FBBChanges | bcSelf);
}

void TGLBaseSceneObject::SetBoxChanges(uint8_t Value) {
  if (Value == FBBChanges) return;
  FBBChanges = Value;
  if (FParent) FParent->SetBoxChanges(FParent->FBBChanges | bcChildren);
}

void TGLBaseSceneObject::CoordinateChanged(TGLCustomCoordinates* Sender) {
  if (FIsCalculating) return;
  TValueScope busy(this, FIsCalculating, true);
  if (Sender == FDirection.get()) {
    if (FDirection->VectorLength() == 0) FDirection->SetDirectly({0, 0, 1, 0});
    FDirection->Normalize();
    const TVector3f side = SideVector(FDirection->AsVector(), FUp->AsVector());
    FUp->SetDirectly(Vec4FromVec3(Vec3Cross(side, FDirection->AsAffineVector()), 0));
    FUp->Normalize();
  } else if (Sender == FUp.get()) {
    if (FUp->VectorLength() == 0) FUp->SetDirectly({0, 1, 0, 0});
    FUp->Normalize();
    const TVector3f side = SideVector(FDirection->AsVector(), FUp->AsVector());
    FDirection->SetDirectly(Vec4FromVec3(Vec3Cross(FUp->AsAffineVector(), side), 0));
    FDirection->Normalize();
  }
  TransformationChanged();
}

void TGLBaseSceneObject::BeginUpdate() { ++FUpdateCount; }

void TGLBaseSceneObject::CheckEndUpdate() { PLATFORM_ASSERT_MSG(FUpdateCount > 0, "Unbalanced Begin/EndUpdate"); }

void TGLBaseSceneObject::EndUpdate() {
  CheckEndUpdate();
  if (--FUpdateCount == 0) NotifyChange(this);
}

void TGLBaseSceneObject::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  NotifyChange(this);
}

void TGLBaseSceneObject::SetShowAxes(bool Value) {
  if (FShowAxes == Value) return;
  FShowAxes = Value;
  NotifyChange(this);
}

void TGLBaseSceneObject::SetObjectsSorting(TGLObjectsSorting Value) {
  if (FObjectsSorting == Value) return;
  FObjectsSorting = Value;
  NotifyChange(this);
}

void TGLBaseSceneObject::SetVisibilityCulling(TGLVisibilityCulling Value) {
  if (FVisibilityCulling == Value) return;
  FVisibilityCulling = Value;
  NotifyChange(this);
}

void TGLBaseSceneObject::SetName(const std::string& NewName) {
  if (NewName == Name()) return;
  TGLCoordinatesUpdateAbleComponent::SetName(NewName);
}

TGLBehaviours* TGLBaseSceneObject::GetBehaviours() {
  if (!FGLBehaviours) FGLBehaviours = std::make_unique<TGLBehaviours>(this);
  return FGLBehaviours.get();
}

void TGLBaseSceneObject::SetBehaviours(const TGLBehaviours* Value) { GetBehaviours()->Assign(Value); }

TGLObjectEffects* TGLBaseSceneObject::GetEffects() {
  if (!FGLObjectEffects) FGLObjectEffects = std::make_unique<TGLObjectEffects>(this);
  return FGLObjectEffects.get();
}

void TGLBaseSceneObject::SetEffects(const TGLObjectEffects* Value) { GetEffects()->Assign(Value); }

void TGLBaseSceneObject::DefineProperties(platform::TFiler& Filer) {
  TGLCoordinatesUpdateAbleComponent::DefineProperties(Filer);
  // Each collection writes and reads itself through a form writer or reader of its own over
  // the property's data.
  const auto define = [&Filer](const char* Name, TXCollection* (*Get)(TGLBaseSceneObject&), TGLBaseSceneObject& O,
                               bool HasData) {
    Filer.DefineBinaryProperty(
        Name,
        [&O, Get](platform::TStream& S) {
          platform::TReader reader(S);
          Get(O)->ReadFromFiler(reader);
        },
        [&O, Get](platform::TStream& S) {
          platform::TWriter writer(S);
          Get(O)->WriteToFiler(writer);
        },
        HasData);
  };
  define("BehavioursData", [](TGLBaseSceneObject& O) -> TXCollection* { return O.GetBehaviours(); }, *this,
         HasBehaviours());
  define("EffectsData", [](TGLBaseSceneObject& O) -> TXCollection* { return O.GetEffects(); }, *this, HasEffects());
}

void TGLBaseSceneObject::DoProgress(const TProgressTimes& ProgressTimes) {
  // Handlers below may free children, behaviours or this object itself: the walk re-reads
  // the count and stops once the object is gone.
  TFreeWatch watch(this);
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TGLBaseSceneObject* child = GetChild(i);
    TFreeWatch childWatch(child);
    child->DoProgress(ProgressTimes);
    if (watch.Freed()) return;
    if (i < Count() && GetChild(i) == child) continue;
    // The children changed: go on below the child's new place, or below the place it had
    // when it is gone.
    if (!childWatch.Freed() && child->FParent == this)
      i = FChildren->IndexOf(child);
    else
      i = std::min(i, Count());
  }
  if (FGLBehaviours) FGLBehaviours->DoProgress(ProgressTimes);
  if (watch.Freed()) return;
  if (FGLObjectEffects) FGLObjectEffects->DoProgress(ProgressTimes);
  if (watch.Freed()) return;
  OnProgress(this, ProgressTimes.deltaTime, ProgressTimes.newTime);
}

TGLBaseSceneObject::TSceneUpdateHold::TSceneUpdateHold(const TGLBaseSceneObject* O)
    : FScene(O->FScene), FSceneWatch(O->FScene) {
  if (FScene) FScene->BeginUpdate();
}

TGLBaseSceneObject::TSceneUpdateHold::~TSceneUpdateHold() {
  if (!FScene || FSceneWatch.Freed()) return;
  try {
    FScene->EndUpdate();
  } catch (...) {  // only while unwinding: the first exception goes on
  }
}

void TGLBaseSceneObject::TSceneUpdateHold::Release() {
  TGLScene* scene = std::exchange(FScene, nullptr);
  if (scene && !FSceneWatch.Freed()) scene->EndUpdate();
}

void TGLBaseSceneObject::Assign(const platform::TPersistent* Source) {
  auto* src = dynamic_cast<TGLBaseSceneObject*>(const_cast<platform::TPersistent*>(Source));
  if (!src) {
    TGLCoordinatesUpdateAbleComponent::Assign(Source);
    return;
  }
  if (src == this) return;
  // Filling an object from its own ancestor or descendant would free the source's children
  // or copy the object being filled into itself without end: copy from a detached clone.
  if (IsInLineOf(src)) {
    std::unique_ptr<TGLBaseSceneObject> clone(
        static_cast<TGLBaseSceneObject*>(platform::CreateInstance(src->ClassType(), nullptr)));
    clone->Assign(src);
    Assign(clone.get());
    return;
  }
  TSceneUpdateHold hold(this);
  // Deleting the children fires handlers that may free this object or the source.
  const TFreeWatch self(this), source(src);
  DestroyHandles();
  FVisible = src->FVisible;
  src->RebuildMatrix();
  SetMatrix(src->FLocalMatrix);
  FShowAxes = src->FShowAxes;
  FObjectsSorting = src->FObjectsSorting;
  FVisibilityCulling = src->FVisibilityCulling;
  FRotation->Assign(src->FRotation.get());
  DeleteChildren();
  if (self.Freed() || source.Freed()) return;
  if (FScene) FScene->BeginUpdate();
  for (int32_t i = 0; i < src->Count(); ++i) {
    TGLBaseSceneObject* child = src->GetChild(i);
    AddNewChild(child->ClassType())->Assign(child);
  }
  if (FScene) FScene->EndUpdate();
  OnProgress = src->OnProgress;
  if (src->FGLBehaviours)
    GetBehaviours()->Assign(src->FGLBehaviours.get());
  else
    FGLBehaviours.reset();
  if (src->FGLObjectEffects)
    GetEffects()->Assign(src->FGLObjectEffects.get());
  else
    FGLObjectEffects.reset();
  SetTag(src->Tag());
  TagFloat = src->TagFloat;
  hold.Release();
}

void TGLBaseSceneObject::Loaded() {
  // Each step may send a change notice whose handler frees this object.
  const TFreeWatch self(this);
  TGLCoordinatesUpdateAbleComponent::Loaded();
  if (self.Freed()) return;
  FPosition->SetW(1);
  if (self.Freed()) return;
  if (FGLBehaviours) FGLBehaviours->Loaded();
  if (self.Freed()) return;
  if (FGLObjectEffects) FGLObjectEffects->Loaded();
}

void TGLBaseSceneObject::SetScene(TGLScene* Value) {
  if (Value == FScene) return;
  if (FScene) DestroyHandles();
  FScene = Value;
  RecountGeneratedVertices();
  for (int32_t i = 0; i < Count(); ++i) GetChild(i)->SetScene(Value);
}

void TGLBaseSceneObject::RecountGeneratedVertices() {
  // The scene counted in is reached through the link only: an object may name a scene that a
  // handler freed (its link went with the scene), and forget it without reaching it.
  TGLScene* counted = FCountedIn.Single();
  if (!counted) FCountedVertices = 0;
  const int64_t n = FScene ? GeneratedVertexCount() : 0;
  if (counted == (n > 0 ? FScene : nullptr) && n == FCountedVertices) return;
  if (counted && (counted != FScene || n == 0)) {
    counted->FGeneratedVertices -= FCountedVertices;
    FCountedVertices = 0;
    FCountedIn.UnlinkAll();
    counted = nullptr;
  }
  if (n == 0) return;
  if (!counted) FCountedIn.Link(FScene->FCountedObjects);
  FScene->FGeneratedVertices += n - FCountedVertices;
  FCountedVertices = n;
}

void TGLBaseSceneObject::CountingSceneGone(TGLScene*) { FCountedVertices = 0; }

double TGLBaseSceneObject::DetailScale() {
  RecountGeneratedVertices();
  const int64_t own = GeneratedVertexCount();
  if (!FScene) return DetailScaleFor(own, cSceneGeneratedVertexBudget);
  return DetailScaleFor(std::max(FScene->FGeneratedVertices, own), FScene->GeneratedVertexBudget);
}

double DetailScaleFor(int64_t Asked, int64_t Budget) {
  double f = 1;
  for (int k = 0; k < 62 && static_cast<double>(Asked) * f > static_cast<double>(Budget); ++k) f /= 2;
  return f;
}

int32_t ScaledDivisions(int32_t Divisions, double Factor, int32_t Floor) {
  if (Factor >= 1 || Divisions <= Floor) return Divisions;
  return std::max(Floor, static_cast<int32_t>(Divisions * Factor));
}

void TGLBaseSceneObject::DoAddedToParent() { OnAddedToParent(this); }

void TGLBaseSceneObject::DestroyHandles() {
  for (int32_t i = 0; i < Count(); ++i) GetChild(i)->DestroyHandles();
  DestroyHandle();
}

// Root object ------------------------------------------------------------------------------

TGLSceneRootObject::TGLSceneRootObject(platform::TComponent* AOwner) : TGLBaseSceneObject(AOwner) {
  auto* scene = dynamic_cast<TGLScene*>(AOwner);
  PLATFORM_ASSERT(scene != nullptr);
  ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  SetScene(scene);
}

}  // namespace engine3d
