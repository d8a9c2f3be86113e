/*
 * Runs the three class registration steps in order at start-up, while shut-down runs just the
 * texture images' own step.
 */
#include "engine3d/texture/texture_startup.h"

#include "engine3d/texture/gl_bitmap32.h"
#include "engine3d/texture/gl_texture.h"
#include "engine3d/texture/texture_image.h"

namespace engine3d {

void InitEngineTextures() {
  InitGLBitmap32Classes();
  InitGLTextureClasses();
  InitGLTextureImages();
}

void FinalEngineTextures() { FinalGLTextureImages(); }

}  // namespace engine3d
