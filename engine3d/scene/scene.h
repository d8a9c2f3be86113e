// The scene: owns the root object of one scene graph, the table of OpenGL light slots and
// the list of render buffers that show it, and fans every change out to those buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine3d/base/links.h"
#include "engine3d/base/notification_bases.h"
#include "engine3d/base/persistent_object.h"
#include "engine3d/base/vector_types.h"
#include "engine3d/scene/scene_object.h"
#include "engine3d/scene/scene_types.h"

namespace engine3d {

class TGLCamera;
class TGLContext;
class TGLLightSource;
class TGLSceneBuffer;

// An object waiting for one-time set-up inside a rendering context; the render buffer
// drains the scene's queue before it renders.
class IGLInitializable {
public:
  virtual void InitializeObject(platform::TObject* ASender, TRenderContextInfo& rci) = 0;

protected:
  ~IGLInitializable() = default;
};

inline constexpr int32_t cSceneLightSlots = 8;

class TGLScene : public TGLUpdateAbleComponent {
  PLATFORM_CLASS(TGLScene, TGLUpdateAbleComponent)
public:
  explicit TGLScene(platform::TComponent* AOwner);
  ~TGLScene() override;

  TGLSceneRootObject* Objects() const { return FObjects.get(); }
  // The context of the first registered buffer, or null.
  TGLContext* CurrentGLContext() const;
  // Set by a render buffer for its frame; null once the camera or the buffer is freed.
  TGLCamera* CurrentCamera() const { return FCurrentCamera.Single(); }
  void SetCurrentCamera(TGLCamera* Value);
  TGLSceneBuffer* CurrentBuffer() const { return FCurrentBuffer.Single(); }
  void SetCurrentBuffer(TGLSceneBuffer* Value);

  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const;
  void NotifyChange(platform::TObject* Sender) override;

  // What drawing the scene's objects may generate from their detail settings, in vertices:
  // when they ask for more together, each draws a smaller share of its detail (see
  // TGLBaseSceneObject::DetailScale). Their settings stay as they are, so what a scene file
  // holds loads and saves back whole.
  int64_t GeneratedVertexBudget = cSceneGeneratedVertexBudget;
  // What the proxies of one pass may draw of their masters' trees, in objects; a proxy that
  // would take the pass past it, or past GeneratedVertexBudget in the vertices its master's
  // tree generates, draws nothing of its master and says so (TGLProxyObject::MasterLeftOut).
  int64_t ProxiedObjectBudget = cSceneProxiedObjectBudget;
  // The vertices the scene's shown objects ask for at full detail, with what its proxies
  // draw of their masters.
  int64_t GeneratedVertices() const { return FObjects ? FObjects->DrawnTree().AllVertices : 0; }

  TGLObjectsSorting ObjectsSorting() const { return FObjectsSorting; }
  void SetObjectsSorting(TGLObjectsSorting Value);
  TGLVisibilityCulling VisibilityCulling() const { return FVisibilityCulling; }
  void SetVisibilityCulling(TGLVisibilityCulling Value);
  TGLProgressEvent OnProgress;

  // A buffer is registered with one scene at a time: added here, it leaves any other. A
  // freed buffer leaves by itself, and a freed scene leaves its buffers registered nowhere.
  void AddBuffer(TGLSceneBuffer* ABuffer);
  void RemoveBuffer(TGLSceneBuffer* ABuffer);
  int32_t BufferCount() const { return FBuffers.Count(); }
  // In registration order; EListError for an index outside the list.
  TGLSceneBuffer* Buffer(int32_t Index) const;

  void AddLight(TGLLightSource* ALight);
  void RemoveLight(TGLLightSource* ALight);
  void AddLights(TGLBaseSceneObject* AnObj);
  void RemoveLights(TGLBaseSceneObject* AnObj);
  // The light in slot I (GL_LIGHT0 + I), or null.
  TGLLightSource* LightInSlot(int32_t I) const;
  // Sends the light slots to OpenGL inside the current context.
  void SetupLights(int32_t MaxLights);

  void Progress(double DeltaTime, double NewTime);
  // The nearest object hit by the ray, or null.
  virtual TGLBaseSceneObject* RayCastAll(const TVector4f& RayStart, const TVector4f& RayVector,
                                         TVector4f* IntersectPoint = nullptr, TVector4f* IntersectNormal = nullptr);

  // Form streaming: the scene's children are its root object's; a scene is read with its
  // owner as the reader's root (when it has one), so that its objects belong to the owner and
  // their references are found there.
  void GetChildren(const std::function<void(platform::TComponent*)>& Proc,
                   platform::TComponent* Root) const override;
  void SetChildOrder(platform::TComponent* Child, int32_t Order) override;
  void ReadState(platform::TReader& Reader) override;
  // An object the scene owns is written as "<scene>.<object>", but read back owned by the
  // scene's owner: a reference names an object of the scene's tree as well as one it owns.
  platform::TComponent* FindReferencedComponent(const std::string& AName) const override;

  // Objects waiting for their one-time set-up, drained last to first by the render buffer.
  std::vector<IGLInitializable*> InitializableObjects;

private:
  int32_t FUpdateCount = 0;
  std::unique_ptr<TGLSceneRootObject> FObjects;
  TGLLightSource* FLights[cSceneLightSlots] = {};
  TLinks<TGLScene, TGLSceneBuffer> FBuffers{this};
  TLinks<TGLScene, TGLSceneBuffer, 1> FCurrentBuffer{this};
  TLinks<TGLScene, TGLCamera> FCurrentCamera{this};
  // The lights in the slots: one freed anywhere gives its slot back.
  TLinks<TGLScene, TGLLightSource> FSlotLights{this, &TGLScene::SlotLightGone};
  void SlotLightGone(TGLLightSource* ALight);
  TGLObjectsSorting FObjectsSorting = osRenderBlendedLast;
  TGLVisibilityCulling FVisibilityCulling = vcNone;
};

}  // namespace engine3d
