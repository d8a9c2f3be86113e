// Writes the seeds of the engine and program fuzz targets that only our own writers make
// (mesh files, texture image files, settings files, a display control's undo records) into
// <out>/<target>/, each with the selector bytes its target reads first.
// fuzz/make_engine_corpus.py runs it, adds seeds from the test fixtures and minimises the
// sets. Usage: make_engine_seeds <out>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../form_stream_support.h"
#include "../fuzz_view_support.h"
#include "../undo_record_view.h"
#include "app/settings.h"
#include "engine3d/animation/animation_startup.h"
#include "engine3d/animation/morph_mesh.h"
#include "engine3d/animation/skinned_mesh.h"
#include "engine3d/base/base_startup.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/face_groups.h"
#include "engine3d/mesh/mesh_startup.h"
#include "engine3d/texture/texture_image.h"
#include "engine3d/texture/texture_startup.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/bmp_stream.h"
#include "platform/rtl/stream.h"
#include "platform/system/registry_file_store.h"

namespace fs = std::filesystem;
using namespace engine3d;

namespace {

// Set once by main before the first seed is written; every path below is built from it.
std::string Out;

// Read in binary so that no byte is translated. A path that can't be opened gives an empty string,
// not an error.
std::string ReadFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Makes the target's directory on demand and replaces a seed of the same name. The temporary
// stream closes at the end of its statement, so the file is complete on return.
void Seed(const std::string& Target, const std::string& Name, const std::string& Bytes) {
  fs::create_directories(Out + "/" + Target);
  std::ofstream(Out + "/" + Target + "/" + Name, std::ios::binary) << Bytes;
}

std::string SaveMesh(TGLBaseMesh& Mesh) {
  platform::TStringStream s;
  Mesh.SaveToStream("seed.glsm", s);
  return s.DataString();
}

// Two triangles as indexed, flat and strip face groups, with normals and texture coordinates.
void PlainMesh(TGLBaseMesh& Mesh) {
  TMeshObject* m = TMeshObject::CreateOwned(Mesh.MeshObjects());
  m->Mode = momFaceGroups;
  // Bit 0 of i is x and bit 1 is y, so the corners 0 to 3 are (0,0), (1,0), (0,1), (1,1).
  for (int i = 0; i < 4; ++i) {
    m->Vertices()->Add({float(i & 1), float(i >> 1), 0});
    m->Normals()->Add({0, 0, 1});
    m->TexCoords()->Add({float(i & 1), float(i >> 1), 0});
  }
  // Built on the mesh object's face group list and not deleted here.
  auto* a = new TFGVertexIndexList(m->FaceGroups());
  for (int i : {0, 1, 2, 1, 3, 2}) a->Add(i);
  auto* b = new TFGVertexIndexList(m->FaceGroups());
  b->Mode = fgmmTriangleStrip;
  // As a strip, 0 1 2 3 gives the triangles 0 1 2 and 2 1 3: the same two, with the same winding,
  // as the six indices above.
  for (int i : {0, 1, 2, 3}) b->Add(i);
}

void MorphMesh(TGLBaseMesh& Mesh) {
  TMorphableMeshObject* m = TMorphableMeshObject::CreateOwned(Mesh.MeshObjects());
  m->Mode = momTriangles;
  for (int i = 0; i < 3; ++i) m->Vertices()->Add({float(i), float(i % 2), 0});
  // Target t moves the base triangle by t along x and z, so target 0 equals the base and vertex 2
  // of target 1 is (3, 0, 1). Each target has as many vertices as the base.
  for (int t = 0; t < 3; ++t) {
    TMeshMorphTarget* target = TMeshMorphTarget::CreateOwned(m->MorphTargets());
    for (int i = 0; i < 3; ++i) target->Vertices()->Add({float(i + t), float(i % 2), float(t)});
  }
}

void SkinnedMesh(TGLBaseMesh& Mesh) {
  TSkeletonMeshObject* m = TSkeletonMeshObject::CreateOwned(Mesh.MeshObjects());
  m->Mode = momTriangles;
  for (int i = 0; i < 3; ++i) {
    m->Vertices()->Add({float(i), 1, 0});
    m->Normals()->Add({0, 1, 0});
  }
  m->BonesPerVertex = 1;
  // The resize takes no arguments and works from these fields, so they are set before it, and the
  // weights are written only after it.
  m->VerticeBoneWeightCount = m->VerticeBoneWeightCapacity = 3;
  m->ResizeVerticesBonesWeights();
  for (int i = 0; i < 3; ++i) m->SetVerticeBoneWeight(i, 0, {0, 1});
}

// Several weight slots over a table of fewer rows than vertices, and the most slots with no
// rows at all: binding holds the rows the file has.
void SkinnedSlotsMesh(TGLBaseMesh& Mesh) {
  TSkeletonMeshObject* m = TSkeletonMeshObject::CreateOwned(Mesh.MeshObjects());
  m->Mode = momTriangles;
  for (int i = 0; i < 6; ++i) {
    m->Vertices()->Add({float(i), 1, 0});
    m->Normals()->Add({0, 1, 0});
  }
  m->BonesPerVertex = 4;
  // Two rows for six vertices: vertices 2 to 5 have no row of their own.
  m->VerticeBoneWeightCount = m->VerticeBoneWeightCapacity = 2;
  m->ResizeVerticesBonesWeights();
  m->SetVerticeBoneWeight(0, 0, {0, 0.5f});
  // Slot 3 is the last one that four bones per vertex allow.
  m->SetVerticeBoneWeight(1, 3, {0, 1});
  TSkeletonMeshObject* wide = TSkeletonMeshObject::CreateOwned(Mesh.MeshObjects());
  for (int i = 0; i < 3; ++i) wide->Vertices()->Add({0, float(i), 0});
  // Neither a row count nor a resize follows, which leaves this object with slots but no rows.
  wide->BonesPerVertex = cMaxBonesPerVertex;
}

void MeshSeeds() {
  const std::pair<const char*, void (*)(TGLBaseMesh&)> meshes[] = {
      {"plain", PlainMesh}, {"morph", MorphMesh}, {"skinned", SkinnedMesh}, {"skinned-slots", SkinnedSlotsMesh}};
  for (const auto& [name, make] : meshes) {
    // A fresh mesh each round, so no objects of the previous builder end up in the next seed.
    TGLFreeForm mesh(nullptr);
    make(mesh);
    const std::string glsm = SaveMesh(mesh);
    // The zero selector is built by count, because a plain "\0" literal would convert to an empty
    // string.
    Seed("engine3d_mesh_registry_fuzz", name, std::string(1, '\0') + glsm);
    // Reference, interpolation, animation start and end, switch and mode, time step.
    Seed("engine3d_actor_fuzz", std::string(name) + "_loop", std::string("\0\1\1\2\4\20", 6) + glsm);
    // The explicit length keeps the zero bytes, at which the literal would otherwise end. The
    // escapes are octal: \100 is the single byte 64.
    Seed("engine3d_actor_fuzz", std::string(name) + "_bounce", std::string("\1\0\0\3\7\100", 6) + glsm);
  }
}

// The images are saved to files in a work directory and read back, then stored behind a selector
// byte: 0 blank, 1 float, 2 cube, 3 picfile.
void TextureSeeds() {
  const std::string dir = Out + "/.work/";
  fs::create_directories(dir);
  TGLBlankImage blank;
  blank.SetWidth(64);
  blank.SetDepth(2);
  blank.SaveToFile(dir + "blank");
  Seed("engine3d_texture_image_fuzz", "blank", std::string(1, '\0') + ReadFile(dir + "blank"));
  TGLFloatDataImage data;
  data.SetHeight(32);
  data.SaveToFile(dir + "float");
  Seed("engine3d_texture_image_fuzz", "float", std::string(1, '\1') + ReadFile(dir + "float"));
  TGLCubeMapImage cube;
  for (int face = 0; face < 6; ++face) {
    platform::TBitmap b;
    // Odd faces are 32-bit and 2x2, even ones 24-bit and 2x1, so the cube mixes formats and sizes.
    b.SetPixelFormat(face % 2 ? platform::TPixelFormat::pf32bit : platform::TPixelFormat::pf24bit);
    b.SetSize(2, 1 + face % 2);
    // A row is two pixels, so 8 or 6 bytes. The largest value, on face 5 at x 7 and y 1, is 200 +
    // 49 + 1 = 250, which still fits a byte.
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < (face % 2 ? 8 : 6); ++x) b.ScanLine(y)[x] = static_cast<uint8_t>(40 * face + 7 * x + y);
    cube.Picture(face)->SetGraphic(&b);
  }
  cube.SaveToFile(dir + "cube");
  Seed("engine3d_texture_image_fuzz", "cube", std::string(1, '\2') + ReadFile(dir + "cube"));
  // The payload is the text of a path, not image data; the path isn't opened here.
  Seed("engine3d_texture_image_fuzz", "picfile", std::string(1, '\3') + "textures/stone.png");

  platform::TBitmap b24;
  b24.SetPixelFormat(platform::TPixelFormat::pf24bit);
  // Three 24-bit pixels take 9 bytes, which BMP pads to 12, so the seed has row padding.
  b24.SetSize(3, 2);
  platform::TMemoryStream s;
  platform::SaveGraphicToBMPStream(b24, s);
  // This target gets the bare file, with no selector byte before it.
  Seed("platform_bmp_fuzz", "rgb_3x2.bmp", std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size())));
}

void SettingsSeeds() {
  const std::string dir = Out + "/.work/config";
  // Must come before SaveSettings, so that the save goes to the work directory instead of the
  // user's own settings. The store stays in place for the rest of the run.
  platform::SetRegistryStoreForTesting(std::make_shared<platform::TFileRegistryStore>(dir));
  app::TSettings s;
  s.TextureSize = 1024;
  s.PreviewScale = 2.5;
  app::SaveSettings(s);
  Seed("app_settings_fuzz", "saved", ReadFile(platform::RegistryFilePath(dir, app::SettingsKey)));
}

// Each kind of record as the processing component's undo saves it, behind the target's selector.
void UndoSeeds() {
  // Takes the stream's whole content from its start, wherever its position stands after the
  // writes.
  const auto seed = [](const std::string& Name, uint8_t Selector, platform::TMemoryStream& S) {
    Seed("imaging_undo_record_fuzz", Name,
         std::string(1, char(Selector)) + std::string(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size())));
  };
  for (const bool plain : {false, true}) {
    // Bit 3 of the selector tells the plain control from the other, and the low bits give the kind
    // of record: a full layer of the plain one is 8 | 3 = 11.
    const uint8_t control = plain ? 8 : 0;
    const std::string suffix = plain ? "_view" : "_vect";
    auto view = MakeUndoRecordView(plain);
    // Made before the save below, so that the selection record has a selection to hold.
    view->SelectRect(3, 2, 17, 11, 0);
    platform::TMemoryStream selection, layers, full, all;
    view->SaveSelectionToStream(selection);
    seed("selection" + suffix, control | 0, selection);
    // Both streams collect all layers one after another; they differ only in the flag, which in
    // the second is true for the current layer.
    for (int32_t i = 0; i < view->LayersCount(); ++i) {
      view->SaveLayerToStream(i, layers, false);
      view->SaveLayerToStream(i, full, i == view->LayersCurrent());
    }
    seed("layers" + suffix, control | 2, layers);
    seed("full_layer" + suffix, control | 3, full);
    if (plain) {
      view->SaveToStreamLYR(all, -2);
      seed("objects_and_layers_view", control | 4, all);
    } else {
      view->SaveToStreamIEV(all);
      // The control bit is 0 in this branch, so the kind stands alone.
      seed("objects", 1, all);
    }
  }
}

void FormSeeds() {
  // The form classes are set up before the sample forms are asked for.
  formfuzz::InitFormClasses();
  for (const auto& [name, bytes] : formfuzz::SeedForms()) Seed("engine3d_form_binary_fuzz", name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_engine_seeds <out>\n");
    return 2;
  }
  Out = argv[1];
  // The engine's set-up runs before the first mesh or image is made.
  InitEngineBase();
  InitGLVectorFileObjects();
  InitAnimationClasses();
  InitEngineTextures();
  MeshSeeds();
  TextureSeeds();
  SettingsSeeds();
  InitViewFuzzing();
  UndoSeeds();
  FormSeeds();
  // Left until last, since the settings store still points into this directory. What remains in
  // the output is the seeds by target.
  fs::remove_all(Out + "/.work");
  return 0;
}
