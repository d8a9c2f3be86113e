// Everything the baker hands to the 3D engine: a face model as the free-form object's
// mesh, and a texture pair as its material's texture.
#pragma once

#include <string>

#include "app/model_load_report.h"
#include "platform/graphics/bitmap.h"

namespace engine3d {
class TGLFreeForm;
class TGLBitmap32;
}  // namespace engine3d

namespace app {

struct TOBJState;
class TProgressPump;

// ".OBJ" (upper-cased extension) goes to the OBJ reader, anything else to the sculpt-map
// reader; then the mesh is rebuilt and the progress reset. The report says what the
// reader could not use. A file that cannot be read raises and leaves the model and the
// mesh as they were.
TModelLoadReport LoadModelFile(TOBJState& Model, engine3d::TGLFreeForm& FreeForm, const std::string& FileName,
                               TProgressPump& Pump);
void LoadDefaultModel(TOBJState& Model, engine3d::TGLFreeForm& FreeForm, TProgressPump& Pump);

// One mesh object, three unshared vertices per face; any engine error is swallowed and
// leaves what was built so far.
void BuildFreeFormMesh(const TOBJState& Model, engine3d::TGLFreeForm& FreeForm);

// RGBA bytes from the colour pixels and the alpha plane, top row first.
void TexturePairToGLBitmap(platform::TBitmap& Colour, platform::TBitmap& Alpha, engine3d::TGLBitmap32& Bitmap);
// Hands the pair to the object's material texture; uploaded on the next frame.
void UploadTexture(platform::TBitmap& Colour, platform::TBitmap& Alpha, engine3d::TGLFreeForm& FreeForm);

}  // namespace app
