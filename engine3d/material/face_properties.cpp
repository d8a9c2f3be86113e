/*
 * Holds the colours, shininess and polygon mode of a face, and a separate set of depth-buffer
 * settings, and sends both to OpenGL at render time. Setters limit the value where it has a range,
 * return early if nothing changes, and otherwise store it and call NotifyChange. The Apply methods
 * change no field; they pass the stored values on, mostly through the render context's state
 * cache.
 */
#include "engine3d/material/face_properties.h"

#include <algorithm>

#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_state_cache.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLFaceProperties, TGLUpdateAbleObject, {
  b.Property("Ambient", &TGLFaceProperties::Ambient, &TGLFaceProperties::SetAmbient);
  b.Property("Diffuse", &TGLFaceProperties::Diffuse, &TGLFaceProperties::SetDiffuse);
  b.Property("Emission", &TGLFaceProperties::Emission, &TGLFaceProperties::SetEmission);
  b.Property("Shininess", &TGLFaceProperties::Shininess, &TGLFaceProperties::SetShininess).Default(0);
  b.Property("PolygonMode", &TGLFaceProperties::PolygonMode, &TGLFaceProperties::SetPolygonMode).Default(pmFill);
  b.Property("Specular", &TGLFaceProperties::Specular, &TGLFaceProperties::SetSpecular);
})
PLATFORM_CLASS_INFO(TGLDepthProperties, TGLUpdateAbleObject, {
  b.Property("ZNear", &TGLDepthProperties::ZNear, &TGLDepthProperties::SetZNear).Default(0.0f);
  b.Property("ZFar", &TGLDepthProperties::ZFar, &TGLDepthProperties::SetZFar).Default(1.0f);
  b.Property("DepthCompareFunction", &TGLDepthProperties::DepthCompareFunction,
             &TGLDepthProperties::SetDepthCompareFunction);
  b.Property("DepthTest", &TGLDepthProperties::DepthTest, &TGLDepthProperties::SetDepthTest);
  b.Property("DepthWrite", &TGLDepthProperties::DepthWrite, &TGLDepthProperties::SetDepthWrite);
})

GLenum PolygonModeToGL(TPolygonMode M) {
  // Indexed by the enum's numeric value without a range check, so the entries must stay in the
  // order of TPolygonMode.
  static constexpr GLenum t[] = {GL_FILL, GL_LINE, GL_POINT};
  return t[static_cast<int>(M)];
}

// The four colours are created with this object as their owner and live as long as it does.
TGLFaceProperties::TGLFaceProperties(platform::TPersistent* AOwner)
    : TGLUpdateAbleObject(AOwner),
      FAmbient(std::make_unique<TGLColor>(this, ColorGray20)),
      FDiffuse(std::make_unique<TGLColor>(this, ColorGray80)),
      FEmission(std::make_unique<TGLColor>(this, ColorBlack)),
      FSpecular(std::make_unique<TGLColor>(this, ColorBlack)) {}

TGLFaceProperties::~TGLFaceProperties() = default;

void TGLFaceProperties::SetShininess(int32_t V) {
  // Clamping comes before the narrowing to a byte, which would wrap: 300 would be stored as 44. It
  // also comes before the comparison, so -5 on a face already at 0 gives no notice.
  V = std::clamp(V, 0, cMaxShininess);
  if (V == FShininess) return;
  FShininess = static_cast<uint8_t>(V);
  NotifyChange(this);
}

void TGLFaceProperties::SetPolygonMode(TPolygonMode V) {
  if (V == FPolygonMode) return;
  FPolygonMode = V;
  NotifyChange(this);
}

void TGLFaceProperties::Assign(const platform::TPersistent* Source) {
  const auto* f = dynamic_cast<const TGLFaceProperties*>(Source);
  // A null source or one of another class leaves everything unchanged and sends no notice.
  if (!f) return;
  // The values are copied into the existing colour objects, so each face keeps its own and
  // pointers to them stay valid.
  FAmbient->Initialize(f->FAmbient->Color());
  FDiffuse->Initialize(f->FDiffuse->Color());
  FEmission->Initialize(f->FEmission->Color());
  FSpecular->Initialize(f->FSpecular->Color());
  FShininess = f->FShininess;
  FPolygonMode = f->FPolygonMode;
  NotifyChange(this);
}

void TGLFaceProperties::Apply(TRenderContextInfo& Info, GLenum Face) {
  Info.stateCache->SetMaterialColors(Face, FEmission->Color(), FAmbient->Color(), FDiffuse->Color(),
                                     FSpecular->Color(), FShininess);
  Info.stateCache->SetPolygonMode(Face, PolygonModeToGL(FPolygonMode));
}

void TGLFaceProperties::ApplyNoLighting(TRenderContextInfo& Info, GLenum Face) {
  // Without lighting OpenGL uses just the current colour, so diffuse stands for the whole
  // material. That colour is not kept per face: a later call for the other face replaces it. The
  // call reads four consecutive floats starting at X.
  GL.glColor4fv(&FDiffuse->Color().X);
  Info.stateCache->SetPolygonMode(Face, PolygonModeToGL(FPolygonMode));
}

// ---------------------------------------------------------------------------------------

void TGLDepthProperties::SetZNear(float V) {
  V = std::clamp(V, 0.0f, 1.0f);
  if (V == FZNear) return;
  FZNear = V;
  NotifyChange(this);
}

void TGLDepthProperties::SetZFar(float V) {
  // Not checked against FZNear: OpenGL accepts a near value above the far one, which reverses the
  // depth mapping.
  V = std::clamp(V, 0.0f, 1.0f);
  if (V == FZFar) return;
  FZFar = V;
  NotifyChange(this);
}

void TGLDepthProperties::SetDepthCompareFunction(TGLDepthCompareFunc V) {
  if (V == FFunc) return;
  FFunc = V;
  NotifyChange(this);
}

void TGLDepthProperties::SetDepthTest(bool V) {
  if (V == FDepthTest) return;
  FDepthTest = V;
  NotifyChange(this);
}

void TGLDepthProperties::SetDepthWrite(bool V) {
  if (V == FDepthWrite) return;
  FDepthWrite = V;
  NotifyChange(this);
}

void TGLDepthProperties::Assign(const platform::TPersistent* Source) {
  const auto* d = dynamic_cast<const TGLDepthProperties*>(Source);
  if (!d) return;
  FZNear = d->FZNear;
  FZFar = d->FZFar;
  FFunc = d->FFunc;
  FDepthTest = d->FDepthTest;
  FDepthWrite = d->FDepthWrite;
  // Sent once, after all the fields are copied, so a listener does not see a half-copied state.
  NotifyChange(this);
}

void TGLDepthProperties::Apply(TRenderContextInfo& Info) {
  TGLStateCache& c = *Info.stateCache;
  // Both flags must agree: the context can switch testing off for whatever it draws, but cannot
  // force it on for settings that have it off.
  if (FDepthTest && Info.depthTestOn) c.EnableState(gsDepthTest);
  else c.DisableState(gsDepthTest);
  // The remaining state is set even with the test off, so no earlier depth settings carry over.
  // OpenGL itself writes no depth while the test is disabled, whatever FDepthWrite says.
  c.SetDepthWriting(FDepthWrite);
  c.SetDepthFunc(DepthCompareFuncToGL(FFunc));
  c.SetDepthRange(FZNear, FZFar);
}

}  // namespace engine3d
