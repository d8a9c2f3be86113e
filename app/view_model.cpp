/*
 * Turns model files and texture pairs into what the 3D engine draws. A load reads into a fresh
 * model, moves it into the caller's and rebuilds the free-form object's mesh from it, so the mesh
 * follows the model in use. The mesh is unindexed in effect: corner j of face f is vertex 3 * f +
 * j. Textures take a separate path, through a temporary RGBA bitmap into the image of the object's
 * material, which is then told that it changed.
 */
#include "app/view_model.h"

#include <cctype>
#include <memory>
#include <utility>

#include "app/face_model.h"
#include "app/obj_reader.h"
#include "app/progress_pump.h"
#include "app/sculpt_reader.h"
#include "engine3d/material/gl_material.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/face_groups.h"
#include "engine3d/mesh/mesh_utils.h"
#include "engine3d/texture/gl_bitmap32.h"
#include "engine3d/texture/gl_texture.h"
#include "engine3d/texture/texture_image.h"

namespace app {

namespace {

// The extension with its dot, upper-cased, or empty when the name has none. A dot before the last
// slash belongs to a folder, so "maps.v2/head" gives an empty result.
std::string UpperExtension(const std::string& FileName) {
  const size_t Slash = FileName.find_last_of("/\\");
  const size_t Dot = FileName.rfind('.');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return {};
  std::string E = FileName.substr(Dot);
  // The unsigned char step matters because toupper is undefined for negative values, which bytes
  // above 127 can be.
  for (char& C : E) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return E;
}

}  // namespace

TModelLoadReport LoadModelFile(TOBJState& Model, engine3d::TGLFreeForm& FreeForm, const std::string& FileName,
                               TProgressPump& Pump) {
  // The progress bar is idle again on every path.
  struct TResetProgress {
    TProgressPump& Pump;
    ~TResetProgress() { Pump.SetPosition(0); }
  } Reset{Pump};
  // Read aside: a file that cannot be opened must not take the user's model with it.
  TOBJState Loaded;
  TModelLoadReport Report;
  if (UpperExtension(FileName) == ".OBJ")
    LoadObjFile(Loaded, FileName, Pump, &Report);
  else
    LoadSculptMap(Loaded, FileName, Pump, &Report);
  // Reached only when the reader did not raise, so the caller's model is replaced whole or not at
  // all.
  Model = std::move(Loaded);
  BuildFreeFormMesh(Model, FreeForm);
  return Report;
}

void LoadDefaultModel(TOBJState& Model, engine3d::TGLFreeForm& FreeForm, TProgressPump& Pump) {
  MakeDefaultSphere(Model, Pump);
  BuildFreeFormMesh(Model, FreeForm);
  Pump.SetPosition(0);
}

void BuildFreeFormMesh(const TOBJState& Model, engine3d::TGLFreeForm& FreeForm) {
  using namespace engine3d;
  try {
    TMeshObjectList* List = FreeForm.MeshObjects();
    List->Clear();
    TMeshObject* Mesh = TMeshObject::CreateOwned(List);
    Mesh->Mode = momFaceGroups;
    for (int32_t f = 0; f < Model.Count; ++f) {
      const TObjFace& F = Model.Faces[static_cast<size_t>(f)];
      for (int j = 0; j < 3; ++j) {
        Mesh->Vertices()->Add(TAffineVector{static_cast<float>(F.V[j].x), static_cast<float>(F.V[j].y),
                                            static_cast<float>(F.V[j].z)});
        Mesh->TexCoords()->Add(TAffineVector{static_cast<float>(F.UV[j].u), static_cast<float>(F.UV[j].v), 0.0f});
      }
    }
    // The face group list owns the new group.
    auto* Group = new TFGVertexIndexList(Mesh->FaceGroups());
    Group->Mode = fgmmTriangles;
    // The index list simply counts up, because the loop above added the corners in face order:
    // face 2 uses vertices 6, 7 and 8.
    for (int32_t i = 0; i < 3 * Model.Count; ++i) Group->Add(i);
    std::unique_ptr<TAffineVectorList> Normals = AverageVertexNormals(Mesh->Vertices(), Group->VertexIndices());
    Mesh->SetNormals(Normals.get());
    FreeForm.StructureChanged();
  } catch (...) {
  }
}

void TexturePairToGLBitmap(platform::TBitmap& Colour, platform::TBitmap& Alpha, engine3d::TGLBitmap32& Bitmap) {
  const int32_t W = Colour.Width();
  const int32_t H = Colour.Height();
  Bitmap.SetWidth(W);
  Bitmap.SetHeight(H);
  Bitmap.SetBlank(false);
  // The step between pixels follows the format, 4 for 32-bit. The loop reads three bytes a pixel,
  // so narrower formats do not fit here.
  const int32_t Bytes = platform::PixelFormatBits(Colour.PixelFormat()) / 8;
  for (int32_t i = 0; i < H; ++i) {
    const uint8_t* Src = Colour.ScanLine(i);
    // The alpha bitmap may be smaller than the colour one; texels beyond its rows or columns
    // become opaque.
    const uint8_t* A = i < Alpha.Height() ? Alpha.ScanLine(i) : nullptr;
    // Texture row i (t near i / T) is the row the bakes painted for v = i / T.
    uint8_t* Dst = Bitmap.ScanLine(i);
    for (int32_t x = 0; x < W; ++x) {
      const uint8_t* P = Src + static_cast<size_t>(x) * static_cast<size_t>(Bytes);
      // Blue and red change places here, from the bitmap's BGR order to RGBA.
      Dst[4 * x + 0] = P[2];
      Dst[4 * x + 1] = P[1];
      Dst[4 * x + 2] = P[0];
      Dst[4 * x + 3] = (A && x < Alpha.Width()) ? A[x] : 255;
    }
  }
}

void UploadTexture(platform::TBitmap& Colour, platform::TBitmap& Alpha, engine3d::TGLFreeForm& FreeForm) {
  auto Temp = std::make_unique<engine3d::TGLBitmap32>();
  TexturePairToGLBitmap(Colour, Alpha, *Temp);
  engine3d::TGLTexture* Texture = FreeForm.Material()->GetTexture();
  engine3d::TGLTextureImage* Image = Texture->Image();
  Image->GetBitmap32(GL_TEXTURE_2D)->Assign(Temp.get());
  Image->NotifyChange(nullptr);
}

}  // namespace app
