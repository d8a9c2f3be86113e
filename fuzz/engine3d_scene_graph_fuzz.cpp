// The scene graph driven by a program of public calls. Two scenes are built with objects of
// every registered scene-object class, cameras, off-screen viewers (one buffer each), lines
// with nodes, a mesh and an actor with skeletons, bones, colliders and skinned mesh objects,
// a material library with textures and a shader; then the input's bytes run as a program (op
// byte, then its arguments, objects picked modulo the live ones of their kind) of structural
// calls (AddChild, Insert, Remove, MoveTo, Assign, free, DeleteChildren), list calls
// (SetCapacity, Delete, Count with any value), property changes, frames of the whole scene or
// of one object drawn into the off-screen buffers (through a viewer or its buffer), form, mesh
// and material library streams saved and read back in memory, light maps given to meshes, and
// progress. Every event and hook the engine fires (the table in docs/engine3d.md) runs a
// handler that takes an action from a table the program fills: free the sender, its owner or
// parent, a sibling or any object, clear lists, move the camera, free the scene, raise an
// exception, change a viewer's buffer structurally, draw a frame, free one of the run's other
// parts (a cadencer, an animation controller, the file hooks' provider, a context handle, a
// behaviour), or change a mesh's indices or vertex lists behind its back. No frame may leave a
// shader applied. A free op may also free an object of any class (a scene, a viewer, the library,
// a library material, the shader...) while every handler and hook raises: a raise cannot leave
// a destructor, so the object's end must drop them.
//
// The target keeps no raw pointer the engine may free behind its back: each object it knows
// is held with the engine's free watch (components also by their destroying state), so every
// use-after-free is the engine's. Op format: docs/testing.md; seeds: fuzz/make_corpus.py.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/animation/actor.h"
#include "engine3d/animation/animation_controler.h"
#include "engine3d/animation/skeleton.h"
#include "engine3d/animation/skeleton_bones.h"
#include "engine3d/animation/skeleton_frame.h"
#include "engine3d/animation/skinned_mesh.h"
#include "engine3d/base/file_io.h"
#include "engine3d/base/free_watch.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/base/xcollection.h"
#include "engine3d/cadencer/cadencer.h"
#include "engine3d/engine_startup.h"
#include "engine3d/material/gl_material.h"
#include "engine3d/material/gl_shader.h"
#include "engine3d/material/material_library.h"
#include "engine3d/material/texture_ex.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/face_groups.h"
#include "engine3d/mesh/mesh_connectivity.h"
#include "engine3d/mesh/mesh_object.h"
#include "engine3d/objects/auxiliary_objects.h"
#include "engine3d/objects/dummy_cube.h"
#include "engine3d/objects/nodes_lines.h"
#include "engine3d/opengl/gl_context_handles.h"
#include "engine3d/opengl/render_context_info.h"
#include "engine3d/scene/behaviours.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/light_source.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"
#include "engine3d/texture/gl_texture.h"
#include "engine3d/texture/texture_image.h"
#include "engine3d/viewer/offscreen_viewers.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/scopes.h"
#include "platform/rtl/stream.h"

using namespace engine3d;

namespace {

// Bounds of one run: ops read, objects made, frames drawn, handler actions taken.
constexpr int cMaxOps = 48;
constexpr int cMaxObjects = 64;
constexpr int cMaxFrames = 3;
constexpr int cMaxHandlerActions = 24;
constexpr int cMaxHandlerDepth = 2;

const char* const kObjectClasses[] = {
    "TGLBaseSceneObject", "TGLCamera",       "TGLLightSource",      "TGLDummyCube",        "TGLCube",
    "TGLSphere",          "TGLLines",        "TGLPoints",           "TGLSprite",           "TGLPlane",
    "TGLProxyObject",     "TGLDirectOpenGL", "TGLRenderPoint",      "TGLMesh",             "TGLFreeForm",
    "TGLActor",           "TGLSceneObject",  "TGLCustomSceneObject", "TGLImmaterialSceneObject",
    "TGLCameraInvariantObject"};

// The input, read a byte at a time; zeros once it ends.
class TProgram {
public:
  TProgram(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  bool AtEnd() const { return FPos >= FSize; }
  // A small signed value with the extremes a list must refuse among them.
  int32_t Index() {
    const uint8_t b = Byte();
    switch (b >> 5) {
      case 6: return -1 - (b & 31);
      case 7: return (b & 1) ? INT32_MIN : INT32_MAX;
      default: return b & 63;
    }
  }
  float Float() { return static_cast<float>(static_cast<int8_t>(Byte())) / 8.0f; }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

// aFreeAny picks among the first nine kinds; the run's other parts are freed by aFreeExtra.
enum TKind : uint8_t {
  kScene, kObject, kViewer, kLibrary, kLibMaterial, kShader, kBone, kCollider, kMeshObject, kKinds,
  kCadencer = kKinds, kControler, kFileIO, kAllKinds
};

// A scene-object shader whose apply and unapply run the handler table.
class TFuzzShader;

// What a handler does, chosen by the program.
enum TAction : uint8_t {
  aNothing, aFreeSender, aFreeOwner, aFreeSibling, aFreeAny, aClearLists, aMoveCamera, aFreeScene,
  aRaise, aStructural, aRenderFrame, aFreeExtra, aMeshLists, aActions
};
// The events and hooks the engine fires (docs/engine3d.md keeps the table; a test checks that
// every row names one of these).
enum TEvent : uint8_t {
  eBufferChange, eProgress, eAddedToParent, eFrameChanged, eTextureNeeded, eShaderApply, eDirectRender,
  eBeforeRender,
  eStructuralChange, ePrepareContext, eViewerBeforeRender, eInitiateRendering, eWrapUpRendering, ePostRender,
  eAfterRender, eCustomPerspective, eCustomView, eEndFrameReached, eStartFrameReached, eObjectTextureNeeded,
  eVisibility, eRenderPointCallBack, eRenderPointRelease, eHandleAllocate, eHandleDestroy, eNotifyChange,
  eCadencerProgress, eShaderUnApply, eShaderInitialize, eShaderFinalize, eCadenceAbleProgress, eControlerApply,
  eInitializeObject, eBehaviourProgress, eEffectProgress, eFileStream, eFileStreamExists, eCollectionDestroy,
  eEvents
};

// An event or action byte from 0x80 to 0xCF picks from the whole list; any other byte picks one
// of the first eight modulo 8, as the programs written before the lists grew do.
template <class T>
T PickFromTable(uint8_t B, uint8_t Count) {
  return static_cast<T>(B >= 0x80 && B < 0xD0 ? (B - 0x80) % Count : B % 8);
}

struct THandler {
  TAction Action = aNothing;
  uint8_t Arg = 0;
};

// Learns of the end of the components it is told of; the target asks it before each use.
class TRegistry;

struct TEntry {
  TKind Kind;
  platform::TObject* Object;
  std::unique_ptr<TFreeWatch> Watch;  // engine objects
  platform::TComponent* Component;    // components (also watched through the free notice)
  platform::TComponent* Anchor;       // the component whose end takes this object along
  bool Gone = false;
};

class TRegistry : public platform::TComponent {
public:
  TRegistry() : platform::TComponent(nullptr) {}
  ~TRegistry() override {
    for (auto& e : FEntries)
      if (!e.Gone && e.Component) e.Component->RemoveFreeNotification(this);
    for (auto& e : FEntries)
      if (!e.Gone && e.Anchor && e.Anchor != e.Component) e.Anchor->RemoveFreeNotification(this);
  }

  void Add(TKind Kind, platform::TObject* O, platform::TComponent* Anchor) {
    if (!O || FEntries.size() >= 4 * cMaxObjects) return;
    TEntry e{Kind, O, nullptr, dynamic_cast<platform::TComponent*>(O), Anchor};
    if (auto* w = dynamic_cast<const TFreeWatchable*>(O)) e.Watch = std::make_unique<TFreeWatch>(w);
    if (e.Component) e.Component->FreeNotification(this);
    if (Anchor && Anchor != e.Component) Anchor->FreeNotification(this);
    FEntries.push_back(std::move(e));
  }

  static bool Dying(const platform::TComponent* C) {
    return C && C->ComponentState().Contains(platform::TComponentStateItem::csDestroying);
  }
  bool Alive(const TEntry& e) const {
    if (e.Gone) return false;
    if (e.Watch && e.Watch->Freed()) return false;
    if (Dying(e.Component)) return false;
    if (e.Anchor && (Dying(e.Anchor) || AnchorGone(e.Anchor))) return false;
    return true;
  }
  std::vector<TEntry*> Live(TKind Kind) {
    std::vector<TEntry*> out;
    for (auto& e : FEntries)
      if (e.Kind == Kind && Alive(e)) out.push_back(&e);
    return out;
  }
  template <class T>
  T* Pick(TKind Kind, uint8_t B) {
    std::vector<TEntry*> live = Live(Kind);
    if (live.empty()) return nullptr;
    return dynamic_cast<T*>(live[B % live.size()]->Object);
  }
  bool IsAlive(const platform::TObject* O) {
    if (!O) return false;
    for (auto& e : FEntries)
      if (e.Object == O && Alive(e)) return true;
    return false;
  }
  int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }

protected:
  void Notification(platform::TComponent* AComponent, platform::TOperation Operation) override {
    platform::TComponent::Notification(AComponent, Operation);
    if (Operation != platform::TOperation::opRemove) return;
    for (auto& e : FEntries)
      if (e.Component == AComponent || e.Anchor == AComponent) e.Gone = true;
    FGoneAnchors.push_back(AComponent);
  }

private:
  bool AnchorGone(const platform::TComponent* A) const {
    for (auto* g : FGoneAnchors)
      if (g == A) return true;
    return false;
  }
  std::vector<TEntry> FEntries;
  std::vector<const platform::TComponent*> FGoneAnchors;
};

class TRun;
TRun* gRun = nullptr;

// The off-screen viewers outlive the runs: making a rendering context on the software driver
// takes most of a second, so each run borrows the two viewers and gives them back with no
// camera, handler or scene. A viewer a run frees is made again for the next.
class TStage : public platform::TComponent {
public:
  TStage() : platform::TComponent(nullptr) {}
  TGLMemoryViewer* Viewer(int N) {
    if (!FViewers[N]) {
      FViewers[N] = new TGLMemoryViewer(this);
      FViewers[N]->SetWidth(8);
      FViewers[N]->SetHeight(8);
      FViewers[N]->FreeNotification(this);
      FStructural[N] = FViewers[N]->Buffer()->OnStructuralChange;
      FPrepare[N] = FViewers[N]->Buffer()->OnPrepareGLContext;
    }
    return FViewers[N];
  }
  // The viewer's own handlers of its buffer's structural change and context preparation,
  // which a run's handlers call after their action.
  const platform::TNotifyEvent& Structural(int N) const { return FStructural[N]; }
  const platform::TNotifyEvent& Prepare(int N) const { return FPrepare[N]; }
  void GiveBack() {
    for (int n = 0; n < 2; ++n) {
      TGLMemoryViewer* v = FViewers[n];
      if (!v) continue;
      TGLSceneBuffer* b = v->Buffer();
      b->OnChange = {};
      b->BeforeRender = {};
      b->ViewerBeforeRender = {};
      b->PostRender = {};
      b->AfterRender = {};
      b->InitiateRendering = {};
      b->WrapUpRendering = {};
      b->OnStructuralChange = FStructural[n];
      b->OnPrepareGLContext = FPrepare[n];
      v->SetCamera(nullptr);
      b->LeaveScene();
      if (v->Width() != 8) v->SetWidth(8);
      if (v->Height() != 8) v->SetHeight(8);
      if (v->BufferCount() != 1) v->SetBufferCount(1);
    }
  }

protected:
  void Notification(platform::TComponent* AComponent, platform::TOperation Operation) override {
    platform::TComponent::Notification(AComponent, Operation);
    if (Operation != platform::TOperation::opRemove) return;
    for (auto& v : FViewers)
      if (v == AComponent) v = nullptr;
  }

private:
  TGLMemoryViewer* FViewers[2] = {};
  platform::TNotifyEvent FStructural[2], FPrepare[2];
};
TStage* gStage = nullptr;

// A shader whose code runs the handler table; as a cadence-able component it also hears the
// cadencer's steps.
class TFuzzShader : public TGLShader {
public:
  explicit TFuzzShader(platform::TComponent* AOwner) : TGLShader(AOwner) {}
  void DoProgress(const TProgressTimes& ProgressTimes) override;

protected:
  void DoApply(TRenderContextInfo& Info, TGLLibMaterial* Sender) override;
  bool DoUnApply(TRenderContextInfo& Info) override;
  void DoInitialize(TRenderContextInfo& Info, TGLLibMaterial* Sender) override;
  void DoFinalize() override;
};

// An animation controller that runs the handler table (when it fires) and adds a term whose
// bone positions come from its own list, which goes with it: a term kept after a later
// controller freed it would be read from freed memory.
class TFuzzControler : public TGLBaseAnimationControler {
public:
  TFuzzControler(platform::TComponent* AOwner, bool Fires) : TGLBaseAnimationControler(AOwner), FFires(Fires) {}
  bool Apply(TBlendedLerpInfo& LerpInfo) override;

private:
  bool FFires;
  TAffineVectorList FPositions;
};

// A behaviour and an effect whose progress runs the handler table.
class TFuzzBehaviour : public TGLBehaviour {
  PLATFORM_CLASS(TFuzzBehaviour, TGLBehaviour)
  XCOLLECTION_ITEM_CLASS(TFuzzBehaviour)
public:
  explicit TFuzzBehaviour(TXCollection* AOwner) : TGLBehaviour(AOwner) {}
  static std::string FriendlyName() { return "Scene-graph fuzz behaviour"; }
  void DoProgress(const TProgressTimes& ProgressTimes) override;
};
class TFuzzEffect : public TGLObjectEffect {
  PLATFORM_CLASS(TFuzzEffect, TGLObjectEffect)
  XCOLLECTION_ITEM_CLASS(TFuzzEffect)
public:
  explicit TFuzzEffect(TXCollection* AOwner) : TGLObjectEffect(AOwner) {}
  static std::string FriendlyName() { return "Scene-graph fuzz effect"; }
  static bool UniqueItem() { return true; }
  void DoProgress(const TProgressTimes& ProgressTimes) override;
};
PLATFORM_CLASS_INFO(TFuzzBehaviour, TGLBehaviour)
PLATFORM_CLASS_INFO(TFuzzEffect, TGLObjectEffect)

// One-time initialisation a frame runs from its scene's queue.
class TFuzzInitializable : public IGLInitializable {
public:
  void InitializeObject(platform::TObject* ASender, TRenderContextInfo& rci) override;
};

// The cadencer's clock: a hundredth of a second per reading.
class TFuzzClock : public TGLCadencerClock {
public:
  double Seconds() override { return FNow += 0.01; }

private:
  double FNow = 0;
};

class TRun {
public:
  TRun(const uint8_t* Data, size_t Size) : P(Data, Size) {}
  ~TRun() {
    for (auto& h : Handlers) h = {};
    gStage->GiveBack();
    LoadedRoots.clear();
    Root.reset();
    Extras.reset();
    Handle.reset();
    SetXCollectionDestroyEvent(nullptr);
  }

  void Execute();
  void Fire(TEvent E, platform::TObject* Sender);
  // Handlers, bound to the run.
  void BufferChange(platform::TObject* Sender) { Fire(eBufferChange, Sender); }
  void BeforeRender(platform::TObject* Sender) { Fire(eBeforeRender, Sender); }
  void ViewerBeforeRender(platform::TObject* Sender) { Fire(eViewerBeforeRender, Sender); }
  void PostRender(platform::TObject* Sender) { Fire(ePostRender, Sender); }
  void AfterRender(platform::TObject* Sender) { Fire(eAfterRender, Sender); }
  void InitiateRendering(platform::TObject* Sender, TRenderContextInfo&) { Fire(eInitiateRendering, Sender); }
  void WrapUpRendering(platform::TObject* Sender, TRenderContextInfo&) { Fire(eWrapUpRendering, Sender); }
  void Progress(platform::TObject* Sender, double, double) { Fire(eProgress, Sender); }
  void CadencerProgress(platform::TObject* Sender, double, double) { Fire(eCadencerProgress, Sender); }
  void AddedToParent(platform::TObject* Sender) { Fire(eAddedToParent, Sender); }
  void FrameChanged(platform::TObject* Sender) { Fire(eFrameChanged, Sender); }
  void EndFrameReached(platform::TObject* Sender) { Fire(eEndFrameReached, Sender); }
  void StartFrameReached(platform::TObject* Sender) { Fire(eStartFrameReached, Sender); }
  void TextureNeeded(platform::TObject* Sender, std::string&) { Fire(eTextureNeeded, Sender); }
  void ObjectTextureNeeded(platform::TObject* Sender, std::string&) { Fire(eObjectTextureNeeded, Sender); }
  void DirectRender(platform::TObject* Sender, TRenderContextInfo&) { Fire(eDirectRender, Sender); }
  void RenderPointCallBack(platform::TObject* Sender, TRenderContextInfo&) { Fire(eRenderPointCallBack, Sender); }
  void RenderPointRelease(platform::TObject* Sender) { Fire(eRenderPointRelease, Sender); }
  bool Visibility(platform::TObject* Sender, TRenderContextInfo&) {
    Fire(eVisibility, Sender);
    return true;
  }
  void CustomPerspective(const TRectangle&, int32_t, int32_t, int32_t, float&) {
    Fire(eCustomPerspective, nullptr);
  }
  void CustomView(platform::TObject* Sender) { Fire(eCustomView, Sender); }
  void NotifyChange(platform::TObject* Sender) { Fire(eNotifyChange, Sender); }
  void HandleAllocate(TGLVirtualHandle*, GLuint& Name) {
    Name = 1;
    Fire(eHandleAllocate, nullptr);
  }
  void HandleDestroy(TGLVirtualHandle*, GLuint&) { Fire(eHandleDestroy, nullptr); }
  platform::TStream* FileStream(const std::string&, uint16_t) {
    Fire(eFileStream, Reg.Pick<platform::TObject>(kFileIO, 0));
    return nullptr;
  }
  bool FileStreamExists(const std::string&) {
    Fire(eFileStreamExists, Reg.Pick<platform::TObject>(kFileIO, 0));
    return false;
  }
  void CollectionDestroy(TXCollection* Sender) { Fire(eCollectionDestroy, Sender); }
  // The handlers whose assignment alone changes what the engine does (a camera with a
  // custom projection or view) are given only while the program arms them.
  void ArmCameras();

  TProgram P;
  TRegistry Reg;
  // Owns what the run makes; what is still there at the end goes with it.
  std::unique_ptr<platform::TComponent> Root = std::make_unique<platform::TComponent>(nullptr);
  std::vector<std::unique_ptr<platform::TComponent>> LoadedRoots;
  // The run's other parts: a cadencer, an animation controller and the file hooks' provider
  // (not written with the run's form).
  std::unique_ptr<platform::TComponent> Extras = std::make_unique<platform::TComponent>(nullptr);
  TFuzzClock Clock;
  // A name made in a viewer's context by the run's code (allocated after a frame).
  std::unique_ptr<TGLVirtualHandle> Handle;
  TFuzzInitializable Initializable;
  THandler Handlers[eEvents];
  int Actions = 0;
  int Depth = 0;
  int Frames = 0;
  // Set while a teardown op frees its object: every event and hook raises, whatever the table
  // holds and however many actions the run took.
  bool RaiseAll = false;

private:
  void Build();
  void BuildExtras();
  TGLScene* NewScene(int32_t N);
  TGLBaseSceneObject* NewObject(TGLBaseSceneObject* Parent, uint8_t ClassPick);
  void Hook(TGLBaseSceneObject* O);
  void HookViewer(int N, TGLMemoryViewer* V);
  void RegisterTree(TGLBaseSceneObject* O, TGLScene* S);
  void Step(uint8_t Op);
  void Free(platform::TObject* O);
  void FreeExtra(uint8_t Arg);
  void Teardown(uint8_t Selector);
  void MeshLists(uint8_t Arg);
  void Structure(uint8_t Op);
  void Lists();
  void Properties();
  void Links();
  void Render();
  // The whole scene, or only Base (freed meanwhile or not).
  void DrawFrame(TGLMemoryViewer* V, TGLBaseSceneObject* Base = nullptr, bool ThroughBuffer = false);
  void LibraryStream();
  void GiveLightMap();
  void CopyToTexture();
  void SaveAndLoad();
  void MeshStream();
  TGLBaseSceneObject* Obj() { return Reg.Pick<TGLBaseSceneObject>(kObject, P.Byte()); }
};

void TFuzzShader::DoApply(TRenderContextInfo&, TGLLibMaterial* Sender) {
  if (gRun) gRun->Fire(eShaderApply, Sender);
}

bool TFuzzShader::DoUnApply(TRenderContextInfo&) {
  if (gRun) gRun->Fire(eShaderUnApply, this);
  return false;
}

void TFuzzShader::DoInitialize(TRenderContextInfo&, TGLLibMaterial* Sender) {
  if (gRun) gRun->Fire(eShaderInitialize, Sender);
}

void TFuzzShader::DoFinalize() {
  if (gRun) gRun->Fire(eShaderFinalize, this);
}

void TFuzzShader::DoProgress(const TProgressTimes&) {
  if (gRun) gRun->Fire(eCadenceAbleProgress, this);
}

bool TFuzzControler::Apply(TBlendedLerpInfo& LerpInfo) {
  const TFreeWatch self(this);
  if (gRun && FFires) gRun->Fire(eControlerApply, this);
  if (self.Freed() || !Actor()) return false;
  TSkeletonFrameList* frames = Actor()->Skeleton()->Frames();
  if (frames->Count() == 0 || !frames->Frame(0)) return false;
  FPositions.Clear();
  FPositions.AddNulls(frames->Frame(0)->Position.Count());
  LerpInfo.externalPositions = &FPositions;
  return true;
}

void TFuzzBehaviour::DoProgress(const TProgressTimes&) {
  if (gRun) gRun->Fire(eBehaviourProgress, OwnerBaseSceneObject());
}

void TFuzzEffect::DoProgress(const TProgressTimes&) {
  if (gRun) gRun->Fire(eEffectProgress, OwnerBaseSceneObject());
}

void TFuzzInitializable::InitializeObject(platform::TObject* ASender, TRenderContextInfo&) {
  if (gRun) gRun->Fire(eInitializeObject, ASender);
}

void TRun::ArmCameras() {
  const bool view = Handlers[eCustomView].Action != aNothing;
  const bool perspective = Handlers[eCustomPerspective].Action != aNothing;
  for (TEntry* e : Reg.Live(kObject))
    if (auto* c = dynamic_cast<TGLCamera*>(e->Object)) {
      c->CustomViewHandler = view ? platform::TNotifyEvent(this, &TRun::CustomView) : platform::TNotifyEvent();
      c->OnCustomPerspective = perspective ? TOnCustomPerspective(this, &TRun::CustomPerspective) : TOnCustomPerspective();
      const TFreeWatch w(c);
      if (perspective && c->CameraStyle() != csCustom) c->SetCameraStyle(csCustom);
      if (!w.Freed() && !perspective && c->CameraStyle() == csCustom) c->SetCameraStyle(csPerspective);
    }
}

void TRun::Hook(TGLBaseSceneObject* O) {
  O->OnProgress = TGLProgressEvent(this, &TRun::Progress);
  O->OnAddedToParent = platform::TNotifyEvent(this, &TRun::AddedToParent);
  if (auto* a = dynamic_cast<TGLActor*>(O)) {
    a->OnFrameChanged = platform::TNotifyEvent(this, &TRun::FrameChanged);
    a->OnEndFrameReached = platform::TNotifyEvent(this, &TRun::EndFrameReached);
    a->OnStartFrameReached = platform::TNotifyEvent(this, &TRun::StartFrameReached);
  }
  if (auto* d = dynamic_cast<TGLDirectOpenGL*>(O)) d->OnRender = TDirectRenderEvent(this, &TRun::DirectRender);
  if (auto* c = dynamic_cast<TGLDummyCube*>(O))
    c->OnVisibilityDetermination = TGLVisibilityDeterminationEvent(this, &TRun::Visibility);
  if (auto* r = dynamic_cast<TGLRenderPoint*>(O))
    r->RegisterCallBack(TDirectRenderEvent(this, &TRun::RenderPointCallBack),
                        platform::TNotifyEvent(this, &TRun::RenderPointRelease));
  if (auto* c = dynamic_cast<TGLCustomSceneObject*>(O)) {
    c->Material()->GetTexture()->OnTextureNeeded = TTextureNeededEvent(this, &TRun::ObjectTextureNeeded);
    c->Material()->FrontProperties()->OnNotifyChange = platform::TNotifyEvent(this, &TRun::NotifyChange);
  }
  if (O->GetBehaviours()->Count() == 0) CreateXCollectionItem<TFuzzBehaviour>(O->GetBehaviours());
  if (O->GetEffects()->Count() == 0) CreateXCollectionItem<TFuzzEffect>(O->GetEffects());
  if (dynamic_cast<TGLCamera*>(O) &&
      (Handlers[eCustomView].Action != aNothing || Handlers[eCustomPerspective].Action != aNothing))
    ArmCameras();
}

void TRun::HookViewer(int N, TGLMemoryViewer* V) {
  TGLSceneBuffer* b = V->Buffer();
  b->OnChange = platform::TNotifyEvent(this, &TRun::BufferChange);
  b->BeforeRender = platform::TNotifyEvent(this, &TRun::BeforeRender);
  b->ViewerBeforeRender = platform::TNotifyEvent(this, &TRun::ViewerBeforeRender);
  b->PostRender = platform::TNotifyEvent(this, &TRun::PostRender);
  b->AfterRender = platform::TNotifyEvent(this, &TRun::AfterRender);
  b->InitiateRendering = TDirectRenderEvent(this, &TRun::InitiateRendering);
  b->WrapUpRendering = TDirectRenderEvent(this, &TRun::WrapUpRendering);
  // The viewer's own handlers run after the action, while the viewer is there.
  b->OnStructuralChange = [this, N, V](platform::TObject* Sender) {
    Fire(eStructuralChange, Sender);
    if (Reg.IsAlive(V)) gStage->Structural(N)(Sender);
  };
  b->OnPrepareGLContext = [this, N, V](platform::TObject* Sender) {
    Fire(ePrepareContext, Sender);
    if (Reg.IsAlive(V)) gStage->Prepare(N)(Sender);
  };
}

void TRun::BuildExtras() {
  // A cadencer of the first scene, stepped by the program's progress, with the shader as a
  // subscriber; a controller of the actor; the provider of the file hooks; the collections'
  // end.
  auto* cadencer = new TGLCadencer(Extras.get());
  cadencer->SetMode(TGLCadencerMode::cmManual);
  cadencer->SetClock(&Clock);
  cadencer->OnProgress = TGLProgressEvent(this, &TRun::CadencerProgress);
  if (auto* s = Reg.Pick<TGLScene>(kScene, 0)) cadencer->SetScene(s);
  if (auto* shader = Reg.Pick<TFuzzShader>(kShader, 0)) cadencer->Subscribe(shader);
  Reg.Add(kCadencer, cadencer, nullptr);
  // Three controllers: the first and last run the handler table, the middle one only adds its
  // term, which the last one's code may free.
  for (TEntry* e : Reg.Live(kObject))
    if (auto* a = dynamic_cast<TGLActor*>(e->Object)) {
      for (const bool fires : {true, false, true}) {
        auto* c = new TFuzzControler(Extras.get(), fires);
        c->SetActor(a);
        Reg.Add(kControler, c, nullptr);
      }
      break;
    }
  auto* io = new TApplicationFileIO(Extras.get());
  io->OnFileStream = platform::TEvent<platform::TStream*(const std::string&, uint16_t)>(this, &TRun::FileStream);
  io->OnFileStreamExists = platform::TEvent<bool(const std::string&)>(this, &TRun::FileStreamExists);
  Reg.Add(kFileIO, io, nullptr);
  SetXCollectionDestroyEvent(platform::TEvent<void(TXCollection*)>(this, &TRun::CollectionDestroy));
  Handle = std::make_unique<TGLVirtualHandle>();
  Handle->OnAllocate = TGLVirtualHandleEvent(this, &TRun::HandleAllocate);
  Handle->OnDestroy = TGLVirtualHandleEvent(this, &TRun::HandleDestroy);
}

TGLScene* TRun::NewScene(int32_t N) {
  auto* s = new TGLScene(Root.get());
  s->SetName("Scene" + std::to_string(N));
  Reg.Add(kScene, s, nullptr);
  Reg.Add(kObject, s->Objects(), s);
  return s;
}

TGLBaseSceneObject* TRun::NewObject(TGLBaseSceneObject* Parent, uint8_t ClassPick) {
  if (!Parent || Reg.Count() >= 4 * cMaxObjects) return nullptr;
  constexpr size_t n = sizeof kObjectClasses / sizeof kObjectClasses[0];
  platform::TClass c = platform::GetClass(kObjectClasses[ClassPick % n]);
  if (!c || !c->Create) return nullptr;
  auto* o = dynamic_cast<TGLBaseSceneObject*>(c->Create(Root.get()));
  if (!o) return nullptr;
  Reg.Add(kObject, o, nullptr);
  Hook(o);
  TFreeWatch parent(Parent);
  if (!parent.Freed()) Parent->AddChild(o);
  return o;
}

void TRun::RegisterTree(TGLBaseSceneObject* O, TGLScene* S) {
  for (int32_t i = 0; i < O->Count(); ++i) {
    TGLBaseSceneObject* c = O->GetChild(i);
    Reg.Add(kObject, c, nullptr);
    Hook(c);
    RegisterTree(c, S);
  }
}

void TRun::Build() {
  auto* lib = new TGLMaterialLibrary(Root.get());
  lib->SetName("Lib");
  Reg.Add(kLibrary, lib, nullptr);
  lib->OnTextureNeeded = TTextureNeededEvent(this, &TRun::TextureNeeded);
  auto* shader = new TFuzzShader(Root.get());
  Reg.Add(kShader, shader, nullptr);
  for (int i = 0; i < 3; ++i) {
    TGLLibMaterial* m = lib->Materials()->Add();
    m->SetName("M" + std::to_string(i));
    Reg.Add(kLibMaterial, m, lib);
  }
  lib->Materials()->GetItems(1)->SetShader(shader);
  TGLTexture* t = lib->Materials()->GetItems(2)->Material()->GetTexture();
  t->SetImageClassName("TGLPicFileImage");
  if (auto* pic = dynamic_cast<TGLPicFileImage*>(t->Image())) pic->SetPictureFileName("missing.bmp");
  t->SetDisabled(false);
  lib->Materials()->GetItems(0)->SetTexture2Name("M2");

  for (int32_t n = 0; n < 2; ++n) {
    TGLScene* s = NewScene(n);
    TGLBaseSceneObject* root = s->Objects();
    auto* camera = static_cast<TGLCamera*>(NewObject(root, 1));
    auto* light = NewObject(root, 2);
    (void)light;
    auto* cube = dynamic_cast<TGLCustomSceneObject*>(NewObject(root, 4));
    if (cube) {
      cube->Material()->SetMaterialLibrary(lib);
      cube->Material()->SetLibMaterialName("M" + std::to_string(n));
    }
    auto* lines = dynamic_cast<TGLLines*>(NewObject(root, 6));
    if (lines)
      for (int i = 0; i < 3; ++i) lines->AddNode(float(i), float(n), 0);
    auto* proxy = dynamic_cast<TGLProxyObject*>(NewObject(root, 10));
    if (proxy) proxy->SetMasterObject(cube);
    if (camera) camera->SetTargetObject(proxy ? static_cast<TGLBaseSceneObject*>(proxy) : cube);
    NewObject(root, 11);
    // A mesh (free form for the first scene, actor for the second) with a skeleton.
    auto* mesh = dynamic_cast<TGLBaseMesh*>(NewObject(root, n == 0 ? 14 : 15));
    if (mesh) {
      mesh->SetMaterialLibrary(lib);
      TSkeletonMeshObject* mo = TSkeletonMeshObject::CreateOwned(mesh->MeshObjects());
      mo->Mode = momFaceGroups;
      for (int i = 0; i < 4; ++i) mo->Vertices()->Add(Vec3Make(float(i & 1), float(i >> 1), 0));
      auto* g = new TFGVertexIndexList(mo->FaceGroups());
      // The free form draws with the shaded material, the actor with the textured one.
      g->MaterialName = n == 0 ? "M1" : "M2";
      for (int32_t i : {0, 1, 2, 2, 1, 3}) g->Add(i);
      Reg.Add(kMeshObject, mo, mesh);
      TSkeleton* sk = mesh->Skeleton();
      TSkeletonBone* b0 = TSkeletonBone::CreateOwned(sk->RootBones());
      TSkeletonBone* b1 = TSkeletonBone::CreateOwned(b0);
      b1->BoneID = 1;
      Reg.Add(kBone, b0, mesh);
      Reg.Add(kBone, b1, mesh);
      for (int f = 0; f < 2; ++f) {
        auto* frame = new TSkeletonFrame();
        frame->Position.Add(Vec3Make(0, 0, 0));
        frame->Position.Add(Vec3Make(0, 1, 0));
        frame->Rotation.Add(Vec3Make(0, 0, 0));
        frame->Rotation.Add(Vec3Make(0, 0, 0.5f * f));
        frame->SetOwner(sk->Frames());
        sk->Frames()->Add(frame);
      }
      auto* col = new TSkeletonCollider();
      col->SetOwner(sk->Colliders());
      sk->Colliders()->Add(col);
      col->SetBone(b1);
      Reg.Add(kCollider, col, mesh);
      mo->VerticeBoneWeightCount = 4;
      mo->BonesPerVertex = 1;
      mo->VerticeBoneWeightCapacity = 4;
      mo->ResizeVerticesBonesWeights();
      for (int i = 0; i < 4; ++i) mo->SetVerticeBoneWeight(i, 0, {i & 1, 1.0f});
      sk->RootBones()->PrepareGlobalMatrices();
      mo->PrepareBoneMatrixInvertedMeshes();
    }
    TGLMemoryViewer* viewer = gStage->Viewer(n);
    Reg.Add(kViewer, viewer, nullptr);
    if (camera) viewer->SetCamera(camera);
    HookViewer(n, viewer);
  }
  BuildExtras();
}

void TRun::Free(platform::TObject* O) {
  if (!O || !Reg.IsAlive(O)) return;
  // A scene's root object goes only with its scene.
  if (dynamic_cast<TGLSceneRootObject*>(O)) return;
  // A library material goes through its list, which owns it.
  if (auto* lm = dynamic_cast<TGLLibMaterial*>(O)) {
    TGLLibMaterials* list = lm->Collection();
    for (int32_t i = 0; list && i < list->Count(); ++i)
      if (list->GetItems(i) == lm) {
        list->Delete(i);
        return;
      }
    return;
  }
  delete O;
}

void TRun::Fire(TEvent E, platform::TObject* Sender) {
  if (RaiseAll) throw platform::Exception("raised by a handler");
  const THandler h = Handlers[E];
  if (h.Action == aNothing || Depth >= cMaxHandlerDepth || Actions >= cMaxHandlerActions) return;
  ++Actions;
  ++Depth;
  struct TDepth {
    int& D;
    ~TDepth() { --D; }
  } depth{Depth};
  const bool senderAlive = Reg.IsAlive(Sender);
  auto* so = senderAlive ? dynamic_cast<TGLBaseSceneObject*>(Sender) : nullptr;
  switch (h.Action) {
    case aFreeSender:
      if (senderAlive) Free(Sender);
      break;
    case aFreeOwner: {
      platform::TObject* owner = nullptr;
      if (so) {
        owner = so->Parent();
      } else if (auto* lm = dynamic_cast<TGLLibMaterial*>(Sender); lm && senderAlive) {
        owner = lm->Collection() ? lm->Collection()->Library() : nullptr;
      } else if (auto* buf = dynamic_cast<TGLSceneBuffer*>(Sender); buf && senderAlive) {
        owner = buf->RegisteredScene();
      } else if (auto* c = dynamic_cast<TGLBaseAnimationControler*>(Sender); c && senderAlive) {
        owner = c->Actor();
      } else if (auto* k = dynamic_cast<TGLCadencer*>(Sender); k && senderAlive) {
        owner = k->Scene();
      }
      if (owner && Reg.IsAlive(owner)) Free(owner);
      break;
    }
    case aFreeSibling:
      if (so && so->Parent()) {
        TGLBaseSceneObject* p = so->Parent();
        if (p->Count() > 0) Free(p->GetChild(h.Arg % p->Count()));
      }
      break;
    case aFreeAny:
      Free(Reg.Pick<platform::TObject>(static_cast<TKind>(h.Arg % kKinds), h.Arg / kKinds));
      break;
    case aClearLists:
      switch (h.Arg % 4) {
        case 0:
          if (so) so->DeleteChildren();
          break;
        case 1:
          if (auto* lib = Reg.Pick<TGLMaterialLibrary>(kLibrary, h.Arg >> 2)) lib->Materials()->Clear();
          break;
        case 2:
          if (auto* m = Reg.Pick<TGLBaseMesh>(kObject, h.Arg >> 2)) m->MeshObjects()->Clear();
          break;
        default:
          if (auto* m = Reg.Pick<TGLBaseMesh>(kObject, h.Arg >> 2)) m->Skeleton()->Clear();
          break;
      }
      break;
    case aMoveCamera:
      if (auto* c = Reg.Pick<TGLCamera>(kObject, h.Arg)) {
        if (h.Arg & 1) {
          c->Position()->SetPoint(h.Arg, 0, 1);
        } else if (auto* s = Reg.Pick<TGLScene>(kScene, h.Arg >> 1)) {
          c->MoveTo(s->Objects());
        }
      }
      break;
    case aFreeScene:
      if (so && so->Scene() && Reg.IsAlive(so->Scene())) Free(so->Scene());
      else Free(Reg.Pick<TGLScene>(kScene, h.Arg));
      break;
    case aRaise: throw platform::Exception("raised by a handler");
    case aStructural:
      // Asked for during a frame, it waits for the frame's end.
      if (auto* v = Reg.Pick<TGLMemoryViewer>(kViewer, h.Arg)) v->Buffer()->SignalStructuralChange();
      break;
    case aRenderFrame:
      if (auto* v = Reg.Pick<TGLMemoryViewer>(kViewer, h.Arg)) DrawFrame(v);
      break;
    case aFreeExtra: FreeExtra(h.Arg); break;
    case aMeshLists: MeshLists(h.Arg); break;
    default: break;
  }
}

void TRun::MeshLists(uint8_t Arg) {
  // A mesh's first mesh object and its first face group, changed behind their backs (the
  // argument's low 3 bits choose how, the others the mesh).
  auto* mesh = Reg.Pick<TGLBaseMesh>(kObject, Arg >> 3);
  if (!mesh || mesh->MeshObjects()->Count() == 0) return;
  TMeshObject* m = mesh->MeshObjects()->GetItem(0);
  if (!m) return;
  auto* g = m->FaceGroups()->Count() > 0 ? dynamic_cast<TFGVertexIndexList*>(m->FaceGroups()->GetItem(0)) : nullptr;
  switch (Arg & 7) {
    case 0:
      if (g) g->VertexIndices()->Clear();
      break;
    case 1:
      if (g && g->VertexIndices()->Count() > 0) g->VertexIndices()->SetItem(0, 1 << 24);
      break;
    case 2: m->Vertices()->Clear(); break;
    case 3: m->Vertices()->SetCapacity(m->Vertices()->Count() + 1024); break;
    case 4: m->LightMapTexCoords()->Clear(); break;
    default:
      if (g) g->VertexIndices()->Add(m->Vertices()->Count());
      break;
  }
}

void TRun::FreeExtra(uint8_t Arg) {
  switch (Arg % 5) {
    case 0: Free(Reg.Pick<platform::TObject>(kCadencer, 0)); break;
    case 1: Free(Reg.Pick<platform::TObject>(kControler, Arg / 5)); break;
    case 2: Free(Reg.Pick<platform::TObject>(kFileIO, 0)); break;
    case 3: {
      // Taken out of the run's hands before it goes: its deletion code runs handlers.
      std::unique_ptr<TGLVirtualHandle> h = std::move(Handle);
      break;
    }
    default:
      // A behaviour or an effect of any object.
      if (auto* o = Reg.Pick<TGLBaseSceneObject>(kObject, Arg / 5)) {
        TXCollection* c = (Arg & 0x40) ? static_cast<TXCollection*>(o->GetEffects()) : o->GetBehaviours();
        if (c->Count() > 0) delete c->GetItem(0);
      }
      break;
  }
}

void TRun::Teardown(uint8_t Selector) {
  // What goes (the selector) and which one (the next byte, modulo those there are): an object
  // of each class of the list (one is made under the object the byte after picks when none is
  // left), a viewer's camera, a proxy's master, a camera's target, an object with children, a
  // scene, a viewer, the library, a library material, the library's materials cleared or read
  // from a stream (which clears them first), the shader, or one of the run's other parts. Its
  // end reaches handlers of every kind, each of which raises: what they raise must end there,
  // not the process.
  constexpr uint8_t classes = sizeof kObjectClasses / sizeof kObjectClasses[0];
  const uint8_t pick = P.Byte();
  auto pickObject = [&](auto Accept) -> TGLBaseSceneObject* {
    std::vector<TGLBaseSceneObject*> found;
    for (TEntry* e : Reg.Live(kObject))
      if (auto* o = dynamic_cast<TGLBaseSceneObject*>(e->Object); o && Accept(o)) found.push_back(o);
    return found.empty() ? nullptr : found[pick % found.size()];
  };
  std::function<void()> end;
  if (Selector < classes) {
    // The parent of the one made when none is left.
    TGLBaseSceneObject* parent = Obj();
    auto ofClass = [&](TGLBaseSceneObject* O) { return O->ClassName() == kObjectClasses[Selector]; };
    TGLBaseSceneObject* o = pickObject(ofClass);
    if (!o) o = NewObject(parent, Selector);
    end = [this, o] { Free(o); };
  } else {
    switch (Selector - classes) {
      case 0:
        if (auto* v = Reg.Pick<TGLMemoryViewer>(kViewer, pick)) end = [this, c = v->Camera()] { Free(c); };
        break;
      case 1:
        if (auto* x = dynamic_cast<TGLProxyObject*>(pickObject([](auto* O) { return O->template Is<TGLProxyObject>(); })))
          end = [this, m = x->MasterObject()] { Free(m); };
        break;
      case 2:
        if (auto* c = dynamic_cast<TGLCamera*>(pickObject([](auto* O) { return O->template Is<TGLCamera>(); })))
          end = [this, t = c->TargetObject()] { Free(t); };
        break;
      case 3:
        end = [this, o = pickObject([](auto* O) { return O->Count() > 0 && !O->template Is<TGLSceneRootObject>(); })] {
          Free(o);
        };
        break;
      case 4: end = [this, s = Reg.Pick<platform::TObject>(kScene, pick)] { Free(s); }; break;
      case 5: end = [this, v = Reg.Pick<platform::TObject>(kViewer, pick)] { Free(v); }; break;
      case 6: end = [this, l = Reg.Pick<platform::TObject>(kLibrary, pick)] { Free(l); }; break;
      case 7: end = [this, m = Reg.Pick<platform::TObject>(kLibMaterial, pick)] { Free(m); }; break;
      case 8:
        if (auto* l = Reg.Pick<TGLMaterialLibrary>(kLibrary, pick)) end = [l] { l->Materials()->Clear(); };
        break;
      case 9:
        if (auto* l = Reg.Pick<TGLMaterialLibrary>(kLibrary, pick))
          end = [l] {
            platform::TMemoryStream s;
            {
              TGLMaterialLibrary other(nullptr);
              other.Materials()->Add();
              other.SaveToStream(s);
            }
            s.SetPosition(0);
            l->DoNotClearMaterialsOnLoad = false;
            l->LoadFromStream(s);
          };
        break;
      case 10: end = [this, s = Reg.Pick<platform::TObject>(kShader, pick)] { Free(s); }; break;
      default: end = [this, pick] { FreeExtra(pick); }; break;
    }
  }
  if (!end) return;
  const platform::TRollback<bool> raising(RaiseAll, true);
  end();
}

void TRun::Structure(uint8_t Op) {
  switch (Op) {
    case 0: {  // a new object of any class under any object
      TGLBaseSceneObject* parent = Obj();
      NewObject(parent, P.Byte());
      break;
    }
    case 1: {
      TGLBaseSceneObject *p = Obj(), *c = Obj();
      if (p && c) p->AddChild(c);
      break;
    }
    case 2: {
      TGLBaseSceneObject *p = Obj(), *c = Obj();
      const int32_t i = P.Index();
      if (p && c) p->Insert(i, c);
      break;
    }
    case 3: {
      TGLBaseSceneObject* c = Obj();
      const bool keep = P.Byte() & 1;
      if (c && c->Parent()) c->Parent()->Remove(c, keep);
      break;
    }
    case 4: {
      TGLBaseSceneObject *c = Obj(), *p = (P.Byte() & 1) ? Obj() : nullptr;
      if (c) c->MoveTo(p);
      break;
    }
    case 5: {  // Assign within a class, the object itself among the sources
      TGLBaseSceneObject *a = Obj(), *b = Obj();
      if (a && b && a->ClassType() == b->ClassType()) a->Assign(b);
      if (auto* m = Reg.Pick<TMeshObject>(kMeshObject, P.Byte())) {
        auto* n = Reg.Pick<TMeshObject>(kMeshObject, P.Byte());
        if (n && m->ClassType() == n->ClassType()) m->Assign(n);
      }
      break;
    }
    case 6: {  // free anything; from 0xE0, free while every handler raises
      const uint8_t k = P.Byte();
      if (k >= 0xE0)
        Teardown(k & 31);
      else
        Free(Reg.Pick<platform::TObject>(static_cast<TKind>(k % kKinds), P.Byte()));
      break;
    }
    default: {
      TGLBaseSceneObject* o = Obj();
      if (!o) break;
      if (P.Byte() & 1)
        o->DeleteChildren();
      else
        o->SetIndex(P.Index());
      break;
    }
  }
}

// Delete takes an item out of its list without freeing it: the caller has it, and frees it.
template <class TList>
void DeleteAndFree(TList& List, int32_t Index) {
  platform::TObject* taken = Index >= 0 && Index < List.Count() ? List.GetItem(Index) : nullptr;
  List.Delete(Index);
  delete taken;
}

void TRun::Lists() {
  const uint8_t which = P.Byte();
  const int32_t v = P.Index();
  switch (which % 6) {
    case 0:
      if (auto* lib = Reg.Pick<TGLMaterialLibrary>(kLibrary, which >> 3)) {
        if (v & 1) lib->Materials()->Delete(v);
        else lib->Materials()->GetItems(v);
      }
      break;
    case 1:
      if (auto* m = Reg.Pick<TMeshObject>(kMeshObject, which >> 3)) {
        if (v >= 0) m->Vertices()->SetCapacity(v);
        else m->Vertices()->SetCount(v);
      }
      break;
    case 2:
      if (auto* m = Reg.Pick<TGLBaseMesh>(kObject, which >> 3)) {
        TMeshObjectList* l = m->MeshObjects();
        switch ((which >> 6) & 3) {
          case 0: l->SetCapacity(v); break;
          case 1: DeleteAndFree(*l, v); break;
          case 2: l->SetCount(v & 7); break;
          default: (void)l->Count(); break;
        }
      }
      break;
    case 3:
      if (auto* l = Reg.Pick<TGLLines>(kObject, which >> 3)) {
        if (v & 1) l->Nodes()->Delete(v);
        else l->AddNode(P.Float(), P.Float(), P.Float());
      }
      break;
    case 4:
      if (auto* o = Reg.Pick<TGLCustomSceneObject>(kObject, which >> 3)) {
        TGLTextureEx* ex = o->Material()->GetTextureEx();
        if (v & 1) ex->GetItems(v);
        else ex->Add()->SetTextureIndex(v & 3);
      }
      break;
    default:
      if (auto* m = Reg.Pick<TGLBaseMesh>(kObject, which >> 3)) {
        TSkeletonColliderList* c = m->Skeleton()->Colliders();
        if (v & 1) DeleteAndFree(*c, v);
        else c->SetCapacity(v);
      }
      break;
  }
}

void TRun::Properties() {
  const uint8_t which = P.Byte();
  TGLBaseSceneObject* o = Obj();
  if (!o) return;
  auto* cso = dynamic_cast<TGLCustomSceneObject*>(o);
  switch (which % 9) {
    case 0: o->Position()->SetPoint(P.Float(), P.Float(), P.Float()); break;
    case 1:
      if (cso) cso->Material()->FrontProperties()->Diffuse()->SetColor({P.Float(), 0.5f, 0.25f, 1});
      break;
    case 2:
      if (cso) {
        static const char* const images[] = {"TGLBlankImage", "TGLPicFileImage", "TGLPersistentImage", "TGLBogus"};
        const TFreeWatch w(cso);
        cso->Material()->GetTexture()->SetImageClassName(images[P.Byte() % 4]);
        if (!w.Freed()) cso->Material()->GetTexture()->SetDisabled(P.Byte() & 1);
      }
      break;
    case 3:
      if (cso) {
        const TFreeWatch w(cso);
        cso->Material()->SetMaterialLibrary(Reg.Pick<TGLMaterialLibrary>(kLibrary, P.Byte()));
        if (!w.Freed()) cso->Material()->SetLibMaterialName("M" + std::to_string(P.Byte() % 4));
      }
      break;
    case 4:
      if (auto* lm = Reg.Pick<TGLLibMaterial>(kLibMaterial, P.Byte())) {
        const uint8_t b = P.Byte();
        if (b & 1) lm->SetShader((b & 2) ? Reg.Pick<TGLShader>(kShader, b >> 2) : nullptr);
        else if (b & 2) lm->SetTexture2Name("M" + std::to_string(b % 4));
        else lm->Material()->FrontProperties()->Diffuse()->SetColor({0, P.Float(), 0, 1});
      }
      break;
    case 5: o->SetVisible(P.Byte() & 1); break;
    case 6:
      if (auto* c = dynamic_cast<TGLCamera*>(o)) c->SetTargetObject(Obj());
      else if (auto* x = dynamic_cast<TGLProxyObject*>(o)) x->SetMasterObject(Obj());
      else o->SetPitchAngle(P.Float());
      break;
    case 7:
      if (auto* a = dynamic_cast<TGLActor*>(o)) {
        a->Reference = static_cast<TActorAnimationReference>(P.Byte() % 3);
        a->AnimationMode = static_cast<TActorAnimationMode>(P.Byte() % 7);
        const TFreeWatch w(a);
        a->SetCurrentFrame(P.Index());
        if (!w.Freed()) a->NextFrame(1);
      } else {
        o->Scale()->SetPoint(P.Float(), 1, 1);
      }
      break;
    default:
      if (auto* s = Reg.Pick<TGLScene>(kScene, P.Byte())) s->Progress(0.05, 0.05 * Frames);
      if (auto* c = Reg.Pick<TGLCadencer>(kCadencer, 0)) c->Step();
      break;
  }
}

void TRun::Links() {
  const uint8_t which = P.Byte();
  switch (which % 6) {
    case 0:  // a collider moved to another bone, or to none
      if (auto* c = Reg.Pick<TSkeletonCollider>(kCollider, P.Byte()))
        c->SetBone((P.Byte() & 1) ? Reg.Pick<TSkeletonBone>(kBone, P.Byte()) : nullptr);
      break;
    case 1:  // a new bone under a bone
      if (auto* b = Reg.Pick<TSkeletonBone>(kBone, P.Byte())) {
        TSkeletonBone* n = TSkeletonBone::CreateOwned(b);
        n->BoneID = P.Index();
        TGLBaseMesh* anchor = nullptr;
        for (auto* e : Reg.Live(kBone))
          if (e->Object == b) anchor = dynamic_cast<TGLBaseMesh*>(e->Anchor);
        Reg.Add(kBone, n, anchor);
        if (b->Skeleton()) b->Skeleton()->FindBoneByID(n->BoneID);
      }
      break;
    case 2:  // a viewer given another camera, size or buffer count
      if (auto* v = Reg.Pick<TGLMemoryViewer>(kViewer, P.Byte())) {
        const uint8_t b = P.Byte();
        if (b & 1) v->SetCamera(Reg.Pick<TGLCamera>(kObject, b >> 1));
        else if (b & 2) v->SetBufferCount(b >> 2);
        else v->SetWidth(b >> 2);
      }
      break;
    case 3:  // a light added to or taken from another scene's slots
      if (auto* l = Reg.Pick<TGLLightSource>(kObject, P.Byte()))
        if (auto* s = Reg.Pick<TGLScene>(kScene, P.Byte())) {
          if (P.Byte() & 1) s->AddLight(l);
          else s->RemoveLight(l);
        }
      break;
    case 4:  // a buffer registered with, or taken from, a scene
      if (auto* v = Reg.Pick<TGLMemoryViewer>(kViewer, P.Byte()))
        if (auto* s = Reg.Pick<TGLScene>(kScene, P.Byte())) {
          if (P.Byte() & 1) s->AddBuffer(v->Buffer());
          else s->RemoveBuffer(v->Buffer());
        }
      break;
    default:  // silhouettes and ray casts through the links
      if (auto* m = Reg.Pick<TGLBaseMesh>(kObject, P.Byte())) {
        TGLBaseMeshConnectivity c(m);
        TGLSilhouetteRequest r{Vec3Make(0, 0, 5), Vec3Make(0, 0, -5), skPoint, false};
        std::unique_ptr<TGLSilhouette> s;
        c.CreateSilhouette(r, s, false);
      }
      if (auto* s = Reg.Pick<TGLScene>(kScene, P.Byte())) s->RayCastAll(Vec4Make(0, 0, 5, 1), Vec4Make(0, 0, -1, 0));
      break;
  }
}

void TRun::Render() {
  // A viewer byte from 0x80 draws one object of the scene (Render of a base object): through
  // the viewer below 0xC0, through its buffer from 0xC0.
  const uint8_t b = P.Byte();
  auto* v = Reg.Pick<TGLMemoryViewer>(kViewer, b);
  if (b < 0x80) {
    if (v) DrawFrame(v);
    return;
  }
  TGLBaseSceneObject* base = Obj();
  if (v) DrawFrame(v, base, b >= 0xC0);
}

void TRun::DrawFrame(TGLMemoryViewer* V, TGLBaseSceneObject* Base, bool ThroughBuffer) {
  if (Frames >= cMaxFrames) return;
  ++Frames;
  // The scene drawn runs its initialisation queue at the start of the object pass.
  if (TGLCamera* c = V->Camera())
    if (TGLScene* s = c->Scene()) {
      auto& queue = s->InitializableObjects;
      if (std::find(queue.begin(), queue.end(), &Initializable) == queue.end()) queue.push_back(&Initializable);
    }
  const TFreeWatch buffer(V->Buffer());
  {
    // However the frame ends, no shader is left applied: the next frame's apply would find it
    // active.
    struct TShadersOff {
      TRun& R;
      ~TShadersOff() {
        for (TEntry* e : R.Reg.Live(kShader))
          if (auto* s = dynamic_cast<TGLShader*>(e->Object); s && s->Active()) std::abort();
      }
    } shadersOff{*this};
    if (ThroughBuffer)
      V->Buffer()->Render(Base);
    else
      V->Render(Base);
  }
  // Then a name of the run's own in the frame's context, made once; the context's end, or
  // the handle's, runs its deletion code.
  if (buffer.Freed() || !Handle || Handle->Handle() != 0) return;
  TGLContext* context = V->Buffer()->RenderingContext();
  if (!context || CurrentGLContext()) return;
  const TFreeWatch contextWatch(context);
  context->Activate();
  struct TDeactivate {
    TGLContext* C;
    const TFreeWatch& W;
    ~TDeactivate() {
      if (!W.Freed() && C->IsActive()) C->Deactivate();
    }
  } deactivate{context, contextWatch};
  Handle->AllocateHandle();
}

void TRun::CopyToTexture() {
  // The frame, or an area of it, copied into an object's texture: the texture's notices (a new
  // target, its handle's making) reach the handlers while the context is current.
  auto* v = Reg.Pick<TGLMemoryViewer>(kViewer, P.Byte());
  auto* cso = dynamic_cast<TGLCustomSceneObject*>(Obj());
  const uint8_t how = P.Byte();
  if (!v || !cso) return;
  TGLTexture* t = cso->Material()->GetTexture();
  if (how & 1)
    v->CopyToTexture(t);
  else
    v->Buffer()->CopyToTexture(t, 0, 0, 4, 4, how >> 4 & 3, how >> 6, 0, how & 2);
}

void TRun::SaveAndLoad() {
  // The whole run's form written and read back into a root of its own, whose objects then
  // join the run.
  platform::TStringStream out;
  {
    platform::TWriter w(out);
    w.WriteRootComponent(Root.get());
  }
  if (LoadedRoots.size() >= 1) return;
  auto copy = std::make_unique<platform::TComponent>(nullptr);
  platform::TStringStream in(out.DataString());
  platform::TReader r(in);
  r.ReadRootComponent(copy.get());
  for (int i = 0; i < copy->ComponentCount(); ++i) {
    platform::TComponent* c = copy->Components(i);
    if (auto* s = dynamic_cast<TGLScene*>(c)) {
      Reg.Add(kScene, s, nullptr);
      Reg.Add(kObject, s->Objects(), s);
    } else if (auto* o = dynamic_cast<TGLBaseSceneObject*>(c)) {
      Reg.Add(kObject, o, nullptr);
      Hook(o);
    } else if (auto* v = dynamic_cast<TGLMemoryViewer*>(c)) {
      Reg.Add(kViewer, v, nullptr);
    } else if (auto* l = dynamic_cast<TGLMaterialLibrary*>(c)) {
      Reg.Add(kLibrary, l, nullptr);
    }
  }
  LoadedRoots.push_back(std::move(copy));
}

void TRun::MeshStream() {
  auto* from = Reg.Pick<TGLBaseMesh>(kObject, P.Byte());
  auto* to = Reg.Pick<TGLBaseMesh>(kObject, P.Byte());
  if (!from || !to) return;
  platform::TStringStream s;
  const TFreeWatch w(to);
  from->SaveToStream("mesh.glsm", s);
  s.SetPosition(0);
  if (!w.Freed()) to->LoadFromStream("mesh.glsm", s);
}

void TRun::LibraryStream() {
  // A library written and read into one (itself included), which first clears its materials
  // unless it keeps them: their users' handlers may free the library reading.
  auto* from = Reg.Pick<TGLMaterialLibrary>(kLibrary, P.Byte());
  auto* to = Reg.Pick<TGLMaterialLibrary>(kLibrary, P.Byte());
  const uint8_t how = P.Byte();
  if (!from || !to) return;
  platform::TMemoryStream s;
  const TFreeWatch w(to);
  from->SaveToStream(s);
  if (w.Freed()) return;
  s.SetPosition(how & 2 ? s.Size() / 2 : 0);  // also from the middle: a broken stream
  to->DoNotClearMaterialsOnLoad = how & 1;
  to->LoadFromStream(s);
}

void TRun::GiveLightMap() {
  // A mesh's face groups take their light maps from a library (by material index, out of range
  // too): the library's texture-needed handler runs while a group draws.
  auto* mesh = Reg.Pick<TGLBaseMesh>(kObject, P.Byte());
  auto* lib = Reg.Pick<TGLMaterialLibrary>(kLibrary, P.Byte());
  const uint8_t index = P.Byte();
  if (!mesh) return;
  const TFreeWatch w(mesh);
  mesh->SetLightmapLibrary(lib);
  if (w.Freed()) return;
  for (int32_t i = 0; i < mesh->MeshObjects()->Count(); ++i) {
    TMeshObject* m = mesh->MeshObjects()->GetItem(i);
    if (!m) continue;
    m->SetUseBuffers(index & 0x40);
    m->LightMapTexCoords()->Clear();
    for (int32_t k = 0; k < m->Vertices()->Count(); ++k) m->LightMapTexCoords()->Add(Vec3Make(0.5f, 0.5f, 0));
    for (int32_t k = 0; k < m->FaceGroups()->Count(); ++k)
      if (TFaceGroup* g = m->FaceGroups()->GetItem(k)) g->LightMapIndex = (index & 7) - 1;
  }
  mesh->StructureChanged();
}

void TRun::Step(uint8_t Op) {
  switch (Op % 8) {
    case 0:
    case 1: Structure(P.Byte() % 8); break;
    case 2: Lists(); break;
    case 3: Properties(); break;
    case 4: Links(); break;
    case 5: Render(); break;
    case 6: {
      // From 0x80: a library read from a stream, or a mesh given a light map.
      const uint8_t b = P.Byte();
      if (b >= 0x80 && !(b & 4)) LibraryStream();
      else if (b >= 0x80) GiveLightMap();
      else if (b & 1) SaveAndLoad();
      else if (b & 2) CopyToTexture();
      else MeshStream();
      break;
    }
    default: {  // a handler table entry
      const TEvent e = PickFromTable<TEvent>(P.Byte(), eEvents);
      const TAction a = PickFromTable<TAction>(P.Byte(), aActions);
      Handlers[e] = {a, P.Byte()};
      if (e == eCustomView || e == eCustomPerspective) ArmCameras();
      break;
    }
  }
}

void TRun::Execute() {
  Build();
  for (int n = 0; n < cMaxOps && !P.AtEnd(); ++n) {
    const uint8_t op = P.Byte();
    try {
      Step(op);
    } catch (const platform::Exception&) {
      // Refused calls are part of the program.
    }
  }
  // What is left goes with its owners; handlers have nothing more to do.
  for (auto& h : Handlers) h = {};
}

}  // namespace

// A list asked for more room than there is memory (a vertex list of 2^31 - 1 items) answers
// EOutOfMemory, which the program takes as a refused call; under AddressSanitizer the
// allocator must report the failure to the list rather than end the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    static std::string dir = "/tmp/ravelt-fuzz-XXXXXX";
    if (mkdtemp(dir.data())) setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  InitEngine3D();
  RegisterXCollectionItemClass(XCollectionItemClassOf<TFuzzBehaviour>());
  RegisterXCollectionItemClass(XCollectionItemClassOf<TFuzzEffect>());
  gStage = new TStage();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TRun run(data, size);
  gRun = &run;
  try {
    run.Execute();
  } catch (const platform::Exception&) {
  }
  gRun = nullptr;
  return 0;
}
