// The render target of a viewer: it owns the OpenGL rendering context, keeps the per-view
// settings, renders one frame of a scene through a camera and tells its viewer when it
// needs repainting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine3d/base/color.h"
#include "engine3d/base/free_watch.h"
#include "engine3d/base/handler_scopes.h"
#include "engine3d/base/links.h"
#include "engine3d/base/notification_bases.h"
#include "engine3d/base/persistent_object.h"
#include "engine3d/base/vector_types.h"
#include "engine3d/opengl/gl_context.h"
#include "engine3d/opengl/render_context_info.h"
#include "engine3d/scene/fog_environment.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/gdi_types.h"
#include "platform/rtl/events.h"

namespace engine3d {

class TGLBaseSceneObject;
class TGLCamera;
class TGLScene;
class TGLTexture;

enum class TContextOption : uint8_t {
  roDoubleBuffer, roStencilBuffer, roRenderToWindow, roTwoSideLighting, roStereo, roDestinationAlpha,
  roNoColorBuffer, roNoColorBufferClear, roNoSwapBuffers, roNoDepthBufferClear
};
using enum TContextOption;
using TContextOptions = platform::TSet<TContextOption>;
enum class TGLColorDepth : uint8_t { cdDefault, cd8bits, cd16bits, cd24bits, cdFloat64bits, cdFloat128bits };
using enum TGLColorDepth;
enum class TGLDepthPrecision : uint8_t { dpDefault, dp16bits, dp24bits, dp32bits };
using enum TGLDepthPrecision;
enum class TGLShadeModel : uint8_t { smDefault, smSmooth, smFlat };
using enum TGLShadeModel;

using TDirectRenderEvent = platform::TEvent<void(platform::TObject* Sender, TRenderContextInfo& rci)>;

// The objects a frame draws last (the render record's late objects). Objects drawn before
// them, and handlers, may free an object queued: each is watched from the moment it is
// queued, and the late pass draws only those left.
class TLateObjectList : public TPersistentObjectList {
public:
  // A scene object queued and not freed since, or null.
  TGLBaseSceneObject* Left(int32_t Index) const;
  void Clear() override;

protected:
  void BeforeItemAdded(platform::TObject* Item) override;

private:
  std::vector<std::pair<const platform::TObject*, std::unique_ptr<TFreeWatch>>> FWatches;
};

class TGLSceneBuffer : public TGLUpdateAbleObject {
  PLATFORM_CLASS(TGLSceneBuffer, TGLUpdateAbleObject)
public:
  explicit TGLSceneBuffer(platform::TPersistent* AOwner = nullptr);
  ~TGLSceneBuffer() override;

  // Context ----------------------------------------------------------------------------------
  void CreateRC(TGLOutputDevice Device, bool MemoryContext, int32_t BufferCount = 1);
  void CreateContext(TGLOutputDevice Device, bool MemoryContext, int32_t BufferCount = 1) {
    CreateRC(Device, MemoryContext, BufferCount);
  }
  // During a frame (or while the context is being made) the release waits until the frame
  // ends: the frame still runs in that context.
  void ReleaseContext();
  bool HasContext() const { return FRenderingContext != nullptr; }
  TGLContext* RenderingContext() const { return FRenderingContext.get(); }
  bool Rendering() const { return FRendering; }

  // Viewport and frames ----------------------------------------------------------------------
  // The view's size in its own units (the camera, picking and ViewPort use them) and the
  // device pixels per unit of the surface drawn on: the GL viewport covers Width x Height
  // times PixelRatio pixels.
  void Resize(int32_t Width, int32_t Height, double PixelRatio = 1);
  double PixelRatio() const { return FPixelRatio; }
  const TRectangle& ViewPort() const { return FViewPort; }
  void SetViewPort(int32_t X, int32_t Y, int32_t W, int32_t H);
  int32_t Width() const { return FViewPort.Width; }
  int32_t Height() const { return FViewPort.Height; }
  // One frame of the whole scene (BaseObject null) or of one subtree. The object is watched
  // from the start: freed by code the frame runs before its turn (a frame or camera handler,
  // the scene's initialisation queue), it is not drawn, and the rest of the frame is.
  void Render(TGLBaseSceneObject* BaseObject = nullptr);
  // The same, for a caller whose own handlers ran since it was handed the object (a viewer
  // making its context): it watched the object from then on.
  void Render(const TWatched<TGLBaseSceneObject>& BaseObject);
  void RenderScene(const TRectangle& Viewport, int32_t DPI, TGLBaseSceneObject* BaseObject, uint8_t PassKind);
  // False when the camera's handlers freed this buffer.
  bool ApplyCamera(const TRectangle& Viewport, int32_t DPI, const platform::TRect* PickRect = nullptr);
  void ClearBuffers();
  void ApplyRenderOptions();

  TGLCamera* Camera() const { return FCamera.Single(); }
  void SetCamera(TGLCamera* Value);
  // The scene this buffer is registered with (by its frames), or null.
  TGLScene* RegisteredScene() const { return FScene.Single(); }
  void LeaveScene();

  // Change slot: a repaint request unless a frame is running.
  void NotifyChange(platform::TObject* Sender) override;
  void SignalChange();
  // During a frame the signal is sent once the frame has ended.
  void SignalStructuralChange();

  void PushModelViewMatrix(const TMatrix4f& M);
  void PopModelViewMatrix();

  // Copies an area of the frame into the texture. The texture's first copy (or a forced one)
  // makes its level 0 the area's size; later copies go into the existing image at the
  // destination. Target 0 is the texture image's own; a cube-map face binds the cube map.
  // Nothing without a context.
  void CopyToTexture(TGLTexture* Texture, int32_t XSrc, int32_t YSrc, int32_t AWidth, int32_t AHeight,
                     int32_t XDest, int32_t YDest, GLenum Target = 0, bool ForceFullCopy = false);
  // Runs Work with the buffer's context current, as a frame does: what Work calls (a texture's
  // notices and the handlers they reach) may free the buffer, whose context then lives until Work
  // returns; Work asks Buffer whether the buffer is still there. Nothing, and False, without a
  // context.
  bool WorkInContext(const std::function<void(TGLContext& Context, const TFreeWatch& Buffer)>& Work);

  // Settings ---------------------------------------------------------------------------------
  TGLFogEnvironment* FogEnvironment() const { return FFogEnvironment.get(); }
  void SetFogEnvironment(const TGLFogEnvironment* Value);
  platform::TColor BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(platform::TColor Value);
  float BackgroundAlpha = 1;
  TGLColor* AmbientColor() const { return FAmbientColor.get(); }
  void SetAmbientColor(const TGLColor* Value);
  TContextOptions ContextOptions() const { return FContextOptions; }
  void SetContextOptions(TContextOptions Value);
  int32_t AccumBufferBits() const { return FAccumBufferBits; }
  void SetAccumBufferBits(int32_t Value);
  bool DepthTest() const { return FDepthTest; }
  void SetDepthTest(bool Value);
  bool FaceCulling() const { return FFaceCulling; }
  void SetFaceCulling(bool Value);
  bool FogEnable() const { return FFogEnable; }
  void SetFogEnable(bool Value);
  bool Lighting() const { return FLighting; }
  void SetLighting(bool Value);
  TGLAntiAliasing AntiAliasing() const { return FAntiAliasing; }
  void SetAntiAliasing(TGLAntiAliasing Value);
  TGLDepthPrecision DepthPrecision() const { return FDepthPrecision; }
  void SetDepthPrecision(TGLDepthPrecision Value);
  TGLColorDepth ColorDepth() const { return FColorDepth; }
  void SetColorDepth(TGLColorDepth Value);
  TGLShadeModel ShadeModel() const { return FShadeModel; }
  void SetShadeModel(TGLShadeModel Value);

  platform::TNotifyEvent OnChange, OnStructuralChange;
  platform::TNotifyEvent BeforeRender, PostRender, AfterRender;
  TDirectRenderEvent InitiateRendering, WrapUpRendering;
  // Set only by viewers.
  platform::TNotifyEvent OnPrepareGLContext, ViewerBeforeRender;

  // Read back from OpenGL each pass.
  TMatrix4f ProjectionMatrix = IdentityHmgMatrix;
  TMatrix4f BaseProjectionMatrix = IdentityHmgMatrix;
  TMatrix4f ModelViewMatrix = IdentityHmgMatrix;
  TVector4f CameraAbsolutePosition{0, 0, 0, 1};
  int32_t RenderDPI = 0;
  int32_t FrameCount() const { return FFrameCount; }
  float FramesPerSecond() const { return FFramesPerSecond; }
  float LastFrameTime() const { return FLastFrameTime; }
  void ResetFrameStatistics();
  TPersistentObjectList* AfterRenderEffects() const { return FAfterRenderEffects.get(); }

private:
  friend class TGLScene;
  friend class TGLCamera;
  void ConfigureContext(TGLContext& Context);
  // The camera's side undid the link (the camera was freed): the buffer is left without one.
  void CameraGone(TGLCamera* Camera);
  void CreateAndSetUpContext(TGLOutputDevice Device, bool MemoryContext, int32_t BufferCount, const TFreeWatch& Self);
  // The GL viewport: the whole surface, in device pixels.
  void ApplyPixelViewport();
  // What the objects of a running frame reach through its render info. A buffer freed during
  // the frame (by a handler, or an object drawn) hands its context, with the state cache, and
  // its model-view matrix over to the frame, which frees them once it has unwound; the info
  // then names no buffer.
  struct TFrameHandover {
    std::unique_ptr<TGLContext> Context;
    TMatrix4f ModelView;
    TRenderContextInfo* Info = nullptr;
  };
  class TFrameScope;
  void RenderFrame(const TWatched<TGLBaseSceneObject>& BaseObject, const TFreeWatch& Self);
  void RenderSceneOf(const TRectangle& Viewport, int32_t DPI, const TWatched<TGLBaseSceneObject>& BaseObject,
                     uint8_t PassKind);
  void RenderObjects(TGLScene* Scene, int32_t ViewWidth, const TWatched<TGLBaseSceneObject>& BaseObject,
                     uint8_t PassKind, int32_t ViewHeight, const TFreeWatch& Self);
  void ApplyBackground();
  // Sends the structural change and releases the context that waited for the frame's end.
  void RunDeferredChanges();

  std::unique_ptr<TGLFogEnvironment> FFogEnvironment;
  platform::TColor FBackgroundColor = platform::clBtnFace;
  std::unique_ptr<TGLColor> FAmbientColor;
  TContextOptions FContextOptions{roDoubleBuffer, roRenderToWindow};
  int32_t FAccumBufferBits = 0;
  bool FDepthTest = true;
  bool FFaceCulling = true;
  bool FFogEnable = false;
  bool FLighting = true;
  TGLAntiAliasing FAntiAliasing = aaDefault;
  TGLDepthPrecision FDepthPrecision = dpDefault;
  TGLColorDepth FColorDepth = cdDefault;
  TGLShadeModel FShadeModel = smDefault;

  bool FRendering = false;
  TFrameHandover* FFrame = nullptr;
  bool FReleasePending = false;
  bool FStructuralChangePending = false;
  std::unique_ptr<TGLContext> FRenderingContext;
  TLinks<TGLSceneBuffer, TGLCamera> FCamera{this, &TGLSceneBuffer::CameraGone};
  TLinks<TGLSceneBuffer, TGLScene> FScene{this};
  TLinks<TGLSceneBuffer, TGLScene, 1> FCurrentInScenes{this};
  TRectangle FViewPort{0, 0, 0, 0};
  double FPixelRatio = 1;
  std::vector<TMatrix4f> FModelViewStack, FProjectionStack;
  int32_t FFrameCount = 0;
  float FFramesPerSecond = 0;
  float FLastFrameTime = 0;
  int64_t FFirstPerfCounter = 0;
  std::unique_ptr<TLateObjectList> FAfterRenderEffects;
};

// Reads an area of the current read buffer as RGBA bytes and makes it level 0 of the
// texture bound to Target, with the smaller levels when the texture's filter mipmaps.
// Inside an active context.
void ReadAreaIntoBoundTexture(TGLTexture& Texture, GLenum Target, int32_t X, int32_t Y, int32_t Width,
                              int32_t Height);

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TGLAntiAliasing, "aaDefault", "aaNone", "aa2x", "aa2xHQ", "aa4x", "aa4xHQ", "aa6x",
                   "aa8x", "aa16x", "csa8x", "csa8xHQ", "csa16x", "csa16xHQ")
PLATFORM_ENUM_INFO(engine3d::TContextOption, "roDoubleBuffer", "roStencilBuffer", "roRenderToWindow",
                   "roTwoSideLighting", "roStereo", "roDestinationAlpha", "roNoColorBuffer",
                   "roNoColorBufferClear", "roNoSwapBuffers", "roNoDepthBufferClear")
PLATFORM_ENUM_INFO(engine3d::TGLColorDepth, "cdDefault", "cd8bits", "cd16bits", "cd24bits", "cdFloat64bits",
                   "cdFloat128bits")
PLATFORM_ENUM_INFO(engine3d::TGLDepthPrecision, "dpDefault", "dp16bits", "dp24bits", "dp32bits")
PLATFORM_ENUM_INFO(engine3d::TGLShadeModel, "smDefault", "smSmooth", "smFlat")
