// The mesh model: strip and normal helpers, face-group triangles by mode,
// mesh-object counts and extents, archives and their index checks, and the draw calls
// face groups make.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine3d/animation/actor.h"
#include "engine3d/animation/morph_mesh.h"
#include "engine3d/animation/skeleton.h"
#include "engine3d/animation/skinned_mesh.h"
#include "engine3d/base/persistent_archive.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/face_groups.h"
#include "engine3d/mesh/mesh_object.h"
#include "engine3d/mesh/mesh_startup.h"
#include "engine3d/mesh/mesh_utils.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/opengl_startup.h"
#include "engine3d/opengl/tex_coord_mapping.h"
#include "engine3d/texture/gl_bitmap32.h"
#include "gl_test_support.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

using namespace engine3d;

namespace {

class MeshModel : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitGLVectorFileObjects(); }
  static void TearDownTestSuite() { FinalGLVectorFileObjects(); }
};

TAffineVector P(float X) { return Vec3Make(X, 0, 0); }

std::vector<float> Xs(const TAffineVectorList& L) {
  std::vector<float> r;
  for (int32_t i = 0; i < L.Count(); ++i) r.push_back(L.List()[i].X);
  return r;
}

TEST_F(MeshModel, StripToTrianglesKeepsTheWinding) {
  TAffineVectorList strip, dest;
  for (float x : {1.f, 2.f, 3.f, 4.f}) strip.Add(P(x));
  ConvertStripToTriangles(&strip, &dest);
  EXPECT_EQ(Xs(dest), (std::vector<float>{1, 2, 3, 4, 3, 2}));
  TAffineVectorList two, none;
  two.Add(P(1)), two.Add(P(2));
  ConvertStripToTriangles(&two, &none);
  EXPECT_EQ(none.Count(), 0);
}

TEST_F(MeshModel, AverageNormalsOfTwoTrianglesSharingAnEdge) {
  TAffineVectorList v;
  v.Add(Vec3Make(0, 0, 0)), v.Add(Vec3Make(1, 0, 0)), v.Add(Vec3Make(0, 1, 0)), v.Add(Vec3Make(0, 0, 1));
  TIntegerList idx;
  for (int32_t i : {0, 1, 2, 0, 3, 1}) idx.Add(i);
  auto n = AverageVertexNormals(&v, &idx);
  ASSERT_EQ(n->Count(), 4);
  // m = +Z for (0,1,2), k = +Y for (0,3,1); shared vertices 0 and 1 get (m + k) / 2.
  for (int32_t s : {0, 1}) {
    EXPECT_FLOAT_EQ(n->List()[s].Y, 0.5f);
    EXPECT_FLOAT_EQ(n->List()[s].Z, 0.5f);
  }
  EXPECT_FLOAT_EQ(n->List()[2].Z, 1);
  EXPECT_FLOAT_EQ(n->List()[3].Y, 1);
}

TEST_F(MeshModel, AverageNormalsOfAVertexUsedByMoreThan255Triangles) {
  // A fan of 300 flat triangles around vertex 0: its mean normal is +Z, not wrapped to zero.
  TAffineVectorList v;
  v.Add(Vec3Make(0, 0, 0));
  TIntegerList idx;
  for (int32_t i = 0; i < 300; ++i) {
    const float a = 2 * 3.14159265f * i / 300, b = 2 * 3.14159265f * (i + 1) / 300;
    const int32_t k = v.Add(Vec3Make(std::cos(a), std::sin(a), 0));
    v.Add(Vec3Make(std::cos(b), std::sin(b), 0));
    idx.Add(0), idx.Add(k), idx.Add(k + 1);
  }
  auto n = AverageVertexNormals(&v, &idx);
  EXPECT_NEAR(n->List()[0].Z, 1, 1e-5);
  TIntegerList bad;
  bad.Add(0), bad.Add(1), bad.Add(9999);
  EXPECT_THROW(AverageVertexNormals(&v, &bad), platform::EAssertionFailed);
}

struct GroupCase {
  TFaceGroupMeshMode Mode;
  std::vector<int32_t> Indices;
  int32_t Triangles;
  std::vector<float> Corners;  // X of each extracted corner (vertex i is at x = i)
};

TEST_F(MeshModel, FaceGroupTrianglesByMode) {
  const GroupCase cases[] = {
      {fgmmTriangles, {0, 1, 2, 3, 4, 5, 6}, 2, {0, 1, 2, 3, 4, 5}},
      {fgmmFlatTriangles, {2, 1, 0}, 1, {2, 1, 0}},
      {fgmmTriangleStrip, {0, 1, 2, 3}, 2, {0, 1, 2, 3, 2, 1}},
      {fgmmTriangleFan, {0, 1, 2, 3}, 2, {0, 1, 2, 0, 2, 3}},
      {fgmmQuads, {0, 1, 2, 3, 4, 5, 6, 7}, 4, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
      {fgmmTriangleStrip, {0, 1}, 0, {}},
  };
  for (const GroupCase& c : cases) {
    TMeshObject m;
    for (int32_t i = 0; i < 8; ++i) m.Vertices()->Add(P(static_cast<float>(i)));
    m.Mode = momFaceGroups;
    auto* g = new TFGVertexIndexList(m.FaceGroups());
    g->Mode = c.Mode;
    for (int32_t i : c.Indices) g->Add(i);
    EXPECT_EQ(m.TriangleCount(), c.Triangles) << static_cast<int>(c.Mode);
    TAffineVectorList tex, nrm;
    auto tris = m.ExtractTriangles(&tex, &nrm);
    EXPECT_EQ(Xs(*tris), c.Corners) << static_cast<int>(c.Mode);
    // Without texture coordinates or normals the parallel lists get zeros in step.
    EXPECT_EQ(tex.Count(), tris->Count());
    EXPECT_EQ(nrm.Count(), tris->Count());
  }
}

// What is extracted may go into the mesh's own lists (its normals, its texture coordinates):
// the corners are read from the list as it was, however far it grows meanwhile.
TEST_F(MeshModel, ExtractingIntoTheMeshsOwnListsReadsThemAsTheyWere) {
  constexpr int32_t n = 64;
  for (const TFaceGroupMeshMode mode :
       {fgmmTriangles, fgmmFlatTriangles, fgmmTriangleStrip, fgmmTriangleFan, fgmmQuads}) {
    SCOPED_TRACE(static_cast<int>(mode));
    TMeshObject m;
    m.Mode = momFaceGroups;
    for (int32_t i = 0; i < n; ++i) {
      m.Vertices()->Add(P(static_cast<float>(i)));
      m.Normals()->Add(P(static_cast<float>(1000 + i)));
      m.TexCoords()->Add(P(static_cast<float>(2000 + i)));
    }
    auto* g = new TFGVertexIndexList(m.FaceGroups());
    g->Mode = mode;
    for (int32_t i = 0; i < n; ++i) g->Add((i * 7) % n);
    TAffineVectorList tex, nrm;
    m.ExtractTriangles(&tex, &nrm);
    std::vector<float> normals = Xs(*m.Normals()), texCoords = Xs(*m.TexCoords());
    for (float x : Xs(nrm)) normals.push_back(x);
    for (float x : Xs(tex)) texCoords.push_back(x);
    m.ExtractTriangles(m.TexCoords(), m.Normals());
    EXPECT_EQ(Xs(*m.Normals()), normals);
    EXPECT_EQ(Xs(*m.TexCoords()), texCoords);
  }
}

// A group with texture coordinates of its own gives one for every corner it adds, in every
// mode: a corner past its list gets a null one, so the lists stay in step. Its own list may
// be the one that receives them.
TEST_F(MeshModel, GroupTextureCoordinatesStayInStepWithTheCorners) {
  for (const TFaceGroupMeshMode mode :
       {fgmmTriangles, fgmmFlatTriangles, fgmmTriangleStrip, fgmmTriangleFan, fgmmQuads}) {
    SCOPED_TRACE(static_cast<int>(mode));
    for (const int32_t own : {0, 3, 8, 20}) {
      SCOPED_TRACE(own);
      TMeshObject m;
      m.Mode = momFaceGroups;
      for (int32_t i = 0; i < 8; ++i) m.Vertices()->Add(P(static_cast<float>(i)));
      auto* g = new TFGIndexTexCoordList(m.FaceGroups());
      g->Mode = mode;
      for (int32_t i = 0; i < 8; ++i) g->Add(7 - i);
      for (int32_t i = 0; i < own; ++i) g->TexCoords()->Add(P(static_cast<float>(100 + i)));
      TAffineVectorList tex, nrm;
      auto tris = m.ExtractTriangles(&tex, &nrm);
      ASSERT_EQ(tex.Count(), tris->Count());
      EXPECT_EQ(nrm.Count(), tris->Count());
      // Corner c is vertex 7 - p at place p of the group: its coordinate is the group's p-th.
      for (int32_t c = 0; c < tris->Count(); ++c) {
        const int32_t p = 7 - static_cast<int32_t>(tris->List()[c].X);
        EXPECT_EQ(tex.List()[c].X, p < own ? 100.0f + p : 0.0f) << c;
      }
      std::vector<float> grown = Xs(*g->TexCoords());
      for (float x : Xs(tex)) grown.push_back(x);
      m.ExtractTriangles(g->TexCoords(), nullptr);
      EXPECT_EQ(Xs(*g->TexCoords()), grown);
    }
  }
}

TEST_F(MeshModel, ReverseFlipsTheIndices) {
  TFGVertexIndexList g;
  g.Add(0), g.Add(1), g.Add(2);
  g.Reverse();
  EXPECT_EQ(g.VertexIndices()->List()[0], 2);
  EXPECT_EQ(g.VertexIndices()->List()[2], 0);
}

TEST_F(MeshModel, ExtractionRefusesIndicesPastTheVertices) {
  TMeshObject m;
  m.Mode = momFaceGroups;
  for (int32_t i = 0; i < 3; ++i) m.Vertices()->Add(P(static_cast<float>(i)));
  auto* g = new TFGVertexIndexList(m.FaceGroups());
  g->Add(0), g->Add(1), g->Add(3);
  EXPECT_THROW(m.ExtractTriangles(), platform::EAssertionFailed);
  g->VertexIndices()->SetItem(2, -1);
  EXPECT_THROW(m.ExtractTriangles(), platform::EAssertionFailed);
}

TEST_F(MeshModel, CountsAndExtentsOfPlainModes) {
  TMeshObject m;
  for (int32_t i = 0; i < 4; ++i) m.Vertices()->Add(Vec3Make(static_cast<float>(i), -static_cast<float>(i), 1));
  EXPECT_EQ(m.TriangleCount(), 1);
  EXPECT_EQ(m.ExtractTriangles()->Count(), 0);  // 4 is not a multiple of 3
  m.Mode = momTriangleStrip;
  EXPECT_EQ(m.TriangleCount(), 2);
  EXPECT_TRUE(m.PointInObject(Vec3Make(3, -3, 1)));
  EXPECT_FALSE(m.PointInObject(Vec3Make(3.5f, 0, 1)));
  TMeshObjectList empty;
  TAffineVector mn, mx;
  empty.GetExtents(mn, mx);
  EXPECT_EQ(mn.X, 1e30f);
  EXPECT_EQ(mx.Z, -1e30f);
}

TEST_F(MeshModel, CreateOwnedAndDestroyKeepTheListInStep) {
  TMeshObjectList list;
  TMeshObject* a = TMeshObject::CreateOwned(&list);
  TMeshObject::CreateOwned(&list);
  EXPECT_EQ(list.Count(), 2);
  delete a;
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0)->Owner(), &list);
}

// One mesh object with every list filled and each face-group kind.
void FillRichList(TMeshObjectList& list) {
  TMeshObject* m = TMeshObject::CreateOwned(&list);
  m->Name = "part";
  m->Mode = momFaceGroups;
  m->Options = 1;
  m->SetSpareIndexA(7);
  for (int32_t i = 0; i < 4; ++i) {
    m->Vertices()->Add(Vec3Make(static_cast<float>(i), 1, 2));
    m->Normals()->Add(Vec3Make(0, 0, 1));
    m->TexCoords()->Add(Vec3Make(0.25f * i, 0.5f, 0));
    m->LightMapTexCoords()->Add(Vec3Make(0.1f, 0.2f * i, 0));
    m->Colors()->Add(Vec4Make(1, 0.5f, 0, 1));
  }
  m->GetExtraTexCoords(1)->Add(Vec4Make(1, 2, 3, 4));
  auto* a = new TFGVertexIndexList(m->FaceGroups());
  a->MaterialName = "stone";
  for (int32_t i : {0, 1, 2, 3}) a->Add(i);
  a->Mode = fgmmQuads;
  auto* b = new TFGVertexNormalTexIndexList(m->FaceGroups());
  b->LightMapIndex = 2;
  for (int32_t i : {0, 1, 2}) b->Add(i), b->NormalIndices()->Add(i), b->TexCoordIndices()->Add(i);
  auto* c = new TFGIndexTexCoordList(m->FaceGroups());
  for (int32_t i : {3, 2, 1}) c->Add(i), c->TexCoords()->Add(Vec3Make(0.5f, 0.5f, 0));
  TMeshObject::CreateOwned(&list)->Name = "empty";
}

TEST_F(MeshModel, ArchiveRoundTripIsByteIdentical) {
  TMeshObjectList list;
  FillRichList(list);
  const std::string first = list.SaveToString();
  TMeshObjectList back;
  back.LoadFromString(first);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.SaveToString(), first);
  TMeshObject* m = back.GetItem(0);
  EXPECT_EQ(m->Owner(), &back);
  EXPECT_EQ(m->FaceGroups()->Count(), 3);
  EXPECT_EQ(m->FaceGroups()->GetItem(0)->OwnerMesh(), m);
  EXPECT_EQ(m->FaceGroups()->GetItem(1)->LightMapIndex, 2);
  EXPECT_EQ(m->SpareIndexA(), 7);
  EXPECT_EQ(m->TriangleCount(), 2 + 1 + 1);
  // Assign makes deep copies that archive the same.
  TMeshObjectList copy;
  copy.Assign(&back);
  EXPECT_EQ(copy.SaveToString(), first);
}

// The archive with one vertex index replaced, found by its position after the marker.
std::string WithIndexReplaced(const std::string& Archive, int32_t From, int32_t To) {
  std::string s = Archive;
  const std::string from(reinterpret_cast<const char*>(&From), 4);
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos);
  s.replace(at, 4, std::string(reinterpret_cast<const char*>(&To), 4));
  return s;
}

TEST_F(MeshModel, ArchiveWithAnIndexPastTheVerticesIsRefused) {
  TMeshObjectList list;
  TMeshObject* m = TMeshObject::CreateOwned(&list);
  m->Mode = momFaceGroups;
  for (int32_t i = 0; i < 3; ++i) m->Vertices()->Add(P(static_cast<float>(i)));
  auto* g = new TFGVertexIndexList(m->FaceGroups());
  // A distinctive value marks the index in the bytes; a file can put anything there.
  g->Add(0), g->Add(1), g->Add(0x5A5A5A5A);
  const std::string bytes = list.SaveToString();
  TMeshObjectList back;
  EXPECT_THROW(back.LoadFromString(WithIndexReplaced(bytes, 0x5A5A5A5A, 1000)), EFilerException);
  EXPECT_THROW(back.LoadFromString(WithIndexReplaced(bytes, 0x5A5A5A5A, -1)), EFilerException);
  g->VertexIndices()->SetItem(2, 2);
  back.LoadFromString(list.SaveToString());
  EXPECT_EQ(back.Count(), 1);
}

// The reader takes at most cMaxExtraTexCoordSets extra texture-coordinate sets a mesh object;
// so many save and read back, and the writer refuses one more before it writes anything, of
// the object or of the list that holds it.
TEST_F(MeshModel, ExtraTexCoordSetsTheReaderRefusesAreNotWritten) {
  TMeshObjectList list;
  TMeshObject::CreateOwned(&list)->Vertices()->Add(P(1));
  TMeshObject* m = TMeshObject::CreateOwned(&list);
  m->Vertices()->Add(P(2));
  m->GetExtraTexCoords(cMaxExtraTexCoordSets - 1)->Add(Vec4Make(1, 2, 3, 4));
  const std::string bytes = list.SaveToString();
  TMeshObjectList back;
  back.LoadFromString(bytes);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetItem(1)->ExtraTexCoordsCount(), cMaxExtraTexCoordSets);
  EXPECT_EQ(back.SaveToString(), bytes);

  m->GetExtraTexCoords(cMaxExtraTexCoordSets);
  ASSERT_EQ(m->ExtraTexCoordsCount(), cMaxExtraTexCoordSets + 1);
  platform::TMemoryStream object, whole;
  try {
    m->SaveToStream(object);
    ADD_FAILURE() << "written";
  } catch (const EFilerException& e) {
    EXPECT_EQ(e.Message(), "TMeshObject : 33 extra texture coordinate sets, more than 32");
  }
  EXPECT_EQ(object.Size(), 0);
  EXPECT_THROW(list.SaveToStream(whole), EFilerException);
  EXPECT_EQ(whole.Size(), 0);
}

TEST_F(MeshModel, UnknownVersionsAreRefused) {
  TMeshObjectList list;
  TMeshObject::CreateOwned(&list);
  std::string bytes = list.SaveToString();
  // The mesh object's own version (3) follows the base's items; write 4 in its place.
  platform::TStringStream s;
  {
    auto w = CreateBinaryWriter(s);
    TMeshObject probe;
    probe.TBaseMeshObject::WriteToArchive(*w);
  }
  const std::string baseBytes = s.DataString();
  const size_t at = bytes.find(baseBytes);
  ASSERT_NE(at, std::string::npos);
  const size_t versionAt = at + baseBytes.size();
  std::string v4 = bytes;
  platform::TStringStream three, four;
  CreateBinaryWriter(three)->WriteInteger(3);
  CreateBinaryWriter(four)->WriteInteger(4);
  ASSERT_EQ(v4.substr(versionAt, three.DataString().size()), three.DataString());
  v4.replace(versionAt, three.DataString().size(), four.DataString());
  TMeshObjectList back;
  try {
    back.LoadFromString(v4);
    FAIL();
  } catch (const EFilerException& e) {
    EXPECT_EQ(std::string(e.what()), "TMeshObject : unknown archive version 4");
  }
}

}  // namespace

namespace {

TEST_F(MeshModel, EveryTruncationOfAnArchiveFailsCleanly) {
  TMeshObjectList list;
  FillRichList(list);
  const std::string bytes = list.SaveToString();
  for (size_t n = 0; n < bytes.size(); ++n) {
    TMeshObjectList back;
    EXPECT_THROW(back.LoadFromString(bytes.substr(0, n)), platform::Exception) << n;
  }
}

TEST_F(MeshModel, VersionOneArchiveConvertsLightMapPoints) {
  // Written field by field as an older writer did: light-map points as two floats, and
  // the archive ends after the option byte.
  platform::TStringStream s;
  {
    auto w = CreateBinaryWriter(s);
    w->WriteInteger(0);  // list version
    w->WriteListBegin();
    w->WriteString("TMeshObject");
    w->WriteInteger(1);  // base mesh object
    w->WriteString("old");
    TAffineVectorList v;
    v.Add(Vec3Make(1, 2, 3));
    v.WriteToArchive(*w);
    TAffineVectorList().WriteToArchive(*w);
    w->WriteBoolean(true);
    w->WriteInteger(1);  // mesh object
    TAffineVectorList().WriteToArchive(*w);
    TTexPointList lm;
    lm.Add(TTexPoint{0.25f, 0.75f});
    lm.WriteToArchive(*w);
    TVectorList().WriteToArchive(*w);
    TFaceGroups().WriteToArchive(*w);
    w->WriteInteger(0);
    w->WriteInteger(1);
    const uint8_t options = 1;
    w->Write(&options, 1);
    w->WriteListEnd();
  }
  TMeshObjectList back;
  back.LoadFromString(s.DataString());
  ASSERT_EQ(back.Count(), 1);
  TMeshObject* m = back.GetItem(0);
  EXPECT_EQ(m->Name, "old");
  ASSERT_EQ(m->LightMapTexCoords()->Count(), 1);
  EXPECT_EQ(m->LightMapTexCoords()->List()[0].X, 0.25f);
  EXPECT_EQ(m->LightMapTexCoords()->List()[0].Y, 0.75f);
  EXPECT_EQ(m->LightMapTexCoords()->List()[0].Z, 0.f);
  EXPECT_EQ(m->Options, 1);
  EXPECT_EQ(m->SpareIndexA(), 2);
  EXPECT_EQ(m->SpareIndexB(), 1);
  EXPECT_EQ(m->ExtraTexCoordsCount(), 0);
}

}  // namespace

namespace {

TEST_F(MeshModel, DamagedArchivesLoadOrFailCleanly) {
  // Whatever a damaged file loads as must still count and extract its triangles in bounds.
  TMeshObjectList list;
  FillRichList(list);
  const std::string bytes = list.SaveToString();
  std::mt19937 rng(7);
  for (int32_t round = 0; round < 3000; ++round) {
    std::string s = bytes;
    const int32_t flips = 1 + static_cast<int32_t>(rng() % 4);
    for (int32_t f = 0; f < flips; ++f) s[rng() % s.size()] = static_cast<char>(rng() & 0xFF);
    TMeshObjectList back;
    try {
      back.LoadFromString(s);
      back.TriangleCount();
      TAffineVectorList tex, nrm;
      back.ExtractTriangles(&tex, &nrm);
    } catch (const platform::Exception&) {
    }
  }
}

}  // namespace


namespace {

struct TDrawCall {
  GLenum Mode;
  GLsizei Count;
  GLenum Type;
};
std::vector<TDrawCall> GDrawCalls;

TEST_F(MeshModel, FaceGroupsDrawTheirPrimitiveWithEveryIndex) {
  gltest::TLiveGLContext ctx;
  ASSERT_TRUE(ctx.Ok);
  InitEngineOpenGL();
  MapTexCoordToMain();
  // The table comes back on every exit, so later tests draw through the driver.
  struct TRestoreGL {
    TGLEntryPoints Saved = GL;
    ~TRestoreGL() { GL = Saved; }
  } restore;
  GL.glDrawElements = [](GLenum Mode, GLsizei Count, GLenum Type, const void*) {
    GDrawCalls.push_back({Mode, Count, Type});
  };
  GDrawCalls.clear();
  TMeshObject m;
  m.SetUseBuffers(false);
  m.Mode = momFaceGroups;
  for (int32_t i = 0; i < 8; ++i) m.Vertices()->Add(P(static_cast<float>(i)));
  const TFaceGroupMeshMode modes[] = {fgmmTriangles, fgmmTriangleStrip, fgmmFlatTriangles, fgmmTriangleFan, fgmmQuads};
  for (TFaceGroupMeshMode mode : modes) {
    auto* g = new TFGVertexIndexList(m.FaceGroups());
    g->Mode = mode;
    for (int32_t i = 0; i < 8; ++i) g->Add(i);
  }
  new TFGVertexIndexList(m.FaceGroups());  // no indices: nothing drawn
  TRenderContextInfo rci;
  m.BuildList(rci);
  const GLenum want[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLES, GL_TRIANGLE_FAN, GL_QUADS};
  ASSERT_EQ(GDrawCalls.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(GDrawCalls[i].Mode, want[i]) << i;
    EXPECT_EQ(GDrawCalls[i].Count, 8) << i;
    EXPECT_EQ(GDrawCalls[i].Type, static_cast<GLenum>(GL_UNSIGNED_INT)) << i;
  }
  EXPECT_FALSE(m.Prepared());
}

// Assigning a mesh, its lists or a bitmap to itself keeps what it holds (each copy empties
// its target before it reads the source).
TEST(MeshSelfAssign, KeepsWhatItHolds) {
  TGLFreeForm mesh(nullptr);
  TMorphableMeshObject* m = TMorphableMeshObject::CreateOwned(mesh.MeshObjects());
  m->Vertices()->Add({1, 2, 3});
  new TFGVertexIndexList(m->FaceGroups());
  TMeshMorphTarget::CreateOwned(m->MorphTargets());
  m->FaceGroups()->Assign(m->FaceGroups());
  EXPECT_EQ(m->FaceGroups()->Count(), 1);
  m->MorphTargets()->Assign(m->MorphTargets());
  EXPECT_EQ(m->MorphTargets()->Count(), 1);
  mesh.MeshObjects()->Assign(mesh.MeshObjects());
  ASSERT_EQ(mesh.MeshObjects()->Count(), 1);
  mesh.Assign(&mesh);
  ASSERT_EQ(mesh.MeshObjects()->Count(), 1);
  EXPECT_EQ(mesh.MeshObjects()->GetItem(0)->Vertices()->Count(), 1);
  // A mesh object's extra texture-coordinate sets, a skinned one's bind meshes.
  m->GetExtraTexCoords(1)->Add(TVector4f{1, 2, 3, 4});
  m->Assign(m);
  ASSERT_EQ(m->ExtraTexCoordsCount(), 2);
  EXPECT_EQ(m->GetExtraTexCoords(1)->Count(), 1);
  TGLActor actor(nullptr);
  TSkeletonBone::CreateOwned(actor.Skeleton()->RootBones())->BoneID = 0;
  TSkeletonMeshObject* s = TSkeletonMeshObject::CreateOwned(actor.MeshObjects());
  s->Vertices()->Add({0, 1, 0});
  s->Normals()->Add({0, 1, 0});
  s->BonesPerVertex = 1;
  s->VerticeBoneWeightCount = s->VerticeBoneWeightCapacity = 1;
  s->ResizeVerticesBonesWeights();
  s->SetVerticeBoneWeight(0, 0, {0, 1});
  s->PrepareBoneMatrixInvertedMeshes();
  ASSERT_EQ(s->BoneMatrixInvertedMeshCount(), 1);
  s->Assign(s);
  ASSERT_EQ(s->BoneMatrixInvertedMeshCount(), 1);
  EXPECT_EQ(s->BoneMatrixInvertedMesh(0)->Vertices()->Count(), 1);

  TGLBitmap32 bitmap;
  bitmap.SetWidth(2);
  bitmap.SetHeight(1);
  bitmap.SetBlank(false);
  ASSERT_NE(bitmap.GetData(), nullptr);
  bitmap.GetData()[0] = 200;
  bitmap.Assign(&bitmap);
  ASSERT_EQ(bitmap.Width, 2);
  EXPECT_EQ(bitmap.GetData()[0], 200);
}

}  // namespace

// A mesh object and a face group are in one list: the lists' own Add and Insert refuse a
// second owner, a second entry and an item of another kind, changing nothing; one taken out
// may join another list, which then owns it.
TEST(MeshLists, MeshObjectsAndFaceGroupsHaveOneOwner) {
  TMeshObjectList objects, others;
  TMeshObject* a = TMeshObject::CreateOwned(&objects);
  TMeshObject* b = TMeshObject::CreateOwned(&others);
  auto* g = new TFGVertexIndexList(a->FaceGroups());
  auto* h = new TFGVertexIndexList(b->FaceGroups());
  EXPECT_EQ(a->Owner(), &objects);
  EXPECT_EQ(g->Owner(), a->FaceGroups());
  struct Case {
    const char* what;
    TPersistentObjectList* list;
    platform::TObject* item;
  };
  platform::TObject stranger;
  const Case cases[] = {
      {"a mesh object of another list", &objects, b},
      {"a mesh object twice in its list", &objects, a},
      {"a face group of another list", a->FaceGroups(), h},
      {"a face group twice in its list", a->FaceGroups(), g},
      {"no mesh object", &objects, &stranger},
      {"no face group", a->FaceGroups(), &stranger},
      {"a mesh object as a face group", a->FaceGroups(), b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t count = c.list->Count();
    EXPECT_THROW(c.list->Add(c.item), platform::EInvalidOperation);
    EXPECT_THROW(c.list->Insert(0, c.item), platform::EInvalidOperation);
    EXPECT_EQ(c.list->Count(), count);
  }
  EXPECT_EQ(b->Owner(), &others);
  EXPECT_EQ(h->Owner(), b->FaceGroups());

  // Taken out, they move: the new lists own them and free them.
  others.Remove(b);
  EXPECT_EQ(b->Owner(), nullptr);
  objects.Add(b);
  EXPECT_EQ(b->Owner(), &objects);
  b->FaceGroups()->Remove(h);
  a->FaceGroups()->Insert(0, h);
  EXPECT_EQ(h->Owner(), a->FaceGroups());
  EXPECT_EQ(a->FaceGroups()->Count(), 2);
  EXPECT_EQ(others.Count(), 0);
  delete h;  // leaves its new list
  EXPECT_EQ(a->FaceGroups()->Count(), 1);
  objects.Clear();  // frees a with g, and b
  EXPECT_EQ(objects.Count(), 0);
}
