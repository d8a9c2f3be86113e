// The node of every scene graph: children, placement (Position, Direction, Up, Scale and
// three remembered angles), lazily derived local and absolute matrices, change propagation
// to the scene, extents and hit tests, and the render traversal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine3d/base/bounding_box.h"
#include "engine3d/base/coordinates.h"
#include "engine3d/base/links.h"
#include "engine3d/base/notification_bases.h"
#include "engine3d/base/persistent_object.h"
#include "engine3d/base/vector_types.h"
#include "engine3d/scene/behaviours.h"
#include "engine3d/scene/scene_types.h"
#include "engine3d/scene/silhouette.h"

namespace engine3d {

class TGLScene;
class TGLListHandle;
struct TRenderContextInfo;

class TGLBaseSceneObject;
using TGLBaseSceneObjectClass = platform::TClass;

// Change flags of a scene object.
inline constexpr uint8_t ocTransformation = 1;     // local matrix stale
inline constexpr uint8_t ocAbsoluteMatrix = 2;     // absolute matrix stale
inline constexpr uint8_t ocInvAbsoluteMatrix = 4;  // inverse absolute matrix stale
inline constexpr uint8_t ocStructure = 8;          // display list must be rebuilt

// Box change flags.
inline constexpr uint8_t bcChildren = 1;  // a child's box changed
inline constexpr uint8_t bcSelf = 2;      // the object's own box changed

// The null box: eight points (0, 0, 0, 1).
extern const TCornerBox NullBoundingBox;

// What drawing the objects of one scene may generate from their detail settings (a sphere's
// slices and stacks, a line's division, a plane's tiles), in vertices, unless the scene sets
// another budget (TGLScene::GeneratedVertexBudget). A few hundred bytes of scene file can ask
// for any number of vertices; what the objects draw stays within this, all together.
inline constexpr int64_t cSceneGeneratedVertexBudget = int64_t{1} << 22;
// The objects the proxies of one pass may draw of their masters' trees, together, unless the
// scene sets another bound (TGLScene::ProxiedObjectBudget). Proxies of masters that hold
// proxies multiply what they draw level by level; ordinary scenes stay far below this.
inline constexpr int64_t cSceneProxiedObjectBudget = int64_t{1} << 22;
// The largest share 1, 1/2, 1/4... of Asked vertices that Budget holds.
double DetailScaleFor(int64_t Asked, int64_t Budget);
// The divisions of one dimension an object draws at the share Factor of them: never fewer
// than Floor (nor more than Divisions), so that objects of a modest detail keep it whole.
int32_t ScaledDivisions(int32_t Divisions, double Factor, int32_t Floor);

// What drawing an object with its visible descendants asks for (the object itself whether
// shown or not: a proxy draws a hidden master): the objects drawn, and the vertices their
// detail settings generate at full detail, leaving out (Vertices) or counting (AllVertices)
// what the proxies among them draw of their masters.
struct TDrawnTreeCounts {
  int64_t Objects = 1;
  int64_t Vertices = 0;
  int64_t AllVertices = 0;
};

class TGLBaseSceneObject : public TGLCoordinatesUpdateAbleComponent {
  PLATFORM_CLASS(TGLBaseSceneObject, TGLCoordinatesUpdateAbleComponent)
public:
  explicit TGLBaseSceneObject(platform::TComponent* AOwner);
  ~TGLBaseSceneObject() override;

  // Hierarchy ------------------------------------------------------------------------------
  int32_t Count() const;
  TGLBaseSceneObject* GetChild(int32_t Index) const;
  TGLBaseSceneObject* Parent() const { return FParent; }
  TGLScene* Scene() const { return FScene; }
  // AddChild, Insert and MoveTo raise EInvalidOperation, changing nothing, when the object
  // would end up under itself or one of its descendants, or when the child is a scene's root
  // object. A child that has another parent leaves it first; Insert checks its index before
  // that. A handler fired on the way (a buffer's change event, the added-to-parent event)
  // may free either object or place the child elsewhere: the call then ends there.
  virtual void AddChild(TGLBaseSceneObject* AChild);
  // A new child of class C whose owner is this object's owner, appended / inserted first.
  virtual TGLBaseSceneObject* AddNewChild(TGLBaseSceneObjectClass C);
  virtual TGLBaseSceneObject* AddNewChildFirst(TGLBaseSceneObjectClass C);
  // The same for a class known at compile time (constructed directly, so it need not be
  // registered or declare its own class information).
  template <class T>
  T* AddNewChild() {
    T* child = new T(Owner());
    AddChild(child);
    return child;
  }
  virtual void Insert(int32_t AIndex, TGLBaseSceneObject* AChild);
  virtual void Remove(TGLBaseSceneObject* AChild, bool KeepChildren);
  virtual void MoveTo(TGLBaseSceneObject* NewParent);
  void SetParent(TGLBaseSceneObject* NewParent) { MoveTo(NewParent); }
  int32_t GetIndex() const;
  void SetIndex(int32_t NewIndex);
  virtual void DeleteChildren();
  // Frees every camera of the subtree, lifting its children to the camera's parent first.
  void DeleteCameraChildren();
  // Raises EInvalidOperation when AChild is this object, one of its ancestors or a root object.
  void CheckCanHoldChild(const TGLBaseSceneObject* AChild) const;
  // True when Other is an ancestor or a descendant of this object.
  bool IsInLineOf(const TGLBaseSceneObject* Other) const;

  // Form-streaming protocol. GetChildren visits the children in order, sub-components left out.
  void GetChildren(const std::function<void(platform::TComponent*)>& Proc,
                   platform::TComponent* Root) const override;
  platform::TComponent* GetParentComponent() const override;
  bool HasParent() const override { return FParent != nullptr; }
  void SetParentComponent(platform::TComponent* Value) override;
  // The form-stream data "BehavioursData" and "EffectsData", each written only when its
  // collection holds an item.
  void DefineProperties(platform::TFiler& Filer) override;

  // Placement ------------------------------------------------------------------------------
  TGLCoordinates3* Position() const { return FPosition.get(); }
  TGLCoordinates3* Direction() const { return FDirection.get(); }
  TGLCoordinates3* Up() const { return FUp.get(); }
  TGLCoordinates3* Scale() const { return FScaling.get(); }
  void SetPosition(const TGLCoordinates3* V);
  // A vector whose x, y and z are all 0 is ignored.
  void SetDirection(const TGLCoordinates3* V);
  void SetUp(const TGLCoordinates3* V);
  void SetScale(const TGLCoordinates3* V);

  float PitchAngle() const { return FRotation->X(); }
  float TurnAngle() const { return FRotation->Y(); }
  float RollAngle() const { return FRotation->Z(); }
  void SetPitchAngle(float Value);
  void SetTurnAngle(float Value);
  void SetRollAngle(float Value);

  const TMatrix4f& LocalMatrix();
  TMatrix4f CopyLocalMatrix() { return LocalMatrix(); }
  void SetMatrix(const TMatrix4f& M);
  void RebuildMatrix();
  const TMatrix4f& AbsoluteMatrix();
  TMatrix4f CopyAbsoluteMatrix() { return AbsoluteMatrix(); }
  const TMatrix4f& InvAbsoluteMatrix();
  TMatrix4f CopyInvAbsoluteMatrix() { return InvAbsoluteMatrix(); }
  TVector4f AbsolutePosition();
  TVector4f AbsoluteUp();
  TVector4f AbsoluteDirection();
  TVector4f LocalToAbsolute(const TVector4f& V);
  TVector4f AbsoluteToLocal(const TVector4f& V);
  TVector4f LeftVector() const;
  void MoveAroundTarget(TGLBaseSceneObject* Target, float PitchDelta, float TurnDelta);

  // Change and update ----------------------------------------------------------------------
  void NotifyChange(platform::TObject* Sender) override;
  void CoordinateChanged(TGLCustomCoordinates* Sender) override;
  virtual void TransformationChanged();
  virtual void StructureChanged();
  void ClearStructureChanged();
  void InvalidateAbsoluteMatrices();
  virtual void BeginUpdate();
  virtual void EndUpdate();
  bool IsUpdating() const;
  uint8_t Changes() const { return FChanges; }
  uint8_t BoxChanges() const { return FBBChanges; }
  void SetBoxChanges(uint8_t Value);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool Value);
  bool ShowAxes() const { return FShowAxes; }
  void SetShowAxes(bool Value);
  TGLObjectsSorting ObjectsSorting() const { return FObjectsSorting; }
  void SetObjectsSorting(TGLObjectsSorting Value);
  TGLVisibilityCulling VisibilityCulling() const { return FVisibilityCulling; }
  void SetVisibilityCulling(TGLVisibilityCulling Value);
  void SetName(const std::string& NewName) override;

  TGLObjectStyles ObjectStyle;
  float TagFloat = 0;
  float GetTagFloat() const { return TagFloat; }
  void SetTagFloat(float V) { TagFloat = V; }
  TGLProgressEvent OnProgress;
  platform::TNotifyEvent OnAddedToParent;

  TGLBehaviours* GetBehaviours();
  void SetBehaviours(const TGLBehaviours* Value);
  TGLObjectEffects* GetEffects();
  void SetEffects(const TGLObjectEffects* Value);
  bool HasBehaviours() const { return FGLBehaviours && FGLBehaviours->Count() > 0; }
  bool HasEffects() const { return FGLObjectEffects && FGLObjectEffects->Count() > 0; }

  void DoProgress(const TProgressTimes& ProgressTimes) override;
  void Assign(const platform::TPersistent* Source) override;
  void Loaded() override;
  virtual void SetScene(TGLScene* Value);
  virtual bool IsBlended() { return false; }
  virtual void DoAddedToParent();
  // Releases the display lists of the subtree (children first).
  void DestroyHandles();
  virtual void DestroyHandle();

  // Extents and hit tests ------------------------------------------------------------------
  virtual TVector4f BarycenterPosition();
  virtual TVector4f HalfExtents();
  TVector4f AxisAlignedDimensions();
  TAxisAlignedBox AxisAlignedBoundingBoxUnscaled(bool IncludeChildren = true);
  TAxisAlignedBox AxisAlignedBoundingBox(bool IncludeChildren = true);
  float BoundingSphereRadius();
  float BoundingSphereRadiusUnscaled();
  virtual TCornerBox BoundingBoxCorners();
  const TCornerBox& OwnBoundingBox();
  const TCornerBox& ChildrenBoundingBox();
  const TCornerBox& BoundingBoxWithChildren();
  TAxisAlignedBox AbsoluteAxisAlignedBox();
  virtual bool PointInObject(const TVector4f& Point);
  virtual bool RayIntersect(const TVector4f& RayStart, const TVector4f& RayVector, TVector4f* IntersectPoint = nullptr,
                            TVector4f* IntersectNormal = nullptr);
  virtual std::unique_ptr<TGLSilhouette> BuildSilhouette(const TGLSilhouetteRequest& Request);

  // Rendering ------------------------------------------------------------------------------
  // Vertices BuildGeometry generates from the object's detail settings at full detail; 0 for
  // an object whose geometry is its data (or fixed).
  virtual int64_t GeneratedVertexCount() const { return 0; }
  // The share of its detail the object draws with: 1 while its scene's shown objects together
  // ask for no more than the scene's budget, else the largest share 1/2, 1/4... that fits them
  // all. An object outside a scene is held to the default budget alone. The settings
  // themselves (what a file stores) are never changed.
  double DetailScale();
  // Kept current as objects change, show or hide, join or leave (one step per object above).
  const TDrawnTreeCounts& DrawnTree() const { return FDrawnTree; }
  void Render(TRenderContextInfo& rci);
  virtual void RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren);
  virtual void RenderChildren(int32_t FirstChildIndex, int32_t LastChildIndex, TRenderContextInfo& rci);
  virtual uint32_t GetListHandle(TRenderContextInfo& rci);
  bool HasValidList() const;
  virtual void BuildGeometry(TRenderContextInfo& rci) { (void)rci; }
  void DrawAxes(TRenderContextInfo& rci, uint16_t Pattern);

protected:
  // Holds the change notices of the object's scene while a copy runs, so that no buffer's
  // handler frees the object in the middle of it: the buffers hear of the copy once, when the
  // outermost hold is released, as the copy's last step. Unwinding releases it silently.
  class TSceneUpdateHold {
  public:
    explicit TSceneUpdateHold(const TGLBaseSceneObject* O);
    ~TSceneUpdateHold();
    TSceneUpdateHold(const TSceneUpdateHold&) = delete;
    TSceneUpdateHold& operator=(const TSceneUpdateHold&) = delete;
    // Ends the hold; the notice it sends may free the object and the scene.
    void Release();

  private:
    TGLScene* FScene;
    TFreeWatch FSceneWatch;
  };

  void CheckEndUpdate();
  bool IsLoading() const;
  // Brings the object's own count in the drawn trees above it up to date (StructureChanged,
  // joining a parent and every draw do).
  void RecountGeneratedVertices();
  // The object whose drawn tree this one draws in its place (a proxy's master), or null. Its
  // count is then that tree's vertices, kept current as the tree changes, and is left out of
  // the Vertices of the trees above it: a proxy drawn by another proxy counts its own master.
  virtual TGLBaseSceneObject* CountedMaster() const { return nullptr; }
  void SetAngle(int Axis, float Value);

  std::unique_ptr<TGLCoordinates3> FPosition, FDirection, FUp, FScaling, FRotation;

private:
  // Remove's work; a move within the tree keeps the child's scene (LeaveScene false), which
  // its new parent sets.
  void RemoveChild(TGLBaseSceneObject* AChild, bool KeepChildren, bool LeaveScene);
  // AddChild's and Insert's first step: takes AChild out of the parent it has. False when the
  // notices freed this object or the child, or a handler placed the child elsewhere (it has the
  // last word).
  bool LeaveOldParent(TGLBaseSceneObject* AChild, const TFreeWatch& Self, const TFreeWatch& Child);

  TMatrix4f FLocalMatrix = IdentityHmgMatrix;
  TMatrix4f FAbsoluteMatrix = IdentityHmgMatrix;
  TMatrix4f FInvAbsoluteMatrix = IdentityHmgMatrix;
  std::unique_ptr<TGLListHandle> FListHandle;
  uint8_t FChanges = ocTransformation | ocAbsoluteMatrix | ocInvAbsoluteMatrix | ocStructure;
  TGLBaseSceneObject* FParent = nullptr;
  TGLScene* FScene = nullptr;
  uint8_t FBBChanges = bcChildren | bcSelf;
  TCornerBox FBoundingBoxPersonalUnscaled, FBoundingBoxOfChildren, FBoundingBoxIncludingChildren;
  std::unique_ptr<TPersistentObjectList> FChildren;
  bool FVisible = true;
  int32_t FUpdateCount = 0;
  bool FShowAxes = false;
  bool FIsCalculating = false;
  TGLObjectsSorting FObjectsSorting = osInherited;
  TGLVisibilityCulling FVisibilityCulling = vcInherited;
  std::unique_ptr<TGLBehaviours> FGLBehaviours;
  std::unique_ptr<TGLObjectEffects> FGLObjectEffects;
  // Counts changes of the children list, so that a walk can tell that a handler changed it.
  uint32_t FChildrenVersion = 0;
  // The object's own count as last taken (in FDrawnTree's AllVertices, and in its Vertices
  // unless it counts a master), and the share of its detail its display list was made with.
  int64_t FCountedVertices = 0;
  bool FCountedInVertices = true;
  double FListDetailScale = 1;
  TDrawnTreeCounts FDrawnTree;
  // Adds Delta to the drawn trees of this object and of each parent up to the first hidden
  // object (whose parent does not draw it), and to the count of every proxy of theirs whose
  // master's Vertices change. Every change of a count goes through here.
  void AddToDrawnTrees(const TDrawnTreeCounts& Delta);
  void MasterTreeChanged(int64_t Vertices);
  // The children list's changes: the child's drawn tree joins or leaves this one's.
  void ChildJoined(TGLBaseSceneObject* AChild);
  void ChildLeft(TGLBaseSceneObject* AChild);
  void ShowInParent(bool Value);
  // A proxy's end: its master. A master's end: the proxies that count its tree.
  TLinks<TGLBaseSceneObject, TGLBaseSceneObject, 1> FCountedMaster{this, &TGLBaseSceneObject::CountedMasterGone};
  void CountedMasterGone(TGLBaseSceneObject* Master);
  TLinks<TGLBaseSceneObject, TGLBaseSceneObject, 1> FCountingProxies{this};

};

// The parent of every top-level object of a scene; its owner must be a TGLScene.
class TGLSceneRootObject : public TGLBaseSceneObject {
  PLATFORM_CLASS(TGLSceneRootObject, TGLBaseSceneObject)
public:
  explicit TGLSceneRootObject(platform::TComponent* AOwner);
};

// Draws six stippled half-axes of length L from the origin, lighter in the positive direction.
void DrawAxes(TRenderContextInfo& rci, uint16_t Pattern, float L);


}  // namespace engine3d
