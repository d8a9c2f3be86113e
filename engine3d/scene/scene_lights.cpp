// Sending the scene's light slots to OpenGL before each frame.
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/scene/light_source.h"
#include "engine3d/scene/scene.h"

namespace engine3d {

// Walks the light slots once, switching off the empty ones and those not shining, and sends the
// others their placement, colours, cone and attenuation. It expects the camera's view as the
// current model-view matrix and leaves that matrix as it found it.
void TGLScene::SetupLights(int32_t MaxLights) {
  const int32_t n = MaxLights < cSceneLightSlots ? MaxLights : cSceneLightSlots;
  GL.glPushMatrix();
  for (int32_t i = 0; i < n; ++i) {
    TGLLightSource* light = FLights[i];
    if (!light) {
      GL.glDisable(GL_LIGHT0 + i);
      continue;
    }
    const GLenum id = light->LightID();
    if (!light->Shining()) {
      GL.glDisable(id);
      continue;
    }
    GL.glEnable(id);
    // Every light starts from the view that was current when the set-up began.
    GL.glPopMatrix();
    // Saving the view again right after restoring it keeps the stack one level deep, however many
    // lights shine.
    GL.glPushMatrix();
    light->RebuildMatrix();
    if (light->LightStyle() == lsParallel) {
      const TMatrix4f m = light->AbsoluteMatrix();
      GL.glMultMatrixf(&m.Row[0].X);
      GL.glLightfv(id, GL_POSITION, light->SpotDirection()->AsAddress());
    } else {
      // Position is relative to the parent, so the light's own matrix would apply it twice.
      const TMatrix4f parentMatrix = light->Parent() ? light->Parent()->AbsoluteMatrix() : IdentityHmgMatrix;
      GL.glMultMatrixf(&parentMatrix.Row[0].X);
      GL.glLightfv(id, GL_POSITION, light->Position()->AsAddress());
    }
    GL.glLightfv(id, GL_AMBIENT, light->Ambient()->ColorAddress());
    GL.glLightfv(id, GL_DIFFUSE, light->Diffuse()->ColorAddress());
    GL.glLightfv(id, GL_SPECULAR, light->Specular()->ColorAddress());
    if (light->LightStyle() == lsSpot) {
      // At 180 OpenGL lights all directions equally, so direction and exponent have no effect.
      if (light->SpotCutOff() != 180) {
        GL.glLightfv(id, GL_SPOT_DIRECTION, light->SpotDirection()->AsAddress());
        GL.glLightfv(id, GL_SPOT_EXPONENT, light->SpotExponentAddress());
      }
      GL.glLightfv(id, GL_SPOT_CUTOFF, light->SpotCutOffAddress());
    } else {
      // OpenGL keeps light parameters between frames; this clears a cone left by an earlier spot
      // light.
      GL.glLightf(id, GL_SPOT_CUTOFF, 180);
    }
    GL.glLightfv(id, GL_CONSTANT_ATTENUATION, light->ConstAttenuationAddress());
    GL.glLightfv(id, GL_LINEAR_ATTENUATION, light->LinearAttenuationAddress());
    GL.glLightfv(id, GL_QUADRATIC_ATTENUATION, light->QuadraticAttenuationAddress());
  }
  GL.glPopMatrix();
  // Runs only when MaxLights exceeds the slot count.
  for (int32_t i = n; i < MaxLights; ++i) GL.glDisable(GL_LIGHT0 + i);
}

}  // namespace engine3d
