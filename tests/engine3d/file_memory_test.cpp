// What a small engine file can make a process take: each load runs in a process of its own
// (this test program started again), whose peak resident memory is measured around it.
#include <gtest/gtest.h>

#include "common/child_test.h"
#include "common/test_paths.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/animation/animation_startup.h"
#include "engine3d/animation/skinned_mesh.h"
#include "engine3d/base/file_utils.h"
#include "engine3d/base/persistent_archive.h"
#include "engine3d/mesh/mesh_object.h"
#include "engine3d/mesh/mesh_startup.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "engine3d/texture/gl_texture.h"
#include "engine3d/texture/texture_image.h"
#include "engine3d/texture/texture_startup.h"
#include "gl_test_support.h"

using namespace engine3d;

namespace {

constexpr const char* kChildLoad = "RAVELT_ENGINE_FILE_MEMORY_CHILD";
constexpr const char* kChildOut = "RAVELT_ENGINE_FILE_MEMORY_CHILD_OUT";

// The peak memory growth in KiB of the load Kind ran in a process of its own, or -1 when the
// child did not come back.
int64_t PeakGrowthInChild(const std::string& Kind, const std::string& Path) {
  testing_support::TempDir dir;
  const std::string out = dir.File("result");
  if (!testing_support::RunTestInChild("EngineFileMemory.DISABLED_LoadInAProcessOfItsOwn",
                                       {std::string(kChildLoad) + "=" + Kind + ":" + Path,
                                        std::string(kChildOut) + "=" + out}))
    return -1;
  std::ifstream in(out);
  int64_t kb = -1;
  if (!(in >> kb)) return -1;
  return kb;
}

// A memory context, current while the object lives, with the texture classes started.
class TBlankImageStage {
public:
  TBlankImageStage() {
    gltest::EnsureRuntimeDir();
    InitGLWin32Context();
    InitEngineTextures();
    FContext.CreateMemoryContext(nullptr, 4, 4, 1);
    FContext.Activate();
  }
  ~TBlankImageStage() {
    FTextures.clear();
    FContext.Deactivate();
    FContext.DestroyContext();
    FinalEngineTextures();
  }
  TBlankImageStage(const TBlankImageStage&) = delete;
  TBlankImageStage& operator=(const TBlankImageStage&) = delete;

  // Blank images of the size a description file gives, each a texture uploaded.
  void Upload(const std::string& File, int32_t Count) {
    for (int32_t i = 0; i < Count; ++i) {
      auto t = std::make_unique<TGLTexture>();
      t->SetImageClassName("TGLBlankImage");
      t->Image()->LoadFromFile(File);
      t->GetHandle();
      GL.glFinish();
      FTextures.push_back(std::move(t));
    }
  }

private:
  TGLWin32Context FContext;
  std::vector<std::unique_ptr<TGLTexture>> FTextures;
};

// Run by PeakGrowthInChild in a process of its own: loads what it is given and writes how far
// the peak memory grew.
TEST(EngineFileMemory, DISABLED_LoadInAProcessOfItsOwn) {
  const char* load = getenv(kChildLoad);
  const char* out = getenv(kChildOut);
  if (!load || !out) GTEST_SKIP() << "run by the tests that measure a load's memory";
  const std::string what = load;
  const size_t colon = what.find(':');
  ASSERT_NE(colon, std::string::npos);
  const std::string kind = what.substr(0, colon), path = what.substr(colon + 1);
  std::string bytes;
  if (kind == "mesh") bytes = ReadBytesFromFile(path);
  // The context is made before the measure: what it costs is the driver's, not the file's.
  std::unique_ptr<TBlankImageStage> stage;
  if (kind == "blank") stage = std::make_unique<TBlankImageStage>();
  ASSERT_TRUE(testing_support::ResetPeakMemory());
  const int64_t before = testing_support::ProcessStatusKB("VmRSS");
  if (kind == "blank") {
    stage->Upload(path, 2);
  } else {
    ASSERT_EQ(kind, "mesh");
    InitGLVectorFileObjects();
    InitAnimationClasses();
    {
      TMeshObjectList list;
      list.LoadFromString(bytes);
    }
    FinalAnimationClasses();
    FinalGLVectorFileObjects();
  }
  const int64_t growth = testing_support::ProcessStatusKB("VmHWM") - before;
  std::ofstream f(out);
  f << growth << '\n';
  f.close();
  ASSERT_FALSE(f.fail());
}

// A description file of a few bytes gives a blank image any size; what its textures reserve
// in the driver together is bounded, however many use it.
TEST(EngineFileMemory, BlankImagesFromASmallFileReserveABoundedAmount) {
  if (!testing_support::PeakMemoryResettable()) GTEST_SKIP() << "the peak memory cannot be reset here";
  testing_support::TempDir dir;
  const std::string file = dir.File("blank.txt");
  WriteBytesToFile(file, "[BlankImage]\r\nWidth=99999\r\nHeight=99999\r\nDepth=0");
  const int64_t kb = PeakGrowthInChild("blank", file);
  ASSERT_GE(kb, 0) << "the child did not come back";
  EXPECT_LT(kb, (cBlankImageBudget >> 10) + 128 * 1024);
}

// A skinned mesh object of many vertices declaring the most bones per vertex, with no weight
// rows: what reading it makes follows what the file holds, not one copy of the vertices per
// slot.
TEST(EngineFileMemory, ASkinnedMeshTakesWhatItsFileHolds) {
  if (!testing_support::PeakMemoryResettable()) GTEST_SKIP() << "the peak memory cannot be reset here";
  constexpr int32_t cVertices = 100000;
  TMeshObjectList list;
  TSkeletonMeshObject* m = TSkeletonMeshObject::CreateOwned(&list);
  m->Vertices()->AddNulls(cVertices);
  m->Normals()->AddNulls(cVertices);
  m->BonesPerVertex = cMaxBonesPerVertex;
  testing_support::TempDir dir;
  const std::string file = dir.File("skinned.bin");
  const std::string bytes = list.SaveToString();
  ASSERT_LT(bytes.size(), 5u << 20);
  WriteBytesToFile(file, bytes);
  const int64_t kb = PeakGrowthInChild("mesh", file);
  ASSERT_GE(kb, 0) << "the child did not come back";
  EXPECT_LT(kb, 64 * 1024);
}

}  // namespace
