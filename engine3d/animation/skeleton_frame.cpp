/*
 * Saves and loads one skeleton pose and turns it into a local matrix per rotation or quaternion.
 * The matrices are built on the first request and kept, and reading an archive drops them. Code
 * that edits the public position, rotation, quaternion or mode fields must call
 * FlushLocalMatrixList itself, or it keeps getting the old matrices.
 */
#include "engine3d/animation/skeleton_frame.h"

#include "engine3d/animation/skeleton.h"
#include <cmath>

#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/persistent_archive.h"
#include "engine3d/base/rotations.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TSkeletonFrame, TPersistentObject)

TSkeletonFrame::TSkeletonFrame() = default;
TSkeletonFrame::~TSkeletonFrame() {
  if (FOwner) FOwner->Remove(this);
}

void TSkeletonFrame::WriteToArchive(TVirtualWriter& Writer) const {
  TPersistentObject::WriteToArchive(Writer);
  // Version 1 stores the quaternions and the mode after the rotations, which version 0 lacks; the
  // field order must match ReadFromArchive.
  Writer.WriteInteger(1);
  Writer.WriteString(Name);
  Position.WriteToArchive(Writer);
  Rotation.WriteToArchive(Writer);
  Quaternion.WriteToArchive(Writer);
  Writer.WriteInteger(static_cast<int32_t>(TransformMode));
}

void TSkeletonFrame::ReadFromArchive(TVirtualReader& Reader) {
  TPersistentObject::ReadFromArchive(Reader);
  const int32_t version = Reader.ReadInteger();
  if (version != 0 && version != 1) RaiseArchiveVersionError(version);
  // Dropped before the first field changes, so a read that fails halfway leaves no matrices of the
  // old pose.
  FlushLocalMatrixList();
  Name = Reader.ReadString();
  Position.ReadFromArchive(Reader);
  Rotation.ReadFromArchive(Reader);
  if (version == 1) {
    Quaternion.ReadFromArchive(Reader);
    const int32_t mode = Reader.ReadInteger();
    // Any other mode would leave the pose without rotations; refuse it at the door.
    if (mode != 0 && mode != 1)
      throw EFilerException(ClassName() + " : unknown rotation mode " + std::to_string(mode));
    TransformMode = static_cast<TSkeletonFrameTransform>(mode);
  } else {
    Quaternion.Clear();
    TransformMode = sftRotation;
  }
}

const std::vector<TMatrix4f>& TSkeletonFrame::LocalMatrixList() {
  if (FLocalMatrixList) return *FLocalMatrixList;
  auto list = std::make_unique<std::vector<TMatrix4f>>();
  // The active mode's list sets the count; surplus positions are ignored.
  const int32_t n = TransformMode == sftRotation ? Rotation.Count() : Quaternion.Count();
  list->reserve(n);
  for (int32_t i = 0; i < n; ++i) {
    TMatrix4f m;
    if (TransformMode == sftRotation) {
      const TAffineVector r = Rotation.GetItem(i);
      // Angles are in radians and are combined in the order X, Y, Z; a zero angle skips its
      // product.
      m = r.X != 0 ? Mat4RotationX(std::sin(r.X), std::cos(r.X)) : IdentityHmgMatrix;
      if (r.Y != 0) m = Mat4Mul(m, Mat4RotationY(std::sin(r.Y), std::cos(r.Y)));
      if (r.Z != 0) m = Mat4Mul(m, Mat4RotationZ(std::sin(r.Z), std::cos(r.Z)));
    } else {
      m = QuatToMatrix(Quaternion.GetItem(i));
    }
    // A missing position leaves the bone at the origin rather than reading past the list.
    const TAffineVector p = i < Position.Count() ? Position.GetItem(i) : TAffineVector{0, 0, 0};
    // Row 3 holds the translation, set last so that the rotation products leave it alone.
    m[3] = TVector4f{p.X, p.Y, p.Z, 1};
    list->push_back(m);
  }
  FLocalMatrixList = std::move(list);
  return *FLocalMatrixList;
}

}  // namespace engine3d
