// The model and texture as the 3D engine receives them.
#include <gtest/gtest.h>

#include "app/face_model.h"
#include "app/progress_pump.h"
#include "app/sculpt_reader.h"
#include "app/view_model.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/face_groups.h"
#include "engine3d/texture/gl_bitmap32.h"

namespace {

using namespace engine3d;

// Checks how a face model and a pair of bitmaps become what the 3D engine draws. BuildFreeFormMesh
// replaces the free form's content with one mesh that holds three vertices, normals and texture
// coordinates of its own for each face. TexturePairToGLBitmap merges a colour and an alpha bitmap
// into one RGBA image.
TEST(ViewModel, SphereGivesOneMeshOfUnsharedTriangles) {
  app::TOBJState Model;
  app::TProgressPump Pump;
  TGLFreeForm FreeForm(nullptr);
  app::LoadDefaultModel(Model, FreeForm, Pump);
  ASSERT_EQ(Model.Count, 2048);
  // A second build must replace, not add.
  app::BuildFreeFormMesh(Model, FreeForm);
  ASSERT_EQ(FreeForm.MeshObjects()->Count(), 1);
  TMeshObject* Mesh = FreeForm.MeshObjects()->GetItem(0);
  EXPECT_EQ(Mesh->Mode, momFaceGroups);
  // 2048 faces of three corners each give 6144 entries; a build that added to the first would
  // double them.
  EXPECT_EQ(Mesh->Vertices()->Count(), 6144);
  EXPECT_EQ(Mesh->TexCoords()->Count(), 6144);
  EXPECT_EQ(Mesh->Normals()->Count(), 6144);
  ASSERT_EQ(Mesh->FaceGroups()->Count(), 1);
  auto* Group = static_cast<TFGVertexIndexList*>(Mesh->FaceGroups()->GetItem(0));
  ASSERT_EQ(Group->VertexIndices()->Count(), 6144);
  // The indices simply count up, as no corner is shared between faces.
  EXPECT_EQ(Group->VertexIndices()->GetItem(6143), 6143);
  // Corner 1 of face 5, with its own (u, v, 0).
  const app::TObjFace& F = Model.Faces[5];
  // Corner c of face f is at 3 * f + c, here 3 * 5 + 1 = 16.
  const TAffineVector V = Mesh->Vertices()->GetItem(16);
  EXPECT_FLOAT_EQ(V.X, static_cast<float>(F.V[1].x));
  EXPECT_FLOAT_EQ(Mesh->TexCoords()->GetItem(16).Y, static_cast<float>(F.UV[1].v));
  EXPECT_EQ(Mesh->TexCoords()->GetItem(16).Z, 0.0f);
  EXPECT_EQ(Pump.Position(), 0);
}

TEST(ViewModel, EmptyModelLeavesOneEmptyMesh) {
  app::TOBJState Model;
  TGLFreeForm FreeForm(nullptr);
  app::BuildFreeFormMesh(Model, FreeForm);
  ASSERT_EQ(FreeForm.MeshObjects()->Count(), 1);
  EXPECT_EQ(FreeForm.MeshObjects()->GetItem(0)->Vertices()->Count(), 0);
}

TEST(ViewModel, TexturePairBecomesRGBA) {
  platform::TBitmap Colour, Alpha;
  Colour.SetPixelFormat(platform::TPixelFormat::pf32bit);
  Colour.SetSize(4, 2);
  Alpha.SetPixelFormat(platform::TPixelFormat::pf8bit);
  Alpha.SetSize(4, 2);
  uint8_t* C = Colour.ScanLine(1);  // B, G, R, x
  // Pixel 2 starts at byte 2 * 4 = 8. Its three colours differ, so the swap from B, G, R to R, G,
  // B shows.
  C[8] = 10; C[9] = 20; C[10] = 30;
  Alpha.ScanLine(1)[2] = 77;
  TGLBitmap32 Bitmap;
  app::TexturePairToGLBitmap(Colour, Alpha, Bitmap);
  ASSERT_EQ(Bitmap.Width, 4);
  ASSERT_EQ(Bitmap.Height, 2);
  const uint8_t* P = Bitmap.ScanLine(1) + 8;
  EXPECT_EQ(P[0], 30);
  EXPECT_EQ(P[1], 20);
  EXPECT_EQ(P[2], 10);
  EXPECT_EQ(P[3], 77);
}

}  // namespace
