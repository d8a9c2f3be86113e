// Scene objects that draw through others: a user render handler, registered callbacks, or
// another object rendered in their place.
#pragma once

#include <vector>

#include "engine3d/material/custom_scene_objects.h"
#include "platform/rtl/events.h"

namespace engine3d {

using TDirectRenderEvent = platform::TEvent<void(platform::TObject* Sender, TRenderContextInfo& rci)>;

class TGLDirectOpenGL : public TGLImmaterialSceneObject {
  PLATFORM_CLASS(TGLDirectOpenGL, TGLImmaterialSceneObject)
public:
  explicit TGLDirectOpenGL(platform::TComponent* AOwner);
  void Assign(const platform::TPersistent* Source) override;
  void BuildGeometry(TRenderContextInfo& rci) override;
  TVector4f HalfExtents() override { return TVector4f{0, 0, 0, 1}; }
  bool IsBlended() override { return FBlend; }

  bool UseBuildList() const { return FUseBuildList; }
  // True compiles the handler's output into the display list; no notice is sent.
  void SetUseBuildList(bool V);
  bool Blend() const { return FBlend; }
  void SetBlend(bool V);
  TDirectRenderEvent OnRender;

private:
  bool FUseBuildList = false;
  bool FBlend = false;
};

class TGLRenderPoint : public TGLImmaterialSceneObject {
  PLATFORM_CLASS(TGLRenderPoint, TGLImmaterialSceneObject)
public:
  explicit TGLRenderPoint(platform::TComponent* AOwner);
  ~TGLRenderPoint() override;
  void BuildGeometry(TRenderContextInfo& rci) override;
  void RegisterCallBack(const TDirectRenderEvent& Render, const platform::TNotifyEvent& Release);
  void UnRegisterCallBack(const TDirectRenderEvent& Render);
  // Calls the release callbacks, last first, and forgets every callback.
  void Clear();

private:
  std::vector<TDirectRenderEvent> FCallBacks;
  std::vector<platform::TNotifyEvent> FFreeCallBacks;
};

// A proxy draws its master only within this many proxies of the drawing (a master holding
// proxies of its own nests them).
inline constexpr int32_t cMaxProxyDepth = 8;

enum class TGLProxyObjectOption : uint8_t { pooEffects, pooObjects, pooTransformation };
using enum TGLProxyObjectOption;
using TGLProxyObjectOptions = platform::TSet<TGLProxyObjectOption>;

class TGLProxyObject : public TGLBaseSceneObject {
  PLATFORM_CLASS(TGLProxyObject, TGLBaseSceneObject)
public:
  explicit TGLProxyObject(platform::TComponent* AOwner);
  ~TGLProxyObject() override;
  void Assign(const platform::TPersistent* Source) override;
  void Notification(platform::TComponent* AComponent, platform::TOperation Operation) override;
  TVector4f HalfExtents() override;
  // The master's centre, moved from the master's place to the proxy's.
  TVector4f BarycenterPosition() override;
  // The master's own hit test, the ray moved into the master's place and the hit back.
  bool RayIntersect(const TVector4f& RayStart, const TVector4f& RayVector, TVector4f* IntersectPoint = nullptr,
                    TVector4f* IntersectNormal = nullptr) override;
  std::unique_ptr<TGLSilhouette> BuildSilhouette(const TGLSilhouetteRequest& Request) override;
  // Draws the master, within cMaxProxyDepth proxies and within what the scene leaves the
  // pass's proxies (ChargeMasterDrawing); then the proxy's own children.
  void RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) override;
  // What drawing the master generates from detail settings, at full detail: the master's and
  // its visible descendants' (its DrawnTree's Vertices), not what proxies among them draw of
  // their own masters. It joins the scene's vertex total, so that a master drawn by many
  // proxies draws a smaller share of its detail, as many objects would.
  int64_t GeneratedVertexCount() const override;
  // The proxy's last drawing left its master out: the pass's proxies had drawn what the scene
  // leaves them (TGLScene::ProxiedObjectBudget objects, or its vertex budget).
  bool MasterLeftOut() const { return FMasterLeftOut; }

  TGLBaseSceneObject* MasterObject() const { return FMasterObject; }
  virtual void SetMasterObject(TGLBaseSceneObject* V);
  TGLProxyObjectOptions ProxyOptions() const { return FProxyOptions; }
  void SetProxyOptions(TGLProxyObjectOptions V);

protected:
  TGLBaseSceneObject* CountedMaster() const override;

private:
  // Counts what drawing the master adds to the pass (the objects of its drawn tree, and the
  // vertices they generate at the share of their detail they draw): false, counting nothing
  // and telling the pass, when the pass's proxies would draw more objects than the scene's
  // ProxiedObjectBudget or more vertices than its GeneratedVertexBudget.
  bool ChargeMasterDrawing(TRenderContextInfo& rci);

  TGLBaseSceneObject* FMasterObject = nullptr;
  TGLProxyObjectOptions FProxyOptions{pooEffects, pooObjects, pooTransformation};
  bool FRendering = false;
  bool FMeasuring = false;
  bool FMasterLeftOut = false;
};

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TGLProxyObjectOption, "pooEffects", "pooObjects", "pooTransformation")
