// The record handed by reference to every render operation of a pass: view, camera and
// clipping data, and the flags renderers use to agree on what is already set up.
#pragma once

#include <cstdint>

#include "engine3d/base/planes_intersections.h"
#include "engine3d/base/vector_types.h"

namespace engine3d {

class TGLScene;
class TGLSceneBuffer;
class TGLMaterialLibrary;
class TGLStateCache;
class TPersistentObjectList;
// Defined with the scene; declared here with their underlying type so the record can hold them.
enum class TGLObjectsSorting : uint8_t;
enum class TGLVisibilityCulling : uint8_t;

struct TRenderContextInfo {
  TGLScene* scene = nullptr;
  TGLSceneBuffer* buffer = nullptr;
  TVector4f cameraPosition{};
  TVector4f cameraDirection{};
  TVector4f cameraUp{};
  // The buffer's model-view matrix; objects push and pop it through the buffer.
  TMatrix4f* modelView = nullptr;
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
  int32_t renderDPI = 0;
  TGLMaterialLibrary* materialLibrary = nullptr;
  TGLMaterialLibrary* lightmapLibrary = nullptr;
  // 0 drawing, 1 picking (objects emit names).
  uint8_t passKind = 0;
  TGLObjectsSorting objectsSorting{};
  TGLVisibilityCulling visibilityCulling{};
  TGLStateCache* stateCache = nullptr;
  TVector4f clipOrigin{};
  TVector4f clipDirection{};
  float viewRadius = 0;
  float nearClip = 0;
  float farClip = 0;
  TFrustum frustum{};
  TVector4f ambientColor{};
  bool faceCullingOn = false;
  bool lightingOn = false;
  bool fogOn = false;
  bool depthTestOn = false;
  // When set, picking pushes names instead of loading them.
  bool nestedNames = false;
  bool skipMaterials = false;
  bool skipBlending = false;
  bool skipDepthSettings = false;
  // Set while an object compiles its children into its own display list.
  bool compilingList = false;
  TPersistentObjectList* lateObjects = nullptr;
  // Proxies drawing their masters around the object being drawn, what the pass's proxies
  // have drawn so far (objects, and vertices generated from detail settings), and how many
  // proxies the pass left without their master, past its bounds (TGLProxyObject).
  int32_t proxyDepth = 0;
  int64_t proxiedObjects = 0;
  int64_t proxiedVertices = 0;
  int64_t proxiesCut = 0;
};

// The scene buffer zeroes the whole record at the start of every pass.
inline void ClearRenderContextInfo(TRenderContextInfo& Info) { Info = TRenderContextInfo(); }

}  // namespace engine3d
