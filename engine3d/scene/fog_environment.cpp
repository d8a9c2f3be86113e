/*
 * Holds a render buffer's fog settings and sends them to fixed-function OpenGL. The setters store
 * a changed value and raise a change notice, without touching OpenGL. ApplyFog sends the whole
 * state in one go, reaching the context through its owner, which has to be a scene buffer.
 */
#include "engine3d/scene/fog_environment.h"

#include "engine3d/base/vector_geometry.h"
#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/scene/scene_buffer.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLFogEnvironment, TGLUpdateAbleObject, {
  b.Property("FogColor", &TGLFogEnvironment::FogColor, &TGLFogEnvironment::SetFogColor);
  b.Property("FogStart", &TGLFogEnvironment::FogStart, &TGLFogEnvironment::SetFogStart);
  b.Property("FogEnd", &TGLFogEnvironment::FogEnd, &TGLFogEnvironment::SetFogEnd);
  b.Property("FogMode", &TGLFogEnvironment::FogMode, &TGLFogEnvironment::SetFogMode);
  b.Property("FogDistance", &TGLFogEnvironment::FogDistance, &TGLFogEnvironment::SetFogDistance);
})

namespace {
// The driver's own distance mode, read the first time the default is applied.
GLint vDefaultFogDistanceMode = -1;
// Token values of the NV_fog_distance extension, valid in calls only where the driver reports it.
constexpr GLenum cFogDistanceModeNV = 0x855A, cEyeRadialNV = 0x855B, cEyePlaneAbsoluteNV = 0x855C;
}  // namespace

TGLFogEnvironment::TGLFogEnvironment(platform::TPersistent* AOwner)
    : TGLUpdateAbleObject(AOwner), FFogColor(std::make_unique<TGLColor>(this, ColorBlack)) {}

TGLFogEnvironment::~TGLFogEnvironment() = default;

void TGLFogEnvironment::SetFogColor(const TGLColor* Value) {
  // Null and an unchanged colour are ignored. The values are copied into the owned colour object,
  // so the caller keeps Value.
  if (Value && !Vec4SameBits(FFogColor->Color(), Value->Color())) {
    FFogColor->Initialize(Value->Color());
    NotifyChange(this);
  }
}

void TGLFogEnvironment::SetFogStart(float Value) {
  if (Value == FFogStart) return;
  FFogStart = Value;
  NotifyChange(this);
}

void TGLFogEnvironment::SetFogEnd(float Value) {
  if (Value == FFogEnd) return;
  FFogEnd = Value;
  NotifyChange(this);
}

void TGLFogEnvironment::SetFogMode(TFogMode Value) {
  if (Value == FFogMode) return;
  FFogMode = Value;
  NotifyChange(this);
}

void TGLFogEnvironment::SetFogDistance(TFogDistance Value) {
  if (Value == FFogDistance) return;
  FFogDistance = Value;
  NotifyChange(this);
}

void TGLFogEnvironment::Assign(const platform::TPersistent* Source) {
  // The fields are written directly instead of through the setters, so their separate notices are
  // replaced by the one below. Another class of source goes to the base.
  if (const auto* f = dynamic_cast<const TGLFogEnvironment*>(Source)) {
    FFogColor->Initialize(f->FFogColor->Color());
    FFogStart = f->FFogStart;
    FFogEnd = f->FFogEnd;
    FFogMode = f->FFogMode;
    FFogDistance = f->FFogDistance;
    NotifyChange(this);
    return;
  }
  TGLUpdateAbleObject::Assign(Source);
}

bool TGLFogEnvironment::IsAtDefaultValues() const {
  const TColorVector& c = FFogColor->Color();
  // Repeats the initial values of the constructor and the field initialisers; a changed default
  // has to be changed here as well.
  return c.X == 0 && c.Y == 0 && c.Z == 0 && c.W == 1 && FFogStart == 10 && FFogEnd == 1000 &&
         FFogMode == fmLinear && FFogDistance == fdDefault;
}

void TGLFogEnvironment::ApplyFog() {
  // Without an owning buffer, or before that buffer has a context, there is nothing to send to.
  auto* buffer = dynamic_cast<TGLSceneBuffer*>(Owner());
  TGLContext* context = buffer ? buffer->RenderingContext() : nullptr;
  if (!context) return;
  // Remembers whether this call activated the context, so that one the caller had active stays
  // active at the end.
  const bool activate = !context->IsActive();
  if (activate) context->Activate();
  switch (FFogMode) {
    case fmLinear: GL.glFogi(GL_FOG_MODE, GL_LINEAR); break;
    case fmExp:
    case fmExp2:
      GL.glFogi(GL_FOG_MODE, FFogMode == fmExp ? GL_EXP : GL_EXP2);
      // The exponential modes take their density from the colour's alpha: alpha 0.01 at distance
      // 100 leaves exp(-1), about 37 percent, of the object's colour in fmExp. OpenGL uses start
      // and end in linear mode only.
      GL.glFogf(GL_FOG_DENSITY, FFogColor->Alpha());
      break;
  }
  GL.glFogfv(GL_FOG_COLOR, FFogColor->ColorAddress());
  GL.glFogf(GL_FOG_START, FFogStart);
  GL.glFogf(GL_FOG_END, FFogEnd);
  // Without the extension these tokens would raise an OpenGL error, and the chosen distance has no
  // effect.
  if (GLFlags.NV_fog_distance) {
    switch (FFogDistance) {
      case fdEyeRadial: GL.glFogi(cFogDistanceModeNV, cEyeRadialNV); break;
      case fdEyePlane: GL.glFogi(cFogDistanceModeNV, cEyePlaneAbsoluteNV); break;
      case fdDefault:
        if (vDefaultFogDistanceMode == -1)
          GL.glGetIntegerv(cFogDistanceModeNV, &vDefaultFogDistanceMode);
        else
          GL.glFogi(cFogDistanceModeNV, vDefaultFogDistanceMode);
        break;
    }
  }
  if (activate) context->Deactivate();
}

}  // namespace engine3d
