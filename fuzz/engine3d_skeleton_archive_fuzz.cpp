// Skeleton archive readers on arbitrary bytes. The first byte picks the reader: a lone
// skeleton frame, a whole skeleton (bones, frames, colliders), or a mesh-object list read
// into a mesh with a small skeleton, so that skinned objects bind to it and are skinned.
// Whatever loads must pose, skin and archive again; every failure is an exception. The rest
// of the first byte picks a bone to free after the first pose: its colliders, the bone
// table and the skinned objects must forget it, and the skeleton must save and load again
// with as many colliders.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/animation/animation_startup.h"
#include "engine3d/animation/skeleton.h"
#include "engine3d/animation/skinned_mesh.h"
#include "engine3d/base/base_startup.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/mesh_startup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine3d::InitEngineBase();
  engine3d::InitGLVectorFileObjects();
  engine3d::InitAnimationClasses();
  return 0;
}

namespace {

// Frees the bone at depth-first place Pick (modulo the bone count), with its subtree.
void FreeBone(engine3d::TSkeleton& S, uint32_t Pick) {
  std::vector<engine3d::TSkeletonBone*> bones;
  const auto walk = [&bones](auto& self, engine3d::TSkeletonBoneList* list) -> void {
    for (int32_t i = 0; i < list->Count(); ++i) {
      bones.push_back(list->GetItem(i));
      self(self, list->GetItem(i));
    }
  };
  walk(walk, S.RootBones());
  if (!bones.empty()) delete bones[Pick % bones.size()];
}

void FuzzFrame(const std::string& Bytes) {
  engine3d::TSkeletonFrame frame;
  frame.LoadFromString(Bytes);
  volatile float sink = 0;
  for (const auto& m : frame.LocalMatrixList()) sink = sink + m[3][0];
}

void FuzzSkeleton(const std::string& Bytes, uint32_t Pick) {
  engine3d::TSkeleton skeleton;
  skeleton.LoadFromString(Bytes);
  skeleton.RootBones()->PrepareGlobalMatrices();
  skeleton.Colliders()->AlignColliders();
  for (int32_t id = 0; id < 4; ++id) skeleton.FindBoneByID(id);
  if (skeleton.Frames()->Count() >= 2) {
    try {
      skeleton.Lerp(0, 1, 0.5f);
      skeleton.BlendedLerps({{0, 1, 0.25f, 0.5f}, {1, 0, 0.5f, 1}});
    } catch (const platform::Exception&) {
      // Frames of different sizes do not interpolate.
    }
    skeleton.RootBones()->PrepareGlobalMatrices();
  }
  skeleton.SaveToString();
  FreeBone(skeleton, Pick);
  skeleton.Colliders()->AlignColliders();
  for (int32_t id = 0; id < 4; ++id) skeleton.FindBoneByID(id);
  skeleton.RootBones()->PrepareGlobalMatrices();
  const std::string saved = skeleton.SaveToString();
  engine3d::TSkeleton again;
  again.LoadFromString(saved);
  if (again.Colliders()->Count() != skeleton.Colliders()->Count()) __builtin_trap();
}

void FuzzSkinnedMeshes(const std::string& Bytes, uint32_t Pick) {
  engine3d::TGLFreeForm mesh(nullptr);
  engine3d::TSkeleton* s = mesh.Skeleton();
  engine3d::TSkeletonBoneList* parent = s->RootBones();
  auto* frame = new engine3d::TSkeletonFrame();
  for (int32_t id = 0; id < 4; ++id) {
    engine3d::TSkeletonBone* b = engine3d::TSkeletonBone::CreateOwned(parent);
    b->BoneID = id;
    parent = b;
    frame->Position.Add({1, 0.5f * id, 0});
    frame->Rotation.Add({0.1f * id, 0, 0.2f});
  }
  frame->SetOwner(s->Frames());
  s->Frames()->Add(frame);
  s->RootBones()->PrepareGlobalMatrices();
  mesh.MeshObjects()->LoadFromString(Bytes);
  s->Lerp(0, 0, 0);
  s->MorphMesh(true);
  mesh.MeshObjects()->SaveToString();
  FreeBone(*s, Pick);
  s->MorphMesh(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 3) {
      case 0: FuzzFrame(bytes); break;
      case 1: FuzzSkeleton(bytes, data[0] / 3u); break;
      default: FuzzSkinnedMeshes(bytes, data[0] / 3u); break;
    }
  } catch (const platform::Exception&) {
  }
  return 0;
}
