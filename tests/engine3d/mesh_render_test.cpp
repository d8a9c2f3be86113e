// The application's mesh path end to end: a 2048-face sphere built as the application
// builds it, drawn textured through a memory context and compared with a software
// projection, re-drawn after its context is re-created, saved and loaded as "glsm", and
// hit by rays.
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine3d/base/vector_geometry.h"
#include "engine3d/material/custom_scene_objects.h"
#include "engine3d/material/gl_material.h"
#include "engine3d/material/gl_shader.h"
#include "engine3d/material/material_library.h"
#include "engine3d/material/material_startup.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/mesh_startup.h"
#include "engine3d/mesh/mesh_utils.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/objects/dummy_cube.h"
#include "engine3d/opengl/opengl_startup.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"
#include "engine3d/texture/gl_bitmap32.h"
#include "engine3d/texture/gl_texture.h"
#include "engine3d/texture/texture_image.h"
#include "engine3d/texture/texture_startup.h"
#include "gl_recording_fake.h"
#include "gl_test_support.h"
#include "platform/rtl/sysutils.h"

using namespace engine3d;

namespace {

// Side in pixels of the square view, shared by the scene buffer, the glReadPixels calls and the
// gluProject viewport. A test that reads one pixel at cSize / 2 reads column 48, row 48, which is
// the centre of the view.
constexpr int32_t cSize = 96;

// 32 x 32 latitude/longitude cells, two triangles each: 2048 faces of radius R.
std::vector<std::array<TAffineVector, 3>> SphereFaces(float R, std::vector<std::array<TAffineVector, 3>>* UV) {
  const int32_t n = 32;
  auto at = [&](int32_t a, int32_t b) {
    // b runs from the south pole (b = 0, latitude -pi/2) over the equator (b = 16) to the north
    // pole (b = 32), and a goes once round. Column 32 falls on column 0 again in space but has
    // texture u = 1 instead of 0, so the last cell does not stretch the picture backwards.
    const double lat = M_PI * (static_cast<double>(b) / n - 0.5), lon = 2 * M_PI * a / n;
    return Vec3Make(static_cast<float>(R * std::cos(lat) * std::cos(lon)), static_cast<float>(R * std::sin(lat)),
                    static_cast<float>(R * std::cos(lat) * std::sin(lon)));
  };
  auto uv = [&](int32_t a, int32_t b) { return Vec3Make(static_cast<float>(a) / n, static_cast<float>(b) / n, 0); };
  std::vector<std::array<TAffineVector, 3>> faces;
  for (int32_t b = 0; b < n; ++b)
    for (int32_t a = 0; a < n; ++a) {
      // In the lowest row a and a + 1 both land on the pole, so this triangle has practically no
      // area; in the top row the same holds for the second one. They are kept, which makes the
      // count exactly 32 * 32 * 2 = 2048.
      faces.push_back({at(a, b), at(a + 1, b), at(a + 1, b + 1)});
      faces.push_back({at(a, b), at(a + 1, b + 1), at(a, b + 1)});
      if (UV) {
        // UV gets one entry per face with the corners in the same order as in faces, because
        // BuildFreeFormMesh reads both lists with the same face and corner index. Entries are
        // appended, so the caller passes an empty list.
        UV->push_back({uv(a, b), uv(a + 1, b), uv(a + 1, b + 1)});
        UV->push_back({uv(a, b), uv(a + 1, b + 1), uv(a, b + 1)});
      }
    }
  return faces;
}

// The application's rebuild: one mesh object in face-group mode, three unshared vertices
// per face, one triangle group of indices 0 .. 3n - 1, normals averaged per vertex.
void BuildFreeFormMesh(TGLBaseMesh& Mesh, const std::vector<std::array<TAffineVector, 3>>& Faces,
                       const std::vector<std::array<TAffineVector, 3>>& UV) {
  // Dropping the old objects first is what lets the function run again on the same mesh and still
  // leave a single object.
  Mesh.MeshObjects()->Clear();
  TMeshObject* m = TMeshObject::CreateOwned(Mesh.MeshObjects());
  m->Mode = momFaceGroups;
  for (size_t f = 0; f < Faces.size(); ++f)
    for (int j = 0; j < 3; ++j) {
      // Vertex and texture coordinate are added in step, so entry i of one list belongs to entry i
      // of the other. Corner j of face f becomes entry 3 * f + j; the last one is 3 * 2047 + 2 =
      // 6143.
      m->Vertices()->Add(Faces[f][static_cast<size_t>(j)]);
      m->TexCoords()->Add(UV[f][static_cast<size_t>(j)]);
    }
  auto* g = new TFGVertexIndexList(m->FaceGroups());
  g->Mode = fgmmTriangles;
  // No vertex is shared, so the indices simply count up and each run of three is one face.
  for (int32_t i = 0; i < m->Vertices()->Count(); ++i) g->Add(i);
  auto normals = AverageVertexNormals(m->Vertices(), g->VertexIndices());
  m->SetNormals(normals.get());
  // The lists were filled directly, so the mesh is told here that its geometry is different.
  Mesh.StructureChanged();
}

// Fixture for drawing one textured sphere into a 96 x 96 memory context. SetUp builds the scene
// and opens the buffer; tests then change the mesh, render through RenderedRedPixels or Buffer,
// and compare pixel counts or single pixels. Tests that need their own geometry hide the sphere
// first, since it would otherwise be drawn in the same frame.
class MeshRender : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gltest::EnsureRuntimeDir();
    InitEngineOpenGL();
    // The image classes are registered only if they are not there yet, so a suite that ran earlier
    // in the same process may already have done it. TearDownTestSuite undoes the vector file
    // objects alone.
    if (!FindGLTextureImageClass("TGLBlankImage")) InitEngineTextures();
    InitGLVectorFileObjects();
  }
  static void TearDownTestSuite() { FinalGLVectorFileObjects(); }

  void SetUp() override {
    Faces = SphereFaces(1.5f, &UV);
    Camera = Scene.Objects()->AddNewChild<TGLCamera>();
    Camera->Position()->SetPoint(0, 0, 0);
    Mesh = Scene.Objects()->AddNewChild<TGLFreeForm>();
    // The sphere is drawn directly in every frame instead of through a display list. The
    // display-list test takes this style away again.
    Mesh->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
    // Only a translation is set, with no turn or scale. The ray test depends on this, because it
    // moves the faces by the position and nothing else.
    Mesh->Position()->SetPoint(0.3f, -0.2f, -20);
    BuildFreeFormMesh(*Mesh, Faces, UV);
    // A plain red texture, unlit, so every covered pixel is red on the blue background.
    TGLMaterial* mat = Mesh->Material();
    mat->SetMaterialOptions({moNoLighting, moIgnoreFog});
    TGLTexture* tex = mat->GetTexture();
    tex->SetTextureMode(tmReplace);
    tex->SetDisabled(false);
    PaintRed(*tex, 4);
    OpenBuffer();
  }
  // The buffer goes while the scene and the camera it points to still exist.
  void TearDown() override { Buffer.reset(); }
  // The texture's picture becomes a plain red square of the given side.
  static void PaintRed(TGLTexture& Texture, int32_t Side) {
    TGLBitmap32 b;
    b.SetWidth(Side);
    b.SetHeight(Side);
    b.SetBlank(false);
    // Four bytes are copied per pixel: red 255, green 0, blue 0, alpha 255. memcpy takes the
    // length from its last argument, so the zero bytes inside the literal do not end the copy.
    for (int32_t i = 0; i < Side * Side; ++i) std::memcpy(b.GetData() + 4 * i, "\xFF\x00\x00\xFF", 4);
    Texture.Image()->GetBitmap32(GL_TEXTURE_2D)->Assign(&b);
    // The pixels were written into the image's bitmap from outside, so the change has to be
    // announced by hand.
    Texture.Image()->NotifyChange(Texture.Image());
  }
  // A 6 x 6 quad of one face group at the centre of the view, light-mapped from LightMaps with
  // its corners at the light map's corners; White makes it unlit and white under the light map.
  struct TLightMappedQuad {
    TGLFreeForm* Quad;
    TMeshObject* Mesh;
    TFGVertexIndexList* Group;
  };
  // The quad is added to the scene with no light map chosen: the library is attached, but the
  // group's LightMapIndex is left for the caller to set. The returned pointers stay owned by the
  // scene and the mesh, so a caller that deletes the quad must not use the object or the group
  // afterwards.
  TLightMappedQuad AddLightMappedQuad(TGLMaterialLibrary& LightMaps, bool WithoutList, bool White) {
    auto* quad = Scene.Objects()->AddNewChild<TGLFreeForm>();
    if (WithoutList) quad->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
    quad->Position()->SetPoint(0, 0, -20);
    if (White) {
      quad->Material()->SetMaterialOptions({moNoLighting, moIgnoreFog});
      quad->Material()->FrontProperties()->Diffuse()->SetColor({1, 1, 1, 1});
    }
    quad->SetLightmapLibrary(&LightMaps);
    TMeshObject* m = TMeshObject::CreateOwned(quad->MeshObjects());
    m->Mode = momFaceGroups;
    // x is the outer loop, so the vertices come as 0 (-3,-3), 1 (-3,3), 2 (3,-3), 3 (3,3). Each
    // light-map coordinate is 0 or 1 by the sign of the same axis.
    for (float x : {-3.f, 3.f})
      for (float y : {-3.f, 3.f}) {
        m->Vertices()->Add(Vec3Make(x, y, 0));
        m->LightMapTexCoords()->Add(Vec3Make(x > 0 ? 1.f : 0.f, y > 0 ? 1.f : 0.f, 0));
      }
    auto* g = new TFGVertexIndexList(m->FaceGroups());
    g->Mode = fgmmQuads;
    // In list order the corners would cross over. 0, 2, 3, 1 walks round the outline: lower left,
    // lower right, upper right, upper left.
    for (int32_t i : {0, 2, 3, 1}) g->Add(i);
    return {quad, m, g};
  }
  void OpenBuffer() {
    Buffer = std::make_unique<TGLSceneBuffer>();
    Buffer->Resize(cSize, cSize);
    Buffer->CreateContext(nullptr, true, 1);
    // Pixel tests recognise the background by exactly this colour, 0, 0, 255, so a different one
    // here would break RenderedRedPixels and the light-map checks.
    Buffer->SetBackgroundColor(platform::clBlue);
    Buffer->SetCamera(Camera);
  }
  // Red pixels (the texture), or with AnyColour every pixel that is not the background.
  int32_t RenderedRedPixels(bool AnyColour = false) {
    // Renders a fresh frame on every call and counts in what was read back, so calling it twice
    // also tests that a second frame looks the same.
    Buffer->Render();
    std::vector<uint8_t> px(static_cast<size_t>(cSize) * cSize * 4);
    // Render does its own context handling; the read afterwards needs the context current again,
    // and each Activate is paired with a Deactivate.
    Buffer->RenderingContext()->Activate();
    GL.glReadPixels(0, 0, cSize, cSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    Buffer->RenderingContext()->Deactivate();
    int32_t n = 0;
    // The red test leaves some room for rounding: 255, 0, 0 from the texture passes, the
    // background 0, 0, 255 fails on both conditions. The other test is exact and counts a pixel as
    // covered as soon as one channel differs from the background.
    for (size_t i = 0; i < px.size(); i += 4)
      if (AnyColour ? !(px[i] == 0 && px[i + 1] == 0 && px[i + 2] == 255) : (px[i] > 200 && px[i + 2] < 50)) ++n;
    return n;
  }
  // Pixel centres inside any triangle projected with gluProject.
  int32_t ProjectedPixels() {
    // A software count to hold against the rendered one. It uses the buffer's own view and
    // projection matrices, so it should be called after the frame it is compared with.
    GLdouble mv[16], pr[16];
    const TMatrix4f model = Mesh->AbsoluteMatrix();
    TMatrix4f m;
    // Vectors are rows here, so the model matrix stands on the left and the view matrix on the
    // right. Stored row by row, such a matrix has the same sixteen numbers in the same order as
    // OpenGL's column-major one, which is why the values below are copied straight across.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += model[r][k] * Buffer->ModelViewMatrix[k][c];
        m[r][c] = static_cast<float>(s);
      }
    // Reads the four rows as sixteen floats in a row, starting at X of the first, and widens them
    // to the doubles gluProject wants.
    for (int i = 0; i < 16; ++i) mv[i] = (&m[0].X)[i], pr[i] = (&Buffer->ProjectionMatrix[0].X)[i];
    const GLint vp[4] = {0, 0, cSize, cSize};
    std::vector<std::array<double, 6>> tris;
    for (const auto& f : Faces) {
      // Holds the window x and y of corners 0, 1 and 2 as x0, y0, x1, y1, x2, y2. The depth is
      // dropped because only coverage matters, not which face lies in front.
      std::array<double, 6> t{};
      for (int j = 0; j < 3; ++j) {
        double z;
        gluProject(f[static_cast<size_t>(j)].X, f[static_cast<size_t>(j)].Y, f[static_cast<size_t>(j)].Z, mv, pr, vp,
                   &t[static_cast<size_t>(2 * j)], &t[static_cast<size_t>(2 * j + 1)], &z);
      }
      tris.push_back(t);
    }
    int32_t n = 0;
    for (int32_t y = 0; y < cSize; ++y)
      for (int32_t x = 0; x < cSize; ++x) {
        // A pixel is sampled at its centre, as the rasteriser does, and both gluProject and
        // glReadPixels count rows from the bottom.
        const double px = x + 0.5, py = y + 0.5;
        for (const auto& t : tris) {
          // Twice the signed area of the corners a, b and the pixel: positive when the pixel lies
          // left of the edge from a to b. For a = (0,0), b = (10,0) and the pixel (5,3) it is 10 *
          // 3 - 0 * 5 = 30.
          auto edge = [&](int a, int b) {
            return (t[2 * b] - t[2 * a]) * (py - t[2 * a + 1]) - (t[2 * b + 1] - t[2 * a + 1]) * (px - t[2 * a]);
          };
          const double e0 = edge(0, 1), e1 = edge(1, 2), e2 = edge(2, 0);
          // Three equal signs mean inside. Both signs are accepted because the near and the far
          // half of the sphere project with opposite winding, and a zero, a point exactly on an
          // edge, counts as inside.
          if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) {
            ++n;
            // Near and far faces overlap on the screen, so the search stops at the first triangle
            // found and each pixel is counted once.
            break;
          }
        }
      }
    return n;
  }

  std::vector<std::array<TAffineVector, 3>> Faces, UV;
  TGLScene Scene{nullptr};
  TGLCamera* Camera = nullptr;
  TGLFreeForm* Mesh = nullptr;
  std::unique_ptr<TGLSceneBuffer> Buffer;
};

TEST_F(MeshRender, ApplicationMeshPathBuildsOneObjectEvenWhenRebuilt) {
  for (int pass = 0; pass < 2; ++pass) {
    // SetUp has built the mesh already, so even the first pass is a rebuild over an existing
    // object.
    BuildFreeFormMesh(*Mesh, Faces, UV);
    ASSERT_EQ(Mesh->MeshObjects()->Count(), 1);
    TMeshObject* m = Mesh->MeshObjects()->GetItem(0);
    // 2048 faces with three corners each make 6144 entries in every per-vertex list and in the
    // index list.
    EXPECT_EQ(m->Vertices()->Count(), 6144);
    EXPECT_EQ(m->TexCoords()->Count(), 6144);
    EXPECT_EQ(m->Normals()->Count(), 6144);
    ASSERT_EQ(m->FaceGroups()->Count(), 1);
    EXPECT_EQ(static_cast<TFGVertexIndexList*>(m->FaceGroups()->GetItem(0))->VertexIndices()->Count(), 6144);
    EXPECT_EQ(m->TriangleCount(), 2048);
  }
}

TEST_F(MeshRender, TexturedSphereCoversWhatItsProjectionCovers) {
  // The frame comes first, so that ProjectedPixels reads the matrices belonging to it.
  const int32_t got = RenderedRedPixels();
  const int32_t want = ProjectedPixels();
  // Without a lower bound, a sphere outside the view would pass with 0 against 0. The tolerance
  // after it is one percent in whole pixels, so a coverage of 1250 allows a difference of 12;
  // pixels on the rim may be decided differently.
  ASSERT_GT(want, 500);
  EXPECT_LE(std::abs(got - want), want / 100) << got << " vs " << want;
}

TEST_F(MeshRender, ClientArraysDrawTheSamePixels) {
  const int32_t withBuffers = RenderedRedPixels();
  Mesh->MeshObjects()->GetItem(0)->SetUseBuffers(false);
  EXPECT_EQ(RenderedRedPixels(), withBuffers);
}

TEST_F(MeshRender, RecreatedContextUploadsTheBuffersAgain) {
  const int32_t first = RenderedRedPixels(true);
  ASSERT_GT(first, 500);
  // The texture keeps no copy of its image once uploaded, so only coverage is compared.
  Buffer.reset();
  // This is a new context that holds none of the old one's buffer objects, while the mesh object
  // is still the one that was drawn before. Equal coverage shows that it did not go on using names
  // from the lost context.
  OpenBuffer();
  EXPECT_EQ(RenderedRedPixels(true), first);
}

TEST_F(MeshRender, OutOfRangeIndexIsRefusedBeforeDrawing) {
  auto* g = static_cast<TFGVertexIndexList*>(Mesh->MeshObjects()->GetItem(0)->FaceGroups()->GetItem(0));
  // 1 << 20 is 1048576, far beyond the 6144 vertices; handing it to OpenGL would read outside the
  // vertex data.
  g->VertexIndices()->SetItem(5, 1 << 20);
  EXPECT_THROW(Buffer->Render(), platform::Exception);
}

// Lists with fewer entries than vertices are left out of the array draw (it would read
// them at every vertex index); the mesh still draws, with what it has in full.
TEST_F(MeshRender, ShortPerVertexListsAreLeftOutOfTheArrays) {
  TMeshObject* m = Mesh->MeshObjects()->GetItem(0);
  const int32_t full = RenderedRedPixels(true);
  // The lists are cut or filled to between one and five entries, all well below the 6144 vertices.
  // The full coverage was counted before this, as the reference for both ways of drawing.
  m->Normals()->SetCount(1);
  m->TexCoords()->SetCount(2);
  m->Colors()->Add(TVector4f{1, 1, 1, 1});
  m->LightMapTexCoords()->SetCount(5);
  m->GetExtraTexCoords(1)->Add(TVector4f{0, 0, 0, 1});
  for (bool buffers : {true, false}) {
    SCOPED_TRACE(buffers ? "buffer objects" : "client arrays");
    m->SetUseBuffers(buffers);
    // The object has been drawn before, so what was prepared then is thrown away and
    // PrepareBuildList has to set up the arrays for the way of drawing just chosen.
    m->DropPrepared();
    TRenderContextInfo rci;
    ClearRenderContextInfo(rci);
    std::vector<std::string> calls;
    Buffer->RenderingContext()->Activate();
    {
      // Records only what happens in this block. The calls are taken between prepare and finish,
      // so the list shows what PrepareBuildList switched on, and the recorder is gone again before
      // the real frame below is rendered.
      gltest::TGLRecorder recorder;
      m->PrepareBuildList(rci, true);
      calls = recorder.Take();
      m->FinishBuildList(rci);
    }
    Buffer->RenderingContext()->Deactivate();
    std::vector<std::string> enabled;
    for (const std::string& c : calls)
      if (c.rfind("glEnableClientState", 0) == 0) enabled.push_back(c);
    // 8074 is the hexadecimal value of GL_VERTEX_ARRAY. A single entry means that no normal,
    // colour or texture coordinate array was enabled.
    EXPECT_EQ(enabled, std::vector<std::string>{"glEnableClientState(8074)"});  // the vertices alone
    EXPECT_EQ(RenderedRedPixels(true), full);
  }
}

// A file that cannot be opened gives an empty string, not an error, so a caller comparing two
// files must also check that one of them has content.
std::string ReadFileBytes(const std::string& Name) {
  std::string s;
  if (FILE* f = std::fopen(Name.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

TEST_F(MeshRender, GlsmFileSavesLoadsAndSavesTheSameBytes) {
  const std::string dir = std::getenv("XDG_RUNTIME_DIR");
  // The second name has its extension in capitals, so saving to it also tests that the format is
  // found whatever the case.
  const std::string a = dir + "/mesh-a.glsm", b = dir + "/mesh-b.GLSM";
  Mesh->SaveToFile(a);
  TGLFreeForm other(nullptr);
  other.LoadFromFile(a);
  EXPECT_EQ(other.LastLoadedFileName(), a);
  ASSERT_EQ(other.MeshObjects()->Count(), 1);
  EXPECT_EQ(other.MeshObjects()->GetItem(0)->Vertices()->Count(), 6144);
  other.SaveToFile(b);
  const std::string bytes = ReadFileBytes(a);
  // 6144 vertices of three 4-byte floats are 73728 bytes for the positions alone. This also rules
  // out that the comparison below succeeds on two empty strings.
  EXPECT_GT(bytes.size(), 6144u * 12);
  EXPECT_EQ(ReadFileBytes(b), bytes);
  std::remove(a.c_str());
  std::remove(b.c_str());
}

TEST_F(MeshRender, UnknownExtensionKeepsTheMesh) {
  // Caught by hand because the text of the message is compared as well; FAIL covers the case that
  // nothing is thrown.
  try {
    Mesh->LoadFromFile("x.abc");
    FAIL();
  } catch (const EInvalidVectorFile& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unknown file extension (abc), maybe you forgot to add the support unit to your uses? (GLFileABC?)");
  }
  platform::TMemoryStream s;
  EXPECT_THROW(Mesh->LoadFromStream("x.abc", s), EInvalidVectorFile);
  // Both failed loads must leave the sphere untouched, so the refusal has to come before the old
  // objects are cleared.
  ASSERT_EQ(Mesh->MeshObjects()->Count(), 1);
  EXPECT_EQ(Mesh->MeshObjects()->GetItem(0)->Vertices()->Count(), 6144);
  EXPECT_EQ(GetVectorFileFormats().FindExt("GLSM"), TGLGLSMVectorFile::StaticClass());
}

// Moller-Trumbore in double precision; the nearest hit ahead of the start.
bool BruteForceHit(const std::vector<std::array<TAffineVector, 3>>& Faces, const TAffineVector& Offset,
                   const double O[3], const double D[3], double Hit[3], double& MinEdge) {
  // A negative best means no hit so far. Hit is written only together with best, so it holds
  // nothing useful when the function returns false.
  double best = -1;
  MinEdge = 1;
  for (const auto& f : Faces) {
    double p[3][3];
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) p[j][k] = f[static_cast<size_t>(j)][k] + Offset[k];
    double e1[3], e2[3], s[3], h[3], q[3];
    for (int k = 0; k < 3; ++k) e1[k] = p[1][k] - p[0][k], e2[k] = p[2][k] - p[0][k], s[k] = O[k] - p[0][k];
    h[0] = D[1] * e2[2] - D[2] * e2[1], h[1] = D[2] * e2[0] - D[0] * e2[2], h[2] = D[0] * e2[1] - D[1] * e2[0];
    const double a = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
    // A ray parallel to the face, or a face without area such as those at the poles, gives a
    // determinant of about zero and is skipped before the divisions. The sign is not looked at, so
    // faces are hit from behind as well.
    if (std::fabs(a) < 1e-12) continue;
    const double u = (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]) / a;
    q[0] = s[1] * e1[2] - s[2] * e1[1], q[1] = s[2] * e1[0] - s[0] * e1[2], q[2] = s[0] * e1[1] - s[1] * e1[0];
    const double v = (D[0] * q[0] + D[1] * q[1] + D[2] * q[2]) / a;
    const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / a;
    // The smallest barycentric coordinate: positive inside, zero on an edge, negative outside.
    // With u = 0.2 and v = 0.7 the margin is 0.1, and it can never exceed 1/3.
    const double margin = std::min({u, v, 1 - u - v});
    // Stands before the rejection below so that narrow misses count too. With u = -0.00005 the
    // face is missed, yet MinEdge drops to 0.00005 and the caller can tell that the answer hangs
    // on rounding. Every face ahead of the start is considered, not just the nearest.
    if (t > 0 && margin > -1e-4 && std::fabs(margin) < MinEdge) MinEdge = std::fabs(margin);
    if (margin < 0 || t <= 0) continue;
    // t is measured in lengths of D, which need not be a unit vector; that does not matter for
    // finding the smallest.
    if (best < 0 || t < best) {
      best = t;
      for (int k = 0; k < 3; ++k) Hit[k] = O[k] + t * D[k];
    }
  }
  return best >= 0;
}

TEST_F(MeshRender, RayIntersectEqualsABruteForceScan) {
  // A fixed seed gives the same rays on every run with the same standard library, so the ray
  // number in a failure message can be looked up again.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> u(-1, 1);
  const TAffineVector offset = Mesh->Position()->AsAffineVector();
  int32_t hits = 0, compared = 0;
  for (int32_t r = 0; r < 1000; ++r) {
    // Starts are spread over a cube of half side 4 round the sphere of radius 1.5, so some lie
    // inside it and must hit the far wall from within. The targets reach 1.6 on each axis, and the
    // cube's corners lie outside the sphere, which yields misses as well.
    const double o[3] = {offset.X + 4 * u(rng), offset.Y + 4 * u(rng), offset.Z + 4 * u(rng)};
    const double target[3] = {offset.X + 1.6 * u(rng), offset.Y + 1.6 * u(rng), offset.Z + 1.6 * u(rng)};
    double d[3] = {target[0] - o[0], target[1] - o[1], target[2] - o[2]};
    double want[3];
    double edge;
    const bool wantHit = BruteForceHit(Faces, offset, o, d, want, edge);
    TVector4f ip{}, in{};
    const bool gotHit = Mesh->RayIntersect(Vec4Make(static_cast<float>(o[0]), static_cast<float>(o[1]),
                                                    static_cast<float>(o[2]), 1),
                                           Vec4Make(static_cast<float>(d[0]), static_cast<float>(d[1]),
                                                    static_cast<float>(d[2]), 0),
                                           &ip, &in);
    // Single and double precision may disagree on a ray that grazes an edge.
    if (edge < 1e-4) continue;
    ++compared;
    // Stops at the first disagreement, because the hit points compared below mean something only
    // when both sides found one.
    ASSERT_EQ(gotHit, wantHit) << "ray " << r;
    if (!gotHit) continue;
    ++hits;
    EXPECT_NEAR(ip.X, want[0], 1e-3) << r;
    EXPECT_NEAR(ip.Y, want[1], 1e-3) << r;
    EXPECT_NEAR(ip.Z, want[2], 1e-3) << r;
  }
  // The skipped edge rays must stay few, and enough rays must really hit; otherwise the loop could
  // pass having compared next to nothing.
  EXPECT_GT(compared, 950);
  EXPECT_GT(hits, 300);
}

}  // namespace

namespace {

// Two quads side by side, each its own face group naming a library material.
TEST_F(MeshRender, FaceGroupsDrawWithTheirLibraryMaterials) {
  // The fixture's red sphere stands in the middle of the view and would cover the quads.
  Mesh->SetVisible(false);
  TGLMaterialLibrary lib(nullptr);
  for (const auto& [name, colour] : {std::pair<const char*, TColorVector>{"red", {1, 0, 0, 1}},
                                     std::pair<const char*, TColorVector>{"green", {0, 1, 0, 1}}}) {
    TGLLibMaterial* lm = lib.Materials()->Add();
    lm->SetName(name);
    lm->Material()->SetMaterialOptions({moNoLighting, moIgnoreFog});
    lm->Material()->FrontProperties()->Diffuse()->SetColor(colour);
  }
  auto* quads = Scene.Objects()->AddNewChild<TGLFreeForm>();
  quads->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  quads->Position()->SetPoint(0, 0, -20);
  quads->SetMaterialLibrary(&lib);
  TMeshObject* m = TMeshObject::CreateOwned(quads->MeshObjects());
  m->Mode = momFaceGroups;
  for (float x : {-3.f, 0.f, 3.f})
    for (float y : {-3.f, 3.f}) m->Vertices()->Add(Vec3Make(x, y, 0));
  // Vertices: 0 (-3,-3), 1 (-3,3), 2 (0,-3), 3 (0,3), 4 (3,-3), 5 (3,3).
  const char* names[] = {"red", "green"};
  for (int q = 0; q < 2; ++q) {
    auto* g = new TFGVertexIndexList(m->FaceGroups());
    g->Mode = fgmmQuads;
    g->MaterialName = names[q];
    // The second quad uses the same pattern shifted by two: 2, 4, 5, 3. Vertices 2 and 3, the seam
    // at x = 0, belong to both quads.
    for (int32_t i : {0, 2, 3, 1}) g->Add(i + 2 * q);
  }
  // Both drawing orders must give the same picture: the groups one after another, and the groups
  // sorted by material.
  for (uint8_t options : {uint8_t{0}, moRenderGroupsByMaterial}) {
    m->Options = options;
    quads->StructureChanged();
    Buffer->Render();
    std::vector<uint8_t> px(static_cast<size_t>(cSize) * cSize * 4);
    Buffer->RenderingContext()->Activate();
    GL.glReadPixels(0, 0, cSize, cSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    Buffer->RenderingContext()->Deactivate();
    // Row 48, column 44: four pixels left of the seam, which falls on the middle column. The right
    // sample is at column 52, so neither touches the border between the colours.
    const uint8_t* left = px.data() + (cSize / 2 * cSize + cSize / 2 - 4) * 4;
    const uint8_t* right = px.data() + (cSize / 2 * cSize + cSize / 2 + 4) * 4;
    EXPECT_GT(left[0], 200) << int(options);
    EXPECT_LT(left[1], 50) << int(options);
    EXPECT_LT(right[0], 50) << int(options);
    EXPECT_GT(right[1], 200) << int(options);
  }
  // lib is local and goes at the end of the test, while the quads live on in the fixture's scene,
  // so they let go of it first.
  quads->SetMaterialLibrary(nullptr);
}

}  // namespace

namespace {

// Draws its groups as many times as a multipass material asks, grouped by material or not.
TEST_F(MeshRender, MultipassMaterialDrawsEveryPassOfItsFaceGroups) {
  // Counts how often the group is asked to draw and then draws as usual, so the geometry still
  // passes through the normal path.
  class TCountedGroup : public TFGVertexIndexList {
  public:
    using TFGVertexIndexList::TFGVertexIndexList;
    void BuildList(TRenderContextInfo& rci) override {
      ++Draws;
      TFGVertexIndexList::BuildList(rci);
    }
    int Draws = 0;
  };
  // A shader that asks for exactly one repeat. DoApply sets the flag, the first DoUnApply returns
  // true and clears it, the second returns false, so what lies between is drawn twice for each
  // time it is applied.
  class TTwoPasses : public TGLShader {
  public:
    using TGLShader::TGLShader;

  protected:
    void DoApply(TRenderContextInfo&, TGLLibMaterial*) override { FAgain = true; }
    bool DoUnApply(TRenderContextInfo&) override { return std::exchange(FAgain, false); }

  private:
    bool FAgain = false;
  };
  Mesh->SetVisible(false);
  TGLMaterialLibrary lib(nullptr);
  TTwoPasses twoPasses(nullptr);
  for (const char* name : {"twice", "once"}) {
    TGLLibMaterial* lm = lib.Materials()->Add();
    lm->SetName(name);
  }
  lib.Materials()->GetLibMaterialByName("twice")->SetShader(&twoPasses);
  auto* mesh = Scene.Objects()->AddNewChild<TGLFreeForm>();
  mesh->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  mesh->Position()->SetPoint(0, 0, -20);
  mesh->SetMaterialLibrary(&lib);
  TMeshObject* m = TMeshObject::CreateOwned(mesh->MeshObjects());
  m->Mode = momFaceGroups;
  m->Vertices()->Add(Vec3Make(0, 0, 0));
  m->Vertices()->Add(Vec3Make(1, 0, 0));
  m->Vertices()->Add(Vec3Make(0, 1, 0));
  std::vector<TCountedGroup*> groups;
  for (const char* name : {"twice", "once", "twice"}) {
    auto* g = new TCountedGroup(m->FaceGroups());
    g->MaterialName = name;
    for (int32_t i : {0, 1, 2}) g->Add(i);
    groups.push_back(g);
  }
  for (uint8_t options : {uint8_t{0}, moRenderGroupsByMaterial}) {
    SCOPED_TRACE(options ? "grouped by material" : "in order");
    m->Options = options;
    // The counters start from zero for each drawing order; otherwise the second round would find
    // 4, 2 and 4.
    for (TCountedGroup* g : groups) g->Draws = 0;
    mesh->StructureChanged();
    Buffer->Render();
    EXPECT_EQ(groups[0]->Draws, 2);
    EXPECT_EQ(groups[1]->Draws, 1);
    EXPECT_EQ(groups[2]->Draws, 2);
  }
  mesh->SetMaterialLibrary(nullptr);
  // twoPasses is declared after lib and therefore destroyed before it, so the library material is
  // parted from the shader while both exist.
  lib.Materials()->GetLibMaterialByName("twice")->SetShader(nullptr);
}

// Shader code that frees the face groups' library material while it is applied: the mesh
// object's drawing stops there (the shader unapplied) and draws again once the material is back.
TEST_F(MeshRender, ShaderFreeingItsFaceGroupsMaterialStopsTheMeshObject) {
  class TCountedGroup : public TFGVertexIndexList {
  public:
    using TFGVertexIndexList::TFGVertexIndexList;
    void BuildList(TRenderContextInfo& rci) override {
      ++Draws;
      TFGVertexIndexList::BuildList(rci);
    }
    int Draws = 0;
  };
  // A shader that deletes the very library material it is being applied for. Free arms it for a
  // single use and is cleared before anything is deleted, so later applications do nothing.
  class TFreeing : public TGLShader {
  public:
    using TGLShader::TGLShader;
    TGLMaterialLibrary* Lib = nullptr;
    bool Free = false;

  protected:
    void DoApply(TRenderContextInfo&, TGLLibMaterial* Sender) override {
      if (!std::exchange(Free, false)) return;
      for (int32_t i = 0; i < Lib->Materials()->Count(); ++i)
        if (Lib->Materials()->GetItems(i) == Sender) Lib->Materials()->Delete(i);
    }
    bool DoUnApply(TRenderContextInfo&) override { return false; }
  };
  Mesh->SetVisible(false);
  TGLMaterialLibrary lib(nullptr);
  TFreeing shader(nullptr);
  shader.Lib = &lib;
  auto* mesh = Scene.Objects()->AddNewChild<TGLFreeForm>();
  mesh->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  mesh->Position()->SetPoint(0, 0, -20);
  mesh->SetMaterialLibrary(&lib);
  TMeshObject* m = TMeshObject::CreateOwned(mesh->MeshObjects());
  m->Mode = momFaceGroups;
  m->Vertices()->Add(Vec3Make(0, 0, 0));
  m->Vertices()->Add(Vec3Make(1, 0, 0));
  m->Vertices()->Add(Vec3Make(0, 1, 0));
  std::vector<TCountedGroup*> groups;
  for (const char* name : {"doomed", "plain", "doomed"}) {
    auto* g = new TCountedGroup(m->FaceGroups());
    g->MaterialName = name;
    for (int32_t i : {0, 1, 2}) g->Add(i);
    groups.push_back(g);
  }
  // This material survives both rounds and is made once. The doomed one is deleted in each round
  // and has to be added again at the top of the loop.
  lib.Materials()->Add()->SetName("plain");
  for (uint8_t options : {uint8_t{0}, moRenderGroupsByMaterial}) {
    SCOPED_TRACE(options ? "grouped by material" : "in order");
    m->Options = options;
    TGLLibMaterial* doomed = lib.Materials()->Add();
    doomed->SetName("doomed");
    doomed->SetShader(&shader);
    shader.Free = true;
    for (TCountedGroup* g : groups) g->Draws = 0;
    mesh->StructureChanged();
    Buffer->Render();
    EXPECT_EQ(lib.Materials()->GetLibMaterialByName("doomed"), nullptr);
    // The shader outlives the material that applied it, so it must have been unapplied although
    // its material was gone by then.
    EXPECT_FALSE(shader.Active());
    EXPECT_EQ(groups[0]->Draws, 0);
    EXPECT_EQ(groups[2]->Draws, 0);
    // Without the material (the groups find it gone), every group draws.
    mesh->StructureChanged();
    Buffer->Render();
    // The counters are not reset between the two frames, so a 1 for the plain group also shows
    // that it was not drawn in the frame that was cut short.
    for (TCountedGroup* g : groups) EXPECT_EQ(g->Draws, 1);
  }
  mesh->SetMaterialLibrary(nullptr);
}

// Shader and texture-needed code run while a mesh draws frees the mesh, its mesh objects or
// its light-map library: the frame ends without drawing from what went, no material or
// client array of it stays on, and the next frame draws what is left.
TEST_F(MeshRender, HandlersFreeingTheMeshOrItsPartsWhileItDraws) {
  // Runs a test's action the first time it is applied. The action is moved out of OnApply before
  // it is called, so it cannot run a second time, neither by nested drawing nor in the following
  // frame.
  class TActingShader : public TGLShader {
  public:
    using TGLShader::TGLShader;
    std::function<void()> OnApply;

  protected:
    void DoApply(TRenderContextInfo&, TGLLibMaterial*) override {
      if (OnApply) std::exchange(OnApply, nullptr)();
    }
    bool DoUnApply(TRenderContextInfo&) override { return false; }
  };
  enum class TWhat { GroupShaderClearsObjects, GroupShaderFreesMesh, OwnShaderFreesMesh, OwnTextureFreesMesh,
                     LightMapFreesItsLibrary };
  struct TCase {
    const char* Name;
    TWhat What;
  } cases[] = {
      {"a face group's shader clears the mesh objects", TWhat::GroupShaderClearsObjects},
      {"a face group's shader frees the mesh", TWhat::GroupShaderFreesMesh},
      {"the mesh's own material's shader frees the mesh", TWhat::OwnShaderFreesMesh},
      {"the mesh's own texture-needed handler frees the mesh", TWhat::OwnTextureFreesMesh},
      {"a light map's texture-needed handler frees the light-map library", TWhat::LightMapFreesItsLibrary},
  };
  Mesh->SetVisible(false);
  const auto arraysOn = [&] {
    Buffer->RenderingContext()->Activate();
    const bool on = GL.glIsEnabled(GL_VERTEX_ARRAY) || GL.glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    Buffer->RenderingContext()->Deactivate();
    return on;
  };
  for (const TCase& c : cases) {
    for (uint8_t options : {uint8_t{0}, moRenderGroupsByMaterial}) {
      SCOPED_TRACE(std::string(c.Name) + (options ? ", grouped by material" : ", in order"));
      // Both libraries are held by pointer, since one of the cases destroys the light-map library
      // in the middle of a frame.
      auto lib = std::make_unique<TGLMaterialLibrary>(nullptr);
      auto lightmaps = std::make_unique<TGLMaterialLibrary>(nullptr);
      TActingShader shader(nullptr);
      TGLFreeForm* mesh = Scene.Objects()->AddNewChild<TGLFreeForm>();
      mesh->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
      mesh->Position()->SetPoint(0, 0, -20);
      mesh->SetMaterialLibrary(lib.get());
      TMeshObject* m = TMeshObject::CreateOwned(mesh->MeshObjects());
      m->Mode = momFaceGroups;
      m->Options = options;
      for (float x : {-3.f, 3.f})
        for (float y : {-3.f, 3.f}) {
          m->Vertices()->Add(Vec3Make(x, y, 0));
          m->LightMapTexCoords()->Add(Vec3Make(x > 0 ? 1.f : 0.f, y > 0 ? 1.f : 0.f, 0));
        }
      std::vector<TFGVertexIndexList*> groups;
      for (const char* name : {"shaded", "plain", "shaded"}) {
        auto* g = new TFGVertexIndexList(m->FaceGroups());
        g->MaterialName = name;
        for (int32_t i : {0, 1, 2}) g->Add(i);
        groups.push_back(g);
      }
      lib->Materials()->Add()->SetName("plain");
      TGLLibMaterial* shaded = lib->Materials()->Add();
      shaded->SetName("shaded");
      // Gives a texture a picture that comes from a file which does not exist under this name.
      // Loading it is what makes the texture-needed handlers run; they either put in a real file
      // name or free the library before any file is read.
      const auto picFile = [](TGLTexture* T) {
        T->SetImageClassName("TGLPicFileImage");
        static_cast<TGLPicFileImage*>(T->Image())->SetPictureFileName("never-read.bmp");
        T->SetDisabled(false);
      };
      switch (c.What) {
        case TWhat::GroupShaderClearsObjects:
          shaded->SetShader(&shader);
          shader.OnApply = [&] { mesh->MeshObjects()->Clear(); };
          break;
        case TWhat::GroupShaderFreesMesh:
          shaded->SetShader(&shader);
          shader.OnApply = [&] { delete mesh; };
          break;
        // The shader sits on a separate library material used by the mesh's own material, so it is
        // applied round the whole mesh and not round one face group.
        case TWhat::OwnShaderFreesMesh: {
          TGLLibMaterial* own = lib->Materials()->Add();
          own->SetShader(&shader);
          mesh->Material()->SetMaterialLibrary(lib.get());
          mesh->Material()->SetLibMaterialName(own->Name());
          // The material the freed mesh hands over to be unapplied hears of its library
          // material's change, and tells no one.
          shader.OnApply = [&, own] {
            delete mesh;
            own->TextureOffset()->SetX(0.5f);
          };
          break;
        }
        case TWhat::OwnTextureFreesMesh:
          picFile(mesh->Material()->GetTexture());
          mesh->Material()->GetTexture()->OnTextureNeeded = [&](platform::TObject*, std::string& Name) {
            delete mesh;
            Name = std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/engine3d/rgb5x3.bmp";
          };
          break;
        case TWhat::LightMapFreesItsLibrary:
          // Each group has its own light map. The first one fetched destroys the library, which
          // leaves the other groups with indices into something that is gone.
          for (int i = 0; i < 3; ++i) picFile(lightmaps->Materials()->Add()->Material()->GetTexture());
          for (int32_t i = 0; i < 3; ++i) groups[static_cast<size_t>(i)]->LightMapIndex = i;
          mesh->SetLightmapLibrary(lightmaps.get());
          lightmaps->OnTextureNeeded = [&](platform::TObject*, std::string&) { lightmaps.reset(); };
          break;
      }
      Buffer->Render();
      EXPECT_FALSE(shader.Active());
      EXPECT_FALSE(arraysOn());
      const bool meshFreed = c.What == TWhat::GroupShaderFreesMesh || c.What == TWhat::OwnShaderFreesMesh ||
                             c.What == TWhat::OwnTextureFreesMesh;
      bool inScene = false;
      // In the cases that free the mesh the pointer is stale here, so it is only compared with the
      // scene's children and never followed.
      for (int32_t i = 0; i < Scene.Objects()->Count(); ++i) inScene = inScene || Scene.Objects()->GetChild(i) == mesh;
      EXPECT_EQ(inScene, !meshFreed);
      if (c.What == TWhat::GroupShaderClearsObjects) {
        EXPECT_EQ(mesh->MeshObjects()->Count(), 0);
      }
      if (c.What == TWhat::LightMapFreesItsLibrary) {
        EXPECT_EQ(lightmaps, nullptr);
        EXPECT_EQ(mesh->LightmapLibrary(), nullptr);
      }
      // The actions have been used up, so this frame draws whatever remains without interference
      // and must again leave the arrays switched off.
      Buffer->Render();
      EXPECT_FALSE(arraysOn());
      // A mesh that survived is deleted before the libraries and the shader of this round go out
      // of scope, and so does not appear in the next round's frames.
      if (!meshFreed) delete mesh;
    }
  }
}

// A face group's light map modulates the mesh on the second texture unit; only a 2D
// texture can be one.
TEST_F(MeshRender, FaceGroupLightMapModulatesTheMesh) {
  Mesh->SetVisible(false);
  TGLMaterialLibrary lightmaps(nullptr);
  TGLTexture* lightmap = lightmaps.Materials()->Add()->Material()->GetTexture();
  PaintRed(*lightmap, 2);
  lightmap->SetMinFilter(miNearest);

  const auto [quad, m, g] = AddLightMappedQuad(lightmaps, true, true);
  auto centre = [&] {
    Buffer->Render();
    uint8_t px[4] = {};
    Buffer->RenderingContext()->Activate();
    GL.glReadPixels(cSize / 2, cSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    Buffer->RenderingContext()->Deactivate();
    return std::vector<int>{px[0], px[1], px[2]};
  };
  // White multiplied by a light map gives the light map's colour, so the centre is white without
  // one and 255, 0, 0 with the red one.
  EXPECT_EQ(centre(), (std::vector<int>{255, 255, 255})) << "no light map yet";
  g->LightMapIndex = 0;
  quad->StructureChanged();
  EXPECT_EQ(centre(), (std::vector<int>{255, 0, 0}));
  g->LightMapIndex = -1;
  quad->StructureChanged();
  EXPECT_EQ(centre(), (std::vector<int>{255, 255, 255}));

  // A cube map is not a 2D texture, so choosing it as a light map must be refused when the group
  // is drawn.
  lightmap->SetImageClassName("TGLCubeMapImage");
  g->LightMapIndex = 0;
  quad->StructureChanged();
  EXPECT_THROW(Buffer->Render(), platform::EAssertionFailed);
  quad->SetLightmapLibrary(nullptr);
}

// What is drawn with a material raises (a face group with an index past the vertices, an
// object's own drawing code): the raise leaves the frame, and the material, with the shader
// its library material places around, inside or instead of it, is unapplied on the way. The
// next frame applies them again.
TEST_F(MeshRender, ADrawingThatRaisesLeavesNoMaterialApplied) {
  // Does nothing to the drawing. It is there only for its Active state, which tells whether the
  // material using it was unapplied.
  class TPlainShader : public TGLShader {
  public:
    using TGLShader::TGLShader;

  protected:
    void DoApply(TRenderContextInfo&, TGLLibMaterial*) override {}
    bool DoUnApply(TRenderContextInfo&) override { return false; }
  };
  // Raises from its own drawing code until Raise is switched off, which lets the same object fail
  // in one frame and draw in the next.
  class TRaisingObject : public TGLCustomSceneObject {
  public:
    using TGLCustomSceneObject::TGLCustomSceneObject;
    bool Raise = true;
    void BuildGeometry(TRenderContextInfo&) override {
      if (Raise) throw platform::Exception("drawing failed");
    }
  };
  Mesh->SetVisible(false);
  for (const bool faceGroup : {true, false}) {
    for (const int32_t placement : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << (faceGroup ? "a face group" : "an object's own drawing") << ", placement "
                                      << placement);
      TGLMaterialLibrary lib(nullptr);
      TPlainShader shader(nullptr);
      shader.ShaderPlacement = placement;
      TGLLibMaterial* shaded = lib.Materials()->Add();
      shaded->SetName("shaded");
      shaded->SetShader(&shader);
      TGLBaseSceneObject* drawn = nullptr;
      TFGVertexIndexList* g = nullptr;
      TRaisingObject* raising = nullptr;
      if (faceGroup) {
        auto* mesh = Scene.Objects()->AddNewChild<TGLFreeForm>();
        mesh->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
        mesh->Position()->SetPoint(0, 0, -20);
        mesh->SetMaterialLibrary(&lib);
        TMeshObject* m = TMeshObject::CreateOwned(mesh->MeshObjects());
        m->Mode = momFaceGroups;
        for (float x : {-3.f, 3.f}) m->Vertices()->Add(Vec3Make(x, 0, 0));
        m->Vertices()->Add(Vec3Make(0, 3, 0));
        g = new TFGVertexIndexList(m->FaceGroups());
        g->MaterialName = "shaded";
        // The object has three vertices, so index 7 is refused while the group's material is
        // applied. Before the second frame it is replaced by 2, which makes the triangle valid.
        for (int32_t i : {0, 1, 7}) g->Add(i);
        drawn = mesh;
      } else {
        raising = Scene.Objects()->AddNewChild<TRaisingObject>();
        raising->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
        raising->Material()->SetMaterialLibrary(&lib);
        raising->Material()->SetLibMaterialName("shaded");
        drawn = raising;
      }
      EXPECT_THROW(Buffer->Render(), platform::Exception);
      EXPECT_FALSE(shader.Active());
      if (g) g->VertexIndices()->SetItem(2, 2);
      if (raising) raising->Raise = false;
      EXPECT_NO_THROW(Buffer->Render());
      EXPECT_FALSE(shader.Active());
      // The drawn object goes before lib and shader do at the end of the round, so it never refers
      // to a destroyed library.
      delete drawn;
    }
  }
}

// A face group fetches its light map while it draws; the light map's texture-needed handler
// changes the group or its mesh object: it empties the group's indices, sets one past the
// vertices, empties the vertex list, or moves the list to a larger block. The group draws what
// is there when the handler has returned, through buffer objects, client arrays or a display
// list: nothing for no indices, a refused index for one past the vertices, the list where it
// is now. No texture unit but the first is left selected and no client array left on.
TEST_F(MeshRender, LightMapHandlerChangingTheGroupOrItsMesh) {
  Mesh->SetVisible(false);
  enum class TChange { Nothing, ClearIndices, IndexPastTheVertices, ClearVertices, MoveVertices };
  enum class TPath { Buffers, ClientArrays, DisplayList };
  const std::string picture = std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/engine3d/rgb5x3.bmp";
  // Returns the selected texture unit and whether a vertex or texture coordinate array is still
  // on, the two things a cut-short frame could leave behind.
  const auto glState = [&] {
    Buffer->RenderingContext()->Activate();
    GLint unit = 0;
    GL.glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    const bool arrays = GL.glIsEnabled(GL_VERTEX_ARRAY) || GL.glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    Buffer->RenderingContext()->Deactivate();
    return std::make_pair(unit, arrays);
  };
  for (TPath path : {TPath::Buffers, TPath::ClientArrays, TPath::DisplayList}) {
    for (TChange change : {TChange::Nothing, TChange::ClearIndices, TChange::IndexPastTheVertices,
                           TChange::ClearVertices, TChange::MoveVertices}) {
      SCOPED_TRACE(testing::Message() << "path " << int(path) << ", change " << int(change));
      TGLMaterialLibrary lightmaps(nullptr);
      TGLTexture* lightmap = lightmaps.Materials()->Add()->Material()->GetTexture();
      lightmap->SetImageClassName("TGLPicFileImage");
      static_cast<TGLPicFileImage*>(lightmap->Image())->SetPictureFileName("fetched-by-the-handler.bmp");
      lightmap->SetDisabled(false);
      const auto [quad, m, g] = AddLightMappedQuad(lightmaps, path != TPath::DisplayList, true);
      m->SetUseBuffers(path == TPath::Buffers);
      g->LightMapIndex = 0;
      // The handler always supplies a readable picture, so the fetch itself succeeds and any
      // exception comes from the change made here.
      lightmaps.OnTextureNeeded = [&](platform::TObject*, std::string& Name) {
        Name = picture;
        switch (change) {
          case TChange::Nothing: break;
          case TChange::ClearIndices: g->VertexIndices()->Clear(); break;
          case TChange::IndexPastTheVertices: g->VertexIndices()->SetItem(2, 1 << 24); break;
          case TChange::ClearVertices: m->Vertices()->Clear(); break;
          case TChange::MoveVertices: m->Vertices()->SetCapacity(4096); break;
        }
      };
      // The quad has four vertices. Index 1 << 24 is past them, and once the vertex list is empty
      // all four indices are, so both changes must end in the same message.
      const bool refused = change == TChange::IndexPastTheVertices || change == TChange::ClearVertices;
      if (refused) {
        try {
          Buffer->Render();
          ADD_FAILURE() << "no exception";
        } catch (const EFilerException& e) {
          EXPECT_EQ(e.Message(), "TFGVertexIndexList : vertex index out of range");
        }
      } else {
        // Drawn once the quad's indices and vertices are what they were, nothing otherwise.
        EXPECT_NO_THROW(Buffer->Render());
        std::vector<uint8_t> px(4);
        Buffer->RenderingContext()->Activate();
        GL.glReadPixels(cSize / 2, cSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        Buffer->RenderingContext()->Deactivate();
        const bool background = px[0] == 0 && px[1] == 0 && px[2] == 255;
        // The quad covers the centre of the view, so blue there means nothing was drawn. Only
        // emptied indices may do that; a vertex list moved to a larger block keeps its values and
        // is drawn from its new place.
        EXPECT_EQ(background, change == TChange::ClearIndices);
      }
      EXPECT_EQ(glState(), std::make_pair(GLint(GL_TEXTURE0), false));
      // Deleted before lightmaps goes out of scope, and so that the next combination has the
      // centre of the view to itself.
      delete quad;
    }
  }
}

// A light map whose picture cannot be read raises from the frame; the second texture unit,
// selected to bind it, is not left selected.
TEST_F(MeshRender, ALightMapThatCannotBeReadLeavesTheFirstUnitSelected) {
  Mesh->SetVisible(false);
  TGLMaterialLibrary lightmaps(nullptr);
  TGLTexture* lightmap = lightmaps.Materials()->Add()->Material()->GetTexture();
  lightmap->SetImageClassName("TGLPicFileImage");
  // No texture-needed handler is set to offer another name, so loading fails while the light map
  // is being bound.
  static_cast<TGLPicFileImage*>(lightmap->Image())->SetPictureFileName("no-such-light-map.bmp");
  lightmap->SetDisabled(false);
  const TLightMappedQuad quad = AddLightMappedQuad(lightmaps, true, false);
  quad.Group->LightMapIndex = 0;
  EXPECT_THROW(Buffer->Render(), platform::Exception);
  Buffer->RenderingContext()->Activate();
  GLint unit = 0, clientUnit = 0;
  GL.glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  // The client's selected unit is separate state from the active one and decides which unit later
  // texture coordinate arrays belong to, so it is checked as well.
  GL.glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &clientUnit);
  Buffer->RenderingContext()->Deactivate();
  EXPECT_EQ(unit, GLint(GL_TEXTURE0));
  EXPECT_EQ(clientUnit, GLint(GL_TEXTURE0));
  delete quad.Quad;
}

TEST_F(MeshRender, MeshCompiledIntoADisplayListKeepsClientArrays) {
  const int32_t direct = RenderedRedPixels();
  Mesh->ObjectStyle.Exclude(TGLObjectStyle::RenderWithoutList);
  Mesh->StructureChanged();
  // The first frame without the style compiles the list and the one further down replays it; both
  // must match direct drawing. In between, the mesh object must have given up buffer objects.
  EXPECT_EQ(RenderedRedPixels(), direct);
  EXPECT_FALSE(Mesh->MeshObjects()->GetItem(0)->UseBuffers());
  EXPECT_EQ(RenderedRedPixels(), direct);
}

TEST_F(MeshRender, AmalgamatingDummyCubeDrawsItsSubtreeFromOneList) {
  const int32_t direct = RenderedRedPixels();
  auto* cube = Scene.Objects()->AddNewChild<TGLDummyCube>();
  // The cube stands at the origin, so the mesh keeps its place in the view when it becomes a child
  // and the pixel counts stay comparable.
  Mesh->MoveTo(cube);
  cube->SetAmalgamate(true);
  EXPECT_EQ(RenderedRedPixels(), direct);
  // Children's own changes do not recompile the group's list.
  Mesh->SetVisible(false);
  // The mesh is hidden but still shows, because the cube's compiled list is replayed as it was.
  // Only the cube's own change below has the list built again, now without the mesh.
  EXPECT_EQ(RenderedRedPixels(), direct);
  cube->StructureChanged();
  EXPECT_EQ(RenderedRedPixels(), 0);
}

}  // namespace

namespace {

TEST_F(MeshRender, ImmediateFaceGroupKindsDrawTheSamePixels) {
  const int32_t indexed = RenderedRedPixels();
  TMeshObject* m = Mesh->MeshObjects()->GetItem(0);
  const int32_t n = m->Vertices()->Count();
  m->FaceGroups()->Clear();
  auto* a = new TFGVertexNormalTexIndexList(m->FaceGroups());
  // This kind of group has separate indices for vertex, normal and texture coordinate. All three
  // count up together here, which describes the same corners as the single index list did.
  for (int32_t i = 0; i < n; ++i) a->Add(i), a->NormalIndices()->Add(i), a->TexCoordIndices()->Add(i);
  Mesh->StructureChanged();
  EXPECT_EQ(RenderedRedPixels(), indexed);

  m->FaceGroups()->Clear();
  auto* b = new TFGIndexTexCoordList(m->FaceGroups());
  // Here the coordinates are stored in the group itself, one for each index added, instead of
  // being looked up in the mesh object.
  for (int32_t i = 0; i < n; ++i) b->Add(i), b->TexCoords()->Add(m->TexCoords()->List()[i]);
  Mesh->StructureChanged();
  EXPECT_EQ(RenderedRedPixels(), indexed);
  // Its own texture coordinates must match its indices one for one.
  b->TexCoords()->SetCount(n - 1);
  // With one coordinate removed there are 6143 for 6144 indices, and the last corner would have
  // none.
  EXPECT_THROW(Buffer->Render(), platform::Exception);
}

}  // namespace
