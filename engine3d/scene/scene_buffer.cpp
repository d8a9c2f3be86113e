/*
 * Runs one view of a scene: it makes and configures an OpenGL context, draws frames into it and
 * copies pixels out to textures. A frame goes from Render through RenderFrame, RenderSceneOf and
 * ApplyCamera to RenderObjects, which fills the context record handed to the drawn objects.
 * Handlers and drawn objects may free the buffer half way, so a TFreeWatch is tested after such
 * calls, and a TFrameHandover on the stack takes over the context if the buffer goes. FRendering
 * and FFrame mark a frame or other work in progress. While they are set, a context release waits,
 * and a structural change waits while FRendering is set, until RunDeferredChanges carries them
 * out.
 */
#include "engine3d/scene/scene_buffer.h"

#include <cmath>
#include <vector>

#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/planes_intersections.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_errors.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "engine3d/opengl/tex_coord_mapping.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/scene.h"
#include "engine3d/texture/gl_bitmap32.h"
#include "engine3d/texture/gl_texture.h"
#include "engine3d/texture/texture_image.h"
#include "platform/rtl/scopes.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/sysinfo.h"

namespace engine3d {

// Properties are bound to the setters rather than to the fields, so a value set by name takes the
// same path, change signals included, as one set in code.
PLATFORM_CLASS_INFO(TGLSceneBuffer, TGLUpdateAbleObject, {
  b.Property("FogEnvironment", &TGLSceneBuffer::FogEnvironment, &TGLSceneBuffer::SetFogEnvironment);
  b.Property("BackgroundColor", &TGLSceneBuffer::BackgroundColor, &TGLSceneBuffer::SetBackgroundColor);
  b.Property("AmbientColor", &TGLSceneBuffer::AmbientColor, &TGLSceneBuffer::SetAmbientColor);
  b.Property("ContextOptions", &TGLSceneBuffer::ContextOptions, &TGLSceneBuffer::SetContextOptions);
  b.Property("AccumBufferBits", &TGLSceneBuffer::AccumBufferBits, &TGLSceneBuffer::SetAccumBufferBits);
  b.Property("DepthTest", &TGLSceneBuffer::DepthTest, &TGLSceneBuffer::SetDepthTest);
  b.Property("FaceCulling", &TGLSceneBuffer::FaceCulling, &TGLSceneBuffer::SetFaceCulling);
  b.Property("FogEnable", &TGLSceneBuffer::FogEnable, &TGLSceneBuffer::SetFogEnable);
  b.Property("Lighting", &TGLSceneBuffer::Lighting, &TGLSceneBuffer::SetLighting);
  b.Property("AntiAliasing", &TGLSceneBuffer::AntiAliasing, &TGLSceneBuffer::SetAntiAliasing);
  b.Property("DepthPrecision", &TGLSceneBuffer::DepthPrecision, &TGLSceneBuffer::SetDepthPrecision);
  b.Property("ColorDepth", &TGLSceneBuffer::ColorDepth, &TGLSceneBuffer::SetColorDepth);
  b.Property("ShadeModel", &TGLSceneBuffer::ShadeModel, &TGLSceneBuffer::SetShadeModel);
})

namespace {

// Activates a context for a scope.
class TActivation {
public:
  explicit TActivation(TGLContext& C) : FContext(C) { FContext.Activate(); }
  // Declared noexcept(false) so that an error thrown by Deactivate can leave the scope; a
  // destructor is noexcept by default, and the program would end instead.
  ~TActivation() noexcept(false) { FContext.Deactivate(); }
  TActivation(const TActivation&) = delete;
  TActivation& operator=(const TActivation&) = delete;

private:
  TGLContext& FContext;
};

// Fires a frame handler, which may free the buffer, and tells whether the buffer is still there.
template <class TEventType, class... TArgs>
bool FireFrameEvent(const TEventType& Event, const TFreeWatch& Self, TArgs&&... Args) {
  Event(std::forward<TArgs>(Args)...);
  return !Self.Freed();
}

// An owner that is null or no component counts as design mode, because the cast gives null for
// both. A buffer with such an owner fires neither BeforeRender, PostRender nor AfterRender.
bool InDesignMode(const platform::TPersistent* Owner) {
  const auto* c = dynamic_cast<const platform::TComponent*>(Owner);
  return !c || c->ComponentState().Contains(platform::TComponentStateItem::csDesigning);
}

// OpenGL writes its sixteen floats column by column, so each OpenGL column lands in one Row and
// the translation ends up in the last Row. Products of these matrices therefore read left to
// right: model view first, then projection.
TMatrix4f ReadMatrix(GLenum Which) {
  TMatrix4f m;
  GL.glGetFloatv(Which, &m.Row[0].X);
  return m;
}

}  // namespace

// --- TLateObjectList -------------------------------------------------------------------

void TLateObjectList::BeforeItemAdded(platform::TObject* Item) {
  // The watch is made while the item is certainly alive and is stored next to its address. An item
  // that is not a TFreeWatchable gets no watch, and Left then returns null for it.
  if (const auto* w = dynamic_cast<const TFreeWatchable*>(Item)) FWatches.emplace_back(Item, std::make_unique<TFreeWatch>(w));
}

// Compares addresses without touching the object, and casts only after the watch has reported it
// alive, since a dynamic_cast on a freed object is undefined. For example, if A is freed and B is
// made at the same address and added, the search from the back meets B's watch first and returns
// B, although A's older watch says freed.
TGLBaseSceneObject* TLateObjectList::Left(int32_t Index) const {
  const platform::TObject* item = GetItem(Index);
  // An object freed and another made in its place: the later watch is the one that counts.
  for (auto it = FWatches.rbegin(); it != FWatches.rend(); ++it)
    if (it->first == item) return it->second->Freed() ? nullptr : dynamic_cast<TGLBaseSceneObject*>(GetItem(Index));
  return nullptr;
}

// The watches go with the items; a leftover one would pair an address of an earlier frame with a
// later object.
void TLateObjectList::Clear() {
  TPersistentObjectList::Clear();
  FWatches.clear();
}

// --- TGLSceneBuffer ---------------------------------------------------------------------

TGLSceneBuffer::TGLSceneBuffer(platform::TPersistent* AOwner)
    : TGLUpdateAbleObject(AOwner),
      FFogEnvironment(std::make_unique<TGLFogEnvironment>(this)),
      FAmbientColor(std::make_unique<TGLColor>(this, ColorGray20)),
      FAfterRenderEffects(std::make_unique<TLateObjectList>()) {
  ResetFrameStatistics();
}

TGLSceneBuffer::~TGLSceneBuffer() {
  // Its context's end runs the deletion code of the handles made in it.
  const platform::TDestructorScope ending;
  // During a frame the context moves to the handover on the stack of RenderFrame or WorkInContext,
  // since destroying it here would pull it from under the calls still drawing. The record held by
  // the drawn objects is redirected too: its modelView pointed at a member of this buffer, so the
  // matrix is copied to the handover first.
  if (FFrame) {
    // Freed during a frame: what its objects still reach goes when it has unwound.
    FFrame->Context = std::move(FRenderingContext);
    if (TRenderContextInfo* info = FFrame->Info) {
      FFrame->ModelView = ModelViewMatrix;
      info->modelView = &FFrame->ModelView;
      info->buffer = nullptr;
      info->lateObjects = nullptr;
    }
  }
  // Freed by a handler of a frame or of its context's creation, which stop there: nothing
  // waits for their end.
  FRendering = false;
  LeaveScene();
  FCamera.UnlinkAll();
  FCurrentInScenes.UnlinkAll();
  // After a handover FRenderingContext is empty and this returns at once. Otherwise FRendering was
  // cleared above and no FFrame is set, so the context is destroyed now instead of being marked as
  // pending.
  ReleaseContext();
  FAmbientColor.reset();
  FAfterRenderEffects.reset();
  FFogEnvironment.reset();
}

// With the count at zero the next frame stores its own start time as the new base, so the frame
// rate is measured from that frame on.
void TGLSceneBuffer::ResetFrameStatistics() {
  FFrameCount = 0;
  FFramesPerSecond = 0;
  FLastFrameTime = 0;
  FFirstPerfCounter = 0;
}

// Context ------------------------------------------------------------------------------------

void TGLSceneBuffer::ConfigureContext(TGLContext& Context) {
  TGLContextFlags options;
  if (FContextOptions.Contains(roDoubleBuffer)) options.Include(cfDoubleBuffer);
  if (FContextOptions.Contains(roStereo)) options.Include(cfStereo);
  Context.SetOptions(options);
  int32_t colorBits = 24;
  switch (FColorDepth) {
    case cdDefault: colorBits = 24; break;
    case cd8bits: colorBits = 8; break;
    case cd16bits: colorBits = 16; break;
    case cd24bits: colorBits = 24; break;
    case cdFloat64bits: colorBits = 64; break;
    case cdFloat128bits: colorBits = 128; break;
  }
  // Without a colour buffer the chosen depth is overridden: cd16bits together with roNoColorBuffer
  // asks for 0 bits, not 16.
  Context.SetColorBits(FContextOptions.Contains(roNoColorBuffer) ? 0 : colorBits);
  int32_t depthBits = 24;
  switch (FDepthPrecision) {
    case dpDefault: depthBits = 24; break;
    case dp16bits: depthBits = 16; break;
    case dp24bits: depthBits = 24; break;
    case dp32bits: depthBits = 32; break;
  }
  Context.SetDepthBits(depthBits);
  Context.SetStencilBits(FContextOptions.Contains(roStencilBuffer) ? 8 : 0);
  Context.SetAlphaBits(FContextOptions.Contains(roDestinationAlpha) ? 8 : 0);
  Context.SetAccumBits(FAccumBufferBits);
  Context.SetAuxBuffers(0);
  Context.SetAntiAliasing(FAntiAliasing);
}

void TGLSceneBuffer::CreateRC(TGLOutputDevice Device, bool MemoryContext, int32_t BufferCount) {
  // A new context would free the one the running frame draws in.
  PLATFORM_ASSERT_MSG(!FRendering && !FFrame, "Rendering context created during a frame");
  ReleaseContext();
  const TFreeWatch self(this);
  try {
    // FRendering holds back change signals and context releases during set-up. The scope ends
    // inside the try block, so the flag is down again when RunDeferredChanges runs; with it still
    // up, a pending structural change would merely be marked pending once more.
    const TValueScope rendering(this, FRendering, true);
    CreateAndSetUpContext(Device, MemoryContext, BufferCount, self);
  } catch (...) {
    if (!self.Freed()) RunDeferredChanges();
    throw;
  }
  if (!self.Freed()) RunDeferredChanges();
}

void TGLSceneBuffer::CreateAndSetUpContext(TGLOutputDevice Device, bool MemoryContext, int32_t BufferCount,
                                           const TFreeWatch& Self) {
  // CreateRC has released the old context, so without a manager the pointer stays empty and the
  // next check throws.
  if (GLContextManager) FRenderingContext = GLContextManager->CreateContext();
  if (!FRenderingContext) throw platform::Exception("Failed to create RenderingContext.");
  ConfigureContext(*FRenderingContext);
  // The handler may free the buffer, and with it the context not yet made.
  if (!FireFrameEvent(OnPrepareGLContext, Self, this)) return;
  // A context object whose creation failed is dropped before the error goes on, because Render,
  // Resize and CopyToTexture take a non-null FRenderingContext for a usable context.
  try {
    if (MemoryContext)
      FRenderingContext->CreateMemoryContext(Device, FViewPort.Width, FViewPort.Height, BufferCount);
    else
      FRenderingContext->CreateContext(Device);
  } catch (...) {
    FRenderingContext.reset();
    throw;
  }
  TActivation active(*FRenderingContext);
  if (!GLFlags.VERSION_1_1) throw EOpenGLError("Need at least OpenGL version 1.1");
  ApplyPixelViewport();
  ApplyRenderOptions();
  const TColorVector bg = IntegerColorToVector(FBackgroundColor, 1);
  GL.glClearColor(bg.X, bg.Y, bg.Z, bg.W);
}

// Either destroys the context now or, while a frame or other work uses it, sets FReleasePending
// for RunDeferredChanges. Losing the context also takes the buffer out of its scene; a later frame
// registers it again through AddBuffer.
void TGLSceneBuffer::ReleaseContext() {
  if (!FRenderingContext) return;
  // A frame or other work in the context (handover named) still uses it.
  if (FRendering || FFrame) {
    FReleasePending = true;
    return;
  }
  FReleasePending = false;
  // Handle code run as the context goes may free the buffer.
  const TFreeWatch self(this);
  FRenderingContext.reset();
  if (!self.Freed()) LeaveScene();
}

void TGLSceneBuffer::LeaveScene() { FScene.UnlinkAll(); }

// Viewport and camera ------------------------------------------------------------------------

void TGLSceneBuffer::Resize(int32_t Width, int32_t Height, double PixelRatio) {
  // Sizes below 1 become 1, so a window collapsed to nothing still has a viewport to divide by. A
  // ratio that is zero, negative, infinite or not a number counts as 1.
  FViewPort.Width = Width < 1 ? 1 : Width;
  FViewPort.Height = Height < 1 ? 1 : Height;
  FPixelRatio = PixelRatio > 0 && std::isfinite(PixelRatio) ? PixelRatio : 1;
  if (FRenderingContext) {
    TActivation active(*FRenderingContext);
    ApplyPixelViewport();
  }
}

// FViewPort is kept in logical units and only the call to OpenGL is scaled, rounded to the nearest
// pixel: a width of 801 at ratio 1.25 is 1001.25 and gives 1001. The context must be active.
void TGLSceneBuffer::ApplyPixelViewport() {
  const auto pixels = [this](int32_t Size) {
    return FPixelRatio == 1 ? Size : static_cast<int32_t>(std::lround(Size * FPixelRatio));
  };
  GL.glViewport(0, 0, pixels(FViewPort.Width), pixels(FViewPort.Height));
}

void TGLSceneBuffer::SetViewPort(int32_t X, int32_t Y, int32_t W, int32_t H) {
  FViewPort = {X, Y, W, H};
  NotifyChange(this);
}

// The buffer leaves the old camera's scene here and joins the new one's in RenderFrame, at the
// next frame. A camera that belongs to no scene is not linked, which leaves the buffer without a
// camera.
void TGLSceneBuffer::SetCamera(TGLCamera* Value) {
  if (Value == Camera()) return;
  LeaveScene();
  FCamera.UnlinkAll();
  if (Value && Value->Scene()) {
    FCamera.Link(Value->FBuffers);
    Value->TransformationChanged();
  }
  NotifyChange(this);
}

// The buffer was registered with the scene of the camera that went, so it leaves that scene as
// well, then reports a change so that the view can be redrawn without it.
void TGLSceneBuffer::CameraGone(TGLCamera* Camera) {
  (void)Camera;
  LeaveScene();
  NotifyChange(this);
}

// Change slot ----------------------------------------------------------------------------------

void TGLSceneBuffer::NotifyChange(platform::TObject* Sender) {
  (void)Sender;
  SignalChange();
}

// A change reported while a frame is drawn is dropped, not deferred: objects that change as they
// are drawn would otherwise ask for a new frame from within each frame.
void TGLSceneBuffer::SignalChange() {
  if (!FRendering) OnChange(this);
}

// Unlike a plain change, this one is remembered during a frame, since the context has to be made
// anew for it. Several in one frame collapse into a single call of the handler.
void TGLSceneBuffer::SignalStructuralChange() {
  if (FRendering) {
    FStructuralChangePending = true;
    return;
  }
  OnStructuralChange(this);
}

// The structural change goes first because its handler may re-create the context. CreateRC
// releases the old context through ReleaseContext, which clears FReleasePending, so the new
// context is not released by the last line. When called inside outer work, ReleaseContext finds
// FFrame set and leaves the release pending for the outer end.
void TGLSceneBuffer::RunDeferredChanges() {
  if (FStructuralChangePending) {
    FStructuralChangePending = false;
    // The handler may free the buffer (its viewer re-creates its window).
    const TFreeWatch self(this);
    SignalStructuralChange();
    if (self.Freed()) return;
  }
  if (FReleasePending) ReleaseContext();
}

// Saves the current matrix and replaces it without calling OpenGL. The drawn objects see the new
// one at once, as rci.modelView points at ModelViewMatrix. Each push needs its pop before the
// frame ends; RenderSceneOf asserts that the stack is empty.
void TGLSceneBuffer::PushModelViewMatrix(const TMatrix4f& M) {
  FModelViewStack.push_back(ModelViewMatrix);
  ModelViewMatrix = M;
}

void TGLSceneBuffer::PopModelViewMatrix() {
  PLATFORM_ASSERT_MSG(!FModelViewStack.empty(), "Unbalanced PopModelViewMatrix");
  ModelViewMatrix = FModelViewStack.back();
  FModelViewStack.pop_back();
}

// Copy to texture ------------------------------------------------------------------------------

void ReadAreaIntoBoundTexture(TGLTexture& Texture, GLenum Target, int32_t X, int32_t Y, int32_t Width,
                              int32_t Height) {
  // The sizes are widened to size_t before they are multiplied, so a large area does not overflow
  // 32 bits. Four bytes per pixel make 1024 by 1024 pixels 4194304 bytes.
  std::vector<uint8_t> pixels(static_cast<size_t>(Width) * static_cast<size_t>(Height) * 4);
  GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GL.glReadPixels(X, Y, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLint format = static_cast<GLint>(Texture.OpenGLTextureFormat());
  // A mipmapping filter needs every level, or the texture is incomplete and samples as nothing.
  if (!IsMipmapMinFilter(static_cast<int32_t>(Texture.MinFilter()))) {
    GL.glTexImage2D(Target, 0, format, Width, Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  } else if (GLFlags.SGIS_generate_mipmap && Target == GL_TEXTURE_2D) {
    // The flag must be set before the upload, because it is the writing of level 0 that makes
    // OpenGL generate the smaller levels.
    GL.glTexParameteri(Target, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    GL.glTexImage2D(Target, 0, format, Width, Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  } else {
    GL.gluBuild2DMipmaps(Target, format, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
}

// Copies part of the frame buffer into a texture. A full copy defines the texture's image anew
// with the size of the area and ignores XDest and YDest; the other way overwrites a region of an
// image that must already exist.
void TGLSceneBuffer::CopyToTexture(TGLTexture* Texture, int32_t XSrc, int32_t YSrc, int32_t AWidth, int32_t AHeight,
                                   int32_t XDest, int32_t YDest, GLenum Target, bool ForceFullCopy) {
  if (!Texture || !FRenderingContext || AWidth <= 0 || AHeight <= 0) return;
  // The texture's report of a new target and its handle's making are notices, which may free
  // the texture or this buffer: the copy stops there.
  const TFreeWatch texture(Texture);
  WorkInContext([&](TGLContext& Context, const TFreeWatch& Self) {
    const GLenum upload = Target > 0 ? Target : Texture->Image()->NativeTarget();
    if (Self.Freed() || texture.Freed()) return;
    // A cube map is bound as a whole but filled face by face, and the six face targets are
    // consecutive values. Uploading to GL_TEXTURE_CUBE_MAP_NEGATIVE_X therefore binds
    // GL_TEXTURE_CUBE_MAP, while GL_TEXTURE_2D is used for both.
    const GLenum binding = upload >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && upload <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z
                               ? GLenum(GL_TEXTURE_CUBE_MAP)
                               : upload;
    bool firstCopy = false;
    GLuint name;
    if (!Texture->IsHandleAllocated() && !Texture->IsFloatType()) {
      // A handle allocated here has had no image uploaded by this copy yet, so firstCopy forces
      // the full path; glCopyTexSubImage2D fails on a texture without an image.
      name = Texture->AllocateHandle();
      firstCopy = true;
    } else {
      name = Texture->GetHandle();
    }
    if (Self.Freed() || texture.Freed()) return;
    Context.GLStates().BindTextureCached(0, binding, name);
    if (ForceFullCopy || firstCopy)
      ReadAreaIntoBoundTexture(*Texture, upload, XSrc, YSrc, AWidth, AHeight);
    else
      GL.glCopyTexSubImage2D(upload, 0, XDest, YDest, XSrc, YSrc, AWidth, AHeight);
    DrainGLErrors();
  });
}

// Settings -------------------------------------------------------------------------------------

void TGLSceneBuffer::SetFogEnvironment(const TGLFogEnvironment* Value) {
  FFogEnvironment->Assign(Value);
  NotifyChange(this);
}

void TGLSceneBuffer::SetAmbientColor(const TGLColor* Value) { FAmbientColor->Assign(Value); }

// Setting an equal value does nothing, which avoids needless redraws and context re-creation.
// Settings that ConfigureContext reads signal a structural change, since they need a new context;
// the others are read again at each frame and need just a redraw.
#define ENGINE3D_CHANGE_SETTER(Setter, Field, Type, Signal) \
  void TGLSceneBuffer::Setter(Type Value) {                 \
    if (Field == Value) return;                             \
    Field = Value;                                          \
    Signal;                                                 \
  }
ENGINE3D_CHANGE_SETTER(SetBackgroundColor, FBackgroundColor, platform::TColor, NotifyChange(this))
ENGINE3D_CHANGE_SETTER(SetDepthTest, FDepthTest, bool, NotifyChange(this))
ENGINE3D_CHANGE_SETTER(SetFaceCulling, FFaceCulling, bool, NotifyChange(this))
ENGINE3D_CHANGE_SETTER(SetLighting, FLighting, bool, NotifyChange(this))
ENGINE3D_CHANGE_SETTER(SetFogEnable, FFogEnable, bool, NotifyChange(this))
ENGINE3D_CHANGE_SETTER(SetShadeModel, FShadeModel, TGLShadeModel, NotifyChange(this))
ENGINE3D_CHANGE_SETTER(SetContextOptions, FContextOptions, TContextOptions, SignalStructuralChange())
ENGINE3D_CHANGE_SETTER(SetAntiAliasing, FAntiAliasing, TGLAntiAliasing, SignalStructuralChange())
ENGINE3D_CHANGE_SETTER(SetDepthPrecision, FDepthPrecision, TGLDepthPrecision, SignalStructuralChange())
ENGINE3D_CHANGE_SETTER(SetColorDepth, FColorDepth, TGLColorDepth, SignalStructuralChange())
ENGINE3D_CHANGE_SETTER(SetAccumBufferBits, FAccumBufferBits, int32_t, SignalStructuralChange())
#undef ENGINE3D_CHANGE_SETTER

// Frames -----------------------------------------------------------------------------------------

void TGLSceneBuffer::ApplyRenderOptions() {
  GL.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, FAmbientColor->ColorAddress());
  GL.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, FContextOptions.Contains(roTwoSideLighting) ? 1 : 0);
  TGLStateCache& cache = FRenderingContext->GLStates();
  auto force = [&cache](TGLStateCapability State, bool On) {
    if (On)
      cache.ForceEnableState(State);
    else
      cache.ForceDisableState(State);
  };
  cache.ForceEnableState(gsNormalize);
  force(gsDepthTest, FDepthTest);
  force(gsCullFace, FFaceCulling);
  force(gsLighting, FLighting);
  force(gsFog, FFogEnable);
  GLint redBits = 0;
  GL.glGetIntegerv(GL_RED_BITS, &redBits);
  // Dithering is switched on for coarse colour buffers: 5 red bits turn it on, 8 turn it off.
  force(gsDither, redBits < 8);
  cache.ResetDepthState();
  GL.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  GL.glShadeModel(FShadeModel == smFlat ? GL_FLAT : GL_SMOOTH);
}

// Depth is cleared unless an option forbids it, colour needs both of its options absent, and
// stencil is cleared when a stencil buffer was asked for. The clear colour must have been set
// before.
void TGLSceneBuffer::ClearBuffers() {
  GLbitfield bits = 0;
  if (!FContextOptions.Contains(roNoDepthBufferClear)) bits |= GL_DEPTH_BUFFER_BIT;
  if (!FContextOptions.Contains(roNoColorBuffer) && !FContextOptions.Contains(roNoColorBufferClear))
    bits |= GL_COLOR_BUFFER_BIT;
  if (FContextOptions.Contains(roStencilBuffer)) bits |= GL_STENCIL_BUFFER_BIT;
  GL.glClear(bits);
}

// The pointer is wrapped in a watch before any handler runs, so an object freed early in the frame
// is noticed and not drawn.
void TGLSceneBuffer::Render(TGLBaseSceneObject* BaseObject) {
  const TWatched<TGLBaseSceneObject> base(BaseObject);
  Render(base);
}

void TGLSceneBuffer::Render(const TWatched<TGLBaseSceneObject>& BaseObject) {
  // A call from within a frame, for instance from one of its handlers, returns without drawing, as
  // it does when there is no context.
  if (FRendering || !FRenderingContext) return;
  const TFreeWatch self(this);
  try {
    RenderFrame(BaseObject, self);
  } catch (...) {
    if (!self.Freed()) RunDeferredChanges();
    throw;
  }
  if (!self.Freed()) RunDeferredChanges();
}

// Marks the buffer as drawing a frame, and names the frame's handover, for a scope; a buffer
// freed meanwhile is left alone.
// Work in the context outside a frame names a handover too, but does not draw: change notices
// still reach the buffer's handler. Within a frame or other work (a frame drawn by a handler of
// the work, work done by a frame's handler) the outer handover, which outlives the inner scope,
// keeps the context.
class TGLSceneBuffer::TFrameScope {
public:
  TFrameScope(TGLSceneBuffer& Buffer, TFrameHandover& Handover, const TFreeWatch& Self, bool Drawing)
      : FBuffer(Buffer), FSelf(Self), FWasRendering(Buffer.FRendering), FOwn(!Buffer.FFrame) {
    if (Drawing) FBuffer.FRendering = true;
    if (FOwn) FBuffer.FFrame = &Handover;
  }
  ~TFrameScope() {
    if (FSelf.Freed()) return;
    // The earlier value is restored rather than false: work done by a frame's handler must leave
    // the buffer marked as rendering until the frame itself ends.
    FBuffer.FRendering = FWasRendering;
    if (FOwn) FBuffer.FFrame = nullptr;
  }
  TFrameScope(const TFrameScope&) = delete;
  TFrameScope& operator=(const TFrameScope&) = delete;

private:
  TGLSceneBuffer& FBuffer;
  const TFreeWatch& FSelf;
  bool FWasRendering;
  bool FOwn;
};

// Runs Work with the context active and returns false when there is none. Work gets the context by
// reference because the handover keeps it alive even if the buffer is freed; anything Work does
// with the buffer itself must first ask the watch.
bool TGLSceneBuffer::WorkInContext(const std::function<void(TGLContext& Context, const TFreeWatch& Buffer)>& Work) {
  if (!FRenderingContext) return false;
  const TFreeWatch self(this);
  // A release asked for meanwhile waits for the end of the outermost work or frame.
  const bool outermost = !FRendering && !FFrame;
  try {
    TFrameHandover handover;  // declared first, so it goes last: after the context is deactivated
    TFrameScope scope(*this, handover, self, false);
    TGLContext& context = *FRenderingContext;
    TActivation active(context);
    Work(context, self);
  } catch (...) {
    if (outermost && !self.Freed()) RunDeferredChanges();
    throw;
  }
  if (outermost && !self.Freed()) RunDeferredChanges();
  return true;
}

void TGLSceneBuffer::RenderFrame(const TWatched<TGLBaseSceneObject>& BaseObject, const TFreeWatch& Self) {
  // Declared first, so it goes last: after the context has been deactivated.
  TFrameHandover handover;
  const TColorVector background = IntegerColorToVector(FBackgroundColor, BackgroundAlpha);
  const int64_t t0 = platform::QueryPerformanceCounter();
  // Registration happens before the frame is marked, on every frame, so a buffer that left its
  // scene through SetCamera or ReleaseContext joins the camera's current scene here.
  if (TGLCamera* camera = Camera(); camera && camera->Scene()) {
    camera->AbsoluteMatrix();
    camera->Scene()->AddBuffer(this);
  }
  {
    TFrameScope frame(*this, handover, Self, true);
    {
      // The context outlives the frame whatever its handlers free.
      TActivation active(*FRenderingContext);
      if (FFrameCount == 0) FFirstPerfCounter = t0;
      RenderDPI = 96;
      DrainGLErrors();
      ApplyRenderOptions();
      GL.glClearColor(background.X, background.Y, background.Z, background.W);
      ClearBuffers();
      RaiseOnGLError();
      RenderSceneOf(FViewPort, 96, BaseObject, 0);
      if (Self.Freed()) return;
      RaiseOnGLError();
      if (!FContextOptions.Contains(roNoSwapBuffers)) FRenderingContext->SwapBuffers();
      ++FFrameCount;
      const int64_t t1 = platform::QueryPerformanceCounter();
      const double frequency = static_cast<double>(platform::QueryPerformanceFrequency());
      FLastFrameTime = static_cast<float>((t1 - t0) / frequency);
      // The rate is an average since the first counted frame, not that of the last one: 60 frames
      // over 20000000 ticks at 10000000 ticks a second give 30. The test avoids a division by zero
      // when no tick has passed.
      if (t1 != FFirstPerfCounter)
        FFramesPerSecond = static_cast<float>(FFrameCount * frequency / static_cast<double>(t1 - FFirstPerfCounter));
      RaiseOnGLError();
    }
    // Fired after the context has been deactivated but still inside the frame scope, so a Render
    // called by the handler does nothing and a release it asks for waits.
    if (!InDesignMode(Owner())) FireFrameEvent(AfterRender, Self, this);
  }
}

// Loads the projection and view matrices and keeps copies of them; returns false once the buffer
// is freed, and the caller must then stop. The camera is fetched anew after each of its calls, as
// their handlers may free it.
bool TGLSceneBuffer::ApplyCamera(const TRectangle& Viewport, int32_t DPI, const platform::TRect* PickRect) {
  // The camera's projection and view handlers may free the camera, this buffer or its viewer.
  const TFreeWatch self(this);
  GL.glMatrixMode(GL_PROJECTION);
  GL.glLoadIdentity();
  if (PickRect) {
    GLint vp[4] = {Viewport.Left, Viewport.Top, Viewport.Width, Viewport.Height};
    const int32_t x = (PickRect->Left + PickRect->Right) / 2;
    // Window coordinates count down from the top, OpenGL's up from the bottom. In a viewport 600
    // high, a pick rectangle from 100 to 110 has its centre at 105 and gives y = 495.
    const int32_t y = Viewport.Height - (PickRect->Top + PickRect->Bottom) / 2;
    GL.gluPickMatrix(x, y, std::abs(PickRect->Right - PickRect->Left), std::abs(PickRect->Bottom - PickRect->Top),
                     vp);
  }
  // Read before the camera adds its perspective, so it holds the identity, or the pick matrix
  // alone when picking.
  BaseProjectionMatrix = ReadMatrix(GL_PROJECTION_MATRIX);
  if (TGLCamera* camera = Camera()) {
    camera->ApplyPerspective(Viewport, FViewPort.Width, FViewPort.Height, DPI);
    if (self.Freed()) return false;
    ProjectionMatrix = ReadMatrix(GL_PROJECTION_MATRIX);
  }
  GL.glMatrixMode(GL_MODELVIEW);
  GL.glLoadIdentity();
  // A camera freed meanwhile has left this buffer.
  if (TGLCamera* camera = Camera()) {
    if (camera->Scene()) camera->Scene()->SetCurrentCamera(camera);
    camera->Apply();
    if (self.Freed()) return false;
    if ((camera = Camera())) CameraAbsolutePosition = camera->AbsolutePosition();
  }
  ModelViewMatrix = ReadMatrix(GL_MODELVIEW_MATRIX);
  return true;
}

// Draws without setting up a frame of its own: the caller must have the context active, and
// neither clearing nor swapping happens here.
void TGLSceneBuffer::RenderScene(const TRectangle& Viewport, int32_t DPI, TGLBaseSceneObject* BaseObject,
                                 uint8_t PassKind) {
  const TWatched<TGLBaseSceneObject> base(BaseObject);
  RenderSceneOf(Viewport, DPI, base, PassKind);
}

void TGLSceneBuffer::RenderSceneOf(const TRectangle& Viewport, int32_t DPI,
                                   const TWatched<TGLBaseSceneObject>& BaseObject, uint8_t PassKind) {
  // Stops where a handler or an object drawn frees the buffer.
  const TFreeWatch self(this);
  if (!ApplyCamera(Viewport, DPI)) return;
  MapTexCoordToNull();
  MapTexCoordToMain();
  if (!FireFrameEvent(ViewerBeforeRender, self, this)) return;
  if (!InDesignMode(Owner()) && !FireFrameEvent(BeforeRender, self, this)) return;
  // Asked again after the handlers, which may have removed the camera or taken it out of its
  // scene; then no objects are drawn, but PostRender still fires.
  if (TGLCamera* camera = Camera(); camera && camera->Scene()) {
    GLint maxLights = 0;
    GL.glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    camera->Scene()->SetupLights(maxLights);
    if (FFogEnable) {
      GL.glEnable(GL_FOG);
      FFogEnvironment->ApplyFog();
    } else {
      GL.glDisable(GL_FOG);
    }
    RenderObjects(camera->Scene(), Viewport.Width, BaseObject, PassKind, Viewport.Height, self);
    if (self.Freed()) return;
  }
  if (!InDesignMode(Owner()) && !FireFrameEvent(PostRender, self, this)) return;
  PLATFORM_ASSERT_MSG(FModelViewStack.empty(), "Unbalance Push/PopModelViewMatrix.");
  PLATFORM_ASSERT_MSG(FProjectionStack.empty(), "Unbalance Push/PopProjectionMatrix.");
}

void TGLSceneBuffer::RenderObjects(TGLScene* Scene, int32_t ViewWidth, const TWatched<TGLBaseSceneObject>& BaseObject,
                                   uint8_t PassKind, int32_t ViewHeight, const TFreeWatch& Self) {
  FAfterRenderEffects->Clear();
  Scene->SetCurrentBuffer(this);
  TGLCamera* camera = Camera();
  TRenderContextInfo rci;
  ClearRenderContextInfo(rci);
  rci.scene = Scene;
  rci.buffer = this;
  rci.cameraPosition = CameraAbsolutePosition;
  rci.cameraDirection = Vec4Normalized(camera->LastDirection());
  // The double cross product takes from the up vector its part along the view direction, leaving
  // it perpendicular. With direction (0, -0.6, -0.8) and up (0, 1, 0) it gives (0, 0.64, -0.48),
  // normalized to (0, 0.8, -0.6).
  rci.cameraUp = Vec4Normalized(
      Vec4Cross(Vec4Cross(rci.cameraDirection, camera->Up()->AsVector()), rci.cameraDirection));
  rci.modelView = &ModelViewMatrix;
  rci.viewWidth = ViewWidth;
  rci.viewHeight = ViewHeight;
  rci.renderDPI = RenderDPI;
  rci.passKind = PassKind;
  rci.objectsSorting = Scene->ObjectsSorting();
  rci.visibilityCulling = Scene->VisibilityCulling();
  rci.stateCache = &FRenderingContext->GLStates();
  rci.clipOrigin = rci.cameraPosition;
  rci.clipDirection = rci.cameraDirection;
  rci.viewRadius = camera->ViewPortRadius();
  rci.nearClip = camera->NearPlane();
  // DepthOfView counts from the near plane, not from the camera: a near plane at 1 with a depth of
  // 100 puts the far one at 101.
  rci.farClip = camera->NearPlane() + camera->DepthOfView();
  // ModelViewMatrix holds just the camera's view at this point, so the planes come out in world
  // coordinates.
  rci.frustum = FrustumFromMatrix(Mat4Mul(ModelViewMatrix, ProjectionMatrix));
  rci.ambientColor = FAmbientColor->Color();
  rci.faceCullingOn = FFaceCulling;
  rci.lightingOn = FLighting;
  rci.fogOn = FFogEnable;
  rci.depthTestOn = FDepthTest;
  rci.skipMaterials = FContextOptions.Contains(roNoColorBuffer) || PassKind == 1;
  rci.lateObjects = FAfterRenderEffects.get();
  // The objects drawn hold this record; a buffer freed meanwhile makes it name no buffer.
  struct TInfoScope {
    TFrameHandover* Frame;
    const TFreeWatch& Self;
    ~TInfoScope() {
      if (Frame && !Self.Freed()) Frame->Info = nullptr;
    }
  } infoScope{FFrame, Self};
  // Lets the destructor find the record and redirect it if the buffer is freed while drawing.
  // TInfoScope clears the pointer again, as rci lives on this stack frame.
  if (FFrame) FFrame->Info = &rci;

  TGLStateCache& cache = *rci.stateCache;
  cache.ResetAll();
  cache.SetColorWriting(!rci.skipMaterials);
  // The handlers and the objects drawn may free the buffer (and its context, whose state
  // cache this is) or the scene.
  const TFreeWatch scene(Scene);
  if (!FireFrameEvent(InitiateRendering, Self, this, rci) || scene.Freed()) return;
  auto& queue = Scene->InitializableObjects;
  // Each item leaves the queue before it is called, so the call may queue or remove others; the
  // second test stops the loop if the queue shrank below i. With three items, one queued during
  // the first call slides down as the rest are erased, ends at index 0 and waits for the next
  // frame.
  for (size_t i = queue.size(); i-- > 0 && i < queue.size();) {
    IGLInitializable* item = queue[i];
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
    item->InitializeObject(Scene, rci);
    if (Self.Freed() || scene.Freed()) return;
  }
  // An object to draw that the code run so far freed leaves nothing to draw in its place.
  if (!BaseObject.Given())
    Scene->Objects()->Render(rci);
  else if (TGLBaseSceneObject* base = BaseObject.Get())
    base->Render(rci);
  if (Self.Freed()) return;
  cache.SetColorWriting(true);
  // Count is asked at each turn, so an object that a late one adds to the list is drawn in the
  // same pass. Left gives null for an object freed since it was added.
  for (int32_t i = 0; i < FAfterRenderEffects->Count(); ++i) {
    TGLBaseSceneObject* late = FAfterRenderEffects->Left(i);
    if (!late) continue;
    late->Render(rci);
    if (Self.Freed()) return;
  }
  if (!FireFrameEvent(WrapUpRendering, Self, this, rci)) return;
  cache.DisableState(gsBlend);
  cache.DisableState(gsTexture2D);
  cache.DisableState(gsTextureRectangle);
  cache.EnableState(gsAlphaTest);
  cache.ResetAlphaFuncCache();
}

}  // namespace engine3d
