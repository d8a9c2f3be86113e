// Platform-neutral rendering contexts with counted, nesting activation, and the
// process-wide context manager.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine3d/base/free_watch.h"
#include "engine3d/base/links.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "platform/opengl/wgl_types.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

class EGLContext : public platform::Exception {
public:
  using Exception::Exception;
  const char* ClassName() const override { return "EGLContext"; }
};

enum class TGLAntiAliasing : uint8_t {
  aaDefault, aaNone, aa2x, aa2xHQ, aa4x, aa4xHQ, aa6x, aa8x, aa16x, csa8x, csa8xHQ, csa16x, csa16xHQ
};
using enum TGLAntiAliasing;
enum class TGLContextOption : uint8_t { cfDoubleBuffer, cfStereo };
using enum TGLContextOption;
using TGLContextFlags = platform::TSet<TGLContextOption>;
enum class TGLContextAcceleration : uint8_t { caUnknown, caHardware, caSoftware };
using enum TGLContextAcceleration;

// What a context renders to: a window's device, or nothing for memory contexts.
using TGLOutputDevice = platform::gl::HGLDC;

class TGLContextManager;
class TGLContextHandle;

// Handle code (a virtual handle's events) runs while a context is made current for it and may
// free a context: the calls that run it watch the contexts they come back to.
class TGLContext : public TFreeWatchable {
public:
  TGLContext();
  virtual ~TGLContext();
  TGLContext(const TGLContext&) = delete;
  TGLContext& operator=(const TGLContext&) = delete;

  // Configuration; a setter raises "Cannot alter an active context" while active.
  int32_t ColorBits() const { return FColorBits; }
  void SetColorBits(int32_t V);
  int32_t AlphaBits() const { return FAlphaBits; }
  void SetAlphaBits(int32_t V);
  int32_t DepthBits() const { return FDepthBits; }
  void SetDepthBits(int32_t V);
  int32_t StencilBits() const { return FStencilBits; }
  void SetStencilBits(int32_t V);
  int32_t AccumBits() const { return FAccumBits; }
  void SetAccumBits(int32_t V);
  int32_t AuxBuffers() const { return FAuxBuffers; }
  void SetAuxBuffers(int32_t V);
  TGLAntiAliasing AntiAliasing() const { return FAntiAliasing; }
  void SetAntiAliasing(TGLAntiAliasing V);
  TGLContextFlags Options() const { return FOptions; }
  void SetOptions(TGLContextFlags V);

  TGLContextAcceleration Acceleration() const { return FAcceleration; }
  TGLContextManager* Manager() const { return FManager; }
  int32_t ActivationCount() const { return FActivationCount; }
  TGLStateCache& GLStates() { return *FGLStates; }
  // The sharing group: one list that every member holds, this context among them, empty
  // while the OS context does not exist. A member that goes leaves it.
  const std::vector<TGLContext*>& SharedContexts() const;
  // In the order they came; a handle that goes leaves the list, and a context that goes
  // leaves its handles without a context (their names gone with it).
  const std::vector<TGLContextHandle*>& OwnedHandles() const { return FOwnedHandles.Peers(); }

  void CreateContext(TGLOutputDevice Device);
  void CreateMemoryContext(TGLOutputDevice Device, int32_t Width, int32_t Height, int32_t BufferCount = 1);
  // Both contexts must exist ("Context not created"); the other's whole group joins this one's.
  void ShareLists(TGLContext* Other);
  // Hands every handle on (or deletes it) and leaves the sharing group even when a deletion
  // raises; the first error is raised once the context is gone.
  void DestroyContext();
  // Activating a context while another one is current sets that one aside (at platform
  // level, its activations kept): it is current again when this one's activations end.
  void Activate();
  void Deactivate();
  bool IsActive() const { return FActivationCount > 0; }
  void SetActive(bool Flag);
  // The first context of the sharing group other than this one, or null.
  TGLContext* FindSharingContext() const;

  virtual bool IsValid() const = 0;
  virtual void SwapBuffers() = 0;
  virtual TGLOutputDevice RenderOutputDevice() const = 0;

protected:
  virtual void DoCreateContext(TGLOutputDevice Device) = 0;
  virtual void DoCreateMemoryContext(TGLOutputDevice Device, int32_t Width, int32_t Height, int32_t BufferCount) = 0;
  virtual void DoShareLists(TGLContext* Other) = 0;
  virtual void DoDestroyContext() = 0;
  virtual void DoActivate() = 0;
  virtual void DoDeactivate() = 0;

  // Lets the platform class set what it found.
  void SetAcceleration(TGLContextAcceleration V) { FAcceleration = V; }

private:
  friend class TGLContextHandle;
  friend class TGLContextManager;
  friend class TGLContextSwitch;
  void CheckInactive() const;
  void JoinNewShareGroup();
  void LeaveShareGroup();
  void RestoreSetAside();

  int32_t FColorBits = 32;
  int32_t FAlphaBits = 0;
  int32_t FDepthBits = 0;
  int32_t FStencilBits = 0;
  int32_t FAccumBits = 0;
  int32_t FAuxBuffers = 0;
  TGLAntiAliasing FAntiAliasing = aaDefault;
  TGLContextFlags FOptions;
  TGLContextAcceleration FAcceleration = caUnknown;
  TGLContextManager* FManager = nullptr;
  int32_t FActivationCount = 0;
  // Counts the OS contexts made, so that DestroyContext can tell when handle code it ran
  // destroyed this one (and perhaps made another).
  uint32_t FLifetime = 0;
  std::unique_ptr<TGLStateCache> FGLStates;
  std::shared_ptr<std::vector<TGLContext*>> FShareGroup;
  TLinks<TGLContext, TGLContextHandle> FOwnedHandles{this};
  // The context current when this one was activated, and whether its activation had failed.
  TGLContext* FSetAside = nullptr;
  bool FSetAsideFailed = false;
  std::unique_ptr<TFreeWatch> FSetAsideWatch;
};

// The context current on the GUI thread, or null.
TGLContext* CurrentGLContext();
// The last platform activation failed; handle deletions then skip their OpenGL calls.
extern bool ActivationFailed;

// Makes another context current for a scope at platform level only, leaving activation
// counts alone, and restores the previous one at the end. Used where work must happen in
// a context other than the current one, whatever the current one's nesting depth. A context
// freed within the scope is left alone at its end (none is current when it was the previous).
class TGLContextSwitch {
public:
  explicit TGLContextSwitch(TGLContext* Target);
  ~TGLContextSwitch();
  TGLContextSwitch(const TGLContextSwitch&) = delete;
  TGLContextSwitch& operator=(const TGLContextSwitch&) = delete;

private:
  TGLContext* FPrevious;
  bool FPreviousFailed;
  TGLContext* FTarget;
  bool FTargetActivated = false;
  TFreeWatch FPreviousWatch, FTargetWatch;
};

using TGLContextFactory = std::function<std::unique_ptr<TGLContext>()>;

class TGLContextManager {
public:
  TGLContextManager() = default;
  ~TGLContextManager();

  // A new context of the first registered class, or null when none is registered.
  std::unique_ptr<TGLContext> CreateContext();
  void RegisterContext(TGLContext* C);
  void UnRegisterContext(TGLContext* C);
  // Locks the list and returns it; Unlock releases it.
  const std::vector<TGLContext*>& Lock();
  void Unlock();
  int32_t ContextCount();
  void ContextCreated();
  void ContextDestroying();
  int32_t OSContextCount();
  bool Terminated() const { return FTerminated; }
  void Terminate();

private:
  std::recursive_mutex FLock;
  std::vector<TGLContext*> FList;
  int32_t FOSContexts = 0;
  bool FTerminated = false;
};

// The process-wide manager, created by InitGLContexts.
extern TGLContextManager* GLContextManager;

void RegisterGLContextClass(TGLContextFactory Factory);
// Start-up step: creates the manager (once). Shut-down: terminates it and forgets the
// context classes.
void InitGLContexts();
void DoneGLContexts();

}  // namespace engine3d
