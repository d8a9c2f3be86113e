/*
 * Stores the parameters of one OpenGL light and reports their changes. The scalar setters skip
 * equal values; the colour setters copy the given values and notify on each call. Nothing here
 * talks to OpenGL: the scene holds the light in a slot and sends the stored values. Notices can
 * reach handlers that free the light, so code that continues after one checks a TFreeWatch.
 */
#include "engine3d/scene/light_source.h"

#include "engine3d/scene/scene.h"
#include "platform/rtl/scopes.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLLightSource, TGLBaseSceneObject, {
  b.Property("SpotDirection", &TGLLightSource::SpotDirection, &TGLLightSource::SetSpotDirection);
  b.Property("SpotExponent", &TGLLightSource::SpotExponent, &TGLLightSource::SetSpotExponent);
  b.Property("SpotCutOff", &TGLLightSource::SpotCutOff, &TGLLightSource::SetSpotCutOff);
  b.Property("ConstAttenuation", &TGLLightSource::ConstAttenuation, &TGLLightSource::SetConstAttenuation);
  b.Property("LinearAttenuation", &TGLLightSource::LinearAttenuation, &TGLLightSource::SetLinearAttenuation);
  b.Property("QuadraticAttenuation", &TGLLightSource::QuadraticAttenuation,
             &TGLLightSource::SetQuadraticAttenuation);
  b.Property("Shining", &TGLLightSource::Shining, &TGLLightSource::SetShining);
  b.Property("Ambient", &TGLLightSource::Ambient, &TGLLightSource::SetAmbient);
  b.Property("Diffuse", &TGLLightSource::Diffuse, &TGLLightSource::SetDiffuse);
  b.Property("Specular", &TGLLightSource::Specular, &TGLLightSource::SetSpecular);
  b.Property("LightStyle", &TGLLightSource::LightStyle, &TGLLightSource::SetLightStyle);
  b.Property("Position", &TGLLightSource::Position, &TGLLightSource::SetPosition);
})

TGLLightSource::TGLLightSource(platform::TComponent* AOwner)
    : TGLBaseSceneObject(AOwner),
      FSpotDirection(std::make_unique<TGLCoordinates3>(this, TVector4f{0, 0, -1, 0}, coordVector)),
      FAmbient(std::make_unique<TGLColor>(this, ColorBlack)),
      FDiffuse(std::make_unique<TGLColor>(this, ColorWhite)),
      FSpecular(std::make_unique<TGLColor>(this, ColorBlack)) {}

TGLLightSource::~TGLLightSource() {
  const platform::TDestructorScope ending;
  // The base destructor no longer sees a light, so the slot is given back here.
  if (Scene()) Scene()->RemoveLight(this);
  FSpecular.reset();
  FDiffuse.reset();
  FAmbient.reset();
  FSpotDirection.reset();
}

void TGLLightSource::SetSpotDirection(const TGLCoordinates3* Value) {
  // Value is read without a check and must not be null. Its w may be anything, as the step below
  // forces it to 0, making it a direction.
  FSpotDirection->SetDirectly(Value->AsVector());
  // The notice of the new w reaches the buffers' handlers, which may free the light.
  const TFreeWatch self(this);
  FSpotDirection->SetW(0);
  if (!self.Freed()) NotifyChange(this);
}

void TGLLightSource::SetSpotExponent(float Value) {
  if (FSpotExponent == Value) return;
  FSpotExponent = Value;
  NotifyChange(this);
}

void TGLLightSource::SetSpotCutOff(float Value) {
  if (FSpotCutOff == Value) return;
  // These are the cut-offs OpenGL accepts, 180 meaning light in all directions. A value such as
  // 120, or NaN, fails the test and leaves the old one in place without a notice.
  if ((Value >= 0 && Value <= 90) || Value == 180) {
    FSpotCutOff = Value;
    NotifyChange(this);
  }
}

// OpenGL divides a positional light's intensity by constant + linear * d + quadratic * d * d. With
// 1, 0.5 and 0, a point at distance 2 gets half the light. The three setters do no range check.
void TGLLightSource::SetConstAttenuation(float Value) {
  if (FConstAttenuation == Value) return;
  FConstAttenuation = Value;
  NotifyChange(this);
}

void TGLLightSource::SetLinearAttenuation(float Value) {
  if (FLinearAttenuation == Value) return;
  FLinearAttenuation = Value;
  NotifyChange(this);
}

void TGLLightSource::SetQuadraticAttenuation(float Value) {
  if (FQuadraticAttenuation == Value) return;
  FQuadraticAttenuation = Value;
  NotifyChange(this);
}

void TGLLightSource::SetShining(bool Value) {
  if (FShining == Value) return;
  // Changes the flag only; this setter does not give the light's slot back.
  FShining = Value;
  NotifyChange(this);
}

void TGLLightSource::SetAmbient(const TGLColor* Value) {
  // The light keeps its own colour object and takes over just the values, so Value stays with the
  // caller. It must not be null.
  FAmbient->Initialize(Value->Color());
  NotifyChange(this);
}

void TGLLightSource::SetDiffuse(const TGLColor* Value) {
  FDiffuse->Initialize(Value->Color());
  NotifyChange(this);
}

void TGLLightSource::SetSpecular(const TGLColor* Value) {
  FSpecular->Initialize(Value->Color());
  NotifyChange(this);
}

void TGLLightSource::SetLightStyle(TLightStyle Value) {
  if (FLightStyle == Value) return;
  FLightStyle = Value;
  NotifyChange(this);
}

void TGLLightSource::CoordinateChanged(TGLCustomCoordinates* Sender) {
  // The base tells the scene, whose buffers' handlers may free the light.
  const bool spot = Sender == FSpotDirection.get();
  const TFreeWatch self(this);
  TGLBaseSceneObject::CoordinateChanged(Sender);
  // A changed spot direction is reported as a transformation too; for other coordinates the base
  // call is all that happens.
  if (spot && !self.Freed()) TransformationChanged();
}

void TGLLightSource::RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) {
  (void)ARenderSelf;
  // Objects attached to a light are drawn even though the light itself has no shape.
  if (ARenderChildren && Count() > 0) RenderChildren(0, Count() - 1, rci);
}

}  // namespace engine3d
