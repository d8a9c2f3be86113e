// A skeleton frame: one pose, a local transform per bone ID, kept as positions and either
// Euler angles or quaternions; the local matrices are cached until the frame is re-read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/base/persistent_object.h"
#include "engine3d/base/vector_lists.h"
#include "engine3d/base/vector_types.h"

namespace engine3d {

class TSkeletonFrameList;

enum class TSkeletonFrameTransform : uint8_t { sftRotation, sftQuaternion };
using enum TSkeletonFrameTransform;

class TSkeletonFrame : public TPersistentObject {
  PLATFORM_CLASS(TSkeletonFrame, TPersistentObject)
public:
  TSkeletonFrame();
  // Leaves its owner list.
  ~TSkeletonFrame() override;

  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;

  // Built on first use: one matrix per rotation (Euler mode) or quaternion.
  const std::vector<TMatrix4f>& LocalMatrixList();
  void FlushLocalMatrixList() { FLocalMatrixList.reset(); }

  TSkeletonFrameList* Owner() const { return FOwner; }
  void SetOwner(TSkeletonFrameList* V) { FOwner = V; }

  std::string Name;
  TAffineVectorList Position;
  TAffineVectorList Rotation;
  TQuaternionList Quaternion;
  TSkeletonFrameTransform TransformMode = sftRotation;

private:
  TSkeletonFrameList* FOwner = nullptr;
  std::unique_ptr<std::vector<TMatrix4f>> FLocalMatrixList;
};

}  // namespace engine3d
