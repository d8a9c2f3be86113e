// The "Bake" action: the placed source picture projected onto the object along one of six
// axis directions and painted into the texture being painted, in texture space.
#pragma once

#include <cstdint>

#include "app/depth_buffer.h"
#include "app/face_model.h"
#include "platform/graphics/bitmap.h"

namespace app {

struct TSettings;

struct TSourceDirEntry {
  int32_t YAxis, XAxis, DepthAxis;  // 0 = x, 1 = y, 2 = z
  int32_t XSign, YSign, DepthSign;  // +1 or -1
};

// Indexed by SourceDirection: from +z, -z, -x, +x, -y, +y.
extern const TSourceDirEntry SourceDirTable[6];

// Where the source picture lies over the 256 x 256 preview, in preview pixels.
struct TSourcePlacement {
  double SrcOffsetX = 0, SrcOffsetY = 0, SrcWidth = 256, SrcHeight = 256;
};

struct TPicturePoint {
  double px, py, depth;
};

// Position in the 256 x 256 preview and depth (larger = nearer the side the picture
// comes from) of a model point.
TPicturePoint PicturePoint(const TSourceDirEntry& Entry, const TDbl3D& P);
// The unit vector along DepthAxis with the sign DepthSign.
TDbl3D ProjectionDirection(const TSourceDirEntry& Entry);

struct TBGR {
  uint8_t b, g, r;
  bool operator==(const TBGR&) const = default;
};

// The bilinear sample of the 32-bit Source through the placement; white outside it (and
// for a placement that gives no position, such as one of width 0). A position within a
// millionth of a pixel outside an edge (rounding in the interpolation) takes the edge pixel.
TBGR SampleSource(platform::TBitmap& Source, double px, double py, const TSourcePlacement& Placement);

// Paints Source onto Dest (TextureSize square, 32-bit): in "Sunrays" (BakeType 0) only
// texels facing the direction and not hidden, in "X-ray" (1) every covered texel.
void BakeFromSource(const TOBJState& Model, const TSourceDirEntry& Entry, TProgressPump& Pump,
                    platform::TBitmap& Dest, platform::TBitmap& Source, const TSourcePlacement& Placement,
                    const TSettings& Settings, TBakeBuffers& Buffers);
void ProjectSourceToTexture(const TOBJState& Model, const TSelfShadow& Map, const TSourceDirEntry& Entry,
                            TProgressPump& Pump, platform::TBitmap& Dest, platform::TBitmap& Source,
                            const TSourcePlacement& Placement, int32_t BakeType, int32_t TextureSize);

}  // namespace app
