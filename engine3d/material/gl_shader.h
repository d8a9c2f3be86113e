// Base of shaders that a library material can place around, inside or instead of its own
// rendering, with balanced apply/unapply and set-up and clean-up per rendering context.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine3d/base/free_watch.h"
#include "engine3d/base/notification_bases.h"
#include "engine3d/opengl/gl_context_handles.h"
#include "engine3d/opengl/render_context_info.h"

namespace engine3d {

class TGLLibMaterial;

class EGLShaderException : public platform::Exception {
public:
  using Exception::Exception;
  const char* ClassName() const override { return "EGLShaderException"; }
};

// A shader whose DoFinalize releases something calls FinalizeShader() from its own
// destructor: by the time the base destructor runs, the derived part (and with it its
// DoFinalize) is gone, and the base's own call only releases the handle.
// DoApply and DoUnApply are user code that may free the shader or the library material that
// applies it: Apply and UnApply then return without touching the shader again.
class TGLShader : public TGLUpdateAbleComponent {
  PLATFORM_CLASS(TGLShader, TGLUpdateAbleComponent)
public:
  explicit TGLShader(platform::TComponent* AOwner = nullptr);
  ~TGLShader() override;

  void Apply(TRenderContextInfo& Info, TGLLibMaterial* Sender);
  // True asks for another pass with the shader still active.
  bool UnApply(TRenderContextInfo& Info);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool V);
  void RegisterUser(TGLLibMaterial* User);
  void UnRegisterUser(TGLLibMaterial* User);
  void NotifyChange(platform::TObject* Sender) override;
  void Assign(const platform::TPersistent* Source) override;
  // Runs DoFinalize once, in the context the shader was set up in (activated when it is
  // not current), then releases the handle. Nothing when not set up.
  void FinalizeShader();

  // 0 around the material, 1 inside it, 2 instead of it.
  int32_t ShaderPlacement = 1;
  // 0 ignore, 1 raise the standard text, 2 raise and swallow, 3 raise the given text.
  int32_t InitFailureAction = 1;
  bool Active() const { return FActive; }

protected:
  virtual void DoApply(TRenderContextInfo& Info, TGLLibMaterial* Sender) = 0;
  virtual bool DoUnApply(TRenderContextInfo& Info) = 0;
  virtual void HandleFailedInitialization(const std::string& Message);
  virtual std::string GetStandardNotSupportedMessage() const;
  virtual bool ShaderSupported() const { return true; }
  virtual void DoInitialize(TRenderContextInfo& Info, TGLLibMaterial* Sender) { (void)Info, (void)Sender; }
  virtual void DoFinalize() {}

private:
  void InitializeShader(TRenderContextInfo& Info, TGLLibMaterial* Sender);
  void OnAllocateHandle(TGLVirtualHandle* Sender, GLuint& Handle);
  void OnDestroyHandle(TGLVirtualHandle* Sender, GLuint& Handle);

  bool FEnabled = true;
  bool FActive = false;
  bool FInitialized = false;
  std::vector<TGLLibMaterial*> FLibMatUsers;
  std::unique_ptr<TGLVirtualHandle> FVirtualHandle;
};

}  // namespace engine3d
