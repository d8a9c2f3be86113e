// The "Shadow" bake: the texture being painted lit from the camera, an ambient level plus
// a diffuse term from the interpolated corner normal, the diffuse term dropped in self
// shadow; uncovered texels next to covered ones filled by a one-pass edge fill.
#pragma once

#include <cstdint>

#include "app/depth_buffer.h"
#include "app/face_model.h"
#include "platform/graphics/bitmap.h"

namespace app {

struct TSettings;

// Raises EInvalidOperation unless Bitmap is a 32-bit bitmap of at least Size x Size: the
// bakes address its pixels directly.
void RequireTexture(platform::TBitmap& Bitmap, int32_t Size);

// Lit (1 or 0) * Dot * DiffuseLevel + AmbientLevel.
double ShadeFactor(double Dot, int32_t Lit, const TSettings& Settings);
// The alpha byte of every pixel of a Size-square 32-bit bitmap := Value.
void SetColorAlpha(platform::TBitmap& Bitmap, uint8_t Value);
// Pixels whose alpha is 0 take the rounded mean of the painted (alpha 255) pixels within
// two pixels; filled pixels keep alpha 0, so the painted area grows by at most two.
void EdgeFillTexture(platform::TBitmap& Bitmap);
// EdgeFillTexture, then SetColorAlpha(Bitmap, 255), in one walk over the rows.
void EdgeFillTextureOpaque(platform::TBitmap& Bitmap);

// Source and Dest are 32-bit bitmaps of TextureSize square; Dest's alpha is 255 afterwards.
// The camera position is in the scene's y-up axes.
void BakeShading(const TOBJState& Model, platform::TBitmap& Source, platform::TBitmap& Dest, TProgressPump& Pump,
                 double CameraX, double CameraY, double CameraZ, const TSettings& Settings, TBakeBuffers& Buffers);
// The rasterisation, light direction L (unit, towards the light reversed).
void RasterShade(const TDbl3D& L, const TOBJState& Model, const TSelfShadow& Map, TProgressPump& Pump,
                 platform::TBitmap& Dest, platform::TBitmap& Source, const TSettings& Settings);

}  // namespace app
