/*
 * Registers the "glsm" file format and the mesh classes by name at start-up, then undoes it at
 * shut-down. MeshClasses is the one list both directions walk, so what start-up registers and
 * shut-down removes cannot drift apart. The animation classes go in last and come out first.
 */
#include "engine3d/mesh/mesh_startup.h"

#include "engine3d/animation/animation_startup.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/face_groups.h"
#include "engine3d/mesh/mesh_object.h"
#include "engine3d/mesh/mesh_utils.h"
#include "engine3d/mesh/vector_file_formats.h"

namespace engine3d {

namespace {
// The registered mesh classes, in registration order.
platform::TClass MeshClasses(int I) {
  switch (I) {
    case 0: return TGLFreeForm::StaticClass();
    case 1: return TMeshObject::StaticClass();
    case 2: return TFaceGroup::StaticClass();
    case 3: return TFGVertexIndexList::StaticClass();
    case 4: return TFGVertexNormalTexIndexList::StaticClass();
    case 5: return TFGIndexTexCoordList::StaticClass();
    default: return nullptr;
  }
}
}  // namespace

void InitGLVectorFileObjects() {
  RegisterVectorFileFormat("glsm", "Scene Mesh", TGLGLSMVectorFile::StaticClass());
  // The walk stops at the first null, so case numbers must stay contiguous from 0: a gap at 3
  // would hide cases 4 and 5.
  for (int i = 0; platform::TClass c = MeshClasses(i); ++i)
    if (!platform::GetClass(c->Name)) platform::RegisterClass(c);
  InitAnimationClasses();
}

void FinalGLVectorFileObjects() {
  FinalAnimationClasses();
  for (int i = 0; platform::TClass c = MeshClasses(i); ++i) platform::UnRegisterClass(c);
  platform::UnRegisterClass(TGLGLSMVectorFile::StaticClass());
  GetVectorFileFormats().Clear();
  MeshUtilsUnitFinal();
}

}  // namespace engine3d
