#include "engine3d/material/custom_scene_objects.h"

#include "engine3d/base/handler_scopes.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/scene/scene_buffer.h"

namespace engine3d {

namespace {

// What the concrete objects publish of the scene-object base, in stream order, and the hint.
// Behaviours and effects travel as the base's form data, never as properties.
template <class T>
void PublishSceneObjectProperties(platform::TClassBuilder<T>& b) {
  PublishPlacementProperties(b);
  b.template Custom<TGLObjectEffects*>(
       "Effects", [](const T& o) { return const_cast<T&>(o).GetEffects(); },
       [](T& o, TGLObjectEffects* const& v) { o.SetEffects(v); })
      .NotStored();
  b.Property("Hint", [](const T& o) { return o.Hint; }, [](T& o, const std::string& v) { o.Hint = v; })
      .Default("");
}

}  // namespace

PLATFORM_CLASS_INFO(TGLCustomSceneObject, TGLBaseSceneObject, {})
PLATFORM_CLASS_INFO(TGLSceneObject, TGLCustomSceneObject, {
  b.Property("Material", &TGLSceneObject::Material, &TGLSceneObject::SetMaterial);
  PublishSceneObjectProperties(b);
})
PLATFORM_CLASS_INFO(TGLImmaterialSceneObject, TGLCustomSceneObject, { PublishSceneObjectProperties(b); })
PLATFORM_CLASS_INFO(TGLCameraInvariantObject, TGLImmaterialSceneObject, {})

TGLCustomSceneObject::TGLCustomSceneObject(platform::TComponent* AOwner)
    : TGLBaseSceneObject(AOwner), FMaterial(std::make_unique<TGLMaterial>(this)) {}

TGLCustomSceneObject::~TGLCustomSceneObject() {
  if (!FMaterialKeeper) return;
  FMaterial->OwnerFreed();
  *FMaterialKeeper = std::move(FMaterial);
}

void TGLCustomSceneObject::Assign(const platform::TPersistent* Source) {
  TSceneUpdateHold hold(this);
  if (const auto* c = dynamic_cast<const TGLCustomSceneObject*>(Source)) {
    FMaterial->Assign(c->FMaterial.get());
    Hint = c->Hint;
  }
  TGLBaseSceneObject::Assign(Source);
  hold.Release();
}

void TGLCustomSceneObject::Loaded() {
  // The base's notices may reach a handler that frees this object.
  const TFreeWatch self(this);
  TGLBaseSceneObject::Loaded();
  if (!self.Freed()) FMaterial->Loaded();
}

void TGLCustomSceneObject::DestroyHandle() {
  TGLBaseSceneObject::DestroyHandle();
  FMaterial->DestroyHandles();
}

void TGLCustomSceneObject::DrawOnce(TRenderContextInfo& rci) {
  if (ObjectStyle.Contains(TGLObjectStyle::RenderWithoutList) || rci.compilingList)
    BuildGeometry(rci);
  else
    GL.glCallList(GetListHandle(rci));
}

bool TGLCustomSceneObject::DrawWithMaterial(TRenderContextInfo& rci, const std::function<void()>& Draw) {
  // The material decides the number of passes through its unapply answer. Freed by a
  // handler meanwhile, the object leaves its material here: its passes end undrawn and it is
  // unapplied, so that no state of it stays behind.
  std::unique_ptr<TGLMaterial> kept;
  const TValueScope keeping(this, FMaterialKeeper, FMaterialKeeper ? FMaterialKeeper : &kept);
  TGLMaterial* material = FMaterial.get();
  material->Apply(rci);
  bool again = true;
  while (again) {
    {
      // A pass whose drawing raises is the last: the material is unapplied (its shader would
      // stay active for the next frame otherwise) and the raise goes on.
      TUndoScope unapply([material, &rci] { material->UnApplyAfterRaise(rci); });
      if (!keeping.Freed()) Draw();
      unapply.Dismiss();
    }
    again = material->UnApply(rci);
  }
  return !keeping.Freed();
}

void TGLCustomSceneObject::RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) {
  // The geometry may come from a user handler, which may free the object (and its material).
  TFreeWatch watch(this);
  if (ARenderSelf) {
    if (rci.skipMaterials)
      DrawOnce(rci);
    else if (!DrawWithMaterial(rci, [&] { DrawOnce(rci); }))
      return;
  }
  if (ARenderChildren && !watch.Freed()) RenderChildren(0, Count() - 1, rci);
}

void TGLSceneObject::SetMaterial(const TGLMaterial* Value) {
  const TFreeWatch self(this);  // the material's notices may free the object
  Material()->Assign(Value);
  if (!self.Freed()) NotifyChange(this);
}

void TGLImmaterialSceneObject::RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) {
  TGLBaseSceneObject::RenderSelf(rci, ARenderSelf, ARenderChildren);
}

void TGLCameraInvariantObject::SetCamInvarianceMode(TGLCameraInvarianceMode Value) {
  if (Value == FCamInvarianceMode) return;
  FCamInvarianceMode = Value;
  NotifyChange(this);
}

void TGLCameraInvariantObject::Assign(const platform::TPersistent* Source) {
  if (const auto* c = dynamic_cast<const TGLCameraInvariantObject*>(Source)) FCamInvarianceMode = c->FCamInvarianceMode;
  TGLImmaterialSceneObject::Assign(Source);
}

void TGLCameraInvariantObject::RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) {
  if (FCamInvarianceMode == cimNone) {
    TGLImmaterialSceneObject::RenderSelf(rci, ARenderSelf, ARenderChildren);
    return;
  }
  GL.glPushMatrix();
  switch (FCamInvarianceMode) {
    case cimPosition:
      // Keeps its offset from the camera wherever it goes, while turning with the view.
      GL.glLoadMatrixf(&(rci.modelView ? *rci.modelView : IdentityHmgMatrix)[0].X);
      GL.glTranslatef(rci.cameraPosition.X, rci.cameraPosition.Y, rci.cameraPosition.Z);
      break;
    case cimOrientation:
      GL.glLoadIdentity();
      GL.glScalef(1, -1, -1);
      break;
    default:
      GL.glPopMatrix();
      PLATFORM_ASSERT(false);
  }
  const TMatrix4f local = CopyLocalMatrix();
  GL.glMultMatrixf(&local[0].X);
  TMatrix4f mv;
  GL.glGetFloatv(GL_MODELVIEW_MATRIX, &mv[0].X);
  // What is drawn may free the buffer: the frame then names none, and nothing is popped.
  if (rci.buffer) rci.buffer->PushModelViewMatrix(mv);
  try {
    TFreeWatch watch(this);
    if (ARenderSelf) DrawOnce(rci);
    if (ARenderChildren && !watch.Freed()) RenderChildren(0, Count() - 1, rci);
  } catch (...) {
    if (rci.buffer) rci.buffer->PopModelViewMatrix();
    GL.glPopMatrix();
    throw;
  }
  if (rci.buffer) rci.buffer->PopModelViewMatrix();
  GL.glPopMatrix();
}

void InitCustomSceneObjectClasses() {
  platform::RegisterClasses({TGLCustomSceneObject::StaticClass(), TGLSceneObject::StaticClass(),
                             TGLImmaterialSceneObject::StaticClass(), TGLCameraInvariantObject::StaticClass()});
}

void FinalCustomSceneObjectClasses() {
  for (platform::TClass c : {TGLCameraInvariantObject::StaticClass(), TGLImmaterialSceneObject::StaticClass(),
                             TGLSceneObject::StaticClass(), TGLCustomSceneObject::StaticClass()})
    platform::UnRegisterClass(c);
}

}  // namespace engine3d
